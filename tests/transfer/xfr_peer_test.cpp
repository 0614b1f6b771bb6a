// Transfers against the test peer serving a world: downloads with progress
// and resume, uploads that resume where the server asks, a download into a
// pipe, and the refusals (more data than announced, a failing server).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

#include "client/clientobject.h"
#include "client/settingsfile.h"
#include "foundation/sidecar.h"
#include "foundation/tqstrings.h"
#include "platform/paths.h"
#include "tests/support/scripted_file_dialogs.h"
#include "tests/transfer/xfr_test_support.h"
#include "tqfile/cdiskfile.h"
#include "tqfile/cfile.h"
#include "transfer/filepipe.h"
#include "transfer/filexfr.h"
#include "transfer/parceltransfers.h"
#include "client/transferhooks.h"
#include "client/mlitem.h"
#include "transfer/xfrnames.h"
#include "link/zov.h"

namespace {

using namespace xfrtest;
namespace fs = std::filesystem;

bool IsPartial(const std::string& path) {
    QvSidecarInfo info;
    return QvReadSidecar(path, info) == 0 && info.present && info.type == FourCC('Q', 'V', 'p', 'f') &&
           info.creator == FourCC('V', 'A', 'r', 'u');
}

class Transfers : public PeerTransferTest {
protected:
    void SetUp() override {
        PeerTransferTest::SetUp();
        folder = EmptyDownloadFolder();
        ASSERT_FALSE(folder.empty());
    }
    // Starts a download of desktop row `row` under `name`.
    CFileXfr* Download(int row, const std::string& name, tDownloadOptions options = kDownloadSaveOnly) {
        auto* xfr = new CFileXfr(conn);
        EXPECT_EQ(xfr->DownloadFile(100, static_cast<int16_t>(row), PName(name), xfrNormal, 0, 0, options, -1), 0);
        return xfr;
    }
    // Starts the upload of the file at `path` into container 100 at `index`.
    void Upload(const std::string& path, int16_t index, int32_t target = -1) {
        CFile* file = CFile::NewDiskFile();
        std::string win;
        ASSERT_TRUE(QvPathFromNative(path, win));
        ASSERT_EQ(file->IByPath(win.c_str()), 0);
        auto* up = new CFileXfr(conn, target);
        ASSERT_EQ(up->UploadAFile(xfrNormal, 100, index, file, 0, 0), 0);
    }
    std::string folder;
};

TEST_F(Transfers, ADownloadShowsProgressAndResumesAfterAnInterruption) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) +
                                  "file name=big.bin size=20000000 cut-at=8000000\n"));
    const std::string path = folder + "/big.bin";
    const std::string partial = folder + "/big.bin.qvpart";
    CFileXfr* first = Download(0, "big.bin");
    ASSERT_TRUE(Drive([&] { return first->GetXfr().done == 8000000u; })) << Peer();
    StepClock();  // the program rests: nothing received is held back
    EXPECT_EQ(first->GetProgressTitle().rfind("% big.bin"), first->GetProgressTitle().size() - 9);
    // Interrupted here: the bytes are in the partial file, which carries the
    // partial marker; nothing is under the final name.
    EXPECT_EQ(first->GetLocalPath(), partial);
    EXPECT_TRUE(IsPartial(partial));
    EXPECT_EQ(FileSize(partial), 8000000);
    EXPECT_FALSE(fs::exists(path));
    first->AbortXfr();
    ASSERT_TRUE(DriveTransfers()) << Peer();
    EXPECT_TRUE(IsPartial(partial));
    EXPECT_FALSE(fs::exists(path));
    // The user is told which file failed and where its bytes are.
    EXPECT_NE(gOutput.find("big.bin is incomplete: the bytes received so far are in " + partial), std::string::npos)
        << gOutput;
    EXPECT_EQ(conn->reported, std::vector<int32_t>{kErrTransferFailed});
    conn->reported.clear();
    EXPECT_TRUE(Drive([&] { return Peer().find("close obj=51") != std::string::npos; })) << Peer();

    // Downloading again resumes the data fork where the local file ends.
    Download(0, "big.bin");
    ASSERT_TRUE(DriveTransfers()) << Peer();
    const std::string t = Peer();
    EXPECT_NE(t.find("download obj=100 sub=0 fork=12 offset=8000000"), std::string::npos) << t;
    EXPECT_NE(t.find("download sent 12000000 bytes"), std::string::npos) << t;
    EXPECT_EQ(FileSize(path), 20000000);
    EXPECT_EQ(Sha256OfFile(path), PeerFileSha(t, 52));
    EXPECT_FALSE(IsPartial(path));
    // The partial file and its record are gone with the rename.
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_FALSE(fs::exists(folder + "/.big.bin.qvpart.rec"));
    // The progress line ran with the download, from 0 to 100 %.
    std::vector<int> shown;
    const std::regex line("Download ([0-9]+)% big\\.bin: ([0-9]+) of 20000000 bytes");
    for (std::sregex_iterator it(gOutput.begin(), gOutput.end(), line), end; it != end; ++it)
        shown.push_back(std::stoi((*it)[1].str()));
    ASSERT_GE(shown.size(), 3u) << gOutput;
    EXPECT_EQ(shown.front(), 0);
    EXPECT_EQ(shown.back(), 100);
    EXPECT_NE(gOutput.find("Download 40% big.bin: 8000000 of 20000000 bytes"), std::string::npos) << gOutput;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0333, 0u) << "read-only, never executable";
    EXPECT_TRUE(conn->reported.empty());
}

