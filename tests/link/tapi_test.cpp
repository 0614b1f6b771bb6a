// The TAPI line wrapper, byte stream and session, against the "missing"
// telephony service of this system and against a fake line provider that
// answers like a TAPI service with data-modem lines.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/debug_out.h"
#include "link/transports/ports_tapi.h"
#include "link/transports/tapi_line.h"
#include "link/transports/tapi_stream.h"
#include "link/zov.h"
#include "link/zoverrors.h"
#include "platform/clock.h"
#include "platform/profile.h"

namespace {

// Drives the TAPI code from the line wrapper up to a whole session, without a telephone line. A
// fake provider records the calls made to it, hands out fixed handles and keeps the callback it
// was given; a test then plays the telephone network by sending call states and replies through
// that callback. Call data runs over a socket pair, with one end given to the line and the other
// kept by the fake. The callback changes the stream at once, while the session follows at its next
// Idle, so the tests check the two separately. Trace output is gathered in this string.
std::string gTapiOut;
// The sink is a plain function with no context argument, so the text goes to a global, which SetUp
// clears.
void CaptureTapiTrace(const char* text) { gTapiOut += text; }

// The index in the devices list is the TAPI device ID; permanentId is the number a connection text
// names after TAPIID.
struct FakeDevice {
    uint32_t permanentId;
    std::string name;
    uint32_t mediaModes = LINEMEDIAMODE_DATAMODEM;
    uint32_t bearerModes = LINEBEARERMODE_VOICE | LINEBEARERMODE_DATA;
    std::vector<uint32_t> callFeatures{LINECALLFEATURE_ANSWER};  // one per address
    uint32_t addressFeatures = LINEADDRFEATURE_MAKECALL;
};

// One handle serves placed and offered calls alike, so the fake can hold a single call at a time.
constexpr HCALL kCall = 0x500;

// Counters show which requests reached the provider, and the public fields let a test prepare
// answers beforehand. The fixture owns the object, and it must stay installed until the lines
// using it are closed.
class FakeTapi : public ITapiProvider {
public:
    std::vector<FakeDevice> devices;
    LINECALLBACK callback = nullptr;
    uintptr_t instance = 0;
    // How many further lineInitialize calls answer LINEERR_REINIT before one succeeds.
    int reinitLeft = 0;
    int initCalls = 0;
    int shutdowns = 0;
    int opens = 0, closes = 0, drops = 0, deallocs = 0, answers = 0;
    uint32_t openPrivileges = 0;
    std::string dialed;
    LINECALLPARAMS params{};
    int translated = 0;
    std::vector<int> peers;     // our ends of every data path handed out
    int callPeer = -1;          // the peer of the call's data path
    std::vector<uint32_t> getIdSelects;

    // Closes just the ends the fake kept; the other end of each pair belongs to the line that
    // received it.
    ~FakeTapi() override {
        for (int fd : peers) ::close(fd);
    }

