// The real program logged in to the demo world through a modem, as a user
// sets one up in the home: the connection file in "ZOV", the modem
// description in "Modems" and COM1 mapped in QVIC.INI. The modem is a
// pseudo-terminal this test answers like a Hayes modem; once dialled, it
// carries the line to the test server, which speaks the serial link.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

// A modem on a pseudo-terminal: "OK" to every AT command, "CONNECT 57600"
// to a dial, after which every byte goes both ways between the line and a
// TCP connection to the server until the program sends the escape ("+++"
// alone, after a pause), which ends the call and answers "OK".
class DialUpModem {
public:
    ~DialUpModem() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (tcp_ >= 0) close(tcp_);
        if (device_ >= 0) close(device_);
        if (master_ >= 0) close(master_);
    }
    bool Open(int serverPort) {
        port_ = serverPort;
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
        const char* name = ptsname(master_);
        if (!name) return false;
        path_ = name;
        // Held open so the line stays up while the program opens and closes it.
        device_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (device_ < 0 || tcgetattr(device_, &t) != 0) return false;
        cfmakeraw(&t);
        if (tcsetattr(device_, TCSANOW, &t) != 0) return false;
        thread_ = std::thread([this] { Run(); });
        return true;
    }
    const std::string& Path() const { return path_; }
    std::vector<std::string> Commands() const {
        std::lock_guard<std::mutex> hold(lock_);
        return commands_;
    }
    size_t BytesCarried() const { return carried_; }

