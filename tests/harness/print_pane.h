// A pane that prints lines of text for the print tests and the harness's print
// verb: each line takes `lineHeight` page units of the job's free area, and a line
// that does not fit goes to the next page. It records each pass it printed in.
#pragma once

#include <string>
#include <vector>

#include "tests/harness/recording_app.h"

class CPrint;

namespace qvharness {

class CPrintedTextPane : public CRecordingWin {
public:
    explicit CPrintedTextPane(std::string name) : CRecordingWin(std::move(name)) {}
    void PrintPane(CPrint* job) override;
    void PrePrintActions(CPrint* job) override;

    std::vector<std::string> lines;
    int lineHeight = 12;
    int passes = 0;         // PrintPane calls
    int printingPasses = 0; // of them, while really printing
    std::vector<RECT> firstFreeArea;  // the free area at the start of each pass
};

// The printed view: a window whose PrePrintActions sets the banners.
class CPrintedWindow : public CRecordingWin {
public:
    explicit CPrintedWindow(std::string name) : CRecordingWin(std::move(name)) {}
    void PrePrintActions(CPrint* job) override;
    void PostPrintActions(CPrint* job) override;

    int32_t header[4] = {0, 0, 0, 0};
    int32_t footer[4] = {0, 0, 0, 0};
    int pre = 0, post = 0;
};

}  // namespace qvharness