TEST_F(Transfers, TwoFilesOfOneNameNeverShareAPartialFile) {
    // Two different files named alike; the first is cut short.
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) +
                                  "file name=report.bin size=100000 seed=1 cut-at=40000\n"
                                  "file name=report.bin size=100000 seed=2\n"));
    CFileXfr* first = Download(0, "report.bin");
    ASSERT_TRUE(Drive([&] { return first->GetXfr().done == 40000u; })) << Peer();
    first->AbortXfr();
    ASSERT_TRUE(DriveTransfers()) << Peer();
    // The second starts from its first byte, into a partial file of its own,
    // and arrives whole.
    Download(1, "report.bin");
    ASSERT_TRUE(DriveTransfers()) << Peer();
    EXPECT_NE(Peer().find("download obj=100 sub=1 fork=0 offset=0"), std::string::npos) << Peer();
    EXPECT_EQ(Sha256OfFile(folder + "/report.bin"), PeerFileSha(Peer(), 52));
    // The first resumes from its own partial file and arrives whole under a
    // name of its own.
    Download(0, "report.bin");
    ASSERT_TRUE(DriveTransfers()) << Peer();
    const std::string t = Peer();
    EXPECT_NE(t.find("download obj=100 sub=0 fork=12 offset=40000"), std::string::npos) << t;
    EXPECT_EQ(Sha256OfFile(folder + "/report 2.bin"), PeerFileSha(t, 53));
    EXPECT_NE(PeerFileSha(t, 52), PeerFileSha(t, 53));
    EXPECT_EQ(Sha256OfFile(folder + "/report.bin"), PeerFileSha(t, 52));
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().string().find(".qvpart"), std::string::npos) << entry.path();
}

// A row downloaded again while its first download still runs never takes
// up the first one's partial file: it writes one of its own from the first
// byte, and neither is refused. Once both have stopped, the next download
// resumes one of them and arrives whole.
TEST_F(Transfers, ARowDownloadedAgainWhileItsDownloadRunsTakesAPartialFileOfItsOwn) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) + "file name=twice.bin size=300000 cut-at=100000\n"));
    CFileXfr* first = Download(0, "twice.bin");
    ASSERT_TRUE(Drive([&] { return first->GetXfr().done == 100000u; })) << Peer();
    CFileXfr* second = Download(0, "twice.bin");
    ASSERT_TRUE(Drive([&] { return second->GetXfr().done == 100000u; })) << Peer();
    StepClock();
    EXPECT_EQ(first->GetLocalPath(), folder + "/twice.bin.qvpart");
    EXPECT_EQ(second->GetLocalPath(), folder + "/twice.bin.2.qvpart");
    EXPECT_EQ(FileSize(folder + "/twice.bin.qvpart"), 100000);
    EXPECT_EQ(FileSize(folder + "/twice.bin.2.qvpart"), 100000);
    EXPECT_EQ(appe2e::Count(Peer(), "download obj=100 sub=0 fork=0 offset=0"), 2u) << Peer();
    EXPECT_TRUE(conn->reported.empty()) << ::testing::PrintToString(conn->reported);
    first->AbortXfr();
    second->AbortXfr();
    ASSERT_TRUE(DriveTransfers()) << Peer();
    conn->reported.clear();
    Download(0, "twice.bin");
    ASSERT_TRUE(DriveTransfers()) << Peer();
    const std::string t = Peer();
    EXPECT_NE(t.find("download obj=100 sub=0 fork=12 offset=100000"), std::string::npos) << t;
    EXPECT_EQ(FileSize(folder + "/twice.bin"), 300000);
    EXPECT_TRUE(conn->reported.empty()) << ::testing::PrintToString(conn->reported);
}

