// Settings documents: the keyword text's save format and the values it refuses,
// finding documents in the folder "settings", replacing a document whole, and
// an independent reader of the saved file and its sidecar.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "client/settingsfile.h"
#include "foundation/sidecar.h"
#include "foundation/tqstrings.h"
#include "platform/paths.h"
#include "tests/support/command_output.h"
#include "tests/support/test_home.h"
#include "tqfile/cfile.h"

namespace {

// A length-prefixed copy of a C string.
struct P {
    // Byte 0 holds the length, so the limit of 255 characters passed to CtoPstrncpy fills the
    // array exactly.
    unsigned char b[256];
    explicit P(const char* s) { CtoPstrncpy(b, s, 255); }
    // The pointer leads into this object. In a call such as P("Ann") the temporary lives until the
    // full expression ends, long enough for the callee to read it but not to keep it.
    operator ConstStringPtr() const { return b; }
};

// Binary mode keeps the CR line ends as stored, so two results can be compared byte for byte. A
// file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Script() { return qvtest::SourceDir() + "/tests/tools/qvsettings.py"; }

// Only the nine permission bits count. A file that is missing gives 0, which cannot pass for 0600.
unsigned Mode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Documents made by Open stay alive until TearDown disposes them through docs_. A CFile from File
// is the caller's to dispose or hand on.
class SettingsDocTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = qvtest::Home() + "/settings";
        // The result is ignored, so a folder that is already there does no harm.
        mkdir(folder_.c_str(), 0700);
    }
    void TearDown() override {
        // A test that disposes a document itself must take it out of docs_ first, or it would be
        // disposed twice here.
        for (CSettingsFile* d : docs_) d->Dispose();
    }
    std::string Native(const std::string& name) const { return folder_ + "/" + name; }

    // A disk file bound to settings/<name>.
    CFile* File(const char* name) {
        // The check below is an EXPECT because ASSERT needs a function returning void; the file is
        // returned even when binding fails. A null name binds the folder alone, as
        // FindingDocuments does.
        CFile* f = NewDiskFile();
        EXPECT_EQ(SpecifyFile(f, kSettingsFolder, name), 0);
        return f;
    }
    void Create(const char* name, const std::string& text) {
        CFile* f = File(name);
        // A failed ASSERT leaves only Create; the calling test goes on.
        ASSERT_EQ(CreateDefualtSettingsFile(f, text.c_str(), kSettingsFileType, kSettingsCreator), 0);
        f->Dispose();
    }
    CSettingsFile* Open(const char* name) {
        CFile* f = File(name);
        auto* doc = new CSettingsFile;
        // IByFile takes the address of the pointer, so it gets a copy. The file is not disposed
        // here once it has been handed over.
        CFile* handed = f;
        EXPECT_EQ(doc->IByFile(&handed, 1), 0);
        docs_.push_back(doc);
        return doc;
    }
    std::string Text(CSettingsFile* doc) {
        std::string t;
        EXPECT_TRUE(doc->GetSettingsText(&t));
        return t;
    }

    std::string folder_;
    std::vector<CSettingsFile*> docs_;
};

// The suffix matches in either case but needs at least one character before it. So ".qv" counts as
// having none: it becomes ".qv.qv", and truncating takes one suffix off again. An empty name
// becomes ".qv", which truncating then leaves alone.
TEST(SettingsSuffix, SuffixRules) {
    struct Case {
        const char* name;
        bool has;
        const char* added;      // AddQVSuffix
        const char* truncated;  // TruncateQVSuffix of that
    } cases[] = {
        {"home.qv", true, "home.qv", "home"},      {"HOME.QV", true, "HOME.QV", "HOME"},
        {"a.Qv", true, "a.Qv", "a"},               {".qv", false, ".qv.qv", ".qv"},
        {"qv", false, "qv.qv", "qv"},              {"home.qvx", false, "home.qvx.qv", "home.qvx"},
        {"home", false, "home.qv", "home"},        {"", false, ".qv", ".qv"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasQVSuffix(c.name), c.has) << c.name;
        char buf[256];
        std::snprintf(buf, sizeof buf, "%s", c.name);
        AddQVSuffix(buf, 255);
        EXPECT_STREQ(buf, c.added) << c.name;
        TruncateQVSuffix(buf);
        EXPECT_STREQ(buf, c.truncated) << c.name;
    }
}

TEST(SettingsSuffix, NewTextRefusesNamesThatWouldBreakTheLine) {
    std::string text;
    ASSERT_TRUE(NewSettingsText("qv.example.org", &text));
    EXPECT_EQ(text, "GUEST = 0\rSERVER = \"qv.example.org\"\rCONNVIA = \"TCP-IP.ZOV\"\r");
    // The second name would add a CONNVIA line of its own if its CR got through. "\x01" and "b"
    // are separate literals because a hex escape would otherwise take in the b as another digit.
    for (const char* bad : {"a\"b", "a\rCONNVIA = \"x", "a\nb", "a\x01" "b", "a\x7f" "b"})
        EXPECT_FALSE(NewSettingsText(bad, &text)) << bad;
}

