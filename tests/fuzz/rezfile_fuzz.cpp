// Fuzz target for resource files: the input is a resource file on disk. It is
// opened, every resource is read, the map is edited (a resource added, the first
// one removed), committed and opened again. Nothing may be read outside the file,
// a refused file must be left unchanged, and a committed file must read back
// with the added resource and without the removed one.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/handles.h"
#include "foundation/rezfmt.h"
#include "platform/locations.h"
#include "tqfile/cfile.h"

namespace {

std::string gFolder, gNative, gWin;

void Prepare() {
    if (!gNative.empty()) return;
    char folder[] = "/tmp/qvfuzz-rez-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    gFolder = folder;
    std::atexit([] { std::filesystem::remove_all(gFolder); });
    setenv("QV_HOME", folder, 0);
    std::string win;
    if (!QvWinFolder(folder, win)) std::abort();
    gNative = std::string(folder) + "/in.rez";
    gWin = win + "\\in.rez";
}

int OpenRez(CRezFmt& rez, int flags) {
    CFile* f = NewDiskFile();
    if (f->IByPath(gWin.c_str()) != 0) std::abort();
    int e = rez.IByFile(&f, flags);
    if (f) f->Dispose();
    return e;
}

std::vector<uint8_t> ReadBack() {
    std::ifstream in(gNative, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Listed {
    std::vector<std::pair<TQOSType, int16_t>> items;
};
int NoteType(TQOSType type, void* user) {
    static_cast<std::vector<TQOSType>*>(user)->push_back(type);
    return 0;
}
int NoteResource(TQOSType type, int16_t id, ConstStringPtr, void* user) {
    static_cast<Listed*>(user)->items.emplace_back(type, id);
    return 0;
}

constexpr TQOSType kAdded = FourCC('Z', 'Z', 'f', 'z');

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    Prepare();
    {
        std::ofstream out(gNative, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::vector<uint8_t> given(data, data + size);
    CRezFmt* rez = new CRezFmt;
    if (OpenRez(*rez, 0) != 0) {
        delete rez;
        if (ReadBack() != given) std::abort();  // a refused file is left alone
        return 0;
    }
    std::vector<TQOSType> types;
    rez->EnumTypes(NoteType, &types);
    // A damaged map may name one type twice; each type's resources are listed once.
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    Listed listed;
    for (TQOSType t : types) rez->EnumResources(t, NoteResource, &listed);
    const auto& items = listed.items;
    for (const auto& [type, id] : items) {
        (void)rez->GetResourceSize(type, id);
        TQHandle h = rez->GetResource(type, id);
        if (h) (void)TQGetHandleSize(h);
    }
    TQHandle added = 0;
    TQPtrToHandle("fuzz", &added, 4);
    if (rez->AddResource(added, kAdded, 77, nullptr) != 0) TQDispose(&added);
    const bool removed = !items.empty() && rez->RemoveResource(items[0].first, items[0].second) == 0;
    const int committed = rez->Commit();
    delete rez;
    if (committed != 0) return 0;  // damage found while copying the data is refused

    CRezFmt back;
    if (OpenRez(back, 1) != 0) std::abort();  // what we wrote must open
    if (back.CheckIntegrity() != 0) std::abort();
    TQHandle h = back.GetResource(kAdded, 77);
    if (!items.empty() && items[0].first == kAdded && items[0].second == 77) return 0;
    if (!h || TQGetHandleSize(h) != 4) std::abort();
    if (removed) {
        int count = 0;
        Listed again;
        back.EnumResources(items[0].first, NoteResource, &again);
        for (const auto& item : again.items) count += item == items[0];
        int before = 0;
        for (const auto& item : items) before += item == items[0];
        if (count != before - 1) std::abort();
    }
    return 0;
}
