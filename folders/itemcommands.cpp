/*
 * Carries out list commands by turning each row into a request to the server, an open request or a
 * local change. ForOneItem or ForMe calls DoItemCB, which checks login and row status where the
 * command needs them, and the returned word decides whether the walk goes on. Short requests are
 * records of 16-bit words built by SendWords, while history, permissions and threads go through
 * CQVOpenSendReply. Some commands update the row or its container at once and do not wait for an
 * answer. Printing is the exception that waits: it opens the object, lets it fill, prints and
 * closes it.
 */
#include "folders/itemcommands.h"

#include <cstring>
#include <new>

#include "client/clientobject.h"
#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/objrequests.h"
#include "client/openrequest.h"
#include "client/urlrequests.h"
#include "client/clientconn.h"
#include "client/viewdirector.h"
#include "framework/windows/view.h"
#include "folders/printtemplate.h"
#include "folders/replyquote.h"
#include "platform/winuser.h"

namespace folders {

namespace {

constexpr int kGoOnDone = kCBGoOn | kCBDone;
constexpr int kTypeConference = 1;
constexpr int kTypeFolder = 2;
constexpr int kTypeMailbox = 24;
constexpr int kReplyOpenSpecialCode = 62;
constexpr int kSpecialOpenSize = 116;
constexpr int kThreadFlags = 0x40;
constexpr int kThreadBackwards = 0x20;
constexpr int kThreadWord = 0x20;

void Put16(tReqData* r, int at, int v) {
    const int16_t s = static_cast<int16_t>(v);
    // Copied bytewise, so the offset needs no alignment; only the low 16 bits of the value are
    // kept.
    std::memcpy(r->bytes + at, &s, 2);
}

// A record of 16-bit words in the client's own order; the link converts it.
int SendWords(CQVConnObject* conn, int code, std::initializer_list<int> words) {
    // Zeroed first, so words that are not given go out as 0. Word k lands at byte 2k: the four
    // words of an attribute change fill bytes 0 to 7.
    tReqData r{};
    int at = 0;
    for (int w : words) {
        Put16(&r, at, w);
        at += 2;
    }
    return conn->SendZOV(code, &r, false);
}

// An open request, or none with 6001 reported.
CQVOpenSendReply* NewOpenOrReport(CQVConnObject* conn) {
    // The nothrow form gives null instead of an exception, so the shortage can be reported and the
    // walk stopped by the caller.
    auto* open = new (std::nothrow) CQVOpenSendReply(conn);
    if (!open) {
        unsigned char empty[1] = {0};
        conn->ReportAnError(0, kErrNoMemoryOpen, empty);
    }
    return open;
}

}  // namespace

// A null connection answers false without any message, as there is nothing to report through.
bool LoggedInOrReport(CQVConnObject* conn) { return conn && conn->CheckLogin(); }

int ForMe(CQVObject* folder, CMLItemCallBack* callback) {
    if (!folder || !callback) return kCBStop;
    CQVConnObject* conn = callback->GetClientConnObj();
    if (!CQVConnObject::IsValidConObj(conn) || conn->WaitForZOVBuffer() != 0) return kCBStop;
    // The callback works on a copy, so a status it sets on the item is lost on return. The raw
    // result word goes back to the caller: unlike ForOneItem, nothing is counted and no change is
    // broadcast.
    tMLItem own;
    own.CopyFrom(folder->GetOwnItem());
    own.fContainerID = folder->GetObjID();
    own.fIndex = -1;
    return callback->DoItemCB(own);
}

int CDeleteItem::DoItemCB(tMLItem& item) {
    if (!LoggedInOrReport(fConn)) return kCBStop;
    // Locked rows and rows already deleted send nothing but count as done, so a mixed selection is
    // worked through to its end.
    if (item.Status() & (kRowLocked | kRowDeleted)) return kGoOnDone;
    tReqData r = MakeDeleteRequest(item.fContainerID, 1, static_cast<uint16_t>(item.fIndex));
    fConn->SendZOV(kReqDeletePart, &r, false);
    // An item open on this client goes with its windows.
    if (item.fOpenID != 0) {
        // A nonzero id may also be -1, a row still opening, so the lookup can come back empty.
        CQVServObject* open = fConn->ObjIDToCQVServObject(item.fOpenID);
        if (open) open->DeleteMe(nullptr);
    }
    return kGoOnDone;
}

int CUndeleteItem::DoItemCB(tMLItem& item) {
    if (!LoggedInOrReport(fConn)) return kCBStop;
    if (!(item.Status() & kRowDeleted)) return kGoOnDone;
    if (fContainer) fContainer->SetItemStatus(item.fIndex, nullptr, -3, 2, 0);
    // The container given at construction wins over the one in the row, so the request names the
    // same container whose status was just changed.
    const int16_t container = fContainer ? fContainer->GetObjID() : item.fContainerID;
    SendWords(fConn, kReqSetAttr, {container, kAttrUndelete, item.fIndex, 0});
    return kGoOnDone;
}

int CMakeUnreadItem::DoItemCB(tMLItem& item) {
    const bool unread = (item.Status() & kStatusUnread) != 0;
    // Nothing is sent for a row already in the wanted state or for an outgoing one. Both sides are
    // reduced to true or false first, so any nonzero fUnread means unread.
    if (unread == (fUnread != 0) || (item.Status() & kRowOutgoing)) return kGoOnDone;
    if (fContainer) fContainer->SetItemStatus(item.fIndex, nullptr, -3, fUnread ? 1 : 2, 0);
    // The row's own status follows at once, so a second run over the same row finds it done and
    // sends nothing.
    item.SetStatus(fUnread ? (item.Status() | kStatusUnread) : (item.Status() & ~kStatusUnread));
    if (fConn) SendWords(fConn, kReqSetAttr, {item.fContainerID, kAttrUnread, item.fIndex, fUnread ? 1 : 0});
    return kGoOnDone;
}

int CApproveItem::DoItemCB(tMLItem& item) {
    if (!LoggedInOrReport(fConn)) return kCBStop;
    // This is a toggle: a status of 0x0002 becomes 0 and sends 0, a status of 0 becomes 0x0002 and
    // sends 1. Running it twice restores the row, and the changed bit in the result makes
    // ForOneItem broadcast the new status.
    const uint16_t status = item.Status() ^ kRowAwaitingApproval;
    item.SetStatus(status);
    SendWords(fConn, kReqSetAttr, {item.fContainerID, kAttrApprove, item.fIndex, (status & kRowAwaitingApproval) ? 1 : 0});
    return kGoOnDone | kCBChanged;
}

CSubscribeItem::CSubscribeItem(CQVConnObject* conn, ConstStringPtr alias) : CMLItemCallBack(conn) {
    if (!alias) return;
    // The first byte is the length: a name of 20 characters is cut to 15 and its length byte
    // rewritten to match. A null alias leaves the length 0, which DoItemCB reads as none.
    const int n = alias[0] > kAliasMax ? kAliasMax : alias[0];
    fAlias[0] = static_cast<unsigned char>(n);
    std::memcpy(fAlias + 1, alias + 1, static_cast<size_t>(n));
}

int CSubscribeItem::DoItemCB(tMLItem& item) {
    if (!LoggedInOrReport(fConn)) return kCBStop;
    // Rows of other types are passed over without being counted.
    if (item.fEntry.objType != kTypeConference && item.fEntry.objType != kTypeFolder) return kCBGoOn;
    tReqData r{};
    Put16(&r, 0, item.fContainerID);
    Put16(&r, 2, item.fIndex);
    // The alias follows the two words with its length byte, so the longest record is 4 + 1 + 15 =
    // 20 bytes, the size sent below.
    if (fAlias[0]) std::memcpy(r.bytes + 4, fAlias, static_cast<size_t>(fAlias[0]) + 1);
    fConn->SendZOVPacked(kReqSubscribe, &r, 20, false);
    return kGoOnDone;
}

int CAccessControlItem::DoItemCB(tMLItem& item) {
    const int type = item.fEntry.objType;
    if (type == kTypeMailbox) {
        // A server older than the limit ends the walk at the first mailbox row, while a row of an
        // unsuited type is merely passed over.
        if (!fConn || fConn->GetServerVersion() < kServerMailboxPermissions) return kCBStop;
    } else if (type != kTypeConference) {
        return kCBGoOn;
    }
    if (!LoggedInOrReport(fConn)) return kCBStop;
    CQVOpenSendReply* open = NewOpenOrReport(fConn);
    if (!open) return kCBStop;
    open->IOpenSendReply(kObjTypeAccessList, item.GetObjName(), nullptr, nullptr, 0, nullptr, kOpenNewWindow, 0);
    open->SetItem(item);
    tReqData r{};
    Put16(&r, 0, item.fContainerID);
    Put16(&r, 2, item.fIndex);
    // A request that cannot go out is failed, reported and deleted by the queue.
    open->SendRequest(kReqAccessList, &r, kReqObjOpen, kReplyOpenSpecialCode);
    return kGoOnDone;
}

int CSendItem::DoItemCB(tMLItem& item) {
    // The last word tells the two commands apart: 1 takes the item back, 0 sends it. Without a
    // connection nothing goes out, yet the row counts as done.
    if (fConn) SendWords(fConn, kReqSendItem, {item.fContainerID, item.fIndex, fUnsend ? 1 : 0});
    return kGoOnDone;
}

int CForwardItem::DoItemCB(tMLItem& item) {
    if (fConn) SendWords(fConn, kReqForwardItem, {item.fContainerID, item.fIndex});
    return kGoOnDone;
}

int CReplyItem::DoItemCB(tMLItem& item) {
    if (!LoggedInOrReport(fConn)) return kCBStop;
    ReplyToMessage(fTarget, fConn, item.fContainerID, item.fIndex, static_cast<int16_t>(fMode), item.GetObjName());
    return kGoOnDone;
}

int CGetInfoItem::DoItemCB(tMLItem& item) {
    if (!LoggedInOrReport(fConn)) return kCBStop;
    if (item.Status() & kRowDeleted) return kGoOnDone;
    // A URL item's properties are a form of their own.
    if (item.Status() & kRowURL) {
        // When no form opener is installed the row is passed as done, and the ordinary properties
        // request is not sent in its place.
        if (const tURLInfoFormOpener open = URLInfoFormOpener()) open(fConn, item.fContainerID, item.fIndex);
        return kGoOnDone;
    }
    SendWords(fConn, kReqGetInfo, {item.fContainerID, item.fIndex});
    return kGoOnDone;
}

int CHistoryItem::DoItemCB(tMLItem& item) {
    if (!LoggedInOrReport(fConn)) return kCBStop;
    CQVOpenSendReply* open = NewOpenOrReport(fConn);
    if (!open) return kCBStop;
    ConstStringPtr name = item.GetSubject();
    // The window is titled with the subject, or with the object name when the subject's length
    // byte is 0.
    if (!name[0]) name = item.GetObjName();
    open->IOpenSendReply(-1, name, nullptr, nullptr, 0, nullptr, kOpenNewWindow, 0);
    open->OpenMLItem(item, kReqHistory);
    return kGoOnDone;
}

// Answers stop even after a successful open, so under ForOneItem the item count ends at -1 and
// says nothing about success.
int COpenThreadItem::DoItemCB(tMLItem& item) {
    const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    if (!LoggedInOrReport(fConn) || (item.Status() & kRowDeleted)) return kCBStop;
    auto* open = new (std::nothrow) CQVOpenSendReply(fConn);
    if (!open) return kCBStop;
    open->IOpenSendReply(-1, nullptr, fTarget, nullptr, 1, nullptr, kOpenNewWindow, 0);
    open->SetSourceWindow(fSourceView);
    open->SetThread(true);
    // Zeroed, since only the words at 0, 2, 6 and 8 are filled in and the rest of the 116 bytes go
    // out as 0.
    uint8_t record[kSpecialOpenSize] = {};
    auto put = [&](int at, int v) {
        const int16_t s = static_cast<int16_t>(v);
        std::memcpy(record + at, &s, 2);
    };
    put(0, item.fContainerID);
    put(2, item.fIndex);
    // The previous command and a held Control key each ask for backwards, giving 0x40 | 0x20 =
    // 0x60; both together do not cancel out.
    put(6, kThreadFlags | ((fPrevious || control) ? kThreadBackwards : 0));
    put(8, kThreadWord);
    open->SendObjOpenSpecial(record);
    // Only the first selected row is followed.
    return kCBStop;
}

int CSummaryItem::DoItemCB(tMLItem& item) {
    // Sends nothing: the rows add up in one summary that belongs to the caller and must outlive
    // the callback.
    if (fSummary) item.Summarize(fSummary, fSelected, 1);
    return kGoOnDone;
}

int CConfInfoItem::DoItemCB(tMLItem& item) {
    // The cast gives null for no connection as well as for one of another class, and either ends
    // the walk.
    auto* client = dynamic_cast<CQVClientConnObj*>(fConn);
    if (!client) return kCBStop;
    client->ShowResume(item.fContainerID, item.fIndex, item.GetObjName(), true, 0);
    return kGoOnDone;
}

int CPrintItem::DoItemCB(tMLItem& item) {
    CQVServObject* opened = nullptr;
    void* director = nullptr;
    OpenTheItem(item, fConn, nullptr, fContainer, nullptr, kOpenWait, &opened, 0, 0, nullptr, &director, nullptr);
    // The object, not the result word, decides. URL, file and text rows leave OpenTheItem without
    // one, so such a row ends the printing.
    if (!opened) return kCBStop;
    auto* object = dynamic_cast<CQVObject*>(opened);
    if (director && object && WaitUntilFilled(fConn, object, kPrintFillTicks)) {
        if (CView* pane = static_cast<CViewDirector*>(director)->GetDirectedView()) {
            // The print dialog comes up for the first row only.
            pane->Print(fAsked ? 0 : 1);
            // Set only after a pane has printed, so if the first row does not fill in time the
            // dialog still comes up for the next one.
            fAsked = true;
        }
    }
    // Filling and printing can run window messages that close the object, so it is looked up again
    // before it is disposed of.
    if (LiveObject(fConn, opened)) opened->SafeDisposeMe();
    return kGoOnDone;
}

}  // namespace folders
