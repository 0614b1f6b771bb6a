/*
 * Runs the application with a frame and numbered document windows, works it with commands and
 * scripted input, and reports its state as text. RunAppVerb reads the options, readies the process
 * and drives one MdiStage through opening, input, picture, dumps and closing; a caller in the same
 * process can use the stage directly. The stage keeps the documents it opened in docs and disposes
 * them when it shuts. Each document lays out its own panes and split bar, and these classes call
 * Record for the clicks and commands that reach them, so that a run can be checked afterwards.
 */
#include "tests/scripting/scripted_input.h"
#include "tests/harness/mdi_app.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "client/startup.h"
#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "foundation/resource_chain.h"
#include "foundation/rezfmt.h"
#include "framework/globals.h"
#include "framework/windows/commands.h"
#include "framework/windows/desktop.h"
#include "framework/windows/mdiframe.h"
#include "framework/windows/placement.h"
#include "framework/windows/prefsfile.h"
#include "platform/clock.h"
#include "platform/display_sdl.h"
#include "platform/input.h"
#include "platform/resources.h"
#include "platform/window_display.h"
#include "platform/wingdi.h"
#include "tests/harness/harness_env.h"

namespace qvharness {

namespace {

constexpr int kPaneLeftID = 1;
constexpr int kPaneRightID = 2;
constexpr int kSplitID = 3;

std::string RectText(const RECT& r) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "(%ld, %ld, %ld, %ld)", static_cast<long>(r.left), static_cast<long>(r.top),
                  static_cast<long>(r.right), static_cast<long>(r.bottom));
    return buf;
}

// A window's rectangle in the coordinates of another window's client area.
RECT RectIn(HWND hwnd, HWND in) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    POINT tl{r.left, r.top};
    POINT br{r.right, r.bottom};
    // With no reference window the corners stay in screen coordinates, which is how the frame's
    // own rectangle is dumped.
    if (in) {
        ScreenToClient(in, &tl);
        ScreenToClient(in, &br);
    }
    return RECT{tl.x, tl.y, br.x, br.y};
}

