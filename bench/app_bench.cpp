// The application object against the test peer serving a world on loopback:
//  - a login through the application (the settings document, command 330, the
//    client connection) to the logged-in state, beside a bare connection's
//    login to the same server with the same keyword text;
//  - one idle pass of the application with 1 and 10 logged-in connections,
//    beside the framework's idle pass alone (CApp::Idle);
//  - a login through the application to the end of a desktop of 1,000 rows
//    (the login, the user's preferences, the desktop's open and every row in
//    its list), beside the bare connection's login;
//  - a picture of 1 MiB fetched by the logged-in application's picture
//    retriever (request, chunks of 1,000 bytes, stored in the settings
//    document), beside a bare link taking the same bytes in replies of 1,000
//    bytes from another peer.
// "ratio" is the reference's time over ours (below 1: ours takes longer).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/loopback_peer.h"
#include "bench/run_length.h"
#include "bench/side_by_side.h"
#include "tests/endtoend/app_stage.h"
#include "client/clientconn.h"
#include "client/clientobject.h"
#include "client/mldatasource.h"
#include "client/qvapp.h"
#include "client/rezretriever.h"
#include "client/settingsfile.h"
#include "foundation/tqstrings.h"
#include "platform/eventloop.h"
#include "tqfile/cfile.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string BinFolder() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path().string();
}

