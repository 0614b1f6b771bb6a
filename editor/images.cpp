// Pictures in the document: the list of document images with its sharing and
// attachment rules, pictures inserted from data, and zooming the selected
// picture.
#include <algorithm>
#include <cstring>
#include <cstdio>
#include <memory>

#include "document/docimage.h"
#include "editor/doceditpane.h"
#include "editor/docupdatecontrol.h"
#include "editor/edithost.h"
#include "document/docparcel.h"
#include "editor/filechoice.h"
#include "foundation/cfile.h"
#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "framework/exchange/parcel.h"
#include "framework/exchange/parceltypes.h"

namespace {
constexpr int32_t kMaxAttachName = 255;
constexpr int kZoomToDialog = 1000;
}  // namespace

// The caller owns the returned image until AddImage links it into the list.
CDocImage* CDocEditPane::CreateDocImage() {
    CDocImage* image = host ? host->CreateDocImage() : nullptr;
    return image ? image : new CDocImage;
}

// Only addresses are compared and the argument is never dereferenced, so a pointer to an image
// that has since been deleted can be passed.
int CDocEditPane::IsValidImage(const CDocImage* image) const {
    for (const CDocImage* i = images; i; i = i->next)
        if (i == image) return 1;
    return 0;
}

// Returns the image to use, which may be one already in the list, or null on failure. With a
// nonzero checksum that is already known, the given data is disposed of and the existing image is
// shared. A checksum of 0 skips this search.
CDocImage* CDocEditPane::AddNewDocImage(TQHandle* data, int32_t type, const char* name, int32_t nameLength,
                                        uint32_t crc, int attach, long srcObjId, long srcIndex, long attachIndex,
                                        uint32_t connection) {
    if (crc)
        for (CDocImage* i = images; i; i = i->next)
            if (i->GetCRC() == crc) {
                if (data && *data) TQDispose(data);
                return i;
            }
    CDocImage* image = CreateDocImage();
    if (name && nameLength > 0) image->SetAttachName(name, nameLength, 0);
    if (data && *data) {
        if (image->SetData(data, type, nullptr) != 0) {
            delete image;
            return nullptr;
        }
    } else if (crc) {
        // With a checksum but no data, the checksum is recorded so that a later call with the same
        // one finds this image.
        image->SetImageCRC(crc);
    }
    // The address is passed because AddImage may delete the new image and point the variable at an
    // existing one; what is returned below is the survivor.
    if (AddImage(&image, attach, srcObjId, srcIndex, attachIndex, connection) != 0) {
        delete image;
        return nullptr;
    }
    return image;
}

// Links the image into the list, or swaps it for an equal one already there. On 0 the list owns
// whatever *pimage points to, which may not be the image passed in; on -1 nothing was linked and
// the caller still owns its image.
long CDocEditPane::AddImage(CDocImage** pimage, int attach, long srcObjId, long srcIndex, long attachIndex,
                            uint32_t connection) {
    if (!pimage || !*pimage) return -1;
    CDocImage* image = *pimage;
    if (!image->AttachName() || image->AttachName()->empty()) return -1;
    if (IsValidImage(image)) return 0;
    std::string name = image->AttachName()->substr(0, kMaxAttachName);
    char buffer[kMaxAttachName + 1] = {};
    // The name is fitted to the stored data type before the search below, so images without a
    // checksum are compared by the adjusted name.
    if (ConformFileNameToDropDataType(name.c_str(), buffer, sizeof buffer, image->GetStoredDataType()) == 0 &&
        name != buffer) {
        name = buffer;
        image->SetAttachName(name.data(), int32_t(name.size()), 0);
    }
    for (CDocImage* i = images; i; i = i->next) {
        // A checksum decides alone when the image has one: two images with the same name but
        // different checksums both stay, and the second goes on to the unique name step. Only an
        // image without a checksum is matched by name.
        const bool same = image->GetCRC() ? i->GetCRC() == image->GetCRC()
                                          : (i->AttachName() && *i->AttachName() == name);
        if (same) {
            // Every other copy of the old pointer is dead after this; the caller must go on with
            // *pimage.
            delete image;
            *pimage = i;
            return 0;
        }
    }
    // Stays true only if the name was already unique. A renamed image is not copied from its
    // source below but attached itself.
    bool kept = true;
    buffer[0] = 0;
    if (styleManager.EnsureAttachmentNameIsUnique(name.c_str(), buffer, sizeof buffer) >= 0 && buffer[0] &&
        name != buffer) {
        image->SetAttachName(buffer, int32_t(std::strlen(buffer)), 0);
        kept = false;
    }
    image->next = images;
    images = image;
    ++imageCount;
    if (attach) {
        const uint32_t own = host ? host->MyConnectPtr() : 0;
        // Copying needs all three indexes and a source on the host's own connection. InsertImage
        // passes -1 for each index, so its images go to AttachImage, as do those whose copy fails.
        if (kept && srcObjId >= 0 && srcIndex >= 0 && attachIndex >= 0 && host && connection == own &&
            host->CopyAttachmentFromSource(srcObjId, srcIndex, connection, attachIndex) == 0)
            return 0;
        image->AttachImage();
    }
    return 0;
}

