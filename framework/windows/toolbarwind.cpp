/*
 * Gives a window its docked toolbar and status bar and keeps the other panes and the window's size
 * in step as bars open, close, move or change thickness. A bar command arriving with gCmdArg 0
 * comes from the user: its settings are saved and it is sent to the windows with gCmdArg holding
 * the toolbar template's id, and a window with that template then acts on it. Bars are registered
 * with the toolbar app under a list id and given up through that id. The two bar pointers are the
 * shared state: the geometry methods count a bar as present while its pointer is set, so the order
 * of setting or clearing a pointer and resizing matters. The rest feeds help text and gauge values
 * to the status bar, with the application's bar or the base class as fallback.
 */
#include "framework/windows/toolbarwind.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/handles.h"
#include "framework/exchange/dragdrop.h"
#include "framework/exchange/toolbardragparcel.h"
#include "framework/forms/box.h"
#include "framework/windows/app.h"
#include "framework/windows/mdiframe.h"
#include "framework/windows/statusbar.h"
#include "framework/windows/toolbarform.h"
#include "platform/wingdi.h"

namespace {

constexpr int kMaxChildren = 100;
// Help strings are numbered from here by command and stored 16 to a list; CommandHelpText does the
// split.
constexpr long kHelpStringBase = 22400;
constexpr int kHelpTextMax = 256;
constexpr int16_t kShowToolbarLabelItem = 1;
constexpr int16_t kHideStatusLabelItem = 3;
constexpr int16_t kShowStatusLabelItem = 4;
constexpr uint32_t kMenuCmd641 = 0x8000008D;
constexpr uint32_t kMenuCmd642 = 0x8000008E;

// Carries the command through the untyped argument of ForEach; the template it is meant for
// travels separately in gCmdArg.
struct tBroadcast {
    long cmd;
};

int Broadcast(CWind* w, void* data) {
    w->DoCommand(static_cast<tBroadcast*>(data)->cmd);
    return 0;
}

bool IsMaximised(HWND h) { return h && IsZoomed(h); }

}  // namespace

// A bar is removed only while the app's list still holds this very object under its id, so an
// entry that is already gone or now names another bar is left alone.
CTBWind::~CTBWind() {
    ToolBarApp* app = TheToolBarApp();
    if (app && mToolbar && app->FindToolBar(mToolbarListID) == mToolbar) app->RemoveToolbar(mToolbarListID);
    if (app && mStatusBar && app->FindToolBar(mStatusListID) == mStatusBar) app->RemoveToolbar(mStatusListID);
    mToolbar = nullptr;
    mStatusBar = nullptr;
}

// An error from IWind is returned before any bar is set up. With a toolbar template, the saved
// preferences decide which bars open; a window with only a status bar has no such settings and
// shows it at once.
int CTBWind::ITBWind(uint16_t flags, const RECT* bounds, CCommandHandler* boss, int placementKey, long toolbarID,
                     long statusBarID, int menuMode) {
    if (int e = IWind(flags, bounds, boss, placementKey, menuMode)) return e;
    mToolbarTemplateID = toolbarID;
    mStatusBarID = statusBarID;
    if (toolbarID) {
        ToolBarPrefs s = DefaultToolBarPrefs(static_cast<int32_t>(toolbarID));
        if (ToolBarApp* app = TheToolBarApp()) app->GetTBPrefs(&s);
        // The 7 has no effect, because OpenToolbar ignores its argument and asks the loaded bar
        // for its position.
        if (s.toolbarShown) OpenToolbar(static_cast<TBPos>(7));
        if (statusBarID && s.statusBarShown) ShowStatusBar();
    } else if (statusBarID) {
        ShowStatusBar();
    }
    return 0;
}

// The bar's size across its docking edge: the width for a left or right bar, otherwise the height.
// A bar 600 wide and 30 high gives 30 at the top.
int CTBWind::Thickness(ToolBar* bar) {
    RECT r;
    bar->GetExteriorRect(&r);
    return (bar->GetPos() == kTBLeft || bar->GetPos() == kTBRight) ? r.right - r.left : r.bottom - r.top;
}

