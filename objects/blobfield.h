// Blob data and the blob field. Blob data carries a file in a form: a header
// ("QVBlob Hdr", its length, four reserved bytes and the file's 58-byte
// information: type, creator, flags, name, fork lengths and dates, all
// big-endian) followed by the file's data fork. The blob field (box class 36)
// holds such data as its value: it takes what the server or the form gives it
// and gives the same bytes back, and it clears on command. It shows the data
// through the extension that matches it best (objects/extension.h), passes
// clicks and keys to it, copies what it shows to the clipboard as a bitmap,
// and takes a bitmap pasted from the clipboard or a file picked on disk as a
// new value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/tqtypes.h"
#include "framework/exchange/parcel.h"
#include "framework/forms/box.h"
#include "objects/extension.h"

inline constexpr char kBlobMagic[] = "QVBlob Hdr";
inline constexpr int kBlobMagicSize = 10;
inline constexpr int kBlobHeaderSize = 74;
inline constexpr int kBlobFileInfo = 16;
inline constexpr int kBlobFileInfoSize = 58;

// The parts of the file information a blob header carries that the field uses.
struct tBlobFile {
    TQOSType type = 0;
    TQOSType creator = 0;
    std::string name;  // at most 31 characters
    uint32_t dataLength = 0;
};

// The header for the file (74 bytes).
std::vector<uint8_t> MakeBlobHeader(const tBlobFile& file);
// A picture as blob data: a 'PICT' file whose data fork is an empty 512-byte
// picture-file header and the picture.
std::vector<uint8_t> PictureFileBlob(const uint8_t* picture, size_t length);
// Reads a header: 1 with the file and where its data start (the header length
// of offset 10); 0 for data without the magic (plain data of unknown type and
// name); -1 for a header whose length or data fork length does not fit the
// data it came with.
int ReadBlobHeader(const uint8_t* data, int32_t length, tBlobFile* file, int32_t* dataAt);

// The blob data of a bitmap pasted from the clipboard (a packed DIB, or a BMP
// file when it already starts with "BM"): a file "Image.bmp" of type 'BMPp'
// holding a BMP file. False, and nothing made, when the bitmap's header
// cannot be read.
bool MakePastedBitmapBlob(const uint8_t* bitmap, size_t length, std::vector<uint8_t>* blob);

class CFile;
class CWind;
// The blob data of a file (its name, type, creator and data fork): 0, 6001
// when its information cannot be read or it is too large for a value, or the
// read's error.
int GetBlobDataFromFile(CFile* file, std::vector<uint8_t>* blob);
class CBlobField : public CBox, public CCXOwner {
public:
    static constexpr int32_t kClassID = 36;
    static constexpr int32_t kPropData = 28;

    CBlobField() = default;
    ~CBlobField() override;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    // The value is the stored blob data, taken and given byte for byte.
    int32_t SetBinary(const void* bytes, int32_t length) override;
    int32_t GetBinary(void* buffer, int32_t size) override;
    int32_t HowMuchBinary() override;
    void SetExtraData(int16_t kind, const void* bytes, int32_t length) override;
    void GetPrimaryProperty(int32_t* propertyId, int32_t* kind) override;
    // The frame, the background and what the extension draws.
    void Draw(int flags) override;
    void Click(TQPoint where) override;
    // With an extension that takes clicks: two clicks; otherwise the picture
    // in a window of its own (brought to the front when it is open). 1 when
    // taken.
    int DblClick(TQPoint where) override;
    // Keys go to the extension; Backspace it does not take clears the field.
    void DoKeyDown(int16_t character, int16_t key) override;
    // Cut (18), Copy (19), Paste (20), Clear (21), Attach (160: a file
    // picked on disk), Save As (5) and Print (9).
    long DoCommand(long command) override;
    void UpdateMenus() override;

    // The extension's data is sent as this field's value; 5005 outside an
    // envelope.
    int32_t DoSendData(int16_t kind, const void* bytes, int32_t length, int32_t value1, int32_t value2) override;
    // The field stays in its form: only the instance goes.
    void DisposeOwner() override;

    // A new value from a paste: the old value stays when the new one cannot
    // be built, and nothing is sent then. 1 when the value changed.
    int PasteBitmap(const uint8_t* bitmap, size_t length);
    // A file the user picks becomes the value: 0, 4109 when none was picked
    // (the value stays), or the error of reading it (reported; the value
    // stays).
    int AttachFile();
    // What the extension shows, at its own size, goes to the clipboard as a
    // bitmap: 0, or the error (recorded as 4060). Nothing without an
    // extension.
    int CopyPicture();
    // Makes the instance for the stored data when there is none.
    void CreateExtension();
    // What the extension shows, at its own size, as PICT data (kept until
    // the next call or DisposeMacPictureData); none without an extension.
    const uint8_t* MakeMacPictureData(int32_t* length);
    void DisposeMacPictureData();

    // The stored data, for the field's readers.
    TQHandle GetData() const { return fData; }
    // Opens the picture's own window (titled after the form's window, with
    // " : Image"), or brings it to the front.
    void ShowPopupWindow();
    // The window that shows the picture enlarged, while it is open.
    CWind* GetPopupWindow() const { return fPopup; }

private:
    void FreeData();
    bool StoreData(const void* bytes, int32_t length);
    // The stored data as one data part and the end of data; the result.
    int32_t FeedInstance(const uint8_t* data, int32_t length);
    // The form reads the field and sends it.
    void Completed();
    // New data from a paste or a file: stored, sent, and shown through its
    // own extension. False (the old value kept) when it cannot be stored.
    bool TakeNewData(const std::vector<uint8_t>& blob);
    void ClosePopupWindow();

    TQHandle fData = 0;
    TQHandle fPicture = 0;  // the PICT rendering, locked
    uint8_t fPictureState = 0;
    // Cleared by the window when it goes away.
    CWind* fPopup = nullptr;
};

CPropertyRoot* ClassRegCBlobField();

// A blob field dragged: one item, the field's bounds, offered as a PICT
// picture (type 7) of what the extension shows and as the blob data itself
// (type 21).
class CBlobFieldParcel : public CParcel {
public:
    CBlobFieldParcel(const RECT& bounds, CBlobField* field) : fBounds(bounds), fField(field) {}
    int GetData(int32_t item, TQHandle handle, int32_t type) override;
    int GetItemInfo(int32_t item, tParcelItemInfo* info) override;

private:
    RECT fBounds;
    CBlobField* fField;
};
