// The set-up dialog on a settings document: the user ID and the password
// field (the stored digest, or an old clear password, shown masked), a new
// password stored only as the 32-character digest of user ID and password
// (checked against Python's hashlib), a changed user ID emptying the password
// field, an emptied field removing the digest; and the cache flush, refused
// while a connection to the same server and user is open, keeping only the
// keyword text and string list 128. The dialog on a connection file: the
// fields of the chosen connection type, the modem lines of a fake line
// provider with their ids and addresses, and what is written back.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/clientconn.h"
#include "client/connsetup.h"
#include "client/settingsfile.h"
#include "foundation/charsets.h"
#include "foundation/dialogs.h"
#include "framework/forms/choice.h"
#include "framework/windows/app.h"
#include "link/kwparams.h"
#include "link/transports/tapi_api.h"
#include "tests/client/server_forms_fixture.h"
#include "tests/foundation/program_chain.h"
#include "tests/framework/fw_fixture.h"
#include "tests/support/command_output.h"
#include "tests/support/scripted_display.h"
#include "tests/support/test_home.h"

namespace {

using serverforms::Bytes;

constexpr TQOSType T(const char (&c)[5]) { return FourCC(c[0], c[1], c[2], c[3]); }

std::string HashlibDigest(const std::string& user, const std::string& password) {
    int status = -1;
    std::string out = qvtest::CommandOutput("python3 -c \"import hashlib,sys; print(hashlib.md5(sys.argv[1].encode() + "
                                            "sys.argv[2][:12].upper().encode()).hexdigest())\" '" +
                                                user + "' '" + password + "'",
                                            &status);
    EXPECT_EQ(status, 0);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string KW(const std::string& text, const char* keyword) {
    unsigned char v[256] = {0};
    ZOVGetKWParm(keyword, text.c_str(), v, 255);
    return std::string(reinterpret_cast<const char*>(v + 1), v[0]);
}

class CommSetupTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_EQ(TQInitTranslators(), 0);
    }
    void TearDown() override {
        ClearPostedCommands();
        TQDestroyTranslators();
        FrameworkTest::TearDown();
    }
    // The document's text as a new reader of the file finds it.
    std::string SavedText(const std::string& name) {
        CFile* f = serverforms::SettingsFileNamed(name);
        CSettingsFile doc;
        CFile* handed = f;
        EXPECT_EQ(doc.IByFile(&handed, 1), 0);
        if (handed) handed->Dispose();
        std::string text;
        doc.GetSettingsText(&text);
        return text;
    }
    void Type(CForm* form, int16_t id, const std::string& text) {
        unsigned char p[256];
        CtoPstrncpy(p, text.c_str(), 255);
        form->SetString(form->GetBoxPtr(id), p);
        form->Validate(form->GetBoxPtr(id));
    }
    std::string Shown(CForm* form, int16_t id) { return fwtest::BoxText(form, id); }
    ProgramResourceChain chain_;
};

