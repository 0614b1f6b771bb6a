/*
 * Builds a small application with a toolbar and a status bar, drives it with scripts and commands,
 * and prints what it then looks like. Toolbar templates are first written as resources into the
 * preferences file, so they must be stored before a window or the frame asks for its bars by
 * template ID. The application, the document window and its pane log or answer chosen commands,
 * which shows where a command ended up. ToolbarStage owns the run: it opens these parts in order,
 * pumps messages and posted commands until they settle, and closes them again. The dump combines
 * the live windows with what the preferences file holds, so a change on screen can be compared
 * with what was saved.
 */
#include "tests/harness/toolbar_app.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "foundation/property.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "foundation/rezfmt.h"
#include "framework/globals.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/frames.h"
#include "framework/graphics/drawstate.h"
#include "platform/wingdi.h"
#include <algorithm>
#include "framework/windows/commandhandler.h"
#include "framework/windows/contextmenu.h"
#include "framework/windows/mdiframe.h"
#include "platform/mdi.h"
#include "framework/windows/prefsfile.h"
#include "framework/windows/statusbar.h"
#include "framework/windows/tbcustom.h"
#include "framework/forms/formtemplate.h"
#include "framework/windows/toolbarform.h"
#include "framework/windows/tooltip.h"
#include "client/startup.h"
#include "platform/clock.h"
#include "platform/display_sdl.h"
#include "platform/resources.h"
#include "platform/window_display.h"
#include "tests/harness/recording_app.h"
#include "tests/harness/verbs.h"

namespace qvharness {

namespace {

// The two resource types share the toolbar ID as their number: the first holds a bar's template,
// the second its saved preferences.
constexpr TQOSType kTemplateType = FourCC('Q', 'V', 't', 'b');
constexpr TQOSType kPrefsType = FourCC('Q', 'V', 't', 'p');
constexpr int kDocKey = 201;

std::string RectText(const RECT& r) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "(%ld, %ld, %ld, %ld)", static_cast<long>(r.left), static_cast<long>(r.top),
                  static_cast<long>(r.right), static_cast<long>(r.bottom));
    return buf;
}

// Runs `write` on the preferences file opened for writing, then commits it.
template <typename F>
int WithPrefsForWriting(F write) {
    // gpPrefsRezFmt is the side of the preferences used for writing; the Stored functions below
    // read through gpPrefsFile instead.
    CRezFmt* file = gpPrefsRezFmt;
    if (!file) return -1;
    // The second argument 0 opens for writing. Whatever happens after this call, each way out
    // calls IByFile again with 1, so the file is not left in the writing state.
    if (int e = file->IByFile(nullptr, 0)) {
        file->IByFile(nullptr, 1);
        return e;
    }
    int e = write(file);
    // Nothing is committed when the callback reports an error, and that error is what the caller
    // gets.
    if (e == 0) e = file->Commit();
    file->IByFile(nullptr, 1);
    return e;
}

}  // namespace

// Writes the boxes as a property stream, a root CPaneBox with one child for each spec, and stores
// it under the given ID in place of an older template. Returns 0 on success; with no preferences
// file the result is -1.
int InstallToolbarTemplate(long id, const std::vector<TBBoxSpec>& boxes, const std::string& title) {
    CPropertyStream s;
    auto i16 = [&](int32_t pid, int16_t v) { s.WriteProperty(pid, &v, 2, kPropInt16); };
    auto i32 = [&](int32_t pid, int32_t v) { s.WriteProperty(pid, &v, 4, kPropInt32); };
    i16(kPropIdClass, CPaneBox::kClassID);
    if (!title.empty()) {
        // A Pascal string is one length byte followed by the characters: "Bars" becomes 5 bytes,
        // the first of them 4. An empty title writes no property at all.
        std::string p = std::string(1, static_cast<char>(title.size())) + title;
        s.WriteProperty(kFormPropTitle, p.data(), static_cast<int32_t>(p.size()), kPropPString);
    }
    // The root's own properties come before the list; what is written between the list's begin and
    // end belongs to the children.
    s.WriteListBegin();
    // Box IDs count from 1 in the order of the specs, so three boxes get 1, 2 and 3, whatever
    // their commands are.
    int16_t field = 1;
    for (const TBBoxSpec& b : boxes) {
        i16(kPropIdClass, static_cast<int16_t>(b.classId));
        i16(kBoxPropID, field++);
        s.WriteProperty(kBoxPropBounds, &b.bounds, sizeof b.bounds, kPropRect);
        i32(kBoxPropCmd, static_cast<int32_t>(b.command));
        // Toolbar buttons may show their captions.
        if (b.classId == 35) i16(107, 1);
    }
    s.WriteListEnd();
    s.WriteEnd();
    return WithPrefsForWriting([&](CRezFmt* file) {
        TQHandle h = TQNewHandle(0);
        if (!h) return -1;
        // The handle belongs to this function until AddResource succeeds, so both failing paths
        // dispose of it and the successful one does not.
        if (s.WriteToHandle(h) != 0) {
            TQDispose(&h);
            return -1;
        }
        // Removing comes first so that a second run replaces the template. The result is ignored
        // because on a first run there is nothing to remove.
        file->RemoveResource(kTemplateType, static_cast<int16_t>(id));
        int e = file->AddResource(h, kTemplateType, static_cast<int16_t>(id), nullptr);
        if (e) TQDispose(&h);
        return e;
    });
}

