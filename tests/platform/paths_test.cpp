/*
 * Checks the translation between drive-letter paths in code page 1252 and native UTF-8 paths, in
 * both directions. The fixture builds a small tree on disk and writes a Drives section to
 * QVIC.INI, and the conversions are then judged against that map and the names really present in
 * the tree. The section is removed after each fixture test, which the test of the default map
 * relies on. The last test looks up names in a single folder without going through drives.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/textconv.h"
#include "tests/support/test_home.h"

namespace {

// The temporary stream is closed at the end of the statement, so the file is on disk when this
// returns. An existing file is cut back to the single byte.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

// A tree under QV_HOME mapped as drive D: (and E: through the "E:" key form).
struct DriveMap : ::testing::Test {
    std::string tree;
    void SetUp() override {
        // The byte paths in the tests depend on this code page: in 1252, C9 is É and E9 is é.
        QvSetSystemCodePage(1252);
        tree = qvtest::Home() + "/tree";
        // The results of mkdir are ignored, so a folder left by an earlier test does not stop the
        // setup.
        mkdir(tree.c_str(), 0700);
        mkdir((tree + "/Sub Dir").c_str(), 0700);
        Touch(tree + "/Sub Dir/R\xC3\xA9sum\xC3\xA9.TXT");  // "Résumé.TXT" on disk (UTF-8)
        mkdir((tree + "/twins").c_str(), 0700);
        // Two names that differ only in case need a case-sensitive file system; elsewhere the
        // second Touch would reopen the first file.
        Touch(tree + "/twins/abc");
        Touch(tree + "/twins/ABC");
        mkdir((tree + "/other").c_str(), 0700);
        ASSERT_TRUE(WritePrivateProfileStringA("Drives", "D", (tree + "/").c_str(), "QVIC.INI"));
        ASSERT_TRUE(WritePrivateProfileStringA("Drives", "e:", (tree + "/other").c_str(), "QVIC.INI"));
        ASSERT_TRUE(WritePrivateProfileStringA("Drives", "FG", "/srv", "QVIC.INI"));      // not a letter: ignored
        ASSERT_TRUE(WritePrivateProfileStringA("Drives", "H", "relative/x", "QVIC.INI"));  // not absolute: ignored
    }
    // A null key deletes the whole section, so no drive mapped here reaches a later test.
    void TearDown() override { WritePrivateProfileStringA("Drives", nullptr, nullptr, "QVIC.INI"); }
    // A failed conversion is reported with its path and the test carries on; an ASSERT can't be
    // used in a function that returns a value.
    std::string ToNative(const char* win) {
        std::string native;
        EXPECT_TRUE(QvPathToNative(win, native)) << win;
        return native;
    }
};

}  // namespace

TEST_F(DriveMap, MapComesFromTheIniFile) {
    std::vector<QvDrive> map = QvDriveMap();
    // C is in the map although the file does not name it; D and E come from the file, while FG and
    // H are dropped. The size is asserted first because the lines below index the vector.
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map[0].letter, 'C');
    EXPECT_EQ(map[0].root, "/");
    EXPECT_EQ(map[1].letter, 'D');
    EXPECT_EQ(map[1].root, tree);  // trailing slash dropped
    EXPECT_EQ(map[2].letter, 'E');
    EXPECT_EQ(map[2].root, tree + "/other");
    // A change to the file is seen at once.
    ASSERT_TRUE(WritePrivateProfileStringA("Drives", "E:", nullptr, "QVIC.INI"));
    // The null value removed the key, and "E:" matched the "e:" written in SetUp, so C and D are
    // left.
    EXPECT_EQ(QvDriveMap().size(), 2u);
    std::string native;
    EXPECT_FALSE(QvPathToNative("E:\\x", native));
}

TEST_F(DriveMap, WindowsPathsResolveCaseInsensitively) {
    // For "D:\\twins\\Abc" no name matches exactly and both files match when folded; "ABC" sorts
    // before "abc" by byte value, so it is chosen. The last case counts on the machine having
    // /usr/bin.
    struct Case {
        const char* win;
        std::string native;
    } cases[] = {
        {"D:\\sub dir\\r\xC9sum\xC9.txt", tree + "/Sub Dir/R\xC3\xA9sum\xC3\xA9.TXT"},  // É folds to é
        {"d:/SUB DIR/R\xE9SUM\xE9.TXT", tree + "/Sub Dir/R\xC3\xA9sum\xC3\xA9.TXT"},
        {"D:\\SUB DIR\\NewFolder\\New.txt", tree + "/Sub Dir/NewFolder/New.txt"},  // missing tail as written
        {"D:\\twins\\abc", tree + "/twins/abc"},  // the exact name wins
        {"D:\\twins\\Abc", tree + "/twins/ABC"},  // else the first in name order
        {"D:\\", tree},
        {"D:", tree},
        {"D:\\..\\..\\x", tree + "/x"},  // never above the drive root
        {"D:\\sub dir\\.\\..\\OTHER\\", tree + "/other"},
        {"E:\\a\\b", tree + "/other/a/b"},
        {"C:\\", "/"},
        {"c:\\usr\\BIN", "/usr/bin"},
    };
    for (const Case& c : cases) EXPECT_EQ(ToNative(c.win), c.native) << c.win;
}

TEST_F(DriveMap, InvalidFormsAreRefused) {
    // The control character case is split into two literals because a hex escape takes in every
    // hex digit after it: "\x01b" would be the one character 1B.
    const char* bad[] = {
        "",
        "\\\\server\\share\\file",
        "//server/share",
        "Q:\\unmapped",
        "H:\\relative-root",
        "C:\\a|b",
        "C:\\a<b",
        "C:\\a\"b",
        "C:\\a\x01" "b",
        "C:\\dir\\a:b",
        "C:\\bad\x81name",  // a byte 1252 does not define
    };
    for (const char* win : bad) {
        std::string native = "unchanged";
        EXPECT_FALSE(QvPathToNative(win, native)) << win;
    }
    std::string native;
    EXPECT_FALSE(QvPathToNative(nullptr, native));
}

TEST_F(DriveMap, RelativePathsFollowTheCurrentFolder) {
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    // The current folder belongs to the whole process, so all conversions are made before the
    // chdir back and their results are compared afterwards.
    ASSERT_EQ(chdir((tree + "/Sub Dir").c_str()), 0);
    std::string a = ToNative("r\xC9sum\xC9.txt");
    std::string b = ToNative("..\\twins\\ABC");
    std::string c = ToNative("\\x");       // rooted: the root of the current folder's drive (D:)
    std::string d = ToNative("D:r\xE9sum\xE9.TXT");  // drive-relative on the current drive
    std::string e = ToNative("E:y");       // another drive: its root
    std::string win;
    // From "Sub Dir", "../twins" is the twins folder of the tree, which lies under the root of D.
    bool relFrom = QvPathFromNative("../twins", win);
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(a, tree + "/Sub Dir/R\xC3\xA9sum\xC3\xA9.TXT");
    EXPECT_EQ(b, tree + "/twins/ABC");
    EXPECT_EQ(c, tree + "/x");
    EXPECT_EQ(d, tree + "/Sub Dir/R\xC3\xA9sum\xC3\xA9.TXT");
    EXPECT_EQ(e, tree + "/other/y");
    EXPECT_TRUE(relFrom);
    EXPECT_EQ(win, "D:\\twins");
}

TEST_F(DriveMap, NativePathsTakeTheLongestDriveRoot) {
    // The path tree/other/x lies under the roots of C, D and E; E has the longest, so the result
    // is "E:\\x". In tree/otherwise the text after "/other" continues the same name, so E does not
    // match and D takes it.
    struct Case {
        std::string native;
        std::string win;
    } cases[] = {
        {tree + "/Sub Dir/R\xC3\xA9sum\xC3\xA9.TXT", "D:\\Sub Dir\\R\xE9sum\xE9.TXT"},
        {tree + "/other/x", "E:\\x"},
        {tree + "/other", "E:\\"},
        {tree + "/otherwise", "D:\\otherwise"},  // a root matches whole components only
        {tree, "D:\\"},
        {"/usr//bin/./", "C:\\usr\\bin"},
        {"/", "C:\\"},
        {"/a/b/../c", "C:\\a\\c"},
    };
    for (const Case& c : cases) {
        std::string win;
        ASSERT_TRUE(QvPathFromNative(c.native, win)) << c.native;
        EXPECT_EQ(win, c.win);
        // Success alone is asserted, since a path such as "/usr//bin/./" is tidied on the way and
        // can't come back letter for letter.
        std::string back;
        ASSERT_TRUE(QvPathToNative(win.c_str(), back));
    }
    std::string win;
    EXPECT_FALSE(QvPathFromNative("/x/\xE6\x97\xA5\xE6\x9C\xAC", win));  // no 1252 form
    EXPECT_FALSE(QvPathFromNative("/x/a:b", win));
    EXPECT_FALSE(QvPathFromNative("/x/a\\b", win));
    EXPECT_FALSE(QvPathFromNative("/x/what?", win));
    EXPECT_FALSE(QvPathFromNative("", win));
}

TEST_F(DriveMap, RoundTripThroughBothForms) {
    // Each é is two bytes here and one byte, E9, in the drive form, so the comparison covers the
    // encoding in both directions as well as the drive root.
    std::string native = tree + "/Sub Dir/R\xC3\xA9sum\xC3\xA9.TXT";
    std::string win;
    ASSERT_TRUE(QvPathFromNative(native, win));
    std::string back;
    ASSERT_TRUE(QvPathToNative(win.c_str(), back));
    EXPECT_EQ(back, native);
}

// This uses no fixture and expects QVIC.INI to hold no Drives entries.
TEST(DefaultDriveMap, OnlyCIsTheRoot) {
    std::vector<QvDrive> map = QvDriveMap();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map[0].letter, 'C');
    EXPECT_EQ(map[0].root, "/");
    std::string native;
    EXPECT_FALSE(QvPathToNative("D:\\x", native));
}

// The result is the name as spelled on disk. The "txt2" case shows that a matching beginning is
// not enough, and a missing folder gives the same empty string as a missing name.
TEST(FindNameNoCase, ExactThenFolded) {
    std::string dir = qvtest::Home() + "/find";
    mkdir(dir.c_str(), 0700);
    Touch(dir + "/Read Me.TXT");
    EXPECT_EQ(QvFindNameNoCase(dir, "read me.txt"), "Read Me.TXT");
    EXPECT_EQ(QvFindNameNoCase(dir, "Read Me.TXT"), "Read Me.TXT");
    EXPECT_EQ(QvFindNameNoCase(dir, "read me.txt2"), "");
    EXPECT_EQ(QvFindNameNoCase(dir + "/missing", "x"), "");
}
