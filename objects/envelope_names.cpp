// The envelope's address fields: each holds one name per line; a line counts
// once the server's directory has confirmed it, and the server keeps the
// confirmed names of each field in order, so every change is mirrored to the
// server by the line's position among the confirmed lines.
#include <algorithm>
#include <cstring>

#include "client/clientobject.h"
#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/transferhooks.h"
#include "foundation/dialogs.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "framework/forms/fixedlist.h"
#include "framework/forms/iconstring.h"
#include "framework/windows/app.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/editor.h"
#include "objects/attachbox.h"
#include "objects/envelope.h"
#include "objects/formdoc.h"
#include "objects/namevalidate.h"

namespace {

constexpr uint32_t kValidatedAttr = 0x40000000;
// The icon of the sender's line before the sender's class is known.
constexpr int32_t kSenderIcon = 9201;
constexpr int32_t kDefaultAttachLineHeight = 20;
// "No matching names were found in the directory. ..."
constexpr int32_t kErrNoMatchingName = 4016;
// Message boxes before a send or a close with a name line just completed:
// 1121 the name matched nobody, 1122 it matched one person, 1123 it was not
// resolved and the window is to close. The first button goes on.
constexpr int16_t kNoMatchBox = 1121;
constexpr int16_t kMatchFoundBox = 1122;
constexpr int16_t kCloseUnresolvedBox = 1123;
constexpr int kButtonGoOn = 1;
// The keys that end an editor and move the focus.
constexpr int16_t kKeyTab = 9, kKeyReturn = 13, kKeyUp = 38;
// The program's own code of the Enter key.
constexpr int16_t kKeyEnter = 145;
// The form's command that opens the editor of the focused line.
constexpr long kCmdOpenFieldEditor = 250;
constexpr long kEnvelopeNamesCmdViewFile = 339;

CFixedList* NameList(const CForm* form, int16_t field) {
    CGroup* group = form->GetGroupPtr(field);
    return group && group->IsA(CFixedList::kClassID) ? static_cast<CFixedList*>(group) : nullptr;
}

}  // namespace

void CEnvelope::MakeNameFields(bool editable) {
    for (const int16_t* names = NameValFldIds; *names; ++names) {
        const int16_t field = *names;
        // A list of names of a message being written that has no line gets
        // the empty line to type into.
        if (CFixedList* list = NameList(this, field); editable && list && list->GetNumChildren() == 0) {
            static const unsigned char kNoText[1] = {0};
            InsertSubField(field, 0, kNoText);
        }
        ChangeFieldClassID(field, CStringWithIcon::kClassID);
    }
    ChangeFieldClassID(kEnvSender, CStringWithIcon::kClassID);
    ChangeFieldClassID(kEnvSecondSender, CStringWithIcon::kClassID);
    // The sender's line shows the sender's icon until the server names the
    // sender's class.
    if (CBox* sender = GetBoxPtr(kEnvSender); sender && sender->IsA(CStringWithIcon::kClassID)) {
        sender->SetLong(kSenderIcon);
        sender->SetAttrs(sender->GetAttrs() | kBoxDoubleClickCommand);
    }
}

int CEnvelope::ChangeFieldClassID(int16_t field, int16_t classID) {
    CGroup* group = GetGroupPtr(field);
    CBox* found = group ? group : GetBoxPtr(field);
    if (!found) return 0;
    if (group) {
        // A list of lines: the lines to come are of the new class.
        if (group->GetNumChildren() == 0) {
            group->SetAttrs(group->GetAttrs() | kBoxSelectable);
            group->SetChildType(classID);
            return 1;
        }
        found = group->GetNthChild(0);
    }
    CGroup* owner = found ? found->GetOwner() : nullptr;
    if (!owner || found->IsA(classID) || classID != CStringWithIcon::kClassID) return 0;
    const RECT bounds = found->GetBounds();
    char text[501] = {};
    int32_t length = 500;
    if (!GetText(found, text, &length)) length = 0;
    auto* line = new CStringWithIcon;
    line->IBox(found->GetAttrs() | kBoxSelectable, found->GetID(), &bounds);
    line->SetTabPos(found->GetTabPos());
    if (length > 0) line->SetText(text, std::min<int32_t>(length, 500));
    line->SetLong(0);
    const bool focused = GetFocus() == found;
    if (!owner->SwapChild(found, line)) {
        line->Dispose();
        return 0;
    }
    if (focused) ChangeFocus(line, kActionFocusByProgram);
    found->Dispose();
    if (owner != GetPaneBox()) owner->SetChildType(classID);
    return 1;
}