// Makes the bar start from its default preferences next time. The callback returns 0 even if
// nothing was stored, so the commit still goes ahead; errors are not reported to the caller.
void ForgetToolbarPrefs(long id) {
    WithPrefsForWriting([&](CRezFmt* file) {
        file->RemoveResource(kPrefsType, static_cast<int16_t>(id));
        return 0;
    });
}

// Returns a copy of the raw preference bytes. No preferences file, no such resource and a resource
// of size zero all give an empty vector.
std::vector<uint8_t> StoredToolbarPrefs(long id) {
    std::vector<uint8_t> out;
    if (!gpPrefsFile) return out;
    TQHandle h = gpPrefsFile->GetResource(kPrefsType, static_cast<int16_t>(id));
    if (!h) return out;
    out.resize(TQGetHandleSize(h));
    // The vector is sized from the handle first, and n tells the copy how much room there is.
    uint32_t n = static_cast<uint32_t>(out.size());
    TQHandleToPtr(h, out.data(), &n);
    gpPrefsFile->ReleaseAResource(&h);
    return out;
}

// Reads the saved template back by loading it into a temporary root box and collecting the
// children's commands in order. The list is empty if nothing is stored or the template does not
// load.
std::vector<long> StoredToolbarCommands(long id) {
    std::vector<long> out;
    if (!gpPrefsFile) return out;
    TQHandle h = gpPrefsFile->GetResource(kTemplateType, static_cast<int16_t>(id));
    if (!h) return out;
    CPaneBox root;
    // Just the commands are read from the root, so an empty rectangle will do for its bounds.
    const RECT empty{0, 0, 0, 0};
    root.IBox(0, 0, &empty);
    if (LoadFormTemplate(h, &root, nullptr) == 0)
        for (int i = 0; i < root.GetNumChildren(); ++i) out.push_back(root.GetNthChild(i)->GetCommand());
    // Reached whether or not the template loaded, so the resource is released on both paths.
    gpPrefsFile->ReleaseAResource(&h);
    return out;
}

// The live counterpart of StoredToolbarCommands: the commands on the bar as it is now, in child
// order. A null bar or one without a root gives an empty list.
std::vector<long> BarCommands(ToolBarForm* bar) {
    std::vector<long> out;
    for (int i = 0; bar && bar->GetRoot() && i < bar->GetRoot()->GetNumChildren(); ++i)
        out.push_back(bar->GetRoot()->GetNthChild(i)->GetCommand());
    return out;
}

// Finds the first child with this command, so with duplicates the later ones are not reached.
// Gives nullptr if there is no match, no bar or no root. The box still belongs to the bar.
CBox* BarButton(ToolBarForm* bar, long cmd) {
    for (int i = 0; bar && bar->GetRoot() && i < bar->GetRoot()->GetNumChildren(); ++i)
        if (bar->GetRoot()->GetNthChild(i)->GetCommand() == cmd) return bar->GetRoot()->GetNthChild(i);
    return nullptr;
}

