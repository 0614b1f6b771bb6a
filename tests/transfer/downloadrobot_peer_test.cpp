// The download robot against the test peer: a server tree with a folder that
// links back to its ancestor, a partial local copy to resume, a complete local
// copy to keep, documents kept as text or converted to RTF, names that try to
// leave the chosen folder, a planted link and a partially uploaded row. The
// local result must match the manifest, and nothing may land outside the
// chosen folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include <sys/stat.h>

#include "client/mlitem.h"
#include "foundation/tqstrings.h"
#include "platform/paths.h"
#include "tests/foundation/program_chain.h"
#include "tests/support/test_home.h"
#include "tests/transfer/xfr_test_support.h"
#include "tqfile/cfile.h"
#include "transfer/downloadrobot.h"
#include "transfer/macfileinfo.h"
#include "transfer/xfrnames.h"

namespace {

namespace fs = std::filesystem;
using namespace xfrtest;

std::string Pattern(size_t n) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i % 251);
    return out;
}

// Every entry below `dir`, relative, links not followed; the files beside
// each file that keep its type and creator ("._" and its name) are left out.
std::vector<std::string> Everything(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().filename().string().rfind("._", 0) != 0) out.push_back(e.path().string().substr(dir.size() + 1));
    std::sort(out.begin(), out.end());
    return out;
}

class DownloadRobot : public PeerTransferTest {
protected:
    void SetUp() override {
        PeerTransferTest::SetUp();
        base = qvtest::Home() + "/robot-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(base);
        root = base + "/root";
        outside = base + "/outside";
        fs::create_directories(root);
        fs::create_directories(outside);
        std::ofstream(outside + "/keep") << "keep";
    }
    void TearDown() override {
        delete robot;
        robot = nullptr;
        PeerTransferTest::TearDown();
    }
    // The row of the tree's top folder on the desktop as opened.
    tMLItem TopRow(const std::string& name, int16_t row) {
        tMLItem item;
        item.fContainerID = static_cast<int16_t>(PeerNumber(Peer(), "desktop obj="));
        item.fIndex = row;
        item.fEntry.objType = 2;
        unsigned char p[256];
        CtoPstrncpy(p, name.c_str(), 255);
        item.SetObjName(p);
        // The message id the peer gives the tree's first node.
        const uint8_t id[8] = {0, 0, 0, 7, 0, 1, 0, 0};
        item.SetMLBytes(39, id, 8);
        return item;
    }
    // Runs a robot with `options` over the desktop row 0 until it finishes.
    void Run(int32_t options) {
        robot = new CDownloadManager(conn, options);
        ASSERT_EQ(robot->SetRootFolder(root), 0);
        ASSERT_EQ(robot->Start({TopRow("Tree", 0)}), 0);
        ASSERT_TRUE(Drive([&] { return robot->IsFinished(); })) << Peer() << robot->GetLog();
    }

    ProgramResourceChain chain_;
    std::string base, root, outside;
    CDownloadManager* robot = nullptr;
};

constexpr int32_t kFolderCommandOptions = 459;  // count first, merge, documents as text or RTF, by request 22

