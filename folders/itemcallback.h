// Commands over the rows of a list are carried out by item callbacks: a small
// object handed each chosen row in turn, answering by a result word whether to
// go on, whether the row counts as done and whether the row changed. This file
// holds the callback base, the walk of one row (ForOneItem), the open and
// view-file callbacks and the road by which a row is opened (OpenTheItem).
#pragma once

#include <cstdint>

#include "client/mlitem.h"

class CQVConnObject;
class CQVObject;
class CQVOpenSendReply;
class CQVServObject;

namespace folders {

// Result word of DoItemCB.
enum : int {
    kCBStop = 0,
    kCBGoOn = 0x1,
    kCBDone = 0x2,
    kCBChanged = 0x4,
};

// Wait modes of OpenTheItem.
enum tOpenWaitMode : int { kOpenWait = 0, kOpenNoWait = 1 };

// Status bits and errors of the open road.
inline constexpr int kErrAwaitingApproval = 4024;
inline constexpr int kErrNoMemoryOpen = 6001;
inline constexpr int kErrNotYetAvailable = 4097;

// Set while a drag is under way: opening does not touch the row's open state.
extern int gDoingADrag;
// A view the next open goes into instead of the given target.
extern void* gpReUseView;

class CMLItemCallBack {
public:
    explicit CMLItemCallBack(CQVConnObject* conn) : fConn(conn) {}
    virtual ~CMLItemCallBack() = default;
    CMLItemCallBack(const CMLItemCallBack&) = delete;
    CMLItemCallBack& operator=(const CMLItemCallBack&) = delete;

    virtual int DoItemCB(tMLItem& item) = 0;
    // Runs the callback on one row of the list object: 1 go on, 0 stop.
    int ForOneItem(CQVObject* list, long row);

    CQVConnObject* GetClientConnObj() const { return fConn; }
    int32_t GetItemCount() const { return fItemCount; }

protected:
    int32_t fItemCount = 0;
    CQVConnObject* fConn;
};

class CEnclosingPaneItem : public CMLItemCallBack {
public:
    CEnclosingPaneItem(CQVConnObject* conn, void* targetView) : CMLItemCallBack(conn), fTarget(targetView) {}

protected:
    void* fTarget;
};

class COpenItem : public CEnclosingPaneItem {
public:
    COpenItem(CQVConnObject* conn, void* targetView, void* sourceWindow, void* sourceView)
        : CEnclosingPaneItem(conn, targetView), fSourceWindow(sourceWindow), fSourceView(sourceView) {}
    int DoItemCB(tMLItem& item) override;

private:
    void* fSourceWindow;
    void* fSourceView;
};

class CViewFileItem : public CEnclosingPaneItem {
public:
    using CEnclosingPaneItem::CEnclosingPaneItem;
    int DoItemCB(tMLItem& item) override;
};

// Opens a row: a container, message or form in its window (request 7), a URL
// item through its own open, a file or text through the download road. The
// result word of the table above.
int OpenTheItem(tMLItem& item, CQVConnObject* conn, void* targetView, CQVObject* container, void* sourceWindow,
                tOpenWaitMode wait, CQVServObject** opened, int parentFlag, int formID, void* sourceView,
                void** director, CQVOpenSendReply* request);

// The download-or-view road of file and text rows, through the file
// transfers (TransferHooks): 3 when the transfer started, else 0, with the
// error shown and the row no longer marked as opening.
int DownloadOrView(tMLItem& item, CQVConnObject* conn, int options, int* prompt, int* ask, void* targetView,
                   uint16_t type);

// Whether the object is still one of the connection's.
bool LiveObject(CQVConnObject* conn, CQVServObject* object);
// One turn of waiting: the connection is read and the windows' messages go
// out, so that the other windows stay alive.
void PollAndPump(CQVConnObject* conn);
// Waits until the object has all its data: true when it came in time.
bool WaitUntilFilled(CQVConnObject* conn, CQVObject* object, uint32_t ticks);

bool IsFolder(int objType);
// Whether the name ends in ".exe", ".bat", ".com" or ".scr" (any case).
bool IsRunable(const char* name);
// Whether the suffix is shorter than the name and ends it (any case).
bool WillRun(const char* name, const char* suffix);

}  // namespace folders
