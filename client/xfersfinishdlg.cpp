/*
 * Turns the dialog's OK into a disconnect, and Cancel or Close into staying connected. The
 * connection may go first, so its pointer is checked with IsValidConObj before each call on it.
 */
#include "client/xfersfinishdlg.h"

#include "client/clientconn.h"
#include "framework/windows/commands.h"

CXfersFinishDlg::~CXfersFinishDlg() {
    if (fConn && CQVConnObject::IsValidConObj(fConn)) fConn->NullXfersFinishDlg(this);
}

int CXfersFinishDlg::IXfersFinishDlg() { return IFormDialog(kXfersFinishFormID, 0, 0); }

void CXfersFinishDlg::ForgetConnection() {
    fConn = nullptr;
    Close();
}

long CXfersFinishDlg::DoCommand(long cmd) {
    switch (cmd) {
        case kCmdDialogOK: {
            // Disconnect now: the transfers stop with the connection.
            CQVClientConnObj* conn = fConn;
            // Clearing fConn first means the destructor finds null and makes no further call on
            // the connection.
            fConn = nullptr;
            if (conn && CQVConnObject::IsValidConObj(conn)) conn->DisconnectNow(this);
            Close();
            return 1;
        }
        case kCmdDialogCancel:
        case kCmdClose: {
            // The connection stays; nobody quits.
            CQVClientConnObj* conn = fConn;
            fConn = nullptr;
            if (conn && CQVConnObject::IsValidConObj(conn)) conn->StayConnected(this);
            Close();
            return 1;
        }
        default:
            return CFormDialog::DoCommand(cmd);
    }
}
