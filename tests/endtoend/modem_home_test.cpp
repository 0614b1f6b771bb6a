// The real program on a modem connection whose files are all in its home, as
// a user sets one up: the connection file in "ZOV", the modem description it
// names in "Modems", and the serial device of COM1 in QVIC.INI's
// [SerialPorts]. The "modem" is a pseudo-terminal this test holds: it answers
// each command with OK and records what the program sent to it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

#include "tests/endtoend/app_process.h"

namespace {

using namespace appe2e;

// A pseudo-terminal pair: the test keeps the master and one descriptor of the
// device, so the line stays up while the program opens and closes it.
class FakeModem {
public:
    ~FakeModem() {
        if (device_ >= 0) close(device_);
        if (master_ >= 0) close(master_);
    }
    bool Open() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
        const char* name = ptsname(master_);
        if (!name) return false;
        path_ = name;
        device_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (device_ < 0) return false;
        termios t{};
        if (tcgetattr(device_, &t) != 0) return false;
        cfmakeraw(&t);
        return tcsetattr(device_, TCSANOW, &t) == 0;
    }
    const std::string& Path() const { return path_; }
    // Reads what the program sent for up to `ms`, answering "OK" to each
    // command line (ended by a carriage return); true once `want` was seen.
    bool AnswerUntil(const std::string& want, int ms) {
        return WaitUntil(
            [&] {
                pollfd p{master_, POLLIN, 0};
                if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return false;
                char buf[256];
                ssize_t n = read(master_, buf, sizeof buf);
                if (n <= 0) return false;
                for (ssize_t i = 0; i < n; ++i) {
                    heard_ += buf[i];
                    if (buf[i] == '\r') {
                        const char ok[] = "\r\nOK\r\n";
                        if (write(master_, ok, sizeof ok - 1) < 0) return false;
                    }
                }
                return heard_.find(want) != std::string::npos;
            },
            ms);
    }
    const std::string& Heard() const { return heard_; }
    // A call comes in.
    void Ring() {
        const char ring[] = "\r\nRING\r\n";
        ASSERT_EQ(write(master_, ring, sizeof ring - 1), static_cast<ssize_t>(sizeof ring - 1));
    }

private:
    int master_ = -1;
    int device_ = -1;
    std::string path_;
    std::string heard_;
};

// A home with the modem connection "MODEM.ZOV" (ORIG as given), its modem
// description in "Modems" and COM1 mapped to the fake modem's device; the
// settings document "modem.qv" logs in through it.
void MakeModemHome(ClientHome& home, const FakeModem& modem, int orig, const char* answerCalls) {
    ASSERT_TRUE(home.Make(1));
    std::ofstream ini(home.Path() + "/QVIC.INI");
    ini << "[QVSetup]\nDEBUG=1\n[SerialPorts]\nCOM1=" << modem.Path() << "\n";
    if (answerCalls) ini << "[Modem]\nAnswerCalls=" << answerCalls << "\n";
    ini.close();
    std::ofstream(home.Path() + "/ZOV/MODEM.ZOV")
        << "CONNTYPE 4\rPORT COM1\rPHONE 5551234\rORIG " << orig << "\rSCRIPT TEST.MDM\r";
    ASSERT_EQ(mkdir((home.Path() + "/Modems").c_str(), 0700), 0);
    std::ofstream(home.Path() + "/Modems/TEST.MDM") << "MDMRESET ATZ\\r MDMINIT AT&FE0Q7\\r MDMDIAL \"ATD%s\\r\" "
                                                       "MDMTONE T MDMPULSE P MDMHUP ATH0\\r MDMANS ATA\\r\r";
    ASSERT_TRUE(home.WriteDoc("modem.qv", "AUTOLOGIN = 1\rUSERID = \"demo\"\rPASSWORD = \"demo\"\r"
                                          "SERVER = \"127.0.0.1\"\rCONNVIA = \"MODEM.ZOV\"\r"));
}

TEST(ModemConnection, TheModemDescriptionInTheHomeDrivesTheSerialPortTheIniNames) {
    FakeModem modem;
    ASSERT_TRUE(modem.Open()) << "no pseudo-terminal";
    ClientHome home;
    MakeModemHome(home, modem, 1, nullptr);
    if (HasFatalFailure()) return;

    Client client(home, "client");
    client.AddEnv("QV_TRACE_BOXES=1");
    ASSERT_TRUE(client.Start({home.Doc("modem.qv")}));
    // Reset, the description's own initialisation string, then the number
    // dialled with its tone prefix.
    const bool dialled = modem.AnswerUntil("ATDT5551234\r", 30000);
    client.Signal(SIGTERM);
    client.Wait();
    EXPECT_TRUE(dialled) << "the line heard: " << modem.Heard() << "\nstderr: " << client.ErrText();
    const std::string& heard = modem.Heard();
    const size_t reset = heard.find("ATZ\r"), init = heard.find("AT&FE0Q7\r"), dial = heard.find("ATDT5551234\r");
    ASSERT_NE(reset, std::string::npos) << heard;
    ASSERT_NE(init, std::string::npos) << heard;
    EXPECT_LT(reset, init);
    EXPECT_LT(init, dial);
    EXPECT_EQ(client.ErrText().find("File not found"), std::string::npos) << client.ErrText();
}

// A connection that answers calls (ORIG 0) waits for one only when QVIC.INI
// says [Modem] AnswerCalls=1; otherwise it is refused before the port is
// touched.
TEST(ModemConnection, AnsweringCallsIsTheIniFilesChoice) {
    struct Case {
        const char* answerCalls;  // null: no [Modem] section
        bool answers;
    };
    for (const Case& c : {Case{nullptr, false}, Case{"0", false}, Case{"1", true}}) {
        SCOPED_TRACE(c.answerCalls ? c.answerCalls : "no [Modem]");
        FakeModem modem;
        ASSERT_TRUE(modem.Open()) << "no pseudo-terminal";
        ClientHome home;
        MakeModemHome(home, modem, 0, c.answerCalls);
        if (HasFatalFailure()) return;

        Client client(home, "client");
        client.AddEnv("QV_TRACE_BOXES=1");
        ASSERT_TRUE(client.Start({home.Doc("modem.qv")}));
        if (c.answers) {
            // Set up, then a call comes in and is answered.
            EXPECT_TRUE(modem.AnswerUntil("AT&FE0Q7\r", 30000)) << modem.Heard() << "\n" << client.ErrText();
            modem.Ring();
            EXPECT_TRUE(modem.AnswerUntil("ATA\r", 30000)) << modem.Heard() << "\n" << client.ErrText();
            EXPECT_EQ(modem.Heard().find("ATD"), std::string::npos) << modem.Heard();
        } else {
            EXPECT_TRUE(WaitUntil([&] {
                return client.ErrText().find("There is a problem with your connection setup.") != std::string::npos;
            })) << client.ErrText();
            EXPECT_FALSE(modem.AnswerUntil("\r", 0)) << "the port was used: " << modem.Heard();
        }
        client.Signal(SIGTERM);
        client.Wait();
        if (!c.answers) EXPECT_NE(home.Log().find("Answering calls is not enabled."), std::string::npos) << home.Log();
    }
}

}  // namespace
