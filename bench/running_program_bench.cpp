// The running program's own main loop (CApp::MainEvent: GetMessage, its wait in
// poll, the idle passes) against the test peer serving a world on loopback,
// each beside a reference in the same run:
//  - a download and an upload of a file of 10 MB and of 100 MB through the
//    logged-in application,
//    beside plain TCP moving the same bytes over loopback (a forked process
//    sends or takes them); "ratio" is the plain TCP time over ours, "cpu_ratio"
//    this process's CPU per byte in ours over the receiving socket's in the
//    reference; and beside a minimal sender and receiver of the link's own
//    framing (bench/same_framing.h), the protocol's limit: "framing_ratio" its
//    time over ours, "framing_cpu_ratio" our CPU over its CPU on this side;
//  - a folder of 1,000, 10,000, 32,767 and 32,768 rows opened from the desktop through
//    the open road (the row selected, Open), until every row is in and the
//    window drawn, beside a minimal program that parses, sorts and formats the
//    same rows ("ratio": its time over ours; "us_per_row" ours per row);
//  - the program itself (bin/qvclient, headless, logged in) resting for 10 s,
//    beside a process blocked in poll for the same time: the CPU each used, in
//    milliseconds per second.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/login_home.h"
#include "bench/peer_setup.h"
#include "bench/run_length.h"
#include "bench/same_framing.h"
#include "client/clientconn.h"
#include "client/clientobject.h"
#include "client/enclosingwind.h"
#include "client/qvapp.h"
#include "folders/foldercommands.h"
#include "tests/endtoend/app_stage.h"
#include "tests/endtoend/folder_windows.h"
#include "transfer/filexfr.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The application in this process on the real clock, logged in through its
// settings document; driven by its own main loop.
class Stage : public qvbench::LoginHome {
public:
    bool Start(const std::string& world) {
        if (!LoginHome::Start(world)) return false;
        app = appstage::NewApp();
        const std::string line = "\"" + document + "\"";
        return app->IQVApp(line.c_str()) == 0 && Run([] { return Client() != nullptr; });
    }
    ~Stage() {
        if (app) {
            while (CQVConnObject* c = CQVConnObject::First()) c->DeleteMe(nullptr);
            appstage::EndApp(app);
        }
    }
    // Passes of the main loop until `done` (false after 120 s).
    template <class Done>
    bool Run(Done done) {
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        while (!done()) {
            if (Clock::now() > deadline) return false;
            app->MainEvent();
        }
        return true;
    }
    static CQVClientConnObj* Client() {
        for (CQVConnObject* c = CQVConnObject::First(); c; c = c->Next())
            if (auto* client = dynamic_cast<CQVClientConnObj*>(c); client && c->GetSessionState() == kStateLoggedIn)
                return client;
        return nullptr;
    }
    CFile* FileAt(const std::string& path) {
        CFile* file = CFile::NewDiskFile();
        std::string win;
        QvPathFromNative(path, win);
        file->IByPath(win.c_str());
        return file;
    }

    CQVApp* app = nullptr;
};

// ---------------------------------------------------------------------------
// Transfers.

