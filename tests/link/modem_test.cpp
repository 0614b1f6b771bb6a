/*
 * Drives a modem session through dialling, answering, login scripts, timeouts and hang-up with no
 * hardware. The session fixture registers a factory for fake byte streams, and a test opens the
 * session, installs a responder on the stream it made, then steps Idle while the fake clock moves
 * 16 ms at a time. Assertions read the bytes written, the calls recorded by the link, the status
 * word and the captured trace. Open has to come before the responder is set, since the stream does
 * not exist until then. Plain tests cover formatting and speed words, and a second fixture loads
 * modem and script texts from temporary folders.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "foundation/debug_out.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "link/modem.h"
#include "link/zoverrors.h"
#include "platform/clock.h"
#include "platform/locations.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "task/timers.h"
#include "tests/link/modem_fake.h"
#include "tests/support/test_home.h"
#include "tqfile/cdiskfile.h"

using mdmfake::FakeStream;
using mdmfake::RecordingLink;

namespace {

// Debug text collected by Capture for the whole process. SetUp empties it, and a test that loops
// over cases must clear it itself if an earlier case could satisfy the search.
std::string gTrace;
void Capture(const char* text) { gTrace += text; }

// The stream built last by a factory. The session receives the same pointer and the tests never
// delete it; a null here after a failed Open proves that no stream was created.
FakeStream* gLastStream = nullptr;
CSerIO* MakeStream(int) {
    gLastStream = new FakeStream;
    return gLastStream;
}
CSerIO* MakeNothing(int) { return nullptr; }

// A modem file for a Hayes modem; the dial format is filled in per test.
std::string ModemText(const std::string& dial = "ATD%s\\r", const std::string& extra = "") {
    // The doubled backslash puts the two characters \r into the modem text, and the session turns
    // them into a carriage return when it sends the command. The dial format stands in quotes, so
    // it may contain blanks, while extra is appended as it is and brings its own quotes.
    return "MDMATT +++ MDMRESET ATZ\\r MDMINIT AT&F\\r MDMDIAL \"" + dial +
           "\" MDMTONE T MDMPULSE P MDMHUP ATH0\\r MDMANS ATA\\r " + extra;
}

// Gives each test a fresh session and link on a fake clock, with stream factories for ports 4, 8
// and 9. Resource file, debug sink, factories and clock are process-wide, so TearDown has to put
// them back.
class ModemSession : public ::testing::Test {
protected:
    void SetUp() override {
        QvClockUseFake(true);
        QvClockSetFake(5000000);
        // The previous resource file is remembered before the program's own is installed, because
        // TearDown restores this pointer and then disposes of the one made here.
        savedRes_ = gpAppResFile;
        app_ = new CWinResFile;
        app_->IByInstance(QvProgramInstance());
        gpAppResFile = app_;
        gTrace.clear();
        savedSink_ = TQSetDebugSink(Capture);
        for (int port : {4, 8, 9}) MdmRegisterStream(port, MakeStream);
        gLastStream = nullptr;
        sess.ISessZOV(&link);
    }
    void TearDown() override {
        // Factories are removed here even when a test replaced one with its own lambda, so no
        // later test opens a port through a leftover factory.
        for (int port : {4, 8, 9}) MdmRegisterStream(port, nullptr);
        TQSetDebugSink(savedSink_);
        gpAppResFile = savedRes_;
        app_->Dispose();
        QvClockUseFake(false);
    }

    // Opens the session as a client, the last argument being 0, and picks up the stream the
    // factory made. The connection text is copied into a member because the record holds only a
    // pointer to its characters. If Open fails before a stream is made, fake stays null.
    int Open(int port, const std::string& conn, const char* modem, const char* script = nullptr) {
        connText_ = conn;
        tCfgRec cfg{connText_.c_str(), nullptr, modem, script, nullptr};
        int rc = sess.Open(port, &cfg, 0);
        fake = gLastStream;
        return rc;
    }

    // Answers every command line like a Hayes modem: the echo when asked for,
    // then OK, or the given answers to dialling and answering.
    void Hayes(const std::string& dialReply, bool echo = false, const std::string& answerReply = "\r\nCONNECT\r\n") {
        // The strings are captured by value because the responder runs long after Hayes has
        // returned; references to its parameters would dangle.
        fake->onWrite = [=](FakeStream& f, const std::string& text) {
            if (echo) f.Feed(text);
            // rfind with position 0 matches at the start only, so this is a prefix test:
            // "ATDT5551234\r" counts as dialling, and "ATZ\r" falls through to the plain OK.
            if (text.rfind("ATD", 0) == 0) {
                f.Feed(dialReply);
            } else if (text.rfind("ATA", 0) == 0) {
                f.Feed(answerReply);
            } else if (!text.empty() && text[0] != '+') {
                f.Feed("\r\nOK\r\n");
            } else {
                // The escape "+++" arrives without a carriage return and gets a bare OK line, with
                // no leading line break.
                f.Feed("OK\r");
            }
        };
    }

    // Runs Idle one tick at a time until `done` holds; answers the first error,
    // or -1 when `done` never held.
    int Run(const std::function<bool()>& done, int maxSteps = 20000) {
        // The condition is tested before Idle, so a state already reached costs no step and an
        // error from Idle cannot hide it. The default limit of 20000 steps is 320,000 ms of fake
        // time. A timeout test that expects an error needs enough steps to outlast the wait, or it
        // gets -1.
        for (int i = 0; i < maxSteps; ++i) {
            if (done()) return 0;
            int rc = sess.Idle();
            if (rc) return rc;
            QvClockAdvance(16);
        }
        return -1;
    }
    int RunToState(int state, int maxSteps = 20000) {
        return Run([&] { return sess.state == state; }, maxSteps);
    }
    // The status word alone, without the record. The tests below expect 0 while opening or
    // pausing, 1 when connected, 8 after a failed call and 32 while waiting for the modem to
    // connect.
    uint32_t Word() {
        uint32_t w = 0;
        sess.Status(&w, nullptr);
        return w;
    }

    // Declared before the session, which is given its address: members are destroyed in reverse
    // order, so the link outlives the session. The tests with local objects keep the same order.
    RecordingLink link;
    CSessMdm sess;
    FakeStream* fake = nullptr;

private:
    std::string connText_;
    CResFile* savedRes_ = nullptr;
    CWinResFile* app_ = nullptr;
    TQDebugSink savedSink_ = nullptr;
};

// ---------------------------------------------------------------------------
// Formats and result words.

TEST(ModemFormat, ReplacesExactlyOnePercentSAndNothingElse) {
    // Only the first %s is replaced and other percent signs are copied. In "%%s" the first percent
    // is followed by another percent, so it is copied, and the remaining "%s" becomes X, giving
    // "%X".
    struct Case {
        const char* format;
        const char* arg;
        const char* want;
    } cases[] = {
        {"ATD%s\r", "T5551234", "ATDT5551234\r"},
        {"%s%s%n", "T1", "T1%s%n"},
        {"AT%d%x%s%p", "&K3", "AT%d%x&K3%p"},
        {"ATZ", "ignored", "ATZ"},
        {"%%s", "X", "%X"},
        {"%", "X", "%"},
        {"%s", "", ""},
    };
    for (const Case& c : cases) {
        char out[kMdmLineMax + 1];
        MdmFormat(out, kMdmLineMax, c.format, c.arg);
        EXPECT_STREQ(out, c.want) << c.format;
    }
}

TEST(ModemFormat, StaysWithinTheLimit) {
    std::string arg(400, '9');
    // The limit passed to MdmFormat counts characters without the terminator, hence the extra
    // byte.
    char out[kMdmLineMax + 1];
    // Filling the buffer with Z means the length below comes out right only if MdmFormat wrote the
    // terminator itself.
    std::memset(out, 'Z', sizeof out);
    MdmFormat(out, kMdmLineMax, "ATD%s\r", arg.c_str());
    EXPECT_EQ(std::strlen(out), static_cast<size_t>(kMdmLineMax));
    EXPECT_EQ(std::string(out).substr(0, 4), "ATD9");
}

TEST(ModemSpeed, WordsOfTheSpeedIndexes) {
    // The indexes do not rise with speed: 14400 is index 7, after 38400 at 6. Code must not
    // compare indexes to find the faster line. Values outside 0 to 8 give an empty string.
    const char* want[] = {"300", "1200", "2400", "4800", "9600", "19200", "38400", "14400", "57600"};
    for (int i = 0; i < 9; ++i) EXPECT_STREQ(BaudtoStr(i), want[i]) << i;
    EXPECT_STREQ(BaudtoStr(9), "");
    EXPECT_STREQ(BaudtoStr(-1), "");
}

// Letter case is ignored and a bare number stands for its own code. A CONNECT with a speed that
// has no code, such as 33600, gives 16, and text after the digits, as in "2400/ARQ", is passed
// over. The trailing blank matters: "CONNECT" is 1 but "CONNECT " is 16, and "CARRIER" is 47 but
// "CARRIER " is 40. Unknown lines give 99.
TEST_F(ModemSession, ResultWordsAndNumbers) {
    struct Case {
        const char* line;
        int result;
    } cases[] = {
        {"OK", 0},           {"ok", 0},              {"CONNECT", 1},          {"CONNECT 1200", 5},
        {"CONNECT 2400", 10}, {"connect 4800", 11},   {"CONNECT 9600", 12},    {"CONNECT 19200", 14},
        {"CONNECT 57600", 17}, {"CONNECT 14400", 25}, {"CONNECT 33600", 16},   {"CONNECT ", 16},
        {"CONNECT 2400/ARQ", 10}, {"CONNECT 1234567", 16}, {"RING", 2},       {"RINGING", 99},
        {"NO CARRIER", 3},   {"ERROR", 4},           {"NO DIALTONE", 6},      {"BUSY", 7},
        {"NO ANSWER", 8},    {"CARRIER ", 40},       {"CARRIER 0", 40},       {"CARRIER 1200", 46},
        {"CARRIER 2400", 47}, {"CARRIER 4800", 48},  {"CARRIER 9600", 50},    {"CARRIER 14400", 51},
        {"CARRIER 19200", 52}, {"CARRIER 28800", 53}, {"CARRIER 33600", 54},  {"CARRIER 57600", 55},
        {"PROTOCOL: LAPM", 77}, {"CARRIER", 47},     {"NO DIAL TONE", 3},     {"VOICE", 99},
        {"HELLO", 99},       {"", 99},               {"0", 0},                {"10", 10},
        {"7", 7},
    };
    for (const Case& c : cases) EXPECT_EQ(InterpretModemResult(c.line), c.result) << '"' << c.line << '"';
}

// ---------------------------------------------------------------------------
// Dialling.

TEST_F(ModemSession, DialsWithTheFormatAndConnectsAtTheReportedSpeed) {
    std::string modem = ModemText();
    ASSERT_EQ(Open(4, "PHONE 5551234 CDSPEED 3", modem.c_str()), 0);
    sess.Debug("MDMDBG 1");
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(sess.state, kMdmReset);
    // With the echo on, each command comes back ahead of its answer, so the session has to read
    // past its own text. The carrier line comes before CONNECT and must not end the wait.
    Hayes("\r\nCARRIER 28800\r\nCONNECT 57600\r\n", /*echo=*/true);
    ASSERT_EQ(RunToState(kMdmConnReply), 0);
    EXPECT_EQ(fake->written, "ATZ\rAT&F\rATDT5551234\r");
    EXPECT_EQ(sess.speedClass, 6);
    EXPECT_EQ(sess.speedIndex, 8);
    ASSERT_EQ(link.adapts.size(), 1u);
    EXPECT_EQ(link.adapts[0].speedClass, 6);
    EXPECT_EQ(link.adapts[0].speedIndex, 8);
    EXPECT_EQ(link.adapts[0].cdSpeed, 3);
    // The port is set to index 8, which is 57600 from the CONNECT line, not the 28800 of the
    // carrier line.
    EXPECT_EQ(fake->bauds, std::vector<int>{8});
    EXPECT_NE(gTrace.find("ZOV: AutoSpeed to 57600\n"), std::string::npos);
    EXPECT_NE(gTrace.find("Modem command: ATDT5551234\r\n"), std::string::npos);
    EXPECT_NE(gTrace.find("Modem response: CONNECT 57600\n"), std::string::npos);
    // The connect request went out; the reply completes the opening.
    EXPECT_EQ(link.sentCodes, std::vector<int>{51});
    // The modem is on line here, but the word stays 0 until the connect reply has been applied.
    EXPECT_EQ(Word(), 0u);
    link.SetReply(0);
    ASSERT_EQ(RunToState(kMdmConnected), 0);
    EXPECT_EQ(link.connReplies, 1);
    EXPECT_EQ(Word(), 1u);
}