    int32_t lineInitialize(HLINEAPP* app, HINSTANCE, LINECALLBACK cb, const char* name, uint32_t* n) override {
        // Counted before the REINIT check, so failed attempts are included.
        ++initCalls;
        EXPECT_STREQ(name, "TAPITest");
        if (reinitLeft > 0) {
            --reinitLeft;
            return LINEERR_REINIT;
        }
        callback = cb;
        *app = 0x77;
        *n = static_cast<uint32_t>(devices.size());
        return 0;
    }
    int32_t lineShutdown(HLINEAPP) override { return ++shutdowns, 0; }
    int32_t lineNegotiateAPIVersion(HLINEAPP, uint32_t dev, uint32_t lo, uint32_t hi, uint32_t* v,
                                    LINEEXTENSIONID*) override {
        EXPECT_EQ(lo, kTapiVersion14);
        EXPECT_EQ(hi, kTapiVersion14);
        if (dev >= devices.size()) return LINEERR_BADDEVICEID;
        *v = kTapiVersion14;
        return 0;
    }
    // Follows the TAPI size protocol: success is returned even when the buffer is too small, and
    // the caller must compare dwNeededSize with dwTotalSize and ask again. A name of 150
    // characters needs 240 + 150 + 1 = 391 bytes; below that the name is left out.
    int32_t lineGetDevCaps(HLINEAPP, uint32_t dev, uint32_t, uint32_t, LINEDEVCAPS* c) override {
        if (dev >= devices.size()) return LINEERR_BADDEVICEID;
        const FakeDevice& d = devices[dev];
        uint32_t fixed = 240;
        c->dwNeededSize = fixed + static_cast<uint32_t>(d.name.size()) + 1;
        c->dwPermanentLineID = d.permanentId;
        c->dwNumAddresses = static_cast<uint32_t>(d.callFeatures.size());
        c->dwBearerModes = d.bearerModes;
        c->dwMediaModes = d.mediaModes | 0x4;  // plus a voice mode the line must mask off
        if (c->dwTotalSize >= c->dwNeededSize) {
            c->dwLineNameOffset = fixed;
            c->dwLineNameSize = static_cast<uint32_t>(d.name.size()) + 1;
            std::memcpy(reinterpret_cast<char*>(c) + fixed, d.name.c_str(), d.name.size() + 1);
        }
        return 0;
    }
    int32_t lineGetAddressCaps(HLINEAPP, uint32_t dev, uint32_t a, uint32_t, uint32_t, LINEADDRESSCAPS* c) override {
        c->dwNeededSize = c->dwTotalSize;
        c->dwCallFeatures = devices[dev].callFeatures.at(a);
        c->dwAddressStates = 0x33;
        return 0;
    }
    int32_t lineGetTranslateCaps(HLINEAPP, uint32_t, LINETRANSLATECAPS* c) override {
        c->dwNeededSize = c->dwTotalSize;
        return 0;
    }
    int32_t lineGetLineDevStatus(HLINE, LINEDEVSTATUS* s) override {
        s->dwNeededSize = s->dwTotalSize;
        return 0;
    }
    int32_t lineGetAddressStatus(HLINE line, uint32_t, LINEADDRESSSTATUS* s) override {
        s->dwNeededSize = s->dwTotalSize;
        // Undoes the numbering of lineOpen, which returns 100 + device ID: handle 101 is device 1.
        s->dwAddressFeatures = devices[line - 100].addressFeatures;
        return 0;
    }
    int32_t lineGetCallStatus(HCALL, LINECALLSTATUS* s) override {
        s->dwNeededSize = s->dwTotalSize;
        return 0;
    }
    int32_t lineGetCallInfo(HCALL, LINECALLINFO* s) override {
        s->dwNeededSize = s->dwTotalSize;
        return 0;
    }
    // Keeps the instance value because messages must carry it back to the callback, and the
    // privilege because answering and dialing ask for different ones. The media check fails if a
    // mode outside the data modes gets through.
    int32_t lineOpen(HLINEAPP, uint32_t dev, HLINE* line, uint32_t, uint32_t, uintptr_t inst, uint32_t priv,
                     uint32_t media, const LINECALLPARAMS*) override {
        ++opens;
        EXPECT_EQ(media & ~kTapiDataMediaModes, 0u);
        openPrivileges = priv;
        instance = inst;
        *line = 100 + dev;
        return 0;
    }
    int32_t lineClose(HLINE) override { return ++closes, 0; }
    int32_t lineSetStatusMessages(HLINE, uint32_t, uint32_t) override { return 0; }
    int32_t lineGetID(HLINE, uint32_t, HCALL, uint32_t select, VARSTRING* v, const char* cls) override {
        EXPECT_STREQ(cls, "comm/datamodem");
        getIdSelects.push_back(select);
        const char* dev = "fakemodem";
        // 24 bytes of header, a 4-byte handle and the name with its terminator: 24 + 4 + 9 + 1 =
        // 38.
        v->dwNeededSize = 24 + 4 + static_cast<uint32_t>(std::strlen(dev)) + 1;
        // Returns before a socket pair is made, so a first call with a small buffer creates no
        // descriptors.
        if (v->dwTotalSize < v->dwNeededSize) return 0;  // asks for a bigger buffer
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return LINEERR_OPERATIONFAILED;
        peers.push_back(sv[1]);
        // Only a request for the call itself sets callPeer; other selections still get a pair,
        // which is remembered in peers.
        if (select == LINECALLSELECT_CALL) callPeer = sv[1];
        v->dwStringOffset = 24;
        v->dwStringSize = v->dwNeededSize - 24;
        int32_t h = sv[0];
        std::memcpy(reinterpret_cast<char*>(v) + 24, &h, 4);
        std::memcpy(reinterpret_cast<char*>(v) + 28, dev, std::strlen(dev) + 1);
        return 0;
    }
    // The prefixes T and D let a test tell the dialable string from the displayable one, and an
    // untranslated number from both. The dialable string starts at 28 and the other at 200, which
    // leaves 172 bytes; the longest number dialed here takes 81 with prefix and terminator.
    int32_t lineTranslateAddress(HLINEAPP, uint32_t, uint32_t, const char* in, uint32_t, uint32_t,
                                 LINETRANSLATEOUTPUT* out) override {
        ++translated;
        std::string dial = "T" + std::string(in), show = "D" + std::string(in);
        char* base = reinterpret_cast<char*>(out);
        out->dwDialableStringOffset = 28;
        out->dwDialableStringSize = static_cast<uint32_t>(dial.size() + 1);
        std::memcpy(base + 28, dial.c_str(), dial.size() + 1);
        out->dwDisplayableStringOffset = 200;
        out->dwDisplayableStringSize = static_cast<uint32_t>(show.size() + 1);
        std::memcpy(base + 200, show.c_str(), show.size() + 1);
        out->dwNeededSize = out->dwTotalSize;
        return 0;
    }
    int32_t lineMakeCall(HLINE, HCALL* call, const char* dest, uint32_t, const LINECALLPARAMS* p) override {
        dialed = dest;
        // Copies the parameters, since the caller's structure need not last beyond this call.
        params = *p;
        *call = kCall;
        // A positive result means the request is under way. Its outcome comes later as a
        // LINE_REPLY with this number, which a test sends with Reply(7, ...).
        return 7;  // request ID
    }
    // Each of these counts the request and returns its own ID: 8 for an answer, 9 for a drop.
    int32_t lineAnswer(HCALL, const char*, uint32_t) override { return ++answers, 8; }
    int32_t lineDrop(HCALL, const char*, uint32_t) override { return ++drops, 9; }
    int32_t lineDeallocateCall(HCALL) override { return ++deallocs, 0; }
    int32_t lineConfigDialog(uint32_t, HWND, const char*) override { return ++configDialogs, 0; }
    int32_t lineTranslateDialog(HLINEAPP, uint32_t, uint32_t, HWND, const char*) override {
        return ++dialingDialogs, 0;
    }
    int configDialogs = 0, dialingDialogs = 0;

