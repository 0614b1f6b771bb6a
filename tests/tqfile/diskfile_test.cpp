/*
 * Tests CDiskFile as an open file: its read window, mark, positioned transfers, statistics,
 * resource fork and share modes. An open file may own a buffer, the window, drawn from a budget
 * shared by the whole process; reads are served from it, writes must make it stale, and closing
 * gives it back. Because that budget is static state, the fixture saves it before each test and
 * restores it afterwards. The resource fork is kept in an AppleDouble sidecar beside the data
 * file, which the tests also parse byte by byte. Share modes are tried between two objects and
 * between two processes.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/tqfile/fileops_fixture.h"
#include "tqfile/dirsearch.h"

namespace {

using qvfiletest::FileTree;
using qvfiletest::Get32;

// Makes text in which a misplaced read shows up. Within 26 bytes each letter occurs once, as 7 and
// 26 share no factor, and i / 26 shifts every following row by one letter: byte 0 is a, byte 26 is
// b. The pattern repeats only after 676 bytes.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return s;
}

class DiskIO : public FileTree {
protected:
    void SetUp() override {
        FileTree::SetUp();
        CDiskFile::GetBufferLimit(&savedSize_, nullptr, &savedLimit_);
    }
    void TearDown() override {
        CDiskFile::SetBufferSize(savedSize_);
        CDiskFile::SetBufferLimit(savedLimit_);
        FileTree::TearDown();
    }
    // A limit of 655360 holds 40 buffers of 16324 bytes, 652960 in all; a 41st would bring the sum
    // to 669284.
    void Buffered() {
        CDiskFile::SetBufferSize(16324);
        CDiskFile::SetBufferLimit(655360);
    }
    long savedSize_ = 0, savedLimit_ = 0;
};

TEST_F(DiskIO, BufferBudget) {
    WriteNative("f", "data");
    // With no budget the file must still open, only without a window. The inner scope destroys f
    // before the counting below starts.
    CDiskFile::SetBufferLimit(0);
    {
        CDiskFile f;
        ASSERT_EQ(f.IByPath(Win("f").c_str()), 0);
        ASSERT_EQ(f.Open(fsRead, shareReadWrite), 0);
        EXPECT_EQ(f.mFB, nullptr);
    }
    Buffered();
    long base = 0;
    CDiskFile::GetBufferLimit(nullptr, &base, nullptr);
    ASSERT_EQ(base, 0);
    // Holding pointers lets the vector grow without moving file objects that are open.
    std::vector<std::unique_ptr<CDiskFile>> files;
    for (int i = 0; i < 41; ++i) {
        files.push_back(std::make_unique<CDiskFile>());
        ASSERT_EQ(files.back()->IByPath(Win("f").c_str()), 0);
        ASSERT_EQ(files.back()->Open(fsRead, shareReadWrite), 0) << i;
        // The 41st file opens like the others but gets no buffer, so running out of budget is not
        // an error.
        EXPECT_EQ(files.back()->mFB != nullptr, i < 40) << i;
    }
    EXPECT_EQ(CDiskFile::nFB, 40);
    // Closing one file frees its share, which the next Open can take.
    ASSERT_EQ(files[3]->Close(), 0);
    EXPECT_EQ(CDiskFile::nFB, 39);
    CDiskFile again;
    ASSERT_EQ(again.IByPath(Win("f").c_str()), 0);
    ASSERT_EQ(again.Open(fsRead, shareReadWrite), 0);
    EXPECT_NE(again.mFB, nullptr);
    // These files are destroyed while still open, so the destructor has to return their buffers
    // too, or the totals below would not reach 0.
    files.clear();
    again.Close();
    long allocated = -1;
    CDiskFile::GetBufferLimit(nullptr, &allocated, nullptr);
    EXPECT_EQ(allocated, 0);
    EXPECT_EQ(CDiskFile::nFB, 0);
}

TEST_F(DiskIO, ReadsThroughTheWindow) {
    Buffered();
    std::string content = Pattern(105);
    WriteNative("f", content);
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win("f").c_str()), 0);
    LONG n = 0;
    char buf[200];
    EXPECT_EQ(f.Read(buf, &n), 0);  // 0 bytes on a closed file
    n = 4;
    EXPECT_EQ(f.Read(buf, &n), kFileNotOpen);
    ASSERT_EQ(f.Open(fsRead, shareReadWrite), 0);
    ASSERT_EQ(f.Seek(100, seekFromStart), 100);
    n = 10;
    // Only 5 of the 105 bytes lie past offset 100. A short read delivers them, stores their number
    // in n and still answers kFileEOF.
    EXPECT_EQ(f.Read(buf, &n), kFileEOF);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(std::string(buf, 5), content.substr(100));
    EXPECT_EQ(f.Sense(), 105);
    // Sequential small reads from the start all agree with the file.
    f.Seek(0, seekFromStart);
    std::string got;
    for (;;) {
        n = 7;
        tFileErrors e = f.Read(buf, &n);
        // The bytes are added before the error is looked at, because a read that answers kFileEOF
        // can carry data, as the one above did.
        got.append(buf, static_cast<size_t>(n));
        if (e) {
            EXPECT_EQ(e, kFileEOF);
            break;
        }
    }
    EXPECT_EQ(got, content);
    n = -1;
    EXPECT_EQ(f.Read(buf, &n), kFileProgramError);
}

TEST_F(DiskIO, BackwardSeekPlacesTheWindowBeforeTheMark) {
    Buffered();
    std::string content = Pattern(20000);
    WriteNative("f", content);
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win("f").c_str()), 0);
    ASSERT_EQ(f.Open(fsRead, shareReadWrite), 0);
    ASSERT_EQ(f.Seek(8000, seekFromStart), 8000);
    // Going back from 8000 to 5000 marks the access as backward. The next fill then starts the
    // window at 0 rather than at 5000, so the later read at 4900 is already in memory; a window
    // starting at the mark would have missed it.
    ASSERT_EQ(f.Seek(5000, seekFromStart), 5000);
    EXPECT_EQ(f.mBackward, 1);
    char buf[100];
    LONG n = 100;
    ASSERT_EQ(f.Read(buf, &n), 0);
    EXPECT_EQ(std::string(buf, 100), content.substr(5000, 100));
    EXPECT_EQ(f.mFBStart, 0u);
    double before = gTQFileStats.nativeReads;
    ASSERT_EQ(f.Seek(4900, seekFromStart), 4900);
    n = 100;
    ASSERT_EQ(f.Read(buf, &n), 0);
    EXPECT_EQ(std::string(buf, 100), content.substr(4900, 100));
    EXPECT_EQ(gTQFileStats.nativeReads, before);  // served from the window
}

TEST_F(DiskIO, WriteInvalidatesTheWindow) {
    Buffered();
    WriteNative("f", Pattern(1000));
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win("f").c_str()), 0);
    ASSERT_EQ(f.Open(fsRead | fsWrite, shareReadWrite), 0);
    char buf[50];
    LONG n = 50;
    // This read fills the window with the old bytes. If the write at 10 left it valid, reading
    // again from 0 would return them in place of XYZ.
    ASSERT_EQ(f.Read(buf, &n), 0);
    ASSERT_EQ(f.Seek(10, seekFromStart), 10);
    ASSERT_EQ(f.Write("XYZ", 3), 0);
    EXPECT_EQ(f.Sense(), 13);
    f.Seek(0, seekFromStart);
    n = 20;
    ASSERT_EQ(f.Read(buf, &n), 0);
    EXPECT_EQ(std::string(buf + 10, 3), "XYZ");
    // WriteAt as well.
    ASSERT_EQ(f.WriteAt("QQ", 2, 0, seekAbsolute), 0);
    f.Seek(0, seekFromStart);
    n = 2;
    ASSERT_EQ(f.Read(buf, &n), 0);
    EXPECT_EQ(std::string(buf, 2), "QQ");
}

TEST_F(DiskIO, SeekRules) {
    WriteNative("f", Pattern(300));
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win("f").c_str()), 0);
    EXPECT_EQ(f.Seek(10, seekFromMark), 10);  // closed: the mark still moves
    // A position from the end needs the file's length, which a closed file doesn't supply here.
    // Sense also answers -1 while closed, although the mark of 10 is kept, as the Open below
    // shows.
    EXPECT_EQ(f.Seek(0, seekFromEnd), -1);
    EXPECT_EQ(f.Sense(), -1);
    ASSERT_EQ(f.Open(fsRead, shareReadWrite), 0);
    EXPECT_EQ(f.Sense(), 10);  // Open keeps the mark
    // A seek that would land before the start is refused and leaves the mark where it was.
    EXPECT_EQ(f.Seek(-1, seekFromStart), -1);
    EXPECT_EQ(f.Sense(), 10);
    EXPECT_EQ(f.Seek(-20, seekFromEnd), 280);
    EXPECT_EQ(f.Seek(1000, seekFromStart), 1000);  // beyond the end is allowed
    EXPECT_EQ(f.Size(), 300);
    EXPECT_EQ(f.Sense(), 1000);  // Size puts the mark back
    ASSERT_EQ(f.Close(), 0);
    EXPECT_EQ(f.Close(), kFileNotOpen);
    EXPECT_EQ(f.Sense(), -1);
}

TEST_F(DiskIO, PositionedTransfers) {
    std::string content = Pattern(400);
    WriteNative("f", content);
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win("f").c_str()), 0);
    ASSERT_EQ(f.Open(fsRead | fsWrite, shareReadWrite), 0);
    f.Seek(50, seekFromStart);
    char buf[64];
    LONG n = 10;
    // The offset 200 is used for this transfer only; the mark then moves from 50 by the 10 bytes
    // read.
    ASSERT_EQ(f.ReadAt(buf, &n, 200, seekFromStart), 0);
    EXPECT_EQ(std::string(buf, 10), content.substr(200, 10));
    EXPECT_EQ(f.Sense(), 60);  // old mark plus the bytes read
    n = 10;
    // Counted from the mark, the offset is 60 + 5 = 65, and afterwards the mark is 70, not 75.
    // With seekAbsolute, used next, it doesn't move at all.
    ASSERT_EQ(f.ReadAt(buf, &n, 5, seekFromMark), 0);
    EXPECT_EQ(std::string(buf, 10), content.substr(65, 10));
    EXPECT_EQ(f.Sense(), 70);
    n = 10;
    ASSERT_EQ(f.ReadAt(buf, &n, 0, seekAbsolute), 0);
    EXPECT_EQ(f.Sense(), 70);
    n = 10;
    EXPECT_EQ(f.ReadAt(buf, &n, 395, seekAbsolute), kFileEOF);
    EXPECT_EQ(n, 5);
    n = 10;
    EXPECT_EQ(f.ReadAt(buf, &n, 0, seekFromEnd), kFileProgramError);
    // The write starts 100 bytes past the end of the 400-byte file and stretches it to 500 + 3 =
    // 503. Neither this nor the SetEOF below moves the mark.
    ASSERT_EQ(f.WriteAt("abc", 3, 500, seekAbsolute), 0);
    EXPECT_EQ(f.Sense(), 70);
    EXPECT_EQ(f.Size(), 503);
    ASSERT_EQ(f.SetEOF(100), 0);
    EXPECT_EQ(f.Size(), 100);
    EXPECT_EQ(f.Sense(), 70);
    f.Close();
    EXPECT_EQ(ReadNative("f").size(), 100u);
    EXPECT_EQ(f.SetEOF(5), kFileNotOpen);
    EXPECT_EQ(f.Write("x", 1), kFileNotOpen);
    // Writing no bytes succeeds even on a closed file, just as reading none does.
    EXPECT_EQ(f.Write("x", 0), 0);
    EXPECT_EQ(f.Flush(), kFileNotOpen);
    EXPECT_EQ(f.FlushVol(), 0);
}

TEST_F(DiskIO, OpenErrorsAndStatistics) {
    WriteNative("f", "abc");
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win("f").c_str()), 0);
    EXPECT_EQ(f.Open(0, shareReadWrite), kFileProgramError);
    tTQFileStats before;
    TQFileGetStats(&before, 0);
    ASSERT_EQ(f.Open(fsRead, shareReadWrite), 0);
    EXPECT_EQ(f.Open(fsRead, shareReadWrite), kFileAlreadyOpen);
    tTQFileStats mid;
    // The second argument 1 resets the counters after they are copied out, so mid still has the
    // old figures. Opens rose by 2 because the refused second Open counts as well, while openFiles
    // rose only by 1.
    TQFileGetStats(&mid, 1);
    EXPECT_EQ(mid.openFiles, before.openFiles + 1);
    EXPECT_EQ(mid.opens, before.opens + 2);
    tTQFileStats after;
    TQFileGetStats(&after, 0);
    EXPECT_EQ(after.opens, 0);
    EXPECT_EQ(after.openFiles, mid.openFiles);  // reset keeps the open-files count
    f.Close();
    TQFileGetStats(&after, 0);
    EXPECT_EQ(after.openFiles, mid.openFiles - 1);
    CDiskFile missing;
    ASSERT_EQ(missing.IByPath(Win("nope").c_str()), 0);
    EXPECT_EQ(missing.Open(fsRead, shareReadWrite), kFileNotFound);
    EXPECT_EQ(missing.Size(), 0);
}

TEST_F(DiskIO, ResourceForkLivesInTheSidecar) {
    WriteNative("doc", "data fork");
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win("doc").c_str()), 0);
    f.SetFork(forkResource);
    EXPECT_EQ(f.Open(fsRead, shareReadWrite), kFileNotFound);  // no fork yet
    CDiskFile n;
    ASSERT_EQ(n.IByPath(Win().c_str()), 0);
    ASSERT_EQ(n.ILastComponent("newdoc", 0), 0);
    n.SetFork(forkResource);
    // Creating the resource fork also creates the data file, empty, since the fork belongs to a
    // file of that name.
    ASSERT_EQ(n.Create(), 0);
    EXPECT_TRUE(ExistsNative("newdoc"));
    EXPECT_EQ(ReadNative("newdoc").size(), 0u);
    ASSERT_EQ(n.Open(fsRead | fsWrite, shareDenyAll), 0);
    std::string fork = Pattern(5000);
    ASSERT_EQ(n.Write(fork.data(), static_cast<LONG>(fork.size())), 0);
    EXPECT_EQ(n.Seek(0, seekFromEnd), 5000);
    // Shrinking the fork from 5000 to 4000 bytes has to shorten the sidecar as well, which the
    // size checks below confirm.
    ASSERT_EQ(n.SetEOF(4000), 0);
    ASSERT_EQ(n.Close(), 0);
    EXPECT_EQ(ReadNative("newdoc").size(), 0u);  // the data fork is untouched

    // The sidecar, read independently: AppleDouble v2, Finder info, then the fork.
    auto side = ReadNative("._newdoc");
    // The least size is a 26-byte header, two table entries of 12 bytes each and 32 bytes of
    // Finder info: 26 + 24 + 32 = 82.
    ASSERT_GE(side.size(), 82u);
    EXPECT_EQ(Get32(side, 0), 0x00051607u);
    EXPECT_EQ(Get32(side, 4), 0x00020000u);
    EXPECT_EQ(side[24] * 256 + side[25], 2);
    EXPECT_EQ(Get32(side, 26), 9u);
    EXPECT_EQ(Get32(side, 38), 2u);
    // The second entry starts at 38 with its id, followed by the fork's offset at 42 and its
    // length at 46. The fork must come last, so that offset plus length is the size of the
    // sidecar.
    uint32_t off = Get32(side, 42), len = Get32(side, 46);
    EXPECT_EQ(len, 4000u);
    ASSERT_EQ(side.size(), off + len);
    EXPECT_EQ(std::string(side.begin() + off, side.end()), fork.substr(0, 4000));

    CDiskFile r;
    ASSERT_EQ(r.IByPath(Win("newdoc").c_str()), 0);
    r.SetFork(forkResource);
    // Size is asked of an object that was never opened, and must answer for the chosen fork, not
    // for the empty data file.
    EXPECT_EQ(r.Size(), 4000);
    tGenericFileInfo info;
    ASSERT_EQ(r.GetFileInfo(&info, kFindWithAFPInfo), 0);
    EXPECT_EQ(info.resourceLength, 4000u);
    EXPECT_EQ(info.dataLength, 0u);
}

TEST_F(DiskIO, ForeignSidecarIsReadAndRewrittenWhenWritten) {
    WriteNative("mac", "D");
    WriteNative("._mac", qvfiletest::ForeignAppleDouble(FourCC('T', 'E', 'X', 'T'), FourCC('t', 't', 'x', 't'),
                                                        "HELLOFORK"));
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win("mac").c_str()), 0);
    f.SetFork(forkResource);
    ASSERT_EQ(f.Open(fsRead, shareReadWrite), 0);
    char buf[32];
    LONG n = 32;
    EXPECT_EQ(f.Read(buf, &n), kFileEOF);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "HELLOFORK");
    f.Close();
    ASSERT_EQ(f.Open(fsRead | fsWrite, shareReadWrite), 0);
    // The fork holds 9 bytes, so writing 2 at offset 9 extends it to 11. Type and creator must
    // survive the rewriting of the sidecar.
    ASSERT_EQ(f.WriteAt("!!", 2, 9, seekAbsolute), 0);
    f.Close();
    long type = 0, creator = 0;
    unsigned long rs = 0;
    ASSERT_EQ(TQGetAFPInfo(Win("mac").c_str(), &rs, &type, &creator, 0), 0);
    EXPECT_EQ(rs, 11u);
    EXPECT_EQ(static_cast<uint32_t>(type), FourCC('T', 'E', 'X', 'T'));
    EXPECT_EQ(static_cast<uint32_t>(creator), FourCC('t', 't', 'x', 't'));
    ASSERT_EQ(f.Open(fsRead, shareReadWrite), 0);
    n = 32;
    f.Read(buf, &n);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "HELLOFORK!!");
}

// Share modes: the second open of the same fork against the first.
TEST_F(DiskIO, ShareModeConflicts) {
    WriteNative("s", "shared");
    struct Case {
        tAccessBits a1;
        tShareBits s1;
        tAccessBits a2;
        tShareBits s2;
        bool ok;
    };
    // Both directions must agree: the first open's share mode must allow the second's access, and
    // the second's share mode must allow the access the first already has. In the last row the
    // first only writes and the second denies only reading, so they can coexist.
    const Case cases[] = {
        {fsRead, shareReadWrite, fsRead, shareReadWrite, true},
        {fsRead, shareReadWrite, fsWrite, shareReadWrite, true},
        {fsRead, shareDenyWrite, fsRead, shareReadWrite, true},
        {fsRead, shareDenyWrite, fsWrite, shareReadWrite, false},
        {fsRead, shareDenyRead, fsRead, shareReadWrite, false},
        {fsRead, shareDenyRead, fsWrite, shareReadWrite, true},
        {fsRead | fsWrite, shareDenyAll, fsRead, shareReadWrite, false},
        {fsWrite, shareReadWrite, fsRead, shareDenyWrite, false},  // the second denies what the first does
        {fsRead, shareReadWrite, fsRead, shareDenyRead, false},
        {fsWrite, shareReadWrite, fsRead, shareDenyRead, true},
    };
    for (const Case& c : cases) {
        CDiskFile a, b;
        ASSERT_EQ(a.IByPath(Win("s").c_str()), 0);
        ASSERT_EQ(b.IByPath(Win("S").c_str()), 0);  // the same file by another spelling
        ASSERT_EQ(a.Open(c.a1, c.s1), 0);
        EXPECT_EQ(b.Open(c.a2, c.s2), c.ok ? 0 : kFileAccessDenied)
            << c.a1 << "/" << c.s1 << " then " << c.a2 << "/" << c.s2;
        // Closing the first releases its claim.
        a.Close();
        // The result is ignored because b is not open in the rows where its Open was refused.
        b.Close();
        EXPECT_EQ(b.Open(c.a2, c.s2), 0);
    }
    // The forks are separate.
    CDiskFile data, res;
    ASSERT_EQ(data.IByPath(Win("s").c_str()), 0);
    ASSERT_EQ(data.OpenExclusive(), 0);
    ASSERT_EQ(res.IByPath(Win().c_str()), 0);
    ASSERT_EQ(res.ILastComponent("r", 0), 0);
    res.SetFork(forkResource);
    ASSERT_EQ(res.Create(), 0);
    ASSERT_EQ(res.OpenExclusive(), 0);
    res.Close();
}

TEST_F(DiskIO, ShareModeHoldsAcrossProcesses) {
    WriteNative("x", "exclusive");
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    // The child starts before the parent opens anything, so it knows of the open
    // only through the file itself.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        char go;
        // Waits for the parent's byte, which is sent only once the parent holds the file open.
        if (read(toChild[0], &go, 1) != 1) _exit(8);
        CDiskFile b, c, d;
        int rc = 0;
        // Each failed expectation sets its own bit in the exit status, so 5 would mean that the
        // first and third failed. The parent reads, writes and denies writing: b is refused for
        // wanting to write, c for denying the writing the parent does, and d only reads and denies
        // nothing.
        if (b.IByPath(Win("x").c_str()) || b.Open(fsWrite, shareReadWrite) != kFileAccessDenied) rc |= 1;
        if (c.IByPath(Win("x").c_str()) || c.Open(fsRead, shareDenyWrite) != kFileAccessDenied) rc |= 2;
        if (d.IByPath(Win("x").c_str()) || d.Open(fsRead, shareReadWrite) != 0) rc |= 4;
        // _exit ends the child at once, so it doesn't run the rest of the test program or its exit
        // handlers.
        _exit(rc);
    }
    CDiskFile a;
    ASSERT_EQ(a.IByPath(Win("x").c_str()), 0);
    ASSERT_EQ(a.Open(fsRead | fsWrite, shareDenyWrite), 0);
    ASSERT_EQ(write(toChild[1], "g", 1), 1);
    int status = 0;
    // The parent's file stays open until the child has ended; closed earlier, the refusals would
    // not be certain.
    waitpid(pid, &status, 0);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
