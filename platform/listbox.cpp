// The list box control: its items, selection, layout, painting, mouse and keys.
#include "platform/listbox.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/asciitext.h"
#include "platform/scrollbar.h"
#include "platform/wingdi.h"

namespace {

// In a list without strings `data` is the item itself and `text` stays empty; otherwise `data` is
// an extra value set by LB_SETITEMDATA.
struct Item {
    std::string text;
    ULONG_PTR data = 0;
    int height = 0;  // variable-height lists only
    bool selected = false;
};

// The state of one control, allocated in WM_NCCREATE, reached through the window's extra bytes and
// deleted in WM_NCDESTROY. A single selection is held twice, in `current` and in that item's
// `selected` flag, so it must be changed through SetCurrent. In an empty list top, caret and
// anchor are 0.
struct ListBox {
    HWND hwnd = nullptr;
    std::vector<Item> items;
    int top = 0;      // first item shown
    int caret = 0;    // the item with the focus rectangle
    int anchor = 0;   // where an extended range starts
    int current = -1; // the selected item of a single-selection list
    HFONT font = nullptr;
    int itemHeight = 16;
    // 0 means not set; ColumnWidth then uses 64.
    int columnWidth = 0;
    // While false, the helpers neither invalidate nor touch the scroll bar; WM_SETREDRAW catches
    // up on both when it turns true again.
    bool redraw = true;
    bool hasFocus = false;
    // True from a press on an item until the button is released or the capture is lost.
    bool tracking = false;
    // An extended range being dragged out: whether it selects or deselects.
    bool dragSelects = true;
    // The range and position last given to the scroll bar, so that equal values are not set again.
    // Neither value is ever negative when computed, so -2 forces the next update to set both.
    int barMax = -2;
    int barPos = -2;
    // The scroll bars the list was made with: a bar hides while its range is
    // empty and shows again when the items need it.
    bool vertical = false;
    bool horizontal = false;
};

// Null before WM_NCCREATE has stored the pointer and again once WM_NCDESTROY has cleared it.
ListBox* Of(HWND hwnd) { return reinterpret_cast<ListBox*>(GetWindowLongPtrA(hwnd, 0)); }

DWORD StyleOf(const ListBox& l) { return static_cast<DWORD>(GetWindowLongA(l.hwnd, GWL_STYLE)); }
bool OwnerDrawn(const ListBox& l) { return (StyleOf(l) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
// A multi-column list uses one height for all items even with LBS_OWNERDRAWVARIABLE, which lets
// its layout divide by itemHeight.
bool Variable(const ListBox& l) { return (StyleOf(l) & LBS_OWNERDRAWVARIABLE) && !(StyleOf(l) & LBS_MULTICOLUMN); }
// Decides how lParam of an added item is read: as a pointer to text or as the bare value.
bool HasStrings(const ListBox& l) { return !OwnerDrawn(l) || (StyleOf(l) & LBS_HASSTRINGS); }
bool Extended(const ListBox& l) { return (StyleOf(l) & LBS_EXTENDEDSEL) != 0; }
// True for extended lists too, so code that treats the two kinds differently has to ask Extended
// as well.
bool Multiple(const ListBox& l) { return (StyleOf(l) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
bool MultiColumn(const ListBox& l) { return (StyleOf(l) & LBS_MULTICOLUMN) != 0; }
bool NoSel(const ListBox& l) { return (StyleOf(l) & LBS_NOSEL) != 0; }
int Count(const ListBox& l) { return static_cast<int>(l.items.size()); }
bool Valid(const ListBox& l, int i) { return i >= 0 && i < Count(l); }

// The parent's handler runs before this returns and may change or destroy the list. Callers
// therefore notify as their last step and do not use the list afterwards.
void Notify(ListBox& l, WORD code) {
    if (!(StyleOf(l) & LBS_NOTIFY)) return;
    HWND parent = GetParent(l.hwnd);
    if (!parent) return;
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(l.hwnd)), code),
                 reinterpret_cast<LPARAM>(l.hwnd));
}

// Case-blind comparison of the first n bytes (n = prefix length) or of whole texts.
bool StartsWith(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (QvAsciiUpper(text[i]) != QvAsciiUpper(prefix[i])) return false;
    return true;
}

bool SameText(const std::string& text, const char* other) {
    return text.size() == std::strlen(other) && StartsWith(text, other);
}

// Negative, zero or positive like strcmp, but blind to ASCII case. If one text begins the other,
// the shorter sorts first: "ab" against "ABC" gives 2 - 3 = -1.
int CompareText(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int d = QvAsciiUpper(a[i]) - QvAsciiUpper(b[i]);
        if (d != 0) return d;
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------
RECT Client(const ListBox& l) {
    RECT r{};
    GetClientRect(l.hwnd, &r);
    return r;
}

// At least 1, so that loops adding up heights make progress. An index outside the list gets the
// common height, which gives LB_GETITEMRECT a result for item 0 of an empty list.
int HeightOf(const ListBox& l, int i) {
    if (Variable(l) && Valid(l, i)) return std::max(1, l.items[static_cast<size_t>(i)].height);
    return std::max(1, l.itemHeight);
}

// Counts whole rows only, but at least one, since callers divide by the result.
int RowsPerColumn(const ListBox& l) { return std::max(1, static_cast<int>(Client(l).bottom) / std::max(1, l.itemHeight)); }

int ColumnWidth(const ListBox& l) { return l.columnWidth > 0 ? l.columnWidth : 64; }

// Items that fit the client area from the top item (at least one).
int VisibleCount(const ListBox& l) {
    const RECT c = Client(l);
    if (MultiColumn(l)) return RowsPerColumn(l) * std::max(1, static_cast<int>(c.right) / ColumnWidth(l));
    if (!Variable(l)) return std::max(1, static_cast<int>(c.bottom) / std::max(1, l.itemHeight));
    int y = 0, n = 0;
    for (int i = l.top; i < Count(l); ++i) {
        y += HeightOf(l, i);
        // Only items that fit completely count: with heights 20, 30 and 40 in a client height of
        // 60 the sums are 20, 50 and 90, so the result is 2.
        if (y > c.bottom) break;
        ++n;
    }
    return std::max(1, n);
}

// The rectangle of item i relative to the top item (which may lie outside).
RECT ItemRect(const ListBox& l, int i) {
    const RECT c = Client(l);
    if (MultiColumn(l)) {
        const int rows = RowsPerColumn(l);
        const int rel = i - l.top;
        // Rounds down for items before the top one too, where plain division would round towards
        // zero. With 5 rows and rel = -1, col is -((1 + 4) / 5) = -1 and row is -1 + 5 = 4: the
        // last row of the column to the left.
        const int col = rel >= 0 ? rel / rows : -((-rel + rows - 1) / rows);
        const int row = rel - col * rows;
        const int w = ColumnWidth(l);
        return RECT{col * w, row * l.itemHeight, (col + 1) * w, (row + 1) * l.itemHeight};
    }
    int y = 0;
    if (Variable(l)) {
        // Heights differ, so they are added from the top item down to i, or subtracted going up
        // when i lies above the top.
        if (i >= l.top)
            for (int k = l.top; k < i; ++k) y += HeightOf(l, k);
        else
            for (int k = i; k < l.top; ++k) y -= HeightOf(l, k);
    } else {
        y = (i - l.top) * l.itemHeight;
    }
    return RECT{0, y, c.right, y + HeightOf(l, i)};
}

// The item at a client point, or the nearest one (*outside set) beyond the items.
int ItemAt(const ListBox& l, int x, int y, bool* outside) {
    *outside = false;
    if (Count(l) == 0) {
        *outside = true;
        return 0;
    }
    const RECT c = Client(l);
    int index;
    if (MultiColumn(l)) {
        const int rows = RowsPerColumn(l);
        const int col = std::max(0, x) / ColumnWidth(l);
        // A point above, or in the strip below the last whole row, counts as the nearest row of
        // its column.
        const int row = std::clamp(y / std::max(1, l.itemHeight), 0, rows - 1);
        index = l.top + col * rows + row;
        if (x < 0 || y < 0 || y >= c.bottom) *outside = true;
    } else if (y < 0) {
        // Above the client area the item just before the top one is meant; with top = 0 this is
        // -1, which the check near the end turns into 0.
        index = l.top - 1;
        *outside = true;
    } else {
        // Walks down from the top item until y falls inside one. With top = 2, heights of 16 and y
        // = 40, items 2 and 3 end at 16 and 32, so the answer is 4.
        index = l.top;
        int at = 0;
        while (index < Count(l)) {
            const int h = HeightOf(l, index);
            if (y < at + h) break;
            at += h;
            ++index;
        }
        if (y >= c.bottom) *outside = true;
    }
    if (index >= Count(l)) {
        *outside = true;
        index = Count(l) - 1;
    }
    if (index < 0) index = 0;
    if (x < 0 || x >= c.right) *outside = true;
    return index;
}

void UpdateScrollBar(ListBox& l) {
    if (!l.redraw) return;
    const DWORD style = StyleOf(l);
    const int bar = MultiColumn(l) ? SB_HORZ : SB_VERT;
    // A list made without the bar its layout scrolls with does not get one later.
    if (!(bar == SB_HORZ ? l.horizontal : l.vertical)) return;
    int max;
    if (MultiColumn(l)) {
        const int rows = RowsPerColumn(l);
        // Rounds up, so a partly filled column counts: 11 items in 5 rows make (11 + 4) / 5 = 3
        // columns.
        const int columns = (Count(l) + rows - 1) / rows;
        const int shown = std::max(1, static_cast<int>(Client(l).right) / ColumnWidth(l));
        max = columns > shown ? columns - 1 : 0;
    } else {
        // The bar stays while the list is scrolled, even if everything from the top item on fits,
        // since there are still items above to go back to.
        max = Count(l) > VisibleCount(l) || l.top > 0 ? Count(l) - 1 : 0;
    }
    // A range of at least 0 to 1 is not empty, which keeps the bar from hiding.
    if (style & LBS_DISABLENOSCROLL) max = std::max(max, 1);
    const int pos = MultiColumn(l) ? l.top / RowsPerColumn(l) : l.top;
    // The range goes first, so that the position below is set against the new range.
    if (max != l.barMax) {
        l.barMax = max;
        SetScrollRange(l.hwnd, bar, 0, max, TRUE);
    }
    if (pos != l.barPos) {
        l.barPos = pos;
        SetScrollPos(l.hwnd, bar, pos, TRUE);
    }
}

void Invalidate(ListBox& l) {
    if (l.redraw) InvalidateRect(l.hwnd, nullptr, TRUE);
}

void InvalidateItem(ListBox& l, int i) {
    if (!l.redraw || !Valid(l, i)) return;
    RECT r = ItemRect(l, i);
    InvalidateRect(l.hwnd, &r, TRUE);
}

// The largest top index that still fills the list.
int MaxTop(const ListBox& l) {
    if (MultiColumn(l)) {
        const int rows = RowsPerColumn(l);
        const int shown = std::max(1, static_cast<int>(Client(l).right) / ColumnWidth(l));
        const int columns = (Count(l) + rows - 1) / rows;
        // 12 items in 5 rows make 3 columns; with 2 of them shown the result is (3 - 2) * 5 = 5,
        // the first item of the second column.
        return std::max(0, columns - shown) * rows;
    }
    const int h = Client(l).bottom;
    // Counts back from the end while whole items fit: ten items of height 16 in a client height of
    // 50 leave room for three (48), so the result is 7.
    int y = 0, i = Count(l);
    while (i > 0 && y + HeightOf(l, i - 1) <= h) y += HeightOf(l, --i);
    // If not even the last item fits, i is still Count; the cap makes the last item the top one.
    // An empty list gives 0.
    return std::min(std::max(0, i), std::max(0, Count(l) - 1));
}

void SetTop(ListBox& l, int top) {
    top = std::clamp(top, 0, MaxTop(l));
    // Goes back to the first item of a column: 7 with 5 rows becomes 5.
    if (MultiColumn(l)) top -= top % RowsPerColumn(l);
    // Compared after the clamping, so that scrolling on at either end causes no repaint.
    if (top == l.top) return;
    l.top = top;
    Invalidate(l);
    UpdateScrollBar(l);
}

// Scrolls no further than needed to bring item i into view, and not at all when it is already
// fully shown.
void ShowItem(ListBox& l, int i) {
    if (!Valid(l, i)) return;
    if (MultiColumn(l)) {
        const int rows = RowsPerColumn(l);
        const int shownColumns = std::max(1, static_cast<int>(Client(l).right) / ColumnWidth(l));
        // An item left of the view makes its column the first one, an item to the right makes it
        // the last one shown: with 2 columns shown, column 3 gives 3 - 2 + 1 = 2 as the new first
        // column.
        const int col = i / rows, topCol = l.top / rows;
        if (col < topCol) SetTop(l, col * rows);
        else if (col >= topCol + shownColumns) SetTop(l, (col - shownColumns + 1) * rows);
        return;
    }
    if (i < l.top) {
        SetTop(l, i);
        return;
    }
    const int h = Client(l).bottom;
    int top = l.top;
    // Where the bottom of item i would be if item t were the top one.
    auto bottomOf = [&](int t) {
        int y = 0;
        for (int k = t; k <= i; ++k) y += HeightOf(l, k);
        return y;
    };
    while (top < i && bottomOf(top) > h) ++top;
    // The search stops at i itself at the latest, so an item taller than the client area is shown
    // from its upper edge.
    SetTop(l, top);
}

// ---------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------
void SetCaret(ListBox& l, int i) {
    // Moves only the focus rectangle, not the selection; both the old and the new item need
    // repainting for it.
    if (!Valid(l, i) || i == l.caret) return;
    InvalidateItem(l, l.caret);
    l.caret = i;
    InvalidateItem(l, l.caret);
}

// Returns whether the flag really changed. The callers for mouse and keys combine these results to
// send LBN_SELCHANGE only after a change.
bool SelectOne(ListBox& l, int i, bool on) {
    if (!Valid(l, i)) return false;
    Item& it = l.items[static_cast<size_t>(i)];
    if (it.selected == on) return false;
    it.selected = on;
    InvalidateItem(l, i);
    return true;
}

// Single selection: i becomes the selected item (-1: none).
bool SetCurrent(ListBox& l, int i) {
    if (i == l.current) return false;
    // The old item is cleared before `current` moves on, because afterwards nothing would tell
    // which flag to clear.
    if (Valid(l, l.current)) SelectOne(l, l.current, false);
    l.current = Valid(l, i) ? i : -1;
    if (l.current >= 0) SelectOne(l, l.current, true);
    return true;
}

// Item `except` is passed over rather than cleared and set again, which would repaint it and count
// as a change.
bool ClearAll(ListBox& l, int except = -1) {
    bool changed = false;
    for (int i = 0; i < Count(l); ++i)
        if (i != except) changed |= SelectOne(l, i, false);
    return changed;
}

bool SelectRange(ListBox& l, int a, int b, bool on) {
    if (a > b) std::swap(a, b);
    bool changed = false;
    // The ends may lie outside the list and are cut to it. For an empty list the upper end is -1
    // and the loop does not run.
    for (int i = std::max(a, 0); i <= std::min(b, Count(l) - 1); ++i) changed |= SelectOne(l, i, on);
    return changed;
}

// Selects as a plain click or key move does: the item alone.
bool SelectAlone(ListBox& l, int i) {
    if (!Multiple(l)) return SetCurrent(l, i);
    // Clicking the only selected item thus changes nothing, and no notification follows.
    bool changed = ClearAll(l, i);
    changed |= SelectOne(l, i, true);
    return changed;
}

// ---------------------------------------------------------------------------
// Items
// ---------------------------------------------------------------------------
void Measure(ListBox& l, int i) {
    // Asks the parent for a height: the common one when i is -1, the item's own one in a
    // variable-height list.
    if (!OwnerDrawn(l)) return;
    MEASUREITEMSTRUCT mi{};
    mi.CtlType = ODT_LISTBOX;
    mi.CtlID = static_cast<UINT>(GetDlgCtrlID(l.hwnd));
    mi.itemID = static_cast<UINT>(std::max(i, 0));
    // The present height goes out as the default, so it stays when the parent does not fill one
    // in.
    mi.itemHeight = static_cast<UINT>(l.itemHeight);
    mi.itemWidth = static_cast<UINT>(Client(l).right);
    if (Valid(l, i)) mi.itemData = l.items[static_cast<size_t>(i)].data;
    if (HWND parent = GetParent(l.hwnd)) SendMessageA(parent, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
    const int h = std::clamp(static_cast<int>(mi.itemHeight), 1, 255);
    if (Variable(l) && Valid(l, i))
        l.items[static_cast<size_t>(i)].height = h;
    else if (i < 0)
        l.itemHeight = h;
}

LRESULT Insert(ListBox& l, int index, LPARAM lParam, bool sorted) {
    Item item;
    if (HasStrings(l)) {
        const char* text = reinterpret_cast<const char*>(lParam);
        item.text = text ? text : "";
    } else {
        item.data = static_cast<ULONG_PTR>(lParam);
    }
    if (index == -1) index = Count(l);
    if (sorted && HasStrings(l)) {
        // Sorting replaces the given index. The search passes items that compare equal, so the new
        // item goes behind them and equal texts keep the order they were added in.
        index = 0;
        while (index < Count(l) && CompareText(l.items[static_cast<size_t>(index)].text, item.text) <= 0) ++index;
    }
    if (index < 0 || index > Count(l)) return LB_ERR;
    l.items.insert(l.items.begin() + index, std::move(item));
    // Indices at or behind the new item move up by one to keep naming the same items. With the
    // selection at 2, an insertion at 0 makes it 3.
    if (l.current >= index) ++l.current;
    // The count already includes the new item. The first item of an empty list must leave the
    // caret at 0, as index 1 would name no item.
    if (l.caret >= index && Count(l) > 1) ++l.caret;
    if (l.anchor >= index && Count(l) > 1) ++l.anchor;
    if (Variable(l)) {
        l.items[static_cast<size_t>(index)].height = l.itemHeight;
        // Has to come after the insertion, because Measure reads the item's data from the list and
        // stores the height there.
        Measure(l, index);
    }
    Invalidate(l);
    UpdateScrollBar(l);
    return index;
}

LRESULT Delete(ListBox& l, int index) {
    if (!Valid(l, index)) return LB_ERR;
    l.items.erase(l.items.begin() + index);
    // Deleting the selected item leaves nothing selected rather than moving the selection to a
    // neighbour.
    if (l.current == index) l.current = -1;
    else if (l.current > index) --l.current;
    // The caret follows its item: at 4, deleting item 1 makes it 3. If the caret's own item goes,
    // it stays on the one that moves up, or steps back when that was the last.
    if (l.caret > index || l.caret >= Count(l)) l.caret = std::max(0, l.caret - 1);
    if (l.anchor > index || l.anchor >= Count(l)) l.anchor = std::max(0, l.anchor - 1);
    // The shorter list may no longer fill the client area from the old top item.
    l.top = std::clamp(l.top, 0, MaxTop(l));
    Invalidate(l);
    UpdateScrollBar(l);
    return Count(l);
}

// Deletes from the end, so that no remaining items have to be shifted.
void Reset(ListBox& l) {
    while (!l.items.empty()) Delete(l, Count(l) - 1);
    l.top = l.caret = l.anchor = 0;
    l.current = -1;
    Invalidate(l);
    UpdateScrollBar(l);
}

int FindString(const ListBox& l, int start, const char* text, bool exact) {
    if (!text || Count(l) == 0) return LB_ERR;
    const int n = Count(l);
    // The search starts behind `start` and wraps round, so `start` itself is tested last: with 5
    // items and start = 3 the order is 4, 0, 1, 2, 3. A start of -1 or one outside the list begins
    // at 0.
    const int first = (start < -1 || start >= n) ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        const int i = (first + k) % n;
        const Item& it = l.items[static_cast<size_t>(i)];
        // Without strings the `text` argument is not a pointer to read but the value to compare
        // with the items' data.
        if (HasStrings(l)) {
            if (exact ? SameText(it.text, text) : StartsWith(it.text, text)) return i;
        } else if (it.data == reinterpret_cast<ULONG_PTR>(text)) {
            return i;
        }
    }
    return LB_ERR;
}

// ---------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------
void LoadMetrics(ListBox& l) {
    // Such a list takes nothing from the font, as its heights do not come from text.
    if (OwnerDrawn(l) && !(StyleOf(l) & LBS_HASSTRINGS) && l.itemHeight > 0 && l.font == nullptr) return;
    HDC dc = GetDC(l.hwnd);
    HGDIOBJ old = SelectObject(dc, l.font ? l.font : GetStockObject(SYSTEM_FONT));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(l.hwnd, dc);
    // Fixed owner-drawn and variable-height lists keep the heights from WM_MEASUREITEM or
    // LB_SETITEMHEIGHT; elsewhere the font sets the row height.
    if (!(StyleOf(l) & LBS_OWNERDRAWFIXED) && !Variable(l)) l.itemHeight = std::max<int>(1, tm.tmHeight);
}

void Paint(ListBox& l) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(l.hwnd, &ps);
    if (!dc) return;
    const RECT client = Client(l);
    HBRUSH brush = nullptr;
    if (HWND parent = GetParent(l.hwnd))
        brush = reinterpret_cast<HBRUSH>(SendMessageA(parent, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc),
                                                      reinterpret_cast<LPARAM>(l.hwnd)));
    if (!brush) brush = GetSysColorBrush(COLOR_WINDOW);
    // The whole client area is filled here because WM_ERASEBKGND is answered without drawing.
    FillRect(dc, &client, brush);
    HGDIOBJ oldFont = SelectObject(dc, l.font ? l.font : GetStockObject(SYSTEM_FONT));
    // Otherwise the text would be drawn on boxes of the background colour, over the highlight or
    // the parent's brush.
    SetBkMode(dc, TRANSPARENT);
    const bool enabled = IsWindowEnabled(l.hwnd) != 0;
    for (int i = l.top; i < Count(l); ++i) {
        RECT r = ItemRect(l, i);
        if (r.top >= client.bottom || r.left >= client.right) {
            // In a single column all further items lie lower still. In a multi-column list the
            // next item may start a new column, so only passing the right edge ends the loop.
            if (!MultiColumn(l)) break;
            if (r.left >= client.right) break;
            continue;
        }
        const Item& it = l.items[static_cast<size_t>(i)];
        // With LBS_NOSEL, messages such as LB_SETCURSEL still set the flag, but it is not shown.
        const bool selected = it.selected && !NoSel(l);
        const bool focus = l.hasFocus && i == l.caret;
        if (OwnerDrawn(l)) {
            DRAWITEMSTRUCT di{};
            di.CtlType = ODT_LISTBOX;
            di.CtlID = static_cast<UINT>(GetDlgCtrlID(l.hwnd));
            di.itemID = static_cast<UINT>(i);
            di.itemAction = ODA_DRAWENTIRE;
            // An owner-drawn item gets no highlight or focus rectangle from this control; the
            // parent has to draw both from these flags.
            di.itemState = (selected ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
            di.hwndItem = l.hwnd;
            di.hDC = dc;
            di.rcItem = r;
            di.itemData = it.data;
            if (HWND parent = GetParent(l.hwnd)) SendMessageA(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
            continue;
        }
        if (selected) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        // The disabled colour wins over the selected one.
        SetTextColor(dc, GetSysColor(!enabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        RECT text = r;
        text.left += 2;
        DrawTextA(dc, it.text.c_str(), static_cast<int>(it.text.size()), &text,
                  DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX |
                      ((StyleOf(l) & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0));
        if (focus) DrawFocusRect(dc, &r);
    }
    // The font belongs to the program, so it must be out of the device context before EndPaint
    // gives that up.
    SelectObject(dc, oldFont);
    EndPaint(l.hwnd, &ps);
}

// ---------------------------------------------------------------------------
// Mouse and keys
// ---------------------------------------------------------------------------
bool KeyDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// A press (or a move with the button held, `moving`) at item i.
void TrackTo(ListBox& l, int i, bool moving, WPARAM keys) {
    if (!Valid(l, i) || NoSel(l)) return;
    bool changed = false;
    const DWORD style = StyleOf(l);
    if (!Multiple(l)) {
        changed = SetCurrent(l, i);
    } else if (Extended(l)) {
        // The modifiers come with the mouse message, so they match the moment of the click or
        // move.
        const bool shift = (keys & MK_SHIFT) != 0;
        const bool control = (keys & MK_CONTROL) != 0;
        if (!moving) {
            if (shift) {
                // Shift selects from the anchor to i and drops the rest unless Control is held
                // too. The anchor stays, so the next Shift+click spans a range from the same item.
                if (!control) changed |= ClearAll(l);
                changed |= SelectRange(l, l.anchor, i, true);
            } else if (control) {
                // Control toggles the pressed item, and dragSelects keeps the direction for the
                // moves that follow: starting on a selected item, the drag deselects.
                l.dragSelects = !l.items[static_cast<size_t>(i)].selected;
                changed |= SelectOne(l, i, l.dragSelects);
                l.anchor = i;
            } else {
                l.dragSelects = true;
                changed |= SelectAlone(l, i);
                l.anchor = i;
            }
        } else if (control && !shift) {
            // With Control the range is only applied, not taken back: items the mouse has returned
            // over keep the state the drag gave them.
            changed |= SelectRange(l, l.anchor, i, l.dragSelects);
        } else {
            // The range from the anchor follows the mouse.
            for (int k = 0; k < Count(l); ++k) {
                // In a plain drag with the anchor at 3, going back from item 7 to item 5 deselects
                // 6 and 7, since they are no longer in the range.
                const bool in = (k >= std::min(l.anchor, i) && k <= std::max(l.anchor, i));
                if (in) changed |= SelectOne(l, k, l.dragSelects);
                else if (!control) changed |= SelectOne(l, k, false);
            }
        }
    } else if (style & LBS_MULTIPLESEL) {
        // Each press toggles its item; moves only move the caret.
        if (!moving) changed = SelectOne(l, i, !l.items[static_cast<size_t>(i)].selected);
        l.anchor = i;
    }
    // Caret and scrolling are settled before the notification, so the parent finds the list in its
    // final state.
    SetCaret(l, i);
    ShowItem(l, i);
    if (changed) Notify(l, LBN_SELCHANGE);
}

void MouseMove(ListBox& l, int x, int y, WPARAM keys) {
    if (!l.tracking) return;
    const RECT c = Client(l);
    if (!MultiColumn(l)) {
        // Past the top or the bottom the list scrolls one item.
        if (y < 0 && l.top > 0) SetTop(l, l.top - 1);
        else if (y >= c.bottom && l.top < MaxTop(l)) SetTop(l, l.top + 1);
    }
    bool outside = false;
    // A y beyond the edge is pulled back to it, so the drag reaches the item that the scrolling
    // above has just brought there: with a client height of 100, 130 becomes 99.
    const int i = ItemAt(l, x, std::clamp(y, 0, std::max(0, static_cast<int>(c.bottom) - 1)), &outside);
    if (Count(l) > 0) TrackTo(l, i, true, keys);
}

void MoveCaretBy(ListBox& l, int vk) {
    if (Count(l) == 0) return;
    // A single-selection list moves from its selected item, which may differ from the caret; lists
    // with multiple selection move from the caret.
    const int from = Multiple(l) ? l.caret : (l.current >= 0 ? l.current : l.caret);
    // One item of the old page stays in view: with 10 visible, a page is 9.
    const int page = std::max(1, VisibleCount(l) - 1);
    int to = from;
    const int rows = MultiColumn(l) ? RowsPerColumn(l) : 1;
    switch (vk) {
        case VK_UP: to = from - 1; break;
        case VK_DOWN: to = from + 1; break;
        case VK_LEFT: to = MultiColumn(l) ? from - rows : from - 1; break;
        case VK_RIGHT: to = MultiColumn(l) ? from + rows : from + 1; break;
        case VK_PRIOR: to = from - page; break;
        case VK_NEXT: to = from + page; break;
        case VK_HOME: to = 0; break;
        case VK_END: to = Count(l) - 1; break;
        default: return;
    }
    // With nothing selected yet, the first Up or Down selects the item at the caret instead of
    // stepping away from it.
    if (!Multiple(l) && l.current < 0 && (vk == VK_UP || vk == VK_DOWN)) to = from;
    // Steps past either end stop at the first or last item, so Page Down near the end still
    // selects the last one.
    to = std::clamp(to, 0, Count(l) - 1);
    bool changed = false;
    if (!Multiple(l)) {
        changed = SetCurrent(l, to);
    } else if (Extended(l)) {
        // Shift rebuilds the range from the fixed anchor, and a plain move selects the item alone
        // and puts the anchor there. Control without Shift moves only the caret, as does every
        // move in a list that is multiple but not extended.
        if (KeyDown(VK_SHIFT)) {
            if (!KeyDown(VK_CONTROL)) changed |= ClearAll(l);
            changed |= SelectRange(l, l.anchor, to, true);
        } else if (!KeyDown(VK_CONTROL)) {
            changed |= SelectAlone(l, to);
            l.anchor = to;
        }
    }
    SetCaret(l, to);
    ShowItem(l, to);
    if (changed) Notify(l, LBN_SELCHANGE);
}

void Char(ListBox& l, unsigned char c) {
    if (!HasStrings(l) || Count(l) == 0 || c < ' ') return;
    if (c == ' ' && Multiple(l)) return;  // handled as the key
    const char prefix[2] = {static_cast<char>(c), 0};
    // FindString starts behind this item, so the same letter walks through its matches: in Ant,
    // Axe, Bee with Ant selected, "a" gives Axe, and again "a" wraps round to Ant.
    const int from = Multiple(l) ? l.caret : l.current;
    const int found = FindString(l, from, prefix, false);
    if (found < 0) return;
    // A multiple-selection list that is not extended only moves its caret here; Space then toggles
    // the item.
    bool changed = Multiple(l) ? (Extended(l) ? SelectAlone(l, found) : false) : SetCurrent(l, found);
    if (Extended(l)) l.anchor = found;
    SetCaret(l, found);
    ShowItem(l, found);
    if (changed) Notify(l, LBN_SELCHANGE);
}

void Scroll(ListBox& l, int code, int thumb) {
    // The unit of scrolling is a whole column in a multi-column list and one item otherwise.
    const int step = MultiColumn(l) ? RowsPerColumn(l) : 1;
    const int page = MultiColumn(l) ? VisibleCount(l) : std::max(1, VisibleCount(l) - 1);
    switch (code) {
        case SB_LINEUP: SetTop(l, l.top - step); break;
        case SB_LINEDOWN: SetTop(l, l.top + step); break;
        case SB_PAGEUP: SetTop(l, l.top - page); break;
        case SB_PAGEDOWN: SetTop(l, l.top + page); break;
        case SB_TOP: SetTop(l, 0); break;
        // One past the last item; SetTop cuts it to the last top index that fills the list.
        case SB_BOTTOM: SetTop(l, Count(l)); break;
        case SB_THUMBTRACK:
        // UpdateScrollBar gives the bar columns as positions in a multi-column list, so the thumb
        // is turned back into an item index: 2 with 5 rows is item 10.
        case SB_THUMBPOSITION: SetTop(l, thumb * step); break;
        default: break;
    }
}

// Handles the window's life, input and the LB_ messages. Selection changes made through LB_
// messages send no LBN_SELCHANGE; only those made by mouse or keys do.
LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ListBox* lp = Of(hwnd);
    if (msg == WM_NCCREATE) {
        auto owned = std::make_unique<ListBox>();
        // Needed before anything else, since the style and the client area are read through this
        // handle.
        owned->hwnd = hwnd;
        ListBox* l = owned.release();
        // Stored before Measure sends to the parent, so that a message coming back to the list
        // finds its state.
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(l));
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        const DWORD created = cs != nullptr ? static_cast<DWORD>(cs->style) : StyleOf(*l);
        l->vertical = (created & WS_VSCROLL) != 0;
        l->horizontal = (created & WS_HSCROLL) != 0;
        LoadMetrics(*l);
        // A fixed owner-drawn list asks for its one height here, before it has items; variable
        // heights are asked for per item in Insert.
        if (StyleOf(*l) & LBS_OWNERDRAWFIXED) Measure(*l, -1);
        l->redraw = !(StyleOf(*l) & LBS_NOREDRAW);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    if (!lp) return DefWindowProcA(hwnd, msg, wParam, lParam);
    ListBox& l = *lp;
    switch (msg) {
        case WM_CREATE:
            // The bar the layout does not use stays hidden; the other follows the items.
            if (l.horizontal && !MultiColumn(l)) ShowScrollBar(hwnd, SB_HORZ, FALSE);
            if (l.vertical && MultiColumn(l)) ShowScrollBar(hwnd, SB_VERT, FALSE);
            UpdateScrollBar(l);
            return 0;
        case WM_NCDESTROY:
            // Cleared before the delete, so that any later message finds null and goes to
            // DefWindowProcA.
            SetWindowLongPtrA(hwnd, 0, 0);
            delete lp;
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        case WM_SETFONT:
            l.font = reinterpret_cast<HFONT>(wParam);
            LoadMetrics(l);
            if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
            UpdateScrollBar(l);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(l.font);
        case WM_SETREDRAW:
            l.redraw = wParam != 0;
            if (l.redraw) {
                // Forgets the remembered values, so the update below sets the bar afresh.
                l.barMax = l.barPos = -2;
                UpdateScrollBar(l);
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        case WM_SIZE:
            // A larger client area shows more items, so the old top might leave empty space at the
            // end.
            l.top = std::clamp(l.top, 0, MaxTop(l));
            UpdateScrollBar(l);
            Invalidate(l);
            return 0;
        case WM_PAINT: Paint(l); return 0;
        case WM_ERASEBKGND: return 1;  // painting fills the background
        case WM_SETFOCUS:
            l.hasFocus = true;
            InvalidateItem(l, l.caret);
            Notify(l, LBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            l.hasFocus = false;
            InvalidateItem(l, l.caret);
            Notify(l, LBN_KILLFOCUS);
            return 0;
        case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
        // Without this a dialog would take the arrow keys and characters for its own navigation.
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            if (GetFocus() != hwnd) SetFocus(hwnd);
            // SetFocus sends messages, and the parent's LBN_SETFOCUS handler may destroy the list;
            // `l` must not be used then.
            if (!IsWindow(hwnd) || Of(hwnd) != lp) return 0;
            bool outside = false;
            const int i = ItemAt(l, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), &outside);
            // The first press of the double click has already selected the item, so this one only
            // notifies and starts no drag.
            if (msg == WM_LBUTTONDBLCLK && !outside) {
                Notify(l, LBN_DBLCLK);
                return 0;
            }
            if (Count(l) == 0 || outside) return 0;
            l.tracking = true;
            // The capture keeps the moves coming while the mouse is outside the window, which the
            // scrolling in MouseMove depends on.
            SetCapture(hwnd);
            TrackTo(l, i, false, wParam);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (l.tracking && (wParam & MK_LBUTTON)) MouseMove(l, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), wParam);
            return 0;
        case WM_LBUTTONUP:
            if (l.tracking) {
                l.tracking = false;
                if (GetCapture() == hwnd) ReleaseCapture();
            }
            return 0;
        case WM_CAPTURECHANGED: l.tracking = false; return 0;
        case WM_VSCROLL:
        case WM_HSCROLL:
            // Only the bar that the layout uses scrolls: horizontal for multi-column lists,
            // vertical for the others.
            if ((msg == WM_HSCROLL) == MultiColumn(l)) Scroll(l, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
            return 0;
        case WM_MOUSEWHEEL: {
            // Counts whole notches only: a delta of 300 gives 300 / 120 = 2, and one below 120
            // gives 0.
            const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
            SetTop(l, l.top - notches * 3 * (MultiColumn(l) ? RowsPerColumn(l) : 1));
            return 0;
        }
        case WM_KEYDOWN: {
            if (StyleOf(l) & LBS_WANTKEYBOARDINPUT) {
                HWND parent = GetParent(hwnd);
                if (parent) {
                    const LRESULT r = SendMessageA(parent, WM_VKEYTOITEM, MAKEWPARAM(static_cast<WORD>(wParam),
                                                                                     static_cast<WORD>(l.caret)),
                                                   reinterpret_cast<LPARAM>(hwnd));
                    // The parent may have destroyed the list while handling the key. -2 says it
                    // dealt with the key fully; after any other answer the usual handling goes on.
                    if (!IsWindow(hwnd) || r == -2) return 0;
                }
            }
            if (wParam == VK_SPACE && Multiple(l) && Valid(l, l.caret)) {
                const size_t c = static_cast<size_t>(l.caret);
                bool changed;
                // In an extended list plain Space selects the caret item alone, and Control+Space
                // toggles it. Other multiple-selection lists toggle it either way.
                if (Extended(l) && !KeyDown(VK_CONTROL)) changed = SelectAlone(l, l.caret);
                else changed = SelectOne(l, l.caret, !l.items[c].selected);
                l.anchor = l.caret;
                if (changed) Notify(l, LBN_SELCHANGE);
                return 0;
            }
            MoveCaretBy(l, static_cast<int>(wParam));
            return 0;
        }
        case WM_CHAR: Char(l, static_cast<unsigned char>(wParam)); return 0;

        // Items.
        case LB_ADDSTRING: return Insert(l, -1, lParam, (StyleOf(l) & LBS_SORT) != 0);
        // The given position is used even in a sorted list; -1 appends.
        case LB_INSERTSTRING: return Insert(l, static_cast<int>(wParam), lParam, false);
        case LB_DELETESTRING: return Delete(l, static_cast<int>(wParam));
        case LB_RESETCONTENT: Reset(l); return 0;
        case LB_GETCOUNT: return Count(l);
        case LB_GETTEXT: {
            const int i = static_cast<int>(wParam);
            if (!Valid(l, i) || !lParam) return LB_ERR;
            const Item& it = l.items[static_cast<size_t>(i)];
            if (!HasStrings(l)) {
                // Without strings the caller gets the value itself, so its buffer must hold a
                // ULONG_PTR.
                std::memcpy(reinterpret_cast<void*>(lParam), &it.data, sizeof it.data);
                return sizeof it.data;
            }
            // The terminating zero is copied too, so the buffer needs one byte more than
            // LB_GETTEXTLEN reports.
            std::memcpy(reinterpret_cast<char*>(lParam), it.text.c_str(), it.text.size() + 1);
            return static_cast<LRESULT>(it.text.size());
        }
        case LB_GETTEXTLEN: {
            const int i = static_cast<int>(wParam);
            if (!Valid(l, i)) return LB_ERR;
            return HasStrings(l) ? static_cast<LRESULT>(l.items[static_cast<size_t>(i)].text.size())
                                 : static_cast<LRESULT>(sizeof(ULONG_PTR));
        }
        case LB_GETITEMDATA: {
            const int i = static_cast<int>(wParam);
            return Valid(l, i) ? static_cast<LRESULT>(l.items[static_cast<size_t>(i)].data) : LB_ERR;
        }
        case LB_SETITEMDATA: {
            const int i = static_cast<int>(wParam);
            if (!Valid(l, i)) return LB_ERR;
            l.items[static_cast<size_t>(i)].data = static_cast<ULONG_PTR>(lParam);
            // An owner-drawn item may look different with its new data.
            InvalidateItem(l, i);
            return TRUE;
        }
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT:
            return FindString(l, static_cast<int>(wParam), reinterpret_cast<const char*>(lParam),
                              msg == LB_FINDSTRINGEXACT);
        case LB_SELECTSTRING: {
            const int i = FindString(l, static_cast<int>(wParam), reinterpret_cast<const char*>(lParam), false);
            if (i < 0) return LB_ERR;
            // Adds the match to a multiple selection without clearing the others; a single
            // selection moves to it.
            if (Multiple(l)) SelectOne(l, i, true);
            else SetCurrent(l, i);
            SetCaret(l, i);
            ShowItem(l, i);
            return i;
        }

        // Geometry.
        case LB_GETTOPINDEX: return l.top;
        case LB_SETTOPINDEX: {
            const int i = static_cast<int>(wParam);
            // An empty list accepts any index from 0 up, which SetTop then cuts to 0.
            if (i < 0 || (i >= Count(l) && Count(l) > 0)) return LB_ERR;
            SetTop(l, i);
            return 0;
        }
        case LB_GETITEMRECT: {
            const int i = static_cast<int>(wParam);
            // Item 0 of an empty list is allowed and gives the place the first item would take.
            if (!lParam || (!Valid(l, i) && !(i == 0 && Count(l) == 0))) return LB_ERR;
            *reinterpret_cast<RECT*>(lParam) = ItemRect(l, i);
            return 1;
        }
        case LB_SETITEMHEIGHT: {
            const int h = LOWORD(lParam);
            if (h <= 0 || h > 255) return LB_ERR;
            if (Variable(l)) {
                const int i = static_cast<int>(wParam);
                if (!Valid(l, i)) return LB_ERR;
                l.items[static_cast<size_t>(i)].height = h;
            } else {
                l.itemHeight = h;
            }
            l.top = std::clamp(l.top, 0, MaxTop(l));
            Invalidate(l);
            UpdateScrollBar(l);
            return 0;
        }
        case LB_GETITEMHEIGHT: {
            const int i = static_cast<int>(wParam);
            // In a variable-height list each item has its own height, so the index must be valid;
            // otherwise it is ignored.
            if (Variable(l)) return Valid(l, i) ? HeightOf(l, i) : LB_ERR;
            return l.itemHeight;
        }
        case LB_SETCOLUMNWIDTH:
            l.columnWidth = static_cast<int>(wParam);
            Invalidate(l);
            UpdateScrollBar(l);
            return 0;
        case LB_ITEMFROMPOINT: {
            bool outside = false;
            const int i = ItemAt(l, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), &outside);
            // The low word holds the nearest item, the high word 1 if the point was outside the
            // items.
            return MAKELONG(static_cast<WORD>(i), outside ? 1 : 0);
        }

        // Selection.
        case LB_SETCURSEL: {
            if (Multiple(l)) return LB_ERR;
            const int i = static_cast<int>(wParam);
            // -1 removes the selection and, as on Windows, returns LB_ERR although nothing failed.
            if (i == -1) {
                SetCurrent(l, -1);
                return LB_ERR;
            }
            if (!Valid(l, i)) return LB_ERR;
            SetCurrent(l, i);
            SetCaret(l, i);
            ShowItem(l, i);
            return i;
        }
        case LB_GETCURSEL:
            // With multiple selection this is the caret item, whether it is selected or not.
            if (Multiple(l)) return Count(l) > 0 ? l.caret : LB_ERR;
            return l.current >= 0 ? l.current : LB_ERR;
        case LB_GETSEL: {
            const int i = static_cast<int>(wParam);
            return Valid(l, i) ? (l.items[static_cast<size_t>(i)].selected ? 1 : 0) : LB_ERR;
        }
        case LB_SETSEL: {
            if (!Multiple(l)) return LB_ERR;
            // Here the index is in lParam and the new state in wParam, unlike most messages of
            // this control.
            const int i = static_cast<int>(lParam);
            if (i == -1) {
                SelectRange(l, 0, Count(l) - 1, wParam != 0);
                return 0;
            }
            if (!Valid(l, i)) return LB_ERR;
            SelectOne(l, i, wParam != 0);
            SetCaret(l, i);
            return 0;
        }
        case LB_SELITEMRANGE: {
            if (!Multiple(l)) return LB_ERR;
            // The words of lParam are the two ends, in either order; SelectRange sorts them and
            // cuts them to the list.
            SelectRange(l, LOWORD(lParam), HIWORD(lParam), wParam != 0);
            return 0;
        }
        case LB_GETSELCOUNT: {
            if (!Multiple(l)) return LB_ERR;
            return std::count_if(l.items.begin(), l.items.end(), [](const Item& it) { return it.selected; });
        }
        case LB_GETSELITEMS: {
            if (!Multiple(l)) return LB_ERR;
            int* out = reinterpret_cast<int*>(lParam);
            const int max = static_cast<int>(wParam);
            int n = 0;
            // Stops at the caller's limit, and a null buffer gives 0.
            for (int i = 0; i < Count(l) && n < max && out; ++i)
                if (l.items[static_cast<size_t>(i)].selected) out[n++] = i;
            return n;
        }
        case LB_SETANCHORINDEX:
            if (!Valid(l, static_cast<int>(wParam))) return LB_ERR;
            l.anchor = static_cast<int>(wParam);
            return 0;
        case LB_GETANCHORINDEX: return l.anchor;
        case LB_SETCARETINDEX:
            if (!Valid(l, static_cast<int>(wParam))) return LB_ERR;
            SetCaret(l, static_cast<int>(wParam));
            ShowItem(l, static_cast<int>(wParam));
            return 0;
        case LB_GETCARETINDEX: return l.caret;
        default: break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

namespace qvwin {

bool RegisterListBoxClass(LPCSTR className) {
    // An atom in place of a name is no string pointer and must not be read below.
    if (!className || IS_INTRESOURCE(className)) return false;
    std::string upper;
    for (const char* c = className; *c; ++c) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    // Only the list box's own class name, in any letter case, is dealt with; false tells the
    // caller that it is another class.
    if (upper != kQvListBoxClass) return false;
    WNDCLASSA existing{};
    // A repeated call succeeds without registering again, which RegisterClassA would refuse for an
    // existing name.
    if (GetClassInfoA(nullptr, kQvListBoxClass, &existing)) return true;
    WNDCLASSA wc{};
    // Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK, and so the parent no
    // LBN_DBLCLK.
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = ListBoxProc;
    // Room for the ListBox pointer that Of reads at offset 0.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kQvListBoxClass;
    return RegisterClassA(&wc) != 0;
}

}  // namespace qvwin
