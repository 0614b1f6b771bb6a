/*
 * Holds a binary form value in two parts: the stored bytes in fData and an extension instance that
 * displays them. New values from the form, the clipboard or a file are stored first and then fed
 * to the viewer that BestViewerFor picks. A value may start with a header that names its file; one
 * without it is fed whole. The instance may go while the bytes stay, and CreateExtension then
 * builds another from them. The popup window shows the same instance, so it is closed before new
 * pasted or attached data replace that instance.
 */
#include "objects/blobfield.h"

#include <algorithm>
#include <cstring>

#include "editor/filechoice.h"
#include "foundation/cfile.h"
#include "foundation/errors.h"
#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "tqfile/cfile.h"
#include "framework/windows/commands.h"
#include "framework/exchange/clipboard.h"
#include "framework/exchange/parceltypes.h"
#include "framework/graphics/image.h"
#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "framework/forms/form.h"
#include "framework/windows/app.h"
#include "framework/windows/wind.h"
#include "objects/envelope.h"
#include "objects/extensionpane.h"

namespace {

constexpr int16_t kKeyBackspace = 8;
constexpr long kCmdAttachFile = 160;
// A dragged field is copied (drag mode 2).
constexpr long kDragCopyOnly = 2;
// The picture's own window: its placement key, window flags and the pane's
// id; its title is the form window's followed by entry 2 of list 149.
constexpr int kPopupWindowKey = 101;
constexpr int kPopupWindowFlags = 0x179;
constexpr int kPopupPaneID = 1;
constexpr int16_t kPictureTitles = 149;
constexpr int16_t kImageTitleSuffix = 2;
constexpr int kBlobfieldErrNoMemory = 6001;
// The title of the open dialog (item 1 of the list).
constexpr int16_t kAttachPathList = 246;
constexpr int32_t kBitmapDropType = 10;
constexpr uint32_t kPastedType = 0x424D5070;  // 'BMPp'
constexpr char kPastedName[] = "Image.bmp";
constexpr int kBmpFileHeader = 14;
constexpr int kInfoHeader = 40;
constexpr uint32_t kBitFields = 3;
constexpr int kNameRoom = 32;
constexpr int kNameMax = 31;
// Offsets inside the file information.
constexpr int kInfoType = 0;
constexpr int kInfoCreator = 4;
constexpr int kInfoName = 10;
constexpr int kInfoDataLength = 42;

// Numbers in the blob header are stored high byte first, whatever the machine's own order.
uint32_t Get32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
// The fields of a bitmap header are stored low byte first, unlike those of the blob header.
uint32_t Le32(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void Put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

}  // namespace

// Lays out the magic, the header's length in two bytes and the file information at kBlobFileInfo;
// bytes not set here stay zero. The high length byte is fixed at 0, so kBlobHeaderSize must not
// exceed 255.
std::vector<uint8_t> MakeBlobHeader(const tBlobFile& file) {
    std::vector<uint8_t> h(kBlobHeaderSize, 0);
    std::memcpy(h.data(), kBlobMagic, kBlobMagicSize);
    h[kBlobMagicSize] = 0;
    h[kBlobMagicSize + 1] = kBlobHeaderSize;
    uint8_t* info = h.data() + kBlobFileInfo;
    Put32(info + kInfoType, file.type);
    Put32(info + kInfoCreator, file.creator);
    // The name's 32 bytes start with a length byte, which leaves 31 for the text. A longer name is
    // cut, as it would otherwise run into the data length at offset 42.
    const size_t n = std::min<size_t>(file.name.size(), kNameMax);
    info[kInfoName] = static_cast<uint8_t>(n);
    std::memcpy(info + kInfoName + 1, file.name.data(), n);
    Put32(info + kInfoDataLength, file.dataLength);
    return h;
}

// A PICT file begins with 512 bytes before the picture itself, added here as zeros and counted in
// the announced length: a picture of 1000 bytes announces 1512.
std::vector<uint8_t> PictureFileBlob(const uint8_t* picture, size_t length) {
    constexpr size_t kPictFileHeader = 512;
    tBlobFile file;
    file.type = FourCC('P', 'I', 'C', 'T');
    file.dataLength = static_cast<uint32_t>(length + kPictFileHeader);
    std::vector<uint8_t> blob = MakeBlobHeader(file);
    blob.resize(blob.size() + kPictFileHeader, 0);
    if (length) blob.insert(blob.end(), picture, picture + length);
    return blob;
}

// Returns 1 for a good header, 0 for data that do not start with the magic, and -1 for a damaged
// header. Only the first sets dataAt to something other than 0, and callers use that to tell a
// data fork from a value to be taken whole.
int ReadBlobHeader(const uint8_t* data, int32_t length, tBlobFile* file, int32_t* dataAt) {
    *file = tBlobFile{};
    *dataAt = 0;
    if (!data || length < kBlobMagicSize || std::memcmp(data, kBlobMagic, kBlobMagicSize) != 0) return 0;
    if (length < kBlobFileInfo + kBlobFileInfoSize) return -1;
    const int32_t headerLength = (int32_t{data[kBlobMagicSize]} << 8) | data[kBlobMagicSize + 1];
    // The length comes from the data, so a longer header than MakeBlobHeader writes is accepted.
    // The lower bound keeps the reads of the file information inside the header; the upper one
    // keeps the subtraction in the data length test from going negative before its cast to
    // unsigned.
    if (headerLength < kBlobFileInfo + kBlobFileInfoSize || headerLength > length) return -1;
    const uint8_t* info = data + kBlobFileInfo;
    file->type = Get32(info + kInfoType);
    file->creator = Get32(info + kInfoCreator);
    const int n = std::min<int>(info[kInfoName], kNameMax);
    file->name.assign(reinterpret_cast<const char*>(info + kInfoName + 1), static_cast<size_t>(n));
    file->dataLength = Get32(info + kInfoDataLength);
    // The data fork the header announces must be there.
    if (file->dataLength > static_cast<uint32_t>(length - headerLength)) return -1;
    *dataAt = headerLength;
    return 1;
}

static_assert(kInfoName + kNameRoom == kInfoDataLength, "the name takes 32 bytes of the file information");

// ---------------------------------------------------------------------------

bool MakePastedBitmapBlob(const uint8_t* bitmap, size_t length, std::vector<uint8_t>* blob) {
    // The header size read below needs the first 4 bytes.
    if (!bitmap || length < 4 || length > 0x7FFFFFF0u) return false;
    std::vector<uint8_t> file;
    if (length >= 2 && bitmap[0] == 'B' && bitmap[1] == 'M') {
        // Already a BMP file: no second file header.
        file.assign(bitmap, bitmap + length);
    } else {
        const uint32_t headerSize = Le32(bitmap);
        // A header that fits in the data keeps the reads below in range: a short header is read up
        // to byte 11, one of 40 bytes or more up to byte 35.
        if (headerSize < 12 || headerSize > length) return false;
        const bool info = headerSize >= kInfoHeader;
        const uint16_t bits = info ? Le16(bitmap + 14) : (headerSize >= 12 ? Le16(bitmap + 10) : 0);
        const uint32_t compression = info ? Le32(bitmap + 16) : 0;
        const uint32_t used = info ? Le32(bitmap + 32) : 0;
        // Size of what lies between the bitmap header and the pixels. In a 40-byte header a stated
        // number of colours goes before the depth, at 4 bytes a colour; otherwise the depth
        // decides, and the bit-field form has three 4-byte masks there. Other depths have nothing
        // in between.
        uint64_t table = 0;
        if (headerSize == kInfoHeader && used != 0)
            table = uint64_t{4} * used;
        else if (bits == 1)
            table = 8;
        else if (bits == 4)
            table = 64;
        else if (bits == 8)
            table = 1024;
        else if ((bits == 16 || bits == 32) && headerSize == kInfoHeader && compression == kBitFields)
            table = 12;
        // An 8-bit bitmap with a 40-byte header and no stated colour count has its pixels at 14 +
        // 40 + 1024 = 1078; with 16 colours stated it is 14 + 40 + 64 = 118, and at 24 bits with
        // none stated, 54. The sum is done in 64 bits so that a huge colour count is caught and
        // does not wrap.
        const uint64_t offset = kBmpFileHeader + uint64_t{headerSize} + table;
        if (offset > 0xFFFFFFFFu) return false;
        file.resize(kBmpFileHeader + length);
        file[0] = 'B';
        file[1] = 'M';
        // The total file size goes to offset 2 and the start of the pixels to offset 10. The four
        // reserved bytes between them stay zero from the resize.
        PutLe32(&file[2], static_cast<uint32_t>(length + kBmpFileHeader));
        PutLe32(&file[10], static_cast<uint32_t>(offset));
        std::memcpy(&file[kBmpFileHeader], bitmap, length);
    }
    tBlobFile f;
    f.type = kPastedType;
    f.name = kPastedName;
    f.dataLength = static_cast<uint32_t>(file.size());
    *blob = MakeBlobHeader(f);
    blob->insert(blob->end(), file.begin(), file.end());
    return true;
}

// ---------------------------------------------------------------------------

CPropertyRoot* ClassRegCBlobField() { return new CBlobField; }

CBlobField::~CBlobField() {
    // The picture's window shows this field's instance: it goes first.
    ClosePopupWindow();
    DisposeMacPictureData();
    DeleteInstance();
    FreeData();
}

const tPropListItem* CBlobField::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CBlobField", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CBlobField)
        {"hData", kPropBlock, QV_PROPERTY_OFFSET(CBlobField, fData), 0, kPropData},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CBlobField::IsA(int32_t classId) const { return classId == kClassID || CBox::IsA(classId); }

void CBlobField::FreeData() {
    if (fData) TQDispose(&fData);
    fData = 0;
}

// The new block is filled before the old one is freed, so running out of memory leaves the former
// value in place and the caller gets false.
bool CBlobField::StoreData(const void* bytes, int32_t length) {
    TQHandle h = TQNewHandle(static_cast<uint32_t>(length));
    if (!h) return false;
    uint8_t state = 0;
    std::memcpy(TQLock(h, &state), bytes, static_cast<size_t>(length));
    TQUnLock(h, state);
    FreeData();
    fData = h;
    return true;
}

// Needs an instance. It passes on the data fork when there is a header, else all the bytes, and
// then a closing call without data that tells the extension nothing more follows. The first error
// ends the feeding and is returned.
int32_t CBlobField::FeedInstance(const uint8_t* data, int32_t length) {
    tBlobFile file;
    int32_t at = 0;
    if (ReadBlobHeader(data, length, &file, &at) < 0) return kCXErrBadData;
    const int32_t n = at ? static_cast<int32_t>(file.dataLength) : length;
    int32_t e = fInstance->HandlePart(kCXDataFork, 0, data + at, n, true);
    if (e == 0) e = fInstance->HandlePart(kCXEndOfData, 1, nullptr, 0, false);
    return e;
}

namespace {

// The extension that shows blob data best (its header's type and name
// count), and the length of the data fork; none for damaged data.
CCXExt* BestViewerFor(const uint8_t* data, int32_t length, int32_t* forkLength) {
    tBlobFile file;
    int32_t at = 0;
    if (!gpCXEngine || ReadBlobHeader(data, length, &file, &at) < 0) return nullptr;
    // The engine takes the name with a leading length byte, so at most 31 characters follow it.
    unsigned char name[32] = {static_cast<unsigned char>(std::min<size_t>(file.name.size(), kNameMax))};
    std::memcpy(name + 1, file.name.data(), name[0]);
    *forkLength = at ? static_cast<int32_t>(file.dataLength) : length;
    return gpCXEngine->FindBestViewer(data + at, *forkLength, file.type, name, kCXKindViewer);
}

}  // namespace

// Does nothing when an instance exists already, so callers may call it whenever they need one. The
// block stays locked while a viewer is chosen and fed, because both work on the raw pointer.
void CBlobField::CreateExtension() {
    if (!gpCXEngine || !fData || fInstance) return;
    uint8_t state = 0;
    const auto* data = static_cast<const uint8_t*>(TQLock(fData, &state));
    const auto length = static_cast<int32_t>(TQGetHandleSize(fData));
    int32_t n = 0;
    if (CCXExt* ext = BestViewerFor(data, length, &n)) {
        int32_t e = 0;
        // The instance reports a failed start through e. It is in fInstance by then, so
        // DeleteInstance clears up after a failed start and a failed feed alike.
        fInstance = new CCXInstance(ext, kCXKindViewer, this, &e, n, 0);
        if (e == 0) e = FeedInstance(data, length);
        if (e) DeleteInstance();
    }
    // The value stays stored: the form reads it back, and a drag or another
    // reader gets the very bytes.
    TQUnLock(fData, state);
}

// Returns the length taken or -1. Null or empty input is refused and does not clear the field; the
// old value stays.
int32_t CBlobField::SetBinary(const void* bytes, int32_t length) {
    if (!bytes || length <= 0) return -1;
    if (fInstance && gpCXEngine) {
        const auto* data = static_cast<const uint8_t*>(bytes);
        int32_t n = 0;
        CCXExt* best = BestViewerFor(data, length, &n);
        // When the best viewer for the new data is the one already running, its instance is kept
        // and fed again. The order matters: the extension is compared first, so the stored value
        // is not touched on this path when another viewer is needed.
        if (best && best == fInstance->GetExt() && StoreData(bytes, length) && FeedInstance(data, length) == 0) {
            Inval(kDrawAll);
            return length;
        }
        // Another extension (or a failure): the instance goes and the new
        // data makes its own.
        DeleteInstance();
    }
    if (!StoreData(bytes, length)) return -1;
    CreateExtension();
    Inval(kDrawAll);
    return length;
}

// Copies at most size bytes and returns how many it copied, so a small buffer gets the start of
// the value. HowMuchBinary gives the full length.
int32_t CBlobField::GetBinary(void* buffer, int32_t size) {
    if (!fData || !buffer || size <= 0) return 0;
    const int32_t n = std::min<int32_t>(size, static_cast<int32_t>(TQGetHandleSize(fData)));
    uint8_t state = 0;
    std::memcpy(buffer, TQLock(fData, &state), static_cast<size_t>(n));
    TQUnLock(fData, state);
    return n;
}

int32_t CBlobField::HowMuchBinary() { return fData ? static_cast<int32_t>(TQGetHandleSize(fData)) : 0; }

void CBlobField::SetExtraData(int16_t, const void* bytes, int32_t length) { SetBinary(bytes, length); }

void CBlobField::GetPrimaryProperty(int32_t* propertyId, int32_t* kind) {
    if (propertyId) *propertyId = kPropData;
    if (kind) *kind = kPropBlock;
}

void CBlobField::Draw(int flags) {
    if (flags & kDrawFrame) DrawFrame();
    if (flags & kDrawContents) {
        FillContents();
        if (fInstance && gpCXEngine) {
            RECT dest = GetContentsRect();
            RECT clip = dest;
            // Replaces the contents rectangle with the area the device context is clipped to, so
            // the extension knows which part needs drawing.
            GetClipBox(gDC, &clip);
            // An extension that cannot draw is let go; new data makes another.
            if (gpCXEngine->DoDraw(fInstance, &clip, &dest) != 0) DeleteInstance();
        }
    }
    if (flags & kDrawFocus) DrawFocus();
}

void CBlobField::Click(TQPoint where) {
    // The instance may have been dropped after a failed draw, so a click first tries to make one
    // from the stored data. The extension then has first claim on the click, a drag comes next and
    // the plain box last.
    if (!fInstance) CreateExtension();
    if (fInstance && gpCXEngine && gpCXEngine->DoClick(fInstance, POINT{where.x, where.y}, CXEventModifiers()) == 0)
        return;
    // A click the extension does not take, with the mouse moving, drags the
    // field's picture and data.
    CPane* pane = GetPane();
    if (pane && (fInstance || fData) && TQMouseMoved()) {
        CParcel* parcel = new CBlobFieldParcel(GetContentsRect(), this);
        pane->DoDrag(&parcel, kDragCopyOnly);
        // DoDrag gets the address of the pointer, so the parcel is disposed here only if the
        // pointer is still set afterwards.
        if (parcel) parcel->Dispose();
        return;
    }
    CBox::Click(where);
}

// Draws the instance into an off-screen image and turns that into a picture. The returned pointer
// leads into fPicture, which stays locked until DisposeMacPictureData or the next call here, so
// the caller must copy the bytes before that and then release them.
const uint8_t* CBlobField::MakeMacPictureData(int32_t* length) {
    DisposeMacPictureData();
    if (length) *length = 0;
    if (!fInstance || !gpCXEngine) return nullptr;
    int16_t width = 0, height = 0;
    // The extension's own size is preferred; if it gives none, the field's contents set the size.
    // The check after this catches a field that is empty as well.
    if (gpCXEngine->DoGetBounds(fInstance, &width, &height) != 0 || width <= 0 || height <= 0) {
        const RECT contents = GetContentsRect();
        width = static_cast<int16_t>(contents.right - contents.left);
        height = static_cast<int16_t>(contents.bottom - contents.top);
    }
    RECT area{0, 0, width, height};
    CImage image;
    if (width <= 0 || height <= 0 || image.IImage(&area) != 0) return nullptr;
    image.Prepare();
    // White goes down first, so parts the extension leaves undrawn have a defined colour.
    PatBlt(gDC, 0, 0, width, height, WHITENESS);
    const int32_t drawn = gpCXEngine->DoDraw(fInstance, &area, &area);
    // Undone before the result is looked at, so a failed draw does not leave the image prepared.
    image.UnPrepare();
    if (drawn != 0) return nullptr;
    TQHandle pict = 0;
    if (image.RenderToMacPicture(&pict) != 0 || !pict) {
        if (pict) TQDispose(&pict);
        return nullptr;
    }
    fPicture = pict;
    const auto* bytes = static_cast<const uint8_t*>(TQLock(fPicture, &fPictureState));
    if (length) *length = static_cast<int32_t>(TQGetHandleSize(fPicture));
    return bytes;
}

void CBlobField::DisposeMacPictureData() {
    if (!fPicture) return;
    TQUnLock(fPicture, fPictureState);
    TQDispose(&fPicture);
    fPicture = 0;
}

int CBlobFieldParcel::GetItemInfo(int32_t item, tParcelItemInfo* info) {
    if (item != 0) return kParcelNoSuchItem;
    if (info) {
        *info = tParcelItemInfo{};
        info->frame = fBounds;
        info->type = dtMacPICT;
    }
    return 0;
}

// Also serves dtQVBlobData, which GetItemInfo does not announce: the stored bytes as they are,
// with their header if they have one. A null handle only asks whether a type is known, and is
// answered before any picture is made.
int CBlobFieldParcel::GetData(int32_t item, TQHandle handle, int32_t type) {
    if (item != 0) return kParcelNoSuchItem;
    if (type != dtMacPICT && type != dtQVBlobData) return kParcelNoSuchKind;
    if (!handle || !fField) return 0;
    if (type == dtQVBlobData) {
        TQHandle data = fField->GetData();
        if (!data) return kParcelNoSuchKind;
        uint8_t state = 0;
        const void* bytes = TQLock(data, &state);
        const int rc = bytes ? TQPtrToXHandle(bytes, handle, TQGetHandleSize(data)) : kParcelNoMemory;
        TQUnLock(data, state);
        return rc;
    }
    int32_t length = 0;
    const uint8_t* pict = fField->MakeMacPictureData(&length);
    if (!pict) return kParcelNoSuchKind;
    const int rc = TQPtrToXHandle(pict, handle, static_cast<uint32_t>(length));
    // The picture was copied into the caller's handle above, so the field's locked one can go,
    // whether or not the copy succeeded.
    fField->DisposeMacPictureData();
    return rc;
}

int CBlobField::DblClick(TQPoint where) {
    // Only a field inside an envelope, with a live instance, reacts; elsewhere 0 is returned.
    if (!fInstance || !dynamic_cast<CEnvelope*>(GetPane())) return 0;
    // An extension that handles clicks itself gets the double click as two single ones; for the
    // others the picture opens in its own window.
    if (fInstance->GetExt() && (fInstance->GetExt()->Descriptor().flags & kCXFlagClicks)) {
        const POINT p{where.x, where.y};
        gpCXEngine->DoClick(fInstance, p, CXEventModifiers());
        gpCXEngine->DoClick(fInstance, p, CXEventModifiers());
    } else {
        ShowPopupWindow();
    }
    return 1;
}

void CBlobField::ShowPopupWindow() {
    // A field has one picture window at a time: if it is still open it comes to the front and no
    // second one is made.
    if (fPopup && IsValidView(fPopup)) {
        fPopup->Select();
        return;
    }
    fPopup = nullptr;
    if (!fInstance) return;
    auto* window = new CWind;
    int e = window->IWind(kPopupWindowFlags, nullptr, gApp, kPopupWindowKey, 0);
    CCXBlobPane* pane = nullptr;
    if (e == 0) {
        RECT usable;
        window->GetUseableRect(&usable);
        pane = new CCXBlobPane;
        e = pane->ICCXPane(kPopupPaneID, &usable, window, window, fInstance);
    }
    if (e != 0) {
        // The half-built window goes; the field keeps its instance.
        if (pane) pane->SetInstance(nullptr);
        SetOwningPane(nullptr);
        window->Dispose();
        return;
    }
    pane->SetSizing(kSizeStretch, kSizeStretch);
    unsigned char title[256] = {0};
    // The title of the window the form is in.
    CView* top = GetPane();
    while (top && top->GetParent()) top = top->GetParent();
    if (auto* formWindow = dynamic_cast<CWin*>(top)) formWindow->GetTitle(title);
    unsigned char suffix[256] = {0};
    TQGetIndString(suffix, kPictureTitles, kImageTitleSuffix);
    // The title has a length byte and room for 255 characters. If the form's title takes 250, only
    // the first 5 of the suffix are added.
    const size_t room = std::min<size_t>(suffix[0], 255 - title[0]);
    std::memcpy(title + 1 + title[0], suffix + 1, room);
    title[0] = static_cast<unsigned char>(title[0] + room);
    window->SetTitle(title);
    window->SetGlobPtr(&fPopup);
    fPopup = window;
    window->Zoom(kZoomSmart);
    window->WindowCreated();
}

void CBlobField::ClosePopupWindow() {
    CWind* window = fPopup;
    // Cleared before Close, so code that runs while the window closes no longer finds it through
    // this field.
    fPopup = nullptr;
    if (window && IsValidView(window)) window->Close();
}

void CBlobField::DoKeyDown(int16_t character, int16_t key) {
    if (!fInstance) CreateExtension();
    // Zero means the extension used the key. Without an instance the error value stands for "not
    // taken", so Backspace can still clear a field whose data no extension shows.
    const int32_t taken = fInstance && gpCXEngine ? gpCXEngine->DoKeyDown(fInstance, character, key) : kCXErrBadData;
    if (taken != 0 && key == kKeyBackspace) DoCommand(kCmdClear);
}

void CBlobField::Completed() {
    if (auto* form = dynamic_cast<CForm*>(GetPane())) form->ForceValidate(this);
}

bool CBlobField::TakeNewData(const std::vector<uint8_t>& blob) {
    // Storing comes first, so on failure the window, the instance and the old value are all left
    // as they were. After it the window closes before its instance goes, and the form validates
    // the field when it already holds the new bytes.
    if (blob.empty() || !StoreData(blob.data(), static_cast<int32_t>(blob.size()))) return false;
    ClosePopupWindow();
    DeleteInstance();
    Completed();
    Inval(kDrawAll);
    CreateExtension();
    return true;
}

int CBlobField::PasteBitmap(const uint8_t* bitmap, size_t length) {
    std::vector<uint8_t> blob;
    // A bitmap that cannot be taken leaves the old value; nothing is sent.
    if (!MakePastedBitmapBlob(bitmap, length, &blob)) return 0;
    return TakeNewData(blob) ? 1 : 0;
}

int CBlobField::AttachFile() {
    CFile* file = CFile::NewDiskFile();
    if (!file) return kBlobfieldErrNoMemory;
    std::vector<uint8_t> blob;
    int e = ChooseFileToRead(file, kAttachPathList);
    if (!e) e = GetBlobDataFromFile(file, &blob);
    file->Dispose();
    if (!e && !TakeNewData(blob)) e = kBlobfieldErrNoMemory;
    // A choice the user cancelled is returned like an error but not reported.
    if (e && e != kFileCanceled) TQReport(e, 0, 0, "%s", "");
    return e;
}

int CBlobField::CopyPicture() {
    if (!fInstance || !gpCXEngine) return 0;
    CPane* pane = GetPane();
    int16_t width = 0, height = 0;
    gpCXEngine->DoGetBounds(fInstance, &width, &height);
    RECT area = GetContentsRect();
    // Limits the copy to the picture when that is smaller than the field: contents from 10 to 200
    // with a picture 80 wide are copied from 10 to 90. A width or height of 0 leaves the contents'
    // edge.
    if (width > 0) area.right = std::min<LONG>(area.right, area.left + width);
    if (height > 0) area.bottom = std::min<LONG>(area.bottom, area.top + height);
    // The picture without the focus frame.
    const int focused = IsFocusShown();
    if (focused) ShowFocus(0, 0);
    const int e = pane ? pane->BitMapToClipboard(&area, area.right, area.bottom) : kBlobfieldErrNoMemory;
    if (focused) ShowFocus(1, 0);
    if (e) TQReport(kErrCopyMemory, e, 0, "%s", "");
    return e;
}

long CBlobField::DoCommand(long command) {
    switch (command) {
        case kCmdSaveAs:
        case kCmdPrint:
            // The instance may have been dropped while the data stayed, so it is made again if
            // possible. The base class gets the command afterwards in either case.
            CreateExtension();
            if (fInstance && gpCXEngine) gpCXEngine->DoCommand(fInstance, command);
            return CBox::DoCommand(command);
        case kCmdPaste: {
            // Returns 1 even when nothing can be pasted: the command counts as handled and does
            // not go on to the base class.
            if (!IsEditable() || !gpClipboard || !gpClipboard->FormatAvailable(kBitmapDropType)) return 1;
            CParcel* parcel = gpClipboard->GetParcel(kBitmapDropType);
            // Starts as an empty block for the parcel to fill. The block and the parcel are both
            // released below, whether or not the bitmap could be used.
            TQHandle h = parcel ? TQNewHandle(0) : 0;
            if (h && parcel->GetData(0, h, kBitmapDropType) == 0) {
                uint8_t state = 0;
                const auto* bytes = static_cast<const uint8_t*>(TQLock(h, &state));
                PasteBitmap(bytes, TQGetHandleSize(h));
                TQUnLock(h, state);
            }
            if (h) TQDispose(&h);
            delete parcel;
            return 1;
        }
        case kCmdCopy:
            CopyPicture();
            return 1;
        case kCmdCut:
            // The instance is tested here because CopyPicture also returns 0 when there is none,
            // and the value would then be cleared without a copy on the clipboard.
            if (fInstance && CopyPicture() == 0) DoCommand(kCmdClear);
            return 1;
        case kCmdAttachFile:
            if (IsEditable()) AttachFile();
            return 1;
        case kCmdClear:
            // The bytes go before Completed, so the form validates a field that is already empty.
            FreeData();
            if (fInstance) {
                Completed();
                DeleteInstance();
            }
            Inval(kDrawAll);
            return 1;
        default:
            return CBox::DoCommand(command);
    }
}

void CBlobField::UpdateMenus() {
    if (!gMenuBar) return;
    if (fData || fInstance) {
        gMenuBar->EnableCmd(kCmdClear);
        gMenuBar->EnableCmd(kCmdCopy);
        gMenuBar->EnableCmd(kCmdCut);
    }
    // Attaching and pasting are offered under the same conditions that DoCommand tests before it
    // carries them out.
    if (IsEditable()) gMenuBar->EnableCmd(kCmdAttachFile);
    if (IsEditable() && gpClipboard && gpClipboard->FormatAvailable(kBitmapDropType)) gMenuBar->EnableCmd(kCmdPaste);
}

int32_t CBlobField::DoSendData(int16_t, const void* bytes, int32_t length, int32_t, int32_t) {
    auto* envelope = dynamic_cast<CEnvelope*>(GetPane());
    if (!envelope || !bytes || length <= 0) return kCXErrBadData;
    // The bytes are stored before the envelope is told to send the box, so that the field already
    // holds the new value. They are not fed to the instance, which stays as it is.
    if (!StoreData(bytes, length)) return kCXErrMemory;
    envelope->SendBoxDataToServer(this, GetID(), 0);
    return 0;
}

void CBlobField::DisposeOwner() {
    // Only the instance goes; fData stays, so a later click or key can bring the picture back.
    DeleteInstance();
    Inval(kDrawAll);
}

// Builds the header from the file's type, creator, name and size and puts the data fork after it.
// The caller's blob is replaced only at the very end, so any error leaves it unchanged. An empty
// file gives a header alone.
int GetBlobDataFromFile(CFile* file, std::vector<uint8_t>* blob) {
    if (!file || !blob) return kBlobfieldErrNoMemory;
    tGenericFileInfo info{};
    if (file->GetFileInfo(&info, kFindWithAFPInfo) != 0) return kBlobfieldErrNoMemory;
    // A value's length is a signed 32-bit number, the header included.
    if (info.dataLength > static_cast<uint32_t>(INT32_MAX - kBlobHeaderSize)) return kBlobfieldErrNoMemory;
    tBlobFile header;
    header.type = info.type;
    header.creator = info.creator;
    header.name.assign(reinterpret_cast<const char*>(info.name + 1), std::min<size_t>(info.name[0], kNameMax));
    header.dataLength = info.dataLength;
    std::vector<uint8_t> out = MakeBlobHeader(header);
    const size_t at = out.size();
    out.resize(at + info.dataLength);
    file->SetFork(forkData);
    if (int e = file->Open(fsRead, shareDenyWrite)) return e;
    // Goes in as the number of bytes wanted and comes back as the number read. Reaching the end of
    // the file early is therefore no error; the shorter count is dealt with below.
    LONG got = static_cast<LONG>(info.dataLength);
    int e = info.dataLength ? file->Read(out.data() + at, &got) : 0;
    file->Close();
    if (e == kFileEOF) e = 0;
    if (e) return e;
    // The file shrank since its size was read: the header says what came.
    if (static_cast<uint32_t>(got) != info.dataLength) {
        header.dataLength = static_cast<uint32_t>(got);
        // The header has a fixed size, so the new one fits exactly over the old and the data need
        // not move. If 1000 bytes were announced and 900 came, the header says 900 and the last
        // 100 bytes are cut off, as ReadBlobHeader would otherwise reject the value or take in
        // bytes that were not read.
        const std::vector<uint8_t> again = MakeBlobHeader(header);
        std::copy(again.begin(), again.end(), out.begin());
        out.resize(at + static_cast<size_t>(got));
    }
    *blob = std::move(out);
    return 0;
}
