/*
 * Runs the modeless dialogs that edit the selected text, link or marker live, and the pane's
 * bookkeeping of which dialogs are open. The pane creates a dialog for the selected object; its
 * transaction fixes the range, and the form is filled from the working style or from the object
 * found there. In the text dialog a validated field goes through FieldChanged into the
 * transaction, and the form is then refilled, while link and marker forms are gathered into one
 * record on OK, Close or Test. OK and Close commit, and Cancel resets. A dialog can outlive its
 * pane, so nearly every path into the pane checks PaneAlive first.
 */
#include "editor/propertydialogs.h"

#include <algorithm>
#include <cstring>

#include "document/stylemanager.h"
#include "document/styles.h"
#include "editor/doceditpane.h"
#include "editor/findreplace.h"
#include "framework/windows/app.h"

namespace {

// Fields of the text dialog.
enum : int16_t {
    kFieldBold = 1000,
    kFieldItalic = 1001,
    kFieldUnderline = 1002,
    kFieldLiteralHTML = 1003,
    kFieldStrike = 1004,
    kFieldQuoted = 1005,
    kFieldPlacement = 1006,
    kFieldColour = 1016,
    kFieldFont = 1017,
    kFieldSize = 1018,
};

// Mode set bits of the text dialog's edits.
constexpr uint32_t kTextFont = 0x1, kTextSize = 0x2, kTextToggleFace = 0x10, kTextAddFace = 0x20,
                   kTextRemoveFace = 0x40;
constexpr uint32_t kParaForeColour = 0x10;
constexpr uint32_t kAttrKinds = 0x10;

// Gives the face bit a check box stands for, used both to fill the box and to build the change.
// Other fields give 0; placement is handled apart because its one value covers two bits.
int16_t FaceOfField(int16_t field) {
    switch (field) {
        case kFieldBold: return 0x1;
        case kFieldItalic: return 0x2;
        case kFieldUnderline: return 0x4;
        case kFieldStrike: return 0x10;
        default: return 0;
    }
}

}  // namespace

// ---- The family's base ----

CEditFormDlg::CEditFormDlg(CDocEditPane* pane) : pane(pane), transaction(std::make_unique<CDocUpdateControl>(pane)) {
    // Null bounds make the transaction cover the current selection; the other constructor passes a
    // fixed range.
    transaction->InitTransaction(nullptr, nullptr);
}

CEditFormDlg::CEditFormDlg(CDocEditPane* pane, long from, long to)
    : pane(pane), transaction(std::make_unique<CDocUpdateControl>(pane)) {
    // The transaction takes pointers to 32-bit offsets, so the long arguments are narrowed into
    // locals first.
    int32_t f = int32_t(from), t = int32_t(to);
    transaction->InitTransaction(&f, &t);
}

// The transaction has to end while the pane's state is still known. With a live pane the dialog
// first leaves the pane's table, so the pane keeps no pointer to it, and the pane's window is
// selected again.
CEditFormDlg::~CEditFormDlg() {
    if (PaneAlive()) {
        pane->DisconnectForm(this);
        if (CWind* w = pane->GetWind()) w->Select();
    } else {
        // The pane has gone, so the transaction is detached before it is destroyed; otherwise
        // putting back uncommitted edits would reach into a dead pane.
        transaction->SetEditor(nullptr);
    }
    transaction.reset();
}

int CEditFormDlg::PaneAlive() const { return pane && IsValidView(pane); }

int CEditFormDlg::OpenDialog(int16_t formId) { return IFormDialog(formId, kEditDialogAttrs, 0, 0, -1, 0, 0); }

// A call with load 0 moves nothing, because edits reach the document through the transaction and
// not through this exchange.
int CEditFormDlg::GetSetItems(int load) {
    if (load) SetPropertiesToForm();
    return 1;
}

// The form is refilled after the change so that it shows the style that resulted, which can differ
// from what was typed, as when a size is clamped.
void CEditFormDlg::UpdateStyle(CStyle* style, const tStyleModeSet* modes) {
    if (!PaneAlive() || !style) return;
    transaction->UpdateStyle(style, modes, 1);
    SetPropertiesToForm();
}

