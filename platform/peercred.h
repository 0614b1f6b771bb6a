// The user at the other end of a local socket, as the kernel recorded it when
// the connection was made (or when the other side listened).
#pragma once

#include <sys/types.h>

// False when the descriptor is not a connected local socket.
bool QvSocketPeerUid(int fd, uid_t* uid);