// ---------------------------------------------------------------------------

void CToolbarTestApp::UpdateMenus() {
    // The same set decides what DoCommand answers with 1, so a command in it is both enabled in
    // the menus and handled.
    for (long cmd : enabled)
        if (gMenuBar) gMenuBar->EnableCmd(static_cast<int32_t>(cmd));
    ToolBarApp::UpdateMenus();
}

long CToolbarTestApp::DoCommand(long cmd) {
    // Recorded before the decision below, so the log also shows commands that are passed on to
    // ToolBarApp.
    Record("app DoCommand " + std::to_string(cmd) + " arg " + std::to_string(gCmdArg));
    if (enabled.count(cmd)) return 1;
    return ToolBarApp::DoCommand(cmd);
}

// Builds a block whose first entry is the count, followed by the commands: exclusions of 18 and 20
// give 2, 18, 20. Each call allocates a new block and keeps no pointer to it. No exclusions, or no
// memory, gives nullptr.
int32_t* CToolbarTestApp::GetTBExclusions() {
    if (exclusions.empty()) return nullptr;
    auto* block = static_cast<int32_t*>(TQNewPtr((exclusions.size() + 1) * sizeof(int32_t)));
    if (!block) return nullptr;
    block[0] = static_cast<int32_t>(exclusions.size());
    for (size_t i = 0; i < exclusions.size(); ++i) block[i + 1] = exclusions[i];
    return block;
}

int CToolbarDoc::IToolbarDoc(long toolbarID, long statusID) {
    RECT bounds{20, 20, 420, 220};
    // The window comes first: its error is returned before the title or the pane is touched, and
    // the space left for the pane is asked for only once the window has been given its bars.
    if (int e = ITBWind(0x179, &bounds, gApp, kDocKey, toolbarID, statusID, 0)) return e;
    // A Pascal string whose length byte is 7, for the seven letters. T is not a hex digit, so the
    // escape ends before it.
    unsigned char title[] = "\x07Toolbar";
    SetTitle(title);
    // The pane fills what the bars leave.
    RECT useable;
    GetUseableRect(&useable);
    pane = new CContextPane;
    pane->IColourPane(&useable, this);
    pane->SetExteriorRect(&useable);
    WindowCreated();
    return 0;
}

long CContextPane::DoCommand(long cmd) {
    // The context menu's commands are enabled when the menu is being built, and 1 reports the
    // request as handled; other commands go to CColourPane.
    if (cmd == kCmdBuildWindowMenu) {
        for (long c : kTestContextCommands) gMenuBar->EnableCmd(static_cast<int32_t>(c));
        return 1;
    }
    return CColourPane::DoCommand(cmd);
}

long CToolbarDoc::DoCommand(long cmd) {
    Record("doc DoCommand " + std::to_string(cmd));
    // Commands 18 to 23 are answered without doing anything, so they stop here and the log line
    // above is their only trace. The rest go on to CTBWind.
    if (cmd >= 18 && cmd <= 23) return 1;
    return CTBWind::DoCommand(cmd);
}

void CToolbarDoc::UpdateMenus() {
    if (gMenuBar) {
        // Cut and Paste are possible, Copy is not; Paste shows marked.
        gMenuBar->EnableCmd(18);
        gMenuBar->EnableCmd(20);
        gMenuBar->CheckCmd(20);
    }
    CTBWind::UpdateMenus();
}

// ---------------------------------------------------------------------------

