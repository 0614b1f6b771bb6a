// Secret memory: blocks on pages a core dump leaves out, zeroed when handed out.
#include <gtest/gtest.h>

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

}  // namespace
