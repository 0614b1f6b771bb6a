// The interactive side of the form pane: the focus box and how it moves (Tab,
// Return, arrow keys, clicks, program calls), the default button, the
// in-place editor on the focus box and its validation, keys, clicks and the
// action hook.
#include <algorithm>

#include "foundation/debug_out.h"
#include "foundation/sysservices.h"
#include "framework/forms/form.h"
#include "framework/forms/popup.h"
#include "framework/forms/tabgroup.h"
#include "framework/windows/app.h"
#include "framework/windows/commands.h"
#include "platform/winuser.h"

namespace {

constexpr int32_t kButtonClassID = 35;
constexpr int32_t kStringFieldClassID = 17;
constexpr int32_t kFocusFixedListClassID = 37;
constexpr int32_t kMainTabGroupClassID = 63;
constexpr int32_t kSingleTabGroupClassID = 66;
constexpr int32_t kRadioGroupClassID = 67;
constexpr int32_t kPlainGroupClassID = 11;

constexpr int16_t kKeyTab = 9, kKeyReturn = 13, kKeyEscape = 27;
constexpr int16_t kKeyPageUp = 33, kKeyHome = 36;
constexpr int16_t kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;


// Classes that open no editor when the focus arrives by other means than a click.
bool NoEditorUnlessClicked(int32_t classId) {
    switch (classId) {
        case 21: case 28: case 29: case 32: case 34: case 35: case 44: case 46:
        case 58: case 59: case 60: case 61: case 62: case 81:
            return true;
        default:
            return false;
    }
}

// A group takes no place in the tab order itself, its children do. The exception is a group of
// class 37, which is numbered like a field.
bool CanHaveTabPosition(CBox* box) { return !box->IsAGroup() || box->IsA(kFocusFixedListClassID); }

// The counter behind user is shared by the whole walk, so positions follow the order in which
// ForEachChild visits the boxes.
int32_t NumberTabs(CBox* box, void* user) {
    int16_t* next = static_cast<int16_t*>(user);
    if (CanHaveTabPosition(box)) box->SetTabPos((*next)++);
    return kForEachGoOn;
}

struct DefaultButtonSearch {
    CBox* found = nullptr;
};

// The walk ends at the first button with the default attribute, even a hidden one. In that case
// found stays null, and DoDefaultButton reports that there was no button to press.
int32_t FindDefaultButtonBox(CBox* box, void* user) {
    if (!box->IsA(kButtonClassID) || (box->GetAttrs() & kBoxDefaultButton) == 0) return kForEachGoOn;
    auto* s = static_cast<DefaultButtonSearch*>(user);
    if (!box->MeOrAnyParentHidden()) s->found = box;
    return kForEachStop;
}

bool NotProtectedOrHidden(CBox* box, void*) { return !box->IsProtected() && !box->MeOrAnyParentHidden(); }

// Collects three candidates in one walk. SelectFirstEditable takes preferred first, then
// firstEditable, then button, so a button gets the focus only when no editable box was met.
struct EditableSearch {
    int preferAny;
    CBox* button = nullptr;
    CBox* firstEditable = nullptr;
    CBox* preferred = nullptr;
};

int32_t VisitEditable(CBox* box, void* user) {
    auto* s = static_cast<EditableSearch*>(user);
    const bool hidden = (box->GetAttrs() & kBoxHidden) != 0;
    if (box->IsAGroup()) {
        if (hidden) return kForEachSkipChildren;
        // A protected group of this class is passed over with all it contains, so none of its
        // fields can be chosen.
        if (box->IsA(kSingleTabGroupClassID) && box->IsProtected()) return kForEachSkipChildren;
        return kForEachGoOn;
    }
    if (hidden || box->IsProtected()) return kForEachGoOn;
    if (box->IsA(kButtonClassID)) {
        // The first button is kept until one with the default attribute turns up, and that one is
        // not replaced. With buttons plain, default, default the second is kept.
        if (s->button == nullptr ||
            ((s->button->GetAttrs() & kBoxDefaultButton) == 0 && (box->GetAttrs() & kBoxDefaultButton) != 0))
            s->button = box;
    }
    if (!box->IsEditable()) return kForEachGoOn;
    if (s->firstEditable == nullptr) s->firstEditable = box;
    // Without preferAny an empty field wins over a filled one. For fields holding "abc" and then
    // nothing, firstEditable is the first and preferred the second; with preferAny set, both are
    // the first.
    if ((box->HowMuchText() == 0 || s->preferAny) && s->preferred == nullptr) {
        s->preferred = box;
        if (box->IsA(kStringFieldClassID)) return kForEachStop;
    }
    return kForEachGoOn;
}

int32_t DeselectOne(CBox* box, void*) {
    box->SetSelect(0);
    return kForEachGoOn;
}

}  // namespace