size_t PeerLinesWith(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

void Transfer(benchmark::State& state, bool download) {
    // The argument is the size in megabytes; a smoke run moves one.
    const uint32_t bytes = static_cast<uint32_t>(qvbench::Size(state.range(0) * 1'000'000, 1'000'000));
    Stage stage;
    if (!stage.Start("server version=5910\nuser name=demo password=demo\nfile name=b.bin size=" +
                     std::to_string(bytes) + " chunk=1016\n")) {
        state.SkipWithError("the application did not log in to qvpeer");
        return;
    }
    const std::string folder = stage.home + "/files";
    fs::create_directories(folder);
    const std::string ours = folder + "/ours.bin", reference = folder + "/ref.bin";
    if (!download) {
        std::ofstream out(ours, std::ios::binary | std::ios::trunc);
        std::vector<char> block(1 << 20, 'u');
        for (uint32_t left = bytes; left > 0;) {
            const uint32_t n = std::min<uint32_t>(left, block.size());
            out.write(block.data(), n);
            left -= n;
        }
    }
    double oursSeconds = 0, refSeconds = 0, oursCpu = 0, refCpu = 0, frameSeconds = 0, frameCpu = 0;
    bool ok = true;
    // The peer makes a generated file and its digest once per session, when
    // it is first asked for: a download before the timed rounds, so that
    // they time the transfer and not the test server's making of the file.
    if (download) {
        if (CQVClientConnObj* conn = Stage::Client()) {
            auto* xfr = new CFileXfr(conn);
            xfr->DownloadAFile(100, 0, xfrNormal, kDownloadSaveOnly, -1, stage.FileAt(ours));
            ok = stage.Run([&] { return conn->GetTransferCount() == 0; });
        }
    }
    int uploads = 0;
    for (auto _ : state) {
        CQVClientConnObj* conn = Stage::Client();
        if (!conn) {
            ok = false;
            break;
        }
        // A download takes its final name only when it is whole, and never
        // over a file that is there.
        if (download) fs::remove(ours);
        const double c0 = CpuSeconds();
        const auto t0 = Clock::now();
        auto* xfr = new CFileXfr(conn);
        if (download)
            xfr->DownloadAFile(100, 0, xfrNormal, kDownloadSaveOnly, -1, stage.FileAt(ours));
        else
            xfr->UploadAFile(xfrNormal, 100, 0, stage.FileAt(ours), 0, 0);
        ok = stage.Run([&] { return conn->GetTransferCount() == 0; }) && ok;
        const auto t1end = Clock::now();
        const double c1end = CpuSeconds();
        // Each reference writes a new file as ours does: cutting an old one
        // of 100 MB short (O_TRUNC) costs the file system a tenth of a second
        // and more, which is no part of a transfer.
        if (download) fs::remove(reference);
        const auto t1 = Clock::now();
        const double c1 = CpuSeconds();
        qvbench::PlainTcp(download ? reference : ours, download, bytes);
        const auto t2 = Clock::now();
        const double c2 = CpuSeconds();
        if (download) fs::remove(reference);
        const auto t2b = Clock::now();
        const double c2b = CpuSeconds();
        ok = qvbench::SameFraming(download ? reference : ours, download, bytes) && ok;
        const auto t3 = Clock::now();
        const double c3 = CpuSeconds();
        std::error_code ec;
        if (download && fs::file_size(ours, ec) != bytes) ok = false;
        // The peer checks an upload's digest once it has every byte: the
        // next round starts after that, not while the peer is still busy.
        if (!download) {
            ++uploads;
            ok = appe2e::WaitUntil([&] { return PeerLinesWith(stage.peer.Text(), " done bytes=") >= uploads; }, 60000) && ok;
        }
        oursSeconds += Seconds(t0, t1end);
        refSeconds += Seconds(t1, t2);
        frameSeconds += Seconds(t2b, t3);
        oursCpu += c1end - c0;
        refCpu += c2 - c1;
        frameCpu += c3 - c2b;
    }
    if (!ok) {
        state.SkipWithError("a transfer failed");
        return;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ratio"] = refSeconds / oursSeconds;
    state.counters["ours_MBps"] = bytes * runs / oursSeconds / 1e6;
    state.counters["tcp_MBps"] = bytes * runs / refSeconds / 1e6;
    state.counters["cpu_ratio"] = refCpu > 0 ? oursCpu / refCpu : 0;
    state.counters["framing_ratio"] = frameSeconds / oursSeconds;
    state.counters["framing_MBps"] = bytes * runs / frameSeconds / 1e6;
    state.counters["framing_cpu_ratio"] = frameCpu > 0 ? oursCpu / frameCpu : 0;
    state.counters["ours_cpu_ms_per_MB"] = oursCpu * 1000 / (bytes * runs / 1e6);
    state.counters["framing_cpu_ms_per_MB"] = frameCpu * 1000 / (bytes * runs / 1e6);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

void BM_RunningProgramDownload(benchmark::State& state) { Transfer(state, true); }
void BM_RunningProgramUpload(benchmark::State& state) { Transfer(state, false); }

// ---------------------------------------------------------------------------
// A folder opened from the desktop.

// One row as the minimal program has it.
struct PlainRow {
    std::string subject, author;
    int64_t date = 0;
    int32_t size = 0;
};

// The same work without the program: the rows' fields parsed from their bytes,
// sorted by date (newest first, stable), and each formatted into a line.
size_t ParseSortFormat(const std::string& bytes) {
    std::vector<PlainRow> rows;
    size_t at = 0;
    auto take = [&](std::string* s) {
        const size_t n = static_cast<unsigned char>(bytes[at]);
        s->assign(bytes, at + 1, n);
        at += 1 + n;
    };
    while (at < bytes.size()) {
        PlainRow r;
        take(&r.subject);
        take(&r.author);
        std::memcpy(&r.date, bytes.data() + at, 8);
        std::memcpy(&r.size, bytes.data() + at + 8, 4);
        at += 12;
        rows.push_back(std::move(r));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const PlainRow& a, const PlainRow& b) { return a.date > b.date; });
    size_t total = 0;
    char line[256];
    for (const PlainRow& r : rows) {
        const time_t t = static_cast<time_t>(r.date);
        tm parts{};
        gmtime_r(&t, &parts);
        char when[32];
        std::strftime(when, sizeof when, "%m/%d/%y %H:%M", &parts);
        total += static_cast<size_t>(
            std::snprintf(line, sizeof line, "%s\t%s\t%s\t%dK", r.subject.c_str(), r.author.c_str(), when, r.size / 1024));
    }
    return total;
}

std::string PlainRowBytes(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        const std::string subject = "Message " + std::to_string(i) + " about the quarterly plan";
        const std::string author = i % 2 ? "Ann Lee" : "Bo Chen";
        out += static_cast<char>(subject.size());
        out += subject;
        out += static_cast<char>(author.size());
        out += author;
        const int64_t date = 1700000000 + static_cast<int64_t>((i * 7919) % n) * 60;
        const int32_t size = 1000 + i % 5000;
        out.append(reinterpret_cast<const char*>(&date), 8);
        out.append(reinterpret_cast<const char*>(&size), 4);
    }
    return out;
}

CQVEnclosingWind* WindowOf(folders::CMessageList* list) {
    for (CQVEnclosingWind* wind : appe2e::Windows<CQVEnclosingWind>())
        if (wind->GetViewDirector() == list) return wind;
    return nullptr;
}

bool PaintPending() {
    MSG m;
    return PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE) != 0;
}

