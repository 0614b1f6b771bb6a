// The application object: starts the framework, owns the one message loop, runs
// idle work after every message, keeps the ring of posted commands and answers
// the commands of the whole application. It ends every command chain.
#pragma once

#include <cstdint>

#include "framework/windows/commandhandler.h"
#include "framework/windows/viewhandle.h"
#include "platform/winuser.h"

class CMdiFrame;
class CView;
class CFile;
class CRezFmt;

// One posted command: number, argument and target view, named by its handle so
// that a view that dies before the command runs is never mistaken for a later
// one (no handle: the focus chain).
struct tCmdAndArg {
    long cmd;
    long arg;
    tViewHandle view;
};

class CApp : public CCommandHandler {
public:
    CApp();
    ~CApp() override;

    void UpdateMenus() override;
    long DoCommand(long cmd) override;
    long Idle() override;

    virtual void SetHelpText(const unsigned char* text, TQPoint* where) {}
    virtual void SetHelpText(long cmd, TQPoint* where, unsigned char* text) {}
    virtual long SlowIdle();
    // Whether idle work waits that needs the frame timer's quick pace though no
    // message comes (here: posted commands). While none does and nothing has
    // happened for a while, the loop rests: the frame timer comes round at the
    // slow pass's pace, and the program sleeps in between.
    virtual bool IdleWorkPending();
    virtual void UpdateStatusBar(int slot, void* data) {}
    virtual long DropData(long type, void* data, long length, long, int) { return -1; }
    virtual int OKtoDrop(long, long, int) { return 0; }
    virtual CFile* GetDownloadFileRef() { return nullptr; }
    virtual void SetDownloadFileRef(CFile*) {}

    // Starts the framework; 0, -1 (window class), 6001 (no memory for the frame).
    int IApp(int openPrefs);
    void Run();
    // One pass of the loop.
    void MainEvent();
    // Queue a command for the next idle pass; 0, or 6001 when the ring is full
    // and cannot grow (the command is then not queued; nothing waiting is lost).
    int PostCommand(long cmd, long arg);
    int PostCommandToView(CView* view, long cmd, long arg);
    int IsSDI() const { return mSDI; }
    int IsRunning() const { return mRunning; }
    void GetUseableScreenArea(RECT* r);
    void RunUpdateCursor();
    // Opens (or, when missing or damaged, creates) the local preferences file.
    int OpenPrefsFile();
    void RunWindowsHelp(unsigned command, unsigned long data, int secondary);
    void ShowHelpContext(unsigned long context);
    CMdiFrame* GetMainFrame() const { return mMainFrame; }
    // Told by the main frame as it is destroyed: the application forgets it and,
    // while the loop runs, the loop ends, as the frame's WM_DESTROY ends it.
    void MainFrameDestroyed(const CMdiFrame* frame);

    static int RightMouseMenuDisplayed;

protected:
    HINSTANCE mInstance = nullptr;
    CMdiFrame* mMainFrame = nullptr;
    int mRunning = 0;
    int mSDI = 0;
    bool mClassRegistered = false;

private:
    // After each pass of the loop: `active` when a message other than a timer's
    // came or the pass polled for arriving data.
    void NoteLoopPass(bool active);
    int mQuietTicks = 0;   // timer-only passes since the last activity
    bool mResting = false; // the frame timer runs at the resting pace
};

extern CApp* gApp;
extern long gCmdArg;
extern int gSystemPriority;
inline constexpr int gMaxSystemPriority = 64;
extern int gUseTaskTray;
extern WNDPROC StubProcInstance;
extern uint16_t gRegisteredMouseWheelMsg;
extern long LastSlowIdleTime;
extern int LowIdleCount;

// The ring starts with 256 entries and doubles when a post finds it full, up to
// kMaxPostedCommands waiting commands.
inline constexpr int kPostedCommandRing = 256;
inline constexpr int kMaxPostedCommands = 65536;
// Commands waiting in the ring.
int PostedCommandCount();
// Empties the ring (tests; the application's destructor).
void ClearPostedCommands();
// Runs every waiting command, including those posted meanwhile, in order.
void RunPostedCommands();

// The framework view under a screen point, or null.
CView* PointToView(TQPoint where);

// Application commands.
enum : long {
    kCmdCloseSplash = 133,
    kCmdHelpContents = 252,
    kCmdHelpSearch = 253,
    kCmdHelpOnHelp = 254,
    kCmdBuildAppMenu = 267,
};

// The frame timer's id and period.
inline constexpr UINT_PTR kFrameTimerID = 0;
inline constexpr UINT kFrameTimerMs = 20;
// The frame timer's period while the loop rests (the slow pass's pace), and the
// timer-only passes with nothing pending after which it rests.
inline constexpr UINT kRestingTimerMs = 500;
inline constexpr int kQuietTicksBeforeRest = 30;
