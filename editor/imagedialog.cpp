// The image properties dialog: the picture's alignment, spacing and size, with
// its proportion kept when asked.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/docimage.h"
#include "editor/doceditpane.h"
#include "editor/docupdatecontrol.h"
#include "editor/edithost.h"
#include "editor/propertydialogs.h"
#include "foundation/reslookup.h"

namespace {

enum : int16_t {
    kImageAlignField = 1000,
    kImageSpacingField = 1001,
    kImageHeightField = 1002,
    kImageWidthField = 1003,
    kImageViewSizeField = 1006,
    kImageKeepAspectField = 1007,
    kImageNameField = 1008,
    kImageTypeField = 1009,
    kImageLengthField = 1010,
    kImageReplaceButton = 1013,
};
// ViewSize returns this when no listed percentage fits, and EditViewSize treats it, or anything
// above, as a choice that leaves both sides alone.
constexpr int32_t kOtherSize = 1000;
constexpr int32_t kMaxSide = 2000;
constexpr int16_t kBytesItem = 14;

// The argument is 64-bit so that a product of two sides is clamped before it is narrowed. Zero and
// negative input become 1, and 2500 becomes 2000.
int32_t Side(int64_t value) { return int32_t(std::clamp<int64_t>(value, 1, kMaxSide)); }

}  // namespace

// Both sides must match a percentage exactly, compared by cross-multiplying so that nothing is
// rounded. With a natural 300 high by 400 wide, 150 by 200 gives 50 because 300 * 50 equals 150 *
// 100; 150 by 201 gives kOtherSize.
int32_t tImageFormProperties::ViewSize() const {
    if (height == naturalHeight && width == naturalWidth) return 100;
    for (int32_t percent : {25, 50, 75, 100, 150, 200, 400})
        if (int64_t(naturalHeight) * percent == int64_t(height) * 100 &&
            int64_t(naturalWidth) * percent == int64_t(width) * 100)
            return percent;
    return kOtherSize;
}

// Compares width divided by height with a tolerance of 0.01, which absorbs the rounding of whole
// sides. For a natural 300 high by 400 wide (1.333), 150 by 201 (1.340) still counts as the same
// proportion, while 150 by 202 (1.347) does not.
bool tImageFormProperties::SameAspect() const {
    if (height <= 0 || naturalHeight <= 0) return false;
    return std::fabs(double(width) / height - double(naturalWidth) / naturalHeight) < 0.01;
}

// The width follows from the clamped height, not from the raw value. With a natural 300 high by
// 400 wide, entering 150 gives a width of 150 * 400 / 300 = 200 and a zoom of 50. The division
// needs a natural height other than zero, which ReadPicture ensures for a picture by raising it to
// at least 1.
void tImageFormProperties::EditHeight(int32_t value) {
    height = Side(value);
    if (keepAspect) width = Side(int64_t(height) * naturalWidth / naturalHeight);
    zoom = ViewSize();
}

void tImageFormProperties::EditWidth(int32_t value) {
    width = Side(value);
    if (keepAspect) height = Side(int64_t(width) * naturalHeight / naturalWidth);
    zoom = ViewSize();
}

void tImageFormProperties::EditViewSize(int32_t percent) {
    // The chosen percentage is kept as it is instead of being recomputed. Half of a side of 301 is
    // cut to 150, which ViewSize would no longer recognise as 50.
    zoom = percent;
    if (percent >= kOtherSize || percent <= 0) return;
    height = Side(int64_t(naturalHeight) * percent / 100);
    width = Side(int64_t(naturalWidth) * percent / 100);
    keepAspect = 1;
}

void tImageFormProperties::EditKeepAspect(int32_t on) {
    keepAspect = on != 0;
    // Turning the option on keeps the height and derives the width from it again; turning it off
    // leaves both sides as they are.
    if (keepAspect) EditHeight(height);
}

void tImageFormProperties::Defaults() {
    alignment = 5;
    spacing = 5;
    height = naturalHeight;
    width = naturalWidth;
    keepAspect = 1;
    zoom = 100;
}

