/*
 * Keeps one document image either as raw bytes in a handle or as a decoded picture, and draws,
 * measures and saves it from whichever form it has. SetData takes the bytes and tries the decoder:
 * on success the decoded picture holds the data and the raw handle is let go, otherwise the bytes
 * stay and the image is drawn as an icon with its name. Saving works on a copy from GetData, so
 * the image itself is not changed by it. Live images also stand in a registry, through which an id
 * can be turned back into a pointer.
 */
#include "document/docimage.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "document/stylemanager.h"
#include "document/textmeasure.h"
#include "foundation/digests.h"
#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/icons.h"
#include "framework/graphics/graphicsconv.h"
#include "tqfile/cfile.h"

namespace {
tDocImageDecoder gDecoder = DecodeWithPictureCodecs;

// Live images by id. Ids are never reused, so a stale id finds nothing.
struct tImageRegistry {
    // The pointers do not own the images: the constructor enters each image and the destructor
    // takes it out.
    std::unordered_map<uint32_t, CDocImage*> live;
    uint32_t lastId = 0;
};
// The registry is created on the first call, so an image constructed during static initialisation
// in another source file still finds it ready.
tImageRegistry& Registry() {
    static tImageRegistry registry;
    return registry;
}
}  // namespace

// Returns the former decoder so that a caller can put it back. With a null decoder CreateImage
// fails, and new data stays raw.
tDocImageDecoder SetDocImageDecoder(tDocImageDecoder decoder) {
    tDocImageDecoder old = gDecoder;
    gDecoder = decoder;
    return old;
}

CDocImage* LookupDocImage(uint32_t id) {
    auto& live = Registry().live;
    auto it = live.find(id);
    return it == live.end() ? nullptr : it->second;
}

CDocImage::CDocImage() {
    auto& reg = Registry();
    // When the counter wraps round to 0 that value is skipped, as are ids still held by live
    // images.
    do {
        ++reg.lastId;
    } while (reg.lastId == 0 || reg.live.count(reg.lastId));
    registryId = reg.lastId;
    reg.live[registryId] = this;
}

CDocImage::~CDocImage() {
    Registry().live.erase(registryId);
    TQDispose(&data);
    decoded.reset();
    if (imageFile) imageFile->Dispose();
}

// Takes the handle over and sets the caller's variable to 0. The result is 0 whenever a handle was
// given, even if it could not be decoded; the view state tells whether there is a picture.
int CDocImage::SetData(TQHandle* newData, int32_t type, const void*) {
    if (!newData || !*newData) return -1;
    TQDispose(&data);
    decoded.reset();
    data = *newData;
    *newData = 0;
    dataType = type;
    dataLength = TQGetHandleSize(data);
    // A checksum already set, for example through SetImageCRC, is kept. It has to be computed
    // before CreateImage, because after a successful decode the raw handle is gone.
    if (crc == 0) {
        const void* p = TQLock(data, nullptr);
        crc = p ? CalcCRC(p, dataLength, 0) & 0xFFFF : 0;
        TQUnLock(data, 0);
    }
    viewState = kViewUnviewable;
    if (CreateImage()) {
        // From here the decoded picture is the only holder of the data. The data type goes back to
        // 0, which makes GetData and SaveFileName ask the decoded picture for the type.
        viewState = kViewReadyToView;
        TQDispose(&data);
        dataType = 0;
        if (attachName) decoded->SetFileName(attachName->substr(0, 255).c_str());
    } else if (viewOnCreate) {
        // The state is still unviewable here, so View leads to the save dialog. The request is
        // cleared below in either case and acts only once.
        View();
    }
    viewOnCreate = 0;
    return 0;
}

bool CDocImage::CreateImage() {
    if (!data || !gDecoder || TQGetHandleSize(data) == 0) return false;
    std::string name = attachName.value_or(std::string());
    // The name is passed as a hint only when the type is unknown (0). If this attempt fails, the
    // bytes are tried once more as a DIB, and the type is changed only if that works.
    std::unique_ptr<CDocDecodedImage> made = gDecoder(&data, dataType, dataType ? nullptr : name.c_str());
    if (!made) {
        made = gDecoder(&data, dtMSWDIB, nullptr);
        if (made) dataType = dtMSWDIB;
    }
    if (!made) return false;
    decoded = std::move(made);
    return true;
}

void CDocImage::DropDecoded() {
    if (!decoded) return;
    // The decoded picture holds the data: keep a copy so that the image can still
    // be saved after it stops being shown.
    if (!data) {
        data = decoded->CopyData();
        if (data) dataType = decoded->GetDataType();
    }
    decoded.reset();
}

// A negative state only asks for the present one. Downloading is accepted only from the
// uninitialised state, and a request for ready-to-view is ignored, since SetData sets that state
// after a decode.
int32_t CDocImage::SetViewState(int32_t state) {
    if (state < 0) return viewState;
    if (state == kViewUnInitialized || state == kViewUnviewable) {
        DropDecoded();
        viewState = state;
    } else if (state == kViewDownloading && viewState == kViewUnInitialized) {
        viewState = kViewDownloading;
    }
    return viewState;
}