TEST_F(DownloadRobot, AHostileTreeLandsInsideTheChosenFolderAsTheManifestSays) {
    const std::string hostileFolder = "%2E%2E";          // ".."
    const std::string hostileFile = "..%2F..%2Fevil";    // "../../evil"
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) +
                                  "tree path=Tree kind=folder date=100\n"
                                  "tree path=Tree/a.bin kind=file size=5000 seed=3 date=101\n"
                                  "tree path=Tree/report.txt kind=doc text=line%0Aone%0D%0Atwo date=102\n"
                                  "tree path=Tree/Minutes kind=doc text=Some%0Dtext date=103\n"
                                  "tree path=Tree/Sub kind=folder date=104\n"
                                  "tree path=Tree/Sub/big.bin kind=file size=40000 seed=0 date=105\n"
                                  "tree path=Tree/Sub/loop kind=link to=Tree date=100\n"
                                  "tree path=Tree/" + hostileFolder + " kind=folder date=106\n"
                                  "tree path=Tree/" + hostileFolder + "/escape.bin kind=file size=10 seed=9 date=107\n"
                                  "tree path=Tree/" + hostileFile + " kind=file size=20 seed=7 date=108\n"
                                  "tree path=Tree/half.bin kind=file size=3000 seed=0 date=109\n"
                                  "tree path=Tree/keep.bin kind=file size=100 seed=0 date=110\n"
                                  "tree path=Tree/stale.bin kind=file size=10 seed=0 partial-upload=1 date=111\n"
                                  "tree path=Tree/Linked kind=folder date=112\n"
                                  "tree path=Tree/Linked/x.bin kind=file size=10 seed=0 date=113\n"));
    // What the disk holds already: a file marked partial whose bytes came
    // from elsewhere (no record names the server's file), a complete one
    // that is not ours to replace, and a link planted where a folder goes.
    fs::create_directories(root + "/Tree");
    const std::string foreign(1000, 'x');
    std::ofstream(root + "/Tree/half.bin", std::ios::binary) << foreign;
    {
        std::string win;
        ASSERT_TRUE(QvPathFromNative(root + "/Tree/half.bin", win));
        CFile* f = CFile::NewDiskFile();
        ASSERT_EQ(f->IByPath(win.c_str()), 0);
        ASSERT_EQ(MarkFileAsPartial(f), 0);
        f->Dispose();
    }
    std::ofstream(root + "/Tree/keep.bin", std::ios::binary) << "mine";
    fs::create_directory_symlink(outside, root + "/Tree/Linked");

    ASSERT_NO_FATAL_FAILURE(Run(kFolderCommandOptions));
    const std::string t = Peer();
    const std::string log = robot->GetLog();

    // The foreign bytes were not taken for the start of the server's file.
    EXPECT_EQ(t.find("tree download path=Tree/half.bin fork=12"), std::string::npos) << t;
    // The loop was seen and not entered; the link was refused with a message.
    EXPECT_EQ(t.find("tree open path=Tree/Sub/loop"), std::string::npos) << t;
    EXPECT_NE(log.find("Detected Folder Loop"), std::string::npos) << log;
    EXPECT_NE(log.find("Could not create directory"), std::string::npos) << log;
    // The partially uploaded row was never asked for.
    EXPECT_EQ(t.find("path=Tree/stale.bin"), std::string::npos) << t;

    auto sha = [&](const std::string& path) {
        std::smatch m;
        const std::regex re("tree send path=" + std::regex_replace(path, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                            " bytes=[0-9]+ sha256=([0-9a-f]+)");
        return std::regex_search(t, m, re) ? m[1].str() : std::string("missing");
    };
    const std::string dotdot = CleanServerName("..");
    const std::string evil = CleanServerName("../../evil");
    std::map<std::string, std::string> want = {
        {"Tree/a.bin", sha("Tree/a.bin")},
        {"Tree/report.txt", Sha256OfBytes("line\r\none\r\ntwo")},
        {"Tree/Sub/big.bin", Sha256OfBytes(Pattern(40000))},
        {"Tree/" + dotdot + "/escape.bin", sha("Tree/../escape.bin")},
        {"Tree/" + evil, sha("Tree/../../evil")},
        {"Tree/half.bin", Sha256OfBytes(foreign)},
        {"Tree/keep.bin", Sha256OfBytes("mine")},
    };
    std::map<std::string, std::string> got;
    std::vector<std::string> others;
    for (const std::string& rel : Everything(root)) {
        const fs::path p = root + "/" + rel;
        if (fs::is_symlink(p) || fs::is_directory(p)) continue;
        if (want.count(rel))
            got[rel] = Sha256OfFile(p.string());
        else
            others.push_back(rel);
    }
    EXPECT_EQ(got, want);
    // Besides the manifest: the server's keep.bin and half.bin under free
    // names, and the document converted to RTF.
    ASSERT_EQ(others.size(), 3u) << ::testing::PrintToString(others);
    const std::string rtf = appe2e::ReadFile(root + "/Tree/Minutes.rtf");
    EXPECT_EQ(rtf.rfind("{\\rtf", 0), 0u) << rtf;
    EXPECT_NE(rtf.find("Some"), std::string::npos);
    EXPECT_NE(rtf.find("text"), std::string::npos);
    std::string renamed, half;
    for (const std::string& o : others) {
        if (o.rfind("Tree/keep", 0) == 0) renamed = o;
        if (o.rfind("Tree/half", 0) == 0) half = o;
    }
    ASSERT_FALSE(renamed.empty()) << ::testing::PrintToString(others);
    ASSERT_FALSE(half.empty()) << ::testing::PrintToString(others);
    EXPECT_EQ(appe2e::ReadFile(root + "/" + renamed), Pattern(100));
    EXPECT_EQ(appe2e::ReadFile(root + "/" + half), Pattern(3000));
    // Nothing outside the chosen folder.
    EXPECT_EQ(Everything(outside), std::vector<std::string>{"keep"});
    std::vector<std::string> all = {"outside", "outside/keep", "root", "root/Tree", "root/Tree/" + dotdot,
                                    "root/Tree/" + dotdot + "/escape.bin", "root/Tree/" + evil, "root/Tree/Linked",
                                    "root/Tree/Minutes.rtf", "root/Tree/Sub", "root/Tree/Sub/big.bin",
                                    "root/Tree/a.bin", "root/Tree/half.bin", "root/" + half, "root/Tree/keep.bin", "root/" + renamed,
                                    "root/Tree/report.txt"};
    std::sort(all.begin(), all.end());
    EXPECT_EQ(Everything(base), all);
    // Totals: the counting walk saw every file it later fetched.
    EXPECT_EQ(robot->GetTotals().filesDone, 8u);
    EXPECT_EQ(robot->GetStatusText(), "Completed");
    EXPECT_TRUE(conn->reported.empty()) << ::testing::PrintToString(conn->reported);
}