// A row downloaded into a file that is there already (Save Attachment over a
// file the user chose to replace, a drop target's file) replaces it once the
// download is complete, and not before: a download cut short leaves it.
TEST_F(Transfers, ADownloadIntoAGivenFileReplacesItOnlyWhenComplete) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) + "file name=cut.bin size=300000 cut-at=100000\n" +
                                  "file name=whole.bin size=5000 seed=4\n"));
    const tTransferHooks saved = TransferHooks();
    RegisterParcelTransfers();
    const std::string path = folder + "/chosen.bin";
    const struct Case {
        const char* name;
        int row;
        bool replaced;
    } cases[] = {{"a download cut short", 0, false}, {"a download that completes", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::trunc) << "the user's own file";
        std::string win;
        ASSERT_TRUE(QvPathFromNative(path, win));
        CFile* file = CFile::NewDiskFile();
        ASSERT_EQ(file->IByPath(win.c_str()), 0);
        tMLItem item;
        item.fContainerID = 100;
        item.fIndex = static_cast<int16_t>(c.row);
        item.fEntry.objType = 6;
        ASSERT_EQ(TransferHooks().downloadIntoFile(conn, item, file), 0);
        if (c.replaced) {
            ASSERT_TRUE(DriveTransfers()) << Peer();
            EXPECT_EQ(FileSize(path), 5000);
        } else {
            ASSERT_TRUE(Drive([&] { return Peer().find("download sent 100000 bytes") != std::string::npos; }))
                << Peer();
            StepClock();
            EXPECT_EQ(appe2e::ReadFile(path), "the user's own file");
            conn->AbortAllTransfers();
            ASSERT_TRUE(DriveTransfers()) << Peer();
            EXPECT_EQ(appe2e::ReadFile(path), "the user's own file");
        }
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind(".", 0) != 0 && entry.path().filename() != "chosen.bin" &&
                entry.path().string().find(".qvpart") == std::string::npos)
                ADD_FAILURE() << "also there: " << entry.path();
    }
    TransferHooks() = saved;
    conn->reported.clear();
}

TEST_F(Transfers, APartialFileOfOtherContentsIsDownloadedAgainFromTheStart) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) + "file name=data.bin size=300000 cut-at=120000\n"));
    CFileXfr* first = Download(0, "data.bin");
    ASSERT_TRUE(Drive([&] { return first->GetXfr().done == 120000u; })) << Peer();
    first->AbortXfr();
    ASSERT_TRUE(DriveTransfers()) << Peer();
    // The server's file has changed since: its dates differ from the record.
    const std::string record = folder + "/.data.bin.qvpart.rec";
    std::string text = appe2e::ReadFile(record);
    const size_t at = text.find("modified=");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, text.find('\n', at) - at, "modified=12345");
    std::ofstream(record, std::ios::trunc) << text;

    CFileXfr* again = Download(0, "data.bin");
    // Asked to resume, the server's answer shows other contents: the rest is
    // not appended; the file is asked for again from its first byte.
    ASSERT_TRUE(Drive([&] { return Peer().find("sub=0 fork=0 offset=0", Peer().find("fork=12 offset=120000")) !=
                                   std::string::npos; }))
        << Peer();
    ASSERT_TRUE(Drive([&] { return again->GetXfr().done == 120000u && again->GetXfr().resumeOffset == 0; }))
        << Peer();
    StepClock();
    EXPECT_EQ(FileSize(folder + "/data.bin.qvpart"), 120000);
    again->AbortXfr();
    ASSERT_TRUE(DriveTransfers()) << Peer();
}

