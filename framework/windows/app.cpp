/*
 * Starts and ends the framework and drives its message loop. Each pass of MainEvent handles at
 * most one message, then Idle runs the posted commands and, at longer intervals, the slow work.
 * PostCommand and PostCommandToView put entries in a ring; RunPostedCommands takes them out and
 * sends them to a view or, through DoTheCommand, to the focus chain. The frame timer keeps the
 * waiting loop turning, and NoteLoopPass slows it when nothing happens. IApp must succeed before
 * Run, because it sets mRunning last; the destructor takes things down in a fixed order.
 */
#include "framework/windows/app.h"

#include <cstring>
#include <new>
#include <vector>

#include "foundation/debug_out.h"
#include "foundation/menubar.h"
#include "foundation/menudesc.h"
#include "foundation/reslookup.h"
#include "foundation/startup.h"
#include "foundation/sysservices.h"
#include "framework/exchange/clipboard.h"
#include "framework/exchange/datatransfer.h"
#include "framework/forms/popup.h"
#include "framework/globals.h"
#include "framework/graphics/drawing.h"
#include "framework/windows/splash.h"
#include "framework/windows/texteditime.h"
#include "framework/windows/mdiframe.h"
#include "framework/windows/wind.h"
#include "framework/forms/propeditor.h"
#include "framework/windows/prefs.h"
#include "framework/windows/prefsfile.h"
#include "framework/windows/timer.h"
#include "tqfile/cfile.h"
#include "framework/windows/view.h"
#include "framework/windows/win.h"
#include "platform/accelerators.h"
#include "platform/display_sdl.h"
#include "platform/winhelp.h"

CApp* gApp = nullptr;
// Carries a posted command's argument while that command runs; RunPostedCommands sets it back to
// zero afterwards.
long gCmdArg = 0;
int gSystemPriority = 0;
int gUseTaskTray = 0;
WNDPROC StubProcInstance = nullptr;
uint16_t gRegisteredMouseWheelMsg = 0;
long LastSlowIdleTime = TQTickCount();
int LowIdleCount = 0;
int CApp::RightMouseMenuDisplayed = 0;

namespace {

// The program's clipboard for parcels (copies of rows, pictures and fields),
// made with the application unless one is already in place.
CParcelClipboard* gAppClipboard = nullptr;

// The ring of posted commands. It never overwrites a waiting command: a post
// that finds it full makes it twice as large, keeping the order.
struct CommandRing {
    // One slot stays empty so that equal indexes can mean an empty ring: 256 slots hold 255
    // waiting commands before the ring grows.
    std::vector<tCmdAndArg> slots = std::vector<tCmdAndArg>(kPostedCommandRing);
    size_t get = 0;
    size_t put = 0;

    // The size is added before subtracting because the indexes are unsigned. With 256 slots, put
    // at 3 and get at 250, the count is 9.
    size_t Count() const { return (put + slots.size() - get) % slots.size(); }

    int Post(const tCmdAndArg& entry) {
        if (Count() + 1 == slots.size()) {
            if (slots.size() >= static_cast<size_t>(kMaxPostedCommands)) return kPropErrOutOfMemory;
            std::vector<tCmdAndArg> larger;
            try {
                // The larger array is built apart from the ring, so a failed allocation leaves the
                // waiting commands as they were.
                larger.resize(slots.size() * 2);
            } catch (const std::bad_alloc&) {
                return kPropErrOutOfMemory;
            }
            size_t n = 0;
            // Copies from the oldest entry onward and unrolls the wrap, so the commands start at
            // slot 0 in the new array and the indexes can be reset to match.
            for (size_t i = get; i != put; i = (i + 1) % slots.size()) larger[n++] = slots[i];
            slots.swap(larger);
            get = 0;
            put = n;
        }
        slots[put] = entry;
        put = (put + 1) % slots.size();
        return 0;
    }

    bool Take(tCmdAndArg* out) {
        if (get == put) return false;
        *out = slots[get];
        get = (get + 1) % slots.size();
        return true;
    }
};

// The ring is made on first use, so posting does not depend on the order in which global objects
// are constructed.
CommandRing& Ring() {
    static CommandRing ring;
    return ring;
}

constexpr long kSlowIdleTicks = 30;
constexpr int kFocusIdleEvery = 10;
constexpr long kSlowIdleResult = 60;
constexpr int kMessageQueueStart = 96;
constexpr int kMessageQueueStep = 8;
constexpr int kHelpFileString = 2580;
constexpr int kSecondaryHelpFileString = 2581;
constexpr int kHelpNameMax = 39;
constexpr int kHelpPathMax = 254;
constexpr int16_t kCaptionItem = 1;

}  // namespace

int PostedCommandCount() { return static_cast<int>(Ring().Count()); }

