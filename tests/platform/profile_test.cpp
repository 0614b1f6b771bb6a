/*
 * Runs the private-profile (INI) functions against real files and checks both what they return and
 * the bytes they leave on disk. The fixture gives each test a folder of its own with a new copy of
 * one sample; the API is given the Windows-form path of that file, while the helpers read and
 * write it by its native path. The last two tests use no fixture: they cover names without a
 * folder and the atomic write helper, and remove the files they make.
 */
#include <gtest/gtest.h>

#include "tests/support/unprivileged.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/atomicfile.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/textconv.h"
#include "tests/support/test_home.h"

namespace {

// Several tests compare whole files with this text. The second [main] and the second dup are there
// to show that the first one wins, and the one bare LF makes a rewrite visible, because writes
// turn it into CRLF.
const char* kSample =
    "; settings of the test\r\n"
    "[Main]\r\n"
    "Name = Alice  \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Mismatch=\"abc'\r\n"
    "Empty=\r\n"
    "Dup=first\r\n"
    "dup=second\r\n"
    "Num=42\r\n"
    "Neg=-5\r\n"
    "Hex=0x1F\r\n"
    "Junk=12abc\r\n"
    "NoNum=abc\r\n"
    "Spaced=  7\r\n"
    ";Commented=yes\r\n"
    "Url=http://host/a=b;c\r\n"
    "\r\n"
    "[main]\r\n"
    "Other=hidden\r\n"
    "  [ Second ]  \n"  // a bare LF line end is read as well
    "Key=v2\r\n";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// readdir returns names in no set order, so a caller that compares the list sorts it first. A
// folder that cannot be opened gives an empty list.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

struct Profile : ::testing::Test {
    std::string folder;
    std::string file;     // native path
    std::string winFile;  // Windows-form path of the same file
    void SetUp() override {
        // The folder carries the test's name, so tests of this fixture do not see each other's
        // files.
        folder = qvtest::Home() + "/profile-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        mkdir(folder.c_str(), 0700);
        file = folder + "/TEST.INI";
        ASSERT_TRUE(QvPathFromNative(file, winFile));
        WriteFile(file, kSample);
    }
    // The buffer starts full of '#', so the check at buf[n] shows that the function itself wrote
    // the terminator right after the n characters it reported. With size 4 and the value Alice, n
    // is 3, buf[3] is zero and the result is "Ali".
    std::string Get(const char* section, const char* key, const char* def = "DEF", DWORD size = 256) {
        std::string buf(size, '#');
        DWORD n = GetPrivateProfileStringA(section, key, def, buf.data(), size, winFile.c_str());
        EXPECT_EQ(buf[n], '\0');
        return buf.substr(0, n);
    }
};

}  // namespace

TEST_F(Profile, LookupSemantics) {
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"Main", "Name", "Alice"},           // blanks trimmed
        {"MAIN", "name", "Alice"},           // names compared case-insensitively
        {"main", "QUOTED", "  spaced  "},    // matching quotes removed, inside kept
        {"Main", "Single", "x"},
        {"Main", "Mismatch", "\"abc'"},      // unmatched quotes stay
        {"Main", "Empty", ""},               // present but empty: not the default
        {"Main", "DUP", "first"},            // first key wins
        {"Main", "Commented", "DEF"},        // comment lines are not keys
        {"Main", "Url", "http://host/a=b;c"},  // split at the first '=', ';' inside a value kept
        {"Main", "Other", "DEF"},            // the first section of a name wins
        {"Second", "key", "v2"},
        {"Missing", "Name", "DEF"},
        {"Main", "Missing", "DEF"},
    };
    for (const Case& c : cases) EXPECT_EQ(Get(c.section, c.key), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(Get("Main", "Missing", "trailing   "), "trailing");  // the default loses trailing blanks
    EXPECT_EQ(Get("Main", "Missing", nullptr), "");
}