// A disk download writes runs of packets at once, not a write per packet of
// about a kilobyte; what it holds goes into the file when the loop rests, or
// when the download ends at once (aborted before any rest).
TEST_F(Transfers, ADiskDownloadWritesRunsOfPacketsAndHoldsNothingBackOnceItRestsOrEnds) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) + "file name=held.bin size=3000000 cut-at=1000000\n"));
    const std::string partial = folder + "/held.bin.qvpart";
    for (const bool rest : {true, false}) {
        SCOPED_TRACE(rest ? "the loop rests" : "aborted at once");
        folder = EmptyDownloadFolder();
        const double writes = gTQFileStats.writeCalls;
        CFileXfr* xfr = Download(0, "held.bin");
        // Turned as the program's loop turns while records keep coming: it
        // looks at the link again and again and never rests.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (xfr->GetXfr().done < 1000000u && std::chrono::steady_clock::now() < deadline) {
            CQVConnObject::Idle(3);
            QvPollDescriptors(1);
        }
        ASSERT_EQ(xfr->GetXfr().done, 1000000u) << Peer();
        EXPECT_LT(gTQFileStats.writeCalls - writes, 1000000.0 / 32768) << "a write per packet";
        if (rest) {
            StepClock();
            EXPECT_EQ(FileSize(partial), 1000000);
        }
        xfr->AbortXfr();
        EXPECT_EQ(FileSize(partial), 1000000);
        ASSERT_TRUE(DriveTransfers()) << Peer();
        EXPECT_TRUE(IsPartial(partial));
        EXPECT_EQ(FileSize(partial), 1000000);
    }
}

// A download that keeps coming writes its file a megabyte at a time: 3 MB in
// a few writes, not one for each run of 64 KB, and the file is whole.
TEST_F(Transfers, AFastDownloadWritesItsFileInMegabytes) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) + "file name=mb.bin size=3000000\n"));
    folder = EmptyDownloadFolder();
    const double writes = gTQFileStats.writeCalls;
    CFileXfr* xfr = Download(0, "mb.bin");
    // Turned as the loop turns while records keep coming, never resting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (xfr->GetXfr().done < 3000000u && std::chrono::steady_clock::now() < deadline) {
        CQVConnObject::Idle(3);
        QvPollDescriptors(1);
    }
    ASSERT_EQ(xfr->GetXfr().done, 3000000u) << Peer();
    ASSERT_TRUE(DriveTransfers()) << Peer();
    EXPECT_LE(gTQFileStats.writeCalls - writes, 5.0) << "the file written in pieces smaller than a megabyte";
    const std::string path = folder + "/mb.bin";
    EXPECT_EQ(FileSize(path), 3000000);
    const std::string t = Peer();
    std::smatch sent;
    ASSERT_TRUE(std::regex_search(t, sent, std::regex("file obj=[0-9]+ size=3000000 sha256=([0-9a-f]+)"))) << t;
    EXPECT_EQ(Sha256OfFile(path), sent[1].str());
}

// Cancelled while its request is on the way: the transfer the server answers
// with is stopped at once and nothing goes on running or lands on disk.
TEST_F(Transfers, ADownloadAbortedBeforeTheServersAnswerEndsWhenTheAnswerComes) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) + "file name=v.bin size=200000 cut-at=50000\n"));
    folder = EmptyDownloadFolder();
    CFileXfr* xfr = Download(0, "v.bin");
    xfr->AbortXfr();
    // The server's answer begins a transfer, which is closed at once (the
    // server stops at 50,000 bytes: one left running would never end).
    auto stopped = [&] {
        const std::string t = Peer();
        const size_t at = t.find("file obj=");
        if (at == std::string::npos) return false;
        const std::string obj = t.substr(at + 9, t.find(' ', at + 9) - at - 9);
        return t.find("close obj=" + obj, at) != std::string::npos;
    };
    ASSERT_TRUE(Drive(stopped, 30000)) << Peer();
    ASSERT_TRUE(DriveTransfers(30000)) << Peer();
    EXPECT_FALSE(fs::exists(folder + "/v.bin"));
}

TEST_F(Transfers, OnlyServersFromVersion1700ResumeADownload) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) + "file name=v.bin size=200000 cut-at=50000\n"));
    struct Case {
        int16_t version;
        const char* request;
    } cases[] = {{1700, "sub=0 fork=12 offset=50000"}, {1699, "sub=0 fork=0 offset=0"}};
    int downloads = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        folder = EmptyDownloadFolder();
        ServerVersionIs(c.version);
        CFileXfr* first = Download(0, "v.bin");
        ASSERT_TRUE(Drive([&] { return first->GetXfr().done == 50000u; })) << Peer();
        first->AbortXfr();
        ASSERT_TRUE(DriveTransfers()) << Peer();
        Download(0, "v.bin");
        downloads += 2;
        auto nth = [](const std::string& t, const std::string& what, int n) {
            size_t at = std::string::npos;
            for (int i = 0; i < n; ++i) {
                at = t.find(what, at == std::string::npos ? 0 : at + 1);
                if (at == std::string::npos) break;
            }
            return at;
        };
        ASSERT_TRUE(Drive([&] { return nth(Peer(), "download obj=100", downloads) != std::string::npos; })) << Peer();
        const std::string t = Peer();
        EXPECT_EQ(t.find(c.request, nth(t, "download obj=100", downloads)), nth(t, "download obj=100", downloads) + 17)
            << t;
        // Whatever is still under way (the second download of a server that
        // cannot resume is cut again) stops here.
        conn->AbortAllTransfers();
        ASSERT_TRUE(DriveTransfers()) << Peer();
    }
}