// ---------------------------------------------------------------------------
// Focus

void CForm::ChangeFocus(CBox* box, int16_t action) {
    // Choosing the box that already has the focus does nothing: its editor stays open and no
    // action is reported.
    if (box == fFocus) return;
    // Groups of these three classes never become the focus box and the old focus stays. A caller
    // can't assume the change took place, which is why Click compares fFocus with the box
    // afterwards.
    if (box != nullptr && (box->IsA(kMainTabGroupClassID) || box->IsA(kSingleTabGroupClassID) ||
                           box->IsA(kRadioGroupClassID)))
        return;
    // The default button follows the focus: a focused button becomes the default for as long as it
    // has the focus, and any other box brings back fFormDefault. Passing 0 for permanent keeps
    // fFormDefault itself unchanged.
    if (CanTakeFocus()) {
        if (box != nullptr && box->IsA(kButtonClassID)) SetDefaultBtn(box->GetID(), 0);
        else SetDefaultBtn(fFormDefault, 0);
    }
    if (fFocus != nullptr) fFocus->ShowFocus(0, 1);
    // This drops the editor without storing its text, so a caller that wants the text kept
    // validates first, as MoveFocus and Click do. It must come before fFocus changes, since the
    // editor belongs to the old focus box.
    ChuckEdit();
    fPreviousFocus = fFocus;
    fFocus = box;
    // The focus is shown only while the form holds the keyboard. If the old field's editor held
    // it, ChuckEdit has just handed it back to the form, so the test still succeeds.
    if (box != nullptr && gGrunt == this) {
        box->ShowFocus(1, 1);
        if (CGroup* owner = box->GetOwner()) owner->ChildHasFocus(box);
    }
    // Reported last, so that a hook finds fFocus and fPreviousFocus already up to date.
    CallActionHook(action, box);
}

void CForm::SelectField(CBox* box) {
    if (box == nullptr) return;
    // A field on a hidden tab brings its tab to the front first.
    for (CGroup* owner = box->GetOwner(); owner != nullptr; owner = owner->GetOwner())
        if (owner->IsA(kSingleTabGroupClassID)) static_cast<CSingleTabGroup*>(owner)->BringToFront();
    ChangeFocus(box, kActionFocusByProgram);
    CreateEditOnFocus(kActionFocusByProgram);
}

// Returns 1 when a box was chosen and passed to SelectField, 0 when the group offers nothing. A
// null group means the whole form.
int CForm::SelectFirstEditable(int preferAny, CGroup* group) {
    CGroup* root = group != nullptr ? group : fPaneBox;
    if (root == nullptr) return 0;
    EditableSearch search;
    search.preferAny = preferAny;
    root->ForEachChild(-1, kForEachAll, VisitEditable, &search);
    CBox* chosen = search.preferred != nullptr ? search.preferred
                   : search.firstEditable != nullptr ? search.firstEditable
                                                     : search.button;
    if (chosen == nullptr) return 0;
    SelectField(chosen);
    return 1;
}

// Asks the box's own group first, then each enclosing group outwards, and takes the first answer.
// The climb ends at the pane box; null means that no level had a next field. A null box starts the
// search at the pane box.
CBox* CForm::TabNextField(CBox* box, int backward, int* wrapped, int16_t key) {
    if (wrapped != nullptr) *wrapped = 0;
    CGroup* owner = box != nullptr ? box->GetOwner() : fPaneBox;
    for (; owner != nullptr; owner = owner->GetOwner()) {
        if (CBox* next = owner->TabNextField(box, backward, wrapped, key)) return next;
        if (owner == fPaneBox) break;
    }
    return nullptr;
}

void CForm::SetTabOrder() {
    if (fPaneBox == nullptr) return;
    int16_t next = 1;
    fPaneBox->ForEachChild(-1, kForEachAll, NumberTabs, &next);
}