// Does nothing when a bar is already open or when the window handle, the app or the template id is
// missing. The bar belongs to this method until AddToolbar succeeds, so either failure deletes it
// here; afterwards it is given up through RemoveToolbar.
void CTBWind::OpenToolbar(TBPos) {
    ToolBarApp* app = TheToolBarApp();
    if (mToolbar || !mHwnd || !app || !mToolbarTemplateID) return;
    auto* bar = new (std::nothrow) ToolBar;
    if (!bar) return;
    const long id = app->NextToolbarID();
    RECT useable;
    GetUseableRect(&useable);
    const bool isFrame = IsA(CMdiFrame::kClassID);
    if (!bar->LoadToolBar(id, mToolbarTemplateID, this, isFrame ? kFrameEdgeColour : kWindowEdgeColour, &useable,
                          nullptr) ||
        !app->AddToolbar(bar)) {
        delete bar;
        mToolbarListID = 0;
        return;
    }
    mToolbar = bar;
    mToolbarListID = id;
    const TBPos pos = bar->GetPos();
    if (pos == kTBFloating) return;
    RECT e;
    bar->GetExteriorRect(&e);
    // The form was placed in the useable rect; the client area's origin is 0.
    const int h = e.bottom - e.top, w = e.right - e.left;
    RECT outer;
    GetExteriorRect(&outer);
    // The window grows by the bar's thickness so that the panes keep their size. A top bar 30 high
    // moves a pane from 0..200 to 30..230 and lowers the window's bottom edge by 30; at the bottom
    // or right the panes stay where they are and only the window grows.
    switch (pos) {
        case kTBTop: AdjustMeAndMyChildren(0, h, kTBTop, true, false); break;
        case kTBLeft: AdjustMeAndMyChildren(w, 0, kTBLeft, true, false); break;
        case kTBBottom:
            outer.bottom += h;
            ChangeSizeNoChildUpdate(&outer);
            break;
        case kTBRight:
            outer.right += w;
            ChangeSizeNoChildUpdate(&outer);
            break;
        default: break;
    }
}

// With forget false the bar stays in the app's list and the list id is kept; only this window
// stops counting it.
void CTBWind::CloseToolbar(bool forget) {
    ToolBar* bar = mToolbar;
    if (!bar) return;
    // Position and thickness are read first, since the bar must not be used once RemoveToolbar has
    // run.
    const TBPos pos = bar->GetPos();
    const int t = Thickness(bar);
    RECT e;
    bar->GetExteriorRect(&e);
    // Cleared before any resizing, so that GetUseableRect and the other geometry methods no longer
    // allow for the bar.
    mToolbar = nullptr;
    if (forget) {
        if (ToolBarApp* app = TheToolBarApp()) app->RemoveToolbar(mToolbarListID);
        mToolbarListID = 0;
    }
    if (pos == kTBFloating) return;
    // A maximised window keeps its outer size, so the panes move instead. For a bottom or right
    // bar both offsets are 0 and nothing moves.
    if (IsMaximised(mHwnd)) {
        // The panes next to the bar take its room.
        const int dx = pos == kTBLeft ? -t : 0, dy = pos == kTBTop ? -t : 0;
        if (dx || dy) AdjustChildren(dx, dy, pos, true);
        return;
    }
    RECT outer;
    GetExteriorRect(&outer);
    switch (pos) {
        case kTBTop: AdjustMeAndMyChildren(0, -t, kTBTop, true, true); break;
        case kTBLeft: AdjustMeAndMyChildren(-t, 0, kTBLeft, true, true); break;
        case kTBBottom:
            outer.bottom -= t;
            ChangeSizeNoChildUpdate(&outer);
            break;
        case kTBRight:
            outer.right -= t;
            ChangeSizeNoChildUpdate(&outer);
            break;
        default: break;
    }
}

