// Groups, the pane box and box arrays: the child list, walking it, inserting
// and removing children, making room, and saving the tree.
#include "framework/forms/group.h"

#include <algorithm>
#include <cstring>

#include "foundation/handles.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "framework/windows/pane.h"

bool gBuildingForm = false;

CPropertyRoot* ClassRegCGroup() { return new CGroup; }
CPropertyRoot* ClassRegCPaneBox() { return new CPaneBox; }
CPropertyRoot* ClassRegCBoxArray() { return new CBoxArray; }

// ---------------------------------------------------------------------------
// CGroup

CGroup::~CGroup() {
    for (int32_t i = 0; i < fCount; ++i) fChildren[i]->Dispose();
    if (fChildren != nullptr) TQDisposPtr(fChildren);
}

const tPropListItem* CGroup::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CGroup", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CGroup)
        {"ChildType", kPropInt16, QV_PROPERTY_OFFSET(CGroup, fChildType), 0, kPropChildType},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CGroup::IsA(int32_t classId) const { return classId == kClassID || CBox::IsA(classId); }

int32_t CGroup::SaveProperties(CPropertyStream* stream) {
    int32_t result = CBox::SaveProperties(stream);
    if (result != 0) return result;
    stream->WriteListBegin();
    for (int32_t i = 0; i < fCount; ++i) {
        result = fChildren[i]->SaveProperties(stream);
        if (result != 0) break;
    }
    stream->WriteListEnd();
    return result;
}

int32_t CGroup::AppendSubObject(CPropertyRoot** child) {
    if (child == nullptr || *child == nullptr || !CPropertyRoot::IsInstanceOf(*child, CBox::kClassID))
        return kPropErrKindNotHandled;
    // The stream disposes a child that is refused, so room is made first.
    if (!Reserve()) return kPropErrNoMemory;
    InsertChild(static_cast<CBox*>(*child), -1, 1);
    return 0;
}

bool CGroup::Reserve() {
    if (fCount < fCapacity) return true;
    const int32_t capacity = fCapacity == 0 ? 8 : fCapacity * 2;
    CBox** bigger = static_cast<CBox**>(TQNewPtr(static_cast<size_t>(capacity) * sizeof(CBox*)));
    if (bigger == nullptr) return false;
    if (fCount > 0) std::memcpy(bigger, fChildren, static_cast<size_t>(fCount) * sizeof(CBox*));
    if (fChildren != nullptr) TQDisposPtr(fChildren);
    fChildren = bigger;
    fCapacity = capacity;
    return true;
}

void CGroup::CalcAreas() {
    if (fInitialised || fAllIn) CBox::CalcAreas();
    for (int32_t i = 0; i < fCount; ++i) fChildren[i]->CalcAreas();
}

CBox* CGroup::GetNthChild(int32_t index) const {
    return index >= 0 && index < fCount ? fChildren[index] : nullptr;
}

CBox* CGroup::NewChild() {
    CBox* box = NewBoxByClass(fChildType);
    if (box == nullptr) return nullptr;
    const RECT empty{};
    box->IBox(fAttributes, 0, &empty);
    return box;
}

void CGroup::InsertChild(CBox* box, int32_t index, int grow) {
    if (box == nullptr) return;
    if (!Reserve()) {
        box->Dispose();  // the group owns what it is given
        return;
    }
    if (index < 0) index = fCount + 1 + index;
    index = std::clamp(index, 0, fCount);
    std::memmove(fChildren + index + 1, fChildren + index, static_cast<size_t>(fCount - index) * sizeof(CBox*));
    fChildren[index] = box;
    ++fCount;
    box->SetOwner(this);
    if (grow && (fAttributes & kBoxHidden) == 0) {
        const RECT& child = box->GetBounds();
        RECT r = fBounds;
        const int64_t width = int64_t{r.right} - r.left;
        const int64_t height = int64_t{r.bottom} - r.top;
        r.right = ClampCoord(r.left + std::max(width, int64_t{child.right}));
        r.bottom = ClampCoord(r.top + std::max(height, int64_t{child.bottom}));
        if (r.right != fBounds.right || r.bottom != fBounds.bottom) CBox::SetBounds(&r);
    }
    CForm* form = GetForm();
    if (form != nullptr && form->IsCreated()) form->RenumberTabPositions(this, index, box);
}

