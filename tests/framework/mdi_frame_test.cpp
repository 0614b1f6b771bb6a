// The frame, its desktop and the document windows, on the harness's stage: where
// new windows open, arranging them through the MDI client, the frame's own
// commands, and the placements written at shut-down and used at the next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/handles.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "foundation/startup.h"
#include "framework/exchange/soundchannel.h"
#include "framework/globals.h"
#include "framework/windows/desktop.h"
#include "framework/windows/mdiframe.h"
#include "framework/windows/placement.h"
#include "framework/windows/textedit.h"
#include "platform/locations.h"
#include "platform/listbox.h"
#include "platform/mdi.h"
#include "platform/resources.h"
#include "platform/msgbox.h"
#include "platform/scrollbar.h"
#include "tests/framework/sound_fixtures.h"
#include "tests/support/scripted_display.h"
#include "tests/harness/mdi_app.h"
#include "tests/support/test_home.h"
#include "tests/harness/harness_env.h"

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

std::string Text(HWND hwnd) {
    char text[512] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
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

// The program's strings (the captions and menu labels) for the test's span.
class ProgramStrings {
public:
    ProgramStrings() : saved_(gpAppResFile) {
        file_ = new CWinResFile;
        EXPECT_EQ(file_->IByInstance(QvProgramInstance()), 0);
        gpAppResFile = file_;
    }
    ~ProgramStrings() {
        gpAppResFile = saved_;
        file_->Dispose();
    }

private:
    CResFile* saved_;
    CWinResFile* file_ = nullptr;
};

class MdiFrame : public ::testing::Test {
protected:
    // Every test starts without a preferences file: no placements are known.
    void SetUp() override {
        ASSERT_TRUE(qvharness::ForgetSavedWindowStates());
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
        EXPECT_EQ(GetWindowLongPtrA(Child(i), GWL_ID), static_cast<LONG_PTR>(DeskTop::kFirstChildID) + k);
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
    EXPECT_TRUE(GetMenuState(list, DeskTop::kFirstChildID + 2, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(list, DeskTop::kFirstChildID, MF_BYCOMMAND) & MF_CHECKED);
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

TEST_F(MdiFrame, ClosingTheFrameEndsTheMainLoop) {
    // However the frame goes (its close box runs the quit command; the
    // window command 101 closes it as any window), the main loop ends with it.
    struct Case {
        const char* how;
        void (*close)(CMdiFrame* frame);
    } cases[] = {
        {"close box", [](CMdiFrame* f) { PostMessageA(f->GetWindHnd(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"command 101", [](CMdiFrame* f) { f->DoCommand(101); }},
    };
    for (const Case& c : cases) {
        Open(1);
        CMdiFrame* frame = stage->app->GetMainFrame();
        HWND fh = frame->GetWindHnd();
        c.close(frame);
        // The loop's passes while anything waits (a loop left running would
        // then sleep for ever: the frame timer died with the frame).
        for (int pass = 0; pass < 1000 && stage->app->IsRunning(); ++pass) {
            MSG m;
            if (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) break;
            stage->app->MainEvent();
        }
        EXPECT_FALSE(stage->app->IsRunning()) << c.how;
        // The application never keeps a frame whose window is gone.
        EXPECT_EQ(stage->app->GetMainFrame() != nullptr, IsWindow(fh) != 0) << c.how;
        stage.reset();
    }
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
    SendMessageA(fh, WM_COMMAND, DeskTop::kFirstChildID, 0);
    stage->Pump();
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(hWndMDIClient, WM_MDIGETACTIVE, 0, 0)), Child(0));
    EXPECT_EQ(GetWindow(hWndMDIClient, GW_CHILD), Child(0));
    // The view tree follows: the document is the active view.
    EXPECT_TRUE(stage->docs[0]->IsActive());
    EXPECT_FALSE(stage->docs[2]->IsActive());
}

TEST_F(MdiFrame, AControlPaneInsideADocumentIsAChildOfItNotOfTheDesktop) {
    // A pane of a foreign class (the edit control) made in MDI mode lives in its
    // document window; the MDI client never creates or destroys it.
    Open(1);
    const int before = static_cast<int>(SendMessageA(hWndMDIClient, WM_MDIGETACTIVE, 0, 0) != 0);
    auto* edit = new CEditPane;
    RECT r{10, 10, 120, 30};
    ASSERT_EQ(edit->IEditPane(40, 0, &r, stage->docs[0], stage->docs[0], 0), 0);
    EXPECT_EQ(edit->IsMDIChild(), 0);
    EXPECT_EQ(GetParent(edit->GetWindHnd()), Child(0));
    int documents = 0;
    for (HWND c = GetWindow(hWndMDIClient, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++documents;
    EXPECT_EQ(documents, 1);
    HWND hwnd = edit->GetWindHnd();
    edit->Dispose();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(IsWindow(Child(0)));
    EXPECT_EQ(before, 1);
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

TEST_F(MdiFrame, AMaximisedChildsTitleFollowsTheFramesInBrackets) {
    ProgramStrings strings;
    Open(3);
    CMdiFrame* frame = stage->app->GetMainFrame();
    HWND fh = frame->GetWindHnd();
    const std::string own = Text(fh);
    ASSERT_FALSE(own.empty());
    SendMessageA(Child(1), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    stage->Pump();
    EXPECT_EQ(Text(fh), own + " - [Document 2]");

    // The child renamed, then the frame: each part follows.
    SetWindowTextA(Child(1), "Agenda");
    EXPECT_EQ(Text(fh), own + " - [Agenda]");
    unsigned char title[] = "\x06Quartz";
    frame->SetTitle(title);
    EXPECT_EQ(Text(fh), "Quartz - [Agenda]");

    // Another window activated takes the maximised state and the title over.
    SendMessageA(fh, WM_COMMAND, DeskTop::kFirstChildID, 0);
    stage->Pump();
    EXPECT_TRUE(IsZoomed(Child(0)));
    EXPECT_EQ(Text(fh), "Quartz - [Document 1]");

    // Restored, the frame has its own title back; so it has when the maximised
    // child goes.
    SendMessageA(Child(0), WM_SYSCOMMAND, SC_RESTORE, 0);
    stage->Pump();
    EXPECT_EQ(Text(fh), "Quartz");
    SendMessageA(Child(2), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    stage->Pump();
    EXPECT_EQ(Text(fh), "Quartz - [Document 3]");
    stage->docs[2]->Dispose();
    stage->docs.pop_back();
    stage->Pump();
    const std::string now = Text(fh);
    EXPECT_TRUE(now == "Quartz" || now.rfind("Quartz - [Document ", 0) == 0) << now;
    EXPECT_EQ(now.find("Document 3"), std::string::npos) << now;
}

TEST_F(MdiFrame, TheStatusBarItemTakesTheShowAndHideLabels) {
    ProgramStrings strings;
    Open(1);
    CMdiFrame* frame = stage->app->GetMainFrame();
    HMENU first = GetSubMenu(GetMenu(frame->GetWindHnd()), 0);
    ASSERT_NE(first, nullptr);
    AppendMenuA(first, MF_STRING, kCmdShowStatusBar, "status");
    ASSERT_TRUE(frame->HasStatusLine());
    frame->UpdateStatusAndToolbar();
    char text[128] = {};
    ASSERT_GT(GetMenuStringA(first, kCmdHideStatusBar, text, sizeof text, MF_BYCOMMAND), 0);
    EXPECT_STREQ(text, "Hide &Status Bar");

    frame->DoCommand(kCmdHideStatusBar);
    EXPECT_FALSE(frame->HasStatusLine());
    frame->UpdateStatusAndToolbar();
    ASSERT_GT(GetMenuStringA(first, kCmdShowStatusBar, text, sizeof text, MF_BYCOMMAND), 0);
    EXPECT_STREQ(text, "Show &Status Bar");
}

TEST_F(MdiFrame, TheFramePassesTheDevicesDoneMessageToTheSoundChannel) {
    const std::string sink = qvtest::Home() + "/frame-sink.wav";
    QvSetWaveSink(sink, true);
    Open(1);
    TQHandle sound = 0;
    const std::string bytes = fwtest::MakeSnd(fwtest::Ramp(80));
    ASSERT_EQ(TQPtrToHandle(bytes.data(), &sound, static_cast<uint32_t>(bytes.size())), 0);
    ASSERT_EQ(TQPlaySoundFromHandle(sound), 0);
    EXPECT_TRUE(TQIsHandleLocked(sound));
    ASSERT_TRUE(QvWaveSinkFinish());
    // The device's notice waits in the queue for the frame window.
    EXPECT_TRUE(TQIsHandleLocked(sound));
    stage->Pump();
    EXPECT_FALSE(TQIsHandleLocked(sound));
    EXPECT_FALSE(gSoundChannel.IsPlaying());

    // The frame going away cuts a playing sound off.
    ASSERT_EQ(TQPlaySoundFromHandle(sound), 0);
    EXPECT_TRUE(gSoundChannel.IsPlaying());
    stage->Close();
    EXPECT_FALSE(gSoundChannel.IsPlaying());
    EXPECT_FALSE(TQIsHandleLocked(sound));
    TQDispose(&sound);
    QvSetWaveSink("");
}

// The window menu: the second-to-last menu of the frame's bar.
HMENU WindowMenu(HWND frame) {
    HMENU bar = GetMenu(frame);
    return GetSubMenu(bar, GetMenuItemCount(bar) - 2);
}

std::vector<std::string> ListedWindows(HMENU menu) {
    std::vector<std::string> out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        UINT id = GetMenuItemID(menu, i);
        if (id < DeskTop::kFirstChildID || id >= 0xF000) continue;  // not the frame buttons' SC_ ids
        char text[256] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        out.push_back(std::string(text) + ((state & MF_CHECKED) ? " *" : ""));
    }
    return out;
}

TEST_F(MdiFrame, PastNineWindowsTheMenuEndsWithMoreWindows) {
    Open(11);
    HWND fh = stage->app->GetMainFrame()->GetWindHnd();
    HMENU menu = WindowMenu(fh);
    ASSERT_NE(menu, nullptr);
    // The active window (the last opened) takes the ninth place.
    std::vector<std::string> want;
    for (int i = 1; i <= 8; ++i) want.push_back("&" + std::to_string(i) + " Document " + std::to_string(i));
    want.push_back("&9 Document 11 *");
    want.push_back("&More Windows...");
    EXPECT_EQ(ListedWindows(menu), want);
    EXPECT_EQ(GetMenuItemID(menu, GetMenuItemCount(menu) - 1), DeskTop::kFirstChildID + 9);

    // Activating one of the first nine gives the ninth place back.
    SendMessageA(fh, WM_COMMAND, DeskTop::kFirstChildID + 1, 0);
    stage->Pump();
    want[1] += " *";
    want[8] = "&9 Document 9";
    EXPECT_EQ(ListedWindows(menu), want);

    // With nine windows left the item goes.
    stage->docs[10]->Dispose();
    stage->docs[9]->Dispose();
    stage->docs.resize(9);
    stage->Pump();
    std::vector<std::string> nine = ListedWindows(menu);
    ASSERT_EQ(nine.size(), 9u);
    EXPECT_EQ(nine.back().rfind("&9 Document 9", 0), 0u);
}

// Every command id of the menu and its submenus, once per item.
void CollectIds(HMENU menu, std::vector<UINT>* ids) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            CollectIds(sub, ids);
            continue;
        }
        ids->push_back(GetMenuItemID(menu, i));
    }
}

TEST_F(MdiFrame, TheWindowListSharesNoIdWithAFrameworkCommand) {
    Open(9);
    HWND fh = stage->app->GetMainFrame()->GetWindHnd();
    HMENU menu = WindowMenu(fh);
    ASSERT_NE(menu, nullptr);
    // The program's Window menu holds "Next Pane" (command 110) above the list.
    ASSERT_TRUE(InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING, 110, "Ne&xt Pane"));
    std::vector<UINT> all;
    CollectIds(GetMenu(fh), &all);
    for (UINT id = DeskTop::kFirstChildID; id < DeskTop::kFirstChildID + 9; ++id)
        EXPECT_EQ(std::count(all.begin(), all.end(), id), 1) << "id " << id;

    // "Next Pane" leaves the active window active.
    SendMessageA(fh, WM_COMMAND, DeskTop::kFirstChildID, 0);
    stage->Pump();
    ASSERT_EQ(reinterpret_cast<HWND>(SendMessageA(hWndMDIClient, WM_MDIGETACTIVE, 0, 0)), Child(0));
    SendMessageA(fh, WM_COMMAND, 110, 0);
    stage->Pump();
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(hWndMDIClient, WM_MDIGETACTIVE, 0, 0)), Child(0));

    // Choosing the second window activates it and runs none of the framework's
    // commands (103 would step the numeric field that has the focus).
    qvharness::Log().clear();
    SendMessageA(fh, WM_COMMAND, DeskTop::kFirstChildID + 1, 0);
    stage->Pump();
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(hWndMDIClient, WM_MDIGETACTIVE, 0, 0)), Child(1));
    for (const std::string& l : qvharness::Log())
        for (const char* cmd : {" DoCommand 103", " DoCommand 104", " DoCommand 105", " DoCommand 110"})
            EXPECT_EQ(l.find(cmd), std::string::npos) << l;
}

struct PickInDialog {
    int pick = -1;          // the list row to choose; -1 cancels
    std::vector<std::string> rows;
    int selected = -1;      // the row selected when the dialog opened
    std::string caption;
};

void WorkSelectWindow(QvModalRun& run, void* ctx) {
    auto* p = static_cast<PickInDialog*>(ctx);
    char text[256] = {};
    GetWindowTextA(run.window, text, sizeof text);
    p->caption = text;
    HWND list = GetDlgItem(run.window, 100);
    if (!list) return;
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char row[256] = {};
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(row));
        p->rows.push_back(row);
    }
    p->selected = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
    if (p->pick < 0) {
        SendMessageA(run.window, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(p->pick), 0);
    SendMessageA(run.window, WM_COMMAND, IDOK, 0);
}