// qvpeer --world with one user, and a home folder for the application (QV_HOME
// points there while the stage stands).
class Stage {
public:
    bool Start(const std::string& worldText = "server version=5910\nuser name=bench password=bench\n") {
        std::string base = (fs::temp_directory_path() / "qvappbench-XXXXXX").string();
        if (!mkdtemp(base.data())) return false;
        dir_ = base;
        std::ofstream(dir_ + "/bench.world") << worldText;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        std::string exe = BinFolder() + "/qvpeer", world = dir_ + "/bench.world", log = dir_ + "/transcript";
        const char* argv[] = {exe.c_str(), "--world", world.c_str(), "--transcript", log.c_str(), nullptr};
        int rc = posix_spawn(&peer_, exe.c_str(), &fa, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        std::string line;
        char c;
        pollfd p{fds[0], POLLIN, 0};
        while (rc == 0 && line.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1)
            line += c;
        close(fds[0]);
        if (rc != 0 || std::sscanf(line.c_str(), "PORT %d", &port_) != 1) return false;

        const char* old = std::getenv("QV_HOME");
        if (old) oldHome_ = old;
        hadHome_ = old != nullptr;
        const std::string home = dir_ + "/home";
        fs::create_directories(home + "/ZOV");
        fs::create_directories(home + "/settings");
        fs::permissions(home, fs::perms::owner_all);
        setenv("QV_HOME", home.c_str(), 1);
        std::ofstream(home + "/ZOV/TCP-IP.ZOV") << "CONNTYPE 8\rTCPREMPORT " << port_ << "\r";
        settingsText_ = SettingsText("bench");
        if (!WriteDocument("bench")) return false;

        app = appstage::NewApp();
        std::string line2 = "\"" + home + "/settings/bench.qv\"";
        return app->IQVApp(line2.c_str()) == 0 && Drive([&] { return LoggedIn() == 1; }) && DropAll();
    }

    ~Stage() {
        if (app) {
            DropAll();
            appstage::EndApp(app);
        }
        if (peer_ > 0) {
            kill(peer_, SIGTERM);
            waitpid(peer_, nullptr, 0);
        }
        if (hadHome_) {
            setenv("QV_HOME", oldHome_.c_str(), 1);
        } else {
            unsetenv("QV_HOME");
        }
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    template <class Done>
    bool Drive(Done done) {
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (Clock::now() > deadline) return false;
            appstage::Pass(app);
            QvPollDescriptors(0);
        }
        return true;
    }
    static int LoggedIn() {
        int n = 0;
        for (CQVConnObject* c = CQVConnObject::First(); c; c = c->Next()) n += c->GetSessionState() == kStateLoggedIn;
        return n;
    }
    // Every connection logged off and gone.
    bool DropAll() {
        while (CQVConnObject* c = CQVConnObject::First()) c->DeleteMe(nullptr);
        return true;
    }
    // A login through the application: command 330 on its document opens
    // the login window, which logs in by itself (AUTOLOGIN).
    bool AppLogin() {
        // The login window of the last login closes first (a posted command);
        // while it is open, command 330 only brings it forward.
        if (!Drive([&] { return app->GetLogin() == nullptr; })) return false;
        const int before = LoggedIn();
        app->DoCommand(kCmdConnect);
        return Drive([&] { return LoggedIn() == before + 1; });
    }
    // A login through the application as `user` (password "bench"), from
    // that user's own settings document.
    bool AppLoginAs(const std::string& user) {
        if (!Drive([&] { return app->GetLogin() == nullptr; })) return false;
        if (!WriteDocument(user)) return false;
        CFile* doc = NewDiskFile();
        const bool opened = SpecifyFile(doc, kSettingsFolder, (user + ".qv").c_str()) == 0 &&
                            app->OpenSettingsFile(doc, false) == 0;
        doc->Dispose();
        return opened && AppLogin();
    }
    // The same login on a bare connection.
    CQVConnObject* BareLogin() {
        auto* conn = new CQVConnObject;
        conn->IQVConnObject(7008, 1252, 0xA3, [] { QvPollDescriptors(0); }, nullptr);
        std::string text = "SERVER 127.0.0.1\nTCPREMPORT " + std::to_string(port_) + "\n";
        conn->UseConnectionText(8, text.c_str());
        conn->UseSettingsText(settingsText_.c_str());
        conn->Connect(false);
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (conn->GetSessionState() != kStateLoggedIn && Clock::now() < deadline) {
            CQVConnObject::Idle(3);
            QvPollDescriptors(0);
        }
        if (conn->GetSessionState() == kStateLoggedIn) return conn;
        conn->DeleteMe(nullptr);
        return nullptr;
    }

    CQVApp* app = nullptr;

private:
    // The settings of an automatic login as `name` with password "bench".
    static std::string SettingsText(const std::string& name) {
        unsigned char user[16], password[16], digest[34] = {};
        CtoPstrncpy(user, name.c_str(), 15);
        CtoPstrncpy(password, "bench", 12);
        MD5User(user, password, digest);
        char hex[33];
        PtoCstrncpy(hex, digest, 32);
        return "AUTOLOGIN = 1\rUSERID = \"" + name + "\"\rMD5DIGEST = \"" + hex +
               "\"\rSERVER = \"127.0.0.1\"\rCONNVIA = \"TCP-IP.ZOV\"\r";
    }
    // The settings document "<name>.qv" logging in as `name`.
    static bool WriteDocument(const std::string& name) {
        CFile* doc = NewDiskFile();
        const bool made =
            SpecifyFile(doc, kSettingsFolder, (name + ".qv").c_str()) == 0 &&
            (doc->Exists() ||
             CreateDefualtSettingsFile(doc, SettingsText(name).c_str(), kSettingsFileType, kSettingsCreator) == 0);
        doc->Dispose();
        return made;
    }

    std::string dir_, oldHome_, settingsText_;
    bool hadHome_ = false;
    pid_t peer_ = -1;
    int port_ = 0;
};

void BM_LoginThroughTheApplication(benchmark::State& state) {
    Stage stage;
    if (!stage.Start()) {
        state.SkipWithError("the application did not log in to qvpeer");
        return;
    }
    double ours = 0, reference = 0;
    bool ok = true;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ok = stage.AppLogin() && ok;
        auto t1 = Clock::now();
        stage.DropAll();
        auto t2 = Clock::now();
        CQVConnObject* bare = stage.BareLogin();
        auto t3 = Clock::now();
        ok = bare != nullptr && ok;
        if (bare) bare->DeleteMe(nullptr);
        ours += std::chrono::duration<double>(t1 - t0).count();
        reference += std::chrono::duration<double>(t3 - t2).count();
        if (!ok) {
            state.SkipWithError("a login failed");
            return;
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ratio"] = reference / ours;
    state.counters["app_ms"] = ours / runs * 1e3;
    state.counters["bare_ms"] = reference / runs * 1e3;
}

void BM_AppIdlePass(benchmark::State& state) {
    // One user for each connection: the server lets a user in only once.
    std::string world = "server version=5910\nuser name=bench password=bench\n";
    for (int i = 1; i < state.range(0); ++i) world += "user name=bench" + std::to_string(i) + " password=bench\n";
    Stage stage;
    if (!stage.Start(world)) {
        state.SkipWithError("the application did not log in to qvpeer");
        return;
    }
    for (int i = 0; i < state.range(0); ++i) {
        if (!stage.AppLoginAs(i ? "bench" + std::to_string(i) : "bench")) {
            state.SkipWithError("a login failed");
            return;
        }
    }
    // Every session stays in: none was pushed out by a later login.
    if (!stage.Drive([&] { return Stage::LoggedIn() == state.range(0); })) {
        state.SkipWithError("a session was lost");
        return;
    }
    CQVApp* app = stage.app;
    qvbench::SideBySide(
        state, 0, [&] { app->Idle(); }, [&] { app->CApp::Idle(); });
}

// Rows of the desktop of the first connection's open desktop object; -1 when
// none is open.
long DesktopRows() {
    CQVConnObject* conn = CQVConnObject::First();
    if (!conn) return -1;
    long rows = -1;
    conn->EnumCQVServObjects([&](CQVServObject* obj) {
        if (!CQVObject::IsClientObject(obj)) return 0;
        auto* object = static_cast<CQVObject*>(obj);
        if (object->GetObjType() != 0 || !object->GetListData()) return 0;
        rows = object->GetListData()->GetRows();
        return 1;
    });
    return rows;
}

void BM_LoginToTheEndOfTheDesktop(benchmark::State& state) {
    constexpr long kRows = 1000;
    std::string world = "server version=5910\nuser name=bench password=bench\n";
    for (long i = 0; i < kRows; ++i) world += "row type=2 name=Folder" + std::to_string(i) + "\n";
    Stage stage;
    if (!stage.Start(world)) {
        state.SkipWithError("the application did not log in to qvpeer");
        return;
    }
    double ours = 0, reference = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const bool ok = stage.AppLogin() && stage.Drive([] { return DesktopRows() == kRows; });
        auto t1 = Clock::now();
        stage.DropAll();
        auto t2 = Clock::now();
        CQVConnObject* bare = stage.BareLogin();
        auto t3 = Clock::now();
        if (bare) bare->DeleteMe(nullptr);
        if (!ok || !bare) {
            state.SkipWithError("a login or the desktop failed");
            return;
        }
        ours += std::chrono::duration<double>(t1 - t0).count();
        reference += std::chrono::duration<double>(t3 - t2).count();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ratio"] = reference / ours;
    state.counters["desktop_ms"] = ours / runs * 1e3;
    state.counters["bare_ms"] = reference / runs * 1e3;
}

void BM_PictureThroughARetriever(benchmark::State& state) {
    constexpr size_t kBytes = 1 << 20;
    constexpr int kChunk = 1000;
    const std::string picture = (fs::temp_directory_path() / ("qvbench-picture-" + std::to_string(getpid()))).string();
    {
        std::string bytes(kBytes, '\0');
        for (size_t i = 0; i < kBytes; ++i) bytes[i] = static_cast<char>((i * 131 + (i >> 10)) & 0xFF);
        std::ofstream(picture, std::ios::binary) << bytes;
    }
    Stage stage;
    const bool started = stage.Start("server version=5910\nuser name=bench password=bench\n"
                                     "resource type=PNGf name=big.png chunk=" +
                                     std::to_string(kChunk) + " data=" + picture + "\n");
    std::error_code ec;
    fs::remove(picture, ec);
    if (!started || !stage.AppLogin()) {
        state.SkipWithError("the application did not log in to qvpeer");
        return;
    }
    auto* conn = dynamic_cast<CQVClientConnObj*>(CQVConnObject::First());
    ZOVRegisterTCPPorts();
    qvbench::LoopbackPeer rawPeer;
    tLinkCB* raw = nullptr;
    if (!conn || !rawPeer.Start("handshake\nserve 7 count=1000000000 size=" + std::to_string(kChunk) + " quiet\n") ||
        !qvbench::OpenRaw(rawPeer, &raw)) {
        state.SkipWithError("no connection or no bare link");
        return;
    }
    unsigned char name[16];
    CtoPstrncpy(name, "big.png", 15);
    const int replies = static_cast<int>((kBytes + kChunk - 1) / kChunk);
    double ours = 0, reference = 0;
    bool ok = true;
    for (auto _ : state) {
        auto t0 = Clock::now();
        bool done = false;
        int error = -1;
        auto* fetch = new CQVImageRetriever(conn, [&](int e, TQOSType) {
            done = true;
            error = e;
        });
        if (fetch->GetImageByName(name) != 0) {
            delete fetch;
            ok = false;
        }
        ok = ok && stage.Drive([&] { return done; }) && error == 0;
        auto t1 = Clock::now();
        // The bare link: requests kept 16 ahead of the replies.
        uint8_t rec[kZOVMaxRecord] = {};
        int sent = 0, got = 0;
        for (int idle = 0; ok && got < replies;) {
            while (sent < replies && sent - got < 16 && ZOVSend(raw, 7, rec, 0) == 0) ++sent;
            int code = 0, isReply = 0;
            if (ZOVReceive(raw, &code, rec, &isReply)) ok = false;
            if (code == 7) {
                ++got;
                idle = 0;
            } else if (!code) {
                qvbench::Rest(&idle);
            }
        }
        auto t2 = Clock::now();
        if (!ok) {
            state.SkipWithError("a fetch or the bare link failed");
            break;
        }
        ours += std::chrono::duration<double>(t1 - t0).count();
        reference += std::chrono::duration<double>(t2 - t1).count();
    }
    if (ok && ours > 0 && reference > 0) {
        const double runs = static_cast<double>(state.iterations());
        state.counters["ratio"] = reference / ours;
        state.counters["retriever_ms"] = ours / runs * 1e3;
        state.counters["raw_ms"] = reference / runs * 1e3;
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
    }
    ZOVClose(raw);
    ZOVDispose(raw);
}

}  // namespace

BENCHMARK(BM_PictureThroughARetriever)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(qvbench::Size(10, 1));
BENCHMARK(BM_LoginToTheEndOfTheDesktop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(qvbench::Size(10, 1));
BENCHMARK(BM_LoginThroughTheApplication)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(qvbench::Size(20, 1));
BENCHMARK(BM_AppIdlePass)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
