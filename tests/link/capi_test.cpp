// ISDN CAPI transport: the library layer, the lines and the byte stream and
// session, run against a fake controller below the CAPI function table (and
// once against the real libcapi20, which finds no controller here).
#include <gtest/gtest.h>

#include <link.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/sysservices.h"
#include "link/transports/capi_line.h"
#include "link/transports/capi_stream.h"
#include "link/transports/ports_capi.h"
#include "link/zov.h"
#include "link/zoverrors.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "tests/link/capi_fake.h"
#include "tests/support/scripted_display.h"

using capifake::Cmd;
using capifake::FakeController;

namespace {

// These name the messages the application itself sends, requests and responses. Confirmations and
// indications come from the controller, so the checks on the fake's list of sent messages need no
// constants for them.
constexpr uint16_t kConnectReq = Cmd(CAPI_CONNECT, CAPI_REQ);
constexpr uint16_t kConnectResp = Cmd(CAPI_CONNECT, CAPI_RESP);
constexpr uint16_t kConnectActiveResp = Cmd(CAPI_CONNECT_ACTIVE, CAPI_RESP);
constexpr uint16_t kConnectB3Req = Cmd(CAPI_CONNECT_B3, CAPI_REQ);
constexpr uint16_t kConnectB3Resp = Cmd(CAPI_CONNECT_B3, CAPI_RESP);
constexpr uint16_t kConnectB3ActiveResp = Cmd(CAPI_CONNECT_B3_ACTIVE, CAPI_RESP);
constexpr uint16_t kDataReq = Cmd(CAPI_DATA_B3, CAPI_REQ);
constexpr uint16_t kDataResp = Cmd(CAPI_DATA_B3, CAPI_RESP);
constexpr uint16_t kDiscB3Req = Cmd(CAPI_DISCONNECT_B3, CAPI_REQ);
constexpr uint16_t kDiscB3Resp = Cmd(CAPI_DISCONNECT_B3, CAPI_RESP);
constexpr uint16_t kDiscReq = Cmd(CAPI_DISCONNECT, CAPI_REQ);
constexpr uint16_t kDiscResp = Cmd(CAPI_DISCONNECT, CAPI_RESP);
constexpr uint16_t kListenReq = Cmd(CAPI_LISTEN, CAPI_REQ);

// One pass is often not enough: a request sent while one message is handled may have its
// confirmation taken only in a later pass. Ten passes leave room for a whole connect or clear
// sequence, and extra passes on a settled stream do no harm to these tests.
void Pump(CSerCAPI& s, int times = 10) {
    for (int i = 0; i < times; ++i) s.Idle();
}

tCfgRec Cfg(const char* text) { return tCfgRec{text, nullptr, nullptr, nullptr, nullptr}; }

// Gives a test its own fake controller and checks afterwards that nothing stays registered.
// Streams and lines are locals of the test body, so their destructors have run by the time
// TearDown reads the counters; an object kept in the fixture itself would still be alive then and
// fail the checks.
class CapiTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = std::make_unique<FakeController>();
        // Recorded boxes outlive a single test, and NumberLengthLimitAndWrapperBox expects exactly
        // one, so each test starts with an empty record.
        QvClearRecordedMessageBoxes();
    }
    void TearDown() override {
        // A null value deletes the key. Left in place, AnswerCalls would let a later test listen
        // where it expects to be refused for lack of the setting.
        WritePrivateProfileStringA("ISDN", "AnswerCalls", nullptr, "QVIC.INI");
        WritePrivateProfileStringA("ISDN", "AllowedCallers", nullptr, "QVIC.INI");
        EXPECT_EQ(TQCapiRegistrations(), 0) << "every registration is released";
        EXPECT_EQ(TQCapiLineCount(), 0) << "no line is left in the line list";
        fake.reset();
    }
    std::unique_ptr<FakeController> fake;
};

}  // namespace

// ---------------------------------------------------------------------------
// Without a controller.

// libcapi20 is loaded when a CAPI port is first used, never by the program
// loader: nothing of it runs in a program that does not use ISDN.
TEST(CapiLibrary, LoadedOnFirstUseNotAtProgramStart) {
    std::vector<std::string> needed;
    const char* strtab = nullptr;
    // DT_NEEDED entries hold offsets into the string table, and the table's own entry may come
    // after them, hence two walks: the first finds the table, the second reads the names. The
    // address is used as it stands, which relies on the loader having relocated it already.
    for (const ElfW(Dyn)* d = _DYNAMIC; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_STRTAB) strtab = reinterpret_cast<const char*>(d->d_un.d_ptr);
    }
    ASSERT_NE(strtab, nullptr);
    for (const ElfW(Dyn)* d = _DYNAMIC; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_NEEDED) needed.emplace_back(strtab + d->d_un.d_val);
    }
    // Without this check an empty list would let the loop below pass without having looked at
    // anything.
    ASSERT_FALSE(needed.empty()) << "the program's own dependencies were read";
    for (const std::string& n : needed) EXPECT_EQ(n.find("capi20"), std::string::npos) << n;
    EXPECT_EQ(CapiOpenLibrary("libcapi20-absent.so.3"), nullptr);
    ASSERT_NE(CapiLibraryFunctions(), nullptr) << "libcapi20 is installed here";
    // The memory map is read only after CapiLibraryFunctions has returned, since that call is what
    // brings the library into the process.
    bool mapped = false;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) mapped = mapped || line.find("libcapi20") != std::string::npos;
    EXPECT_TRUE(mapped) << "loaded once asked for";
}

