/*
 * Carries one open from the request to the finished object. IOpenSendReply records what is wanted,
 * OpenMLItem sends the row, and HandleReply either reports the error or obtains the object, by
 * looking up one already open or through the openObjectReply hook. A new object is then given its
 * path and parent link, and its container may be closed. Two globals shape that last step: one
 * asks for the close, the other names a different object to close, and the reply handler takes the
 * latter as soon as it starts.
 */
#include "client/openrequest.h"

#include <cstring>

#include "client/connobject.h"
#include "client/hostorder.h"
#include "client/mldatasource.h"
#include "client/objrequests.h"
#include "foundation/debug_out.h"
#include "foundation/tqstrings.h"
#include "framework/exchange/dragdrop.h"
#include "framework/windows/commandhandler.h"
#include "platform/msgbox.h"

int32_t gCloseParentObjectOnOpen = 0;
int16_t gObjIDToCloseOnNextOpen = -1;

namespace {


enum : int32_t {
    kErrEndOfThread = 1062,
    kErrNoSuchObject = 1068,
    kErrReadOnlyEditing = 1084,
    kErrReadOnlyQuota = 1094,
};
enum : int { kReplyAlreadyOpen = 62, kReplyOpenSpecial = 63, kReplyOpenPath = 68 };
constexpr int kThreadFlag = 4;
constexpr int kNoCloseParentType = 6;

// Gives null for a missing connection as well as for an object that is not a client object, so
// callers have a single pointer to test.
CQVObject* ClientObject(CQVConnObject* conn, int16_t id) {
    CQVServObject* obj = conn ? conn->ObjIDToCQVServObject(id) : nullptr;
    return CQVObject::IsClientObject(obj) ? static_cast<CQVObject*>(obj) : nullptr;
}

}  // namespace

tOpenRequestHooks& OpenRequestHooks() {
    // Built on the first call, so hooks can be filled in during start-up whatever the order of
    // static initialization.
    static tOpenRequestHooks hooks;
    return hooks;
}

CQVOpenSendReply::CQVOpenSendReply(CQVConnObject* conn) : CQVSendReply(conn) { SetDispose(); }

CQVOpenSendReply::~CQVOpenSendReply() = default;

int CQVOpenSendReply::IOpenSendReply(int objectType, ConstStringPtr name, void* targetView, const char* url,
                                     int linkFlag, const char* extra, int32_t mode, int32_t serverNumber) {
    // An explicit mode wins. With mode 0, a target view means kOpenIntoTarget and no target means
    // kOpenNewWindow.
    fMode = mode != 0 ? mode : targetView ? kOpenIntoTarget : kOpenNewWindow;
    if (name)
        pstrncpy(fName, name, 255);
    else
        fName[0] = 0;
    fOpenData.containerID = -1;
    fItem.fEntry.objType = static_cast<uint8_t>(objectType);
    fTargetView = targetView;
    // Kept apart from the text, because a null URL and an empty one both leave fURL empty.
    fHasURL = url != nullptr;
    fURL = url ? url : "";
    fServerNumber = serverNumber;
    fExtra = extra ? extra : "";
    fLinkFlag = linkFlag;
    // The close-parent modifier (Shift) asks to close the container the open
    // came from, for a plain open into a new window.
    if (gEvent.shift && fMode != kOpenNoWindow && !targetView && objectType != kNoCloseParentType)
        gCloseParentObjectOnOpen = 1;
    return 1;
}

// With fThread set, requestCode is ignored and the special open goes out: container at 0, row at
// 2, the thread flag at 6, the rest zero. Otherwise the record holds just container and row.
int CQVOpenSendReply::OpenMLItem(const tMLItem& item, int requestCode) {
    fItem.CopyFrom(item);
    fOpenData.containerID = item.fContainerID;
    fOpenData.row = item.fIndex;
    tReqData record{};
    if (fThread) {
        uint8_t special[kObjOpenSpecialSize] = {};
        HostPut16(special, fOpenData.containerID);
        HostPut16(special + 2, fOpenData.row);
        HostPut16(special + 6, kThreadFlag);
        std::memcpy(record.bytes, special, sizeof special);
        return SendRequest(kReqObjOpenSpecial, &record, kReqObjOpen, 0);
    }
    HostPut16(record.bytes, fOpenData.containerID);
    HostPut16(record.bytes + 2, fOpenData.row);
    if (requestCode == kReqObjOpen) return SendRequest(kReqObjOpen, &record, kReplyAlreadyOpen, 0);
    return SendRequest(requestCode, &record, kReqObjOpen, kReplyAlreadyOpen);
}

// fOpened is set at the end of a successful HandleReply, so a wait that runs out or an open that
// fails answers null.
CQVServObject* CQVOpenSendReply::WaitForOpen(uint32_t ticks) {
    WaitForReply(ticks);
    return fOpened;
}

// Turns the list's convention round: GetMLItem answers 0 for success, this answers 1.
int CQVOpenSendReply::GetMLItemFromParent(CQVConnObject* conn, const tOpenData& openData, tMLItem* item) {
    CQVObject* parent = ClientObject(conn, openData.containerID);
    if (!parent || !parent->GetListData()) return 0;
    return parent->GetListData()->GetMLItem(openData.row, item) == 0 ? 1 : 0;
}

void CQVOpenSendReply::OpenObjectHook(CQVServObject* object) {
    if (fOpenData.sourceWindow && CQVObject::IsClientObject(object))
        static_cast<CQVObject*>(object)->SetSourceWindow(fOpenData.sourceWindow);
}

