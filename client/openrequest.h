// The request through which the client opens a server object: it remembers
// what is opened (the row, the name, the URL, the target view, the open mode),
// sends the open, and on the reply has the client connection make the object
// and its view, ties the object to its parent row and URL, and may close the
// container the open came from. It is made for one open and, unless its
// creator waits for it, deleted by the connection after its reply.
#pragma once

#include <cstdint>
#include <string>

#include "client/clientobject.h"
#include "client/mlitem.h"
#include "client/sendreply.h"

class CQVServObject;
class CQVOpenSendReply;

// tOpenSROpenMode
enum tOpenSROpenMode : int32_t {
    kOpenNewWindow = 1,
    kOpenIntoTarget = 2,
    kOpenNoWindow = 3,
};

// What the client connection does for an open: makes the object and its view
// from the open record (the reply, or the reply from offset 8 for replies 63
// and 68), and checks whether an object that failed to open was the
// connection's only one. Filled by the client connection.
struct tOpenRequestHooks {
    CQVServObject* (*openObjectReply)(CQVConnObject* conn, tReplyData* record, CQVOpenSendReply* request) = nullptr;
    void (*checkOnlyObject)(CQVConnObject* conn) = nullptr;
};
tOpenRequestHooks& OpenRequestHooks();

// Set when the open should close the container it came from.
extern int32_t gCloseParentObjectOnOpen;
// The object to close when the next open completes; -1 none.
extern int16_t gObjIDToCloseOnNextOpen;

class CQVOpenSendReply : public CQVSendReply {
public:
    explicit CQVOpenSendReply(CQVConnObject* conn);
    ~CQVOpenSendReply() override;

    void HandleReply(int code, tReplyData* reply) override;
    // Acts on the opened object: a known source window becomes the object's.
    virtual void OpenObjectHook(CQVServObject* object);

    int IOpenSendReply(int objectType, ConstStringPtr name, void* targetView, const char* url, int linkFlag,
                       const char* extra, int32_t mode, int32_t serverNumber);
    // Sends the open of the row: request 7 (or the special open of a thread).
    int OpenMLItem(const tMLItem& item, int requestCode);
    // Waits for the reply and answers the opened object, or none. The caller
    // clears the dispose flag first and deletes the request itself.
    CQVServObject* WaitForOpen(uint32_t ticks);
    // Copies the row of the open data's container into item: 1, or 0 when the
    // container has no such row.
    static int GetMLItemFromParent(CQVConnObject* conn, const tOpenData& openData, tMLItem* item);

    void* GetTargetView() const { return fTargetView; }
    void SetTargetView(void* view) { fTargetView = view; }
    CQVServObject* GetOpenedQVServObject() const { return fOpened; }
    const tMLItem& GetItem() const { return fItem; }
    // The row the open stands for, when it is not opened from a list.
    void SetItem(const tMLItem& item) { fItem.CopyFrom(item); }
    int32_t GetMode() const { return fMode; }
    // The name the object is opened by (length-prefixed).
    ConstStringPtr GetName() const { return fName; }
    const tOpenData& GetOpenData() const { return fOpenData; }
    void SetSourceWindow(void* window) { fOpenData.sourceWindow = window; }
    void SetThread(bool on) { fThread = on; }
    void* GetOpenedDirector() const { return fOpenedDirector; }
    void SetOpenedDirector(void* director) { fOpenedDirector = director; }
    // The form the object is to show in place of the one its open record
    // names (0: the record's).
    int16_t GetFormID() const { return fFormID; }
    void SetFormID(int16_t formID) { fFormID = formID; }

private:
    void EndFailed();
    void Opened(CQVServObject* object);
    void CloseParent(int code, const tReplyData* reply, int16_t toClose);

    int32_t fMode = kOpenNewWindow;
    tMLItem fItem;
    unsigned char fName[256] = {0};
    tOpenData fOpenData;
    std::string fURL;
    bool fHasURL = false;
    int32_t fServerNumber = 0;
    std::string fExtra;
    void* fOpenedDirector = nullptr;
    bool fThread = false;
    CQVServObject* fOpened = nullptr;
    void* fTargetView = nullptr;
    int fLinkFlag = 0;
    int16_t fFormID = 0;
};