// Deletes the text of each run that shows the image. Deleting changes the run list, so the scan
// starts again from the first run after each hit. `s` is the text offset of the current run: after
// a run of 10 characters, a picture run of length 1 is deleted as 10 to 11.
long CDocEditPane::DeleteAllImageReferences(CDocImage* image) {
    if (!image || !styleManager.FirstRun()) return -1;
    for (bool again = true; again;) {
        again = false;
        int32_t s = 0;
        for (CStyleRun* r = styleManager.FirstRun(); r; s += r->length, r = r->next) {
            if (!r->style || r->style->ClassID() != kClassPictureStyle || !r->object ||
                r->object->ClassID() != kClassBodyPicture || static_cast<CBodyPicture*>(r->object)->GetImage() != image)
                continue;
            Flush();
            // The length is saved because the run may no longer exist once DeleteText returns, and
            // the hook still needs it.
            const int32_t length = r->length;
            DeleteText(s, s + length, kActionNone, 1);
            CallDeleteHook(s, length);
            again = true;
            break;
        }
    }
    return 0;
}

// The runs that show the image go first, then the list entry, then the image itself. If the
// references cannot be removed, it returns 0 and the image stays in the list.
int CDocEditPane::DeleteImage(CDocImage* image) {
    if (!IsValidImage(image)) return 0;
    if (image->GetRefCount() > 0) {
        if (DeleteAllImageReferences(image) != 0) return 0;
        if (trace) {
            if (image->GetRefCount() > 0)
                TQDebugStr("DeleteImage error: there are still %i references to this image!\n", int(image->GetRefCount()));
            else
                TQDebugStr("DeleteImage: All image references successfully deleted\n");
        }
    }
    // `at` points to the link that leads to the image, so the first entry and a later one are
    // unlinked the same way.
    CDocImage** at = &images;
    while (*at && *at != image) at = &(*at)->next;
    if (!*at) return 0;
    *at = image->next;
    delete image;
    --imageCount;
    return 1;
}

int CDocEditPane::InsertImage(TQHandle* data, int32_t type, int asBackground, int interactive, const char* fileName) {
    if (!data || !*data) return 0;
    char name[2048] = {};
    if (fileName && *fileName)
        std::snprintf(name, sizeof name, "%s", fileName);
    else
        styleManager.NewObjFileName(name, sizeof name, type);
    CDocImage* image = AddNewDocImage(data, type, name, int32_t(std::strlen(name)), 0, 1, -1, -1, -1, 0);
    if (!image) return 0;
    if (asBackground) {
        CBodyDocProps props;
        props.CopyFromDocProps(&docProps, 0x1F);
        props.SetBGImage(image);
        // The mask names the parts of the properties to update. With bgFlags 0 the flags become
        // 0x12 and the mask 0xA; with 0x22 the flags stay and the mask remains 0x8.
        int mask = 0x8;
        if (!(props.bgFlags & 0x2)) {
            props.bgFlags |= 0x2;
            if (!(props.bgFlags & 0xF0)) props.bgFlags |= 0x10;
            mask = 0xA;
        }
        UpdateDocProps(&props, mask, 1);
    } else {
        tEmbedParams params;
        params.dataType = image->GetStoredDataType() ? image->GetStoredDataType() : type;
        TQPoint size{};
        image->GetSize(&size);
        params.height = size.y;
        params.width = size.x;
        params.parent = &text;
        CBodyObject* picture = new CBodyPicture(&params);
        static_cast<CBodyPicture*>(picture)->SetImage(image);
        CPictureStyle style(&defaultStyle);
        style.attributes |= kAttrQuoted;
        int32_t lo = 0, hi = 0;
        GetSelection(&lo, &hi);
        const bool replaced = lo != hi;
        if (replaced) {
            if (interactive) Clear();
            else QuickClear();
            // The selection was removed as an action of its own; this links the insertion that
            // follows to it.
            LinkNextAction();
        }
        SetSelect(lo, lo, 0, 0, 0);
        char pictName[2048] = {};
        picture->FormatNameText(pictName, sizeof pictName, this);
        // The picture's style run has to cover at least one character, so an empty name text is
        // replaced by a single space.
        const int32_t n = std::max<int32_t>(int32_t(std::strlen(pictName)), 1);
        if (!pictName[0]) pictName[0] = ' ';
        if (!InsertPlain(lo, pictName, n)) {
            delete picture;
            return 0;
        }
        const tStyleModeSet modes{0x8C, 0, 0, 0};
        // The plain text went in first because the style and the object are laid over its n
        // characters.
        styleManager.ChangeStyle(lo, lo + n, &style, &modes, &picture, 0);
        delete picture;  // null when the run took it
        // The parcel is copied after the style change, so what the hook receives includes the
        // picture run and not just its text.
        auto copy = std::make_unique<CDocParcel>();
        CopyToParcel(lo, n, copy.get(), kContentRunsOnly);
        EditHook(kActionInsert, lo, pictName, n, &copy);
        SetRecalc(WordStartBefore(lo), lo + n);
        SetUpdate(lo, lo + n);
        // If a selection was replaced, the new picture is left selected in its place; otherwise
        // the caret position set above is not changed here.
        if (replaced) SetSelect(lo, lo + n, 0, 0, 0);
        FlushTyping();
        RepairOrphanedLinks(lo, lo + n);
        FixParagraphStyles(lo, lo + n, 0);
    }
    if (interactive || asBackground) {
        CalcLines(1);
        if (GetWindHnd()) AdjustBounds();
    }
    return 1;
}

