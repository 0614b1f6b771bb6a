// A form document's attachment list, its uploads and downloads, and sending
// it: a send asked for while files are still being attached waits, when the
// user agrees, until the last upload has ended.
#include <algorithm>
#include <cstring>

#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/hostorder.h"
#include "client/transferhooks.h"
#include "foundation/dialogs.h"
#include "framework/forms/group.h"
#include "framework/windows/app.h"
#include "framework/windows/commandhandler.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "framework/windows/commands.h"
#include "objects/envelope.h"
#include "objects/formdoc.h"
#include "editor/filechoice.h"
#include "tqfile/cfile.h"

namespace {

// The save dialog of an attachment: as the other saves of the program.
constexpr unsigned short kSaveAttachmentDialogFlags = 5;

// Either this bit or the next marks an attachment as embedded for Embedded(), which tests both at
// once with the mask 0x8004.
constexpr uint16_t kAttachEmbedded = 0x0004;
constexpr uint16_t kAttachAlsoEmbedded = 0x8000;
constexpr uint16_t kAttachIncomplete = 0x0400;
constexpr int kReqSendItem = 26;
// String list 162: the question before a send waits for uploads.
constexpr int16_t kTransferWarningList = 162;

std::string PString(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string(); }

std::string ItemName(const tMLItem& item) { return PString(item.GetObjName()); }

bool Embedded(const tMLItem& item) { return (item.Status() & (kAttachEmbedded | kAttachAlsoEmbedded)) != 0; }

// What a new attachment adds to the fill counter.
constexpr int32_t kAttachFill = 50;

}  // namespace

// Handles both a new attachment and a fresh record for a known one; an index below the list's size
// is known. With two in the list, index 2 is new and the list grows to three.
void CFormDoc::TakeAttachment(tReplyData* reply) {
    tMLItem item;
    if (!item.InitFromAttachRec(reply, fServerCharset, 1, 1)) return;
    const int16_t index = item.fIndex;
    // The index comes from the reply and sets the size of the list, so it is limited before the
    // resize.
    if (index < 0 || index > kMaxFieldIndex) return;
    const bool known = static_cast<size_t>(index) < fAttachments.size();
    if (!known) fAttachments.resize(static_cast<size_t>(index) + 1);
    // A known item is replaced as a whole, status included, but adds nothing to the fill counter
    // and is not announced again.
    fAttachments[static_cast<size_t>(index)] = item;
    if (!known) {
        fFillCounter += kAttachFill;
        ShowFill();
    }
    // A file attached once the window is filled scrolls into sight.
    if (!known && fForm && !Embedded(item)) fForm->NewAttach(index, fAllDataIn != 0);
    if (!known) VoiceAttachmentArrived(index);
}

// Plain attachments that are incomplete stay in the list; only embedded ones are removed.
void CFormDoc::DeletePartialEmbeddedAttachments() {
    // From the last to the first, so that renumbering skips none.
    for (size_t i = fAttachments.size(); i-- > 0;) {
        // The reference is dead once RemoveAttachFromList erases the item, so nothing may read it
        // after that call.
        const tMLItem& item = fAttachments[i];
        if (Embedded(item) && (item.Status() & kAttachIncomplete)) RemoveAttachFromList(static_cast<int32_t>(i));
    }
}

// Only asks and notes the answer; DecrementUploads does the sending when the last upload ends. If
// the user cancels, both flags keep their values and the result is false.
bool CFormDoc::SendAfterUploads(bool closeWhenDone) {
    const unsigned char* verb = nullptr;
    Str255 verbText = {0};
    const std::string word = ListString(kTransferWarningList, 2);
    CtoPstrncpy(verbText, word.c_str(), 255);
    verb = verbText;
    Str255 text = {0};
    CtoPstrncpy(text, ListString(kTransferWarningList, 4).c_str(), 255);
    ParamString(text, 255, nullptr, verb, verb, nullptr);
    Str255 title = {0};
    CtoPstrncpy(title, ListString(kTransferWarningList, 1).c_str(), 255);
    if (TQMessageBox(text, title, kMBOkCancel) != kMBRetOk) return false;
    fSendAfterUploads = true;
    fCloseWhenTransfersEnd = closeWhenDone;
    return true;
}

// The request holds three 16-bit values: container ID at byte 0, index at 2, and at 4 a 1 to
// unsend or 0 to send. Returns -1 without a logged-in session.
int CFormDoc::SendItem(bool unsend) {
    CQVConnObject* conn = GetCQVConnObj();
    if (!conn || conn->GetSessionState() != kStateLoggedIn) return -1;
    tReqData record{};
    HostPut16(record.bytes, fOwnItem.fContainerID);
    HostPut16(record.bytes + 2, fOwnItem.fIndex);
    HostPut16(record.bytes + 4, unsend ? 1 : 0);
    return conn->SendZOV(kReqSendItem, &record, false);
}

