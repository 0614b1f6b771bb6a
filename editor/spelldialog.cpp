// The spelling dialog over its form template.
#include "editor/spelldialog.h"

#include <algorithm>
#include <cstring>

#include "editor/doceditpane.h"
#include "editor/findreplace.h"
#include "editor/spellcheck.h"
#include "framework/forms/fixedlist.h"
#include "framework/windows/app.h"

namespace {
constexpr int32_t kMaxSuggestions = 10;
constexpr uint8_t kKeyReturn = 13;
// Boxes with these attributes (protected, hidden) are not hit by a click.
constexpr uint32_t kNotHit = 0x180;
}  // namespace

// The form gets its own copy of the checker pointer, so both copies have to be cleared when the
// checker goes. Events in the form copy the chosen word with Promote and queue a command for the
// pane, while commands that reach the dialog's own DoCommand are passed to the pane directly.
CSpellDialog::CSpellDialog(CSpellChecker* checker) : checker(checker) {
    spellForm = new CSpellForm(this, checker);
    SetForm(spellForm);
}

// The member is cleared before the checker is called, so anything it calls back on this dialog
// finds no checker. After CloseFromChecker the saved pointer is null and neither call is made; the
// GetSpellDialog test spares a checker that already points to another dialog.
CSpellDialog::~CSpellDialog() {
    CSpellChecker* served = checker;
    checker = nullptr;
    if (spellForm) spellForm->ForgetChecker();
    if (served && served->GetSpellDialog() == this) {
        // Closed by the user: the session is suspended.
        served->DialogGone();
        served->SuspendSpellSession();
    }
}

int CSpellDialog::ISpellDialog(int16_t formId) {
    if (int e = IFormDialog(formId, kEditDialogAttrs, 0, 0, -1, 0, 0)) return e;
    // The template's row of the suggestion list is not a suggestion.
    if (auto* list = mForm ? dynamic_cast<CFixedList*>(mForm->GetGroupPtr(kSpellListField)) : nullptr)
        list->SetListCount(0);
    // The Send button shows only during a check before sending.
    if (mForm) mForm->ShowHideField(kSpellSendButton, 0);
    return 0;
}

void CSpellDialog::CloseFromChecker() {
    checker = nullptr;
    if (spellForm) spellForm->ForgetChecker();
    Dispose();
}

int CSpellDialog::GetFieldText(int16_t id, int index, char* buffer, int32_t* length) {
    if (!mForm || !buffer || !length || *length < 0) return 0;
    mForm->FldComplete();
    CBox* box = mForm->GetBoxPtr(id, int16_t(std::max(index, 0)));
    if (!box) return 0;
    // The text is read into a scratch buffer with 256 bytes to spare and then cut to the caller's
    // room: with room for 10 and a text of 14, n goes from 14 to 10. No terminating zero is added,
    // and *length is left alone on failure.
    std::string text(size_t(std::max<int32_t>(*length, 1)) + 256, '\0');
    int32_t n = int32_t(text.size());
    if (!mForm->GetText(box, text.data(), &n) || n < 0) return 0;
    n = std::min(n, *length);
    memcpy(buffer, text.data(), size_t(n));
    *length = n;
    return 1;
}

int CSpellDialog::GetFocusText(char* buffer, int32_t* length) {
    int16_t id = 0;
    int index = -1;
    GetFocusID(&id, &index);
    return GetFieldText(id, index, buffer, length);
}

void CSpellDialog::SetFieldText(int16_t id, int index, const char* text, int32_t length) {
    if (!mForm || length < 0) return;
    CBox* box = mForm->GetBoxPtr(id, int16_t(std::max(index, 0)));
    if (!box) return;
    mForm->SetText(box, text, length);
    box->DrawImmediate(kDrawAll);
    // A new unknown word makes Skip the default again; typing or choosing a replacement in the
    // form moves it to Replace.
    if (id == kSpellWordField) SetDefaultButton(kSpellSkipButton);
}

long CSpellDialog::GetFieldLong(int16_t id, int index) {
    if (!mForm) return -1;
    mForm->FldComplete();
    return mForm->GetLong(id, int16_t(std::max(index, 0)));
}

void CSpellDialog::SetFieldLong(int16_t id, int index, long value) {
    if (mForm) mForm->SetLong(id, int32_t(value), int16_t(std::max(index, 0)));
}

void CSpellDialog::GetFocusID(int16_t* id, int* index) {
    *id = -1;
    *index = -1;
    CBox* focus = mForm ? mForm->GetFocus() : nullptr;
    if (!focus) return;
    CGroup* list = mForm->GetGroupPtr(kSpellListField);
    // A row reports the list's ID with its row number; any other box reports its own ID with index
    // -1, which the field methods take as 0. Only direct children of the list match here, unlike
    // in InSuggestionList.
    if (list && focus->GetOwner() == list) {
        *id = kSpellListField;
        *index = list->IndexOf(focus);
        return;
    }
    *id = focus->GetID();
}

void CSpellDialog::SetFocus(int16_t id, int index) {
    if (mForm) mForm->SelectField(id, int16_t(std::max(index, 0)));
}

int CSpellDialog::SuggestRows() {
    CGroup* list = mForm ? mForm->GetGroupPtr(kSpellListField) : nullptr;
    return list ? list->GetNumChildren() : 0;
}

