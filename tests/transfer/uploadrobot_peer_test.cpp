// The upload robot against the test peer: a local tree recreated on the
// server in the order "the folder's files, then each subfolder followed by its
// contents", text files becoming documents with CR line ends, every other file
// arriving byte for byte; a robot whose upload of a file stopped part way
// goes on with that file where the server holds it, the rest sent once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "client/clientobject.h"
#include "platform/paths.h"
#include "tests/foundation/program_chain.h"
#include "tests/support/test_home.h"
#include "tests/transfer/xfr_test_support.h"
#include "transfer/filepicker.h"
#include "transfer/uploadrobot.h"

namespace {

namespace fs = std::filesystem;
using namespace xfrtest;

std::string Pattern(size_t n, int step) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * step) % 251);
    return out;
}

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string RobotWin(const std::string& native) {
    std::string win;
    EXPECT_TRUE(QvPathFromNative(native, win)) << native;
    return win;
}

class UploadRobot : public PeerTransferTest {
protected:
    void TearDown() override {
        delete robot;
        robot = nullptr;
        delete container;
        container = nullptr;
        PeerTransferTest::TearDown();
    }
    void Put(const std::string& rel, const std::string& bytes) {
        fs::create_directories(fs::path(base + "/" + rel).parent_path());
        std::ofstream(base + "/" + rel, std::ios::binary) << bytes;
    }

    // A robot of its own uploading the paths into the desktop, driven to its
    // end.
    void UploadPaths(const std::vector<std::string>& paths, const CRobotManager::tUploadPlace& place) {
        if (!container) {
            container = new CQVObject(conn);
            container->IQVObject(0, static_cast<int16_t>(PeerNumber(Peer(), "desktop obj=")), 0, 1252);
        }
        tFileErrors err = -1;
        CFileTreeWalker* picker = new CFilePicker(&err);
        ASSERT_EQ(err, 0);
        for (const std::string& path : paths) ASSERT_EQ(static_cast<CFilePicker*>(picker)->AddPath(RobotWin(path).c_str()), 0);
        ASSERT_EQ(static_cast<CFilePicker*>(picker)->AddPath(""), 0);
        delete robot;
        robot = new CUploadManager(conn, container, 0, place);
        ASSERT_EQ(robot->BeginUploading(&picker), 0);
        ASSERT_TRUE(Drive([&] { return robot->IsFinished(); })) << Peer() << robot->GetLog();
    }

    ProgramResourceChain chain_;
    std::string base;
    CQVObject* container = nullptr;
    CUploadManager* robot = nullptr;
};

