// The list pane over the list box control, and the host window of pop-up lists.
#include "framework/windows/listpane.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/resource_chain.h"
#include "framework/graphics/print.h"
#include "framework/windows/app.h"
#include "framework/windows/commandhandler.h"
#include "platform/listbox.h"
#include "platform/wingdi.h"

namespace {

// The most text bytes a cell gives or takes.
constexpr int kMaxCellText = 255;

// The list box of a pane, or null.
LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A pane without a window answers LB_ERR, so callers handle it on the same path as a refused
    // message.
    return hwnd ? SendMessageA(hwnd, msg, wParam, lParam) : LB_ERR;
}

}  // namespace

// ---------------------------------------------------------------------------
// OnTopWindow
// ---------------------------------------------------------------------------
OnTopWindow::~OnTopWindow() { CWind::DontActivate = 0; }

// Without a parent the rect is taken as screen coordinates already; with one, both corners are
// converted so that the size is kept.
int OnTopWindow::InitOnTopWindow(int id, RECT* rect, CWin* parent, CCommandHandler* boss) {
    if (rect == nullptr) return -1;
    RECT screen = *rect;
    if (parent != nullptr) {
        TQPoint topLeft{rect->left, rect->top};
        TQPoint bottomRight{rect->right, rect->bottom};
        parent->LocalToGlobal(&topLeft);
        parent->LocalToGlobal(&bottomRight);
        screen = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    }
    // The flag is shared by the whole CWind class. It is raised before IWind so that creation
    // already sees it, and it stays raised until the destructor clears it, also when IWind fails.
    CWind::DontActivate = 1;
    if (IWind(kOnTopWindowFlags, &screen, boss, 0, 0) != 0) return -1;
    mID = id;
    // The host's own painting leaves the list it holds alone.
    SetWindowLongA(mHwnd, GWL_STYLE, GetWindowLongA(mHwnd, GWL_STYLE) | WS_CLIPCHILDREN);
    return 0;
}

// ---------------------------------------------------------------------------
// CListPane
// ---------------------------------------------------------------------------
CListPane::CListPane() {
    // The list lives in its parent's window, never in the MDI client.
    mMDIChild = 0;
    // The list box only borrows the font it gets through WM_SETFONT, so the pane keeps ownership
    // and its destructor deletes it.
    mFont = CreateFontIndirectA(&gLogFont);
}

CListPane::~CListPane() {
    if (mFont != nullptr) DeleteObject(mFont);
}

void CListPane::Dispose() {
    // The pane leaves its host window before the host goes, so that the host
    // does not dispose of it a second time.
    OnTopWindow* host = mPopUp;
    // With mPopUp cleared, a LostFocus that arrives during the teardown returns early and posts no
    // cancel to the owner. The host stays reachable through the local, so no member is read after
    // the base Dispose.
    mPopUp = nullptr;
    CEditor::Dispose();
    if (host != nullptr) host->Dispose();
}

// Builds the optional host first, then the list box inside it or directly inside the owner. The
// owner is remembered separately from the parent, because a pop-up's parent is its host while its
// cancel command still goes to the owner.
int CListPane::IListPane(int id, long flags, RECT* rect, CView* owner, CCommandHandler* boss) {
    if (rect == nullptr) return -1;
    mOwner = owner;
    RECT bounds = *rect;
    CView* parent = owner;
    if (flags & kListPopUp) {
        mPopUp = new OnTopWindow;
        if (mPopUp == nullptr) return -1;
        // Only a CWin can convert the rect to the screen; with another kind of owner, or none, the
        // rect must be in screen coordinates.
        CWin* ownerWin = owner != nullptr && owner->IsA(CWin::kClassID) ? static_cast<CWin*>(owner) : nullptr;
        if (mPopUp->InitOnTopWindow(id, &bounds, ownerWin, boss) != 0) {
            mPopUp->Dispose();
            mPopUp = nullptr;
            return -1;
        }
        // Inside the host the list starts at the origin: a rect with left 10, top 20, right 110,
        // bottom 80 becomes 0, 0, 100, 60.
        bounds = RECT{0, 0, rect->right - rect->left, rect->bottom - rect->top};
        parent = mPopUp;
    }
    DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    // Either selection flag sets both styles, which matches IsMultiple, where the two flags also
    // count as one.
    if (flags & (kListMultiSelect | kListExtendedSelect)) style |= LBS_MULTIPLESEL | LBS_EXTENDEDSEL;
    if (flags & kListMultiColumn) style |= LBS_MULTICOLUMN;
    if (flags & kListStrings) style |= LBS_HASSTRINGS;
    if (flags & kListBorder) style |= WS_BORDER;
    if (flags & kListOwnerDraw) style |= LBS_OWNERDRAWFIXED;
    // Stored before the window is made, so that a handler reached during creation already sees the
    // right list kind.
    mListFlags = flags;
    // Leaves one free pixel column at the left: a list 100 wide starts at 1 and is 99 wide.
    bounds.left += 1;
    // After a failure here a pop-up host is still held in mPopUp, and Dispose is what takes it
    // down.
    if (IWin(kQvListBoxClass, "", style, 0, nullptr, nullptr, &bounds, id, kWFChildPane, parent, boss, 0) != 0)
        return -1;
    SendMessageA(mHwnd, WM_SETFONT, reinterpret_cast<WPARAM>(mFont), 0);
    // The host is shown last, when the list in it is complete. The pane then takes the focus,
    // since losing it later is what cancels a pop-up.
    if (mPopUp != nullptr) mPopUp->Show();
    BecomeFocus();
    return 0;
}