    // Delivers a call-state message as the message loop would.
    void CallState(uint32_t state, uint32_t detail = 0, uint32_t priv = LINECALLPRIVILEGE_OWNER) {
        // The callback is known once lineInitialize has succeeded, so a port must be opened first.
        ASSERT_NE(callback, nullptr);
        callback(kCall, LINE_CALLSTATE, instance, state, detail, priv);
    }
    // Carries the request ID and its result; a negative result reports that an accepted request
    // has failed after all.
    void Reply(int32_t request, int32_t result) {
        callback(0, LINE_REPLY, instance, static_cast<uintptr_t>(request), static_cast<uintptr_t>(result), 0);
    }
};

// Holds the fake provider and at most one open port. The provider is not installed until UseFake,
// so a test without that call meets the system's missing service.
class TapiTest : public ::testing::Test {
protected:
    void SetUp() override {
        QvClockUseFake(true);
        QvClockSetFake(1000000);
        gTapiOut.clear();
        old_ = TQSetDebugSink(CaptureTapiTrace);
        ZOVRegisterTAPIPorts();
    }
    // The order matters: disposing the port closes its line through the provider, so the provider
    // is reset afterwards. The debug sink and the clock go back last, since disposal may still use
    // them.
    void TearDown() override {
        if (block_) ZOVDispose(block_);
        TapiSetProvider(nullptr);
        TQSetDebugSink(old_);
        QvClockUseFake(false);
    }
    // Device 0 has permanent ID 0x1A2B and device 1 has 0x2A. To take effect, changes to a device
    // must come before the code under test reads it.
    void UseFake() {
        fake_.devices.push_back({0x1A2B, "Modem A"});
        fake_.devices.push_back({0x2A, "Modem B"});
        TapiSetProvider(&fake_);
    }
    int OpenPort(const std::string& conn) {
        // The text is kept in the fixture so that the pointer passed to ZOVOpen stays valid while
        // the port is open.
        conn_ = conn;
        return ZOVOpen(&block_, kTAPIPortType, conn_.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    }
    // Valid only after OpenPort has returned 0; a failed open leaves block_ null.
    CSessTAPI* Sess() { return static_cast<CSessTAPI*>(block_->session); }
    CSerTAPI* Stream() { return Sess()->Stream(); }
    uint32_t StatusWord() {
        uint32_t w = 0;
        tZOVStatus st{};
        EXPECT_EQ(Sess()->Status(&w, &st), 0);
        EXPECT_EQ(static_cast<int>(st.linkKind), 2);
        return w;
    }

    FakeTapi fake_;
    tLinkCB* block_ = nullptr;
    std::string conn_;
    TQDebugSink old_ = nullptr;
};

// ---------------------------------------------------------------------------
// No telephony service.

TEST_F(TapiTest, MissingServiceAnswersOperationUnavailableEverywhere) {
    CTQTapiSystem sys;
    EXPECT_EQ(sys.Init(nullptr, 10), LINEERR_OPERATIONUNAVAIL);
    EXPECT_EQ(sys.GetLineCount(), 0u);

    std::vector<int> seen;
    // Records a count for a real line and -100 + count for a null one, so the closing call with -1
    // shows up as -101 and cannot be taken for a line.
    auto proc = [](CTQTapiLine* line, int count, void* data) -> int {
        static_cast<std::vector<int>*>(data)->push_back(line ? count : -100 + count);
        return 0;
    };
    EXPECT_EQ(sys.EnumLines(proc, &seen), teNotFound);
    EXPECT_EQ(seen, std::vector<int>{-101});  // only the closing call, with no line and -1
    EXPECT_EQ(sys.EnumLines(nullptr, nullptr), teParameter);

    CTQTapiLine line;
    EXPECT_EQ(line.Init(&sys, 0x1A2Bu), teProgramError);  // no application handle

    EXPECT_EQ(OpenPort("PHONE 5551234 TAPIID 1A2B"), kZOVErrBadSetup);
    EXPECT_EQ(block_, nullptr);

    ZOVModemSetup(0x1A2B);  // shows nothing, returns
    ZOVDialSetup(0x1A2B);
}

// ---------------------------------------------------------------------------
// The line wrapper.

TEST_F(TapiTest, ReinitIsRetriedOneSecondApartUpToTheCount) {
    UseFake();
    // More refusals than the ten attempts allowed, so Init has to give up.
    fake_.reinitLeft = 100;
    CTQTapiSystem sys;
    DWORD t0 = GetTickCount();
    EXPECT_EQ(sys.Init(nullptr, 10), LINEERR_REINIT);
    EXPECT_EQ(fake_.initCalls, 10);
    // Ten attempts have nine one-second waits between them, hence 9000; the upper bound leaves
    // room for one more wait after the last attempt.
    EXPECT_GE(GetTickCount() - t0, 9000u);
    EXPECT_LE(GetTickCount() - t0, 10000u);

    // Two refusals and then a success make three calls.
    fake_.reinitLeft = 2;
    fake_.initCalls = 0;
    CTQTapiSystem sys2;
    EXPECT_EQ(sys2.Init(nullptr, 10), 0);
    EXPECT_EQ(fake_.initCalls, 3);
    EXPECT_EQ(sys2.GetLineCount(), 2u);
}

TEST_F(TapiTest, LineFoundByPermanentIdTakesNameAndDataModes) {
    UseFake();
    fake_.devices[1].name = std::string(150, 'n');  // longer than the line keeps, and than the first buffer
    CTQTapiSystem sys;
    ASSERT_EQ(sys.Init(nullptr, 10), 0);
    CTQTapiLine line;
    ASSERT_EQ(line.Init(&sys, 0x2Au), 0);
    EXPECT_EQ(line.deviceId, 1u);
    // The 150-character name is cut to the 99 the line keeps.
    EXPECT_EQ(std::string(line.GetName()), std::string(99, 'n'));
    // The fake also reported mode 0x4, which must not appear here.
    EXPECT_EQ(line.mediaModes, LINEMEDIAMODE_DATAMODEM);
    EXPECT_EQ(line.IsMediaSupported(LINEMEDIAMODE_DATAMODEM), 0);
    EXPECT_EQ(line.IsMediaSupported(LINEMEDIAMODE_DIGITALDATA), teNotSupported);

    CTQTapiLine none;
    EXPECT_EQ(none.Init(&sys, 0x9999u), teNotFound);
}

// Line a has two addresses and neither can answer; on line b the second one can, so the search has
// to go past address 0 and end with addressId 1.
TEST_F(TapiTest, OpenNeedsAnAddressThatCanAnswer) {
    UseFake();
    fake_.devices[0].callFeatures = {0, 0};
    fake_.devices[1].callFeatures = {0, LINECALLFEATURE_ANSWER};
    CTQTapiSystem sys;
    ASSERT_EQ(sys.Init(nullptr, 10), 0);
    CTQTapiLine a, b;
    ASSERT_EQ(a.Init(&sys, 0x1A2Bu), 0);
    EXPECT_EQ(a.AcceptCalls(ZOVTapiProc), teNotFound);
    EXPECT_TRUE(a.IsOpen());  // lineOpen succeeded: the line stays open until Close
    EXPECT_EQ(a.Close(), 0);
    ASSERT_EQ(b.Init(&sys, 0x2Au), 0);
    EXPECT_EQ(b.AcceptCalls(ZOVTapiProc), 0);
    EXPECT_EQ(b.addressId, 1u);
    EXPECT_EQ(fake_.openPrivileges, LINECALLPRIVILEGE_OWNER);
    // Reset is refused while the line is open and leaves it tied to its system. It works after
    // Close, and then GetTAPI gives null.
    EXPECT_EQ(b.Reset(), teAlreadyOpen);  // kept while open
    EXPECT_EQ(b.GetTAPI(), &sys);
    EXPECT_EQ(b.Close(), 0);
    EXPECT_EQ(b.Close(), teNoLine);
    EXPECT_EQ(b.Reset(), 0);
    EXPECT_EQ(b.GetTAPI(), nullptr);
}

// The limit is 79 characters: 80 are refused before the line is opened. A number starting with +
// is dialed and shown as given, while a plain one goes through translation and comes back with T
// or D in front.
TEST_F(TapiTest, PlaceCallNumberRules) {
    UseFake();
    CTQTapiSystem sys;
    ASSERT_EQ(sys.Init(nullptr, 10), 0);
    struct Case {
        std::string number;
        int32_t rc;
        const char* dialed;
        const char* shown;
    } cases[] = {
        {std::string(80, '1'), teParameter, nullptr, nullptr},
        {std::string(79, '1'), 0, nullptr, nullptr},
        {"+49 30 1234", 0, "+49 30 1234", "+49 30 1234"},
        {"5551234", 0, "T5551234", "D5551234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        CTQTapiLine line;
        ASSERT_EQ(line.Init(&sys, 0x1A2Bu), 0);
        // Cleared so that a number dialed in an earlier row cannot satisfy this one.
        fake_.dialed.clear();
        EXPECT_EQ(line.PlaceCall(c.number.c_str(), nullptr, nullptr), c.rc);
        if (c.rc) {
            EXPECT_FALSE(line.IsOpen());
            EXPECT_NE(gTapiOut.find("TAPI Message:  - "), std::string::npos);
            continue;
        }
        // Placing a call asks for no call privilege, unlike AcceptCalls, which needs ownership to
        // answer.
        EXPECT_EQ(fake_.openPrivileges, LINECALLPRIVILEGE_NONE);
        if (c.dialed) {
            EXPECT_EQ(fake_.dialed, c.dialed);
            EXPECT_STREQ(line.DisplayableNumber(), c.shown);
        }
        EXPECT_EQ(fake_.params.dwTotalSize, 112u);
        EXPECT_EQ(fake_.params.dwBearerMode, LINEBEARERMODE_DATA);
        EXPECT_EQ(fake_.params.dwMediaMode, LINEMEDIAMODE_DATAMODEM);
        EXPECT_EQ(fake_.params.dwCallParamFlags, LINECALLPARAMFLAGS_IDLE);
        EXPECT_EQ(fake_.params.dwAddressMode, LINEADDRESSMODE_ADDRESSID);
    }
}

// The address is checked after lineOpen, so a refusal has to close the line again; the single
// close and IsOpen show that it did.
TEST_F(TapiTest, AddressWithoutMakeCallFeatureIsRefused) {
    UseFake();
    fake_.devices[0].addressFeatures = 0;
    CTQTapiSystem sys;
    ASSERT_EQ(sys.Init(nullptr, 10), 0);
    CTQTapiLine line;
    ASSERT_EQ(line.Init(&sys, 0x1A2Bu), 0);
    EXPECT_EQ(line.PlaceCall("123", nullptr, nullptr), teAlreadyOpen);
    EXPECT_FALSE(line.IsOpen());
    EXPECT_EQ(fake_.closes, 1);
}

// Every mode in the table has its own reason except UNKNOWN and the unlisted 0x10000, which both
// become kTapiDiscOther.
TEST_F(TapiTest, DisconnectModesBecomeReasons) {
    struct {
        uint32_t mode;
        tTapiDisconnect reason;
    } cases[] = {
        {LINEDISCONNECTMODE_NORMAL, kTapiDiscNormal},   {LINEDISCONNECTMODE_UNKNOWN, kTapiDiscOther},
        {LINEDISCONNECTMODE_REJECT, kTapiDiscReject},   {LINEDISCONNECTMODE_PICKUP, kTapiDiscPickup},
        {LINEDISCONNECTMODE_FORWARDED, kTapiDiscForwarded}, {LINEDISCONNECTMODE_BUSY, kTapiDiscBusy},
        {LINEDISCONNECTMODE_NOANSWER, kTapiDiscNoAnswer}, {LINEDISCONNECTMODE_BADADDRESS, kTapiDiscBadAddress},
        {LINEDISCONNECTMODE_UNREACHABLE, kTapiDiscUnreachable}, {LINEDISCONNECTMODE_CONGESTION, kTapiDiscCongestion},
        {LINEDISCONNECTMODE_INCOMPATIBLE, kTapiDiscIncompatible}, {LINEDISCONNECTMODE_UNAVAIL, kTapiDiscUnavail},
        {0x10000, kTapiDiscOther},
    };
    for (auto& c : cases) EXPECT_EQ(TapiDisconnectReason(c.mode), c.reason) << std::hex << c.mode;
}

TEST_F(TapiTest, ErrorNamesAndMessageIds) {
    EXPECT_STREQ(TQTapiErrorName(teMemory), " teMemory");
    EXPECT_STREQ(TQTapiErrorName(teUserCancel), " teUserCancel");
    EXPECT_STREQ(TQTapiErrorName(LINEERR_ALLOCATED), " LINEERR_ALLOCATED");
    EXPECT_STREQ(TQTapiErrorName(LINEERR_BADDEVICEID), " LINEERR_BADDEVICEID");
    EXPECT_STREQ(TQTapiErrorName(LINEERR_OPERATIONUNAVAIL), " LINEERR_OPERATIONUNAVAIL");
    EXPECT_STREQ(TQTapiErrorName(LINEERR_REINIT), " LINEERR_REINIT");
    EXPECT_STREQ(TQTapiErrorName(LINEERR_NOMULTIPLEINSTANCE), " LINEERR_NOMULTIPLEINSTANCE");
    // Codes without a name give null, so a caller has to be ready for that. The names that do
    // exist begin with a space.
    EXPECT_EQ(TQTapiErrorName(static_cast<int32_t>(0x80000004u)), nullptr);
    EXPECT_EQ(TQTapiErrorName(static_cast<int32_t>(0x80000031u)), nullptr);
    EXPECT_EQ(TQTapiErrorName(static_cast<int32_t>(0x80000057u)), nullptr);

    // Line errors move from 0x80000000 to 0xE000, so 0x80000049 gives 0xE049. Phone errors move
    // from 0x90000000 to 0xF000, and for codes with 0xFFFF on top the low 16 bits are kept.
    EXPECT_EQ(TQTapiMessageId(LINEERR_OPERATIONUNAVAIL), 0xE049u);
    EXPECT_EQ(TQTapiMessageId(static_cast<int32_t>(0x90000003u)), 0xF003u);  // a phone error
    EXPECT_EQ(TQTapiMessageId(static_cast<int32_t>(0xFFFF1234u)), 0x1234u);

    // Emptied because the whole text is compared below. The two spaces after the dash are the
    // format's own and the one that begins the name.
    gTapiOut.clear();
    TQTapiError(LINEERR_INVALPARAM);
    EXPECT_EQ(gTapiOut, "TAPI Message:  -  LINEERR_INVALPARAM\n");
}

TEST_F(TapiTest, WrapperCodesMapToLinkErrors) {
    struct {
        int32_t code;
        int link;
    } cases[] = {
        {0, 0}, {teMemory, 1002}, {teNotFound, 1058}, {teAlreadyOpen, 1057}, {teNoLine, 1058},
        {teNoCall, 1019}, {teNotSupported, 1017}, {teParameter, 1019}, {teProgramError, 1011},
        {teUserCancel, 1011}, {LINEERR_OPERATIONUNAVAIL, 1072}, {LINEERR_BADDEVICEID, 1072},
    };
    for (auto& c : cases) EXPECT_EQ(TapiErrorToZOV(c.code, 0), c.link) << c.code;
    // A second argument other than 0 replaces the usual code for a failure: teNotFound gives 1058
    // by itself and 1044 here. Success stays 0 in either case.
    EXPECT_EQ(TapiErrorToZOV(teNotFound, 1044), 1044);
    EXPECT_EQ(TapiErrorToZOV(0, 1044), 0);
}

// ---------------------------------------------------------------------------
// The session and the byte stream.

TEST_F(TapiTest, OutgoingCallConnectsAndCarriesData) {
    UseFake();
    // TAPIID is read as hexadecimal without regard to case, so 2a finds the line with permanent ID
    // 0x2A.
    ASSERT_EQ(OpenPort("PHONE 5551234 TAPIID 2a"), 0);
    EXPECT_EQ(fake_.dialed, "T5551234");
    EXPECT_EQ(Sess()->state, kMdmDial);
    EXPECT_EQ(Stream()->GetState(), kTapiPortCalling);
    // Of the two bits tested, 0x20 is set while the call is being made and 0x01 is not yet set, as
    // there is no connection.
    EXPECT_EQ(StatusWord() & 0x21, 0x20u);

    char buf[8];
    uint32_t n = sizeof buf;
    EXPECT_EQ(Stream()->Read(buf, &n), kZOVErrLinkFailed);  // not connected yet
    EXPECT_EQ(Stream()->Write("x", 1), kZOVErrLinkFailed);

    // Progress messages before CONNECTED must leave the session dialing, even after an Idle.
    fake_.CallState(LINECALLSTATE_DIALTONE);
    fake_.CallState(LINECALLSTATE_DIALING);
    fake_.CallState(LINECALLSTATE_PROCEEDING);
    EXPECT_EQ(ZOVIdle(block_), 0);
    EXPECT_EQ(Sess()->state, kMdmDial);
    fake_.CallState(LINECALLSTATE_CONNECTED);
    // The stream is connected as soon as the callback returns, because the data path is fetched
    // inside it. The session has not moved yet.
    EXPECT_EQ(Stream()->GetState(), kTapiPortConnected);
    ASSERT_GE(fake_.callPeer, 0);
    EXPECT_EQ(fake_.getIdSelects.back(), LINECALLSELECT_CALL);
    // The session takes one step per Idle: from dialing to waiting for the connection, then to the
    // connect request.
    EXPECT_EQ(ZOVIdle(block_), 0);
    EXPECT_EQ(Sess()->state, kMdmWaitConnect);
    EXPECT_EQ(ZOVIdle(block_), 0);
    EXPECT_EQ(Sess()->state, kMdmConnReq);

    // Bytes written to the stream reach the other end of the call...
    CSerTAPI* s = Stream();
    s->Flush(1, 1);
    ASSERT_EQ(s->Write("hello", 5), 0);
    EXPECT_EQ(*s->writingFlag, 0);
    char got[16] = {};
    ASSERT_EQ(::read(fake_.callPeer, got, sizeof got), 5);
    EXPECT_STREQ(got, "hello");

    // ...and a read completes from Idle once all its bytes have arrived.
    char in[6] = {};
    uint32_t want = 6;
    ASSERT_EQ(s->Read(in, &want), 0);
    EXPECT_EQ(*s->readStatus, 1);
    // Three of the six bytes: Idle takes them into the buffer, so no input is left waiting, but
    // the read stays pending.
    ASSERT_EQ(::write(fake_.callPeer, "wor", 3), 3);
    EXPECT_EQ(s->Idle(), 0);
    EXPECT_EQ(*s->readStatus, 1);
    uint32_t st = kSerInputWaiting | kSerCarrier, cnt = 0;
    EXPECT_EQ(s->Status(&st, &cnt), 0);
    EXPECT_EQ(st, kSerCarrier);  // nothing left unread; the line is up
    uint32_t again = 1;
    EXPECT_EQ(s->Read(in, &again), kZOVErrUnsupported);  // one read at a time
    ASSERT_EQ(::write(fake_.callPeer, "ld!", 3), 3);
    EXPECT_EQ(s->Idle(), 0);
    EXPECT_EQ(*s->readStatus, 0);
    // The buffer has no room for a terminator, so the length is given.
    EXPECT_EQ(std::string(in, 6), "world!");

    // The far end hangs up: the data path is gone.
    ASSERT_EQ(s->Read(in, &want), 0);
    ::shutdown(fake_.callPeer, SHUT_RDWR);
    // Unlike the end of a finished read, a closed data path is reported twice: by Idle and in the
    // status of the pending read.
    EXPECT_EQ(s->Idle(), kZOVErrCarrierLost);
    EXPECT_EQ(*s->readStatus, kZOVErrCarrierLost);
}

// Several reasons share a state: a rejected call ends like an unanswered one, and normal or
// unknown endings go back to idle. The stream is idle right after the message; the session learns
// the reason at the next Idle.
TEST_F(TapiTest, FailedCallsEndInTheirStates) {
    struct {
        uint32_t mode;
        int32_t state;
    } cases[] = {
        {LINEDISCONNECTMODE_BUSY, kMdmBusy},
        {LINEDISCONNECTMODE_UNAVAIL, kMdmNoCarrier},
        {LINEDISCONNECTMODE_NOANSWER, kMdmNoAnswer},
        {LINEDISCONNECTMODE_REJECT, kMdmNoAnswer},
        {LINEDISCONNECTMODE_UNKNOWN, kMdmIdle},
        {LINEDISCONNECTMODE_NORMAL, kMdmIdle},
    };
    UseFake();
    for (auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(OpenPort("PHONE 5551234 TAPIID 1A2B"), 0);
        fake_.CallState(LINECALLSTATE_DIALING);
        fake_.CallState(LINECALLSTATE_DISCONNECTED, c.mode);
        EXPECT_EQ(Stream()->GetState(), kTapiPortIdle);
        EXPECT_EQ(ZOVIdle(block_), 0);
        EXPECT_EQ(Sess()->state, c.state);
        ZOVDispose(block_);
        // Cleared so that TearDown does not dispose the block again if this was the last row.
        block_ = nullptr;
    }
}

TEST_F(TapiTest, UnknownLineGives1058) {
    UseFake();
    // The same 1058 that teNotFound maps to; the failed open leaves no block behind.
    EXPECT_EQ(OpenPort("PHONE 5551234 TAPIID 7777"), 1058);
    EXPECT_EQ(block_, nullptr);
}

TEST_F(TapiTest, CallThatNeverConnectsEndsAfterMLTO) {
    UseFake();
    ASSERT_EQ(OpenPort("PHONE 5551234 TAPIID 1A2B MLTO 600"), 0);
    fake_.CallState(LINECALLSTATE_DIALING);
    // MLTO 600 comes to 600 * 100 / 6 = 10000 on the test clock. The first step stops at 9950,
    // where the call must still be dialing; the second reaches 10050, past the limit, and the call
    // is dropped once.
    QvClockAdvance(600 * 100 / 6 - 50);
    EXPECT_EQ(ZOVIdle(block_), 0);
    EXPECT_EQ(Sess()->state, kMdmDial);
    EXPECT_EQ(fake_.drops, 0);
    QvClockAdvance(100);
    EXPECT_EQ(ZOVIdle(block_), 0);
    EXPECT_EQ(Sess()->state, kMdmNoAnswer);
    EXPECT_EQ(fake_.drops, 1);
    EXPECT_EQ(StatusWord() & 0x21, 0u);
}

// The call was accepted with request ID 7 and fails in the later reply, so no disconnect message
// comes; the reply alone must end it.
TEST_F(TapiTest, FailedCallRequestEndsTheCall) {
    UseFake();
    ASSERT_EQ(OpenPort("PHONE 5551234 TAPIID 1A2B"), 0);
    fake_.Reply(7, LINEERR_OPERATIONFAILED);
    EXPECT_EQ(Stream()->GetState(), kTapiPortIdle);
    EXPECT_EQ(ZOVIdle(block_), 0);
    EXPECT_EQ(Sess()->state, kMdmIdle);
}

TEST_F(TapiTest, AnsweringWaitsThenAnswersOffers) {
    UseFake();
    WritePrivateProfileStringA("Modem", "AnswerCalls", nullptr, "QVIC.INI");
    // Without the AnswerCalls entry the port does not open at all.
    EXPECT_EQ(OpenPort("ORIG 0 TAPIID 1A2B"), kZOVErrBadSetup) << "answering is the user's own setting";
    EXPECT_EQ(fake_.answers, 0);
    ASSERT_TRUE(WritePrivateProfileStringA("Modem", "AnswerCalls", "1", "QVIC.INI"));
    ASSERT_EQ(OpenPort("ORIG 0 TAPIID 1A2B"), 0);
    // Removed straight after opening, and the later offer is still answered: the setting is read
    // when the port opens.
    WritePrivateProfileStringA("Modem", "AnswerCalls", nullptr, "QVIC.INI");
    EXPECT_TRUE(fake_.dialed.empty());
    EXPECT_EQ(fake_.openPrivileges, LINECALLPRIVILEGE_OWNER);
    EXPECT_EQ(Sess()->state, kMdmWaitConnect);
    QvClockAdvance(10000000);  // no time limit while answering
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ZOVIdle(block_), 0);
    EXPECT_EQ(Sess()->state, kMdmWaitConnect);
    EXPECT_EQ(StatusWord() & 0x21, 0x20u);

    // The offer is answered inside the callback, so the count rises before any Idle.
    fake_.CallState(LINECALLSTATE_OFFERING);
    EXPECT_EQ(fake_.answers, 1);
    fake_.CallState(LINECALLSTATE_ACCEPTED);
    fake_.CallState(LINECALLSTATE_CONNECTED);
    // One Idle is enough here, because an answering session already starts in kMdmWaitConnect.
    EXPECT_EQ(ZOVIdle(block_), 0);
    EXPECT_EQ(Sess()->state, kMdmConnReq);
}

TEST_F(TapiTest, CloseDropsTheCallAndWaitsForItToGo) {
    UseFake();
    ASSERT_EQ(OpenPort("PHONE 5551234 TAPIID 1A2B"), 0);
    fake_.CallState(LINECALLSTATE_CONNECTED);
    // Two rounds take the session to the connect request, so Close starts from an established
    // call.
    ZOVIdle(block_);
    ZOVIdle(block_);
    CSessTAPI* s = Sess();
    // Closing takes two calls: the first marks the session closed and leaves the call up, the
    // second drops it. A third must not send another drop.
    EXPECT_EQ(s->Close(), 0);
    EXPECT_EQ(s->state, kMdmClosed);
    EXPECT_EQ(fake_.drops, 0);
    EXPECT_EQ(s->Close(), 0);
    EXPECT_EQ(s->state, kMdmCallDropped);
    EXPECT_EQ(fake_.drops, 1);
    EXPECT_EQ(s->Close(), 0);  // nothing more
    EXPECT_EQ(fake_.drops, 1);
    EXPECT_EQ(s->Idle(), 0);
    // The drop is a request; until the network reports the end, the state stays and the connected
    // bit remains set.
    EXPECT_EQ(s->state, kMdmCallDropped);  // still connected
    EXPECT_EQ(StatusWord() & 1, 1u);
    // DISCONNECTED ends the call and IDLE lets its handle be freed, which the deallocation count
    // shows. Only then does Idle return the session to kMdmIdle.
    fake_.CallState(LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL);
    fake_.CallState(LINECALLSTATE_IDLE);
    EXPECT_EQ(fake_.deallocs, 1);
    EXPECT_EQ(s->Idle(), 0);
    EXPECT_EQ(s->state, kMdmIdle);
}

// Disposes the port with the call still connected, so closing the line, shutting down TAPI and
// releasing the data paths all fall to ZOVDispose.
TEST_F(TapiTest, DisposeClosesLineAndShutsDown) {
    UseFake();
    ASSERT_EQ(OpenPort("PHONE 5551234 TAPIID 1A2B"), 0);
    fake_.CallState(LINECALLSTATE_CONNECTED);
    ZOVDispose(block_);
    block_ = nullptr;
    EXPECT_EQ(fake_.closes, 1);
    EXPECT_EQ(fake_.shutdowns, 1);
    // Every data path handed to the line was closed by it.
    char c;
    // A read returns 0 when the other end has been closed. If the line still held a descriptor,
    // the read would wait instead.
    for (int peer : fake_.peers) EXPECT_EQ(::read(peer, &c, 1), 0);
}

TEST_F(TapiTest, SetupDialogsRunForAKnownLineOnly) {
    UseFake();
    ZOVModemSetup(0x2A);
    ZOVDialSetup(0x2A);
    // No device has this permanent ID, so no dialog opens and both counts stay at 1.
    ZOVModemSetup(0x5555);
    EXPECT_EQ(fake_.configDialogs, 1);
    EXPECT_EQ(fake_.dialingDialogs, 1);
}

}  // namespace
