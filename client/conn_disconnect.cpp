// Ending a client connection while file transfers run: the transfers dialog,
// the wait for the last transfer, and the files left for viewing.
#include <string>
#include <vector>

#include "client/clientconn.h"
#include "client/qvapp.h"
#include "client/xfersfinishdlg.h"
#include "foundation/cfile.h"
#include "foundation/debug_out.h"
#include "framework/windows/app.h"
#include "tqfile/cfile.h"

// Ends a connection at once or, while transfers run, keeps it up behind a dialog. StartDisconnect
// stores that dialog in fXfersDialog; the last finished transfer or the dialog's own choice then
// leads to EndNow, while staying connected drops both the wait and the wish to quit. After
// StartDisconnect has disconnected, the read-only files in the client's temp folder are deleted,
// their names gathered first so that no deletion disturbs the search.
void DeleteViewedTempFiles() {
    CFile* folder = NewDiskFile();
    if (!folder) return;
    if (folder->ITempFolder() == 0 && folder->IRelative(kClientTempFolder) == 0 && folder->IsDirectory()) {
        std::vector<std::string> names;
        tFindResultsC r;
        for (tFileErrors f = folder->FindFirst(&r, 0); f == 0; f = folder->FindNext(&r))
            if (!(r.flags & kFindDirectory) && (r.flags & kFindReadOnly)) names.push_back(r.name);
        folder->FindClose();
        for (const std::string& n : names) {
            CFile* file = NewDiskFile();
            if (!file) break;
            if (file->IByFile(folder) == 0 && file->ILastComponent(n.c_str(), 0) == 0) file->Delete();
            file->Dispose();
        }
    }
    folder->Dispose();
}

// Returns 0 while the connection waits for its transfers and 1 once it is disconnected. A dialog
// that fails to initialize does not hold the connection: the code falls through and disconnects.
int CQVClientConnObj::StartDisconnect(bool quitAfter) {
    // With the dialog already open the user asked once more: the transfers no
    // longer hold the connection.
    if (!fEnding && !fXfersDialog && GetTransferCount() > 0) {
        auto* dialog = new CXfersFinishDlg(this);
        fXfersDialog = dialog;
        if (dialog->IXfersFinishDlg() == 0) {
            fQuitAfter = quitAfter ? 1 : 0;
            TQprintf("Transfers running: the connection waits\n");
            return 0;
        }
        fXfersDialog = nullptr;
        dialog->Dispose();
    }
    if (CXfersFinishDlg* dialog = fXfersDialog) {
        fXfersDialog = nullptr;
        dialog->ForgetConnection();
    }
    Disconnect(false);
    DeleteViewedTempFiles();
    return 1;
}

void CQVClientConnObj::EndNow() {
    // Copied before the disconnect, so that no member of this object is read after it.
    const bool quit = fQuitAfter != 0;
    fQuitAfter = 0;
    // Keeps StartDisconnect from opening another transfers dialog for a connection that is already
    // ending.
    fEnding = 1;
    if (gQVApp) gQVApp->Disconnect(this, 0, 0);
    if (quit && gApp) gApp->PostCommand(kCmdAppQuit, 0);
}

void CQVClientConnObj::TransferFinished() {
    if (!fXfersDialog) return;
    if (GetTransferCount() > 0) return;
    TQprintf("The last transfer ended: the connection ends\n");
    CXfersFinishDlg* dialog = fXfersDialog;
    fXfersDialog = nullptr;
    dialog->ForgetConnection();
    EndNow();
}

void CQVClientConnObj::DisconnectNow(CXfersFinishDlg* dialog) {
    if (fXfersDialog != dialog) return;
    // Cleared before the transfers are aborted: a TransferFinished call made meanwhile then
    // returns at once instead of running EndNow a second time.
    fXfersDialog = nullptr;
    TQprintf("Disconnect now: the transfers stop\n");
    AbortAllTransfers();
    EndNow();
}

void CQVClientConnObj::StayConnected(CXfersFinishDlg* dialog) {
    if (fXfersDialog != dialog) return;
    fXfersDialog = nullptr;
    fQuitAfter = 0;
}

void CQVClientConnObj::NullXfersFinishDlg(CXfersFinishDlg* dialog) {
    if (fXfersDialog == dialog) {
        fXfersDialog = nullptr;
        fQuitAfter = 0;
    }
}
