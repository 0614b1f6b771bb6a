// The item callbacks behind the commands that act on the selected rows of a
// list: delete, undelete, mark read or unread, approve, subscribe and give an
// alias, permissions, send and unsend, forward, reply, properties, history,
// next and previous in thread, and the count of a selection. Each sends one
// request per row (or opens one object per row) and answers the result word
// of CMLItemCallBack.
#pragma once

#include <cstdint>

#include "client/mlitem.h"
#include "folders/itemcallback.h"
#include "foundation/tqtypes.h"

class CQVObject;
union tReqData;

namespace folders {

// Row status bits the commands read.
enum : uint16_t {
    kRowAwaitingApproval = 0x0002,
    kRowLocked = 0x0004,
    kRowOutgoing = 0x0008,
    kRowDeleted = 0x0010,
    kRowURL = 0x0200,
    kRowPartialUpload = 0x0400,
};

// Request codes and attributes the item commands send.
enum : int {
    kReqSetAttr = 9,
    kReqGetInfo = 19,
    kReqForwardItem = 24,
    kReqReplyItem = 25,
    kReqSendItem = 26,
    kReqSubscribe = 29,
    kReqAccessList = 55,
    kReqHistory = 57,
    kReqShowDeleted = 66,
    kAttrUnread = 15,
    kAttrApprove = 16,
    kAttrUndelete = 48,
};

inline constexpr int kAliasMax = 15;
inline constexpr int kServerMailboxPermissions = 6130;
inline constexpr int kObjTypeAccessList = 11;

// Whether the connection is logged in; reports 1010 itself when not.
bool LoggedInOrReport(CQVConnObject* conn);

class CDeleteItem : public CMLItemCallBack {
public:
    using CMLItemCallBack::CMLItemCallBack;
    int DoItemCB(tMLItem& item) override;
};

class CUndeleteItem : public CMLItemCallBack {
public:
    CUndeleteItem(CQVConnObject* conn, CQVObject* container) : CMLItemCallBack(conn), fContainer(container) {}
    int DoItemCB(tMLItem& item) override;

private:
    CQVObject* fContainer;
};

class CMakeUnreadItem : public CMLItemCallBack {
public:
    // unread: 1 marks the rows unread, 0 read.
    CMakeUnreadItem(CQVConnObject* conn, CQVObject* container, int32_t unread)
        : CMLItemCallBack(conn), fContainer(container), fUnread(unread) {}
    int DoItemCB(tMLItem& item) override;

private:
    CQVObject* fContainer;
    int32_t fUnread;
};

class CApproveItem : public CMLItemCallBack {
public:
    using CMLItemCallBack::CMLItemCallBack;
    int DoItemCB(tMLItem& item) override;
};

class CSubscribeItem : public CMLItemCallBack {
public:
    // alias: the user who gets an alias of the rows, or null to subscribe the
    // user himself; at most 15 characters are kept.
    CSubscribeItem(CQVConnObject* conn, ConstStringPtr alias);
    int DoItemCB(tMLItem& item) override;

private:
    unsigned char fAlias[kAliasMax + 1] = {0};
};

class CAccessControlItem : public CMLItemCallBack {
public:
    using CMLItemCallBack::CMLItemCallBack;
    int DoItemCB(tMLItem& item) override;
};

class CSendItem : public CMLItemCallBack {
public:
    CSendItem(CQVConnObject* conn, int32_t unsend) : CMLItemCallBack(conn), fUnsend(unsend) {}
    int DoItemCB(tMLItem& item) override;

private:
    int32_t fUnsend;
};

class CForwardItem : public CEnclosingPaneItem {
public:
    using CEnclosingPaneItem::CEnclosingPaneItem;
    int DoItemCB(tMLItem& item) override;
};

class CReplyItem : public CEnclosingPaneItem {
public:
    // mode: 0 as the preferences say, 1 all, 2 the sender, 3 the
    // conferences, 5 the thread's first author.
    CReplyItem(CQVConnObject* conn, void* targetView, int32_t mode) : CEnclosingPaneItem(conn, targetView), fMode(mode) {}
    int DoItemCB(tMLItem& item) override;

private:
    int32_t fMode;
};

class CGetInfoItem : public CEnclosingPaneItem {
public:
    using CEnclosingPaneItem::CEnclosingPaneItem;
    int DoItemCB(tMLItem& item) override;
};

class CHistoryItem : public CMLItemCallBack {
public:
    using CMLItemCallBack::CMLItemCallBack;
    int DoItemCB(tMLItem& item) override;
};

class COpenThreadItem : public CEnclosingPaneItem {
public:
    COpenThreadItem(CQVConnObject* conn, void* targetView, int32_t previous, void* sourceView)
        : CEnclosingPaneItem(conn, targetView), fPrevious(previous), fSourceView(sourceView) {}
    int DoItemCB(tMLItem& item) override;

private:
    int32_t fPrevious;
    void* fSourceView;
};

// Opens the conference's information in a window of its own (request 52,
// titled "Conference Info for " and the name).
class CConfInfoItem : public CMLItemCallBack {
public:
    using CMLItemCallBack::CMLItemCallBack;
    int DoItemCB(tMLItem& item) override;
};

// Prints each row: the row opens, its data come in, its window's pane
// prints, and the object closes again.
class CPrintItem : public CMLItemCallBack {
public:
    CPrintItem(CQVConnObject* conn, CQVObject* container) : CMLItemCallBack(conn), fContainer(container) {}
    int DoItemCB(tMLItem& item) override;

private:
    CQVObject* fContainer;
    bool fAsked = false;
};

class CSummaryItem : public CMLItemCallBack {
public:
    CSummaryItem(CQVConnObject* conn, tMLSummary* summary, int32_t selected)
        : CMLItemCallBack(conn), fSummary(summary), fSelected(selected) {}
    int DoItemCB(tMLItem& item) override;

private:
    tMLSummary* fSummary;
    int32_t fSelected;
};

// Runs the callback once on the folder's own entry (its object id, sub id -1)
// after waiting for a free send buffer: the callback's result word.
int ForMe(CQVObject* folder, CMLItemCallBack* callback);

}  // namespace folders
