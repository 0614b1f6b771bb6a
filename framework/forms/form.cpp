// The form pane: loading, finding boxes, values, rows, showing and hiding,
// commands, drawing, printing and text export.
#include "framework/forms/form.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/charsets.h"
#include "foundation/reslookup.h"
#include "foundation/timezones.h"
#include "framework/forms/datefield.h"
#include "framework/forms/tabgroup.h"
#include "framework/graphics/drawing.h"
#include "framework/windows/app.h"
#include "framework/windows/commands.h"
#include "framework/windows/textoutstream.h"
#include "framework/windows/toolbarwind.h"

// Runs a pane whose content is a tree of boxes under one root, fPaneBox; most calls find a box or
// group by id and pass the work to it. IGetForm fetches a template, IByHandle has IForm make an
// empty tree and then fills it, and FormCreated marks it ready. The focused field, fFocus, is
// edited through fEditor, so code that moves, hides or deletes boxes has to keep the focus, the
// editor and the remembered box pointers in step. One of those, gLastBoxHit, is shared between
// forms. Work on the whole tree goes through ForEachChild, whose callbacks answer go on, skip
// children or stop.
CBox* gLastBoxHit = nullptr;

namespace {

constexpr int32_t kDateFieldClassID = 59;

// Commands the form handles itself.
enum : long {
    // These three take the id of the group they act on from gCmdArg.
    kCmdAppendGroup = 111,
    kCmdRemoveGroup = 112,
    kCmdInsertGroup = 113,
    kCmdOpenFieldEditor = 250,
    kCmdDiscardEdit = 255,
    kCmdDoubleClick = 257,
    kCmdClick = 258,
    kCmdHideFocus = 262,
    kCmdShowFocus = 263,
    kCmdPostArgument1 = 279,
    kCmdPostArgument2 = 280,
};

// Shows as well as hides: the int behind the user pointer decides which.
int32_t HideOne(CBox* box, void* show) {
    box->ShowHide(*static_cast<int*>(show));
    return kForEachGoOn;
}

int32_t RefreshDateField(CBox* box, void*) {
    if (box->IsA(kDateFieldClassID)) {
        static_cast<CDateField*>(box)->RefreshText();
        box->Inval(kDrawContents);
    }
    return kForEachGoOn;
}

int32_t FindBox(CBox* box, void* user) {
    auto* search = static_cast<std::pair<const CBox*, bool>*>(user);
    if (box != search->first) return kForEachGoOn;
    search->second = true;
    return kForEachStop;
}

}  // namespace

CPropertyRoot* ClassRegCForm() { return new CForm; }

const tPropListItem* CForm::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CForm", kPropCString, 0, 0, kClassID},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CForm::IsA(int32_t classId) const { return classId == kClassID || CEditor::IsA(classId); }

CForm::~CForm() { DisposeTree(); }

void CForm::DisposeTree() {
    // The edit goes first, while the focused box and its tree still exist.
    ChuckEdit();
    if (fPaneBox != nullptr) {
        // Cleared only when the box belongs to this form, as another form may have set it. The
        // test walks the tree, so it has to come before Dispose.
        if (gLastBoxHit != nullptr && IsValidBox(gLastBoxHit)) gLastBoxHit = nullptr;
        fPaneBox->Dispose();
        fPaneBox = nullptr;
    }
    fFocus = nullptr;
    fPreviousFocus = nullptr;
    fUnderCursor = nullptr;
}

int CForm::IForm(int viewId, uint16_t paneFlags, RECT* bounds, CView* parent, CCommandHandler* boss) {
    // Only the first call sets up the pane. A later call throws away the old tree and ignores the
    // view id, flags, bounds, parent and boss it is given.
    if (!fPaneReady) {
        const int result = IPane(viewId, paneFlags, bounds, parent, boss);
        if (result != 0) return result;
        fPaneReady = true;
    } else {
        DisposeTree();
    }
    // A new tree is not created until its template is in.
    fCreated = 0;
    fDefaultTabOrder = 1;
    fPaneBox = CreateFormBox();
    if (fPaneBox == nullptr) return 6001;
    fPaneBox->IPaneBox(this, mEditable);
    // Needs the root box, which SetEditable passes the state on to. A form that was read-only
    // before a reload becomes editable again here.
    SetMode(kFormNormal);
    return 0;
}

