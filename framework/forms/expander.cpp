// The group expander: moving between the cells of its table and adding and
// removing whole lines.
#include "framework/forms/expander.h"

#include <algorithm>

#include "framework/forms/form.h"

// Treats the group's child groups as columns and works on line n as row n of each of them, so
// every operation first finds the box's column and its row index there. GetNext walks a line
// across the columns before it wraps to the neighbouring line. AddRow and RemoveRow apply one row
// index to all columns, which keeps the lines aligned, and both end by redrawing the whole
// expander. A box whose owner is not a column here is left to CGroup by GetNext, while AddRow and
// RemoveRow do nothing for it.
CPropertyRoot* ClassRegCGroupExpander() { return new CGroupExpander; }

const tPropListItem* CGroupExpander::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CGroupExpander", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CGroupExpander)
        {"ChildType", kPropInt16, QV_PROPERTY_OFFSET(CGroupExpander, fChildType), 0, kPropChildType},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CGroupExpander::IsA(int32_t classId) const { return classId == kClassID || CGroup::IsA(classId); }

void CGroupExpander::InsertChild(CBox* box, int32_t index, int grow) {
    // Hidden for the insertion, so that a new column does not widen the expander.
    const uint32_t attrs = fAttributes;
    fAttributes |= kBoxHidden;
    CGroup::InsertChild(box, index, grow);
    fAttributes = attrs;
}

CBox* CGroupExpander::GetNext(const CBox* box, int backward) const {
    CGroup* column = box != nullptr ? box->GetOwner() : nullptr;
    const int32_t c = column != nullptr ? IndexOf(column) : -1;
    if (c < 0) return CGroup::GetNext(box, backward);
    const int32_t r = column->IndexOf(box);
    auto cell = [this](int32_t col, int32_t row) -> CBox* {
        CBox* b = GetNthChild(col);
        return b != nullptr && b->IsAGroup() ? static_cast<CGroup*>(b)->GetNthChild(row) : nullptr;
    };
    // With 3 columns, forward from column 2, row 0 goes to column 0, row 1; backward from there
    // returns to column 2, row 0. After the last line the owner continues from the expander
    // itself.
    if (!backward) {
        if (c + 1 < fCount) return cell(c + 1, r);
        if (CBox* next = cell(0, r + 1)) return next;
        return fOwner != nullptr ? fOwner->GetNext(this, 0) : nullptr;
    }
    if (c > 0) return cell(c - 1, r);
    if (r > 0) return cell(fCount - 1, r - 1);
    // The owner has no such child: the form falls back to its tab positions.
    return fOwner != nullptr ? fOwner->GetNext(box, 1) : nullptr;
}

int CGroupExpander::AddRow(CBox* box) {
    CGroup* column = box != nullptr ? box->GetOwner() : nullptr;
    if (column == nullptr || IndexOf(column) < 0) return 0;
    const int32_t r = column->IndexOf(box);
    const int32_t rowHeight = box->GetBounds().bottom - box->GetBounds().top;
    for (int32_t i = 0; i < fCount; ++i) {
        CBox* child = fChildren[i];
        if (!child->IsAGroup()) continue;
        CGroup* col = static_cast<CGroup*>(child);
        CBox* row = col->NewChild();
        if (row == nullptr) return 0;
        // The new row starts with an empty rectangle and the expander's attributes; inserting it
        // at r + 1 puts it right below the box's row.
        const RECT empty{};
        row->IBox(fAttributes, 0, &empty);
        col->InsertChild(row, r + 1, 1);
    }
    // This class's own InsertSpace does nothing, so the owner is asked for room here, once per
    // line and not once per column. It must come before the bounds change, because the space opens
    // at the old bottom edge.
    if (fOwner != nullptr) fOwner->InsertSpace(0, 0, fBounds.bottom, rowHeight + 1);
    RECT b = fBounds;
    b.bottom = ClampCoord(int64_t{b.bottom} + rowHeight);
    // The base version is called directly, so only the expander's own rectangle is set here. The
    // sum is taken in 64 bits so that it cannot overflow before ClampCoord sees it.
    CBox::SetBounds(&b);
    Inval(kDrawAll);
    return 1;
}

void CGroupExpander::RemoveRow(CBox* box) {
    CGroup* column = box != nullptr ? box->GetOwner() : nullptr;
    if (column == nullptr || IndexOf(column) < 0) return;
    // Taken before the loop, since the box itself is among the rows deleted there.
    const int32_t r = column->IndexOf(box);
    CForm* form = GetForm();
    if (form != nullptr) {
        CGroup* firstChanged = nullptr;
        for (int32_t i = 0; i < fCount; ++i) {
            CBox* child = fChildren[i];
            if (!child->IsAGroup()) continue;
            CGroup* col = static_cast<CGroup*>(child);
            if (col->GetNumChildren() <= 1) continue;
            CBox* row = col->GetNthChild(r);
            if (row == nullptr) continue;
            // A column without an id of its own cannot be addressed through the form.
            if (col->GetID() != 0) {
                if (form->DelSubField(col->GetID(), static_cast<int16_t>(r)) != 0) continue;
            } else {
                col->DeleteChild(row);
            }
            if (firstChanged == nullptr) firstChanged = col;
        }
        if (firstChanged != nullptr) {
            // The row that moved up into the gap gets the focus, or the new last row: after row 2
            // of 3 is removed, min(2, 1) picks row 1.
            CBox* focus = firstChanged->GetNthChild(std::min(r, firstChanged->GetNumChildren() - 1));
            if (focus != nullptr) form->ChangeFocus(focus, kActionFocusByProgram);
        }
    }
    Inval(kDrawAll);
}
