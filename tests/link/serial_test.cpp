// The serial stream on a socat pseudo-terminal pair: the stream opens one end,
// the test plays a modem on the other. Pseudo-terminals have no modem lines, so
// the carrier and DTR cases run through a stream whose lines are simulated.
#include <gtest/gtest.h>
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "link/transports/serial.h"
#include "link/zoverrors.h"
#include "platform/profile.h"
#include "tests/support/test_home.h"

// Runs the serial stream against socat, which joins two pseudo-terminals. The fixture starts the
// pair, maps COM7 in QVIC.INI to one end and opens the other as the modem, so a test opens its
// stream with PORT COM7 and answers it through the second descriptor. Reads and writes may finish
// later: the tests poll the stream's descriptor, call Idle and watch the status flags, in bounded
// loops. Two tests need modem lines and use a subclass that keeps them in an integer.
extern char** environ;

namespace {

// A socat pseudo-terminal pair, started and stopped by the test.
class PtyPair {
public:
    // Removes links left from an earlier run first, since the loop takes their presence as the
    // sign that socat is ready. Waits up to 500 times 10 ms, about five seconds. If it gives up,
    // pid_ is still set, so Stop or the destructor ends the process.
    bool Start() {
        std::string dir = qvtest::Home();
        a_ = dir + "/ttyA";
        b_ = dir + "/ttyB";
        unlink(a_.c_str());
        unlink(b_.c_str());
        std::string pa = "pty,raw,echo=0,link=" + a_, pb = "pty,raw,echo=0,link=" + b_;
        const char* argv[] = {"socat", pa.c_str(), pb.c_str(), nullptr};
        if (posix_spawnp(&pid_, "socat", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
        for (int i = 0; i < 500; ++i) {  // socat makes both links within moments
            if (access(a_.c_str(), F_OK) == 0 && access(b_.c_str(), F_OK) == 0) return Resolve();
            usleep(10000);
        }
        return false;
    }
    // Waits for socat to exit, so its ends of the pair are closed when this returns; the hang-up
    // cases count on that. With pid_ back at -1 a further call does nothing, as when the
    // destructor follows TearDown.
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    ~PtyPair() { Stop(); }
    std::string devA, devB;

private:
    // Replaces the links by the device names behind them, because a test compares devA with the
    // name the stream reports.
    bool Resolve() {
        char buf[PATH_MAX];
        if (!realpath(a_.c_str(), buf)) return false;
        devA = buf;
        if (!realpath(b_.c_str(), buf)) return false;
        devB = buf;
        return true;
    }
    pid_t pid_ = -1;
    std::string a_, b_;
};

// The modem end: raw, non-blocking.
int OpenFar(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct termios2 t {};
    ioctl(fd, TCGETS2, &t);
    // With these flags clear nothing is echoed, held back for a whole line or translated, so a
    // carriage return arrives as it was sent.
    t.c_iflag = 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    ioctl(fd, TCSETS2, &t);
    return fd;
}

// Returns at least want bytes, or whatever came before the tries ran out. Each try waits up to 10
// ms, so the default is about two seconds. A short result is left for the caller to compare.
std::string ReadAll(int fd, size_t want, int tries = 200) {
    std::string got;
    for (int i = 0; i < tries && got.size() < want; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) == 1) {
            char buf[256];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<size_t>(n));
        }
    }
    return got;
}

// Owns the pair, the modem end and the COM7 entry for one test. The entry can be written only
// after Start, which finds the device name.
class SerialPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Start()) << "socat is needed (tools/bootstrap installs it)";
        ASSERT_TRUE(WritePrivateProfileStringA("SerialPorts", "COM7", pty.devA.c_str(), "QVIC.INI"));
        far = OpenFar(pty.devB);
        ASSERT_GE(far, 0);
    }
    void TearDown() override {
        // Tests that hang up close far themselves and set it to -1, so it is not closed twice.
        if (far >= 0) close(far);
        pty.Stop();
        WritePrivateProfileStringA("SerialPorts", "COM7", nullptr, "QVIC.INI");
    }
    int Init(CSerWin& s, const char* text) {
        // The record is a member so that the pointer given to the stream outlives a stream in the
        // test body. A second Init in the same test overwrites it.
        cfg = tCfgRec{text, nullptr, nullptr, nullptr, nullptr};
        return s.Init(&cfg, 0);
    }
    // Waits (bounded) until the stream's read has finished.
    void PumpRead(CSerWin& s) {
        // Status 1 means the read is still pending, and Idle moves it on. A failed assertion
        // leaves this helper only, so callers check readStatus afterwards.
        for (int i = 0; i < 200 && *s.readStatus == 1; ++i) {
            pollfd p{s.Descriptor(), POLLIN, 0};
            poll(&p, 1, 10);
            ASSERT_EQ(s.Idle(), 0);
        }
    }
    PtyPair pty;
    int far = -1;
    tCfgRec cfg{};
};