TEST_F(ModemSession, ConnectWithoutSpeedAndWithoutAutoSpeed) {
    std::string modem = ModemText();
    ASSERT_EQ(Open(4, "PHONE 1 AUTOSPEED 0 TONE 0", modem.c_str()), 0);
    Hayes("\r\nCONNECT\r\n");
    ASSERT_EQ(RunToState(kMdmConnReply), 0);
    // TONE 0 selects the pulse prefix P from the modem text, so the number 1 is dialled as "P1" in
    // place of "T1".
    EXPECT_EQ(fake->writes.back(), "ATDP1\r");
    // A bare CONNECT names no speed, so the index stays 0, which is also the index of 300; the
    // class of -1 tells that nothing was reported.
    EXPECT_EQ(sess.speedIndex, 0);
    EXPECT_EQ(sess.speedClass, -1);
    EXPECT_TRUE(fake->bauds.empty());
}

TEST_F(ModemSession, HostileDialFormatStaysLiteral) {
    std::string modem = ModemText("ATD%s%s%n%x\\r");
    ASSERT_EQ(Open(4, "PHONE 42", modem.c_str()), 0);
    Hayes("\r\nCONNECT 2400\r\n");
    ASSERT_EQ(RunToState(kMdmConnReply), 0);
    // The prefix and number "T42" take the place of the first %s. The later %s, %n and %x go out
    // as text and are never read as conversions.
    EXPECT_EQ(fake->writes.back(), "ATDT42%s%n%x\r");
    EXPECT_EQ(fake->bauds, std::vector<int>{2});
}