TEST_F(UploadRobot, ALocalTreeIsRecreatedFilesFirstWithTextAsDocuments) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead)));
    base = qvtest::Home() + "/upload-source";
    fs::remove_all(base);
    const std::map<std::string, std::string> files = {
        {"Src/a.txt", "one\ntwo\r\nthree\n"},
        {"Src/b.bin", Pattern(3000, 7)},
        {"Src/z.bin", ""},
        {"Src/Sub1/c.bin", Pattern(10, 3)},
        {"Src/Sub1/Deep/d.txt", "deep\r\n"},
        {"Src/Sub1/Deep/e.bin", Pattern(2048, 5)},
        {"Src/Sub2/f.bin", Pattern(2500, 11)},
        {"Src/Sub2/g.TXT", "x\n"},
    };
    for (const auto& [rel, bytes] : files) Put(rel, bytes);
    fs::create_directories(base + "/Src/Empty");

    const int16_t desktop = static_cast<int16_t>(PeerNumber(Peer(), "desktop obj="));
    container = new CQVObject(conn);
    container->IQVObject(0, desktop, 0, 1252);
    tFileErrors err = -1;
    CFileTreeWalker* picker = new CFilePicker(&err);
    ASSERT_EQ(err, 0);
    ASSERT_TRUE(picker->SetWalkerOptions(kWalkFiles | kWalkFolders | kWalkFilesFirst));
    ASSERT_EQ(static_cast<CFilePicker*>(picker)->AddPath(RobotWin(base + "/Src").c_str()), 0);
    ASSERT_EQ(static_cast<CFilePicker*>(picker)->AddPath(""), 0);
    robot = new CUploadManager(conn, container, kUploadTextAsDocuments);
    ASSERT_EQ(robot->BeginUploading(&picker), 0);
    EXPECT_EQ(picker, nullptr);
    ASSERT_TRUE(Drive([&] { return robot->IsFinished(); })) << Peer() << robot->GetLog();
    // The last document is stored when the server closes it.
    auto stored = [&] {
        const std::string text = Peer();
        size_t n = 0;
        for (size_t at = text.find("tree stored"); at != std::string::npos; at = text.find("tree stored", at + 1)) ++n;
        return n;
    };
    ASSERT_TRUE(Drive([&] { return stored() == files.size(); })) << Peer();
    const std::string t = Peer();

    // What was made, in order, and of what kind.
    std::vector<std::string> order;
    std::map<std::string, std::string> kinds;
    const std::regex made("tree (create kind=(folder|doc)|upload) path=(\\S+) obj=");
    for (auto it = std::sregex_iterator(t.begin(), t.end(), made); it != std::sregex_iterator(); ++it) {
        order.push_back((*it)[3]);
        kinds[(*it)[3]] = (*it)[2].matched ? (*it)[2].str() : "file";
    }
    const std::map<std::string, std::string> wantKinds = {
        {"Src", "folder"},         {"Src/Sub1", "folder"},      {"Src/Sub1/Deep", "folder"},
        {"Src/Sub2", "folder"},    {"Src/Empty", "folder"},     {"Src/a.txt", "doc"},
        {"Src/b.bin", "file"},     {"Src/z.bin", "file"},       {"Src/Sub1/c.bin", "file"},
        {"Src/Sub1/Deep/d.txt", "doc"}, {"Src/Sub1/Deep/e.bin", "file"}, {"Src/Sub2/f.bin", "file"},
        {"Src/Sub2/g.TXT", "doc"},
    };
    EXPECT_EQ(kinds, wantKinds);
    ASSERT_EQ(order.size(), wantKinds.size()) << t;
    // Each folder's files come before its first subfolder, and each subfolder
    // is followed at once by everything inside it.
    auto parentOf = [](const std::string& p) {
        const size_t slash = p.rfind('/');
        return slash == std::string::npos ? std::string() : p.substr(0, slash);
    };
    for (size_t i = 0; i < order.size(); ++i) {
        const std::string& p = order[i];
        if (!parentOf(p).empty()) EXPECT_NE(std::find(order.begin(), order.begin() + static_cast<long>(i), parentOf(p)),
                              order.begin() + static_cast<long>(i))
            << p << " before its folder";
        if (kinds[p] != "folder") {
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(kinds[order[j]] == "folder" && parentOf(order[j]) == parentOf(p))
                    << p << " came after the subfolder " << order[j];
        } else {
            size_t end = i + 1;
            while (end < order.size() && order[end].rfind(p + "/", 0) == 0) ++end;
            for (size_t j = end; j < order.size(); ++j) EXPECT_NE(order[j].rfind(p + "/", 0), 0u) << order[j];
        }
    }
    // The contents: documents with CR line ends, files as they are.
    for (const auto& [rel, bytes] : files) {
        std::string want = bytes;
        if (wantKinds.at(rel) == "doc") {
            want.clear();
            for (size_t i = 0; i < bytes.size(); ++i) {
                if (bytes[i] == '\n' && i > 0 && bytes[i - 1] == '\r') continue;
                want += bytes[i] == '\n' ? '\r' : bytes[i];
            }
        }
        std::smatch m;
        ASSERT_TRUE(std::regex_search(t, m, std::regex("tree stored path=" + rel + " bytes=([0-9]+) sha256=([0-9a-f]+)")))
            << rel << "\n" << t;
        EXPECT_EQ(std::stoul(m[1].str()), want.size()) << rel;
        EXPECT_EQ(m[2].str(), Sha256OfBytes(want)) << rel;
    }
    EXPECT_EQ(robot->GetTotals().filesDone, files.size());
    EXPECT_EQ(robot->GetStatusText(), "Completed");
    EXPECT_TRUE(conn->reported.empty()) << ::testing::PrintToString(conn->reported);
}