std::string Title(HWND hwnd) {
    // A title longer than 255 characters is cut to fit, and the zeroed buffer gives an empty
    // string for a window without one.
    char text[256] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------

int CColourPane::IColourPane(const RECT* bounds, CView* parent) {
    mMDIChild = 0;
    // The window ID follows the pane's name: "right" gets the right ID and any other name the left
    // one. A document's two panes therefore need different names to have different IDs.
    return IWin(nullptr, nullptr, WS_CHILD | WS_CLIPSIBLINGS, 0, nullptr, nullptr, bounds,
                mName == "right" ? kPaneRightID : kPaneLeftID, kWFChildPane, parent, parent, 0);
}

void CColourPane::Draw(RECT*) {
    if (!gDC || !mHwnd) return;
    RECT r;
    GetClientRect(mHwnd, &r);
    // The client rectangle starts at 0, 0, so moving it to the pane's origin keeps its size and
    // puts it where the pane lies in the drawing context.
    MoveRect(&r, mPaneRect.left, mPaneRect.top);
    HBRUSH brush = CreateSolidBrush(mColour);
    FillRect(gDC, &r, brush);
    // The brush is made anew for each Draw, so it has to be deleted here or every repaint would
    // leak one.
    DeleteObject(brush);
}

void CColourPane::Click(TQPoint where) {
    Record(mName + " Click " + std::to_string(where.x) + " " + std::to_string(where.y));
}

long CLoggingSplitBar::DoCommand(long cmd) {
    // Only the re-placement command is counted and logged, before the base class runs it; every
    // command, this one included, still goes on to CSplitBar.
    if (cmd == kCmdReplaceSplit) {
        ++replacements;
        Record("split " + std::to_string(cmd));
    }
    return CSplitBar::DoCommand(cmd);
}

// Makes the window, then its panes, then gives them their rectangles. A nonzero result is the
// error from IWind, and no pane exists in that case.
int CHarnessDoc::IHarnessDoc(bool split) {
    int e = IWind(0x179, nullptr, gApp, kDocKey, 0);
    if (e) return e;
    std::string title = "Document " + std::to_string(mNumber);
    unsigned char p[64];
    // SetTitle is given a length byte followed by the characters, without a terminating zero:
    // "Document 7" is stored as 10 and then its ten characters. The text must fit the 63 bytes
    // after the length.
    p[0] = static_cast<unsigned char>(title.size());
    std::memcpy(p + 1, title.data(), title.size());
    SetTitle(p);
    RECT client;
    // The size is noted before the panes are made, since ResizeWindow works out later changes
    // against it.
    GetClientRect(mHwnd, &client);
    mWidth = client.right;
    mHeight = client.bottom;
    // The children start with empty bounds and get their real rectangles below, once all of them
    // exist.
    RECT none{0, 0, 0, 0};
    left = new CColourPane("left", split ? RGB(200, 230, 255) : RGB(255, 255, 255));
    left->IColourPane(&none, this);
    if (split) {
        right = new CColourPane("right", RGB(255, 240, 200));
        right->IColourPane(&none, this);
        // The bar is handed both panes, so it can only be set up after them.
        bar = new CLoggingSplitBar;
        bar->ISplitBar(kSplitID, &none, this, left, right, 1);
    }
    // The bar is centred on the middle of the client area. With a width of 400 and a bar 4 wide,
    // half is 198: the left pane spans 0 to 198, the bar 198 to 202 and the right pane 202 to 400.
    // Without a split the left pane takes the full width.
    int half = mWidth / 2 - kSplitBarWidth / 2;
    RECT l{0, 0, split ? half : mWidth, mHeight};
    left->SetExteriorRect(&l);
    if (split) {
        RECT b{half, 0, half + kSplitBarWidth, mHeight};
        RECT r{half + kSplitBarWidth, 0, mWidth, mHeight};
        bar->SetExteriorRect(&b);
        right->SetExteriorRect(&r);
    }
    WindowCreated();
    return 0;
}

void CHarnessDoc::ResizeWindow(int16_t width, int16_t height) {
    // The differences must be taken before the stored size is overwritten, because the bar is told
    // them at the end.
    int dx = width - mWidth, dy = height - mHeight;
    mWidth = width;
    mHeight = height;
    // Until the left pane exists only the size is remembered. A call that changes neither
    // dimension is not counted in resizes.
    if (!left || (!dx && !dy)) return;
    ++resizes;
    // The last pane takes up the change; the bar keeps its place and hears of it.
    CWin* last = right ? static_cast<CWin*>(right) : left;
    RECT r;
    last->GetExteriorRect(&r);
    r.right = width;
    r.bottom = height;
    last->SetExteriorRect(&r);
    // The left pane and the bar change only in height, so the dividing line stays where it was. If
    // the window grows from 400 to 500 wide, the right pane alone gets the extra 100.
    if (bar) {
        left->GetExteriorRect(&r);
        r.bottom = height;
        left->SetExteriorRect(&r);
        bar->GetExteriorRect(&r);
        r.bottom = height;
        bar->SetExteriorRect(&r);
        bar->AdjustSize(dx, dy);
    }
}

// Gives an empty rectangle while there is no window, so a caller never reads an unset one.
void CHarnessDoc::GetUseableRect(RECT* r) {
    *r = RECT{0, 0, 0, 0};
    if (mHwnd) GetClientRect(mHwnd, r);
}

long CHarnessDoc::DoCommand(long cmd) {
    // Logged before the base class acts, so anything recorded while the command runs comes after
    // this entry.
    Record("Document " + std::to_string(mNumber) + " DoCommand " + std::to_string(cmd));
    return CWind::DoCommand(cmd);
}

// ---------------------------------------------------------------------------

bool MdiStage::Open(const AppOptions& options, std::string* error) {
    app = OpenStage();
    // Set before anything can fail, so that a stage whose start broke off halfway is still taken
    // down by the destructor.
    open_ = true;
    // Windows that are shown run on the real clock, not the fake one.
    if (options.show) QvClockUseFake(false);
    app->enabled = {kCmdTile, kCmdCascade, kCmdArrangeIcons};
    if (app->IApp(1) != 0 || !app->GetMainFrame() || !app->GetMainFrame()->GetWindHnd()) {
        *error = "the application did not start";
        return false;
    }
    HWND frame = app->GetMainFrame()->GetWindHnd();
    if (GetMenuItemCount(GetMenu(frame)) <= 0 && gMenuBar) {
        // Without the program's menu descriptions (the test programs): a bar of
        // the window commands, whose menu is the window menu, and Help.
        BuildTestMenu({kCmdTile, kCmdCascade, kCmdArrangeIcons});
        HMENU bar = GetMenu(frame);
        // The MDI client is told which popup is the window menu; here it is the first one of the
        // bar just built.
        SendMessageA(hWndMDIClient, WM_MDISETMENU, 0, reinterpret_cast<LPARAM>(GetSubMenu(bar, 0)));
        DrawMenuBar(frame);
    }
    // What starting up posted is worked off before the first document is made, and each document
    // is settled in the same way before the next.
    Pump();
    for (int i = 1; i <= options.open; ++i) {
        auto* doc = new CHarnessDoc(i);
        if (doc->IHarnessDoc(options.split) != 0) {
            // A document that failed is not in docs yet, so Shut would miss it and it has to be
            // disposed here. Documents opened before it stay in docs.
            doc->Dispose();
            *error = "document window " + std::to_string(i) + " was not made";
            return false;
        }
        docs.push_back(doc);
        Pump();
    }
    // As the Window menu's commands do: through the MDI client.
    if (options.tile) DoTheCommand(kCmdTile);
    if (options.cascade) DoTheCommand(kCmdCascade);
    if (options.arrange) DoTheCommand(kCmdArrangeIcons);
    Pump();
    return true;
}

void MdiStage::Pump() {
    // Running a command can post further messages or commands, so the two steps repeat until no
    // command is left. The limit of 20 rounds ends the loop even if commands keep posting new
    // ones.
    for (int round = 0; round < 20; ++round) {
        DrainMessages();
        if (PostedCommandCount() == 0) break;
        RunPostedCommands();
    }
}

void MdiStage::Close() { Shut(true); }

void MdiStage::Shut(bool writePlacements) {
    // Makes a second call do nothing, so destroying a stage after Close neither disposes the
    // documents twice nor closes the stage again.
    if (!open_) return;
    open_ = false;
    // What the program does when it shuts down: the open windows are recorded.
    if (writePlacements && app && app->GetMainFrame()) CWind::WritePlacementTable();
    // The placements have to be written before this, while the documents still exist, and the
    // documents go before the stage that holds their application.
    for (CHarnessDoc* d : docs) d->Dispose();
    docs.clear();
    CloseStage();
    // With app null, DumpWindows returns no lines after the stage has shut.
    app = nullptr;
}

MdiStage::~MdiStage() { Shut(false); }

std::vector<std::string> MdiStage::DumpWindows() {
    std::vector<std::string> out;
    CMdiFrame* frame = app ? app->GetMainFrame() : nullptr;
    if (!frame || !frame->GetWindHnd()) return out;
    HWND fh = frame->GetWindHnd();
    std::string menus;
    HMENU bar = GetMenu(fh);
    // Top-level menu names are joined with bars, as in "Window|Help"; a frame without a menu gives
    // an empty list.
    for (int i = 0; bar && i < GetMenuItemCount(bar); ++i) {
        char text[128] = {};
        GetMenuStringA(bar, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        if (!menus.empty()) menus += "|";
        menus += text;
    }
    out.push_back("frame \"" + Title(fh) + "\" window " + RectText(RectIn(fh, nullptr)) + " menu " + menus);
    if (hWndMDIClient) out.push_back("desktop " + RectText(RectIn(hWndMDIClient, fh)));
    BOOL maximized = FALSE;
    // The MDI client names its active child, which is compared with each document's window below
    // to mark one line as active.
    HWND active = hWndMDIClient ? reinterpret_cast<HWND>(SendMessageA(hWndMDIClient, WM_MDIGETACTIVE, 0,
                                                                      reinterpret_cast<LPARAM>(&maximized)))
                                : nullptr;
    for (CHarnessDoc* d : docs) {
        HWND h = d->GetWindHnd();
        // A document whose window is gone stays in docs but gets no line.
        if (!h) continue;
        RECT interior;
        d->GetPlacementRect(&interior);
        // Two rectangles are given: the interior as the placement code reports it, and the outer
        // window in the desktop's client coordinates.
        std::string line = "child \"" + Title(h) + "\" id " + std::to_string(GetWindowLongPtrA(h, GWL_ID)) +
                           " interior " + RectText(interior) + " window " + RectText(RectIn(h, hWndMDIClient));
        if (h == active) line += " active";
        if (IsZoomed(h)) line += " maximized";
        if (IsIconic(h)) line += " minimized";
        if (!IsWindowVisible(h)) line += " hidden";
        out.push_back(line);
    }
    if (CStatusLine* s = frame->GetStatusLine())
        out.push_back("status \"" + std::string(s->GetText()) + "\" " + RectText(RectIn(s->GetWindHnd(), fh)));
    return out;
}

std::vector<std::string> MdiStage::DumpPlacements() {
    std::vector<std::string> out;
    bool opened = false;
    // The preferences file may be open or not, depending on whether the stage still runs. It is
    // opened here only when needed, and only then closed again at the end, so a running
    // application keeps its file.
    if (!gpPrefsFile) {
        if (TQOpenPrefsFile() != 0) {
            out.push_back("no preferences file");
            return out;
        }
        opened = true;
    }
    TQHandle h = gpPrefsFile ? gpPrefsFile->GetResource(FourCC('W', 'p', 'l', 'a'), kPlacementResID) : TQHandle{0};
    if (!h) {
        out.push_back("no Wpla 129");
    } else {
        std::vector<uint8_t> bytes(TQGetHandleSize(h));
        uint32_t n = static_cast<uint32_t>(bytes.size());
        TQHandleToPtr(h, bytes.data(), &n);
        // The bytes have been copied by now, so the resource can be released before they are
        // formatted.
        gpPrefsFile->ReleaseAResource(&h);
        out.push_back("Wpla 129 size " + std::to_string(n));
        // Steps through whole entries only; a shorter remainder at the end is left out.
        for (size_t e = 0; e + sizeof(tPlaceEntry) <= n; e += sizeof(tPlaceEntry)) {
            // An entry that begins with two FF bytes is unused. Skipping it does not renumber the
            // others: if entry 0 is unused, the next line still reads "entry 1:".
            if (bytes[e] == 0xFF && bytes[e + 1] == 0xFF) continue;
            std::string line = "entry " + std::to_string(e / sizeof(tPlaceEntry)) + ":";
            for (size_t k = 0; k < sizeof(tPlaceEntry); ++k) {
                // Room for a space, two hex digits and the terminating zero.
                char hex[4];
                std::snprintf(hex, sizeof hex, " %02X", bytes[e + k]);
                line += hex;
            }
            out.push_back(line);
        }
    }
    if (opened) TQClosePrefsFile();
    return out;
}

// The whole text is queued before any of it is played, so a bad line ends the script and none of
// its events are dispatched by this method.
bool MdiStage::PlayInput(const std::string& text, std::string* error) {
    QvInputScriptBegin(1);
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string kind;
        // Blank lines and lines whose first word starts with # are skipped, but they still count
        // towards the line number in an error.
        if (!(words >> kind) || kind[0] == '#') continue;
        long at = 0;
        if (kind == "mouse") {
            int x = 0, y = 0;
            if (!(words >> at >> x >> y)) {
                *error = "line " + std::to_string(number) + ": mouse MS X Y [left] [right]";
                QvInputScriptEnd();
                return false;
            }
            // Each mouse line states all the buttons held at that moment. After "mouse 100 50 60
            // left", the line "mouse 200 50 60" lets the button go. Other words after the
            // coordinates are ignored.
            unsigned buttons = 0;
            for (std::string b; words >> b;) {
                if (b == "left") buttons |= QV_MOUSE_LEFT;
                if (b == "right") buttons |= QV_MOUSE_RIGHT;
            }
            QvInputScriptMouse(static_cast<DWORD>(at), x, y, buttons);
        } else if (kind == "key") {
            int vk = 0;
            std::string how;
            if (!(words >> at >> vk >> how) || (how != "down" && how != "up")) {
                *error = "line " + std::to_string(number) + ": key MS VK down|up";
                QvInputScriptEnd();
                return false;
            }
            QvInputScriptKey(static_cast<DWORD>(at), vk, how == "down");
        } else {
            *error = "line " + std::to_string(number) + ": unknown event " + kind;
            QvInputScriptEnd();
            return false;
        }
    }
    RunScriptedInput();
    // The last events may have posted commands, which RunScriptedInput does not run.
    Pump();
    return true;
}

// ---------------------------------------------------------------------------

bool ReadInputFile(const std::string& path, std::string* text) {
    text->clear();
    // No path counts as success with empty text, and RunAppVerb then plays no input.
    if (path.empty()) return true;
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "qvharness: cannot read %s\n", path.c_str());
        return false;
    }
    std::stringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

