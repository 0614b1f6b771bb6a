// A process the program forks (the desktop's message box runs in one) ends
// when the program ends, even when the program is killed outright.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/forkties.h"

namespace {

// What became of the forked child once the program that forked it was killed:
// run in a process of its own that adopts the orphan, so the answer can be
// read from its exit status.
enum Fate { kKilled = 10, kLivedOn = 11, kOther = 12 };

[[noreturn]] void Adopter() {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    int fds[2];
    if (pipe(fds) != 0) _exit(kOther);
    const pid_t program = fork();
    if (program == 0) {
        QvTieForksToTheProgram();
        const pid_t child = fork();
        if (child == 0) {
            // The message box's process, once its fork has returned (tied by
            // then): says so, and waits for an answer that never comes.
            const pid_t self = getpid();
            if (write(fds[1], &self, sizeof self) != static_cast<ssize_t>(sizeof self)) _exit(kOther);
            for (;;) pause();
        }
        for (;;) pause();  // killed from outside, as a program can be
    }
    pid_t child = 0;
    if (program < 0 || read(fds[0], &child, sizeof child) != static_cast<ssize_t>(sizeof child)) _exit(kOther);
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    // The orphan comes to this process; give it three seconds to go.
    for (int i = 0; i < 300; ++i) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            _exit(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? kKilled : kOther);
        poll(nullptr, 0, 10);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    _exit(kLivedOn);
}

TEST(ForkTies, AForkedChildEndsWhenTheProgramThatForkedItIsKilled) {
    const pid_t adopter = fork();
    ASSERT_GE(adopter, 0);
    if (adopter == 0) Adopter();
    int status = 0;
    ASSERT_EQ(waitpid(adopter, &status, 0), adopter);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kKilled) << "11: the child lived on after the program; 12: something else";
}

}  // namespace