int CSpellDialog::SetSuggestList(const char* suggestions) {
    auto* list = mForm ? dynamic_cast<CFixedList*>(mForm->GetGroupPtr(kSpellListField)) : nullptr;
    if (!list || !suggestions) return 0;
    std::vector<std::string> words;
    // Each step jumps over a word and its zero, so "cat\0cot\0\0" gives two words and stops at the
    // empty one.
    for (const char* p = suggestions; *p && int32_t(words.size()) < kMaxSuggestions; p += strlen(p) + 1)
        words.emplace_back(p);
    // Existing rows are reused; a last single row stays, emptied.
    int32_t rows = std::max<int32_t>(int32_t(words.size()), 1);
    while (list->GetNumChildren() < rows) mForm->InsertSubField(kSpellListField, -1, "", 0);
    list->SetListCount(rows);
    for (int32_t i = 0; i < rows; ++i) {
        const std::string text = i < int32_t(words.size()) ? words[size_t(i)] : std::string();
        if (CBox* row = list->GetNthChild(i)) mForm->SetText(row, text.data(), int32_t(text.size()));
    }
    list->ScrollTo(0);
    list->DrawImmediate(kDrawAll);
    return int(words.size());
}

void CSpellDialog::ShowSendButton() {
    if (mForm) mForm->ShowHideField(kSpellSendButton, 1);
}

void CSpellDialog::SetDefaultButton(int16_t id) {
    defaultButton = id;
    if (mForm) mForm->SetDefaultBtn(id, 0);
}

long CSpellDialog::DoCommand(long cmd) {
    // The session's commands go to the pane it serves.
    auto* pane = dynamic_cast<CDocEditPane*>(checker);
    switch (cmd) {
        case kCmdSpellPromote:
            if (checker) checker->PromoteSelectedWord();
            // Promotion becomes a plain Replace and falls into the range test below, so the pane
            // gets it after the word has been copied.
            cmd = kCmdSpellReplace;
            [[fallthrough]];
        default:
            if (cmd >= kCmdSpellCheck && cmd <= kCmdSpellSave && pane && IsValidView(pane))
                return pane->DoCommand(cmd);
            if (cmd == 251) {
                if (mForm) mForm->FldComplete();
                return 1;
            }
            return CFormDialog::DoCommand(cmd);
    }
}

// ---- The form ----

bool CSpellForm::InSuggestionList(const CBox* box) {
    const CGroup* list = GetGroupPtr(kSpellListField);
    if (!list || !box) return false;
    for (const CBox* b = box->GetOwner(); b; b = b->GetOwner())
        if (b == list) return true;
    return false;
}

void CSpellForm::Promote() {
    if (checker) checker->PromoteSelectedWord();
}

// Queued rather than called, so a command that closes the dialog cannot destroy the form while one
// of its event methods is still running. Nothing is posted when the checker is not a pane or its
// view is no longer valid.
void CSpellForm::PostToChecker(long cmd) {
    auto* pane = dynamic_cast<CDocEditPane*>(checker);
    if (pane && gApp && IsValidView(pane)) gApp->PostCommandToView(pane, cmd, 0);
}

long CSpellForm::DoCommand(long cmd) {
    if (cmd == kCmdSpellPromote) {
        Promote();
        PostToChecker(kCmdSpellReplace);
        return 1;
    }
    if (cmd >= kCmdSpellCheck && cmd <= kCmdSpellSave) {
        PostToChecker(cmd);
        return 1;
    }
    return CForm::DoCommand(cmd);
}

void CSpellForm::DoKeyDown(char ch, char key) {
    const bool isReturn = uint8_t(ch) == kKeyReturn || uint8_t(key) == kKeyReturn;
    CBox* focus = GetFocus();
    if (isReturn && InSuggestionList(focus)) {
        Promote();
        PostToChecker(kCmdSpellReplace);
        return;
    }
    if (isReturn && focus && focus->GetID() == kSpellReplacementField) {
        // The edit is completed before the button is pressed, so Replace finds the typed text in
        // the field.
        FldComplete();
        if (dialog) dialog->SetDefaultButton(kSpellReplaceButton);
        DoDefaultButton();
        return;
    }
    // The window handle is kept because the base call may destroy this form; comparing the
    // window's object with this afterwards touches no member.
    const HWND hwnd = mHwnd;
    CForm::DoKeyDown(ch, key);
    if (WindowObject(hwnd) != this) return;
    focus = GetFocus();
    // The key may have moved the focus to another row, so the row now focused is promoted.
    if (InSuggestionList(focus)) {
        Promote();
    } else if (!isReturn && focus && focus->GetID() == kSpellReplacementField && GetEditor()) {
        // The user types a replacement of their own: Return replaces.
        if (dialog) dialog->SetDefaultButton(kSpellReplaceButton);
    }
}

void CSpellForm::Click(TQPoint where) {
    CBox* hit = HitChild(where, [](CBox* b, void*) { return (b->GetAttrs() & kNotHit) == 0 && !b->MeOrAnyParentHidden(); },
                         nullptr);
    const bool promotes = hit && (InSuggestionList(hit) || hit->GetID() == kSpellWordField);
    const bool inList = hit && InSuggestionList(hit);
    const HWND hwnd = mHwnd;
    // CForm::Click may already call DblClick, which sets this flag; the reset here and the test
    // below keep a double-click from posting Replace twice.
    doubleClickDone = false;
    CForm::Click(where);
    if (WindowObject(hwnd) != this || !promotes) return;
    if (fInDoubleClick && inList) {
        if (!doubleClickDone) DblClick(where, hit);
        return;
    }
    Promote();
    if (dialog) dialog->SetDefaultButton(kSpellReplaceButton);
}

int CSpellForm::DblClick(TQPoint where, CBox* box) {
    if (InSuggestionList(box)) {
        doubleClickDone = true;
        Promote();
        PostToChecker(kCmdSpellReplace);
        return 1;
    }
    return CForm::DblClick(where, box);
}
