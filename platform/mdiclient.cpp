// The MDI client window and the default procedures of MDI frames and children.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/button.h"
#include "platform/dialog.h"
#include "platform/dialogtemplate.h"
#include "platform/listbox.h"
#include "platform/mdi.h"
#include "platform/msgbox.h"
#include "platform/resources.h"
#include "platform/scrollbar.h"
#include "platform/wingdi.h"

namespace {

// Runs document windows inside a frame through one MdiClient record per client window. Messages
// reach it three ways: the client's own procedure, the frame's default procedure (menu choices,
// size, focus, title) and the children's default procedure (clicks, size changes, destruction).
// Activate, CreateChild, DestroyChild and Forget change the child list and active window, then
// rebuild the window menu from them. The maximised child is learnt from its size messages, which
// put its controls and title into the frame. Many calls here send messages that can come back into
// this code, so state is set before sending and handles are checked again afterwards.
constexpr int kMaxListed = 9;             // children listed in the window menu
constexpr int kScrollLine = 16;           // pixels per scroll-bar line step
constexpr UINT kWindowListSeparator = 0;  // the separator before the list has no command

// One record per client window, made in WM_NCCREATE and deleted in WM_NCDESTROY. Its address sits
// in the window's extra bytes, where ClientOf finds it.
struct MdiClient {
    HWND self = nullptr;
    HWND frame = nullptr;
    HMENU windowMenu = nullptr;
    UINT firstId = 0;
    std::vector<HWND> children;  // in id order: children[i] has id ChildId(i)
    // Null or a member of children: Activate turns down any other window.
    HWND active = nullptr;
    HWND maximized = nullptr;       // the child shown maximised, or null
    // Non-null while the four added items are in that bar. The bar is remembered because the frame
    // may have been given another one by the time they are taken out.
    HMENU controlsIn = nullptr;     // the frame bar holding the maximised child's controls
    int listed = 0;                 // window-menu items added (separator included)
    bool scrolling = false;         // guards the scroll-range update against itself
    // The scroll bars asked for at creation. The style bits only say whether a
    // bar is shown now: an empty range hides it and clears its bit.
    bool hScroll = false;
    bool vScroll = false;
    // The frame's own title: while a child is maximised the frame shows
    // "Frame - [Child]".
    std::string frameTitle;
    // Set once the title has been read or received through WM_SETTEXT. After that the window text
    // is not read again, since it may already carry a child's title at its end.
    bool frameTitleKnown = false;
    bool moreWindows = false;  // the window menu ends with "More Windows..."
};

// Finds the record behind a window handle, or null. The class name is checked first because the
// extra bytes of a window of another class hold something else, which must not be read as an
// MdiClient. A name too long for the buffer is cut and cannot match the nine-letter class name.
MdiClient* ClientOf(HWND client) {
    if (!client || !IsWindow(client)) return nullptr;
    char name[32] = {};
    if (GetClassNameA(client, name, sizeof name) <= 0) return nullptr;
    for (char* c = name; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    if (std::strcmp(name, kQvMdiClientClass) != 0) return nullptr;
    return reinterpret_cast<MdiClient*>(GetWindowLongPtrA(client, 0));
}

// Null for a window made without WS_EX_MDICHILD or whose parent is no MDI client; DefMDIChildProcA
// then treats it as an ordinary window.
MdiClient* ClientOfChild(HWND child) {
    if (!(GetWindowLongA(child, GWL_EXSTYLE) & WS_EX_MDICHILD)) return nullptr;
    return ClientOf(GetParent(child));
}

int W(const RECT& r) { return r.right - r.left; }
int H(const RECT& r) { return r.bottom - r.top; }

// The child's rectangle in the client's coordinates.
RECT ChildRect(HWND client, HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    POINT tl{r.left, r.top};
    POINT br{r.right, r.bottom};
    ScreenToClient(client, &tl);
    ScreenToClient(client, &br);
    return RECT{tl.x, tl.y, br.x, br.y};
}

// Children in z-order, topmost first.
std::vector<HWND> ZOrder(HWND client) {
    std::vector<HWND> out;
    for (HWND c = GetWindow(client, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (GetWindowLongA(c, GWL_EXSTYLE) & WS_EX_MDICHILD) out.push_back(c);
    return out;
}

// --- The window menu -----------------------------------------------------------

void RemoveList(MdiClient& m) {
    // A menu destroyed in the meantime took its items with it, so just the count is reset.
    if (!m.windowMenu || !IsMenu(m.windowMenu)) {
        m.listed = 0;
        return;
    }
    // The list is known by its count alone: that many items are deleted from the end of the menu.
    // Items appended after the list by other code would be deleted in its place, so the list must
    // stay last.
    for (; m.listed > 0; --m.listed) {
        int count = GetMenuItemCount(m.windowMenu);
        if (count <= 0) break;
        DeleteMenu(m.windowMenu, static_cast<UINT>(count - 1), MF_BYPOSITION);
    }
    m.listed = 0;
}

// The window menu's last item when more children are open than it lists.
UINT MoreWindowsId(const MdiClient& m) { return m.firstId + kMaxListed; }

// The id of the child at index i of the list. The first nine follow the first
// id; later ones skip the id of "More Windows...", so that a tenth window
// listed in the ninth place (when it is the active one) answers as itself.
UINT ChildId(const MdiClient& m, size_t i) {
    // With a first id of 100, indexes 0 to 8 give 100 to 108, "More Windows..." has 109, and index
    // 9 gives 110.
    return m.firstId + static_cast<UINT>(i) + (i >= static_cast<size_t>(kMaxListed) ? 1u : 0u);
}

// The child whose id this is, or null.
HWND ChildOfId(const MdiClient& m, UINT id) {
    // The reverse of ChildId. With a first id of 100, id 110 gives i = 10, which is past the
    // skipped id and becomes index 9. Id 109 is turned down before that, and an id past the last
    // child gives null.
    if (id < m.firstId || id == MoreWindowsId(m)) return nullptr;
    size_t i = id - m.firstId;
    if (i > static_cast<size_t>(kMaxListed)) --i;
    return i < m.children.size() ? m.children[i] : nullptr;
}

// Rebuilds the list from nothing, so it can be called after any change of children, titles,
// visibility or active window. Without a valid window menu it leaves no list.
void BuildList(MdiClient& m) {
    RemoveList(m);
    m.moreWindows = false;
    if (!m.windowMenu || !IsMenu(m.windowMenu)) return;
    std::vector<HWND> shown;
    for (HWND c : m.children)
        if (IsWindowVisible(c)) shown.push_back(c);
    if (shown.empty()) return;
    // The separator sets the list off from the menu's own items; a menu that was empty gets none.
    // It counts in listed, so that RemoveList takes it out too.
    if (GetMenuItemCount(m.windowMenu) > 0) {
        AppendMenuA(m.windowMenu, MF_SEPARATOR, kWindowListSeparator, nullptr);
        ++m.listed;
    }
    const bool more = shown.size() > static_cast<size_t>(kMaxListed);
    if (more) {
        // The active window is always listed: it takes the last place when it
        // comes later.
        const bool activeLater =
            std::find(shown.begin() + kMaxListed, shown.end(), m.active) != shown.end();
        // With twelve visible children and the eleventh active, the list shows the first eight and
        // then the eleventh. An active child among the first nine changes nothing.
        shown.resize(kMaxListed);
        if (activeLater) shown.back() = m.active;
    }
    int n = 0;
    for (HWND c : shown) {
        char title[256] = {};
        GetWindowTextA(c, title, sizeof title);
        char text[300];
        // The number is the place in the menu and gives the item its access key; at most nine are
        // listed, so it stays one digit. The longest title of 255 characters fits the buffer with
        // its prefix.
        std::snprintf(text, sizeof text, "&%d %s", n + 1, title);
        // The id comes from the window, not from the place in the menu. Hidden children keep their
        // ids but are not listed, so when the first child is hidden the item numbered 1 carries
        // the second child's id. Renumber must therefore have run before this.
        UINT id = static_cast<UINT>(GetWindowLongPtrA(c, GWL_ID));
        AppendMenuA(m.windowMenu, MF_STRING | (c == m.active ? MF_CHECKED : 0u), id, text);
        ++m.listed;
        ++n;
    }
    if (more) {
        AppendMenuA(m.windowMenu, MF_STRING, MoreWindowsId(m), "&More Windows...");
        ++m.listed;
        // Tells DefFrameProcA that the item is there and its id should open the dialog.
        m.moreWindows = true;
    }
}

// --- The frame's title while a child is maximised ----------------------------------

// Puts the frame's title up: its own, followed by " - [title]" of the maximised
// child. The frame's own procedure is not asked: this is the client's doing.
void ShowFrameTitle(MdiClient& m) {
    if (!m.frame || !IsWindow(m.frame)) return;
    // The first call reads the title before any child's title has been added to it, so the text
    // kept is the frame's own.
    if (!m.frameTitleKnown) {
        m.frameTitle = QvWindowText(m.frame);
        m.frameTitleKnown = true;
    }
    std::string text = m.frameTitle;
    if (m.maximized && IsWindow(m.maximized)) {
        const std::string child = QvWindowText(m.maximized);
        // "Editor" with a child "a.txt" becomes "Editor - [a.txt]", an untitled frame shows
        // "[a.txt]", and an untitled child adds nothing.
        if (!child.empty()) text += (text.empty() ? "[" : " - [") + child + "]";
    }
    // Sent through the frame's window procedure, this text could come back to DefFrameProcA as
    // WM_SETTEXT and be stored as the frame's own title, with the child's title in it.
    DefWindowProcA(m.frame, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// --- A maximised child's controls in the frame's menu bar ------------------------

void RemoveControls(MdiClient& m) {
    // The field is cleared first, so a second call, or one made while the menu changes below,
    // finds nothing to remove.
    HMENU bar = m.controlsIn;
    m.controlsIn = nullptr;
    if (!bar || !IsMenu(bar)) return;
    // The system menu (first item) belongs to the child: taken out, not destroyed.
    RemoveMenu(bar, 0, MF_BYPOSITION);
    // The three controls were appended last and are deleted from the end, on the understanding
    // that nothing was added to the bar after them.
    for (int k = 0; k < 3; ++k) {
        int count = GetMenuItemCount(bar);
        if (count <= 0) break;
        DeleteMenu(bar, static_cast<UINT>(count - 1), MF_BYPOSITION);
    }
    if (m.frame) DrawMenuBar(m.frame);
}

// Puts the child's system menu first in the frame's bar and the three controls last;
// RemoveControls relies on these places. Earlier controls are taken out first so that two sets
// never stand side by side. A frame without a menu bar gets none, and controlsIn stays null.
void AddControls(MdiClient& m, HWND child) {
    RemoveControls(m);
    HMENU bar = m.frame ? GetMenu(m.frame) : nullptr;
    if (!bar) return;
    HMENU sys = GetSystemMenu(child, FALSE);
    if (!sys) return;
    InsertMenuA(bar, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sys), "-");
    // The items carry system command numbers. The frame receives them as WM_COMMAND, and
    // DefFrameProcA passes them to the active child as WM_SYSCOMMAND.
    AppendMenuA(bar, MF_STRING | MF_RIGHTJUSTIFY, SC_MINIMIZE, "_");
    AppendMenuA(bar, MF_STRING | MF_RIGHTJUSTIFY, SC_RESTORE, "#");
    AppendMenuA(bar, MF_STRING | MF_RIGHTJUSTIFY, SC_CLOSE, "x");
    m.controlsIn = bar;
    DrawMenuBar(m.frame);
}

// Called for each WM_SIZE of a child, which is how the client learns who is maximised, whatever
// caused the change.
void NoteChildState(MdiClient& m, HWND child, bool maximized) {
    if (maximized) {
        // Further size messages of a maximised child need no work. When the controls could not be
        // added, for want of a menu bar, the next one tries again.
        if (m.maximized == child && m.controlsIn) return;
        m.maximized = child;
        AddControls(m, child);
        ShowFrameTitle(m);
    } else if (m.maximized == child) {
        // Reached just for the child on record. When the maximised state passes from one child to
        // another, the old one is restored after the new one has been recorded, and its size
        // message must not take the new controls away.
        m.maximized = nullptr;
        RemoveControls(m);
        ShowFrameTitle(m);
    }
}

// --- Scrolling ---------------------------------------------------------------------

void UpdateScroll(MdiClient& m) {
    HWND client = m.self;
    // Setting a range can show or hide a bar, which resizes the client and leads back here through
    // WM_SIZE. Scroll sets the same flag while it moves the children.
    if (m.scrolling || !(m.hScroll || m.vScroll)) return;
    m.scrolling = true;
    RECT area{};
    GetClientRect(client, &area);
    // Starting from the visible area keeps 0 inside the range: the minimum is never above it and
    // the maximum never below it.
    RECT all = area;
    // A maximised child covers the client, its frame just outside: nothing to
    // scroll to (it may be maximised before the client has noted it).
    bool zoomed = m.maximized != nullptr;
    for (HWND c : m.children) zoomed = zoomed || (IsWindowVisible(c) && IsZoomed(c));
    if (!zoomed) {
        for (HWND c : m.children) {
            if (!IsWindowVisible(c) || IsIconic(c)) continue;
            RECT r = ChildRect(client, c);
            all.left = std::min(all.left, r.left);
            all.top = std::min(all.top, r.top);
            all.right = std::max(all.right, r.right);
            all.bottom = std::max(all.bottom, r.bottom);
        }
    }
    if (m.hScroll) {
        // In a client 400 wide, children reaching from -50 to 600 give a range of -50 to 200: the
        // view can go 50 left or 200 right. When everything fits, the range is 0 to 0.
        SetScrollRange(client, SB_HORZ, all.left, all.right - W(area), FALSE);
        SetScrollPos(client, SB_HORZ, 0, TRUE);
    }
    if (m.vScroll) {
        SetScrollRange(client, SB_VERT, all.top, all.bottom - H(area), FALSE);
        SetScrollPos(client, SB_VERT, 0, TRUE);
    }
    m.scrolling = false;
}

void Scroll(MdiClient& m, bool vertical, WPARAM wParam) {
    HWND client = m.self;
    int bar = vertical ? SB_VERT : SB_HORZ;
    const int code = LOWORD(wParam);
    // The drag is over: the range is worked out from where the children now lie, and the position
    // goes back to 0.
    if (code == SB_ENDSCROLL) {
        UpdateScroll(m);
        return;
    }
    int lo = 0, hi = 0;
    GetScrollRange(client, bar, &lo, &hi);
    const int at = GetScrollPos(client, bar);
    RECT area{};
    GetClientRect(client, &area);
    int page = vertical ? H(area) : W(area);
    int to = at;
    switch (code) {
        case SB_LINEUP: to = at - kScrollLine; break;
        case SB_LINEDOWN: to = at + kScrollLine; break;
        case SB_PAGEUP: to = at - page; break;
        case SB_PAGEDOWN: to = at + page; break;
        case SB_THUMBPOSITION:
        // The position comes in 16 bits and is negative when children lie left of or above the
        // view, so it is sign-extended.
        case SB_THUMBTRACK: to = static_cast<short>(HIWORD(wParam)); break;
        case SB_TOP: to = lo; break;
        case SB_BOTTOM: to = hi; break;
        default: return;
    }
    // The range says how far the children reach from where the view is (at
    // position 0 but while the thumb is dragged).
    to = std::clamp(to, std::min(lo, at), std::max(hi, at));
    // The move is relative to the last position. During a drag that position grows with each
    // message, so moving the thumb from 30 to 50 scrolls by 20 and not by 50.
    const int by = to - at;
    if (by == 0) return;
    // Moving the children sends them WM_MOVE, and each would start UpdateScroll in the middle of
    // the scroll.
    m.scrolling = true;
    // The children move against the view: a step of 16 to the right shifts them 16 to the left.
    ScrollWindow(client, vertical ? 0 : -by, vertical ? -by : 0, nullptr, nullptr);
    m.scrolling = false;
    // A dragged thumb keeps the range it was taken in, so that it stays under
    // the pointer; the range is worked out again when the drag ends.
    if (code == SB_THUMBTRACK)
        SetScrollPos(client, bar, to, TRUE);
    else
        UpdateScroll(m);
}

// --- Activation --------------------------------------------------------------------

void Activate(MdiClient& m, HWND child) {
    // Unknown windows are ignored. This also covers a child whose creation is still running: its
    // messages can arrive here before CreateChild has put it in the list.
    if (child && std::find(m.children.begin(), m.children.end(), child) == m.children.end()) return;
    HWND old = m.active;
    // Already active: at most the focus is brought into the child, and not when it is on one of
    // the child's controls or another window is active.
    if (old == child) {
        if (child && GetActiveWindow() == m.frame && GetFocus() != child && !IsChild(child, GetFocus()))
            SetFocus(child);
        return;
    }
    // The new child is maximised when the one it replaces was; this is noted before the messages
    // below can change the state.
    bool carryMaximized = old && m.maximized == old && child;
    // Set before any message goes out, so that a handler that leads back here for the same child
    // ends at the check above and does not start the change again.
    m.active = child;
    if (old && IsWindow(old)) {
        SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
        // Both windows get the same pair, the one losing and the one gaining activation. Handlers
        // may destroy windows, hence a new IsWindow test before each further send.
        if (IsWindow(old))
            SendMessageA(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    }
    if (child && IsWindow(child)) {
        if (carryMaximized) {
            // The next child takes the maximised state over.
            ShowWindow(child, SW_SHOWMAXIMIZED);
            // Restored after the new child is maximised. In the other order NoteChildState would
            // see no maximised child for a moment, and would strip the frame's controls and title
            // and add them again.
            if (old && IsWindow(old)) ShowWindow(old, SW_RESTORE);
        }
        // Brings the child to the front of the z-order, which NextOf and the arranging functions
        // go by.
        SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (!IsWindow(child)) return;
        SendMessageA(child, WM_NCACTIVATE, TRUE, 0);
        if (IsWindow(child))
            SendMessageA(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
        if (IsWindow(child) && m.frame && GetActiveWindow() == m.frame) SetFocus(child);
    } else if (m.frame && GetActiveWindow() == m.frame) {
        SetFocus(m.self);
    }
    BuildList(m);
}

// Picks the neighbour in z-order among visible, enabled children; null when there are fewer than
// two. Forward takes the window below, wrapping to the top, and backward takes the bottom one.
// With A, B, C from the top, forward from A gives B and WM_MDINEXT sends A to the bottom; backward
// from B then finds A again.
HWND NextOf(MdiClient& m, HWND from, bool previous) {
    std::vector<HWND> z = ZOrder(m.self);
    std::vector<HWND> candidates;
    for (HWND c : z)
        if (IsWindowVisible(c) && IsWindowEnabled(c)) candidates.push_back(c);
    if (candidates.size() < 2) return nullptr;
    auto it = std::find(candidates.begin(), candidates.end(), from);
    // The starting window is hidden, disabled or null: the topmost candidate is taken.
    if (it == candidates.end()) return candidates.front();
    if (previous) return candidates.back();
    size_t at = static_cast<size_t>(it - candidates.begin()) + 1;
    return candidates[at >= candidates.size() ? 0 : at];
}

// --- Creation and destruction --------------------------------------------------------

void Renumber(MdiClient& m) {
    // Keeps each window's id in step with its index after children come or go; ChildOfId works the
    // index out from the id. The menu still holds the old ids until BuildList runs, so that must
    // follow.
    for (size_t i = 0; i < m.children.size(); ++i)
        SetWindowLongPtrA(m.children[i], GWL_ID, static_cast<LONG_PTR>(ChildId(m, i)));
}

HWND CreateChild(MdiClient& m, MDICREATESTRUCTA* cs) {
    if (!cs) return nullptr;
    DWORD style = cs->style | WS_CHILD | WS_CLIPSIBLINGS;
    if (!(GetWindowLongA(m.self, GWL_STYLE) & MDIS_ALLCHILDSTYLES))
        style |= WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VISIBLE;
    // While one child is maximised, a new one opens maximised as well, whatever style it asks for.
    bool maximize = (style & WS_MAXIMIZE) != 0 || m.maximized != nullptr;
    // The child is made in its normal state. Maximising is left to ShowWindow below, when the
    // child is already in the list.
    style &= ~(WS_MAXIMIZE | WS_MINIMIZE | WS_POPUP);
    RECT area{};
    GetClientRect(m.self, &area);
    int x = cs->x, y = cs->y, cx = cs->cx, cy = cs->cy;
    // A default x also sets y. Each child starts one step further down and right, and every eighth
    // returns to the corner: with a step of 23, the fourth child goes to 69, 69 and the ninth to
    // 0, 0.
    if (x == CW_USEDEFAULT) {
        int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
        int n = static_cast<int>(m.children.size());
        x = y = step * (n % 8);
    }
    // A default width sets the height too: a client of 800 by 600 gives 600 by 450.
    if (cx == CW_USEDEFAULT) {
        cx = W(area) * 3 / 4;
        cy = H(area) * 3 / 4;
    }
    UINT id = ChildId(m, m.children.size());
    // Made hidden, because Activate accepts a child once it is in the list and not earlier. The
    // MDICREATESTRUCTA goes along as the creation parameter, so the caller's own value is reached
    // through its lParam.
    HWND child = CreateWindowExA(WS_EX_MDICHILD, cs->szClass, cs->szTitle, style & ~WS_VISIBLE, x, y, cx, cy, m.self,
                                 reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), cs->hOwner, cs);
    if (!child) return nullptr;
    m.children.push_back(child);
    Renumber(m);
    // A child that is not visible is neither activated nor listed in the menu.
    if (style & WS_VISIBLE) {
        if (maximize) {
            ShowWindow(child, SW_SHOWMAXIMIZED);
        } else {
            ShowWindow(child, SW_SHOW);
        }
        Activate(m, child);
    }
    BuildList(m);
    UpdateScroll(m);
    return child;
}

void DestroyChild(MdiClient& m, HWND child) {
    auto it = std::find(m.children.begin(), m.children.end(), child);
    if (it == m.children.end()) return;
    bool wasMaximized = m.maximized == child;
    if (wasMaximized) {
        m.maximized = nullptr;
        // Done while the child still exists, since its system menu is an item of the frame's bar.
        RemoveControls(m);
        ShowFrameTitle(m);
    }
    // The successor is chosen while the child still has its place in the z-order.
    HWND next = m.active == child ? NextOf(m, child, false) : nullptr;
    if (m.active == child) {
        // With no active child on record, Activate sends no deactivation messages to the window
        // about to go. It also carries no maximised state over, so that is done here.
        m.active = nullptr;
        if (next && wasMaximized) ShowWindow(next, SW_SHOWMAXIMIZED);
    }
    m.children.erase(std::find(m.children.begin(), m.children.end(), child));
    Renumber(m);
    // The child has left the list by now, so the Forget call from its WM_DESTROY finds nothing and
    // returns.
    DestroyWindow(child);
    if (next && IsWindow(next)) {
        Activate(m, next);
    } else if (!m.active && m.frame && GetActiveWindow() == m.frame) {
        SetFocus(m.self);
    }
    BuildList(m);
    UpdateScroll(m);
}

// Drops a child that is being destroyed by some way other than DestroyChild. It chooses no
// successor: the active child is simply null afterwards.
void Forget(MdiClient& m, HWND child) {
    auto it = std::find(m.children.begin(), m.children.end(), child);
    if (it == m.children.end()) return;
    if (m.maximized == child) {
        m.maximized = nullptr;
        RemoveControls(m);
        ShowFrameTitle(m);
    }
    if (m.active == child) m.active = nullptr;
    m.children.erase(it);
    Renumber(m);
    BuildList(m);
}

// --- Arranging ------------------------------------------------------------------------

std::vector<HWND> Arrangeable(MdiClient& m, bool skipDisabled) {
    // Topmost first, in z-order. Hidden and minimised children keep their places and take no part.
    std::vector<HWND> out;
    for (HWND c : ZOrder(m.self)) {
        if (!IsWindowVisible(c) || IsIconic(c)) continue;
        if (skipDisabled && !IsWindowEnabled(c)) continue;
        out.push_back(c);
    }
    return out;
}

// The area for arranged windows: the client less a row of icons when any child
// is minimised.
RECT ArrangeArea(MdiClient& m) {
    RECT area{};
    GetClientRect(m.self, &area);
    for (HWND c : m.children)
        if (IsWindowVisible(c) && IsIconic(c)) {
            // One row is kept free, however many icons there are.
            area.bottom -= GetSystemMetrics(SM_CYMINIMIZED);
            break;
        }
    return area;
}

// Arranging starts from normal windows. The size message of the restore clears m.maximized and
// takes the controls out of the frame.
void RestoreMaximized(MdiClient& m) {
    if (m.maximized && IsWindow(m.maximized)) ShowWindow(m.maximized, SW_RESTORE);
}

void Cascade(MdiClient& m, WPARAM how) {
    RestoreMaximized(m);
    std::vector<HWND> list = Arrangeable(m, (how & MDITILE_SKIPDISABLED) != 0);
    if (list.empty()) return;
    RECT area = ArrangeArea(m);
    int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    int n = static_cast<int>(list.size());
    // Each window leaves room for the steps of the others, but keeps at least two thirds of the
    // area. For a width of 800 and a step of 23, four windows are 731 wide and twenty are 533.
    int cx = std::max(W(area) - step * (n - 1), W(area) * 2 / 3);
    int cy = std::max(H(area) - step * (n - 1), H(area) * 2 / 3);
    // The bottom window of the z-order goes to the top-left corner; the active
    // one ends in front, last.
    int slot = 0;
    for (int i = n - 1; i >= 0; --i, ++slot) {
        int x = area.left + step * slot;
        int y = area.top + step * slot;
        // A window that would pass the right or bottom edge starts again at the corner. In a width
        // of 800 with windows 533 wide and a step of 23, slot 12 would end at 809, so it becomes
        // slot 0 and the next window takes slot 1.
        if (x + cx > area.right || y + cy > area.bottom) {
            slot = 0;
            x = area.left;
            y = area.top;
        }
        SetWindowPos(list[static_cast<size_t>(i)], nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    UpdateScroll(m);
}

void Tile(MdiClient& m, WPARAM how) {
    RestoreMaximized(m);
    std::vector<HWND> list = Arrangeable(m, (how & MDITILE_SKIPDISABLED) != 0);
    if (list.empty()) return;
    RECT area = ArrangeArea(m);
    int n = static_cast<int>(list.size());
    bool horizontal = (how & MDITILE_HORIZONTAL) != 0;
    // Side by side (vertical tiling) or one above the other: the square root gives
    // the number of rows (columns); the windows left over go to the last lines.
    int lines = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(n))));
    // Five windows make two lines of two with one left over, so the first line holds two and the
    // second three.
    int perLine = n / lines;
    int extra = n % lines;
    size_t next = 0;
    int lineCount = lines;
    for (int line = 0; line < lineCount; ++line) {
        int inLine = perLine + (line >= lineCount - extra ? 1 : 0);
        for (int k = 0; k < inLine && next < list.size(); ++k, ++next) {
            RECT r;
            if (!horizontal) {
                // Vertical tiling: lines are rows, each row divided into inLine columns.
                int rowH = H(area) / lineCount;
                int colW = W(area) / inLine;
                r = RECT{area.left + k * colW, area.top + line * rowH, area.left + (k + 1) * colW,
                         area.top + (line + 1) * rowH};
                // The last column and row reach the edge and take up what the division drops: a
                // width of 800 in three columns gives 266, 266 and 268.
                if (k == inLine - 1) r.right = area.right;
                if (line == lineCount - 1) r.bottom = area.bottom;
            } else {
                // Horizontal tiling: lines are columns, each divided into inLine rows.
                int colW = W(area) / lineCount;
                int rowH = H(area) / inLine;
                r = RECT{area.left + line * colW, area.top + k * rowH, area.left + (line + 1) * colW,
                         area.top + (k + 1) * rowH};
                if (k == inLine - 1) r.bottom = area.bottom;
                if (line == lineCount - 1) r.right = area.right;
            }
            SetWindowPos(list[next], nullptr, r.left, r.top, W(r), H(r), SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    UpdateScroll(m);
}

void ArrangeIcons(MdiClient& m) {
    RECT area{};
    GetClientRect(m.self, &area);
    int cx = GetSystemMetrics(SM_CXMINIMIZED);
    int cy = GetSystemMetrics(SM_CYMINIMIZED);
    int x = area.left;
    int y = area.bottom - cy;
    // In list order and not z-order, so that icons don't change places when another child is
    // activated.
    for (HWND c : m.children) {
        if (!IsWindowVisible(c) || !IsIconic(c)) continue;
        // A full row continues in the row above. The second condition lets a client narrower than
        // one icon still take one per row, without first skipping a row.
        if (x + cx > area.right && x > area.left) {
            x = area.left;
            y -= cy;
        }
        SetWindowPos(c, nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
        x += cx;
    }
}

// --- "More Windows...": the Select Window dialog --------------------------------------

constexpr int kSelectWindowList = 100;
// The dialog's template number, in a resource module of the platform's own.
constexpr unsigned kSelectWindowTemplate = 32001;

// The template: a list of the windows, OK and Cancel.
HINSTANCE SelectWindowModule() {
    // Both statics are set up at the first call, so the template is built and registered once.
    static const std::vector<unsigned char> bytes = QvDialogTemplate(
        WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT, 0, 186, 126, "Select Window",
        {{LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 7, 7, 172, 90, kSelectWindowList,
          kQvListBoxClass, ""},
         {BS_DEFPUSHBUTTON | WS_TABSTOP, 75, 104, 50, 14, IDOK, "BUTTON", "OK"},
         {BS_PUSHBUTTON | WS_TABSTOP, 129, 104, 50, 14, IDCANCEL, "BUTTON", "Cancel"}});
    static const HINSTANCE module = QvRegisterDialogTemplate(kSelectWindowTemplate, bytes);
    return module;
}

// Lives on the stack of SelectWindow while the dialog runs. The dialog reaches it through
// DWLP_USER, reads the windows from it and leaves the choice in it.
struct SelectWindowState {
    std::vector<HWND> windows;  // in the list's order
    HWND active = nullptr;
    HWND chosen = nullptr;
};

INT_PTR SelectWindowProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null for messages that arrive before WM_INITDIALOG has stored it.
    auto* state = reinterpret_cast<SelectWindowState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (msg) {
        case WM_INITDIALOG: {
            state = reinterpret_cast<SelectWindowState*>(lParam);
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            int selected = 0;
            for (size_t i = 0; i < state->windows.size(); ++i) {
                char title[256] = {};
                GetWindowTextA(state->windows[i], title, sizeof title);
                // The list box has no sorting style, so its row numbers match the indexes of
                // windows. Sorting it would make the choice below pick the wrong window.
                SendDlgItemMessageA(dialog, kSelectWindowList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(title));
                if (state->windows[i] == state->active) selected = static_cast<int>(i);
            }
            SendDlgItemMessageA(dialog, kSelectWindowList, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const bool pick = id == IDOK || (id == kSelectWindowList && HIWORD(wParam) == LBN_DBLCLK);
            if (pick && state) {
                LRESULT at = SendDlgItemMessageA(dialog, kSelectWindowList, LB_GETCURSEL, 0, 0);
                // Without a selection the answer is negative and chosen stays null; the dialog
                // closes all the same.
                if (at >= 0 && static_cast<size_t>(at) < state->windows.size()) state->chosen = state->windows[at];
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (id == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        }
        default:
            return FALSE;
    }
}

// Lets the user pick any of the shown children; the chosen one (or null).
HWND SelectWindow(MdiClient& m) {
    // Offers the visible children in list order, including those the menu has no room for.
    SelectWindowState state;
    for (HWND c : m.children)
        if (IsWindowVisible(c)) state.windows.push_back(c);
    state.active = m.active;
    if (state.windows.empty()) return nullptr;
    DialogBoxParamA(SelectWindowModule(), MAKEINTRESOURCEA(kSelectWindowTemplate), m.frame, SelectWindowProc,
                    reinterpret_cast<LPARAM>(&state));
    // The dialog ran messages: the chosen window may have gone meanwhile.
    if (state.chosen && (!IsWindow(state.chosen) ||
                         std::find(m.children.begin(), m.children.end(), state.chosen) == m.children.end()))
        return nullptr;
    return state.chosen;
}

LRESULT CALLBACK MdiClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null until WM_NCCREATE has stored the record and again once WM_NCDESTROY has cleared it;
    // messages outside that span go to the default procedure.
    MdiClient* m = reinterpret_cast<MdiClient*>(GetWindowLongPtrA(hwnd, 0));
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        m = new MdiClient;
        m->self = hwnd;
        m->frame = GetParent(hwnd);
        if (cs) {
            m->hScroll = (cs->style & WS_HSCROLL) != 0;
            m->vScroll = (cs->style & WS_VSCROLL) != 0;
        }
        if (cs && cs->lpCreateParams) {
            auto* ccs = static_cast<const CLIENTCREATESTRUCT*>(cs->lpCreateParams);
            m->windowMenu = ccs->hWindowMenu;
            m->firstId = ccs->idFirstChild;
        }
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(m));
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    if (!m) return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_NCDESTROY:
            // Cleared before the record is deleted, so that ClientOf gives null for any message
            // sent during the rest of the teardown.
            SetWindowLongPtrA(hwnd, 0, 0);
            RemoveControls(*m);
            delete m;
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        case WM_MDICREATE: return reinterpret_cast<LRESULT>(CreateChild(*m, reinterpret_cast<MDICREATESTRUCTA*>(lParam)));
        case WM_MDIDESTROY: DestroyChild(*m, reinterpret_cast<HWND>(wParam)); return 0;
        case WM_MDIACTIVATE: Activate(*m, reinterpret_cast<HWND>(wParam)); return 0;
        case WM_MDIGETACTIVE:
            // The flag answers for the active child alone: it is true when that child is the
            // maximised one.
            if (lParam) *reinterpret_cast<BOOL*>(lParam) = m->maximized && m->maximized == m->active;
            return reinterpret_cast<LRESULT>(m->active);
        case WM_MDINEXT: {
            // No window given means the active one; a non-zero lParam goes backward.
            HWND from = wParam ? reinterpret_cast<HWND>(wParam) : m->active;
            HWND next = NextOf(*m, from, lParam != 0);
            if (next) {
                Activate(*m, next);
                // Going forward sends the window left behind to the back.
                if (!lParam && from && IsWindow(from))
                    SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            }
            return 0;
        }
        case WM_MDIMAXIMIZE: ShowWindow(reinterpret_cast<HWND>(wParam), SW_SHOWMAXIMIZED); return 0;
        case WM_MDIRESTORE: ShowWindow(reinterpret_cast<HWND>(wParam), SW_RESTORE); return 0;
        case WM_MDITILE: Tile(*m, wParam); return TRUE;
        case WM_MDICASCADE: Cascade(*m, wParam); return TRUE;
        case WM_MDIICONARRANGE: ArrangeIcons(*m); return 0;
        case WM_MDISETMENU: {
            HMENU old = m->frame ? GetMenu(m->frame) : nullptr;
            auto bar = reinterpret_cast<HMENU>(wParam);
            auto list = reinterpret_cast<HMENU>(lParam);
            if (bar && bar != old) {
                // The controls and the list are taken out of the old menus before the frame
                // changes bars. RemoveControls leaves m->maximized as it is, and the controls then
                // go into the new bar.
                HWND maxed = m->maximized;
                RemoveControls(*m);
                RemoveList(*m);
                if (m->frame) SetMenu(m->frame, bar);
                if (maxed) AddControls(*m, maxed);
            }
            if (list && list != m->windowMenu) {
                // listed counts items in the old window menu, so they must go before the handle is
                // replaced. A null argument leaves that menu as it was.
                RemoveList(*m);
                m->windowMenu = list;
            }
            BuildList(*m);
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_MDIREFRESHMENU:
            BuildList(*m);
            return reinterpret_cast<LRESULT>(m->frame ? GetMenu(m->frame) : nullptr);
        case WM_SIZE: {
            if (m->maximized && IsWindow(m->maximized)) {
                // The maximised child follows the client's size and stays
                // maximised, its frame still just outside the client. (Restoring
                // and maximising again would run the scroll-range update, which
                // shows or hides a bar and sizes the client once more.)
                RECT now = ChildRect(hwnd, m->maximized);
                RECT area{};
                GetClientRect(hwnd, &area);
                int fx = -now.left, fy = -now.top;
                SetWindowPos(m->maximized, nullptr, -fx, -fy, W(area) + 2 * fx, H(area) + 2 * fy,
                             SWP_NOZORDER | SWP_NOACTIVATE);
            }
            UpdateScroll(*m);
            return 0;
        }
        case WM_HSCROLL:
        case WM_VSCROLL: Scroll(*m, msg == WM_VSCROLL, wParam); return 0;
        case WM_SETFOCUS:
            // A minimised active child does not get the focus; the client keeps it.
            if (m->active && IsWindow(m->active) && !IsIconic(m->active)) SetFocus(m->active);
            return 0;
        case WM_ERASEBKGND: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            if (!dc) return 0;
            RECT r{};
            GetClientRect(hwnd, &r);
            FillRect(dc, &r, GetSysColorBrush(COLOR_APPWORKSPACE));
            return 1;
        }
        default: break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

namespace qvwin {

bool RegisterBuiltInClass(LPCSTR className) {
    // A class given by atom is a small number in place of a pointer and must not be read as a
    // string.
    if (!className || IS_INTRESOURCE(className)) return false;
    std::string upper;
    for (const char* c = className; *c; ++c) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    if (upper != kQvMdiClientClass) return false;
    WNDCLASSA existing{};
    // Registering again is harmless: the class that exists is left as it is.
    if (GetClassInfoA(nullptr, kQvMdiClientClass, &existing)) return true;
    WNDCLASSA wc{};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = MdiClientProc;
    // Room for the address of the MdiClient record, kept at offset 0.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_APPWORKSPACE + 1));
    wc.lpszClassName = kQvMdiClientClass;
    return RegisterClassA(&wc) != 0;
}

}  // namespace qvwin

LRESULT DefFrameProcA(HWND frame, HWND client, UINT msg, WPARAM wParam, LPARAM lParam) {
    MdiClient* m = ClientOf(client);
    if (m) {
        switch (msg) {
            case WM_COMMAND: {
                UINT id = LOWORD(wParam);
                if (m->moreWindows && id == MoreWindowsId(*m)) {
                    // The handle is copied because the record may be deleted while the dialog
                    // runs; afterwards ClientOf on that handle shows whether the record is still
                    // there.
                    const HWND client = m->self;
                    HWND child = SelectWindow(*m);
                    // The client may have gone while the dialog ran.
                    if (child && ClientOf(client) == m) {
                        if (IsIconic(child)) ShowWindow(child, SW_RESTORE);
                        Activate(*m, child);
                    }
                    return 0;
                }
                // Ids from the first child id up, as far as there are children, are taken here
                // before the frame's default handling. The frame's own commands must lie outside
                // that range.
                if (HWND child = ChildOfId(*m, id)) {
                    if (IsIconic(child)) ShowWindow(child, SW_RESTORE);
                    Activate(*m, child);
                    return 0;
                }
                // The controls of a maximised child in the menu bar.
                if (id >= 0xF000 && m->active) {
                    SendMessageA(m->active, WM_SYSCOMMAND, id, lParam);
                    return 0;
                }
                break;
            }
            case WM_SIZE: {
                RECT r{};
                GetClientRect(frame, &r);
                // The client gets the whole client area. A frame that keeps room for bars of its
                // own must place the client itself and not pass WM_SIZE on to here.
                MoveWindow(client, 0, 0, r.right, r.bottom, TRUE);
                return 0;
            }
            case WM_SETFOCUS:
                // The focus goes on in steps: the frame gives it to the client, whose WM_SETFOCUS
                // gives it to the active child.
                SetFocus(client);
                return 0;
            case WM_SETTEXT:
                // The frame's own title; a maximised child's is shown after it.
                m->frameTitle = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
                m->frameTitleKnown = true;
                if (m->maximized) {
                    ShowFrameTitle(*m);
                    return TRUE;
                }
                break;
            default: break;
        }
    }
    return DefWindowProcA(frame, msg, wParam, lParam);
}

LRESULT DefMDIChildProcA(HWND child, UINT msg, WPARAM wParam, LPARAM lParam) {
    MdiClient* m = ClientOfChild(child);
    if (m) {
        switch (msg) {
            case WM_CHILDACTIVATE:
                Activate(*m, child);
                return 0;
            case WM_MOUSEACTIVATE: {
                // A click into a child activates it within the client.
                LRESULT r = DefWindowProcA(child, msg, wParam, lParam);
                // The default handling may have destroyed the child or moved it to another client,
                // so both are checked before the record is used.
                if (IsWindow(child) && m == ClientOfChild(child) && m->active != child) Activate(*m, child);
                return r;
            }
            case WM_NCLBUTTONDOWN:
                if (m->active != child) Activate(*m, child);
                // Activating runs other handlers, which may destroy the child; a dead handle must
                // not go on to the default procedure.
                if (!IsWindow(child)) return 0;
                break;
            case WM_SETFOCUS:
                if (m->active != child) Activate(*m, child);
                return 0;
            case WM_GETMINMAXINFO: {
                DefWindowProcA(child, msg, wParam, lParam);
                auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
                if (!mmi) return 0;
                // Maximised, the caption is outside the client.
                LONG style = GetWindowLongA(child, GWL_STYLE);
                RECT area{};
                GetClientRect(m->self, &area);
                RECT r = area;
                // Grows the client area by the child's borders and caption. With 4-pixel borders
                // and a 19-pixel caption, a client of 800 by 600 gives the position -4, -23 and a
                // size of 808 by 627, so that the child's inside fills the client.
                AdjustWindowRectEx(&r, style, FALSE, GetWindowLongA(child, GWL_EXSTYLE));
                mmi->ptMaxPosition = POINT{r.left, r.top};
                mmi->ptMaxSize = POINT{W(r), H(r)};
                return 0;
            }
            case WM_SIZE:
                // A minimised size counts as not maximised, just like a normal one.
                NoteChildState(*m, child, wParam == SIZE_MAXIMIZED);
                UpdateScroll(*m);
                break;
            case WM_MOVE: UpdateScroll(*m); break;
            case WM_SETTEXT: {
                // The new text must be stored first: the window list and the frame title both read
                // it back from the window.
                LRESULT r = DefWindowProcA(child, msg, wParam, lParam);
                BuildList(*m);
                if (m->maximized == child) ShowFrameTitle(*m);
                return r;
            }
            case WM_SHOWWINDOW: {
                LRESULT r = DefWindowProcA(child, msg, wParam, lParam);
                if (!wParam && m->active == child) {
                    // A hidden active child hands activation on. The record is cleared before
                    // Activate, so the hidden child gets no deactivation messages and its
                    // maximised state is not carried over.
                    HWND next = NextOf(*m, child, false);
                    m->active = nullptr;
                    if (next) Activate(*m, next);
                }
                return r;
            }
            case WM_DESTROY: Forget(*m, child); break;
            case WM_SYSCOMMAND:
                // The low four bits are used by the system and must be masked off before
                // comparing.
                switch (wParam & 0xFFF0) {
                    case SC_MAXIMIZE:
                        ShowWindow(child, SW_SHOWMAXIMIZED);
                        Activate(*m, child);
                        return 0;
                    case SC_RESTORE:
                        ShowWindow(child, SW_RESTORE);
                        return 0;
                    case SC_MINIMIZE: {
                        ShowWindow(child, SW_MINIMIZE);
                        if (m->active == child) {
                            HWND next = NextOf(*m, child, false);
                            // When the next child is minimised too, the activation stays where it
                            // is.
                            if (next && !IsIconic(next)) Activate(*m, next);
                        }
                        return 0;
                    }
                    case SC_NEXTWINDOW:
                        // Sent to the client and not done by Activate alone, because WM_MDINEXT
                        // also puts the window left behind at the bottom of the z-order.
                        SendMessageA(m->self, WM_MDINEXT, reinterpret_cast<WPARAM>(child), lParam);
                        return 0;
                    case SC_PREVWINDOW:
                        SendMessageA(m->self, WM_MDINEXT, reinterpret_cast<WPARAM>(child), 1);
                        return 0;
                    default: break;
                }
                break;
            default: break;
        }
    }
    return DefWindowProcA(child, msg, wParam, lParam);
}