void CForm::RenumberTabPositions(CGroup* group, int32_t index, CBox* box) {
    if (group == nullptr || box == nullptr || !CanHaveTabPosition(box) || fPaneBox == nullptr) return;
    int32_t count = 0;
    const int16_t position = group->SortTabsByPos(box, index, &count);
    if (count > 1) {
        // Makes room by moving every position from the new one upwards by one: with position 3,
        // boxes at 1, 2, 3, 4 go to 1, 2, 4, 5. A box at 32767 is left alone because one more
        // would overflow 16 bits.
        fPaneBox->ForEachChild(-1, kForEachAll, [](CBox* b, void* user) -> int32_t {
            const int16_t p = *static_cast<int16_t*>(user);
            if (b->GetTabPos() >= p && b->GetTabPos() != 32767) b->SetTabPos(static_cast<int16_t>(b->GetTabPos() + 1));
            return kForEachGoOn;
        }, const_cast<int16_t*>(&position));
    }
    // Set after the shift, because the walk may have moved this box along with the others.
    box->SetTabPos(position);
}

void CForm::SetDefaultBtn(int16_t id, int permanent) {
    // Stored before the early return, so a permanent call for the button that is already current
    // still records it as the form's default.
    if (permanent) fFormDefault = id;
    if (id == fCurrentDefault) return;
    CBox* current = fCurrentDefault != 0 ? GetBoxPtr(fCurrentDefault) : nullptr;
    if (current != nullptr && current->IsA(kButtonClassID)) {
        current->Inval(kDrawAll);
        current->SetAttrs(current->GetAttrs() & ~kBoxDefaultButton);
        current->DrawImmediate(kDrawAll);
    }
    CBox* next = id != 0 ? GetBoxPtr(id) : nullptr;
    if (next != nullptr && next->IsA(kButtonClassID)) {
        next->SetAttrs(next->GetAttrs() | kBoxDefaultButton);
        next->DrawImmediate(kDrawAll);
    }
    fCurrentDefault = id;
}

int CForm::DoDefaultButton() {
    if (fPaneBox == nullptr) return 0;
    DefaultButtonSearch search;
    fPaneBox->ForEachChild(-1, kForEachAll, FindDefaultButtonBox, &search);
    if (search.found == nullptr) return 0;
    // The button is pressed by sending it a Return key, so it acts as it would on the keyboard.
    search.found->DoKeyDown(kKeyReturn, kKeyReturn);
    return 1;
}

// ---------------------------------------------------------------------------
// The in-place editor

void CForm::CreateEdit() {
    if (fEditor != nullptr || fFocus == nullptr || fFocus->HowMuchText() < 0) return;
    // A box that is not editable still gets an editor if it is exactly of class 17 and multi-line.
    // SetEditable below then turns editing off, so the text can be viewed but not changed.
    if (!fFocus->IsEditable() && !(fFocus->ClassID() == kStringFieldClassID && (fFocus->GetAttrs() & kBoxMultiLine) != 0))
        return;
    Prepare();
    CEditor* editor = fFocus->CreateEditor();
    UnPrepare();
    if (editor == nullptr) return;
    // The form owns a pop-up editor too (it validates it into the field and
    // disposes of it), but the pop-up places and focuses itself.
    fEditor = editor;
    if (editor->GetID() == kPopUpEditorViewID) return;
    editor->SetEditable(IsEditable() && fFocus->IsEditable());
    editor->SetPassUpDoubleClicks((fFocus->GetAttrs() & kBoxDoubleClickCommand) != 0);
    editor->Activate();
    // Only a form that holds the keyboard passes it to the editor. Otherwise the editor just
    // becomes the current sub view, and the pane that has the keyboard keeps it.
    if (gGrunt == this) editor->BecomeFocus();
    else SetCurrentSubView(editor);
    // Taking the focus may activate the window and run focus handlers that
    // validate (and so dispose of) the editor just made.
    if (fEditor != editor) return;
    editor->Inval();
}

void CForm::CreateEditOnFocus(int16_t action) {
    if (fFocus == nullptr) return;
    // For the listed classes, arriving by Tab or by program leaves the box without an editor; only
    // a click opens one.
    if (action != kActionFocusByClick && NoEditorUnlessClicked(fFocus->ClassID())) return;
    CreateEdit();
    if (fEditor != nullptr && (fFocus->GetAttrs() & kBoxMultiLine) == 0) fEditor->DoCommand(kCmdSelectAll);
}

