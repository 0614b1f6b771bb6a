// The transfers dialog (form 151): a connection asked to disconnect while
// file transfers run keeps it open and waits. "Disconnect Now" ends the
// connection (and the program, when quitting asked for it) at once; "Cancel"
// keeps the connection; when the last transfer ends while it is open, the
// connection ends by itself.
#pragma once

#include <cstdint>

#include "framework/forms/formdialog.h"

class CQVClientConnObj;

inline constexpr int16_t kXfersFinishFormID = 151;

class CXfersFinishDlg : public CFormDialog {
public:
    explicit CXfersFinishDlg(CQVClientConnObj* conn) : fConn(conn) {}
    ~CXfersFinishDlg() override;
    int IXfersFinishDlg();
    long DoCommand(long cmd) override;
    // The connection goes first: the dialog forgets it and closes.
    void ForgetConnection();

private:
    CQVClientConnObj* fConn;
};