TEST_F(ModemSession, LongPhoneNumberIsCut) {
    std::string phone(140, '7');
    std::string conn = "PHONE " + phone;
    std::string modem = ModemText();
    ASSERT_EQ(Open(4, conn, modem.c_str()), 0);
    // The phone number is a counted string: element 0 holds its length and the digits follow.
    EXPECT_EQ(sess.params.phone[0], kMdmPhoneMax);
    Hayes("\r\nCONNECT\r\n");
    ASSERT_EQ(RunToState(kMdmConnReply), 0);
    // The prefix and the number together keep 131 characters.
    EXPECT_EQ(fake->writes.back(), "ATDT" + std::string(130, '7') + "\r");
}

// A handshake kind of 1 or 2 adds &K3, DTRHANGUP adds &D2, SPKR adds M1 and CD adds &C1, joined in
// that order whatever order the connection text uses. With none of them the command is still sent,
// as "AT".
TEST_F(ModemSession, OptionsAreBuiltFromTheConditionsThatHold) {
    struct Case {
        int handshake;
        const char* conn;
        const char* want;
    } cases[] = {
        {1, "DTRHANGUP 1 SPKR 1 CD 1", "AT&K3&D2M1&C1\r"},
        {0, "SPKR 1", "ATM1\r"},
        {2, "CD 1", "AT&K3&C1\r"},
        {0, "", "AT\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conn);
        RecordingLink l;
        CSessMdm s;
        s.ISessZOV(&l);
        std::string modem = ModemText("ATD%s\\r", "MDMOPT \"AT%s%s\\r\" MDMHWHS &K3 MDMDTR &D2 MDMSPKR M1 MDMCD &C1");
        std::string conn = std::string("PHONE 9 ") + c.conn;
        tCfgRec cfg{conn.c_str(), nullptr, modem.c_str(), nullptr, nullptr};
        // The handshake kind comes from the stream's Supports during Open.
        static int kind;
        // The factory lambda captures nothing and reads the handshake kind from this static, so it
        // has to be set before Open runs the factory.
        kind = c.handshake;
        MdmRegisterStream(4, [](int) -> CSerIO* {
            gLastStream = new FakeStream;
            gLastStream->handshakeKind = kind;
            return gLastStream;
        });
        ASSERT_EQ(s.Open(4, &cfg, 0), 0);
        FakeStream* f = gLastStream;
        f->onWrite = [](FakeStream& fs, const std::string& text) {
            fs.Feed(text.rfind("ATD", 0) == 0 ? "CONNECT\r" : "OK\r");
        };
        int rc = 0;
        for (int i = 0; i < 5000 && s.state != kMdmConnReply && rc == 0; ++i) {
            rc = s.Idle();
            QvClockAdvance(16);
        }
        ASSERT_EQ(rc, 0);
        // The four writes are reset, init, options and dial, which is why the options are at index
        // 2 and the dial at index 3.
        ASSERT_EQ(f->writes.size(), 4u);
        // The second "%s" of the option format is kept as text.
        std::string want = c.want;
        // Inserts the text ahead of the final carriage return: "ATM1\r" becomes "ATM1%s\r".
        want.insert(want.size() - 1, "%s");
        EXPECT_EQ(f->writes[2], want);
        EXPECT_EQ(f->writes[3], "ATDT9\r");
    }
}

TEST_F(ModemSession, FailureAnswersOfTheModem) {
    struct Case {
        const char* reply;
        int state;     // state reached (0: an error instead)
        int error;     // error answered by Idle
        uint32_t word; // status word once settled
    } cases[] = {
        {"BUSY\r", kMdmBusy, 0, 8},
        {"NO CARRIER\r", kMdmNoCarrier, 0, 8},
        {"NO DIALTONE\r", kMdmNoDialTone, 0, 8},
        {"NO ANSWER\r", kMdmNoAnswer, 0, 8},
        {"ERROR\r", 0, kZOVErrModemError, 32},  // still waiting for the connection
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        CSessMdm s;
        s.ISessZOV(&link);
        std::string modem = ModemText();
        tCfgRec cfg{"PHONE 5", nullptr, modem.c_str(), nullptr, nullptr};
        ASSERT_EQ(s.Open(4, &cfg, 0), 0);
        FakeStream* f = gLastStream;
        std::string reply = c.reply;
        f->onWrite = [reply](FakeStream& fs, const std::string& text) {
            fs.Feed(text.rfind("ATD", 0) == 0 ? reply : "OK\r");
        };
        int rc = 0;
        uint32_t wordWhileWaiting = 0;
        // The loop does not stop when the failure state is reached. It keeps stepping, up to 3200
        // ms of fake time, so the pause after a failed call runs out and the word settles at 8. An
        // error ends it at once.
        for (int i = 0; i < 200 && rc == 0; ++i) {
            // Sampled before Idle, while the state still holds. The variable starts at 0, so 32
            // below also proves that the session passed through the waiting state.
            if (s.state == kMdmWaitConnect) s.Status(&wordWhileWaiting, nullptr);
            rc = s.Idle();
            QvClockAdvance(16);
        }
        EXPECT_EQ(wordWhileWaiting, 32u);
        EXPECT_EQ(rc, c.error);
        if (c.state) {
            EXPECT_EQ(s.state, c.state);
        }
        uint32_t w = 99;
        s.Status(&w, nullptr);
        EXPECT_EQ(w, c.word);
    }
}

TEST_F(ModemSession, BusyReportsFailureOnlyAfterItsPause) {
    std::string modem = ModemText();
    ASSERT_EQ(Open(4, "PHONE 5", modem.c_str()), 0);
    Hayes("BUSY\r");
    ASSERT_EQ(RunToState(kMdmBusy), 0);
    EXPECT_EQ(Word(), 0u);  // still pausing
    // ioStep falls back to 0 when the pause is over, and only then does the word report the
    // failure.
    ASSERT_EQ(Run([&] { return sess.ioStep == 0; }), 0);
    EXPECT_EQ(Word(), 8u);
}

TEST_F(ModemSession, NoResponseAfterDiallingTimesOut) {
    std::string modem = ModemText();
    ASSERT_EQ(Open(4, "PHONE 5 MLTO 600", modem.c_str()), 0);
    // Feeding an empty string queues nothing, so the dial is written but never answered, while
    // reset and init still get their OK.
    Hayes("");  // the dial gets no answer at all
    ASSERT_EQ(RunToState(kMdmWaitConnect), 0);
    // The clock is read once ioStep is 3, when the command is out and the wait for an answer runs.
    // Starting at the state change would add the time spent on sending.
    ASSERT_EQ(Run([&] { return sess.ioStep == 3; }), 0);
    uint32_t start = GetTickCount();
    int rc = Run([] { return false; }, 100000);
    EXPECT_EQ(rc, kZOVErrModemTimeout);
    uint32_t waited = GetTickCount() - start;
    // The allowance of four steps either way covers the 16 ms grain of the clock and the steps
    // between phases.
    EXPECT_GE(waited, TicksToMs(600) - 16 * 4);
    EXPECT_LE(waited, TicksToMs(600) + 16 * 4);
}

TEST_F(ModemSession, ResetWithoutResponseSendsAttentionAndRetries) {
    std::string modem = ModemText();
    ASSERT_EQ(Open(4, "PHONE 5 MSTO 60 MGTO 30", modem.c_str()), 0);
    int resets = 0;
    fake->onWrite = [&](FakeStream& f, const std::string& text) {
        // The count moves only when the text is the reset command, since && skips the right side
        // otherwise. The first ATZ is dropped; the "+++" and the second ATZ are answered.
        if (text == "ATZ\r" && ++resets == 1) return;  // the first reset is never answered
        f.Feed(text.rfind("ATD", 0) == 0 ? "CONNECT 9600\r" : "OK\r");
    };
    ASSERT_EQ(RunToState(kMdmAttention), 0);
    // The interrupted state is kept while the attention string is sent, so the session can go back
    // and repeat the reset. That is why ATZ appears twice in the bytes below, with "+++" between.
    EXPECT_EQ(sess.savedState, kMdmReset);
    EXPECT_EQ(Word(), 0u);
    ASSERT_EQ(RunToState(kMdmConnReply), 0);
    EXPECT_EQ(fake->written, "ATZ\r+++ATZ\rAT&F\rATDT5\r");
    EXPECT_EQ(sess.speedIndex, 4);
}

// "ORIG" 0 in a connection text asks the client to answer calls: only the
// user's own setting allows it, for the modem and for TCP alike.
TEST_F(ModemSession, AnsweringNeedsTheUsersSetting) {
    std::string modem = ModemText();
    // A null value deletes the key, so the refusals below are tested with no setting present,
    // whatever an earlier test left behind.
    WritePrivateProfileStringA("Modem", "AnswerCalls", nullptr, "QVIC.INI");
    for (int port : {4, 8, 9}) {
        SCOPED_TRACE(port);
        gTrace.clear();
        gLastStream = nullptr;
        CSessMdm s;
        s.ISessZOV(&link);
        tCfgRec cfg{"ORIG 0", nullptr, modem.c_str(), nullptr, nullptr};
        EXPECT_EQ(s.Open(port, &cfg, 0), kZOVErrBadSetup);
        EXPECT_EQ(gLastStream, nullptr) << "no line was opened";
        EXPECT_NE(gTrace.find("Answering calls is not enabled"), std::string::npos) << gTrace;
        // A listening program answers by design.
        CSessMdm server;
        server.ISessZOV(&link);
        // The last argument of 1 opens as the listening side, which accepts the same connection
        // text without the setting.
        EXPECT_EQ(server.Open(port, &cfg, 1), 0);
    }
    ASSERT_TRUE(WritePrivateProfileStringA("Modem", "AnswerCalls", "1", "QVIC.INI"));
    CSessMdm s;
    s.ISessZOV(&link);
    tCfgRec cfg{"ORIG 0", nullptr, modem.c_str(), nullptr, nullptr};
    EXPECT_EQ(s.Open(4, &cfg, 0), 0);
    // The key is removed again because the profile outlives this fixture and would let later tests
    // answer calls.
    WritePrivateProfileStringA("Modem", "AnswerCalls", nullptr, "QVIC.INI");
}

TEST_F(ModemSession, AnsweringWaitsWithoutLimitForTheRing) {
    std::string modem = ModemText();
    ASSERT_TRUE(WritePrivateProfileStringA("Modem", "AnswerCalls", "1", "QVIC.INI"));
    ASSERT_EQ(Open(4, "ORIG 0", modem.c_str()), 0);
    // The setting is needed for Open alone; the wait for the ring and the answer below work with
    // the key already gone.
    WritePrivateProfileStringA("Modem", "AnswerCalls", nullptr, "QVIC.INI");
    Hayes("", false, "\r\nCONNECT 19200\r\n");
    ASSERT_EQ(RunToState(kMdmWaitConnect), 0);
    // An hour of silence is no error.
    for (int i = 0; i < 3600 * 2; ++i) {
        ASSERT_EQ(sess.Idle(), 0);
        QvClockAdvance(16);
    }
    EXPECT_EQ(sess.state, kMdmWaitConnect);
    // RING makes the session send ATA, and the responder answers that with CONNECT 19200, which is
    // index 5.
    fake->Feed("RING\r");
    ASSERT_EQ(RunToState(kMdmConnReq), 0);
    EXPECT_EQ(fake->written, "ATZ\rAT&F\rATA\r");
    EXPECT_EQ(sess.speedIndex, 5);
    // Answering: no connect request of our own.
    ASSERT_EQ(RunToState(kMdmConnected), 0);
    EXPECT_TRUE(link.sentCodes.empty());
}

TEST_F(ModemSession, NoConnectReplyEndsTheOpening) {
    std::string modem = ModemText();
    ASSERT_EQ(Open(4, "PHONE 5", modem.c_str()), 0);
    Hayes("CONNECT\r");
    ASSERT_EQ(RunToState(kMdmConnReply), 0);
    uint32_t start = GetTickCount();
    EXPECT_EQ(Run([] { return false; }, 10000), kZOVErrLinkFailed);
    // The reply is awaited for 3600 ticks. One step is allowed off because the clock has already
    // moved on when the state is first seen.
    EXPECT_GE(GetTickCount() - start, TicksToMs(3600) - 16);
}

TEST_F(ModemSession, RefusedConnectReplyIsAnswered) {
    std::string modem = ModemText();
    ASSERT_EQ(Open(4, "PHONE 5", modem.c_str()), 0);
    Hayes("CONNECT\r");
    ASSERT_EQ(RunToState(kMdmConnReply), 0);
    // A result other than 0 is a refusal. Idle returns that number unchanged, and the reply is
    // never passed to the link's ConnReply, so no refused settings are applied.
    link.SetReply(1052);
    EXPECT_EQ(Run([] { return false; }, 50), 1052);
    EXPECT_EQ(link.connReplies, 0);
}

TEST_F(ModemSession, BuiltInModemStrings) {
    // No modem text is given, so MODEM 2 in the connection text has to supply the reset and dial
    // commands.
    ASSERT_EQ(Open(4, "PHONE 77 MODEM 2", nullptr), 0);
    Hayes("CONNECT 1200\r");
    ASSERT_EQ(RunToState(kMdmConnReply), 0);
    EXPECT_EQ(fake->writes.front(), "ATZ\r");
    EXPECT_EQ(fake->writes.back(), "ATDT77\r");
    EXPECT_EQ(sess.speedIndex, 1);
}

// ---------------------------------------------------------------------------
// Opening, ports and closing.

TEST_F(ModemSession, PortsWithoutModemAndAnEmptyStdSer) {
    struct Case {
        int port;
        const char* modem;
    } cases[] = {{8, nullptr}, {4, "STDSER \"\" MDMRESET ATZ\\r"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        RecordingLink l;
        CSessMdm s;
        s.ISessZOV(&l);
        tCfgRec cfg{"PHONE 5", nullptr, c.modem, nullptr, nullptr};
        ASSERT_EQ(s.Open(c.port, &cfg, 0), 0);
        EXPECT_EQ(s.params.modem, 0);
        EXPECT_EQ(s.state, kMdmConnReq);
        ASSERT_EQ(l.adapts.size(), 1u);
        EXPECT_EQ(l.adapts[0].speedClass, 5);
        EXPECT_EQ(l.adapts[0].speedIndex, 5);
        EXPECT_EQ(s.Idle(), 0);
        EXPECT_EQ(s.state, kMdmConnReply);
        EXPECT_TRUE(gLastStream->written.empty());
        EXPECT_EQ(l.stream, gLastStream);
        EXPECT_EQ(l.pollStream, 1);
        // The link watches the stream's own read flag through this pointer, so the stream has to
        // live as long as the link polls it.
        EXPECT_EQ(l.readStatus, &gLastStream->reading);
    }
}

TEST_F(ModemSession, OpenFailures) {
    tCfgRec cfg{"", nullptr, nullptr, nullptr, nullptr};
    {
        CSessMdm s;
        EXPECT_EQ(s.Open(3, &cfg, 0), kZOVErrBadSetup);   // not a byte-stream port
        EXPECT_EQ(s.Open(15, &cfg, 0), kZOVErrBadSetup);  // no stream built for it here
        // A failed Open leaves its error in the session, and Idle returns it again instead of
        // trying to run.
        EXPECT_EQ(s.Idle(), kZOVErrBadSetup);
    }
    {
        MdmRegisterStream(9, MakeNothing);
        CSessMdm s;
        EXPECT_EQ(s.Open(9, &cfg, 0), kZOVErrMemory);
    }
    {
        MdmRegisterStream(4, [](int) -> CSerIO* {
            auto* f = new FakeStream;
            f->initError = 1044;
            return f;
        });
        CSessMdm s;
        // The error from the stream's Init comes back from Open unchanged, unlike a factory that
        // returns null, which gives the memory error.
        EXPECT_EQ(s.Open(4, &cfg, 0), 1044);
    }
}

TEST_F(ModemSession, OpenDelayPausesFirst) {
    std::string modem = ModemText("ATD%s\\r", "MDELAY 90");
    ASSERT_EQ(Open(4, "PHONE 1", modem.c_str()), 0);
    Hayes("CONNECT\r");
    uint32_t start = GetTickCount();
    ASSERT_EQ(Run([&] { return !fake->written.empty(); }), 0);
    // MDELAY counts ticks and holds back the first command, so nothing may be written before 90
    // ticks have passed.
    EXPECT_GE(GetTickCount() - start, TicksToMs(90));
}

TEST_F(ModemSession, CloseHangsUpThroughDtr) {
    std::string modem = ModemText();
    ASSERT_EQ(Open(4, "PHONE 1 DTRHANGUP 1 CD 1", modem.c_str()), 0);
    Hayes("CONNECT\r");
    ASSERT_EQ(RunToState(kMdmConnReply), 0);
    EXPECT_EQ(fake->controls, std::vector<int>{2});  // watching carrier
    size_t writesBefore = fake->writes.size();
    ASSERT_EQ(sess.Close(), 0);
    // Close only starts the hang-up and returns. The caller must keep calling Idle until the state
    // is idle, and the word still reads connected meanwhile.
    EXPECT_EQ(sess.state, kMdmHangUp);
    EXPECT_EQ(Word(), 1u);
    EXPECT_EQ(sess.Idle(), 0);
    EXPECT_EQ(fake->controls, (std::vector<int>{2, 3, 1}));
    // The hang-up command waits 15 ticks with DTR dropped.
    for (int i = 0; i < 14; ++i) {
        QvClockAdvance(16);
        ASSERT_EQ(sess.Idle(), 0);
    }
    // The 14 steps move the clock 14 ticks, one short of the 15 that have to pass, so the number
    // of writes must be unchanged.
    EXPECT_EQ(fake->writes.size(), writesBefore);
    ASSERT_EQ(RunToState(kMdmIdle), 0);
    EXPECT_EQ(fake->controls, (std::vector<int>{2, 3, 1, 0}));
    EXPECT_EQ(fake->writes.back(), "ATH0\r");
}

// The far end's data still arriving while the modem is on line is no answer
// to the hang-up: lines that read like CONNECT, RING or a numeric code with
// more behind it are passed over, and only the modem's own OK ends it.
TEST_F(ModemSession, HangUpReadsPastTheFarEndsData) {
    std::string modem = ModemText();
    ASSERT_EQ(Open(4, "PHONE 1 MSTO 60 MGTO 30", modem.c_str()), 0);
    Hayes("CONNECT\r");
    ASSERT_EQ(RunToState(kMdmConnReply), 0);
    // Set by hand to skip the connect reply, which plays no part in hanging up.
    sess.state = kMdmConnected;
    // The lines imitate answers in several ways: digits with bytes behind them, a full CONNECT, a
    // RING, and last a bare 5, which InterpretModemResult would take for CONNECT 1200.
    const std::string farEnd = "1\x05\x7f\r\nCONNECT 2400\r0x\x01\rRING\r4\x90\r5\r";
    int hangUps = 0;
    fake->onWrite = [&](FakeStream& f, const std::string& text) {
        // The first hang-up gets only far-end data and no OK, so the session must time out, send
        // "+++" and repeat the command. The later writes get the same data followed by a real OK.
        if (text == "ATH0\r" && ++hangUps == 1) {
            f.Feed(farEnd);  // on line: the command is data, the far end talks
        } else {
            f.Feed(farEnd + "\r\nOK\r\n");
        }
    };
    size_t writesBefore = fake->written.size();
    ASSERT_EQ(sess.Close(), 0);
    std::vector<int> states;
    ASSERT_EQ(Run([&] {
                  // Records a state only when it changes. If far-end data were taken for an
                  // answer, the session would move to a dialling or connecting state and the check
                  // below would find it.
                  if (states.empty() || states.back() != sess.state) states.push_back(sess.state);
                  return sess.state == kMdmIdle;
              }),
              0);
    EXPECT_EQ(fake->written.substr(writesBefore), "ATH0\r+++ATH0\r");
    for (int s : states) {
        EXPECT_TRUE(s == kMdmHangUp || s == kMdmAttention || s == kMdmClosed || s == kMdmIdle) << "state " << s;
    }
}

TEST_F(ModemSession, TakesOverAConnectedStream) {
    auto* f = new FakeStream;
    CSerIO* given = f;
    tCfgRec cfg{"MODEM 1", nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(sess.Open(&given, &cfg), 0);
    // The session takes ownership and clears the caller's pointer, so the caller must not delete
    // the stream. No dialling or connect request follows: the session is connected at once.
    EXPECT_EQ(given, nullptr);
    EXPECT_EQ(sess.stream, f);
    EXPECT_EQ(link.stream, f);
    EXPECT_EQ(sess.state, kMdmConnected);
    EXPECT_EQ(Word(), 1u);
}

TEST_F(ModemSession, StatusRecord) {
    std::string modem = ModemText();
    ASSERT_EQ(Open(4, "PHONE 1", modem.c_str()), 0);
    sess.SetLine(std::string(100, 'x').c_str());
    sess.state = kMdmWaitConnect;
    tZOVStatus st;
    // Filling the record with a pattern shows up fields that Status fails to write, which zeroed
    // memory would hide.
    std::memset(&st, 0xA5, sizeof st);
    uint32_t w = 0;
    ASSERT_EQ(sess.Status(&w, &st), 0);
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(int{st.source}, kMdmWaitConnect);
    // The line is a counted string that holds at most 80 characters, so the 100 set above are cut
    // and element 0 gives 80.
    EXPECT_EQ(st.statusLine[0], 80);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(st.statusLine + 1), 80), std::string(80, 'x'));
    EXPECT_EQ(int32_t{st.linkKind}, 1);
    EXPECT_EQ(uint32_t{st.reserved}, 0u);
    EXPECT_EQ(int32_t{st.acked}, 0);
    EXPECT_EQ(st.peerAddr[0], 0);
}

// ---------------------------------------------------------------------------
// Login scripts (on a network port: no modem, the script runs at once).

// A host that prompts for a login and a password and checks what it gets.
struct LoginHost {
    std::string got;
    bool loggedIn = false;
    void Attach(FakeStream* f) {
        // The greeting is queued before the script reads its first byte, so it has to wait in the
        // stream until the first WAITFOR.
        f->Feed("Welcome\r\nlogin: ");
        f->onWrite = [this](FakeStream& fs, const std::string& text) {
            got += text;
            // All the text received so far is compared, not the last write, so the password counts
            // only after exactly "ann\r". The responder keeps a pointer to this host, which must
            // outlive the session's writes.
            if (got == "ann\r") fs.Feed("\r\nPassword: ");
            if (got == "ann\rs3cret\r") {
                loggedIn = true;
                fs.Feed("\r\nyou are in\r\n");
            }
        };
    }
};

const char kLogin[] =
    "/ log in to the gateway\r\n"
    "WAITFOR \"login:\" -c -t300\r\n"
    "SEND ann\\r\r\n"
    "WAITFOR assword:\r\n"
    "SEND \"s3cret\\r\"\r\n"
    "WAITFOR \"you are in\"";

TEST_F(ModemSession, LoginScriptRunsAndHidesWhatItSends) {
    ASSERT_EQ(Open(8, "", nullptr, kLogin), 0);
    // Tracing is turned on so that the checks for hidden text mean something; with a silent trace
    // they would pass by themselves.
    sess.Debug("MDMDBG 1");
    EXPECT_EQ(sess.state, kMdmScript);
    LoginHost host;
    host.Attach(fake);
    std::string statusSeen;
    int rc = Run([&] {
        tZOVStatus st;
        sess.Status(nullptr, &st);
        // The status line is sampled before each Idle and closed with a bar, so a check can match
        // one whole line and not just a part of it.
        statusSeen += std::string(reinterpret_cast<char*>(st.statusLine + 1), st.statusLine[0]) + "|";
        return sess.state == kMdmConnReply;
    });
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(host.loggedIn);
    EXPECT_EQ(fake->written, "ann\rs3cret\r");
    EXPECT_EQ(link.sentCodes, std::vector<int>{51});
    // The payloads never show: not in the trace, not in the status line.
    EXPECT_EQ(gTrace.find("s3cret"), std::string::npos) << gTrace;
    EXPECT_EQ(gTrace.find("ann"), std::string::npos) << gTrace;
    EXPECT_EQ(statusSeen.find("s3cret"), std::string::npos) << statusSeen;
    EXPECT_EQ(statusSeen.find("ann"), std::string::npos);
    // Each hidden character becomes one mark, so three stand for "ann" and six for "s3cret". The
    // trace spells the line end as backslash r, while the status line carries the real character.
    EXPECT_NE(gTrace.find("\t$ Send: \x95\x95\x95\\r\n"), std::string::npos) << gTrace;
    EXPECT_NE(gTrace.find("\t$ Send: \x95\x95\x95\x95\x95\x95\\r\n"), std::string::npos);
    EXPECT_NE(statusSeen.find("|\x95\x95\x95\x95\x95\x95\r|"), std::string::npos) << statusSeen;
    EXPECT_NE(statusSeen.find("WAITFOR assword:|"), std::string::npos);
    EXPECT_NE(gTrace.find("\t$ wait for: LOGIN:\n"), std::string::npos);
    EXPECT_NE(gTrace.find("\t$ Match on ASSWORD:\n"), std::string::npos);
}

TEST_F(ModemSession, WaitForTimesOut) {
    ASSERT_EQ(Open(8, "", nullptr, "WAITFOR \"login:\" -t300\r\nSEND x\r\n"), 0);
    sess.Debug("MDMDBG 1");
    // The prompt differs from the awaited word in one letter, so the script must stop at the
    // timeout and SEND must not run.
    fake->Feed("Welcome\r\nlogon: ");
    uint32_t start = GetTickCount();
    int rc = Run([] { return false; }, 100000);
    EXPECT_EQ(rc, kZOVErrWaitForTimeout);
    uint32_t waited = GetTickCount() - start;
    EXPECT_GE(waited, TicksToMs(300));
    EXPECT_LE(waited, TicksToMs(300) + 16 * 4);
    EXPECT_TRUE(fake->written.empty());
    EXPECT_NE(gTrace.find("\t$ timeout\n"), std::string::npos);
}

// A mismatch must not throw away all progress. For "aab" in "aaab", the third a fails against b,
// yet the last two a's still match; restarting from nothing would leave one a before the b and
// miss it. Case counts only when -c comes before the word. Five words at most are looked for, so
// "six" is ignored, and a long word is cut to 20 characters or fewer.
TEST_F(ModemSession, WaitForMatchesAcrossOverlapsAndCase) {
    struct Case {
        const char* line;  // the WAITFOR line
        const char* input;
        bool match;
    } cases[] = {
        {"WAITFOR aab", "aaab", true},
        {"WAITFOR -c aab", "aaab", true},
        {"WAITFOR abab", "abaabab", true},
        {"WAITFOR ABCABD", "xxABCABCABDyy", true},
        {"WAITFOR aaa", "aa", false},
        {"WAITFOR aaa", "aabaab", false},
        {"WAITFOR login:", "LoGiN:", true},
        {"WAITFOR -c login:", "LOGIN:", false},
        {"WAITFOR -c login:", "login:", true},
        {"WAITFOR \"login:\" -c", "login:", true},
        {"WAITFOR -c Login: other", "login:", false},
        {"WAITFOR first second", "xxsecond", true},
        {"WAITFOR one two three four five six", "six", false},
        {"WAITFOR one two three four five six", "five", true},
        {"WAITFOR 123456789012345678901234", "12345678901234567890", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " / " + c.input);
        RecordingLink l;
        CSessMdm s;
        s.ISessZOV(&l);
        // SEND follows the wait, so "ok" in the written bytes proves a match. The short timeout
        // lets the cases without a match end within the 400 steps.
        std::string script = std::string(c.line) + " -t100\r\nSEND ok\r\n";
        tCfgRec cfg{"", nullptr, nullptr, script.c_str(), nullptr};
        ASSERT_EQ(s.Open(8, &cfg, 0), 0);
        FakeStream* f = gLastStream;
        f->Feed(c.input);
        int rc = 0;
        for (int i = 0; i < 400 && rc == 0 && s.state != kMdmConnReply; ++i) {
            rc = s.Idle();
            QvClockAdvance(16);
        }
        if (c.match) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(f->written, "ok");
        } else {
            EXPECT_EQ(rc, kZOVErrWaitForTimeout);
            EXPECT_EQ(f->written, "");
        }
    }
}