void BM_RunningProgramFolderOpen(benchmark::State& state) {
    const int rows = static_cast<int>(qvbench::Size(state.range(0), std::min<int64_t>(state.range(0), 100)));
    Stage stage;
    if (!stage.Start("server version=6200\nuser name=demo password=demo\nrow type=1 name=Big\n"
                     "folder name=Big rows=" +
                     std::to_string(rows) + " flags=0x40 rect=60,120,420,700\n")) {
        state.SkipWithError("the application did not log in to qvpeer");
        return;
    }
    folders::CMessageListTable* desktop = nullptr;
    if (!stage.Run([&] {
            desktop = appe2e::TableOf(appe2e::FolderWindow(0));
            return desktop && desktop->GetRows() == 1;
        })) {
        state.SkipWithError("no desktop");
        return;
    }
    const std::string plain = PlainRowBytes(rows);
    double oursSeconds = 0, refSeconds = 0;
    size_t formatted = 0;
    bool ok = true;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        desktop = appe2e::TableOf(appe2e::FolderWindow(0));
        ok = desktop != nullptr && ok;
        if (!ok) break;
        desktop->ModifySelections(desktop->DSRowToVexRow(0), desktop->DSRowToVexRow(0), kSelSelect, nullptr);
        desktop->DoCommand(folders::kCmdOpenSelected);
        folders::CMessageListTable* table = nullptr;
        ok = stage.Run([&] {
            table = appe2e::TableOf(appe2e::FolderWindow(1));
            return table && table->GetRows() == rows && !PaintPending();
        }) && ok;
        const auto t1 = Clock::now();
        formatted += ParseSortFormat(plain);
        const auto t2 = Clock::now();
        oursSeconds += Seconds(t0, t1);
        refSeconds += Seconds(t1, t2);
        // Closed again (outside the timing), and gone from the server.
        if (CQVEnclosingWind* wind = WindowOf(appe2e::FolderWindow(1)))
            PostMessageA(wind->GetWindHnd(), WM_CLOSE, 0, 0);
        ok = stage.Run([] { return appe2e::FolderWindow(1) == nullptr; }) && ok;
        if (!ok) break;
    }
    benchmark::DoNotOptimize(formatted);
    if (!ok) {
        state.SkipWithError("the folder did not open");
        return;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ratio"] = refSeconds / oursSeconds;
    state.counters["us_per_row"] = oursSeconds / runs / rows * 1e6;
    state.counters["ref_us_per_row"] = refSeconds / runs / rows * 1e6;
}

