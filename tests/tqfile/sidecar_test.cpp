// Sidecars of other programs: what is and is not taken for one, and how a
// resource fork is written without losing what another program stored beside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tqfile/fileops_fixture.h"
#include "tqfile/dirsearch.h"

namespace {

using qvfiletest::FileTree;
using qvfiletest::ForeignAppleDouble;

uint32_t Get32(const std::vector<uint8_t>& v, size_t at) {
    return (uint32_t(v[at]) << 24) | (uint32_t(v[at + 1]) << 16) | (uint32_t(v[at + 2]) << 8) | v[at + 3];
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (24 - 8 * i));
}

// A sidecar as another program may write it: Finder information, the resource
// fork, then a comment entry (id 4) after the fork, so the fork cannot grow in place.
std::vector<uint8_t> SidecarWithTrailingComment(const std::string& fork, const std::string& comment) {
    const uint32_t table = 26 + 3 * 12;
    std::vector<uint8_t> v(table + 32 + fork.size() + comment.size(), 0);
    Put32(v, 0, 0x00051607);
    Put32(v, 4, 0x00020000);
    v[25] = 3;
    const uint32_t finder = table, forkAt = finder + 32, commentAt = forkAt + uint32_t(fork.size());
    const uint32_t entries[3][3] = {{9, finder, 32}, {2, forkAt, uint32_t(fork.size())}, {4, commentAt, uint32_t(comment.size())}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) Put32(v, 26 + 12 * i + 4 * k, entries[i][k]);
    Put32(v, finder, FourCC('T', 'E', 'X', 'T'));
    Put32(v, finder + 4, FourCC('t', 't', 'x', 't'));
    std::copy(fork.begin(), fork.end(), v.begin() + forkAt);
    std::copy(comment.begin(), comment.end(), v.begin() + commentAt);
    return v;
}

// The bytes of entry `id` of a sidecar, or "<none>".
std::string Entry(const std::vector<uint8_t>& v, uint32_t id) {
    const uint32_t n = (uint32_t(v[24]) << 8) | v[25];
    for (uint32_t i = 0; i < n; ++i)
        if (Get32(v, 26 + 12 * i) == id) {
            const uint32_t off = Get32(v, 26 + 12 * i + 4), len = Get32(v, 26 + 12 * i + 8);
            return std::string(v.begin() + off, v.begin() + off + len);
        }
    return "<none>";
}

std::string ReadFork(const std::string& winPath) {
    CDiskFile f;
    EXPECT_EQ(f.IByPath(winPath.c_str()), 0);
    f.SetFork(forkResource);
    if (f.Open(fsRead, shareReadWrite) != 0) return "<cannot open>";
    char buf[256];
    LONG n = sizeof buf;
    f.Read(buf, &n);
    return std::string(buf, static_cast<size_t>(n));
}

class Sidecars : public FileTree {};

}  // namespace

TEST_F(Sidecars, ForeignEntriesAreKeptAndLeftAloneUntilTheForkIsWritten) {
    WriteNative("mac", "D");
    const auto original = SidecarWithTrailingComment("FORK", "a comment of the other program");
    WriteNative("._mac", original);
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win("mac").c_str()), 0);
    f.SetFork(forkResource);
    ASSERT_EQ(f.Open(fsRead | fsWrite, shareReadWrite), 0);
    char buf[16];
    LONG n = sizeof buf;
    f.Read(buf, &n);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "FORK");
    f.Close();
    EXPECT_EQ(ReadNative("._mac"), original);  // opened for writing, nothing written

    ASSERT_EQ(f.Open(fsRead | fsWrite, shareReadWrite), 0);
    ASSERT_EQ(f.WriteAt("-GROWN", 6, 4, seekAbsolute), 0);
    f.Close();
    const auto side = ReadNative("._mac");
    EXPECT_EQ(Entry(side, 2), "FORK-GROWN");
    EXPECT_EQ(Entry(side, 4), "a comment of the other program");
    const std::string finder = Entry(side, 9);
    ASSERT_EQ(finder.size(), 32u);
    EXPECT_EQ(finder.substr(0, 8), "TEXTttxt");
    EXPECT_EQ(ReadFork(Win("mac")), "FORK-GROWN");

    // Shrinking keeps them too.
    ASSERT_EQ(f.Open(fsRead | fsWrite, shareReadWrite), 0);
    ASSERT_EQ(f.SetEOF(2), 0);
    f.Close();
    EXPECT_EQ(Entry(ReadNative("._mac"), 4), "a comment of the other program");
    EXPECT_EQ(ReadFork(Win("mac")), "FO");
}

TEST_F(Sidecars, WriteOnlyForkOpensAndForksAreCopied) {
    WriteNative("src", "data");
    WriteNative("._src", ForeignAppleDouble(FourCC('T', 'E', 'X', 'T'), 0, ""));
    CDiskFile w;
    ASSERT_EQ(w.IByPath(Win("src").c_str()), 0);
    w.SetFork(forkResource);
    ASSERT_EQ(w.Open(fsWrite, shareReadWrite), 0);
    ASSERT_EQ(w.WriteAt("resource bytes", 14, 0, seekAbsolute), 0);
    w.Close();
    EXPECT_EQ(ReadFork(Win("src")), "resource bytes");

    WriteNative("dst", "other");  // no sidecar yet
    CDiskFile s, d;
    ASSERT_EQ(s.IByPath(Win("src").c_str()), 0);
    ASSERT_EQ(d.IByPath(Win("dst").c_str()), 0);
    s.SetFork(forkResource);
    d.SetFork(forkResource);
    ASSERT_EQ(s.CopyTo(&d), 0);
    EXPECT_EQ(ReadFork(Win("dst")), "resource bytes");
}

TEST_F(Sidecars, FilesThatOnlyLookLikeSidecarsAreNotRemovedNorMade) {
    const std::string foreign = "not an AppleDouble file";
    // Deleting a file leaves a "._" file that is not its sidecar.
    WriteNative("doc", "x");
    WriteNative("._doc", foreign);
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win("doc").c_str()), 0);
    ASSERT_EQ(f.Delete(), 0);
    EXPECT_EQ(ReadText("._doc"), foreign);

    // A move neither carries it along nor removes one at the target.
    WriteNative("a", "x");
    WriteNative("._a", foreign);
    WriteNative("._b", foreign + "!");
    ASSERT_EQ(TQMoveFile(Win("a").c_str(), Win("b").c_str()), 0);
    EXPECT_EQ(ReadText("._a"), foreign);
    EXPECT_EQ(ReadText("._b"), foreign + "!");

    // Copying a file without a fork onto one leaves such a file alone as well.
    WriteNative("c", "x");
    WriteNative("e", "y");
    WriteNative("._e", foreign);
    CDiskFile c, e;
    ASSERT_EQ(c.IByPath(Win("c").c_str()), 0);
    ASSERT_EQ(e.IByPath(Win("e").c_str()), 0);
    ASSERT_EQ(c.CopyTo(&e), 0);
    EXPECT_EQ(ReadText("._e"), foreign);

    // The library makes no names that listings would take for sidecars.
    CDiskFile made;
    ASSERT_EQ(made.IByPath(Win("._new").c_str()), 0);
    EXPECT_EQ(made.Create(), kFileBadPath);
    EXPECT_FALSE(ExistsNative("._new"));
    EXPECT_EQ(TQMoveFile(Win("b").c_str(), Win("._moved").c_str()), kFileBadPath);
    EXPECT_TRUE(ExistsNative("b"));
}
