/*
 * Runs print jobs on the one shared printer choice. PrintAView drives a job: it gets a device
 * context, lays the panes out once to learn the page count, asks for a range if told to, then runs
 * the same layout again for each copy. Both passes go through RenderPanes, OpenPage and ClosePage,
 * and mReallyPrinting with the page range decides whether a page reaches the printer. BeginPass
 * and EndPass lend the printer's context to the global gDC, through which the drawing goes.
 * Messages are handled while a job runs, so a cancel is passed on through bUserAbort and views are
 * held by handle.
 */
#include "framework/graphics/print.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/debug_out.h"
#include "foundation/dialogs.h"
#include "foundation/reslookup.h"
#include "foundation/startup.h"
#include "foundation/sysservices.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/drawstate.h"
#include "framework/windows/app.h"
#include "framework/windows/view.h"
#include "framework/windows/win.h"
#include "framework/windows/wind.h"
#include "platform/dialog.h"
#include "platform/errors.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/winuser.h"

// Shared by all jobs. A zero lStructSize means that no choice is held yet; a non-null hDC is kept
// and used again by later setups without a dialog.
PRINTDLGA CPrint::pd{};
unsigned char* CPrint::pUserName = nullptr;
uint8_t CPrint::bUserAbort = 0;
uint8_t CPrint::PrintingSelections = 0;
uint8_t gPrinting = 0;
int NumPrinterObjects = 0;
HWND gPrintStatusDialog = nullptr;

