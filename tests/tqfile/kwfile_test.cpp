// INI-style keyword texts: look-ups, in-place edits that keep every other byte,
// the scanner's rules and the file round trip.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/handles.h"
#include "platform/locations.h"
#include "tests/support/test_home.h"
#include "tqfile/cfile.h"
#include "tqfile/kwfile.h"

namespace {

TQHandle H(const std::string& s) {
    TQHandle h = 0;
    TQPtrToHandle(s.data(), &h, uint32_t(s.size()));
    return h;
}
std::string T(const CIniFile& ini) {
    uint8_t st;
    const char* p = static_cast<const char*>(TQLock(ini.Text(), &st));
    std::string s(p, ini.Length());
    TQUnLock(ini.Text(), st);
    EXPECT_EQ(TQGetHandleSize(ini.Text()), ini.Length());
    return s;
}

// An open text on a handle the fixture owns.
struct Text {
    explicit Text(const std::string& s) : handle(H(s)) { EXPECT_EQ(ini.Open(handle), 0); }
    ~Text() {
        ini.Close(0);
        TQDispose(&handle);
    }
    TQHandle handle;
    CIniFile ini;
};

TEST(KwFile, LookUps) {
    const std::string text =
        "top = 1\r\n"
        "[Main]\r\n"
        "# a comment line\r\n"
        "name = \"Ann \\\"Q\\\" Smith\"\r\n"
        "ip = 10.0.0.1\r\n"
        "qip = \"10.0.0.1\"\r\n"
        "mode = fast\r\n"
        "joined=value\r\n"
        "neg =-42\r\n"
        "spaced   7\r\n"
        "esc = \"a\\tb\\x41\\x4\\x20!\"\r\n"
        "/* block\r\n comment */ after = 3\r\n"
        "cont = \\\r\n 5\r\n"
        "caf\xE9 = \"\xE9t\xE9\"\r\n"
        "[Other]\r\n"
        "name = other\r\n"
        "br = [Inner]\r\n";
    struct Case {
        const char* section;
        const char* keyword;
        int answer;
        std::string value;
    };
    const Case cases[] = {
        {nullptr, "top", 0, "1"},
        {nullptr, "name", 2, ""},  // only keywords before the first header
        {"main", "NAME", 0, "Ann \"Q\" Smith"},
        {"Main", "ip", 0, "10"},
        {"Main", "qip", 0, "10.0.0.1"},
        {"Main", "mode", 0, "fast"},
        {"Main", "joined", 2, ""},  // "joined=value" is one identifier
        {"Main", "neg", 0, "-42"},
        {"Main", "spaced", 0, "7"},
        {"Main", "esc", 0, std::string("a\tbA\x04 !")},
        {"Main", "after", 0, "3"},
        {"Main", "cont", 0, "5"},
        {"Main", "caf\xE9", 0, "\xE9t\xE9"},  // bytes above 0x7F are text
        {"Other", "name", 0, "other"},
        {"Other", "br", 0, "[Inner]"},
        {"Missing", "name", 1, ""},
    };
    Text t(text);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section ? c.section : "-") + "/" + c.keyword);
        char value[256] = "junk";
        EXPECT_EQ(t.ini.GetIniKWValue(c.section, c.keyword, value, 255), c.answer);
        EXPECT_EQ(std::string(value), c.value);
    }
    EXPECT_EQ(T(t.ini), text);  // look-ups of keywords with values change nothing
    EXPECT_EQ(t.ini.GetIniKWInt("Main", "neg", 9), -42);
    EXPECT_EQ(t.ini.GetIniKWLong("Main", "nothing", 77L), 77L);
    char out[8];
    EXPECT_EQ(t.ini.GetIniKWString("Main", "name", "dflt", out, 7), 7);
    EXPECT_STREQ(out, "Ann \"Q\"");
    EXPECT_EQ(t.ini.GetIniKWString("Main", "none", "dflt", out, 7), 4);
    EXPECT_STREQ(out, "dflt");
}