std::string CEditFormDlg::CopyText(int field) {
    if (!mForm) return {};
    CBox* box = mForm->GetBoxPtr(static_cast<int16_t>(field));
    if (!box) return {};
    std::string text(4096, '\0');
    // Goes in as the room available and comes back as the length of the text. The min below keeps
    // a larger answer from growing the string past what was read.
    int32_t length = int32_t(text.size());
    if (!mForm->GetText(box, text.data(), &length) || length < 0) return {};
    text.resize(size_t(std::min<int32_t>(length, int32_t(text.size()))));
    return text;
}

// ---- The text family ----

int CTextPropForm::Validate(CBox* box) {
    // The field is reported whatever the base class answers, and that answer is returned
    // unchanged.
    const int result = CForm::Validate(box);
    if (box && dialog) dialog->FieldChanged(box->GetID());
    return result;
}

long CTextPropFormDlg::DoCommand(long cmd) {
    switch (cmd) {
        case kCmdPropOK:
        case kCmdPropClose:
            // Completes the field still being edited before the commit, so that its last change is
            // not left behind.
            if (mForm) mForm->FldComplete();
            SetPropertiesToEditor(kSetKeep, 1, 1);
            Close();
            return 1;
        case kCmdPropCancel:
            SetPropertiesToEditor(kSetReset, 0, 1);
            Close();
            return 1;
        case kCmdPropUseDefault:
            // Neither committed nor kept from the form: the fields show the defaults at once, and
            // a later Cancel can still put the old style back.
            SetPropertiesToEditor(kSetDefaults, 0, 0);
            return 1;
        case kCmdPropSaveDefault:
            SaveAsDefault();
            return 1;
        default:
            return CEditFormDlg::DoCommand(cmd);
    }
}

// The order matters: the transaction is reset or given the defaults first, the form is then
// refilled from that result, and the commit comes last. With kSetKeep the form is never refilled,
// since the edits in it are the ones being kept.
int CTextPropFormDlg::SetPropertiesToEditor(tSetModes mode, int commit, int keepForm) {
    if (!PaneAlive()) return -1;
    if (mode == kSetReset) transaction->ResetTransaction();
    if (mode == kSetDefaults) SetToDefaults();
    if (mode != kSetKeep && !keepForm) SetPropertiesToForm();
    if (commit) transaction->CommitTransaction(1);
    pane->AdjustBounds();
    return 0;
}

// Falls back to the pane's default style when the range has no working text style, so callers can
// read the result without a check. With neither, the caller's style is left as it was.
void CTextPropFormDlg::WorkingTextStyle(CTextStyle* out) const {
    const CStyle* working = transaction ? transaction->WorkingStyle() : nullptr;
    if (working && working->IsTextStyle())
        out->CopyFromStyle(working);
    else if (pane)
        out->CopyFromStyle(&pane->GetDefaultStyle());
}

// Fills the form from the working style; 0 means there was no form or no live pane.
int CTextPropFormDlg::SetPropertiesToForm() {
    if (!mForm || !PaneAlive()) return 0;
    CTextStyle style;
    WorkingTextStyle(&style);
    // While this is set FieldChanged ignores reports, so values written here are not taken for
    // edits by the user and applied again.
    filling = 1;
    mForm->SetLong(kFieldQuoted, (style.attributes & kAttrQuoted) ? 1 : 0);
    mForm->SetLong(kFieldLiteralHTML, (style.attributes & kAttrLiteralHTML) ? 1 : 0);
    for (int16_t field : {kFieldBold, kFieldItalic, kFieldUnderline, kFieldStrike})
        mForm->SetLong(field, (style.face & FaceOfField(field)) ? 1 : 0);
    // Superscript is 1, subscript 2 and neither 0, the same numbers FieldChanged reads back. If
    // both bits are set, superscript wins.
    mForm->SetLong(kFieldPlacement, (style.face & kFaceSuperscript) ? 1 : (style.face & kFaceSubscript) ? 2 : 0);
    // A style without a named font leaves the font field as it stands.
    if (style.font && style.font->GetNameLen() > 0) {
        char name[64] = {};
        style.font->CopyName(name, sizeof name);
        mForm->SetText(kFieldFont, name, int32_t(std::strlen(name)));
    }
    mForm->SetLong(kFieldSize, style.size);
    mForm->SetLong(kFieldColour, int32_t(style.foreColour));
    filling = 0;
    return 1;
}

