// Fixed lists: a group whose children are rows of one kind, laid out one under
// the other at a fixed pitch and scrolled by whole rows with a scroll bar drawn
// inside the list; and the always open combo box, a fixed list with an edit
// box on top.
//
// Terms: C is the list's content rectangle, V = C height / vOffset the number
// of rows that fit, N the row count, F the first visible row; the list scrolls
// when N > V and F then runs from 0 to E = N - V.
#pragma once

#include <cstdint>

#include "framework/forms/group.h"
#include "platform/wingdi.h"

// The parts of a list's scroll bar.
enum tScrollPart : int {
    kScrollPartNone = 0,
    kScrollPartUp = 1,
    kScrollPartDown = 2,
    kScrollPartPageUp = 3,
    kScrollPartPageDown = 4,
    kScrollPartThumb = 5,
};

// The width of a list's scroll bar, and the most rows a fixed list holds.
inline constexpr int kListScrollBarWidth = 11;
inline constexpr int32_t kMaxListRows = 16000;
// The scroll arrows' icons.
inline constexpr int16_t kIconScrollUp = 15090;
inline constexpr int16_t kIconScrollDown = 15091;
inline constexpr int16_t kIconScrollUpPressed = 15092;
inline constexpr int16_t kIconScrollDownPressed = 15093;
// Ticks before a held scroll part repeats, and between repeats.
inline constexpr long kScrollFirstRepeatTicks = 30;
inline constexpr long kScrollRepeatTicks = 4;

// Moves a box and recomputes its areas, also for a box read from a template
// (whose SetBounds leaves its areas to the template's end).
inline void PlaceBox(CBox* box, const RECT& bounds) {
    box->SetBounds(&bounds);
    if (!box->Initialised()) box->CalcAreas();
}

// The scroll bar's arrows and thumb in an area, for a value between min and max.
struct tListScrollRects {
    int32_t width;  // the bar's width (and the arrows' and thumb's sides)
    RECT up;
    RECT down;
    RECT thumb;
};
void CalcRects(int32_t min, int32_t max, int32_t value, const RECT* area, tListScrollRects* out);
tScrollPart HitTest(TQPoint where, int32_t min, int32_t max, int32_t value, const RECT* area);
// The value that puts the thumb's middle at the point (not clamped).
int32_t PointToThumb(TQPoint where, int32_t min, int32_t max, const RECT* area);
void DrawScrollBar(int32_t min, int32_t max, int32_t value, const RECT* area, int upPressed, int downPressed,
                   HBRUSH track);

// The property rows of a fixed list, for the tables of its subclasses.
#define QV_FIXED_LIST_ROWS(Class)                                                                     \
    QV_BOX_PROPERTY_ROWS(Class)                                                                       \
    {"ChildType", kPropInt16, QV_PROPERTY_OFFSET(Class, fChildType), 0, kPropChildType},              \
    {"Width", kPropInt16, QV_PROPERTY_OFFSET(Class, fWidth), 0, kPropWidth},                          \
    {"Height", kPropInt16, QV_PROPERTY_OFFSET(Class, fHeight), 0, kPropHeight},                       \
    {"hOffset", kPropInt16, QV_PROPERTY_OFFSET(Class, fHOffset), 0, kPropHOffset},                    \
    {"vOffset", kPropInt16, QV_PROPERTY_OFFSET(Class, fVOffset), 0, kPropVOffset},                    \
    {"hEnums", kPropText, QV_PROPERTY_OFFSET(Class, fEnums), 0, kPropEnums},                          \
    {"hBackText", kPropText, QV_PROPERTY_OFFSET(Class, fBackText), 0, kPropBackText},                 \
    {"BackgroundTextClr", kPropInt32, QV_PROPERTY_OFFSET(Class, fBackTextClr), 0, kPropBackTextClr},  \
    {"BackgroundFontSize", kPropInt16, QV_PROPERTY_OFFSET(Class, fBackFontSize), 0, kPropBackFontSize},

