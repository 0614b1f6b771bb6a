/*
 * Writes what the framework does to an application, its windows and its timers as lines of one
 * shared log, so that a test can compare the order of calls with the text it expects. OpenStage
 * puts the clock, the window layer, input and the log into a known state and installs a fresh
 * application in gApp. The framework then calls the overridden hooks, which record and in some
 * cases go on to the base class. CloseStage takes the stage down again and leaves the log as it
 * is, so lines written by dying objects can still be read.
 */
#include "tests/harness/recording_app.h"

#include <cstdio>
#include <cstring>

#include "foundation/debug_out.h"
#include "foundation/menubar.h"
#include "foundation/sysservices.h"
#include "framework/exchange/urlprotocol.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "foundation/cfile.h"

namespace qvharness {

// The list is built on the first call. Callers get a reference to the one shared list, so whoever
// needs the lines after the next clear must copy them.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

void Record(const std::string& line) { Log().push_back(line); }

namespace {
std::string Num(long n) { return std::to_string(n); }
}  // namespace

void CRecordingApp::UpdateMenus() {
    for (long cmd : enabled) {
        if (gMenuBar) gMenuBar->EnableCmd(static_cast<int32_t>(cmd));
    }
    CApp::UpdateMenus();
}

long CRecordingApp::DoCommand(long cmd) {
    Record("app DoCommand " + Num(cmd) + " arg " + Num(gCmdArg));
    return CApp::DoCommand(cmd);
}

long CRecordingApp::Idle() {
    // The count goes up before the base class runs, so a view idled from inside that call reads
    // the number of the current pass, 1 for the first.
    ++passes;
    return CApp::Idle();
}

long CRecordingApp::DropData(long type, void* data, long length, long, int) {
    // The text comes with a length and is not taken to end in a zero byte. A negative length would
    // turn into a huge size_t, so such a drop falls through to the plain record at the end.
    if (type == 15 && data && length >= 0) {
        dropsByRequest.push_back(TQURLHandedInByRequest());
        Record("DropData (15, \"" + std::string(static_cast<const char*>(data), static_cast<size_t>(length)) + "\", " +
               Num(length) + ")");
    } else if (type == 1 && data) {
        // GetPath is told 255, one less than the zeroed buffer holds, so a zero byte remains to
        // end the string even when all 255 are filled.
        char path[256] = {};
        static_cast<CFile*>(data)->GetPath(path, 255);
        Record("DropData (1, file " + std::string(path) + ", " + Num(length) + ")");
    } else {
        Record("app DropData type " + Num(type) + " length " + Num(length));
    }
    // A taken file object belongs to the application from then on.
    if (dropAnswer == 0 && type == 1 && data) static_cast<CFile*>(data)->Dispose();
    // With an answer other than 0 the file object was not disposed above and is still the
    // caller's.
    return dropAnswer;
}

// The body runs before the CWin destructor, so this line comes ahead of whatever the base class's
// teardown logs.
CRecordingWin::~CRecordingWin() { Record(mName + " disposed"); }

long CRecordingWin::DoCommand(long cmd) {
    // A listed command ends here with 1. An unlisted one leaves no line and goes to CWin.
    if (answers.count(cmd)) {
        Record(mName + " DoCommand " + Num(cmd) + " arg " + Num(gCmdArg));
        return 1;
    }
    return CWin::DoCommand(cmd);
}

void CRecordingWin::DoKeyDown(char ch, char key) {
    // Where char is signed, a character such as 0xE9 would be logged as -23; the cast makes it
    // 233.
    Record(mName + " DoKeyDown (" + Num(static_cast<unsigned char>(ch)) + ", " + Num(static_cast<unsigned char>(key)) +
           ")");
    CWin::DoKeyDown(ch, key);
}

long CRecordingWin::Idle() {
    // The cast relies on gApp being the object OpenStage made. Without an application the pass is
    // logged as 0.
    const int pass = gApp ? static_cast<CRecordingApp*>(gApp)->passes : 0;
    Record(mName + " Idle on pass " + Num(pass));
    return 0;
}

// The six hooks from here to WindowChanged record and stop, so CWin's own handling of them does
// not run. ResizeWindow and ScrollAction do go on to it.
void CRecordingWin::GotFocus() { Record(mName + " GotFocus"); }
void CRecordingWin::LostFocus() { Record(mName + " LostFocus"); }
void CRecordingWin::Click(TQPoint where) { Record(mName + " Click " + Num(where.x) + "," + Num(where.y)); }
void CRecordingWin::CursorEnter() { Record(mName + " CursorEnter"); }
void CRecordingWin::CursorLeave() { Record(mName + " CursorLeave"); }
void CRecordingWin::WindowChanged(tWindowChanged kind) { Record(mName + " WindowChanged " + Num(kind)); }
void CRecordingWin::ResizeWindow(int16_t width, int16_t height) {
    Record(mName + " ResizeWindow " + Num(width) + "x" + Num(height));
    CWin::ResizeWindow(width, height);
}
int CRecordingWin::ScrollAction(long cmd, long position) {
    Record(mName + " ScrollAction " + Num(cmd) + " " + Num(position));
    return CWin::ScrollAction(cmd, position);
}

CRecordingTimer::~CRecordingTimer() {
    Record(mName + " deleted");
    // The object is already being destroyed here, so the callback should use the pointer only to
    // find and drop its own copy.
    if (onDeath) onDeath(this);
}

unsigned long CRecordingTimer::Slice() {
    Record(mName + " Slice");
    if (deleteOther) {
        CRecordingTimer* other = deleteOther;
        // Cleared before the delete, so the next slice does not delete the same timer again.
        deleteOther = nullptr;
        delete other;
    }
    if (deleteSelf) {
        delete this;
        // No member may be read once the object is gone, hence a literal in place of mInterval.
        return 600;
    }
    return mInterval;
}

void RecordRoutedCommands(const char* text) {
    long cmd = 0;
    // The result is 1 only when the prefix matches and a number follows, so other debug output is
    // ignored.
    if (std::sscanf(text, "Cmd Msg %ld", &cmd) == 1) Record("DoTheCommand " + std::to_string(cmd));
}

void BuildTestMenu(const std::vector<long>& commands) {
    static const char* const kSizes[] = {"8", "9", "10", "12", "14", "18", "24", "36", "48", "60", "72"};
    static const unsigned char kTest[] = "\x04Test";
    static const unsigned char kHelp[] = "\x04Help";
    if (!gMenuBar) gMenuBar = new CMenuBar;
    gMenuBar->BuildBegin(0);
    gMenuBar->BuildBeginSubMenu(kTest, 0);
    for (long cmd : commands) {
        // The table's eleven entries match 460 to 470 one for one: 460 becomes "8" and 470 becomes
        // "72", while 471 is labelled "471".
        std::string label = cmd >= 460 && cmd <= 470 ? kSizes[cmd - 460] : std::to_string(cmd);
        unsigned char p[64];
        // The label is a counted string with its length in the first byte and no zero at the end.
        // A long has at most 20 characters in decimal, so 64 bytes are enough.
        p[0] = static_cast<unsigned char>(label.size());
        std::memcpy(p + 1, label.data(), label.size());
        gMenuBar->BuildAppendNewItem(p, 0, 0, 0, static_cast<int32_t>(cmd));
    }
    gMenuBar->BuildEndSubMenu();
    gMenuBar->BuildBeginSubMenu(kHelp, 0);
    gMenuBar->BuildEndSubMenu();
    gMenuBar->BuildEnd();
}

CRecordingApp* OpenStage() {
    // The clock is fixed before LastSlowIdleTime is taken from TQTickCount below, so the idle
    // counters start alike on each run.
    QvClockUseFake(true);
    QvClockSetFake(1000000);
    QvResetWindowing();
    QvResetInput();
    ClearPostedCommands();
    LastSlowIdleTime = TQTickCount();
    LowIdleCount = 0;
    Log().clear();
    TQSetDebugSink(RecordRoutedCommands);
    auto* app = new CRecordingApp;
    gApp = app;
    return app;
}

// Deletes the head of the timer list until the list is empty, which relies on a dying timer
// unlinking itself. Timers go while the application still exists, so whatever their onDeath
// callbacks refer to must still be alive as well.
void CloseStage() {
    while (CTimer::gTimerList) delete CTimer::gTimerList;
    if (gApp) gApp->Dispose();
    gApp = nullptr;
    if (gMenuBar) {
        gMenuBar->Dispose();
        gMenuBar = nullptr;
    }
    gGrunt = nullptr;
    gMenusUpToDate = 0;
    TQSetDebugSink(nullptr);
    QvResetWindowing();
    QvResetInput();
    QvClockUseFake(false);
}

void DrainMessages() {
    MSG m;
    // The limit ends the loop when a window never validates itself, since Windows keeps offering
    // WM_PAINT for as long as an area is marked for repainting.
    for (int i = 0; i < 1000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

}  // namespace qvharness