// Assigning a new ring drops the waiting commands and also returns a grown ring to its starting
// size.
void ClearPostedCommands() { Ring() = CommandRing(); }

// An entry is copied out before it runs, so a command may post others, even making the ring grow,
// without disturbing itself. The loop ends when the ring is empty; a command that keeps posting
// itself would hold it here.
void RunPostedCommands() {
    tCmdAndArg entry;
    while (Ring().Take(&entry)) {
        gCmdArg = entry.arg;
        // Tells DoTheCommand that the menus are already fresh, as they are rebuilt just below, so
        // it does not build them a second time before checking whether the command is enabled.
        gMenusUpToDate = 1;
        if (gMenuBar) {
            gMenuBar->TurnOffAll();
            if (gGrunt) gGrunt->UpdateMenus();
        }
        // A command whose handle leads to a view goes straight to that view, without the enabled
        // check and the preflight of DoTheCommand. Without a view it takes the focus chain.
        if (CView* view = ViewFromHandle(entry.view)) {
            view->DoCommand(entry.cmd);
        } else {
            DoTheCommand(entry.cmd);
        }
        gCmdArg = 0;
    }
}

CView* PointToView(TQPoint where) {
    HWND hwnd = WindowFromPoint(POINT{where.x, where.y});
    return WindowObject(hwnd);
}

// ---------------------------------------------------------------------------

CApp::CApp() : mSDI(0) {}

CApp::~CApp() {
    // The loop is over: disposing the frame below must not post another quit.
    mRunning = 0;
    // Pop-ups still open (a list dropped down, a calendar) close with their windows.
    CPopUpContent::CloseAll();
    // An open preferences dialog (Preferences, Print Layout) belongs to no
    // document and no connection: nothing else closes it, so it goes here,
    // before the frame and the preferences it edits. Closing clears
    // gpPrefDlg, so a dialog closed before is not disposed again.
    if (gpPrefDlg) gpPrefDlg->Dispose();
    if (gpSplash) gpSplash->Dispose();
    if (CMdiFrame* frame = mMainFrame) {
        // The timer belongs to the frame's window, so it is stopped while the handle can still be
        // had from the frame.
        if (HWND hwnd = frame->GetWindHnd()) KillTimer(hwnd, kFrameTimerID);
        frame->Dispose();
        mMainFrame = nullptr;
        ghMainWindow = nullptr;
    }
    // The preferences save themselves into the file when dirty: before it closes.
    TQDestroyLocalPrefs();
    TQClosePrefsFile();
    TQUnInitGfx();
    delete gpInputMethod;
    gpInputMethod = nullptr;
    gQVUsingIME = 0;
    // What was copied stays on the clipboard after the program ends.
    if (gAppClipboard) {
        // The shared pointer is cleared only when it still names the clipboard made here; one
        // installed by someone else is left in place.
        if (gpClipboard == gAppClipboard) gpClipboard = nullptr;
        delete gAppClipboard;
        gAppClipboard = nullptr;
    }
    // Done after the frame is disposed, since Windows refuses to unregister a class that still has
    // windows.
    if (mClassRegistered) UnregisterClassA(kFrameworkWindowClass, mInstance);
    ClearPostedCommands();
    if (gGrunt == this) gGrunt = nullptr;
    if (gApp == this) gApp = nullptr;
}

