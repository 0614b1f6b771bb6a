// qvharness editor: a frame with a document window holding an editor host (edit
// bar, ruler and editing pane), a file brought in as the Insert Image command
// brings one in; optionally shown, pictured and saved as RTF.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "document/docparcel.h"
#include "editor/doceditor.h"
#include "editor/doceditpane.h"
#include "foundation/cfile.h"
#include "foundation/handles.h"
#include "foundation/resfile.h"
#include "framework/exchange/parceltypes.h"
#include "framework/windows/statusbar.h"
#include "framework/windows/toolbarwind.h"
#include "platform/clock.h"
#include "platform/display_sdl.h"
#include "platform/paths.h"
#include "platform/resources.h"
#include "platform/window_display.h"
#include "tests/harness/editor_stage.h"
#include "tests/harness/harness_env.h"
#include "tests/harness/mdi_app.h"
#include "tests/harness/recording_app.h"
#include "tests/harness/toolbar_app.h"
#include "tests/harness/verbs.h"

namespace qvharness {

namespace {

// The program's status bar template.
constexpr long kStatusBarTemplate = 758;

class CEditorDoc : public CTBWind {};

}  // namespace

// Builds the stage in dependency order: application, program resources, frame, document window,
// editor, then the file's content. Each failure sets the error text and returns false without
// undoing earlier steps; Close, which the destructor also calls, does the teardown.
bool EditorStage::Open(const EditorOptions& options, std::string* error) {
    // OpenStage supplies the common set-up, but its application gives way to the toolbar one,
    // which gApp has to name before it is passed to ITBWind below.
    OpenStage()->Dispose();
    app = new CToolbarTestApp;
    gApp = app;
    // Set before the first step that can fail, because Close returns at once while this is false.
    open_ = true;
    if (options.show) QvClockUseFake(false);
    // Resources already in place are left alone. program_ is kept only when this stage installed
    // the file, which is how Close knows what to dispose.
    if (!gpAppResFile) {
        program_ = new CWinResFile;
        if (program_->IByInstance(QvProgramInstance()) == 0) {
            gpAppResFile = program_;
        } else {
            program_->Dispose();
            program_ = nullptr;
        }
    }
    if (app->ITBApp() != 0 || !app->GetMainFrame()) {
        *error = "the application did not start";
        return false;
    }
    Pump();
    auto* doc = new CEditorDoc;
    RECT bounds{20, 20, 20 + options.width, 20 + options.height};
    if (doc->ITBWind(0x179, &bounds, gApp, CHarnessDoc::kDocKey, 0, kStatusBarTemplate, 0) != 0) {
        *error = "the document window was not made";
        return false;
    }
    window = doc;
    // A counted string: the first byte is the length, 8, for the eight letters. The literal is
    // split because D is a hex digit, and "\x08D" would be read as the single character 0x8D.
    unsigned char title[] = "\x08" "Document";
    window->SetTitle(title);
    RECT useable{};
    window->GetUseableRect(&useable);
    editor = new CDocEditor(nullptr);
    if (editor->IDocEditor(1, &useable, window, window,
                           CDocEditor::kInstallPane | CDocEditor::kShowEditBar | CDocEditor::kShowRuler) != 0) {
        *error = "the editor was not made";
        return false;
    }
    window->WindowCreated();
    pane = editor->GetEditPane();
    if (!pane) {
        *error = "the editor has no editing pane";
        return false;
    }
    // The native path is turned into a Windows one before CFile sees it. The chain stops at the
    // first failure; note that IByPath succeeds with 0 but InsertImage with nonzero.
    if (!options.file.empty()) {
        std::string winPath;
        CFile* file = CFile::NewDiskFile();
        const bool ok = file && QvPathFromNative(options.file, winPath) && file->IByPath(winPath.c_str()) == 0 &&
                        pane->InsertImage(file, 0, 1) != 0;
        if (file) file->Dispose();
        if (!ok) {
            *error = "cannot bring in " + options.file;
            return false;
        }
        // Bringing the file in should not be undoable by a test, so its undo actions are dropped
        // and the selection goes back to the start.
        pane->GetUndoer().DisposeActions(0);
        pane->SetSelection(0, 0);
    }
    // Editing is set only after the import, so a read-only stage still receives its content.
    // ResetDirty follows so that the import does not count as a change.
    editor->SetEditable(options.readOnly ? 0 : 1, 1);
    pane->ResetDirty();
    window->Show();
    editor->BecomeFocus();
    Pump();
    return true;
}

void EditorStage::Pump() {
    // Commands may post messages or further commands, so both queues are worked until no command
    // is left after a drain. The limit of 20 rounds keeps a command that reposts itself from
    // hanging the harness.
    for (int round = 0; round < 20; ++round) {
        DrainMessages();
        if (PostedCommandCount() == 0) break;
        RunPostedCommands();
    }
}

bool EditorStage::SaveRTF(const std::string& path) {
    if (!pane) return false;
    CDocParcel parcel;
    if (!pane->CopyToParcel(0, int32_t(pane->HowMuchData()), &parcel, kContentRunsOnly)) return false;
    // Starts empty; the number of bytes to write is read from the handle after GetData has filled
    // it. The lock holds the bytes in place during the write.
    TQHandle h = TQNewHandle(0);
    if (!h) return false;
    const bool got = parcel.GetData(h, int32_t(dtRTF), uint16_t(1252)) != 0;
    std::ofstream out(path, std::ios::binary);
    if (got) {
        uint8_t state = 0;
        out.write(static_cast<const char*>(TQLock(h, &state)), TQGetHandleSize(h));
        TQUnLock(h, state);
    }
    TQDispose(&h);
    // A stream that failed to open ignores the write and stays failed, so this result covers a bad
    // path as well as a failed conversion.
    return got && bool(out);
}

std::string EditorStage::StatusText() {
    CStatusBar* status = window ? window->GetStatusBar() : nullptr;
    StatusBarForm* form = status ? status->GetForm() : nullptr;
    return form ? form->GetStatusText() : std::string();
}

// May be called repeatedly; after the first call open_ is false. The window goes before the
// application, and the program's resources go last, once nothing on the stage can still ask for
// them.
void EditorStage::Close() {
    if (!open_) return;
    open_ = false;
    if (window) window->Dispose();
    window = nullptr;
    editor = nullptr;
    pane = nullptr;
    CloseStage();
    app = nullptr;
    if (program_) {
        // Cleared only if it still names this stage's file, so that another owner's resources stay
        // in the chain.
        if (gpAppResFile == program_) gpAppResFile = nullptr;
        program_->Dispose();
        program_ = nullptr;
    }
}

EditorStage::~EditorStage() { Close(); }

int RunEditorVerb(int argc, char** argv) {
    EditorOptions options;
    std::string screenshot, rtf;
    int waitMs = 0;
    // Options start after the program name and the verb. An option lacking its value, such as a
    // final "--wait", matches no branch and ends in the usage text, as does a second file name.
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--read-only") options.readOnly = true;
        else if (a == "--show") options.show = true;
        else if (a == "--wait" && more) waitMs = std::atoi(argv[++i]);
        else if (a == "--screenshot" && more) screenshot = argv[++i];
        else if (a == "--save-rtf" && more) rtf = argv[++i];
        else if (a.rfind("--", 0) != 0 && options.file.empty()) options.file = a;
        else {
            std::fprintf(stderr,
                         "usage: qvharness editor [FILE] [--read-only] [--show [--wait MS]] [--screenshot F.png] "
                         "[--save-rtf F]\n");
            return 2;
        }
    }
    if (!UsePrivateHome()) {
        std::fprintf(stderr, "qvharness: cannot make a home folder\n");
        return 1;
    }
    // The last argument, 0, keeps a QV_DISPLAY already set in the environment.
    setenv("QV_DISPLAY", options.show ? "sdl" : "headless", 0);
    StartHeadless();
    if (options.show && !QvDisplayStart()) {
        std::fprintf(stderr, "qvharness: no display to show the editor on\n");
        return 1;
    }
    int status = 0;
    {
        // The inner block makes the stage close before QvDisplayStop runs below, whether or not
        // Open succeeded.
        EditorStage stage;
        std::string error;
        if (!stage.Open(options, &error)) {
            std::fprintf(stderr, "qvharness: %s\n", error.c_str());
            status = 1;
        } else {
            if (options.show)
                for (int waited = 0; waited < waitMs; waited += 10) {
                    stage.Pump();
                    usleep(10000);
                }
            stage.Pump();
            std::printf("text %ld\n", stage.pane->HowMuchData());
            // A failed picture does not stop the RTF from being saved; either failure makes the
            // exit status 1.
            if (!screenshot.empty() && !QvWriteWindowPng(stage.window->GetWindHnd(), screenshot.c_str())) {
                std::fprintf(stderr, "qvharness: cannot write %s\n", screenshot.c_str());
                status = 1;
            }
            if (!rtf.empty() && !stage.SaveRTF(rtf)) {
                std::fprintf(stderr, "qvharness: cannot write %s\n", rtf.c_str());
                status = 1;
            }
        }
    }
    if (options.show) QvDisplayStop();
    std::fflush(stdout);
    return status;
}

QVHARNESS_VERB("editor",
               "qvharness editor [FILE] [--read-only] [--show [--wait MS]] [--screenshot F.png] [--save-rtf F]\n"
               "                 a document window with an editor (edit bar, ruler, pane); FILE (RTF or text)\n"
               "                 brought in as Insert Image brings it in",
               RunEditorVerb);

}  // namespace qvharness
