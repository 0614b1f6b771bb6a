/*
 * Exercises what a disk file object shares with its CFile base: designating a path, copying,
 * default answers, options, idle callbacks and special folders. The tests write host files by
 * their native names, while the objects are given the spelling Win() builds. Results are checked
 * from both sides, by the object's own answers and by reading the host files back. Calls qualified
 * with CFile:: run the base version on purpose, even though the object is a CDiskFile.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/locations.h"
#include "tests/tqfile/fileops_fixture.h"
#include "tqfile/paths.h"

namespace {

using qvfiletest::FileTree;

// A disk file that answers the text-file kind, for the kind rules of IByFile.
struct TextKind : CDiskFile {
    // Adds the text bit to the disk bit; a plain CDiskFile answers 1, the disk kind alone.
    unsigned ObjType() override { return kFileKindDisk | kFileKindText; }
};

class AbstractFile : public FileTree {};

TEST_F(AbstractFile, IByFileKinds) {
    WriteNative("k", "x");
    CDiskFile disk;
    TextKind text;
    ASSERT_EQ(disk.IByPath(Win("k").c_str()), 0);
    ASSERT_EQ(text.IByPath(Win("k").c_str()), 0);
    CDiskFile d2;
    // The kind check works one way. A disk target takes a text source, because that source has the
    // disk bit too, but a text target refuses a source without the text bit.
    EXPECT_EQ(d2.IByFile(&text), 0);
    EXPECT_EQ(std::string(d2.mName), "k");
    TextKind t2;
    EXPECT_EQ(t2.IByFile(&disk), kFileProgramError);
    EXPECT_EQ(t2.IByFile(&text), 0);
    EXPECT_EQ(disk.ObjType(), 1u);
    CDiskFile empty;
    EXPECT_EQ(d2.IByFile(&empty), kFileNotFound);  // nothing designated
}

TEST_F(AbstractFile, CopyToCases) {
    struct Case {
        std::string source;
        std::string existing;  // "-" for no destination
    };
    // The third row guards against a stale tail: 5 bytes replace 29, so a copy that only overwrote
    // would leave 24 old ones behind.
    const Case cases[] = {
        {"abc", "-"},
        {"", "-"},
        {"short", "a much longer old destination"},
        {std::string(20000, 'z'), "tiny"},
    };
    int i = 0;
    for (const Case& c : cases) {
        std::string s = "s" + std::to_string(i), d = "d" + std::to_string(i);
        ++i;
        WriteNative(s, c.source);
        if (c.existing != "-") WriteNative(d, c.existing);
        CDiskFile src, dst;
        ASSERT_EQ(src.IByPath(Win(s).c_str()), 0);
        ASSERT_EQ(dst.IByPath(Win(d).c_str()), 0);
        // Both objects are closed here, so CopyTo has to open them itself. The checks below
        // require it to close them again and to carry the source's file time over.
        ASSERT_EQ(src.CopyTo(&dst), 0) << s;
        EXPECT_EQ(ReadText(d), c.source) << s;
        EXPECT_FALSE(src.IsOpen());
        EXPECT_FALSE(dst.IsOpen());
        EXPECT_EQ(dst.GetFileTime(), src.GetFileTime()) << s;
    }
}

TEST_F(AbstractFile, CopyBetweenOpenFilesKeepsThemOpen) {
    WriteNative("s", "0123456789");
    WriteNative("d", "");
    CDiskFile src, dst;
    ASSERT_EQ(src.IByPath(Win("s").c_str()), 0);
    ASSERT_EQ(dst.IByPath(Win("d").c_str()), 0);
    ASSERT_EQ(src.Open(fsRead, shareReadWrite), 0);
    ASSERT_EQ(dst.Open(fsRead | fsWrite, shareReadWrite), 0);
    // Marks of 3 and 1 show that the copy ignores the current positions: all ten bytes must land
    // at offset 0, and both marks must be back in place afterwards.
    src.Seek(3, seekFromStart);
    dst.Seek(1, seekFromStart);
    ASSERT_EQ(src.CopyTo(&dst), 0);
    EXPECT_TRUE(src.IsOpen());
    EXPECT_TRUE(dst.IsOpen());
    EXPECT_EQ(src.Sense(), 3);
    EXPECT_EQ(dst.Sense(), 1);
    EXPECT_EQ(ReadText("d"), "0123456789");
    // A missing source answers its error and leaves nothing open.
    CDiskFile missing, out;
    ASSERT_EQ(missing.IByPath(Win("none").c_str()), 0);
    ASSERT_EQ(out.IByPath(Win("out").c_str()), 0);
    EXPECT_EQ(missing.CopyTo(&out), kFileNotFound);
    EXPECT_FALSE(ExistsNative("out"));
    EXPECT_FALSE(out.IsOpen());
}

TEST_F(AbstractFile, BaseSizeRecordsTheError) {
    WriteNative("sz", "12345");
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win("sz").c_str()), 0);
    // Size returns only a length, so a failure looks like an empty file. LastError is what
    // separates 0 bytes from a missing file.
    EXPECT_EQ(f.CFile::Size(), 5);
    EXPECT_EQ(f.LastError(), 0);
    ASSERT_EQ(f.IByPath(Win("gone").c_str()), 0);
    EXPECT_EQ(f.CFile::Size(), 0);
    EXPECT_EQ(f.LastError(), kFileNotFound);
}

TEST_F(AbstractFile, BaseDefaultsAndOptions) {
    CDiskFile f;
    EXPECT_EQ(f.CFile::GetFolderCount(0, nullptr), kFileNotImplemented);
    EXPECT_EQ(f.CFile::MoveTo(nullptr, nullptr), kFileNotImplemented);
    EXPECT_EQ(f.ReadLine(nullptr, nullptr), kFileProgramError);
    EXPECT_EQ(f.WriteText("%d", 1), kFileProgramError);
    EXPECT_EQ(f.CFile::ReadAt(nullptr, nullptr, 0, seekFromStart), kFileProgramError);
    EXPECT_EQ(f.IBySpecifier(short(1)), kFileProgramError);
    short v = 9;
    EXPECT_EQ(f.GetVolSpec(&v), kFileProgramError);
    EXPECT_EQ(v, 0);
    // The second argument sets or clears the given bits: 0x5 on gives binary 101, then 0x1 off
    // leaves 100, which is 0x4.
    f.SetOptions(0x5, 1);
    f.SetOptions(0x1, 0);
    EXPECT_EQ(f.GetOptions(), 0x4u);
    f.SetAccess(-1, shareDenyAll);
    EXPECT_EQ(f.mAccess, fsRead);
    EXPECT_EQ(f.mShare, shareDenyAll);
    // The lambdas below capture nothing and can reach this variable only because it is static.
    static long seen = 0;
    f.SetAsync(77, [](long r) { seen = r; });
    f.Idle();
    EXPECT_EQ(seen, 77);
    CFile::SetGlobalAsync(5, [](long r) { seen = r * 2; });
    f.SetAsync(0, nullptr);  // copies the library-wide pair
    // The pair taken over is 5 with the doubling callback, hence 10 below.
    f.Idle();
    EXPECT_EQ(seen, 10);
    CFile::GlobalIdle();
    EXPECT_EQ(seen, 10);
    // The library-wide pair outlives this object, so it is cleared to keep this lambda from
    // running in later tests.
    CFile::SetGlobalAsync(0, nullptr);
}

TEST_F(AbstractFile, SpecialFolders) {
    char buf[256];
    ASSERT_EQ(TQGetSpecialFolder(sfTempFolder, buf, 255), 0);
    std::string tempWin;
    ASSERT_TRUE(QvWinFolder(QvTempFolder(), tempWin));
    EXPECT_EQ(std::string(buf), tempWin);
    CDiskFile t;
    ASSERT_EQ(t.ITempFolder(), 0);
    EXPECT_EQ(std::string(t.mPath), tempWin);
    EXPECT_TRUE(t.IsDirectory());
    ASSERT_EQ(t.ISpecialFolder(sfAppFolder), 0);
    std::string app;
    ASSERT_TRUE(QvWinFolder(QvProgramFolder(), app));
    EXPECT_EQ(std::string(t.mPath), app);
    ASSERT_EQ(TQGetSpecialFolder(sfAppRoot, buf, 255), 0);
    // The root is the first three characters of the program folder: C:\App would give C:\.
    EXPECT_EQ(std::string(buf), app.substr(0, 3));
    EXPECT_EQ(TQGetSpecialFolder(static_cast<tSpecialFolder>(7), buf, 255), kFileNotImplemented);
    CDiskFile r;
    ASSERT_EQ(r.IAppRoot(), 0);
    EXPECT_EQ(std::string(r.mPath), app.substr(0, 3));
}

TEST_F(AbstractFile, PutStringWritesTextWithoutTerminators) {
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win("ps").c_str()), 0);
    ASSERT_EQ(f.Create(), 0);
    ASSERT_EQ(f.Open(fsWrite, shareDenyAll), 0);
    ASSERT_EQ(f.PutString("abc"), 0);
    // The literal is split because d, e and f are hex digits and would be swallowed by the \x03
    // escape. The bytes are a length of 3 and then the text, and the length must not reach the
    // file.
    ASSERT_EQ(f.PutString((ConstStringPtr) "\x03" "def"), 0);
    f.Close();
    EXPECT_EQ(ReadText("ps"), "abcdef");
}

}  // namespace