int CForm::IGetForm(int viewId, uint16_t paneFlags, RECT* bounds, CView* parent, CCommandHandler* boss,
                    TQOSType resType, int16_t resId, const uint8_t*, int enableAdmin) {
    TQHandle handle = TQGetResource(resType, resId);
    // A missing resource is reported before anything is touched, so a form that is already loaded
    // keeps its tree.
    if (handle == 0) return -1;
    fDefaultTabOrder = 1;
    fCreated = 0;
    fServerTemplate = resType == kServerFormTemplateType;
    const int result = IByHandle(viewId, paneFlags, bounds, parent, boss, handle, resId);
    // Released whether or not loading worked, so the form must not hold on to this handle
    // afterwards.
    TQReleaseResource(&handle);
    if (result == 0) EnableAdminFields(enableAdmin);
    return result;
}

int CForm::IByHandle(int viewId, uint16_t paneFlags, RECT* bounds, CView* parent, CCommandHandler* boss,
                     TQHandle handle, int16_t resId) {
    int result = IForm(viewId, paneFlags, bounds, parent, boss);
    if (result != 0) return result;
    fResourceID = resId;
    tFormTemplateLoad load;
    result = LoadFormTemplate(handle, fPaneBox, &load);
    // Stored before the result is checked, so the version is set after a failed load too. Such a
    // form keeps whatever was loaded, with fCreated still 0.
    fStreamVersion = load.streamVersion;
    if (result != 0) return result;
    fFormDefault = load.defaultButton;
    fCurrentDefault = load.defaultButton;
    FormCreated();
    return 0;
}

int CForm::GetFormInfoRec(TQOSType resType, int16_t resId, tFormInfo* info) {
    TQHandle handle = TQGetResource(resType, resId);
    if (handle == 0) return -1;
    const int result = ::GetFormInfoFromHandle(handle, info);
    TQReleaseResource(&handle);
    return result;
}

void CForm::EnableAdminFields(int enable) {
    if (fPaneBox != nullptr) ::EnableAdminFields(fPaneBox, enable);
}

CPaneBox* CForm::CreateFormBox() { return new CPaneBox; }

void CForm::FormCreated() {
    fCreated = 1;
    // IForm turns fDefaultTabOrder on for each new tree. It has to be turned off between then and
    // here for a form to keep a tab order of its own.
    if (fDefaultTabOrder) SetTabOrder();
}

void CForm::SetMode(int16_t mode) {
    fMode = mode;
    SetEditable(mode != kFormReadOnly);
}

void CForm::SetEditable(int on) {
    if (fPaneBox != nullptr) fPaneBox->SetEditable(on);
    CEditor::SetEditable(on);
}

// Text in the open editor may not have reached its box yet, so the editor is asked too.
int CForm::IsDirty() { return mDirty || (fEditor != nullptr && fEditor->IsDirty()); }

// ---------------------------------------------------------------------------
// Finding boxes

CBox* CForm::GetBoxPtr(int16_t id, int16_t subIndex, int) const {
    return fPaneBox != nullptr ? fPaneBox->GetBoxPtr(id, subIndex, 1) : nullptr;
}

CGroup* CForm::GetGroupPtr(int16_t id) const {
    if (fPaneBox == nullptr) return nullptr;
    // The root is compared by itself before the search for groups below it. Callers that must not
    // work on the root, such as InsertSubField, have to rule it out.
    if (fPaneBox->GetID() == id) return fPaneBox;
    return fPaneBox->FindGroup(id, 1);
}

CBox* CForm::HitChild(TQPoint where, tHitFilter filter, void* data) const {
    return fPaneBox != nullptr ? fPaneBox->HitChild(where, filter, data) : nullptr;
}

// Compares addresses only and never looks inside the box, so it can be asked about a pointer whose
// box may be gone. Each call can walk the whole tree.
int CForm::IsValidBox(const CBox* box) const {
    if (box == nullptr || fPaneBox == nullptr) return 0;
    if (box == fPaneBox) return 1;
    std::pair<const CBox*, bool> search{box, false};
    fPaneBox->ForEachChild(-1, kForEachAll, FindBox, &search);
    return search.second;
}

int CForm::GetFieldBounds(int16_t id, int16_t subIndex, RECT* out) const {
    CBox* box = GetBoxPtr(id, subIndex);
    if (box == nullptr) return 0;
    if (out != nullptr) *out = box->GetFullBounds();
    return 1;
}

