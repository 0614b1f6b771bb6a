/*
 * Runs the tqfile path helpers over small tables of Windows paths and compares the strings and
 * error codes they give back. Helpers that edit a path in place get a copy in a local array first,
 * since a literal must not be written to. Output buffers often start as "junk", so a helper that
 * leaves its output untouched on an empty or refused result fails the comparison. The later tests
 * put a CDiskFile together from counted strings and take it apart again, then ask about real
 * folders and files made in the FileTree fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/tqfile/fileops_fixture.h"
#include "tqfile/paths.h"

namespace {

struct CatCase {
    const char* path;
    const char* component;
    const char* expected;  // null: the join fails
};

// The join puts one backslash between the parts whether neither, one or the other brings it, and
// drops a trailing one from the component. A bare "C:" gets no separator: "C:" + "X" stays the
// drive-relative "C:X".
TEST(PathCat, JoinsAndNormalises) {
    const CatCase cases[] = {
        {"C:", "X", "C:X"},
        {"C:\\", "\\X", "C:\\X"},
        {"C:\\A", "B\\", "C:\\A\\B"},
        {"C:\\A\\", "B", "C:\\A\\B"},
        {"", "C:\\X\\", "C:\\X"},
        {"C:\\A", "\\B", "C:\\A\\B"},
        {"\\\\A", "B", "\\\\A\\B"},
    };
    for (const CatCase& c : cases) {
        char buf[300];
        std::strcpy(buf, c.path);
        char* r = TQPathCat(buf, c.component);
        ASSERT_NE(r, nullptr) << c.path << " + " << c.component;
        EXPECT_STREQ(buf, c.expected) << c.path << " + " << c.component;
    }
}

TEST(PathCat, RefusesOverlongResultAndNullArguments) {
    char buf[300];
    std::string p = "C:\\" + std::string(247, 'a');  // 250 characters
    std::strcpy(buf, p.c_str());
    // 250 characters, a backslash and 10 more make 261, past the limit of 254.
    EXPECT_EQ(TQPathCat(buf, "0123456789"), nullptr);
    // 254 characters fit exactly.
    std::strcpy(buf, p.c_str());
    // 250 + 1 + 3 = 254, the longest result accepted. The buffer is filled again first, so this
    // check does not depend on what the refused join left behind.
    EXPECT_NE(TQPathCat(buf, "012"), nullptr);
    EXPECT_EQ(std::strlen(buf), 254u);
    std::strcpy(buf, "C:\\A");
    // A null component is no error: the path stays as it is and its own pointer comes back. Only a
    // null path answers null.
    EXPECT_EQ(TQPathCat(buf, nullptr), buf);
    EXPECT_STREQ(buf, "C:\\A");
    EXPECT_EQ(TQPathCat(nullptr, "x"), nullptr);
}

// A trailing backslash goes, except where it belongs to the root: "C:\" and "\\A\" keep theirs,
// and a bare "C:" gains one. The buffer therefore needs room for one character more than the path.
TEST(PathNormalise, CorrectPathAndRoot) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\A\\", "C:\\A"}, {"C:\\", "C:\\"}, {"\\\\A\\", "\\\\A\\"}, {"C:", "C:\\"}, {"C:\\A", "C:\\A"}, {"", ""},
    };
    for (auto& c : cases) {
        char buf[300];
        std::strcpy(buf, c.first);
        TQCorrectPath(buf);
        EXPECT_STREQ(buf, c.second) << c.first;
    }
    // Two characters alone do not make a drive. Without the colon in second place no backslash is
    // added.
    char buf[16] = "CX";
    TQCorrectRoot(buf);
    EXPECT_STREQ(buf, "CX");
}

// Truncating to the path cuts at the last backslash and drops it, so "C:\B" gives "C:", not "C:\"
// as TQSplitPath does. With no backslash, "C:B" still keeps its drive. Truncating to the root acts
// only on a letter with a colon; "1:\A" and "\A\B" stay whole.
TEST(PathNormalise, TruncateToPathAndRoot) {
    const std::pair<const char*, const char*> toPath[] = {
        {"C:\\A\\B", "C:\\A"}, {"C:\\B", "C:"}, {"C:B", "C:"}, {"B", ""}, {"\\X", ""},
    };
    for (auto& c : toPath) {
        char buf[64];
        std::strcpy(buf, c.first);
        TQTruncateToPath(buf);
        EXPECT_STREQ(buf, c.second) << c.first;
    }
    const std::pair<const char*, const char*> toRoot[] = {
        {"C:\\A\\B", "C:\\"}, {"d:", "d:\\"}, {"\\A\\B", "\\A\\B"}, {"1:\\A", "1:\\A"},
    };
    for (auto& c : toRoot) {
        char buf[64];
        std::strcpy(buf, c.first);
        TQTruncateToRoot(buf);
        EXPECT_STREQ(buf, c.second) << c.first;
    }
}

TEST(PathNormalise, ForkSuffixHasALimit) {
    char buf[400];
    std::strcpy(buf, "C:\\A\\F");
    // The data fork is the plain file, so its path gets no suffix.
    EXPECT_EQ(TQAdjustPath4Fork(buf, forkData), 0);
    EXPECT_STREQ(buf, "C:\\A\\F");
    EXPECT_EQ(TQAdjustPath4Fork(buf, forkResource), 0);
    EXPECT_STREQ(buf, "C:\\A\\F:AFP_Resource");
    std::string longPath(264, 'x');  // 264 + 13 = 277 > 276
    std::strcpy(buf, longPath.c_str());
    EXPECT_EQ(TQAdjustPath4Fork(buf, forkResource), kFileNotFound);
    // A refused path is left without even part of the suffix.
    EXPECT_EQ(std::string(buf), longPath);
    std::string fits(263, 'x');
    std::strcpy(buf, fits.c_str());
    // 263 + 13 = 276, exactly the limit, so this one passes.
    EXPECT_EQ(TQAdjustPath4Fork(buf, forkResource), 0);
}

TEST(ConformNative, NamesAndFullPaths) {
    struct Case {
        std::string in;
        int full;
        std::string out;
    };
    // The second field tells a single name (0) from a full path (1). A name loses colons and
    // slashes and is cut at 63 characters; a path keeps them and is cut at 255. In the row with
    // four question marks, 60 letters and 3 dropped marks already use up the 63, so "bcd" is never
    // reached.
    const Case cases[] = {
        {"a<b>c?", 0, "abc"},
        {"x:y/z\\w|\"*", 0, "xyzw"},
        {std::string(70, 'n'), 0, std::string(63, 'n')},
        {"C:\\dir/sub\\f?.txt", 1, "C:\\dir/sub\\f.txt"},
        // Dropped characters count towards the limit.
        {std::string(60, 'a') + "????bcd", 0, std::string(60, 'a')},
        {std::string(300, 'p'), 1, std::string(255, 'p')},
    };
    for (const Case& c : cases) {
        char buf[400];
        std::strcpy(buf, c.in.c_str());
        TQConformNative(buf, c.full);
        EXPECT_EQ(std::string(buf), c.out) << c.in;
    }
    for (char ch : std::string(":/\\<>|\"*?")) EXPECT_FALSE(ValidChar(ch)) << ch;
    EXPECT_TRUE(ValidChar('a'));
    // The dot passes, so a check character by character lets ".." through; TQSafeComponent has to
    // refuse it as a whole.
    EXPECT_TRUE(ValidChar('.'));
}

TEST(SafeComponent, RefusesEscapes) {
    struct Case {
        const char* in;
        bool ok;
        const char* out;
    };
    const Case cases[] = {
        {"report.txt", true, "report.txt"}, {"..", false, ""},          {".", false, ""},
        {"..\\..\\etc", true, "....etc"},    {"a/b", true, "ab"},         {"???", false, ""},
        {"\x01name", true, "name"},          {"C:evil", true, "Cevil"},
    };
    for (const Case& c : cases) {
        char out[64] = "junk";
        EXPECT_EQ(TQSafeComponent(c.in, out), c.ok) << c.in;
        EXPECT_STREQ(out, c.out) << c.in;
    }
}

// The cut is at the last backslash, which goes to neither part unless the folder is a root: "C:\X"
// gives "C:\" and "X". Without a backslash the whole text is the name, even "C:".
TEST(SplitPath, FolderAndName) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"C:\\A\\B.TXT", "C:\\A", "B.TXT"}, {"C:\\X", "C:\\", "X"}, {"C:", "", "C:"},
        {"NAME", "", "NAME"},               {"C:\\A\\", "C:\\A", ""}, {"\\A\\B", "\\A", "B"},
    };
    for (const Case& c : cases) {
        char folder[300] = "junk", name[64] = "junk";
        TQSplitPath(c.path, folder, name);
        EXPECT_STREQ(folder, c.folder) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
    }
    // A long name is cut to 63 characters.
    std::string p = "C:\\A\\" + std::string(80, 'q');
    // 64 bytes hold the 63 characters and the terminator. The null folder shows that an unwanted
    // part may be left out.
    char name[64];
    TQSplitPathEx(p.c_str(), nullptr, name, 0);
    EXPECT_EQ(std::string(name), std::string(63, 'q'));
}

// Index 0 is the first component after the drive or the leading backslash. An index past the end
// answers kFileEOF, a negative one kFileProgramError, and both empty the output. The method
// CDiskFile::GetComponent counts differently: there 0 is the volume and -1 the last folder.
TEST(GetComponentFree, CountsAfterDriveAndRoot) {
    struct Case {
        const char* path;
        int index;
        tFileErrors rc;
        const char* out;
    };
    const Case cases[] = {
        {"C:\\A\\B", 0, 0, "A"}, {"C:\\A\\B", 1, 0, "B"}, {"C:\\A\\B", 2, kFileEOF, ""},
        {"\\X\\Y", 0, 0, "X"},   {"C:\\A", -1, kFileProgramError, ""},
    };
    for (const Case& c : cases) {
        char out[64] = "junk";
        EXPECT_EQ(TQGetComponent(c.path, c.index, out), c.rc) << c.path << " " << c.index;
        EXPECT_STREQ(out, c.out) << c.path << " " << c.index;
    }
    std::string tooLong(256, 'a');
    char out[64];
    EXPECT_EQ(TQGetComponent(tooLong.c_str(), 0, out), kFileProgramError);
}

using qvfiletest::FileTree;

class DiskPaths : public FileTree {};

TEST_F(DiskPaths, ComponentsOfTheFolder) {
    CDiskFile f;
    Str255 vol, folder, name, suffix;
    // These are counted strings whose first byte is the length. The literals are split after
    // "\x02" and "\x05" because a C or an A right behind would be read as another hex digit.
    ASSERT_EQ(f.IByParts((ConstStringPtr) "\x02" "C:", (ConstStringPtr) "\x04\\DIR", (ConstStringPtr) "\x05" "A.B.C",
                         nullptr),
              0);
    char c[64];
    EXPECT_EQ(f.GetComponent(-1, c), 0);
    EXPECT_STREQ(c, "DIR");
    EXPECT_EQ(f.GetComponent(0, c), 0);
    EXPECT_STREQ(c, "C:");
    EXPECT_EQ(f.GetComponent(1, c), 0);
    EXPECT_STREQ(c, "DIR");
    // Volume and one folder are all there is to count; the file name "A.B.C" is not a component.
    EXPECT_EQ(f.GetComponent(2, c), kFileEOF);
    EXPECT_EQ(f.GetComponent(-2, c), kFileProgramError);
    ASSERT_EQ(f.GetParts(vol, folder, name, suffix), 0);
    EXPECT_EQ(std::string((char*)vol + 1, vol[0]), "C:");
    EXPECT_EQ(std::string((char*)folder + 1, folder[0]), "\\DIR");
    // The name ends at the first dot, not the last, and the suffix keeps its dot: "A" and ".B.C".
    EXPECT_EQ(std::string((char*)name + 1, name[0]), "A");
    EXPECT_EQ(std::string((char*)suffix + 1, suffix[0]), ".B.C");

    // Component 1 of a drive root is empty.
    ASSERT_EQ(f.IByParts((ConstStringPtr) "\x02" "C:", (ConstStringPtr) "\x01\\", nullptr, nullptr), 0);
    EXPECT_EQ(f.GetComponent(1, c), kFileEOF);
    ASSERT_EQ(f.GetParts(nullptr, folder, nullptr, nullptr), 0);
    EXPECT_EQ(std::string((char*)folder + 1, folder[0]), "\\");

    // With no path set, the two getters answer differently: end of components here, a program
    // error from GetParts.
    CDiskFile empty;
    EXPECT_EQ(empty.GetComponent(-1, c), kFileEOF);
    EXPECT_EQ(empty.GetParts(vol, nullptr, nullptr, nullptr), kFileProgramError);
}

// A suffix may come with or without its dot, and an empty one adds no dot to the name.
TEST_F(DiskPaths, IByPartsSuffixes) {
    struct Case {
        const char* name;
        const char* suffix;
        tFileErrors rc;
        const char* result;
    };
    const Case cases[] = {
        {"\x01" "A", "\x03TXT", 0, "A.TXT"},
        {"\x01" "A", "\x04.TXT", 0, "A.TXT"},
        {"\x01" "A", "\x00", 0, "A"},
    };
    for (const Case& c : cases) {
        CDiskFile f;
        ASSERT_EQ(f.IByParts((ConstStringPtr) "\x02" "C:", nullptr, (ConstStringPtr)c.name, (ConstStringPtr)c.suffix),
                  c.rc);
        char n[64];
        f.GetFileName(n);
        EXPECT_STREQ(n, c.result);
    }
    CDiskFile f;
    unsigned char longName[70];
    // Two limits with two answers: a name of 64 is refused by itself, while 62 is accepted but
    // grows to 62 + 4 = 66 with ".TXT" and fails as a bad path.
    longName[0] = 64;
    std::memset(longName + 1, 'x', 64);
    EXPECT_EQ(f.IByParts((ConstStringPtr) "\x02" "C:", nullptr, longName, nullptr), kFileProgramError);
    longName[0] = 62;
    EXPECT_EQ(f.IByParts((ConstStringPtr) "\x02" "C:", nullptr, longName, (ConstStringPtr) "\x03TXT"), kFileBadPath);
    EXPECT_EQ(f.IByParts((ConstStringPtr) "\x00", nullptr, nullptr, nullptr), kFileProgramError);
}

TEST_F(DiskPaths, IsDirAndDrives) {
    MakeDir("sub");
    WriteNative("file.txt", "x");
    EXPECT_TRUE(TQIsDir(Win().c_str(), "sub", 0));
    EXPECT_TRUE(TQIsDirectory(Win("SUB").c_str(), 0));  // case-insensitive
    EXPECT_FALSE(TQIsDirectory(Win("file.txt").c_str(), 0));
    EXPECT_FALSE(TQIsDirectory(Win("none").c_str(), 0));
    // Existence holds for a plain file too, where TQIsDirectory says no.
    EXPECT_TRUE(TQPathExists(Win("file.txt").c_str(), 0));
    EXPECT_TRUE(TQIsDir("C:", nullptr, 0));
    EXPECT_TRUE(TQIsDir("C:\\", nullptr, 0));
    // A letter that the drive map does not hold is no drive.
    EXPECT_FALSE(TQIsDir("Q:\\", nullptr, 0));
    EXPECT_FALSE(TQIsDir("Q:", nullptr, 0));
}

}  // namespace