TEST_F(SettingsDocTest, SaveWritesTheSaveFormatOnlyAndTheIndependentReaderAgrees) {
    Create("save.qv",
           "GUEST = 1\rAUTOLOGIN = 1\rRETRIES = 3\rRETRYDELAY = 7\rUSERID = \"old\"\rPASSWORD = \"oldpw\"\r"
           "SERVER = \"qv.example.org\"\rZONE = \"z1\"\rPHONE = \"555\"\rURLPATH = \"/Mailbox\"\r"
           "CONNVIA = \"TCP-IP.ZOV\"\rSCRIPT = \"modem.txt\"\rCONNTYPE = 8\rGUIDEBUG = 1\r");
    CSettingsFile* doc = Open("save.qv");
    std::string written;
    // A password longer than twelve characters: the digest takes twelve, upper-cased.
    ASSERT_EQ(SaveUserInfoInSetttings(doc, Text(doc).c_str(), P("Ann"), P("secret-pass-99"), 0, &written), 0);
    EXPECT_EQ(Text(doc), written);
    // The prefix up to the opening quote is 13 characters, and the 32 after it are copied from the
    // result itself. This comparison therefore fixes the digest's place and length only; its value
    // is left to the script below. PASSWORD, SCRIPT, CONNTYPE and GUIDEBUG are dropped, and GUEST
    // turns from 1 to 0.
    EXPECT_EQ(written,
              "GUEST = 0\rAUTOLOGIN = 1\rRETRYDELAY = 7\rRETRIES = 3\rUSERID = \"Ann\"\r"
              "MD5DIGEST = \"" + std::string(written.substr(written.find("MD5DIGEST = \"") + 13, 32)) +
                  "\"\rURLPATH = \"/Mailbox\"\rSERVER = \"qv.example.org\"\rZONE = \"z1\"\rPHONE = \"555\"\r"
                  "CONNVIA = \"TCP-IP.ZOV\"\r");
    // Starting at -1 keeps a status that was never set from passing as success.
    int status = -1;
    std::string out = qvtest::CommandOutput("python3 '" + Script() + "' check '" + Native("save.qv") + "' Ann secret-pass-99", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "ok\n");
    // The document is read-only again and still readable after the save.
    EXPECT_EQ(Text(Open("save.qv")), written);
}

TEST_F(SettingsDocTest, SaveWithoutAPasswordKeepsTheWholeStoredDigest) {
    const std::string digest = "0123456789abcdef0123456789abcdef";
    Create("keep.qv", "USERID = \"ann\"\rMD5DIGEST = \"" + digest + "\"\rSERVER = \"h\"\rCONNVIA = \"TCP-IP.ZOV\"\r");
    CSettingsFile* doc = Open("keep.qv");
    std::string written;
    // An empty password, not a null pointer, means that none was entered.
    ASSERT_EQ(SaveUserInfoInSetttings(doc, Text(doc).c_str(), P("ann"), P(""), 0, &written), 0);
    EXPECT_NE(written.find("MD5DIGEST = \"" + digest + "\"\r"), std::string::npos) << written;
}

TEST_F(SettingsDocTest, SaveKeepsTheLegacyLoginSwitch) {
    Create("legacy.qv", "USERID = \"bob\"\rLEGACYLOGIN = 1\rSERVER = \"h\"\rCONNVIA = \"TCP-IP.ZOV\"\r");
    CSettingsFile* doc = Open("legacy.qv");
    // The last argument may be null when the caller does not need the written text.
    ASSERT_EQ(SaveUserInfoInSetttings(doc, Text(doc).c_str(), P("bob"), P("pw"), 0, nullptr), 0);
    int status = -1;
    std::string out =
        qvtest::CommandOutput("python3 '" + Script() + "' check '" + Native("legacy.qv") + "' bob pw --legacy 1", &status);
    EXPECT_EQ(status, 0) << out;
}

