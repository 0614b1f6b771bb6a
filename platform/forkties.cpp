#include "platform/forkties.h"

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <mutex>

namespace {

// The forking process, noted just before each fork: a child that finds another
// parent has lost it already (it went between the fork and the tie).
pid_t gForkingProcess = 0;

void BeforeFork() { gForkingProcess = getpid(); }

void InChild() {
    // System calls only: the child of a process with other threads may run
    // nothing that takes a lock.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != gForkingProcess) _exit(1);
}

}  // namespace

void QvTieForksToTheProgram() {
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(BeforeFork, nullptr, InChild); });
}