// Like OpenToolbar, a no-op when the bar is already shown or the handle, id or app is missing, and
// the bar is deleted here if loading or registering fails.
void CTBWind::ShowStatusBar() {
    ToolBarApp* app = TheToolBarApp();
    if (mStatusBar || !mHwnd || !mStatusBarID || !app) return;
    auto* bar = new (std::nothrow) CStatusBar;
    if (!bar) return;
    const long id = app->NextToolbarID();
    const bool isFrame = IsA(CMdiFrame::kClassID);
    if (!bar->LoadStatusBar(id, mStatusBarID, this, isFrame ? kFrameEdgeColour : kWindowEdgeColour) ||
        !app->AddToolbar(bar)) {
        delete bar;
        return;
    }
    mStatusBar = bar;
    mStatusListID = id;
    RECT e;
    bar->GetExteriorRect(&e);
    const int h = e.bottom - e.top;
    if (IsMaximised(mHwnd)) {
        // Inside the current size: the bar moves up by its height and the panes
        // reaching below its top are cut.
        MoveRect(&e, 0, -h);
        bar->SetExteriorRect(&e);
        // For example, a bar loaded at 400..420 is now at 380..400: a pane at 100..400 is cut to
        // 100..380, and one at 390..400 becomes empty at 390 instead of getting a bottom above its
        // top.
        for (CView* v = mFirstSub; v; v = v->GetNextSibling()) {
            if (!v->IsAPane() || v->IsA(ToolBarForm::kClassID)) continue;
            RECT p;
            v->GetExteriorRect(&p);
            if (p.bottom > e.top) {
                p.bottom = std::max(p.top, e.top);
                v->SetExteriorRect(&p);
            }
        }
        return;
    }
    RECT outer;
    GetExteriorRect(&outer);
    // The window grows by the bar's height. As mStatusBar is already set, ChangeSizeNoChildUpdate
    // also places the bar along the new bottom edge.
    outer.bottom += h;
    ChangeSizeNoChildUpdate(&outer);
}

void CTBWind::CloseStatusBar(int forget) {
    CStatusBar* bar = mStatusBar;
    if (!bar) return;
    RECT e;
    bar->GetExteriorRect(&e);
    const int h = e.bottom - e.top;
    // Cleared before the resize below, or ChangeSizeNoChildUpdate would go on placing a bar that
    // may have been removed.
    mStatusBar = nullptr;
    if (forget) {
        if (ToolBarApp* app = TheToolBarApp()) app->RemoveToolbar(mStatusListID);
        mStatusListID = 0;
    }
    if (IsMaximised(mHwnd)) {
        for (CView* v = mFirstSub; v; v = v->GetNextSibling()) {
            if (!v->IsAPane() || v->IsA(ToolBarForm::kClassID)) continue;
            RECT p;
            v->GetExteriorRect(&p);
            // Only panes ending exactly at the bar's top are stretched over its room, which undoes
            // the cut made when the bar was shown; a pane that ends higher keeps its size.
            if (p.bottom == e.top) {
                p.bottom = e.bottom;
                v->SetExteriorRect(&p);
            }
        }
        return;
    }
    RECT outer;
    GetExteriorRect(&outer);
    outer.bottom -= h;
    ChangeSizeNoChildUpdate(&outer);
}

// A status bar that is already open keeps its current template, because ShowStatusBar returns
// early; the new id counts the next time one is opened.
void CTBWind::SetStatusBarID(long id, int show) {
    mStatusBarID = id;
    if (show) ShowStatusBar();
}

// Moves the panes by the offset and, when asked, grows or shrinks the window by the same amount at
// its right and bottom. Negative offsets take a bar's room back.
void CTBWind::AdjustMeAndMyChildren(int dx, int dy, TBPos position, bool resizeMe, bool invalidate) {
    AdjustChildren(dx, dy, position, invalidate);
    if (!resizeMe) return;
    RECT outer;
    GetExteriorRect(&outer);
    outer.right += dx;
    outer.bottom += dy;
    ChangeSizeNoChildUpdate(&outer);
}

// Shifts the panes without changing their size. Toolbar forms are left out, since the bars are
// placed separately, and at most kMaxChildren panes are taken.
void CTBWind::AdjustChildren(int dx, int dy, TBPos position, bool invalidate) {
    std::vector<CView*> panes;
    for (CView* v = mFirstSub; v && static_cast<int>(panes.size()) < kMaxChildren; v = v->GetNextSibling())
        if (v->IsAPane() && !v->IsA(ToolBarForm::kClassID)) panes.push_back(v);
    // Orders the panes so that the one nearest the given edge moves first. Bottom and right edges
    // are negated for this: bottoms of 200 and 300 give -200 and -300, so the pane at 300 comes
    // first.
    auto key = [position](CView* v) {
        RECT r;
        v->GetExteriorRect(&r);
        switch (position) {
            case kTBTop: return static_cast<long>(r.top);
            case kTBLeft: return static_cast<long>(r.left);
            case kTBBottom: return -static_cast<long>(r.bottom);
            default: return -static_cast<long>(r.right);
        }
    };
    if (panes.size() > 1)
        std::stable_sort(panes.begin(), panes.end(), [&](CView* a, CView* b) { return key(a) < key(b); });
    for (CView* v : panes) {
        RECT r;
        v->GetExteriorRect(&r);
        MoveRect(&r, dx, dy);
        v->SetExteriorRect(&r);
        if (invalidate) v->Inval();
    }
}