// Calls the replaced procedure directly, so a message that WindProc passes on does not come back
// to WindProc. Send, by contrast, enters through the window's current procedure.
LRESULT CListPane::Control(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!mHwnd) return LB_ERR;
    if (mOldProc) return CallWindowProcA(mOldProc, mHwnd, msg, wParam, lParam);
    return SendMessageA(mHwnd, msg, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Items
// ---------------------------------------------------------------------------
long CListPane::AppendItem(long value) {
    // An owner-drawn box without kListStrings stores the value itself as the item data, which
    // GetItemData later returns. The answer is the new row's index, or negative on failure.
    return static_cast<long>(Send(mHwnd, LB_ADDSTRING, 0, static_cast<LPARAM>(value)));
}

long CListPane::AppendItem(const unsigned char* text) {
    if (text == nullptr) return LB_ERR;
    // The first byte is the length: the bytes 3, 'a', 'b', 'c' give "abc". A zero byte inside the
    // text ends the item early, because it goes on as a C string.
    const std::string s(reinterpret_cast<const char*>(text) + 1, text[0]);
    return AppendItem(s.c_str());
}

long CListPane::AppendItem(const char* text) {
    // Such a box keeps the pointer itself instead of copying the characters, so text is refused
    // here.
    if (!IsStringList() && IsOwnerDrawn()) return LB_ERR;
    return static_cast<long>(Send(mHwnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text ? text : "")));
}

// Answers the number of rows left, or LB_ERR for a bad index. The rows behind the deleted one move
// up by one.
int CListPane::DeleteItem(int index) { return static_cast<int>(Send(mHwnd, LB_DELETESTRING, index, 0)); }

void CListPane::DeleteAll() { Send(mHwnd, LB_RESETCONTENT, 0, 0); }

long CListPane::GetCount() {
    const LRESULT n = Send(mHwnd, LB_GETCOUNT, 0, 0);
    // An error counts as an empty list, so loops over the rows simply do not run.
    return n < 0 ? 0 : static_cast<long>(n);
}

void CListPane::InvalItem(int index) {
    RECT r{};
    if (Send(mHwnd, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)) != LB_ERR) InvalidateRect(mHwnd, &r, TRUE);
}

void* CListPane::GetItemData(int index) {
    const LRESULT data = Send(mHwnd, LB_GETITEMDATA, index, 0);
    // Null is ambiguous: it stands for a stored 0, for a stored -1 (the same number as LB_ERR) and
    // for a row that does not exist.
    return data == LB_ERR ? nullptr : reinterpret_cast<void*>(data);
}

int CListPane::SetItemData(int index, void* value) {
    return Send(mHwnd, LB_SETITEMDATA, index, reinterpret_cast<LPARAM>(value)) == LB_ERR ? 0 : 1;
}

int CListPane::GetTopVisibleIndex() { return static_cast<int>(Send(mHwnd, LB_GETTOPINDEX, 0, 0)); }

void CListPane::SetTopVisibleIndex(int index) { Send(mHwnd, LB_SETTOPINDEX, index, 0); }

