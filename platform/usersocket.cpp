/*
 * Creates a listening stream socket at a file path: it binds, takes over a dead socket file that
 * is in the way, narrows the file's mode and listens. A failure after the socket exists closes the
 * descriptor before -1 is returned.
 */
#include "platform/usersocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int QvListenUserSocket(const std::string& path, int typeFlags) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The size must stay below that of sun_path, as the terminating zero is copied with the path.
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | typeFlags, 0);
    if (fd < 0) return -1;
    auto* a = reinterpret_cast<sockaddr*>(&addr);
    if (bind(fd, a, sizeof addr) != 0) {
        struct stat st {};
        bool stale = false;
        if (errno == EADDRINUSE && lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid()) {
            int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // Only a refused connection shows that nobody listens; a connection that succeeds, or
            // fails otherwise, leaves the file alone.
            stale = probe >= 0 && connect(probe, a, sizeof addr) != 0 && errno == ECONNREFUSED;
            if (probe >= 0) close(probe);
        }
        if (!stale || unlink(path.c_str()) != 0 || bind(fd, a, sizeof addr) != 0) {
            close(fd);
            return -1;
        }
    }
    chmod(path.c_str(), 0600);
    if (listen(fd, 8) != 0) {
        // close and unlink may overwrite errno, so the error from listen is kept across them.
        int e = errno;
        close(fd);
        unlink(path.c_str());
        errno = e;
        return -1;
    }
    return fd;
}
