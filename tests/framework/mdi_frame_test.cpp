// The frame, its desktop and the document windows, on the harness's stage: where
// new windows open, arranging them through the MDI client, the frame's own
// commands, and the placements written at shut-down and used at the next start.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/globals.h"
#include "framework/windows/desktop.h"
#include "framework/windows/mdiframe.h"
#include "framework/windows/placement.h"
#include "platform/locations.h"
#include "platform/mdi.h"
#include "platform/scrollbar.h"
#include "tests/harness/mdi_app.h"
#include "tests/support/test_home.h"

namespace {

using qvharness::AppOptions;
using qvharness::CHarnessDoc;
using qvharness::MdiStage;

RECT ClientIn(HWND hwnd, HWND in) {
    RECT r{};
    GetClientRect(hwnd, &r);
    POINT tl{0, 0};
    ClientToScreen(hwnd, &tl);
    ScreenToClient(in, &tl);
    return RECT{tl.x, tl.y, tl.x + r.right, tl.y + r.bottom};
}

RECT WindowIn(HWND hwnd, HWND in) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    POINT tl{r.left, r.top};
    POINT br{r.right, r.bottom};
    ScreenToClient(in, &tl);
    ScreenToClient(in, &br);
    return RECT{tl.x, tl.y, br.x, br.y};
}

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

