// Duplication lists and groups: groups built from the list's template, added
// and removed on demand, the focused group and tabbing from group to group.
#include "framework/forms/duplist.h"

#include <algorithm>
#include <vector>

#include "framework/forms/form.h"
#include "framework/graphics/fontpropertystream.h"
#include "framework/windows/pane.h"

namespace {

// Given to a new group before its template is loaded and again afterwards, because the template's
// records overwrite them.
constexpr uint32_t kNewGroupAttrs = kBoxEditable | kBoxSelectable;

// Carries the wanted id into MatchFieldID and the answer back out through the enumeration's user
// pointer.
struct FieldSearch {
    int16_t id;
    bool found = false;
};

// Called for each property of the template stream. Kind and length are checked before the bytes
// are read as a number, and the first match ends the enumeration.
int32_t MatchFieldID(int32_t id, const void* data, int32_t length, int32_t kind, void* user) {
    auto* search = static_cast<FieldSearch*>(user);
    if (id != kBoxPropID) return kPropsGoOn;
    if (kind != kPropInt8 && kind != kPropInt16 && kind != kPropInt32 && kind != kPropLong) return kPropsGoOn;
    if (length != 1 && length != 2 && length != 4) return kPropsGoOn;
    if (static_cast<int16_t>(FormLong(data, length)) != search->id) return kPropsGoOn;
    search->found = true;
    return kPropsStop;
}

// Puts the previous foreground colour back, so callers can frame in the middle of other drawing.
void FrameInColour(const RECT& r, int sysColour) {
    const COLORREF c = GetSysColor(sysColour);
    const TQRGBColour old = TQRGBForeColour(TQRGBColour{GetRValue(c), GetGValue(c), GetBValue(c), 0});
    TQFrameRect(&r);
    TQRGBForeColour(old);
}

}  // namespace

CPropertyRoot* ClassRegCDuplicationList() { return new CDuplicationList; }
CPropertyRoot* ClassRegCDuplicationGroup() { return new CDuplicationGroup; }

// ---------------------------------------------------------------------------
// CDuplicationList

CDuplicationList::~CDuplicationList() {
    // The list owns the template handle and releases it with itself.
    if (fTemplate != 0) TQDispose(&fTemplate);
}

const tPropListItem* CDuplicationList::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CDuplicationList", kPropCString, 0, 0, kClassID},
        QV_FIXED_LIST_ROWS(CDuplicationList)
        {"hDuplicationHandle", kPropBlock, QV_PROPERTY_OFFSET(CDuplicationList, fTemplate), 0, kPropTemplate},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CDuplicationList::IsA(int32_t classId) const { return classId == kClassID || CFixedList::IsA(classId); }

// Finds a field by its id and group number. A negative subIndex counts from the end: with 5
// groups, -1 is group 4. The list's own id goes to the base class instead.
CBox* CDuplicationList::GetBoxPtr(int16_t id, int16_t subIndex, int nested) {
    if (id == fID) return CFixedList::GetBoxPtr(id, subIndex, nested);
    const int32_t index = subIndex < 0 ? fCount + subIndex : subIndex;
    CBox* group = GetNthChild(index);
    if (group == nullptr || !group->IsAGroup()) return nullptr;
    return static_cast<CGroup*>(group)->GetBoxPtr(id, 0, nested);
}

// Builds a group from the template without adding it to the list, so the caller has to insert or
// dispose of it. Null when there is no template or it cannot be restored.
CBox* CDuplicationList::NewChild() {
    if (fTemplate == 0) return nullptr;
    auto* group = new CDuplicationGroup;
    if (group == nullptr) return nullptr;
    const RECT empty{};
    group->IBox(kNewGroupAttrs, 0, &empty);
    FontPropertyStream stream;
    int32_t result = stream.LoadFromHandle(fTemplate);
    if (result == 0) {
        // The template's own records describe the group it was saved from; the
        // new group keeps its attributes, id and place.
        const bool building = gBuildingForm;
        // The old value is put back afterwards rather than false, so that a form being built
        // around this call does not lose its building state.
        gBuildingForm = true;
        CPropertyRoot* root = group;
        result = stream.RestoreObjectTree(&root);
        gBuildingForm = building;
        group->SetAttrs(kNewGroupAttrs);
        group->SetID(0);
        group->SetBounds(&empty);
    }
    if (result != 0) {
        // A group that was only partly restored is discarded and never reaches the list.
        group->Dispose();
        return nullptr;
    }
    return group;
}