// Gives an id and index by where the focus sits. In the copy at index 2 of a duplicated group,
// field 12 gives 12 and 2. In an ordinary group the answer is the group's id and the field's index
// in it; directly under the root it is the field's id and 0. Without a focus both are -1.
void CForm::GetPosition(int16_t* id, int16_t* subIndex) const {
    if (fFocus == nullptr) {
        if (id != nullptr) *id = -1;
        if (subIndex != nullptr) *subIndex = -1;
        return;
    }
    CGroup* owner = fFocus->GetOwner();
    if (owner != nullptr && owner->IsA(CDuplicationGroup::kClassID)) {
        CGroup* list = owner->GetOwner();
        if (id != nullptr) *id = fFocus->GetID();
        if (subIndex != nullptr) *subIndex = static_cast<int16_t>(list != nullptr ? list->IndexOf(owner) : 0);
        return;
    }
    if (owner == nullptr || owner == fPaneBox) {
        if (id != nullptr) *id = fFocus->GetID();
        if (subIndex != nullptr) *subIndex = 0;
        return;
    }
    if (id != nullptr) *id = owner->GetID();
    if (subIndex != nullptr) *subIndex = static_cast<int16_t>(owner->IndexOf(fFocus));
}

// ---------------------------------------------------------------------------
// Values

int CForm::GetLong(CBox* box, int32_t* value) {
    int32_t v = 0;
    // When there is no box or it has no number, the value becomes 0x80000000, that is -2147483648,
    // and the answer is 0.
    if (box != nullptr && box->GetLong(&v)) {
        *value = v;
        return 1;
    }
    *value = static_cast<int32_t>(0x80000000u);
    return 0;
}

// Drops the success flag, so a missing box or value shows only as -2147483648.
int32_t CForm::GetLong(int16_t id, int16_t subIndex) {
    int32_t value = 0;
    GetLong(GetBoxPtr(id, subIndex), &value);
    return value;
}

int CForm::SetLong(CBox* box, int32_t value) {
    if (box == nullptr) return 0;
    box->SetLong(value);
    // Date fields show their times by zone, so a new zone has to refresh their text.
    if (box->GetID() == kTimeZoneFieldID) TimeZoneChanged();
    return 1;
}

namespace {
// Reads a box's text or raw data into the caller's buffer: 1, or 0 without a box.
int GetBytes(CBox* box, void* buffer, int32_t* length, int32_t (CBox::*get)(void*, int32_t)) {
    // The length holds the room in the buffer on entry and the box's answer on return. It may be
    // null only when there is no box.
    if (box == nullptr) {
        if (length != nullptr) *length = 0;
        return 0;
    }
    *length = (box->*get)(buffer, *length);
    return 1;
}
}  // namespace

int CForm::GetText(CBox* box, void* buffer, int32_t* length) { return GetBytes(box, buffer, length, &CBox::GetText); }

int CForm::SetText(CBox* box, const void* bytes, int32_t length) {
    if (box == nullptr) return 0;
    const int32_t taken = box->SetText(bytes, length);
    // An open editor holds its own copy of the text and would go on showing the old one.
    if (fEditor != nullptr && box == fFocus) {
        fEditor->SetData(static_cast<unsigned char*>(const_cast<void*>(bytes)), length);
        fEditor->SetSelection(0, length);
    }
    // Answers 0 when the box took fewer bytes than offered, though what it did take has been set.
    return taken == length;
}

int CForm::GetBinary(CBox* box, void* buffer, int32_t* length) {
    return GetBytes(box, buffer, length, &CBox::GetBinary);
}

int CForm::SetBinary(CBox* box, const void* bytes, int32_t length) {
    if (box == nullptr) return 0;
    return box->SetBinary(bytes, length) == length;
}

int CForm::GetString(CBox* box, unsigned char* out, int32_t max) {
    if (out == nullptr) return 0;
    out[0] = 0;
    // The buffer needs max + 1 bytes, the first for the length. A max of 300 is cut to 255, the
    // most a length byte holds. The length is limited again below: with a max of 20, a box that
    // answers 35 still gives 20.
    int32_t length = std::clamp(max, 0, 255);
    if (!GetText(box, out + 1, &length)) return 0;
    out[0] = static_cast<unsigned char>(std::clamp(length, 0, std::clamp(max, 0, 255)));
    return 1;
}

int CForm::SetString(CBox* box, const unsigned char* text) {
    return text != nullptr ? SetText(box, text + 1, text[0]) : 0;
}

void CForm::SetEnums(int16_t id, const void* bytes, int32_t length) {
    // Groups are left alone; otherwise only the first box with the id gets the choices.
    if (GetGroupPtr(id) != nullptr) return;
    CBox* box = GetBoxPtr(id, 0);
    if (box == nullptr) return;
    box->SetExtraData(kExtraChoiceText, bytes, length);
    box->DrawImmediate(kDrawAll);
}