// Unmapped COM names count from one and devices from zero: COM3 gives /dev/ttyS2, and COM0 is
// refused.
TEST(SerialNames, DevicePaths) {
    ASSERT_TRUE(WritePrivateProfileStringA("SerialPorts", "com9", "/dev/ttyUSB3", "QVIC.INI"));
    struct Case {
        const char* name;
        const char* path;  // null: refused
    } cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM2", "/dev/ttyS1"},
        {"\\\\.\\COM3", "/dev/ttyS2"},
        {"COM9", "/dev/ttyUSB3"},  // mapped in the INI file, name without regard to case
        {"/dev/pts/5", "/dev/pts/5"},
        {"/dev/ttyACM0", "/dev/ttyACM0"},
        {"COM0", nullptr},
        {"COM1x", nullptr},
        {"LPT1", nullptr},
        {"/etc/passwd", nullptr},
        {"/dev/../etc/passwd", nullptr},
        {"/dev/pts/../../etc/passwd", nullptr},
        {"", nullptr},
        // Devices that are not serial terminals are never opened, not even to look.
        {"/dev/watchdog", nullptr},
        {"/dev/sda", nullptr},
        {"/dev/null", nullptr},
        {"/dev/ttyS0x", nullptr},
        {"/dev/ttyUSB", nullptr},
        {"COM10", nullptr},  // mapped below to something that is not a serial terminal
        {"COM11", nullptr},  // mapped through a link to a pseudo-terminal (filled in below)
    };
    // A real pseudo-terminal gives the COM11 link something to resolve to. Its name lasts as long
    // as the master is open, so the master is closed after the loop.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string pts = ptsname(master);
    // Fills in the last row, which must stay COM11. The expected answer is the device behind the
    // link, not the link's own path.
    cases[sizeof cases / sizeof cases[0] - 1].path = pts.c_str();
    ASSERT_TRUE(WritePrivateProfileStringA("SerialPorts", "COM10", "/dev/watchdog", "QVIC.INI"));
    std::string link = qvtest::Home() + "/by-id-modem";
    unlink(link.c_str());
    ASSERT_EQ(symlink(pts.c_str(), link.c_str()), 0);
    ASSERT_TRUE(WritePrivateProfileStringA("SerialPorts", "COM11", link.c_str(), "QVIC.INI"));
    for (auto& c : cases) {
        char path[256];
        bool ok = SerialDevicePath(c.name, path, sizeof path);
        EXPECT_EQ(ok, c.path != nullptr) << c.name;
        if (ok && c.path) {
            EXPECT_STREQ(path, c.path) << c.name;
        }
    }
    WritePrivateProfileStringA("SerialPorts", "com9", nullptr, "QVIC.INI");
    WritePrivateProfileStringA("SerialPorts", "COM10", nullptr, "QVIC.INI");
    WritePrivateProfileStringA("SerialPorts", "COM11", nullptr, "QVIC.INI");
    unlink(link.c_str());
    close(master);
}

// Small codes stand for rates, so 7 gives 14400. Larger values are rates themselves: 115000
// becomes 115200, 9599 passes unchanged, 300000 is held to 256000, and -5 gives 0.
TEST(SerialRates, CodesAndRounding) {
    struct Case {
        int rate;
        uint32_t bps;
    } cases[] = {{7, 14400}, {5, 19200}, {4, 9600}, {0, 300}, {8, 57600}, {115000, 115200}, {9599, 9599},
                 {300000, 256000}, {130000, 128000}, {56000, 57600}, {40000, 38400}, {-5, 0}};
    for (auto& c : cases) EXPECT_EQ(SerialRateFor(c.rate), c.bps) << c.rate;
}