// Takes over the box: beyond the row limit it is disposed of, so callers must not use it after a
// failed insertion. An index past the end is reached by appending template groups first; with 2
// groups, index 5 adds three and then places the box sixth.
void CDuplicationList::InsertChild(CBox* box, int32_t index, int grow) {
    if (box == nullptr) return;
    // The cap holds before any group is appended, so that an index cannot make
    // the list build thousands of groups on the way.
    if (index > kMaxListRows) {
        box->Dispose();
        return;
    }
    while (index > fCount) {
        CBox* filler = NewChild();
        if (filler == nullptr) break;
        const int32_t before = fCount;
        CFixedList::InsertChild(filler, -1, grow);
        // If the base class did not add the filler, the count would never reach index and the loop
        // would not end.
        if (fCount == before) break;
        GiveTabPositions(filler);
    }
    const int32_t before = fCount;
    // When filling stopped early, the box goes to the end of what there is. A negative index
    // passes through unchanged.
    CFixedList::InsertChild(box, std::min(index, fCount), grow);
    // An unchanged count means the box was not added, so it is not touched again.
    if (fCount > before) GiveTabPositions(box);
}

// Gives the fields of a newly inserted group their tab positions, once the form exists and is not
// being built. They are copied from a neighbouring group, or numbered afresh by the form when
// there is none.
void CDuplicationList::GiveTabPositions(CBox* box) {
    CForm* form = GetForm();
    if (gBuildingForm || form == nullptr || !form->IsCreated() || !box->IsAGroup()) return;
    auto* group = static_cast<CGroup*>(box);
    const int32_t at = IndexOf(group);
    // The group before serves as the model; the first group has none and uses the one after it.
    CBox* neighbour = GetNthChild(at > 0 ? at - 1 : at + 1);
    auto collect = [](CGroup* g) {
        std::vector<CBox*> boxes;
        g->ForEachChild(-1, kForEachAll, [](CBox* b, void* user) -> int32_t {
            static_cast<std::vector<CBox*>*>(user)->push_back(b);
            return kForEachGoOn;
        }, &boxes);
        return boxes;
    };
    // Groups from one template list their boxes in the same order, so equal indexes in the two
    // vectors mean the same field.
    const std::vector<CBox*> mine = collect(group);
    if (neighbour != nullptr && neighbour->IsAGroup()) {
        const std::vector<CBox*> theirs = collect(static_cast<CGroup*>(neighbour));
        // Position 0 means none given yet; positions already set are kept.
        for (size_t i = 0; i < mine.size() && i < theirs.size(); ++i)
            if (mine[i]->GetTabPos() == 0) mine[i]->SetTabPos(theirs[i]->GetTabPos());
        return;
    }
    for (CBox* b : mine)
        if (b->GetTabPos() == 0 && b->GetOwner() != nullptr)
            form->RenumberTabPositions(b->GetOwner(), b->GetOwner()->IndexOf(b), b);
}

void CDuplicationList::DeleteChild(CBox* box) {
    const int32_t at = IndexOf(box);
    if (at < 0) return;
    // The focus moves on before the base class removes the box: to the group after it, else the
    // one before, else to none.
    if (box == fFocused) {
        CBox* next = GetNthChild(at + 1);
        if (next == nullptr) next = GetNthChild(at - 1);
        fFocused = static_cast<CDuplicationGroup*>(next);
    }
    CFixedList::DeleteChild(box);
    ReIndex(fFirst);
    if (fFocused != nullptr) {
        fFocused->SetAttrs(fFocused->GetAttrs() | kBoxSelected);
        fFocused->Inval(kDrawAll);
    }
}