TEST_F(MdiFrame, MoreWindowsListsEveryWindowAndActivatesTheOneChosen) {
    Open(12);
    HWND fh = stage->app->GetMainFrame()->GetWindHnd();
    PickInDialog pick;
    pick.pick = 9;  // "Document 10", not in the menu
    TQSetDialogHandler(WorkSelectWindow, &pick);
    SendMessageA(fh, WM_COMMAND, DeskTop::kFirstChildID + 9, 0);
    stage->Pump();
    TQSetDialogHandler(nullptr, nullptr);
    EXPECT_EQ(pick.caption, "Select Window");
    ASSERT_EQ(pick.rows.size(), 12u);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(pick.rows[i], "Document " + std::to_string(i + 1));
    EXPECT_EQ(pick.selected, 11);  // the active window
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(hWndMDIClient, WM_MDIGETACTIVE, 0, 0)), Child(9));
    EXPECT_TRUE(stage->docs[9]->IsActive());

    // Cancelled: nothing changes.
    PickInDialog cancel;
    TQSetDialogHandler(WorkSelectWindow, &cancel);
    SendMessageA(fh, WM_COMMAND, DeskTop::kFirstChildID + 9, 0);
    stage->Pump();
    TQSetDialogHandler(nullptr, nullptr);
    EXPECT_EQ(cancel.rows.size(), 12u);
    EXPECT_EQ(cancel.selected, 9);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(hWndMDIClient, WM_MDIGETACTIVE, 0, 0)), Child(9));

    // The tenth window, active, takes the ninth place: its entry activates it
    // and is not taken for "More Windows...".
    HMENU menu = WindowMenu(fh);
    ASSERT_NE(menu, nullptr);
    const int count = GetMenuItemCount(menu);
    EXPECT_EQ(ListedWindows(menu)[8].rfind("&9 Document 10", 0), 0u);
    const UINT ninth = GetMenuItemID(menu, count - 2);
    EXPECT_NE(ninth, GetMenuItemID(menu, count - 1));
    SendMessageA(fh, WM_COMMAND, DeskTop::kFirstChildID, 0);
    stage->Pump();
    ASSERT_EQ(reinterpret_cast<HWND>(SendMessageA(hWndMDIClient, WM_MDIGETACTIVE, 0, 0)), Child(0));
    PickInDialog none;
    TQSetDialogHandler(WorkSelectWindow, &none);
    SendMessageA(fh, WM_COMMAND, ninth, 0);
    stage->Pump();
    TQSetDialogHandler(nullptr, nullptr);
    EXPECT_TRUE(none.caption.empty()) << "the Select Window dialog opened";
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(hWndMDIClient, WM_MDIGETACTIVE, 0, 0)), Child(9));
}

}  // namespace