TEST_F(ModemSession, DisplayDelayUnknownAndEndings) {
    ASSERT_EQ(Open(8, "", nullptr,
                   "DISPLAY quiet\r\n"
                   "display -d 'shown text' -s also\r\n"
                   "\r\n"
                   "   / a comment\r\n"
                   "JUMP somewhere\r\n"
                   "DELAY 120\r\n"
                   "SEND last"),
              0);
    uint32_t start = 0;
    ASSERT_EQ(Run([&] {
                  // Takes the time once, when ioStep first shows the DELAY running, so the lines
                  // before it do not count.
                  if (!start && sess.ioStep == 6) start = GetTickCount();
                  return sess.state == kMdmConnReply;
              }),
              0);
    EXPECT_GE(GetTickCount() - start, TicksToMs(120) - 16);
    EXPECT_EQ(gTrace.find("quiet"), std::string::npos);
    EXPECT_NE(gTrace.find("\t$ shown text\n\t$ also\n"), std::string::npos) << gTrace;
    // An unknown command is reported in the trace and skipped; the DELAY and SEND after it still
    // run.
    EXPECT_NE(gTrace.find("ZOV: Script: Unknown command: JUMP\n"), std::string::npos);
    EXPECT_EQ(fake->written, "last");  // the last line runs without a line end
}

