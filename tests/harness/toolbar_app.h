// The "toolbar" stage of qvharness: the application started as a toolbar
// application, with a document window that carries a toolbar and a status bar
// built from toolbar templates the stage writes into the preferences file.
// Tests use the same stage in-process.
//
//   qvharness toolbar [--script FILE] [--command N]... [--dump] [--show]
//                     [--wait MS] [--screenshot FILE.png] [--text] [--frame]
//                     [--customize]
//
// With --frame the frame shows a toolbar and the status bar too; with
// --customize the customise dialog is opened by command 670, so the toolbars
// are in customise mode (a press on a button drags it), and the dump shows the
// dialog, its palettes and the user's saved toolbar templates.
//
// The script is the app stage's input file ("mouse MS X Y [left] [right]",
// "key MS VK down|up"); the commands run after it, in order, as menu choices.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "framework/forms/box.h"
#include "framework/windows/toolbar.h"
#include "framework/windows/toolbarwind.h"
#include "tests/harness/mdi_app.h"

class CWinResFile;

namespace qvharness {

// Template ids of the stage's bars and the commands of the toolbar's buttons.
inline constexpr long kTestToolbarID = 7000;
inline constexpr long kTestStatusBarID = 758;
// The frame's toolbar (with --frame).
inline constexpr long kTestFrameToolbarID = 7001;
inline constexpr long kTestButtonCommands[3] = {18, 19, 20};
// The frame's toolbar buttons.
inline constexpr long kTestFrameButtonCommands[2] = {21, 22};
// What a document window's context menu offers: 20, a separator, 21, a
// skipped stretch (260 .. 261) and 22.
inline const std::vector<long> kTestContextCommands = {20, 0, 21, 260, 23, 261, 0, 22};

// One box of a toolbar template.
struct TBBoxSpec {
    int classId;
    long command;
    RECT bounds;
};
// Writes a toolbar template ('QVtb' id) into the preferences file, with a title
// when one is given: 0 or an error.
int InstallToolbarTemplate(long id, const std::vector<TBBoxSpec>& boxes, const std::string& title = "");
// Removes the stored settings of a template.
void ForgetToolbarPrefs(long id);
// The stored settings record, or an empty vector.
std::vector<uint8_t> StoredToolbarPrefs(long id);
// The commands of the boxes of a toolbar template as the preferences file holds
// it (the user's copy once the bar was customised); empty when there is none.
std::vector<long> StoredToolbarCommands(long id);

// The commands of a bar's boxes, in order; the box of a command, or null.
std::vector<long> BarCommands(ToolBarForm* bar);
CBox* BarButton(ToolBarForm* bar, long cmd);

// The client application object's double, as a toolbar application.
class CToolbarTestApp : public ToolBarApp {
public:
    void UpdateMenus() override;
    long DoCommand(long cmd) override;
    // The templates the customise dialog must leave out, as the client's
    // application object names them; none when empty.
    int32_t* GetTBExclusions() override;
    std::set<long> enabled;
    std::vector<int32_t> exclusions;
};

// The window's pane: its context menu offers kTestContextCommands.
class CContextPane : public CColourPane {
public:
    CContextPane() : CColourPane("pane", RGB(255, 255, 255)) {}
    long DoCommand(long cmd) override;
};

// A document window with one pane, a toolbar and a status bar; its context menu
// offers kTestContextCommands.
class CToolbarDoc : public CTBWind {
public:
    int IToolbarDoc(long toolbarID, long statusID);
    long DoCommand(long cmd) override;
    void UpdateMenus() override;
    CContextPane* pane = nullptr;
};

struct ToolbarOptions {
    std::string script;
    std::vector<long> commands;
    bool dump = false;
    bool show = false;
    bool textShown = false;
    bool frameBars = false;
    // The customise dialog is opened by command 670, which puts the toolbars
    // into customise mode.
    bool customize = false;
    int waitMs = 0;
    std::string screenshot;
};

class ToolbarStage {
public:
    bool Open(const ToolbarOptions& options, std::string* error);
    ~ToolbarStage();
    void Close();
    void Pump();
    std::vector<std::string> Dump();
    // Runs a command as a menu choice does (the menus brought up to date first).
    void MenuCommand(long cmd);

    CToolbarTestApp* app = nullptr;
    CToolbarDoc* doc = nullptr;

private:
    bool open_ = false;
    CWinResFile* program_ = nullptr;
};

int RunToolbarVerb(int argc, char** argv);

}  // namespace qvharness
