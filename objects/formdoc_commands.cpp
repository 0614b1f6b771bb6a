// The commands a form document's window answers for the document itself:
// closing, the form's own buttons, moving to the next or previous item of the
// list it came from, deleting it, its history, and going on with an
// attachment whose upload stopped part way.
#include <string>

#include "client/clientconn.h"
#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/documenthooks.h"
#include "client/enclosingwind.h"
#include "client/hostorder.h"
#include "client/protocol_shapes.h"
#include "client/transferhooks.h"
#include "foundation/debug_out.h"
#include "foundation/dialogs.h"
#include "foundation/menubar.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "framework/forms/group.h"
#include "framework/windows/app.h"
#include "framework/windows/commands.h"
#include "framework/windows/view.h"
#include "editor/filechoice.h"
#include "objects/envelope.h"
#include "objects/formdoc.h"

namespace {

// DoDocumentCommand answers most of these. kCmdDisconnect is only posted to the application, and
// kCmdProperties is only enabled in the menu here.
enum : long {
    kCmdFormOK = 100,
    kCmdFormCancel = 101,
    kCmdNextItem = 141,
    kCmdDelete = 144,
    kCmdProperties = 143,
    kCmdUpload = 160,
    kCmdHistory = 163,
    kCmdNextUnread = 169,
    kCmdAboutWindow = 278,
    kCmdDisconnect = 331,
    kCmdDeleteNoAsk = 396,
    kCmdPreviousItem = 641,
    kCmdPreviousUnread = 669,
};

// Program forms with something to do when they close.
constexpr int16_t kLogonForm = 90;
constexpr int16_t kLogonFields[] = {1000, 1001, 1002};

// Message box list 1108: the question before the document is deleted.
constexpr int16_t kDeleteDocumentBox = 1108;
// Any other answer of the box leaves the document alone.
constexpr int kButtonDelete = 1;
// List 1127, item 1: the title of the open dialog choosing the file whose
// partial upload goes on.
constexpr int16_t kResumeFileBox = 1127;

// Bit of an attachment's status word; a status of 0x0404, for example, has it set.
constexpr uint16_t kAttachIncomplete = 0x0400;
// Bit of the login reply's privilege word: attachments and uploads allowed.
constexpr uint16_t kPrivilegeUpload = 0x40;

// A Pascal string holds its length in byte 0, so the text starts one byte on and has at most 255
// bytes. A null pointer gives an empty string.
std::string PString(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string(); }

}  // namespace

// Runs before the window goes, for kCmdClose and for Cancel on the connecting form. Forms other
// than the three tested here need nothing.
void CFormDoc::DoSpecialCaseFormClose() {
    if (fFormID == kLogonForm) {
        if (fForm)
            for (int16_t field : kLogonFields)
                if (CBox* box = fForm->GetBoxPtr(field)) fForm->Validate(box);
        // The count exists only on a client connection, hence the cast; with another kind of
        // connection, or none, nothing is counted down.
        if (auto* client = dynamic_cast<CQVClientConnObj*>(GetCQVConnObj())) client->DecrementMinimumOpenObjects();
    } else if (fFormID == kAccountFormID) {
        CQVConnObject* conn = GetCQVConnObj();
        if (!conn) return;
        Str255 user = {0};
        unsigned char password[kAccountPasswordMax + 1] = {0};
        AccountFields(user, password);
        ConstStringPtr have = conn->GetUserID();
        // User name and password are each filled in only where the connection has none, so what it
        // already holds is never overwritten by the form.
        if (!have || have[0] == 0) conn->SetUserID(user);
        if (!conn->HasPassword()) conn->SetPassword(password);
        // A plain memset of a buffer that is not read again may be optimised away; this call may
        // not, so the password does not stay on the stack.
        explicit_bzero(password, sizeof password);
    } else if (fFormID == kConnectingFormID) {
        SetCloseOptions(1);
        // Posted rather than run here, so the disconnect comes after the close now being handled.
        if (gApp) gApp->PostCommand(kCmdDisconnect, 0);
    }
}