// Sets the window's outer rectangle while the panes stay put. The caller's rectangle may be
// changed: its bottom is held one pixel above the owner's bottom, so an owner ending at 600 allows
// 599. The width is not limited.
void CTBWind::ChangeSizeNoChildUpdate(RECT* r) {
    RECT owner;
    GetOwnerBounds(&owner, !mMDIChild, gApp && static_cast<CWind*>(gApp->GetMainFrame()) == this);
    if (r->bottom > owner.bottom - 1) r->bottom = owner.bottom - 1;
    mChangingSize = 1;
    // No pane follows this resize: the sub-view list is detached meanwhile.
    CView* subs = mFirstSub;
    mFirstSub = nullptr;
    SetExteriorRect(r);
    mFirstSub = subs;
    mChangingSize = 0;
    // With the sub-views detached the status bar did not follow either, so it is placed by hand at
    // the full width and the bottom of the new client area.
    if (mStatusBar && mHwnd) {
        RECT client;
        GetClientRect(mHwnd, &client);
        RECT e;
        mStatusBar->GetExteriorRect(&e);
        const int h = e.bottom - e.top;
        RECT placed{0, client.bottom - h, client.right, client.bottom};
        mStatusBar->SetExteriorRect(&placed);
    }
}

// Records the outer size before the base class changes it.
void CTBWind::ResizeWindow(int16_t width, int16_t height) {
    RECT outer;
    GetExteriorRect(&outer);
    mLastWidth = outer.right - outer.left;
    mLastHeight = outer.bottom - outer.top;
    CWin::ResizeWindow(width, height);
}

// Cuts the bars out of the base class's rectangle. With a client height of 400, a status bar
// starting at 380 and a top toolbar ending at 30, the result runs from 30 to 380. A floating
// toolbar takes nothing.
void CTBWind::GetUseableRect(RECT* r) {
    CWin::GetUseableRect(r);
    if (mStatusBar) {
        RECT s;
        mStatusBar->GetExteriorRect(&s);
        r->bottom = std::min(r->bottom, s.top);
    }
    if (mToolbar) {
        RECT t;
        mToolbar->GetExteriorRect(&t);
        switch (mToolbar->GetPos()) {
            case kTBTop: r->top = t.bottom; break;
            case kTBBottom: r->bottom = t.top; break;
            case kTBLeft: r->left = t.right; break;
            case kTBRight: r->right = t.left; break;
            default: break;
        }
    }
    // In a window too small for its bars the rectangle collapses to zero size instead of turning
    // inside out.
    if (r->bottom < r->top) r->bottom = r->top;
    if (r->right < r->left) r->right = r->left;
}

// Only the size counts here, so the thickness comes off the right or bottom even for a bar at the
// left or top. GetStdRectIncludingToolbars adds the same amounts back.
void CTBWind::GetPlacementRect(RECT* r) {
    CWind::GetPlacementRect(r);
    // The content size, whichever bars are shown.
    if (mStatusBar) {
        RECT s;
        mStatusBar->GetExteriorRect(&s);
        r->bottom -= s.bottom - s.top;
    }
    if (mToolbar && mToolbar->GetPos() != kTBFloating) {
        const int t = Thickness(mToolbar);
        if (mToolbar->GetPos() == kTBLeft || mToolbar->GetPos() == kTBRight)
            r->right -= t;
        else
            r->bottom -= t;
    }
}

// Returns 0 without adding anything when there is no standard rectangle.
int CTBWind::GetStdRectIncludingToolbars(RECT* r) {
    if (!GetStdRect(r)) return 0;
    if (mStatusBar) {
        RECT s;
        mStatusBar->GetExteriorRect(&s);
        r->bottom += s.bottom - s.top;
    }
    if (mToolbar && mToolbar->GetPos() != kTBFloating) {
        const int t = Thickness(mToolbar);
        if (mToolbar->GetPos() == kTBLeft || mToolbar->GetPos() == kTBRight)
            r->right += t;
        else
            r->bottom += t;
    }
    return 1;
}

