/*
 * Gathers what several list rows show into one document window. NewSummaryWindow builds the
 * window; CSummarizeItem then takes a row at a time, finds or opens its object, waits for it to
 * fill and hands its view to SummarizeQVObject, which appends to the text pane. The window is also
 * the output stream for views without a styled body, so both routes end in the same pane. The stop
 * command only sets a flag that DoItemCB reads after a row. SummaryFinished belongs after the last
 * row, as it ends the filling state and moves the selection to the start.
 */
#include "folders/summarize.h"

#include <algorithm>

#include "client/conn_codes.h"
#include "client/clientconn.h"
#include "client/clientobject.h"
#include "client/connobject.h"
#include "client/openrequest.h"
#include "client/viewdirector.h"
#include "document/docparcel.h"
#include "document/doctypes.h"
#include "editor/doceditor.h"
#include "editor/doceditpane.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "framework/graphics/drawing.h"
#include "foundation/sysservices.h"
#include "framework/graphics/print.h"
#include "framework/windows/app.h"
#include "framework/windows/prefs.h"
#include "framework/windows/undo.h"
#include "platform/eventloop.h"
#include "platform/winuser.h"
#include "task/timers.h"

namespace folders {

namespace {

constexpr uint16_t kWindowKind = 377;
constexpr int kPlacementKey = 31999;
constexpr long kToolbarID = 671;
constexpr long kStatusBarID = 758;
constexpr int16_t kStrings = 164;
constexpr int16_t kStringTitle = 1;
constexpr int16_t kStringComplete = 2;
constexpr int kTypeFile = 6;
constexpr int16_t kPrefHeader = 4500;
constexpr int16_t kPrefFooter = 4504;
constexpr long kCmdNew = 2;
constexpr long kSummarizeCmdNewMessage = 168;
constexpr long kCmdDesktop = 196;

}  // namespace

CSummarizeWindow::CSummarizeWindow(CQVConnObject* conn) : fConn(conn) {}

CSummarizeWindow::~CSummarizeWindow() = default;

// The connection can go away while the window stays open, so it is checked at each call and
// callers must be ready for null.
CQVConnObject* CSummarizeWindow::GetConnection() const { return CQVConnObject::IsValidConObj(fConn) ? fConn : nullptr; }

// Returns at the first failure and leaves the partly built window to the caller; NewSummaryWindow
// disposes of it.
int CSummarizeWindow::ISummarizeWindow(ConstStringPtr title, int32_t itemCount) {
    if (int e = ITBWind(kWindowKind, nullptr, gApp, kPlacementKey, kToolbarID, kStatusBarID, 0)) return e;
    fTotal = itemCount;
    unsigned char full[256] = {0};
    if (!TQGetIndString(full, kStrings, kStringTitle)) CtoPstrcpy(full, "Summary of ");
    // Byte 0 of these strings is the length, so 255 bytes of text is the limit. After the built-in
    // "Summary of " (11 bytes) there is room for 244, and a title of 250 bytes loses its last 6.
    const int room = 255 - full[0];
    const int n = title ? std::min<int>(title[0], room) : 0;
    for (int i = 0; i < n; ++i) full[1 + full[0] + i] = title[1 + i];
    // The length is raised only after the loop, because the loop uses the old length as the base
    // of each index.
    full[0] = static_cast<unsigned char>(full[0] + n);
    SetTitle(full);

    RECT usable{};
    GetUseableRect(&usable);
    auto* pane = new CDocEditPane;
    if (!pane) return kErrSummaryNoTextPane;
    if (int e = pane->IDocEditPane(0, &usable, this, this)) {
        // fText is not set yet, so after this failure it stays null and Write reports an error
        // instead of using a deleted pane.
        delete pane;
        return e;
    }
    pane->SetSizing(kSizeStretch, kSizeStretch);
    fText = pane;
    SetCurrentSubView(pane);
    WindowCreated();
    Show();
    SetFillEnable(1);
    return 0;
}

// Appends at the end of the text, wherever the selection is. Empty text succeeds even without a
// pane. InsertStyledText answers nonzero for success, while this stream answers 0, hence the
// reversed result.
int CSummarizeWindow::Write(const unsigned char* text, long length) {
    if (length <= 0) return 0;
    if (!fText) return kErrSummaryWrite;
    const TQTextStyle plain{};
    const int32_t end = static_cast<int32_t>(fText->HowMuchData());
    return fText->InsertStyledText(end, reinterpret_cast<const char*>(text), static_cast<int32_t>(length), &plain, 0)
               ? 0
               : kErrSummaryWrite;
}

int CSummarizeWindow::WriteNewLine() {
    static const unsigned char kReturn[1] = {13};
    return Write(kReturn, 1);
}

int CSummarizeWindow::WriteNewPage() {
    if (!fText) return kErrSummaryWrite;
    return fText->InsertBodyObject(kClassBodyRule, static_cast<int32_t>(fText->HowMuchData()), 0) ? 0
                                                                                                   : kErrSummaryWrite;
}

// Without a view or a text pane nothing is written or counted. A null object costs only the
// fallback title.
void CSummarizeWindow::SummarizeQVObject(CQVObject* object, CView* view) {
    if (!view || !fText) return;
    unsigned char title[256] = {0};
    view->GetTitle(title);
    if (!title[0] && object) {
        ConstStringPtr name = object->GetOwnItem().GetObjName();
        if (name) pstrcpy(title, name);
    }
    SetStatusContext(title);
    // The gauge is set before the count goes up, so it shows the items already finished: the third
    // of 4 items gives 2 * 100 / 4 = 50. A total of 0 must not reach the division.
    SetStatusGauge(fTotal > 0 ? TQMulDiv(fDone, 100, fTotal) : 0);
    ++fDone;
    CView* skipA = nullptr;
    CView* skipB = nullptr;
    // The bars are children of the window like its fields, but they are not part of the item's
    // content. For other views both pointers stay null and match no child.
    if (auto* bars = dynamic_cast<CTBWind*>(view)) {
        skipA = reinterpret_cast<CView*>(bars->GetToolbar());
        skipB = reinterpret_cast<CView*>(bars->GetStatusBar());
    }
    for (CView* child = view->GetFirstSubView(); child; child = child->GetNextSibling()) {
        if (child == skipA || child == skipB) continue;
        // A body is an editing pane, on its own or inside the editor that
        // holds it with its edit bar and ruler.
        auto* body = dynamic_cast<CDocEditPane*>(child);
        if (!body)
            if (auto* editor = dynamic_cast<CDocEditor*>(child)) body = editor->GetEditPane();
        if (!body && !child->IsSavedAsText()) continue;
        // g3DLook is global. It must be put back before the next child, so a return or continue
        // added between here and the restore would leave it at 0 for the rest of the program.
        const int look = g3DLook;
        g3DLook = 0;
        if (body) {
            // A body keeps its styles: it goes over as a document parcel.
            CDocParcel parcel;
            if (body->CopyToParcel(0, static_cast<int32_t>(body->HowMuchData()), &parcel, kContentRunsOnly)) {
                // An empty selection at the end makes the paste an append, even if the user has
                // clicked elsewhere in the summary meanwhile.
                fText->SetSelection(fText->HowMuchData(), fText->HowMuchData());
                fText->PasteDocParcel(&parcel, kActionNone, nullptr, 0, 0);
            }
        } else {
            // The view writes back through this window's own Write, so its text also lands at the
            // end.
            child->SaveToStream(this);
        }
        WriteNewLine();
        g3DLook = look;
    }
    WriteNewPage();
    fText->ReCalc();
    fText->Inval();
}

// Clearing fFilling makes UpdateMenus stop enabling the stop command, and SetFillEnable(0) undoes
// the call made in ISummarizeWindow. fStop keeps its value, so StopRequested still tells whether
// the user broke off.
void CSummarizeWindow::SummaryFinished() {
    if (fText) {
        fText->ReCalc();
        fText->SetSelection(0, 0);
        fText->AdjustBounds();
        fText->Inval();
    }
    fFilling = 0;
    SetFillEnable(0);
    SetStatusGauge(0);
    unsigned char done[256] = {0};
    if (!TQGetIndString(done, kStrings, kStringComplete)) CtoPstrcpy(done, "Summarize Complete.");
    SetStatusContext(done);
}

// When no preferences are found both banners are left as the caller passed them, so they should
// arrive initialised.
void CSummarizeWindow::GetHeaderFooterInfo(tBannerInfo* header, tBannerInfo* footer) {
    CGlobalPrefs* prefs = GetPrintingPrefs();
    if (!prefs)
        if (auto* conn = dynamic_cast<CQVClientConnObj*>(GetConnection())) prefs = conn->GetConnPrefs();
    if (!prefs) return;
    *header = tBannerInfo{};
    *footer = tBannerInfo{};
    // Each banner has four consecutive keys: for i = 2 the header is read from 4502 and the footer
    // from 4506. A key that is not found leaves the default.
    for (int i = 0; i < 4; ++i) {
        int32_t v = 0;
        if (prefs->GetLong(static_cast<int16_t>(kPrefHeader + i), 0, &v)) header->type[i] = v;
        v = 0;
        if (prefs->GetLong(static_cast<int16_t>(kPrefFooter + i), 0, &v)) footer->type[i] = v;
    }
}

void CSummarizeWindow::PrePrintActions(CPrint* job) {
    tBannerInfo header, footer;
    GetHeaderFooterInfo(&header, &footer);
    if (job) job->SetBannerInfo(&header, &footer);
    CTBWind::PrePrintActions(job);
}

long CSummarizeWindow::DoCommand(long cmd) {
    CQVConnObject* conn = GetConnection();
    switch (cmd) {
        case kCmdNew:
        case kSummarizeCmdNewMessage:
            // A null connection makes the cast give null, so the session state is only read from a
            // live one. The command counts as handled even when nothing could be done.
            if (auto* client = dynamic_cast<CQVClientConnObj*>(conn); client && conn->GetSessionState() == kStateLoggedIn)
                client->DoCommand(kSummarizeCmdNewMessage);
            return 1;
        case kCmdDesktop:
            if (auto* client = dynamic_cast<CQVClientConnObj*>(conn)) client->OpenByObjType(0);
            return 1;
        case kCmdStopSummary:
            fStop = 1;
            return 1;
        default:
            return CTBWind::DoCommand(cmd);
    }
}

void CSummarizeWindow::UpdateMenus() {
    CTBWind::UpdateMenus();
    if (fFilling && gMenuBar) gMenuBar->EnableCmd(static_cast<int32_t>(kCmdStopSummary));
}

CSummarizeWindow* NewSummaryWindow(ConstStringPtr title, int32_t itemCount, CQVConnObject* conn) {
    auto* window = new CSummarizeWindow(conn);
    if (!window) return nullptr;
    if (window->ISummarizeWindow(title, itemCount) != 0) {
        window->Dispose();
        return nullptr;
    }
    return window;
}

void SummaryFinished(CSummarizeWindow* window) {
    if (window) window->SummaryFinished();
}

// The result steers the walk: files are passed over, while a lost connection, a missing window or
// a row that cannot be opened ends it. A row that opens but does not fill in time is left out and
// the walk goes on.
int CSummarizeItem::DoItemCB(tMLItem& item) {
    if (item.fEntry.objType == kTypeFile) return kCBGoOn | kCBDone;
    CQVConnObject* conn = GetClientConnObj();
    if (!CQVConnObject::IsValidConObj(conn) || !fWindow) return kCBStop;
    // The count is lowered only for the work on this row. The code below has no early return, so
    // the restore at the end is reached.
    const int32_t loops = conn->GetPollLoopCount();
    conn->SetPollLoopCount(1);

    // A row already open in a window of its own is copied from that window,
    // which stays open.
    CQVServObject* open = item.fOpenID > 0 ? conn->ObjIDToCQVServObject(item.fOpenID) : nullptr;
    CQVObject* already = CQVObject::IsClientObject(open) ? static_cast<CQVObject*>(open) : nullptr;
    CQVServObject* opened = already;
    void* director = nullptr;
    if (!already) {
        auto* request = new CQVOpenSendReply(conn);
        // The open waits for its answer inside the call; the yield keeps the connection polled and
        // events moving during that time.
        request->SetWaitYield([conn](CQVSendReply*) { PollAndPump(conn); });
        OpenTheItem(item, conn, nullptr, nullptr, nullptr, kOpenWait, &opened, 0, 0, nullptr, &director, request);
    }
    bool stop = opened == nullptr;
    if (opened && CQVObject::IsClientObject(opened)) {
        auto* object = static_cast<CQVObject*>(opened);
        // An object that was already open is asked for its own director. A new one gets it from
        // the open call, with the object itself as the fallback.
        auto* objectDirector = already ? dynamic_cast<CViewDirector*>(object) : static_cast<CViewDirector*>(director);
        if (!objectDirector) objectDirector = dynamic_cast<CViewDirector*>(object);
        CView* view = objectDirector ? objectDirector->GetDirectedView() : nullptr;
        // The item's own window is only the means of the copy: it stays out
        // of sight.
        if (!already && view) view->Hide();
        const bool filled = already || WaitUntilFilled(conn, object, kSummaryFillTicks);
        // Events run during the wait and may dispose of the object, so it is checked again before
        // the copy, and once more before it is closed.
        if (filled && LiveObject(conn, object)) fWindow->SummarizeQVObject(object, view);
        if (!already && LiveObject(conn, object)) {
            object->FlushToServer(1);
            object->SafeDisposeMe();
        }
        if (already) fWindow->Select();
    }
    if (fWindow->StopRequested() || TQAbortInQueue()) stop = true;
    // The connection may have gone during the waits, so it is checked before the old count is put
    // back.
    if (CQVConnObject::IsValidConObj(conn)) conn->SetPollLoopCount(loops);
    return stop ? kCBStop : (kCBGoOn | kCBDone);
}

}  // namespace folders
