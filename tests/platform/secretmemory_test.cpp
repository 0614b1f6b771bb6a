// Secret memory: blocks on pages a core dump leaves out, zeroed when handed out.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/secretmemory.h"

namespace {

TEST(SecretMemory, BlocksAreZeroedAndLeftOutOfCoreDumpsUnlikeTheHeap) {
    for (size_t n : {size_t{1}, size_t{33}, size_t{5000}}) {
        SCOPED_TRACE(n);
        auto* block = static_cast<unsigned char*>(QvSecretAlloc(n));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(block), n), std::string(n, '\0'));
        std::memset(block, 'S', n);
        EXPECT_TRUE(QvIsLeftOutOfCoreDumps(block));
        EXPECT_TRUE(QvIsLeftOutOfCoreDumps(block + n - 1));
        QvSecretFree(block, n);
    }
    // Ordinary memory is dumped: the check can tell the two apart.
    auto heap = std::make_unique<char[]>(64);
    EXPECT_FALSE(QvIsLeftOutOfCoreDumps(heap.get()));
}

TEST(SecretMemory, AnArrayMemberReadsAndSizesLikeAPlainArray) {
    struct Holder {
        unsigned char (&digest)[33] = QvSecretArray<33>();
        ~Holder() { QvSecretFree(digest, sizeof digest); }
    } holder;
    static_assert(sizeof holder.digest == 33);
    holder.digest[0] = 32;
    std::memset(holder.digest + 1, 'a', 32);
    EXPECT_EQ(holder.digest[32], 'a');
    EXPECT_TRUE(QvIsLeftOutOfCoreDumps(holder.digest));
}

// A process that forbids core dumps keeps the limit at 0, soft and hard: a
// secret outside the secret blocks can then not reach a core file either.
TEST(SecretMemory, AProcessThatForbidsCoreDumpsWritesNone) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Core files allowed to begin with, as a user's shell may set it.
        rlimit allowed{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_CORE, &allowed);
        rlimit before{};
        getrlimit(RLIMIT_CORE, &before);
        const bool ok = QvForbidCoreDumps();
        rlimit after{};
        getrlimit(RLIMIT_CORE, &after);
        if (before.rlim_max == 0) _exit(2);  // forbidden already: nothing to show
        _exit(ok && after.rlim_cur == 0 && after.rlim_max == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "core files are forbidden here already";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