// Positions count unselected fields too. With rows 1, 3 and 4 selected and room for two, the
// indexes are 1 and 3, the count becomes 2 and the answer is 3. A null index array stores nothing,
// but the selected fields are still counted in the answer.
int32_t CForm::GetSelections(int16_t id, int32_t* indexes, int32_t* count) {
    struct Walk {
        int32_t position = 0;
        int32_t selected = 0;
        int32_t stored = 0;
        int32_t room = 0;
        int32_t* out = nullptr;
    } walk;
    walk.out = indexes;
    walk.room = count != nullptr ? *count : 0;
    ForEachSubField(id, kForEachAll, [](CBox* box, void* user) -> int32_t {
        auto* w = static_cast<Walk*>(user);
        if (box->GetSelect()) {
            ++w->selected;
            if (w->out != nullptr && w->stored < w->room) w->out[w->stored++] = w->position;
        }
        ++w->position;
        return kForEachGoOn;
    }, &walk);
    if (count != nullptr) *count = walk.stored;
    return walk.selected;
}

// ---------------------------------------------------------------------------
// Rows and visibility

CBox* CForm::InsertSubField(int16_t groupId, int32_t index, CBox* box) {
    // Takes ownership of the box: it ends up in the group or is disposed, so a caller that gets
    // nullptr must not use it again.
    CGroup* group = GetGroupPtr(groupId);
    CDuplicationList* wholeGroups = nullptr;
    if (group == fPaneBox) group = nullptr;
    // No group has this id, but a duplication list may hold a field with it. Then a whole new
    // group is inserted, and its field with that id is returned at the end.
    if (group == nullptr && groupId != 0) group = wholeGroups = FindInsideExpander(groupId);
    // A form holds at most so many rows in one group; a duplication list, which
    // builds every group up to the index, refuses an index past them before
    // making any.
    if (group == nullptr || group->GetNumChildren() > kMaxFormRows ||
        (group->IsA(CDuplicationList::kClassID) && index > kMaxFormRows)) {
        if (box != nullptr) box->Dispose();
        return nullptr;
    }
    // Taken before the insertion, which may move or resize the field being edited. The editor is a
    // separate pane and does not follow by itself.
    const RECT before = fEditor != nullptr && fFocus != nullptr ? fFocus->GetFullBounds() : RECT{};
    if (box == nullptr) box = group->NewChild();
    if (box == nullptr) return nullptr;
    const int32_t count = group->GetNumChildren();
    group->InsertChild(box, index, 1);
    if (group->GetNumChildren() == count) return nullptr;  // refused and disposed
    // Climbs from the focused field to the ancestor that is a direct child of this list, since
    // that is the row to scroll to.
    if (fEditor != nullptr && fFocus != nullptr && group->IsA(CFixedList::kClassID))
        for (CBox* f = fFocus; f != nullptr; f = f->GetOwner())
            if (f->GetOwner() == group) {
                static_cast<CFixedList*>(group)->ScrollThisChildIntoView(f);
                break;
            }
    if (fEditor != nullptr && fFocus != nullptr) {
        const RECT& after = fFocus->GetFullBounds();
        // Moves the editor by as much as the field moved and changes its size by as much as the
        // field's size changed. If the field's top goes from 40 to 60 at the same height, the
        // editor's top and bottom both grow by 20.
        if (std::memcmp(&after, &before, sizeof after) != 0) {
            RECT r{};
            fEditor->GetExteriorRect(&r);
            const int dx = after.left - before.left;
            const int dy = after.top - before.top;
            r.left += dx;
            r.top += dy;
            r.right += dx + (after.right - after.left) - (before.right - before.left);
            r.bottom += dy + (after.bottom - after.top) - (before.bottom - before.top);
            fEditor->SetExteriorRect(&r);
        }
    }
    if (wholeGroups != nullptr && box->IsAGroup()) return static_cast<CGroup*>(box)->GetBoxPtr(groupId, 0, 1);
    return box;
}

CBox* CForm::InsertSubField(int16_t groupId, int32_t index, int32_t value) {
    // The cast picks the overload that takes a box; a bare nullptr would fit the Pascal string
    // version equally well.
    CBox* box = InsertSubField(groupId, index, static_cast<CBox*>(nullptr));
    if (box != nullptr) SetLong(box, value);
    return box;
}

CBox* CForm::InsertSubField(int16_t groupId, int32_t index, const void* bytes, int32_t length) {
    CBox* box = InsertSubField(groupId, index, static_cast<CBox*>(nullptr));
    if (box != nullptr) SetText(box, bytes, length);
    return box;
}

CBox* CForm::InsertSubField(int16_t groupId, int32_t index, const unsigned char* text) {
    CBox* box = InsertSubField(groupId, index, static_cast<CBox*>(nullptr));
    if (box != nullptr && text != nullptr) SetText(box, text + 1, text[0]);
    return box;
}