void CFormDoc::DecrementUploads() {
    // The base class lowers the count first, so the test below sees the new number and 0 means
    // that the last upload has ended.
    CQVObject::DecrementUploads();
    if (GetUploads() == 0 && fSendAfterUploads) {
        // Partial embedded attachments go before the send. The flag is cleared before SendItem, so
        // one agreed send is made only once.
        DeletePartialEmbeddedAttachments();
        fSendAfterUploads = false;
        SendItem(false);
    }
    // Comes last because it may dispose of the document.
    DecrementCommon();
}

void CFormDoc::DecrementDownloads() {
    CQVObject::DecrementDownloads();
    DecrementCommon();
}

// Closes only when both counts are down. With no uploads but one download left it returns, and the
// end of that download closes the document.
void CFormDoc::DecrementCommon() {
    if (GetUploads() > 0 || GetDownloads() > 0 || !fCloseWhenTransfersEnd) return;
    fCloseWhenTransfersEnd = false;
    SafeDisposeMe();
}


// Embedded attachments win over plain ones of the same name: with a plain one at 0 and one with
// bit 0x0004 at 3, the result is 3. Names must match exactly, including case. On -1 the two output
// values are left untouched.
int32_t CFormDoc::GetEmbeddedAttachmentIndexByName(const std::string& name, bool alsoPlain, bool* incomplete,
                                                   int32_t* size) const {
    auto found = [&](size_t i) {
        const tMLItem& item = fAttachments[i];
        if (incomplete) *incomplete = (item.Status() & kAttachIncomplete) != 0;
        if (size) *size = static_cast<int32_t>(item.fSize);
        return static_cast<int32_t>(i);
    };
    for (size_t i = 0; i < fAttachments.size(); ++i)
        if ((fAttachments[i].Status() & kAttachEmbedded) && ItemName(fAttachments[i]) == name) return found(i);
    if (alsoPlain)
        for (size_t i = 0; i < fAttachments.size(); ++i)
            if (ItemName(fAttachments[i]) == name) return found(i);
    return -1;
}

// Until the download starts, the file object belongs to this function, so each failure after its
// creation disposes of it. A dialog that ends with an error returns that error.
int SaveAttachmentAsUserChooses(CQVConnObject* conn, const tMLItem& item) {
    auto download = TransferHooks().downloadIntoFile;
    if (!conn || !download) return -1;
    CFile* file = NewDiskFile();
    if (!file) return kFileNoMemory;
    if (int e = file->IHomeRelative()) {
        file->Dispose();
        return e;
    }
    // The attachment's name comes from the server: one valid file name.
    if (ConstStringPtr name = item.GetObjName(); name && name[0]) file->ILastComponent(name, 1);
    if (int e = ChooseFileToWrite(file, kSaveAttachmentDialogFlags, kSaveFilePathList)) {
        file->Dispose();
        return e;
    }
    // The transfer takes the file over, whatever it answers.
    return download(conn, item, file);
}

int CFormDoc::SaveEmbeddedAttachmentByName(const std::string& name, bool view) {
    for (const tMLItem& item : fAttachments) {
        if (!Embedded(item) || ItemName(item) != name) continue;
        // The first embedded match decides; an incomplete one fails at once, without a search for
        // another of the same name.
        if (item.Status() & kAttachIncomplete) return -1;
        auto download = TransferHooks().downloadOrView;
        if (!download) return -1;
        // Saving sets prompt to 1, viewing to 0. The result starts as -1, so a hook that leaves it
        // alone counts as failed.
        int prompt = view ? 0 : 1, ask = 0, result = -1;
        download(item, GetCQVConnObj(), view ? 1 : 0, &prompt, &ask, &result, nullptr, item.fEntry.objType);
        return result == 0 ? 0 : -1;
    }
    return -1;
}

long CFormDoc::DoAttachmentCommand(long command) {
    constexpr long kCmdSaveAttachment = 161, kCmdOpenFirstAttachment = 166, kCmdDeleteAttachment = 386;
    switch (command) {
        case kCmdSaveAttachment:
            // With the control key down the argument is true, as for kCmdViewFile.
            if (fForm) fForm->SaveFormAttachment(gEvent.control != 0);
            return 1;
        case kCmdViewFile:
            if (fForm) fForm->SaveFormAttachment(true);
            return 1;
        case kCmdOpenFirstAttachment: {
            CGroup* group = fForm ? fForm->GetGroupPtr(kEnvAttachments) : nullptr;
            if (!group || group->GetNumChildren() == 0) return 0;
            // SaveFormAttachment is given no index, so the selection is first set to the first
            // child alone.
            for (int32_t i = 0; i < group->GetNumChildren(); ++i) group->GetNthChild(i)->SetSelect(i == 0);
            fForm->SaveFormAttachment(true);
            return 1;
        }
        case kCmdDeleteAttachment:
            // The command's argument is the index of the attachment to delete.
            DeleteAttachment(static_cast<int32_t>(gCmdArg));
            return 1;
        default:
            return 0;
    }
}

// The form, the document and its addresses enable their commands first; the base class then adds
// its own.
void CFormDoc::UpdateMenus() {
    if (fForm) fForm->OfferAttachmentCommands();
    EnableDocumentCommands();
    EnableURLCommands();
    CViewDirector::UpdateMenus();
}