TEST_F(UploadRobot, AnUploadStoppedPartWayGoesOnWhereTheServerHoldsIt) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) +
                                  "row type=6 name=big.bin status=0x400\n"
                                  "file name=big.bin size=100000 fail-at=40000\n"));
    base = qvtest::Home() + "/upload-resume";
    fs::remove_all(base);
    const std::string big = Pattern(100000, 13), other = Pattern(5000, 7);
    Put("big.bin", big);
    Put("other.bin", other);

    // The server stops taking the file part way. The robot is done once it
    // has handed the file to the link, which may be before the server has
    // read as far as it fails.
    ASSERT_NO_FATAL_FAILURE(UploadPaths({base + "/big.bin"}, {}));
    ASSERT_TRUE(Drive([&] { return Peer().find(" failed at ") != std::string::npos; })) << Peer();
    std::smatch m;
    std::string t = Peer();
    ASSERT_TRUE(std::regex_search(t, m, std::regex("upload obj=([0-9]+) name=big.bin options=0 "))) << t;
    const std::string first = m[1].str();
    ASSERT_TRUE(std::regex_search(t, m, std::regex("upload obj=" + first + " failed at ([0-9]+)"))) << t;
    const size_t held = std::stoul(m[1].str());
    ASSERT_GT(held, 0u);
    ASSERT_LT(held, big.size());
    EXPECT_EQ(t.find(" done bytes="), std::string::npos) << t;

    // Dropped again onto the partial row with another file: the partial
    // file is asked to resume and goes on after the bytes the server holds;
    // the other file is a new upload of its own.
    CRobotManager::tUploadPlace place;
    place.subIndex = 0;
    place.resume = true;
    place.resumeName = "big.bin";
    ASSERT_NO_FATAL_FAILURE(UploadPaths({base + "/big.bin", base + "/other.bin"}, place));
    ASSERT_TRUE(Drive([&] { return Occurrences(Peer(), " done bytes=") == 2; })) << Peer();
    t = Peer();
    ASSERT_TRUE(std::regex_search(t, m, std::regex("upload obj=([0-9]+) name=big.bin options=1 "))) << t;
    const std::string second = m[1].str();
    EXPECT_NE(t.find("upload obj=" + second + " resumes at " + std::to_string(held) + "\n"), std::string::npos) << t;
    ASSERT_TRUE(std::regex_search(
        t, m, std::regex("upload obj=" + second + " done bytes=([0-9]+) sha256=([0-9a-f]+) .* received=([0-9]+)")))
        << t;
    EXPECT_EQ(std::stoul(m[1].str()), big.size());
    EXPECT_EQ(m[2].str(), Sha256OfBytes(big));
    // Only the bytes the server lacked were sent again.
    EXPECT_EQ(std::stoul(m[3].str()), big.size() - held);
    ASSERT_TRUE(std::regex_search(t, m, std::regex("upload obj=([0-9]+) name=other.bin options=0 "))) << t;
    ASSERT_TRUE(std::regex_search(
        t, m, std::regex("upload obj=" + m[1].str() + " done bytes=5000 sha256=([0-9a-f]+) .* received=5000")))
        << t;
    EXPECT_EQ(m[1].str(), Sha256OfBytes(other));
    EXPECT_EQ(robot->GetStatusText(), "Completed");
}

// The robot's upload record follows the server's version: from 1627 on it
// is options, container, index and the file's information, before that the
// information first; and only a server above 1900 is taken at its word when
// it answers that it holds part of the file already.
TEST_F(UploadRobot, ItsUploadRecordAndResumeFollowTheServersVersion) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) + "file name=up.bin size=300000 resume-at=100000\n"));
    base = qvtest::Home() + "/upload-versions";
    fs::remove_all(base);
    Put("up.bin", Pattern(300000, 17));
    struct Case {
        int16_t version;
        bool newerRecord;  // options, container, index, then the file's information
        bool resumes;      // the server's offset is honoured
    } cases[] = {{1626, false, false}, {1627, true, false}, {1900, true, false}, {1901, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const size_t uploads = Occurrences(Peer(), " name=up.bin");
        const size_t done = Occurrences(Peer(), " done bytes=");
        ServerVersionIs(c.version);
        ASSERT_NO_FATAL_FAILURE(UploadPaths({base + "/up.bin"}, {}));
        ASSERT_TRUE(Drive([&] { return Occurrences(Peer(), " done bytes=") == done + 1; })) << Peer();
        const std::string t = Peer();
        EXPECT_EQ(Occurrences(t, " name=up.bin options=0 container="), c.newerRecord ? uploads + 1 : uploads) << t;
        if (c.newerRecord) {
            // The server held the first 100,000 bytes: resumed, it gets the
            // rest; otherwise the whole file again after them.
            std::smatch m;
            ASSERT_TRUE(std::regex_search(t, m, std::regex("upload obj=([0-9]+) name=up.bin options=0 container=[^\n]*\n(?![\\s\\S]*name=up.bin options)"))) << t;
            const std::string bytes = c.resumes ? "300000" : "400000";
            EXPECT_NE(t.find("upload obj=" + m[1].str() + " done bytes=" + bytes + " "), std::string::npos) << t;
        }
    }
}