int CForm::DelSubField(int16_t id, int16_t subIndex) {
    CBox* box = GetBoxPtr(id, subIndex);
    if (box == nullptr || box->GetOwner() == nullptr) return -1;
    // A field of a duplicated group stands for its whole group.
    if (box->GetOwner()->IsA(CDuplicationGroup::kClassID)) box = box->GetOwner();
    // The root has no owner to delete it from, so it is refused.
    if (box->GetOwner() == nullptr) return -1;
    // The next field is looked up while the box is still in the tree, because the search starts
    // from it. Getting the same box back means there is no other field to go to, and the form is
    // left without a focus.
    if (box == fFocus) {
        box->ShowFocus(0, 1);
        ChuckEdit();
        fPreviousFocus = nullptr;
        int wrapped = 0;
        CBox* next = TabNextField(box, 0, &wrapped, 0);
        if (next == box) next = nullptr;
        fFocus = next;
        if (next != nullptr) next->ShowFocus(1, 1);
    }
    // These have to be cleared before the owner deletes the box, or they would point to freed
    // memory.
    if (gLastBoxHit == box) gLastBoxHit = nullptr;
    if (fUnderCursor == box) fUnderCursor = nullptr;
    box->GetOwner()->DeleteChild(box);
    return 0;
}

namespace {
// Gives null for a missing group and for one of another class, so callers need a single test
// before using the list.
CDuplicationList* DuplicationListOf(CGroup* group) {
    return group != nullptr && group->IsA(CDuplicationList::kClassID) ? static_cast<CDuplicationList*>(group) : nullptr;
}
CMainTabGroup* TabGroupOf(CGroup* group) {
    return group != nullptr && group->IsA(CMainTabGroup::kClassID) ? static_cast<CMainTabGroup*>(group) : nullptr;
}
}  // namespace

int32_t CForm::AddExpandingGroup(int16_t id, int32_t index) {
    CDuplicationList* list = DuplicationListOf(GetGroupPtr(id));
    if (list == nullptr || !list->Duplicate(index)) return -1;
    // Answers with the index of the new group. A negative index adds at the end, so a list that
    // now has 4 groups gives 3; an index past the end is brought back to the last one.
    return index < 0 ? list->GetNumChildren() - 1 : std::min(index, list->GetNumChildren() - 1);
}

int32_t CForm::InsertExpandingGroup(int16_t id) {
    CDuplicationList* list = DuplicationListOf(GetGroupPtr(id));
    return list != nullptr ? list->DuplicateAtFocus() : -1;
}

int32_t CForm::RemoveExpandingGroup(int16_t id, int32_t index, tDeleteGroupProc callback, void* data) {
    CDuplicationList* list = DuplicationListOf(GetGroupPtr(id));
    return list != nullptr ? list->DeleteGroup(index, callback, data) : -1;
}

CDuplicationList* CForm::FindInsideExpander(int16_t id) const {
    if (fPaneBox == nullptr) return nullptr;
    struct Search {
        int16_t id;
        CDuplicationList* found = nullptr;
    } search{id};
    fPaneBox->ForEachChild(-1, kForEachAll, [](CBox* box, void* user) -> int32_t {
        auto* s = static_cast<Search*>(user);
        if (!box->IsA(CDuplicationList::kClassID)) return kForEachGoOn;
        auto* list = static_cast<CDuplicationList*>(box);
        // The list has answered for its fields, so the walk does not go into it. The first list
        // that knows the id ends the search.
        if (!list->FieldIDExists(s->id)) return kForEachSkipChildren;
        s->found = list;
        return kForEachStop;
    }, &search);
    return search.found;
}

void CForm::EnableTabGroup(int16_t id, int32_t tab, int redraw) {
    if (CMainTabGroup* tabs = TabGroupOf(GetGroupPtr(id))) tabs->EnableTab(tab, redraw);
}

void CForm::DisableTabGroup(int16_t id, int32_t tab, int redraw) {
    if (CMainTabGroup* tabs = TabGroupOf(GetGroupPtr(id))) tabs->DisableTab(tab, redraw);
}

void CForm::ShowHideIndividualTabs(int show, int16_t id, const int32_t* tabs) {
    CMainTabGroup* group = TabGroupOf(GetGroupPtr(id));
    if (group == nullptr || tabs == nullptr) return;
    // The array must end with -1; there is no other limit to the walk.
    for (const int32_t* t = tabs; *t != -1; ++t) group->ShowTabInStrip(*t, show);
}