TEST(CapiNoController, RealLibraryAnswersNotInstalledAndTheStreamGives1072) {
    ASSERT_EQ(TQCapiRegistrations(), 0);
    // Non-zero start values, so that the zero expected in count must have been written by the
    // failed call and is not just left over.
    uint16_t appl = 77, count = 9;
    EXPECT_EQ(TQCapiRegister(&appl, &count), 0x1009);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(TQCapiRegistrations(), 0);
    EXPECT_EQ(gCapiDLL.UseCount(), 0) << "the library is not kept after a failed registration";

    CSerCAPI stream;
    tCfgRec cfg = Cfg("CAPIPORT FakeISDN PHONE 0301234");
    EXPECT_EQ(stream.Init(&cfg, 0), kZOVErrBadSetup);

    // The same failure has to come through the link's general open call too, which needs the CAPI
    // port type registered first.
    ZOVRegisterCAPIPorts();
    tLinkCB* block = reinterpret_cast<tLinkCB*>(1);
    EXPECT_EQ(ZOVOpen(&block, kCapiPortType, "CAPIPORT FakeISDN PHONE 0301234", nullptr, nullptr, nullptr, nullptr,
                      nullptr, 0),
              kZOVErrBadSetup);
}

// ---------------------------------------------------------------------------
// Library layer.

TEST_F(CapiTest, RegistrationIsSharedAndCounted) {
    fake->controllers = 2;
    {
        // Held by pointer so that it can go before the second object; plain locals would be
        // destroyed in reverse order. Dropping the object that made the registration shows that
        // the registration belongs to the count and not to its first user: releases stays 0 until
        // the second one goes as well.
        auto first = std::make_unique<CTQCapiSystem>();
        CTQCapiSystem second;
        ASSERT_EQ(first->Init(), 0);
        ASSERT_EQ(second.Init(), 0);
        EXPECT_EQ(fake->registers, 1);
        EXPECT_EQ(first->GetAppID(), 5);
        EXPECT_EQ(second.GetAppID(), 5);
        EXPECT_EQ(first->GetLineCount(), 2);
        EXPECT_EQ(second.GetLineCount(), 2);
        first.reset();
        EXPECT_EQ(fake->releases, 0);
    }
    EXPECT_EQ(fake->releases, 1);
    EXPECT_EQ(gCapiDLL.UseCount(), 0);
}

TEST_F(CapiTest, RegistrationFailures) {
    struct Case {
        bool installed;
        int controllers;
        unsigned registerError;
        int expected;
    } cases[] = {
        {false, 1, 0, 0x1009},
        {true, 0, 0, kCapiErrNoController},
        {true, 1, 0x1005, 0x1005},
    };
    // The counters are read while sys still exists, so a failed Init must itself give back the
    // library and leave nothing for the destructor to undo.
    for (const Case& c : cases) {
        fake->installed = c.installed;
        fake->controllers = c.controllers;
        fake->registerError = c.registerError;
        CTQCapiSystem sys;
        EXPECT_EQ(sys.Init(), c.expected);
        EXPECT_FALSE(sys.IsRegistered());
        EXPECT_EQ(TQCapiRegistrations(), 0);
        EXPECT_EQ(gCapiDLL.UseCount(), 0);
    }
    // The third case does reach the register call, since its error 0x1005 comes back, yet the
    // count stays 0: the fake counts registrations that succeeded.
    EXPECT_EQ(fake->registers, 0);
}

TEST(CapiLib, CIPValueIsTheLowestBitSet) {
    // Mask 6 is binary 110, so its lowest set bit is 1; 0x10010 has bits 4 and 16 and gives 4. An
    // empty mask gives 0, the same as mask 1, so the result alone cannot tell the two apart.
    struct Case {
        uint32_t mask;
        int value;
    } cases[] = {{4, 2}, {0, 0}, {1, 0}, {6, 1}, {0x80000000u, 31}, {0x10010, 4}};
    for (const Case& c : cases) EXPECT_EQ(TQCapiCIPValue(c.mask), c.value) << c.mask;
}