TEST_F(ModemSession, CommentOnlyScriptGoesStraightToTheConnectRequest) {
    ASSERT_EQ(Open(8, "", nullptr, "/ nothing to do\r\n\r\n  / really"), 0);
    // Comments and blank lines must not cost a wait, so 20 steps are enough to reach the connect
    // reply.
    ASSERT_EQ(RunToState(kMdmConnReply, 20), 0);
    EXPECT_EQ(link.sentCodes, std::vector<int>{51});
    EXPECT_TRUE(fake->written.empty());
}

TEST_F(ModemSession, ScriptRunsAfterTheModemConnects) {
    std::string modem = ModemText();
    ASSERT_EQ(Open(4, "PHONE 3", modem.c_str(), "WAITFOR name\r\nSEND \"bob\\r\"\r\n"), 0);
    bool connected = false;
    fake->onWrite = [&](FakeStream& f, const std::string& text) {
        if (text.rfind("ATD", 0) == 0) {
            connected = true;
            // The prompt arrives together with the CONNECT line. The bytes after the carriage
            // return must stay queued for the script; flushing the input on connecting would lose
            // "name" and leave WAITFOR to time out.
            f.Feed("CONNECT 2400\rUser name: ");
        } else if (!connected) {
            f.Feed("OK\r");
        }
    };
    ASSERT_EQ(RunToState(kMdmConnReply), 0);
    EXPECT_EQ(fake->written, "ATZ\rAT&F\rATDT3\rbob\r");
}