// A box is a child once; the search runs from the last child, so that a list
// emptied from its end (or filled and emptied again) costs one step a child.
void CGroup::DetachChild(CBox* box) {
    for (int32_t i = fCount; i-- > 0;) {
        if (fChildren[i] != box) continue;
        std::memmove(fChildren + i, fChildren + i + 1, static_cast<size_t>(fCount - i - 1) * sizeof(CBox*));
        --fCount;
        box->SetOwner(nullptr);
        return;
    }
}

void CGroup::DeleteChild(CBox* box) {
    for (int32_t i = fCount; i-- > 0;) {
        if (fChildren[i] != box) continue;
        CForm* form = GetForm();
        if (form != nullptr) {
            for (CBox* f = form->GetFocus(); f != nullptr; f = f->GetOwner()) {
                if (f != box) continue;
                form->ChangeFocus(nullptr, kActionFocusByProgram);
                break;
            }
        }
        DetachChild(box);
        box->Dispose();
        return;
    }
}

void CGroup::InsertSpace(int32_t x, int32_t dx, int32_t y, int32_t dy) {
    for (int32_t i = 0; i < fCount; ++i) fChildren[i]->ChanceToMove(x, dx, y, dy);
    const RECT old = fBounds;
    bool any = false;
    RECT u{};
    for (int32_t i = 0; i < fCount; ++i) {
        const CBox* child = fChildren[i];
        if ((child->GetAttrs() & kBoxHidden) != 0) continue;
        const RECT& b = child->GetBounds();
        if (!any) {
            u = b;
            any = true;
        } else {
            u.left = std::min(u.left, b.left);
            u.top = std::min(u.top, b.top);
            u.right = std::max(u.right, b.right);
            u.bottom = std::max(u.bottom, b.bottom);
        }
    }
    RECT r = fBounds;
    r.right = any ? ClampCoord(int64_t{r.left} + u.right) : r.left;
    r.bottom = any ? ClampCoord(int64_t{r.top} + u.bottom) : r.top;
    if (r.right != fBounds.right || r.bottom != fBounds.bottom) CBox::SetBounds(&r);
    if (fOwner != nullptr) fOwner->InsertSpace(old.right, dx, old.top + 1, dy);
}

namespace {
bool Accepts(CBox* box, int32_t operation) {
    switch (operation) {
        case kForEachSelected: return (box->GetAttrs() & kBoxSelected) != 0;
        case kForEachWithData: return box->HowMuchText() != 0 || box->HowMuchBinary() != 0;
        case kForEachMarked:
        case kForEachMarkedFlat: return (box->GetAttrs() & kBoxMarked) != 0;
        case kForEachVisible: return (box->GetAttrs() & kBoxHidden) == 0;
        default: return true;
    }
}
}  // namespace

int32_t CGroup::Walk(int32_t idFilter, int32_t operation, tForEachProc callback, void* user, bool* stop) {
    int32_t count = 0;
    for (int32_t i = 0; i < fCount && !*stop; ++i) {
        CBox* child = fChildren[i];
        int32_t answer = kForEachGoOn;
        if ((static_cast<int16_t>(idFilter) < 0 || idFilter == child->GetID()) && Accepts(child, operation)) {
            ++count;
            if (callback != nullptr) answer = callback(child, user);
            if (answer == kForEachStop) {
                *stop = true;
                break;
            }
        }
        if (operation == kForEachAllFlat || operation == kForEachMarkedFlat) continue;
        if (!child->IsAGroup() || answer == kForEachSkipChildren) continue;
        if (operation == kForEachVisible && (child->GetAttrs() & kBoxHidden) != 0) continue;
        count += static_cast<CGroup*>(child)->Walk(idFilter, operation, callback, user, stop);
    }
    return count;
}

