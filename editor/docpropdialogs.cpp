// The horizontal rule dialog and the document properties dialogs (margins and
// background).
#include <algorithm>

#include "document/bodyobjects.h"
#include "document/docimage.h"
#include "document/styles.h"
#include "editor/doceditpane.h"
#include "editor/filechoice.h"
#include "editor/propertydialogs.h"
#include "framework/exchange/parcel.h"
#include "foundation/handles.h"
#include "foundation/reslookup.h"

namespace {

// These numbers overlap with those of the document properties fields below; each set has meaning
// within its own form alone.
enum : int16_t {
    kRuleThicknessField = 1000,
    kRuleWidthField = 1001,
    kRuleColourField = 1002,
    kRuleVisibleField = 1003,
    kRuleSpaceField = 1004,
};
enum : int16_t {
    kTopField = 1000,
    kLeftField = 1001,
    kBottomField = 1002,
    kRightField = 1003,
    kPositionField = 1004,
    kBackColourField = 1010,
    kUseColourField = 1011,
    kUseImageField = 1012,
    kImageNameField = 1007,
    kImageLengthField = 1008,
};
// Document property masks of UpdateDocProps.
constexpr int kPropsFlags = 2, kPropsColour = 4, kPropsImage = 8, kPropsMargins = 16, kPropsAll = 31;
constexpr int16_t kBytesItem = 14;
// The low two bits switch colour and image on, and the bits under 0xF0 hold the placement. The
// position field uses those bits unshifted, so its value can be masked and merged directly.
constexpr uint16_t kBackUseColour = 0x1, kBackUseImage = 0x2, kBackPlacement = 0xF0;
constexpr int16_t kPositionsPageItem = 37, kPositionsNormalItem = 38;

}  // namespace

// ---- Rule ----

int CRulePropFormDlg::SetPropertiesToForm() {
    // The working style need not be a rule; the cast then gives null and the form stays unfilled.
    auto* rule = dynamic_cast<const CRuleStyle*>(transaction->WorkingStyle());
    if (!mForm || !rule) return 0;
    // Setting a field can come back as a change. FieldChanged returns while `filling` is set, so
    // that loading the form does not edit the document.
    filling = 1;
    mForm->SetLong(kRuleThicknessField, rule->ruleHeight);
    mForm->SetLong(kRuleSpaceField, rule->paraSpacing);
    mForm->SetLong(kRuleWidthField, rule->ruleWidth);
    mForm->SetLong(kRuleColourField, int32_t(rule->foreColour));
    mForm->SetLong(kRuleVisibleField, rule->visible ? 1 : 0);
    filling = 0;
    return 1;
}

void CRulePropFormDlg::FieldChanged(int16_t field) {
    auto* working = dynamic_cast<const CRuleStyle*>(transaction->WorkingStyle());
    if (filling || !mForm || !working || !PaneAlive()) return;
    // The edit is made on a copy of the working style, and `modes` names the one attribute that
    // changed, so the rest of the copy is not applied.
    CRuleStyle change(working);
    tStyleModeSet modes;
    const int32_t value = mForm->GetLong(field);
    switch (field) {
        case kRuleThicknessField:
            // Out-of-range entries are pulled to the nearest limit, so 40 becomes 25.
            change.SetRuleHeight(int16_t(std::clamp(value, 0, 25)));
            modes.object = 0x4;
            break;
        case kRuleSpaceField:
            change.paraSpacing = int16_t(std::clamp(value, 0, 200));
            modes.para = 64;
            break;
        case kRuleWidthField:
            change.SetRuleWidth(int16_t(std::clamp(value, 250, 1000)));
            modes.object = 0x8;
            break;
        case kRuleColourField:
            change.foreColour = uint32_t(value);
            modes.para = 0x10;
            break;
        case kRuleVisibleField:
            change.ShowHide(value == 1);
            modes.object = 0x1000;
            break;
        default:
            // An unknown field leaves before UpdateStyle, so an empty mode set is never sent.
            return;
    }
    UpdateStyle(&change, &modes);
}

void CRulePropFormDlg::SetToDefaults() {
    CRuleStyle fresh;
    // The sets join the bits used in FieldChanged: 80 is 64 for space plus 16 for colour, and 12
    // is 4 for height plus 8 for width. The visibility bit 0x1000 is not among them.
    const tStyleModeSet modes{0, 0, 80, 12};
    transaction->UpdateStyle(&fresh, &modes, 1);
}

// ---- Margins and background ----

int CDocPropFormDlg::SetPropertiesToForm() {
    // Runs when the form is filled and again after each change, so that the fields show the values
    // the pane holds and not what was typed.
    if (!mForm || !PaneAlive()) return 0;
    const CBodyDocProps& props = pane->GetDocProps();
    filling = 1;
    mForm->SetLong(kLeftField, props.margins.left);
    mForm->SetLong(kTopField, props.margins.top);
    mForm->SetLong(kRightField, props.margins.right);
    mForm->SetLong(kBottomField, props.margins.bottom);
    mForm->SetLong(kUseColourField, (props.bgFlags & kBackUseColour) ? 1 : 0);
    mForm->SetLong(kUseImageField, (props.bgFlags & kBackUseImage) ? 1 : 0);
    mForm->SetLong(kBackColourField, int32_t(props.bgColour));
    Str255 positions{};
    // Normal view offers another list of positions than the paged modes.
    const int16_t item = pane->GetViewMode() != kViewNormal ? kPositionsPageItem : kPositionsNormalItem;
    // The string carries its length in the first byte, so the text starts at positions + 1.
    if (TQGetIndString(positions, 614, item)) mForm->SetEnums(kPositionField, positions + 1, positions[0]);
    mForm->SetLong(kPositionField, props.bgFlags & kBackPlacement);
    // The background picture: its name and the length of its data.
    std::string name, length;
    // Without a picture both texts stay empty, which clears what an earlier picture left in the
    // fields.
    if (props.bgImage) {
        char buffer[256] = {};
        props.bgImage->GetAttachName(buffer, sizeof buffer);
        name = buffer;
        length = std::to_string(props.bgImage->GetAttachedImageLen());
        Str255 bytes{};
        if (TQGetIndString(bytes, 614, kBytesItem)) length.append(reinterpret_cast<const char*>(bytes + 1), bytes[0]);
    }
    mForm->SetText(kImageNameField, name.data(), int32_t(name.size()));
    mForm->SetText(kImageLengthField, length.data(), int32_t(length.size()));
    filling = 0;
    return 1;
}