// Turns one field into a style change. The change starts as a copy of the default style with no
// faces, and the mode bits tell the transaction which part of it to apply, so each case must set
// both the value and its mode.
void CTextPropFormDlg::FieldChanged(int16_t field) {
    if (filling || !mForm || !PaneAlive()) return;
    CTextStyle change;
    change.CopyFromStyle(&pane->GetDefaultStyle());
    change.face = 0;
    tStyleModeSet modes;
    const int32_t value = mForm->GetLong(field);
    switch (field) {
        case kFieldFont: {
            const std::string name = CopyText(field);
            // An empty font name changes nothing.
            if (name.empty()) return;
            auto* font = new CFontDef;
            font->SetName(name.data(), int32_t(name.size()));
            font->SetIndexFromName();
            change.SetFont(&font);
            delete font;
            modes.text = kTextFont;
            break;
        }
        case kFieldSize:
            // A size of 1 becomes 2 and 300 becomes 250; the refill in UpdateStyle then shows the
            // clamped size.
            change.size = static_cast<int16_t>(std::clamp<int32_t>(value, 2, 250));
            modes.text = kTextSize;
            break;
        case kFieldColour:
            change.foreColour = uint32_t(value);
            modes.para = kParaForeColour;
            break;
        case kFieldBold:
        case kFieldItalic:
        case kFieldUnderline:
        case kFieldStrike:
            change.face = static_cast<uint16_t>(FaceOfField(field));
            modes.text = kTextToggleFace;
            break;
        case kFieldPlacement: {
            // The two placements exclude each other, so the opposite bit is removed before the
            // chosen one is added. Value 1 removes subscript and then adds superscript; value 0
            // removes both and is finished after one step.
            change.face = value == 1 ? kFaceSubscript : value == 2 ? kFaceSuperscript : kFaceSuperscript | kFaceSubscript;
            modes.text = kTextRemoveFace;
            if (value != 1 && value != 2) {
                UpdateStyle(&change, &modes);
                return;
            }
            // Removing and adding need different modes and so two updates. This one passes 0 for
            // redisplay, leaving the drawing to the second.
            transaction->UpdateStyle(&change, &modes, 0);
            change.face = value == 1 ? kFaceSuperscript : kFaceSubscript;
            modes.text = kTextAddFace;
            break;
        }
        case kFieldQuoted:
        case kFieldLiteralHTML: {
            // Starts from the working attributes rather than the defaults, so that changing one of
            // the two bits keeps the others.
            CTextStyle working;
            WorkingTextStyle(&working);
            int32_t from = 0, to = 0;
            transaction->GetCurrentBounds(&from, &to);
            const uint32_t bit = field == kFieldQuoted ? kAttrQuoted : kAttrLiteralHTML;
            // Quoting needs a range that is not empty: with from and to both 5, ticking the box
            // clears the bit, and the refill takes the tick away again. Literal HTML has no such
            // condition.
            const bool on = value == 1 && (field != kFieldQuoted || to > from);
            change.attributes = (working.attributes & ~bit) | (on ? bit : 0);
            modes.attr = kAttrKinds;
            break;
        }
        default:
            return;
    }
    UpdateStyle(&change, &modes);
}

void CTextPropFormDlg::SetToDefaults() {
    if (!PaneAlive()) return;
    CTextStyle defaults;
    defaults.CopyFromStyle(&pane->GetDefaultStyle());
    const tStyleModeSet modes{0x10, 0xFFFFFF0B, 0x10, 0};
    // Goes straight to the transaction instead of through UpdateStyle, because
    // SetPropertiesToEditor refills the form itself when that is wanted.
    transaction->UpdateStyle(&defaults, &modes, 1);
}

