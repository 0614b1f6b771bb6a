// The file pipe: a bounded ring between a writer and a reader on one thread.
// A reader of an aborted writer gets an error, never a clean end of file.
#include <gtest/gtest.h>

#include <numeric>
#include <cstring>
#include <vector>

#include "foundation/charsets.h"
#include "foundation/lptranslate.h"
#include "transfer/filepipe.h"

namespace {

std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

// A pipe opened by both sides (two references).
struct OpenPipe {
    OpenPipe() {
        pipe->AddRef();
        EXPECT_EQ(pipe->Open(fsWrite, shareReadWrite), 0);
        EXPECT_EQ(pipe->Open(fsRead, shareReadWrite), 0);
    }
    ~OpenPipe() {
        pipe->Dispose();
        pipe->Dispose();
    }
    CFilePipe* pipe = new CFilePipe(nullptr);
};

TEST(FilePipe, HoldsAtMostOneByteLessThanItsSize) {
    OpenPipe p;
    const std::vector<uint8_t> full = Bytes(kPipeSize - 1, 1);
    EXPECT_EQ(p.pipe->Write(full.data(), static_cast<LONG>(full.size())), 0);
    EXPECT_EQ(p.pipe->GetCount(), kPipeSize - 1);
    // One byte more has no room; with the reader gone below it the writer
    // gives up rather than waiting for ever.
    p.pipe->Dispose();
    const uint8_t one = 9;
    EXPECT_EQ(p.pipe->Write(&one, 1), kFileWriteError);
    p.pipe->AddRef();
}

TEST(FilePipe, AReadWithoutACountIsRefusedAndTakesNothing) {
    OpenPipe p;
    const std::vector<uint8_t> sent = Bytes(100, 3);
    ASSERT_EQ(p.pipe->Write(sent.data(), static_cast<LONG>(sent.size())), 0);
    uint8_t buffer[100];
    EXPECT_EQ(p.pipe->Read(buffer, nullptr), kFileProgramError);
    EXPECT_EQ(p.pipe->GetCount(), 100);
}

TEST(FilePipe, ReadsAndWritesThatStraddleTheEndKeepTheOrder) {
    OpenPipe p;
    std::vector<uint8_t> got;
    uint8_t seed = 0;
    std::vector<uint8_t> sent;
    for (int round = 0; round < 5; ++round) {
        const std::vector<uint8_t> chunk = Bytes(20000, seed += 13);
        sent.insert(sent.end(), chunk.begin(), chunk.end());
        ASSERT_EQ(p.pipe->Write(chunk.data(), static_cast<LONG>(chunk.size())), 0);
        std::vector<uint8_t> buffer(20000);
        LONG count = static_cast<LONG>(buffer.size());
        ASSERT_EQ(p.pipe->Read(buffer.data(), &count), 0);
        ASSERT_EQ(count, 20000);
        got.insert(got.end(), buffer.begin(), buffer.end());
    }
    EXPECT_EQ(got, sent);
}

TEST(FilePipe, ACloseEndsTheDataWithAShortReadThenNothing) {
    OpenPipe p;
    const std::vector<uint8_t> data = Bytes(100, 3);
    ASSERT_EQ(p.pipe->Write(data.data(), 100), 0);
    ASSERT_EQ(p.pipe->Close(), 0);
    std::vector<uint8_t> buffer(500);
    LONG count = 500;
    EXPECT_EQ(p.pipe->Read(buffer.data(), &count), 0);
    EXPECT_EQ(count, 100);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer.begin()));
    count = 500;
    EXPECT_EQ(p.pipe->Read(buffer.data(), &count), 0);
    EXPECT_EQ(count, 0);
}

TEST(FilePipe, AnAbortedWriterGivesTheReaderAnErrorAfterWhatCame) {
    OpenPipe p;
    const std::vector<uint8_t> data = Bytes(100, 5);
    ASSERT_EQ(p.pipe->Write(data.data(), 100), 0);
    p.pipe->Abort();
    std::vector<uint8_t> buffer(500);
    LONG count = 500;
    EXPECT_EQ(p.pipe->Read(buffer.data(), &count), kFileReadError);
    EXPECT_EQ(count, 100);
    count = 10;
    EXPECT_EQ(p.pipe->Read(buffer.data(), &count), kFileReadError);
    EXPECT_EQ(count, 0);
}

TEST(FilePipe, ASecondOpenKeepsTheRingAndOpeningTheResourceForkFails) {
    OpenPipe p;
    const std::vector<uint8_t> data = Bytes(10, 1);
    ASSERT_EQ(p.pipe->Write(data.data(), 10), 0);
    EXPECT_EQ(p.pipe->Open(fsRead, shareReadWrite), 0);
    EXPECT_EQ(p.pipe->GetCount(), 10);
    p.pipe->SetFork(forkResource);
    EXPECT_EQ(p.pipe->Open(fsRead, shareReadWrite), kFileNoResFork);
    p.pipe->SetFork(forkData);
    // A seek anywhere but the write position reads as a failed seek.
    EXPECT_EQ(p.pipe->Seek(5, seekFromStart), 0);
    EXPECT_NE(p.pipe->Exists(), 0);
    EXPECT_EQ(p.pipe->Delete(), kFileNotImplemented);
}

TEST(FilePipe, CountsThePipesAlive) {
    const int32_t before = CFilePipe::GetFilePipeCount();
    {
        OpenPipe p;
        EXPECT_EQ(CFilePipe::GetFilePipeCount(), before + 1);
    }
    EXPECT_EQ(CFilePipe::GetFilePipeCount(), before);
}

TEST(LengthPrefixedTranslation, TranslatesInPlaceWithinTheString) {
    unsigned char empty[256] = {0};
    EXPECT_EQ(TQTranslate(empty, 1252, 10000), 0);
    unsigned char same[256];
    same[0] = 5;
    std::memcpy(same + 1, "A\xE9\r\nz", 5);
    EXPECT_EQ(TQTranslate(same, 1252, 1252), 5);
    EXPECT_EQ(std::memcmp(same + 1, "A\xE9\r\nz", 5), 0);
    // Without a translator for the pair the bytes stay as they are.
    unsigned char none[256];
    none[0] = 3;
    std::memcpy(none + 1, "a\xE9" "b", 3);
    EXPECT_EQ(TQTranslate(none, 1252, 4321), 3);
    EXPECT_EQ(std::memcmp(none + 1, "a\xE9" "b", 3), 0);
    // A full string: nothing read or written past its 256 bytes (the
    // sanitizers watch the buffer's end).
    auto* full = new unsigned char[256];
    full[0] = 255;
    for (int i = 1; i < 256; ++i) full[i] = static_cast<unsigned char>('a' + i % 26);
    EXPECT_EQ(TQTranslate(full, 1252, 10000), 255);
    EXPECT_EQ(full[255], static_cast<unsigned char>('a' + 255 % 26));
    delete[] full;
}

}  // namespace
