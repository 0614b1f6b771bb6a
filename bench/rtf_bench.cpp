// RTF at size: reading 1 MiB and 10 MiB RTF files into a document, side by side
// with unrtf turning the same file into text (run as a child process in the same
// iteration; the counter "ratio" is unrtf's time over ours, "ours_ms_per_MiB"
// our time per MiB, which stays flat from 1 to 10 MiB when reading is linear),
// and writing the document the 10 MiB file holds back as RTF.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "bench/side_by_side.h"
#include "document/docexchange.h"
#include "document/rtfparser.h"
#include "document/rtfwriter.h"

extern char** environ;

namespace {

// A document of paragraphs with changing faces, sizes and colours, a link to a
// page of its own now and then, and accented letters, until its RTF is about
// the target size.
std::unique_ptr<CDocExchange> MakeDocument(size_t targetBytes) {
    auto doc = std::make_unique<CDocExchange>();
    tCmpFontRec font;
    doc->AddFont(font, "Liberation Serif");
    doc->AddFont(font, "Liberation Mono");
    tCmpStylRec base = CmpDefaultTextStyle();
    base.fontIndex = 0;
    base.lineSpacing = 100;
    const char* words[] = {"Quarterly ", "figures ", "r\xE9sum\xE9 ", "{braces} ", "and ", "\x93quotes\x94 ",
                           "tab\there ", "more ", "text ", "follows. "};
    auto addRun = [&](const std::string& text, const tCmpStylRec& style, int32_t object = -1) {
        tCmpRunRec run;
        run.length = int32_t(text.size());
        run.styleIndex = doc->AddStyle(style, nullptr, nullptr, 0);
        run.objectIndex = object;
        if (!text.empty()) doc->AddText(text.data(), int32_t(text.size()));
        doc->AddRun(run);
    };
    tCmpStylRec marker = CmpDefaultTextStyle();
    marker.classID = 210;
    marker.lineSpacing = 100;
    tCmpObjRec link;
    link.classID = 50;
    uint8_t linkData[kCmpLinkRecSize];
    EncodeCmpLink(tCmpLinkRec{}, linkData);
    size_t approx = 0;
    for (int n = 0; approx < targetBytes; ++n) {
        tCmpStylRec style = base;
        style.face = uint16_t((n % 7 == 1) ? 1 : (n % 7 == 3) ? 2 : (n % 11 == 0) ? 4 : 0);
        style.size = int16_t(10 + (n % 3) * 2);
        style.textColour = (n % 13 == 0) ? 0xAA000000u : 0;
        style.alignment = int16_t((n / 40) % 3);
        std::string text;
        for (int w = 0; w < 3; ++w) text += words[(n + w * 3) % 10];
        if (n % 40 == 39) text += "\r";
        addRun(text, style);
        approx += text.size() + 12;
        if (n % 37 == 0) {
            const std::string page = "http://example.org/report/" + std::to_string(n);
            addRun("[Link]", marker,
                   doc->AddObject(link, linkData, sizeof linkData, nullptr, nullptr, page.c_str(), nullptr, nullptr));
            tCmpStylRec linked = base;
            linked.attributes = 0x400;
            addRun("the report", linked);
            approx += 120;
        }
    }
    return doc;
}

struct Sample {
    std::string rtf;
    std::string path;
    std::unique_ptr<CDocExchange> doc;
};

// The folder the sample files are written to, removed at exit.
const std::string& SampleFolder() {
    static const std::string* folder = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "qvbench-rtf-XXXXXX").string();
        if (!mkdtemp(dir.data())) dir.clear();
        auto* made = new std::string(dir);
        if (!dir.empty())
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(SampleFolder(), ec);
            });
        return made;
    }();
    return *folder;
}

// The sample of about `mib` MiB (made once).
const Sample& GetSample(int mib) {
    static std::map<int, std::unique_ptr<Sample>> samples;
    std::unique_ptr<Sample>& s = samples[mib];
    if (!s) {
        s = std::make_unique<Sample>();
        s->doc = MakeDocument(size_t(mib) << 20);
        CRtfWriter writer;
        writer.WriteRtf(&s->rtf, s->doc.get());
        if (!SampleFolder().empty()) {
            s->path = SampleFolder() + "/sample-" + std::to_string(mib) + ".rtf";
            std::ofstream(s->path, std::ios::binary) << s->rtf;
        }
    }
    return *s;
}

bool HaveUnrtf() { return std::system("command -v unrtf >/dev/null 2>&1") == 0; }

// unrtf --text on the file, its output thrown away; false when it could not run.
bool RunUnrtf(const std::string& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "unrtf";
    std::string option = "--text";
    std::string file = path;
    char* argv[] = {program.data(), option.data(), file.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "unrtf", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_RtfReadBesideUnrtf(benchmark::State& state) {
    const Sample& sample = GetSample(int(state.range(0)));
    if (sample.path.empty()) {
        state.SkipWithError("cannot write the sample file");
        return;
    }
    if (!HaveUnrtf()) {
        state.SkipWithError("unrtf is not installed (tools/bootstrap installs it)");
        return;
    }
    int32_t runs = 0;
    double oursSeconds = 0;
    qvbench::SideBySide(
        state, int64_t(sample.rtf.size()),
        [&] {
            const auto start = std::chrono::steady_clock::now();
            CDocExchange exchange;
            {
                CRtfParser parser(&exchange);
                parser.ParseRtfBuffer(reinterpret_cast<const uint8_t*>(sample.rtf.data()), sample.rtf.size());
            }
            tCmpHeader header;
            exchange.GetHeader(&header);
            runs = header.runCount;
            benchmark::DoNotOptimize(runs);
            oursSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        },
        [&] { RunUnrtf(sample.path); });
    const double mib = double(sample.rtf.size()) / (1 << 20);
    state.counters["runs"] = runs;
    state.counters["MiB"] = mib;
    if (state.iterations() > 0) state.counters["ours_ms_per_MiB"] = oursSeconds * 1000 / double(state.iterations()) / mib;
}
BENCHMARK(BM_RtfReadBesideUnrtf)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RtfWrite10MiB(benchmark::State& state) {
    const Sample& sample = GetSample(10);
    size_t bytes = 0;
    for (auto _ : state) {
        CRtfWriter writer;
        std::string rtf;
        writer.WriteRtf(&rtf, sample.doc.get());
        bytes = rtf.size();
        benchmark::DoNotOptimize(rtf.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    state.counters["MiB"] = double(bytes) / (1 << 20);
}
BENCHMARK(BM_RtfWrite10MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