TEST(KwFile, AValueOnAContinuedLineBelongsToItsKeywordAlone) {
    // The value after a keyword, on its own line or a continued one, is read
    // and written as that keyword's value and is never a keyword of its own: an
    // edit of one keyword leaves what the reader gives for every other.
    const std::string text = "[Data]\r\nK0 = \"abc\\n\"\r\n/ comment\r\nK1 = \\\r\n continued\r\nK2 = plain\r\n";
    struct Case {
        const char* keyword;
        int answer;
        const char* value;
    } cases[] = {
        {"K0", 0, "abc\n"}, {"K1", 0, "continued"}, {"continued", 2, ""},
        {"K2", 0, "plain"},  {"plain", 2, ""},       {"comment", 0, ""},
    };
    for (const char* edited : {"K1", "K2"}) {
        SCOPED_TRACE(edited);
        Text t(text);
        char value[256];
        for (const Case& c : cases) {
            EXPECT_EQ(t.ini.GetIniKWValue("Data", c.keyword, value, 255), c.answer) << c.keyword;
            EXPECT_STREQ(value, c.value) << c.keyword;
        }
        ASSERT_EQ(t.ini.SetIniKWValue("Data", edited, "new"), 0);
        for (const Case& c : cases) {
            const bool mine = std::string(c.keyword) == edited;
            EXPECT_EQ(t.ini.GetIniKWValue("Data", c.keyword, value, 255), c.answer) << c.keyword;
            EXPECT_STREQ(value, mine ? "new" : c.value) << c.keyword;
        }
    }
}

TEST(KwFile, HighBytesDoNotEndTheText) {
    // A 0xFF byte and accented letters before a key: the key is still found, so
    // setting it changes it instead of adding a duplicate.
    const std::string text = "[S]\r\nt\xFF = \"\xFF\"\r\nx\xE4 = 1\r\nkey = old\r\n";
    Text t(text);
    char v[256];
    ASSERT_EQ(t.ini.GetIniKWValue("S", "key", v, 255), 0);
    EXPECT_STREQ(v, "old");
    ASSERT_EQ(t.ini.SetIniKWValue("S", "key", "new"), 0);
    EXPECT_EQ(T(t.ini), "[S]\r\nt\xFF = \"\xFF\"\r\nx\xE4 = 1\r\nkey = new\r\n");
}