long CDocPropFormDlg::DoCommand(long cmd) {
    switch (cmd) {
        case kCmdChooseImage:
            // The command counts as handled even if the pane has gone, so it is not passed on to
            // the base class.
            if (PaneAlive()) ChooseBackgroundImage();
            return 1;
        case kCmdSaveImage:
        case kCmdOpenImage:
            // Save and open share one routine; the second argument is true for save.
            if (PaneAlive()) SaveOrOpenDocImage(pane->GetDocProps().bgImage, cmd == kCmdSaveImage, pane->GetHost());
            return 1;
        default:
            return CTextPropFormDlg::DoCommand(cmd);
    }
}

void CDocPropFormDlg::ChooseBackgroundImage() {
    TQHandle data = 0;
    std::string name;
    TQOSType fileType = 0;
    if (!ReadFileWhole(nullptr, kBackgroundPathList, &data, &name, &fileType)) return;
    int32_t type = 0;
    TQFileTypeToDropDataType(fileType, &type);
    CDocImage* image = pane->AddNewDocImage(&data, type, name.data(), int32_t(name.size()), 0, 1, -1, -1, -1, 0);
    // A handle that is still set after the call is freed here, whether or not an image was made,
    // so this must stay ahead of the early return.
    if (data) TQDispose(&data);
    if (!image) return;
    CBodyDocProps props;
    props.CopyFromDocProps(&pane->GetDocProps(), kPropsAll);
    props.SetBGImage(image);
    // The copy holds all properties, but the mask limits the update to the picture.
    transaction->UpdateDocProps(&props, kPropsImage);
    SetPropertiesToForm();
}

void CDocPropFormDlg::FieldChanged(int16_t field) {
    if (filling || !mForm || !PaneAlive()) return;
    CBodyDocProps props;
    // The copy leaves the picture out: 31 without 8 is 23. No case below changes it.
    props.CopyFromDocProps(&pane->GetDocProps(), kPropsAll & ~0x8);
    int mask = 0;
    auto margin = [&](int16_t id) { return std::clamp(mForm->GetLong(id), 0, 500); };
    switch (field) {
        case kLeftField:
        case kTopField:
        case kRightField:
        case kBottomField:
            // The four margins share one mask bit, so all are read from the form again, whichever
            // was edited. RECT takes them as left, top, right, bottom.
            props.margins = RECT{margin(kLeftField), margin(kTopField), margin(kRightField), margin(kBottomField)};
            mask = kPropsMargins;
            break;
        case kUseColourField:
        case kUseImageField:
        case kPositionField: {
            // The flags are rebuilt from three fields, since one mask bit covers them together:
            // position 0x20 with colour on and image off gives 0x21.
            uint16_t flags = uint16_t(mForm->GetLong(kPositionField)) & kBackPlacement;
            if (mForm->GetLong(kUseColourField) == 1) flags |= kBackUseColour;
            if (mForm->GetLong(kUseImageField) == 1) flags |= kBackUseImage;
            props.bgFlags = flags;
            mask = kPropsFlags;
            break;
        }
        case kBackColourField:
            props.bgColour = uint32_t(mForm->GetLong(kBackColourField));
            mask = kPropsColour;
            break;
        default:
            return;
    }
    transaction->UpdateDocProps(&props, mask);
    // Writes the clamped values back, so an entry of 900 for a margin shows as 500.
    SetPropertiesToForm();
}

void CDocPropFormDlg::SetToDefaults() {
    CTextStyle defaults;
    defaults.CopyFromStyle(&pane->GetDefaultStyle());
    const tStyleModeSet modes{0, 0, 6, 0};
    transaction->UpdateStyle(&defaults, &modes, 1);
    CBodyDocProps fresh;
    // A newly made set of properties goes in under the full mask, so that no earlier value is kept
    // back.
    transaction->UpdateDocProps(&fresh, kPropsAll);
}

// ---- The pane ----

int CDocEditPane::FormatDocProps(int background) {
    // Margins and background share one slot. If either form is open the call reports success and
    // leaves it as it is.
    if (dialogs[kDialogDocProps]) return 1;
    auto* dialog = new CDocPropFormDlg(this, textLength);
    dialog->SetForm(new CTextPropForm(dialog));
    dialogs[kDialogDocProps] = dialog;
    if (dialog->OpenDialog(background ? kBackgroundFormID : kMarginsFormID) != 0) {
        // The slot is emptied before the dialog is disposed of, so the pane does not hold a
        // pointer to it and a later call can try again.
        dialogs[kDialogDocProps] = nullptr;
        dialog->Dispose();
        return 0;
    }
    return 1;
}