int CDuplicationList::Duplicate(int32_t index) {
    CBox* group = NewChild();
    if (group == nullptr) return 0;
    const int32_t before = fCount;
    InsertChild(group, index, 1);
    // InsertChild returns nothing, so success is read from the count.
    return fCount > before ? 1 : 0;
}

int32_t CDuplicationList::DuplicateAtFocus() {
    const int32_t at = fFocused != nullptr ? IndexOf(fFocused) : -1;
    if (at >= 0) {
        // The copy takes the focused group's index, which pushes that group one place down.
        Duplicate(at);
        return at;
    }
    Duplicate(-1);
    return fCount - 1;
}

// Deletes the group at index, or the focused one for -1, and returns the index it had, or -1 when
// nothing was deleted. The callback sees the group's direct children while they still exist.
int32_t CDuplicationList::DeleteGroup(int32_t index, tDeleteGroupProc callback, void* data) {
    if (fCount <= 1) return -1;  // the last group stays
    if (index == -1) {
        if (fFocused == nullptr) return -1;
        index = IndexOf(fFocused);
    }
    CBox* box = GetNthChild(index);
    if (box == nullptr) return -1;
    CGroup* group = static_cast<CGroup*>(box);
    if (callback != nullptr) {
        for (int32_t i = 0; i < group->GetNumChildren(); ++i) {
            CBox* child = group->GetNthChild(i);
            // A nonzero answer only ends the calls; the group is deleted all the same.
            if (callback(child, child->GetID(), index, data) != 0) break;
        }
    }
    // The bounds and the visible range are taken now, since the group cannot be asked after its
    // deletion.
    const RECT gone = group->GetFullBounds();
    const int32_t visibleEnd = fFirst + VisibleRows();
    DeleteChild(group);
    CPane* pane = GetPane();
    // A group below the visible rows changes nothing on screen. Otherwise the list is redrawn from
    // the old top of the group downwards, where later groups move up.
    if (pane != nullptr && index < visibleEnd && pane->IsVisible() && !MeOrAnyParentHidden()) {
        RECT r = fAbsBounds;
        r.top = std::max(r.top, gone.top);
        pane->InvalRect(&r);
    }
    return index;
}

// Records the new group and only wipes the frame of the old one; the new highlight comes from the
// group's own Draw.
void CDuplicationList::SetFocusedGroup(CDuplicationGroup* group) {
    if (group == fFocused) return;
    CDuplicationGroup* old = fFocused;
    fFocused = group;
    if (old == nullptr) return;
    CPane* pane = old->GetPane();
    if (pane == nullptr || !pane->IsVisible() || old->MeOrAnyParentHidden()) return;
    // Erases the old group's highlight.
    pane->Prepare();
    // The two nested frames must match those in CDuplicationGroup::Draw, or part of the highlight
    // would stay behind.
    FrameInColour(old->GetContentsRect(), COLOR_BTNFACE);
    RECT inner = old->GetContentsRect();
    inner.left += 1;
    inner.top += 1;
    inner.right -= 1;
    inner.bottom -= 1;
    FrameInColour(inner, COLOR_BTNFACE);
    pane->UnPrepare();
}

// Searches the template rather than the live groups, so it answers even while the list is empty.
int CDuplicationList::FieldIDExists(int16_t id) const {
    if (fTemplate == 0) return 0;
    FontPropertyStream stream;
    if (stream.LoadFromHandle(fTemplate) != 0) return 0;
    FieldSearch search{id};
    stream.EnumProperties(MatchFieldID, &search);
    return search.found ? 1 : 0;
}