TEST_F(SerialPty, OpensConfiguresAndRefusesASecondUser) {
    CSerWin s;
    ASSERT_EQ(Init(s, "PORT COM7 CONFIG 7"), 0);
    EXPECT_EQ(std::string(s.DevicePath()), pty.devA);
    EXPECT_EQ(s.LineRate(), 14400u);
    EXPECT_EQ(s.BaudSet(115000), 0);
    EXPECT_EQ(s.LineRate(), 115200u);
    EXPECT_EQ(s.CurrentRateCode(), 115000);
    // SerialRateFor turns -5 into 0; the refusal leaves the earlier setting in force.
    EXPECT_EQ(s.BaudSet(-5), kZOVErrBadSetup);
    EXPECT_EQ(s.CurrentRateCode(), 115000);

    CSerWin second;
    EXPECT_EQ(Init(second, "PORT COM7"), kSerErrInUse);
}

TEST_F(SerialPty, NotATerminalOrMissing) {
    std::string file = qvtest::Home() + "/plain.txt";
    FILE* f = std::fopen(file.c_str(), "w");
    std::fclose(f);
    ASSERT_TRUE(WritePrivateProfileStringA("SerialPorts", "COM8", file.c_str(), "QVIC.INI"));
    CSerWin a;
    EXPECT_EQ(Init(a, "PORT COM8"), kSerErrNoPort);
    CSerWin b;
    EXPECT_EQ(Init(b, "PORT /dev/ttyQV-none"), kSerErrNoPort);
    WritePrivateProfileStringA("SerialPorts", "COM8", nullptr, "QVIC.INI");
}

TEST_F(SerialPty, ModemDialogueFlowsBothWays) {
    CSerWin s;
    ASSERT_EQ(Init(s, "PORT COM7 CONFIG 2"), 0);
    struct Step {
        const char* command;
        const char* answer;
    } script[] = {{"ATZ\r", "OK\r\n"}, {"AT&F E0 V1\r", "OK\r\n"}, {"ATDT5551234\r", "CONNECT 2400\r\n"}};
    for (auto& st : script) {
        size_t n = std::strlen(st.command);
        ASSERT_EQ(s.Write(st.command, static_cast<uint32_t>(n)), 0);
        for (int i = 0; i < 100 && *s.writingFlag; ++i) ASSERT_EQ(s.Idle(), 0);
        EXPECT_EQ(ReadAll(far, n), st.command);
        ASSERT_EQ(write(far, st.answer, std::strlen(st.answer)), static_cast<ssize_t>(std::strlen(st.answer)));
        char got[32] = {};
        // Asks for exactly the answer's length, since a read completes when its full count has
        // arrived. The longest answer has 14 bytes, so got stays terminated.
        uint32_t want = static_cast<uint32_t>(std::strlen(st.answer));
        ASSERT_EQ(s.Read(got, &want), 0);
        PumpRead(s);
        EXPECT_EQ(*s.readStatus, 0);
        EXPECT_STREQ(got, st.answer);
    }
    // The bits to ask about go in and those that hold come back: three are set, one remains.
    uint32_t state = kSerCarrier | kSerInputWaiting | kSerWritePending, count = 99;
    EXPECT_EQ(s.Status(&state, &count), 0);
    EXPECT_EQ(state, kSerCarrier);  // carrier assumed (no lines), nothing waiting, no write
}

