// The commands of a message window that writes a message: attaching files
// and sending.
#include <string>

#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/enclosingwind.h"
#include "client/protocol_shapes.h"
#include "foundation/dialogs.h"
#include "foundation/sysservices.h"
#include "framework/windows/app.h"
#include "foundation/debug_out.h"
#include "foundation/menubar.h"
#include "editor/filechoice.h"
#include "objects/addtoaddressbook.h"
#include "objects/envelope.h"
#include "objects/message.h"
#include "objects/qvmlexport.h"
#include "framework/windows/commands.h"

namespace {

enum : long {
    kCmdAttach = 160,
    kCmdSend = 152,
    kCmdSendAndClose = 369,
    kCmdAddToAddressBook = 275,
    // The options of the status record: priority, sensitivity, receipts and
    // the further switches.
    kCmdPriorityNormal = 300,
    kCmdPriorityBulk = 302,
    kCmdSensitivityNormal = 308,
    kCmdSensitivityCompany = 311,
    kCmdReceiptOnRead = 316,
    kCmdFirstUnnamedSwitch = 319,
    kCmdLastUnnamedSwitch = 321,
    kCmdSuppressNDN = 322,
    // Replies: Reply, Reply All, Reply Sender, Reply Conference, Reply with
    // Quote, Reply Original Author.
    kCmdReply = 153,
    kCmdReplyAll = 156,
    kCmdReplySender = 157,
    kCmdReplyConference = 158,
    kCmdReplyWithQuote = 159,
    kCmdReplyOriginalAuthor = 351,
};
// Server features: replies to all and with quote, replies to conferences.
constexpr uint32_t kFeatureReplyAll = 0x10;
constexpr uint32_t kFeatureReplyConference = 0x8;
// The bits of the options word that commands 316 to 322 toggle, in order.
constexpr uint16_t kOptionToggles[] = {0x0001, 0x0002, 0x8000, 0x2000, 0x4000, 0x0800, 0x1000};
constexpr uint16_t kPriorityMask = 0x00E0;
// Server features: priorities, and receipts.
constexpr uint32_t kFeaturePriority = 0x800000;
constexpr uint32_t kFeatureReceipts = 0x100000;
constexpr uint16_t kSensitivityMask = 0x001C;
// The title of the open dialog choosing the file to attach (item 1).
constexpr int16_t kBoxAttachFile = 1126;
// The forms of calendar events and tasks.
constexpr int16_t kFormEvent = 161;
constexpr int16_t kFormTask = 163;
// Item status: the message was sent.
constexpr uint16_t kStatusSent = 0x20;
// Privilege bit of the login reply: attachments may be added.
constexpr uint32_t kPrivilegeAttach = 0x40;

}  // namespace

long CMessage::DoCommand(long command) {
    // With Shift, Save and Save As export the message as a QVML (or RTF)
    // file, whether or not it is being written.
    if ((command == kCmdSave || command == kCmdSaveAs) && gEvent.shift) {
        DoSaveAsQVML(this);
        return 1;
    }
    if (DoItemCommand(command)) return 1;
    switch (command) {
        case kCmdReply:
        case kCmdReplyWithQuote:
            DoReply(0, command == kCmdReplyWithQuote);
            return 1;
        case kCmdReplyAll:
            DoReply(1, false);
            return 1;
        case kCmdReplySender:
            DoReply(2, false);
            return 1;
        case kCmdReplyConference:
            DoReply(3, false);
            return 1;
        case kCmdReplyOriginalAuthor:
            DoReply(5, false);
            return 1;
        case kCmdSend:
        case kCmdSendAndClose:
            Send(command == kCmdSendAndClose);
            return 1;
        case kCmdAttach:
            // A partial attachment selected alone goes on; else a new file.
            if (!ResumeSelectedUpload()) AskAndAttach();
            return 1;
        case kCmdAddToAddressBook: {
            // The name at the focus of an address field becomes a new entry.
            int16_t field = -1, line = -1;
            if (fForm) fForm->GetPosition(&field, &line);
            if (field != kEnvSender && !CEnvelope::IsNameField(field)) return 0;
            const std::string name = fForm->LineText(field, line).substr(0, CAddToAddressBook::kNameMax);
            if (!name.empty()) new CAddToAddressBook(GetCQVConnObj(), nullptr, name.c_str(), 0, -1);
            return 1;
        }
        default:
            break;
    }
    const uint16_t options = GetStatusOptions();
    if (command >= kCmdPriorityNormal && command <= kCmdPriorityBulk) {
        const auto value = static_cast<uint16_t>(command - kCmdPriorityNormal);
        SetStatusOptions(static_cast<uint16_t>((options & ~kPriorityMask) | (value << 5)));
        return 1;
    }
    if (command >= kCmdSensitivityNormal && command <= kCmdSensitivityCompany) {
        const auto value = static_cast<uint16_t>(command - kCmdSensitivityNormal);
        SetStatusOptions(static_cast<uint16_t>((options & ~kSensitivityMask) | (value << 2)));
        return 1;
    }
    if (command >= kCmdReceiptOnRead && command <= kCmdSuppressNDN) {
        SetStatusOptions(options ^ kOptionToggles[command - kCmdReceiptOnRead]);
        return 1;
    }
    return CFormDoc::DoCommand(command);
}