void CForm::EnableField(int16_t id, int16_t subIndex) {
    CBox* box = GetBoxPtr(id, subIndex);
    if (box == nullptr) return;
    // The two flags are changed together as opposites, here and in DisableField, so a field is not
    // left both editable and protected.
    box->SetAttrs((box->GetAttrs() | kBoxEditable) & ~kBoxProtected);
    box->Inval(kDrawAll);
}

void CForm::DisableField(int16_t id, int16_t subIndex) {
    CBox* box = GetBoxPtr(id, subIndex);
    if (box == nullptr) return;
    box->SetAttrs((box->GetAttrs() | kBoxProtected) & ~kBoxEditable);
    box->Inval(kDrawAll);
}

void CForm::ShowHideAllFields(int show) {
    if (fPaneBox == nullptr) return;
    fPaneBox->ForEachChild(-1, kForEachAll, HideOne, &show);
    Inval();
}

void CForm::ShowHideField(int16_t id, int show) {
    CBox* target = GetGroupPtr(id);
    if (target == nullptr) target = GetBoxPtr(id, 0);
    if (target == nullptr) return;
    if (!show && fEditor != nullptr) {
        // Looks for the target among the focused field and its owners, so hiding a group also
        // counts when the field being edited lies deep inside it. The edit is dropped and another
        // field is selected before the box disappears.
        for (CBox* f = fFocus; f != nullptr; f = f->GetOwner()) {
            if (f != target) continue;
            ChuckEdit();
            SelectFirstEditable(0, nullptr);
            break;
        }
    }
    target->ShowHide(show);
    if (CGroup* owner = target->GetOwner()) owner->InsertSpace(0, 0, 0, 0);
}

int32_t CForm::ForEachSubField(int16_t id, int32_t operation, tForEachProc callback, void* user) {
    if (fPaneBox == nullptr) return 0;
    // An id of -1 walks the whole tree and a group's id walks that group. Any other id visits the
    // boxes with sub-index 0, 1, 2 and so on, up to the first one missing.
    if (id == -1) return fPaneBox->ForEachChild(-1, operation, callback, user);
    if (CGroup* group = GetGroupPtr(id)) return group->ForEachChild(-1, operation, callback, user);
    int32_t count = 0;
    for (int16_t sub = 0;; ++sub) {
        CBox* box = GetBoxPtr(id, sub);
        if (box == nullptr) break;
        if (operation == kForEachSelected && !box->GetSelect()) continue;
        // Counted before the callback runs, so the box that stops the walk is included.
        ++count;
        if (callback != nullptr && callback(box, user) == kForEachStop) break;
        // Stops at 32767, because one more step would not fit the 16-bit index.
        if (sub == INT16_MAX) break;
    }
    return count;
}

void CForm::GetTimeZonePrefs(long* zone, long* dst) {
    if (zone == nullptr || dst == nullptr) return;
    CEditor::GetTimeZonePrefs(zone, dst);
    CBox* field = GetBoxPtr(kTimeZoneFieldID, 0);
    int32_t value = 0;
    // The form's own time zone field replaces only dst, and only when it holds a value other than
    // 0 and is not a repeated row. If either zone then turns out to be 0 or invalid, both are
    // returned as 0.
    if (field != nullptr && (field->GetAttrs() & kBoxRepeatedRow) == 0 && field->GetLong(&value) && value != 0)
        *dst = value;
    if (*zone == 0 || *dst == 0 || !TQIsValidTimeZone(static_cast<TQTimeZone>(*zone)) ||
        !TQIsValidTimeZone(static_cast<TQTimeZone>(*dst))) {
        *zone = 0;
        *dst = 0;
    }
}

int CForm::GetCharset(CBox* box) const {
    if (box == nullptr) return GetSystemCharset();
    int16_t font = 0;
    box->GetFontAndSize(&font, nullptr, 1, 0);
    return TQGetFontCharset(font);
}

void CForm::TimeZoneChanged() {
    if (fPaneBox != nullptr) fPaneBox->ForEachChild(-1, kForEachAll, RefreshDateField, nullptr);
}

int CForm::Validate(CBox* box) {
    if (box != nullptr && box->GetID() == kTimeZoneFieldID) TimeZoneChanged();
    return 1;
}

int CForm::DblClick(TQPoint, CBox*) {
    if (fDblClickCommand == 0 || gApp == nullptr) return 0;
    gApp->PostCommandToView(this, fDblClickCommand, 0);
    return 1;
}

void CForm::OwnerDraw(CBox*, int, RECT* rect) {
    if (rect == nullptr) return;
    RECT r{rect->left, rect->top + 10, rect->right, rect->bottom};
    // The length of 10 counts the tab and the nine letters.
    TQDrawBoundedText(&r, 0, "\tOwnerDraw", 10, kJustLeft);
}