void CListPane::SetDrawNow(int redraw) {
    Send(mHwnd, WM_SETREDRAW, redraw ? TRUE : FALSE, 0);
    // Paints the invalid area at once instead of leaving it to a later WM_PAINT.
    if (redraw && mHwnd) UpdateWindow(mHwnd);
}

// ---------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------
int CListPane::SelectIndex(int index, int select) {
    LRESULT r;
    if (IsMultiple()) {
        // With several selections allowed, any non-zero select adds the row and zero removes it;
        // index -1 applies the change to all rows.
        r = Send(mHwnd, LB_SETSEL, select ? TRUE : FALSE, index);
    } else {
        // In a single-selection list only the exact value 1 selects. Anything else clears the
        // selection whatever the index: SelectIndex(3, 0) also clears a selected row 5.
        r = Send(mHwnd, LB_SETCURSEL, select == 1 ? index : -1, 0);
        if (select != 1) return 1;  // clearing answers LB_ERR by design
    }
    return r == LB_ERR ? 0 : 1;
}

int CListPane::SelectRange(int first, int last, int select) {
    if (!IsMultiple()) return 0;
    // Both ends travel as 16-bit halves of one parameter, so they must lie within 0 to 65535.
    return Send(mHwnd, LB_SELITEMRANGE, select ? TRUE : FALSE,
                MAKELPARAM(static_cast<WORD>(first), static_cast<WORD>(last))) == LB_ERR
               ? 0
               : 1;
}

int CListPane::SelectString(const char* text) {
    // The start index -1 searches from the top. The box compares without regard to case and
    // accepts an item that merely begins with the text, so "app" finds "Apple".
    const LRESULT found = Send(mHwnd, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text ? text : ""));
    if (found == LB_ERR) {
        // When nothing matches, the old selection is dropped too, so a result of -1 also means
        // that no row is selected.
        if (IsMultiple()) Send(mHwnd, LB_SETSEL, FALSE, -1);
        else Send(mHwnd, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        return -1;
    }
    return static_cast<int>(found);
}

int CListPane::GetSelections(int* out, int max) {
    if (out == nullptr || max <= 0) return 0;
    if (IsMultiple()) {
        // The box writes at most max indexes; a larger selection is cut off there, and
        // GetSelectionCount tells the full number.
        const LRESULT n = Send(mHwnd, LB_GETSELITEMS, max, reinterpret_cast<LPARAM>(out));
        return n < 0 ? 0 : static_cast<int>(n);
    }
    const LRESULT i = Send(mHwnd, LB_GETCURSEL, 0, 0);
    if (i == LB_ERR) return 0;
    out[0] = static_cast<int>(i);
    return 1;
}

int CListPane::GetSelectionCount() {
    if (IsMultiple()) {
        const LRESULT n = Send(mHwnd, LB_GETSELCOUNT, 0, 0);
        return n < 0 ? 0 : static_cast<int>(n);
    }
    return Send(mHwnd, LB_GETCURSEL, 0, 0) == LB_ERR ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Cells
// ---------------------------------------------------------------------------
void CListPane::SetRows(short rows) {
    if (IsStringList()) return;
    // Only adds rows, each with the value 0; a smaller number than the present count removes
    // nothing. The loop leaves on a failed append, because the count would then never reach the
    // target.
    while (GetCount() < rows)
        if (AppendItem(0L) < 0) break;
}

short CListPane::GetCellData(short row, short col, void* out, short maxLength) {
    if (out == nullptr || row < 0 || row >= GetCount()) return 0;
    // Owner-drawn rows answer with their 32-bit item value and need room for all 4 bytes; with
    // less room nothing is copied.
    if (IsOwnerDrawn()) {
        if (maxLength < 4) return 0;
        const auto value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetItemData(row)));
        std::memcpy(out, &value, 4);
        return 4;
    }
    const LRESULT length = Send(mHwnd, LB_GETTEXTLEN, row, 0);
    if (length <= 0) return 0;
    // LB_GETTEXTLEN does not count the terminator that LB_GETTEXT writes, hence the extra byte.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    Send(mHwnd, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text.data()));
    // The smallest limit wins: a text of 300 bytes with maxLength 80 gives 80, with maxLength 1000
    // it gives 255, and a negative maxLength gives 0. The copy has no terminator, so the caller
    // must use the returned length.
    const short n = static_cast<short>(std::min<LRESULT>({length, kMaxCellText, std::max<short>(maxLength, 0)}));
    std::memcpy(out, text.data(), static_cast<size_t>(n));
    return n;
}