// ---------------------------------------------------------------------------
// CDuplicationGroup

const tPropListItem* CDuplicationGroup::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CDuplicationGroup", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CDuplicationGroup)
        {"ChildType", kPropInt16, QV_PROPERTY_OFFSET(CDuplicationGroup, fChildType), 0, kPropChildType},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CDuplicationGroup::IsA(int32_t classId) const { return classId == kClassID || CGroup::IsA(classId); }

// The class is checked before the cast, so a group placed in another owner gets null, and the
// callers do without a list.
CDuplicationList* CDuplicationGroup::GetList() const {
    return fOwner != nullptr && fOwner->IsA(CDuplicationList::kClassID) ? static_cast<CDuplicationList*>(fOwner)
                                                                         : nullptr;
}

// The list is told first, so it can wipe the former group's frame. Deselecting leaves the list's
// focused group as it is.
void CDuplicationGroup::SetSelect(int select) {
    if (select)
        if (CDuplicationList* list = GetList()) list->SetFocusedGroup(this);
    CGroup::SetSelect(select);
}

// Focus in a field thus selects its whole group and makes it the list's focused one.
void CDuplicationGroup::ChildHasFocus(CBox*) { SetSelect(1); }

void CDuplicationGroup::Draw(int flags) {
    if ((fAttributes & kBoxSelected) == 0) {
        CGroup::Draw(flags);
        return;
    }
    if (!TQIsRectVisible(&fAbsBounds) || (flags & kDrawContents) == 0) return;
    // The background is filled first, then framed twice for a border two pixels wide, and the
    // fields are drawn last.
    FillGroupContents(0);
    FrameInColour(fContents, COLOR_HIGHLIGHT);
    RECT inner = fContents;
    inner.left += 1;
    inner.top += 1;
    inner.right -= 1;
    inner.bottom -= 1;
    FrameInColour(inner, COLOR_HIGHLIGHT);
    TQSetStdColourBack(kStdColourWindowText, 0);
    DrawChildren();
}

// Tabbing tries this group, then the neighbouring one, then the whole pane. Only the last step
// reports through wrapped.
CBox* CDuplicationGroup::TabNextField(CBox* box, int backward, int* wrapped, int16_t key) {
    int inner = 0;
    CBox* next = GetNextTabField(box, backward, &inner, key);
    // A hit found by wrapping inside the group does not count, or Tab would circle in one group
    // for ever.
    if (next != nullptr && !inner) return next;
    if (CDuplicationList* list = GetList()) {
        CBox* neighbour = list->GetNthChild(list->IndexOf(this) + (backward ? -1 : 1));
        if (neighbour != nullptr && neighbour->IsAGroup()) {
            // Scrolled into view first: the fields of a hidden group are no tab stops.
            const int32_t shownFirst = list->GetFirstVisible();
            list->ScrollThisChildIntoView(neighbour);
            int w = 0;
            // Passing no box starts at the group's first field, or at its last when going
            // backward.
            CBox* first = static_cast<CGroup*>(neighbour)->GetNextTabField(nullptr, backward, &w, key);
            if (first != nullptr) return first;
            // The neighbour has no tab stop, so the list returns to the rows it showed before.
            list->ScrollTo(shownFirst);
        }
    }
    CPaneBox* root = GetPaneBox();
    return root != nullptr ? root->GetNextTabField(box, backward, wrapped, key) : nullptr;
}

// The pair fits CDuplicationList::GetBoxPtr, which finds the field again from its id and group
// number. Outside a duplication list the group number is 0.
void CDuplicationGroup::GetFldIdAndSubFld(const CBox* box, int16_t* id, int16_t* subIndex) const {
    if (id != nullptr) *id = box != nullptr ? box->GetID() : 0;
    CDuplicationList* list = GetList();
    if (subIndex != nullptr) *subIndex = static_cast<int16_t>(list != nullptr ? list->IndexOf(this) : 0);
}
