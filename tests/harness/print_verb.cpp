/*
 * Turns the command options into a ready answer for the print dialog, builds a window with either
 * numbered text lines or a form in it, and prints that window. The window's header and footer
 * arrays carry the banner types to the print job. The answer, the user name and the title are set
 * before PrintAView runs, and the answer and the name are cleared once the window is gone. The
 * result is 2 for bad options, 1 when something does not start, load or print, and 0 otherwise.
 */
#include "tests/harness/print_verb.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/resource_chain.h"
#include "framework/graphics/print.h"
#include "platform/clock.h"
#include "tests/harness/form_harness.h"
#include "tests/harness/print_pane.h"
#include "tests/harness/verbs.h"

namespace qvharness {

namespace {

int PrintUsage() {
    std::fprintf(stderr,
                 "usage: qvharness print --pdf FILE [--lines N | --form ID [--fixture FILE]] [--title TEXT] [--user NAME]\n"
                 "       [--header a,b,c,d] [--footer a,b,c,d] [--from F --to T] [--copies C] [--paper letter|a4]\n"
                 "       [--landscape]\n");
    return 2;
}

// All four numbers are needed: "2,3,0,0" is accepted, "2,3" is not.
bool Places(const char* text, int32_t out[4]) {
    return std::sscanf(text, "%d,%d,%d,%d", &out[0], &out[1], &out[2], &out[3]) == 4;
}

}  // namespace

int RunPrintVerb(int argc, char** argv) {
    QvPrintAnswer answer;
    int lines = 10;
    std::string title = "Printed text", user;
    int32_t header[4] = {0, 0, 0, 0}, footer[4] = {0, 0, 0, 0};
    bool bannersGiven = false;
    int formID = 0;
    std::string fixture = std::string(QV_SOURCE_DIR) + "/tests/resources/forms.rsrc";
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // An option that takes a value matches only when an argument follows it, so "--pdf" at the
        // very end falls through to the usage text. A form ID must lie in 1 to 32767, because 0
        // means "no form" further down and the ID is later cast to int16_t.
        bool more = i + 1 < argc;
        if (a == "--pdf" && more) answer.outputFile = argv[++i];
        else if (a == "--lines" && more) lines = std::atoi(argv[++i]);
        else if (a == "--title" && more) title = argv[++i];
        else if (a == "--user" && more) user = argv[++i];
        else if (a == "--header" && more) { bannersGiven = true; if (!Places(argv[++i], header)) return PrintUsage(); }
        else if (a == "--footer" && more) { bannersGiven = true; if (!Places(argv[++i], footer)) return PrintUsage(); }
        else if (a == "--form" && more) { formID = std::atoi(argv[++i]); if (formID <= 0 || formID > 32767) return PrintUsage(); }
        else if (a == "--fixture" && more) fixture = argv[++i];
        else if (a == "--from" && more) answer.fromPage = std::atoi(argv[++i]);
        else if (a == "--to" && more) answer.toPage = std::atoi(argv[++i]);
        else if (a == "--copies" && more) answer.copies = std::atoi(argv[++i]);
        else if (a == "--paper" && more) answer.paper = std::strcmp(argv[++i], "a4") == 0 ? DMPAPER_A4 : DMPAPER_LETTER;
        else if (a == "--landscape") answer.orientation = DMORIENT_LANDSCAPE;
        else return PrintUsage();
    }
    if (answer.outputFile.empty()) return PrintUsage();
    // One flag covers both banners: giving only --footer also turns off the default header, which
    // then stays at four empty places.
    if (formID && !bannersGiven) {
        // A printed form gets the usual banners: title and date above, who
        // printed it and the page below.
        const int32_t h[4] = {kBannerTitle, kBannerDateTime, 0, 0}, f[4] = {kBannerWho, kBannerPageOfPages, 0, 0};
        std::memcpy(header, h, sizeof header);
        std::memcpy(footer, f, sizeof footer);
    }

    // The text lines print without the fake clock, and for them the headless start is left to the
    // caller, which PrintVerb does.
    if (formID) {
        StartHeadless();
        QvClockUseFake(true);
    }
    if (OpenStage()->IApp(0) != 0) {
        CloseStage();
        return 1;
    }
    CRezFmt* rez = nullptr;
    if (formID) {
        rez = OpenFixtureResources(fixture);
        if (!rez) {
            std::fprintf(stderr, "qvharness: cannot open %s\n", fixture.c_str());
            CloseStage();
            return 1;
        }
    }
    CPrint::InitPrint();
    QvSetPrintAnswer(answer);
    // A length byte followed by the characters: "Ann" is stored as 3, 'A', 'n', 'n'. A longer name
    // is cut to 255 bytes, the most that the length byte and the array can hold. The buffer is
    // static because CPrint::pUserName goes on pointing to it after this block.
    static unsigned char userName[256];
    if (!user.empty()) {
        userName[0] = static_cast<unsigned char>(std::min<size_t>(user.size(), 255));
        std::memcpy(userName + 1, user.data(), userName[0]);
        CPrint::pUserName = userName;
    }
    auto* window = new CPrintedWindow("printed");
    RECT bounds{100, 100, 600, 500};
    window->IWin(title.c_str(), &bounds, 1, kWFCaption | kWFSysMenu | kWFBorder | kWFResizable | kWFTopLevel, nullptr,
                 gApp);
    unsigned char pascalTitle[256];
    pascalTitle[0] = static_cast<unsigned char>(std::min<size_t>(title.size(), 255));
    std::memcpy(pascalTitle + 1, title.data(), pascalTitle[0]);
    window->SetTitle(pascalTitle);
    // Must come before PrintAView, since the window's PrePrintActions reads these arrays to set
    // the banners.
    std::memcpy(window->header, header, sizeof header);
    std::memcpy(window->footer, footer, sizeof footer);
    int rc = 0;
    if (formID) {
        auto* form = new CHarnessForm;
        RECT paneBounds{0, 0, 400, 300};
        const int loaded = form->IGetForm(1001, kWFChildPane, &paneBounds, window, window, FourCC('Q', 'V', 'f', 't'),
                                          static_cast<int16_t>(formID), nullptr, 0);
        // A form that fails to load is disposed of here, and the run still goes through the
        // teardown with result 1.
        if (loaded != 0) {
            std::fprintf(stderr, "qvharness: form %d does not load (%d)\n", formID, loaded);
            form->Dispose();
            rc = 1;
        } else {
            // The form draws only in a window the user sees.
            window->Show();
            DrainMessages();
            (new CPrint)->PrintAView(window, 0, 1);
            std::printf("printed form %d\n", formID);
        }
    } else {
        auto* pane = new CPrintedTextPane("text");
        RECT paneBounds{10, 10, 400, 300};
        pane->IWin("text", &paneBounds, 2, kWFChildPane, window, window);
        for (int i = 1; i <= lines; ++i) pane->lines.push_back("Line " + std::to_string(i));
        (new CPrint)->PrintAView(window, 0, 1);
        std::printf("printing passes %d\n", pane->printingPasses);
        // The text run succeeds only if the job called the pane at least once while really
        // printing; passes that only count pages are not enough.
        rc = pane->printingPasses > 0 ? 0 : 1;
    }
    // The window goes first, with the form in it, while the resource file it was loaded from is
    // still open.
    window->Dispose();
    if (rez) {
        TQSetCurrentResMem(nullptr);
        rez->Dispose();
    }
    QvClearPrintAnswer();
    CPrint::pUserName = nullptr;
    CloseStage();
    return rc;
}

}  // namespace qvharness
