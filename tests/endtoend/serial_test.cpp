// End to end over a serial port: socat makes a pair of pseudo-terminals; the
// client opens one end as COM1 (mapped in [SerialPorts]) and a scripted Hayes
// modem in this test answers on the other end. After "CONNECT 2400" the modem
// bridges the line to the test peer's TCP port, so the login script and the
// framed link run against the peer as they would over a dial-up line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/conn_codes.h"
#include "client/connobject.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "link/framing.h"
#include "link/modem.h"
#include "link/records.h"
#include "link/transports/serial.h"
#include "link/zov.h"
#include "link/zoverrors.h"
#include "platform/clock.h"
#include "platform/eventloop.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "tests/endtoend/peer_process.h"

extern char** environ;

namespace {

using peere2e::PeerProcess;

constexpr int kEchoCode = 100;

std::string FindOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string candidate = all.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

std::string SerialHexOf(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// socat holding two linked pseudo-terminals; stopped by its own process id.
class PtyPair {
public:
    ~PtyPair() { Stop(); }

    bool Start(const std::string& socat, const std::string& dir, std::string* why) {
        linkA_ = dir + "/ttyA";
        linkB_ = dir + "/ttyB";
        std::string a = "pty,raw,echo=0,link=" + linkA_;
        std::string b = "pty,raw,echo=0,link=" + linkB_;
        const char* argv[] = {socat.c_str(), a.c_str(), b.c_str(), nullptr};
        if (posix_spawn(&pid_, socat.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            pid_ = -1;
            *why = "cannot start socat";
            return false;
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            char ra[PATH_MAX], rb[PATH_MAX];
            if (realpath(linkA_.c_str(), ra) && realpath(linkB_.c_str(), rb)) {
                deviceA = ra;
                deviceB = rb;
                return true;
            }
            poll(nullptr, 0, 5);
        }
        *why = "socat made no pseudo-terminals";
        return false;
    }

    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    std::string deviceA, deviceB;

private:
    pid_t pid_ = -1;
    std::string linkA_, linkB_;
};

// A Hayes modem on the far end of the line. In command mode it answers every
// command line ending in CR; a dial answers "CONNECT 2400". Once the test
// opens the gate after the CONNECT, it calls the peer and copies bytes both
// ways; "+++" in the data from the client returns it to command mode and
// drops the call, as a modem's escape sequence does.
class FakeModem {
public:
    ~FakeModem() {
        if (tty >= 0) close(tty);
        if (tcp >= 0) close(tcp);
    }

    bool Open(const std::string& device) {
        tty = open(device.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (tty < 0) return false;
        termios t{};
        if (tcgetattr(tty, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(tty, TCSANOW, &t);
        }
        return true;
    }

    // One look: takes what has arrived on either side and moves it on.
    void Pump() {
        char buf[4096];
        for (;;) {
            ssize_t n = read(tty, buf, sizeof buf);
            if (n <= 0) break;
            if (dataMode) {
                FromClient(std::string(buf, n));
            } else {
                Command(std::string(buf, n));
            }
        }
        if (connected && !dataMode && gateOpen && tcp < 0 && !hungUp) Dial();
        if (tcp >= 0) {
            for (;;) {
                ssize_t n = read(tcp, buf, sizeof buf);
                if (n > 0) {
                    toClient.append(buf, n);
                    continue;
                }
                if (n == 0) {  // the peer hung up
                    close(tcp);
                    tcp = -1;
                    peerClosed = true;
                }
                break;
            }
        }
        Flush(tty, &toClient);
        if (tcp >= 0) Flush(tcp, &toPeer);
    }

    // Waits at most ms for either side to have something.
    void Wait(int ms) {
        pollfd p[2] = {{tty, POLLIN, 0}, {tcp, POLLIN, 0}};
        poll(p, tcp >= 0 ? 2 : 1, ms);
    }

    int tty = -1, tcp = -1;
    int peerPort = 0;
    std::string dialReply = "\r\nCONNECT 2400\r\n";
    bool gateOpen = false;   // the test lets the call through to the peer
    bool connected = false;  // CONNECT was answered
    bool dataMode = false;
    bool hungUp = false;
    bool peerClosed = false;
    std::vector<std::string> commands;  // command lines, in order
    std::string dataFromClient;         // every byte copied to the peer
    std::string toClient, toPeer;

private:
    void Reply(const std::string& text) { toClient += text; }

    void Command(const std::string& bytes) {
        line_ += bytes;
        for (;;) {
            size_t esc = line_.find("+++");
            size_t cr = line_.find('\r');
            if (esc != std::string::npos && (cr == std::string::npos || esc < cr)) {
                line_.erase(0, esc + 3);
                commands.push_back("+++");
                Reply("\r\nOK\r\n");
                continue;
            }
            if (cr == std::string::npos) break;
            std::string cmd = line_.substr(0, cr);
            line_.erase(0, cr + 1);
            cmd.erase(0, cmd.find_first_not_of("\n "));
            if (cmd.empty()) continue;
            commands.push_back(cmd);
            if (cmd.rfind("ATD", 0) == 0) {
                connected = dialReply.find("CONNECT") != std::string::npos;
                Reply(dialReply);
            } else if (cmd.rfind("ATH", 0) == 0) {
                Hang();
                Reply("\r\nOK\r\n");
            } else if (cmd.rfind("AT", 0) == 0) {
                Reply("\r\nOK\r\n");
            } else {
                Reply("\r\nERROR\r\n");
            }
        }
    }

    void Dial() {
        tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(peerPort));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (tcp < 0 || connect(tcp, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ADD_FAILURE() << "the modem cannot reach the peer";
            if (tcp >= 0) close(tcp);
            tcp = -1;
            hungUp = true;
            return;
        }
        fcntl(tcp, F_SETFL, fcntl(tcp, F_GETFL) | O_NONBLOCK);
        dataMode = true;
        // Bytes that came in before the call went through belong to it.
        if (!line_.empty()) {
            std::string early;
            early.swap(line_);
            FromClient(early);
        }
    }

    void FromClient(const std::string& bytes) {
        held_ += bytes;
        size_t esc = held_.find("+++");
        if (esc != std::string::npos) {
            Forward(held_.substr(0, esc));
            std::string rest = held_.substr(esc + 3);
            held_.clear();
            dataMode = false;
            commands.push_back("+++");
            Hang();
            Reply("\r\nOK\r\n");
            Command(rest);
            return;
        }
        // Keep back trailing plus signs: they may start an escape.
        size_t keep = 0;
        while (keep < 2 && keep < held_.size() && held_[held_.size() - 1 - keep] == '+') ++keep;
        Forward(held_.substr(0, held_.size() - keep));
        held_.erase(0, held_.size() - keep);
    }

    void Forward(const std::string& bytes) {
        dataFromClient += bytes;
        toPeer += bytes;
        if (tcp >= 0) Flush(tcp, &toPeer);
    }

    void Hang() {
        if (tcp >= 0) {
            Flush(tcp, &toPeer);
            close(tcp);
            tcp = -1;
        }
        toPeer.clear();
        dataMode = false;
        connected = false;
        hungUp = true;
    }

    static void Flush(int fd, std::string* out) {
        while (!out->empty()) {
            ssize_t n = write(fd, out->data(), out->size());
            if (n <= 0) break;
            out->erase(0, n);
        }
    }

    std::string line_, held_;
};

std::vector<uint8_t> Pattern(int i, int size) {
    std::vector<uint8_t> r(size);
    for (int j = 0; j < size; ++j) r[j] = static_cast<uint8_t>(1 + (j < 2 ? i : i * 5 + j) % 251);
    return r;
}

class SerialEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        socat_ = FindOnPath("socat");
        if (socat_.empty()) GTEST_SKIP() << "socat is not installed: the serial end-to-end run needs it";
        QvClockUseFake(true);
        QvClockSetFake(9000000);
        savedRes_ = gpAppResFile;
        app_ = new CWinResFile;
        app_->IByInstance(QvProgramInstance());
        gpAppResFile = app_;  // the modem result words
        ZOVRegisterSerialStream();
        dir_ = peere2e::WorkDir();
        std::string why;
        ASSERT_TRUE(ptys_.Start(socat_, dir_, &why)) << why;
        ASSERT_TRUE(modem_.Open(ptys_.deviceB)) << ptys_.deviceB;
        WritePrivateProfileStringA("SerialPorts", "COM1", ptys_.deviceA.c_str(), "QVIC.INI");
    }
    void TearDown() override {
        if (link_) ZOVDispose(link_);
        if (app_) {
            WritePrivateProfileStringA("SerialPorts", "COM1", nullptr, "QVIC.INI");
            gpAppResFile = savedRes_;
            app_->Dispose();
        }
        QvClockUseFake(false);
    }

    CSessMdm* Session() const { return static_cast<CSessMdm*>(link_->session); }

    // One look at everything: the link, then the modem; the fake clock moves a
    // tick per look, real time only while nothing has arrived.
    int Look() {
        int rc = ZOVIdle(link_);
        if (rc) return rc;
        uint32_t state = 0;
        rc = ZOVStatus(link_, &state, nullptr);
        if (rc) return rc;
        modem_.Pump();
        modem_.Wait(2);
        modem_.Pump();
        QvClockAdvance(16);
        return 0;
    }

    // Looks until done() holds; false (with the error) on an error or after
    // 20 s of real time.
    template <typename F>
    bool RunUntil(F done, int* error) {
        *error = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            int rc = Look();
            if (rc) {
                *error = rc;
                return false;
            }
            if (done()) return true;
        }
        return false;
    }

    std::string socat_, dir_;
    PtyPair ptys_;
    FakeModem modem_;
    PeerProcess peer_;
    tLinkCB* link_ = nullptr;
    CResFile* savedRes_ = nullptr;
    CWinResFile* app_ = nullptr;
};

}  // namespace

TEST_F(SerialEndToEnd, DialsRunsTheLoginScriptAndCarriesRecords) {
    constexpr int kRecords = 40;
    std::string why;
    ASSERT_TRUE(peer_.Start(kPortTCPSerial, "noise " + SerialHexOf("\r\nWelcome\r\nlogin: ") +
                                                         "\nhandshake\necho 100 count=" + std::to_string(kRecords) +
                                                         "\nawait-close\n",
                            &why))
        << why;
    modem_.peerPort = peer_.Port();

    // Starts at 57600 bit/s; the CONNECT message sets the line to 2400.
    const char* conn = "PORT COM1\nCONFIG 8\nPHONE 5551234\nDTRHANGUP 0\n";
    const char* modemFile =
        "MDMATT +++ MDMRESET ATZ\\r MDMINIT AT&F\\r MDMDIAL \"ATD%s\\r\" MDMTONE T MDMPULSE P MDMHUP ATH0\\r "
        "MDMANS ATA\\r";
    const char* script = "WAITFOR \"login:\" -t600\r\nSEND \"ann\\r\"\r\n";
    ASSERT_EQ(ZOVOpen(&link_, kSerialPortType, conn, nullptr, modemFile, script, nullptr, nullptr, 0), 0);
    auto* serial = dynamic_cast<CSerWin*>(Session()->stream);
    ASSERT_NE(serial, nullptr) << "port type 4 runs on the serial port";
    EXPECT_EQ(std::string(serial->DevicePath()), ptys_.deviceA);
    EXPECT_EQ(serial->LineRate(), 57600u);

    // Dialling: the call goes through to the peer once the session has taken
    // the CONNECT (a real line has its carrier up before the far end speaks).
    std::vector<int> states{Session()->state};
    int error = 0;
    bool up = RunUntil(
        [&] {
            int s = Session()->state;
            if (states.back() != s) states.push_back(s);
            if (modem_.connected && s != kMdmWaitConnect && s != kMdmDial) modem_.gateOpen = true;
            return link_->phase == kZOVPhaseData;
        },
        &error);
    ASSERT_TRUE(up) << "error " << error << "\n" << peer_.TranscriptText();

    EXPECT_EQ(modem_.commands, (std::vector<std::string>{"ATZ", "AT&F", "ATDT5551234"}));
    auto at = [&](int s) { return std::find(states.begin(), states.end(), s) - states.begin(); };
    long n = static_cast<long>(states.size());
    ASSERT_LT(at(kMdmReset), n);
    ASSERT_LT(at(kMdmScriptNext), n) << "the login script ran";
    EXPECT_LT(at(kMdmReset), at(kMdmInit));
    EXPECT_LT(at(kMdmInit), at(kMdmWaitConnect));
    EXPECT_LT(at(kMdmWaitConnect), at(kMdmScriptNext));
    EXPECT_LT(at(kMdmScriptNext), at(kMdmConnReq));
    EXPECT_EQ(states.back(), kMdmConnected);

    // CONNECT 2400 is speed index 2, and automatic speed put the port there.
    EXPECT_EQ(Session()->speedIndex, 2);
    EXPECT_EQ(serial->LineRate(), 2400u);
    // The script's answer went down the line ahead of the first framed packet.
    ASSERT_GE(modem_.dataFromClient.size(), 4u);
    EXPECT_EQ(modem_.dataFromClient.substr(0, 4), "ann\r");
    std::string t = peer_.TranscriptText();
    EXPECT_NE(t.find("connect-request"), std::string::npos) << t;

    tZOVStatus st{};
    uint32_t state = 0;
    ASSERT_EQ(ZOVStatus(link_, &state, &st), 0);
    int kind = st.linkKind;
    EXPECT_EQ(kind, 1) << "a framed serial link";

    // Records of growing size go out and come back whole and in order.
    int max = ZOVPacketSize(link_);
    ASSERT_GT(max, 0);
    std::vector<int> sizes;
    int received = 0;
    auto takeAll = [&] {
        for (;;) {
            int code = 0, isReply = -1;
            uint8_t rec[kZOVMaxRecord];
            int rc = ZOVReceive(link_, &code, rec, &isReply);
            if (rc || !code) return;
            EXPECT_EQ(code, kEchoCode);
            ASSERT_LT(received, static_cast<int>(sizes.size())) << "more records than were sent";
            int size = sizes[received];
            std::vector<uint8_t> want = Pattern(received, size);
            if (size) {
                EXPECT_EQ(0, std::memcmp(rec, want.data(), size)) << "record " << received;
            }
            ++received;
        }
    };
    for (int i = 0; i < kRecords; ++i) {
        int size = static_cast<int>(static_cast<long>(i) * max / (kRecords - 1));
        sizes.push_back(size);
        std::vector<uint8_t> rec = Pattern(i, std::max(size, 2));
        rec.resize(kZOVMaxRecord);
        int rc = 0;
        // Wait for a free transmit slot by polling rather than blocking.
        ASSERT_TRUE(RunUntil(
            [&] {
                takeAll();
                uint32_t w = 0;
                ZOVStatus(link_, &w, nullptr);
                return (w & 3) == 3;
            },
            &rc))
            << "error " << rc;
        ASSERT_EQ(ZOVSendPacked(link_, kEchoCode, rec.data(), size, 1), 0) << "record " << i;
    }
    ASSERT_TRUE(RunUntil(
        [&] {
            takeAll();
            return received == kRecords;
        },
        &error))
        << "error " << error << " after " << received << " records\n"
        << peer_.TranscriptText();

    // Closing hangs up: ATH0 is data to a modem on line, so it times out; the
    // escape sequence brings the modem back, and the repeated ATH0 is answered.
    ASSERT_EQ(ZOVClose(link_), 0);
    ASSERT_TRUE(RunUntil([&] { return link_->phase == kZOVPhaseClosing && Session()->state == kMdmIdle; }, &error))
        << "error " << error << " state " << Session()->state;
    ASSERT_GE(modem_.commands.size(), 5u);
    EXPECT_EQ(modem_.commands[3], "+++");
    EXPECT_EQ(modem_.commands.back(), "ATH0");
    EXPECT_TRUE(modem_.hungUp);
    EXPECT_EQ(peer_.Wait(), 0) << peer_.TranscriptText();
    t = peer_.TranscriptText();
    EXPECT_NE(t.find("client closed"), std::string::npos) << t;
}

TEST_F(SerialEndToEnd, BusyLineFailsTheOpeningAndUnknownPortsAreRefused) {
    // A port name that maps to no terminal is refused at open, and no block escapes.
    tLinkCB* none = nullptr;
    EXPECT_EQ(ZOVOpen(&none, kSerialPortType, "PORT LPT1\nPHONE 1\n", nullptr, nullptr, nullptr, nullptr, nullptr, 0),
              kSerErrNoPort);
    EXPECT_EQ(none, nullptr);

    modem_.dialReply = "\r\nBUSY\r\n";
    const char* modemFile = "MDMRESET ATZ\\r MDMINIT AT&F\\r MDMDIAL \"ATD%s\\r\" MDMTONE T MDMPULSE P MDMHUP ATH0\\r";
    ASSERT_EQ(ZOVOpen(&link_, kSerialPortType, "PORT COM1\nPHONE 42\nTONE 0\n", nullptr, modemFile, nullptr, nullptr,
                      nullptr, 0),
              0);
    int error = 0;
    uint32_t word = 0;
    bool failed = RunUntil(
        [&] {
            ZOVStatus(link_, &word, nullptr);
            return word == 8;
        },
        &error);
    ASSERT_TRUE(failed) << "error " << error << " state " << Session()->state;
    EXPECT_EQ(Session()->state, kMdmBusy);
    EXPECT_EQ(link_->phase, kZOVPhaseOpening) << "a busy line never reaches the data phase";
    EXPECT_EQ(modem_.commands, (std::vector<std::string>{"ATZ", "AT&F", "ATDP42"}));
    EXPECT_FALSE(modem_.connected);
    EXPECT_EQ(modem_.tcp, -1) << "no call went through";
}

namespace {

// A connection that keeps every state report and connect error in order.
class DialingConn : public CQVConnObject {
public:
    ~DialingConn() override { Close(); }
    struct Report {
        int state, status, retriesLeft, seconds;
        bool operator==(const Report&) const = default;
    };
    void ConnectingState(int state, int status, int retriesLeft, int seconds, const char*) override {
        reports.push_back({state, status, retriesLeft, seconds});
    }
    void HandleConnectError(int32_t error) override { errors.push_back(error); }
    std::vector<Report> reports;
    std::vector<int32_t> errors;
};

}  // namespace

TEST_F(SerialEndToEnd, ABusyLineCountsDownToEachRedialAndReportsTheBusyLineWhenNoneAreLeft) {
    modem_.dialReply = "\r\nBUSY\r\n";
    ASSERT_EQ(CQVConnObject::Initialize(10), 0);
    auto* conn = new DialingConn;
    FakeModem* modem = &modem_;
    // While the connection waits inside a call (hanging up), the line keeps moving.
    ASSERT_EQ(conn->IQVConnObject(7008, 1252, 3 | 0x20, [modem] {
        modem->Pump();
        QvClockAdvance(16);
    }, nullptr), 0);
    // Modem 2 is the built-in Hayes modem of the program's resources.
    ASSERT_EQ(conn->UseConnectionText(kSerialPortType, "PORT COM1\nPHONE 42\nMODEM 2\n"), 0);
    ASSERT_EQ(conn->UseSettingsText("USERID = \"ann\"\r"), 0);
    constexpr int kDelaySeconds = 3;
    conn->SetRetries(2, kDelaySeconds);
    ASSERT_EQ(conn->Connect(false), 0);

    // The idle loop, a tick of the fake clock per look; the dials the modem
    // took and the session states seen.
    int dials = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (conn->errors.empty() && std::chrono::steady_clock::now() < deadline) {
        CQVConnObject::Idle(3);
        modem_.Pump();
        modem_.Wait(1);
        modem_.Pump();
        QvClockAdvance(16);
    }
    for (const std::string& c : modem_.commands)
        if (c.rfind("ATD", 0) == 0) ++dials;
    ASSERT_EQ(conn->errors, (std::vector<int32_t>{kErrLineBusy})) << "dials " << dials;
    EXPECT_EQ(dials, 3) << "the first call and two redials";
    EXPECT_EQ(conn->GetSessionState(), kStateNone);
    EXPECT_EQ(conn->GetLCB(), nullptr);

    // Between the calls the login window's status line counts down: status 24
    // with the redials left and the whole seconds to the next dial, each
    // second once, ending at 0 when the dial starts.
    using R = DialingConn::Report;
    std::vector<R> waits;
    for (const R& r : conn->reports)
        if (r.state == kStateRedialWait) waits.push_back(r);
    std::vector<R> expected;
    for (int left : {1, 0})
        for (int s = kDelaySeconds; s >= 0; --s) expected.push_back({kStateRedialWait, kLinkStatusServerBusy, left, s});
    // The first look after a failed dial already finds a tick or more gone:
    // the first second shown may be one below the delay.
    auto drop = [&](std::vector<R> v) {
        std::vector<R> out;
        for (const R& r : v)
            if (r.seconds < kDelaySeconds) out.push_back(r);
        return out;
    };
    EXPECT_EQ(drop(waits), drop(expected));
    ASSERT_FALSE(waits.empty());
    // Each redial goes back to connecting: a state-2 report follows each countdown's 0.
    int redials = 0;
    for (size_t i = 0; i + 1 < conn->reports.size(); ++i)
        if (conn->reports[i].state == kStateRedialWait && conn->reports[i].seconds == 0 &&
            conn->reports[i + 1].state == kStateConnecting)
            ++redials;
    EXPECT_EQ(redials, 2);
    delete conn;
}