void CListPane::SetCellData(short row, short col, const void* data, short length) {
    // A string list ignores the row and appends, so its cells have to be set in row order and once
    // each.
    if (IsStringList()) {
        const short n = static_cast<short>(std::clamp<int>(length, 0, kMaxCellText));
        std::string text(data ? static_cast<const char*>(data) : "", data ? static_cast<size_t>(n) : 0);
        AppendItem(text.c_str());
        return;
    }
    if (data == nullptr) return;
    uintptr_t value;
    // Two bytes are widened without sign, so 0xFFFE is stored as 65534. Every other length reads 4
    // bytes, which the caller's buffer must hold.
    if (length == 2) {
        uint16_t low;
        std::memcpy(&low, data, 2);
        value = low;
    } else {
        uint32_t v;
        std::memcpy(&v, data, 4);
        value = v;
    }
    SetItemData(row, reinterpret_cast<void*>(value));
}

void CListPane::SetCellSize(short width, short height) {
    // In a list of fixed-height rows, the height given for row 0 applies to all rows. The column
    // width matters only to a multi-column list.
    Send(mHwnd, LB_SETITEMHEIGHT, 0, MAKELPARAM(static_cast<WORD>(height), 0));
    Send(mHwnd, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(std::max<short>(width, 0)), 0);
}

int CListPane::GetCellSize(int row, short* width, short* height) {
    RECT r{};
    if (Send(mHwnd, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r)) == LB_ERR) return 0;
    if (width) *width = static_cast<short>(r.right - r.left);
    if (height) *height = static_cast<short>(r.bottom - r.top);
    return 1;
}

short CListPane::GetCellHeight() {
    const LRESULT h = Send(mHwnd, LB_GETITEMHEIGHT, 0, 0);
    return h == LB_ERR ? 0 : static_cast<short>(h);
}

// Bytes compare as unsigned values: "ab" against "abc" gives -1 by length, while "b" against "abc"
// gives 1 at the first byte.
short CListPane::CompareItems(void* a, short lengthA, void* b, short lengthB) {
    const short n = std::min(lengthA, lengthB);
    if (n > 0) {
        const int d = std::memcmp(a, b, static_cast<size_t>(n));
        if (d != 0) return d < 0 ? -1 : 1;
    }
    if (lengthA == lengthB) return 0;
    return lengthA < lengthB ? -1 : 1;
}

// ---------------------------------------------------------------------------
// Editor data
// ---------------------------------------------------------------------------
long CListPane::SetData(unsigned char* data, long length) {
    // Null data and other lengths change nothing, yet the length is still returned, so the result
    // does not tell whether a row was selected.
    if (data == nullptr || (length != 2 && length != 4)) return length;
    int32_t wanted;
    // For a string list the data is a row index and only its first two bytes are read, even when
    // the length is 4.
    if (length == 2 || IsStringList()) {
        int16_t low;
        std::memcpy(&low, data, 2);
        // An index keeps its sign, so that -1 clears a single selection. An item value is widened
        // without sign to match the masked comparison below: a stored 0x00018001 masks to 0x8001
        // and is found by the two-byte value 0x8001.
        wanted = IsStringList() ? low : static_cast<uint16_t>(low);
    } else {
        std::memcpy(&wanted, data, 4);
    }
    if (IsStringList()) {
        SelectIndex(wanted, 1);
        return length;
    }
    const long n = GetCount();
    // The first matching row wins over later duplicates. Without a match the present selection
    // stays.
    for (int i = 0; i < n; ++i) {
        uint32_t value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetItemData(i)));
        if (length == 2) value &= 0xFFFF;
        if (static_cast<int32_t>(value) == wanted) {
            SelectIndex(i, 1);
            break;
        }
    }
    return length;
}