int16_t CEnvelope::FldIdToObjData(int16_t field) const { return NameKindOfField(field); }

int16_t CEnvelope::ObjDataToFldId(int16_t kind) const { return FieldOfNameKind(kind); }

CBox* CEnvelope::NameLine(int16_t field, int16_t line) const {
    if (CFixedList* list = NameList(this, field)) return list->GetNthChild(line);
    CBox* box = line == 0 ? GetBoxPtr(field) : nullptr;
    return box && !box->IsAGroup() ? box : nullptr;
}

int16_t CEnvelope::CountLines(int16_t field) const {
    if (CFixedList* list = NameList(this, field)) return static_cast<int16_t>(list->GetNumChildren());
    return NameLine(field, 0) ? 1 : 0;
}

std::string CEnvelope::LineText(int16_t field, int16_t line) {
    CBox* box = NameLine(field, line);
    if (!box) return {};
    char text[256] = {};
    int32_t length = sizeof text - 1;
    if (!GetText(box, text, &length)) length = 0;
    return std::string(text, static_cast<size_t>(std::clamp<int32_t>(length, 0, 255)));
}

bool CEnvelope::IsValidated(const CBox* box) { return box && (box->GetAttrs() & kValidatedAttr) != 0; }

void CEnvelope::SetBoxValidated(CBox* box, int userClass, bool validated) {
    if (!box) return;
    int32_t icon = 0;
    if (validated) {
        userClass = fObject ? MessageUserClass(userClass, fObject->GetObjType()) : userClass;
        icon = fObject ? kNameClassIconBase + userClass : userClass;
    }
    // A confirmed name opens the person's résumé on a double click, also
    // while its line is being edited.
    constexpr uint32_t kConfirmed = kValidatedAttr | kBoxDoubleClickCommand;
    box->SetAttrs(validated ? (box->GetAttrs() | kConfirmed) : (box->GetAttrs() & ~kConfirmed));
    if (box->IsA(CStringWithIcon::kClassID)) box->SetLong(icon);
    box->Inval(0);
}

int16_t CEnvelope::SubFldToServerIndex(int16_t field, int16_t line, bool evenIfNotValidated) const {
    if (line < 0 || line >= CountLines(field)) return -1;
    int16_t count = 0;
    for (int16_t i = 0; i <= line; ++i)
        if (IsValidated(NameLine(field, i))) ++count;
    if (IsValidated(NameLine(field, line)) || evenIfNotValidated) return static_cast<int16_t>(count - 1);
    return -1;
}

int16_t CEnvelope::ServerIndexToSubFld(int16_t field, int16_t position) const {
    if (position < 0) return -1;
    int16_t seen = 0;
    for (int16_t i = 0; i < CountLines(field); ++i) {
        if (!IsValidated(NameLine(field, i))) continue;
        if (seen++ == position) return i;
    }
    return -1;
}

int16_t CEnvelope::CountValidatedNames(int16_t field) const {
    int16_t count = 0;
    for (int16_t i = 0; i < CountLines(field); ++i)
        if (IsValidated(NameLine(field, i))) ++count;
    return count;
}

int32_t CEnvelope::CountAllFullyValidatedNames() {
    int32_t count = CountValidatedNames(kEnvTo) + CountValidatedNames(kEnvCc) + CountValidatedNames(kEnvBcc);
    int16_t field = -1, line = -1;
    GetFldIdAndSubFld(GetFocus(), &field, &line);
    if (IsNameField(field) && IsValidated(GetFocus()) && GetEditor() && GetEditor()->IsDirty()) --count;
    return count;
}

