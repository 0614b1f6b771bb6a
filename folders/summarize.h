// The summary of a folder's selected items: each item is opened in turn,
// what its window shows is copied into one long styled document (message
// bodies with their styles, the other fields as plain lines) and every item
// ends with a rule. The document stays in a window of its own that can be
// read, printed and saved.
#pragma once

#include <cstdint>

#include "folders/itemcallback.h"
#include "foundation/tqtypes.h"
#include "framework/windows/fwtypes.h"
#include "framework/windows/textoutstream.h"
#include "framework/windows/toolbarwind.h"

class CDocEditPane;
class CQVConnObject;
class CView;
struct tBannerInfo;

namespace folders {

// Commands of the summary window.
enum : long {
    kCmdStopSummary = 362,
};

// Errors of making the window.
inline constexpr int kErrSummaryNoTextPane = 1002;
// Text the window could not take.
inline constexpr int kErrSummaryWrite = 4103;

class CSummarizeWindow : public CTBWind, public CTextOutStream {
public:
    explicit CSummarizeWindow(CQVConnObject* conn);
    ~CSummarizeWindow() override;

    void UpdateMenus() override;
    long DoCommand(long cmd) override;
    void PrePrintActions(CPrint* job) override;

    // The stream the copied views write themselves to: text goes to the end
    // of the summary.
    int Write(const unsigned char* text, long length) override;
    // One carriage return.
    int WriteNewLine() override;
    // A rule.
    int WriteNewPage() override;

    // Makes the window titled "Summary of " and the title, for `itemCount`
    // items: 0, or 1002 when the text pane cannot be made, or the window's
    // error.
    int ISummarizeWindow(ConstStringPtr title, int32_t itemCount);
    // Copies what the object's view shows to the end of the summary, then a
    // rule.
    void SummarizeQVObject(CQVObject* object, CView* view);
    // The walk is over: the text is laid out, the caret goes to the start and
    // the status bar says "Summarize Complete.".
    void SummaryFinished();
    // The print banners from the window's printing preferences, else the
    // connection's (4500 the header, 4504 the footer).
    void GetHeaderFooterInfo(tBannerInfo* header, tBannerInfo* footer);

    CDocEditPane* GetTextPane() const { return fText; }
    CQVConnObject* GetConnection() const;
    bool StopRequested() const { return fStop != 0; }
    bool IsFillingSummary() const { return fFilling != 0; }
    int32_t ItemsDone() const { return fDone; }

private:
    CDocEditPane* fText = nullptr;
    CQVConnObject* fConn;
    int32_t fStop = 0;
    int32_t fFilling = 1;
    int32_t fDone = 0;
    int32_t fTotal = 0;
};

// Makes and initialises the window; null when it could not be made.
CSummarizeWindow* NewSummaryWindow(ConstStringPtr title, int32_t itemCount, CQVConnObject* conn);
void SummaryFinished(CSummarizeWindow* window);

// Copies one row into the summary window: files are skipped, anything else
// is opened (unless its window is already open), waited for and copied.
class CSummarizeItem : public CMLItemCallBack {
public:
    CSummarizeItem(CQVConnObject* conn, CSummarizeWindow* window) : CMLItemCallBack(conn), fWindow(window) {}
    int DoItemCB(tMLItem& item) override;

private:
    CSummarizeWindow* fWindow;
};

// How long an item opened for the summary may take to fill, in ticks.
inline constexpr uint32_t kSummaryFillTicks = 3600;

}  // namespace folders
