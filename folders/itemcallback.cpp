/*
 * Hands single rows of a list to a callback, opens rows by their status and type, and waits for
 * opened objects to fill. ForOneItem fetches the row, calls DoItemCB and turns the result word
 * into a count, a broadcast and a go-on answer. COpenItem leads to OpenTheItem, which sends URL
 * rows to their own request, files and texts to DownloadOrView, and other rows to an open request.
 * An fOpenID of -1 marks a row as opening along the way. Waiting runs window messages, which may
 * destroy objects, so LiveObject must be asked before a pointer is used again.
 */
#include "folders/itemcallback.h"

#include <cctype>
#include <cstring>

#include "client/clientobject.h"
#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/listenerlist.h"
#include "client/mldatasource.h"
#include "client/openrequest.h"
#include "client/openurl.h"
#include "client/transferhooks.h"
#include "platform/eventloop.h"
#include "platform/winuser.h"
#include "task/timers.h"

namespace folders {

int gDoingADrag = 0;
void* gpReUseView = nullptr;

namespace {

constexpr uint32_t kContainerMayApprove = 0x80;
constexpr int kTypeText = 5;
constexpr int kTypeFile = 6;

unsigned char gEmpty[1] = {0};

// The type is tested before the cast, so the answer is null for no connection, an unknown id or an
// object of another kind.
CQVObject* ContainerOf(CQVConnObject* conn, int16_t id) {
    CQVServObject* obj = conn ? conn->ObjIDToCQVServObject(id) : nullptr;
    return CQVObject::IsClientObject(obj) ? static_cast<CQVObject*>(obj) : nullptr;
}

}  // namespace

bool IsFolder(int t) { return (t >= 0 && t <= 2) || t == 7 || t == 10 || t == 19 || (t >= 24 && t <= 28); }

bool WillRun(const char* name, const char* suffix) {
    if (!name || !suffix) return false;
    const size_t n = std::strlen(name), s = std::strlen(suffix);
    if (s >= n) return false;
    // The two ends are lined up: for "run.EXE" and ".exe" n is 7 and s is 4, so indexes 3 to 6 are
    // compared. The casts are needed because tolower is undefined for most negative char values.
    for (size_t i = 0; i < s; ++i)
        if (std::tolower(static_cast<unsigned char>(name[n - s + i])) != std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    return true;
}

bool IsRunable(const char* name) {
    for (const char* suffix : {".exe", ".bat", ".com", ".scr"})
        if (WillRun(name, suffix)) return true;
    return false;
}

// A row that no longer exists answers 1, so the walk passes over it; a lost connection or a failed
// wait for the send buffer answers 0 and ends the walk.
int CMLItemCallBack::ForOneItem(CQVObject* list, long row) {
    if (!CQVConnObject::IsValidConObj(fConn)) return 0;
    if (fConn->WaitForZOVBuffer() != 0) return 0;
    // The row is looked up after the wait above, so no row pointer is held across it.
    CMessageListData* data = list ? list->GetListData() : nullptr;
    tMLItem* item = data ? data->GetMLItemPtr(static_cast<int32_t>(row)) : nullptr;
    if (!item) return 1;
    const int result = DoItemCB(*item);
    // Stop is the value 0, not a bit, so it needs its own comparison. It overwrites the count with
    // -1, whereas a result of 2, done without go on, also ends the walk but keeps the count.
    if (result == kCBStop) {
        fItemCount = -1;
        return 0;
    }
    if (result & kCBDone) ++fItemCount;
    if (!(result & kCBGoOn)) return 0;
    if (result & kCBChanged) {
        // The row may have gone while the callback waited.
        if (tMLItem* now = data->GetMLItemPtr(static_cast<int32_t>(row))) list->BroadcastItemHasChanged(now->fIndex, kItemChanged, now);
    }
    return 1;
}

int COpenItem::DoItemCB(tMLItem& item) {
    // Deleted rows, and below them rows whose container is not found, count as done without being
    // opened, so one of them does not end the walk.
    if (item.Status() & 0x10) return kCBDone | kCBGoOn;
    CQVObject* container = ContainerOf(fConn, item.fContainerID);
    if (!container) return kCBDone | kCBGoOn;
    return OpenTheItem(item, fConn, fTarget, container, fSourceWindow, kOpenNoWait, nullptr, 0, 0, fSourceView, nullptr,
                       nullptr);
}

int CViewFileItem::DoItemCB(tMLItem& item) {
    int prompt = 0, ask = 0;
    // The 0 that DownloadOrView gives when nothing started equals kCBStop, so a failure here ends
    // the whole walk.
    return DownloadOrView(item, fConn, 1, &prompt, &ask, fTarget, kTypeFile);
}

int DownloadOrView(tMLItem& item, CQVConnObject* conn, int options, int* prompt, int* ask, void* targetView,
                   uint16_t type) {
    // This error stands only when no transfer hook is installed. With a hook it restarts at 0, and
    // a hook that starts nothing and leaves it so ends without a message.
    int error = kErrNotYetAvailable;
    if (auto road = TransferHooks().downloadOrView) {
        error = 0;
        if (int started = road(item, conn, options, prompt, ask, &error, static_cast<CDirectedView*>(targetView), type))
            return started;
    }
    // Nothing will open: the row must not stay marked as opening.
    if (CQVObject* container = ContainerOf(conn, item.fContainerID); container && item.fOpenID == -1)
        container->SetItemStatus(item.fIndex, nullptr, 0, 0, 0);
    // Clears the mark on the item itself as well, which also covers a row whose container was not
    // found; a real object id is left alone.
    if (item.fOpenID == -1) item.fOpenID = 0;
    // -1: not logged in, which the connection has already said.
    if (conn && error != 0 && error != -1) conn->ReportAnError(0, error, gEmpty);
    return 0;
}

// Takes over the request: it is deleted here or, after a successful open without waiting, left to
// run, so the caller must not touch it again. An object comes back through opened only with
// kOpenWait.
int OpenTheItem(tMLItem& item, CQVConnObject* conn, void* targetView, CQVObject* container, void* sourceWindow,
                tOpenWaitMode wait, CQVServObject** opened, int parentFlag, int formID, void* sourceView,
                void** director, CQVOpenSendReply* request) {
    (void)sourceView;
    if (opened) *opened = nullptr;
    const uint32_t containerFlags = container ? container->GetObjFlags() : 0;
    auto discard = [&] {
        delete request;
        request = nullptr;
    };
    // Go on without done: the row is reported and skipped, and does not enter the count.
    if ((item.Status() & 0x2) && !(containerFlags & kContainerMayApprove)) {
        conn->ReportAnError(0, kErrAwaitingApproval, gEmpty);
        discard();
        return kCBGoOn;
    }
    // A row with a positive open id is let through without the login check.
    if (item.fOpenID <= 0 && !conn->CheckLogin()) {
        discard();
        return kCBStop;
    }
    if (item.Status() & 0x200) {
        new CQVOpenURL(conn, item.fContainerID, item.fIndex);
        discard();
        return kCBDone | kCBGoOn;
    }
    const int type = item.fEntry.objType;
    if (type == kTypeFile || type == kTypeText) {
        // The opening mark is set before the transfer is tried; DownloadOrView takes it off again
        // when nothing starts.
        if (container) container->SetItemStatus(item.fIndex, nullptr, -1, 0, 1);
        item.fOpenID = -1;
        discard();
        int prompt = 0, ask = 1;
        return DownloadOrView(item, conn, 1, &prompt, &ask, targetView, static_cast<uint16_t>(type));
    }
    // A drag skips only the call to the container; the item passed in is marked in either case.
    if (!gDoingADrag && container) container->SetItemStatus(item.fIndex, nullptr, -1, 0, 1);
    item.fOpenID = -1;
    if (!request) request = new CQVOpenSendReply(conn);
    // The reuse view wins over the caller's target and is not cleared here, so it holds for later
    // opens until whoever set it resets it.
    void* target = gpReUseView ? gpReUseView : targetView;
    request->IOpenSendReply(type, item.GetObjName(), target, nullptr, parentFlag, nullptr,
                            target ? kOpenIntoTarget : kOpenNewWindow, container ? container->GetPathServer() : 0);
    if (container) request->SetSourceWindow(sourceWindow);
    if (formID != 0) request->SetFormID(static_cast<int16_t>(formID));
    // The waiting branch still reads the request after the open and deletes it itself, so the
    // request must not dispose of itself first.
    if (wait == kOpenWait) request->ClearDispose();
    if (request->OpenMLItem(item, kReqObjOpen) != 0) {
        delete request;
        return kCBStop;
    }
    if (wait == kOpenNoWait) return kCBDone | kCBGoOn | kCBChanged;
    CQVServObject* obj = request->WaitForOpen(7200);
    // The result word is the same when the wait ends without an object; a null here is how the
    // caller tells.
    if (opened) *opened = obj;
    if (director) *director = request->GetOpenedDirector();
    delete request;
    return kCBDone | kCBGoOn | kCBChanged;
}

// Compares addresses without reading through the object, so it may be asked about a pointer whose
// object is already gone.
bool LiveObject(CQVConnObject* conn, CQVServObject* object) {
    if (!CQVConnObject::IsValidConObj(conn)) return false;
    bool found = false;
    conn->EnumCQVServObjects([&](CQVServObject* o) {
        if (o == object) found = true;
        return 0;
    });
    return found;
}

// One turn of waiting: the connection is read and the windows' messages go
// out, so that the other windows stay alive.
void PollAndPump(CQVConnObject* conn) {
    QvPollDescriptors(1);
    // Checked on each turn, because messages dispatched on an earlier one may have closed the
    // connection.
    if (CQVConnObject::IsValidConObj(conn)) conn->PollZOV();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // PM_REMOVE has taken the quit message out, so it is posted again for the outer loop.
        // Without the break this loop would fetch it straight back, over and over.
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Waits until the object has all its data: true when it came in time.
bool WaitUntilFilled(CQVConnObject* conn, CQVObject* object, uint32_t ticks) {
    // Reads the object directly, so the object must be alive on entry; in the loop, LiveObject
    // comes between each pump and the next reading.
    auto filled = [&] { return !object->IsFilling() && object->HasAllFieldData(); };
    TQTimer timer(ticks, 0);
    while (!filled() && !timer.IsExpired()) {
        PollAndPump(conn);
        if (!LiveObject(conn, object)) return false;
    }
    // Asked once more, so data that arrived on the last turn before the timer ran out still count.
    return filled();
}

}  // namespace folders