int CEnvelope::NameListComplete(CBox* box, int16_t field, int16_t line) {
    CQVConnObject* conn = fObject ? fObject->GetCQVConnObj() : nullptr;
    const int16_t kind = FldIdToObjData(field);
    const bool wasValidated = IsValidated(box);
    const bool changed = IsDirty() != 0;
    int16_t position = SubFldToServerIndex(field, line, true);
    if (changed && wasValidated) {
        // The old name leaves the server's list; the new one takes its place.
        if (LoggedInWithLink(conn)) SendNameDelete(fObject, kind, position);
        SetBoxValidated(box, 0, false);
    } else {
        ++position;
    }
    // Suppressed (a drag entering): the typed text stays in its line unchecked.
    if (fValidationMode == kValidationSuppressed) return 0;
    char buffer[256] = {};
    int32_t length = sizeof buffer - 1;
    if (!GetText(box, buffer, &length)) length = 0;
    std::string text(buffer, static_cast<size_t>(std::clamp<int32_t>(length, 0, 255)));
    if (text.empty()) {
        fLastValidation = kNameResolved;
        RemoveEmptiedLine(box, field, line);
        return 4;
    }
    if (!changed) {
        OpenLineAfterName(box, field, line);
        return 0;
    }
    int userClass = 0;
    const auto result = LoggedInWithLink(conn) ? ValidateName(fObject, &text, kind, position, fValidationMode != 1, &userClass)
                                       : kNameQueryFailed;
    fLastValidation = result;
    if (result == kNameNotFound && fValidationMode == 2) {
        TQBeep();
        unsigned char empty[1] = {0};
        if (fObject) fObject->ReportAnError(0, kErrNoMatchingName, empty);
    }
    if (result != kNameResolved) return 1;
    // The editor goes first: closing it would put the typed text back.
    if (GetFocus() == box) ChuckEdit();
    SetText(box, text.data(), static_cast<int32_t>(text.size()));
    SetBoxValidated(box, userClass, true);
    OpenLineAfterName(box, field, line);
    return 0;
}

void CEnvelope::OpenLineAfterName(CBox* box, int16_t field, int16_t line) {
    if (!fEnterEnding || !NameList(this, field)) return;
    const bool focused = GetFocus() == box;
    // The line's editor goes before the focus leaves it: it holds nothing
    // the line has not taken.
    if (focused) ChuckEdit();
    static const unsigned char kNoText[1] = {0};
    CBox* added = InsertSubField(field, line + 1, kNoText);
    if (!added) return;
    AdjustBounds();
    fLastKey = 0;
    if (focused) {
        DeSelectAll();
        ChangeFocus(added, kActionFocusByProgram);
    }
    if (gApp) gApp->PostCommandToView(this, kCmdOpenFieldEditor, 0);
}

void CEnvelope::DoKeyDown(char ch, char key) {
    const auto k = static_cast<uint8_t>(key);
    int16_t field = -1, line = -1;
    GetFldIdAndSubFld(GetFocus(), &field, &line);
    if ((k == kKeyReturn || k == kKeyEnter) && GetEditor() && FldIdToObjData(field) != 0 && NameList(this, field)) {
        fLastChar = static_cast<uint8_t>(ch);
        fLastKey = k;
        fEnterEnding = true;
        const int accepted = ValidateEditorIntoFocus();
        fEnterEnding = false;
        // A line kept open (its name not resolved yet) or one that took the
        // key ends the key here; an accepted line that did not (an empty
        // one) lets Enter go on as the form has it.
        if (!accepted || fLastKey == 0) {
            CallActionHook(kActionKey, GetFocus());
            return;
        }
    } else if ((k == kKeyReturn || k == kKeyEnter) && GetFocus() && !GetEditor() && line >= 0) {
        // Enter on a line that is not being edited.
        bool taken = field == kEnvSender || field == kEnvSubject;
        if (field == kEnvAttachments) {
            if (gApp) gApp->PostCommandToView(this, kEnvelopeNamesCmdViewFile, 0);
            taken = true;
        } else if (IsNameField(field) && IsEditable()) {
            const bool lastAndEmpty = line == CountLines(field) - 1 && LineText(field, line).empty();
            taken = lastAndEmpty ? OpenEditorOnFocus() : EditLineAfter(field, line);
        }
        if (taken) {
            CallActionHook(kActionKey, GetFocus());
            return;
        }
    }
    CForm::DoKeyDown(ch, key);
}

bool CEnvelope::OpenEditorOnFocus() {
    if (!GetEditor()) CreateEdit();
    return GetEditor() != nullptr;
}

bool CEnvelope::EditLineAfter(int16_t field, int16_t line) {
    // Only a list of lines grows; a field of one line keeps its one name.
    if (!NameList(this, field)) return false;
    static const unsigned char kNoText[1] = {0};
    CBox* added = InsertSubField(field, line + 1, kNoText);
    if (!added) return false;
    AdjustBounds();
    DeSelectAll();
    ChangeFocus(added, kActionFocusByProgram);
    return OpenEditorOnFocus();
}