// Takes the settings from the open bar, or from the stored preferences when it is closed, so that
// saving the shown flags does not put the other settings back to defaults.
void CTBWind::SaveSettings(bool toolbarOpen) {
    ToolBarApp* app = TheToolBarApp();
    if (!app || !mToolbarTemplateID) return;
    ToolBarPrefs s = DefaultToolBarPrefs(static_cast<int32_t>(mToolbarTemplateID));
    if (mToolbar)
        mToolbar->GetTBSettings(&s);
    else
        app->GetTBPrefs(&s);
    s.toolbarShown = toolbarOpen ? 1 : 0;
    s.statusBarShown = mStatusBar ? 1 : 0;
    app->SaveTBPrefs(s);
}

// The non-zero gCmdArg is what stops the recursion: DoCommand on a receiving window carries the
// command out instead of sending it round again. That is why a window without a template returns
// at once. The settings are saved after the broadcast, when this window's own bar has already
// changed.
void CTBWind::AlertAll(long cmd) {
    if (!mToolbarTemplateID) return;
    gCmdArg = mToolbarTemplateID;
    tBroadcast b{cmd};
    CWind::ForEach(Broadcast, &b);
    gCmdArg = 0;
    if (mToolbar) SaveSettings(true);
}

// Moving to the opposite edge keeps the bar and swaps its side; any other move closes it and loads
// it again for the new layout.
void CTBWind::ChangeTBPos(TBPos position) {
    if (!mToolbar || mToolbar->GetPos() == position) return;
    const TBPos from = mToolbar->GetPos();
    const bool sameAxis = ((from == kTBTop || from == kTBBottom) && (position == kTBTop || position == kTBBottom)) ||
                          ((from == kTBLeft || from == kTBRight) && (position == kTBLeft || position == kTBRight));
    RECT client{0, 0, 0, 0};
    if (mHwnd) GetClientRect(mHwnd, &client);
    ToolBarPrefs s;
    if (sameAxis) {
        const int t = Thickness(mToolbar);
        // The far edge for a bar going to the bottom lies above the status bar: a client bottom of
        // 400 with a status bar 20 high gives 380.
        const int edge = (position == kTBBottom) ? client.bottom - (mStatusBar ? Thickness(mStatusBar) : 0)
                                                 : client.right;
        mToolbar->Swap(position, edge);
        mToolbar->GetTBSettings(&s);
        s.statusBarShown = mStatusBar ? 1 : 0;
        if (ToolBarApp* app = TheToolBarApp()) app->SaveTBPrefs(s);
        // The panes move across by the bar's thickness.
        const int d = (position == kTBTop || position == kTBLeft) ? t : -t;
        if (position == kTBTop || position == kTBBottom)
            AdjustMeAndMyChildren(0, d, position, false, true);
        else
            AdjustMeAndMyChildren(d, 0, position, false, true);
        return;
    }
    // The order matters: the settings are read while the bar still exists, and saved before
    // reopening because OpenToolbar ignores the position passed to it.
    mToolbar->GetTBSettings(&s);
    s.position = position;
    s.statusBarShown = mStatusBar ? 1 : 0;
    if (ToolBarApp* app = TheToolBarApp()) app->SaveTBPrefs(s);
    CloseToolbar(true);
    OpenToolbar(position);
}

// Does nothing when the bar already shows what is asked. The thickness is measured on both sides
// of the command to find the room gained or lost.
void CTBWind::ChangeTBTextDisplay(bool text) {
    if (!mToolbar) return;
    ToolBarPrefs s;
    mToolbar->GetTBSettings(&s);
    if ((s.textShown != 0) == text) return;
    const int before = Thickness(mToolbar);
    s.textShown = text ? 1 : 0;
    s.statusBarShown = mStatusBar ? 1 : 0;
    if (ToolBarApp* app = TheToolBarApp()) app->SaveTBPrefs(s);
    mToolbar->DoCommand(text ? kCmdIconsAndText : kCmdIconsOnly);
    const int d = Thickness(mToolbar) - before;
    // A left bar going from 40 to 70 wide pushes the panes right by 30 and widens the window by
    // 30; a right bar only widens the window.
    if (d && mToolbar->GetPos() == kTBLeft) AdjustMeAndMyChildren(d, 0, kTBLeft, true, true);
    if (d && mToolbar->GetPos() == kTBRight) {
        RECT outer;
        GetExteriorRect(&outer);
        outer.right += d;
        ChangeSizeNoChildUpdate(&outer);
    }
}

