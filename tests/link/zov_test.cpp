// The library interface: opening and disposing link control blocks, the
// phases, keyword parameters, port texts, addresses and the network helpers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/debug_out.h"
#include "link/byteorder.h"
#include "link/kwparams.h"
#include "link/netload.h"
#include "link/zov.h"
#include "link/zoverrors.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "tests/link/memlink.h"

namespace {

// Collects the debug text of the running test. A test that looks for a message clears it just
// before the calls it examines, so that earlier output cannot satisfy the search.
std::string gTrace;
void Capture(const char* text) { gTrace += text; }

// A port type for the tests: a memory link looped back on itself and the base
// session (connected at once).
memlink::Channel gLoop{5};
// Mode 3 needs gOut and gIn set before ZOVOpen, since the factory hands them straight to the new
// memory link.
int gFactoryMode = 0;  // 0 both, 1 no data link, 2 no session, 3 both over gOut/gIn
memlink::Channel* gOut = nullptr;
memlink::Channel* gIn = nullptr;
// For the half that a mode leaves out, the out pointer is not written at all. That is how modes 1
// and 2 imitate a port type that could build only one of its two objects; mode 3 still makes a
// session.
void LoopFactory(int, CDLink** dl, CSessZOV** sess) {
    if (gFactoryMode == 3) {
        *dl = new memlink::MemLink(gOut, gIn);
    } else if (gFactoryMode != 1) {
        *dl = new memlink::MemLink(&gLoop, &gLoop);
    }
    if (gFactoryMode != 2) *sess = new CSessZOV;
}
constexpr int kTestPort = 77;

class ZOVTest : public ::testing::Test {
protected:
    // The fake clock makes time move only through QvClockAdvance, so the timeouts can be counted
    // in steps. gLoop outlives each test, hence its queue is emptied here; its fault settings are
    // not reset, so a test that changes them has to put them back.
    void SetUp() override {
        QvClockUseFake(true);
        QvClockSetFake(5000000);
        ZOVRegisterPort(kTestPort, LoopFactory);
        gFactoryMode = 0;
        gLoop.queue.clear();
        gTrace.clear();
        old = TQSetDebugSink(Capture);
    }
    void TearDown() override {
        TQSetDebugSink(old);
        ZOVRegisterPort(kTestPort, nullptr);
        QvClockUseFake(false);
    }
    TQDebugSink old = nullptr;
};

}  // namespace

