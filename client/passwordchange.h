// Changing the logged-in user's password on the server (the per-connection
// command 148). The passwords go out once, in request 33, and are wiped from
// every buffer the client filled; they are never logged or stored.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"
#include "framework/forms/formdialog.h"

class CQVClientConnObj;

inline constexpr int kReqChangePassword = 33;
inline constexpr int kPasswordFieldMax = 12;
// "Passwords different, password has NOT changed. "
inline constexpr int kErrPasswordsDiffer = 4015;

// Sends request 33 with the old password as a length-prefixed string at
// offset 0 and the new one at offset 13, both translated from `charset` into
// the server's; nothing is sent and 4015 is answered when the new password
// and its repetition differ. Each password is cut to 12 characters. 0 or an
// error.
int SendPasswordChange(CQVClientConnObj* conn, ConstStringPtr oldPassword, ConstStringPtr newPassword,
                       ConstStringPtr repetition, uint16_t charset);

inline constexpr int16_t kChgPasswordFormID = 139;
inline constexpr long kCmdChangePassword = 148;

// The password change dialog (form 139): the user ID shown in 1002, the old
// password in 1004, the new one in 1006 and its repetition in 1008 (masked
// fields). One exists at a time; its OK sends the change.
class CChgPassword : public CFormDialog {
public:
    ~CChgPassword() override;
    // Points the open dialog at the connection and brings it forward, or
    // opens one.
    static void GlobCmd(CQVClientConnObj* conn);
    static CChgPassword* Current() { return sCurrent; }
    int IChgPassword(CQVClientConnObj* conn);
    // 1: shows the connection's user ID; 0 (OK): sends the change, or shows
    // 4015 and stays open when the two new passwords differ.
    int GetSetItems(int intoForm) override;

private:
    static CChgPassword* sCurrent;
    CQVClientConnObj* fConn = nullptr;
};