// Returns 0 when this window has no status bar, which callers use as the sign to try the
// application's.
int CTBWind::UpdateStatusBar(int slot, void* data) {
    if (!mStatusBar) return 0;
    mStatusBar->UpdateWidget(slot, data);
    return 1;
}

// Returns 0 when the window has no status bar, and the value is then dropped.
int CTBWind::SetStatusGauge(long value) {
    tSBFillRecord rec{0, static_cast<int32_t>(value), -1};
    return UpdateStatusBar(kSBFillBar, &rec);
}

void CTBWind::SetFillIndicator(int16_t current, int16_t maximum) {
    if (!mStatusBar) {
        CWind::SetFillIndicator(current, maximum);
        return;
    }
    mStatusBar->SetFillBar(current, maximum);
}

// The base class is told as well as the bar, so its own state stays right whether or not a status
// bar is shown.
void CTBWind::SetFillEnable(int on) {
    CWind::SetFillEnable(on);
    tSBFillRecord rec{on ? 2 : 1, 0, 0};
    UpdateStatusBar(kSBFillBar, &rec);
}

void CTBWind::EraseFillBar() {
    if (!mStatusBar) {
        CWind::EraseFillBar();
        return;
    }
    mStatusBar->SetFillBar(0, -1);
}

// Looks only at the root box's direct children and returns the first with that id, or null when
// there is no toolbar, form, root or match.
CBox* CTBWind::GetTBControl(long id) {
    ToolBarForm* form = mToolbar ? mToolbar->GetView() : nullptr;
    if (!form || !form->GetRoot()) return nullptr;
    TBFormBox* root = form->GetRoot();
    for (int i = 0; i < root->GetNumChildren(); ++i)
        if (root->GetNthChild(i)->GetID() == id) return root->GetNthChild(i);
    return nullptr;
}

// The text starts with its length byte. Resetting the last command to -1 makes the next command's
// help appear even if it is the same command as before.
void CTBWind::SetHelpText(const unsigned char* text, TQPoint*) {
    mLastHelpCmd = -1;
    if (!UpdateStatusBar(kSBHelpText, const_cast<unsigned char*>(text)) && gApp)
        gApp->UpdateStatusBar(kSBHelpText, const_cast<unsigned char*>(text));
}

// Writes length-prefixed text, left empty when there is no string for the command. The prefix is
// also length-prefixed and may be null. The buffer must hold 256 bytes: the length and up to 255
// characters.
void CommandHelpText(long cmd, const unsigned char* prefix, unsigned char* text) {
    text[0] = 0;
    if (static_cast<uint32_t>(cmd) == kMenuCmd641) cmd = 641;
    if (static_cast<uint32_t>(cmd) == kMenuCmd642) cmd = 642;
    const long n = cmd + kHelpStringBase;
    char body[kHelpTextMax + 1] = {0};
    // For command 641 the number is 23041, which gives list 1440 and item 2, items being counted
    // from 1.
    if (!TQGetIndString(body, static_cast<int16_t>(n / 16), static_cast<int16_t>(n % 16 + 1), kHelpTextMax)) return;
    std::string s = prefix ? std::string(reinterpret_cast<const char*>(prefix + 1), prefix[0]) : "";
    s += body;
    if (s.size() > kHelpTextMax) s.resize(kHelpTextMax);
    // One byte holds the length, so a text of 256 characters loses its last one here.
    text[0] = static_cast<unsigned char>(std::min<size_t>(s.size(), 255));
    std::memcpy(text + 1, s.data(), text[0]);
}

// A repeat of the last command returns early, so moving within one menu item does not redraw the
// help. Commands 0 and 999 blank the text.
void CTBWind::SetHelpText(long cmd, TQPoint*, const unsigned char* prefix) {
    if (cmd == mLastHelpCmd) return;
    mLastHelpCmd = cmd;
    unsigned char text[kHelpTextMax + 1] = {0};
    if (cmd != 0 && cmd != 999) CommandHelpText(cmd, prefix, text);
    if (!UpdateStatusBar(kSBHelpText, text) && gApp) gApp->UpdateStatusBar(kSBHelpText, text);
}

