// A listening Unix-domain socket of this user's own, at a path in the user's
// private runtime folder. A socket file already there is replaced only when it
// is a socket of this user that nobody answers any more (left behind by a
// program that ended); one that answers belongs to a running program.
#pragma once

#include <string>

// Binds and listens (backlog 8) with the socket type flags given (SOCK_CLOEXEC
// is always added), mode 0600; the descriptor, or -1 (errno says why).
int QvListenUserSocket(const std::string& path, int typeFlags);