// Digits are read up to the first character that does not fit, so 12abc gives 12. A present value
// without digits gives 0, but an empty or missing one gives the default. Negative results come
// back as unsigned: -5 reads as 4294967291.
TEST_F(Profile, IntegerValues) {
    struct Case {
        const char* key;
        INT def;
        UINT expected;
    } cases[] = {
        {"Num", 9, 42},       {"Neg", 9, static_cast<UINT>(-5)}, {"Hex", 9, 31}, {"Junk", 9, 12},
        {"NoNum", 9, 0},      {"Empty", 9, 9},                    {"Missing", -3, static_cast<UINT>(-3)},
        {"Spaced", 9, 7},     {"Name", 9, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GetPrivateProfileIntA("Main", c.key, c.def, winFile.c_str()), c.expected) << c.key;
    EXPECT_EQ(GetPrivateProfileIntA("Main", "Num", 5, (winFile + "-missing").c_str()), 5u);
}

TEST_F(Profile, TruncationFollowsWindows) {
    EXPECT_EQ(Get("Main", "Name", "", 4), "Ali");  // size-1 characters, returns size-1
    // Six is the exact fit: five characters and the terminator.
    EXPECT_EQ(Get("Main", "Name", "", 6), "Alice");
    EXPECT_EQ(Get("Main", "Name", "", 1), "");
    EXPECT_EQ(GetPrivateProfileStringA("Main", "Name", "", nullptr, 10, winFile.c_str()), 0u);

    std::string buf(64, '#');
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buf.data(), 64, winFile.c_str());
    // A null section lists the section names: Main and its zero take 5, Second and its zero take
    // 7. The final zero sits at index 12, outside the count, which is why 13 bytes are compared.
    EXPECT_EQ(n, 12u);
    EXPECT_EQ(buf.substr(0, 13), std::string("Main\0Second\0\0", 13));  // "main" is the same section

    n = GetPrivateProfileStringA(nullptr, nullptr, "", buf.data(), 8, winFile.c_str());
    EXPECT_EQ(n, 6u);  // size-2 when the list is cut
    // Six characters of the list fit, Main, its zero and S; the last two of the 8 bytes are kept
    // for the closing zeros.
    EXPECT_EQ(buf.substr(0, 8), std::string("Main\0S\0\0", 8));

    n = GetPrivateProfileStringA("Second", nullptr, "", buf.data(), 64, winFile.c_str());
    EXPECT_EQ(n, 4u);  // each name's zero counts, the list's final zero does not
    EXPECT_EQ(buf.substr(0, n + 1), std::string("Key\0\0", 5));
    n = GetPrivateProfileStringA("Nothing", nullptr, "", buf.data(), 64, winFile.c_str());
    EXPECT_EQ(n, 0u);
    // The buffer still held Key from the call before, so two zeros at the front show that an empty
    // list was really written.
    EXPECT_EQ(buf.substr(0, 2), std::string("\0\0", 2));

    n = GetPrivateProfileSectionA("second", buf.data(), 64, winFile.c_str());
    EXPECT_EQ(buf.substr(0, n + 1), std::string("Key=v2\0\0", 8));
}

TEST_F(Profile, WritesKeepEveryOtherLine) {
    ASSERT_TRUE(WritePrivateProfileStringA("main", "NUM", "43", winFile.c_str()));
    // The expected text is the sample with two edits, so a changed comment, duplicate or blank
    // line anywhere else fails the comparison.
    std::string expected = kSample;
    expected.replace(expected.find("Num=42"), 6, "Num=43");  // the stored key spelling is kept
    expected.replace(expected.find("  [ Second ]  \n"), 15, "  [ Second ]  \r\n");  // lines end in CRLF
    EXPECT_EQ(ReadFile(file), expected);

    // A new key goes to the end of its section, before the blank line.
    ASSERT_TRUE(WritePrivateProfileStringA("Main", "Added", "yes", winFile.c_str()));
    std::string text = ReadFile(file);
    EXPECT_NE(text.find("Url=http://host/a=b;c\r\nAdded=yes\r\n\r\n[main]"), std::string::npos) << text;
    EXPECT_EQ(Get("Main", "Added"), "yes");

    // A new section is appended after a blank line.
    ASSERT_TRUE(WritePrivateProfileStringA("Fresh", "K", "v", winFile.c_str()));
    text = ReadFile(file);
    const std::string tail = "Key=v2\r\n\r\n[Fresh]\r\nK=v\r\n";
    // size() is unsigned, so without this check the subtraction below would wrap for a text
    // shorter than the tail.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.find("; settings of the test\r\n[Main]\r\n"), 0u);
}