TEST_F(SettingsDocTest, ValuesThatWouldInjectKeywordsAreRefusedAndNothingIsWritten) {
    // The single-quoted values let a control byte or a double quote into the parsed text, which
    // the save format's double quotes could not hold. Those cases use a plain user ID, so the
    // refusal can come only from the server or zone.
    struct Case {
        const char* what;
        std::string text;
        std::string user;
    } cases[] = {
        {"quote in the user ID", "SERVER = \"h\"\rCONNVIA = \"TCP-IP.ZOV\"\r", "a\"b"},
        {"CR in the user ID", "SERVER = \"h\"\rCONNVIA = \"TCP-IP.ZOV\"\r", "a\rSCRIPT = \"x\""},
        {"LF in the user ID", "SERVER = \"h\"\rCONNVIA = \"TCP-IP.ZOV\"\r", "a\nb"},
        {"control byte in the server", "SERVER = 'ho\x01st'\rCONNVIA = \"TCP-IP.ZOV\"\r", "ann"},
        {"quote in the zone", "ZONE = 'a\"b'\rSERVER = \"h\"\rCONNVIA = \"TCP-IP.ZOV\"\r", "ann"},
    };
    for (const Case& c : cases) {
        Create("refuse.qv", c.text);
        const std::string before = ReadAll(Native("refuse.qv"));
        CSettingsFile* doc = Open("refuse.qv");
        unsigned char user[32];
        // The longest user ID here, the one with the CR, is 14 characters, so the limit of 15 does
        // not cut off the part that must be refused.
        CtoPstrncpy(user, c.user.c_str(), 15);
        EXPECT_EQ(SaveUserInfoInSetttings(doc, c.text.c_str(), user, P("pw"), 0, nullptr), kErrSettingsValue)
            << c.what;
        EXPECT_EQ(ReadAll(Native("refuse.qv")), before) << c.what;
        // Open has just added this document, so it is the last entry; removing it keeps TearDown
        // from disposing it again.
        docs_.pop_back();
        doc->Dispose();
    }
}

TEST_F(SettingsDocTest, CreatingReplacesAWholeDocumentPrivately) {
    Create("swap.qv", "SERVER = \"old\"\rCONNVIA = \"TCP-IP.ZOV\"\r");
    Create("swap.qv", "SERVER = \"new\"\rCONNVIA = \"TCP-IP.ZOV\"\r");
    EXPECT_EQ(Text(Open("swap.qv")), "SERVER = \"new\"\rCONNVIA = \"TCP-IP.ZOV\"\r");
    EXPECT_EQ(Mode(Native("swap.qv")), 0600u);
    EXPECT_EQ(Mode(QvSidecarPath(Native("swap.qv"))), 0600u);
    // Nothing of the temporary document is left beside it.
    EXPECT_NE(access(Native("~swap.qv.new").c_str(), F_OK), 0);
    EXPECT_NE(access(QvSidecarPath(Native("~swap.qv.new")).c_str(), F_OK), 0);
    // The independent writer's document reads the same way.
    int status = -1;
    // The doubled backslash hands the script the two characters \r, not a CR byte. The text read
    // back below has real CRs.
    qvtest::CommandOutput("python3 '" + Script() + "' write '" + Native("py.qv") + "' 'SERVER = \"py\"\\rCONNVIA = \"X.ZOV\"\\r'",
               &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Text(Open("py.qv")), "SERVER = \"py\"\rCONNVIA = \"X.ZOV\"\r");
}

TEST_F(SettingsDocTest, FindingDocuments) {
    Create("exact.qv", "CONNVIA = \"TCP-IP.ZOV\"\r");
    Create("longname.qv", "CONNVIA = \"TCP-IP.ZOV\"\r");
    // This file really exists one level above "settings", so the refusals below come from where it
    // lies, not from its absence.
    const std::string outside = qvtest::Home() + "/elsewhere.qv";
    { std::ofstream(outside) << "x"; }
    std::string outsideWin;
    ASSERT_TRUE(QvPathFromNative(outside, outsideWin));
    struct Case {
        std::string name;
        bool fromUser;
        int result;
        std::string found;  // the name handed back
    } cases[] = {
        {"exact.qv", false, 0, "exact.qv"},
        {"longnameserver.qv", false, 0, "longname.qv"},  // conformed for the file system
        {"missing.qv", false, kFileNotFound, "missing.qv"},
        {outsideWin, true, 0, outsideWin},                // the user may name any file
        {outsideWin, false, kFileNotFound, outsideWin},   // a URL's name stays in "settings"
        {"..\\elsewhere.qv", false, kFileNotFound, "..\\elsewhere.qv"},
    };
    for (const Case& c : cases) {
        CFile* f = File(nullptr);
        char name[256];
        // The name is copied because FindSettingsFile writes the found name back into the buffer:
        // "longnameserver.qv" returns as "longname.qv", its base cut to eight characters. In the
        // failing cases it comes back as given.
        std::snprintf(name, sizeof name, "%s", c.name.c_str());
        EXPECT_EQ(FindSettingsFile(f, name, c.fromUser), c.result) << c.name;
        EXPECT_EQ(std::string(name), c.found) << c.name;
        if (c.result == 0) {
            // Success must also leave the file object bound to the document that was found.
            EXPECT_TRUE(f->Exists()) << c.name;
        }
        f->Dispose();
    }
}

}  // namespace