TEST_F(CommSetupTest, PasswordsAreStoredOnlyAsTheWholeDigest) {
    const std::string stored = HashlibDigest("ann", "old-secret");
    struct Case {
        const char* name;
        std::string text;
        std::string shown1006;
        std::vector<std::pair<int16_t, std::string>> typed;
        std::string digest;  // MD5DIGEST afterwards, "" when none
    } cases[] = {
        // Neither a clear password nor a digest ever shows (either logs in
        // as the user for whoever copies it). A new user ID with a new
        // password becomes the digest of the new user ID; the PASSWORD line
        // stays.
        {"clear.qv", "USERID = \"ann\"\rPASSWORD = \"oldpw\"\rSERVER = \"qv.example.org\"\rRETRIES = 3\r", "",
         {{1004, "bob"}, {1006, "harbour-pass-1"}}, HashlibDigest("bob", "harbour-pass-1")},
        // A stored digest stays whole when nothing is typed.
        {"kept.qv", "USERID = \"ann\"\rMD5DIGEST = \"" + stored + "\"\rSERVER = \"qv.example.org\"\r", "", {},
         stored},
        // The field left empty keeps it too.
        {"emptied.qv", "USERID = \"ann\"\rMD5DIGEST = \"" + stored + "\"\rSERVER = \"qv.example.org\"\r", "",
         {{1006, ""}}, stored},
        // A new password typed replaces it.
        {"typed.qv", "USERID = \"ann\"\rMD5DIGEST = \"" + stored + "\"\rSERVER = \"qv.example.org\"\r", "",
         {{1006, "harbour-pass-1"}}, HashlibDigest("ann", "harbour-pass-1")},
        // Another user without a password: the old user's digest goes.
        {"other.qv", "USERID = \"ann\"\rMD5DIGEST = \"" + stored + "\"\rSERVER = \"qv.example.org\"\r", "",
         {{1004, "bob"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSettingsFile* doc = serverforms::MakeSettingsDoc(c.name, c.text, {});
        doc->AddReference();
        auto* dialog = new CCommSetup;
        ASSERT_EQ(dialog->ICommSetup(doc), 0);
        CForm* form = dialog->GetForm();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(Shown(form, 1004), "ann");
        EXPECT_EQ(Shown(form, 1006), c.shown1006);
        EXPECT_TRUE(form->GetBoxPtr(1006)->GetAttrs() & 0x200000);  // masked
        EXPECT_EQ(Shown(form, 1101), "qv.example.org");
        for (const auto& [id, text] : c.typed) {
            Type(form, id, text);
            // A new user ID empties the password field at once.
            if (id == 1004) EXPECT_EQ(Shown(form, 1006), "");
        }
        dialog->DoCommand(kCmdDialogOK);
        Drain();
        const std::string saved = SavedText(c.name);
        EXPECT_EQ(KW(saved, "MD5DIGEST"), c.digest) << saved;
        if (!c.digest.empty()) EXPECT_EQ(KW(saved, "MD5DIGEST").size(), 32u);
        EXPECT_EQ(saved.find("harbour-pass-1"), std::string::npos);
        EXPECT_EQ(KW(saved, "SERVER"), "qv.example.org");
        if (std::string(c.name) == "clear.qv") {
            EXPECT_EQ(KW(saved, "USERID"), "bob");
            EXPECT_EQ(KW(saved, "PASSWORD"), "oldpw");
            EXPECT_EQ(KW(saved, "RETRIES"), "3");
        }
        doc->DecrementReference();
    }
}

TEST_F(CommSetupTest, TheFileFieldsOfferTheirFoldersFilesAndKeepTheChosenName) {
    const std::string home = qvtest::Home();
    const struct {
        const char* folder;
        std::vector<const char*> files;
    } folders[] = {
        {"/ZOV", {"Office.zov", "Dial.ZOV", "readme.txt"}},
        {"/Modems", {"Hayes.MDM"}},
        {"/scripts", {"login.qvl", "Other.QVL", "login.qvl~"}},
    };
    for (const auto& f : folders) {
        std::filesystem::remove_all(home + f.folder);  // only these files
        mkdir((home + f.folder).c_str(), 0700);
        for (const char* name : f.files) std::ofstream(home + f.folder + "/" + name) << "X 1\r";
    }
    CSettingsFile* doc = serverforms::MakeSettingsDoc(
        "lists.qv", "USERID = \"ann\"\rCONNVIA = \"Office.zov\"\rSCRIPT2 = \"Gone.QVL\"\r", {});
    doc->AddReference();
    auto* dialog = new CCommSetup;
    ASSERT_EQ(dialog->ICommSetup(doc), 0);
    CForm* form = dialog->GetForm();
    auto choices = [&](int16_t id) {
        const char* list = nullptr;
        auto* box = dynamic_cast<CFieldWithChoices*>(form->GetBoxPtr(id));
        const int32_t n = box ? box->GetDropDownData(&list) : 0;
        return n > 0 && list ? std::string(list, strnlen(list, static_cast<size_t>(n))) : "";
    };
    EXPECT_EQ(choices(1175), "Dial.ZOV;Office.zov");
    EXPECT_EQ(choices(4494), "Hayes.MDM");
    EXPECT_EQ(choices(4496), "login.qvl;Other.QVL");
    // The document's names show, one no longer in the folder too.
    EXPECT_EQ(Shown(form, 1175), "Office.zov");
    EXPECT_EQ(Shown(form, 4496), "Gone.QVL");
    Type(form, 4494, "Hayes.MDM");
    dialog->DoCommand(kCmdDialogOK);
    Drain();
    const std::string saved = SavedText("lists.qv");
    EXPECT_EQ(KW(saved, "CONNVIA"), "Office.zov") << saved;
    EXPECT_EQ(KW(saved, "SCRIPT"), "Hayes.MDM");
    EXPECT_EQ(KW(saved, "SCRIPT2"), "Gone.QVL");
    doc->DecrementReference();
}

TEST_F(CommSetupTest, TheFlushKeepsTheTextAndStringListAndWaitsForConnectionsToClose) {
    const std::string text = "USERID = \"ann\"\rSERVER = \"qv.example.org\"\r";
    CSettingsFile* doc = serverforms::MakeSettingsDoc(
        "flush.qv", text,
        {{T("STR#"), 128, Bytes{0, 1, 3, 'a', 'b', 'c'}, ""},
         {T("QVuf"), 2001, serverforms::FormTemplate("Expense"), ""},
         {T("snd "), 5301, Bytes(40, 2), ""},
         {T("PICT"), 3000, Bytes(20, 1), ""}});
    doc->AddReference();
    auto* dialog = new CCommSetup;
    ASSERT_EQ(dialog->ICommSetup(doc), 0);
    const std::string path = serverforms::SettingsPath("flush.qv");
    {
        // The same server and user (in another case) are open.
        CQVClientConnObj conn;
        ASSERT_EQ(conn.UseSettingsText("SERVER = \"QV.EXAMPLE.ORG\"\rUSERID = \"ANN\"\r"), 0);
        EXPECT_FALSE(dialog->OKtoEnableFlush());
        EXPECT_EQ(dialog->FlushCache(), 0);
        EXPECT_EQ(doc->GetResourceSize(T("snd "), 5301), 40);
        // Another user of the server does not hold it back.
        ASSERT_EQ(conn.UseSettingsText("SERVER = \"qv.example.org\"\rUSERID = \"bob\"\r"), 0);
        EXPECT_TRUE(dialog->OKtoEnableFlush());
    }
    ASSERT_EQ(dialog->FlushCache(), 0);
    int status = -1;
    const std::string listed = qvtest::CommandOutput(
        "python3 '" + qvtest::SourceDir() + "/tests/tools/rezdump.py' list '" + path + "' | cut -f1,2 | LC_ALL=C sort", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(listed, "QVSD\t128\nSTR#\t128\n");
    std::string after;
    EXPECT_TRUE(doc->GetSettingsText(&after));
    EXPECT_EQ(after, text);
    EXPECT_EQ(doc->GetResourceSize(T("STR#"), 128), 6);
    dialog->Dispose();
    doc->DecrementReference();
}

TEST_F(CommSetupTest, AFlushThatCannotWriteLeavesTheDocumentByteForByte) {
    CSettingsFile* made = serverforms::MakeSettingsDoc(
        "stuck.qv", "USERID = \"ann\"\rSERVER = \"qv.example.org\"\r",
        {{T("STR#"), 128, Bytes{0, 1, 3, 'a', 'b', 'c'}, ""}, {T("snd "), 5301, Bytes(4000, 2), ""}});
    made->AddReference();
    made->DecrementReference();  // closed: the child opens it on its own
    const std::string path = serverforms::SettingsPath("stuck.qv");
    auto bytes = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string before = bytes();
    ASSERT_GT(before.size(), 4000u);
    // The flush runs in a child whose files may not grow past `limit` bytes:
    // with a small limit the new document cannot be written, and the flush
    // must fail and keep the old one; with room it succeeds and shrinks it.
    auto flushWithin = [&](rlim_t limit) {
        const pid_t child = fork();
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit room{limit, limit};
            setrlimit(RLIMIT_FSIZE, &room);
            CFile* f = serverforms::SettingsFileNamed("stuck.qv");
            auto* doc = new CSettingsFile;
            CFile* handed = f;
            if (doc->IByFile(&handed, 1) != 0) _exit(2);
            doc->AddReference();
            auto* dialog = new CCommSetup;
            if (dialog->ICommSetup(doc) != 0) _exit(3);
            _exit(dialog->FlushCache() != 0 ? 1 : 0);
        }
        int status = -1;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    };
    EXPECT_EQ(flushWithin(64), 1);
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(flushWithin(RLIM_INFINITY), 0);
    EXPECT_LT(bytes().size(), 1000u);
}

// A line provider with data-modem lines, each with its permanent id and
// number of addresses.
class FakeLines : public ITapiProvider {
public:
    struct Line {
        uint32_t permanentID;
        std::string name;
        uint32_t addresses;
    };
    std::vector<Line> lines;

    int32_t lineInitialize(HLINEAPP* app, HINSTANCE, LINECALLBACK, const char*, uint32_t* n) override {
        *app = 0x51;
        *n = static_cast<uint32_t>(lines.size());
        return 0;
    }
    int32_t lineShutdown(HLINEAPP) override { return 0; }
    int32_t lineNegotiateAPIVersion(HLINEAPP, uint32_t dev, uint32_t, uint32_t high, uint32_t* v,
                                    LINEEXTENSIONID*) override {
        if (dev >= lines.size()) return LINEERR_BADDEVICEID;
        *v = high;
        return 0;
    }
    int32_t lineGetDevCaps(HLINEAPP, uint32_t dev, uint32_t, uint32_t, LINEDEVCAPS* c) override {
        if (dev >= lines.size()) return LINEERR_BADDEVICEID;
        const Line& l = lines[dev];
        const uint32_t fixed = sizeof(LINEDEVCAPS);
        c->dwNeededSize = fixed + static_cast<uint32_t>(l.name.size()) + 1;
        c->dwPermanentLineID = l.permanentID;
        c->dwNumAddresses = l.addresses;
        c->dwMediaModes = LINEMEDIAMODE_DATAMODEM;
        if (c->dwTotalSize >= c->dwNeededSize) {
            c->dwLineNameOffset = fixed;
            c->dwLineNameSize = static_cast<uint32_t>(l.name.size()) + 1;
            std::memcpy(reinterpret_cast<char*>(c) + fixed, l.name.c_str(), l.name.size() + 1);
        }
        return 0;
    }
    // The line's own dialogs: which line device each one was opened on.
    int32_t lineConfigDialog(uint32_t dev, HWND, const char*) override { return opened.push_back({491, dev}), 0; }
    int32_t lineTranslateDialog(HLINEAPP, uint32_t dev, uint32_t, HWND, const char*) override {
        return opened.push_back({492, dev}), 0;
    }
    std::vector<std::pair<long, uint32_t>> opened;
};

class ConnectionFileTest : public CommSetupTest {
protected:
    void SetUp() override {
        CommSetupTest::SetUp();
        lines_.lines = {{0x1A2B, "Modem A", 1}, {0x2A, "Modem B", 3}};
        previous_ = TapiSetProvider(&lines_);
        folder_ = qvtest::Home() + "/ZOV";
        mkdir(folder_.c_str(), 0700);
        // Modem descriptions in the user's "Modems" folder.
        const std::string modems = qvtest::Home() + "/Modems";
        std::filesystem::remove_all(modems);
        mkdir(modems.c_str(), 0700);
        std::ofstream(modems + "/Hayes.MDM") << "MBAUD = 9600\rMHWHSBAUD = 57600\rMAUTOSPEED = 0\r"
                                                "MNAME = \"Hayes Optima\"\rMCOMMENTS = \"Dials fast\"\r";
        std::ofstream(modems + "/plain.mdm") << "MBAUD 2400\rMHWHSBAUD 19200\rMAUTOSPEED 1\rMNAME \"Plain\"\r";
        std::ofstream(modems + "/notes.txt") << "MBAUD 1\r";
    }
    void TearDown() override {
        if (dialog) dialog->Dispose();
        Drain();
        TapiSetProvider(previous_);
        CommSetupTest::TearDown();
    }
    void Write(const std::string& name, const std::string& text) { std::ofstream(folder_ + "/" + name) << text; }
    std::string Read(const std::string& name) {
        std::ifstream in(folder_ + "/" + name);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // OK writes the file and closes the dialog; the file's text.
    std::string PressOKAndRead(const std::string& name) {
        dialog->DoCommand(kCmdDialogOK);
        dialog = nullptr;
        Drain();
        return Read(name);
    }
    bool Visible(int16_t id) {
        CBox* box = dialog->GetForm()->GetBoxPtr(id);
        return box && !(box->GetAttrs() & 0x100);
    }
    void Choose(int16_t id, int32_t value) {
        CForm* form = dialog->GetForm();
        form->SetLong(form->GetBoxPtr(id), value);
        form->Validate(form->GetBoxPtr(id));
    }
    std::string Choices(int16_t id) {
        const char* list = nullptr;
        auto* box = dynamic_cast<CFieldWithChoices*>(dialog->GetForm()->GetBoxPtr(id));
        const int32_t n = box ? box->GetDropDownData(&list) : 0;
        return n > 0 && list ? std::string(list, strnlen(list, static_cast<size_t>(n))) : "";
    }

    void ChooseModem(const std::string& name) {
        CForm* form = dialog->GetForm();
        CBox* box = form->GetBoxPtr(4494);
        form->SetText(box, name.data(), static_cast<int32_t>(name.size()));
        form->Validate(box);
    }

    FakeLines lines_;
    ITapiProvider* previous_ = nullptr;
    std::string folder_;
    CCommSetup* dialog = nullptr;
};

TEST_F(ConnectionFileTest, AModemLineWithThreeAddressesOffersLinesOneTwoAndThree) {
    // HWHS, MODEM and QVPWINSZ have no field in the dialog: they stay as written.
    Write("Office.zov", "CONNTYPE = 16\rTAPIPORT = \"Modem B\"\rLINE = \"2\"\rPHONE = \"5551234\"\rHWHS = 1\r"
                        "MODEM = \"Hayes\"\rQVPWINSZ 8\r");
    dialog = CCommSetup::EditZOVFile("Office");
    ASSERT_NE(dialog, nullptr);
    CForm* form = dialog->GetForm();
    EXPECT_EQ(Shown(form, 1703), "Modem B");
    EXPECT_EQ(Shown(form, 1710), "2A");
    EXPECT_EQ(Choices(1703), "Modem A=0;Modem B=1");
    EXPECT_TRUE(Visible(1709));
    EXPECT_EQ(Choices(1709), "1=0;2=1;3=2");
    EXPECT_EQ(Shown(form, 1709), "2");
    EXPECT_EQ(dialog->AddressCount(), 3u);

    // A line of one address has no choice of address.
    Choose(1703, 0);
    EXPECT_FALSE(Visible(1709));
    EXPECT_EQ(Shown(form, 1710), "1A2B");
    Choose(1703, 1);
    EXPECT_TRUE(Visible(1709));
    Choose(1709, 2);

    const std::string saved = PressOKAndRead("Office.zov");
    EXPECT_EQ(KW(saved, "LINE"), "3") << saved;
    EXPECT_EQ(KW(saved, "TAPIPORT"), "Modem B");
    EXPECT_EQ(KW(saved, "TAPIID"), "2A");
    EXPECT_EQ(KW(saved, "PHONE"), "5551234");
    EXPECT_EQ(KW(saved, "CONNTYPE"), "16");
    EXPECT_NE(saved.find("HWHS = 1\r"), std::string::npos) << saved;
    EXPECT_NE(saved.find("MODEM = \"Hayes\"\r"), std::string::npos) << saved;
    EXPECT_NE(saved.find("QVPWINSZ 8\r"), std::string::npos) << saved;
}

TEST_F(ConnectionFileTest, TheConnectionTypeShowsItsOwnFields) {
    Write("Net.ZOV", "CONNTYPE = 8\rSERVER = \"qv.example.org\"\rTCPREMPORT = 2001\r");
    dialog = CCommSetup::EditZOVFile("Net");
    ASSERT_NE(dialog, nullptr);
    CForm* form = dialog->GetForm();
    EXPECT_EQ(Shown(form, 1201), "TCP/IP");
    // SERVER is also a keyword of the TCP table that no field shows: it
    // lands in no box, the first one (a label) least of all.
    EXPECT_EQ(Shown(form, 11201), "Connection type:");
    struct {
        int type;
        std::vector<int16_t> shown, hidden;
    } cases[] = {
        {8, {1101, 1503}, {1703, 1709, 1121, 1707}},
        {16, {1703, 1710, 1131}, {1101, 1503, 1121}},
        {4, {1121, 1123, 1131}, {1703, 1709, 1101}},
        {18, {1707, 1131}, {1703, 1709, 1101}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Choose(1201, c.type);
        for (int16_t id : c.shown) {
            EXPECT_TRUE(Visible(id)) << id;
            EXPECT_TRUE(Visible(static_cast<int16_t>(id + 10000))) << id;  // its label
        }
        for (int16_t id : c.hidden) EXPECT_FALSE(Visible(id)) << id;
    }
    // Back on TCP/IP, the file keeps its server and port.
    Choose(1201, 8);
    EXPECT_EQ(Shown(form, 1101), "qv.example.org");
    const std::string saved = PressOKAndRead("Net.ZOV");
    EXPECT_EQ(KW(saved, "SERVER"), "qv.example.org") << saved;
    EXPECT_EQ(KW(saved, "TCPREMPORT"), "2001");
    EXPECT_EQ(KW(saved, "CONNTYPE"), "8");
}

// The remote port is a number from 0 to 65535: shown and written unsigned,
// a line the dialog did not change stays as written, and a port out of range
// is refused with a message while the dialog stays open and the file whole.
TEST_F(ConnectionFileTest, TheRemotePortIsShownAndWrittenFrom0To65535) {
    struct {
        const char* written;  // the file's TCPREMPORT line
        const char* shown;
        const char* typed;    // null: left as shown
        const char* saved;    // the line after OK; null: refused
    } cases[] = {
        {"TCPREMPORT = 40000", "40000", nullptr, "TCPREMPORT = 40000"},
        {"TCPREMPORT = 2001", "2001", "65535", "TCPREMPORT = 65535"},
        {"TCPREMPORT = 2001", "2001", "32768", "TCPREMPORT = 32768"},
        {"TCPREMPORT = 2001", "2001", "0", "TCPREMPORT = 0"},
        // As an earlier version wrote 40000: written again as the number it is.
        {"TCPREMPORT = -25536", "40000", nullptr, "TCPREMPORT = 40000"},
        {"TCPREMPORT = 2001", "2001", "65536", nullptr},
        // Out of range in the file: shown as written, and refused until mended.
        {"TCPREMPORT = 70000", "70000", nullptr, nullptr},
        {"TCPREMPORT = 2001", "2001", "-5", nullptr},
        {"TCPREMPORT = 2001", "2001", "99999999999", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.written) + " / " + (c.typed ? c.typed : "unchanged"));
        const std::string text = std::string("CONNTYPE = 8\rSERVER = \"qv.example.org\"\r") + c.written + "\r";
        Write("Port.ZOV", text);
        dialog = CCommSetup::EditZOVFile("Port");
        ASSERT_NE(dialog, nullptr);
        CForm* form = dialog->GetForm();
        EXPECT_EQ(Shown(form, 1503), c.shown);
        if (c.typed) form->SetText(form->GetBoxPtr(1503), c.typed, static_cast<int32_t>(std::strlen(c.typed)));
        form->SetDirtyFlag(1);
        QvClearRecordedMessageBoxes();
        dialog->DoCommand(5);  // the dialog's OK button
        Drain();
        const std::vector<QvRecordedBox> boxes = QvRecordedMessageBoxes();
        if (c.saved) {
            EXPECT_TRUE(boxes.empty());
            const std::string saved = Read("Port.ZOV");
            EXPECT_NE(saved.find(std::string(c.saved) + "\r"), std::string::npos) << saved;
            EXPECT_EQ(KW(saved, "SERVER"), "qv.example.org");
            dialog = nullptr;  // closed
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "The remote port must be a number from 0 to 65535.");
        EXPECT_EQ(Read("Port.ZOV"), text) << "nothing is written";
        // Still open: a port in range is saved.
        form->SetText(form->GetBoxPtr(1503), "2999", 4);
        EXPECT_EQ(KW(PressOKAndRead("Port.ZOV"), "TCPREMPORT"), "2999");
    }
}

TEST_F(ConnectionFileTest, AFileWithoutATypeOpensOnTheModemLinesAndAMissingFileIsReported) {
    Write("Bare.zov", "PHONE = \"5550000\"\r");
    dialog = CCommSetup::EditZOVFile("Bare");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Shown(dialog->GetForm(), 1201), "Windows Modem");
    EXPECT_TRUE(Visible(1703));
    EXPECT_EQ(Shown(dialog->GetForm(), 1703), "Modem A");
    EXPECT_FALSE(Visible(1709));
    EXPECT_EQ(CCommSetup::EditZOVFile("Nowhere"), nullptr);
}

TEST_F(ConnectionFileTest, ChoosingAModemTakesItsSpeedsByTheHandshakeAndShowsItsComments) {
    struct {
        const char* handshake;  // the file's HWHS line
        const char* modem;
        const char* speed, *autoSpeed, *name, *comments;
    } cases[] = {
        {"HWHS = 1\r", "Hayes.MDM", "57600", "0", "Hayes Optima", "Dials fast"},
        {"HWHS = 0\r", "Hayes.MDM", "9600", "1", "Hayes Optima", "Dials fast"},
        {"", "plain.mdm", "2400", "1", "Plain", ""},
        {"HWHS = 1\r", "plain.MDM", "19200", "1", "Plain", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.handshake) + c.modem);
        Write("Dial.zov", std::string("CONNTYPE = 4\rPORT = 1\rCONFIG = 300\rSCRIPT = \"Hayes.MDM\"\r") + c.handshake);
        dialog = CCommSetup::EditZOVFile("Dial");
        ASSERT_NE(dialog, nullptr);
        CForm* form = dialog->GetForm();
        // Opening shows the chosen modem's comments and keeps the file's speed.
        EXPECT_EQ(Choices(4494), "Hayes.MDM;plain.mdm") << "notes.txt is no modem";
        EXPECT_EQ(Shown(form, 1161), "Dials fast");
        EXPECT_EQ(Shown(form, 1123), "300");
        EXPECT_EQ(Shown(form, 1159), "");
        for (int16_t id : {4494, 1135, 1159, 1161}) EXPECT_TRUE(Visible(id)) << id;

        ChooseModem(c.modem);
        EXPECT_EQ(Shown(form, 1123), c.speed);
        EXPECT_EQ(Shown(form, 1135), c.autoSpeed);
        EXPECT_EQ(Shown(form, 1159), c.name);
        EXPECT_EQ(Shown(form, 1161), c.comments);

        const std::string saved = PressOKAndRead("Dial.zov");
        EXPECT_EQ(KW(saved, "SCRIPT"), c.modem) << saved;
        EXPECT_EQ(KW(saved, "CONFIG"), c.speed) << saved;
        EXPECT_EQ(KW(saved, "AUTOSPEED"), c.autoSpeed) << saved;
        EXPECT_NE(saved.find(c.handshake), std::string::npos) << "the handshake stays as written";
    }
}

TEST_F(ConnectionFileTest, ASerialModemConnectionWithoutAModemStaysOpenOnOK) {
    struct {
        const char* text;
        int16_t typedField;  // a field the type shows, typed into before OK
        const char* keyword;
        bool refused;
    } cases[] = {
        {"CONNTYPE = 4\rPORT = 1\r", 1131, "PHONE", true},                          // no modem named
        {"CONNTYPE = 4\rPORT = 1\rSCRIPT = \"Gone.MDM\"\r", 1131, "PHONE", true},   // no such description
        {"CONNTYPE = 4\rPORT = 1\rSCRIPT = \"plain.MDM\"\r", 1131, "PHONE", false},
        {"CONNTYPE = 8\rSERVER = \"qv.example.org\"\r", 1101, "SERVER", false},      // no modem needed
    };
    const std::string typed = "5551234";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Write("Dial.zov", c.text);
        dialog = CCommSetup::EditZOVFile("Dial");
        ASSERT_NE(dialog, nullptr);
        CForm* form = dialog->GetForm();
        form->SetText(form->GetBoxPtr(c.typedField), typed.data(), static_cast<int32_t>(typed.size()));
        form->SetDirtyFlag(1);
        GlobErrCode = 0;
        GlobErrReported = 0;
        dialog->DoCommand(5);  // the dialog's OK button
        EXPECT_EQ(GlobErrCode, c.refused ? 4056 : 0);
        GlobErrCode = 0;
        GlobErrReported = 0;  // not shown by a later idle pass
        Drain();
        const std::string after = Read("Dial.zov");
        if (!c.refused) {
            EXPECT_EQ(KW(after, c.keyword), typed) << after;
            dialog = nullptr;  // closed
            continue;
        }
        EXPECT_EQ(after, c.text) << "nothing is written";
        // The dialog is still open: a modem can be chosen and the file saved.
        ChooseModem("plain.MDM");
        const std::string saved = PressOKAndRead("Dial.zov");
        EXPECT_EQ(KW(saved, "SCRIPT"), "plain.MDM") << saved;
        EXPECT_EQ(KW(saved, "PHONE"), typed);
    }
}

TEST_F(ConnectionFileTest, TheModemLineSettingsOpenOnTheChosenLine) {
    Write("Office.zov", "CONNTYPE = 16\rTAPIPORT = \"Modem B\"\r");
    dialog = CCommSetup::EditZOVFile("Office");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Visible(2233));
    EXPECT_TRUE(Visible(2234));
    dialog->DoCommand(491);
    dialog->DoCommand(492);
    Choose(1703, 0);
    dialog->DoCommand(491);
    using Opened = std::vector<std::pair<long, uint32_t>>;
    EXPECT_EQ(lines_.opened, (Opened{{491, 1}, {492, 1}, {491, 0}}));
    // Another connection type has no modem line: nothing opens.
    Choose(1201, 8);
    EXPECT_FALSE(Visible(2233));
    dialog->DoCommand(491);
    EXPECT_EQ(lines_.opened.size(), 3u);
}

}  // namespace
