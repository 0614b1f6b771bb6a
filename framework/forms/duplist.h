// Duplication lists: a fixed list whose rows are groups built on demand from
// the template of one group. Fields inside the groups are addressed by their
// field id and the index of their group; one group at a time is the focused
// group, framed in the highlight colour.
#pragma once

#include <cstdint>

#include "framework/forms/fixedlist.h"

class CDuplicationGroup;

// Called for each box of a group about to be removed; non-zero stops the calls.
using tDeleteGroupProc = int32_t (*)(CBox* box, int16_t fieldId, int32_t groupIndex, void* data);

class CDuplicationList : public CFixedList {
public:
    static constexpr int32_t kClassID = 94;
    static constexpr int32_t kPropTemplate = 93;

    ~CDuplicationList() override;
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    // A field by id in the group at the index (negative counts from the end).
    CBox* GetBoxPtr(int16_t id, int16_t subIndex, int nested) override;
    CBox* NewChild() override;
    void InsertChild(CBox* box, int32_t index, int grow) override;
    void DeleteChild(CBox* box) override;

    // A new group inserted at the index (-1 appends): 1, or 0 when none was built.
    int Duplicate(int32_t index);
    // Duplicates at the focused group's index, or appends without one.
    int32_t DuplicateAtFocus();
    // Removes the group at the index (-1 the focused group): the index, or -1.
    int32_t DeleteGroup(int32_t index, tDeleteGroupProc callback, void* data);
    void SetFocusedGroup(CDuplicationGroup* group);
    CDuplicationGroup* GetFocusedGroup() const { return fFocused; }
    // Whether the template holds a box with this field id.
    int FieldIDExists(int16_t id) const;
    TQHandle GetTemplate() const { return fTemplate; }

private:
    // Gives the fields of a new group the tab positions of the same fields in
    // a neighbouring group (the template carries none of its own).
    void GiveTabPositions(CBox* group);

    TQHandle fTemplate = 0;
    CDuplicationGroup* fFocused = nullptr;
};

class CDuplicationGroup : public CGroup {
public:
    static constexpr int32_t kClassID = 95;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    void SetSelect(int select) override;
    void Draw(int flags) override;
    void ChildHasFocus(CBox* child) override;
    CBox* TabNextField(CBox* box, int backward, int* wrapped, int16_t key) override;
    void InsertSpace(int32_t, int32_t, int32_t, int32_t) override {}
    void GetFldIdAndSubFld(const CBox* box, int16_t* id, int16_t* subIndex) const override;

    CDuplicationList* GetList() const;
};

CPropertyRoot* ClassRegCDuplicationList();
CPropertyRoot* ClassRegCDuplicationGroup();
