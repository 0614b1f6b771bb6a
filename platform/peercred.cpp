/*
 * Reads a socket's SO_PEERCRED and passes on the user id, untouched on failure.
 */
#include "platform/peercred.h"

#include <sys/socket.h>

bool QvSocketPeerUid(int fd, uid_t* uid) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
    *uid = cred.uid;
    return true;
}