void CForm::ChuckEdit() {
    if (fEditor == nullptr) return;
    CEditor* editor = fEditor;
    // Cleared before Dispose, so that handlers running while the editor goes away find no editor
    // and can't dispose of it twice.
    fEditor = nullptr;
    if (GetCurrentSubView() == editor) SetCurrentSubView(nullptr);
    const bool hadFocus = gGrunt == editor;
    // The form takes over gGrunt before the editor is destroyed, so the global never points at a
    // dead object.
    if (hadFocus) gGrunt = this;
    editor->Dispose();
    // A drawing context the form holds (a key being handled) was got while
    // the editor's window covered the field: got again, it draws there too.
    RenewDC();
    // Destroying the editor's window moved the keyboard focus away from the
    // form; the form takes it back, so that what follows (a default button's
    // posted command, the next key) reaches the form.
    if (hadFocus && gGrunt != this) BecomeFocus();
}

// Returns 1 when the focus may move on: there was no editor, or its value was accepted and the
// editor closed. Returns 0 when the value was refused, and the editor then stays open on the
// field.
int CForm::ValidateEditorIntoFocus() {
    // Validate can run code that leads back here. The nested call answers 1 and leaves the work to
    // the outer one.
    if (fValidating) return 1;
    if (fEditor == nullptr) return 1;
    if (fFocus == nullptr) {
        ChuckEdit();
        return 1;
    }
    fValidating = 1;
    int answer = 0;
    if (fEditor->ValidateData()) {
        CBox* box = fFocus;
        // The box receives the editor's data before Validate is called, so Validate judges the new
        // value. In a form that is not editable nothing is copied.
        if (IsEditable()) box->GetDataFromEditor(fEditor);
        answer = Validate(box);
        // Validate may have moved the focus. The editor and box are then no longer a pair, and
        // both are left alone.
        if (answer && fFocus == box) {
            // The editor's dirty state must be read before ChuckEdit destroys it. The null test
            // covers a Validate that has already closed the editor.
            if (fEditor != nullptr && fEditor->IsDirty()) SetDirty();
            ChuckEdit();
            box->Inval(kDrawAll);
        }
    }
    fValidating = 0;
    return answer;
}

// Runs Validate with the form marked dirty. A form that was clean returns to clean only if the
// answer is exactly 1; after any other answer it stays dirty.
void CForm::ForceValidate(CBox* box) {
    const int wasDirty = mDirty;
    mDirty = 1;
    const int answer = Validate(box);
    if (!wasDirty && answer == 1) mDirty = 0;
}

int CForm::FldComplete() {
    fLastChar = 0;
    ValidateEditorIntoFocus();
    return 0;
}

// ---------------------------------------------------------------------------
// Keys

void CForm::DoKeyDown(char ch, char key) {
    // Going through uint8_t keeps characters above 127 positive where char is signed: 0xE9 arrives
    // as 233, not as -23.
    HandleKey(static_cast<uint8_t>(ch), static_cast<uint8_t>(key));
}

// A nonzero validated says that the caller has already closed the editor, as HandleKey does for
// Return.
void CForm::MoveFocus(int backward, int16_t key, int validated) {
    // Validation can take the focus box away (an emptied line of a list goes,
    // and the focus moves on to what follows it): that was the move.
    CBox* const before = fFocus;
    const int valid = validated ? 1 : ValidateEditorIntoFocus();
    // A form that can't take the focus doesn't move it. The keyboard goes back to the pane that
    // holds it, or, failing that, the application is asked to go to the next pane.
    if (!CanTakeFocus()) {
        if (gGrunt != nullptr && gGrunt != this) gGrunt->BecomeFocus();
        else if (gApp != nullptr) {
            gApp->PostCommand(kCmdNextPane, 0);
            DeSelectAll();
        }
        return;
    }
    if (!valid || fFocus != before) return;
    int wrapped = 0;
    CBox* next = TabNextField(fFocus, backward, &wrapped, key);
    // With no next field the form starts over at its first editable box, and this counts as
    // wrapping, so the next pane is asked for as well.
    if (next == nullptr) {
        SelectFirstEditable(1, nullptr);
        wrapped = 1;
    } else if (next != fFocus) {
        const bool arrow = key >= kKeyLeft && key <= kKeyDown;
        // Shift with an arrow key keeps the boxes already selected, so the selection grows by the
        // box moved to.
        if (!(gEvent.shift && arrow)) DeSelectAll();
        ChangeFocus(next, kActionFocusByTab);
        CreateEditOnFocus(kActionFocusByTab);
        // The focus is checked again because ChangeFocus may have refused the box, or a hook may
        // have moved the focus elsewhere.
        if ((next->GetAttrs() & kBoxSelectable) != 0 && fFocus == next) {
            next->SetAttrs(next->GetAttrs() | kBoxSelected);
            if (fEditor == nullptr) next->DrawImmediate(kDrawAll);
        }
    }
    if (wrapped) {
        if (gApp != nullptr) gApp->PostCommand(kCmdNextPane, 0);
        DeSelectAll();
    }
}