bool CMessage::Send(bool close) {
    if (!IsEditable() || !LoggedIn(GetCQVConnObj())) return false;
    // The body may first check the spelling; it posts the command again when
    // the check completes.
    if (fBody && fBody->GetPane() && fBody->GetPane()->PostProcessRequired(close ? kCmdSendAndClose : kCmdSend))
        return false;
    if (fForm && !AreNamesValidated() && !fForm->ValidateNamesForSending()) return false;
    bool deferred = false;
    if (GetUploads() == 0) {
        DeletePartialEmbeddedAttachments();
    } else {
        if (!SendAfterUploads(close)) return false;
        deferred = true;
    }
    FlushToServerEar(0);
    fObjFlags &= ~kObjFlagEditable;
    fOwnItem.SetStatus(fOwnItem.Status() | kStatusSent);
    if (!deferred) SendItem(false);
    if (fForm) {
        // Read only now: the lines selected while it was written (a line Tab
        // went to is selected for its editor) are no longer selected, or an
        // empty one would be drawn as a band of the selection's colour.
        fForm->SetMode(kFormReadOnly);
        fForm->DeSelectAll();
        fForm->Inval();
    }
    // The body is read only now, and its edit bar and ruler go.
    if (fBody && fBody->GetPane()) fBody->SetEditable(0, 1);
    if (!close) return true;
    CQVEnclosingWind* wind = GetDirectedWind();
    if (deferred && wind)
        wind->Hide();
    else
        SafeDisposeMe();
    return true;
}

void CMessage::AskAndAttach() {
    CQVConnObject* conn = GetCQVConnObj();
    if (!fForm || !IsEditable() || !LoggedIn(conn)) return;
    std::string path;
    if (!ChooseFileToReadPath(kBoxAttachFile, &path)) return;
    if (int e = fForm->AttachByPath(path)) TQprintf("Attach %s: error %d\n", path.c_str(), e);
}

void CMessage::OfferOptions() {
    CQVConnObject* conn = GetCQVConnObj();
    if (!LoggedIn(conn) || !gMenuBar || !IsEditable()) return;
    const uint32_t privileges = LoginPrivileges(conn);
    const uint16_t options = GetStatusOptions();
    auto offer = [&](long first, long last, long checked) {
        for (long c = first; c <= last; ++c) {
            gMenuBar->EnableCmd(c);
            if (c == checked)
                gMenuBar->CheckCmd(c);
            else
                gMenuBar->UnCheckCmd(c);
        }
    };
    if (privileges & kFeaturePriority)
        offer(kCmdPriorityNormal, kCmdPriorityBulk, kCmdPriorityNormal + ((options & kPriorityMask) >> 5));
    offer(kCmdSensitivityNormal, kCmdSensitivityCompany, kCmdSensitivityNormal + ((options & kSensitivityMask) >> 2));
    if ((privileges & kFeatureReceipts) && fFormID != kFormEvent && fFormID != kFormTask) {
        for (long c = kCmdReceiptOnRead; c <= kCmdSuppressNDN; ++c) {
            // The three switches between the receipts and 322 have no text a
            // menu could show: they are not offered.
            if (c >= kCmdFirstUnnamedSwitch && c <= kCmdLastUnnamedSwitch) continue;
            gMenuBar->EnableCmd(c);
            if (options & kOptionToggles[c - kCmdReceiptOnRead])
                gMenuBar->CheckCmd(c);
            else
                gMenuBar->UnCheckCmd(c);
        }
    }
}

void CMessage::OfferMessageCommands() {
    CQVConnObject* conn = GetCQVConnObj();
    const int16_t type = GetObjType();
    if (LoggedIn(conn) && gMenuBar && (type == 3 || type == 4 || type == 12)) {
        const uint32_t features = LoginPrivileges(conn);
        if (features & kFeatureReplyAll)
            for (long c : {kCmdReply, kCmdReplyWithQuote, kCmdReplyAll}) gMenuBar->EnableCmd(c);
        if (features & kFeatureReplyConference) gMenuBar->EnableCmd(kCmdReplyConference);
        gMenuBar->EnableCmd(kCmdReplySender);
        gMenuBar->EnableCmd(kCmdReplyOriginalAuthor);
    }
    UpdateItemMenus();
}

void CMessage::UpdateMenus() {
    CQVConnObject* conn = GetCQVConnObj();
    OfferMessageCommands();
    if (LoggedIn(conn) && gMenuBar && IsEditable()) {
        const uint32_t privileges = LoginPrivileges(conn);
        if (privileges & kPrivilegeAttach) gMenuBar->EnableCmd(kCmdAttach);
        // An outgoing message not sent yet that has changes goes when it has
        // somewhere to go: a validated name, or no address field at all (Bcc
        // counts). Events and tasks are saved, not sent.
        const bool hasNameFields =
            fForm && (fForm->GetBoxPtr(kEnvTo) || fForm->GetBoxPtr(kEnvCc) || fForm->GetBoxPtr(kEnvBcc));
        const bool changed = IsChangedLocally() || (fBody && fBody->GetPane() && fBody->GetPane()->IsDirty());
        const bool calendar = fFormID == kFormEvent || fFormID == kFormTask;
        if (IsOutgoing() && !IsSent() && changed && !calendar &&
            (!hasNameFields || (fForm && fForm->CountAllFullyValidatedNames() > 0))) {
            gMenuBar->EnableCmd(kCmdSend);
            gMenuBar->EnableCmd(kCmdSendAndClose);
        }
        OfferOptions();
    }
    CFormDoc::UpdateMenus();
}