// Returns 0 or the first error. The order matters: the window class must be registered before the
// frame is made, and the preferences and window placements are loaded before it as well. Failure
// of the splash window does not stop the start.
int CApp::IApp(int openPrefs) {
    mSDI = TQGetPrivateProfileInt("QVSetup", "SDI", mSDI) != 0;
    // Asks for a queue of 96 messages, then 88, 80 and so on until a size is accepted. If none is,
    // the start goes on with the queue as it is.
    for (int size = kMessageQueueStart; size > 0 && !SetMessageQueue(size); size -= kMessageQueueStep) {
    }
    const DWORD version = GetVersion();
    // The low byte of GetVersion is the major version.
    gUseTaskTray = mSDI && (version & 0xFF) >= 4;
    TQprintf("GetVersion():%lx\n", static_cast<unsigned long>(version));
    TQInitGfx();

    StubProcInstance = QVStubWinProc;
    ICommandHandler(nullptr);
    gRegisteredMouseWheelMsg = static_cast<uint16_t>(RegisterWindowMessageA("MSWHEEL_ROLLMSG"));

    HINSTANCE instance = gWinMainArgs.instance ? gWinMainArgs.instance : gWinAppInstance;
    WNDCLASSA wc{};
    wc.style = 0;
    wc.lpfnWndProc = StubProcInstance;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 4;
    wc.hInstance = instance;
    wc.hCursor = nullptr;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = kFrameworkWindowClass;
    if (!RegisterClassA(&wc)) return -1;
    mClassRegistered = true;
    // Clipboard data objects and drops; without them copies and drags stay inside.
    DoOleInit();
    if (!gpClipboard) gpClipboard = gAppClipboard = new (std::nothrow) CParcelClipboard;

    mInstance = instance;
    // The application takes the focus first, so commands have a handler before a window claims it.
    gGrunt = this;

    if (int e = TQCreateLocalPrefs()) return e;
    if (openPrefs) OpenPrefsFile();
    CWind::LoadPlacementTable();

    mMainFrame = new CMdiFrame;
    if (!mMainFrame) return kPropErrOutOfMemory;
    char title[256];
    if (!TQGetIndString(title, kProgramStringList, kCaptionItem)) title[0] = 0;
    mMainFrame->IMdiFrame(title);
    ghMainWindow = mMainFrame->GetWindHnd();

    // The splash window, when the program has its picture; painted and put on
    // the desktop at once, not after the rest of start-up.
    auto* splash = new CSplash;
    if (splash->ISplash() != 0) {
        splash->Dispose();
    } else {
        splash->Update();
        QvDisplayFlush();
    }

    // Later windows ignore the show mode the program was started with.
    gWinMainArgs.showMode = SW_SHOW;
    // The timer's messages wake GetMessage in MainEvent, which is what lets Idle run while the
    // user does nothing.
    if (ghMainWindow) SetTimer(ghMainWindow, kFrameTimerID, kFrameTimerMs, nullptr);
    if (!gpInputMethod) gpInputMethod = new CInputMethod;
    if (!ghAccel) ghAccel = LoadAcceleratorsA(mInstance, "MENUBAR");
    // Set last, so a frame destroyed during the start does not post a quit message.
    mRunning = 1;
    return 0;
}

// Ignores null and frames other than the main one. The pointers are cleared first, so later code
// does not reach the dying frame.
void CApp::MainFrameDestroyed(const CMdiFrame* frame) {
    if (frame == nullptr || frame != mMainFrame) return;
    mMainFrame = nullptr;
    ghMainWindow = nullptr;
    if (mRunning) PostQuitMessage(0);
}

void CApp::Run() {
    while (mRunning) MainEvent();
}