// An upload the server refuses, or stops taking part way, is a failed item,
// not a done one: the totals count it failed, the log names it, and the
// files after it go on.
TEST_F(UploadRobot, AnUploadTheServerRefusesOrStopsIsAFailedItem) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) +
                                  "file name=no.bin size=10 refuse-upload=1016\n"
                                  "file name=cut.bin size=20000000 fail-at=40000\n"));
    base = qvtest::Home() + "/upload-refused";
    fs::remove_all(base);
    Put("no.bin", Pattern(3000, 3));
    // Large enough that the server's stop comes while the file still goes up.
    Put("cut.bin", Pattern(20000000, 13));
    Put("yes.bin", Pattern(2000, 5));
    Put("after.bin", Pattern(3000, 11));
    ASSERT_NO_FATAL_FAILURE(
        UploadPaths({base + "/no.bin", base + "/yes.bin", base + "/cut.bin", base + "/after.bin"}, {}));
    ASSERT_TRUE(Drive([&] { return Occurrences(Peer(), " done bytes=2000 ") == 1; })) << Peer();
    ASSERT_TRUE(Drive([&] { return robot->GetLog().find(" - cut.bin") != std::string::npos; })) << robot->GetLog();
    // The file after the one the server stopped goes up whole.
    ASSERT_TRUE(Drive([&] { return Occurrences(Peer(), " done bytes=3000 ") == 1; })) << Peer() << robot->GetLog();
    const std::string t = Peer();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(t, m, std::regex("upload obj=[0-9]+ done bytes=3000 sha256=([0-9a-f]+)"))) << t;
    EXPECT_EQ(m[1].str(), Sha256OfBytes(Pattern(3000, 11)));
    EXPECT_EQ(Occurrences(t, " refused error=1016"), 1u) << t;
    EXPECT_EQ(Occurrences(t, " failed at "), 1u) << t;
    EXPECT_EQ(robot->GetTotals().filesFailed, 2u) << robot->GetLog();
    EXPECT_EQ(robot->GetTotals().filesDone, 2u) << robot->GetLog();
    EXPECT_NE(robot->GetLog().find(" - no.bin"), std::string::npos) << robot->GetLog();
    EXPECT_NE(robot->GetLog().find(" - cut.bin"), std::string::npos) << robot->GetLog();
    EXPECT_EQ(robot->GetLog().find(" - yes.bin"), std::string::npos) << robot->GetLog();
}

// A file that fails to read while it goes up (here the process's own memory
// file, whose first bytes cannot be read) ends its upload: the server's upload
// is stopped rather than left waiting, and the log says why.
TEST_F(UploadRobot, AFileThatFailsToReadStopsItsUploadAndTheLogSaysWhy) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead)));
    ASSERT_NO_FATAL_FAILURE(UploadPaths({"/proc/self/mem"}, {}));
    const std::string t = Peer();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(t, m, std::regex("upload obj=([0-9]+) name=mem "))) << t << robot->GetLog();
    const std::string stopped = "stop obj=" + m[1].str() + "\n";
    EXPECT_TRUE(Drive([&] { return Peer().find(stopped) != std::string::npos; })) << Peer();
    EXPECT_NE(robot->GetLog().find("mem: the file could not be read"), std::string::npos) << robot->GetLog();
    EXPECT_EQ(robot->GetTotals().filesFailed, 1u);
}

}  // namespace