TEST(KwFile, EditsChangeOnlyTheEditedKey) {
    const std::string text =
        "; layout kept\r\n"
        "[Main]\r\n"
        "  alpha   =   1   # note\r\n"
        "beta = \"two\"\r\n"
        "\r\n"
        "[Tail]\r\n"
        "gamma = 3\r\n";
    struct Case {
        const char* what;
        int (*edit)(CIniFile&);
        std::string result;
    };
    const Case cases[] = {
        {"number in place", [](CIniFile& i) { return i.SetIniKWInt("Main", "alpha", 42); },
         "; layout kept\r\n[Main]\r\n  alpha   =   42   # note\r\nbeta = \"two\"\r\n\r\n[Tail]\r\ngamma = 3\r\n"},
        {"string replaces number", [](CIniFile& i) { return i.SetIniKWStr("Tail", "gamma", "x\"y\\z\r\n"); },
         "; layout kept\r\n[Main]\r\n  alpha   =   1   # note\r\nbeta = \"two\"\r\n\r\n[Tail]\r\ngamma = "
         "\"x\\\"y\\\\z\\r\\n\"\r\n"},
        {"new keyword first in its section", [](CIniFile& i) { return i.SetIniKWLong("Tail", "delta", -5L); },
         "; layout kept\r\n[Main]\r\n  alpha   =   1   # note\r\nbeta = \"two\"\r\n\r\n[Tail]\r\ndelta = -5\r\ngamma "
         "= 3\r\n"},
        {"new section appended", [](CIniFile& i) { return i.SetIniKWValue("New", "k", "v"); },
         text + "\r\n[New]\r\nk = v\r\n"},
        {"keyword without section at the top", [](CIniFile& i) { return i.SetIniKWValue(nullptr, "first", "1"); },
         "first = 1\r\n" + text},
        {"same value changes nothing", [](CIniFile& i) { return i.SetIniKWValue("Main", "beta", "two"); }, text},
        {"empty value for a missing key adds nothing", [](CIniFile& i) { return i.SetIniKWValue("Main", "zz", ""); },
         text},
        {"delete takes the blank lines after", [](CIniFile& i) { return i.DeleteIniKW("Main", "beta"); },
         "; layout kept\r\n[Main]\r\n  alpha   =   1   # note\r\n[Tail]\r\ngamma = 3\r\n"},
        {"delete of a missing key", [](CIniFile& i) { return i.DeleteIniKW("Main", "nope"); }, text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Text t(text);
        EXPECT_EQ(c.edit(t.ini), 0);
        EXPECT_EQ(T(t.ini), c.result);
    }
}

// A text that ends inside a quote or a comment would swallow a section added at
// its end: the edit is refused and the text left as it was. Edits that do not
// add at the end still work, and closed quotes and comments do not stop it.
TEST(KwFile, NoSectionIsAddedAfterAnOpenQuoteOrComment) {
    using namespace std::string_literals;
    struct Case {
        const char* text;
        bool open;
    };
    const Case cases[] = {
        {"[Main]\r\nname = \"unfinished", true},
        {"[Main]\r\nname = 1 /* comment never closed\r\n", true},
        {"[Main]\r\nname = \"escaped end\\\"", true},
        {"[Main]\r\nname = \"closed\" /* closed */\r\n", false},
        {"[Main]\r\nname = 1 # a line comment at the very end", false},
        {"[Main]\r\nna\"me = 1\r\n", false},  // a quote inside a keyword starts nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Text t(c.text);
        if (c.open) {
            EXPECT_EQ(t.ini.SetIniKWValue("Other", "k", "v"), kFileBadData);
            EXPECT_EQ(T(t.ini), c.text);
            EXPECT_EQ(t.ini.SetIniKWValue(nullptr, "top", "1"), 0);  // at the start: fine
        } else {
            ASSERT_EQ(t.ini.SetIniKWValue("Other", "k", "v"), 0);
            char value[16];
            EXPECT_EQ(t.ini.GetIniKWValue("Other", "k", value, 15), 0);
            EXPECT_STREQ(value, "v");
        }
    }
    // Control bytes 1 to 4 are no tokens: an edit of the value after them changes
    // the value, not the keyword (found by fuzzing).
    {
        const std::string control = "[S]\r\nkey \x01\x02\x03\x04 \"old\"\r\nother = 1\r\n"s;
        Text c(control);
        ASSERT_EQ(c.ini.SetIniKWStr("S", "key", "v"), 0);
        EXPECT_EQ(T(c.ini), "[S]\r\nkey \x01\x02\x03\x04 \"v\"\r\nother = 1\r\n");
    }
    // A backslash before a NUL byte ends the scan there (found by fuzzing).
    const std::string stops = "[Main]\r\nname = 1 \\\0 more\r\n"s;
    Text t(stops);
    EXPECT_EQ(t.ini.SetIniKWValue("Other", "k", "v"), kFileBadData);
    EXPECT_EQ(T(t.ini), stops);
}

// A bracketed value is also the header of the next section. Replacing or
// deleting it would remove that header: the next section's keys would fall into
// this one, and a key of the same name there would hide the new value (found by
// fuzzing). Such edits are refused and the text left as it was.
TEST(KwFile, ABracketedValueThatIsTheNextHeaderIsNotReplaced) {
    const std::string text = "[Main]\r\nk = [Next]\r\nk = \"next\"\r\n";
    Text t(text);
    char v[32];
    ASSERT_EQ(t.ini.GetIniKWValue("Main", "k", v, 31), 0);
    EXPECT_STREQ(v, "[Next]");
    EXPECT_EQ(t.ini.SetIniKWStr("Main", "k", "new"), kFileBadData);
    EXPECT_EQ(T(t.ini), text);
    EXPECT_EQ(t.ini.DeleteIniKW("Main", "k"), kFileBadData);
    EXPECT_EQ(T(t.ini), text);
    ASSERT_EQ(t.ini.GetIniKWValue("Next", "k", v, 31), 0);
    EXPECT_STREQ(v, "next");
    // Setting the value it already has changes nothing; other keys still edit.
    EXPECT_EQ(t.ini.SetIniKWValue("Main", "k", "[Next]"), 0);
    EXPECT_EQ(t.ini.SetIniKWStr("Next", "k", "x"), 0);
    EXPECT_EQ(T(t.ini), "[Main]\r\nk = [Next]\r\nk = \"x\"\r\n");
}

TEST(KwFile, QuotedValuesRoundTrip) {
    const std::string values[] = {"plain", "with \"quotes\"", "back\\slash", "two\r\nlines", "tab\there", ""};
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        Text t("[S]\r\nother = 1\r\n");
        ASSERT_EQ(t.ini.SetIniKWStr("S", "k", v.c_str()), 0);
        char out[256];
        ASSERT_EQ(t.ini.GetIniKWValue("S", "k", out, 255), 0);
        EXPECT_EQ(std::string(out), v);
        EXPECT_EQ(t.ini.GetIniKWInt("S", "other", 0), 1);  // nothing leaked into other keys
    }
    // A long text with many backslashes is quoted whole (sized from the text).
    std::string many(300, '\\');
    Text t("");
    ASSERT_EQ(t.ini.SetIniKWStr("S", "k", many.c_str()), 0);
    EXPECT_EQ(T(t.ini), "[S]\r\nk = \"" + std::string(600, '\\') + "\"\r\n");
    std::vector<char> out(1001);
    ASSERT_EQ(t.ini.GetIniKWValue("S", "k", out.data(), 1000), 0);
    EXPECT_EQ(std::string(out.data()), many);
    const unsigned char p[] = {3, 'a', '"', 'b'};
    ASSERT_EQ(t.ini.SetIniKWPStr("S", "p", p), 0);
    ASSERT_EQ(t.ini.GetIniKWValue("S", "p", out.data(), 1000), 0);
    EXPECT_STREQ(out.data(), "a\"b");
}