// True means that the deletion was requested, not that the server has confirmed it. Login and hook
// are checked before the question, so the user is not asked about a deletion that cannot be
// started.
bool CFormDoc::DeleteDocument(bool ask) {
    CQVConnObject* conn = GetCQVConnObj();
    auto remove = DocumentHooks().deleteItem;
    if (!LoggedIn(conn) || !remove) return false;
    if (ask) {
        std::string title;
        if (CQVEnclosingWind* wind = GetDirectedWind()) {
            Str255 t = {0};
            wind->GetTitle(t);
            title = PString(t);
        }
        Str255 name = {0};
        CtoPstrncpy(name, title.c_str(), 255);
        if (TQMessageBoxWithParameters(kDeleteDocumentBox, name) != kButtonDelete) return false;
    }
    // The row goes on the server; this window goes with the object, later,
    // since the command is still running in it.
    tMLItem row;
    // Only the copy loses its open ID; fOwnItem stays as it was for whatever still uses the
    // document until it is disposed of.
    row.CopyFrom(fOwnItem);
    row.fOpenID = 0;
    remove(conn, row);
    SafeDisposeMe();
    return true;
}

// The document does not know its neighbours: the view it was opened from gets the command and
// finds the item. Without such a view, or when the view does not handle the command, the user
// hears a beep.
void CFormDoc::GoToNeighbour(long command) {
    FlushToServerEar(1);
    auto* source = static_cast<CView*>(GetSourceWindow());
    long handled = 0;
    // The source window may have been closed since this document was opened, so the pointer is
    // checked before it is used.
    if (source && IsValidView(source)) {
        auto reuse = DocumentHooks().setReUseView;
        // The view is offered for reuse during this one command only. If it were not reset to
        // null, a later opening could still find this view there.
        if (reuse) reuse(GetDirectedView());
        handled = source->DoCommand(command);
        if (reuse) reuse(nullptr);
    }
    if (!handled) TQBeep();
}

// Gives an index only when exactly one attachment is selected and it is incomplete. With three
// attachments, selection {2} and status 0x0400 the result is 2; selection {1, 2} gives -1.
int32_t CFormDoc::SelectedPartialAttachment() const {
    if (!fForm) return -1;
    const std::vector<int32_t> selected = fForm->SelectedAttachments();
    if (selected.size() != 1) return -1;
    const int32_t index = selected[0];
    if (index < 0 || static_cast<size_t>(index) >= fAttachments.size()) return -1;
    return (fAttachments[static_cast<size_t>(index)].Status() & kAttachIncomplete) ? index : -1;
}

// True means that the command is used up, not that the upload goes on. Cancelling the file dialog
// also returns true, otherwise kCmdUpload would go straight on to a new upload.
bool CFormDoc::ResumeSelectedUpload() {
    if (!LoggedIn(GetCQVConnObj()) || !fForm) return false;
    const int32_t index = SelectedPartialAttachment();
    if (index < 0) return false;
    std::string path;
    if (!ChooseFileToReadPath(kResumeFileBox, &path)) return true;
    ResumeAttachment(index, path);
    return true;
}

// Returns -1 when nothing could be started, otherwise the hook's own result, where 0 is success.
int CFormDoc::ResumeAttachment(int32_t index, const std::string& path) {
    CQVConnObject* conn = GetCQVConnObj();
    auto resume = DocumentHooks().resumeAttachment;
    if (!LoggedIn(conn) || !resume || index < 0 || static_cast<size_t>(index) >= fAttachments.size()) return -1;
    const std::string name = PString(fAttachments[static_cast<size_t>(index)].GetObjName());
    if (name.empty()) return -1;
    const int e = resume(conn, GetObjID(), static_cast<int16_t>(index), name, fServerCharset, path);
    if (e) TQprintf("Resume %s: error %d\n", name.c_str(), e);
    return e;
}

// Keeps list position and fIndex equal. Removing 1 from items 0 to 3 moves the old 2 and 3 to
// positions 1 and 2, and their fIndex is lowered to match. An index outside the list changes
// nothing.
void CFormDoc::RemoveAttachFromList(int32_t n) {
    if (n < 0 || static_cast<size_t>(n) >= fAttachments.size()) return;
    if (fForm) fForm->RemoveAttach(n);
    fAttachments.erase(fAttachments.begin() + n);
    for (size_t j = static_cast<size_t>(n); j < fAttachments.size(); ++j) --fAttachments[j].fIndex;
}

