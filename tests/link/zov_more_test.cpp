// The rest of the library interface: taking accepted connections on the server
// side, listing TAPI lines and ISDN controllers, the library start-up, the
// modem port pairs of ZOVOpen, and the scrambler's single-pass loops against a
// group-by-group reference.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/debug_out.h"
#include "foundation/digests.h"
#include "link/checksum.h"
#include "link/framing.h"
#include "link/modem.h"
#include "link/transports/capi_line.h"
#include "link/transports/pipe.h"
#include "link/transports/ports_tcp.h"
#include "link/transports/tapi_line.h"
#include "link/transports/tcp.h"
#include "link/zov.h"
#include "link/zoverrors.h"
#include "platform/clock.h"
#include "platform/eventloop.h"
#include "tests/link/capi_fake.h"

namespace {

// ---------------------------------------------------------------------------
// Accepting connections.

int FreeLoopbackPort() {
    // Binds to port 0 so the kernel picks a free port, reads the number back and closes the
    // socket. The number is only likely to be free afterwards; 0 means that no port could be had.
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 0;
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// Opens a TCP listener on a loopback port for each test and disposes of whatever blocks the test
// has left in the three pointers.
class ZOVAccept : public ::testing::Test {
protected:
    void SetUp() override {
        // With the fake clock, link time moves only when a test calls QvClockAdvance, so a slow
        // machine cannot run into a time-out by itself.
        QvClockUseFake(true);
        QvClockSetFake(6000000);
        ZOVRegisterTCPPorts();
        // A port free a moment ago may be taken before the listener binds it:
        // another port is tried then.
        int rc = -1;
        for (int attempt = 0; attempt < 20 && rc != 0; ++attempt) {
            port_ = FreeLoopbackPort();
            ASSERT_NE(port_, 0);
            // Both texts name the same port: it is the local port of the listener and the remote
            // port of the client.
            listenText_ = "TCPLISTEN 1\nTCPLOCPORT " + std::to_string(port_) + "\nMODEM 0\n";
            clientText_ = "SERVER 127.0.0.1\nTCPREMPORT " + std::to_string(port_) + "\nMODEM 0\n";
            rc = ZOVOpen(&listener_, kPortTCPStream, listenText_.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 1);
        }
        ASSERT_EQ(rc, 0);
    }
    void TearDown() override {
        // Blocks that were never opened are null and skipped. The fake clock stays on until all of
        // them are gone.
        for (tLinkCB* b : {server_, client_, listener_})
            if (b) ZOVDispose(b);
        QvClockUseFake(false);
    }

    // Polls the client until it has sent its connect request; then the
    // listener has a connection waiting.
    void ConnectClient() {
        ASSERT_EQ(ZOVOpen(&client_, kPortTCPStream, clientText_.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 0),
                  0);
        auto* sess = static_cast<CSessMdm*>(client_->session);
        // The kernel needs real time to move the connection on, the session needs clock time: each
        // turn waits up to 1 ms in the poll and moves the fake clock by 16. The turn limit makes a
        // stuck connect fail instead of hanging.
        for (int i = 0; i < 2000 && sess->state != kMdmConnReply; ++i) {
            ASSERT_EQ(ZOVIdle(client_), 0);
            uint32_t st = 0;
            ZOVStatus(client_, &st, nullptr);
            QvPollDescriptors(1);
            QvClockAdvance(16);
        }
        ASSERT_EQ(sess->state, kMdmConnReply);
    }

    // Takes the waiting connection, looking a few times (the kernel may need
    // a moment to queue it).
    int Accept(tLinkCB** out, int portType) {
        // Stops at the first error or the first connection. After 500 empty looks it returns 0
        // with a null block, so a caller must check the pointer as well as the result.
        int rc = 0;
        for (int i = 0; i < 500; ++i) {
            rc = ZOVGetNewConnecion(out, listener_, portType, "MODEM 0\n", nullptr, 0);
            if (rc || *out) return rc;
            QvPollDescriptors(2);
        }
        return rc;
    }

    int port_ = 0;
    std::string listenText_, clientText_;
    // Whatever is stored in these three is disposed of by TearDown, so a test must not dispose of
    // them itself without setting them back to null.
    tLinkCB* listener_ = nullptr;
    tLinkCB* client_ = nullptr;
    tLinkCB* server_ = nullptr;
};

TEST_F(ZOVAccept, NothingWaitingLeavesOutNullAndBadListenersFail) {
    // A junk value goes in before the calls, so the null found afterwards shows that the out
    // pointer is cleared both when nothing is waiting and when the listener is refused.
    tLinkCB* out = reinterpret_cast<tLinkCB*>(0x1234);
    EXPECT_EQ(ZOVGetNewConnecion(&out, listener_, kPortTCPStream, "", nullptr, 0), 0);
    EXPECT_EQ(out, nullptr);

    // The sink swallows the debug output of the calls that are meant to fail; the old one is put
    // back at the end.
    TQDebugSink old = TQSetDebugSink([](const char*) {});
    out = reinterpret_cast<tLinkCB*>(0x1234);
    EXPECT_EQ(ZOVGetNewConnecion(&out, nullptr, kPortTCPStream, "", nullptr, 0), kZOVErrLinkFailed);
    EXPECT_EQ(out, nullptr);
    tLinkCB* gone = nullptr;
    ASSERT_EQ(ZOVOpen(&gone, kPortTCPStream, clientText_.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    // After this the pointer is stale. The call below must refuse it with the same code as a null
    // listener.
    ZOVDispose(gone);
    EXPECT_EQ(ZOVGetNewConnecion(&out, gone, kPortTCPStream, "", nullptr, 0), kZOVErrLinkFailed);
    TQSetDebugSink(old);
}

TEST_F(ZOVAccept, AcceptedConnectionCarriesTheClientsRecords) {
    ConnectClient();
    // Read after the client has connected, so the growth checked below comes from accepting alone.
    int16_t before = CDRoot::NObjs;
    ASSERT_EQ(Accept(&server_, kPortTCPStream), 0);
    ASSERT_NE(server_, nullptr);
    EXPECT_EQ(ZOVIsValid(server_), 1);
    EXPECT_GT(CDRoot::NObjs, before);
    // The session took the accepted stream and is connected at once.
    auto* sess = dynamic_cast<CSessWTCP*>(server_->session);
    ASSERT_NE(sess, nullptr);
    EXPECT_NE(dynamic_cast<CDLStrm*>(server_->dataLink), nullptr);
    ASSERT_NE(sess->stream, nullptr);
    // Data link and session must work on one and the same stream, and it must not be the one the
    // listener goes on accepting with.
    EXPECT_EQ(server_->dataLink->stream, sess->stream);
    EXPECT_NE(sess->stream, listener_->dataLink->stream);
    uint32_t state = 0;
    ASSERT_EQ(ZOVStatus(server_, &state, nullptr), 0);
    EXPECT_EQ(state & 1, 1u);
    EXPECT_EQ(server_->phase, kZOVPhaseData);

    // The peer address is the client's end of the connection.
    char peerText[81] = {};
    ASSERT_EQ(ZOVGetAddrStr(server_, 3, peerText, sizeof peerText), 0);
    char clientLocal[81] = {};
    ASSERT_EQ(ZOVGetAddrStr(client_, 1, clientLocal, sizeof clientLocal), 0);
    // Kind 3 on the server names the remote end and kind 1 on the client the local end, so address
    // and port must agree exactly.
    EXPECT_STREQ(peerText, clientLocal);

    // The client's connect request arrives as a request record of code 51.
    int code = 0, isReply = -1;
    uint8_t rec[kZOVMaxRecord];
    // Both ends live in this thread, so each turn has to drive the client as well as the server;
    // otherwise one side would wait for bytes the other never gets to send.
    for (int i = 0; i < 2000 && code == 0; ++i) {
        ASSERT_EQ(ZOVIdle(server_), 0);
        ASSERT_EQ(ZOVReceive(server_, &code, rec, &isReply), 0);
        ZOVIdle(client_);
        QvPollDescriptors(1);
        QvClockAdvance(16);
    }
    EXPECT_EQ(code, 51);
    EXPECT_EQ(isReply, 0);

    // Only one connection was waiting.
    tLinkCB* second = reinterpret_cast<tLinkCB*>(0x1);
    // The accepted connection has left the listener's queue, so this is again the case of nothing
    // waiting: result 0 and a null block.
    EXPECT_EQ(ZOVGetNewConnecion(&second, listener_, kPortTCPStream, "", nullptr, 0), 0);
    EXPECT_EQ(second, nullptr);
}

TEST_F(ZOVAccept, OtherPortTypesAreRefusedAndTheConnectionClosed) {
    ConnectClient();
    // Taken once the client is connected, so an equal count later means that the refused attempt
    // left no object behind.
    int16_t before = CDRoot::NObjs;
    tLinkCB* out = nullptr;
    EXPECT_EQ(Accept(&out, 19), kZOVErrBadSetup);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CDRoot::NObjs, before) << "the accepted stream and the block are gone";
    // The client sees its connection closed.
    int rc = 0;
    // The close reaches the client through the kernel and shows as an error from ZOVIdle, so the
    // client is driven until that error comes or the turns run out.
    for (int i = 0; i < 3000 && rc == 0; ++i) {
        rc = ZOVIdle(client_);
        QvPollDescriptors(1);
        QvClockAdvance(16);
    }
    EXPECT_NE(rc, 0) << "the refused connection was closed";
}

// ---------------------------------------------------------------------------
// Listing the lines of a port type.

struct Listed {
    bool end = false;  // the null-name call came
    std::string name;
    int portType = 0, index = 0;
    uint32_t permanentId = 0, count = 0;
};

// The user pointer must be a vector of Listed. A null name marks the closing call and is stored as
// a flag with an empty string, which keeps it apart from a line whose name is merely empty.
void Collect(const char* name, int portType, int index, void* user, uint32_t permanentId, uint32_t count) {
    auto* out = static_cast<std::vector<Listed>*>(user);
    Listed l;
    l.end = name == nullptr;
    l.name = name ? name : "";
    l.portType = portType;
    l.index = index;
    l.permanentId = permanentId;
    l.count = count;
    out->push_back(l);
}

// One line as the fake reports it. With negotiates false, version negotiation fails for the line
// although the device number is valid.
struct FakeLine {
    std::string name;
    uint32_t permanentId;
    uint32_t media;
    uint32_t addresses;
    bool negotiates = true;
};

// A line system held in memory: the device number is the index into lines, and the counters let a
// test check that each successful start is matched by a shutdown.
class ListTapi : public ITapiProvider {
public:
    std::vector<FakeLine> lines;
    int32_t initResult = 0;
    int inits = 0, shutdowns = 0;

    int32_t lineInitialize(HLINEAPP* app, HINSTANCE, LINECALLBACK, const char*, uint32_t* n) override {
        ++inits;
        // A failing start returns before the handle and the line count are written.
        if (initResult) return initResult;
        *app = 0x55;
        *n = static_cast<uint32_t>(lines.size());
        return 0;
    }
    int32_t lineShutdown(HLINEAPP) override { return ++shutdowns, 0; }
    int32_t lineNegotiateAPIVersion(HLINEAPP, uint32_t dev, uint32_t, uint32_t, uint32_t* v,
                                    LINEEXTENSIONID*) override {
        if (dev >= lines.size() || !lines[dev].negotiates) return LINEERR_BADDEVICEID;
        *v = kTapiVersion14;
        return 0;
    }
    int32_t lineGetDevCaps(HLINEAPP, uint32_t dev, uint32_t, uint32_t, LINEDEVCAPS* c) override {
        if (dev >= lines.size()) return LINEERR_BADDEVICEID;
        const FakeLine& d = lines[dev];
        // The name is placed behind the fixed part, at offset 240. For "Modem A" the needed size
        // is 240 + 7 + 1 = 248.
        uint32_t fixed = 240;
        c->dwNeededSize = fixed + static_cast<uint32_t>(d.name.size()) + 1;
        c->dwPermanentLineID = d.permanentId;
        c->dwNumAddresses = d.addresses;
        c->dwMediaModes = d.media;
        // The needed size is reported in any case, but the name is copied only if the caller's
        // buffer has room for it, so a caller can ask again with a larger one. An unnamed line
        // leaves offset and size as they were.
        if (c->dwTotalSize >= c->dwNeededSize && !d.name.empty()) {
            c->dwLineNameOffset = fixed;
            c->dwLineNameSize = static_cast<uint32_t>(d.name.size()) + 1;
            std::memcpy(reinterpret_cast<char*>(c) + fixed, d.name.c_str(), d.name.size() + 1);
        }
        return 0;
    }
};

class ZOVEnumTapi : public ::testing::Test {
protected:
    // The previous provider is put back in TearDown, while fake_ still exists, so the library is
    // not left pointing at a destroyed fake.
    void SetUp() override { old_ = TapiSetProvider(&fake_); }
    void TearDown() override { TapiSetProvider(old_); }
    ListTapi fake_;
    ITapiProvider* old_ = nullptr;
};

TEST_F(ZOVEnumTapi, ListsDataModemLinesOnlyAndEndsTheList) {
    fake_.lines = {
        {"Modem A", 0x1A2B, LINEMEDIAMODE_DATAMODEM, 1},
        {"Voice only", 0x77, 0x4, 1},                        // no data-modem mode: skipped
        {"Broken", 0x88, LINEMEDIAMODE_DATAMODEM, 1, false},  // does not initialise: skipped
        {"", 0x3C, LINEMEDIAMODE_DATAMODEM | 0x4, 3},         // no name: listed with an empty one
    };
    std::vector<Listed> got;
    ASSERT_EQ(ZOVEnumPorts(16, Collect, &got), 0);
    // Two of the four lines qualify, and the closing call makes three entries.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_FALSE(got[0].end);
    EXPECT_EQ(got[0].name, "Modem A");
    EXPECT_EQ(got[0].portType, 16);
    EXPECT_EQ(got[0].index, 0);
    EXPECT_EQ(got[0].permanentId, 0x1A2Bu);
    EXPECT_EQ(got[0].count, 1u);
    EXPECT_FALSE(got[1].end);
    EXPECT_EQ(got[1].name, "");
    // The index is the device number, not the place in the list: two lines were skipped, and the
    // unnamed one is still number 3.
    EXPECT_EQ(got[1].index, 3);
    EXPECT_EQ(got[1].permanentId, 0x3Cu);
    // The count handed to the callback is the line's number of addresses.
    EXPECT_EQ(got[1].count, 3u);
    EXPECT_TRUE(got[2].end);
    EXPECT_EQ(got[2].index, -1);
    EXPECT_EQ(got[2].permanentId, 0u);
    EXPECT_EQ(got[2].count, 0u);
    EXPECT_EQ(fake_.shutdowns, 1) << "the line system is shut down afterwards";
}

TEST_F(ZOVEnumTapi, NoLinesIsAnEmptyListAndAFailedStartListsNothing) {
    std::vector<Listed> got;
    ASSERT_EQ(ZOVEnumPorts(16, Collect, &got), 0);
    // Even an empty list is closed, so the callback gets exactly one call, with a null name.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].end);

    got.clear();
    fake_.initResult = LINEERR_OPERATIONUNAVAIL;
    // The start's own error code comes back unchanged, and without a started line system not even
    // the closing call is made.
    EXPECT_EQ(ZOVEnumPorts(16, Collect, &got), LINEERR_OPERATIONUNAVAIL);
    EXPECT_TRUE(got.empty());
    // The one shutdown belongs to the first listing of this test; the failed start adds none.
    EXPECT_EQ(fake_.shutdowns, 1) << "only the started system is shut down";
}

// For these types the listing succeeds without a single callback, so not even the closing call may
// be expected.
TEST(ZOVEnumPortsOther, TypesWithoutLinesListNothing) {
    std::vector<Listed> got;
    for (int type : {0, 4, 8, 9, 19}) EXPECT_EQ(ZOVEnumPorts(type, Collect, &got), 0) << type;
    EXPECT_TRUE(got.empty());
}

TEST(ZOVEnumCapi, ListsControllersWithTheirChannels) {
    struct Case {
        int controllers, channels;
        uint32_t listedChannels;
    } cases[] = {{2, 2, 2}, {1, 30, 30}, {1, 0, 1}};
    // The last case reports no channels at all and is still listed with one.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.controllers) + " controllers, " + std::to_string(c.channels) + " channels");
        auto fake = std::make_unique<capifake::FakeController>();
        fake->controllers = c.controllers;
        fake->bChannels = c.channels;
        std::vector<Listed> got;
        ASSERT_EQ(ZOVEnumPorts(18, Collect, &got), 0);
        // One entry per controller plus the closing call.
        ASSERT_EQ(got.size(), static_cast<size_t>(c.controllers) + 1);
        for (int i = 0; i < c.controllers; ++i) {
            EXPECT_EQ(got[i].name, "FakeISDN");
            EXPECT_EQ(got[i].portType, 18);
            // Controllers are numbered from 1, unlike the TAPI lines, which start at 0.
            EXPECT_EQ(got[i].index, i + 1);
            EXPECT_EQ(got[i].permanentId, 0u);
            EXPECT_EQ(got[i].count, c.listedChannels);
        }
        EXPECT_TRUE(got.back().end);
        EXPECT_EQ(got.back().index, -1);
        EXPECT_EQ(TQCapiRegistrations(), 0) << "the registration is released";
    }
    auto missing = std::make_unique<capifake::FakeController>();
    missing->installed = false;
    std::vector<Listed> got;
    // With the fake marked as not installed the listing returns an error and leaves the callback
    // uncalled.
    EXPECT_NE(ZOVEnumPorts(18, Collect, &got), 0);
    EXPECT_TRUE(got.empty());
}

// ---------------------------------------------------------------------------
// Start-up and the modem ports.

TEST(ZOVBeginTest, ReadsTheSettingsAndSetsUpThePipeTable) {
    // A table of the default size first, so that the small values below never
    // shrink what the pipe transport works with.
    ASSERT_EQ(ZOVInitPipeTable(kPipeDefaultSlots), 0);
    EXPECT_EQ(ZOVBegin("NETBUFS 12\nNETQ 32\nENET 1\n"), 0);
    EXPECT_EQ(gZOVConfig.netBufs, 12);
    EXPECT_EQ(gZOVConfig.netQ, 32);
    EXPECT_EQ(gZOVConfig.enet, 1);
    // Checked as a lower bound because a larger table from an earlier call is kept.
    EXPECT_GE(gNumPipes, 32u);
    ASSERT_NE(PipeRec, nullptr);

    // A null text puts all three settings back to their defaults; nothing remains from the call
    // before.
    EXPECT_EQ(ZOVBegin(nullptr), 0);
    EXPECT_EQ(gZOVConfig.netBufs, 8);
    EXPECT_EQ(gZOVConfig.netQ, 1);
    EXPECT_EQ(gZOVConfig.enet, 0);
    // The queue count is down to 1 here, yet the 32 entries from the first call must still be
    // there.
    EXPECT_GE(gNumPipes, 32u) << "the table never shrinks";

    // A queue count that makes no table is refused.
    for (const char* text : {"NETQ 0", "NETQ -4"}) EXPECT_EQ(ZOVBegin(text), kZOVErrBadSetup) << text;
    EXPECT_EQ(ZOVEnd(), 0);
}

// Both types fail during the open with a bad set-up code, so the test looks at what a failed
// ZOVOpen leaves behind.
TEST(ZOVModemPorts, SerialFramingWithTheModemSessionAndNoStreamFor13And14) {
    QvClockUseFake(true);
    for (int type : {13, 14}) {
        int16_t before = CDRoot::NObjs;
        tLinkCB* out = reinterpret_cast<tLinkCB*>(0x42);
        EXPECT_EQ(ZOVOpen(&out, type, "PHONE 1", nullptr, nullptr, nullptr, nullptr, nullptr, 0), kZOVErrBadSetup)
            << type;
        // ZOVOpen leaves the out pointer untouched on this failure, whereas ZOVGetNewConnecion
        // sets it to null; callers cannot treat the two alike.
        EXPECT_EQ(out, reinterpret_cast<tLinkCB*>(0x42));
        EXPECT_EQ(CDRoot::NObjs, before) << "the half-built block is destroyed";
    }
    QvClockUseFake(false);
}

// ---------------------------------------------------------------------------
// The scrambler: the single-pass loops give exactly what the keystream applied
// one group at a time gives.

void ReferenceScramble(uint8_t* p, uint32_t n, uint32_t* state) {
    // The last group may be short: 10 bytes are done as groups of 4, 4 and 2. The state is handed
    // on from group to group, so the groups must be done in order.
    for (uint32_t i = 0; i < n; i += 4) ZOVScrambleGroup(p + i, n - i < 4 ? n - i : 4, state);
}

// The CRC one table step per byte.
uint16_t ReferenceCrc(const uint8_t* p, uint32_t n) {
    // Starts at 0 and works from the high end: the top byte of the CRC, XORed with the data byte,
    // picks the table entry, and the rest moves up by 8 bits.
    uint16_t crc = 0;
    for (uint32_t i = 0; i < n; ++i) crc = static_cast<uint16_t>(CRCTable[((crc >> 8) ^ p[i]) & 0xFF] ^ (crc << 8));
    return crc;
}

TEST(ScramblerLoops, MatchTheGroupByGroupKeystream) {
    // A fixed seed gives the same packets on every run, so a failure can be repeated from the
    // traced length and seed.
    std::mt19937 rng(1234);
    std::vector<uint32_t> lengths;
    // Every length from 0 to 64 covers packets within the 8-byte header, all four remainders of a
    // group and several whole groups.
    for (uint32_t len = 0; len <= 64; ++len) lengths.push_back(len);
    // 1031, 1032 and 1033 lie around a payload of 1024 bytes: 1032 - 8 = 1024.
    for (uint32_t len : {255u, 519u, 1024u, 1031u, 1032u, 1033u, 1052u}) lengths.push_back(len);
    for (uint32_t len : lengths) {
        for (int round = 0; round < 3; ++round) {
            // Four bytes more than the length passed in. The whole vectors are compared, so a loop
            // that writes past the end is caught too.
            std::vector<uint8_t> pkt(len + 4);
            for (auto& b : pkt) b = static_cast<uint8_t>(rng());
            uint32_t seed = static_cast<uint32_t>(rng());
            SCOPED_TRACE("length " + std::to_string(len) + " seed " + std::to_string(seed));

            // Transmit, word sum: same bytes, same state, checksum over the result.
            std::vector<uint8_t> fast = pkt, ref = pkt;
            uint32_t sf = seed, sr = seed;
            uint16_t sum = CalcCS4e(fast.data(), len, &sf);
            // The first 8 bytes stay clear. The guard also keeps the unsigned subtraction from
            // wrapping: a length of 5 would otherwise become a count of about four billion. For
            // such short packets the state must not move.
            if (len > 8) ReferenceScramble(ref.data() + 8, len - 8, &sr);
            EXPECT_EQ(fast, ref);
            EXPECT_EQ(sf, sr);
            // The sum covers the scrambled bytes, so it has to equal a plain sum taken over the
            // reference after scrambling.
            EXPECT_EQ(sum, CalcCS4(ref.data(), len));
            // Checks the plain CRC on the original bytes as well, so that the combined loop below
            // is not the only user of the table that is compared.
            EXPECT_EQ(CalcCRC4(pkt.data(), len), ReferenceCrc(pkt.data(), len));

            // Transmit, CRC.
            fast = pkt, ref = pkt;
            // Bytes and state both go back to the start, so the CRC variant is tested on the same
            // input as the sum.
            sf = sr = seed;
            uint16_t crc = CalcCRC4e(fast.data(), len, &sf);
            if (len > 8) ReferenceScramble(ref.data() + 8, len - 8, &sr);
            EXPECT_EQ(fast, ref);
            EXPECT_EQ(sf, sr);
            EXPECT_EQ(crc, ReferenceCrc(ref.data(), len));

            // Receive: descrambled in place and copied; nothing past the payload changes.
            fast = pkt, ref = pkt;
            sf = sr = seed;
            std::vector<uint8_t> out(len + 4, 0xA5);
            // Here the length counts payload only, so scrambling starts at byte 0 and no header is
            // skipped.
            CopyPktCRC(fast.data(), out.data(), len, &sf);
            // The keystream is XORed on, so the same routine scrambles and descrambles and the
            // reference can stand for the receiving side.
            ReferenceScramble(ref.data(), len, &sr);
            EXPECT_EQ(fast, ref);
            EXPECT_EQ(sf, sr);
            EXPECT_EQ(0, std::memcmp(out.data(), ref.data(), len));
            for (uint32_t k = len; k < len + 4; ++k) EXPECT_EQ(out[k], 0xA5);
        }
    }
}

TEST(ScramblerLoops, KnownKeystreamBytes) {
    // State 0x01020304 XORs 01 02 03 04 onto the first group; the next group
    // uses the advanced state.
    uint8_t p[14] = {0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0xFF, 0xFF};
    // The state is applied high byte first: 0x10 XOR 0x01 gives 0x11, 0x40 XOR 0x04 gives 0x44.
    // The 8 zero bytes in front are the header, which is not scrambled.
    uint32_t state = 0x01020304u;
    CalcCRC4e(p, 14, &state);
    EXPECT_EQ(p[8], 0x11);
    EXPECT_EQ(p[9], 0x22);
    EXPECT_EQ(p[10], 0x33);
    EXPECT_EQ(p[11], 0x44);
    // The state is kept to 32 bits, so the product wraps; that wrap is part of the sequence.
    uint32_t next = 0x01020304u * kZOVScrambleMul + kZOVScrambleInc;
    EXPECT_EQ(p[12], static_cast<uint8_t>(0xFF ^ (next >> 24)));
    EXPECT_EQ(p[13], static_cast<uint8_t>(0xFF ^ (next >> 16)));
    // The second group has only two bytes, but it moves the state by a full step. Both ends rely
    // on this to stay in step after a packet of odd length.
    EXPECT_EQ(state, next * kZOVScrambleMul + kZOVScrambleInc);
}

// ---------------------------------------------------------------------------
// A run of packets written from their slots: what the socket does not take
// at once waits in the stream and follows, in order, with the runs after it.

TEST(TcpGatheredWrite, WhatTheSocketDoesNotTakeFollowsInOrder) {
    // A local socket pair takes the place of a TCP connection: the stream writes into the first
    // end and the test reads from the second.
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    const int small = 4096;
    // Small buffers on both ends make sure that the socket cannot take all three runs, tens of
    // kilobytes, while nobody is reading.
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::unique_ptr<CSerWTCP> stream(CSerWTCP::NewCSerWTCP());
    ASSERT_EQ(stream->Init(nullptr, fds[0]), 0);

    // Three runs of parts of many lengths, each byte telling its place.
    std::vector<std::vector<uint8_t>> parts;
    std::string want;
    for (int i = 0; i < 3 * 32; ++i) {
        // The lengths are spread between 1 and 1500: part 0 has 1 byte, part 1 has 398, part 4 has
        // 89. Partial writes can thus end in the middle of a part.
        std::vector<uint8_t> part(static_cast<size_t>(1 + (i * 397) % 1500));
        for (uint8_t& b : part) {
            // The value follows from the position in the whole stream: 3, 10, 17 and so on. It
            // repeats only after 251 bytes, so lost or swapped pieces show up in the comparison.
            b = static_cast<uint8_t>((want.size() * 7 + 3) % 251);
            want.push_back(static_cast<char>(b));
        }
        parts.push_back(std::move(part));
    }
    bool leftWaiting = false;
    for (int run = 0; run < 3; ++run) {
        iovec io[32];
        for (int i = 0; i < 32; ++i) {
            io[i].iov_base = parts[static_cast<size_t>(run * 32 + i)].data();
            io[i].iov_len = parts[static_cast<size_t>(run * 32 + i)].size();
        }
        volatile int16_t* busy = nullptr;
        // A run that is taken only in part still returns 0; the flag handed back through busy
        // tells whether bytes are waiting.
        ASSERT_EQ(stream->WriteGather(io, 32, &busy), 0) << run;
        ASSERT_NE(busy, nullptr);
        // The parts are the caller's again at once: what waits is the stream's.
        for (int i = 0; i < 32; ++i) std::fill(parts[static_cast<size_t>(run * 32 + i)].begin(),
                                               parts[static_cast<size_t>(run * 32 + i)].end(), 0xEE);
        // It is enough that one of the runs left something waiting, since how much the socket
        // takes is up to the kernel.
        leftWaiting = leftWaiting || *busy == 1;
    }
    ASSERT_TRUE(leftWaiting) << "the socket took every run whole: nothing was left to follow";

    std::string got;
    // Each read makes room in the socket and each Idle call lets the stream send more of what
    // waits, so the two have to alternate. The limit on looks ends the test if the stream stalls.
    for (int looks = 0; got.size() < want.size() && looks < 100000; ++looks) {
        ASSERT_EQ(stream->Idle(), 0);
        pollfd p{fds[1], POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        char buf[8192];
        const ssize_t n = read(fds[1], buf, sizeof buf);
        ASSERT_GT(n, 0);
        got.append(buf, static_cast<size_t>(n));
    }
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "the bytes arrived out of order or changed";
    // With every byte received, nothing may be left waiting in the stream.
    EXPECT_EQ(stream->writePending, 0);
    close(fds[1]);
}

// A stream link whose run the socket did not take whole: the stream holds the
// rest, so the slots are free for the next run at once; that run goes only
// after the rest, and every packet arrives once, in sequence.
TEST(TcpGatheredWrite, TheNextRunIsMadeWhileTheLastDrains) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    const int small = 4096;
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::unique_ptr<CSerWTCP> stream(CSerWTCP::NewCSerWTCP());
    ASSERT_EQ(stream->Init(nullptr, fds[0]), 0);
    CDLStrm link;
    tCfgRec cfg{"", nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(link.IDLink(nullptr, &cfg, 0), 0);
    // The link is joined to the stream by hand. It takes the stream's own flag pointer, so it sees
    // directly when the stream is still writing.
    link.stream = stream.get();
    link.pollStream = 1;
    link.writingFlag = stream->writingFlag;
    link.readStatus = stream->readStatus;
    // queueRun sends 32 records, exactly one full window; with another window size the steps below
    // would not test what they mean to.
    ASSERT_EQ(link.tx.n, 32);

    uint8_t record[1000];
    int sent = 0;
    // Queues one full window of records and carries the running number on between calls. A failed
    // assertion in here leaves only the lambda, not the test.
    auto queueRun = [&] {
        for (int i = 0; i < 32; ++i, ++sent) {
            std::memset(record, sent & 0xFF, sizeof record);
            // A slot that is not free would be waited for (the other side
            // reads nothing meanwhile).
            ASSERT_EQ(link.tx.slots[link.tx.nextSeq & link.tx.mask].state, kTxFree) << sent;
            ASSERT_EQ(link.XmitRaw(20, record, sizeof record, true), 0) << sent;
        }
    };
    queueRun();
    // The first run went out in part: the rest waits in the stream, and the
    // window has room for the next run already.
    ASSERT_EQ(*stream->writingFlag, 1);
    EXPECT_TRUE(link.CanSendMore());
    queueRun();

    std::vector<uint8_t> got;
    // Each packet is an 8-byte header and 1000 bytes of record, so 64 packets make 64 * 1008 =
    // 64512 bytes.
    const size_t want = 64 * (8 + sizeof record);
    for (int looks = 0; got.size() < want && looks < 100000; ++looks) {
        // Nothing else drives the link, so this call has to send the rest of the first run and
        // then the second while the reads make room.
        ASSERT_EQ(link.Idle(), 0);
        pollfd p{fds[1], POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        uint8_t buf[8192];
        const ssize_t n = read(fds[1], buf, sizeof buf);
        ASSERT_GT(n, 0);
        got.insert(got.end(), buf, buf + n);
    }
    ASSERT_EQ(got.size(), want);
    for (int i = 0; i < 64; ++i) {
        // All packets have the same size, so packet i starts at i * 1008 and its header can be
        // picked out directly.
        const uint8_t* h = got.data() + static_cast<size_t>(i) * (8 + sizeof record);
        ASSERT_EQ(h[0] << 8 | h[1], link.ctlHeader[0] << 8 | link.ctlHeader[1]) << i;
        // The sequence number starts at 0 and must run on from 31 to 32 where the second run
        // begins; a repeated or overtaking packet would break the count.
        EXPECT_EQ(h[2], i) << "packet " << i << " out of sequence";
        // The record length sits in header bytes 6 and 7, high byte first: 1000 is 0x03 0xE8.
        EXPECT_EQ(h[6] << 8 | h[7], static_cast<int>(sizeof record)) << i;
    }
    close(fds[1]);
}

}  // namespace