bool ToolbarStage::Open(const ToolbarOptions& options, std::string* error) {
    // The object that OpenStage returns is disposed of at once, since CToolbarTestApp takes its
    // place in gApp.
    OpenStage()->Dispose();
    app = new CToolbarTestApp;
    gApp = app;
    // Set before the first step that can fail, so Close also tears down a stage whose Open
    // returned false.
    open_ = true;
    if (options.show) QvClockUseFake(false);
    // The button captions are the program's menu strings.
    if (!gpAppResFile) {
        // Opened only if no application resource file is set yet. program_ stays non-null only if
        // this stage opened the file, which is how Close knows what it has to dispose of.
        program_ = new CWinResFile;
        if (program_->IByInstance(QvProgramInstance()) == 0) {
            gpAppResFile = program_;
        } else {
            program_->Dispose();
            program_ = nullptr;
        }
    }
    if (app->ITBApp() != 0 || !app->GetMainFrame() || !app->GetMainFrame()->GetWindHnd()) {
        *error = "the toolbar application did not start";
        return false;
    }
    HWND frame = app->GetMainFrame()->GetWindHnd();
    // GetMenuItemCount gives -1 on failure and 0 for an empty menu; both lead to the test menu,
    // while a frame with a filled menu keeps its own.
    if (GetMenuItemCount(GetMenu(frame)) <= 0 && gMenuBar) {
        BuildTestMenu({kCmdShowToolbar, kCmdHideToolbar, kCmdShowStatusBar, kCmdHideStatusBar, 18, 19, 20, 21, 22});
        // Windows does not redraw a changed menu bar by itself, so the frame is told to.
        DrawMenuBar(frame);
    }
    // Each button and spacer gets these same bounds, so the templates give a size of 16 by 16 but
    // no place along the bar.
    const RECT b16{0, 0, 16, 16};
    std::vector<TBBoxSpec> bar;
    for (long c : kTestButtonCommands) bar.push_back({35, c, b16});
    bar.push_back({CBox::kClassID, kCmdToolbarSpacer, b16});
    // The text box is 200 wide and the gauge 100, side by side and meeting at x = 200; both are 18
    // high, from 2 to 20.
    std::vector<TBBoxSpec> status = {{CBox::kClassID, StatusBarForm::kCmdTextBox, RECT{0, 2, 200, 20}},
                                     {CBox::kClassID, StatusBarForm::kCmdGauge, RECT{200, 2, 300, 20}}};
    std::vector<TBBoxSpec> frameBar;
    for (long c : kTestFrameButtonCommands) frameBar.push_back({35, c, b16});
    frameBar.push_back({CBox::kClassID, kCmdToolbarSpacer, b16});
    // All three templates have to be stored before the frame's show commands and the document
    // below use their IDs. The first failure skips the remaining ones.
    if (InstallToolbarTemplate(kTestToolbarID, bar) != 0 || InstallToolbarTemplate(kTestStatusBarID, status) != 0 ||
        InstallToolbarTemplate(kTestFrameToolbarID, frameBar) != 0) {
        *error = "the toolbar templates could not be written";
        return false;
    }
    if (options.frameBars) {
        // The frame started with its plain status line: the templates are there now.
        CMdiFrame* f = app->GetMainFrame();
        // The ID is set before the show command, so that the command acts on the test template.
        f->SetToolbarID(kTestFrameToolbarID);
        f->DoCommand(kCmdFrameShowToolbar);
        f->DoCommand(kCmdFrameShowStatusBar);
    }
    if (options.textShown) {
        // Starts from the defaults so that only textShown differs, and is saved before the
        // document is made so that its toolbar can start with captions.
        ToolBarPrefs s = DefaultToolBarPrefs(kTestToolbarID);
        s.textShown = 1;
        app->SaveTBPrefs(s);
    }
    // Lets the messages and commands from starting the frame settle before the document window is
    // made.
    Pump();
    doc = new CToolbarDoc;
    if (doc->IToolbarDoc(kTestToolbarID, kTestStatusBarID) != 0) {
        *error = "the toolbar window was not made";
        return false;
    }
    Pump();
    if (options.customize) {
        // The customise dialog, opened as the user opens it.
        MenuCommand(kCmdCustomizeToolbars);
        // MenuCommand returns nothing, so the dialog's global pointer is what shows whether the
        // command worked.
        if (!TBCustomizeDlg::gTBDlg) {
            *error = "command 670 opened no customise dialog";
            return false;
        }
    }
    return true;
}

// Alternates between messages and posted commands, since running a command can bring new messages
// and these can post more commands. It ends once a drain leaves no command waiting; the limit of
// 20 rounds stops commands that keep posting themselves.
void ToolbarStage::Pump() {
    for (int round = 0; round < 20; ++round) {
        DrainMessages();
        if (PostedCommandCount() == 0) break;
        RunPostedCommands();
    }
}

