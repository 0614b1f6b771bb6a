// Documents against the test peer: a document's text downloaded into a text
// file with CR LF line ends (whether its last piece or the end of its data
// ends it), and a text file uploaded as a new document whose text reaches the
// server with CR line ends, in pieces at increasing offsets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "client/clientobject.h"
#include "foundation/tqstrings.h"
#include "platform/paths.h"
#include "tests/foundation/program_chain.h"
#include "tests/support/test_home.h"
#include "tests/transfer/xfr_test_support.h"
#include "tqfile/cfile.h"
#include "transfer/docxfr.h"
#include "transfer/xfrnames.h"

namespace {

using namespace xfrtest;

std::string Escaped(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c > ' ' && c < 127 && c != '%' && c != '"' && c != '#') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

class Documents : public PeerTransferTest {
protected:
    void SetUp() override {
        PeerTransferTest::SetUp();
        folder = EmptyDownloadFolder();
        ASSERT_FALSE(folder.empty());
    }
    // The suffixes of file types come from the program's string lists.
    ProgramResourceChain chain_;
    std::string folder;
};

TEST_F(Documents, ADownloadedDocumentHasLocalLineEndsAndNothingCut) {
    // The second document's piece of 1,000 line feeds doubles in conversion;
    // the third ends only by the end of its data.
    const std::string text1 = "first line\nsecond line\n\nlast";
    const std::string text2 = std::string(1000, '\n') + "x";
    const std::string text3 = "no last bit\n";
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) + "document name=Minutes text=" + Escaped(text1) +
                                  " chunk=7\n" + "document name=Blank text=" + Escaped(text2) +
                                  " chunk=1000\n" + "document name=report.htm text=" + Escaped(text3) +
                                  " end=24\n"));
    struct Case {
        int row;
        const char* name;
        const char* leaf;
        std::string want;
    } cases[] = {
        {0, "Minutes", "Minutes.txt", "first line\r\nsecond line\r\n\r\nlast"},
        {1, "Blank", "Blank.txt", [] {
             std::string s;
             for (int i = 0; i < 1000; ++i) s += "\r\n";
             return s + "x";
         }()},
        {2, "report.htm", "report.htm", "no last bit\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* xfr = new CDocumentFileXfr(conn);
        ASSERT_EQ(xfr->DownloadAsFile(100, static_cast<int16_t>(c.row), PName(c.name), 0), 0);
        ASSERT_TRUE(DriveTransfers()) << Peer();
        const std::string path = folder + "/" + c.leaf;
        EXPECT_EQ(appe2e::ReadFile(path), c.want) << ::testing::PrintToString(conn->reported);
    }
    // Each document was closed on the server once its text was in. The last
    // close may still be on its way to the peer when the file is complete.
    auto unclosed = [&](const std::string& t, int* opened) {
        std::smatch m;
        std::string rest = t;
        int missing = 0;
        *opened = 0;
        for (std::regex re("document open obj=([0-9]+)"); std::regex_search(rest, m, re); rest = m.suffix()) {
            missing += t.find("close obj=" + m[1].str()) == std::string::npos;
            ++*opened;
        }
        return missing;
    };
    int opened = 0;
    Drive([&] { return unclosed(Peer(), &opened) == 0; });
    const std::string t = Peer();
    EXPECT_EQ(unclosed(t, &opened), 0) << t;
    EXPECT_EQ(opened, 3) << t;
    EXPECT_TRUE(conn->reported.empty());
}

TEST_F(Documents, TextPastTheAnnouncedLengthIsRefusedAndNothingStays) {
    // The server announces 10 bytes and sends 4,000.
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) + "document name=Flood text=" +
                                  Escaped(std::string(4000, 'f')) + " chunk=500 announce=10\n"));
    auto* xfr = new CDocumentFileXfr(conn);
    ASSERT_EQ(xfr->DownloadAsFile(100, 0, PName("Flood"), 0), 0);
    ASSERT_TRUE(DriveTransfers()) << Peer();
    EXPECT_EQ(conn->reported, std::vector<int32_t>{kErrTransferFailed});
    // An aborted document leaves no file.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        ADD_FAILURE() << entry.path() << " " << entry.file_size();
}

// A document saved over a file the user chose replaces it only once the whole
// text is in: a download that fails leaves the user's file as it was and
// nothing beside it.
TEST_F(Documents, ADocumentSavedOverTheUsersFileReplacesItOnlyWhenComplete) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) + "document name=Flood text=" +
                                  Escaped(std::string(4000, 'f')) + " chunk=500 announce=10\n" +
                                  "document name=Notes text=" + Escaped("new text") + "\n"));
    const struct Case {
        const char* name;
        int row;
        std::string want;  // the file's contents afterwards
        bool reported;
    } cases[] = {
        {"a download that fails", 0, "the user's own notes", true},
        {"a download that completes", 1, "new text", false},
    };
    const std::string path = folder + "/mine.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn->reported.clear();
        std::ofstream(path, std::ios::trunc) << "the user's own notes";
        std::string win;
        ASSERT_TRUE(QvPathFromNative(path, win));
        CFile* file = CFile::NewDiskFile();
        ASSERT_EQ(file->IByPath(win.c_str()), 0);
        auto* xfr = new CDocumentFileXfr(conn);
        ASSERT_EQ(xfr->DownloadAsFile(100, static_cast<int16_t>(c.row), PName("mine.txt"), &file), 0);
        ASSERT_TRUE(DriveTransfers()) << Peer();
        EXPECT_EQ(appe2e::ReadFile(path), c.want);
        EXPECT_EQ(!conn->reported.empty(), c.reported) << ::testing::PrintToString(conn->reported);
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().rfind("._", 0) != 0) left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"mine.txt"});
    }
}

