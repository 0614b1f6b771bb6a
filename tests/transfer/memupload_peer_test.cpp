// A message body's picture uploaded from memory against the test peer: the
// request that makes the attachment, the packets the peer took, the progress
// the body is shown, and an upload stopped part-way (nothing sent after the
// stop, the server told, the picture taken back).
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>

#include "client/attachuploadsite.h"
#include "client/connobject.h"
#include "client/servobject.h"
#include "foundation/handles.h"
#include "tests/endtoend/app_stage.h"
#include "tests/transfer/xfr_test_support.h"
#include "transfer/memfilexfr.h"

namespace {

using namespace xfrtest;

// A body that records what the upload shows it.
class RecordingSite : public CAttachUploadSite {
public:
    bool BodyHoldsImage() override { return holds; }
    bool SetFillEnable(bool on) override {
        fill.push_back(on ? "on" : "off");
        return hasWindow;
    }
    void SetFillPercent(int percent) override { percents.push_back(percent); }
    void SetStatusLine(const std::string& text) override { status.push_back(text); }
    void UploadStopped() override { ++stopped; }

    bool holds = true;
    bool hasWindow = true;
    std::vector<std::string> fill;
    std::vector<int> percents;
    std::vector<std::string> status;
    int stopped = 0;
};

struct Packet {
    int kind;
    size_t count;
    bool last;
};

// The packets the peer took for upload object `obj`, in order.
std::vector<Packet> PeerPackets(const std::string& transcript, int obj) {
    std::vector<Packet> packets;
    const std::regex re("attach-packet obj=" + std::to_string(obj) + " kind=([0-9]+) count=([0-9]+) last=([01])");
    for (std::sregex_iterator it(transcript.begin(), transcript.end(), re), end; it != end; ++it)
        packets.push_back({std::stoi((*it)[1]), std::stoul((*it)[2]), (*it)[3] == "1"});
    return packets;
}

TQHandle HandleOf(const std::string& bytes) {
    TQHandle h = 0;
    EXPECT_EQ(TQPtrToHandle(bytes.data(), &h, static_cast<uint32_t>(bytes.size())), 0);
    return h;
}

std::string MemUploadPattern(size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

class MemoryUploads : public PeerTransferTest {
protected:
    // Logs in to a world serving drafts and opens one; its object id.
    int OpenDraft(const std::string& linkWords = "") {
        LogIn("server version=5910" + linkWords + "\nuser name=demo password=demo\n");
        if (HasFatalFailure()) return -1;
        // The draft's object takes the open's reply.
        draft_ = std::make_unique<CQVServObject>(conn);
        EXPECT_EQ(draft_->SendObjOpen(900, 0, 0), 0);
        std::smatch m;
        const std::regex re("compose obj=([0-9]+) opened");
        EXPECT_TRUE(Drive([&] {
            const std::string t = Peer();
            return std::regex_search(t, m, re);
        })) << Peer();
        const std::string t = Peer();
        return std::regex_search(t, m, re) ? std::stoi(m[1]) : -1;
    }
    // The id the peer gave the upload into `draft` (-1 before it answered).
    int UploadObject(int draft) const {
        std::smatch m;
        const std::string t = Peer();
        const std::regex re("attach-upload obj=([0-9]+) into=" + std::to_string(draft));
        return std::regex_search(t, m, re) ? std::stoi(m[1]) : -1;
    }
    void SetUp() override {
        PeerTransferTest::SetUp();
        // The status line's text comes from the program's strings.
        savedResources_ = gpAppResFile;
        appstage::UseProgramResources();
    }
    void TearDown() override {
        draft_.reset();
        PeerTransferTest::TearDown();
        gpAppResFile = savedResources_;
    }

    // Starts the upload of `bytes` named `name` into `draft`; the transfer
    // takes the bytes over and reports to `site`.
    void StartUpload(int draft, const std::string& bytes, const char* name, RecordingSite* site) {
        TQHandle data = HandleOf(bytes);
        ASSERT_EQ(UploadAttachmentFromMemory(conn, static_cast<int16_t>(draft), name, &data, site), 0);
        EXPECT_EQ(data, TQHandle(0)) << "the transfer takes the bytes over";
        ASSERT_NE(site->Link(), nullptr);
    }

private:
    std::unique_ptr<CQVServObject> draft_;
    decltype(gpAppResFile) savedResources_ = nullptr;
};

TEST_F(MemoryUploads, TheBytesGoAsTheDataForkAndTheBodyFollowsTheProgress) {
    const int draft = OpenDraft(" packet=256 window=2");
    ASSERT_GT(draft, 0);
    const std::string bytes = MemUploadPattern(5000);
    RecordingSite site;
    ASSERT_NO_FATAL_FAILURE(StartUpload(draft, bytes, "trip.png", &site));
    ASSERT_TRUE(DriveTransfers()) << Peer();
    ASSERT_TRUE(Drive([&] { return Peer().find("attachment obj=" + std::to_string(draft)) != std::string::npos; }))
        << Peer();
    const std::string t = Peer();
    const int up = UploadObject(draft);
    // Request 27: the memory option, no index, the file's information with
    // no dates and no resource fork.
    EXPECT_NE(t.find("attach-upload obj=" + std::to_string(up) + " into=" + std::to_string(draft) +
                     " name=trip.png size=5000"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("attach-record obj=" + std::to_string(up) +
                     " options=2 index=-1 type=00000000 creator=00000000 flags=0 rsize=0 dates=0,0"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("name=trip.png bytes=5000 sha256=" + Sha256OfBytes(bytes)), std::string::npos) << t;

    // Full packets of the link's size, the data fork's last flagged, then
    // one empty resource-fork packet flagged.
    const std::vector<Packet> packets = PeerPackets(t, up);
    const size_t room = static_cast<size_t>(ZOVPacketSize(conn->GetLCB())) - 8;
    ASSERT_GE(packets.size(), 3u) << t;
    size_t sent = 0;
    for (size_t i = 0; i + 1 < packets.size(); ++i) {
        EXPECT_EQ(packets[i].kind, 12) << i;
        EXPECT_EQ(packets[i].last, i + 2 == packets.size()) << i;
        if (i + 2 < packets.size()) EXPECT_EQ(packets[i].count, room) << i;
        sent += packets[i].count;
    }
    EXPECT_EQ(sent, bytes.size());
    EXPECT_EQ(packets.back().kind, 13);
    EXPECT_EQ(packets.back().count, 0u);
    EXPECT_TRUE(packets.back().last);

    // The fill bar on, then rising to 100, then off; the status line names
    // the picture and is cleared at the end.
    ASSERT_EQ(site.fill, (std::vector<std::string>{"on", "off"}));
    ASSERT_FALSE(site.percents.empty());
    EXPECT_TRUE(std::is_sorted(site.percents.begin(), site.percents.end()));
    EXPECT_EQ(site.percents.back(), 100);
    EXPECT_GT(site.percents.size(), 2u) << "the bar moves while the packets go";
    EXPECT_EQ(site.status, (std::vector<std::string>{"Uploading file: trip.png", ""}));
    EXPECT_EQ(site.stopped, 0);
    EXPECT_EQ(site.Link(), nullptr) << "the finished transfer lets its site go";
    EXPECT_TRUE(conn->reported.empty());
}

TEST_F(MemoryUploads, APictureThatFitsOnePacketGoesInOnePacketThenTheEmptyResourceFork) {
    const int draft = OpenDraft();
    ASSERT_GT(draft, 0);
    ASSERT_GE(ZOVPacketSize(conn->GetLCB()), 1000 + 8);
    const std::string bytes = MemUploadPattern(1000);
    RecordingSite site;
    ASSERT_NO_FATAL_FAILURE(StartUpload(draft, bytes, "one.gif", &site));
    ASSERT_TRUE(DriveTransfers()) << Peer();
    ASSERT_TRUE(Drive([&] { return Peer().find("attachment obj=" + std::to_string(draft)) != std::string::npos; }))
        << Peer();
    const std::vector<Packet> packets = PeerPackets(Peer(), UploadObject(draft));
    ASSERT_EQ(packets.size(), 2u) << Peer();
    EXPECT_EQ(packets[0].kind, 12);
    EXPECT_EQ(packets[0].count, 1000u);
    EXPECT_TRUE(packets[0].last);
    EXPECT_EQ(packets[1].kind, 13);
    EXPECT_EQ(packets[1].count, 0u);
    EXPECT_TRUE(packets[1].last);
}

TEST_F(MemoryUploads, AStopPartWayTellsTheServerSendsNothingMoreAndTakesThePictureBack) {
    const int draft = OpenDraft(" packet=256 window=2");
    ASSERT_GT(draft, 0);
    const std::string bytes = MemUploadPattern(400000);
    RecordingSite site;
    ASSERT_NO_FATAL_FAILURE(StartUpload(draft, bytes, "big.png", &site));
    ASSERT_TRUE(Drive([&] { return PeerPackets(Peer(), UploadObject(draft)).size() >= 10; })) << Peer();
    ASSERT_NE(site.Link(), nullptr);
    site.Link()->StopUpload();
    ASSERT_TRUE(DriveTransfers()) << Peer();
    const int up = UploadObject(draft);
    const std::string stop = "attach-stop obj=" + std::to_string(up) + " flag=1";
    ASSERT_TRUE(Drive([&] { return Peer().find(stop) != std::string::npos; })) << Peer();
    // Give anything still queued the time to arrive.
    Drive([] { return false; }, 300);
    const std::string t = Peer();
    const size_t stopAt = t.find(stop);
    EXPECT_EQ(t.find("attach-packet obj=" + std::to_string(up), stopAt), std::string::npos) << t;
    EXPECT_EQ(t.find("attachment obj=" + std::to_string(draft)), std::string::npos) << t;
    const std::vector<Packet> packets = PeerPackets(t, up);
    EXPECT_FALSE(packets.empty());
    for (const Packet& p : packets) EXPECT_FALSE(p.last);
    EXPECT_EQ(site.stopped, 1);
    EXPECT_EQ(site.Link(), nullptr);
    EXPECT_EQ(site.status.back(), "");
    EXPECT_EQ(site.fill.back(), "off");
}

TEST_F(MemoryUploads, NothingIsSentWithoutANameOrBytes) {
    const int draft = OpenDraft();
    ASSERT_GT(draft, 0);
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        bool handle;
    };
    const Case cases[] = {
        {"an empty handle", "empty.png", "", true},
        {"no handle", "none.png", "", false},
        {"no name", "", "abc", true},
    };
    for (const Case& c : cases) {
        TQHandle data = c.handle ? TQNewHandle(static_cast<uint32_t>(c.bytes.size())) : TQHandle(0);
        if (!c.bytes.empty()) {
            TQDispose(&data);
            data = HandleOf(c.bytes);
        }
        RecordingSite site;
        EXPECT_EQ(UploadAttachmentFromMemory(conn, static_cast<int16_t>(draft), c.name, &data, &site),
                  kErrCannotOpenFile)
            << c.what;
        EXPECT_EQ(site.Link(), nullptr) << c.what;
        if (c.handle) EXPECT_NE(data, TQHandle(0)) << c.what << ": the handle stays the caller's";
        if (data) TQDispose(&data);
    }
    // A closing request on the draft shows everything before it arrived.
    Drive([] { return false; }, 300);
    EXPECT_EQ(Peer().find("attach-upload"), std::string::npos) << Peer();
}

TEST_F(MemoryUploads, WithoutAMessageWindowTheUploadFailsAndTheBodyIsToldNothingMore) {
    const int draft = OpenDraft();
    ASSERT_GT(draft, 0);
    RecordingSite site;
    site.hasWindow = false;
    ASSERT_NO_FATAL_FAILURE(StartUpload(draft, MemUploadPattern(3000), "gone.png", &site));
    ASSERT_TRUE(DriveTransfers()) << Peer();
    EXPECT_EQ(conn->reported, std::vector<int32_t>{kErrCannotOpenFile});
    const int up = UploadObject(draft);
    ASSERT_TRUE(Drive([&] { return Peer().find("attach-stop obj=" + std::to_string(up)) != std::string::npos; }))
        << Peer();
    EXPECT_TRUE(PeerPackets(Peer(), up).empty());
}

}  // namespace
