#include "folders/foldercommands.h"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <vector>

#include "client/clientconn.h"
#include "client/mldatasource.h"
#include "client/qvapp.h"
#include "client/clientobject.h"
#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/objparcel.h"
#include "client/objprio.h"
#include "client/protocol_shapes.h"
#include "client/transferhooks.h"
#include "folders/explorer.h"
#include "folders/itemcommands.h"
#include "folders/printlayoutform.h"
#include "folders/printtemplate.h"
#include "folders/replyquote.h"
#include "folders/summarize.h"
#include "foundation/dialogs.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "framework/exchange/clipboard.h"
#include "framework/graphics/print.h"
#include "framework/windows/toolbarwind.h"
#include "framework/windows/view.h"

namespace folders {

namespace {

constexpr int kFoldercommandsTypeDesktop = 0;
constexpr int kTypeConference = 1;
constexpr int kTypeFolder = 2;
constexpr int kTypeSearchResults = 19;
constexpr int kFoldercommandsTypeMailbox = 24;
constexpr int kTypeText = 5;
constexpr int kTypeFile = 6;
constexpr int kSubAddressBook = 7;
constexpr int kSubVoiceGreetings = 20;
constexpr int kToolbarWindClassID = 88;
constexpr int16_t kListStatusTexts = 608;
constexpr int16_t kListUnread = 151;
constexpr int kAliasAnswerMax = 23;
constexpr int kFoldercommandsButtonFirst = 1;
// Find opens the server's search form: object 9, a form (type 12).
constexpr int16_t kFindFormObject = 9;
constexpr int kTypeForm = 12;

void Enable(long command) { gMenuBar->EnableCmd(static_cast<int32_t>(command)); }

// The command's label becomes its variant `which` (";"-separated).
void Label(long command, int which) {
    unsigned char label[256];
    if (TQGetMenuString(label, 255, static_cast<int32_t>(command), static_cast<int16_t>(which), 0, 'w'))
        gMenuBar->SetMenuLabel(static_cast<int32_t>(command), label);
}

// Request 66: the folder sends its deleted items too.
void SendShowDeleted(CQVConnObject* conn, int16_t folderID) {
    tReqData r{};
    auto put16 = [&](int at, int16_t v) { std::memcpy(r.bytes + at, &v, 2); };
    put16(0, folderID);
    put16(2, 1);
    put16(8, 1);
    put16(14, 24);
    r.bytes[16] = 0x04;
    r.bytes[18] = 0x10;
    conn->SendZOV(kReqShowDeleted, &r, false);
}

// A tree download from the folder windows: count first, merge into existing
// folders, documents as text or RTF, files by request 22.
constexpr int32_t kTreeDownloadOptions = 459;
// Upload flags of "Import Files and Folders": text and RTF files become
// documents.
constexpr int32_t kImportAsDocuments = 0x1 | 0x2;
// A row's status bit: a file only partly uploaded.
constexpr uint16_t kStatusPartialUpload = 0x400;

// Gathers the selected rows.
class CCollectRows : public CMLItemCallBack {
public:
    using CMLItemCallBack::CMLItemCallBack;
    int DoItemCB(tMLItem& item) override {
        // The row lives in the folder's store with only its own size: it is
        // copied by that size, not as a whole item.
        rows.emplace_back();
        rows.back().CopyFrom(item);
        return 1;
    }
    std::vector<tMLItem> rows;
};

// Rows of a partially uploaded file: the upload goes on where the server
// left off, from the file the user picks under the row's name.
class CContinuePartialUploadItem : public CMLItemCallBack {
public:
    explicit CContinuePartialUploadItem(CQVConnObject* conn) : CMLItemCallBack(conn), fConn(conn) {}
    int DoItemCB(tMLItem& item) override {
        if (!(item.Status() & kStatusPartialUpload)) return 1;
        auto upload = TransferHooks().uploadFile;
        if (!upload || !LoggedIn(fConn)) return 3;
        unsigned char name[256] = {0};
        if (ConstStringPtr p = item.GetObjName()) std::memcpy(name, p, static_cast<size_t>(p[0]) + 1);
        ++continued;
        return upload(fConn, item.fContainerID, item.fIndex, name, 1) == 0 ? 3 : 0;
    }
    int continued = 0;

private:
    CQVConnObject* fConn;
};

}  // namespace

bool IsCalendarFolder(int sub) { return sub == 21 || sub == 22 || sub == 23 || sub == 28; }

bool CFLCommandHandler::OKtoOpenLots(tOKLots verb) {
    tMLSummary s{};
    Summary(&s);
    if (s.c[kSumSelected] < kLotsThreshold) return true;
    unsigned char verbText[256] = {0}, count[32];
    TQGetIndString(verbText, kListLotsVerbs, verb, 255);
    char number[16];
    std::snprintf(number, sizeof number, "%u", s.c[kSumSelected]);
    CtoPstrncpy(count, number, 31);
    return TQMessageBoxWithParameters(kBoxOpenMany, verbText, count) == kFoldercommandsButtonFirst;
}

// ---------------------------------------------------------------------------
// The commands the handler carries out: one row each, read by the dispatch and
// by the menu state alike.

struct CFLCommandHandler::tRun {
    CFLCommandHandler* h;
    long command;
    CQVObject* folder;
    CQVConnObject* conn;
    int32_t row;  // the only selected row, else -1
    tMLSummary s;
    void* preview;
    long answer = 0;

