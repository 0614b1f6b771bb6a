// Fixed lists and the always open combo box: row layout by pitch and first
// visible row, the list's own scroll bar, range selection, insertion and
// deletion that keep the first visible row in range.
#include "framework/forms/fixedlist.h"

#include <algorithm>
#include <cstring>

#include "foundation/menubar.h"
#include "foundation/sysservices.h"
#include "framework/forms/fieldtext.h"
#include "framework/forms/form.h"
#include "framework/graphics/frames.h"
#include "framework/graphics/icons.h"
#include "framework/graphics/print.h"
#include "framework/windows/app.h"
#include "framework/windows/commands.h"
#include "framework/windows/pane.h"
#include "framework/windows/win.h"

namespace {

constexpr int32_t kDuplicationListClassID = 94;
// Attribute bits added while the background text is drawn: plain text in own
// colours, centred.
constexpr uint32_t kBackTextAttrs = 0x1820001;
constexpr int kStripWidth = 10;

// All four edges count as inside, unlike the Win32 PtInRect, which leaves out right and bottom.
bool Contains(const RECT& r, TQPoint p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

// The subtraction is done in 64 bits so extreme coordinates cannot wrap, and an inverted rectangle
// measures 0 rather than a negative height.
int32_t Height(const RECT& r) { return static_cast<int32_t>(std::clamp<int64_t>(int64_t{r.bottom} - r.top, 0, INT32_MAX)); }
int32_t Width(const RECT& r) { return static_cast<int32_t>(std::clamp<int64_t>(int64_t{r.right} - r.left, 0, INT32_MAX)); }

}  // namespace

CPropertyRoot* ClassRegCFixedList() { return new CFixedList; }
CPropertyRoot* ClassRegCAlwaysOpenCombo() { return new CAlwaysOpenCombo; }

// ---------------------------------------------------------------------------
// The scroll bar

void CalcRects(int32_t min, int32_t max, int32_t value, const RECT* area, tListScrollRects* out) {
    const int32_t height = Height(*area);
    // The arrows and the thumb are squares with this side. An area 33 or less high is split into
    // thirds so that all three still fit: a height of 30 gives 10.
    const int32_t a = height <= 33 ? height / 3 : kListScrollBarWidth;
    out->width = a;
    out->up = RECT{area->right - a, area->top, area->right, area->top + a};
    out->down = RECT{area->right - a, area->bottom - a, area->right, area->bottom};
    int32_t top;
    // Testing both ends first also covers an empty range: with min equal to max the thumb rests
    // under the up arrow, and the division below only runs when max - min is at least 2.
    if (value <= min) {
        top = out->up.bottom;
    } else if (value >= max) {
        top = out->down.top - a;
    } else {
        // Travel is the room left for the thumb's top edge. In an area from 0 to 133 the side is
        // 11 and travel is 100, so value 5 of 0 to 10 puts the thumb's top at 11 + 50 = 61.
        const int32_t travel = out->down.top - out->up.bottom - a;
        top = out->up.bottom + TQMulDiv(value - min, travel, max - min);
    }
    out->thumb = RECT{area->right - a, top, area->right, top + a};
}

// Works from the same rectangles that DrawScrollBar paints, so what is hit matches what is seen.
// The order matters: the arrows are ruled out first, and only then does the thumb divide the rest
// of the track into page up and page down.
tScrollPart HitTest(TQPoint where, int32_t min, int32_t max, int32_t value, const RECT* area) {
    tListScrollRects r{};
    CalcRects(min, max, value, area, &r);
    if (where.x < area->right - r.width || where.x > area->right || where.y < area->top || where.y > area->bottom)
        return kScrollPartNone;
    if (where.y < r.up.bottom) return kScrollPartUp;
    if (where.y > r.down.top) return kScrollPartDown;
    if (where.y > r.thumb.bottom) return kScrollPartPageDown;
    if (where.y < r.thumb.top) return kScrollPartPageUp;
    return kScrollPartThumb;
}

// The inverse of the thumb placement in CalcRects. Only the arrows and the side are needed here,
// so min is passed as a placeholder value.
int32_t PointToThumb(TQPoint where, int32_t min, int32_t max, const RECT* area) {
    tListScrollRects r{};
    CalcRects(min, max, min, area, &r);
    const int32_t track = r.down.top - r.up.bottom;
    const int32_t thumb = r.width;
    // With no room for the thumb to move, the divisor below would be zero or negative.
    if (track <= thumb) return min;
    // Half the thumb is taken off so that its middle, not its top, meets the point. In an area
    // from 0 to 133 with a range of 0 to 10, y = 66 gives 66 - 5 - 11 = 50 of 100, which is value
    // 5.
    return min + TQMulDiv(where.y - thumb / 2 - r.up.bottom, max - min, track - thumb);
}

void DrawScrollBar(int32_t min, int32_t max, int32_t value, const RECT* area, int upPressed, int downPressed,
                   HBRUSH track) {
    tListScrollRects r{};
    CalcRects(min, max, value, area, &r);
    RECT between{area->right - r.width, r.up.bottom, area->right, r.down.top};
    if (track != nullptr && gDC != nullptr && between.bottom > between.top) {
        // A monochrome pattern brush has no colours of its own: GDI paints its 0 bits in the text
        // colour and its 1 bits in the background colour. Both are put back afterwards, as gDC is
        // shared with other drawing.
        const COLORREF oldText = SetTextColor(gDC, GetSysColor(COLOR_BTNFACE));
        const COLORREF oldBack = SetBkColor(gDC, RGB(255, 255, 255));
        FillRect(gDC, &between, track);
        SetTextColor(gDC, oldText);
        SetBkColor(gDC, oldBack);
    }
    DrawFramedBox(&r.up, upPressed ? kFramePressedButton : kFrameButton, 0, g3DLook, 0);
    DrawFramedBox(&r.down, downPressed ? kFramePressedButton : kFrameButton, 0, g3DLook, 0);
    DrawFramedBox(&r.thumb, kFrameButton, 0, g3DLook, 0);
    TQDrawIcon(&r.up, upPressed ? kIconScrollUpPressed : kIconScrollUp, 0);
    TQDrawIcon(&r.down, downPressed ? kIconScrollDownPressed : kIconScrollDown, 0);
}

// ---------------------------------------------------------------------------
// CFixedList

CFixedList::CFixedList() {
    // The track's checkerboard: rows 0xAA and 0x55 alternating, 16-bit aligned.
    static const uint16_t kBits[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    fTrackBitmap = CreateBitmap(8, 8, 1, 1, kBits);
    // If either object cannot be made, the brush stays null and DrawScrollBar leaves the track
    // unfilled.
    if (fTrackBitmap != nullptr) fTrackBrush = CreatePatternBrush(fTrackBitmap);
}

// The list owns its two GDI objects and both text handles, so each is released here if it was ever
// made.
CFixedList::~CFixedList() {
    if (fTrackBrush != nullptr) DeleteObject(fTrackBrush);
    if (fTrackBitmap != nullptr) DeleteObject(fTrackBitmap);
    if (fEnums != 0) TQDispose(&fEnums);
    if (fBackText != 0) TQDispose(&fBackText);
}

const tPropListItem* CFixedList::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CFixedList", kPropCString, 0, 0, kClassID},
        QV_FIXED_LIST_ROWS(CFixedList)
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CFixedList::IsA(int32_t classId) const { return classId == kClassID || CGroup::IsA(classId); }

// Colours set on the list are passed on to the rows it already has; NewChild does the same for
// rows made later. The result returned is the group's alone.
int32_t CFixedList::SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) {
    const int32_t result = CGroup::SetProperty(id, data, length, kind);
    if (id == kBoxPropForeClr || id == kBoxPropBackClr)
        for (int32_t i = 0; i < fCount; ++i) fChildren[i]->SetProperty(id, data, length, kind);
    return result;
}

int32_t CFixedList::PropertiesAllIn(CPropertyRoot* parent, int32_t reason) {
    const int32_t result = CGroup::PropertiesAllIn(parent, reason);
    if (reason == kAllInRecordsEnd) {
        // Rows are known by their index.
        for (int32_t i = 0; i < fCount; ++i) fChildren[i]->SetID(0);
        ReIndex(0);
    }
    return result;
}

int32_t CFixedList::AppendSubObject(CPropertyRoot** child) {
    if (fCount > kMaxListRows) return kPropErrKindNotHandled;
    return CGroup::AppendSubObject(child);
}

// Counts whole rows only: a height of 100 at a pitch of 14 gives 7. Without a pitch the answer is
// 0, so a list with even one row then counts as scrolling; Click and ReIndex test the pitch first.
int32_t CFixedList::VisibleRows() const { return fVOffset >= 1 ? Height(fBounds) / fVOffset : 0; }

bool CFixedList::Scrolls() const { return fCount > VisibleRows(); }

int32_t CFixedList::LastFirst() const { return std::max(0, fCount - VisibleRows()); }

void CFixedList::SetBounds(const RECT* bounds) {
    CBox::SetBounds(bounds);
    // A list whose template is complete but which is not yet initialised gets its areas here,
    // since CBox::SetBounds leaves them alone in that state.
    if (!fInitialised && fAllIn) CalcAreas();
    const int32_t v = VisibleRows();
    // A taller list may have room below its last row, so the first row is pulled back. With 10
    // rows and first row 3, growing from 7 to 9 visible rows moves the first row to 1.
    if (fFirst + v > fCount) fFirst = std::max(0, fCount - v);
    ReIndex(0);
}

// Gives the rows from this index on their rectangles, relative to the list, and hides those out of
// view. The index must not lie beyond the first row whose place or visibility changes; the callers
// here pass the first visible row or an earlier one. Without rows or a pitch nothing is touched.
void CFixedList::ReIndex(int32_t from) {
    if (fCount == 0 || fVOffset < 1) return;
    from = std::max(from, 0);
    const int64_t height = Height(fBounds);
    RECT r;
    r.left = 0;
    // Rows make way for the scroll bar, so a list 100 wide has rows 89 wide once it scrolls.
    // Crossing that limit in either direction therefore changes every row, not just those after
    // the change.
    r.right = ClampCoord(int64_t{Width(fBounds)} - (Scrolls() ? kListScrollBarWidth : 0));
    r.top = from > fFirst ? ClampCoord(int64_t{from - fFirst} * fVOffset) : 0;
    r.bottom = ClampCoord(int64_t{r.top} + fVOffset);
    const RECT empty{};
    for (int32_t i = from; i < fCount; ++i) {
        CBox* row = fChildren[i];
        // The rectangle advances only past rows that are shown. Rows above the first visible one
        // thus leave it at the top, and once a row fails to fit, all later ones fail the same
        // test. A row that fits only in part is hidden.
        if (i < fFirst || r.bottom > height) {
            PlaceBox(row, empty);
            row->SetAttrs(row->GetAttrs() | kBoxHidden);
            continue;
        }
        PlaceBox(row, r);
        row->SetAttrs(row->GetAttrs() & ~kBoxHidden);
        r.left = ClampCoord(int64_t{r.left} + fHOffset);
        r.right = ClampCoord(int64_t{r.right} + fHOffset);
        r.top = ClampCoord(int64_t{r.top} + fVOffset);
        r.bottom = ClampCoord(int64_t{r.bottom} + fVOffset);
    }
}

void CFixedList::Redraw() { Inval(kDrawAll); }

void CFixedList::SetOffsets(int16_t horizontal, int16_t vertical) {
    fHOffset = horizontal;
    fVOffset = vertical;
    ReIndex(0);
}

// Returns the length on success and -1 on failure. Null bytes are accepted only together with
// length 0.
int32_t CFixedList::SetText(const void* bytes, int32_t length) {
    if (length < 0 || (length > 0 && bytes == nullptr)) return -1;
    const uint32_t size = fBackText != 0 ? TQGetHandleSize(fBackText) : 0;
    // Setting identical text ends here, which saves a new handle and a repaint. Length 0 is tested
    // before memcmp, so a null pointer never reaches it.
    if (size == static_cast<uint32_t>(length)) {
        const void* now = fBackText != 0 ? TQLock(fBackText, nullptr) : nullptr;
        const bool same = length == 0 || (now != nullptr && std::memcmp(now, bytes, static_cast<size_t>(length)) == 0);
        if (fBackText != 0) TQUnLock(fBackText, 0);
        if (same) return length;
    }
    // The new handle is filled completely before the old one is given up, so a failed allocation
    // or copy loses nothing.
    TQHandle text = TQNewHandle(0);
    if (text == 0 || TQPtrToXHandle(bytes, text, static_cast<uint32_t>(length)) != 0) {
        if (text != 0) TQDispose(&text);
        return -1;  // the old text stays
    }
    if (fBackText != 0) TQDispose(&fBackText);
    fBackText = text;
    Redraw();
    return length;
}

int32_t CFixedList::GetText(void* buffer, int32_t size) {
    if (fBackText == 0 || buffer == nullptr || size <= 0) return 0;
    // Goes in as the room in the buffer and comes back as the number of bytes copied. A failed
    // copy reads as 0, the same as no text.
    uint32_t length = static_cast<uint32_t>(size);
    if (TQHandleToPtr(fBackText, buffer, &length) != 0) return 0;
    return static_cast<int32_t>(length);
}

int32_t CFixedList::HowMuchText() { return fBackText != 0 ? static_cast<int32_t>(TQGetHandleSize(fBackText)) : 0; }

// The absolute bounds are widened by 2 pixels on each side to take in the frame around the list;
// the content rectangle is left as the group computed it.
void CFixedList::CalcAreas() {
    CGroup::CalcAreas();
    fAbsBounds.left -= 2;
    fAbsBounds.top -= 2;
    fAbsBounds.right += 2;
    fAbsBounds.bottom += 2;
}

// Paints from back to front: frame, fill, background text, rows, scroll bar. The visibility test
// uses the widened bounds, so a list with only its frame showing is still drawn.
void CFixedList::Draw(int flags) {
    if (!TQIsRectVisible(&fAbsBounds)) return;
    if ((flags & kDrawFrame) != 0) DrawFrame();
    if ((flags & kDrawContents) == 0) return;
    const RECT& c = ListArea();
    // The fill covers the content, not the frame around it.
    const RECT saved = fAbsBounds;
    // The fill takes its extent from fAbsBounds, so the content rectangle stands in for it during
    // that one call.
    fAbsBounds = c;
    FillGroupContents(ClassID() != kDuplicationListClassID);
    fAbsBounds = saved;

    const int32_t textLength = HowMuchText();
    if (textLength > 0) {
        // DrawStringInBox takes no style arguments, so the box's own attributes, font size and
        // colour are changed for the call and restored after it.
        const uint32_t attrs = fAttributes;
        const int16_t size = fFontSize;
        const COLORREF fore = fForeColour;
        fAttributes |= kBackTextAttrs;
        fFontSize = fBackFontSize;
        fForeColour = static_cast<COLORREF>(fBackTextClr);
        const char* text = static_cast<const char*>(TQLock(fBackText, nullptr));
        if (text != nullptr) DrawStringInBox(&c, text, textLength);
        TQUnLock(fBackText, 0);
        fAttributes = attrs;
        fFontSize = size;
        fForeColour = fore;
    }

    RECT clip{};
    TQGetClipRect(&clip);
    // An empty clip rectangle is taken as no clipping at all, so that every visible row is drawn.
    const bool clipped = clip.right > clip.left && clip.bottom > clip.top;
    for (int32_t i = fFirst; i < fCount; ++i) {
        CBox* row = fChildren[i];
        if ((row->GetAttrs() & kBoxHidden) != 0) continue;
        const RECT& b = row->GetFullBounds();
        if (clipped && b.bottom < clip.top) continue;
        // Rows run downwards, so once one starts below the clip the rest need no test; a row above
        // it is merely skipped.
        if (clipped && (b.top > clip.bottom || b.left > clip.right)) break;
        if (b.bottom > c.bottom) break;
        row->Draw(flags);
    }
    // Drawn last, over the fill, and left out on paper, where it would serve no purpose.
    if (!gPrinting && Scrolls())
        DrawScrollBar(0, LastFirst(), fFirst, &c, fUpPressed, fDownPressed, fTrackBrush);
}

int32_t CFixedList::ScrollStep(tScrollPart part) const {
    const int32_t v = VisibleRows();
    // A page is one row less than fits, so one row stays in view as a landmark. With 20 rows, 7
    // visible and first row 5, page down gives 11; the next gives 17, clamped to 13. The minimum
    // of 1 keeps paging moving in a very short list.
    const int32_t page = v > 1 ? v - 1 : 1;
    int32_t f = fFirst;
    switch (part) {
        case kScrollPartUp: f -= 1; break;
        case kScrollPartDown: f += 1; break;
        case kScrollPartPageUp: f -= page; break;
        case kScrollPartPageDown: f += page; break;
        default: break;
    }
    return std::clamp(f, 0, LastFirst());
}

void CFixedList::ScrollTo(int32_t first) {
    first = std::clamp(first, 0, LastFirst());
    if (first == fFirst) return;
    // Layout starts at the smaller of the old and new first rows: going from 3 to 5 must also hide
    // rows 3 and 4.
    const int32_t from = std::min(first, fFirst);
    fFirst = first;
    ReIndex(from);
}

// Holds control until the mouse button is released, polling the pointer and scrolling as it goes.
// The part pressed first stays the active one throughout, wherever the pointer wanders.
void CFixedList::TrackScrollBar(tScrollPart first) {
    CPane* pane = GetPane();
    if (pane == nullptr) return;
    const RECT& c = ListArea();
    long next = TQTickCount();
    long gap = 0;
    bool firstPass = true;
    // The first pass runs even if the button is already up, so a very quick click still scrolls
    // once.
    while (firstPass || TQButton()) {
        TQPoint now{};
        pane->GetMousePos(&now);
        const int32_t oldFirst = fFirst;
        const int oldUp = fUpPressed;
        const int oldDown = fDownPressed;
        int32_t target = fFirst;
        if (first == kScrollPartThumb) {
            // The thumb follows the pointer directly, without any repeat delay; the result can lie
            // outside the range and is clamped below.
            target = PointToThumb(now, 0, LastFirst(), &c);
        } else {
            // The hit test is repeated with the current first row. Paging therefore stops when the
            // thumb reaches the pointer, and an arrow pops up and pauses while the pointer is off
            // it.
            const bool onPart = HitTest(now, 0, LastFirst(), fFirst, &c) == first;
            fUpPressed = first == kScrollPartUp && onPart;
            fDownPressed = first == kScrollPartDown && onPart;
            const long ticks = TQTickCount();
            if (onPart && ticks - next >= 0) {
                target = ScrollStep(first);
                // The first step happens at once, the second after 30 ticks, and later ones every
                // 4.
                gap = firstPass ? kScrollFirstRepeatTicks : kScrollRepeatTicks;
                next = ticks + gap;
            }
        }
        firstPass = false;
        target = std::clamp(target, 0, LastFirst());
        if (target != oldFirst) {
            fFirst = target;
            ReIndex(std::min(oldFirst, target));
        }
        if (target != oldFirst || fUpPressed != oldUp || fDownPressed != oldDown) {
            Redraw();
            // The loop does not return to the event queue, so the change has to be painted now to
            // be seen.
            pane->Update();
        }
        if (!TQButton()) break;
    }
    // The button was released over an arrow, which must be drawn raised again.
    if (fUpPressed || fDownPressed) {
        fUpPressed = 0;
        fDownPressed = 0;
        Redraw();
        pane->Update();
    }
}

// The scroll bar gets the click first. Any other click that reaches the list itself goes to the
// last row, which takes the focus and, in a selectable list without Shift or Control, becomes the
// only selected row.
void CFixedList::Click(TQPoint where) {
    if (gEvent.rightButton || fVOffset < 1) return;
    CPane* pane = GetPane();
    if (pane == nullptr) return;
    if (Scrolls()) {
        const tScrollPart part = HitTest(where, 0, LastFirst(), fFirst, &ListArea());
        if (part != kScrollPartNone) {
            TrackScrollBar(part);
            return;
        }
    }
    const int32_t v = VisibleRows();
    if (fCount == 0 || v < 1) return;
    CBox* last = fChildren[fCount - 1];
    if (CForm* form = GetForm()) form->ChangeFocus(last, kActionFocusByProgram);
    if ((fAttributes & kBoxSelectable) != 0 && !gEvent.shift && !gEvent.control && !gEvent.rightButton) {
        for (int32_t i = 0; i < fCount; ++i) fChildren[i]->SetSelect(0);
        last->SetSelect(1);
    }
}

// Keeps the Shift range. A plain click, or an anchor that no longer names a row, starts a new
// range at this row. The anchor then stays put while later Shift clicks move only the other end.
void CFixedList::ChildClick(CBox* row) {
    const int32_t at = IndexOf(row);
    if (at < 0) return;
    if (!gEvent.shift || fAnchor < 0 || fAnchor >= fCount) {
        fAnchor = at;
        fRangeEnd = at;
        return;
    }
    const int32_t lo = std::min(fAnchor, at);
    const int32_t hi = std::max(fAnchor, at);
    // Only the rows strictly between the ends are selected here; the end rows themselves are not
    // touched.
    for (int32_t i = lo + 1; i < hi; ++i) {
        CBox* r = fChildren[i];
        if ((r->GetAttrs() & kBoxSelectable) != 0) r->SetSelect(1);
    }
    // Rows of the previous range that the new one leaves out are deselected. With anchor 2, a
    // Shift click on 6 selects 3 to 5; a following one on 4 deselects 5 and 6.
    if (fRangeEnd >= 0) {
        const int32_t plo = std::min(fAnchor, fRangeEnd);
        const int32_t phi = std::min(std::max(fAnchor, fRangeEnd), fCount - 1);
        for (int32_t i = plo; i <= phi; ++i)
            if (i < lo || i > hi) fChildren[i]->SetSelect(0);
    }
    fRangeEnd = at;
}

// The second press acts as another single click, so rapid clicks on a scroll arrow each count.
int CFixedList::DblClick(TQPoint where) {
    if (where.x <= fAbsBounds.right) Click(where);
    return 1;
}

void CFixedList::CallActionHook(int16_t action, TQPoint where, int16_t character, int16_t key, CForm* form) {
    // Points over the scroll bar are swallowed, so that scrolling does not run the list's action
    // hook.
    if (Scrolls()) {
        const RECT& b = fAbsBounds;
        if (where.x >= b.right - kListScrollBarWidth && where.x <= b.right && where.y >= b.top && where.y <= b.bottom)
            return;
    }
    CGroup::CallActionHook(action, where, character, key, form);
}

long CFixedList::DoCommand(long command) {
    if (command == kCmdSelectAll || command == kCmdDeselectAll) {
        const bool select = command == kCmdSelectAll;
        for (int32_t i = 0; i < fCount; ++i) {
            CBox* row = fChildren[i];
            // The bit is changed directly and the whole list repainted once at the end, instead of
            // going through SetSelect for each row.
            row->SetAttrs(select ? row->GetAttrs() | kBoxSelected : row->GetAttrs() & ~kBoxSelected);
        }
        Redraw();
        return 1;
    }
    return CGroup::DoCommand(command);
}

void CFixedList::UpdateMenus() {
    if (gMenuBar != nullptr && fCount > 0) gMenuBar->EnableCmd(kCmdSelectAll);
    CGroup::UpdateMenus();
}

CBox* CFixedList::NewChild() {
    CBox* row = CGroup::NewChild();
    if (row != nullptr && (fAttributes & kBoxOwnColours) != 0) {
        row->SetProperty(kBoxPropForeClr, &fForeColour, 4, kPropInt32);
        row->SetProperty(kBoxPropBackClr, &fBackColour, 4, kPropInt32);
    }
    return row;
}

CBox* CFixedList::TabNextField(CBox* row, int backward, int*, int16_t) {
    CBox* next = GetNext(row, backward);
    // The next row may be scrolled out and hidden, so it is brought into view before it is handed
    // back.
    if (next != nullptr) ScrollThisChildIntoView(next);
    return next;
}

// Rows are numbered straight after the list's own tab position. With position 10 and 5 rows they
// take 11 to 15, and index -1 gives 16, the number after the last row.
int16_t CFixedList::SortTabsByPos(CBox*, int32_t index, int32_t* count) {
    if (count != nullptr) *count = fCount;
    if (index == -1) index = fCount;
    return static_cast<int16_t>(fTabPos + index + 1);
}

// Rows carry ID 0 after a template load, so a row is identified by the list's ID together with its
// index.
void CFixedList::GetFldIdAndSubFld(const CBox* box, int16_t* id, int16_t* subIndex) const {
    if (id != nullptr) *id = fID;
    if (subIndex != nullptr) *subIndex = static_cast<int16_t>(IndexOf(box));
}

// Takes ownership of the row, which may already be disposed of on return. Layout work is then
// limited to what the new row can have changed.
void CFixedList::InsertChild(CBox* row, int32_t index, int grow) {
    if (row == nullptr) return;
    const int32_t before = fCount;
    // Negative indexes count back from the end: with 5 rows, -1 appends at 5 and -2 inserts at 4.
    // An index past the end is cut back to an append further down.
    const int32_t at = index < 0 ? std::max(before + 1 + index, 0) : index;
    if (at > kMaxListRows) {
        row->Dispose();  // past the last row a list may have; the list owns what it is given
        return;
    }
    if (fVOffset == 0) fVOffset = kDefaultVOffset;
    CGroup::InsertChild(row, std::min(at, before), grow);
    // Either the group did not take the row, or a form is being built and the layout is left for
    // later.
    if (fCount == before || gBuildingForm) return;
    const int32_t index2 = std::min(at, before);
    const int32_t v = VisibleRows();
    if (before == v) {
        // The list has just begun to scroll: every row gets narrower.
        ReIndex(fFirst);
        Redraw();
    } else if (index2 < fFirst + v) {
        // The new row lies among (or above) the visible rows: those below it move down.
        ReIndex(std::min(index2, fFirst));
        Redraw();
    } else {
        // The new row lies below the visible ones, so none of them moves. Only the scroll bar's
        // thumb is affected, and only a strip at the right edge is invalidated.
        PlaceBox(row, RECT{});
        row->SetAttrs(row->GetAttrs() | kBoxHidden);
        CPane* pane = GetPane();
        if (pane != nullptr && pane->IsVisible() && !MeOrAnyParentHidden()) {
            RECT strip = ListArea();
            strip.left = strip.right - kStripWidth;
            pane->InvalRect(&strip);
        }
    }
}

void CFixedList::DeleteChild(CBox* row) {
    // The index has to be taken now, as the row can no longer be looked up once the group has
    // deleted it.
    const int32_t at = IndexOf(row);
    if (at < 0) return;
    CGroup::DeleteChild(row);
    if (fAnchor >= fCount) fAnchor = -1;
    if (fRangeEnd >= fCount) fRangeEnd = -1;
    const int32_t v = VisibleRows();
    // One row has gone, so one step back is enough to avoid a gap at the bottom. With 7 visible,
    // first row 3 and 10 rows cut to 9, the first row becomes 2.
    if (fFirst > 0 && fFirst + v - 1 > fCount - 1) --fFirst;
    // The list has just stopped scrolling, so every row widens into the space of the scroll bar.
    if (v == fCount) {
        ReIndex(0);
    } else if (at >= fFirst + v) {
        return;
    } else {
        ReIndex(std::min(at, fFirst));
    }
    Redraw();
}

// Adds and removes rows through CGroup directly, bypassing the list's own InsertChild and
// DeleteChild, so that layout and repaint happen once at the end and not for each row.
void CFixedList::SetListCount(int32_t count) {
    count = std::clamp(count, 0, kMaxListRows);
    while (fCount < count) {
        CBox* row = NewChild();
        if (row == nullptr) break;
        const int32_t before = fCount;
        CGroup::InsertChild(row, -1, 0);
        // A row the group did not accept leaves the count unchanged, and the loop would otherwise
        // never end.
        if (fCount == before) break;
    }
    if (fCount > count) {
        CForm* form = GetForm();
        if (form != nullptr) {
            // The focus may be on a box nested inside a row, so the walk goes up to the direct
            // child of this list. If that row is about to be cut, the focus is dropped before the
            // row is deleted.
            for (CBox* f = form->GetFocus(); f != nullptr; f = f->GetOwner()) {
                if (f->GetOwner() != this) continue;
                if (IndexOf(f) >= count) form->ChangeFocus(nullptr, kActionFocusByProgram);
                break;
            }
        }
        while (fCount > count) CGroup::DeleteChild(fChildren[fCount - 1]);
        if (fAnchor >= fCount) fAnchor = -1;
        if (fRangeEnd >= fCount) fRangeEnd = -1;
        const int32_t v = VisibleRows();
        // Cutting 20 rows to 8 with 7 visible and first row 10 gives 1. When fewer rows remain
        // than fit, the difference is negative and becomes 0.
        if (fFirst + v > count) fFirst = count - v;
        if (fFirst < 0) fFirst = 0;
    }
    ReIndex(0);
    Redraw();
}

int CFixedList::ScrollThisChildIntoView(const CBox* row) {
    const int32_t at = IndexOf(row);
    return at >= 0 ? ScrollThisChildIntoView(at) : 0;
}

// Scrolls no further than needed and returns 0 if the row was already visible. Negative indexes
// count from the end, -1 being the last row.
int CFixedList::ScrollThisChildIntoView(int32_t index) {
    if (fCount == 0 || fVOffset <= 0) return 0;
    const int32_t v = VisibleRows();
    if (index < 0) index = std::max(0, fCount + index);
    if (index >= fCount) index = std::max(0, fCount - v);
    if (index < fFirst) {
        fFirst = index;
        ReIndex(index);
    } else if (index < fFirst + v) {
        return 0;
    } else {
        const int32_t old = fFirst;
        // Puts the row at the bottom of the view: index 12 with 7 visible makes 6 the first row.
        // Layout starts at the old first row so that those leaving at the top are hidden.
        fFirst = index - v + 1;
        ReIndex(old);
    }
    Redraw();
    return 1;
}

// ---------------------------------------------------------------------------
// CAlwaysOpenCombo

CAlwaysOpenCombo::~CAlwaysOpenCombo() {
    if (fEdit != nullptr) {
        // The edit box belongs to the combo but is not one of its rows, and Draw gives it the
        // combo's own owner. That link is cut before disposal.
        fEdit->SetOwner(nullptr);
        fEdit->Dispose();
    }
}

const tPropListItem* CAlwaysOpenCombo::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CAlwaysOpenCombo", kPropCString, 0, 0, kClassID},
        QV_FIXED_LIST_ROWS(CAlwaysOpenCombo)
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CAlwaysOpenCombo::IsA(int32_t classId) const { return classId == kClassID || CFixedList::IsA(classId); }

int32_t CAlwaysOpenCombo::PropertiesAllIn(CPropertyRoot* parent, int32_t reason) {
    return CFixedList::PropertiesAllIn(parent, reason);
}

// Splits the bounds into edit box and list. From 100 to 200 the edit box gets 100 to 118 and the
// list the rest; a combo less than 18 high is all edit box, with an empty list part.
void CAlwaysOpenCombo::CalcAreas() {
    CFixedList::CalcAreas();
    const int64_t editBottom = std::min<int64_t>(int64_t{fBounds.top} + kEditHeight, fBounds.bottom);
    const RECT edit{fBounds.left, fBounds.top, fBounds.right, ClampCoord(editBottom)};
    fListPart = RECT{fBounds.left, edit.bottom, fBounds.right, fBounds.bottom};
    if (fEdit == nullptr) {
        // While the template is still being read no edit box is made; a later call creates it
        // once, and calls after that only move it.
        if (!fInitialised && !fAllIn) return;
        fEdit = static_cast<CStringField*>(NewBoxByClass(CStringField::kClassID));
        if (fEdit == nullptr) return;
        fEdit->IBox(kBoxEditable, fID, &edit);
    } else {
        fEdit->SetBounds(&edit);
    }
}

void CAlwaysOpenCombo::Draw(int flags) {
    if (fEdit != nullptr) {
        fEdit->SetOwner(fOwner);
        fEdit->CalcAreas();
        fEdit->Draw(flags);
    }
    const RECT saved = fBounds;
    const RECT savedAbs = fAbsBounds;
    const RECT savedContents = fContents;
    // The list code measures fBounds, so it is given the list part while drawing. CalcAreas is
    // called as CFixedList's version on purpose: the combo's own would split off a second edit
    // strip from the list part.
    fBounds = fListPart;
    CFixedList::CalcAreas();
    CFixedList::Draw(flags);
    fBounds = saved;
    CFixedList::CalcAreas();
    // Written back last, because the CalcAreas call just before has overwritten both.
    fAbsBounds = savedAbs;
    fContents = savedContents;
}

void CAlwaysOpenCombo::Click(TQPoint where) {
    // The list part is in the owner's coordinates while the click is absolute, so the owner's
    // origin is added. With the owner at top 20, a list part from 118 to 200 is tested as 138 to
    // 220.
    RECT list = fListPart;
    if (fOwner != nullptr) {
        RECT abs{};
        fOwner->CalcAbsBounds(&abs);
        list.left += abs.left;
        list.right += abs.left;
        list.top += abs.top;
        list.bottom += abs.top;
    }
    if (!Contains(list, where)) return;
    CFixedList::Click(where);
    if (fEdit == nullptr) return;
    char text[256];
    const int32_t length = GetText(text, sizeof text);
    fEdit->SetText(text, std::max(length, 0));
}