TEST_F(CapiTest, ConnectRequestBytesMatchLibcapi20sEncoder) {
    CTQCapiLine line;
    ASSERT_EQ(line.Init("fakeisdn", 0), 0) << "the controller name is compared without regard to case";
    // Three different values, so that protocols written in the wrong order would show in the byte
    // comparison.
    line.SetBProtocols(1, 2, 3);
    ASSERT_EQ(line.PlaceCall("0301234", nullptr), 0);
    const capifake::Sent* req = fake->LastSent(kConnectReq);
    ASSERT_NE(req, nullptr);

    // A CAPI structure starts with the length of what follows: 8 is the type byte 0x80 plus seven
    // digits. A structure without content is the single byte 0, as in the next array.
    unsigned char called[] = {8, 0x80, '0', '3', '0', '1', '2', '3', '4'};
    unsigned char empty[] = {0};
    _cmsg m;
    // CONNECT_REQ as libcapi20's own header fill and encoder make it.
    CapiCmsgHeader(&m, 5, CAPI_CONNECT, CAPI_REQ, 1, 1);
    m.CIPValue = 2;
    m.CalledPartyNumber = called;
    m.CallingPartyNumber = empty;
    m.B1protocol = 1;
    m.B2protocol = 2;
    m.B3protocol = 3;
    m.B1configuration = m.B2configuration = m.B3configuration = empty;
    std::vector<uint8_t> expected(512);
    CapiCmsg2Message(&m, expected.data());
    // A CAPI message begins with its total length, low byte first. Cutting the buffer to it
    // removes the unused rest of the 512 bytes, which would otherwise make the comparison fail.
    expected.resize(expected[0] | expected[1] << 8);
    EXPECT_EQ(req->raw, expected);
    // The fields as CAPI reads them.
    EXPECT_EQ(req->m.Messagenumber, 1);
    EXPECT_EQ(req->m.adr.adrController, 1u);
    EXPECT_EQ(req->m.CIPValue, 2);
    ASSERT_NE(req->m.CalledPartyNumber, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(req->m.CalledPartyNumber, req->m.CalledPartyNumber + 9),
              std::vector<uint8_t>(called, called + 9));
}

TEST_F(CapiTest, UnroutedIndicationsAreAllAnswered) {
    CTQCapiSystem sys;
    ASSERT_EQ(sys.Init(), 0);
    // The ID exists only after Init, and the fake needs it before the first indication is queued.
    // The tests that play the controller's side repeat this step after their own Init.
    fake->applId = sys.GetAppID();
    fake->IncomingCall("0301234");                       // no line listens
    // The literal supplies a length byte of 0, an empty structure. A null pointer would be a
    // different thing, so the indications below that carry structures pass it as well.
    fake->Indicate(CAPI_INFO, 0x0201, [](_cmsg& m) { m.InfoNumber = 0x28; m.InfoElement = (_cstruct) "\0"; });
    fake->Indicate(CAPI_FACILITY, 0x0201, [](_cmsg& m) {
        m.FacilitySelector = 1;
        m.FacilityIndicationParameter = (_cstruct) "\0";
    });
    fake->Indicate(CAPI_DISCONNECT, 0x0301, [](_cmsg& m) { m.Reason = 0x3490; });
    fake->Indicate(CAPI_DISCONNECT_B3, 0x010301, [](_cmsg& m) { m.NCPI = (_cstruct) "\0"; });
    fake->SendData("stray");  // on an NCCI no line has
    // Six messages are waiting and one poll takes at most six, so three passes are more than
    // enough.
    for (int i = 0; i < 3; ++i) TQCapiIdle();
    EXPECT_TRUE(fake->unanswered.empty());
    // A data block stays held until its DATA_B3_RESP returns the handle, so even data for an
    // unknown connection must be answered or the controller never gets the block back.
    EXPECT_TRUE(fake->heldBlocks.empty());
    const capifake::Sent* resp = fake->LastSent(kConnectResp);
    ASSERT_NE(resp, nullptr);
    // Reject 2 refuses the call, where 0 accepts it, as the answering test further down shows.
    EXPECT_EQ(resp->m.Reject, 2);
    const capifake::Sent* fac = fake->LastSent(Cmd(CAPI_FACILITY, CAPI_RESP));
    ASSERT_NE(fac, nullptr);
    EXPECT_EQ(fac->m.FacilitySelector, 1);
}

TEST_F(CapiTest, PumpTakesAtMostSixMessagesPerPoll) {
    CTQCapiSystem sys;
    ASSERT_EQ(sys.Init(), 0);
    for (int i = 0; i < 8; ++i) fake->Indicate(CAPI_INFO, 0x0101, [](_cmsg& m) { m.InfoElement = (_cstruct) "\0"; });
    TQCapiIdle();
    // Of eight messages six are taken and two remain. The unanswered count matches the pending
    // count, so each message taken was also answered within the same poll.
    EXPECT_EQ(fake->Pending(), 2u);
    EXPECT_EQ(fake->unanswered.size(), 2u);
    TQCapiIdle();
    EXPECT_TRUE(fake->unanswered.empty());
}