void ToolbarStage::MenuCommand(long cmd) {
    if (!app || !app->GetMainFrame()) return;
    // As a menu choice: WM_INITMENU brings the states up to date, then the frame
    // gets the command.
    HWND frame = app->GetMainFrame()->GetWindHnd();
    // SendMessageA returns only after the frame has dealt with the message, so the menu states are
    // up to date before WM_COMMAND is sent. Pump then finishes what the command posted.
    SendMessageA(frame, WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(frame)), 0);
    SendMessageA(frame, WM_COMMAND, MAKEWPARAM(cmd, 0), 0);
    Pump();
}

void ToolbarStage::Close() {
    if (!open_) return;
    // Cleared first, so a second call, such as the destructor's after an explicit Close, does
    // nothing.
    open_ = false;
    // The order goes from the inside out: the dialog, the document window, the application through
    // CloseStage, and last the resource file that the captions come from.
    if (TBCustomizeDlg::gTBDlg) TBCustomizeDlg::gTBDlg->Dispose();
    // This is static and would otherwise carry over into the next stage opened in the same
    // process.
    TBCustomizeDlg::gToolBarEdit = 0;
    if (doc) doc->Dispose();
    doc = nullptr;
    CloseStage();
    app = nullptr;
    if (program_) {
        // The global is cleared only if it still points to this stage's file, and before the
        // disposal, so it is not left pointing to a dead object.
        if (gpAppResFile == program_) gpAppResFile = nullptr;
        program_->Dispose();
        program_ = nullptr;
    }
}

ToolbarStage::~ToolbarStage() { Close(); }

