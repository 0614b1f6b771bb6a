// The "app" stage of qvharness: the application started with its frame, the MDI
// desktop and a number of document windows (optionally split in two panes by a
// split bar), arranged, dumped as text, worked by a time-scripted input file and
// closed, writing the window placements. Tests use the same stage in-process.
//
//   qvharness app [--open N] [--split] [--cascade] [--tile] [--arrange]
//                 [--input FILE] [--dump-windows] [--close] [--dump-placements]
//                 [--show] [--wait MS] [--screenshot FILE.png]
//
// The input file has one event a line: "mouse MS X Y [left] [right]", "key MS VK
// down|up" (times in milliseconds from the start of the script, screen
// coordinates, virtual key numbers).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/windows/splitbar.h"
#include "framework/windows/wind.h"
#include "tests/harness/recording_app.h"

namespace qvharness {

// A pane filled with one colour.
class CColourPane : public CWin {
public:
    CColourPane(std::string name, COLORREF colour) : mName(std::move(name)), mColour(colour) {}
    int IColourPane(const RECT* bounds, CView* parent);
    void Draw(RECT* r) override;
    void Click(TQPoint where) override;
    int IsAPane() override { return 1; }
    const std::string& Name() const { return mName; }

private:
    std::string mName;
    COLORREF mColour;
};

// A split bar that logs each re-placement it runs.
class CLoggingSplitBar : public CSplitBar {
public:
    long DoCommand(long cmd) override;
    int replacements = 0;
};

// A document window: one pane, or two panes side by side with a split bar.
class CHarnessDoc : public CWind {
public:
    static constexpr int kDocKey = 200;

    explicit CHarnessDoc(int number) : mNumber(number) {}
    int IHarnessDoc(bool split);
    void ResizeWindow(int16_t width, int16_t height) override;
    long DoCommand(long cmd) override;
    // The client area (windows get this from the geometry code once it is built).
    void GetUseableRect(RECT* r) override;

    CColourPane* left = nullptr;
    CColourPane* right = nullptr;
    CLoggingSplitBar* bar = nullptr;
    int resizes = 0;  // size changes seen

private:
    void Layout(int width, int height);
    int mNumber;
    int mWidth = 0;
    int mHeight = 0;
};

struct AppOptions {
    int open = 0;
    bool split = false;
    bool cascade = false;
    bool tile = false;
    bool arrange = false;
    std::string input;
    bool dumpWindows = false;
    bool close = false;
    bool dumpPlacements = false;
    bool show = false;
    int waitMs = 0;
    std::string screenshot;
};

// The stage: OpenStage, IApp with the preferences file, the documents.
class MdiStage {
public:
    // False (and why) when the application does not start.
    bool Open(const AppOptions& options, std::string* error);
    // The shut-down: placements written, documents and application disposed.
    // (Destroying the stage without Close disposes them without writing.)
    void Close();
    ~MdiStage();

    // The window tree as text, one line a window.
    std::vector<std::string> DumpWindows();
    // The stored placement resource, one line per used entry (hex), and a
    // header line with its size.
    std::vector<std::string> DumpPlacements();
    // Dispatches waiting messages and runs posted commands.
    void Pump();
    // Plays a time-scripted input text; false for a line it cannot read.
    bool PlayInput(const std::string& text, std::string* error);

    CRecordingApp* app = nullptr;
    std::vector<CHarnessDoc*> docs;

private:
    void Shut(bool writePlacements);
    bool open_ = false;
};

// Reads a script file (an empty path: no script) into *text; false after
// saying why.
bool ReadInputFile(const std::string& path, std::string* text);
// Readies the process for a stage: a private home unless QV_HOME is given, the
// display mode, the pinned fonts, the program's resources, and the display when
// the windows are shown. False after saying why.
bool PrepareStageProcess(bool show);
// With the windows shown, keeps them pumped for about waitMs; then, when a
// screenshot is asked for, writes the frame's picture there. False after saying
// why the picture could not be written.
bool ShowAndCapture(const std::function<void()>& pump, HWND frame, bool show, int waitMs,
                    const std::string& screenshot);

// The verb's entry; the exit code.
int RunAppVerb(const std::vector<std::string>& args);

}  // namespace qvharness