    bool someLive() const { return s.c[kSumSelected] != s.c[kSumDeletedSelected]; }
    CView* view() const { return h->fView; }
    int32_t selection(CMLItemCallBack* cb, int flags) { return h->Selection(cb, flags); }
    // The callback runs over the selection; with nothing selected, on the
    // folder's own entry.
    void selectionElseFolder(CMLItemCallBack* cb) {
        answer = selection(cb, 0);
        if (answer == 0) {
            ForMe(folder, cb);
            answer = 1;
        }
    }
    // A command over the selection that asks first when many are selected.
    void asked(tOKLots verb, CMLItemCallBack* cb, int flags) {
        if (h->OKtoOpenLots(verb)) answer = selection(cb, flags);
    }
    void flipShowDeleted() { h->fShowDeleted = !h->fShowDeleted; }
    bool showingDeleted() const { return h->fShowDeleted != 0; }
    // Where a new object goes: the pointer in the pane, or the middle of the
    // pane when the pointer is outside it; 16 up and left of that.
    void position(int16_t out[2]) const {
        TQPoint pt{0, 0};
        RECT r{};
        if (CView* v = view()) {
            v->GetMousePos(&pt);
            v->GetInteriorRect(&r);
        }
        const bool inside = pt.x >= 0 && pt.y >= 0 && pt.x < r.right - r.left && pt.y < r.bottom - r.top;
        if (!inside) pt = TQPoint{static_cast<int32_t>((r.right - r.left) / 2), static_cast<int32_t>((r.bottom - r.top) / 2)};
        out[0] = static_cast<int16_t>(pt.x - 16);
        out[1] = static_cast<int16_t>(pt.y - 16);
    }
};

namespace {

using tRun = CFLCommandHandler::tRun;
using tRunFn = bool (*)(tRun&);

// The texts of new objects (string list 134).
constexpr int16_t kListNewNames = 134;
enum : int16_t { kNameNewFolder = 17, kNameNewConference = 16, kNameNewChat = 3, kNameNewDocument = 18,
                 kNameNewPresentation = 26 };
constexpr int16_t kPresentationForm = 13201;
constexpr int kTypeMessageOrForm = 17;
constexpr int kTypeChat = 14;
constexpr int kTypeDocument = 22;
// Option words of the download robot: a download, an export.
constexpr int32_t kExportOptions = 203;

void NewName(unsigned char* out, int16_t entry) {
    out[0] = 0;
    TQGetIndString(out, kListNewNames, entry, 255);
}

// A create request for a new object of `type` in the folder, with the selected
// row, at the pane's position.
bool Create(tRun& r, int type, int16_t subID, ConstStringPtr name, int16_t form) {
    if (!LoggedIn(r.conn)) return false;
    int16_t at[2];
    r.position(at);
    r.answer = r.folder->SendObjCreate(type, r.folder->GetObjID(), subID, name, form, at, nullptr, 0, -1) == 0 ? 1 : 0;
    return true;
}

bool RunNewMessage(tRun& r) {
    auto* client = dynamic_cast<CQVClientConnObj*>(r.conn);
    if (!client || !LoggedIn(r.conn)) return false;
    r.answer = client->DoCommand(kCmdNewMessage);
    return true;
}

bool RunNewDocument(tRun& r) {
    const bool presentation = r.command == kCmdNewPresentation;
    unsigned char name[256];
    NewName(name, presentation ? kNameNewPresentation : kNameNewDocument);
    return Create(r, kTypeDocument, 0, name, presentation ? kPresentationForm : 0);
}

// Before 5330 an address book's entries and mail lists are new documents and
// messages; later servers make them from their forms, which the folder object
// asks for.
bool RunFolderObjectCommand(tRun& r);

bool RunAddressBookEntry(tRun& r) {
    if (r.conn->GetServerVersion() > 5329) return RunFolderObjectCommand(r);
    if (r.command == kCmdNewMailList) return RunNewMessage(r);
    unsigned char name[256];
    NewName(name, kNameNewDocument);
    return Create(r, kTypeDocument, 0, name, 0);
}

bool RunNewFolder(tRun& r) {
    unsigned char name[256];
    NewName(name, kNameNewFolder);
    return Create(r, kTypeFolder, static_cast<int16_t>(r.row), name, 0);
}

bool RunNewConference(tRun& r) {
    unsigned char name[256];
    NewName(name, kNameNewConference);
    return Create(r, kTypeConference, static_cast<int16_t>(r.row), name, 0);
}

// A group, resource or location calendar: a conference of the calendar's sub
// type with its form, named by the command's menu text.
bool RunNewCalendar(tRun& r) {
    static const struct {
        long command;
        int16_t sub, form;
    } kKinds[] = {{kCmdNewGroupCalendar, 28, 24011}, {kCmdNewResourceCalendar, 22, 24013},
                  {kCmdNewLocationCalendar, 23, 24014}};
    for (const auto& k : kKinds) {
        if (k.command != r.command) continue;
        unsigned char label[256] = {0};
        TQGetMenuString(label, 255, static_cast<int32_t>(r.command), 0, 0, 'w');
        // The menu text without its "&" marks.
        unsigned char name[256] = {0};
        for (int i = 1; i <= label[0]; ++i)
            if (label[i] != '&') name[++name[0]] = label[i];
        return Create(r, kTypeConference, k.sub, name, k.form);
    }
    return false;
}

bool RunChatFile(tRun& r) {
    unsigned char name[256];
    NewName(name, kNameNewChat);
    return Create(r, kTypeChat, static_cast<int16_t>(r.row), name, 0);
}

// The typed form documents a folder of the right kind may hold.
bool RunTypedForm(tRun& r) {
    static const struct {
        long command;
        int16_t value, form;
    } kKinds[] = {{kCmdGatewaySettings, 126, 23001}, {kCmdUserGroup, 124, 23003}, {kCmdConferenceGroup, 88, 23015},
                  {kCmdMailList, 118, 23005}, {kCmdCalendarGroup, 65, 23030}};
    auto* client = dynamic_cast<CQVClientConnObj*>(r.conn);
    if (!client || !LoggedIn(r.conn)) return false;
    for (const auto& k : kKinds)
        if (k.command == r.command) {
            r.answer = client->NewFormByID(k.form, kTypeMessageOrForm, k.value, r.folder->GetObjID(), nullptr,
                                           nullptr) == 0 ? 1 : 0;
            return true;
        }
    return false;
}

// Calendar items and voice greetings are made by the folder object.
bool RunFolderObjectCommand(tRun& r) {
    if (!LoggedIn(r.conn)) return false;
    r.answer = r.folder->DoDoCommand(r.command);
    return r.answer != 0;
}

// New objects from the server's forms and from stationery.
bool RunConnectionCommand(tRun& r) {
    auto* client = dynamic_cast<CQVClientConnObj*>(r.conn);
    if (!client || !LoggedIn(r.conn)) return false;
    r.answer = client->DoCommand(r.command);
    return r.answer != 0;
}

bool RunOpen(tRun& r) {
    // Without the connection nothing opens: the connection says why (its
    // "not connected" message), rather than the rows doing nothing.
    if (!LoggedIn(r.conn)) {
        r.conn->CheckLogin();
        return true;
    }
    if (!r.someLive()) return false;
    COpenItem open(r.conn, nullptr, r.view() ? r.view()->GetWind() : nullptr, r.view());
    r.asked(kLotsOpen, &open, 0);
    return true;
}

bool RunGetInfo(tRun& r) {
    // With no live row selected the folder shows its own properties.
    if (!r.someLive()) return RunFolderObjectCommand(r);
    CGetInfoItem info(r.conn, r.preview);
    r.asked(kLotsGetInfo, &info, 0);
    return true;
}

bool RunSend(tRun& r) {
    if (r.s.c[kSumMessages] == 0) return false;
    const bool unsend = r.command == kCmdUnsend;
    CSendItem send(r.conn, unsend ? 1 : 0);
    r.asked(unsend ? kLotsUnsend : kLotsSend, &send, 0);
    return true;
}

bool RunReply(tRun& r) {
    if (r.s.c[kSumMessages] == 0) return false;
    static const struct {
        long command;
        tOKLots verb;
        int32_t mode;
    } kKinds[] = {{kCmdReply, kLotsReply, kReplyDefault},
                  {kCmdReplyAll, kLotsReplyAll, kReplyAll},
                  {kCmdReplySender, kLotsReplySender, kReplySender},
                  {kCmdReplyConference, kLotsReplyConference, kReplyConferences},
                  {kCmdReplyFirstAuthor, kLotsReplyAll, kReplyFirstAuthor}};
    for (const auto& k : kKinds) {
        if (k.command != r.command) continue;
        CReplyItem reply(r.conn, nullptr, k.mode);
        r.asked(k.verb, &reply, 0);
    }
    return true;
}

bool RunForward(tRun& r) {
    CForwardItem forward(r.conn, nullptr);
    r.asked(kLotsForward, &forward, 0);
    return true;
}

bool RunHistory(tRun& r) {
    CHistoryItem history(r.conn);
    r.asked(kLotsHistory, &history, 0);
    return true;
}

bool RunThread(tRun& r) {
    COpenThreadItem thread(r.conn, r.preview, r.command == kCmdPreviousInThread ? 1 : 0, r.view());
    r.answer = r.selection(&thread, 2);
    return true;
}

bool RunPrint(tRun& r) {
    if (r.s.c[kSumSelected] == 0) return false;
    const int which = TQMessageBoxWithParameters(kBoxPrint);
    if (which == kPrintWindow) return false;
    if (which != kPrintSelections) return true;
    CView* window = r.view() ? static_cast<CView*>(r.view()->GetWind()) : nullptr;
    const uint8_t before = CPrint::PrintingSelections;
    if (r.folder->GetOwnItem().fEntry.subType == kSubAddressBook) {
        // The selected entries of an address book print through a print
        // template.
        PrintSelectedEntries(r.h, r.conn, window, PrintLayoutForm::LayoutPrefs());
    } else {
        CPrint::PrintingSelections = 1;
        CPrintItem print(r.conn, r.folder);
        r.answer = r.selection(&print, 0);
        CPrint::PrintingSelections = before;
    }
    return true;
}

bool RunDownload(tRun& r) {
    // The selected rows, folders with their whole trees, go to the download
    // folder through the download robot; an export keeps them as they are
    // on the server.
    auto tree = TransferHooks().downloadTree;
    if (!tree || !LoggedIn(r.conn) || !r.someLive()) return false;
    CCollectRows rows(r.conn);
    r.answer = r.selection(&rows, 0);
    if (!rows.rows.empty()) {
        const int e = tree(r.conn, rows.rows, r.command == kCmdExport ? kExportOptions : kTreeDownloadOptions);
        // A cancelled choice of folder leaves the command untaken.
        if (e == kErrCanceled) return false;
    }
    return true;
}

bool RunUpload(tRun& r) {
    // The picked files and folders go into the folder through the upload
    // robot; importing makes text and RTF files documents.
    if (!LoggedIn(r.conn)) return false;
    if (r.command == kCmdUpload) {
        CContinuePartialUploadItem resume(r.conn);
        r.selection(&resume, 0);
        if (resume.continued > 0) {
            r.answer = 1;
            return true;
        }
    }
    auto upload = TransferHooks().uploadFilesAndFolders;
    if (!upload) return false;
    upload(r.folder, r.command == kCmdImportFiles ? kImportAsDocuments : 0);
    r.answer = 1;
    return true;
}

bool RunImportAddressBook(tRun& r) {
    auto import = TransferHooks().importAddressBook;
    if (!import || !LoggedIn(r.conn)) return false;
    import(r.folder);
    r.answer = 1;
    return true;
}

bool RunDelete(tRun& r) {
    if (r.s.c[kSumDeletable] == 0) return false;
    if (r.command == kCmdDeleteItems && TQMessageBoxWithParameters(kBoxDeleteSelected) != kFoldercommandsButtonFirst) return true;
    if (r.s.c[kSumOriginals] > 0 && TQMessageBoxWithParameters(kBoxDeleteOriginal) != kFoldercommandsButtonFirst) return false;
    CDeleteItem del(r.conn);
    r.answer = r.selection(&del, 3);
    return true;
}

bool RunUndelete(tRun& r) {
    if (r.s.c[kSumDeleted] == 0) return false;
    CUndeleteItem undelete(r.conn, r.folder);
    r.answer = r.selection(&undelete, 3);
    return true;
}

bool RunShowDeleted(tRun& r) {
    if (!r.showingDeleted()) {
        SendShowDeleted(r.conn, r.folder->GetObjID());
        r.folder->BroadcastShowHideDeleted(true);
    } else {
        r.folder->BroadcastShowHideDeleted(false);
    }
    r.flipShowDeleted();
    return true;
}

bool RunMarkRead(tRun& r) {
    CMakeUnreadItem mark(r.conn, r.folder, r.s.c[kSumUnreadSelected] == 0 ? 1 : 0);
    r.answer = r.selection(&mark, 0);
    return r.answer != 0;
}

bool RunAddToDesktop(tRun& r) {
    CSubscribeItem subscribe(r.conn, nullptr);
    r.selectionElseFolder(&subscribe);
    return true;
}

bool RunGiveAlias(tRun& r) {
    unsigned char user[256] = {0};
    if (TQGetStringBox(kBoxGiveAlias, user, kAliasAnswerMax) == kFoldercommandsButtonFirst && user[0]) {
        CSubscribeItem alias(r.conn, user);
        r.answer = r.selection(&alias, 0);
    }
    return true;
}

bool RunPermissions(tRun& r) {
    CAccessControlItem acl(r.conn);
    r.selectionElseFolder(&acl);
    return true;
}

bool RunApprove(tRun& r) {
    CApproveItem approve(r.conn);
    r.answer = r.selection(&approve, 0);
    return r.answer != 0;
}

bool RunAboutConference(tRun& r) {
    CConfInfoItem info(r.conn);
    r.selectionElseFolder(&info);
    return true;
}

bool RunViewFile(tRun& r) {
    CViewFileItem view(r.conn, r.preview);
    r.answer = r.selection(&view, 0);
    return true;
}

bool RunPreview(tRun& r) {
    if (r.row < 0 || !r.preview) return false;
    tMLItem* item = r.folder->GetListData() ? r.folder->GetListData()->GetMLItemPtr(r.row) : nullptr;
    if (!item) return false;
    r.h->DoPreview(r.folder, item, r.preview, r.command);
    r.answer = 1;
    return true;
}

bool RunCut(tRun&) { return true; }

bool RunCopy(tRun& r) {
    // The selected rows go to the clipboard as an object parcel.
    auto* parcel = new QVObjParcel(r.conn);
    TQPoint pt{0, 0};
    if (r.view()) r.view()->GetMousePos(&pt);
    r.h->BundleParcel(parcel, pt, 0);
    CParcel* held = parcel;
    // The parcel's rows point at this folder, which may close before the
    // clipboard is read: its types are written out at once.
    if (gpClipboard && gpClipboard->SetParcel(&held) == 0) CParcelClipboard::RenderAllTypes();
    delete held;
    r.answer = 1;
    return true;
}

bool RunSummarize(tRun& r) {
    if (r.s.c[kSumDocuments] + r.s.c[kSumMessages] + r.s.c[kSumTasks] == 0) return false;
    // The summary is titled with this window's title and walks the selection
    // from its last row.
    unsigned char title[256] = {0};
    if (CWind* wind = r.view() ? r.view()->GetWind() : nullptr) wind->GetTitle(title);
    CSummarizeWindow* summary = NewSummaryWindow(title, static_cast<int32_t>(r.s.c[kSumSelected]), r.conn);
    if (summary) {
        CSummarizeItem item(r.conn, summary);
        r.selection(&item, 1);
        SummaryFinished(summary);
    }
    r.answer = 1;
    return true;
}

bool RunExplore(tRun& r) {
    if (!LoggedIn(r.conn)) return false;
    QVExplorer(r.conn, r.folder);
    r.answer = 1;
    return true;
}

bool RunFind(tRun& r) {
    // The server searches where the user works: the selected row's folder
    // when it is open here, else this folder.
    CQVServObject* where = r.folder;
    tMLItem* item = r.row >= 0 && r.folder->GetListData() ? r.folder->GetListData()->GetMLItemPtr(r.row) : nullptr;
    if (item && IsFolder(item->fEntry.objType) && item->fOpenID > 0)
        if (CQVServObject* open = r.conn->ObjIDToCQVServObject(item->fOpenID)) where = open;
    CheckForObjPrio(where);
    if (auto* client = dynamic_cast<CQVClientConnObj*>(r.conn))
        client->OpenObjectRequest(kFindFormObject, 0, kTypeForm, nullptr, 0);
    r.answer = 1;
    return true;
}

struct tFolderCommandRow {
    long first, last;
    tRunFn run;
};

constexpr tFolderCommandRow kCommandTable[] = {
    {kCmdNewMessage, kCmdNewMessage, RunNewMessage},
    {kCmdNewMessageAlso, kCmdNewMessageAlso, RunNewMessage},
    {kCmdNewDocument, kCmdNewDocument, RunNewDocument},
    {kCmdNewPresentation, kCmdNewPresentation, RunNewDocument},
    {kCmdNewAddress, kCmdNewMailList, RunAddressBookEntry},
    {kCmdNewFolder, kCmdNewFolder, RunNewFolder},
    {kCmdNewConference, kCmdNewConference, RunNewConference},
    {kCmdNewGroupCalendar, kCmdNewLocationCalendar, RunNewCalendar},
    {kCmdChatFile, kCmdChatFile, RunChatFile},
    {kCmdGatewaySettings, kCmdCalendarGroup, RunTypedForm},
    {kCmdNewCalendarTask, kCmdNewCalendarTask, RunFolderObjectCommand},
    {kCmdNewVoiceGreeting, kCmdNewVoiceGreeting, RunFolderObjectCommand},
    {kCmdNewCalendarEvent, kCmdNewCalendarEvent, RunFolderObjectCommand},
    {kCmdServerFormsFirst, kCmdServerFormsLast, RunConnectionCommand},
    {kCmdStationeryFirst, kCmdStationeryLast, RunConnectionCommand},
    {kCmdOpenSelected, kCmdOpenSelected, RunOpen},
    {kCmdGetInfo, kCmdGetInfo, RunGetInfo},
    {kCmdSend, kCmdSend, RunSend},
    {kCmdUnsend, kCmdUnsend, RunSend},
    {kCmdReply, kCmdReply, RunReply},
    {kCmdReplyAll, kCmdReplyConference, RunReply},
    {kCmdReplyFirstAuthor, kCmdReplyFirstAuthor, RunReply},
    {kCmdForward, kCmdForward, RunForward},
    {kCmdHistory, kCmdHistory, RunHistory},
    {kCmdNextInThread, kCmdNextInThread, RunThread},
    {kCmdPreviousInThread, kCmdPreviousInThread, RunThread},
    {kCmdDeleteItems, kCmdDeleteItems, RunDelete},
    {kCmdDeleteNoAsk, kCmdDeleteNoAsk, RunDelete},
    {kCmdUndelete, kCmdUndelete, RunUndelete},
    {kCmdShowDeleted, kCmdShowDeleted, RunShowDeleted},
    {kCmdMarkRead, kCmdMarkRead, RunMarkRead},
    {kCmdAddToDesktop, kCmdAddToDesktop, RunAddToDesktop},
    {kCmdGiveAlias, kCmdGiveAlias, RunGiveAlias},
    {kCmdPermissions, kCmdPermissions, RunPermissions},
    {kCmdApprove, kCmdApprove, RunApprove},
    {kCmdAboutConference, kCmdAboutConference, RunAboutConference},
    {kCmdDownload, kCmdDownload, RunDownload},
    {kCmdExport, kCmdExport, RunDownload},
    {kCmdUpload, kCmdUpload, RunUpload},
    {kCmdImportFiles, kCmdImportFiles, RunUpload},
    {kCmdImportAddressBook, kCmdImportAddressBook, RunImportAddressBook},
    {kCmdViewFile, kCmdViewFile, RunViewFile},
    {kCmdPreview, kCmdPreview, RunPreview},
    {kCmdSummarize, kCmdSummarize, RunSummarize},
    {kCmdPrint, kCmdPrint, RunPrint},
    {kCmdCut, kCmdCut, RunCut},
    {kCmdCopy, kCmdCopy, RunCopy},
    {kCmdFind, kCmdFind, RunFind},
    {kCmdExplore, kCmdExplore, RunExplore},
};

const tFolderCommandRow* RowOf(long command) {
    for (const tFolderCommandRow& row : kCommandTable)
        if (command >= row.first && command <= row.last) return &row;
    return nullptr;
}

}  // namespace

bool CFLCommandHandler::Carries(long command) { return RowOf(command) != nullptr; }

bool CFLCommandHandler::HandleDoCommand(long command, long* result) {
    const tFolderCommandRow* entry = RowOf(command);
    if (!entry) return false;
    int32_t row = -1;
    CQVObject* folder = GetFLCmdHdlrQVObject(&row);
    CQVConnObject* conn = folder ? folder->GetCQVConnObj() : nullptr;
    if (!folder || !conn) return false;
    if (!LoggedIn(conn) && command != kCmdCopy && command != kCmdCut) {
        // The session is gone (a key, a button or a question answered after
        // the server went): the user is told why nothing happens, and the
        // login is offered again.
        conn->CheckLogin();
        if (result) *result = 0;
        return true;
    }
    tRun run{this, command, folder, conn, row, {}, GetPreviewPane()};
    Summary(&run.s);
    if (!entry->run(run)) return false;
    if (result) *result = run.answer;
    return true;
}

void CFLCommandHandler::DoPreview(CQVObject* folder, tMLItem* item, void* previewPane, long command) {
    CQVConnObject* conn = folder ? folder->GetCQVConnObj() : nullptr;
    if (!item || !conn || !previewPane || (item->Status() & kRowURL)) return;
    tMLSummary alone{};
    item->Summarize(&alone, 1, 0);
    const int type = item->fEntry.objType;
    if (type == kTypeText || (type == kTypeFile && command == kCmdPreview)) {
        CViewFileItem view(conn, previewPane);
        view.DoItemCB(*item);
        return;
    }
    if (type == kTypeFile) return;
    COpenItem open(conn, previewPane, fView ? fView->GetWind() : nullptr, fView);
    open.DoItemCB(*item);
}

void CFLCommandHandler::Offer(long command) {
    if (Carries(command) || PaneCarriesOut(command)) Enable(command);
}

void CFLCommandHandler::DoUpdateMyMenus(bool popup, int32_t* count) {
    int32_t row = -1;
    CQVObject* folder = GetFLCmdHdlrQVObject(&row);
    CQVConnObject* conn = folder ? folder->GetCQVConnObj() : nullptr;
    if (!folder || !LoggedIn(conn) || !gMenuBar) return;
    tMLSummary sum{};
    Summary(&sum);
    const uint32_t* s = sum.c;
    if (count) *count = static_cast<int32_t>(s[kSumSelected] + s[kSumDeletedSelected]);
    const uint32_t P = LoginPrivileges(conn), F = folder->GetObjFlags();
    const int sv = conn->GetServerVersion();
    const int type = folder->GetObjType();
    const int sub = folder->GetOwnItem().fEntry.subType;
    const bool calendar = IsCalendarFolder(sub);
    // 1. An address book on an older server creates nothing from here.
    const bool creation = !(sub == kSubAddressBook && sv < 5330);
    // 2. Deleted rows may come back.
    if ((F & kFolderShowsDeleted) && s[kSumDeletedSelected] > 0) {
        Offer(kCmdUndelete);
        if (popup && s[kSumSelected] == 0) return;
    }
    // 3. What the selection allows.
    if (s[kSumSelected] > 0) {
        if (s[kSumSelected] == 1 && s[kSumFiles] == 1 && GetPreviewPane()) Offer(kCmdPreview);
        for (long c : {608L, long{kCmdOpenSelected}, long{kCmdGetInfo}}) Offer(c);
        // Copy, which the item commands handle, is offered for any selection.
        Offer(kCmdCopy);
        if (creation && !popup && type != kTypeSearchResults) Offer(276);
        if (s[kSumSendable] > 0) Offer(kCmdSend);
        if ((P & kPrivUnsend) && s[kSumUnsendable] > 0) Offer(kCmdUnsend);
        if (F & kFolderMayApprove) Offer(kCmdApprove);
        if (s[kSumOwn] > 0 && (P & kPrivReadState)) {
            Offer(kCmdMarkRead);
            Label(kCmdMarkRead, s[kSumUnreadSelected] > 0 ? 0 : 1);
        }
        if (s[kSumDocuments] + s[kSumMessages] + s[kSumTasks] > 0)
            for (long c : {kCmdPrint, kCmdSummarize, kCmdHistory}) Offer(c);
        if (s[kSumMessages] > 0) {
            Offer(kCmdReply);
            if (!popup)
                for (long c : {kCmdReplyAll, kCmdReplyConference, kCmdReplySender, kCmdReplyFirstAuthor,
                               kCmdNextInThread, kCmdPreviousInThread})
                    Offer(c);
            if (P & kPrivForward) Offer(kCmdForward);
        }
        const uint32_t containers = s[kSumConferences] + s[kSumFolders];
        const uint32_t anything = s[kSumFiles] + s[kSumDocuments] + s[kSumMessages] + s[kSumTexts] + containers +
                                  s[kSumTasks];
        if (anything > 0) {
            Offer(kCmdDownload);
            Label(kCmdDownload, 1);
            Offer(kCmdExport);
        }
        if (s[kSumFiles] + s[kSumTexts] > 0) Offer(kCmdViewFile);
        if (containers > 0) {
            Offer(kCmdAddToDesktop);
            if (P & kPrivGiveAlias) Offer(kCmdGiveAlias);
        }
        if (s[kSumConferences] > 0) {
            Offer(kCmdAboutConference);
            Offer(kCmdPermissions);
        }
        if (s[kSumDeletable] > 0) {
            Offer(kCmdDeleteItems);
            if (!popup) Offer(kCmdDeleteNoAsk);
        }
        if (popup) return;
    } else if (type != kFoldercommandsTypeDesktop) {
        // 4. Nothing selected: the folder's own properties.
        Offer(kCmdGetInfo);
    }
    // 5. Creation commands.
    if (creation) {
        if (calendar && (P & kPrivCalendars) && sv > 5549) {
            Offer(376);
            Offer(358);
        }
        if (sub == kSubVoiceGreetings && (P & kPrivVoiceGreetings)) Offer(375);
        for (long c : {168L, 128L, 714L, 140L}) Offer(c);
        if (!popup) {
            for (long c : {2L, 276L, 397L}) Offer(c);
            // The server's forms, when it has any: without them the first
            // item only says "(No Server Forms)" and carries out nothing.
            auto* client = dynamic_cast<CQVClientConnObj*>(conn);
            if (Carries(kCmdServerFormsFirst) && client && client->GetFormMap().CmdToFormID(kCmdServerFormsFirst) >= 0)
                gMenuBar->EnablePeers(kCmdServerFormsFirst, 0);
        }
        if (F & kFolderNewConference) {
            Offer(171);
            if (sv > 5555 && (P & kPrivCalendars) && !popup)
                for (long c : {383L, 384L, 385L}) Offer(c);
        }
    }
    // 6. The folder's own commands.
    if (!popup) {
        if (type == kTypeConference) {
            Offer(kCmdAddToDesktop);
            Offer(kCmdAboutConference);
        }
        if (type == kTypeConference || (type == kFoldercommandsTypeMailbox && sv > 6129)) Offer(kCmdPermissions);
    }
    // 7. Views.
    if (calendar || sub == kSubVoiceGreetings)
        for (long c : {187L, 182L, 184L, 185L}) Offer(c);
    Offer(181);
    Offer(183);
    if (!popup) {
        Offer(188);
        Offer(kCmdExplore);
        if (s[kSumUnread] > 0) {
            Offer(169);
            Offer(669);
        }
        Offer(141);
        Offer(641);
        if (F & kFolderFindable) Offer(145);
    }
    // 8. Address books.
    if (sub == kSubAddressBook) {
        Offer(364);
        Offer(365);
    }
    // 9. Items may be put in.
    if (F & kFolderPutIn) {
        if (type == kTypeFolder) {
            switch (sub) {
                case 6: Offer(234); break;
                case 9: for (long c : {235L, 236L, 238L}) Offer(c); break;
                case 10: Offer(237); break;
                case kSubVoiceGreetings: Offer(375); break;
                default: break;
            }
        }
        Offer(kCmdUpload);
        Label(kCmdUpload, 1);
        if (!popup) {
            Offer(kCmdImportFiles);
            if (Carries(kCmdStationeryFirst)) gMenuBar->EnablePeers(kCmdStationeryFirst, 2);
            Offer(233);
        }
    }
    // 10. Deleted items shown or hidden.
    if ((F & kFolderShowsDeleted) && sv > 5330) {
        Offer(kCmdShowDeleted);
        Label(kCmdShowDeleted, fShowDeleted ? 1 : 0);
    }
    // 11.
    if (!popup) Offer(kCmdImportAddressBook);
}

std::string CFLCommandHandler::StatusText() {
    tMLSummary s{};
    Summary(&s);
    unsigned char text[256] = {0};
    auto item = [&](int16_t n, uint32_t value) {
        TQGetIndString(text, kListStatusTexts, n, 255);
        char number[16];
        std::snprintf(number, sizeof number, "%u", value);
        unsigned char p0[16];
        CtoPstrncpy(p0, number, 15);
        ParamString(text, 255, p0, nullptr, nullptr, nullptr);
    };
    if (s.c[kSumSelected] > 0)
        item(s.c[kSumSelected] == 1 ? 3 : 4, s.c[kSumSelected]);
    else if (s.c[kSumRows] == 1)
        item(2, 1);
    else if (s.c[kSumRows] > 1)
        item(1, s.c[kSumRows]);
    std::string out = PtoCString(text);
    const uint32_t unread = s.c[kSumUnread];
    if (unread > 0) {
        unsigned char word[256] = {0};
        TQGetIndString(word, kListUnread, 5, 255);
        out += " " + std::to_string(unread) + " " + PtoCString(word);
    }
    return out;
}

void CFLCommandHandler::UpdateStatusText() {
    CWind* wind = fView ? fView->GetWind() : nullptr;
    if (!wind || !wind->IsA(kToolbarWindClassID)) return;
    const std::string text = StatusText();
    unsigned char p[256];
    CtoPstrncpy(p, text.c_str(), 255);
    static_cast<CTBWind*>(wind)->SetStatusContext(p);
}

}  // namespace folders
