#include "tests/harness/print_verb.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/graphics/print.h"
#include "tests/harness/print_pane.h"

namespace qvharness {

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: qvharness print --pdf FILE [--lines N] [--title TEXT] [--user NAME] [--header a,b,c,d]\n"
                 "       [--footer a,b,c,d] [--from F --to T] [--copies C] [--paper letter|a4] [--landscape]\n");
    return 2;
}

bool Places(const char* text, int32_t out[4]) {
    return std::sscanf(text, "%d,%d,%d,%d", &out[0], &out[1], &out[2], &out[3]) == 4;
}

}  // namespace

int RunPrintVerb(int argc, char** argv) {
    QvPrintAnswer answer;
    int lines = 10;
    std::string title = "Printed text", user;
    int32_t header[4] = {0, 0, 0, 0}, footer[4] = {0, 0, 0, 0};
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "--pdf" && more) answer.outputFile = argv[++i];
        else if (a == "--lines" && more) lines = std::atoi(argv[++i]);
        else if (a == "--title" && more) title = argv[++i];
        else if (a == "--user" && more) user = argv[++i];
        else if (a == "--header" && more) { if (!Places(argv[++i], header)) return Usage(); }
        else if (a == "--footer" && more) { if (!Places(argv[++i], footer)) return Usage(); }
        else if (a == "--from" && more) answer.fromPage = std::atoi(argv[++i]);
        else if (a == "--to" && more) answer.toPage = std::atoi(argv[++i]);
        else if (a == "--copies" && more) answer.copies = std::atoi(argv[++i]);
        else if (a == "--paper" && more) answer.paper = std::strcmp(argv[++i], "a4") == 0 ? DMPAPER_A4 : DMPAPER_LETTER;
        else if (a == "--landscape") answer.orientation = DMORIENT_LANDSCAPE;
        else return Usage();
    }
    if (answer.outputFile.empty()) return Usage();

    if (OpenStage()->IApp(0) != 0) {
        CloseStage();
        return 1;
    }
    CPrint::InitPrint();
    QvSetPrintAnswer(answer);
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
    std::memcpy(window->header, header, sizeof header);
    std::memcpy(window->footer, footer, sizeof footer);
    auto* pane = new CPrintedTextPane("text");
    RECT paneBounds{10, 10, 400, 300};
    pane->IWin("text", &paneBounds, 2, kWFChildPane, window, window);
    for (int i = 1; i <= lines; ++i) pane->lines.push_back("Line " + std::to_string(i));

    auto* job = new CPrint;
    job->PrintAView(window, 0, 1);
    std::printf("printing passes %d\n", pane->printingPasses);
    int rc = pane->printingPasses > 0 ? 0 : 1;
    window->Dispose();
    QvClearPrintAnswer();
    CPrint::pUserName = nullptr;
    CloseStage();
    return rc;
}

}  // namespace qvharness