// ---------------------------------------------------------------------------
// Loading named texts.

class ModemFiles : public ::testing::Test {
protected:
    void SetUp() override {
        static int n = 0;
        // The counter gives each test in the process a folder of its own, so files from one test
        // cannot be found by the next.
        native_ = qvtest::Home() + "/mdmfiles" + std::to_string(++n);
        std::filesystem::create_directories(native_ + "/modems");
        std::filesystem::create_directories(native_ + "/scripts");
        ASSERT_TRUE(QvWinFolder(native_, win_));
        ASSERT_EQ(base_.IByPath(win_.c_str()), 0);
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::filesystem::remove_all(native_, ec);
    }
    void Write(const std::string& rel, const std::string& text) {
        // Binary mode keeps "\r\n" as written on each platform. The stream is a temporary, so the
        // file is flushed and closed when the statement ends and can be loaded right after.
        std::ofstream(native_ + "/" + rel, std::ios::binary) << text;
    }
    std::string native_, win_;
    CDiskFile base_;
};

TEST_F(ModemFiles, ReadsANamedFileFromItsFolder) {
    Write("scripts/login.qvl", "WAITFOR login:\r\nSEND ann\\r\r\n");
    char* text = nullptr;
    ASSERT_EQ(MdmLoadTextFrom(&base_, "scripts", "login.qvl", &text), 0);
    ASSERT_NE(text, nullptr);
    // Loading does not interpret the text: the backslash and r after "ann" are still two
    // characters. The buffer belongs to the caller, who frees it with delete[].
    EXPECT_STREQ(text, "WAITFOR login:\r\nSEND ann\\r\r\n");
    delete[] text;
}

