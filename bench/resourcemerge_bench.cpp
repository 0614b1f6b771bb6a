// Merging a downloaded resource file of 1,000 sounds (1 KiB each) into a fresh
// settings document, beside the resource-file layer alone adding the same
// 1,000 resources to a fresh file and committing once. Both sides write a
// new file in every iteration; the ratio ("ratio": the reference's time over
// the merge's) shows what the merge's replacing, counting and reopening cost.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "client/resourcemerge.h"
#include "client/settingsfile.h"
#include "foundation/handles.h"
#include "foundation/rezfmt.h"
#include "tqfile/cfile.h"

namespace {

constexpr int kResources = 1000;
constexpr int kResourceBytes = 1024;
constexpr TQOSType kSound = FourCC('s', 'n', 'd', ' ');

// A private home for the documents, made once.
bool UseBenchHome() {
    static bool ready = [] {
        std::string tmpl = "/tmp/qvbench-merge-XXXXXX";
        if (!mkdtemp(tmpl.data())) return false;
        setenv("QV_HOME", tmpl.c_str(), 1);
        mkdir((tmpl + "/" + kSettingsFolder).c_str(), 0700);
        return true;
    }();
    return ready;
}

CFile* SettingsFile(const std::string& name) {
    CFile* f = NewDiskFile();
    if (f && SpecifyFile(f, kSettingsFolder, name.c_str()) != 0) {
        f->Dispose();
        return nullptr;
    }
    return f;
}

// Adds the 1,000 resources to an open file; false on any failure.
bool AddSounds(CResFile* file, const std::vector<uint8_t>& data) {
    const unsigned char noName[1] = {0};
    for (int i = 0; i < kResources; ++i) {
        TQHandle h = 0;
        if (TQPtrToHandle(data.data(), &h, static_cast<uint32_t>(data.size())) != 0) return false;
        if (file->AddResource(h, kSound, static_cast<int16_t>(5301 + i), noName) != 0) return false;
    }
    return true;
}

void BM_MergeThousandResources(benchmark::State& state) {
    if (!UseBenchHome()) {
        state.SkipWithError("no temporary home");
        return;
    }
    const std::vector<uint8_t> data(kResourceBytes, 0x5A);
    CFile* downloadFile = SettingsFile("download.rsr");
    auto* download = new CRezFmt;
    if (!downloadFile || download->CreateFile(&downloadFile, 0, 0) != 0 || !AddSounds(download, data) ||
        download->Commit() != 0 || download->IByFile(nullptr, 1) != 0) {
        state.SkipWithError("the downloaded file could not be made");
        download->Dispose();
        return;
    }
    bool ok = true;
    long run = 0;
    qvbench::SideBySide(
        state, int64_t{kResources} * kResourceBytes,
        [&] {
            const std::string name = "doc" + std::to_string(run) + ".qv";
            CFile* f = SettingsFile(name);
            auto* doc = new CSettingsFile;
            CFile* handed = f;
            ok = ok && f && CreateDefualtSettingsFile(f, "SERVER = \"a\"\r", kSettingsFileType, kSettingsCreator) == 0 &&
                 doc->IByFile(&handed, 1) == 0;
            if (handed) handed->Dispose();
            tMergeCounts counts;
            ok = ok && MergeResourcesIntoSettings(doc, download, &counts) == 0 && counts.sounds == kResources;
            doc->Dispose();
        },
        [&] {
            CFile* f = SettingsFile("plain" + std::to_string(run++) + ".rsr");
            auto* plain = new CRezFmt;
            ok = ok && f && plain->CreateFile(&f, 0, 0) == 0 && AddSounds(plain, data) && plain->Commit() == 0;
            plain->Dispose();
        });
    if (!ok) state.SkipWithError("a merge or the reference failed");
    download->Dispose();
}
BENCHMARK(BM_MergeThousandResources)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