// Takes ownership of the file and clears the caller's pointer. Passing the file that is already
// held must not dispose it, hence the comparison.
int CDocImage::SetImageFile(CFile** file) {
    if (!file || !*file) return 0;
    if (imageFile && imageFile != *file) imageFile->Dispose();
    imageFile = *file;
    *file = nullptr;
    return 1;
}

int CDocImage::GetData(TQHandle* out, int32_t* type, uint32_t* fileType) const {
    if (!out) return -1;
    // The caller must pass in an empty handle: one that is already set is disposed and the call
    // fails. On success the caller owns the copy.
    if (*out) {
        TQDispose(out);
        return -1;
    }
    if (decoded) {
        *out = decoded->CopyData();
    } else if (data) {
        *out = TQCopyHandle(data);
    }
    if (!*out) return -1;
    if (type) *type = dataType ? dataType : (decoded ? decoded->GetDataType() : 0);
    if (fileType) *fileType = decoded ? decoded->GetMacFileType() : 0;
    return 0;
}

int32_t CDocImage::GetAttachName(char* buffer, int32_t size) const {
    if (!attachName || !buffer || size <= 0) return -1;
    // Cuts the name to leave room for the closing zero: "abcdef" with a size of 4 gives "abc" and
    // the result 3.
    int32_t n = std::min<int32_t>(size - 1, int32_t(attachName->size()));
    std::memcpy(buffer, attachName->data(), size_t(n));
    buffer[n] = 0;
    return n;
}

int CDocImage::SetAttachName(const char* bytes, int32_t length, int fit) {
    SetDocString(attachName, bytes, length);
    if (!attachName) return 0;
    if (decoded) {
        decoded->SetFileName(attachName->substr(0, 255).c_str());
    } else if (fit && gpDocTextMeasurer) {
        // Measures in the font, face and size that Draw uses for the name. The box shrinks to the
        // text plus 4 but not below 36: a width of 100 becomes 64 for a text of 60, and 36 for a
        // text of 20.
        gpDocTextMeasurer->SelectFont(1, 0, 8);
        int32_t w = gpDocTextMeasurer->TextWidth(attachName->data(), int32_t(attachName->size())) + 4;
        width = std::max(std::min(width, w), 36);
    }
    return 1;
}

int CDocImage::GetSize(TQPoint* size) {
    if (!size) return 0;
    if (decoded) {
        // The decoded size is stored in the fields as well, so the last size asked for remains
        // after the decoded picture is dropped.
        TQPoint s = decoded->GetSize();
        width = s.x;
        height = s.y;
    }
    size->x = width;
    size->y = height;
    return 1;
}

uint32_t CDocImage::SetImageCRC(uint32_t newCrc) {
    uint32_t old = crc;
    crc = newCrc;
    return old;
}

int CDocImage::View() {
    if (viewState == kViewReadyToView && decoded) return decoded->View();
    if (!data) return -1;
    // Data the client cannot show is never handed to another program: the user
    // may only save it.
    return Save(nullptr, 0);
}

int CDocImage::Save(CFile* file, int) {
    if ((!decoded && !data) || !attachName) return -1;
    char name[256];
    if (SaveFileName(name, sizeof name) != 0) return -1;
    std::string folder;
    if (file) {
        char path[520];
        if (file->GetPath(path, sizeof path) == 0) {
            folder = path;
            // Cuts the file name off, so "C:\a\b.png" starts the dialog in "C:\a". A path without
            // a backslash leaves the folder empty, and the home folder is used.
            size_t cut = folder.find_last_of('\\');
            folder.resize(cut == std::string::npos ? 0 : cut);
        }
    }
    if (folder.empty()) {
        char home[520];
        if (TQGetSpecialFolder(sfHomeFolder, home, sizeof home) == 0) folder = home;
    }
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    CFile* disk = CFile::NewDiskFile();
    if (!disk) return kFileNoMemory;
    tFileErrors error = disk->IByPath((folder + "\\" + name).c_str());
    // Each step runs only if those before it succeeded. The dialog comes before the delete, so a
    // cancelled dialog that reports an error leaves an existing file alone. The caller's file, if
    // given, is pointed at the chosen place.
    if (error == 0) error = disk->IByDialog(0, pickSave, 0, nullptr);
    if (error == 0 && file) error = file->IByFile(disk);
    if (error == 0 && disk->Exists()) error = disk->Delete();
    if (error == 0) error = disk->Create();
    if (error == 0) error = SaveToFile(disk);
    disk->Dispose();
    return error;
}