void CForm::SetDocBounds(RECT* rect) {
    if (fPaneBox != nullptr && rect != nullptr) fPaneBox->SetBounds(rect);
}

void CForm::GetDocBounds(RECT* r) {
    *r = fPaneBox != nullptr ? fPaneBox->GetBounds() : RECT{};
}

// ---------------------------------------------------------------------------
// Commands and menus

long CForm::DoCommand(long cmd) {
    // The focused box and then its owners, from the inside out, get the command first. The first
    // answer other than 0 ends it, so the cases below see only what they left.
    for (CBox* box = fFocus; box != nullptr; box = box->GetOwner())
        if (long answer = box->DoCommand(cmd)) return answer;
    switch (cmd) {
        case kCmdDeselectAll:
            DeSelectAll();
            return 1;
        case kCmdUndo:
        case kCmdDiscardEdit:
            ChuckEdit();
            return 1;
        case kCmdCut:
        case kCmdPaste:
            // Cutting or pasting on a field opens its editor and selects all of its text first, so
            // the command works on the whole content.
            CreateEdit();
            if (fEditor != nullptr) {
                fEditor->DoCommand(kCmdSelectAll);
                fEditor->DoCommand(cmd);
            }
            return 1;
        case kCmdAppendGroup:
            AddExpandingGroup(static_cast<int16_t>(gCmdArg), -1);
            return 1;
        case kCmdRemoveGroup:
            RemoveExpandingGroup(static_cast<int16_t>(gCmdArg), -1, nullptr, nullptr);
            return 1;
        case kCmdInsertGroup:
            InsertExpandingGroup(static_cast<int16_t>(gCmdArg));
            return 1;
        case kCmdOpenFieldEditor:
            CreateEdit();
            return 1;
        case kCmdFieldComplete:
            if (fEditor != nullptr) FldComplete();
            else if (fFocus != nullptr) ForceValidate(fFocus);
            return 1;
        case kCmdDoubleClick:
            CallActionHook(kActionDoubleClick, fFocus);
            return fFocus != nullptr ? DblClick(TQPoint{0, 0}, fFocus) : 0;
        case kCmdClick:
            CallActionHook(kActionClick, fFocus);
            return CEditor::DoCommand(cmd);
        case kCmdHideFocus:
        case kCmdShowFocus:
            if (fFocus != nullptr) fFocus->ShowFocus(cmd == kCmdShowFocus, 1);
            return 1;
        case kCmdPostArgument1:
        case kCmdPostArgument2:
            // The command to post is itself the argument: gCmdArg holds its number.
            if (gApp != nullptr) gApp->PostCommand(gCmdArg, 0);
            return 1;
        default:
            return CEditor::DoCommand(cmd);
    }
}

void CForm::UpdateMenus() {
    // For a right click on a focused box of one of these classes, neither the boxes nor the base
    // class change the menus.
    if (fFocus != nullptr && gEvent.rightButton &&
        (fFocus->ClassID() == 35 || fFocus->ClassID() == 27 || fFocus->ClassID() == 68))
        return;
    for (CBox* box = fFocus; box != nullptr; box = box->GetOwner()) box->UpdateMenus();
    CEditor::UpdateMenus();
}

// ---------------------------------------------------------------------------
// Drawing, printing, text export, cursor

void CForm::Prepare() {
    CEditor::Prepare();
    gLogFontChanged = 1;
}

void CForm::Draw(RECT* r) {
    TQTextFont(1);
    TQTextSize(gDefaultFontSize);
    TQTextFace(0);
    if (fPaneBox != nullptr && IsVisible()) fPaneBox->Draw(kDrawAll);
    // Drawn after the boxes, so whatever the base class paints lies on top of them.
    CEditor::Draw(r);
}

void CForm::GetSelRect(RECT* r) {
    if (fFocus == nullptr) {
        *r = RECT{};
        return;
    }
    RECT s = fFocus->GetFullBounds();
    // Leaves a margin of 2 around the field: 10, 10, 110, 30 becomes 8, 8, 112, 32. The bottom is
    // then held inside the document and the right edge inside the pane.
    s.left -= 2;
    s.top -= 2;
    s.right += 2;
    s.bottom += 2;
    RECT doc{};
    GetDocBounds(&doc);
    s.bottom = std::min(s.bottom, doc.bottom);
    s.right = std::min(s.right, mPaneRect.right);
    *r = s;
}