class CFixedList : public CGroup {
public:
    static constexpr int32_t kClassID = 37;
    enum : int32_t {
        kPropWidth = 5,
        kPropHeight = 6,
        kPropHOffset = 7,
        kPropVOffset = 8,
        kPropBackText = 9,
        kPropEnums = 10,
        kPropBackTextClr = 108,
        kPropBackFontSize = 109,
    };
    static constexpr int16_t kDefaultVOffset = 14;

    CFixedList();
    ~CFixedList() override;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    int32_t SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) override;
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override;
    // A full list refuses further rows from a template.
    int32_t AppendSubObject(CPropertyRoot** child) override;
    void SetBounds(const RECT* bounds) override;
    int32_t SetText(const void* bytes, int32_t length) override;
    int32_t GetText(void* buffer, int32_t size) override;
    int32_t HowMuchText() override;
    void Draw(int flags) override;
    void Click(TQPoint where) override;
    void ChildClick(CBox* row) override;
    int DblClick(TQPoint where) override;
    void CallActionHook(int16_t action, TQPoint where, int16_t character, int16_t key, CForm* form) override;
    long DoCommand(long command) override;
    void UpdateMenus() override;
    void CalcAreas() override;
    CBox* NewChild() override;
    CBox* TabNextField(CBox* row, int backward, int* wrapped, int16_t key) override;
    int16_t SortTabsByPos(CBox* row, int32_t index, int32_t* count) override;
    void InsertChild(CBox* row, int32_t index, int grow) override;
    void DeleteChild(CBox* row) override;
    void GetFldIdAndSubFld(const CBox* box, int16_t* id, int16_t* subIndex) const override;

    // Grows (new rows at the end) or shrinks (rows cut from the end) to count rows.
    virtual void SetListCount(int32_t count);
    virtual TQHandle GetEnumHandle() const { return fEnums; }

    // 1 when the list scrolled to show the row.
    int ScrollThisChildIntoView(const CBox* row);
    int ScrollThisChildIntoView(int32_t index);
    void SetOffsets(int16_t horizontal, int16_t vertical);

    int32_t GetFirstVisible() const { return fFirst; }
    // V: the rows that fit in the content rectangle (0 without a pitch).
    int32_t VisibleRows() const;
    // Whether N > V.
    bool Scrolls() const;
    // E = N - V, never below 0.
    int32_t LastFirst() const;
    int16_t GetVOffset() const { return fVOffset; }
    int16_t GetHOffset() const { return fHOffset; }
    // F after one step of a scroll part, clamped to 0 .. E.
    int32_t ScrollStep(tScrollPart part) const;
    // Makes row `first` the first visible one (clamped) and lays the rows out.
    void ScrollTo(int32_t first);

protected:
    // Lays the rows out from the row index on.
    virtual void ReIndex(int32_t from);
    void Redraw();
    // The content rectangle C.
    const RECT& ListArea() const { return fContents; }
    void TrackScrollBar(tScrollPart first);

    int16_t fWidth = 0;
    int16_t fHeight = 0;
    int16_t fHOffset = 0;
    int16_t fVOffset = kDefaultVOffset;
    TQHandle fEnums = 0;
    TQHandle fBackText = 0;
    int32_t fBackTextClr = 0;
    int16_t fBackFontSize = 0;

    int32_t fFirst = 0;
    int32_t fAnchor = -1;
    int32_t fRangeEnd = -1;
    int fUpPressed = 0;
    int fDownPressed = 0;
    HBRUSH fTrackBrush = nullptr;
    HBITMAP fTrackBitmap = nullptr;
};

class CStringField;

// A fixed list with an edit box in its top 18 pixels.
class CAlwaysOpenCombo : public CFixedList {
public:
    static constexpr int32_t kClassID = 93;
    static constexpr int kEditHeight = 18;

    ~CAlwaysOpenCombo() override;
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override;
    void Draw(int flags) override;
    void Click(TQPoint where) override;
    void CalcAreas() override;

    CStringField* GetEditBox() const { return fEdit; }
    const RECT& GetListPart() const { return fListPart; }

private:
    CStringField* fEdit = nullptr;
    RECT fListPart{};  // in the owner's coordinates
};

CPropertyRoot* ClassRegCFixedList();
CPropertyRoot* ClassRegCAlwaysOpenCombo();