// The address 0x1234 is a marker that is only compared, never followed: a refused type must leave
// the caller's pointer as it was. When the factory delivers just one half, the error is
// kZOVErrMemory, and the unchanged object count shows that the half already built was deleted.
TEST_F(ZOVTest, OpenRefusesUnknownPortTypesAndLeavesOutAlone) {
    int16_t objects = CDRoot::NObjs;
    for (int type : {3, 7, 10, 11, 12, 17, 20}) {
        tLinkCB* out = reinterpret_cast<tLinkCB*>(0x1234);
        EXPECT_EQ(ZOVOpen(&out, type, "", nullptr, nullptr, nullptr, nullptr, nullptr, 0), kZOVErrBadSetup) << type;
        EXPECT_EQ(out, reinterpret_cast<tLinkCB*>(0x1234));
    }
    for (int mode : {1, 2}) {
        gFactoryMode = mode;
        tLinkCB* out = nullptr;
        EXPECT_EQ(ZOVOpen(&out, kTestPort, "", nullptr, nullptr, nullptr, nullptr, nullptr, 0), kZOVErrMemory);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(CDRoot::NObjs, objects) << "no half-built block escapes";
}

TEST_F(ZOVTest, LifecycleValidityAndPhases) {
    int16_t objects = CDRoot::NObjs;
    tLinkCB* link = nullptr;
    ASSERT_EQ(ZOVOpen(&link, kTestPort, "QVPWINSZ 16", "QVPWINSZ 32", nullptr, nullptr, nullptr, nullptr, 0), 0);
    // An open link accounts for three counted objects; the count after ZOVDispose has to be back
    // at its starting value.
    EXPECT_EQ(CDRoot::NObjs, objects + 3);
    EXPECT_EQ(ZOVIsValid(link), 1);
    EXPECT_EQ(link->dataLink->params.window, 32) << "the settings text wins";
    EXPECT_EQ(link->phase, kZOVPhaseOpening);
    uint32_t state = 0;
    // The first status call still reports 1 although it moves the phase on to data, and only the
    // second reports 3. The tests that send or close afterwards therefore call ZOVStatus once
    // after opening.
    EXPECT_EQ(ZOVStatus(link, &state, nullptr), 0);
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(link->phase, kZOVPhaseData) << "the base session is connected at once";
    EXPECT_EQ(ZOVStatus(link, &state, nullptr), 0);
    EXPECT_EQ(state, 3u);

    ZOVSetUserData(link, 77);
    EXPECT_EQ(ZOVGetUserData(link), 77u);
    ZOVSetClientVersion(link, 2500);
    EXPECT_EQ(ZOVGetClientVersion(link), 2500);
    EXPECT_EQ(ZOVPacketSize(link), 512);
    // One text of keyword and value pairs serves both layers: DLSEND reaches the data link's
    // trace, SLDBG the session's flag.
    ZOVDebug(link, "DLSEND 1 SLDBG 1");
    EXPECT_EQ(link->dataLink->trace.send, 1);
    EXPECT_EQ(link->session->traceFlag, 1);

    // Nothing waiting: code 0.
    int code = -1, isReply = -1;
    uint8_t buf[kZOVMaxRecord];
    EXPECT_EQ(ZOVReceive(link, &code, buf, &isReply), 0);
    EXPECT_EQ(code, 0);

    // Close with everything acknowledged: the session closes on the next idle.
    EXPECT_EQ(ZOVClose(link), 0);
    EXPECT_EQ(link->phase, kZOVPhaseDraining);
    EXPECT_EQ(ZOVIdle(link), 0);
    EXPECT_EQ(link->phase, kZOVPhaseClosing);

    EXPECT_EQ(ZOVDispose(link), 0);
    EXPECT_EQ(CDRoot::NObjs, objects);
    gTrace.clear();
    EXPECT_EQ(ZOVIsValid(link), 0);
    EXPECT_NE(gTrace.find("ZOV: Reference to deallocated LCB"), std::string::npos);
    // With a disposed link, calls that return an error code give kZOVErrLinkFailed, while the
    // packet size, which has no error code, falls back to 0.
    EXPECT_EQ(ZOVIdle(link), kZOVErrLinkFailed);
    EXPECT_EQ(ZOVPacketSize(link), 0);
    gTrace.clear();
    int local = 0;
    EXPECT_EQ(ZOVIsValid(reinterpret_cast<tLinkCB*>(&local)), 0);
    EXPECT_NE(gTrace.find("ZOV: Invalid LCB"), std::string::npos);
    EXPECT_EQ(ZOVIsValid(nullptr), 0);
}

TEST_F(ZOVTest, CloseWaitsAtMost180TicksForOutstandingPackets) {
    tLinkCB* link = nullptr;
    ASSERT_EQ(ZOVOpen(&link, kTestPort, "", nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    uint32_t state;
    ZOVStatus(link, &state, nullptr);
    // With every packet dropped no acknowledgement can arrive, so only the time limit can end the
    // draining.
    gLoop.faults.drop = 1.0;
    tReqData r{};
    ZOVPut16(r.bytes, 10);
    ASSERT_EQ(ZOVSend(link, 68, &r, 0), 0);
    ASSERT_EQ(ZOVClose(link), 0);
    int steps = 0;
    // The limit of 1000 steps keeps a link that never stops draining from hanging the test. The
    // bounds below fit 180 ticks of 1/60 second: 3000 ms at 16 ms a step is about 188 steps.
    while (link->phase == kZOVPhaseDraining && steps < 1000) {
        EXPECT_EQ(ZOVIdle(link), 0);
        QvClockAdvance(16);
        ++steps;
    }
    EXPECT_EQ(link->phase, kZOVPhaseClosing);
    EXPECT_GE(steps, 170);
    EXPECT_LE(steps, 200);
    gLoop.faults.drop = 0;
    ZOVDispose(link);
}

// A link closed right after its caller took the peer's last packet writes that
// packet's acknowledgement before the session closes (while a write is still
// under way it waits for it): otherwise the peer goes on sending the packet
// into the hang-up, where it is read as modem answers.
TEST_F(ZOVTest, CloseWritesTheAcknowledgementOfWhatTheCallerTook) {
    // The link writes to toPeer and reads fromPeer; the peer below gets the same two channels the
    // other way round. They are locals, so the link must be disposed of before the test returns.
    memlink::Channel toPeer{3}, fromPeer{4};
    gOut = &toPeer;
    gIn = &fromPeer;
    gFactoryMode = 3;
    tLinkCB* link = nullptr;
    ASSERT_EQ(ZOVOpen(&link, kTestPort, "", nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    uint32_t state = 0;
    ZOVStatus(link, &state, nullptr);
    ASSERT_EQ(link->phase, kZOVPhaseData);
    memlink::MemLink peer(&fromPeer, &toPeer);
    tCfgRec cfg{"", nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(peer.IDLink(nullptr, &cfg, 0), 0);

    uint8_t rec[kZOVMaxRecord] = {1, 2, 3, 4};
    ASSERT_EQ(peer.XmitPacket(70, 4, rec, nullptr, nullptr, 0, 0), 0);
    int code = 0, isReply = 0;
    // Each round lets the peer write, the link read and the caller take what has arrived. Taking
    // the record is what leaves the link owing an acknowledgement.
    for (int i = 0; i < 50 && code != 70; ++i) {
        peer.Idle();
        ASSERT_EQ(ZOVIdle(link), 0);
        ASSERT_EQ(ZOVReceive(link, &code, rec, &isReply), 0);
    }
    ASSERT_EQ(code, 70);
    // Whatever the link wrote so far is thrown away, so the single packet counted after the close
    // can only be the acknowledgement.
    toPeer.queue.clear();

    volatile int16_t writing = 1;
    link->dataLink->writingFlag = &writing;
    ASSERT_EQ(ZOVClose(link), 0);
    // Ten steps are 160 ms, far below the closing time limit, so the link is still draining
    // because of the write flag and not for want of time.
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(ZOVIdle(link), 0);
        QvClockAdvance(16);
    }
    EXPECT_EQ(link->phase, kZOVPhaseDraining) << "the acknowledgement waits for the write under way";
    EXPECT_TRUE(toPeer.queue.empty());
    writing = 0;
    for (int i = 0; i < 10 && link->phase == kZOVPhaseDraining; ++i) ASSERT_EQ(ZOVIdle(link), 0);
    EXPECT_EQ(link->phase, kZOVPhaseClosing);
    EXPECT_FALSE(link->dataLink->AcksOwed());
    ASSERT_EQ(toPeer.queue.size(), 1u) << "the acknowledgement went out before the close";
    EXPECT_FALSE(peer.TxDone());
    peer.Idle();
    EXPECT_TRUE(peer.TxDone()) << "the peer has nothing left to send again";
    // The flag is a local variable, so the link must let go of its address.
    link->dataLink->writingFlag = nullptr;
    ZOVDispose(link);
}

TEST_F(ZOVTest, UnsequencedPackets) {
    tLinkCB* link = nullptr;
    ASSERT_EQ(ZOVOpen(&link, kTestPort, "", nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    tReqData r{};
    ZOVPut16(r.bytes, 0x1234);
    EXPECT_EQ(ZOVSendPacket(link, 12, &r, 4, 0), 0);
    ASSERT_EQ(gLoop.queue.size(), 1u);
    // This refers to the packet inside the queue, so it may be used only until ZOVGetPacket takes
    // that packet out.
    const std::vector<uint8_t>& pkt = gLoop.queue.front();
    // Seven header bytes and four data bytes: the code is at 3, the checksum at 4 and 5, the data
    // length at 6 and the data from 7 on.
    ASSERT_EQ(pkt.size(), 11u);
    EXPECT_EQ(pkt[0], 0);
    EXPECT_EQ(pkt[2], 0);
    EXPECT_EQ(pkt[3], 12);
    EXPECT_EQ(pkt[6], 4);
    EXPECT_EQ(pkt[7], 0x12);  // converted to wire order in a copy
    EXPECT_EQ(ZOVGet16(r.bytes), 0x1234);
    // The checksum is the 16-bit sum of the bytes other than its own two, high byte first. Code
    // 12, length 4 and the data bytes 0x12 and 0x34 contribute 12 + 4 + 18 + 52 = 86.
    uint16_t sum = 0;
    for (size_t i = 0; i < pkt.size(); ++i)
        if (i != 4 && i != 5) sum = static_cast<uint16_t>(sum + pkt[i]);
    EXPECT_EQ(pkt[4], sum >> 8);
    EXPECT_EQ(pkt[5], sum & 0xFF);
    int code = 0;
    uint8_t out[kZOVMaxRecord];
    EXPECT_EQ(ZOVGetPacket(link, &code, out), 0);
    EXPECT_EQ(code, 12);
    EXPECT_EQ(out[0], 0x12);
    // The buffer was not initialised, so this zero after the four data bytes was written by
    // ZOVGetPacket.
    EXPECT_EQ(out[4], 0);
    // A damaged one gives code 0; a length above 255 is refused.
    ZOVSendPacket(link, 12, &r, 4, 0);
    // Flipping one data bit changes the sum by one. The call still returns 0, so a caller can tell
    // a damaged packet only by its code.
    gLoop.queue.front()[8] ^= 1;
    EXPECT_EQ(ZOVGetPacket(link, &code, out), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ZOVSendPacket(link, 12, &r, 256, 0), kZOVErrTooLarge);
    EXPECT_TRUE(gLoop.queue.empty());
    ZOVDispose(link);
}

TEST(ZOVKeywords, ConnectionTextThenSettings) {
    tDLParams p{8, 512, 1, 0, 1};
    tCfgRec cfg{"QVPWINSZ 16 QVPPKTSZ = 300", "QVPWINSZ 32", nullptr, nullptr, nullptr};
    // The texts are applied in order, so window goes from 8 to 16 and then to 32, while the packet
    // size, named only in the first text, stays at 300. The equals sign is optional.
    EXPECT_EQ(CfgRecToStruct(&cfg, DLTemplate, &p), 0);
    EXPECT_EQ(p.window, 32);
    EXPECT_EQ(p.pktSize, 300);
    // Values come back with their length in v[0] and the text from v[1] on. An absent keyword
    // gives length 0, a repeated one its last value, and the final argument caps the length: with
    // 4, ten letters become "abcd".
    unsigned char v[256];
    ZOVGetKWParm("SCRIPT", "USERID ann CONNTYPE 8", v, 63);
    EXPECT_EQ(v[0], 0);
    ZOVGetKWParm("USERID", "USERID ann USERID bob", v, 63);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(v + 1), v[0]), "bob");
    ZOVGetKWParm("USERID", "USERID abcdefghij", v, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(v + 1), v[0]), "abcd");
    tZOVConfig zc{8, 1, 0};
    tCfgRec zcfg{"NETQ 3 ENET 1", nullptr, nullptr, nullptr, nullptr};
    CfgRecToStruct(&zcfg, ZOVConfigTemplate, &zc);
    // A keyword that the text does not mention leaves the field at its preset value.
    EXPECT_EQ(zc.netBufs, 8);
    EXPECT_EQ(zc.netQ, 3);
    EXPECT_EQ(zc.enet, 1);
}

TEST(ZOVPorts, BuildAndParsePortTexts) {
    char t[64] = "Modem";
    // For this port type the second number is written and read as hexadecimal; parsing also cuts
    // the text back to the bare name.
    ZOVBuildPortStr(16, t, 64, 3, 0x1A2B);
    EXPECT_STREQ(t, "Modem#3#1A2B");
    unsigned long a = 0, b = 0;
    ZOVParsePortStr(16, t, &a, &b);
    EXPECT_STREQ(t, "Modem");
    EXPECT_EQ(a, 3ul);
    EXPECT_EQ(b, 0x1A2Bul);
    // The full text needs 12 characters and a terminator, 13 bytes in all. In a buffer of 8 the
    // result is an empty text rather than a shortened one, and the name it held is gone too.
    char small[8] = "Modem";
    ZOVBuildPortStr(16, small, 8, 3, 0x1A2B);
    EXPECT_STREQ(small, "");
    char c[64] = "ISDN2:Line#1";
    // This port type puts the first number before the colon and the second after the number sign;
    // building from the parsed "Line" restores the same text.
    ZOVParsePortStr(18, c, &a, &b);
    EXPECT_STREQ(c, "Line");
    EXPECT_EQ(a, 2ul);
    EXPECT_EQ(b, 1ul);
    ZOVBuildPortStr(18, c, 64, 2, 1);
    EXPECT_STREQ(c, "ISDN2:Line#1");
    char other[16] = "COM1";
    // Other port types carry no numbers, so the text stays as it is.
    ZOVBuildPortStr(4, other, 16, 1, 2);
    EXPECT_STREQ(other, "COM1");
}

TEST(ZOVPorts, CompareNetAddresses) {
    tQVNetAddr a{}, b{};
    a.kind = b.kind = 5;
    a.length = b.length = 8;
    auto set = [](tQVNetAddr& x, uint16_t port, uint32_t host) {
        ZOVPut16(x.addr + 2, port);
        ZOVPut32(x.addr + 4, host);
    };
    set(a, 100, 0x0A000001);
    set(b, 200, 0x0A000001);
    EXPECT_EQ(ZOVCompareNetAddr(nullptr, nullptr, 1), 0);
    // A missing address sorts after a present one, and two missing ones are equal.
    EXPECT_EQ(ZOVCompareNetAddr(nullptr, &a, 1), 1);
    EXPECT_EQ(ZOVCompareNetAddr(&a, nullptr, 1), -1);
    // The last argument decides whether ports count: 100 and 200 differ only when it is 1.
    EXPECT_EQ(ZOVCompareNetAddr(&a, &b, 0), 0);
    EXPECT_EQ(ZOVCompareNetAddr(&a, &b, 1), -1);
    set(b, 100, 0x09000001);
    EXPECT_EQ(ZOVCompareNetAddr(&a, &b, 1), 1);
    b.length = 10;
    // The shorter address comes first even though its host number is the higher one, so length is
    // compared before the host.
    EXPECT_EQ(ZOVCompareNetAddr(&a, &b, 1), -1);
}

TEST(ZOVNetwork, SocketLibraryUseCountAndErrors) {
    // The count is compared with its value on entry, because the library may already be in use.
    // Each load needs its own unload: after the first of two, the library must still be loaded.
    int before = WinSockFunc.useCount;
    ASSERT_EQ(LoadWinSockDLL(), 1);
    ASSERT_EQ(LoadWinSockDLL(), 1);
    EXPECT_EQ(WinSockFunc.useCount, before + 2);
    UnloadWinSockDLL();
    EXPECT_EQ(WinSockFunc.loaded, 1);
    UnloadWinSockDLL();
    EXPECT_EQ(WinSockFunc.useCount, before);

    struct Case {
        int error, answer;
    } cases[] = {{WSAEWOULDBLOCK, 1012}, {WSAEINVAL, 1027},     {WSAENOTSOCK, 1027}, {WSAEADDRINUSE, 1072},
                 {WSAECONNRESET, 1027},  {WSAENETUNREACH, 1044}, {WSAETIMEDOUT, 1044}, {WSAENOBUFS, 1002},
                 {WSAEHOSTDOWN, 1027}};
    for (const Case& c : cases) EXPECT_EQ(TranslateWinSockError(c.error, 0), c.answer) << c.error;
    WSASetLastError(WSAETIMEDOUT);
    // An error of -1 makes the function fetch the thread's last socket error itself, giving the
    // same answer as WSAETIMEDOUT in the table.
    EXPECT_EQ(TranslateWinSockError(-1, 0), 1044);

    // The 99 shows that a failed look-up overwrites the result with 0.
    uint32_t addr = 99;
    EXPECT_EQ(ZOVLookupDNS("", &addr), kZOVErrUnreachable);
    EXPECT_EQ(addr, 0u);
    EXPECT_EQ(ZOVLookupDNS("127.0.0.1", &addr), 0);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&addr);
    EXPECT_EQ(b[0], 127);  // network order
    EXPECT_EQ(b[3], 1);
}
