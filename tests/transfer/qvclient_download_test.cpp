// The real program downloads a file row of the desktop that asks to be opened
// at once: the folder window asks for the row's data (request 22), the file's
// information and its data come from the server,
// the file in the private download folder, never opened unless its content
// is of a kind a viewer shows safely. Killed mid-way, it leaves a file that
// carries the partial marker.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <vector>

#include "foundation/sidecar.h"
#include "tests/endtoend/app_process.h"
#include "tests/transfer/xfr_test_support.h"

namespace {

using namespace appe2e;

const char kWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=2 name=Projects\n";

bool IsPartial(const std::string& path) {
    QvSidecarInfo info;
    return QvReadSidecar(path, info) == 0 && info.present && info.type == FourCC('Q', 'V', 'p', 'f');
}

TEST(ProgramDownload, AFileOpenedFromTheDesktopDownloadsIntoThePrivateFolder) {
    WorldPeer peer;
    ClientHome home;
    std::string why;
    ASSERT_TRUE(peer.Start(std::string(kWorld) + "file name=Report.bin size=3000000 auto-open=1\n", &why)) << why;
    ASSERT_TRUE(home.Make(peer.Port()));
    ASSERT_TRUE(home.WriteDoc("test.qv", AutoLoginDoc("demo", "Secret")));
    Client client(home, "client");
    ASSERT_TRUE(client.Start({home.Doc("test.qv")}));
    ASSERT_TRUE(peer.WaitFor("[1] download obj=50 sub=1 fork=0 offset=0")) << peer.Text() << client.ErrText();
    ASSERT_TRUE(peer.WaitFor("[1] download sent 3000000 bytes")) << peer.Text();
    const std::string path = home.Path() + "/tmp/qvctemp/Report.bin";
    ASSERT_TRUE(WaitUntil([&] { return xfrtest::FileSize(path) == 3000000 && !IsPartial(path); })) << home.Log();
    // The server object is closed once the file is complete.
    ASSERT_TRUE(peer.WaitFor("[1] close obj=51")) << peer.Text();
    EXPECT_EQ(xfrtest::Sha256OfFile(path), xfrtest::PeerFileSha(peer.Text(), 51));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0333, 0u);
    struct stat folder {};
    ASSERT_EQ(stat((home.Path() + "/tmp/qvctemp").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    // Content no viewer shows safely is saved, not opened.
    ASSERT_TRUE(WaitUntil([&] { return home.Log().find("Download saved, not opened") != std::string::npos; }))
        << home.Log();
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

TEST(ProgramDownload, AProgramKilledDuringADownloadLeavesAPartialFile) {
    WorldPeer peer;
    ClientHome home;
    std::string why;
    ASSERT_TRUE(peer.Start(std::string(kWorld) + "file name=Big.bin size=5000000 cut-at=2000000 auto-open=1\n", &why))
        << why;
    ASSERT_TRUE(home.Make(peer.Port()));
    ASSERT_TRUE(home.WriteDoc("test.qv", AutoLoginDoc("demo", "Secret")));
    Client client(home, "client");
    ASSERT_TRUE(client.Start({home.Doc("test.qv")}));
    const std::string path = home.Path() + "/tmp/qvctemp/Big.bin.qvpart";
    ASSERT_TRUE(WaitUntil([&] { return xfrtest::FileSize(path) == 2000000; })) << peer.Text() << home.Log();
    client.Signal(SIGKILL);
    client.Wait();
    EXPECT_TRUE(IsPartial(path));
    // Nothing incomplete is under the file's own name.
    struct stat st {};
    EXPECT_NE(stat((home.Path() + "/tmp/qvctemp/Big.bin").c_str(), &st), 0);
    EXPECT_EQ(peer.Stop(), 0);
}

// The files in the download folder under their final names (no partial
// files, records or companions), by their SHA-256.
std::map<std::string, std::string> FinishedFiles(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string leaf = entry.path().filename().string();
        if (leaf[0] == '.' || leaf.find(".qvpart") != std::string::npos) continue;
        out[xfrtest::Sha256OfFile(entry.path().string())] = leaf;
    }
    return out;
}

TEST(ProgramDownload, TwoFilesOfOneNameNeverShareAPartialFile) {
    WorldPeer peer;
    ClientHome home;
    std::string why;
    ASSERT_TRUE(peer.Start(std::string(kWorld) +
                               "file name=report.bin size=100000 seed=1 cut-at=40000 auto-open=1\n"
                               "file name=report.bin size=100000 seed=2 auto-open=1\n",
                           &why))
        << why;
    ASSERT_TRUE(home.Make(peer.Port()));
    ASSERT_TRUE(home.WriteDoc("test.qv", AutoLoginDoc("demo", "Secret")));
    const std::string folder = home.Path() + "/tmp/qvctemp";
    // Both start at the login: the first is cut short, the second arrives
    // whole under the name, and the first's bytes stay apart from it.
    Client client(home, "client");
    ASSERT_TRUE(client.Start({home.Doc("test.qv")}));
    ASSERT_TRUE(peer.WaitFor("[1] download sent 40000 bytes")) << peer.Text() << client.ErrText();
    ASSERT_TRUE(peer.WaitFor("[1] download sent 100000 bytes")) << peer.Text() << client.ErrText();
    ASSERT_TRUE(WaitUntil([&] { return FinishedFiles(folder).size() == 1; })) << home.Log();
    ASSERT_TRUE(WaitUntil([&] { return xfrtest::FileSize(folder + "/report.bin.qvpart") == 40000; })) << home.Log();
    const std::string t = peer.Text();
    std::smatch whole;
    ASSERT_TRUE(std::regex_search(t, whole, std::regex("sub=2 fork=0 offset=0\n\\[1\\] file obj=([0-9]+)"))) << t;
    const std::map<std::string, std::string> finished = FinishedFiles(folder);
    ASSERT_EQ(finished.count(xfrtest::PeerFileSha(t, std::stoi(whole[1].str()))), 1u) << t;
    EXPECT_EQ(finished.begin()->second, "report.bin");
    client.Signal(SIGKILL);
    client.Wait();
    EXPECT_EQ(peer.Stop(), 0);
}

TEST(ProgramDownload, ADownloadCutInOneRunResumesInTheNextFromItsPartialFile) {
    const std::string world = std::string(kWorld) + "file name=Resume.bin size=300000 seed=7 cut-at=120000 auto-open=1\n";
    ClientHome home;
    std::string why;
    std::string folder, partial;
    {
        // The first run gets the file's first bytes, then the program is
        // killed while the rest never comes.
        WorldPeer peer;
        ASSERT_TRUE(peer.Start(world, &why)) << why;
        ASSERT_TRUE(home.Make(peer.Port()));
        ASSERT_TRUE(home.WriteDoc("test.qv", AutoLoginDoc("demo", "Secret")));
        folder = home.Path() + "/tmp/qvctemp";
        partial = folder + "/Resume.bin.qvpart";
        Client client(home, "first");
        ASSERT_TRUE(client.Start({home.Doc("test.qv")}));
        ASSERT_TRUE(peer.WaitFor("[1] download sent 120000 bytes")) << peer.Text() << client.ErrText();
        ASSERT_TRUE(WaitUntil([&] { return xfrtest::FileSize(partial) == 120000; })) << home.Log();
        client.Signal(SIGKILL);
        client.Wait();
        EXPECT_EQ(peer.Stop(), 0);
    }
    // Start-up still empties the scratch folder of everything else: files,
    // a partial file without its record, a record without its partial file.
    const std::vector<std::string> stale = {"left.tmp", "Orphan.bin.qvpart", ".Gone.bin.qvpart.rec"};
    for (const std::string& leaf : stale) std::ofstream(folder + "/" + leaf) << "old";
    // A second run of the program with the same home, against a server that
    // now sends the whole file, asks only for the bytes it lacks.
    WorldPeer peer;
    ASSERT_TRUE(peer.Start(world, &why)) << why;
    ASSERT_TRUE(home.Use(home.Path(), peer.Port()));
    Client client(home, "second");
    ASSERT_TRUE(client.Start({home.Doc("test.qv")}));
    ASSERT_TRUE(peer.WaitFor("[1] download sent 180000 bytes")) << peer.Text() << client.ErrText() << home.Log();
    EXPECT_NE(peer.Text().find("[1] download obj=50 sub=1 fork=12 offset=120000"), std::string::npos) << peer.Text();
    const std::string path = folder + "/Resume.bin";
    ASSERT_TRUE(WaitUntil([&] { return xfrtest::FileSize(path) == 300000 && !IsPartial(path); })) << home.Log();
    const std::string t = peer.Text();
    std::smatch file;
    ASSERT_TRUE(std::regex_search(t, file, std::regex("\\[1\\] file obj=([0-9]+)"))) << t;
    EXPECT_EQ(xfrtest::Sha256OfFile(path), xfrtest::PeerFileSha(t, std::stoi(file[1].str())));
    struct stat st {};
    EXPECT_NE(stat(partial.c_str(), &st), 0);
    for (const std::string& leaf : stale) EXPECT_NE(stat((folder + "/" + leaf).c_str(), &st), 0) << leaf;
    client.Signal(SIGKILL);
    client.Wait();
    EXPECT_EQ(peer.Stop(), 0);
}

TEST(ProgramDownload, ADownloadCutByTheServersEndLeavesNoFileUnderItsName) {
    WorldPeer peer;
    ClientHome home;
    std::string why;
    ASSERT_TRUE(peer.Start(std::string(kWorld) + "file name=Cut.bin size=5000000 cut-at=1000000 auto-open=1\n", &why))
        << why;
    ASSERT_TRUE(home.Make(peer.Port()));
    ASSERT_TRUE(home.WriteDoc("test.qv", AutoLoginDoc("demo", "Secret")));
    Client client(home, "client");
    ASSERT_TRUE(client.Start({home.Doc("test.qv")}));
    const std::string folder = home.Path() + "/tmp/qvctemp";
    const std::string partial = folder + "/Cut.bin.qvpart";
    ASSERT_TRUE(WaitUntil([&] { return xfrtest::FileSize(partial) == 1000000; })) << peer.Text() << home.Log();
    // The server goes.
    peer.Stop();
    // The user is told which file failed and where its bytes are.
    ASSERT_TRUE(WaitUntil([&] {
        return home.Log().find("Cut.bin is incomplete: the bytes received so far are in " + partial) !=
               std::string::npos;
    })) << home.Log();
    struct stat st {};
    EXPECT_NE(stat((folder + "/Cut.bin").c_str(), &st), 0);
    EXPECT_TRUE(IsPartial(partial));
    client.Signal(SIGKILL);
    client.Wait();
}

}  // namespace