bool CEnvelope::DirectoryForAddressField() {
    if (!fObject || !IsEditable()) return false;
    int16_t field = -1, line = -1;
    GetFldIdAndSubFld(GetFocus(), &field, &line);
    if (!IsNameField(field) || line < 0) {
        // The field being left is completed first; one that keeps its
        // editor (its text refused) keeps the focus too.
        if (GetEditor() && !ValidateEditorIntoFocus()) return true;
        field = kEnvTo;
        line = static_cast<int16_t>(CountLines(kEnvTo) - 1);
        CBox* last = NameLine(kEnvTo, line);
        if (!last) return false;
        DeSelectAll();
        ChangeFocus(last, kActionFocusByProgram);
    }
    if (!GetEditor()) {
        const bool opened = LineText(field, line).empty() ? OpenEditorOnFocus() : EditLineAfter(field, line);
        // A field of one line holding a name: the plain directory search.
        if (!opened) return false;
    }
    CEditor* editor = GetEditor();
    const bool empty = editor->HowMuchData() == 0;
    if (empty) {
        // A blank asks the directory for all its names: the list opens for
        // the line.
        unsigned char blank[1] = {' '};
        editor->SetData(blank, 1);
        editor->SetDirty();
    }
    // Completed as Enter completes it.
    fLastKey = kKeyReturn;
    fEnterEnding = true;
    ValidateEditorIntoFocus();
    fEnterEnding = false;
    if (empty && GetEditor()) {
        unsigned char none[1] = {0};
        GetEditor()->SetData(none, 0);
    }
    return true;
}

void CEnvelope::RemoveEmptiedLine(CBox* box, int16_t field, int16_t line) {
    // The field's last line stays: it is the line to type the next name into.
    if (NameList(this, field) && line < CountLines(field) - 1) {
        if (box == GetFocus()) {
            // The key that ended the editing moves the focus on from where
            // this leaves it: a move back from the line below (where the
            // deletion puts it), a move on from the place before the line, so
            // that either lands on the line next to the one that went.
            const bool back = fLastKey == kKeyUp || (gEvent.shift && (fLastKey == kKeyTab || fLastKey == kKeyReturn));
            int wrapped = 0;
            CBox* before = back ? nullptr : TabNextField(box, 1, &wrapped, 0);
            if (before && before != box && !wrapped) ChangeFocus(before, kActionFocusByProgram);
        }
        DelSubField(field, line);
        AdjustBounds();
    }
    // With the To field back to its one line and no name left in the
    // message, the message is as it was before any name was typed. While a
    // name stays, the mark stays: a message with a recipient can still be sent.
    if (fDoc && CountLines(kEnvTo) <= 1 &&
        CountValidatedNames(kEnvTo) + CountValidatedNames(kEnvCc) + CountValidatedNames(kEnvBcc) == 0)
        fDoc->ClearChanged();
}

void CEnvelope::Validate1Name(int16_t field, int16_t line, const std::string& name) {
    CFixedList* list = NameList(this, field);
    if (!fObject || CountLines(field) == 0 || FldIdToObjData(field) == 0) return;
    if (line < 0) {
        const int16_t last = static_cast<int16_t>(CountLines(field) - 1);
        line = last > 0 && !LineText(field, last).empty() ? static_cast<int16_t>(last + 1) : std::max<int16_t>(last, 0);
    }
    const int16_t position = line == 0 ? 0 : static_cast<int16_t>(SubFldToServerIndex(field, line - 1, true) + 1);
    std::string text = StripMailToFromName(name).substr(0, 255);
    int userClass = 0;
    const auto result = ValidateName(fObject, &text, FldIdToObjData(field), position, false, &userClass);
    CBox* box = nullptr;
    if (list) {
        box = InsertSubField(field, line, text.data(), static_cast<int32_t>(text.size()));
        if (box) list->ScrollThisChildIntoView(box);
    } else if (CBox* only = NameLine(field, 0); only && line == 0 && LineText(field, 0).empty()) {
        // A field of one line takes one name.
        box = only;
        SetText(box, text.data(), static_cast<int32_t>(text.size()));
        box->Inval(0);
    }
    if (box && result == kNameResolved) {
        SetBoxValidated(box, userClass, true);
        if (fDoc) fDoc->MarkChanged();
    }
}

void CEnvelope::ValidateNamesFromText(int16_t field, int16_t line, const char* text, int32_t length) {
    if (!text || length <= 0) return;
    const std::string all(text, static_cast<size_t>(length));
    size_t at = 0;
    while (at <= all.size()) {
        const size_t end = all.find_first_of("\r\n", at);
        const std::string piece = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!piece.empty()) {
            Validate1Name(field, line, piece.substr(0, 255));
            if (line >= 0) ++line;
        }
        if (end == std::string::npos) break;
        at = end + 1;
    }
}