// While gSystemPriority is above zero the loop polls instead of sleeping, and each pass uses up
// one count; code that wants quick idle passes raises it. At zero the pass waits for a message.
void CApp::MainEvent() {
    MSG msg;
    if (gSystemPriority > 0) {
        --gSystemPriority;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            Idle();
            NoteLoopPass(true);
            return;
        }
        // PeekMessage delivers WM_QUIT like an ordinary message, so it is tested here; GetMessage
        // reports it by returning zero.
        if (msg.message == WM_QUIT) {
            mRunning = 0;
            return;
        }
    } else if (!GetMessageA(&msg, nullptr, 0, 0)) {
        mRunning = 0;
        return;
    }
    // A key taken as an MDI or menu shortcut is not dispatched as well, otherwise it would act
    // twice.
    if (!TranslateMDISysAccel(hWndMDIClient, &msg)) {
        if (!ghAccel || !TranslateAcceleratorA(msg.hwnd, ghAccel, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    Idle();
    NoteLoopPass(msg.message != WM_TIMER);
}

bool CApp::IdleWorkPending() { return PostedCommandCount() > 0; }

// Switches the frame timer between its quick and its resting period. At 20 ms, 30 quiet passes in
// a row take about 600 ms, after which the timer comes every 500 ms. Activity or a waiting command
// restores the quick pace at once. SetTimer with the same window and id replaces the running
// timer.
void CApp::NoteLoopPass(bool active) {
    HWND frame = ghMainWindow;
    if (!frame || !mRunning) return;
    if (active || IdleWorkPending()) {
        mQuietTicks = 0;
        if (mResting) {
            mResting = false;
            SetTimer(frame, kFrameTimerID, kFrameTimerMs, nullptr);
        }
        return;
    }
    if (mResting || ++mQuietTicks < kQuietTicksBeforeRest) return;
    mResting = true;
    SetTimer(frame, kFrameTimerID, kRestingTimerMs, nullptr);
}

long CApp::Idle() {
    RunPostedCommands();
    // Measured as a difference, so the slow pass keeps its pace when the tick
    // count wraps.
    const unsigned long sinceSlow = (static_cast<unsigned long>(TQTickCount()) - LastSlowIdleTime) & kTQTickMask;
    if (sinceSlow > static_cast<unsigned long>(kSlowIdleTicks)) {
        SlowIdle();
        // Read again after the slow pass, so the time that pass took does not count towards the
        // next one.
        LastSlowIdleTime = TQTickCount();
        CTimer::gSanity();
    }
    // The count is tested before it is lowered: after a reset to 10, ten passes go by and the next
    // one gives the focus its idle call. The application skips itself, since that would call this
    // method again.
    if (LowIdleCount-- <= 0) {
        LowIdleCount = kFocusIdleEvery;
        if (gGrunt && gGrunt != this) gGrunt->Idle();
    }
    return 0;
}

// Notices when the mouse has left the framework's windows, in which case no further mouse message
// would tell the last view. The view is checked before the call because it may have been disposed
// meanwhile.
long CApp::SlowIdle() {
    if (spLastView) {
        POINT p;
        GetCursorPos(&p);
        if (!PointToView(TQPoint{p.x, p.y})) {
            if (IsValidView(spLastView)) spLastView->CursorLeave();
            spLastView = nullptr;
        }
    }
    return kSlowIdleResult;
}

int CApp::PostCommand(long cmd, long arg) { return Ring().Post(tCmdAndArg{cmd, arg, tViewHandle{}}); }

// Stores the handle rather than the pointer, since the view may be gone by the time the command
// runs. A null view means the focus chain.
int CApp::PostCommandToView(CView* view, long cmd, long arg) {
    return Ring().Post(tCmdAndArg{cmd, arg, view ? view->GetHandle() : tViewHandle{}});
}

// RunPostedCommands and DoTheCommand turn the menu items off first, so a command must be enabled
// again here or elsewhere on the chain to be usable.
void CApp::UpdateMenus() {
    if (gMenuBar) {
        gMenuBar->EnablePeers(kCmdTile, 2);
        gMenuBar->EnableCmd(kCmdQuit);
    }
    CCommandHandler::UpdateMenus();
}

long CApp::DoCommand(long cmd) {
    switch (cmd) {
        case kCmdQuit:
            PostQuitMessage(0);
            return 0;
        case kCmdHelpContents: {
            const DWORD v = GetVersion();
            // The low byte is the major and the next byte the minor version, so 3.95 counts as new
            // just as 4.0 does.
            const bool newHelp = (v & 0xFF) >= 4 || ((v >> 8) & 0xFF) >= 95;
            RunWindowsHelp(newHelp ? HELP_FINDER : HELP_CONTENTS, 0, 0);
            return 0;
        }
        case kCmdHelpSearch: {
            static const char kEmpty[] = "";
            RunWindowsHelp(HELP_PARTIALKEY, reinterpret_cast<unsigned long>(kEmpty), 0);
            return 0;
        }
        case kCmdHelpOnHelp:
            RunWindowsHelp(HELP_HELPONHELP, 0, 0);
            return 0;
        case kCmdCloseSplash:
            if (gpSplash) gpSplash->Dispose();
            return 0;
        case kCmdEditPrintPrefs:
            TQUserEditPrefs(kPrintPrefsFormID, nullptr);
            return 0;
        case kCmdEditPrefs:
            TQUserEditPrefs(kPrefsFormID, nullptr);
            return 0;
        case kCmdBuildAppMenu:
            UpdateMenus();
            return 1;
        default:
            return CCommandHandler::DoCommand(cmd);
    }
}

void CApp::GetUseableScreenArea(RECT* r) {
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, r, 0)) GetScreenWorkArea(r);
}

// Converts the mouse position to the view's own coordinates before asking it for a cursor; views
// that are not panes are skipped.
void CApp::RunUpdateCursor() {
    POINT p;
    GetCursorPos(&p);
    CView* view = PointToView(TQPoint{p.x, p.y});
    if (view && view->IsAPane()) {
        TQPoint local{p.x, p.y};
        view->GlobalToLocal(&local);
        view->UpdateCursor(local);
    }
}

// Builds the help file's path from the program's folder and a name in the resources, adding a
// backslash when the folder lacks one. When the name cannot be loaded, no help opens.
void CApp::RunWindowsHelp(unsigned command, unsigned long data, int secondary) {
    char name[kHelpNameMax + 1];
    if (LoadStringA(mInstance, secondary ? kSecondaryHelpFileString : kHelpFileString, name, sizeof name) <= 0) return;
    char path[kHelpPathMax + 1];
    TQGetAppRelativePath(path, sizeof path);
    size_t len = std::strlen(path);
    if (len && path[len - 1] != '\\' && len < kHelpPathMax) {
        path[len++] = '\\';
        path[len] = 0;
    }
    // The bound is the room left after the folder, so path and terminator fit the buffer; a name
    // that is too long is cut.
    std::strncat(path, name, kHelpPathMax - len);
    WinHelpA(mMainFrame ? mMainFrame->GetWindHnd() : nullptr, path, command, data);
}

void CApp::ShowHelpContext(unsigned long context) { RunWindowsHelp(HELP_CONTEXT, context, 1); }