// Fills `opened`, the state a reset goes back to, and copies it to `edited`, the state the fields
// change. Alignment and spacing come from the transaction's working style, the sizes and file
// details from the selected picture.
void CImagePropFormDlg::ReadPicture() {
    read = 1;
    auto* picture = dynamic_cast<CBodyPicture*>(pane ? pane->GetSelectedObject() : nullptr);
    const CStyle* working = transaction->WorkingStyle();
    if (auto* style = dynamic_cast<const CPictureStyle*>(working)) {
        opened.alignment = style->pictAlign;
        opened.spacing = style->space;
    }
    if (picture) {
        opened.height = picture->GetHeight();
        opened.width = picture->GetWidth();
        TQPoint natural{0, 0};
        if (picture->image && picture->image->GetSize(&natural) && natural.x > 0 && natural.y > 0) {
            opened.naturalHeight = std::max<int32_t>(natural.y, 1);
            opened.naturalWidth = std::max<int32_t>(natural.x, 1);
        } else {
            // Without a usable natural size the current size stands in for it, so the proportion
            // can still be computed and the zoom reads 100 for a picture with positive sides.
            opened.naturalHeight = std::max<int32_t>(opened.height, 1);
            opened.naturalWidth = std::max<int32_t>(opened.width, 1);
        }
        if (picture->image) {
            char name[256] = {};
            picture->image->GetAttachName(name, sizeof name);
            opened.fileName = name;
            opened.dataLength = int32_t(picture->image->GetAttachedImageLen());
        }
    }
    // These two are derived from the sides and natural sides, so they have to come after both are
    // filled in.
    opened.zoom = opened.ViewSize();
    opened.keepAspect = opened.SameAspect();
    edited = opened;
}

int CImagePropFormDlg::SetPropertiesToForm() {
    if (!mForm || !PaneAlive()) return 0;
    // The picture is read on the first call only. Later calls show `edited` again, so the user's
    // changes are not overwritten by a fresh read.
    if (!read) {
        ReadPicture();
        mForm->ShowHideField(kImageReplaceButton, pane->CanInsertImages() && pane->CanEdit() ? 1 : 0);
    }
    // While this is set, FieldChanged ignores changes, so writing the fields here cannot come back
    // as user edits.
    filling = 1;
    mForm->SetText(kImageNameField, edited.fileName.data(), int32_t(edited.fileName.size()));
    mForm->SetText(kImageTypeField, edited.typeDescription.data(), int32_t(edited.typeDescription.size()));
    Str255 bytes{};
    std::string length = std::to_string(edited.dataLength);
    // The string is a Pascal string: its first byte is the length and the characters start at the
    // second.
    if (TQGetIndString(bytes, 614, kBytesItem)) length.append(reinterpret_cast<const char*>(bytes + 1), bytes[0]);
    mForm->SetText(kImageLengthField, length.data(), int32_t(length.size()));
    mForm->SetLong(kImageAlignField, edited.alignment);
    mForm->SetLong(kImageSpacingField, edited.spacing);
    mForm->SetLong(kImageHeightField, edited.height);
    mForm->SetLong(kImageWidthField, edited.width);
    mForm->SetLong(kImageViewSizeField, edited.zoom);
    mForm->SetLong(kImageKeepAspectField, edited.keepAspect);
    filling = 0;
    return 1;
}

// Takes one field into `edited`, applies the result, then writes the whole form again, because one
// edit can change other fields: a new height may move the width, the zoom and the proportion box.
// Unknown fields return before anything is applied.
void CImagePropFormDlg::FieldChanged(int16_t field) {
    if (filling || !mForm || !PaneAlive()) return;
    const int32_t value = mForm->GetLong(field);
    switch (field) {
        case kImageAlignField: edited.alignment = value; break;
        case kImageSpacingField: edited.spacing = int16_t(std::clamp<int32_t>(value, 0, 100)); break;
        case kImageHeightField: edited.EditHeight(value); break;
        case kImageWidthField: edited.EditWidth(value); break;
        case kImageViewSizeField: edited.EditViewSize(value); break;
        case kImageKeepAspectField: edited.EditKeepAspect(value); break;
        default: return;
    }
    Apply();
    SetPropertiesToForm();
}