TEST(CapiLib, DataQueuePeekCopiesAtMostTheBlock) {
    CDataQ q;
    std::string block(40, 'x');
    for (int i = 0; i < 40; ++i) block[i] = static_cast<char>('A' + i % 26);
    ASSERT_EQ(q.Put(block.data(), 40, kDataQCopy), 1);
    block[0] = '?';  // the queue holds its own copy
    struct Case {
        uint32_t asked;
        uint32_t copied;
    } cases[] = {{100, 40}, {10, 10}};
    // The length goes in as the room in the destination and comes back as the block's full size,
    // 40 in both cases, even where just 10 bytes were copied. A caller must therefore not take the
    // returned length for the number of bytes it received. The dot after the copied part shows
    // that nothing was written beyond it.
    for (const Case& c : cases) {
        char dst[128];
        std::memset(dst, '.', sizeof dst);
        uint32_t length = c.asked, flags = 0;
        ASSERT_EQ(q.Peek(dst, &length, &flags), 1);
        EXPECT_EQ(length, 40u);
        EXPECT_EQ(flags, kDataQCopy);
        EXPECT_EQ(std::string(dst, c.copied), std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN").substr(0, c.copied));
        EXPECT_EQ(dst[c.copied], '.');
    }
    ASSERT_EQ(q.Put("abc", 3, kDataQCopy), 1);
    EXPECT_EQ(q.GetCount(), 2u);
    EXPECT_EQ(q.GetBytes(), 43u);
    uint32_t length = 0;
    // Get without a destination drops the front block: 43 bytes less its 40 leaves the 3 of the
    // second.
    ASSERT_EQ(q.Get(nullptr, &length, nullptr), 1);
    EXPECT_EQ(q.GetBytes(), 3u);
    q.DiscardAll();
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_EQ(q.Peek(static_cast<void*>(nullptr), &length, nullptr), 0);
}

TEST(CapiLib, ConnectionTable) {
    // The table is shared by the whole process, so it is reset before the test and again at its
    // end; otherwise slots taken here would be missing for whatever uses it next.
    InitConnectionIDHandling();
    std::vector<int> got;
    for (int i = 0; i < 9; ++i) got.push_back(AllocConnection());
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, -1}));
    // The low byte of a PLCI is the controller, here 2, and the next byte numbers the connection
    // on it. An NCCI puts its own number above the PLCI, so 0x010202 belongs to PLCI 0x0202. Slot
    // 3 is the one allocated slot given a PLCI, which is why controller 2 counts one connection
    // while eight slots are taken.
    SetConnectionPLCI(3, 0x0202);
    SetConnectionNCCI(3, 0x010202);
    EXPECT_EQ(GetController(3), 2);
    EXPECT_EQ(GetConnectionByPLCI(0x0202), 3);
    EXPECT_EQ(GetConnectionByNCCI(0x010202), 3);
    EXPECT_EQ(GetNumberOfConnections(2), 1);
    EXPECT_EQ(GetState(-1), -1);

    SetCalledPartyNumber(3, "123");
    const unsigned char* called = GetCalledPartyNumberStruct(3);
    // Length 4 covers the type byte 0x80 and three digits; the sixth byte compared is a terminator
    // outside that length. The calling number has two leading bytes in place of one, so there
    // length 4 leaves room for just the two digits of 45.
    EXPECT_EQ(std::vector<uint8_t>(called, called + 6), (std::vector<uint8_t>{4, 0x80, '1', '2', '3', 0}));
    SetCallingPartyNumber(3, "45");
    const unsigned char* calling = GetCallingPartyNumberStruct(3);
    EXPECT_EQ(std::vector<uint8_t>(calling, calling + 6), (std::vector<uint8_t>{4, 0x00, 0x80, '4', '5', 0}));
    char digits[256];
    GetCalledPartyNumber(3, digits);
    EXPECT_STREQ(digits, "123");
    GetCallingPartyNumber(3, digits);
    EXPECT_STREQ(digits, "45");
    SetCallingPartyNumber(3, "");
    // This compares addresses, not contents: an empty number yields the shared EmptyStruct itself.
    EXPECT_EQ(GetCallingPartyNumberStruct(3), EmptyStruct);
    FreeConnection(3);
    EXPECT_EQ(GetConnectionByPLCI(0x0202), -1);
    // Freeing a slot also drops its PLCI, so messages for the old call no longer find it, and the
    // slot is handed out again at once. A connection number kept after the free may thus come to
    // mean another call.
    EXPECT_EQ(AllocConnection(), 3);
    InitConnectionIDHandling();
}

// ---------------------------------------------------------------------------
// Lines.

TEST(CapiLine, StateNamesAndCallerIDFilter) {
    EXPECT_STREQ(CTQCapiLine::GetStateName(4), "Connected");
    EXPECT_STREQ(CTQCapiLine::GetStateName(9), "unknown state 9");
    struct Case {
        std::vector<uint8_t> structure;
        const char* text;
    } cases[] = {
        {{6, 0x01, 0x80, '1', '2', '3', '4'}, "1234"},
        {{5, 0x21, 0x80, '5', '6', '7'}, "!567"},  // a printable type byte stays
        {{0}, ""},
    };
    for (const Case& c : cases) {
        // The filter is told nothing about the size of its output, so the caller has to provide a
        // buffer long enough for the structure's text.
        char text[64];
        FilterCallerID(text, c.structure.data());
        EXPECT_STREQ(text, c.text);
    }
    char text[64] = "x";
    FilterCallerID(text, nullptr);
    EXPECT_STREQ(text, "");
}