// ---------------------------------------------------------------------------
// The program at rest.

// CPU time (user and system) of a process so far, in seconds; -1 when gone.
// The scheduler's count in nanoseconds when the kernel keeps it (the clock
// ticks of /proc/PID/stat are 10 ms: 1 ms per second over a 10 s rest).
double ProcessCpu(pid_t pid) {
    {
        // Every thread's: the file system's worker threads count too.
        std::error_code ec;
        unsigned long long total = 0;
        bool any = false;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
            std::ifstream sched(task.path() / "schedstat");
            unsigned long long ns = 0;
            if (sched >> ns) {
                total += ns;
                any = true;
            }
        }
        if (any) return static_cast<double>(total) / 1e9;
    }
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::vector<std::string> fields;
    std::string field;
    for (size_t i = close + 2; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += text[i];
        }
    }
    // utime and stime are fields 14 and 15 of the line; the list starts at 3.
    if (fields.size() < 13) return -1;
    return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void BM_RunningProgramIdleCpu(benchmark::State& state) {
    // Long enough for the slow timers (the half-second pass, the link's
    // status look) to come round many times.
    const double seconds = qvbench::Smoke() ? 0.2 : 10.0;
    qvbench::LoginHome home;
    if (!home.Start("server version=6200\nuser name=demo password=demo\nrow type=1 name=News\n"
                    "folder name=News rows=20\n")) {
        state.SkipWithError("no peer or home");
        return;
    }
    std::ofstream(home.home + "/QVIC.INI") << "[QVSetup]\nDEBUG=0\n";
    appe2e::Process client;
    if (!client.Start({appe2e::BinaryDir() + "/bin/qvclient", home.document},
                      {"QV_HOME=" + home.home, "QV_DISPLAY=headless"}, home.dir + "/client.out",
                      home.dir + "/client.err") ||
        !home.peer.WaitFor("accepted")) {
        state.SkipWithError("the program did not log in");
        return;
    }
    // The desktop comes in and the program settles.
    poll(nullptr, 0, qvbench::Smoke() ? 100 : 2000);
    double oursMs = 0, refMs = 0;
    for (auto _ : state) {
        const pid_t rest = fork();
        if (rest == 0) {
            poll(nullptr, 0, static_cast<int>(seconds * 1000) + 500);
            _exit(0);
        }
        const double ours0 = ProcessCpu(client.Pid()), ref0 = ProcessCpu(rest);
        poll(nullptr, 0, static_cast<int>(seconds * 1000));
        const double ours1 = ProcessCpu(client.Pid()), ref1 = ProcessCpu(rest);
        kill(rest, SIGKILL);
        waitpid(rest, nullptr, 0);
        oursMs += (ours1 - ours0) * 1000 / seconds;
        refMs += (ref1 - ref0) * 1000 / seconds;
    }
    client.Signal(SIGTERM);
    client.Wait(10000);
    const double runs = static_cast<double>(state.iterations());
    state.counters["cpu_ms_per_s"] = oursMs / runs;
    state.counters["ref_cpu_ms_per_s"] = refMs / runs;
}

}  // namespace

BENCHMARK(BM_RunningProgramDownload)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(qvbench::Size(3, 1));
BENCHMARK(BM_RunningProgramUpload)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(qvbench::Size(3, 1));
BENCHMARK(BM_RunningProgramFolderOpen)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(32767)
    ->Arg(32768)  // the top bit of the window information's 16-bit count
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(qvbench::Size(3, 1));
BENCHMARK(BM_RunningProgramIdleCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(qvbench::Size(3, 1));