bool PrepareStageProcess(bool show) {
    // Never the user's own settings: a private home unless one is given.
    if (!UsePrivateHome()) {
        std::fprintf(stderr, "qvharness: cannot make a home folder\n");
        return false;
    }
    // The final 0 keeps a QV_DISPLAY that is already set, so the environment wins over the show
    // flag here.
    setenv("QV_DISPLAY", show ? "sdl" : "headless", 0);
    const char* source = std::getenv("QV_SOURCE_DIR");
    // A nonempty QV_SOURCE_DIR in the environment takes precedence over the path compiled in under
    // the same name.
    QvUsePinnedFonts(source && *source ? source : QV_SOURCE_DIR);
    TQWinInit(QvProgramInstance());
    if (show && !QvDisplayStart()) {
        std::fprintf(stderr, "qvharness: no display to show the windows on\n");
        return false;
    }
    return true;
}

bool ShowAndCapture(const std::function<void()>& pump, HWND frame, bool show, int waitMs,
                    const std::string& screenshot) {
    if (show) {
        // Waits in steps of 10 ms with a pump before each: 250 gives 25 steps and one last pump.
        // The time spent pumping is not counted, so the real wait is somewhat longer. With 0 the
        // windows are still pumped once.
        for (int waited = 0; waited < waitMs; waited += 10) {
            pump();
            usleep(10000);
        }
        pump();
    }
    // The picture does not depend on show, so a headless run can write one too.
    if (!screenshot.empty() && !QvWriteWindowPng(frame, screenshot.c_str())) {
        std::fprintf(stderr, "qvharness: cannot write %s\n", screenshot.c_str());
        return false;
    }
    return true;
}