// One menu item serves for both showing and hiding a bar: its command and label are switched to
// the action now possible, then enabled. An open toolbar updates its own items.
void CTBWind::UpdateMenus() {
    if (gMenuBar && mToolbarTemplateID) {
        if (mToolbar) {
            mToolbar->UpdateMenus();
        } else {
            if (!gMenuBar->ModifyMenuItem(kCmdHideToolbar, kCmdShowToolbar, kBarLabelList, kShowToolbarLabelItem))
                (void)0;
            gMenuBar->EnableCmd(kCmdShowToolbar);
        }
    }
    if (gMenuBar && mStatusBarID) {
        if (mStatusBar) {
            gMenuBar->ModifyMenuItem(kCmdShowStatusBar, kCmdHideStatusBar, kBarLabelList, kHideStatusLabelItem);
            gMenuBar->EnableCmd(kCmdHideStatusBar);
        } else {
            gMenuBar->ModifyMenuItem(kCmdHideStatusBar, kCmdShowStatusBar, kBarLabelList, kShowStatusLabelItem);
            gMenuBar->EnableCmd(kCmdShowStatusBar);
        }
    }
    CWind::UpdateMenus();
}

long CTBWind::DoCommand(long cmd) {
    // True only for a command sent round for this window's template; a gCmdArg of 0 means that it
    // has not been sent round yet.
    const bool forMe = gCmdArg != 0 && gCmdArg == mToolbarTemplateID;
    switch (cmd) {
        case kCmdDockTop:
        case kCmdDockBottom:
        case kCmdDockLeft:
        case kCmdDockRight:
            if (gCmdArg == 0)
                AlertAll(cmd);
            else if (forMe)
                ChangeTBPos(static_cast<TBPos>(cmd - kCmdDockTop));
            return 1;
        case kCmdShowToolbar:
            AlertAll(kCmdOpenToolbarFor);
            return 1;
        case kCmdHideToolbar: {
            // Saved before the broadcast, while the bar still exists to supply its position and
            // text setting.
            SaveSettings(false);
            gCmdArg = mToolbarTemplateID;
            tBroadcast b{kCmdCloseToolbarFor};
            CWind::ForEach(Broadcast, &b);
            gCmdArg = 0;
            return 1;
        }
        case kCmdReloadToolbar:
            // A minimised window only notes the request; WindProc posts the reload with the
            // window's own template id when it is restored or maximised.
            if (mHwnd && IsIconic(mHwnd)) {
                mReloadPending = 1;
            } else if (mToolbar && gCmdArg == mToolbarTemplateID) {
                ToolBarPrefs s = DefaultToolBarPrefs(static_cast<int32_t>(gCmdArg));
                if (ToolBarApp* app = TheToolBarApp()) app->GetTBPrefs(&s);
                mToolbar->Reload(&s);
            }
            return 1;
        case kCmdOpenToolbarFor:
            if (forMe && !mToolbar) OpenToolbar(static_cast<TBPos>(7));
            return 1;
        case kCmdCloseToolbarFor:
            if (forMe && mToolbar) CloseToolbar(true);
            return 1;
        case kCmdShowStatusBar:
        case kCmdHideStatusBar:
            if (!mStatusBarID) return CWind::DoCommand(cmd);
            // With a toolbar template the choice is saved and shared with the windows using that
            // template. Without one there is nothing to share by, and this window acts alone.
            if (gCmdArg == 0 && mToolbarTemplateID) {
                ToolBarPrefs s = DefaultToolBarPrefs(static_cast<int32_t>(mToolbarTemplateID));
                if (mToolbar)
                    mToolbar->GetTBSettings(&s);
                else if (ToolBarApp* app = TheToolBarApp())
                    app->GetTBPrefs(&s);
                s.toolbarShown = mToolbar ? 1 : 0;
                s.statusBarShown = cmd == kCmdShowStatusBar;
                if (ToolBarApp* app = TheToolBarApp()) app->SaveTBPrefs(s);
                gCmdArg = mToolbarTemplateID;
                tBroadcast b{cmd};
                CWind::ForEach(Broadcast, &b);
                gCmdArg = 0;
            } else if (gCmdArg == 0 || forMe) {
                if (!mStatusBar)
                    ShowStatusBar();
                else
                    CloseStatusBar(1);
            }
            return 1;
        case kCmdIconsOnly:
        case kCmdIconsAndText:
            if (gCmdArg != 0) {
                if (forMe) ChangeTBTextDisplay(cmd == kCmdIconsAndText);
            } else {
                AlertAll(cmd);
            }
            return 1;
        case kCmdDragToolbar:
            DragToolbar();
            return 1;
        default: return CWind::DoCommand(cmd);
    }
}

