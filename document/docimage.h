// Document images: the picture data behind picture objects and the document's
// background picture, with the attachment name it comes from, the CRC that
// identifies it and the view state that says whether it can be shown.
//
// Decoding is done by the installed decoder, by default the framework's picture
// codecs (DecodeWithPictureCodecs); when it cannot read the data an image stays
// Unviewable, draws as an icon with its name and is offered for saving only,
// never opened by another program.
//
// Every image has a 32-bit id in a process-wide registry of live images; stored
// forms that must name an image in this process carry that id, and a reader
// looks it up (an id whose image is gone finds nothing).
#pragma once

#include <cstdint>
#include <memory>

#include "document/doctypes.h"
#include "document/editprop.h"
#include "document/styleprops.h"
#include "foundation/tqtypes.h"
#include "framework/graphics/graphicsconv.h"
#include "platform/wintypes.h"

class CFile;

enum tViewState : int32_t {
    kViewUnInitialized = 0,
    kViewUnviewable = 1,
    kViewDownloading = 2,
    kViewReadyToView = 3,
};

// A decoded picture, made by the installed decoder.
class CDocDecodedImage {
public:
    virtual ~CDocDecodedImage() = default;
    virtual TQPoint GetSize() const = 0;             // horizontal = width, vertical = height
    virtual TQHandle CopyData() const = 0;           // a new copy of the data it was made from
    virtual int32_t GetDataType() const = 0;         // the data's tDropDataType
    virtual uint32_t GetMacFileType() const = 0;     // 0 when unknown
    virtual void SetFileName(const char* name) = 0;  // at most 255 bytes
    virtual int View() = 0;                          // shows the picture in its own window
    // Draws the picture scaled into dest, within clip (both in the coordinates
    // of the current drawing target), highlighted when selected.
    virtual void Stretch(const RECT* clip, const RECT* dest, int selected) = 0;
};

// Makes a decoded image from *data (taking the handle over and clearing *data on
// success) of the given type; with type 0 the format follows the file name's
// suffix. Null when the data cannot be decoded; *data is then left alone.
using tDocImageDecoder = std::unique_ptr<CDocDecodedImage> (*)(TQHandle* data, int32_t type, const char* fileName);
// Installs the decoder (null: none); returns the previous one.
tDocImageDecoder SetDocImageDecoder(tDocImageDecoder decoder);
// The default decoder: the framework's readers (GIF, PNG, JPEG, BMP/DIB, PICT, PCX),
// the format chosen by the type or, for type 0, by the file name's suffix.
std::unique_ptr<CDocDecodedImage> DecodeWithPictureCodecs(TQHandle* data, int32_t type, const char* fileName);
// The picture format the default decoder reads data of that type with (for type
// 0, the format the file name's suffix names), and its Mac file type; none when
// neither says.
tTQGraphicsFormat DocPictureFormat(int32_t type, const char* fileName, uint32_t* fileType = nullptr);
// The picture format the bytes themselves begin with (PNG, JPEG, GIF, BMP file);
// none for any other data.
tTQGraphicsFormat DocPictureFormatOfData(const uint8_t* data, size_t length);

class CDocImage : public CEditProp {
public:
    CDocImage* next = nullptr;
    CDocImage* prev = nullptr;

    CDocImage();
    ~CDocImage() override;

    // The image's id in the registry of live images (never 0).
    uint32_t GetRegistryID() const { return registryId; }

    virtual int SetData(TQHandle* data, int32_t type, const void* fileInfo);
    virtual int SetImageFile(CFile** file);
    virtual CFile* GetImageFile() const { return imageFile; }
    virtual int GetData(TQHandle* out, int32_t* type, uint32_t* fileType) const;
    virtual int32_t GetViewState() const { return viewState; }
    virtual int32_t SetViewState(int32_t state);
    virtual int32_t GetAttachName(char* buffer, int32_t size) const;
    virtual int SetAttachName(const char* bytes, int32_t length, int fit);
    virtual int AttachImage() { return 0; }
    virtual void AbortAttachImage() {}
    virtual uint32_t GetAttachedImageLen() const { return dataLength; }
    virtual int32_t GetAttachIndex() const { return -1; }
    virtual int32_t GetIconID() const { return viewState == kViewDownloading ? 7025 : 7023; }
    // Shows a decoded picture; data that cannot be shown is offered for saving
    // (never opened by another program).
    virtual int View();
    virtual int Print() { return -1; }
    virtual void ViewOnCreate() { viewOnCreate = 1; }
    // Offers the data in the save dialog, in the folder of `file` (or the home
    // folder) under the conformed attachment name, and writes it where the user
    // chose; `file`, when given, receives that location. The saved file is never
    // started, whatever `launch` asks. 0, -1 without data or name, or an error
    // code (the dialog's cancel code among them).
    virtual int Save(CFile* file, int launch);
    // Writes the data, with the file header PICT and DIB data carry on disk,
    // into the file and sets its type and creator when the type is known.
    virtual int SaveToFile(CFile* file);
    virtual bool CreateImage();
    // Draws the picture into the object rectangle when it can be shown, else its
    // icon with the attachment name under it (pane coordinates).
    virtual void Draw(const RECT* rect, const RECT* objRect, int selected);

    int GetSize(TQPoint* size);
    // The file name under which the data is offered for saving: the attachment
    // name as one path component with the suffix of the data's type. 0, or -1
    // without a name or when it does not fit.
    int SaveFileName(char* buffer, int32_t size) const;
    uint32_t SetImageCRC(uint32_t newCrc);
    uint32_t GetCRC() const { return crc; }
    const tDocString& AttachName() const { return attachName; }
    bool HasDecodedImage() const { return decoded != nullptr; }
    int32_t GetStoredDataType() const { return dataType; }
    int32_t height = 48;
    int32_t width = 250;

private:
    void DropDecoded();

    uint32_t registryId = 0;
    tDocString attachName;
    uint32_t dataLength = 0;
    TQHandle data = 0;
    uint32_t crc = 0;
    int32_t dataType = 0;
    std::unique_ptr<CDocDecodedImage> decoded;
    int32_t viewState = kViewUnInitialized;
    uint32_t viewOnCreate = 0;
    CFile* imageFile = nullptr;
};

// The live image with that id, or null.
CDocImage* LookupDocImage(uint32_t id);