// Text and RTF files are pasted as a parcel, even when a background was asked for; other types go
// to the overload that takes the data.
int CDocEditPane::InsertImage(CFile* given, int asBackground, int interactive) {
    TQHandle data = 0;
    std::string name;
    TQOSType fileType = 0;
    if (!ReadFileWhole(given, asBackground ? kBackgroundPathList : kInsertImagePathList, &data, &name, &fileType))
        return 0;
    if (fileType == FourCC('R', 'T', 'F', ' ') || fileType == FourCC('T', 'E', 'X', 'T') ||
        fileType == FourCC('t', 'x', 't', ' ')) {
        const bool rtf = fileType == FourCC('R', 'T', 'F', ' ');
        CDocParcel parcel;
        if (!parcel.SetData(&data, rtf ? dtRTF : dtPCText, rtf ? uint16_t(1252) : uint16_t(20000))) {
            TQDispose(&data);
            return 0;
        }
        int32_t lo = 0, hi = 0;
        GetSelection(&lo, &hi);
        int32_t at = lo;
        const int32_t before = textLength;
        const int result = PasteDocParcel(&parcel, kActionInsert, &at, interactive, 0);
        FlushTyping();
        // The end of the pasted text is found from the change in length plus what was replaced.
        // Pasting 20 characters over 10 to 15 changes the length by 15, so the end is 10 + 15 + 5
        // = 30.
        const int32_t end = lo + (textLength - before) + (hi - lo);
        RepairOrphanedLinks(lo, end);
        CalcLines(1);
        FixParagraphStyles(lo, end, 0);
        return result;
    }
    int32_t type = 0;
    TQFileTypeToDropDataType(fileType, &type);
    const int result = InsertImage(&data, type, asBackground, interactive, name.c_str());
    // The handle is disposed of only if the insertion left it set.
    if (data) TQDispose(&data);
    return result;
}

// Requests the first image of this name that is still uninitialized, then stops. The name is a
// Pascal string, with its length in the first byte. The result is 0 whether or not one was found.
int CDocEditPane::NewEmbeddedAttachment(int, const unsigned char* name) {
    if (!name || !imagesEnabled) return 0;
    const std::string wanted(reinterpret_cast<const char*>(name + 1), name[0]);
    for (CDocImage* image = images; image; image = image->next)
        if (image->AttachName().value_or("") == wanted && image->GetViewState() == kViewUnInitialized) {
            if (host) host->RequestAttachmentByName(image, 0);
            break;
        }
    return 0;
}

// Scales from the image's natural size where it is known, so zooming to 50 twice gives the same
// result: a natural width of 400 becomes 200 both times. A side without a natural size is scaled
// from its current length. Values from kZoomToDialog up change nothing and return 0.
int CDocEditPane::ZoomSelectedImage(int percent) {
    if (percent >= kZoomToDialog) return 0;
    CBodyObject* object = GetSelectedObject();
    if (!object || object->ClassID() != kClassBodyPicture) return 0;
    CDocUpdateControl transaction(this);
    if (!transaction.InitTransaction(nullptr, nullptr) || !transaction.ObjectSnapshot() ||
        !transaction.ObjectSnapshot()->picture)
        return 0;
    auto record = std::make_unique<tBodyObjectPropsUndo>();
    record->SetObjectClassID(kClassBodyPicture);
    // The record carries all four properties, so the current alignment and margin are copied into
    // it to survive the zoom.
    record->picture->alignment = transaction.ObjectSnapshot()->picture->alignment;
    record->picture->margin = transaction.ObjectSnapshot()->picture->margin;
    int32_t baseHeight = object->height, baseWidth = object->width;
    if (CDocImage* image = static_cast<CBodyPicture*>(object)->GetImage()) {
        TQPoint size{};
        image->GetSize(&size);
        if (size.y > 0) baseHeight = size.y;
        if (size.x > 0) baseWidth = size.x;
    }
    record->picture->height = int32_t(percent * baseHeight * 0.01);
    record->picture->width = int32_t(percent * baseWidth * 0.01);
    transaction.UpdateObject(&record, 1);
    transaction.CommitTransaction(1);
    return 1;
}