void CEnvelope::AddToNameList(int16_t field, const std::string& name, int userClass, int16_t line) {
    CFixedList* list = NameList(this, field);
    CBox* box = nullptr;
    if (field == kEnvSender && line == 0) {
        box = GetBoxPtr(field);
        if (box) SetText(box, name.data(), static_cast<int32_t>(name.size()));
    } else if (list) {
        const int32_t count = list->GetNumChildren();
        const int32_t at = line >= 0 ? line : std::max<int32_t>(count + 1 + line, 0);
        box = InsertSubField(field, at, name.data(), static_cast<int32_t>(name.size()));
    } else if ((box = NameLine(field, 0)) != nullptr) {
        SetText(box, name.data(), static_cast<int32_t>(name.size()));
    }
    if (box) SetBoxValidated(box, userClass, true);
}

void CEnvelope::ReceiveNameFromDirList(int kind, const tMLItem& item) {
    if (fDoc) fDoc->MarkChanged();
    int16_t focusField = -1, focusLine = -1;
    GetFldIdAndSubFld(GetFocus(), &focusField, &focusLine);
    const int16_t field = kind >= 0 ? FieldOfNameKind(static_cast<int16_t>(kind)) : focusField;
    if (!IsNameField(field) || CountLines(field) == 0) return;
    ConstStringPtr objName = item.GetObjName();
    const std::string name = objName ? std::string(reinterpret_cast<const char*>(objName + 1), objName[0]) : std::string();
    int16_t line = 0, position = 0;
    if (field == focusField && focusLine >= 0) {
        // The picked name takes the place of what was typed; after a
        // validated line it goes below it.
        line = focusLine;
        CBox* focused = NameLine(field, focusLine);
        if (IsValidated(focused)) {
            ++line;
        } else if (focused) {
            if (GetFocus() == focused) ChuckEdit();
            SetText(focused, "", 0);
        }
        position = static_cast<int16_t>(SubFldToServerIndex(field, focusLine, true) + 1);
    } else {
        for (int16_t i = static_cast<int16_t>(CountLines(field) - 1); i >= 0; --i)
            if (!LineText(field, i).empty()) {
                line = static_cast<int16_t>(i + 1);
                break;
            }
        position = CountValidatedNames(field);
    }
    if (field == kEnvBcc) {
        ShowHideField(kEnvBccLabel, 1);
        ShowHideField(kEnvBcc, 1);
    }
    CFixedList* list = NameList(this, field);
    CBox* box = nullptr;
    if (list) {
        box = InsertSubField(field, line, name.data(), static_cast<int32_t>(name.size()));
        if (box) list->ScrollThisChildIntoView(box);
    } else if ((box = NameLine(field, 0)) != nullptr) {
        SetText(box, name.data(), static_cast<int32_t>(name.size()));
    }
    if (!box) return;
    SetBoxValidated(box, static_cast<int>((item.GetODNameFld() >> 8) & 0xFF), true);
    AdjustBounds();
    if (field == focusField && list)
        if (CBox* next = NameLine(field, static_cast<int16_t>(line + 1))) SelectField(next);
    SendNamePick(fObject, item, static_cast<int16_t>(kind < 0 ? 0 : kind), position);
}

void CEnvelope::Delete1Name(int16_t field, int16_t line) {
    CBox* box = NameLine(field, line);
    if (!box) return;
    CQVConnObject* conn = fObject ? fObject->GetCQVConnObj() : nullptr;
    if (IsValidated(box) && LoggedInWithLink(conn))
        SendNameDelete(fObject, FldIdToObjData(field), SubFldToServerIndex(field, line, false));
    if (line == 0 && CountLines(field) == 1) {
        SetText(box, "", 0);
        SetBoxValidated(box, 0, false);
    } else {
        DelSubField(field, line);
    }
    AdjustBounds();
}

void CEnvelope::DeleteNames(int16_t field, bool selectedOnly) {
    for (int16_t line = static_cast<int16_t>(CountLines(field) - 1); line >= 0; --line) {
        CBox* box = NameLine(field, line);
        if (box && (!selectedOnly || (box->GetAttrs() & kBoxSelected))) Delete1Name(field, line);
    }
}

