// Data transfer between parcels and data objects (platform/dragdrop.h): the
// clipboard formats the program registers, CDataObject (a data object over one of
// our parcels, put on the clipboard or dragged), COleSrcParcel (a parcel over a
// data object that arrives from a drop, ours or another program's) and
// CIStreamOnCFile (a read-only stream over a file, for "FileContents").
//
// Our own data objects are recognised by identity: each carries a random token
// that names it in a table of live objects, and its descriptor format holds that
// token. A reader trusts a descriptor only when its token names a live object of
// this process; numbers read from the data are never followed as addresses.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/exchange/parcel.h"
#include "platform/dragdrop.h"

// 1 once the data-transfer layer is started (DoOleInit).
extern int gOleInited;

// The registered formats (registered at program start, before the application).
extern UINT gCFRTF;                 // "Rich Text Format"
extern UINT gQVParcelFormat;        // "Quenvar Parcel Format"
extern UINT gFileContents;          // "FileContents"
extern UINT gFileGroupDescriptor;   // "FileGroupDescriptor"
extern UINT gQVDescriptor;          // "Quenvar Parcel Descriptor"
extern UINT gURL;                   // "UniformResourceLocator"
extern UINT gNetscapeURL;           // "Netscape Bookmark"
extern UINT gParcelItemInfo;        // "Quenvar Parcel Item Info" (registered only)

// Registers the formats above (again harmless: same numbers).
void RegisterDataTransferFormats();
// Starts data transfer: formats, drops from other programs, the drop target.
// 0, or -1 after "Failed to load/initialize OLE2\n" on the debug output.
int DoOleInit();

// "Quenvar Data Format:<n>" for a type, and back (0 for any other format).
UINT DropDataTypeToCFType(int32_t type);
int32_t CFTypeToDropDataType(UINT format);

// Sizes of the shell's file group descriptor.
inline constexpr size_t kFileDescriptorSize = 332;
inline constexpr size_t kFileDescriptorNameOffset = 72;  // within an entry
inline constexpr size_t kGenericFileInfoSize = 90;       // tGenericFileInfo as carried in type 2

// The parcel descriptor, 16 bytes little-endian: 0, item count, the offering
// window (low 32 bits) and the token of the offering data object.
struct tParcelDescriptor {
    uint32_t zero;
    uint32_t itemCount;
    uint32_t window;
    uint32_t token;
};

class CDataObject : public IDataObject {
public:
    // Takes the parcel (*parcel cleared). One reference, the creator's.
    explicit CDataObject(CParcel** parcel);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT GetDataHere(const FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT QueryGetData(const FORMATETC* format) override;
    HRESULT GetCanonicalFormatEtc(const FORMATETC* in, FORMATETC* out) override;
    HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT EnumFormatEtc(DWORD direction, std::vector<FORMATETC>* formats) override;

    CParcel* Parcel() const { return mParcel; }
    uint32_t Token() const { return mToken; }
    // The live data object the token names, or null.
    static CDataObject* FromToken(uint32_t token);

private:
    ~CDataObject() override;
    HRESULT GetGlobal(const FORMATETC* format, STGMEDIUM* medium, int32_t item);
    // CF_BITMAP: a white bitmap as large as item 0's frame reaches, with every
    // item's frame drawn in it.
    HRESULT GetFramesBitmap(STGMEDIUM* medium);
    bool BuildDescriptor(TQHandle handle);
    bool BuildFileGroupDescriptor(TQHandle handle);

    ULONG mRefs = 1;
    CParcel* mParcel = nullptr;
    uint32_t mToken = 0;
};

class COleSrcParcel : public CParcel {
public:
    // Holds a reference on the data object for the parcel's life.
    explicit COleSrcParcel(IDataObject* data);
    ~COleSrcParcel() override;

    int GetData(int32_t item, TQHandle handle, int32_t type) override;
    int32_t GetItemCount() override { return mItemCount; }
    int GetItemInfo(int32_t item, tParcelItemInfo* info) override;
    int GetItemTypeInfo(int32_t item, int32_t typeIndex, tParcelItemInfo* info) override;
    void FrameItems(int32_t dx, int32_t dy) override;
    // Draws the in-process source's frames at the point less the drag's start.
    void InvertFrameItems(POINT at);

    // The parcel of this program the data came from (null for foreign data).
    CParcel* SourceParcel() const;

private:
    int GetClipboardFormatData(int32_t item, TQHandle handle, int32_t type, UINT format);
    int GetDroppedFile(int32_t item, TQHandle handle);
    // Another program's JPEG ("JFIF") as a PNG into the handle (with none:
    // whether there is one).
    int JpegAsPng(int32_t item, TQHandle handle);
    // A DIB block as a Mac picture (type 7) or colour icon (type 8) into the handle.
    int MacPictureFromDIB(HGLOBAL block, TQHandle handle, int32_t type);
    int GetURLName(TQHandle handle);

    IDataObject* mData = nullptr;
    int32_t mItemCount = 1;
    uint32_t mSourceToken = 0;  // our own data object, looked up again on each use
};

class CIStreamOnCFile : public IStream {
public:
    // Takes the file (opened for reading by the caller).
    explicit CIStreamOnCFile(CFile* file);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream* destination, uint64_t count, uint64_t* read, uint64_t* written) override;

private:
    ~CIStreamOnCFile() override;
    ULONG mRefs = 1;
    CFile* mFile = nullptr;
};