TEST_F(CapiTest, NumberLengthLimitAndWrapperBox) {
    {
        CTQCapiLine line;
        ASSERT_EQ(line.Init("FakeISDN", 0), 0);
        // With 81 digits the call is refused before a message is built. The error is both returned
        // and shown in a message box, and the fake has seen no CONNECT_REQ.
        EXPECT_EQ(line.PlaceCall(std::string(81, '1').c_str(), nullptr), ceParameter);
        ASSERT_EQ(QvRecordedMessageBoxes().size(), 1u);
        EXPECT_EQ(QvRecordedMessageBoxes()[0].text, " ceParameter");
        EXPECT_EQ(QvRecordedMessageBoxes()[0].caption, "TQCapi Error");
        EXPECT_EQ(fake->LastSent(kConnectReq), nullptr);
    }
    {
        CTQCapiLine line;
        ASSERT_EQ(line.Init("FakeISDN", 0), 0);
        EXPECT_EQ(line.PlaceCall(std::string(80, '2').c_str(), nullptr), 0);
        const capifake::Sent* req = fake->LastSent(kConnectReq);
        ASSERT_NE(req, nullptr);
        // 80 digits are the longest number accepted; with the type byte in front the structure's
        // length is 81.
        EXPECT_EQ(req->m.CalledPartyNumber[0], 81);
    }
    {
        CTQCapiLine line;
        EXPECT_EQ(line.Init("Other Card", 0), ceNotFound);
    }
}

TEST_F(CapiTest, LineReadAssemblesBlocksAndContinuesInIdle) {
    CTQCapiLine line;
    ASSERT_EQ(line.Init("FakeISDN", 0), 0);
    fake->applId = line.GetCAPI().GetAppID();
    // Blocks are handed to the line directly, so reading can be tested without a connection.
    line.DataAvailable("abcd", 4);
    line.DataAvailable("efghijkl", 8);
    char buf[16] = {};
    // The line keeps the address of this flag and of the buffer while a read is outstanding and
    // fills both from Idle, so they must outlive the read. The 7 shows that a read completed at
    // once still writes 0 here.
    volatile int16_t busy = 7;
    ASSERT_EQ(line.Read(buf, 10, &busy), 0);
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(std::string(buf, 10), "abcdefghij");
    uint16_t readable = 0, writing = 9;
    line.GetCount(&readable, &writing);
    // 4 and 8 bytes came in and 10 were read, so the first read crossed a block boundary and left
    // "kl" of the second block.
    EXPECT_EQ(readable, 2);
    EXPECT_EQ(writing, 0);

    // A read longer than what is queued stays outstanding until data arrive.
    std::memset(buf, 0, sizeof buf);
    ASSERT_EQ(line.Read(buf, 6, &busy), 0);
    EXPECT_EQ(busy, 1);
    // One read at a time: while the six-byte read waits, a further one is refused and must not
    // disturb it. The first read later completes with "kl" from before and "mnop" from the new
    // block.
    EXPECT_EQ(line.Read(buf, 1, &busy), ceProgramError);
    line.Idle();
    EXPECT_EQ(busy, 1);
    fake->SendData("mnop");  // not on the line's NCCI: answered, never queued
    line.Idle();
    EXPECT_EQ(busy, 1);
    line.DataAvailable("mnop", 4);
    line.Idle();
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(std::string(buf, 6), "klmnop");
    EXPECT_TRUE(fake->heldBlocks.empty());
}

// ---------------------------------------------------------------------------
// Byte stream.

TEST(CapiStream, LineNumbers) {
    // Line numbers count from 1 in the setup text and from 0 in the program. Digits after a # are
    // used whatever stands before it, and an empty text means the first line, just like "1".
    struct Case {
        const char* text;
        int number;
    } cases[] = {{"2", 1}, {"Line#2", 1}, {"abc#2", 1}, {"", 0}, {"1", 0}};
    for (const Case& c : cases) EXPECT_EQ(CapiLineNumber(c.text), c.number) << c.text;
}

TEST(CapiStream, ErrorMapping) {
    struct Case {
        int code;
        int link;
    } cases[] = {{0, 0},        {1901, 1002}, {1902, 1058}, {1903, 1057}, {1904, 1058}, {1905, 1019},
                 {1906, 1017},  {1990, 1019}, {1991, 1011}, {1999, 1011}, {0x1009, 1072}, {0x3301, 1072}};
    for (const Case& c : cases) EXPECT_EQ(CapiErrorToZOV(c.code, 0), c.link) << c.code;
    // A non-zero second argument replaces the 1002 that code 1901 gives otherwise, but it never
    // turns success into an error: code 0 stays 0.
    EXPECT_EQ(CapiErrorToZOV(1901, 1044), 1044);
    EXPECT_EQ(CapiErrorToZOV(0, 1044), 0);
}