int32_t CGroup::ForEachChild(int32_t idFilter, int32_t operation, tForEachProc callback, void* user) {
    bool stop = false;
    return Walk(idFilter, operation, callback, user, &stop);
}

// ---------------------------------------------------------------------------
// CPaneBox

const tPropListItem* CPaneBox::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CPaneBox", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CPaneBox)
        {"ChildType", kPropInt16, QV_PROPERTY_OFFSET(CPaneBox, fChildType), 0, kPropChildType},
        {"FormVersion", kPropInt16, QV_PROPERTY_OFFSET(CPaneBox, fFormVersion), 0, kPropFormVersion},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CPaneBox::IsA(int32_t classId) const { return classId == kClassID || CGroup::IsA(classId); }

void CPaneBox::IPaneBox(CPane* pane, int editable) {
    fPane = pane;
    const RECT empty{};
    IBox(kBoxProtected, 0, &empty);
    SetEditable(editable);
}

int32_t CPaneBox::PropertiesAllIn(CPropertyRoot* parent, int32_t reason) {
    if (reason == kAllInRecordsEnd) fAttributes = kBoxProtected | kBoxEditable;
    return CGroup::PropertiesAllIn(parent, reason);
}

int32_t CPaneBox::SaveProperties(CPropertyStream* stream) {
    fFormVersion = 2;
    return CGroup::SaveProperties(stream);
}

void CPaneBox::InsertSpace(int32_t x, int32_t dx, int32_t y, int32_t dy) {
    CGroup::InsertSpace(x, dx, y, dy);
    if (fPane == nullptr) return;
    fPane->Prepare();
    RECT scroll{};
    fPane->GetScrollRect(&scroll);
    fPane->UnPrepare();
    if (dx != 0 || dy != 0) fPane->AdjustBounds();
}

// ---------------------------------------------------------------------------
// CBoxArray

const tPropListItem* CBoxArray::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CBoxArray", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CBoxArray)
        {"ChildType", kPropInt16, QV_PROPERTY_OFFSET(CBoxArray, fChildType), 0, kPropChildType},
        {"Width", kPropInt16, QV_PROPERTY_OFFSET(CBoxArray, fWidth), 0, 5},
        {"Height", kPropInt16, QV_PROPERTY_OFFSET(CBoxArray, fHeight), 0, 6},
        {"hOffset", kPropInt16, QV_PROPERTY_OFFSET(CBoxArray, fHOffset), 0, 7},
        {"vOffset", kPropInt16, QV_PROPERTY_OFFSET(CBoxArray, fVOffset), 0, 8},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CBoxArray::IsA(int32_t classId) const { return classId == kClassID || CGroup::IsA(classId); }

void CBoxArray::SetOffsets(int16_t horizontal, int16_t vertical) {
    fHOffset = horizontal;
    fVOffset = vertical;
    const int64_t width = int64_t{fBounds.right} - fBounds.left;
    const int64_t height = int64_t{fBounds.bottom} - fBounds.top;
    if (vertical != 0) {
        fWidth = static_cast<int16_t>(std::clamp<int64_t>(width, INT16_MIN, INT16_MAX));
        fHeight = vertical;
    } else {
        fWidth = horizontal;
        fHeight = static_cast<int16_t>(std::clamp<int64_t>(height, INT16_MIN, INT16_MAX));
    }
    PlaceRows(0);
}

