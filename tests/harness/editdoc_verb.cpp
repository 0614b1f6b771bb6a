// qvharness editdoc: a document file (native styled-text stream, RTF or plain
// text) shown in an editing pane of a document window, at a chosen column
// width, scale and view mode, with a selection; prints the laid-out lines and
// writes a picture of the window.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/docexchange.h"
#include "editor/edithost.h"
#include "framework/exchange/clipboard.h"
#include "document/rtftranslator.h"
#include "document/textmeasure.h"
#include "editor/doceditpane.h"
#include "foundation/handles.h"
#include "platform/clock.h"
#include "platform/display_sdl.h"
#include "platform/window_display.h"
#include "platform/winuser.h"
#include "tests/harness/harness_env.h"
#include "tests/harness/recording_app.h"
#include "tests/harness/verbs.h"

namespace qvharness {
namespace {

// Returns 2 for EditDocVerb to pass on, which tells a wrong command line from a failed run,
// reported as 1.
int EditDocUsage() {
    std::fprintf(stderr,
                 "usage: qvharness editdoc FILE [--type native|rtf|text] [--width W] [--height H] [--scale P]\n"
                 "       [--mode 0-3] [--select ANCHOR ACTIVE] [--lines] [--screenshot FILE.png]\n"
                 "       [--show [--wait MS]] [EDIT...]\n"
                 "EDIT, applied in order after the selection: --keys TEXT (typed), --backspace N, --select A B,\n"
                 "       --bold, --cut, --copy, --paste, --move DROP (drag-move the selection), --undo N, --redo N,\n"
                 "       --flush, --styles PREFIX (writes PREFIX.32 and PREFIX.42), --text (prints the text)\n");
    return 2;
}


// Reports what the pane tells its host.
class CPrintingHost : public CDocEditHost {
public:
    // Prints where and how much, not the text itself. The lines go to standard output and so mix,
    // in order, with those printed by the editing steps.
    void InsertHook(long offset, const char* text, long length) override {
        std::printf("host insert %ld %ld\n", offset, length);
    }
    void DeleteHook(long offset, long length) override { std::printf("host delete %ld %ld\n", offset, length); }
};

// The verb is the option as typed. Only --select fills b; options without a value leave both
// strings empty.
struct tEditStep {
    std::string verb;
    std::string a, b;
};

// Takes over the handle and disposes of it, even if the file could not be opened. A null handle
// leaves an empty file and is not an error in itself.
bool WriteBytes(const std::string& path, TQHandle h) {
    std::ofstream out(path, std::ios::binary);
    if (h) {
        uint8_t state = 0;
        // The pointer is used only while the handle is locked; the saved state is put back before
        // the handle is disposed of.
        out.write(static_cast<const char*>(TQLock(h, &state)), TQGetHandleSize(h));
        TQUnLock(h, state);
        TQDispose(&h);
    }
    return bool(out);
}

// Applies the editing steps in order; false when one cannot be done.
bool ApplyEdits(CDocEditPane* pane, const std::vector<tEditStep>& steps) {
    // Later steps work on what earlier ones left, selection included, so order matters. Only
    // --styles can fail, and it then returns at once without the closing line calculation.
    for (const tEditStep& e : steps) {
        if (e.verb == "--keys") {
            for (char c : e.a) {
                // Paragraphs end in a carriage return inside the pane, so a typed newline is
                // turned into one, as Load does for files.
                unsigned char b = static_cast<unsigned char>(c == '\n' ? '\r' : c);
                pane->SetLastKeyCode(b);
                // Characters go in one by one, each with its key code set first, the way separate
                // key presses would arrive.
                pane->InsertUndoableTyping(&b, 1, 1, kActionTyping);
            }
        } else if (e.verb == "--backspace") {
            for (int i = std::atoi(e.a.c_str()); i > 0; --i) {
                // Read again in each round, because the deletion before it moved the caret.
                const long caret = pane->SelActive().offset;
                // At the start of the document nothing is left to delete, so a count that is too
                // large simply ends early.
                if (caret <= 0) break;
                pane->SetLastKeyCode(8);
                // With the caret at 5, the selection is first set to 4 and then the range 4 to 5
                // is deleted. Only the active end of a selection is looked at, so this does not
                // remove a selected range as one piece.
                pane->SetSelect(int32_t(caret - 1), int32_t(caret - 1), 0, 0, 0);
                pane->DeleteText(caret - 1, caret, kActionClear, 1);
            }
        } else if (e.verb == "--select") {
            pane->SetSelection(std::atol(e.a.c_str()), std::atol(e.b.c_str()));
        } else if (e.verb == "--bold") {
            TQTextStyle bold{};
            bold.face = 1;
            pane->DoStyle(0x2, &bold);
        } else if (e.verb == "--cut") {
            pane->Cut();
        } else if (e.verb == "--copy") {
            pane->Copy();
        } else if (e.verb == "--paste") {
            pane->Paste();
        } else if (e.verb == "--move") {
            pane->DragSelectionTo(std::atoi(e.a.c_str()), 1);
        } else if (e.verb == "--undo" || e.verb == "--redo") {
            for (int i = std::atoi(e.a.c_str()); i > 0; --i) e.verb == "--undo" ? pane->Undo() : pane->Redo();
        } else if (e.verb == "--flush") {
            pane->Flush();
        } else if (e.verb == "--styles") {
            // Writes the older form first. If that fails, the second is neither built nor written.
            // WriteBytes disposes of both handles.
            if (!WriteBytes(e.a + ".32", pane->BuildStylesOld(0)) || !WriteBytes(e.a + ".42", pane->BuildStyles(1252, 1252)))
                return false;
        } else if (e.verb == "--text") {
            std::string t(size_t(pane->HowMuchData()), '\0');
            // Skipped for an empty document, where there is nothing to copy.
            if (!t.empty()) pane->GetTextObject()->CopyTextBlock(t.data(), 0, int32_t(t.size()));
            // Changes the printed copy only; the document keeps its carriage returns.
            for (char& c : t)
                if (c == '\r') c = '\n';
            std::printf("text %s\n", t.c_str());
        }
    }
    // Lays the lines out again after the last step, so that the lines printed later describe the
    // edited text.
    pane->CalcLines(1);
    return true;
}

// The style of a run as the document stream describes it.
CTextStyle* StyleFromRecord(CDocEditPane* pane, const CRunContainer& run) {
    // Starts as a copy of the pane's default style, so what the record does not set stays at the
    // default. The caller owns the result; Load passes it to append. A run without a style gets
    // the plain default.
    auto* style = new CTextStyle(&pane->GetDefaultStyle());
    tCmpStylRec r;
    if (!run.GetStyle(&r)) return style;
    style->face = r.face;
    // A size of zero or less counts as not given and leaves the default size.
    if (r.size > 0) style->size = r.size;
    style->foreColour = r.textColour;
    style->backColour = r.backColour;
    style->alignment = r.alignment;
    style->paraSpacing = r.paraSpacing;
    style->leftIndent = r.leftIndent;
    style->rightIndent = r.rightIndent;
    style->firstIndent = r.firstIndent;
    if (const char* name = run.GetFontNameRef()) {
        auto* font = new CFontDef;
        font->SetName(name, int32_t(std::char_traits<char>::length(name)));
        // Looks the index up from the name, so it has to come after SetName.
        font->SetIndexFromName();
        style->SetFont(&font);
    }
    return style;
}

// Fills the pane from the file's bytes; false when they cannot be read as the type.
bool Load(CDocEditPane* pane, const std::string& bytes, const std::string& type, std::string* error) {
    CStyleManager& manager = pane->GetStyleManager();
    CBodyText* text = pane->GetTextObject();
    // Adds text and its style run together, which keeps the sum of the run lengths equal to the
    // text length. It takes over the style: the new run gets it, or it is deleted when there is no
    // text.
    auto append = [&](const char* b, int32_t n, CStyle* style) {
        if (n <= 0) {
            delete style;
            return;
        }
        text->Insert(b, text->GetLength(), n);
        auto* run = new CStyleRun;
        run->length = n;
        run->style = style;
        manager.AppendRun(run);
    };
    // Turns the three line endings into a single carriage return: the six bytes of a CR LF b LF c
    // become a CR b CR c, five bytes.
    if (type == "text") {
        std::string t;
        for (size_t i = 0; i < bytes.size(); ++i) {
            // Drops only a CR that has an LF right after it; that LF then becomes the CR. A lone
            // CR is kept.
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
            t += bytes[i] == '\n' ? '\r' : bytes[i];
        }
        append(t.data(), int32_t(t.size()), new CTextStyle(&pane->GetDefaultStyle()));
        return true;
    }
    CDocExchange exchange;
    CDocExTranslator* rtf = new CRTFTranslator;
    // Done for native files too, and before SetData, which is where RTF bytes first reach the
    // exchange.
    exchange.AddTranslator(&rtf);
    TQHandle h = TQNewHandle(uint32_t(bytes.size()));
    // Leaves the error text empty, so the caller prints its general "not shown" message.
    if (!h) return false;
    uint8_t state = 0;
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(TQLock(h, &state)));
    TQUnLock(h, state);
    // Whatever is not rtf is taken as native here; EditDocVerb has already turned away unknown
    // types.
    if (!exchange.SetData(&h, type == "rtf" ? dtRTF : dtTQStyledText, 1252)) {
        *error = "the data was refused";
        return false;
    }
    CRunContainer run;
    int32_t start = 0;
    // The number of runs is not asked for; the loop ends at the first index that GetStyleRun turns
    // down.
    for (int32_t i = 0; exchange.GetStyleRun(i, &run, &start, 1252); ++i) {
        int32_t n = 0;
        const char* b = run.GetTextRef(&n);
        append(b, n, StyleFromRecord(pane, run));
        // Comes after append, since b points to text held through the container. Resetting keeps
        // one run's fields from showing up in the next.
        run.Reset();
    }
    return true;
}

// Reads the options, loads the file into a pane in a new window, applies the edits and then prints
// or draws what was asked for. Returns 2 for bad options, 1 for a failed step and 0 otherwise.
int EditDocVerb(int argc, char** argv) {
    if (argc < 3) return EditDocUsage();
    std::string path = argv[2], type, screenshot;
    int width = 400, height = 300, scale = 100, mode = 0, waitMs = 300;
    long anchor = 0, active = 0;
    bool lines = false, show = false, clipboard = false;
    std::vector<tEditStep> edits;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if ((a == "--keys" || a == "--backspace" || a == "--move" || a == "--undo" || a == "--redo" ||
             a == "--styles") &&
            more) {
            edits.push_back({a, argv[++i], ""});
        } else if (a == "--select" && !edits.empty() && i + 2 < argc) {
            // Reached only once another edit has been given. In "--select 0 5 --bold --select 2 3"
            // the first pair is the starting selection and the second is a step after the bolding.
            edits.push_back({a, argv[i + 1], argv[i + 2]});
            i += 2;
        } else if (a == "--bold" || a == "--cut" || a == "--copy" || a == "--paste" || a == "--flush" || a == "--text") {
            edits.push_back({a, "", ""});
            clipboard = clipboard || a == "--cut" || a == "--copy" || a == "--paste";
        } else if (a == "--type" && more) type = argv[++i];
        else if (a == "--width" && more) width = std::atoi(argv[++i]);
        else if (a == "--height" && more) height = std::atoi(argv[++i]);
        else if (a == "--scale" && more) scale = std::atoi(argv[++i]);
        else if (a == "--mode" && more) mode = std::atoi(argv[++i]);
        else if (a == "--select" && i + 2 < argc) {
            anchor = std::atol(argv[++i]);
            active = std::atol(argv[++i]);
        } else if (a == "--lines") lines = true;
        else if (a == "--screenshot" && more) screenshot = argv[++i];
        else if (a == "--show") show = true;
        else if (a == "--wait" && more) waitMs = std::atoi(argv[++i]);
        else return EditDocUsage();
    }
    if (type.empty()) {
        // Searches the whole path and compares case as written: a.rtf is RTF, but a.RTF is text,
        // and so is dir.d/file, whose suffix comes out as d/file.
        const auto dot = path.rfind('.');
        const std::string suffix = dot == std::string::npos ? "" : path.substr(dot + 1);
        type = suffix == "rtf" ? "rtf" : suffix == "qvd" ? "native" : "text";
    }
    if (type != "native" && type != "rtf" && type != "text") return EditDocUsage();
    std::string bytes;
    if (!ReadFile(path, &bytes)) {
        std::fprintf(stderr, "qvharness: cannot read %s\n", path.c_str());
        return 1;
    }
    if (!UsePrivateHome()) {
        std::fprintf(stderr, "qvharness: cannot make a home folder\n");
        return 1;
    }
    // The last argument of 0 keeps a value already in the environment, so QV_DISPLAY set by the
    // user wins over this choice.
    setenv("QV_DISPLAY", show ? "sdl" : "headless", 0);
    StartHeadless();
    if (show && !QvDisplayStart()) {
        std::fprintf(stderr, "qvharness: no display to show the document on\n");
        return 1;
    }
    int status = 0;
    {
        CRecordingApp* app = OpenStage();
        app->IApp(0);
        auto* window = new CRecordingWin("Document");
        RECT bounds{40, 40, 40 + width, 40 + height};
        window->IWin("Document", &bounds, 1, kWFCaption | kWFSysMenu | kWFBorder | kWFResizable | kWFTopLevel,
                     nullptr, gApp);
        auto* pane = new CDocEditPane;
        RECT client{};
        // Width and height apply to the window with its frame and caption, so the pane takes its
        // size from the client area inside them.
        GetClientRect(window->GetWindHnd(), &client);
        std::string error;
        // The file is loaded only if the pane was set up, as Load needs its text object and style
        // manager.
        if (pane->IDocEditPane(1, &client, window, window) != 0 || !Load(pane, bytes, type, &error)) {
            std::fprintf(stderr, "qvharness: %s: %s\n", path.c_str(), error.empty() ? "not shown" : error.c_str());
            status = 1;
        } else {
            pane->ReCalc();
            // Binding the host brings in the document defaults; the asked
            // view mode and scale come after them.
            CPrintingHost host;
            pane->SetHost(&host);
            if (mode != 0) pane->SetViewMode(tDocViewMode(mode));
            if (scale != 100) pane->SetViewScaling(int16_t(scale));
            window->Show();
            DrainMessages();
            pane->SetSelection(anchor, active);
            std::unique_ptr<CParcelClipboard> clip;
            // A clipboard that already exists is used as it is. A new one is made only for edits
            // that need it, and clip remains empty otherwise.
            if (clipboard && !gpClipboard) {
                clip = std::make_unique<CParcelClipboard>();
                gpClipboard = clip.get();
            }
            // A failed step sets the exit status but does not stop the run, so the lines and the
            // picture still show how far the edits got.
            if (!ApplyEdits(pane, edits)) status = 1;
            pane->Flush();
            pane->Inval();
            DrainMessages();
            if (show) {
                // The wait below uses real sleeps, so the clock has to follow real time too.
                QvClockUseFake(false);
                // Sleeps in steps of 10 ms and handles messages in between: 300 ms makes 30
                // rounds, and the window keeps responding.
                for (int waited = 0; waited < waitMs; waited += 10) {
                    DrainMessages();
                    usleep(10000);
                }
            }
            if (lines) {
                std::printf("text %ld scale %d mode %d column %d %d height %d\n", pane->HowMuchData(),
                            pane->GetScale(), int(pane->GetViewMode()), pane->GetLayoutRect().left,
                            pane->GetLayoutRect().right, pane->GetDocHeight());
                for (const tLineRec& l : pane->Lines())
                    std::printf("line %d TLBR %d %d %d %d ascent %d height %d shift %d para %d flags 0x%02x\n",
                                l.start, l.top, l.left, l.bottom, l.right, l.ascent, l.height, l.shift, l.paraLine,
                                l.flags);
                const tSelectInfo& caret = pane->SelActive();
                std::printf("caret %d line %d x %d v %d height %d ascent %d\n", caret.offset, caret.line,
                            caret.pointH, caret.pointV, caret.caretHeight, caret.caretAscent);
            }
            if (!screenshot.empty() && !QvWriteWindowPng(window->GetWindHnd(), screenshot.c_str())) {
                std::fprintf(stderr, "qvharness: cannot write %s\n", screenshot.c_str());
                status = 1;
            }
            // The host is a local of this block and is about to be destroyed, so the pane must let
            // go of it first.
            pane->SetHost(nullptr);
            if (clip) {
                // Other programs read the copy while the loop still serves it.
                if (show)
                    for (int waited = 0; waited < waitMs; waited += 10) {
                        DrainMessages();
                        usleep(10000);
                    }
                // Cleared before clip is destroyed at the end of the block, so the global does not
                // point to a dead object. A clipboard made elsewhere is left alone.
                gpClipboard = nullptr;
            }
        }
        // Reached after a failed load as well, so the window and the stage are closed on both
        // paths, and before the display stops.
        window->Dispose();
        CloseStage();
    }
    if (show) QvDisplayStop();
    std::fflush(stdout);
    return status;
}

}  // namespace

QVHARNESS_VERB("editdoc",
               "qvharness editdoc FILE [--type native|rtf|text] [--width W] [--height H] [--scale P] [--mode 0-3]\n"
               "                  [--select A B] [--lines] [--screenshot FILE.png] [--show] [EDIT...]\n"
               "                  a document in an editing pane, edited by --keys, --cut, --paste, --move, --undo...",
               EditDocVerb);

}  // namespace qvharness
