// qvharness editdoc: a document file (native styled-text stream, RTF or plain
// text) shown in an editing pane of a document window, at a chosen column
// width, scale and view mode, with a selection; prints the laid-out lines and
// writes a picture of the window.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "document/docexchange.h"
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

int Usage() {
    std::fprintf(stderr,
                 "usage: qvharness editdoc FILE [--type native|rtf|text] [--width W] [--height H] [--scale P]\n"
                 "       [--mode 0-3] [--select ANCHOR ACTIVE] [--lines] [--screenshot FILE.png]\n"
                 "       [--show [--wait MS]]\n");
    return 2;
}


// The style of a run as the document stream describes it.
CTextStyle* StyleFromRecord(CDocEditPane* pane, const CRunContainer& run) {
    auto* style = new CTextStyle(&pane->GetDefaultStyle());
    tCmpStylRec r;
    if (!run.GetStyle(&r)) return style;
    style->face = r.face;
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
        font->SetIndexFromName();
        style->SetFont(&font);
    }
    return style;
}

// Fills the pane from the file's bytes; false when they cannot be read as the type.
bool Load(CDocEditPane* pane, const std::string& bytes, const std::string& type, std::string* error) {
    CStyleManager& manager = pane->GetStyleManager();
    CBodyText* text = pane->GetTextObject();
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
    if (type == "text") {
        std::string t;
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
            t += bytes[i] == '\n' ? '\r' : bytes[i];
        }
        append(t.data(), int32_t(t.size()), new CTextStyle(&pane->GetDefaultStyle()));
        return true;
    }
    CDocExchange exchange;
    CDocExTranslator* rtf = new CRTFTranslator;
    exchange.AddTranslator(&rtf);
    TQHandle h = TQNewHandle(uint32_t(bytes.size()));
    if (!h) return false;
    uint8_t state = 0;
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(TQLock(h, &state)));
    TQUnLock(h, state);
    if (!exchange.SetData(&h, type == "rtf" ? dtRTF : dtTQStyledText, 1252)) {
        *error = "the data was refused";
        return false;
    }
    CRunContainer run;
    int32_t start = 0;
    for (int32_t i = 0; exchange.GetStyleRun(i, &run, &start, 1252); ++i) {
        int32_t n = 0;
        const char* b = run.GetTextRef(&n);
        append(b, n, StyleFromRecord(pane, run));
        run.Reset();
    }
    return true;
}

int EditDocVerb(int argc, char** argv) {
    if (argc < 3) return Usage();
    std::string path = argv[2], type, screenshot;
    int width = 400, height = 300, scale = 100, mode = 0, waitMs = 300;
    long anchor = 0, active = 0;
    bool lines = false, show = false;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--type" && more) type = argv[++i];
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
        else return Usage();
    }
    if (type.empty()) {
        const auto dot = path.rfind('.');
        const std::string suffix = dot == std::string::npos ? "" : path.substr(dot + 1);
        type = suffix == "rtf" ? "rtf" : suffix == "qvd" ? "native" : "text";
    }
    if (type != "native" && type != "rtf" && type != "text") return Usage();
    std::string bytes;
    if (!ReadFile(path, &bytes)) {
        std::fprintf(stderr, "qvharness: cannot read %s\n", path.c_str());
        return 1;
    }
    if (!UsePrivateHome()) {
        std::fprintf(stderr, "qvharness: cannot make a home folder\n");
        return 1;
    }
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
        GetClientRect(window->GetWindHnd(), &client);
        std::string error;
        if (pane->IDocEditPane(1, &client, window, window) != 0 || !Load(pane, bytes, type, &error)) {
            std::fprintf(stderr, "qvharness: %s: %s\n", path.c_str(), error.empty() ? "not shown" : error.c_str());
            status = 1;
        } else {
            pane->ReCalc();
            if (mode != 0) pane->SetViewMode(tDocViewMode(mode));
            if (scale != 100) pane->SetViewScaling(int16_t(scale));
            window->Show();
            DrainMessages();
            pane->SetSelection(anchor, active);
            pane->Inval();
            DrainMessages();
            if (show) {
                QvClockUseFake(false);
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
        }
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
               "                  [--select A B] [--lines] [--screenshot FILE.png] [--show]  a document in an editing pane",
               EditDocVerb);

}  // namespace qvharness