void CForm::CharacterPath(int16_t character, int16_t key) {
    // Tab and Return are handled in HandleKey by their key code. The same characters arriving
    // without one are dropped here, or they would reach the box as typed text.
    if (key == 0 && (character == kKeyTab || character == kKeyReturn)) return;
    if (fEditor != nullptr) {
        TQBeep();
        return;
    }
    if (fFocus == nullptr) return;
    // The box decides whether this key may start an editor. If not, left and right move the focus
    // and every other key goes to the box itself.
    if (!fFocus->StartEditor(character, key)) {
        if (key == kKeyLeft) MoveFocus(1, key, 0);
        else if (key == kKeyRight) MoveFocus(0, key, 0);
        else fFocus->DoKeyDown(character, key);
        return;
    }
    if (gEvent.shift && (key == kKeyLeft || key == kKeyRight)) {
        MoveFocus(0, key, 0);
        return;
    }
    CreateEdit();
    if (fEditor != nullptr) {
        // The old text is selected before the key is passed on, so the first character typed acts
        // on the whole value.
        fEditor->DoCommand(kCmdSelectAll);
        fEditor->DoKeyDown(static_cast<char>(character), static_cast<char>(key));
    } else if (key == kKeyLeft || key == kKeyRight) {
        MoveFocus(0, key, 0);
    } else {
        fFocus->DoKeyDown(character, key);
    }
}

void CForm::HandleKey(int16_t character, int16_t key) {
    // Stored before the hook is called, because CallActionHook reports these two members.
    fLastChar = character;
    fLastKey = key;
    CallActionHook(kActionKey, fFocus);
    // The focus box and then each group around it may claim the key. The first nonzero answer ends
    // the handling, before the form does anything of its own.
    for (CBox* box = fFocus; box != nullptr; box = box->GetOwner())
        if (box->DoKeyDownExtra(character, key)) return;

    Prepare();
    switch (key) {
        case kKeyTab:
            if (!gEvent.control) MoveFocus(gEvent.shift, key, 0);
            break;
        case kKeyReturn:
            // Return goes through three stages: a refused value stops it, a default button takes
            // it, and only without such a button does the focus move.
            if (fEditor != nullptr && !ValidateEditorIntoFocus()) break;
            if (DoDefaultButton()) break;
            MoveFocus(gEvent.shift, key, 1);
            break;
        case kKeyEscape:
        case kKeyPageUp:
        case kKeyPageUp + 1:
        case kKeyHome - 1:
        case kKeyHome:
            // This branch returns early, so it must release the context itself before the base
            // class handles the key.
            UnPrepare();
            CEditor::DoKeyDown(static_cast<char>(character), static_cast<char>(key));
            return;
        case kKeyUp:
            MoveFocus(1, key, 0);
            break;
        case kKeyDown:
            MoveFocus(0, key, 0);
            break;
        default:
            CharacterPath(character, key);
            break;
    }
    ShiftIntoView(nullptr);
    UnPrepare();
}

// ---------------------------------------------------------------------------
// Clicks

