// 50 MB through the link against the test peer (qvpeer serving a world): a
// download and an upload by the transfer object, each beside plain TCP moving
// the same bytes over loopback in the same run (a forked process sends or
// takes them). The ratio is the plain TCP time over ours.
//
// For a round trip of 20 ms run the benchmark in a network namespace whose
// loopback delays every packet by 10 ms each way, where the machine allows:
//   unshare -rn sh -c 'ip link set lo up && tc qdisc add dev lo root netem delay 10ms &&
//                      qvbench --benchmark_filter=Transfer'
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/side_by_side.h"
#include "client/connobject.h"
#include "link/framing.h"
#include "link/transports/ports_tcp.h"
#include "link/transports/tcp.h"
#include "platform/eventloop.h"
#include "platform/locations.h"
#include "platform/paths.h"
#include "tests/endtoend/app_process.h"
#include "tqfile/cfile.h"
#include "transfer/filexfr.h"

namespace qvtest {
// Where the peer's world and transcript go (the tests' helpers ask for it).
const std::string& Home() {
    static const std::string home = [] {
        std::string tmpl = std::filesystem::temp_directory_path().string() + "/qvbench-xfr-XXXXXX";
        return std::string(mkdtemp(tmpl.data()) ? tmpl : "/tmp");
    }();
    return home;
}
}  // namespace qvtest

namespace {

constexpr uint32_t kBytes = 50u * 1000u * 1000u;

class BenchConn : public CQVConnObject {
public:
    ~BenchConn() override { Close(); }
    void ReportAnError(int, int32_t code, const unsigned char*) override { lastError = code; }
    int32_t lastError = 0;
};

// One logged-in connection to a peer serving one 50 MB file, for the whole run.
struct Setup {
    appe2e::WorldPeer peer;
    BenchConn* conn = nullptr;
    std::string folder;
    bool ok = false;

    Setup() {
        if (appe2e::BinaryDir().empty()) setenv("QV_BINARY_DIR", (QvProgramFolder() + "/..").c_str(), 0);
        std::string why;
        const std::string world = "server version=5910\nuser name=demo password=demo\nfile name=b.bin size=" +
                                  std::to_string(kBytes) + " chunk=1016\n";
        if (!peer.Start(world, &why)) return;
        ZOVRegisterTCPPorts();
        CQVConnObject::Initialize(10);
        conn = new BenchConn;
        conn->IQVConnObject(7008, 1252, 3 | 0x20 | 0x80, [] { QvPollDescriptors(0); }, nullptr);
        const std::string text = "SERVER 127.0.0.1\nTCPREMPORT " + std::to_string(peer.Port()) + "\n";
        conn->UseConnectionText(kPortTCPStream, text.c_str());
        conn->UseSettingsText("USERID demo\nPASSWORD demo\n");
        if (conn->Connect(false) != 0) return;
        ok = Drive([&] { return conn->GetSessionState() == kStateLoggedIn; });
        folder = qvtest::Home() + "/files";
        mkdir(folder.c_str(), 0700);
    }
    ~Setup() {
        delete conn;
        peer.Stop();
    }
    bool Drive(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (std::chrono::steady_clock::now() < end) {
            CQVConnObject::Idle(3);
            if (done()) return true;
            QvPollDescriptors(0);
        }
        return false;
    }
    CFile* FileAt(const std::string& path) {
        CFile* file = CFile::NewDiskFile();
        std::string win;
        QvPathFromNative(path, win);
        file->IByPath(win.c_str());
        return file;
    }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// Plain TCP: a forked process sends `bytes` to us (download) or takes them
// from us (upload); the file is read or written here as the transfer does.
void PlainTcp(const std::string& path, bool download) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    const pid_t child = fork();
    if (child == 0) {
        int s = accept(listener, nullptr, nullptr);
        std::vector<char> buffer(65536, 'x');
        uint32_t moved = 0;
        while (moved < kBytes) {
            const ssize_t n = download ? write(s, buffer.data(), std::min<size_t>(buffer.size(), kBytes - moved))
                                       : read(s, buffer.data(), buffer.size());
            if (n <= 0) break;
            moved += static_cast<uint32_t>(n);
        }
        close(s);
        _exit(0);
    }
    close(listener);
    int s = socket(AF_INET, SOCK_STREAM, 0);
    connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    std::vector<char> buffer(65536);
    if (download) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        ssize_t n;
        while ((n = read(s, buffer.data(), buffer.size())) > 0) out.write(buffer.data(), n);
    } else {
        std::ifstream in(path, std::ios::binary);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
            if (write(s, buffer.data(), static_cast<size_t>(in.gcount())) <= 0) break;
        }
    }
    close(s);
    waitpid(child, nullptr, 0);
}

void BM_TransferDownload50MB(benchmark::State& state) {
    Setup& s = TheSetup();
    if (!s.ok) {
        state.SkipWithError("no peer");
        return;
    }
    const std::string ours = s.folder + "/down.bin";
    const std::string reference = s.folder + "/down-ref.bin";
    qvbench::SideBySide(
        state, kBytes,
        [&] {
            std::filesystem::remove(ours);
            std::ofstream(ours).close();
            auto* xfr = new CFileXfr(s.conn);
            xfr->DownloadAFile(100, 0, xfrNormal, kDownloadSaveOnly, -1, s.FileAt(ours));
            s.Drive([&] { return s.conn->GetTransferCount() == 0; });
        },
        [&] { PlainTcp(reference, true); });
}
BENCHMARK(BM_TransferDownload50MB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_TransferUpload50MB(benchmark::State& state) {
    Setup& s = TheSetup();
    if (!s.ok) {
        state.SkipWithError("no peer");
        return;
    }
    const std::string source = s.folder + "/up.bin";
    {
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        std::vector<char> block(1 << 20, 'u');
        for (uint32_t i = 0; i < kBytes / block.size(); ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
        out.write(block.data(), kBytes % block.size());
    }
    qvbench::SideBySide(
        state, kBytes,
        [&] {
            auto* xfr = new CFileXfr(s.conn);
            xfr->UploadAFile(xfrNormal, 100, 0, s.FileAt(source), 0, 0);
            s.Drive([&] { return s.conn->GetTransferCount() == 0; });
        },
        [&] { PlainTcp(source, false); });
}
BENCHMARK(BM_TransferUpload50MB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