// A robot stopped in the middle of a file leaves its bytes in a partial file
// with a record of the server's file; the next robot over the same rows goes
// on where it stopped, and the file arrives whole under its own name, with the
// permissions of a new file of the user. When the server's answer no longer
// matches the record (the file changed since), the rest is not appended: the
// file is asked for again from its first byte.
TEST_F(DownloadRobot, AStoppedRobotsFileIsResumedByTheNextRobotOnlyWhileTheServersFileIsTheSame) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) +
                                  "tree path=Tree kind=folder date=100\n"
                                  "tree path=Tree/big.bin kind=file size=2000000 seed=0 date=101\n"));
    const std::string partial = root + "/Tree/big.bin.qvpart";
    const std::string record = root + "/Tree/.big.bin.qvpart.rec";
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "the server's file changed" : "the same file");
        fs::remove_all(root + "/Tree");
        robot = new CDownloadManager(conn, kFolderCommandOptions);
        ASSERT_EQ(robot->SetRootFolder(root), 0);
        ASSERT_EQ(robot->Start({TopRow("Tree", 0)}), 0);
        std::error_code ec;
        ASSERT_TRUE(Drive([&] { return fs::exists(partial) && fs::file_size(partial, ec) > 0; })) << Peer();
        robot->AbortMFxfer();
        const uintmax_t kept = fs::file_size(partial);
        ASSERT_GT(kept, 0u);
        ASSERT_LT(kept, 2000000u);
        EXPECT_TRUE(fs::exists(record));
        EXPECT_FALSE(fs::exists(root + "/Tree/big.bin"));
        ASSERT_TRUE(Drive([&] { return robot->CountMonitoredObjects() == 0; })) << Peer();
        delete robot;
        robot = nullptr;
        if (changed) {
            std::string text = appe2e::ReadFile(record);
            const size_t at = text.find("modified=");
            ASSERT_NE(at, std::string::npos) << text;
            text.replace(at, text.find('\n', at) - at, "modified=12345");
            std::ofstream(record, std::ios::trunc) << text;
        }
        const size_t before = Peer().size();
        ASSERT_NO_FATAL_FAILURE(Run(kFolderCommandOptions));
        const std::string t = Peer().substr(before);
        EXPECT_NE(t.find("tree download path=Tree/big.bin fork=12 offset=" + std::to_string(kept)),
                  std::string::npos)
            << t;
        EXPECT_EQ(t.find("tree download path=Tree/big.bin fork=12 offset=0") != std::string::npos, changed) << t;
        EXPECT_EQ(Sha256OfFile(root + "/Tree/big.bin"), Sha256OfBytes(Pattern(2000000)));
        EXPECT_FALSE(fs::exists(partial));
        EXPECT_FALSE(fs::exists(record));
        EXPECT_EQ(robot->GetStatusText(), "Completed");
        const mode_t mask = ::umask(022);
        ::umask(mask);
        EXPECT_EQ(static_cast<unsigned>(fs::status(root + "/Tree/big.bin").permissions()) & 0777u, 0666u & ~mask);
        delete robot;
        robot = nullptr;
    }
}

TEST_F(DownloadRobot, RowsThatAreAllPartiallyUploadedEndTheRobotWithTheReason) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) + "tree path=Tree/x.bin kind=file size=10 seed=0\n"));
    robot = new CDownloadManager(conn, kFolderCommandOptions);
    ASSERT_EQ(robot->SetRootFolder(root), 0);
    tMLItem row = TopRow("x.bin", 0);
    row.fEntry.objType = 6;
    row.SetStatus(0x0400);
    EXPECT_EQ(robot->Start({row}), kErrOnlyPartialFiles);
    EXPECT_TRUE(robot->IsFinished());
    EXPECT_FALSE(robot->GetLog().empty());
    EXPECT_EQ(robot->GetStatusText(), "Completed");
    EXPECT_TRUE(Everything(root).empty());
}

}  // namespace
