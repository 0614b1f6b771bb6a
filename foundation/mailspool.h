// The mail program's spool folder: where the mail library (qvmapi) puts the
// copies of the files other programs send, and the only folder from which the
// client attaches files named by a mail text. It lies in the user's private
// temporary folder (platform/locations.h) and is itself private (mode 0700,
// owned by the user, no symbolic link).
#pragma once

#include <string>

// The folder's native path, made when missing; "" when it cannot be made
// private.
std::string QvMailSpoolFolder();
// The spool folder in the user's own temporary folder (QvUserTempFolder): where
// the mail library stages copies for a client whose QV_HOME is not its own.
std::string QvUserMailSpoolFolder();