// A floating bar is not handled here. For a docked one, the area and the parcel passed to the drag
// loop are in screen coordinates.
void CTBWind::DragToolbar() {
    if (!mToolbar || !mHwnd || mToolbar->GetPos() == kTBFloating) return;
    // The drop strips lie along the content area as it would be without the
    // toolbar: the bar's own side reaches to the window's edge again.
    RECT area, bar;
    GetUseableRect(&area);
    mToolbar->GetExteriorRect(&bar);
    switch (mToolbar->GetPos()) {
        // For example, with a top bar at 0..30 and a usable area of 30..380, the drop area becomes
        // 0..380.
        case kTBTop: area.top = bar.top; break;
        case kTBBottom: area.bottom = bar.bottom; break;
        case kTBLeft: area.left = bar.left; break;
        case kTBRight: area.right = bar.right; break;
        default: break;
    }
    TQPoint topLeft{area.left, area.top}, bottomRight{area.right, area.bottom};
    LocalToGlobal(&topLeft);
    LocalToGlobal(&bottomRight);
    CParcel* parcel = new CToolBarDragParcel(RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y});
    if (!parcel) return;
    // The loop takes the parcel and disposes of it.
    DoLocalDrag(&parcel, kDragMove, this);
    // Puts the shared device context back to plain pen drawing after the drag.
    if (gDC) SetROP2(gDC, R2_COPYPEN);
}

// The window is the drop target for its own toolbar. Parcels without toolbar place data, or of
// another class, are refused.
long CTBWind::DragAction(tDragDropActions action, long, TQPoint where, CParcel* parcel) {
    if (!parcel || parcel->GetData(0, 0, dtQVToolBarPlace) != 0) return kDragResultNone;
    auto* place = dynamic_cast<CToolBarDragParcel*>(parcel);
    if (!place) return kDragResultNone;
    switch (action) {
        case kDragEnter:
        case kDragOver: {
            // The point arrives in window coordinates, but the parcel's drop area was given in
            // screen coordinates.
            TQPoint screen = where;
            LocalToGlobal(&screen);
            return place->AdjustToDragOverPt(POINT{screen.x, screen.y});
        }
        case kDragDrop: {
            TQHandle h = TQNewHandle(0);
            // Stays -1 unless the parcel yields exactly four bytes, so a failed read or a drop
            // without a choice ends as no drop.
            int32_t cmd = -1;
            if (h && place->GetData(0, h, dtQVToolBarPlace) == 0 && TQGetHandleSize(h) == sizeof cmd) {
                uint32_t n = sizeof cmd;
                TQHandleToPtr(h, &cmd, &n);
            }
            if (h) TQDispose(&h);
            if (cmd < 0) return kDragResultNone;
            // Posted, not run at once, because the drag loop is still active and docking may
            // remove the bar being dragged. The argument 0 marks it as a user command, so the
            // other windows with this template follow.
            if (gApp) gApp->PostCommandToView(this, cmd, 0);
            place->ResetChoice();
            return kDragResultMove;
        }
        default: return kDragResultNone;
    }
}

LRESULT CTBWind::WindProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_MENUSELECT) {
        const UINT flags = HIWORD(wParam);
        static const unsigned char kEmpty[1] = {0};
        // Windows sends this combination when the menu closes.
        if (lParam == 0 && flags == 0xFFFF) {
            if (!UpdateStatusBar(kSBStatusText, nullptr) && gApp) gApp->UpdateStatusBar(kSBStatusText, nullptr);
        } else if (flags & MF_POPUP) {
            // For a submenu the low word is an index and not a command id, so the help is blanked.
            SetHelpText(0, nullptr, nullptr);
        } else if (LOWORD(wParam) == 0) {
            SetHelpText(kEmpty, nullptr);
        } else {
            SetHelpText(static_cast<long>(LOWORD(wParam)), nullptr, nullptr);
        }
    } else if (msg == WM_SIZE && (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED) && mReloadPending) {
        // Cleared before posting so that one restore gives one reload. Posting lets the base class
        // finish handling the new size first.
        mReloadPending = 0;
        if (gApp) gApp->PostCommandToView(this, kCmdReloadToolbar, mToolbarTemplateID);
    }
    return CWind::WindProc(msg, wParam, lParam);
}