// A null value deletes a key, and a null key deletes the section with all its lines. Both also
// report success when the file does not exist.
TEST_F(Profile, DeletingKeysAndSections) {
    ASSERT_TRUE(WritePrivateProfileStringA("Main", "dup", nullptr, winFile.c_str()));
    EXPECT_EQ(Get("Main", "Dup"), "DEF");  // every copy of the key in the section is gone
    EXPECT_EQ(Get("Main", "Name"), "Alice");

    ASSERT_TRUE(WritePrivateProfileStringA("MAIN", nullptr, nullptr, winFile.c_str()));
    EXPECT_EQ(Get("Main", "Name"), "DEF");
    EXPECT_EQ(Get("Main", "Other"), "DEF");  // the second [main] went too
    EXPECT_EQ(Get("Second", "Key"), "v2");
    std::string text = ReadFile(file);
    // The first comment line stands above any section and stays; the blank line at the end of
    // [Main] goes with that section.
    EXPECT_EQ(text, "; settings of the test\r\n  [ Second ]  \r\nKey=v2\r\n");

    // Deleting from a file that does not exist makes no file.
    std::string none = folder + "/NONE.INI";
    std::string winNone;
    ASSERT_TRUE(QvPathFromNative(none, winNone));
    EXPECT_TRUE(WritePrivateProfileStringA("S", "K", nullptr, winNone.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("S", nullptr, nullptr, winNone.c_str()));
    EXPECT_NE(access(none.c_str(), F_OK), 0);
}

TEST_F(Profile, NewFileIsCreatedPrivateAndNoTemporaryFileIsLeft) {
    std::string made = folder + "/new.ini";
    std::string winMade;
    ASSERT_TRUE(QvPathFromNative(made, winMade));
    ASSERT_TRUE(WritePrivateProfileStringA("Sec", "Key", "Value", winMade.c_str()));
    EXPECT_EQ(ReadFile(made), "[Sec]\r\nKey=Value\r\n");
    struct stat st {};
    ASSERT_EQ(stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // 0644 differs from the 0600 of new files, so a replacement that took the default mode would
    // show.
    chmod(file.c_str(), 0644);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(WritePrivateProfileStringA("Main", "Num", std::to_string(i).c_str(), winFile.c_str()));
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);  // an existing file keeps its mode
    std::vector<std::string> names = Entries(folder);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"TEST.INI", "new.ini"}));
}

// A line break in a value or name would add lines of its own: this value would read back as a
// section [Evil] with a key k. A null section lists names when reading, but a write needs a
// section.
TEST_F(Profile, RefusesLineBreaksAndMissingSection) {
    EXPECT_FALSE(WritePrivateProfileStringA("Main", "Name", "x\r\n[Evil]\r\nk=v", winFile.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(WritePrivateProfileStringA("Ma\nin", "Name", "x", winFile.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "Name", "x", winFile.c_str()));
    EXPECT_EQ(ReadFile(file), kSample);
}

TEST_F(Profile, RefusesNamesThatReadBackAsOtherLines) {
    struct Case {
        const char* section;
        const char* key;
    };
    // Each name would come back changed if written. Server=evil with the value v would split at
    // the first '=' into the key Server, ;Note would be a comment line, and blanks at either end
    // would be trimmed, so " Lead" would become "Lead".
    const Case refused[] = {
        {"Main", "[Account]"}, {"Main", "Server=evil"}, {"Main", ";Note"}, {"A]B", "Key"},
        {" Lead", "Key"},      {"Main", " Lead"},       {"Main", "Trail "}, {"Trail ", "Key"},
        {"Main", ""},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.section) + " / " + c.key);
        // The previous round left the same error code behind; clearing it makes sure that the
        // check below sees a code set by this call.
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, "v", winFile.c_str()));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(ReadFile(file), kSample);
    // Names with the same characters inside are fine and read back as written.
    ASSERT_TRUE(WritePrivateProfileStringA("A[B", "Key;x[y]", "v=w", winFile.c_str()));
    EXPECT_EQ(Get("A[B", "Key;x[y]"), "v=w");
}