// Ends the page at the bottom of the lowest box that fits on it whole. On a page from 0 to 700
// with boxes at 600 to 650 and 690 to 720, the answer is 650, which leaves the second box for the
// next page. With draw 0 it only measures.
int CForm::RenderPage(RECT* page, int draw, long* end) {
    struct Bottoms {
        RECT page;
        LONG all = 0;
        LONG fitting = 0;
    } b;
    b.page = *page;
    if (fPaneBox != nullptr) {
        fPaneBox->ForEachChild(-1, kForEachVisible, [](CBox* box, void* user) -> int32_t {
            auto* s = static_cast<Bottoms*>(user);
            if (box->MeOrAnyParentHidden()) return kForEachGoOn;
            const RECT& r = box->GetFullBounds();
            s->all = std::max(s->all, r.bottom);
            if (r.top >= s->page.top && r.bottom <= s->page.bottom) s->fitting = std::max(s->fitting, r.bottom);
            return kForEachGoOn;
        }, &b);
    }
    RECT drawn = *page;
    // If no box fits, the full page is used, so a box taller than the page still moves the
    // printing on.
    if (b.fitting > 0) drawn.bottom = b.fitting;
    if (draw) {
        // The 3D look is turned off for the page and must be put back, as it is a global that
        // other drawing shares.
        const int saved = g3DLook;
        g3DLook = 0;
        TQClipRect(&drawn);
        Draw(&drawn);
        TQClipRect(nullptr);
        g3DLook = saved;
    }
    // An end of -1 says that nothing lies below this page, which is also the answer for a form
    // without visible boxes.
    if (b.all == b.fitting && end != nullptr) *end = -1;
    return drawn.bottom;
}

int CForm::SaveToStream(CTextOutStream* stream) {
    if (fPaneBox == nullptr || stream == nullptr) return 0;
    struct Out {
        CTextOutStream* stream;
        bool first = true;
        LONG top = 0;
        int result = 0;
    } out{stream};
    fPaneBox->ForEachChild(-1, kForEachVisible, [](CBox* box, void* user) -> int32_t {
        auto* o = static_cast<Out*>(user);
        // Groups write nothing themselves; the walk still reaches the fields inside them.
        if (box->IsAGroup()) return kForEachGoOn;
        const LONG top = box->GetFullBounds().top;
        if (!o->first) {
            // Fields whose tops differ by at most 3 from the one before count as the same line.
            // Tops of 40, 42 and 60 give a tab before the second field and a new line before the
            // third.
            o->result = std::abs(top - o->top) > 3 ? o->stream->WriteNewLine() : o->stream->WriteTab();
            if (o->result != 0) return kForEachStop;
        }
        o->first = false;
        o->top = top;
        o->result = box->SaveToStream(o->stream);
        return o->result != 0 ? kForEachStop : kForEachGoOn;
    }, &out);
    if (out.result != 0) return out.result;
    return stream->WriteNewLine();
}

void CForm::UpdateCursor(TQPoint where) {
    CBox* box = HitChild(where, [](CBox* b, void*) { return !b->MeOrAnyParentHidden(); }, nullptr);
    // The root lies behind everything, so hitting only the root counts as being over no box.
    if (box == fPaneBox) box = nullptr;
    if (box != nullptr) box->UpdateCursor(where);
    else CEditor::UpdateCursor(where);
    // The cursor is updated at each call, but the help text only when another box is entered.
    if (box == fUnderCursor) return;
    fUnderCursor = box;
    if (box == nullptr || gApp == nullptr) return;
    TQPoint corner{box->GetFullBounds().right, box->GetFullBounds().top};
    LocalToGlobal(&corner);
    // The box's own help text (property 30), else the help of its command; a
    // window with toolbars shows it, else the application.
    auto* window = dynamic_cast<CTBWind*>(GetWind());
    unsigned char text[256];
    int32_t length = sizeof text;
    if (box->GetProperty(kBoxPropHelpText, text, &length, kPropPString) == 0 && length > 1 && text[0] > 0) {
        // The length includes the count byte, so a count of 40 with a length of 21 is cut to 20.
        // The cap of 254 keeps the text inside the buffer.
        text[0] = static_cast<unsigned char>(std::min<int32_t>({text[0], length - 1, 254}));
        if (window) window->SetHelpText(text, &corner);
        else gApp->SetHelpText(text, &corner);
    } else if (window) {
        window->SetHelpText(box->GetCommand(), &corner, nullptr);
    } else {
        gApp->SetHelpText(box->GetCommand(), &corner, nullptr);
    }
}

void CForm::CursorLeave() {
    // Forgetting the box makes its help text appear again when the cursor comes back to it.
    fUnderCursor = nullptr;
    CEditor::CursorLeave();
}