long CListPane::GetData(unsigned char* out, long length) {
    if (length != 2 && length != 4) {
        std::fprintf(stderr, "CListPane::GetData unsupported len %ld\n", length);
        return length;
    }
    // A list with several selections has no single current row, so the row with the caret stands
    // for it.
    LRESULT index = IsMultiple() ? Send(mHwnd, LB_GETCARETINDEX, 0, 0) : Send(mHwnd, LB_GETCURSEL, 0, 0);
    // The caret sits on a row even when nothing is selected; the count keeps that row from being
    // reported as a choice.
    if (IsMultiple() && index >= 0 && Send(mHwnd, LB_GETSELCOUNT, 0, 0) <= 0) index = LB_ERR;
    if (index == LB_ERR || index < 0 || out == nullptr) return 0;
    // Mirrors SetData: the row index for a string list, the item value for the others. A two-byte
    // request keeps the low half, so 0x00018001 gives 0x8001.
    int32_t value = IsStringList() ? static_cast<int32_t>(index)
                                   : static_cast<int32_t>(reinterpret_cast<uintptr_t>(GetItemData(static_cast<int>(index))));
    if (length == 2) {
        const auto v16 = static_cast<int16_t>(value);
        std::memcpy(out, &v16, 2);
    } else {
        std::memcpy(out, &value, 4);
    }
    return length;
}

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------
void CListPane::DoKeyDown(char ch, char key) { BreakKey(ch, key); }

void CListPane::LostFocus() {
    CEditor::LostFocus();
    // Only a pop-up is ended by losing the focus; a list that sits in its owner's window stays.
    if (mPopUp == nullptr || mOwner == nullptr || gApp == nullptr) return;
    // A click in the owner is the owner's to handle (it closes or switches the
    // editor itself); a cancel posted for it would discard the editor that the
    // click opens in the pop-up's place.
    HWND ownerHwnd = mOwner->IsA(CWin::kClassID) ? static_cast<CWin*>(mOwner)->GetWindHnd() : nullptr;
    // WM_KILLFOCUS recorded the window taking the focus just before this. It can be null, and the
    // cancel is then posted.
    if (ownerHwnd != nullptr && mFocusGoesTo != nullptr && QvTopLevelOf(mFocusGoesTo) == QvTopLevelOf(ownerHwnd)) return;
    gApp->PostCommandToView(mOwner, kCmdListCancel, 0);
}