TEST_F(Transfers, AnUploadResumesWhereTheServerAsksAndTheServerHoldsTheFile) {
    // The file to upload is first downloaded whole; the server then holds the
    // first 6,000,000 bytes of it already and asks for the rest.
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) + "file name=up.bin size=20000000 resume-at=6000000\n"));
    Download(0, "up.bin");
    ASSERT_TRUE(DriveTransfers()) << Peer();
    const std::string path = folder + "/up.bin";
    const std::string sha = Sha256OfFile(path);
    ASSERT_EQ(sha, PeerFileSha(Peer(), 51));

    // The folder the upload goes into counts it while it runs.
    auto* target = new CQVObject(conn);
    target->IQVObject(2, 100, 0, 1252);
    ASSERT_NO_FATAL_FAILURE(Upload(path, -1, 100));
    EXPECT_EQ(target->GetUploads(), 1);
    ASSERT_TRUE(DriveTransfers()) << Peer();
    EXPECT_EQ(target->GetUploads(), 0);
    delete target;
    ASSERT_TRUE(Drive([&] { return Peer().find("upload obj=52 done") != std::string::npos; })) << Peer();
    const std::string t = Peer();
    EXPECT_NE(t.find("upload obj=52 name=up.bin options=0 container=100 size=20000000"), std::string::npos) << t;
    EXPECT_NE(t.find("upload obj=52 done bytes=20000000 sha256=" + sha), std::string::npos) << t;
    EXPECT_NE(gOutput.find("UploadAFile xfrNormal: ObjID: 100 Index -1 Options 0"), std::string::npos);
    EXPECT_TRUE(conn->reported.empty());
}

TEST_F(Transfers, TheUploadRecordAndResumeFollowTheServersVersion) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) + "file name=up.bin size=300000 resume-at=100000\n"));
    Download(0, "up.bin");
    ASSERT_TRUE(DriveTransfers()) << Peer();
    const std::string path = folder + "/up.bin";
    const std::string sha = Sha256OfFile(path);
    ASSERT_EQ(sha, PeerFileSha(Peer(), 51));
    struct Case {
        int16_t version;
        bool newerRecord;  // options, container, index, then the file's information
        bool resumes;      // the server's offset is honoured
    } cases[] = {{1626, false, false}, {1627, true, false}, {1900, true, false}, {1901, true, true}};
    int obj = 52;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ServerVersionIs(c.version);
        ASSERT_NO_FATAL_FAILURE(Upload(path, -1));
        ASSERT_TRUE(DriveTransfers()) << Peer();
        const std::string done = "upload obj=" + std::to_string(obj) + " done bytes=";
        ASSERT_TRUE(Drive([&] { return Peer().find(done) != std::string::npos; })) << Peer();
        const std::string t = Peer();
        EXPECT_EQ(t.find("upload obj=" + std::to_string(obj) + " name=up.bin options=0 container=100") !=
                      std::string::npos,
                  c.newerRecord)
            << t;
        if (c.newerRecord) {
            // The server held the first 100,000 bytes: resumed, it gets the
            // rest; otherwise the whole file again after them.
            const std::string bytes = c.resumes ? "300000 sha256=" + sha : "400000 sha256=";
            EXPECT_NE(t.find(done + bytes), std::string::npos) << t;
        }
        ++obj;
    }
}

