// The address-book importer against the test peer: a file written by Python's
// csv writer becomes one entry per line with its mapped fields, the whole line
// (long ones in pieces) and its electronic-mail address (in the server's
// character set); a file whose first
// line never ends is refused with a message before anything is created.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "client/clientobject.h"
#include "foundation/charsets.h"
#include "platform/paths.h"
#include "tests/foundation/program_chain.h"
#include "tests/support/test_home.h"
#include "tests/transfer/xfr_test_support.h"
#include "tqfile/cfile.h"
#include "transfer/importer.h"

namespace {

using namespace xfrtest;

std::string Hex(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class Importer : public PeerTransferTest {
protected:
    void TearDown() override {
        delete importer;
        importer = nullptr;
        delete container;
        container = nullptr;
        PeerTransferTest::TearDown();
    }
    // The importer over the opened desktop with `path` read.
    int Open(const std::string& path, std::vector<std::string>* header) {
        const int16_t desktop = static_cast<int16_t>(PeerNumber(Peer(), "desktop obj="));
        container = new CQVObject(conn);
        container->IQVObject(0, desktop, 0, 1252);
        importer = new CImporter(conn, container);
        std::string win;
        EXPECT_TRUE(QvPathFromNative(path, win));
        CFile* file = CFile::NewDiskFile();
        EXPECT_EQ(file->IByPath(win.c_str()), 0);
        EXPECT_EQ(file->Open(fsRead, shareDenyWrite), 0);
        return importer->ReadHeader(&file, header);
    }

    ProgramResourceChain chain_;
    CQVObject* container = nullptr;
    CImporter* importer = nullptr;
};

TEST_F(Importer, ACsvWrittenByPythonBecomesEntriesWithTheirFieldsAndAddresses) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead)));
    std::vector<std::string> header;
    ASSERT_EQ(Open(qvtest::SourceDir() + "/tests/transfer/data/addressbook.csv", &header), 0);
    EXPECT_EQ(header, (std::vector<std::string>{"First Name", "Last Name", "Email Address", "Business City", "Notes", ""}));
    ASSERT_EQ(importer->BeginImport(), 0);
    ASSERT_TRUE(Drive([&] { return importer->IsFinished(); })) << Peer() << importer->GetLog();
    auto closed = [&] {
        const std::string t = Peer();
        size_t n = 0;
        for (size_t at = t.find("tree stored"); at != std::string::npos; at = t.find("tree stored", at + 1)) ++n;
        return n;
    };
    ASSERT_TRUE(Drive([&] { return closed() == 3; })) << Peer();
    const std::string t = Peer();

    // The entries, in the file's order, named by first and last name.
    std::vector<std::string> names;
    std::map<std::string, int> ids;
    const std::regex created("tree create kind=entry path=([^\\n]*) obj=([0-9]+)");
    for (auto it = std::sregex_iterator(t.begin(), t.end(), created); it != std::sregex_iterator(); ++it) {
        names.push_back((*it)[1]);
        ids[(*it)[1]] = std::stoi((*it)[2]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Ann Lee", "Bob Smith, Jr.", "Cleo Ng"}));

    struct Field {
        const char* entry;
        int field;
        std::string text;
    } fields[] = {
        {"Ann Lee", 1006, "Ann"},
        {"Ann Lee", 1014, "Lee"},
        {"Ann Lee", 1017, "Oslo"},
        {"Ann Lee", 1005, "Ann,Lee,ann@example.org,Oslo,plain"},
        {"Bob Smith, Jr.", 1014, "Smith, Jr."},
        {"Bob Smith, Jr.", 1005, "Bob,\"Smith, Jr.\",bob,Bergen,\"He said \"\"hi\"\"\""},
        {"Cleo Ng", 1017, "Troms\xf8"},
        // Longer than one request carries: it follows in pieces, whole.
        {"Cleo Ng", 1005, "Cleo,Ng,cleo@example.org,Troms\xf8," + std::string(400, 'x')},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(std::string(f.entry) + " field " + std::to_string(f.field));
        const std::string line = "tree entry path=" + std::string(f.entry) + " field=" + std::to_string(f.field) +
                                 " text=" + Hex(f.text) + "\n";
        EXPECT_NE(t.find(line), std::string::npos) << t;
    }
    // No column is mapped to the notes: nothing else was sent.
    EXPECT_EQ(t.find(" field=0 "), std::string::npos);
    // The addresses, an at sign added where there was none.
    struct Address {
        const char* entry;
        const char* address;
    } addresses[] = {{"Ann Lee", "ann@example.org"}, {"Bob Smith, Jr.", "bob@"}, {"Cleo Ng", "cleo@example.org"}};
    for (const Address& a : addresses)
        EXPECT_NE(t.find("lookup obj=" + std::to_string(ids[a.entry]) + " kind=4 pos=0 mode=15 name=\"" + a.address + "\""),
                  std::string::npos)
            << a.entry << "\n" << t;
    EXPECT_EQ(importer->GetTotals().filesDone, 3u);
    EXPECT_EQ(importer->GetStatusText(), "Completed");
}

TEST_F(Importer, TheAddressGoesOutInTheCharacterSetTheServerNamedAtLogin) {
    // The file is in the desktop's character set (1252); the server said 10000
    // at login, where e-diaeresis is 0x91 and o-slash 0xbf.
    ASSERT_EQ(TQInitTranslators(), 0);
    struct Restore {
        uint16_t charset;
        ~Restore() {
            SetSystemCharset(charset);
            TQDestroyTranslators();
        }
    } restore{SetSystemCharset(kCharsetWinLatin1)};
    ASSERT_NO_FATAL_FAILURE(LogIn("server version=5910 charset=10000\nuser name=demo password=demo\n"));
    const std::string path = qvtest::Home() + "/accents.csv";
    std::ofstream(path, std::ios::binary) << "First Name,Last Name,Email Address\r\nZo\xeb,Ng,zo\xeb@tromso\xf8.no\r\n";
    std::vector<std::string> header;
    ASSERT_EQ(Open(path, &header), 0);
    ASSERT_EQ(importer->BeginImport(), 0);
    ASSERT_TRUE(Drive([&] { return Peer().find("lookup obj=") != std::string::npos; })) << Peer() << importer->GetLog();
    const std::string t = Peer();
    EXPECT_NE(t.find(" mode=15 name=\"zo\x91@tromso\xbf.no\""), std::string::npos) << t;
}

TEST_F(Importer, AFileOfOneEndlessLineIsRefusedWithAMessage) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead)));
    const std::string path = qvtest::Home() + "/endless.csv";
    std::ofstream(path, std::ios::binary) << std::string(10 * 1024 * 1024, 'a');
    std::vector<std::string> header;
    EXPECT_NE(Open(path, &header), 0);
    EXPECT_TRUE(header.empty());
    EXPECT_FALSE(importer->GetLog().empty());
    EXPECT_NE(importer->BeginImport(), 0);
    EXPECT_EQ(Peer().find("tree create"), std::string::npos);
}

}  // namespace