LRESULT CListPane::WindProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Handlers called below may dispose of the pane. The handle is copied first, so that comparing
    // WindowObject(hwnd) with this detects that without reading a member.
    const HWND hwnd = mHwnd;
    switch (msg) {
        case WM_DESTROY: return CEditor::WindProc(msg, wParam, lParam);
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED) {
                ResizeWindow(static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
                if (WindowObject(hwnd) != this) return 0;
            }
            return Control(msg, wParam, lParam);
        case WM_KILLFOCUS:
            // Recorded before the base handles the message, because LostFocus reads it.
            mFocusGoesTo = reinterpret_cast<HWND>(wParam);
            return CEditor::WindProc(msg, wParam, lParam);
        case WM_SETFOCUS:
        case WM_COMMAND:
            return CEditor::WindProc(msg, wParam, lParam);
        case WM_MEASUREITEM: {
            auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (item != nullptr) {
                item->itemWidth = kListOwnerDrawItemSize;
                item->itemHeight = kListOwnerDrawItemSize;
            }
            return TRUE;
        }
        case WM_KEYDOWN: {
            // The list box acts on the key first, so the selection is already up to date when the
            // accept command or DoKeyDown runs.
            const LRESULT r = Control(msg, wParam, lParam);
            if (WindowObject(hwnd) != this) return r;
            if (mPopUp != nullptr && mOwner != nullptr) {
                if (wParam == VK_RETURN || wParam == VK_SCROLL) {
                    // The boss may dispose of the pane in answer to the command, so only the local
                    // result is used afterwards.
                    BossDoCommand(kCmdListAccept);
                    return r;
                }
                if (wParam == VK_ESCAPE) {
                    BossDoCommand(kCmdListCancel);
                    return r;
                }
            }
            // Milliseconds are divided by 16 to approximate sixtieths of a second: 1600 ms become
            // 100 ticks.
            gEvent.when = static_cast<long>(GetMessageTime() / 16);
            gEvent.shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
            gEvent.control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
            // The character is passed as 0, so BreakKey compares the virtual key code with the
            // break keys.
            DoKeyDown(0, static_cast<char>(wParam));
            return r;
        }
        case WM_LBUTTONUP: {
            const TQPoint where{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // MouseUp runs before the list box sees the release. The box is skipped when MouseUp
            // handled it, and also when the pane went away meanwhile.
            if (MouseUp(where) != 0 || WindowObject(hwnd) != this) return 0;
            return Control(msg, wParam, lParam);
        }
        case WM_LBUTTONDBLCLK:
            DoubleClick(TQPoint{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        default: return Control(msg, wParam, lParam);
    }
}

int16_t CListPane::WMDrawItem(DRAWITEMSTRUCT* item) {
    if (item == nullptr) return 0;
    const HDC savedDC = gDC;
    // Drawing code finds its target in the global gDC, so it points to the item's context while
    // the item draws and is put back at the end. SaveDC and RestoreDC likewise undo the clipping
    // and the text alignment.
    gDC = item->hDC;
    const int saved = SaveDC(item->hDC);
    RECT client{};
    GetClientRect(mHwnd, &client);
    IntersectClipRect(item->hDC, client.left, client.top, client.right, client.bottom);
    // An empty list box sends the item id -1 to have its focus shown; there is no row to draw
    // then.
    if (static_cast<int>(item->itemID) >= 0) {
        SetTextAlign(item->hDC, TA_BASELINE);
        CResFile* previous = nullptr;
        if (mListResFile != nullptr) {
            previous = GetCurrentResFile();
            mSavedResFile = previous;
            TQSetCurrentResFile(mListResFile);
        }
        RECT cell = item->rcItem;
        // DrawItem gets a pointer to this local copy, so it must not keep the pointer, and writing
        // through it does not change the row.
        auto value = static_cast<uint32_t>(item->itemData);
        DrawItem((item->itemState & ODS_SELECTED) != 0, &cell, TQPoint{0, static_cast<int>(item->itemID)}, &value, 4);
        if (mListResFile != nullptr) TQSetCurrentResFile(previous);
    }
    RestoreDC(item->hDC, saved);
    gDC = savedDC;
    return 1;
}

// ---------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------
void CListPane::PrintPane(CPrint* job) {
    if (job == nullptr) return;
    const long count = GetCount();
    short cellWidth = 0, cellHeight = 0;
    // The size of row 0 is used for all rows. A height of zero or less is refused, since the
    // layout would never move down the page.
    if (count <= 0 || !GetCellSize(0, &cellWidth, &cellHeight) || cellHeight <= 0) return;
    RECT page{};
    job->GetUnusedPrintArea(&page);
    long index = 0;
    // The pass has the flag set already; the panes printed after this one
    // draw into the printer too, so it is given back as it was.
    const uint8_t wasPrinting = gPrinting;
    gPrinting = 1;
    while (index < count) {
        HDC dc = gDC;
        if (dc != nullptr) FrameRect(dc, &page, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // A page too low for one row ends the printing. The exits from this loop are breaks, so
        // that gPrinting is restored on each of them.
        if (page.bottom - page.top < cellHeight) break;
        // Counting passes and pages that are not wanted still run the same layout and only skip
        // the drawing, so page breaks fall at the same rows in each pass.
        const bool draw = job->ReallyPrintThisPage() && job->PrintingNotCounting();
        RECT cell{page.left + 2, page.top + 2, page.left + 2 + cellWidth, page.top + 2 + cellHeight};
        bool nextPage = false;
        while (index < count && !nextPage) {
            if (draw) {
                uint32_t value = 0;
                GetCellData(static_cast<short>(index), 0, &value, 4);
                DrawItem(0, &cell, TQPoint{0, static_cast<int>(index)}, &value, 4);
            }
            ++index;
            cell.top += cellHeight;
            cell.bottom += cellHeight;
            // Cells start 2 below the page top. With a page height of 100 and rows of 20, the
            // fourth row ends at 82 and a fifth would end at 102, so four rows fit.
            if (cell.bottom > page.bottom) {
                // The next column starts at the right edge of this one if it fits whole: on a page
                // 200 wide with cells of 60, columns start at 2, 62 and 122.
                if ((mListFlags & kListMultiColumn) && cell.right + cellWidth <= page.right) {
                    cell = RECT{cell.right, page.top + 2, cell.right + cellWidth, page.top + 2 + cellHeight};
                } else {
                    nextPage = true;
                }
            }
        }
        if (index >= count) {
            RECT rest = page;
            // Hands back the space from the next free row down to whatever prints next; the
            // minimum keeps the top from passing the page bottom.
            rest.top = std::min(page.bottom, cell.top);
            job->SetUnusedPrintArea(&rest);
            break;
        }
        if (!job->NextPage()) break;
        // The new page may offer a different area, so it is read again before the layout goes on.
        job->GetUnusedPrintArea(&page);
    }
    gPrinting = wasPrinting;
}