void CForm::Click(TQPoint where) {
    fLastClick = where;
    // Cleared so that the actions reported for this click don't carry the character of an earlier
    // key.
    fLastChar = 0;
    CBox* box = HitChild(where, NotProtectedOrHidden, nullptr);
    if (gEvent.control) TQprintf("Hit Child %lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(box)));
    if (box == nullptr) {
        DeSelectAll();
        ValidateEditorIntoFocus();
        return;
    }
    // The second click must hit the same box within the system's double-click time. A click right
    // after a double click counts as single again, so three quick clicks give single, double,
    // single.
    const bool doubleClick = !fInDoubleClick && !gEvent.rightButton && box == gLastBoxHit &&
                             gEvent.when - gMouseUpTime < TQGetDblTime();
    fInDoubleClick = doubleClick;
    if (box == fPaneBox) {
        CallActionHook(doubleClick ? kActionDoubleClickEmpty : kActionClickEmpty, nullptr);
        gLastBoxHit = box;
        DeSelectAll();
        ValidateEditorIntoFocus();
        return;
    }
    if (box->ClassID() == kPlainGroupClassID) {
        CallActionHook(kActionClick, box);
        return;
    }
    if (doubleClick) {
        CallActionHook(kActionDoubleClick, box);
        // A box that handles the double click ends it here. Otherwise the double-click attribute
        // sends it to the form's DblClick, and without that attribute it goes on as an ordinary
        // click.
        if (box->DblClick(where)) return;
        if ((box->GetAttrs() & kBoxDoubleClickCommand) != 0) {
            DblClick(where, box);
            return;
        }
    } else {
        CallActionHook(kActionClick, box);
    }
    gLastBoxHit = box;
    // Kept in a local because the click may destroy the form; afterwards the window is looked up
    // by this handle before any member is touched.
    const HWND hwnd = mHwnd;
    if (box != fFocus) {
        // The selection survives a click on a class 37 group or on the group that owns the focus
        // box, a click with Shift or Control, and a right click on a box already selected.
        const bool keepSelection = box->IsA(kFocusFixedListClassID) || (fFocus != nullptr && fFocus->GetOwner() == box) ||
                                   gEvent.shift || gEvent.control || (gEvent.rightButton && box->GetSelect());
        if (!keepSelection) DeSelectAll();
        if ((box->GetAttrs() & kBoxProtected) != 0) return;
        int valid = 1;
        if (fEditor != nullptr) {
            valid = ValidateEditorIntoFocus();
            // Validation may have removed or moved boxes. The hit test is repeated and only the
            // pointers are compared, so a box that is gone is never used.
            if (HitChild(where, NotProtectedOrHidden, nullptr) != box) box = nullptr;
            Update();
        }
        if (valid && box != nullptr) {
            ChangeFocus(box, kActionFocusByClick);
            box->Click(where);
            // The click may have closed the window or taken the box out (a
            // button whose command does so).
            if (WindowObject(hwnd) != this || !IsValidBox(box)) return;
            if (CGroup* owner = box->GetOwner()) owner->ChildClick(box);
            if (!gEvent.rightButton && fFocus != nullptr &&
                (fFocus->GetAttrs() & (kBoxSelectable | kBoxEditable)) != 0)
                CreateEditOnFocus(fFocus == box ? kActionFocusByClick : kActionFocusByProgram);
        }
    } else if (fEditor != nullptr) {
        // When the box doesn't handle the click together with its editor, the editor is validated,
        // and the box is looked up again before any drag.
        if (!box->ClickWithEditor(this, fEditor, where)) {
            ValidateEditorIntoFocus();
            if (HitChild(where, NotProtectedOrHidden, nullptr) != box) box = nullptr;
        }
        Update();
    } else if (!gEvent.rightButton) {
        box->Click(where);
        if (WindowObject(hwnd) != this || gpViewHandlingClick != this || !IsValidBox(box)) return;
        CreateEdit();
        if (fEditor != nullptr && (box->GetAttrs() & kBoxMultiLine) == 0) fEditor->DoCommand(kCmdSelectAll);
    }
    // A pop-down that took over the held button ends the click: no drag.
    if (gEditorTracking) {
        gEditorTracking = 0;
        return;
    }
    if (box != nullptr && TQMouseMoved() && gpViewHandlingClick == this) DragBox(box);
}

void CForm::GotFocus() {
    if (fFocus != nullptr) fFocus->ShowFocus(1, 1);
    // With an editor open the keyboard goes straight on to it, and the form reports no got-focus
    // action.
    if (fEditor != nullptr) fEditor->BecomeFocus();
    else CallActionHook(kActionFormGotFocus, fFocus);
}

void CForm::LostFocus() {
    CallActionHook(kActionFormLostFocus, fFocus);
    if (fFocus != nullptr) fFocus->ShowFocus(0, 1);
}

void CForm::DeSelectAll() {
    if (fPaneBox != nullptr) fPaneBox->ForEachChild(-1, kForEachSelected, DeselectOne, nullptr);
    if (fEditor != nullptr) fEditor->Inval();
}

void CForm::CallActionHook(int16_t action, CBox* box) {
    if (box != nullptr) {
        box->CallActionHook(action, fLastClick, fLastChar, fLastKey, this);
        return;
    }
    // The record lives on the stack, so a hook must not keep the pointer after it returns.
    tFormActionInfo info = MakeFormActionInfo(action, fLastClick, fLastChar, fLastKey);
    FormActionHook(nullptr, &info);
}