void CBoxArray::PlaceRows(int32_t from) {
    const int64_t width = fHOffset != 0 ? fHOffset : int64_t{fBounds.right} - fBounds.left;
    const int64_t height = fVOffset != 0 ? fVOffset : int64_t{fBounds.bottom} - fBounds.top;
    for (int32_t n = std::max(from, 0); n < fCount; ++n) {
        RECT r;
        r.left = ClampCoord(int64_t{n} * fHOffset);
        r.top = ClampCoord(int64_t{n} * fVOffset);
        r.right = ClampCoord(r.left + width);
        r.bottom = ClampCoord(r.top + height);
        fChildren[n]->SetBounds(&r);
    }
}

void CBoxArray::SetBounds(const RECT* bounds) {
    CBox::SetBounds(bounds);
    PlaceRows(0);
}

void CBoxArray::InvalFromRow(int32_t row) {
    CPane* pane = GetPane();
    if (pane == nullptr || !pane->IsVisible() || MeOrAnyParentHidden()) return;
    RECT r = fAbsBounds;
    r.top = ClampCoord(int64_t{r.top} + int64_t{row} * fVOffset);
    r.left = ClampCoord(int64_t{r.left} + int64_t{row} * fHOffset);
    if (g3DLook && IsEditable()) {
        r.left -= 2;
        r.top -= 2;
        r.right += 2;
        r.bottom += 2;
    }
    pane->InvalRect(&r);
}

void CBoxArray::InsertChild(CBox* box, int32_t index, int grow) {
    if (box == nullptr) return;
    const int32_t at = index < 0 ? std::clamp(fCount + 1 + index, 0, fCount) : std::min(index, fCount);
    if (index > kMaxFormRows || at > kMaxFormRows) {
        box->Dispose();  // past the last row an array may have: the array owns what it is given
        return;
    }
    const int64_t width = int64_t{fBounds.right} - fBounds.left;
    const int64_t height = int64_t{fBounds.bottom} - fBounds.top;
    if (fWidth == 0) fWidth = static_cast<int16_t>(std::clamp<int64_t>(width, 0, INT16_MAX));
    if (fHeight == 0) fHeight = static_cast<int16_t>(std::clamp<int64_t>(height, 0, INT16_MAX));
    if (fVOffset == 0) fVOffset = fHeight;
    const int32_t before = fCount;
    CGroup::InsertChild(box, at, 0);
    if (fCount == before) return;  // the group could not take it
    PlaceRows(at);
    RECT r = fBounds;
    r.bottom = ClampCoord(int64_t{r.top} + int64_t{fVOffset} * fCount);
    CBox::SetBounds(&r);
    if (gBuildingForm) return;
    InvalFromRow(at);
    if (fOwner == nullptr) return;
    if ((fAttributes & kBoxDoesNotPush) != 0) {
        fOwner->InsertSpace(0, 0, 0, 0);
        if (CPane* pane = GetPane()) pane->AdjustBounds();
    } else {
        fOwner->InsertSpace(fBounds.left, fHOffset, fBounds.top, fVOffset);
    }
}

void CBoxArray::DeleteChild(CBox* box) {
    const int32_t at = IndexOf(box);
    if (at < 0) return;
    const RECT old = fBounds;
    CGroup::DeleteChild(box);
    PlaceRows(at);
    InvalFromRow(at);
    if (fOwner != nullptr && (fAttributes & kBoxDoesNotPush) == 0)
        fOwner->InsertSpace(old.left, -fHOffset, old.bottom, -fVOffset);
    RECT r = fBounds;
    r.bottom = ClampCoord(int64_t{r.top} + int64_t{fVOffset} * fCount);
    CBox::SetBounds(&r);
}

int32_t CBoxArray::AppendSubObject(CPropertyRoot** child) {
    if (fCount > kMaxFormRows) return kPropErrKindNotHandled;  // a full array takes no more rows
    return CGroup::AppendSubObject(child);
}

CBox* CBoxArray::TabNextField(CBox* box, int backward, int*, int16_t) { return GetNext(box, backward); }