void CTextPropFormDlg::SaveAsDefault() {
    if (!PaneAlive()) return;
    CTextStyle working;
    WorkingTextStyle(&working);
    // A reference, so the pane's own default style is changed in place, outside the transaction.
    CTextStyle& defaults = pane->GetDefaultStyle();
    if (working.font) {
        pane->DefaultFont().CopyFromFont(working.font);
        auto* font = new CFontDef(working.font);
        defaults.SetFont(&font);
        delete font;
    }
    defaults.SetSize(working.size);
    defaults.foreColour = working.foreColour;
    defaults.SetFace(working.face, 0xFFFF);
    pane->SaveDefaultTextStyle();
}

// ---- Links and markers ----

namespace {

// Numbers are unique only within one template: 1000 is the address here, the name in the marker
// dialog and the bold box in the text dialog. Object dialogs therefore must not let the text
// dialog's FieldChanged see their fields.
enum : int16_t {
    kLinkURLField = 1000,
    kLinkWindowNameField = 1002,
    kLinkTitleField = 1003,
    kLinkWindowField = 1004,
    kLinkCloseField = 1006,
    kMarkerNameField = 1000,
};
enum : int32_t { kSameWindow = 0, kNewWindow = 1, kNamedWindow = 2 };
constexpr size_t kMaxLinkURL = 2048;
constexpr size_t kMaxMarkerName = 255;

// Removes bytes 1 to 31, so a tab or line break pasted into an address vanishes: "a", tab, "b"
// becomes "ab". Zero bytes and those from 32 up stay.
std::string WithoutControls(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](char c) { return static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= 31; }),
               text.end());
    return text;
}

// A missing string clears the field, so no text from an earlier fill remains.
void SetField(CForm* form, int16_t field, const tDocString& text) {
    const std::string value = text ? *text : std::string();
    form->SetText(field, value.data(), int32_t(value.size()));
}

}  // namespace

CObjectPropFormDlg::CObjectPropFormDlg(CDocEditPane* pane, int createdByInsertion)
    : CTextPropFormDlg(pane), createdByInsertion(createdByInsertion) {
    // For an object just inserted, the edits join the insertion's undo step, so one undo takes
    // back both.
    transaction->SetJoinPrevious(createdByInsertion);
}

// Looks the object up afresh at the start of the transaction's range on each call instead of
// keeping a pointer that an edit could leave stale. An object of another class than the
// transaction's gives null.
CBodyObject* CObjectPropFormDlg::Object() const {
    if (!PaneAlive()) return nullptr;
    int32_t from = 0, to = 0, os = 0, oe = 0;
    transaction->GetCurrentBounds(&from, &to);
    CBodyObject* object = pane->ObjectFromOffset(from, &os, &oe);
    return object && object->ClassID() == transaction->ObjectClass() ? object : nullptr;
}

long CObjectPropFormDlg::DoCommand(long cmd) {
    if (cmd == kCmdPropCancel && createdByInsertion && PaneAlive()) {
        // The object goes with the insertion that made it.
        transaction->ResetTransaction();
        // Detached before the undo, so the transaction no longer acts on the pane once the text it
        // covered is removed.
        transaction->SetEditor(nullptr);
        pane->Undo();
        // Drops what follows the last action, so the cancelled insertion cannot be brought back by
        // a redo.
        pane->GetUndoer().DisposeChainAfterLastAction();
        Close();
        return 1;
    }
    return CTextPropFormDlg::DoCommand(cmd);
}

int CObjectPropFormDlg::SetPropertiesToEditor(tSetModes mode, int commit, int keepForm) {
    if (!PaneAlive()) return -1;
    // The record goes in before the base class commits, so the object's properties and its shown
    // text belong to the same step. Reset, defaults and uncommitted calls skip this.
    if (mode == kSetKeep && commit) {
        if (mForm) mForm->FldComplete();
        if (auto record = FormRecord()) {
            transaction->UpdateObject(&record, 1);
            AfterUpdate();
        }
    }
    return CTextPropFormDlg::SetPropertiesToEditor(mode, commit, keepForm);
}