class MdiFrame : public ::testing::Test {
protected:
    // Every test starts without a preferences file: no placements are known.
    void SetUp() override {
        std::string cmd = "rm -f '" + QvStateFolder() + "'/*.qvd";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void Open(int windows, bool split = false) {
        AppOptions o;
        o.open = windows;
        o.split = split;
        stage = std::make_unique<MdiStage>();
        std::string error;
        ASSERT_TRUE(stage->Open(o, &error)) << error;
    }
    void TearDown() override { stage.reset(); }

    HWND Child(size_t i) { return stage->docs.at(i)->GetWindHnd(); }

    std::unique_ptr<MdiStage> stage;
};

TEST_F(MdiFrame, NewWindowsOpenAtTheDefaultPlaceEachMovedOnByThreeAndTwenty) {
    Open(3);
    ASSERT_TRUE(hWndMDIClient);
    for (size_t i = 0; i < 3; ++i) {
        RECT r = ClientIn(Child(i), hWndMDIClient);
        int k = static_cast<int>(i);
        EXPECT_EQ(r.left, 80 + 3 * k) << i;
        EXPECT_EQ(r.top, 80 + 20 * k) << i;
        EXPECT_EQ(r.right, 620 + 3 * k) << i;
        EXPECT_EQ(r.bottom, 300 + 20 * k) << i;
        EXPECT_EQ(GetParent(Child(i)), hWndMDIClient);
        EXPECT_EQ(GetWindowLongPtrA(Child(i), GWL_ID), 102 + k);
    }
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(hWndMDIClient, WM_MDIGETACTIVE, 0, 0)), Child(2));
    // The window menu (second-to-last) lists the three, the active one checked.
    HMENU bar = GetMenu(stage->app->GetMainFrame()->GetWindHnd());
    HMENU list = GetSubMenu(bar, GetMenuItemCount(bar) - 2);
    int n = GetMenuItemCount(list);
    ASSERT_GE(n, 3);
    char text[64];
    GetMenuStringA(list, static_cast<UINT>(n - 3), text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&1 Document 1");
    EXPECT_TRUE(GetMenuState(list, 104, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(list, 102, MF_BYCOMMAND) & MF_CHECKED);
}

TEST_F(MdiFrame, TheDesktopFillsTheFrameAboveTheStatusLine) {
    Open(0);
    CMdiFrame* frame = stage->app->GetMainFrame();
    HWND fh = frame->GetWindHnd();
    RECT client{};
    GetClientRect(fh, &client);
    RECT desk = WindowIn(hWndMDIClient, fh);
    ASSERT_TRUE(frame->GetStatusLine());
    RECT status = WindowIn(frame->GetStatusLine()->GetWindHnd(), fh);
    EXPECT_EQ(desk.left, 0);
    EXPECT_EQ(desk.top, 0);
    EXPECT_EQ(desk.right, client.right);
    EXPECT_EQ(desk.bottom, status.top);
    EXPECT_EQ(status.bottom, client.bottom);
    // Asked to go elsewhere, the desktop stays where it is.
    SetWindowPos(hWndMDIClient, nullptr, 30, 40, 100, 100, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT again = WindowIn(hWndMDIClient, fh);
    EXPECT_EQ(again.left, desk.left);
    EXPECT_EQ(again.bottom, desk.bottom);
    // Hiding the status line gives its room to the desktop; the content keeps its size.
    DoTheCommand(kCmdHideStatusBar);
    EXPECT_FALSE(frame->GetStatusLine());
    RECT without = WindowIn(hWndMDIClient, fh);
    EXPECT_EQ(without.bottom - without.top, desk.bottom - desk.top);
}

TEST_F(MdiFrame, TileAndCascadeGoThroughTheClient) {
    Open(4);
    RECT area{};
    GetClientRect(hWndMDIClient, &area);
    DoTheCommand(25);
    stage->Pump();
    long covered = 0;
    for (size_t i = 0; i < 4; ++i) {
        RECT a = WindowIn(Child(i), hWndMDIClient);
        covered += static_cast<long>(a.right - a.left) * (a.bottom - a.top);
        EXPECT_GE(a.left, 0);
        EXPECT_GE(a.top, 0);
        EXPECT_LE(a.right, area.right);
        EXPECT_LE(a.bottom, area.bottom);
        for (size_t j = i + 1; j < 4; ++j) EXPECT_FALSE(Overlap(a, WindowIn(Child(j), hWndMDIClient))) << i << j;
    }
    EXPECT_EQ(covered, static_cast<long>(area.right) * area.bottom);

    DoTheCommand(26);
    stage->Pump();
    // Cascaded: one step apart, the active window in front at the last step.
    int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    HWND front = GetWindow(hWndMDIClient, GW_CHILD);
    EXPECT_EQ(front, Child(3));
    std::vector<HWND> z;
    for (HWND c = front; c; c = GetWindow(c, GW_HWNDNEXT)) z.push_back(c);
    ASSERT_EQ(z.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        RECT r = WindowIn(z[3 - k], hWndMDIClient);
        EXPECT_EQ(r.left, static_cast<int>(k) * step);
        EXPECT_EQ(r.top, static_cast<int>(k) * step);
    }
}

TEST_F(MdiFrame, TheFrameIgnoresCloseButQuitsOnItsCloseBox) {
    Open(1);
    HWND fh = stage->app->GetMainFrame()->GetWindHnd();
    qvharness::Log().clear();
    EXPECT_EQ(stage->app->GetMainFrame()->DoCommand(4), 1);
    EXPECT_TRUE(IsWindow(fh));
    SendMessageA(fh, WM_CLOSE, 0, 0);
    bool quit = false;
    for (const std::string& l : qvharness::Log())
        if (l == "app DoCommand 1 arg 0") quit = true;
    EXPECT_TRUE(quit) << "WM_CLOSE did not run the quit command";
    EXPECT_TRUE(IsWindow(fh));
}

TEST_F(MdiFrame, TheDesktopIgnoresLineScrollingButScrollsWithItsBars) {
    Open(1);
    for (long cmd : {84L, 85L, 92L, 93L}) EXPECT_EQ(gpDeskTop->DoCommand(cmd), 1) << cmd;
    // A window pushed out to the right makes the client's bar reach it.
    HWND c = Child(0);
    RECT area{};
    GetClientRect(hWndMDIClient, &area);
    SetWindowPos(c, nullptr, area.right - 50, 10, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    int lo = 0, hi = 0;
    GetScrollRange(hWndMDIClient, SB_HORZ, &lo, &hi);
    EXPECT_EQ(hi, 250);
    SendMessageA(hWndMDIClient, WM_HSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(WindowIn(c, hWndMDIClient).left, area.right - 50 - 16);
}

TEST_F(MdiFrame, ClosingWritesThePlacementsAndTheNextStartUsesThem) {
    Open(2);
    // The second window is maximised when the program shuts down.
    RECT before = ClientIn(Child(1), hWndMDIClient);
    SendMessageA(Child(1), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    stage->Pump();
    ASSERT_TRUE(IsZoomed(Child(1)));
    stage->Close();
    std::vector<std::string> lines = stage->DumpPlacements();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Wpla 129 size 1800");
    // Both documents share their kind's key (200); the entry holds the restored
    // place of the window recorded last and the open and maximised flags.
    char want[128];
    std::snprintf(want, sizeof want, "entry 0: 00 C8 FF FF %02X %02X %02X %02X %02X %02X %02X %02X 00 00 00 00 FF BF",
                  (before.top >> 8) & 0xFF, before.top & 0xFF, (before.left >> 8) & 0xFF, before.left & 0xFF,
                  (before.bottom >> 8) & 0xFF, before.bottom & 0xFF, (before.right >> 8) & 0xFF, before.right & 0xFF);
    bool docEntry = false, frameEntry = false;
    for (const std::string& l : lines) {
        if (l == want) docEntry = true;
        if (l.rfind("entry 1: 7D 00 FF FF", 0) == 0) frameEntry = l.substr(l.size() - 5) == "FF 9F";
    }
    EXPECT_TRUE(docEntry) << "no entry " << want;
    EXPECT_TRUE(frameEntry) << "the frame (key 32000) is not recorded as open";

    // The next start opens the document where the maximised one was restored to.
    Open(1);
    RECT r = ClientIn(Child(0), hWndMDIClient);
    EXPECT_EQ(r.left, before.left);
    EXPECT_EQ(r.top, before.top);
    EXPECT_EQ(r.right, before.right);
    EXPECT_EQ(r.bottom, before.bottom);
}

TEST_F(MdiFrame, AFrameSavedMaximisedStartsMaximised) {
    Open(0);
    HWND fh = stage->app->GetMainFrame()->GetWindHnd();
    ShowWindow(fh, SW_SHOWMAXIMIZED);
    stage->Close();
    Open(0);
    EXPECT_TRUE(IsZoomed(stage->app->GetMainFrame()->GetWindHnd()));
}

TEST_F(MdiFrame, AMaximisedChildLendsItsControlsToTheMenuBar) {
    Open(2);
    HWND fh = stage->app->GetMainFrame()->GetWindHnd();
    HMENU bar = GetMenu(fh);
    int plain = GetMenuItemCount(bar);
    SendMessageA(Child(1), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    stage->Pump();
    EXPECT_EQ(GetMenuItemCount(bar), plain + 4);
    EXPECT_EQ(GetSubMenu(bar, 0), GetSystemMenu(Child(1), FALSE));
    EXPECT_EQ(GetMenuItemID(bar, plain + 3), static_cast<UINT>(SC_CLOSE));
    BOOL maximized = FALSE;
    SendMessageA(hWndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximized));
    EXPECT_TRUE(maximized);
    // The child's client fills the desktop: its caption is out of sight.
    RECT area{};
    GetClientRect(hWndMDIClient, &area);
    RECT c = ClientIn(Child(1), hWndMDIClient);
    EXPECT_EQ(c.left, 0);
    EXPECT_EQ(c.top, 0);
    EXPECT_EQ(c.right, area.right);
    EXPECT_EQ(c.bottom, area.bottom);
    // Choosing the restore control from the bar restores the child and takes the controls back.
    SendMessageA(fh, WM_COMMAND, SC_RESTORE, 0);
    stage->Pump();
    EXPECT_FALSE(IsZoomed(Child(1)));
    EXPECT_EQ(GetMenuItemCount(bar), plain);
}

TEST_F(MdiFrame, AWindowMenuChoiceActivatesThatWindow) {
    Open(3);
    HWND fh = stage->app->GetMainFrame()->GetWindHnd();
    SendMessageA(fh, WM_COMMAND, 102, 0);
    stage->Pump();
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(hWndMDIClient, WM_MDIGETACTIVE, 0, 0)), Child(0));
    EXPECT_EQ(GetWindow(hWndMDIClient, GW_CHILD), Child(0));
    // The view tree follows: the document is the active view.
    EXPECT_TRUE(stage->docs[0]->IsActive());
    EXPECT_FALSE(stage->docs[2]->IsActive());
}

TEST_F(MdiFrame, DestroyingAWindowClearsItsRegisteredPointer) {
    Open(1);
    CWind* watch = stage->docs[0];
    stage->docs[0]->SetGlobPtr(&watch);
    stage->docs[0]->Dispose();
    stage->docs.clear();
    EXPECT_EQ(watch, nullptr);
}

TEST_F(MdiFrame, SmartZoomKeepsAtLeastEightyByTwenty) {
    Open(1);
    CHarnessDoc* doc = stage->docs[0];
    // The one pane shrinks to almost nothing; smart zoom fits the window to it.
    RECT tiny{0, 0, 10, 5};
    doc->left->SetExteriorRect(&tiny);
    doc->DoCommand(11);
    RECT client{};
    GetClientRect(doc->GetWindHnd(), &client);
    EXPECT_EQ(client.right, 80);
    EXPECT_EQ(client.bottom, 20);
}

}  // namespace
