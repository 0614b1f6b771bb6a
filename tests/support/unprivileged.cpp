/*
 * Runs a test body in a forked child that has first given up its capabilities or changed to
 * another user, and hands the int result back through a pipe. When the caller is not the
 * superuser, RunUnprivileged calls the body directly and RunAsUser refuses.
 */
#include "tests/support/unprivileged.h"

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace qvtest {

namespace {

constexpr int kChildFailed = -1000;

bool DropCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    return syscall(SYS_capset, &header, data) == 0;
}

// Runs `body` in a child after `prepare`; the child's result travels back as
// its exit status (one byte), so the result is sent through a pipe instead.
int InChild(bool (*prepare)(int), int arg, const std::function<int()>& body) {
    // The child inherits a copy of the stdio buffers, so pending text goes out first, lest both
    // processes print it.
    std::fflush(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return kChildFailed;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return kChildFailed;
    }
    if (pid == 0) {
        close(fds[0]);
        int result = prepare(arg) ? body() : kChildFailed;
        ssize_t n = write(fds[1], &result, sizeof result);
        _exit(n == sizeof result ? 0 : 1);
    }
    // While the parent held a write end, a child that died without writing would leave the read
    // below waiting for ever.
    close(fds[1]);
    int result = kChildFailed;
    ssize_t n = read(fds[0], &result, sizeof result);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (n != sizeof result || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return kChildFailed;
    return result;
}

bool PrepareUnprivileged(int) { return DropCapabilities(); }

bool PrepareUser(int uid) {
    passwd* pw = getpwuid(static_cast<uid_t>(uid));
    gid_t gid = pw ? pw->pw_gid : static_cast<gid_t>(uid);
    // Groups come first: once the user id is no longer 0, the right to change them is gone.
    return setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 &&
           setresuid(static_cast<uid_t>(uid), static_cast<uid_t>(uid), static_cast<uid_t>(uid)) == 0;
}

}  // namespace

int RunUnprivileged(const std::function<int()>& body) {
    if (geteuid() != 0) return body();
    return InChild(PrepareUnprivileged, 0, body);
}

int OtherUserId() {
    if (passwd* pw = getpwnam("nobody")) return static_cast<int>(pw->pw_uid);
    return -1;
}

int RunAsUser(int uid, const std::function<int()>& body) {
    if (geteuid() != 0 || uid < 0) return kChildFailed;
    return InChild(PrepareUser, uid, body);
}

}  // namespace qvtest