long CLinkPropFormDlg::DoCommand(long cmd) {
    if (cmd != kCmdTestLink) return CObjectPropFormDlg::DoCommand(cmd);
    if (!PaneAlive()) return 1;
    // The form's link goes in first, uncommitted, so that what is tested is
    // what the user sees.
    if (mForm) mForm->FldComplete();
    // Stays uncommitted, so Cancel can still take it back after the test.
    if (auto record = FormRecord()) transaction->UpdateObject(&record, 1);
    pane->OpenLinkFromDialog(dynamic_cast<CBodyLink*>(Object()));
    return 1;
}

int CLinkPropFormDlg::SetPropertiesToForm() {
    auto* link = dynamic_cast<CBodyLink*>(Object());
    if (!mForm || !link) return 0;
    filling = 1;
    SetField(mForm, kLinkURLField, link->targetURL);
    SetField(mForm, kLinkTitleField, link->title);
    SetField(mForm, kLinkWindowNameField, link->targetWind);
    // A window name that is not empty decides for a named window before the flag is looked at,
    // since FormRecord sets bit 0x1 for new and named windows alike.
    const bool named = link->targetWind && !link->targetWind->empty();
    const int32_t window = named ? kNamedWindow : (link->linkFlags & 0x1) ? kNewWindow : kSameWindow;
    mForm->SetLong(kLinkWindowField, window);
    mForm->SetLong(kLinkCloseField, window != kSameWindow && (link->linkFlags & 0x4) ? 1 : 0);
    // Runs after both values are set, because it reads the window choice back from the form.
    UpdateWindowFields();
    filling = 0;
    return 1;
}

void CLinkPropFormDlg::UpdateWindowFields() {
    const int32_t window = mForm->GetLong(kLinkWindowField);
    if (window == kNamedWindow)
        mForm->EnableField(kLinkWindowNameField);
    else
        mForm->DisableField(kLinkWindowNameField);
    if (window == kSameWindow) {
        // Closing has no meaning when the link opens in the same window, so the tick is cleared as
        // well as disabled; it does not return by itself when another window is chosen.
        mForm->SetLong(kLinkCloseField, 0);
        mForm->DisableField(kLinkCloseField);
    } else {
        mForm->EnableField(kLinkCloseField);
    }
}

// Only adjusts which fields are enabled. The link itself changes when the whole form is gathered
// by FormRecord.
void CLinkPropFormDlg::FieldChanged(int16_t field) {
    if (!filling && mForm && field == kLinkWindowField) UpdateWindowFields();
}

std::unique_ptr<tBodyObjectPropsUndo> CLinkPropFormDlg::FormRecord() {
    auto record = std::make_unique<tBodyObjectPropsUndo>();
    if (!record->SetObjectClassID(kClassBodyLink) || !record->link) return nullptr;
    const int32_t window = mForm->GetLong(kLinkWindowField);
    // A new window gives 1 and a named one 3; the close box adds 4, so a named window with closing
    // gives 7. For the same window the box is ignored and the flags stay 0.
    uint16_t flags = window == kNewWindow ? 1 : window == kNamedWindow ? 3 : 0;
    if (window != kSameWindow && mForm->GetLong(kLinkCloseField) == 1) flags |= 4;
    std::string url = WithoutControls(CopyText(kLinkURLField));
    // Cut after the control characters are gone, so they do not use up any of the 2048 bytes.
    if (url.size() > kMaxLinkURL) url.resize(kMaxLinkURL);
    record->link->linkWord = flags;
    record->link->destination = url;
    if (window == kNamedWindow) record->link->target = CopyText(kLinkWindowNameField);
    record->link->title = CopyText(kLinkTitleField);
    return record;
}

void CLinkPropFormDlg::AfterUpdate() {
    auto* link = dynamic_cast<CBodyLink*>(Object());
    // Without an address the shown text is left alone.
    if (!link || !link->targetURL || link->targetURL->empty()) return;
    char shown[kMaxLinkURL + 8] = {};
    link->FormatNameText(shown, sizeof shown, pane);
    transaction->UpdateObjectText(shown, int32_t(std::strlen(shown)));
}

int CMarkerPropFormDlg::SetPropertiesToForm() {
    auto* marker = dynamic_cast<CBodyLabel*>(Object());
    if (!mForm || !marker) return 0;
    SetField(mForm, kMarkerNameField, marker->labelName);
    return 1;
}