// Sends all four values as one record, whichever field changed, so `edited` must be complete
// before this is called.
void CImagePropFormDlg::Apply() {
    auto record = std::make_unique<tBodyObjectPropsUndo>();
    if (!record->SetObjectClassID(kClassBodyPicture) || !record->picture) return;
    record->picture->alignment = edited.alignment;
    record->picture->margin = edited.spacing;
    record->picture->height = edited.height;
    record->picture->width = edited.width;
    transaction->UpdateObject(&record, 1);
}

void CImagePropFormDlg::SetToDefaults() {
    edited.Defaults();
    Apply();
}

int CImagePropFormDlg::SetPropertiesToEditor(tSetModes mode, int commit, int keepForm) {
    if (mode == kSetReset && replacements && PaneAlive()) {
        // Cancel after replacements: the one step that holds them all is
        // undone, and it cannot be redone.
        transaction->ResetTransaction();
        pane->DoCommand(16);
        pane->GetUndoer().DisposeChainAfterLastAction();
        replacements = 0;
        edited = opened;
        pane->AdjustBounds();
        return 0;
    }
    // With no replacement to undo, the values read at the start are put back before the base class
    // handles the reset.
    if (mode == kSetReset) edited = opened;
    return CTextPropFormDlg::SetPropertiesToEditor(mode, commit, keepForm);
}

void CImagePropFormDlg::ReplacePicture() {
    if (!PaneAlive() || !pane->CanInsertImages() || !pane->CanEdit()) return;
    // What was applied to the picture being replaced goes with it.
    transaction->ResetTransaction();
    if (!pane->InsertImage(static_cast<CFile*>(nullptr), 0, 0)) {
        // The transaction was reset above, so it is started again to let the form go on editing
        // the old picture.
        transaction->InitTransaction(nullptr, nullptr);
        return;
    }
    // From the second replacement on, the undo step of the previous one is dropped, which lets a
    // cancel take back several replacements with a single undo.
    if (++replacements > 1) pane->GetUndoer().DisposePreviousReplace();
    // The insertion was not interactive, and in that case InsertImage leaves the line layout to
    // its caller.
    pane->CalcLines(1);
    // The new picture is the selection: the form now edits it, keeping the
    // alignment and spacing the user set.
    const int32_t alignment = edited.alignment;
    const int16_t spacing = edited.spacing;
    transaction = std::make_unique<CDocUpdateControl>(pane);
    transaction->InitTransaction(nullptr, nullptr);
    int32_t lo = 0, hi = 0;
    pane->GetSelection(&lo, &hi);
    // ReadPicture asks the pane for its selected object, so the new picture must be made that
    // object first.
    if (CBodyObject* object = pane->ObjectFromOffset(lo, nullptr, nullptr)) pane->SetSelObject(object);
    // This overwrites `edited` with the new picture's values, which is why alignment and spacing
    // were saved before it and are put back after it.
    ReadPicture();
    edited.alignment = alignment;
    edited.spacing = spacing;
    Apply();
    SetPropertiesToForm();
    pane->AdjustBounds();
}

// In the ready and unviewable states the image is handled at once, and an unviewable one is saved
// even when opening was asked for. In other states the host is asked for the attachment; for
// opening, ViewOnCreate is called before that request. Without a host nothing happens then.
void SaveOrOpenDocImage(CDocImage* image, int save, CDocEditHost* host) {
    if (!image) return;
    const int32_t state = image->GetViewState();
    if (state == kViewReadyToView || state == kViewUnviewable) {
        if (save || state == kViewUnviewable)
            image->Save(nullptr, 0);
        else
            image->View();
    } else if (host) {
        if (!save) image->ViewOnCreate();
        host->RequestAttachmentByName(image, save);
    }
}

// The three image commands return 1 even when there is no picture to act on, so they do not reach
// the base class.
long CImagePropFormDlg::DoCommand(long cmd) {
    if (cmd == kCmdChooseImage) {
        ReplacePicture();
        return 1;
    }
    if (cmd != kCmdSaveImage && cmd != kCmdOpenImage) return CTextPropFormDlg::DoCommand(cmd);
    if (!PaneAlive()) return 1;
    if (auto* picture = dynamic_cast<CBodyPicture*>(pane->GetSelectedObject()))
        SaveOrOpenDocImage(picture->GetImage(), cmd == kCmdSaveImage, pane->GetHost());
    return 1;
}