// Describes the stage as lines of text: window, pane, bars, frame, dialog, saved resources and
// tooltip. Without a document window the result is empty, even if the frame is there.
std::vector<std::string> ToolbarStage::Dump() {
    std::vector<std::string> out;
    if (!doc || !doc->GetWindHnd()) return out;
    RECT outer, client;
    GetWindowRect(doc->GetWindHnd(), &outer);
    GetClientRect(doc->GetWindHnd(), &client);
    out.push_back("window " + RectText(outer) + " height " + std::to_string(outer.bottom - outer.top) + " client " +
                  RectText(client));
    if (doc->pane) {
        RECT p;
        doc->pane->GetExteriorRect(&p);
        out.push_back("pane " + RectText(p));
    }
    if (ToolBar* bar = doc->GetToolbar()) {
        ToolBarForm* f = bar->GetView();
        RECT e;
        bar->GetExteriorRect(&e);
        // The form's own origin turned into screen coordinates. Adding a box's left and top to it
        // gives the place on screen where a script can click.
        TQPoint origin{0, 0};
        f->LocalToGlobal(&origin);
        out.push_back("toolbar " + std::to_string(bar->GetTemplateID()) + " id " + std::to_string(bar->GetID()) +
                      " pos " + std::to_string(bar->GetPos()) + " rect " + RectText(e) + " content " +
                      std::to_string(f->GetContentWidth()) + " x " + std::to_string(f->GetContentHeight()) +
                      " screen (" + std::to_string(origin.x) + ", " + std::to_string(origin.y) + ")");
        for (int i = 0; f->GetRoot() && i < f->GetRoot()->GetNumChildren(); ++i) {
            CBox* box = f->GetRoot()->GetNthChild(i);
            char attrs[16];
            std::snprintf(attrs, sizeof attrs, "%08X", box->GetAttrs());
            // IsButton is asked first; of the rest, only the spacer command tells a spacer from a
            // plain box.
            std::string kind = ToolBarForm::IsButton(box) ? "button" : box->GetCommand() == kCmdToolbarSpacer ? "spacer" : "box";
            out.push_back("  " + kind + " " + std::to_string(box->GetCommand()) + " " + RectText(box->GetBounds()) +
                          " attrs " + attrs + " \"" + f->Caption(box) + "\"");
        }
    } else {
        out.push_back("toolbar none");
    }
    if (CStatusBar* sb = doc->GetStatusBar()) {
        StatusBarForm* f = sb->GetForm();
        RECT e;
        sb->GetExteriorRect(&e);
        std::string line = "status rect " + RectText(e) + " text \"" + f->GetShownText() + "\"";
        if (f->GetTextBox()) line += " textbox " + RectText(f->GetTextBox()->GetBounds());
        // A gauge that exists but is hidden is left out, so the word "gauge" in the line means
        // that it shows.
        if (f->GetGauge() && !f->FillBarHidden()) line += " gauge " + RectText(f->GetGauge()->GetBounds());
        out.push_back(line);
    } else {
        out.push_back("status none");
    }
    if (CMdiFrame* frame = app ? app->GetMainFrame() : nullptr) {
        RECT fr;
        GetWindowRect(frame->GetWindHnd(), &fr);
        std::string line = "frame " + RectText(fr);
        // Collected separately so that the buttons get a line of their own after the frame's line,
        // which is still growing below.
        std::string frameBar;
        if (ToolBar* bar = frame->GetToolbar()) {
            RECT e;
            bar->GetExteriorRect(&e);
            line += " toolbar " + RectText(e);
            ToolBarForm* f = bar->GetView();
            TQPoint origin{0, 0};
            f->LocalToGlobal(&origin);
            frameBar = "frame toolbar " + std::to_string(bar->GetTemplateID()) + " screen (" +
                       std::to_string(origin.x) + ", " + std::to_string(origin.y) + ") buttons";
            for (int i = 0; f->GetRoot() && i < f->GetRoot()->GetNumChildren(); ++i) {
                const RECT& b = f->GetRoot()->GetNthChild(i)->GetBounds();
                // Written as command@left: a button with command 18 that starts at x = 40 adds "
                // 18@40".
                frameBar += " " + std::to_string(f->GetRoot()->GetNthChild(i)->GetCommand()) + "@" +
                            std::to_string(b.left);
            }
        }
        if (CStatusBar* sb = frame->GetStatusBar()) {
            RECT e;
            sb->GetExteriorRect(&e);
            line += " statusbar " + RectText(e);
        } else if (frame->GetStatusLine()) {
            line += " statusline";
        }
        if (hWndMDIClient) {
            RECT d;
            // GetWindowRect gives screen coordinates, so both corners are converted to the frame's
            // client area. With the client area at (100, 80) on screen, a desktop corner at (100,
            // 110) prints as 0, 30.
            GetWindowRect(hWndMDIClient, &d);
            POINT tl{d.left, d.top}, br{d.right, d.bottom};
            ScreenToClient(frame->GetWindHnd(), &tl);
            ScreenToClient(frame->GetWindHnd(), &br);
            line += " desktop " + RectText(RECT{tl.x, tl.y, br.x, br.y});
        }
        out.push_back(line);
        if (!frameBar.empty()) out.push_back(frameBar);
    }
    if (TBCustomizeDlg* dialog = TBCustomizeDlg::gTBDlg) {
        RECT d;
        GetWindowRect(dialog->GetWindHnd(), &d);
        out.push_back("customize dialog " + RectText(d) + " category " + std::to_string(TBCustomizeForm::Category));
        if (TBCustomizeForm* form = dialog->GetCustomizeForm()) {
            char text[300] = {0};
            // Goes in as the room in the buffer, 299 characters, and comes back as the text's
            // length. If GetText fails it is set to 0, which prints an empty description.
            int32_t n = sizeof text - 1;
            if (!form->GetText(form->GetBoxPtr(TBCustomizeForm::kDescriptionBox), text, &n)) n = 0;
            out.push_back("  description \"" + std::string(text, static_cast<size_t>(n)) + "\"");
            // Both palettes get the same kind of line, with the place of each button as
            // command@left,top; a missing palette is skipped.
            for (ToolBarForm* palette : {form->GetButtonPalette(), form->GetSpacerPalette()}) {
                if (!palette) continue;
                TQPoint origin{0, 0};
                palette->LocalToGlobal(&origin);
                std::string line = std::string(palette == form->GetButtonPalette() ? "  buttons" : "  spacer") +
                                   " screen (" + std::to_string(origin.x) + ", " + std::to_string(origin.y) + ")";
                for (int i = 0; palette->GetRoot() && i < palette->GetRoot()->GetNumChildren(); ++i) {
                    const RECT& b = palette->GetRoot()->GetNthChild(i)->GetBounds();
                    line += " " + std::to_string(palette->GetRoot()->GetNthChild(i)->GetCommand()) + "@" +
                            std::to_string(b.left) + "," + std::to_string(b.top);
                }
                out.push_back(line);
            }
        }
    }
    // These commands come from the preferences file, not from the live bars, so they show what was
    // really saved. An ID with nothing stored prints alone.
    for (long id : {kTestToolbarID, kTestFrameToolbarID}) {
        std::string saved = "QVtb " + std::to_string(id);
        for (long c : StoredToolbarCommands(id)) saved += " " + std::to_string(c);
        out.push_back(saved);
    }
    std::vector<uint8_t> prefs = StoredToolbarPrefs(kTestToolbarID);
    std::string line = "QVtp " + std::to_string(kTestToolbarID) + " size " + std::to_string(prefs.size()) + ":";
    for (uint8_t b : prefs) {
        // A space, two hex digits and the closing zero fill the four characters exactly: the byte
        // 10 becomes " 0A".
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", b);
        line += hex;
    }
    // An empty result prints "none" instead of a line with size 0.
    out.push_back(prefs.empty() ? "QVtp " + std::to_string(kTestToolbarID) + " none" : line);
    if (gpToolTipWind && TQToolTipIsUp()) {
        RECT t;
        GetWindowRect(gpToolTipWind->GetWindHnd(), &t);
        out.push_back("tooltip \"" + std::string(gpToolTipWind->GetShownText()) + "\" " + RectText(t));
    }
    return out;
}