TEST_F(CapiTest, OutgoingCallConnectsPassesDataBothWaysAndClearsInOrder) {
    {
        // The inner scope ends the stream before the release count is checked after it.
        CSerCAPI s;
        tCfgRec cfg = Cfg("CAPIPORT FakeISDN PHONE 0301234 LINE ISDN#2 B1 0 B2 0 B3 0");
        ASSERT_EQ(s.Init(&cfg, 0), 0);
        EXPECT_EQ(s.LineNumber(), 1);
        EXPECT_EQ(s.PortState(), kCapiPortCalling);
        fake->applId = s.Line().GetCAPI().GetAppID();
        s.Idle();  // CONNECT_CONF and CONNECT_ACTIVE_IND
        Pump(s);
        EXPECT_EQ(s.PortState(), kCapiPortConnected);
        EXPECT_EQ(s.Line().GetPLCI(), 0x0101);
        EXPECT_EQ(s.Line().GetNCCI(), 0x010101);
        // The caller opens the B3 connection, and does so only after answering CONNECT_ACTIVE_IND.
        // Confirmations need no answer, so none shows up in this list.
        EXPECT_EQ(fake->SentCommands(),
                  (std::vector<uint16_t>{kConnectReq, kConnectActiveResp, kConnectB3Req, kConnectB3ActiveResp}));

        // Out through the B channel: busy until CAPI confirms the block.
        ASSERT_EQ(s.Write("hello", 5), 0);
        EXPECT_EQ(*s.writingFlag, 1);
        // The status word goes in as a question, here about the write under way, and count then
        // holds the bytes concerned. Asked with kSerInputWaiting below, the same call counts the
        // bytes ready to read.
        uint32_t st = kSerWritePending, count = 0;
        s.Status(&st, &count);
        EXPECT_EQ(count, 5u);
        EXPECT_EQ(st & kSerWritePending, kSerWritePending);
        EXPECT_EQ(s.Write("again", 5), kZOVErrUnsupported);
        s.Idle();
        EXPECT_EQ(*s.writingFlag, 0);
        const capifake::Sent* data = fake->LastSent(kDataReq);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::string(data->data.begin(), data->data.end()), "hello");
        EXPECT_EQ(data->m.adr.adrNCCI, 0x010101u);

        // In through the B channel: blocks of 4 and 8 bytes, read as 10 and 2.
        fake->SendData("0123");
        fake->SendData("456789AB");
        s.Idle();
        EXPECT_TRUE(fake->heldBlocks.empty()) << "every DATA_B3_IND is answered with its handle";
        st = kSerInputWaiting;
        s.Status(&st, &count);
        EXPECT_EQ(count, 12u);
        char buf[16] = {};
        uint32_t n = 10;
        ASSERT_EQ(s.Read(buf, &n), 0);
        EXPECT_EQ(*s.readStatus, 0);
        EXPECT_EQ(std::string(buf, 10), "0123456789");
        st = kSerInputWaiting;
        s.Status(&st, &count);
        EXPECT_EQ(count, 2u);
        // Four bytes are asked for with two queued, so the read stays open with status 1. The next
        // block completes it from Idle, which joins "AB" and "CD" in the caller's buffer.
        n = 4;
        ASSERT_EQ(s.Read(buf, &n), 0);
        EXPECT_EQ(*s.readStatus, 1);
        fake->SendData("CD");
        s.Idle();
        EXPECT_EQ(*s.readStatus, 0);
        EXPECT_EQ(std::string(buf, 4), "ABCD");

        // Close: B3 first, then the D channel once the B3 connection is gone.
        size_t before = fake->sent.size();
        s.Close();
        EXPECT_EQ(s.GetState(), kCapiPortClosing);
        Pump(s);
        std::vector<uint16_t> all = fake->SentCommands();
        std::vector<uint16_t> closing(all.begin() + before, all.end());
        EXPECT_EQ(closing, (std::vector<uint16_t>{kDiscB3Req, kDiscB3Resp, kDiscReq, kDiscResp}));
        int32_t closingFlag = 0;
        EXPECT_EQ(s.Line().GetState(nullptr, &closingFlag), Disconnected);
        EXPECT_EQ(closingFlag, 1);
        EXPECT_EQ(s.Line().LastReason(), 0x3490);
        EXPECT_TRUE(fake->unanswered.empty());
    }
    EXPECT_EQ(fake->releases, 1);
}

TEST_F(CapiTest, StreamLimits) {
    CSerCAPI s;
    tCfgRec cfg = Cfg("CAPIPORT FakeISDN PHONE 1");
    ASSERT_EQ(s.Init(&cfg, 0), 0);
    Pump(s);
    ASSERT_EQ(s.PortState(), kCapiPortConnected);
    std::vector<char> big(40000);
    uint32_t n = 40000;
    EXPECT_EQ(s.Read(big.data(), &n), 1011);
    n = 0;
    EXPECT_EQ(s.Read(big.data(), &n), 0);
    EXPECT_EQ(*s.readStatus, 0);
    EXPECT_EQ(s.Write(big.data(), 3000), 1019);
    EXPECT_EQ(s.Write(big.data(), 2049), 1019);
    // Since just one write may be outstanding, this success also shows that the two refused writes
    // left the line free. 2048 bytes is the largest block taken; 2049 already fails.
    EXPECT_EQ(s.Write(big.data(), 2048), 0);
    char text[64];
    s.NetAddrToStr(nullptr, text);
    EXPECT_STREQ(text, "<Unknown>") << "an outgoing call has no caller ID";
    // A non-null address gives an empty text here. The pointer leads into the zeroed buffer, so it
    // refers to real memory.
    tQVNetAddr* someAddr = reinterpret_cast<tQVNetAddr*>(big.data());
    s.NetAddrToStr(someAddr, text);
    EXPECT_STREQ(text, "");
}