namespace {

// Jobs on the stack (a job's page may start another), and whether a quit
// waits for them.
int gJobsRunning = 0;
bool gQuitAfterJobs = false;

constexpr int kDefaultMargin = 36;
constexpr int kMaxPanes = 100;
constexpr int16_t kBannerFontSize = 9;

// A missing item gives an empty string, which the banner code treats as nothing to print.
std::string ListItem(int16_t item) {
    char text[256];
    return TQGetIndString(text, kPrintStringList, item) ? text : "";
}

// The banner's user name: the logged-in user, the INI key, then the network names.
std::string BannerUserName() {
    // Byte 0 holds the length and the text starts at byte 1, so the bytes 3, 'A', 'n', 'n' give
    // "Ann".
    if (CPrint::pUserName && CPrint::pUserName[0])
        return std::string(reinterpret_cast<const char*>(CPrint::pUserName + 1), CPrint::pUserName[0]);
    char buf[256] = {};
    if (GetPrivateProfileStringA("QVSetup", "PrintBannerName", "", buf, sizeof buf, gpInifile) && buf[0]) return buf;
    if (GetPrivateProfileStringA("NETWORK", "USERNAME", "", buf, sizeof buf, "SYSTEM.INI") && buf[0]) return buf;
    GetPrivateProfileStringA("NETWORK", "COMPUTERNAME", "?", buf, sizeof buf, "SYSTEM.INI");
    return buf[0] ? buf : "?";
}

// The banner font (font id 1 at 9 points) in the given face flags.
void BannerFont(int face) {
    TQTextFont(1);
    TQTextSize(kBannerFontSize);
    TQTextFace(face);
}

// Width and height of a text in the current font.
SIZE TextSize(const std::string& text) {
    // An empty half of a banner place must add neither width nor height to the row.
    if (text.empty()) return SIZE{0, 0};
    RECT r{0, 0, 0, 0};
    TQGetTextSize(text.c_str(), static_cast<long>(text.size()), &r, 0);
    return SIZE{TQTextWidth(text.c_str(), static_cast<long>(text.size())), r.bottom - r.top};
}

// Pages of a pane in screen order: top, then left.
struct PaneOrder {
    tViewHandle pane;
    TQPoint corner;
};

// The type check guards the downcast: a null view or one of another type gives a null handle,
// which callers take as no window.
HWND WindowHandle(CView* view) { return view && view->IsA(76) ? static_cast<CWin*>(view)->GetWindHnd() : nullptr; }

tViewHandle HandleOf(CView* view) { return view ? view->GetHandle() : tViewHandle{}; }

uint8_t PrintableFilter(CView* v) { return v->IsPrintable() ? 1 : 0; }

// GDI calls this while it prints. Handling messages here lets the progress dialog's button work
// during a long job, and returning FALSE makes GDI cancel the document. The flag is tested before
// each message, so the loop ends as soon as a handled message sets it.
BOOL CALLBACK AbortProc(HDC, int) {
    MSG msg;
    while (!CPrint::bUserAbort && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // IsDialogMessageA turns Return and Escape into the WM_COMMAND that cancels, and a message
        // it has handled must not be dispatched a second time.
        if (gPrintStatusDialog && IsDialogMessageA(gPrintStatusDialog, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return CPrint::bUserAbort ? FALSE : TRUE;
}

// The progress dialog's controls.
enum : int {
    kProgressCancel = 1,
    kProgressPrintingLabel = 2,
    kProgressTitle = 3,
    kProgressPageLabel = 4,
    kProgressPage = 5,
};
constexpr char kProgressTemplate[] = "PrintDlgBox";

constexpr int16_t kCaptionList = 161;

// The progress dialog: its button (or Return or Escape) cancels the job.
INT_PTR CALLBACK PrintDlgProc(HWND dialog, UINT msg, WPARAM, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            // With Close greyed, the user ends the dialog through a command, which is the path
            // that sets the abort flag.
            if (HMENU sys = GetSystemMenu(dialog, FALSE)) EnableMenuItem(sys, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
            return 1;
        case WM_COMMAND:
            CPrint::bUserAbort = 1;
            // The owner is enabled before the dialog goes; while it is still disabled Windows
            // would activate some other window instead.
            if (HWND parent = GetParent(dialog)) EnableWindow(parent, TRUE);
            DestroyWindow(dialog);
            gPrintStatusDialog = nullptr;
            return 1;
        case WM_DESTROY:
            // Covers destruction by another route. The comparison keeps one dialog's end from
            // clearing the handle of another.
            if (gPrintStatusDialog == dialog) gPrintStatusDialog = nullptr;
            return 0;
        default:
            return 0;
    }
}

// Sets a control's text to an item of a string list, when the item exists.
void SetItemFromList(HWND dialog, int control, int16_t list, int16_t item) {
    char text[256];
    if (TQGetIndString(text, list, item)) SetDlgItemTextA(dialog, control, text);
}

}  // namespace

bool DrawingToPrinter() { return CPrint::DrawingToPrinter(); }

namespace {
// Forgets the printer choice, releasing what it holds.
void ClearChoice(PRINTDLGA& pd) {
    if (pd.hDC) {
        // gDC may be the same handle, so it is cleared first and nothing draws through a deleted
        // context.
        if (gDC == pd.hDC) gDC = nullptr;
        DeleteDC(pd.hDC);
    }
    if (pd.hDevMode) GlobalFree(pd.hDevMode);
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
    // This zeroes lStructSize too, which SetPrintingStructure and PrinterSetup read as a fresh
    // start.
    pd = PRINTDLGA{};
}
}  // namespace

bool CPrint::DrawingToPrinter() { return gPrinting && gDC && gDC == pd.hDC; }

CPrint::CPrint() { ++NumPrinterObjects; }

CPrint::~CPrint() {
    // The last job takes the printer's device context with it.
    if (--NumPrinterObjects == 0 && pd.hDC) {
        if (gDC == pd.hDC) gDC = nullptr;
        DeleteDC(pd.hDC);
        // Only the context is given up. hDevMode and hDevNames stay, so a later job can open the
        // same printer again.
        pd.hDC = nullptr;
    }
}

void CPrint::InitPrint() {
    gPrinting = 0;
    ClearChoice(pd);
}

void CPrint::PostPrintingErrors(int16_t code) {
    if (code != 128) ReportError(code, reinterpret_cast<ConstStringPtr>("\0"));
}

bool CPrint::DeferQuit() {
    if (gJobsRunning == 0) return false;
    // AbortProc, NextPage, RenderPanes and the copy loop all test this flag, so the job unwinds
    // through its usual path.
    bUserAbort = 1;
    gQuitAfterJobs = true;
    return true;
}

// The first setup runs without a dialog, because pages must be counted on a printer context before
// the dialog can offer a range. Once that setup has succeeded, PostPrintActions is called even if
// the dialog is cancelled or nothing prints, as long as the view still exists.
void CPrint::PrintAView(CView* view, int option, int withDialog) {
    ++gJobsRunning;
    mView = HandleOf(view);
    mOption = option;
    mWindow = HandleOf(view ? view->GetWind() : nullptr);
    if (view && PrintingSetup(view, false)) {
        view->PrePrintActions(this);
        mPageCount = CountPages();
        gPrintStatusDialog = nullptr;
        if (mPageCount > 0 && InitPrintingInfo(withDialog != 0)) {
            StartPrinting();
            CleanUp();
        }
        if (CView* live = LiveView()) live->PostPrintActions(this);
    }
    Dispose();
    // After Dispose the code touches no member, only file-level state. The count makes a nested
    // job leave the quit to the outermost one.
    if (--gJobsRunning == 0 && gQuitAfterJobs) {
        gQuitAfterJobs = false;
        if (gApp) gApp->PostCommand(kCmdQuit, 0);
    }
}

bool CPrint::ViewLost() {
    if (LiveView()) return false;
    // Pages still to come print nothing; the printer drops the document.
    bUserAbort = 1;
    return true;
}

bool CPrint::PrintingSetup(CView* view, bool quiet) {
    mView = HandleOf(view);
    bUserAbort = 0;
    return SetPrintingStructure(false, quiet);
}

// Finds a context in one of four ways: the one already held, a new one for the stored printer, the
// default printer, or the print dialog. The last three fill pd.hDC anew. A false return means
// there is no context to print on, or that the user cancelled.
bool CPrint::SetPrintingStructure(bool withDialog, bool quiet) {
    if (!withDialog && pd.hDC) {
        // The range is set again because the count is known only at the second call, and a range
        // chosen in an earlier job must not carry over.
        pd.nFromPage = 1;
        pd.nToPage = static_cast<WORD>(mPageCount);
        return true;
    }
    if (pd.lStructSize == 0) {
        ClearChoice(pd);
        pd.lStructSize = sizeof(PRINTDLGA);
    } else if (pd.hDC) {
        if (gDC == pd.hDC) gDC = nullptr;
        DeleteDC(pd.hDC);
        pd.hDC = nullptr;
    }
    pd.hwndOwner = WindowHandle(LiveWindow());
    pd.nFromPage = 1;
    pd.nToPage = static_cast<WORD>(mPageCount);
    pd.nMinPage = 1;
    pd.nMaxPage = static_cast<WORD>(mPageCount);
    pd.nCopies = 1;
    // PD_RETURNDC makes PrintDlgA hand back a context in pd.hDC, and PD_PAGENUMS preselects the
    // page range filled in above.
    pd.Flags = PD_RETURNDC | PD_COLLATE | PD_NOSELECTION | PD_PAGENUMS;
    if (!withDialog) {
        if (pd.hDevMode) {
            // The stored printer with its default settings.
            auto* dm = static_cast<DEVMODEA*>(GlobalLock(pd.hDevMode));
            // dmDeviceName may fill its array with no terminating zero, so the length is bounded
            // by the array size.
            std::string device = dm ? std::string(dm->dmDeviceName, strnlen(dm->dmDeviceName, sizeof dm->dmDeviceName)) : "";
            GlobalUnlock(pd.hDevMode);
            pd.hDC = device.empty() ? nullptr : CreateDCA(nullptr, device.c_str(), nullptr, nullptr);
            if (pd.hDC) return true;
            // A stored printer that cannot be opened is forgotten, so the next attempt falls back
            // to the default printer.
            ClearChoice(pd);
            return false;
        }
        pd.Flags |= PD_RETURNDEFAULT;
        // PD_RETURNDEFAULT shows no dialog, and PrintDlgA fails with it unless both handles are
        // null.
        pd.hDevMode = nullptr;
        pd.hDevNames = nullptr;
    }
    if (PrintDlgA(&pd)) return true;
    // Zero here means the user cancelled; the stored printer is then kept.
    if (DWORD err = CommDlgExtendedError()) {
        ClearChoice(pd);
        if (err == PDERR_NODEFAULTPRN && !quiet)
            MessageBoxA(nullptr, "No Default Printer", "Print Error", MB_OK);
    }
    return false;
}

// Must be paired with EndPass, which restores the context and font saved here. There is one saved
// copy, so passes of the same job cannot nest.
void CPrint::BeginPass() {
    mSavedDC = gDC;
    mSavedFont = gLogFont;
    gDC = pd.hDC;
    gPrinting = 1;
}

void CPrint::EndPass() {
    if (pd.hDC) SelectObject(pd.hDC, GetStockObject(SYSTEM_FONT));  // the page's fonts can go
    gLogFont = mSavedFont;
    gDC = mSavedDC;
    gLogFontChanged = 1;
    gPrinting = 0;
}

// With mReallyPrinting at 0 the panes lay themselves out as usual but no page is started. Each
// OpenPage adds one, so the first page and two NextPage calls give 3; a view that has gone gives
// 0.
int16_t CPrint::CountPages() {
    TQSetCursor(4);
    mReallyPrinting = 0;
    mCurrentPage = 0;
    BeginPass();
    RenderPanes();
    EndPass();
    TQSetCursor(137);
    return mCurrentPage;
}

bool CPrint::InitPrintingInfo(bool withDialog) {
    if (!SetPrintingStructure(withDialog, false)) return false;
    // The print dialog ran the program's messages: the view may be gone.
    if (ViewLost()) return false;
    mCopies = static_cast<int16_t>(std::max<int>(1, pd.nCopies));
    int first = 1, last = mPageCount;
    if (pd.Flags & PD_PAGENUMS) {
        first = pd.nFromPage;
        last = pd.nToPage;
    }
    // Both ends are brought within the count and the range is kept non-empty. With 5 pages, 7 to 9
    // becomes 5 to 5, and 4 to 2 becomes 4 to 4.
    first = std::min(first, static_cast<int>(mPageCount));
    last = std::min(last, static_cast<int>(mPageCount));
    if (last < first) last = first;
    mFirstPage = static_cast<int16_t>(first);
    mLastPage = static_cast<int16_t>(last);
    // Messages are handled during the job, so the printed window is disabled against user input
    // until CleanUp or a cancel enables it.
    if (HWND window = WindowHandle(LiveWindow())) EnableWindow(window, FALSE);
    // The dialog is modeless, so the call returns at once. If it cannot be created the job goes on
    // without one, which is why uses of the handle test it.
    HWND dialog = CreateDialogParamA(WinAppModule(), kProgressTemplate, pd.hwndOwner, PrintDlgProc, 0);
    if (dialog) {
        char caption[256];
        if (TQGetIndString(caption, kCaptionList, 1)) SetWindowTextA(dialog, caption);
        SetItemFromList(dialog, kProgressPrintingLabel, kPrintStringList, 5);
        SetItemFromList(dialog, kProgressPageLabel, kPrintStringList, 6);
        SetItemFromList(dialog, kProgressCancel, kPrintStringList, 7);
    }
    gPrintStatusDialog = dialog;
    // GDI needs the abort procedure set before StartDocA.
    SetAbortProc(pd.hDC, AbortProc);
    return true;
}

void CPrint::StartPrinting() {
    TQSetCursor(4);
    BeginPass();
    // Every copy is a document of its own; a copy that cannot start is skipped.
    for (int copy = 1; copy <= mCopies && !bUserAbort && !ViewLost(); ++copy) {
        mReallyPrinting = 1;
        // Each copy numbers its pages from 1 again, so the page range selects the same pages in
        // each one.
        mCurrentPage = 0;
        if (OpenDoc() == 0) {
            RenderPanes();
            EndDoc(pd.hDC);
        }
    }
    EndPass();
    TQSetCursor(137);
}

int16_t CPrint::OpenDoc() {
    unsigned char title[256] = {0};
    if (CView* view = LiveView()) view->GetTitle(title);
    // The title is length-prefixed. The zeroed buffer gives an empty name when the view has gone.
    std::string name(reinterpret_cast<const char*>(title + 1), title[0]);
    if (gPrintStatusDialog && !name.empty()) SetDlgItemTextA(gPrintStatusDialog, kProgressTitle, name.c_str());
    DOCINFOA di{sizeof(DOCINFOA), name.c_str(), nullptr, nullptr, 0};
    // StartDocA returns a job number above zero on success.
    int rc = StartDocA(pd.hDC, &di);
    if (rc > 0) return 0;
    TQprintf("StartDoc: rc:%d GetLastError:%ld\n", rc, static_cast<long>(GetLastError()));
    return -1;
}

void CPrint::CleanUp() {
    if (DWORD err = CommDlgExtendedError()) TQprintf("Print Error %lx\n", static_cast<unsigned long>(err));
    // Enabled before the dialog is destroyed, for the same activation reason as in PrintDlgProc.
    if (HWND window = WindowHandle(LiveWindow())) EnableWindow(window, TRUE);
    if (gPrintStatusDialog && IsWindow(gPrintStatusDialog)) DestroyWindow(gPrintStatusDialog);
    gPrintStatusDialog = nullptr;
}

void CPrint::RenderPanes() {
    CView* view = LiveView();
    if (!view) return;
    CView* panes[kMaxPanes];
    int count = 0;
    if (CView* first = view->GetFirstSubView()) first->EnumViews(panes, kMaxPanes, &count, PrintableFilter);
    std::vector<PaneOrder> order;
    for (int i = 0; i < count; ++i) {
        RECT r{0, 0, 0, 0};
        panes[i]->GetExteriorRect(&r);
        TQPoint corner{r.left, r.top};
        // Panes may have different parents, so corners are compared in global coordinates.
        panes[i]->LocalToGlobal(&corner);
        order.push_back({panes[i]->GetHandle(), corner});
    }
    // Rows come first, then columns: corners (200,10), (0,50), (0,10) print as (0,10), (200,10),
    // (0,50). The stable sort leaves panes with equal corners in the order they were enumerated.
    std::stable_sort(order.begin(), order.end(), [](const PaneOrder& a, const PaneOrder& b) {
        return a.corner.y != b.corner.y ? a.corner.y < b.corner.y : a.corner.x < b.corner.x;
    });
    // The page is opened before the panes are walked, so a live view without printable panes still
    // counts as one page.
    OpenPage();
    // Each page opened or closed lets the program's messages run: a pane is
    // looked up again before every call.
    for (const PaneOrder& p : order) {
        if (bUserAbort || ViewLost()) break;
        CView* pane = ViewFromHandle(p.pane);
        if (!pane) break;
        // A pane starts in whatever mFreeArea the one before it left, with its own origin at that
        // area's top left corner.
        MakePrinterCoordSystem(&mFreeArea, TQPoint{0, 0});
        pane->PrePrintActions(this);
        if ((pane = ViewFromHandle(p.pane)) == nullptr) break;
        pane->PrintPane(this);
        if ((pane = ViewFromHandle(p.pane)) == nullptr) break;
        pane->PostPrintActions(this);
    }
    // Reached after an early break too, so a page begun with StartPage gets its EndPage.
    ClosePage();
}

bool CPrint::ReallyPrintThisPage() const {
    return mReallyPrinting && mCurrentPage >= mFirstPage && mCurrentPage <= mLastPage;
}

void CPrint::OpenPage() {
    ++mCurrentPage;
    if (gPrintStatusDialog && mCurrentPage <= mLastPage)
        SetDlgItemInt(gPrintStatusDialog, kProgressPage, static_cast<UINT>(mCurrentPage), FALSE);
    if (ReallyPrintThisPage()) StartPage(pd.hDC);
    PreparePage();
    // The header is drawn at the top of the free area, and the height it returns is then taken
    // away from the panes.
    if (!mHeader.Empty()) mFreeArea.top += PrintHeader();
    if (!mFooter.Empty()) {
        // The footer's strip is cut from the bottom. With the bottom at 800 and a footer of 15,
        // panes end at 785 and the footer gets 785 to 800. PreparePage must have run, since the
        // height is measured in page units.
        mFooterArea = mFreeArea;
        mFreeArea.bottom -= CalcFooterHeight();
        mFooterArea.top = mFreeArea.bottom;
    }
    MakePrinterCoordSystem(&mFreeArea, TQPoint{0, 0});
}

void CPrint::ClosePage() {
    // This is the same test that let OpenPage call StartPage, so the two calls stay paired as long
    // as the page number and range do not change in between.
    if (!ReallyPrintThisPage()) return;
    if (!mFooter.Empty()) PrintFooter();
    EndPage(pd.hDC);
}

// Called by a pane that has run out of room. Zero tells it to stop; 1 means a fresh free area is
// ready.
int CPrint::NextPage() {
    ClosePage();
    OpenPage();
    // A window closed meanwhile, or the job stopped (cancelled, the program
    // told to quit), ends the job: its panes print no more.
    if (mReallyPrinting && (bUserAbort || ViewLost())) return 0;
    // With last page 3, leaving page 3 opens page 4 only in the count, not on the printer, and
    // returns 0. The counting pass gets 1 each time, so it runs to the end of the content.
    return mReallyPrinting && mCurrentPage > mLastPage ? 0 : 1;
}

void CPrint::MakePrinterCoordSystem(const RECT* area, TQPoint origin) {
    if (!gDC || !area) return;
    // Makes the given origin fall on the area's corner. For an area starting at 36,36 and origin
    // 0,0 the window origin is -36,-36, so drawing at 0,0 lands 36 units in from the page's edges.
    SetWindowOrgEx(gDC, origin.x - area->left, origin.y - area->top, nullptr);
    RECT clip{0, 0, area->right - area->left, area->bottom - area->top};
    TQClipRect(&clip);
}

void CPrint::SetBannerInfo(const tBannerInfo* header, const tBannerInfo* footer) {
    // A null banner clears the earlier one.
    mHeader = header ? *header : tBannerInfo{};
    mFooter = footer ? *footer : tBannerInfo{};
}

// The figures are used as page units, so the default of 36 is 36/79 inch, a little under half an
// inch.
void CPrint::GetMargins(RECT* r) const {
    static const char* const kKeys[4] = {"PrintLMargin", "PrintTMargin", "PrintRMargin", "PrintBMargin"};
    LONG m[4];
    for (int i = 0; i < 4; ++i)
        m[i] = static_cast<LONG>(GetPrivateProfileIntA("QVSetup", kKeys[i], kDefaultMargin, gpInifile));
    *r = RECT{m[0], m[1], m[2], m[3]};
}

bool CPrint::GetPageRect(RECT* r, bool withMargins) const {
    if (!pd.hDC || !r) return false;
    // Pixels become page units: 4800 pixels at 600 per inch are 8 inches, or 632 units. HORZRES
    // and VERTRES cover the printable part of the paper, so margins are counted from its edge and
    // not from the paper's.
    int w = TQMulDiv(GetDeviceCaps(pd.hDC, HORZRES), kPrintUnitsPerInch, GetDeviceCaps(pd.hDC, LOGPIXELSX));
    int h = TQMulDiv(GetDeviceCaps(pd.hDC, VERTRES), kPrintUnitsPerInch, GetDeviceCaps(pd.hDC, LOGPIXELSY));
    *r = RECT{0, 0, w, h};
    if (withMargins) {
        RECT m;
        GetMargins(&m);
        *r = RECT{m.left, m.top, w - m.right, h - m.bottom};
    }
    return true;
}

int16_t CPrint::PreparePage() {
    RECT page;
    if (!gDC || !GetPageRect(&page, false)) return 0;
    // The extents below take effect only in a scalable mapping mode, so this comes first. A window
    // of 632 units over a viewport of 4800 pixels then gives 600 pixels to 79 units.
    SetMapMode(gDC, MM_ANISOTROPIC);
    SetWindowExtEx(gDC, page.right, page.bottom, nullptr);
    SetViewportExtEx(gDC, TQMulDiv(page.right, GetDeviceCaps(pd.hDC, LOGPIXELSX), kPrintUnitsPerInch),
                     TQMulDiv(page.bottom, GetDeviceCaps(pd.hDC, LOGPIXELSY), kPrintUnitsPerInch), nullptr);
    // TA_UPDATECP makes text start at the current position and move it on. Banner drawing relies
    // on this: it moves there first and reads the pen afterwards.
    SetTextAlign(gDC, TA_BASELINE | TA_UPDATECP);
    // The page's text starts in the plain default font at 9 points, in the
    // window text colour, without a background.
    gLogFontChanged = 1;
    TQTextFont(0);
    TQTextSize(kBannerFontSize);
    TQTextFace(0);
    TQSetStdColourBack(kStdColourWindowText, 0);
    TQSetTxMode(TRANSPARENT);
    // Starts from the full area inside the margins again, dropping what the previous page's panes
    // and footer did to it.
    GetPageRect(&mFreeArea, true);
    MakePrinterCoordSystem(&mFreeArea, TQPoint{0, 0});
    return 0;
}

// Prints or measures one place of a banner and returns its height. penEnd carries the end of the
// left place into the right one of the same row; an empty or unknown type returns 0 and leaves it
// alone.
int CPrint::PrintBannerType(int32_t type, TQPoint point, int* penEnd, bool rightAligned, int width) {
    std::string label, value;
    char num[64];
    switch (type) {
    case kBannerWho:
        label = ListItem(1);
        value = BannerUserName();
        break;
    case kBannerTitle: {
        unsigned char title[256] = {0};
        if (CView* view = LiveView()) view->GetTitle(title);
        label = ListItem(4);
        value.assign(reinterpret_cast<const char*>(title + 1), title[0]);
        break;
    }
    case kBannerDateTime: {
        unsigned long now = 0;
        TQGetDateTime(&now);
        char date[256], time[256];
        TQDateString(now, 1, date);
        unsigned char t[256] = {0};
        TQTimeString(now, 1, t);
        // The time comes length-prefixed, unlike the date, so the precision takes its length from
        // the first byte.
        std::snprintf(time, sizeof time, "%.*s", t[0], reinterpret_cast<const char*>(t + 1));
        label = std::string(date) + "  " + time;
        break;
    }
    case kBannerPageOfPages:
        std::snprintf(num, sizeof num, "%s %d %s %d", ListItem(2).c_str(), mCurrentPage, ListItem(3).c_str(), mPageCount);
        label = num;
        break;
    case kBannerPage:
        std::snprintf(num, sizeof num, "%s %d", ListItem(2).c_str(), mCurrentPage);
        label = num;
        break;
    case kBannerPageCount:
        std::snprintf(num, sizeof num, "%d", mPageCount);
        label = num;
        break;
    default:
        break;
    }
    if (label.empty() && value.empty()) return 0;
    BannerFont(0);
    // Each half is measured in the face it is drawn in, plain for the label and bold for the
    // value, or the right edge would not line up.
    SIZE labelSize = TextSize(label);
    BannerFont(kTextFaceBold);
    SIZE valueSize = TextSize(value);
    int x = point.x;
    if (rightAligned) {
        // In a width of 600, a label of 60 and a value of 40 start at 500. If the left place
        // already ends at 520, the text starts at 525 instead and may run past the right edge.
        x = width - labelSize.cx - valueSize.cx;
        if (x < *penEnd) x = *penEnd + 5;
    }
    int end = x + labelSize.cx + valueSize.cx;
    if (!mMeasuring && ReallyPrintThisPage()) {
        MoveToEx(gDC, x, point.y, nullptr);
        BannerFont(0);
        TQDrawText(label.c_str(), static_cast<long>(label.size()));
        BannerFont(kTextFaceBold);
        TQDrawText(value.c_str(), static_cast<long>(value.size()));
        end = TQGetPen().x;
    }
    *penEnd = end;
    return std::max(labelSize.cy, valueSize.cy);
}

// Sets four places in two rows and returns their total height. The second baseline lies lower by
// the first row's height, so an empty first row takes no space and the second moves up into it.
int CPrint::PrintBannerInfo(const tBannerInfo& banner) {
    BannerFont(0);
    TQFontInfo info{};
    TQGetFontInfo(&info);
    int width = mFreeArea.right - mFreeArea.left;
    int baseline = info.ascent + info.leading;
    int rows[2] = {0, 0};
    for (int row = 0; row < 2; ++row) {
        int penEnd = -1;
        int y = row == 0 ? baseline : baseline + rows[0];
        int left = PrintBannerType(banner.type[row * 2], TQPoint{0, y}, &penEnd, false, width);
        int right = PrintBannerType(banner.type[row * 2 + 1], TQPoint{width, y}, &penEnd, true, width);
        rows[row] = std::max(left, right);
    }
    return rows[0] + rows[1];
}

// Returns the same height whether or not it draws, so the counting pass breaks pages where
// printing will. A banner of 24 puts the rule at 27 and the panes' text from 30.
int CPrint::PrintHeader() {
    int h = PrintBannerInfo(mHeader);
    if (!mMeasuring && ReallyPrintThisPage()) {
        MoveToEx(gDC, 0, h + 3, nullptr);
        TQLineTo(mFreeArea.right - mFreeArea.left, h + 3);
    }
    return h + 6;
}

int CPrint::PrintFooter() {
    // The free area is given up to the footer, so this belongs at the end of a page; the next
    // PreparePage restores it.
    mFreeArea = mFooterArea;
    MakePrinterCoordSystem(&mFreeArea, TQPoint{0, 0});
    if (ReallyPrintThisPage()) {
        MoveToEx(gDC, 0, 0, nullptr);
        TQLineTo(mFreeArea.right - mFreeArea.left, 0);
    }
    return PrintBannerInfo(mFooter) + 3;
}

int CPrint::CalcHeaderHeight() {
    if (mHeader.Empty() || !gDC) return 0;
    // Stops the banner code from drawing while it goes through the same layout, so the measured
    // height matches the printed one.
    mMeasuring = true;
    int h = PrintBannerInfo(mHeader);
    mMeasuring = false;
    // The same figure PrintHeader takes from the page: the banner, the rule below
    // it and the space after the rule.
    return h + 6;
}

int CPrint::CalcFooterHeight() {
    if (mFooter.Empty() || !gDC) return 0;
    mMeasuring = true;
    int h = PrintBannerInfo(mFooter);
    mMeasuring = false;
    return h + 3;
}

// Works out the panes' area ahead of printing. The view and free area of this object are put back
// afterwards, and a false return leaves the caller's rectangle untouched.
bool CPrint::GetPrintableArea(RECT* r, CView* view, bool quiet) {
    if (!view || !r) return false;
    const tViewHandle savedView = mView;
    RECT savedArea = mFreeArea;
    bool ok = PrintingSetup(view, quiet);
    if (ok) {
        GetPageRect(r, true);
        // Called before measuring, so banners set by the view at this point are counted in the
        // heights.
        view->PrePrintActions(this);
        HDC saved = gDC;
        // Banner heights depend on the printer's mapping and fonts, so gDC is lent the printer
        // context while they are measured.
        gDC = pd.hDC;
        PreparePage();
        r->top += CalcHeaderHeight();
        r->bottom -= CalcFooterHeight();
        gDC = saved;
        view->PostPrintActions(this);
    }
    mView = savedView;
    mFreeArea = savedArea;
    return ok;
}

bool CPrint::GetPixelsPerInch(long* x, long* y) const {
    if (!pd.hDC || !gDC) return false;
    *x = GetDeviceCaps(gDC, LOGPIXELSX);
    *y = GetDeviceCaps(gDC, LOGPIXELSY);
    return true;
}

// Gives page units per unit of length. With 632 units over 4800 pixels at 600 per inch, an inch
// gives 632 * 600 / 4800 = 79, and a millimetre that figure over 25.4, about 3.11. The inch result
// is a whole number through integer division.
bool CPrint::GetPageRectPixelsPerUnit(int unit, double* x, double* y) const {
    RECT page;
    long px = 0, py = 0;
    if (!GetPageRect(&page, false) || !GetPixelsPerInch(&px, &py)) return false;
    double hx = GetDeviceCaps(pd.hDC, HORZRES), vy = GetDeviceCaps(pd.hDC, VERTRES);
    if (hx <= 0 || vy <= 0) return false;
    if (unit == kUnitInch) {
        *x = static_cast<double>((page.right * px) / static_cast<long>(hx));
        *y = static_cast<double>((page.bottom * py) / static_cast<long>(vy));
    } else if (unit == kUnitMillimetre || unit == kUnitCentimetre) {
        double per = unit == kUnitMillimetre ? 25.4 : 2.54;
        *x = page.right * px / (hx * per);
        *y = page.bottom * py / (vy * per);
    } else {
        return false;
    }
    return true;
}

// Gives the unprintable strip at the left and top in page units: an offset of 150 pixels at 600
// per inch is 150 * 79 / 600 = 19.75, cut to 19.
bool CPrint::GetPrintBorders(long* x, long* y) const {
    double fx = 0, fy = 0;
    long px = 0, py = 0;
    if (!GetPageRectPixelsPerUnit(kUnitInch, &fx, &fy) || !GetPixelsPerInch(&px, &py) || !px || !py) return false;
    *x = static_cast<long>(GetDeviceCaps(pd.hDC, PHYSICALOFFSETX) * fx / px);
    *y = static_cast<long>(GetDeviceCaps(pd.hDC, PHYSICALOFFSETY) * fy / py);
    return true;
}

// Returns the previous orientation on success and failure alike. mOrientation changes only once
// the driver has accepted the new setting.
tPrintOrientation CPrint::SetOrientation(tPrintOrientation orientation) {
    tPrintOrientation before = mOrientation;
    if (!pd.hDevMode) return before;
    auto* dm = static_cast<DEVMODEA*>(GlobalLock(pd.hDevMode));
    if (!dm) return before;
    if (dm->dmFields & DM_ORIENTATION) {
        dm->dmOrientation = orientation == 1 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        std::string device;
        if (auto* dn = static_cast<DEVNAMES*>(GlobalLock(pd.hDevNames))) {
            // wDeviceOffset counts characters from the start of the structure, which are bytes in
            // the ANSI form.
            device = reinterpret_cast<const char*>(dn) + dn->wDeviceOffset;
            GlobalUnlock(pd.hDevNames);
        }
        HPRINTER printer = nullptr;
        if (!device.empty() && OpenPrinterA(device.c_str(), &printer, nullptr)) {
            // Without a prompt flag no dialog appears: the driver merges the changed settings and
            // writes the result back to the same buffer.
            if (DocumentPropertiesA(nullptr, printer, device.c_str(), dm, dm, DM_IN_BUFFER | DM_OUT_BUFFER) > 0)
                mOrientation = orientation;
            ClosePrinter(printer);
        }
    }
    GlobalUnlock(pd.hDevMode);
    return before;
}

void CPrint::PrinterSetup() {
    if (pd.lStructSize) {
        if (pd.hDC) {
            // The held context belongs to the old choice. Dropping it makes the next job open one
            // for the printer chosen here.
            if (gDC == pd.hDC) gDC = nullptr;
            DeleteDC(pd.hDC);
            pd.hDC = nullptr;
        }
    } else {
        pd = PRINTDLGA{};
        pd.lStructSize = sizeof(PRINTDLGA);
    }
    // The default-printer flag may remain from an earlier lookup and would keep the setup dialog
    // from showing.
    pd.Flags = (pd.Flags | PD_PRINTSETUP) & ~PD_RETURNDEFAULT;
    // A plain cancel reports no extended error, so the earlier choice survives it; a real error
    // clears the choice.
    if (!PrintDlgA(&pd) && CommDlgExtendedError()) {
        ClearChoice(pd);
        pd.lStructSize = sizeof(PRINTDLGA);
    }
    pd.hwndOwner = nullptr;
    pd.Flags &= ~PD_PRINTSETUP;
}