TEST_F(ModemFiles, LongFileIsCutTo9999Characters) {
    Write("modems/big.mdm", std::string(12000, 'm'));
    char* text = nullptr;
    ASSERT_EQ(MdmLoadTextFrom(&base_, "modems", "big.mdm", &text), 0);
    // The 12000 characters are cut without an error, and the terminator makes the result 10000
    // bytes.
    EXPECT_EQ(std::strlen(text), 9999u);
    delete[] text;
}

TEST_F(ModemFiles, NamesNeverLeaveTheFolder) {
    // The file really exists one level above the folder, so a failure for "../secret.txt" comes
    // from refusing the name and not from a missing file.
    Write("secret.txt", "top secret");
    Write("modems/ok.mdm", "MDMRESET ATZ");
    const char* names[] = {"../secret.txt", "..", ".", "", "..\\secret.txt", "/etc/passwd", "a/../../secret.txt"};
    for (const char* name : names) {
        char* text = nullptr;
        int rc = MdmLoadTextFrom(&base_, "modems", name, &text);
        EXPECT_NE(rc, 0) << name;
        // A failed load must leave the pointer null; the delete[] below then does nothing.
        EXPECT_EQ(text, nullptr) << name;
        delete[] text;
    }
    char* text = nullptr;
    EXPECT_NE(MdmLoadTextFrom(&base_, "modems", "missing.mdm", &text), 0);
    EXPECT_EQ(text, nullptr);
}

}  // namespace