TEST_F(Transfers, UploadPacketsKeepToTheLinksPacketSizeAndEndWithAnEmptyResourceFork) {
    ASSERT_NO_FATAL_FAILURE(LogIn("server version=5910 packet=256 window=2\nuser name=demo password=demo\n"
                                  "file name=small.txt size=5000 chunk=200\n"));
    Download(0, "small.txt");
    ASSERT_TRUE(DriveTransfers()) << Peer();
    ASSERT_NO_FATAL_FAILURE(Upload(folder + "/small.txt", 0));
    ASSERT_TRUE(DriveTransfers()) << Peer();
    ASSERT_TRUE(Drive([&] { return Peer().find("upload obj=52 done") != std::string::npos; })) << Peer();
    const std::string t = Peer();
    // 5000 bytes in packets of at most the granted size, the last of the data
    // fork flagged, then the empty resource-fork packet.
    const int packet = ZOVPacketSize(conn->GetLCB());
    EXPECT_GT(packet, 8);
    EXPECT_LE(packet, 256);
    EXPECT_EQ(PeerNumber(t, "largest="), packet - 8) << t;
    const long full = 5000 / (packet - 8);
    EXPECT_EQ(PeerNumber(t, "packets="), full + 2) << t;  // the rest, then the empty resource fork
    EXPECT_NE(t.find("done bytes=5000 sha256=" + Sha256OfFile(folder + "/small.txt")), std::string::npos) << t;
}

// One upload pass of the connection sends while the link has room, not the
// 8 packets of one DriveUpload call: a file of 300 packets goes in a pass or
// two, and the server gets it whole.
TEST_F(Transfers, AnUploadPassSendsWhileTheLinkHasRoomNotEightPacketsAtATime) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) + "file name=up.bin size=300000\n"));
    Download(0, "up.bin");
    ASSERT_TRUE(DriveTransfers()) << Peer();
    CFile* file = CFile::NewDiskFile();
    std::string win;
    ASSERT_TRUE(QvPathFromNative(folder + "/up.bin", win));
    ASSERT_EQ(file->IByPath(win.c_str()), 0);
    auto* up = new CFileXfr(conn);
    ASSERT_EQ(up->UploadAFile(xfrNormal, 100, 0, file, 0, 0), 0);
    // The server's answer starts the upload; only the link is looked at
    // meanwhile, so no upload pass has run yet.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (up->GetXfr().state != kXfrTransferring && std::chrono::steady_clock::now() < deadline) {
        conn->PollZOV();
        StepClock();
    }
    ASSERT_EQ(up->GetXfr().state, kXfrTransferring) << Peer();
    ASSERT_EQ(up->GetXfr().done, 0u);
    const uint32_t perPacket = static_cast<uint32_t>(ZOVPacketSize(conn->GetLCB()) - 8);
    conn->DriveUploads();
    EXPECT_GT(up->GetXfr().done, 8 * perPacket) << "one pass sends more than one call's 8 packets";
    ASSERT_TRUE(DriveTransfers()) << Peer();
    ASSERT_TRUE(Drive([&] { return Peer().find("upload obj=52 done") != std::string::npos; })) << Peer();
    EXPECT_NE(Peer().find("done bytes=300000 sha256=" + Sha256OfFile(folder + "/up.bin")), std::string::npos)
        << Peer();
}

// The processes whose parent is `parent`.
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> out;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string line;
        std::getline(in, line);
        const size_t close = line.rfind(')');
        int ppid = 0;
        char state = 0;
        if (close != std::string::npos && std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
            ppid == parent)
            out.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return out;
}

// While the server takes nothing (its session stopped), the socket fills and
// the link keeps what it could not take: the upload's passes then leave the
// program's loop to sleep until the line has room, rather than keeping it
// polling the full line. Once the server reads again the line's room wakes
// the loop, and the file arrives whole.
TEST_F(Transfers, AnUploadWhoseLineIsFullLetsTheLoopSleepAndGoesOnWhenTheServerReads) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) + "file name=big.bin size=24000000\n"));
    Download(0, "big.bin");
    ASSERT_TRUE(DriveTransfers()) << Peer();
    const std::vector<pid_t> sessions = ChildrenOf(peer.Pid());
    ASSERT_EQ(sessions.size(), 1u);
    int raised = 0, rested = 0;
    CQVConnObject::SetPriorityHook([&] { ++raised; });
    CQVConnObject::SetRestHook([&] { ++rested; });
    struct Hooks {
        pid_t session;
        ~Hooks() {
            kill(session, SIGCONT);
            CQVConnObject::SetPriorityHook(nullptr);
            CQVConnObject::SetRestHook(nullptr);
        }
    } hooks{sessions[0]};
    ASSERT_NO_FATAL_FAILURE(Upload(folder + "/big.bin", 0));
    ASSERT_TRUE(Drive([&] { return Peer().find("upload obj=52 name=big.bin") != std::string::npos; })) << Peer();
    ASSERT_EQ(kill(sessions[0], SIGSTOP), 0);
    ASSERT_TRUE(Drive([&] { return ZOVWriteWaiting(conn->GetLCB()) == 1; }, 30000)) << "the line never filled";
    // Every pass drives the upload now (the idler's passes between upload
    // passes wait for the wake-up instead), and none keeps the loop polling.
    raised = rested = 0;
    for (int pass = 0; pass < 30; ++pass) CQVConnObject::Idle(3);
    EXPECT_EQ(conn->GetTransferCount(), 1);
    EXPECT_EQ(ZOVWriteWaiting(conn->GetLCB()), 1);
    EXPECT_EQ(raised, 0) << "a pass kept the loop polling a full line";
    // The first upload pass may come after the idler's passes; every pass
    // after it drives the upload.
    EXPECT_GE(rested, 30 - CQVConnObject::GetUploadIdler()) << "the waiting upload was not driven at every pass";
    ASSERT_EQ(kill(sessions[0], SIGCONT), 0);
    ASSERT_TRUE(DriveTransfers()) << Peer();
    EXPECT_GT(raised, 0);
    ASSERT_TRUE(Drive([&] { return Peer().find("upload obj=52 done") != std::string::npos; })) << Peer();
    EXPECT_NE(Peer().find("done bytes=24000000 sha256=" + Sha256OfFile(folder + "/big.bin")), std::string::npos)
        << Peer();
    EXPECT_TRUE(conn->reported.empty());
}

