#include "folders/foldercommands.h"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <vector>

#include "client/clientconn.h"
#include "client/clientobject.h"
#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/objparcel.h"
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
#include "framework/windows/toolbarwind.h"
#include "framework/windows/view.h"

namespace folders {

namespace {

constexpr int kTypeDesktop = 0;
constexpr int kTypeConference = 1;
constexpr int kTypeFolder = 2;
constexpr int kTypeSearchResults = 19;
constexpr int kTypeMailbox = 24;
constexpr int kSubAddressBook = 7;
constexpr int kSubVoiceGreetings = 20;
constexpr int kToolbarWindClassID = 88;
constexpr int16_t kListStatusTexts = 608;
constexpr int16_t kListUnread = 151;
constexpr int kAliasAnswerMax = 23;
constexpr int kButtonFirst = 1;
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

bool LoggedIn(const CQVConnObject* conn) { return conn && conn->GetSessionState() == kStateLoggedIn; }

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

uint32_t ConnPrivileges(const CQVConnObject* conn) {
    uint32_t p = 0;
    if (conn) std::memcpy(&p, conn->GetLoginReplyPtr()->bytes + kLoginReplyPrivileges, 4);
    return p;
}

bool CFLCommandHandler::OKtoOpenLots(tOKLots verb) {
    tMLSummary s{};
    Summary(&s);
    if (s.c[kSumSelected] < kLotsThreshold) return true;
    unsigned char verbText[256] = {0}, count[32];
    TQGetIndString(verbText, kListLotsVerbs, verb, 255);
    char number[16];
    std::snprintf(number, sizeof number, "%u", s.c[kSumSelected]);
    CtoPstrncpy(count, number, 31);
    return TQMessageBoxWithParameters(kBoxOpenMany, verbText, count) == kButtonFirst;
}

bool CFLCommandHandler::HandleDoCommand(long command, long* result) {
    static const long kCommands[] = {kCmdOpenSelected, kCmdGetInfo, kCmdSend, kCmdUnsend, kCmdReply, kCmdReplyAll,
                                     kCmdReplySender, kCmdReplyConference, kCmdReplyFirstAuthor, kCmdForward,
                                     kCmdHistory, kCmdNextInThread, kCmdPreviousInThread, kCmdDeleteItems,
                                     kCmdDeleteNoAsk, kCmdUndelete, kCmdShowDeleted, kCmdMarkRead,
                                     kCmdAddToDesktop, kCmdGiveAlias, kCmdPermissions, kCmdApprove, kCmdCut,
                                     kCmdDownload, kCmdCopy, kCmdFind, kCmdUpload, kCmdImportFiles,
                                     kCmdImportAddressBook, kCmdSummarize, kCmdExplore, kCmdPrint};
    if (std::find(std::begin(kCommands), std::end(kCommands), command) == std::end(kCommands)) return false;
    int32_t row = -1;
    CQVObject* folder = GetFLCmdHdlrQVObject(&row);
    CQVConnObject* conn = folder ? folder->GetCQVConnObj() : nullptr;
    if (!folder || !conn) return false;
    long answer = 0;
    tMLSummary s{};
    Summary(&s);
    void* preview = GetPreviewPane();
    // The callback runs over the selection; with nothing selected, on the
    // folder's own entry.
    auto selectionElseFolder = [&](CMLItemCallBack* cb) {
        answer = Selection(cb, 0);
        if (answer == 0) {
            ForMe(folder, cb);
            answer = 1;
        }
    };
    // A command over the selection that asks first when many are selected.
    auto asked = [&](tOKLots verb, CMLItemCallBack* cb, int flags) {
        if (OKtoOpenLots(verb)) answer = Selection(cb, flags);
    };
    const bool someLive = s.c[kSumSelected] != s.c[kSumDeletedSelected];
    switch (command) {
        case kCmdOpenSelected: {
            if (!LoggedIn(conn) || !someLive) return false;
            COpenItem open(conn, nullptr, fView ? fView->GetWind() : nullptr, fView);
            asked(kLotsOpen, &open, 0);
            break;
        }
        case kCmdGetInfo: {
            if (!someLive) return false;
            CGetInfoItem info(conn, preview);
            asked(kLotsGetInfo, &info, 0);
            break;
        }
        case kCmdSend:
        case kCmdUnsend: {
            if (s.c[kSumMessages] == 0) return false;
            CSendItem send(conn, command == kCmdUnsend ? 1 : 0);
            asked(command == kCmdUnsend ? kLotsUnsend : kLotsSend, &send, 0);
            break;
        }
        case kCmdReply:
        case kCmdReplyAll:
        case kCmdReplySender:
        case kCmdReplyConference:
        case kCmdReplyFirstAuthor: {
            if (s.c[kSumMessages] == 0) return false;
            struct {
                long command;
                tOKLots verb;
                int32_t mode;
            } const kinds[] = {{kCmdReply, kLotsReply, kReplyDefault},
                               {kCmdReplyAll, kLotsReplyAll, kReplyAll},
                               {kCmdReplySender, kLotsReplySender, kReplySender},
                               {kCmdReplyConference, kLotsReplyConference, kReplyConferences},
                               {kCmdReplyFirstAuthor, kLotsReplyAll, kReplyFirstAuthor}};
            for (const auto& k : kinds) {
                if (k.command != command) continue;
                CReplyItem reply(conn, nullptr, k.mode);
                asked(k.verb, &reply, 0);
            }
            break;
        }
        case kCmdForward: {
            CForwardItem forward(conn, nullptr);
            asked(kLotsForward, &forward, 0);
            break;
        }
        case kCmdPrint: {
            // The selected entries of an address book print through a print
            // template; everything else prints the window itself.
            if (s.c[kSumSelected] == 0 || folder->GetOwnItem().fEntry.subType != kSubAddressBook) return false;
            const int which = TQMessageBoxWithParameters(kBoxPrint);
            if (which == kPrintWindow) return false;
            if (which == kPrintSelections)
                PrintSelectedEntries(this, conn, fView ? static_cast<CView*>(fView->GetWind()) : nullptr,
                                     PrintLayoutForm::LayoutPrefs());
            break;
        }
        case kCmdHistory: {
            CHistoryItem history(conn);
            asked(kLotsHistory, &history, 0);
            break;
        }
        case kCmdNextInThread:
        case kCmdPreviousInThread: {
            COpenThreadItem thread(conn, preview, command == kCmdPreviousInThread ? 1 : 0, fView);
            answer = Selection(&thread, 2);
            break;
        }
        case kCmdDownload: {
            // The selected rows, folders with their whole trees, go to the
            // download folder through the download robot.
            auto tree = TransferHooks().downloadTree;
            if (!tree || !LoggedIn(conn) || !someLive) return false;
            CCollectRows rows(conn);
            answer = Selection(&rows, 0);
            if (!rows.rows.empty()) tree(conn, rows.rows, kTreeDownloadOptions);
            break;
        }
        case kCmdUpload:
        case kCmdImportFiles: {
            // The picked files and folders go into the folder through the
            // upload robot; importing makes text and RTF files documents.
            if (!LoggedIn(conn)) return false;
            if (command == kCmdUpload) {
                CContinuePartialUploadItem resume(conn);
                Selection(&resume, 0);
                if (resume.continued > 0) {
                    answer = 1;
                    break;
                }
            }
            auto upload = TransferHooks().uploadFilesAndFolders;
            if (!upload) return false;
            upload(folder, command == kCmdImportFiles ? kImportAsDocuments : 0);
            answer = 1;
            break;
        }
        case kCmdImportAddressBook: {
            auto import = TransferHooks().importAddressBook;
            if (!import || !LoggedIn(conn)) return false;
            import(folder);
            answer = 1;
            break;
        }
        case kCmdDeleteItems:
        case kCmdDeleteNoAsk: {
            if (s.c[kSumDeletable] == 0) return false;
            if (command == kCmdDeleteItems && TQMessageBoxWithParameters(kBoxDeleteSelected) != kButtonFirst) break;
            if (s.c[kSumOriginals] > 0 && TQMessageBoxWithParameters(kBoxDeleteOriginal) != kButtonFirst) return false;
            CDeleteItem del(conn);
            answer = Selection(&del, 3);
            break;
        }
        case kCmdUndelete: {
            if (s.c[kSumDeleted] == 0) return false;
            CUndeleteItem undelete(conn, folder);
            answer = Selection(&undelete, 3);
            break;
        }
        case kCmdShowDeleted:
            if (!fShowDeleted) {
                SendShowDeleted(conn, folder->GetObjID());
                folder->BroadcastShowHideDeleted(true);
            } else {
                folder->BroadcastShowHideDeleted(false);
            }
            fShowDeleted = !fShowDeleted;
            break;
        case kCmdMarkRead: {
            CMakeUnreadItem mark(conn, folder, s.c[kSumUnreadSelected] == 0 ? 1 : 0);
            answer = Selection(&mark, 0);
            if (answer == 0) return false;
            break;
        }
        case kCmdAddToDesktop: {
            CSubscribeItem subscribe(conn, nullptr);
            selectionElseFolder(&subscribe);
            break;
        }
        case kCmdGiveAlias: {
            unsigned char user[256] = {0};
            if (TQGetStringBox(kBoxGiveAlias, user, kAliasAnswerMax) == kButtonFirst && user[0]) {
                CSubscribeItem alias(conn, user);
                answer = Selection(&alias, 0);
            }
            break;
        }
        case kCmdPermissions: {
            CAccessControlItem acl(conn);
            selectionElseFolder(&acl);
            break;
        }
        case kCmdApprove: {
            CApproveItem approve(conn);
            answer = Selection(&approve, 0);
            if (answer == 0) return false;
            break;
        }
        case kCmdCut:
            break;
        case kCmdCopy: {
            // The selected rows go to the clipboard as an object parcel.
            auto* parcel = new QVObjParcel(conn);
            TQPoint pt{0, 0};
            if (fView) fView->GetMousePos(&pt);
            BundleParcel(parcel, pt, 0);
            CParcel* held = parcel;
            // The parcel's rows point at this folder, which may close before
            // the clipboard is read: its types are written out at once.
            if (gpClipboard && gpClipboard->SetParcel(&held) == 0) CParcelClipboard::RenderAllTypes();
            delete held;
            answer = 1;
            break;
        }
        case kCmdSummarize: {
            if (s.c[kSumDocuments] + s.c[kSumMessages] + s.c[kSumTasks] == 0) return false;
            // The summary is titled with this window's title and walks the
            // selection from its last row.
            unsigned char title[256] = {0};
            if (CWind* wind = fView ? fView->GetWind() : nullptr) wind->GetTitle(title);
            CSummarizeWindow* summary = NewSummaryWindow(title, static_cast<int32_t>(s.c[kSumSelected]), conn);
            if (summary) {
                CSummarizeItem item(conn, summary);
                Selection(&item, 1);
                SummaryFinished(summary);
            }
            answer = 1;
            break;
        }
        case kCmdExplore:
            if (!LoggedIn(conn)) return false;
            QVExplorer(conn, folder);
            answer = 1;
            break;
        case kCmdFind:
            if (auto* client = dynamic_cast<CQVClientConnObj*>(conn))
                client->OpenObjectRequest(kFindFormObject, 0, kTypeForm, nullptr, 0);
            answer = 1;
            break;
        default:
            return false;
    }
    if (result) *result = answer;
    return true;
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
    const uint32_t P = ConnPrivileges(conn), F = folder->GetObjFlags();
    const int sv = conn->GetServerVersion();
    const int type = folder->GetObjType();
    const int sub = folder->GetOwnItem().fEntry.subType;
    const bool calendar = IsCalendarFolder(sub);
    // 1. An address book on an older server creates nothing from here.
    const bool creation = !(sub == kSubAddressBook && sv < 5330);
    // 2. Deleted rows may come back.
    if ((F & kFolderShowsDeleted) && s[kSumDeletedSelected] > 0) {
        Enable(kCmdUndelete);
        if (popup && s[kSumSelected] == 0) return;
    }
    // 3. What the selection allows.
    if (s[kSumSelected] > 0) {
        if (s[kSumSelected] == 1 && s[kSumFiles] == 1 && GetPreviewPane()) Enable(kCmdPreview);
        for (long c : {608L, long{kCmdOpenSelected}, long{kCmdGetInfo}}) Enable(c);
        // Copy, which the item commands handle, is offered for any selection.
        Enable(kCmdCopy);
        if (creation && !popup && type != kTypeSearchResults) Enable(276);
        if (s[kSumSendable] > 0) Enable(kCmdSend);
        if ((P & kPrivUnsend) && s[kSumUnsendable] > 0) Enable(kCmdUnsend);
        if (F & kFolderMayApprove) Enable(kCmdApprove);
        if (s[kSumOwn] > 0 && (P & kPrivReadState)) {
            Enable(kCmdMarkRead);
            Label(kCmdMarkRead, s[kSumUnreadSelected] > 0 ? 0 : 1);
        }
        if (s[kSumDocuments] + s[kSumMessages] + s[kSumTasks] > 0)
            for (long c : {kCmdPrint, kCmdSummarize, kCmdHistory}) Enable(c);
        if (s[kSumMessages] > 0) {
            Enable(kCmdReply);
            if (!popup)
                for (long c : {kCmdReplyAll, kCmdReplyConference, kCmdReplySender, kCmdReplyFirstAuthor,
                               kCmdNextInThread, kCmdPreviousInThread})
                    Enable(c);
            if (P & kPrivForward) Enable(kCmdForward);
        }
        const uint32_t containers = s[kSumConferences] + s[kSumFolders];
        const uint32_t anything = s[kSumFiles] + s[kSumDocuments] + s[kSumMessages] + s[kSumTexts] + containers +
                                  s[kSumTasks];
        if (anything > 0) {
            Enable(kCmdDownload);
            Label(kCmdDownload, 1);
            Enable(kCmdExport);
        }
        if (s[kSumFiles] + s[kSumTexts] > 0) Enable(kCmdViewFile);
        if (containers > 0) {
            Enable(kCmdAddToDesktop);
            if (P & kPrivGiveAlias) Enable(kCmdGiveAlias);
        }
        if (s[kSumConferences] > 0) {
            Enable(kCmdAboutConference);
            Enable(kCmdPermissions);
        }
        if (s[kSumDeletable] > 0) {
            Enable(kCmdDeleteItems);
            if (!popup) Enable(kCmdDeleteNoAsk);
        }
        if (popup) return;
    } else if (type != kTypeDesktop) {
        // 4. Nothing selected: the folder's own properties.
        Enable(kCmdGetInfo);
    }
    // 5. Creation commands.
    if (creation) {
        if (calendar && (P & kPrivCalendars) && sv > 5549) {
            Enable(376);
            Enable(358);
        }
        if (sub == kSubVoiceGreetings && (P & kPrivVoiceGreetings)) Enable(375);
        for (long c : {168L, 128L, 714L, 140L}) Enable(c);
        if (!popup) {
            for (long c : {2L, 276L, 397L}) Enable(c);
            gMenuBar->EnablePeers(11100, 0);
        }
        if (F & kFolderNewConference) {
            Enable(171);
            if (sv > 5555 && (P & kPrivCalendars) && !popup)
                for (long c : {383L, 384L, 385L}) Enable(c);
        }
    }
    // 6. The folder's own commands.
    if (!popup) {
        if (type == kTypeConference) {
            Enable(kCmdAddToDesktop);
            Enable(kCmdAboutConference);
        }
        if (type == kTypeConference || (type == kTypeMailbox && sv > 6129)) Enable(kCmdPermissions);
    }
    // 7. Views.
    if (calendar || sub == kSubVoiceGreetings)
        for (long c : {187L, 182L, 184L, 185L}) Enable(c);
    Enable(181);
    Enable(183);
    if (!popup) {
        Enable(188);
        Enable(kCmdExplore);
        if (s[kSumUnread] > 0) {
            Enable(169);
            Enable(669);
        }
        Enable(141);
        Enable(641);
        if (F & kFolderFindable) Enable(145);
    }
    // 8. Address books.
    if (sub == kSubAddressBook) {
        Enable(364);
        Enable(365);
    }
    // 9. Items may be put in.
    if (F & kFolderPutIn) {
        if (type == kTypeFolder) {
            switch (sub) {
                case 6: Enable(234); break;
                case 9: for (long c : {235L, 236L, 238L}) Enable(c); break;
                case 10: Enable(237); break;
                case kSubVoiceGreetings: Enable(375); break;
                default: break;
            }
        }
        Enable(kCmdUpload);
        Label(kCmdUpload, 1);
        if (!popup) {
            Enable(kCmdImportFiles);
            gMenuBar->EnablePeers(8000, 2);
            Enable(233);
        }
    }
    // 10. Deleted items shown or hidden.
    if ((F & kFolderShowsDeleted) && sv > 5330) {
        Enable(kCmdShowDeleted);
        Label(kCmdShowDeleted, fShowDeleted ? 1 : 0);
    }
    // 11.
    if (!popup) Enable(kCmdImportAddressBook);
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