// Returns 2 for a bad command line, 1 when a step of the run fails and 0 otherwise.
int RunAppVerb(const std::vector<std::string>& args) {
    AppOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the following argument and moves the loop past it. An option at the very end gets
        // an empty string, so a final "--open" means 0 windows.
        auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
        if (a == "--open") {
            o.open = std::atoi(next().c_str());
        } else if (a == "--split") {
            o.split = true;
        } else if (a == "--cascade") {
            o.cascade = true;
        } else if (a == "--tile") {
            o.tile = true;
        } else if (a == "--arrange") {
            o.arrange = true;
        } else if (a == "--input") {
            o.input = next();
        } else if (a == "--dump-windows") {
            o.dumpWindows = true;
        } else if (a == "--close") {
            o.close = true;
        } else if (a == "--dump-placements") {
            o.dumpPlacements = true;
        } else if (a == "--show") {
            o.show = true;
        } else if (a == "--wait") {
            o.waitMs = std::atoi(next().c_str());
        } else if (a == "--screenshot") {
            o.screenshot = next();
        } else {
            std::fprintf(stderr, "qvharness app: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (o.open < 0 || o.open > 50) {
        std::fprintf(stderr, "qvharness app: --open takes 0 to 50 windows\n");
        return 2;
    }
    std::string inputText;
    if (!ReadInputFile(o.input, &inputText) || !PrepareStageProcess(o.show)) return 1;
    int status = 0;
    {
        // The inner block destroys the stage, and with it any windows still open, before the
        // display is stopped below.
        MdiStage stage;
        std::string error;
        if (!stage.Open(o, &error) || (!inputText.empty() && !stage.PlayInput(inputText, &error))) {
            std::fprintf(stderr, "qvharness: %s\n", error.c_str());
            status = 1;
        } else {
            if (!ShowAndCapture([&] { stage.Pump(); }, stage.app->GetMainFrame()->GetWindHnd(), o.show, o.waitMs,
                                o.screenshot))
                status = 1;
            // The windows are dumped before closing, while they exist, and the placements after
            // it, so that they show what Close wrote.
            if (o.dumpWindows)
                for (const std::string& line : stage.DumpWindows()) std::printf("%s\n", line.c_str());
            for (const std::string& line : Log()) std::printf("log %s\n", line.c_str());
            if (o.close) stage.Close();
            if (o.dumpPlacements)
                for (const std::string& line : stage.DumpPlacements()) std::printf("%s\n", line.c_str());
        }
    }
    if (o.show) QvDisplayStop();
    std::fflush(stdout);
    return status;
}

}  // namespace qvharness
