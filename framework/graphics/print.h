// Print jobs. A CPrint prints one view: it finds the printer (the application's
// one printer choice, CPrint::pd), counts the pages by laying the view's printable
// panes out once without drawing, asks the print dialog when told to, then prints
// each copy as a document of its own, page by page, with optional header and
// footer banners. Every page is set up so that one logical unit is 1/79 inch; the
// panes lay themselves out in the free area the job hands them and open further
// pages with NextPage.
//
// The header's height is one figure everywhere: what CalcHeaderHeight reports is
// what PrintHeader takes from the page, so text laid out ahead of printing with
// GetPrintableArea fits the page it is printed on.
#pragma once

#include <cstdint>

#include "foundation/resfile.h"
#include "foundation/tqtypes.h"
#include "framework/windows/fwtypes.h"
#include "framework/windows/viewhandle.h"
#include "platform/printdlg.h"
#include "platform/wingdi.h"

class CView;
class CWind;

// Banner types: the four places of a banner, top left, top right, bottom left,
// bottom right; 0 is an empty place.
struct tBannerInfo {
    int32_t type[4] = {0, 0, 0, 0};
    bool Empty() const { return !type[0] && !type[1] && !type[2] && !type[3]; }
};
enum eBannerType : int32_t {
    kBannerWho = 1,
    kBannerTitle = 2,
    kBannerDateTime = 3,
    kBannerPageOfPages = 4,
    kBannerPage = 5,
    kBannerPageCount = 6,
};
enum tLengthUnit : int { kUnitCentimetre = 0, kUnitMillimetre = 1, kUnitInch = 2 };
using tPrintOrientation = int;  // 1 landscape, anything else portrait

inline constexpr int kPrintUnitsPerInch = 79;
inline constexpr int16_t kPrintStringList = 266;

class CPrint : public CRoot {
public:
    CPrint();
    ~CPrint() override;

    // The whole job; the job disposes of itself at the end.
    void PrintAView(CView* view, int option, int withDialog);

    // Pages, for RenderPanes and the panes.
    void OpenPage();
    void ClosePage();
    int NextPage();
    int16_t GetPageNum() const { return mCurrentPage; }
    bool ReallyPrintThisPage() const;
    int PrintingNotCounting() const { return mReallyPrinting; }
    void GetUnusedPrintArea(RECT* r) const { *r = mFreeArea; }
    void SetUnusedPrintArea(const RECT* r) { mFreeArea = *r; }
    void MakePrinterCoordSystem(const RECT* area, TQPoint origin);
    void SetBannerInfo(const tBannerInfo* header, const tBannerInfo* footer);
    int PrintHeader();
    int PrintFooter();
    int CalcHeaderHeight();
    int CalcFooterHeight();

    // Page geometry, in page units.
    void GetMargins(RECT* r) const;
    bool GetPageRect(RECT* r, bool withMargins) const;
    int16_t PreparePage();
    bool GetPrintableArea(RECT* r, CView* view, bool quiet);
    bool GetPixelsPerInch(long* x, long* y) const;
    bool GetPageRectPixelsPerUnit(int unit, double* x, double* y) const;
    bool GetPrintBorders(long* x, long* y) const;
    tPrintOrientation SetOrientation(tPrintOrientation orientation);

    int16_t FirstPage() const { return mFirstPage; }
    int16_t LastPage() const { return mLastPage; }
    int16_t PageCount() const { return mPageCount; }
    int16_t Copies() const { return mCopies; }

    static void InitPrint();
    static void PrinterSetup();
    static bool DrawingToPrinter();
    static void PostPrintingErrors(int16_t code);
    // A quit asked for while a job runs (its pages let the program's messages
    // run): quitting closes the windows whose panes are being printed, so the
    // job is stopped instead and the quit is posted again once the outermost
    // job has unwound. False, and nothing done, when no job runs.
    static bool DeferQuit();
    static int IdleProc() { return 0; }

    static PRINTDLGA pd;
    static unsigned char* pUserName;  // length-prefixed; the logged-in user
    static uint8_t bUserAbort;
    static uint8_t PrintingSelections;

protected:
    // The layout of one pass: the printable panes in screen order, each printing
    // on from where the one before left the page.
    virtual void RenderPanes();
    // Forgets the pages the pass opened: a job whose pass placed nothing
    // prints no page.
    void ForgetPages() { mCurrentPage = 0; }

private:
    bool PrintingSetup(CView* view, bool quiet);
    bool SetPrintingStructure(bool withDialog, bool quiet);
    int16_t CountPages();
    bool InitPrintingInfo(bool withDialog);
    void StartPrinting();
    int16_t OpenDoc();
    void CleanUp();
    int PrintBannerInfo(const tBannerInfo& banner);
    int PrintBannerType(int32_t type, TQPoint point, int* penEnd, bool rightAligned, int width);
    void BeginPass();
    void EndPass();

    // The printed view and its window, by handle: while the job waits for the
    // printer the program's messages run, and the window may be closed then (the
    // program told to quit). Every use after the start looks them up again.
    CView* LiveView() const { return ViewFromHandle(mView); }
    CView* LiveWindow() const { return ViewFromHandle(mWindow); }
    // The view went while the job ran: the job is abandoned.
    bool ViewLost();

    tViewHandle mWindow;
    tViewHandle mView;
    int mOption = 0;
    int mReallyPrinting = 0;
    int16_t mFirstPage = 0, mLastPage = 0, mCurrentPage = 0, mPageCount = 0, mCopies = 0;
    tBannerInfo mHeader, mFooter;
    RECT mFreeArea{0, 0, 0, 0};
    RECT mFooterArea{0, 0, 0, 0};
    tPrintOrientation mOrientation = 0;
    bool mMeasuring = false;  // banners measured, not drawn
    HDC mSavedDC = nullptr;
    LOGFONTA mSavedFont{};
};

extern uint8_t gPrinting;
extern int NumPrinterObjects;
extern HWND gPrintStatusDialog;

// True while a pass draws into the printer's device context.
bool DrawingToPrinter();