TEST_F(Transfers, MoreDataThanAnnouncedIsRefusedAndTheFileStaysPartial) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) + "file name=over.bin size=10500 extra=3000\n"));
    Download(0, "over.bin");
    ASSERT_TRUE(DriveTransfers()) << Peer();
    const std::string path = folder + "/over.bin.qvpart";
    EXPECT_LE(FileSize(path), 10500);
    EXPECT_TRUE(IsPartial(path));
    EXPECT_FALSE(fs::exists(folder + "/over.bin"));
    EXPECT_EQ(conn->reported, std::vector<int32_t>{kErrTransferFailed});
    EXPECT_TRUE(Drive([&] { return Peer().find("close obj=51") != std::string::npos; })) << Peer();
}

TEST_F(Transfers, AServerErrorDuringAnUploadEndsIt) {
    // Large enough that the server's error arrives while the upload still
    // sends, however fast the passes go and however late the server runs.
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) + "file name=f.bin size=20000000 fail-at=20000\n"));
    Download(0, "f.bin");
    ASSERT_TRUE(DriveTransfers()) << Peer();
    ASSERT_NO_FATAL_FAILURE(Upload(folder + "/f.bin", 0));
    ASSERT_TRUE(DriveTransfers()) << Peer();
    ASSERT_TRUE(Drive([&] { return Peer().find("close obj=52") != std::string::npos; })) << Peer();
    const std::string t = Peer();
    EXPECT_NE(t.find("upload obj=52 failed at"), std::string::npos) << t;
    EXPECT_NE(t.find("close obj=52"), std::string::npos) << t;
    EXPECT_EQ(t.find("upload obj=52 done"), std::string::npos) << t;
    EXPECT_EQ(conn->reported, std::vector<int32_t>{1107});
}

TEST_F(Transfers, APipeReaderGetsTheDownloadsBytes) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) + "file name=piped.bin size=300000\n"));
    auto* pipe = new CFilePipe(conn);
    pipe->AddRef();
    pipe->ILastComponent("piped.bin", 0);
    auto* xfr = new CFileXfr(conn);
    ASSERT_EQ(xfr->DownloadAFile(100, 0, xfrNormal, kDownloadSaveOnly, -1, pipe), 0);
    ASSERT_TRUE(Drive([&] { return xfr->GetXfr().state == kXfrTransferring; })) << Peer();
    ASSERT_EQ(pipe->Open(fsRead, shareReadWrite), 0);
    std::string got;
    std::vector<char> buffer(70000);
    for (;;) {
        LONG count = static_cast<LONG>(buffer.size());
        ASSERT_EQ(pipe->Read(buffer.data(), &count), 0);
        got.append(buffer.data(), static_cast<size_t>(count));
        if (count < static_cast<LONG>(buffer.size())) break;
    }
    pipe->Dispose();
    ASSERT_TRUE(DriveTransfers()) << Peer();
    EXPECT_EQ(got.size(), 300000u);
    EXPECT_EQ(Sha256OfBytes(got), PeerFileSha(Peer(), 51));
}