// Takes the status mark off the row, except during a drag, and drops the wish to close the
// container so that it cannot act on a later open.
void CQVOpenSendReply::EndFailed() {
    if (!gDoingADrag)
        if (CQVObject* parent = ClientObject(GetCQVConnObj(), fOpenData.containerID))
            parent->SetItemStatus(fOpenData.row, nullptr, 0, 0, 0);
    gCloseParentObjectOnOpen = 0;
}

void CQVOpenSendReply::HandleReply(int code, tReplyData* reply) {
    CQVConnObject* conn = GetCQVConnObj();
    const int16_t toClose = gObjIDToCloseOnNextOpen;
    // Used up at once, so that no way out of this method, errors included, leaves the id behind
    // for an unrelated open. CloseParent works from the copy.
    gObjIDToCloseOnNextOpen = -1;
    uint8_t* r = reply->bytes;
    const int16_t error = HostGet16(r);
    unsigned char empty[1] = {0};
    if (error == kErrEndOfThread) {
        // Past the thread's end nothing opens: the user is told so ("End of
        // thread."), as a beep alone goes unnoticed; the row keeps its mark.
        MessageBeep(0);
        if (conn) conn->ReportAnError(0, error, empty);
        return;
    }
    // These two errors are told to the user but do not stop the open: control goes on to the
    // switch and the object is still made.
    if (error == kErrReadOnlyEditing || error == kErrReadOnlyQuota) {
        if (conn) conn->ReportAnError(0, error, empty);
    } else if (error != 0) {
        if (error == kErrNotConnected && conn) conn->SetSessionState(kStateNone);
        // kErrNoSuchObject ends the open without a message and without the check for an only
        // object.
        if (error != kErrNoSuchObject && conn) {
            unsigned char text[256];
            // The user part is taken out of the URL before it appears in the message.
            CtoPstrncpy(text, URLWithoutUserInfo(fURL).c_str(), 255);
            conn->ReportAnError(0, error, fHasURL ? text : empty);
            if (auto check = OpenRequestHooks().checkOnlyObject) check(conn);
        }
        EndFailed();
        return;
    }
    CQVServObject* opened = nullptr;
    switch (code) {
        case kReplyAlreadyOpen: {
            CQVObject* obj = ClientObject(conn, HostGet16(r + 4));
            // An id that is not known here leaves opened null, and the open ends as a failure
            // below.
            if (!obj) break;
            // The object exists already, so it is handed the reply rather than made again.
            // CloseParent is not called on this path, so the container stays open even if its
            // closing was asked for.
            obj->RequestMatch(kReplyAlreadyOpen, reply, this);
            opened = obj;
            if (fHasURL) obj->SetFullPath(fURL, fServerNumber);
            OpenObjectHook(obj);
            break;
        }
        case kReplyOpenSpecial:
        case kReplyOpenPath:
        case kReqObjOpen: {
            tReplyData* record = reply;
            tReplyData shifted;
            if (code != kReqObjOpen) {
                // These replies bring their own container and row, which replace what was recorded
                // before. The source window becomes null, so OpenObjectHook then leaves the
                // object's window alone.
                fOpenData = {HostGet16(r + 4), HostGet16(r + 2), nullptr};
                GetMLItemFromParent(conn, fOpenData, &fItem);
                // The type in the reply overrides that of the row, which also covers a container
                // that has no such row.
                fItem.fEntry.objType = r[10];
                std::memset(shifted.bytes, 0, sizeof shifted.bytes);
                // Moves the open record from offset 8 to 0, so the hook reads one layout for the
                // three codes. The last 8 bytes stay zero from the memset.
                std::memcpy(shifted.bytes, r + 8, sizeof shifted.bytes - 8);
                record = &shifted;
            }
            if (auto make = OpenRequestHooks().openObjectReply) opened = make(conn, record, this);
            if (opened) {
                // Linking comes before closing, so the object is tied to its parent row while the
                // container is still open.
                Opened(opened);
                CloseParent(code, reply, toClose);
            }
            break;
        }
        default:
            TQprintf("CQVOpenSendReply reply not handled\n");
            break;
    }
    if (!opened) {
        EndFailed();
        return;
    }
    fOpened = opened;
    gCloseParentObjectOnOpen = 0;
}

// The open asked to close the container it came from: once the new object
// is made, the container (or the object named for it) closes on the server.
void CQVOpenSendReply::CloseParent(int code, const tReplyData* reply, int16_t toClose) {
    if (!gCloseParentObjectOnOpen) return;
    gCloseParentObjectOnOpen = 0;
    CQVConnObject* conn = GetCQVConnObj();
    // An id named beforehand goes first: with toClose 12, object 12 is closed. With -1, reply 63
    // supplies the id at its offset 4, and other replies use the recorded container.
    int16_t id = toClose != -1 ? toClose : code == kReplyOpenSpecial ? HostGet16(reply->bytes + 4) : fOpenData.containerID;
    // Nothing is sent for an object unknown to this connection or when no send buffer can be had.
    if (!ClientObject(conn, id) || conn->WaitForZOVBuffer() != 0) return;
    tReqData close = MakeCloseRequest(id, 0);
    conn->SendZOV(kReqClose, &close, false);
}

// An object opened by URL takes that URL as its path and gets no parent link. Otherwise its own
// path is set again, to store the server number with it, and it is linked to the row it came from.
void CQVOpenSendReply::Opened(CQVServObject* object) {
    if (!CQVObject::IsClientObject(object)) return;
    auto* obj = static_cast<CQVObject*>(object);
    if (fHasURL) {
        obj->SetFullPath(fURL, fServerNumber);
    } else {
        obj->SetFullPath(obj->GetFullPath(), fServerNumber);
        obj->LinkToParent(fOpenData, fLinkFlag);
    }
    OpenObjectHook(obj);
}
