// Pictures kept in their stored form (the bytes of a PICT, BMP or other picture
// file, or a reference to a program resource) whose drawable image is built
// only when drawn or rendered, and thrown away again by PurgeImages.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"
#include "platform/wingdi.h"

class CImage;
class CWind;

// The plug-ins' image factory: the locked data, its length, the file type and
// name, and where to put a result code; a new image or null.
using tCreateImageProc = CImage* (*)(const void* data, long length, TQOSType fileType, ConstStringPtr fileName,
                                     int* result);
extern tCreateImageProc gCreateImageProcPtr;

class CPurgeableImage {
public:
    // Empty, first in the list of all purgeable images.
    CPurgeableImage();
    // Closes the viewer through the command queue and leaves the list.
    ~CPurgeableImage();
    CPurgeableImage(const CPurgeableImage&) = delete;
    CPurgeableImage& operator=(const CPurgeableImage&) = delete;

    // Initialisers: each resets the image first and answers 0 or an error
    // code, leaving the image reset on failure. The handle forms take the
    // caller's handle on success (*handle becomes 0); a file type of 0 is
    // guessed from the name's suffix.
    int IPurgeableImage(TQHandle* handle, TQOSType fileType, ConstStringPtr fileName);
    int IPurgeableImage(TQHandle* handle, int dropDataType);
    int IPurgeableImage(const void* bytes, long length, TQOSType fileType, ConstStringPtr fileName);
    int IPurgeableImage(const void* bytes, long length, int dropDataType);
    // A program resource, built at once; -1 for an empty name.
    int IPurgeableImage(int16_t resId, TQOSType resType);
    int IPurgeableImage(ConstStringPtr resName, TQOSType resType);

    // 0, or -1 for no name.
    int SetFileName(ConstStringPtr name);
    TQHandle GetData() const { return mData; }
    ConstStringPtr GetFileName() const { return mFileName; }
    int GetDropDataType() const { return mDropType; }
    TQOSType GetFileType() const { return mFileType; }
    CImage* GetImage() const { return mImage; }
    CWind* GetViewer() const { return mViewer; }
    void SetViewer(CWind* viewer) { mViewer = viewer; }

    // Throws the decoded image away (and a resource image's data).
    void PurgeImage();
    static void PurgeImages();
    static CPurgeableImage* GetList() { return spPurgeImageList; }
    // Whether the pointer is a live purgeable image (only compared).
    static bool IsValidImage(const CPurgeableImage* image);
    CPurgeableImage* Next() const { return mNext; }

    // Renderings; each builds the image when needed. 0, or -1 when no image can
    // be built; the data is handed over unchanged when it already has the form.
    int RenderToMacPicture(TQHandle* handle);
    int RenderToWindowsbmp(TQHandle* handle);
    int RenderToUnixPixmap(TQHandle* handle);
    // The picture in the format of a parcel data type: 0, -1 (no handle or a
    // type without a format), 6001, or the builder's or writer's code.
    int RenderToType(TQHandle* handle, int dropDataType);
    // The data (a resource loaded first) into *handle: a copy when *handle is
    // 0, else copied into it. 1 when handed over.
    int CopyDataHandle(TQHandle* handle);

    // Drawing, forwarded to the decoded image; nothing without one.
    void Prepare();
    void UnPrepare();
    void Draw(const RECT* area, int eraseRest, const RECT* placement);
    void Stretch(const RECT* area, const RECT* destination, int selected);
    void Tile(const RECT* area, const RECT* origin);
    // The image's bounds, or an empty rect.
    void GetBounds(RECT* r);
    // Opens (or brings forward) a simple viewer window; 0 or an error.
    int View();

    // 0 when an image exists or was built; else the hook's code or 6001.
    int CreateImage();

private:
    void Reset();
    // Takes the handle and builds; on failure the handle is given back.
    int TakeData(TQHandle* handle);
    bool IsResource() const { return mResType != 0; }
    // Whether the stored data has the form of the four-character code.
    bool DataIs(TQOSType type, int dropType) const;
    bool LoadResource();

    static CPurgeableImage* spPurgeImageList;

    CPurgeableImage* mPrev = nullptr;
    CPurgeableImage* mNext = nullptr;
    CImage* mImage = nullptr;
    TQHandle mData = 0;
    TQOSType mFileType = 0;
    unsigned char mFileName[256] = {};
    int mDropType = 0;
    int16_t mResId = 0;
    TQOSType mResType = 0;
    bool mResByName = false;
    CWind* mViewer = nullptr;
};