TEST(KwFile, ReadingAKeywordWithoutValueAddsAnEmptyOne) {
    for (const char* line : {"[S]\r\nlone\r\nnext = 2\r\n", "[S]\r\nlone # why\r\nnext = 2\r\n"}) {
        SCOPED_TRACE(line);
        Text t(line);
        char v[16] = "x";
        EXPECT_EQ(t.ini.GetIniKWValue("S", "lone", v, 15), 0);
        EXPECT_STREQ(v, "");
        EXPECT_NE(T(t.ini).find("lone = \"\""), std::string::npos);
        EXPECT_EQ(t.ini.GetIniKWInt("S", "next", 0), 2);
    }
}

TEST(KwFile, OpenAndCloseRules) {
    CIniFile ini;
    EXPECT_EQ(ini.Open(TQHandle(0)), kFileNotFound);
    EXPECT_EQ(ini.Open(nullptr, nullptr), kFileNotFound);
    EXPECT_EQ(ini.Close(0), kFileNotOpen);
    // A name from outside is one component: ".." is refused, separators are
    // dropped (the conformed name does not exist here).
    const unsigned char up[] = {2, '.', '.'};
    EXPECT_EQ(ini.Open(up, nullptr), kFileBadPath);
    const unsigned char escape[] = {8, '.', '.', '\\', 'n', 'o', 'n', 'e', 'x'};
    EXPECT_EQ(ini.Open(escape, nullptr), kFileNotFound);
    EXPECT_EQ(ini.Text(), 0u);
}

TEST(KwFile, FileBackedTextIsWrittenOnSave) {
    const std::string folder = qvtest::Home() + "/kwfile";
    std::filesystem::create_directories(folder);
    std::string win;
    ASSERT_TRUE(QvWinFolder(folder, win));
    const std::string path = folder + "/settings.ini";
    std::ofstream(path, std::ios::binary) << "[A]\r\nkey = a-long-old-value\r\nkeep = 1\r\n";
    for (int save : {0, 1}) {
        SCOPED_TRACE(save);
        CFile* f = NewDiskFile();
        ASSERT_EQ(f->IByPath((win + "\\settings.ini").c_str()), 0);
        CIniFile ini;
        ASSERT_EQ(ini.Open(nullptr, f), 0);
        ASSERT_EQ(ini.SetIniKWValue("A", "key", "short"), 0);
        ASSERT_EQ(ini.Close(save), 0);
        std::ifstream in(path, std::ios::binary);
        std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(now, save ? "[A]\r\nkey = short\r\nkeep = 1\r\n" : "[A]\r\nkey = a-long-old-value\r\nkeep = 1\r\n");
    }
}

// A settings file that went away while it was open is written anew, private to
// the user: it may hold passwords.
TEST(KwFile, AFileWrittenAnewIsPrivate) {
    const std::string folder = qvtest::Home() + "/kwfile-new";
    std::filesystem::create_directories(folder);
    std::string win;
    ASSERT_TRUE(QvWinFolder(folder, win));
    const std::string path = folder + "/settings.ini";
    std::ofstream(path, std::ios::binary) << "[A]\r\nkey = 1\r\n";
    CFile* f = NewDiskFile();
    ASSERT_EQ(f->IByPath((win + "\\settings.ini").c_str()), 0);
    CIniFile ini;
    ASSERT_EQ(ini.Open(nullptr, f), 0);
    ASSERT_EQ(ini.SetIniKWValue("A", "key", "2"), 0);
    std::filesystem::remove(path);
    ASSERT_EQ(ini.Close(1), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
