// Running a piece of a test without the superuser's privileges.
//
// File permissions do not bind the superuser, so a test of what happens when
// a file cannot be read or written needs a process without that privilege.
// RunUnprivileged runs `body` in such a process and answers what it returned.
#pragma once

#include <functional>
#include <string>

namespace qvtest {

// Runs `body` and answers its result. Under the superuser it runs in a child
// process that has given up every capability (it keeps its user id, so it owns
// the same files, but permission bits now bind it); otherwise in this process.
// A child that cannot drop its capabilities or ends abnormally answers -1000.
int RunUnprivileged(const std::function<int()>& body);

// The uid of an unprivileged account ("nobody"), for tests that need a second
// real user; -1 when there is none.
int OtherUserId();

// Runs `body` in a child process with the real, effective and saved user and
// group ids of `uid` and no supplementary groups; answers its result, or -1000
// when the change of user failed or the child ended abnormally. Needs the
// superuser.
int RunAsUser(int uid, const std::function<int()>& body);

}  // namespace qvtest