int CDocImage::SaveToFile(CFile* file) {
    if (!file) return -1;
    TQHandle copy = 0;
    int32_t type = 0;
    uint32_t fileType = 0;
    if (GetData(&copy, &type, &fileType) != 0) return -1;
    tFileErrors error = 0;
    // The header call works on the copy, and the size is read again when writing, so a change of
    // length made here is taken into account.
    if ((type == dtMSWDIB || type == dtMacPICT) && GenerateOrStripPlatformNativeImageHeader(copy, type, 1) != 0)
        error = kFileNoMemory;
    if (error == 0) error = file->Open(fsWrite, shareDenyAll);
    if (error == 0) {
        uint8_t state = 0;
        const void* bytes = TQLock(copy, &state);
        error = bytes ? file->Write(bytes, LONG(TQGetHandleSize(copy))) : kFileNoMemory;
        TQUnLock(copy, state);
        // The file is closed even when the write failed, and the earlier error is the one
        // reported.
        tFileErrors closed = file->Close();
        if (error == 0) error = closed;
    }
    if (error == 0 && fileType) {
        tGenericFileInfo info{};
        if (file->GetFileInfo(&info, 0) == 0) {
            info.type = fileType;
            info.creator = 0x6F676C65;  // 'ogle'
            file->SetFileInfo(&info);
        }
    }
    TQDispose(&copy);
    return error;
}

int CDocImage::SaveFileName(char* buffer, int32_t size) const {
    if (!attachName || !buffer) return -1;
    const int32_t type = dataType ? dataType : (decoded ? decoded->GetDataType() : 0);
    // The suffix registered for the data's type (DIB data is saved as a BMP
    // file); data of no known type keeps the suffix of its name, letters and
    // digits only, so that a saved "report.pdf" stays a PDF file.
    std::string suffix;
    const uint32_t code = type == dtMSWDIB ? 0x424D5020 /* 'BMP ' */ : (type ? DocDropTypeCode(type) : 0);
    char registered[256] = "";
    if (code && TQAppendFileSuffix(registered, 255, code)) {
        // Drops a leading dot, since one is added again when the suffix is joined to the name.
        suffix = registered[0] == '.' ? registered + 1 : registered;
    } else if (const size_t dot = attachName->rfind('.'); dot != std::string::npos) {
        for (size_t i = dot + 1; i < attachName->size() && suffix.size() < 15; ++i) {
            const char c = (*attachName)[i];
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) suffix += c;
        }
    }
    // Keeps space for the dot and the suffix that strcat adds afterwards: a size of 256 and the
    // suffix "bmp" leave 255 - 4 = 251 for the name.
    const int32_t room = std::min(size, 255) - (suffix.empty() ? 0 : int32_t(suffix.size()) + 1);
    if (ConformFileNameToDropDataType(attachName->c_str(), buffer, room, dtNull) != 0) return -1;
    if (!suffix.empty()) {
        std::strcat(buffer, ".");
        std::strcat(buffer, suffix.c_str());
    }
    return 0;
}

namespace {
// Counts the bits needed for v: 0 gives 0, 15 gives 4 and 16 gives 5.
int32_t BitLength(int32_t v) {
    int32_t n = 0;
    for (; v > 0; v >>= 1) ++n;
    return n;
}
}  // namespace

void CDocImage::Draw(const RECT* rect, const RECT* objRect, int selected) {
    if (!objRect || !gDC) return;
    if (viewState == kViewReadyToView && decoded) {
        decoded->Stretch(rect, objRect, selected);
        return;
    }
    // The icon box: the icon centred above a line for the name when the box is
    // just tall enough for both.
    int32_t h = objRect->bottom - objRect->top;
    const int32_t w = objRect->right - objRect->left;
    // Centres the icon as if the box were 14 shorter. In a box 50 high the centre lies 18 below
    // the top and the name band runs from 36 to 47, which still fits.
    if (h >= 48 && h <= 59) h -= 14;
    const int32_t smaller = std::min(h, w);
    // A smaller side of 32 or more gives class 1, 16 to 31 gives 2, 8 to 15 gives 3, and so on
    // down to 7 for 0. Negative sides are treated as 0.
    const int sizeClass = smaller > 31 ? 1 : 7 - BitLength(std::max(smaller, 0));
    if (selected) {
        TQRGBColour highlight{};
        TQGetStdColourBack(COLOR_HIGHLIGHT, &highlight);
        TQRGBColour old = TQRGBForeColour(highlight);
        TQPaintRect(objRect);
        TQRGBForeColour(old);
    }
    const TQPoint centre{objRect->left + w / 2, objRect->top + h / 2};
    TQDrawCenteredIcon(centre, int16_t(GetIconID()), selected ? 384 : 256, sizeClass);
    // Tests the full height of the box, not the reduced h, so the name appears from a height of 48
    // up.
    if (objRect->bottom - objRect->top > 47 && attachName && !attachName->empty()) {
        RECT band{objRect->left, centre.y + 18, objRect->right, centre.y + 29};
        TQTextFont(1);
        TQTextFace(0);
        TQTextSize(8);
        TQRGBColour colour{};
        TQGetStdColourBack(selected ? kStdColourWindowBack : kStdColourWindowText, &colour);
        TQRGBColour old = TQRGBForeColour(colour);
        TQDrawBoundedText(&band, 7, attachName->data(), long(attachName->size()), kJustCentre);
        TQRGBForeColour(old);
    }
}