private:
    void Run() {
        std::string line;
        char buf[65536];
        while (!stop_) {
            pollfd p[2] = {{master_, POLLIN, 0}, {tcp_, POLLIN, 0}};
            if (poll(p, tcp_ >= 0 ? 2 : 1, 50) <= 0) continue;
            if (p[0].revents & POLLIN) {
                ssize_t n = read(master_, buf, sizeof buf);
                if (n == 3 && tcp_ >= 0 && std::string(buf, 3) == "+++") {
                    HangUp();
                    Record("+++");
                    Say("\r\nOK\r\n");
                } else if (n > 0 && tcp_ >= 0) {
                    carried_ += static_cast<size_t>(n);
                    if (!SendAll(tcp_, buf, static_cast<size_t>(n))) HangUp();
                } else if (n > 0) {
                    line.append(buf, static_cast<size_t>(n));
                    Commands(&line);
                }
            }
            if (tcp_ >= 0 && (p[1].revents & (POLLIN | POLLHUP))) {
                ssize_t n = read(tcp_, buf, sizeof buf);
                if (n <= 0) {
                    HangUp();
                    Say("\r\nNO CARRIER\r\n");
                } else {
                    carried_ += static_cast<size_t>(n);
                    SendAll(master_, buf, static_cast<size_t>(n));
                }
            }
        }
    }
    void Commands(std::string* line) {
        size_t cr;
        while (tcp_ < 0 && (cr = line->find('\r')) != std::string::npos) {
            std::string cmd = line->substr(0, cr);
            line->erase(0, cr + 1);
            cmd.erase(0, cmd.find_first_not_of("\n "));
            if (cmd.empty()) continue;
            Record(cmd);
            if (cmd.rfind("ATD", 0) != 0) {
                Say("\r\nOK\r\n");
                continue;
            }
            if (!Dial()) {
                Say("\r\nNO CARRIER\r\n");
                continue;
            }
            Say("\r\nCONNECT 57600\r\n");
            // Whatever followed the dial on the line belongs to the call.
            if (!line->empty()) SendAll(tcp_, line->data(), line->size());
            line->clear();
        }
    }
    void Record(const std::string& cmd) {
        std::lock_guard<std::mutex> hold(lock_);
        commands_.push_back(cmd);
    }
    bool Dial() {
        tcp_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (tcp_ >= 0 && connect(tcp_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
        HangUp();
        return false;
    }
    void HangUp() {
        if (tcp_ >= 0) close(tcp_);
        tcp_ = -1;
    }
    void Say(const char* text) { SendAll(master_, text, std::string(text).size()); }
    static bool SendAll(int fd, const char* data, size_t size) {
        while (size > 0) {
            ssize_t n = write(fd, data, size);
            if (n <= 0) return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    int port_ = 0, master_ = -1, device_ = -1, tcp_ = -1;
    std::string path_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> carried_{0};
    mutable std::mutex lock_;
    std::vector<std::string> commands_;
};

TEST(DisplayModemLogin, TheDemoWorldThroughADialledModemShowsTheDesktopAndOpensAConference) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    WorldPeer peer;
    peer.SpeakSerialLink();
    std::string started;
    ASSERT_TRUE(peer.Start(DemoWorld(), &started)) << started;
    DialUpModem modem;
    ASSERT_TRUE(modem.Open(peer.Port())) << "no pseudo-terminal";

    // The home as the README's modem example sets it up.
    ClientHome home;
    ASSERT_TRUE(home.Make(peer.Port()));
    std::ofstream(home.Path() + "/QVIC.INI") << "[QVSetup]\nDEBUG=1\n[SerialPorts]\nCOM1=" << modem.Path() << "\n";
    std::ofstream(home.Path() + "/ZOV/MODEM.ZOV") << "CONNTYPE 4\rPORT COM1\rPHONE 5551234\rSCRIPT TEST.MDM\r";
    ASSERT_EQ(mkdir((home.Path() + "/Modems").c_str(), 0700), 0);
    std::ofstream(home.Path() + "/Modems/TEST.MDM")
        << "MDMRESET ATZ\\r MDMINIT AT&F\\r MDMDIAL \"ATD%s\\r\" MDMTONE T MDMHUP ATH0\\r\r";
    std::string doc = AutoLoginDoc("demo", "demo");
    const size_t via = doc.find("TCP-IP.ZOV");
    ASSERT_NE(via, std::string::npos) << doc;
    doc.replace(via, 10, "MODEM.ZOV");
    ASSERT_TRUE(home.WriteDoc("modem.qv", doc));

    Client client(home, "modem");
    ASSERT_TRUE(client.StartOnDisplay({home.Doc("modem.qv")}));
    ASSERT_TRUE(peer.WaitFor("[1] desktop obj=50 opened with " + std::to_string(DemoRows()) + " row(s)"))
        << peer.Text() << "\nthe modem heard:\n"
        << ::testing::PrintToString(modem.Commands()) << "\n"
        << client.ErrText();
    const std::vector<std::string> dialling{"ATZ", "AT&F", "ATDT5551234"};
    EXPECT_EQ(modem.Commands(), dialling);
    const std::string desktop = FindWindow(kDemoDesktopTitle);
    ASSERT_FALSE(desktop.empty()) << client.ErrText();
    Settle(desktop);

    // Announcements is the desktop's first row: a double click opens it,
    // which takes a request out and the folder's rows back over the line.
    const Geometry d = GeometryOf(desktop);
    const size_t before = modem.BytesCarried();
    Xdo("mousemove " + Pt(d.x + 60, d.y + 61) + " click --repeat 2 --delay 80 1");
    EXPECT_FALSE(FindWindow("Announcements").empty()) << peer.Text() << "\n" << client.ErrText();
    EXPECT_TRUE(WaitUntil([&] { return modem.BytesCarried() > before + 10000; }))
        << "the folder's rows did not come over the modem: " << modem.BytesCarried() - before << " bytes";

    // Ending the program while the folder's rows still come: the layouts it
    // sends as it closes its windows and the server's rows cross on the line,
    // and both sides take what comes while they wait to send, so the program
    // logs off and ends.
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText() << "\n" << home.Log();
    EXPECT_TRUE(peer.WaitFor("[1] logoff answered")) << peer.Text();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