TEST_F(SerialPty, ShortReadCompletesInPlace) {
    CSerWin s;
    ASSERT_EQ(Init(s, "PORT COM7"), 0);
    char buf[17] = {};
    ASSERT_EQ(write(far, "0123456789", 10), 10);
    pollfd p{s.Descriptor(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    uint32_t n = 16;
    ASSERT_EQ(s.Read(buf, &n), 0);
    // The count stays at the 16 asked for, though the far end has sent ten; readStatus shows that
    // the read is unfinished.
    EXPECT_EQ(n, 16u);
    EXPECT_EQ(*s.readStatus, 1);
    EXPECT_EQ(s.Read(buf, &n), kZOVErrUnsupported);  // one read at a time
    ASSERT_EQ(s.Idle(), 0);
    EXPECT_EQ(*s.readStatus, 1);
    ASSERT_EQ(write(far, "abcdef", 6), 6);
    PumpRead(s);
    EXPECT_EQ(*s.readStatus, 0);
    EXPECT_STREQ(buf, "0123456789abcdef");
}

TEST_F(SerialPty, HangUpIsAnErrorNotSuccess) {
    CSerWin s;
    ASSERT_EQ(Init(s, "PORT COM7"), 0);
    char buf[8];
    uint32_t n = sizeof buf;
    ASSERT_EQ(s.Read(buf, &n), 0);
    EXPECT_EQ(*s.readStatus, 1);
    close(far);
    far = -1;
    pty.Stop();  // the far side goes away
    int rc = 0;
    // The failure is reported in readStatus while Idle itself returns 0.
    for (int i = 0; i < 200 && *s.readStatus == 1 && rc == 0; ++i) {
        pollfd p{s.Descriptor(), POLLIN, 0};
        poll(&p, 1, 10);
        rc = s.Idle();
    }
    EXPECT_EQ(rc, 0);
    EXPECT_NE(*s.readStatus, 0);
    EXPECT_NE(*s.readStatus, 1);
    // The error may come from Write or from a later Idle, so both are accepted.
    int w = s.Write("x", 1);
    for (int i = 0; i < 10 && w == 0 && *s.writingFlag; ++i) w = s.Idle();
    EXPECT_NE(w, 0);
}

// A stream whose modem lines are simulated.
class LinesSerWin : public CSerWin {
public:
    int lines = kSerLineCD | kSerLineDSR;
    int dtrChanges = 0;

protected:
    int ModemLines(int* bits) override {
        *bits = lines;
        return 0;
    }
    int SetModemLine(int bit, bool on) override {
        // Counts requests, including one that leaves the level as it was.
        if (bit == kSerLineDTR) ++dtrChanges;
        lines = on ? (lines | bit) : (lines & ~bit);
        return 0;
    }
};

TEST_F(SerialPty, CarrierAndDtr) {
    LinesSerWin s;
    ASSERT_EQ(Init(s, "PORT COM7"), 0);
    EXPECT_TRUE(s.lines & kSerLineDTR);  // raised when the handshake is set
    // Code 1 lowers DTR and 0 raises it. Code 4 must not touch the line, which the count shows
    // even where the level would stay the same.
    EXPECT_EQ(s.SerControl(1), 0);
    EXPECT_FALSE(s.lines & kSerLineDTR);
    EXPECT_EQ(s.SerControl(0), 0);
    EXPECT_TRUE(s.lines & kSerLineDTR);
    int changes = s.dtrChanges;
    EXPECT_EQ(s.SerControl(4), 0);
    EXPECT_EQ(s.dtrChanges, changes);

    // Carrier checking off: the line is always up.
    s.lines &= ~kSerLineCD;
    uint32_t state = kSerCarrier;
    EXPECT_EQ(s.Status(&state, nullptr), 0);
    EXPECT_EQ(state, kSerCarrier);
    // On: a lost carrier shows in Status and ends a failing read with 1061.
    EXPECT_EQ(s.SerControl(2), 0);
    state = kSerCarrier;
    EXPECT_EQ(s.Status(&state, nullptr), 0);
    EXPECT_EQ(state, 0u);
    char buf[4];
    uint32_t n = sizeof buf;
    ASSERT_EQ(s.Read(buf, &n), 0);
    close(far);
    far = -1;
    pty.Stop();
    int rc = 0;
    // With carrier checking on, the loss comes back from Idle itself; in the hang-up test, without
    // it, Idle returns 0.
    for (int i = 0; i < 200 && rc == 0; ++i) {
        pollfd p{s.Descriptor(), POLLIN, 0};
        poll(&p, 1, 10);
        rc = s.Idle();
    }
    EXPECT_EQ(rc, kZOVErrCarrierLost);
}

TEST_F(SerialPty, DsrHoldsOutputForDtrDsrHandshake) {
    LinesSerWin s;
    ASSERT_EQ(Init(s, "PORT COM7 HWHS 2"), 0);
    int kind = -1;
    s.Supports(&kind);
    EXPECT_EQ(kind, 2);
    // With DSR down before Write, the bytes stay in the stream: writingFlag is 1 and Status counts
    // all three.
    s.lines &= ~kSerLineDSR;
    ASSERT_EQ(s.Write("AT\r", 3), 0);
    EXPECT_EQ(*s.writingFlag, 1);
    uint32_t state = kSerWritePending, count = 0;
    s.Status(&state, &count);
    EXPECT_EQ(state, kSerWritePending);
    EXPECT_EQ(count, 3u);
    // Five tries of 10 ms each, so about 50 ms must pass without a byte.
    EXPECT_EQ(ReadAll(far, 1, 5), "");
    s.lines |= kSerLineDSR;
    ASSERT_EQ(s.Idle(), 0);
    EXPECT_EQ(*s.writingFlag, 0);
    EXPECT_EQ(ReadAll(far, 3), "AT\r");
}

}  // namespace