TEST_F(CapiTest, FailedDataBlocksCompleteTheWriteWithAnError) {
    CSerCAPI s;
    tCfgRec cfg = Cfg("CAPIPORT FakeISDN PHONE 1");
    ASSERT_EQ(s.Init(&cfg, 0), 0);
    Pump(s);
    ASSERT_EQ(s.PortState(), kCapiPortConnected);

    // CAPI refuses to take the block: the write is over at once, with an error.
    fake->failPutOf = kDataReq;
    EXPECT_EQ(s.Write("x", 1), kZOVErrBadSetup);
    // The flag has three readings: 1 is busy, 0 is done, and another value is the error that ended
    // the write. A caller that waits only for 0 would wait forever after a failure.
    EXPECT_NE(*s.writingFlag, 1);
    fake->failPutOf = 0;

    // CAPI takes it and then reports an error: the busy flag carries the info value.
    fake->dataConfInfo = 0x2002;
    ASSERT_EQ(s.Write("y", 1), 0);
    EXPECT_EQ(*s.writingFlag, 1);
    s.Idle();
    EXPECT_EQ(*s.writingFlag, 0x2002);
    fake->dataConfInfo = 0;
    EXPECT_EQ(s.Write("z", 1), 0) << "the line takes the next write";
    s.Idle();
    EXPECT_EQ(*s.writingFlag, 0);
}

TEST_F(CapiTest, AnsweringNeedsTheUsersSettingAndAListedCaller) {
    {
        CSerCAPI s;
        tCfgRec cfg = Cfg("ORIG 0 CAPIPORT FakeISDN");
        EXPECT_EQ(s.Init(&cfg, 0), kZOVErrBadSetup);
        EXPECT_TRUE(fake->sent.empty()) << "nothing listens without the user's setting";
    }
    ASSERT_TRUE(WritePrivateProfileStringA("ISDN", "AnswerCalls", "1", "QVIC.INI"));
    // The list is separated by commas, and the space in "030 1234" does not matter: the caller
    // 0301234 below matches it.
    ASSERT_TRUE(WritePrivateProfileStringA("ISDN", "AllowedCallers", "030 1234, 0407777", "QVIC.INI"));
    CSerCAPI s;
    tCfgRec cfg = Cfg("ORIG 0 CAPIPORT FakeISDN");
    ASSERT_EQ(s.Init(&cfg, 0), 0);
    EXPECT_EQ(s.PortState(), kCapiPortAccepting);
    const capifake::Sent* listen = fake->LastSent(kListenReq);
    ASSERT_NE(listen, nullptr);
    EXPECT_EQ(listen->m.InfoMask, 0x1FFF03FFu);
    // Mask 4 has bit 2 set, the same service as the CIP value 2 that outgoing calls carry.
    EXPECT_EQ(listen->m.CIPmask, 4u);
    fake->applId = s.Line().GetCAPI().GetAppID();

    // A caller who is not listed is refused and the line keeps listening.
    fake->IncomingCall("0999");
    s.Idle();
    ASSERT_NE(fake->LastSent(kConnectResp), nullptr);
    EXPECT_EQ(fake->LastSent(kConnectResp)->m.Reject, 2);
    EXPECT_EQ(s.PortState(), kCapiPortAccepting);
    // A refused call still ends with its own DISCONNECT_IND. The line must answer it without
    // taking it for the end of its listening.
    fake->Indicate(CAPI_DISCONNECT, fake->plci, [](_cmsg& m) { m.Reason = 0x3490; });
    s.Idle();
    EXPECT_EQ(s.PortState(), kCapiPortAccepting);

    // A listed caller is answered and the B3 connection comes from the caller.
    size_t before = fake->sent.size();
    fake->IncomingCall("0301234");
    s.Idle();
    EXPECT_EQ(fake->LastSent(kConnectResp)->m.Reject, 0);
    EXPECT_EQ(s.PortState(), kCapiPortConnecting);
    // For an incoming call the test plays the remote side and queues the steps by hand. The stream
    // answers each one and sends no CONNECT_B3_REQ of its own, which the list below would show.
    fake->Indicate(CAPI_CONNECT_ACTIVE, fake->plci);
    fake->Indicate(CAPI_CONNECT_B3, fake->ncci, [](_cmsg& m) { m.NCPI = (_cstruct) "\0"; });
    fake->Indicate(CAPI_CONNECT_B3_ACTIVE, fake->ncci, [](_cmsg& m) { m.NCPI = (_cstruct) "\0"; });
    s.Idle();
    EXPECT_EQ(s.PortState(), kCapiPortConnected);
    std::vector<uint16_t> all = fake->SentCommands();
    std::vector<uint16_t> sentNow(all.begin() + before, all.end());
    EXPECT_EQ(sentNow, (std::vector<uint16_t>{kConnectResp, kConnectActiveResp, kConnectB3Resp, kConnectB3ActiveResp}));
    EXPECT_EQ(fake->LastSent(kConnectB3Resp)->m.Reject, 0);
    char text[64];
    s.NetAddrToStr(nullptr, text);
    EXPECT_STREQ(text, "0301234");
    EXPECT_TRUE(fake->unanswered.empty());
}

// ---------------------------------------------------------------------------
// Session.

class CapiSessionTest : public CapiTest {
protected:
    void SetUp() override {
        // The base class comes first, so the fake controller is in place before the port type is
        // registered.
        CapiTest::SetUp();
        ZOVRegisterCAPIPorts();
    }
};