// ---------------------------------------------------------------------------

int RunToolbarVerb(int argc, char** argv) {
    ToolbarOptions o;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the following word and moves i past it. At the end of the command line it gives an
        // empty string, which atoi turns into 0 for --wait.
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--script" || a == "--input") {
            o.script = next();
        } else if (a == "--command") {
            o.commands.push_back(std::atol(next().c_str()));
        } else if (a == "--dump") {
            o.dump = true;
        } else if (a == "--show") {
            o.show = true;
        } else if (a == "--text") {
            o.textShown = true;
        } else if (a == "--frame") {
            o.frameBars = true;
        } else if (a == "--customize") {
            o.customize = true;
        } else if (a == "--wait") {
            o.waitMs = std::atoi(next().c_str());
        } else if (a == "--screenshot") {
            o.screenshot = next();
        } else {
            std::fprintf(stderr, "qvharness toolbar: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    std::string scriptText;
    // The script is read first, so an unreadable one ends the run before the process is prepared
    // for a stage.
    if (!ReadInputFile(o.script, &scriptText) || !PrepareStageProcess(o.show)) return 1;
    int status = 0;
    {
        // Objects end in reverse order, the player before the stage, and the block ends both
        // before QvDisplayStop.
        ToolbarStage stage;
        std::string error;
        MdiStage player;  // plays the script; it opens no application of its own
        // The script plays after Open has finished, including the customise dialog if asked for,
        // and before the --command list runs.
        if (!stage.Open(o, &error) || (!scriptText.empty() && !player.PlayInput(scriptText, &error))) {
            std::fprintf(stderr, "qvharness: %s\n", error.c_str());
            status = 1;
        } else {
            for (long c : o.commands) stage.MenuCommand(c);
            // The bars update at idle time, so the pump idles too.
            auto pump = [&] {
                stage.Pump();
                if (gApp) gApp->Idle();
            };
            // A failure here sets the exit status, but the dump and the log are still printed.
            if (!ShowAndCapture(pump, stage.app->GetMainFrame()->GetWindHnd(), o.show, o.waitMs, o.screenshot))
                status = 1;
            if (o.dump)
                for (const std::string& line : stage.Dump()) std::printf("%s\n", line.c_str());
            // Printed with or without --dump, after it, and marked with "log" so that the two can
            // be told apart.
            for (const std::string& line : Log()) std::printf("log %s\n", line.c_str());
        }
    }
    if (o.show) QvDisplayStop();
    std::fflush(stdout);
    return status;
}

QVHARNESS_VERB("toolbar",
               "qvharness toolbar [--script FILE] [--command N]... [--dump] [--text] [--show] [--wait MS] "
               "[--screenshot FILE.png] [--frame] [--customize]  a window with a toolbar and a status bar",
               RunToolbarVerb);

}  // namespace qvharness