// A result of 1 means the command is finished; 0 lets the caller go on with it. That is why
// kCmdClose returns 0 after its special work.
long CFormDoc::DoDocumentCommand(long command) {
    switch (command) {
        case kCmdClose:
            DoSpecialCaseFormClose();
            return 0;
        case kCmdFormOK:
            if (fFormID == kConnectingFormID) {
                // The connection goes on after OK, so this path does not call
                // DoSpecialCaseFormClose, which would post a disconnect.
                if (auto* client = dynamic_cast<CQVClientConnObj*>(GetCQVConnObj()))
                    client->DecrementMinimumOpenObjects();
                SafeDisposeMe();
                return 0;
            }
            // Close option and flag must be set before the close command is posted, since the
            // closing happens later and finds them as left here.
            SetCloseOptions(0);
            fObjFlags &= ~kObjFlagCloseView;
            // The window closes once the button's command has run.
            if (CQVEnclosingWind* wind = GetDirectedWind(); wind && gApp)
                gApp->PostCommandToView(wind, kCmdClose, 0);
            return 1;
        case kCmdFormCancel:
            if (fFormID == kConnectingFormID) {
                // Here Cancel means giving up the connection: the call sets close option 1 and
                // posts the disconnect.
                DoSpecialCaseFormClose();
                return 1;
            }
            SetCloseOptions(1);
            SafeDisposeMe();
            return 1;
        case kCmdNextItem:
        case kCmdNextUnread:
        case kCmdPreviousItem:
        case kCmdPreviousUnread:
            GoToNeighbour(command);
            return 1;
        case kCmdDelete:
            // Selected attachment lines of a new document are deleted, not
            // the document.
            if (fForm && fForm->DeleteSelectedAttachments()) return 1;
            // The command counts as handled even when the user declines or nothing can be deleted.
            DeleteDocument(true);
            return 1;
        case kCmdDeleteNoAsk:
            DeleteDocument(false);
            return 1;
        case kCmdHistory:
            if (auto history = DocumentHooks().openHistory; history && LoggedIn(GetCQVConnObj())) {
                tMLItem row;
                row.CopyFrom(fOwnItem);
                history(GetCQVConnObj(), row);
            }
            return 1;
        case kCmdAboutWindow:
            // Fills in this form's ID when no argument was given, then returns 0 so that the
            // command's further handling finds it in gCmdArg.
            if (gCmdArg == 0) gCmdArg = fFormID;
            return 0;
        case kCmdUpload: {
            if (!LoggedIn(GetCQVConnObj()) || !fForm) return 0;
            // A single selected partial attachment is resumed; in all other cases the ordinary
            // upload starts.
            if (ResumeSelectedUpload()) return 1;
            if (auto upload = TransferHooks().uploadFilesAndFolders) upload(this, 0);
            return 1;
        }
        default:
            return 0;
    }
}

// Only enables commands, and none without a login. The object flags decide on history, properties
// and deletion.
void CFormDoc::EnableDocumentCommands() {
    CQVConnObject* conn = GetCQVConnObj();
    if (!gMenuBar || !LoggedIn(conn)) return;
    if (fObjFlags & kObjFlagHistory) gMenuBar->EnableCmd(kCmdHistory);
    if (fObjFlags & kObjFlagProperties) gMenuBar->EnableCmd(kCmdProperties);
    if (fObjFlags & kObjFlagMayDelete) {
        gMenuBar->EnableCmd(kCmdDelete);
        // Deleting without a question is not offered while a right mouse menu is shown.
        if (!CApp::RightMouseMenuDisplayed) gMenuBar->EnableCmd(kCmdDeleteNoAsk);
    }
    auto* source = static_cast<CView*>(GetSourceWindow());
    if (source && IsValidView(source)) {
        gMenuBar->EnableCmd(kCmdNextItem);
        gMenuBar->EnableCmd(kCmdPreviousItem);
    }
    const auto privileges = static_cast<uint16_t>(conn->GetPrivileges());
    // All four conditions must hold. Privileges 0x0041 contain bit 0x40 and pass; 0x0003 do not.
    if (IsEditable() && (privileges & kPrivilegeUpload) && fForm && fForm->GetGroupPtr(kEnvAttachments))
        gMenuBar->EnableCmd(kCmdUpload);
}