TEST_F(CapiSessionTest, WaitsForTheB3ConnectionThenRunsTheHandshakeAndClosesInTwoSteps) {
    CSessCAPI sess;
    tCfgRec cfg = Cfg("CAPIPORT FakeISDN PHONE 0301234");
    ASSERT_EQ(sess.Open(kCapiPortType, &cfg, 0), 0);
    EXPECT_EQ(sess.state, kMdmWaitConnect);
    uint32_t word = 0;
    tZOVStatus status{};
    ASSERT_EQ(sess.Status(&word, &status), 0);
    EXPECT_EQ(word & 0x21u, 0x20u);
    // A packed member may be misaligned and cannot be bound to the reference the check macro
    // takes, hence the copy.
    int32_t linkKind = status.linkKind;  // the record is packed
    EXPECT_EQ(linkKind, 2);

    for (int i = 0; i < 10 && sess.state == kMdmWaitConnect; ++i) ASSERT_EQ(sess.Idle(), 0);
    EXPECT_EQ(sess.state, kMdmConnReq);
    ASSERT_EQ(sess.CapiStream()->PortState(), kCapiPortConnected);

    // The first Close ends the session only and leaves the call up, so nothing is sent to clear
    // it. The second starts clearing the line, and the Idle calls after it carry the clearing
    // through until the state is back to idle.
    sess.Close();
    EXPECT_EQ(sess.state, kMdmClosed);
    EXPECT_EQ(fake->LastSent(kDiscB3Req), nullptr);
    sess.Close();
    EXPECT_EQ(sess.state, kCapiSessLineClosed);
    ASSERT_NE(fake->LastSent(kDiscB3Req), nullptr);
    sess.Status(&word, nullptr);
    EXPECT_EQ(word & 1u, 1u);
    sess.Close();  // a further close changes nothing
    EXPECT_EQ(sess.state, kCapiSessLineClosed);
    for (int i = 0; i < 5; ++i) sess.Idle();
    EXPECT_EQ(sess.state, kMdmIdle);
    EXPECT_NE(fake->LastSent(kDiscReq), nullptr);
    EXPECT_TRUE(fake->unanswered.empty());
}

TEST_F(CapiSessionTest, RefusedConnectEndsTheCallWithAReason) {
    fake->connectInfo = 0x3301;  // no B channel free
    CSessCAPI sess;
    tCfgRec cfg = Cfg("CAPIPORT FakeISDN PHONE 0301234");
    // Open still succeeds, because the refusal arrives in the confirmation of the connect request
    // and is seen by a later Idle. That is why the loop watches the return code.
    ASSERT_EQ(sess.Open(kCapiPortType, &cfg, 0), 0);
    int rc = 0;
    for (int i = 0; i < 5 && rc == 0; ++i) rc = sess.Idle();
    EXPECT_EQ(rc, kZOVErrLinkFailed);
    EXPECT_EQ(sess.state, kMdmIdle);
    EXPECT_EQ(sess.CapiStream()->PortState(), kCapiPortIdle);
    const unsigned char* line = sess.StatusLine();
    // The status line starts with its length byte, so the text begins at line + 1. The CAPI info
    // value appears in it as hexadecimal digits.
    EXPECT_NE(std::string(reinterpret_cast<const char*>(line + 1), line[0]).find("3301"), std::string::npos);
}

TEST_F(CapiSessionTest, LinkOpensOverTheBChannel) {
    tLinkCB* block = nullptr;
    ASSERT_EQ(ZOVOpen(&block, kCapiPortType, "CAPIPORT FakeISDN PHONE 0301234", nullptr, nullptr, nullptr, nullptr,
                      nullptr, 0),
              0);
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 40 && !fake->LastSent(kDataReq); ++i) ASSERT_EQ(ZOVIdle(block), 0);
    // The session's connect request went out as a B3 data block.
    const capifake::Sent* data = fake->LastSent(kDataReq);
    ASSERT_NE(data, nullptr);
    EXPECT_GT(data->data.size(), 7u);
    // Closing: the link drains (nobody acknowledges here, so until its time-out),
    // then the session clears the call in order before it lets go.
    QvClockUseFake(true);
    // The fake clock is set before ZOVClose, so the drain time-out starts and runs on it and the
    // loop can step through it without real waiting.
    QvClockSetFake(1000000);
    ZOVClose(block);
    for (int i = 0; i < 20 && static_cast<CSessCAPI*>(block->session)->state != kMdmIdle; ++i) {
        QvClockAdvance(1000);
        ZOVIdle(block);
    }
    QvClockUseFake(false);
    // The block and its session remain readable after ZOVClose until ZOVDispose frees them, so
    // this check has to come before that call.
    EXPECT_EQ(static_cast<CSessCAPI*>(block->session)->state, kMdmIdle);
    std::vector<uint16_t> all = fake->SentCommands();
    // Data blocks may still go out while the link drains, so only the four clearing messages are
    // compared for order.
    std::vector<uint16_t> clearing;
    for (uint16_t c : all)
        if (c == kDiscB3Req || c == kDiscReq || c == kDiscB3Resp || c == kDiscResp) clearing.push_back(c);
    EXPECT_EQ(clearing, (std::vector<uint16_t>{kDiscB3Req, kDiscB3Resp, kDiscReq, kDiscResp}));
    EXPECT_TRUE(fake->unanswered.empty());
    ZOVDispose(block);
}