TEST_F(Documents, AnUploadedTextFileBecomesADocumentWithCRLineEnds) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) + "row type=2 name=Folder\n"));
    // Long enough for several idle passes of 8 pieces of 232 bytes.
    std::string text;
    for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
    const std::string path = qvtest::Home() + "/notes.txt";
    std::ofstream(path, std::ios::binary) << text;
    std::string win;
    ASSERT_TRUE(QvPathFromNative(path, win));
    CFile* file = CFile::NewDiskFile();
    ASSERT_EQ(file->IByPath(win.c_str()), 0);
    auto* target = new CQVObject(conn);
    target->IQVObject(2, 100, 0, 1252);
    auto* up = new CDocumentFileXfr(conn, 100);
    EXPECT_EQ(target->GetUploads(), 2);
    ASSERT_EQ(up->UploadAsDocument(&file, 100, 0), 0);
    EXPECT_EQ(file, nullptr);
    ASSERT_TRUE(Drive([&] { return Peer().find("closed flag=") != std::string::npos; })) << Peer();
    ASSERT_TRUE(DriveTransfers()) << Peer();
    const std::string t = Peer();
    EXPECT_NE(t.find("document create name=notes.txt container=100"), std::string::npos) << t;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(t, m, std::regex("closed flag=0 bytes=([0-9]+) hex=([0-9a-f]*)"))) << t;
    std::string want;
    for (char c : text)
        if (c != '\n') want += c;
    EXPECT_EQ(FromHex(m[2].str()), want);
    EXPECT_EQ(std::stoul(m[1].str()), want.size());
    EXPECT_EQ(target->GetUploads(), 0);
    EXPECT_TRUE(conn->reported.empty());
    delete target;
}

// The peer's transcript as the tests read it while the peer writes it: a
// line the peer has begun and not ended (a document's text in hex runs to
// kilobytes, and the peer may be stopped half-way through writing it) is not
// read, so that a test never takes part of a line for all of it.
TEST(PeerTranscript, ALineNotYetEndedIsNotRead) {
    const std::string path = qvtest::Home() + "/transcript-part.txt";
    const std::string hex(4000, 'a');
    struct Case {
        const char* name;
        std::string written, read;
    } cases[] = {
        {"nothing yet", "", ""},
        {"half of the first line", "document obj=3 clo", ""},
        {"whole lines", "one\ntwo\n", "one\ntwo\n"},
        {"a long line half written", "one\ndocument obj=3 closed flag=0 bytes=4000 hex=" + hex.substr(0, 2000),
         "one\n"},
        {"the long line ended", "one\ndocument obj=3 closed flag=0 bytes=4000 hex=" + hex + "\n",
         "one\ndocument obj=3 closed flag=0 bytes=4000 hex=" + hex + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.written;
        EXPECT_EQ(appe2e::ReadWholeLines(path), c.read);
    }
}

// A document upload whose link turns pieces away: every third piece offered
// is refused (nothing sent), as when the link's window stays full.
class RefusedPieces : public CDocumentFileXfr {
public:
    using CDocumentFileXfr::CDocumentFileXfr;
    int32_t SendBufferToServer(const uint8_t* data, int32_t length, int32_t offset, int fieldID, int32_t index,
                               bool translate) override {
        if (++offers % 3 == 0) {
            ++refused;
            return 0;
        }
        return CDocumentFileXfr::SendBufferToServer(data, length, offset, fieldID, index, translate);
    }
    int offers = 0;
    inline static int refused = 0;
};

TEST_F(Documents, APieceTheLinkTurnsAwayIsSentAgainAndNothingIsLost) {
    // A window of one packet keeps the link full for most of each pass.
    ASSERT_NO_FATAL_FAILURE(
        LogIn("server version=5910 window=1\nuser name=demo password=demo\nrow type=2 name=Folder\n"));
    std::string text;
    for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\n";
    const std::string path = qvtest::Home() + "/busy.txt";
    std::ofstream(path, std::ios::binary) << text;
    std::string win;
    ASSERT_TRUE(QvPathFromNative(path, win));
    CFile* file = CFile::NewDiskFile();
    ASSERT_EQ(file->IByPath(win.c_str()), 0);
    RefusedPieces::refused = 0;
    auto* up = new RefusedPieces(conn);
    ASSERT_EQ(up->UploadAsDocument(&file, 100, 0), 0);
    ASSERT_TRUE(Drive([&] { return Peer().find("closed flag=") != std::string::npos; })) << Peer();
    ASSERT_TRUE(DriveTransfers()) << Peer();
    EXPECT_GT(RefusedPieces::refused, 3);
    const std::string t = Peer();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(t, m, std::regex("closed flag=0 bytes=([0-9]+) hex=([0-9a-f]*)"))) << t;
    std::string want;
    for (char c : text)
        if (c != '\n') want += c;
    EXPECT_EQ(FromHex(m[2].str()), want);
    EXPECT_TRUE(conn->reported.empty());
}

TEST_F(Documents, AFileThatCannotBeOpenedIsReported) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead)));
    std::string win;
    ASSERT_TRUE(QvPathFromNative(qvtest::Home() + "/missing.txt", win));
    CFile* file = CFile::NewDiskFile();
    file->IByPath(win.c_str());
    auto* up = new CDocumentFileXfr(conn);
    EXPECT_EQ(up->UploadAsDocument(&file, 100, 0), kErrCannotOpenFile);
    ASSERT_FALSE(conn->reported.empty());
    EXPECT_EQ(conn->reported.back(), kErrCannotOpenFile);
    up->SafeDisposeMe();
    ASSERT_TRUE(DriveTransfers()) << Peer();
    EXPECT_EQ(Peer().find("document create"), std::string::npos);
}

}  // namespace
