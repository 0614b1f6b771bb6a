// Groups: boxes that hold other boxes. The root of every form is a pane box;
// box arrays repeat one kind of box in rows.
#pragma once

#include <cstdint>

#include "framework/forms/box.h"

// Operations of CGroup::ForEachChild.
enum tForEachOpCode : int32_t {
    kForEachSelected = 0,
    kForEachAll = 1,
    kForEachWithData = 2,
    kForEachAll3 = 3,
    kForEachMarked = 4,
    kForEachAllFlat = 5,
    kForEachMarkedFlat = 6,
    kForEachVisible = 7,
};
// Answers of a ForEachChild callback.
enum tForEachCallbackRetcodes : int32_t { kForEachGoOn = 0, kForEachStop = 1, kForEachSkipChildren = 2 };
using tForEachProc = int32_t (*)(CBox* box, void* user);
// Filters of hit testing: true when the box may be hit.
using tHitFilter = bool (*)(CBox* box, void* data);

class CGroup : public CBox {
public:
    static constexpr int32_t kClassID = 11;
    static constexpr int32_t kPropChildType = 4;

    CGroup() = default;
    ~CGroup() override;

    int32_t SaveProperties(CPropertyStream* stream) override;
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    int32_t AppendSubObject(CPropertyRoot** child) override;
    int IsAGroup() const override { return 1; }
    void CalcAreas() override;
    void Draw(int flags) override;

    // Hit testing in the group's coordinates: the last child first; a hit group
    // is asked again; the group itself when no child is hit.
    virtual CBox* HitChild(TQPoint where, tHitFilter filter, void* data);
    virtual CBox* GetFirst(int fromEnd) const;
    virtual CBox* GetNext(const CBox* box, int backward) const;
    virtual CBox* GetNthChild(int32_t index) const;
    virtual void ChildHasFocus(CBox* child) {}
    virtual CBox* GetBoxPtr(int16_t id, int16_t subIndex, int nested);
    virtual CGroup* FindGroup(int16_t id, int nested);
    virtual CBox* NewChild();
    virtual CBox* TabNextField(CBox* box, int backward, int* wrapped, int16_t key) { return nullptr; }
    // The tab position proposed for a new box; *count the tab stops found.
    virtual int16_t SortTabsByPos(CBox* box, int32_t index, int32_t* count);
    virtual void InsertChild(CBox* box, int32_t index, int grow);
    virtual void DeleteChild(CBox* box);
    virtual void DetachChild(CBox* box);
    virtual void InsertSpace(int32_t x, int32_t dx, int32_t y, int32_t dy);
    virtual void GetFldIdAndSubFld(const CBox* box, int16_t* id, int16_t* subIndex) const;

    // Walks the children (and, by the operation, their descendants); the count
    // of boxes passed to the callback.
    int32_t ForEachChild(int32_t idFilter, int32_t operation, tForEachProc callback, void* user);
    int32_t GetNumChildren() const { return fCount; }
    int32_t IndexOf(const CBox* box) const;
    // The nearest box in an arrow key's direction from the rectangle.
    CBox* FindNear(int16_t key, const RECT* from);
    CBox* GetNextTabField(CBox* box, int backward, int* wrapped, int16_t key);
    // 1 when the old box was a child and the new one took its place.
    int SwapChild(CBox* oldBox, CBox* newBox);
    void DrawChildren();
    void FillGroupContents(int eraseWhenEditable);
    int16_t GetChildType() const { return fChildType; }
    void SetChildType(int16_t classId) { fChildType = classId; }

protected:
    // Room for one more child; false when memory runs out.
    bool Reserve();
    int32_t Walk(int32_t idFilter, int32_t operation, tForEachProc callback, void* user, bool* stop);

    int16_t fChildType = 0;
    CBox** fChildren = nullptr;
    int32_t fCount = 0;
    int32_t fCapacity = 0;
};

class CPaneBox : public CGroup {
public:
    static constexpr int32_t kClassID = 13;
    static constexpr int32_t kPropFormVersion = 89;

    int32_t SaveProperties(CPropertyStream* stream) override;
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override;
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    CPane* GetPane() const override { return fPane; }
    void InsertSpace(int32_t x, int32_t dx, int32_t y, int32_t dy) override;
    void Draw(int flags) override;
    CBox* TabNextField(CBox* box, int backward, int* wrapped, int16_t key) override {
        return GetNextTabField(box, backward, wrapped, key);
    }
    virtual void DrawChildExtra(CBox* child, int flags, RECT* rect) {}

    void IPaneBox(CPane* pane, int editable);
    int16_t GetFormVersion() const { return fFormVersion; }

protected:
    int16_t fFormVersion = 0;
    CPane* fPane = nullptr;
};

// Rows of one kind of box; row n sits at (n x hOffset, n x vOffset).
class CBoxArray : public CGroup {
public:
    static constexpr int32_t kClassID = 12;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    void InsertChild(CBox* box, int32_t index, int grow) override;
    void DeleteChild(CBox* box) override;
    int32_t AppendSubObject(CPropertyRoot** child) override;
    void SetBounds(const RECT* bounds) override;
    void Draw(int flags) override;
    CBox* TabNextField(CBox* box, int backward, int* wrapped, int16_t key) override;

    void SetOffsets(int16_t horizontal, int16_t vertical);
    int16_t HOffset() const { return fHOffset; }
    int16_t VOffset() const { return fVOffset; }

protected:
    void PlaceRows(int32_t from);
    void InvalFromRow(int32_t row);

    int16_t fWidth = 0;
    int16_t fHeight = 0;
    int16_t fHOffset = 0;
    int16_t fVOffset = 0;
};

// Raised while a template builds a form: box arrays then neither redraw nor
// push their neighbours as rows are added.
extern bool gBuildingForm;

CPropertyRoot* ClassRegCGroup();
CPropertyRoot* ClassRegCPaneBox();
CPropertyRoot* ClassRegCBoxArray();