CBox* CEnvelope::CompleteFocusedName(int32_t mode, bool* gone) {
    *gone = false;
    CBox* focus = GetFocus();
    int16_t field = -1, line = -1;
    GetFldIdAndSubFld(focus, &field, &line);
    if (!focus || !IsNameField(field)) return nullptr;
    const int16_t lines = CountLines(field);
    fValidationMode = mode;
    // With the list opened for a name still waiting, the name is not
    // resolved, whether or not its line is being edited.
    fLastValidation = OpenChooser() ? kNameSeveral : kNameResolved;
    ValidateEditorIntoFocus();
    fValidationMode = 2;
    // An emptied line went with its box: nothing of it is left to ask about.
    *gone = CountLines(field) < lines;
    return focus;
}

bool CEnvelope::ValidateNamesForSending() {
    bool gone = false;
    CBox* focus = CompleteFocusedName(0, &gone);
    if (!focus) return false;
    if (gone) return true;
    int16_t field = -1, line = -1;
    GetFldIdAndSubFld(focus, &field, &line);
    const std::string text = LineText(field, line);
    bool send = false;
    if (fLastValidation == kNameResolved) {
        Str255 name = {0};
        CtoPstrncpy(name, text.c_str(), 255);
        send = text.empty() || TQMessageBoxWithParameters(kMatchFoundBox, name) == kButtonGoOn;
    } else if (fLastValidation == kNameNotFound) {
        // The name that matched nobody is dropped from the message.
        send = TQMessageBoxWithParameters(kNoMatchBox) == kButtonGoOn;
        if (send) {
            ChuckEdit();
            Delete1Name(field, line);
        }
    } else if (fLastValidation != kNameSeveral) {
        // No answer from the directory: nothing tells whether the name is
        // right, so the message waits.
        TQBeep();
    }
    if (!send) SelectField(focus);
    return send;
}

bool CEnvelope::ValidateNamesForClosing() {
    bool gone = false;
    CBox* focus = CompleteFocusedName(1, &gone);
    if (!focus) return false;
    if (gone || fLastValidation == kNameResolved) return true;
    // Any name that was not resolved is not added; the user decides whether
    // the window goes without it. Several matches cannot be chosen from
    // here: the window stays so that the user finishes the line.
    if (fLastValidation != kNameSeveral && TQMessageBoxWithParameters(kCloseUnresolvedBox) == kButtonGoOn) {
        ChuckEdit();
        return true;
    }
    if (fLastValidation == kNameSeveral) TQBeep();
    SelectField(focus);
    return false;
}

int CEnvelope::AttachByPath(const std::string& path) {
    CQVConnObject* conn = fObject ? fObject->GetCQVConnObj() : nullptr;
    auto upload = TransferHooks().uploadAttachment;
    if (!upload || !LoggedInWithLink(conn)) return -1;
    return upload(conn, fObject->GetObjID(), path.substr(0, 299), fDeleteAfterAttach);
}

void CEnvelope::NewAttach(int32_t index, bool scroll) {
    CGroup* group = GetGroupPtr(kEnvAttachments);
    if (!group) return;
    ShowHideField(kEnvAttachLabel, 1);
    ShowHideField(kEnvAttachments, 1);
    // The line draws the document's record of the attachment.
    auto* line = new CAttachBox(dynamic_cast<CFormDoc*>(fObject), index);
    const RECT empty{};
    line->IBox(group->GetAttrs(), static_cast<int16_t>(index), &empty);
    InsertSubField(kEnvAttachments, -1, static_cast<CBox*>(line));
    AdjustBounds();
    if (scroll) ShiftAttachmentIntoView();
}

void CEnvelope::ShiftAttachmentIntoView() {
    CGroup* group = GetGroupPtr(kEnvAttachments);
    if (!group) return;
    const RECT field = group->GetBounds();
    const int32_t count = group->GetNumChildren();
    int32_t lineHeight = count > 0 ? (field.bottom - field.top) / count : 0;
    if (lineHeight <= 0) lineHeight = kDefaultAttachLineHeight;
    // A sliver of the bottom line: the form scrolls only up and down.
    RECT last{field.left, field.bottom - lineHeight, field.left + 1, field.bottom};
    ShiftIntoView(&last);
}

void CEnvelope::RemoveAttach(int32_t index) {
    CGroup* group = GetGroupPtr(kEnvAttachments);
    if (!group) return;
    for (int32_t i = group->GetNumChildren() - 1; i >= 0; --i) {
        CBox* box = group->GetNthChild(i);
        int32_t value = -1;
        if (!box || !box->GetLong(&value)) continue;
        if (value == index) DelSubField(kEnvAttachments, static_cast<int16_t>(i));
        else if (value > index) box->SetLong(value - 1);
    }
}
