// Changing the logged-in user's password on the server (the per-connection
// command 148). The passwords go out once, in request 33, and are wiped from
// every buffer the client filled; they are never logged or stored.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"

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