TEST_F(Transfers, AnAbortedDownloadGivesThePipeReaderAnError) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) + "file name=bad.bin size=20500 extra=3000\n"));
    auto* pipe = new CFilePipe(conn);
    pipe->AddRef();
    auto* xfr = new CFileXfr(conn);
    ASSERT_EQ(xfr->DownloadAFile(100, 0, xfrNormal, kDownloadSaveOnly, -1, pipe), 0);
    ASSERT_TRUE(Drive([&] { return xfr->GetXfr().state == kXfrTransferring; })) << Peer();
    ASSERT_EQ(pipe->Open(fsRead, shareReadWrite), 0);
    std::vector<char> buffer(100000);
    LONG count = static_cast<LONG>(buffer.size());
    EXPECT_EQ(pipe->Read(buffer.data(), &count), kFileReadError);
    EXPECT_LE(count, 20500);
    EXPECT_TRUE(pipe->IsAborted());
    pipe->Dispose();
    ASSERT_TRUE(DriveTransfers()) << Peer();
}

TEST_F(Transfers, AnUnaskedDownloadAsksWhereToSaveUnderACleanedName) {
    // The push follows the desktop; the scripted dialog saves it in the home.
    std::string win;
    ASSERT_TRUE(QvPathFromNative(qvtest::Home() + "/chosen.sh", win));
    QvClearRecordedFileDialogs();
    QvScriptFileDialogAnswers({win});
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) + "file name=%2E%2E%2Fevil%0A.sh size=4000 push=1\n"));
    ASSERT_TRUE(Drive([&] { return Peer().find("download sent 4000 bytes") != std::string::npos; })) << Peer();
    ASSERT_TRUE(DriveTransfers()) << Peer();
    ASSERT_EQ(QvRecordedFileDialogs().size(), 1u);
    EXPECT_EQ(QvRecordedFileDialogs()[0].initialName, "_._evil_.sh");
    EXPECT_EQ(QvRecordedFileDialogs()[0].pick, pickSave);
    const std::string saved = qvtest::Home() + "/chosen.sh";
    EXPECT_EQ(Sha256OfFile(saved), PeerFileSha(Peer(), 51));
    struct stat st {};
    ASSERT_EQ(stat(saved.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u);
    // Never opened: a save-only download.
    EXPECT_EQ(gOutput.find("not opened"), std::string::npos) << gOutput;
}

TEST_F(Transfers, AnUnaskedDownloadTheUserCancelsIsRefused) {
    QvClearRecordedFileDialogs();
    QvScriptFileDialogAnswers({""});
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) + "file name=push.bin size=4000 push=1\n"));
    ASSERT_TRUE(Drive([&] { return Peer().find("close obj=51") != std::string::npos; })) << Peer();
    EXPECT_EQ(QvRecordedFileDialogs().size(), 1u);
    // The refused transfer goes at the next idle pass.
    EXPECT_TRUE(DriveTransfers(10000)) << conn->GetTransferCount();
}

std::vector<std::string> gLaunched;
int RecordLaunch(const std::vector<std::string>& argv) {
    gLaunched.push_back(argv.empty() ? "" : argv.back());
    return 42;
}

TEST_F(Transfers, AViewedDownloadOpensOnlyContentAViewerShowsSafely) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead) +
                                  "file name=notes.txt size=4000 text=1\n"
                                  "file name=run.sh size=4000 text=1\n"
                                  "file name=fake.txt size=4000\n"
                                  "file name=prefs.txt size=4000 text=1 type=QVsf\n"));
    gLaunched.clear();
    TQSetLaunchHook(RecordLaunch);
    Download(0, "notes.txt", kDownloadView);
    Download(1, "run.sh", kDownloadView);
    Download(2, "fake.txt", kDownloadView);
    // A settings document is never opened: it is offered for merging, which
    // this connection, without a settings document of its own, refuses.
    Download(3, "prefs.txt", kDownloadView);
    const bool done = DriveTransfers();
    TQSetLaunchHook(nullptr);
    ASSERT_TRUE(done) << Peer();
    ASSERT_EQ(gLaunched.size(), 1u);
    EXPECT_NE(gLaunched[0].find("notes.txt"), std::string::npos) << gLaunched[0];
    // The others are saved whole and reported as having no viewer.
    EXPECT_EQ(Sha256OfFile(folder + "/run.sh"), PeerFileSha(Peer(), 52));
    EXPECT_EQ(Sha256OfFile(folder + "/fake.txt"), PeerFileSha(Peer(), 53));
    std::vector<int32_t> reported = conn->reported;
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, (std::vector<int32_t>{kErrNoViewer, kErrNoViewer, kErrNoSettingsOpen}));
}

}  // namespace
