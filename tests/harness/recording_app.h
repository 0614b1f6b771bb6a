// Recording stand-ins for the objects of the client core that the framework
// calls: an application object that records its hooks, panes and windows that
// record the view hooks they receive, and timers that record their slices. Each
// record is one line of a shared log.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "framework/windows/app.h"
#include "framework/windows/timer.h"
#include "framework/windows/win.h"

namespace qvharness {

// The shared log.
std::vector<std::string>& Log();
void Record(const std::string& line);

// The client application object's double: it enables the commands it is told to,
// answers the commands it is told to (recording them), records drops and counts
// its idle passes.
class CRecordingApp : public CApp {
public:
    void UpdateMenus() override;
    long DoCommand(long cmd) override;
    long Idle() override;
    long DropData(long type, void* data, long length, long, int) override;

    std::set<long> enabled;
    int passes = 0;
    // What DropData answers (0: taken). Text drops are logged as
    // DropData (15, "text", length); file drops with the file's path.
    long dropAnswer = -1;
    // For each text drop, whether it was a URL requested over the URL service.
    std::vector<bool> dropsByRequest;
};

// A window or pane that records its hooks under a name.
class CRecordingWin : public CWin {
public:
    explicit CRecordingWin(std::string name) : mName(std::move(name)) {}
    ~CRecordingWin() override;

    long DoCommand(long cmd) override;
    void DoKeyDown(char ch, char key) override;
    long Idle() override;
    void GotFocus() override;
    void LostFocus() override;
    void Click(TQPoint where) override;
    void CursorEnter() override;
    void CursorLeave() override;
    void WindowChanged(tWindowChanged kind) override;
    void ResizeWindow(int16_t width, int16_t height) override;
    int ScrollAction(long cmd, long position) override;
    int IsAPane() override { return (mFlags & kWFChildPane) != 0; }

    const std::string& Name() const { return mName; }
    // Commands this view answers (others go on along the chain).
    std::set<long> answers;

private:
    std::string mName;
};

// A timer that records its slices; it may delete itself or another timer.
class CRecordingTimer : public CTimer {
public:
    explicit CRecordingTimer(std::string name, unsigned long interval = 600)
        : mName(std::move(name)), mInterval(interval) {}
    ~CRecordingTimer() override;

    bool deleteSelf = false;
    CRecordingTimer* deleteOther = nullptr;
    // Called when the timer dies, to forget it.
    std::function<void(CRecordingTimer*)> onDeath;

protected:
    unsigned long Slice() override;

private:
    std::string mName;
    unsigned long mInterval;
};

// The debug-output sink that turns the routing function's announcements
// ("Cmd Msg N") into "DoTheCommand N" log lines.
void RecordRoutedCommands(const char* text);

// A menu bar (gMenuBar) with a "Test" menu holding the commands, labelled with
// their numbers (the text-size commands 460-470 with their point sizes), and
// an empty Help menu.
void BuildTestMenu(const std::vector<long>& commands);

// A clean stage on the fake clock: an empty window layer, no posted commands,
// the idle counters at their start, routed commands logged, and a new recording
// application object in gApp (not yet started).
CRecordingApp* OpenStage();
// Disposes the application object and the menu bar and resets what OpenStage set.
void CloseStage();

// Dispatches the waiting messages, painting included, without idle passes and
// without letting time pass.
void DrainMessages();

}  // namespace qvharness