TEST_F(Profile, OversizedFileIsNeitherReadNorOverwritten) {
    std::string big = "[Main]\r\nName=Alice\r\n";
    // The padding is one long comment line, so the content stays readable and the size alone, one
    // byte over the limit, decides the outcome.
    big.resize(kQvProfileMaxSize + 1, ';');
    WriteFile(file, big);
    EXPECT_EQ(Get("Main", "Name"), "DEF");
    EXPECT_FALSE(WritePrivateProfileStringA("Main", "Name", "Bob", winFile.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(ReadFile(file), big);
    // At the limit it is still a settings file.
    big.resize(kQvProfileMaxSize);
    WriteFile(file, big);
    EXPECT_EQ(Get("Main", "Name"), "Alice");
}

TEST_F(Profile, UnwritableFolderFailsAndKeepsTheFile) {
    // Only the folder loses its write bit, while the mode of TEST.INI is left alone, so the write
    // has to fail because of the folder.
    chmod(folder.c_str(), 0500);
    // Permission bits do not bind the superuser: the write runs without privilege.
    int result = qvtest::RunUnprivileged([&] {
        if (WritePrivateProfileStringA("Main", "Name", "Bob", winFile.c_str())) return 1;
        return GetLastError() == ERROR_ACCESS_DENIED ? 0 : 2;
    });
    chmod(folder.c_str(), 0700);
    EXPECT_EQ(result, 0) << "1: the write succeeded; 2: another error";
    EXPECT_EQ(ReadFile(file), kSample);
}

TEST(ProfileBareName, LivesInTheWindowsFolderMatchedCaseInsensitively) {
    std::string path = qvtest::Home() + "/BARE.INI";
    ASSERT_TRUE(WritePrivateProfileStringA("QVSetup", "DEBUG", "1", "BARE.INI"));
    EXPECT_EQ(ReadFile(path), "[QVSetup]\r\nDEBUG=1\r\n");
    EXPECT_EQ(GetPrivateProfileIntA("qvsetup", "debug", 0, "bare.ini"), 1u);
    // A third spelling must find BARE.INI and add to it; the check on Bare.Ini below shows that no
    // second file was made.
    ASSERT_TRUE(WritePrivateProfileStringA("QVSetup", "FRIENDLY", "yes", "Bare.Ini"));
    EXPECT_EQ(ReadFile(path), "[QVSetup]\r\nDEBUG=1\r\nFRIENDLY=yes\r\n");
    EXPECT_NE(access((qvtest::Home() + "/Bare.Ini").c_str(), F_OK), 0);
    std::string native;
    ASSERT_TRUE(QvProfilePath("bare.ini", native));
    EXPECT_EQ(native, path);
    EXPECT_FALSE(QvProfilePath("..", native));
    EXPECT_FALSE(QvProfilePath("", native));
    unlink(path.c_str());
}

// The second write replaces the first text completely, and a missing parent folder makes the call
// fail.
TEST(ProfileBareName, AtomicWriteHelperReplacesWholeFiles) {
    std::string path = qvtest::Home() + "/atomic.txt";
    ASSERT_TRUE(QvWriteFileAtomic(path, "one", 0600));
    ASSERT_TRUE(QvWriteFileAtomic(path, "two two", 0600));
    EXPECT_EQ(ReadFile(path), "two two");
    EXPECT_FALSE(QvWriteFileAtomic(qvtest::Home() + "/no/such/folder/x", "x", 0600));
    unlink(path.c_str());
}