std::unique_ptr<tBodyObjectPropsUndo> CMarkerPropFormDlg::FormRecord() {
    auto record = std::make_unique<tBodyObjectPropsUndo>();
    if (!record->SetObjectClassID(kClassBodyLabel) || !record->marker) return nullptr;
    std::string name = CopyText(kMarkerNameField);
    if (name.size() > kMaxMarkerName) name.resize(kMaxMarkerName);
    // An empty field leaves the record's name unset instead of storing an empty one.
    if (!name.empty()) record->marker->name = name;
    return record;
}

// ---- The pane's dialogs ----

int CDocEditPane::FormatSelectedObject(int arg) {
    // With no object selected, the text itself is the object, which leads to the text dialog.
    CBodyObject* object = selObject ? selObject : &text;
    tDialogKind kind;
    int16_t formId;
    switch (object->ClassID()) {
        case kClassBodyText: kind = kDialogText; formId = kTextPropFormID; break;
        case kClassBodyLink: kind = kDialogLink; formId = kLinkPropFormID; break;
        case kClassBodyLabel: kind = kDialogMarker; formId = kMarkerPropFormID; break;
        case kClassBodyPicture: kind = kDialogImage; formId = kImagePropFormID; break;
        case kClassBodyRule: kind = kDialogRule; formId = kRulePropFormID; break;
        default: return 0;
    }
    if (CEditFormDlg* open = dialogs[kind]) {
        // One dialog of a kind is open at a time. The slot is emptied before disposal, so
        // DisconnectForm no longer finds the old dialog there and cannot clear the new one's slot
        // later.
        dialogs[kind] = nullptr;
        open->Dispose();
    }
    CTextPropFormDlg* dialog = nullptr;
    switch (kind) {
        case kDialogLink: dialog = new CLinkPropFormDlg(this, arg); break;
        case kDialogMarker: dialog = new CMarkerPropFormDlg(this, arg); break;
        case kDialogImage: dialog = new CImagePropFormDlg(this); break;
        case kDialogRule: dialog = new CRulePropFormDlg(this); break;
        default: dialog = new CTextPropFormDlg(this); break;
    }
    // The marker dialog gets no reporting form; its name is read only when the record is gathered.
    if (kind != kDialogMarker) dialog->SetForm(new CTextPropForm(dialog));
    // Entered before opening, so the pane already knows the dialog while it opens; a failed
    // opening empties the slot again.
    dialogs[kind] = dialog;
    if (dialog->OpenDialog(formId) != 0) {
        dialogs[kind] = nullptr;
        dialog->Dispose();
        return 0;
    }
    return 1;
}

int CDocEditPane::DisconnectForm(CEditFormDlg* dialog) {
    for (int kind = 0; kind < kDialogKinds; ++kind) {
        // A null dialog matches nothing, so empty slots are not mistaken for it.
        if (!dialog || dialogs[kind] != dialog) continue;
        dialogs[kind] = nullptr;
        // A renamed marker or edited link shows in its open list.
        const tDialogKind list = kind == kDialogLink ? kDialogLinkList : kind == kDialogMarker ? kDialogMarkerList
                                                                                               : kDialogKinds;
        if (list != kDialogKinds && dialogs[list]) dialogs[list]->SetPropertiesToForm();
        return 1;
    }
    return 0;
}

void CDocEditPane::DisposeForms(int now) {
    for (int kind = 0; kind < kDialogKinds; ++kind) {
        CEditFormDlg* d = dialogs[kind];
        if (!d) continue;
        if (now) {
            dialogs[kind] = nullptr;
            d->Dispose();
        } else if (gApp) {
            // The slot stays filled here, as the dialog is still open until it handles the
            // command. Dialogs of the text family commit on Close, while the paste dialog is
            // cancelled so that nothing is pasted.
            gApp->PostCommandToView(d, kind == kDialogPasteSpecial ? kCmdPropCancel : kCmdPropClose, 0);
        }
    }
}

int CDocEditPane::ChildFormOpen() const {
    for (CEditFormDlg* d : dialogs)
        if (d) return 1;
    // The find form is shared between panes and counts only for the pane it last worked on.
    return pFindForm && pLastEditor == this;
}
