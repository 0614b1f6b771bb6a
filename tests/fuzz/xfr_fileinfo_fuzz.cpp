// Fuzz target for the file information a server sends with a transfer: any 58
// bytes read as the record, and the name it carries made into a local file
// name. The name never leaves its 31 characters, the cleaned name is one
// harmless component (no separator, NUL or control character, no leading '.'
// or '-', never empty), shortening keeps within 31 characters, and the record
// survives the trip through the file library's form and back.
// fuzz-links: qvtransfer
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "transfer/macfileinfo.h"
#include "transfer/xfrnames.h"

namespace {

void CheckCleanName(ConstStringPtr name) {
    if (name[0] == 0 || name[0] > kServerNameMax) std::abort();
    if (name[1] == '.' || name[1] == '-') std::abort();
    for (int i = 1; i <= name[0]; ++i)
        if (name[i] < 0x20 || name[i] == 0x7F || name[i] == '/' || name[i] == '\\') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint8_t record[kMacFileInfoSize] = {};
    std::memcpy(record, data + 1, std::min<size_t>(size - 1, sizeof record));
    tMacFileInfo info;
    ReadMacFileInfo(record, &info);
    if (info.name[0] > kMacFileNameMax) std::abort();

    unsigned char clean[256];
    std::memset(clean, 0xEE, sizeof clean);
    CleanServerName(clean, info.name);
    CheckCleanName(clean);

    // Shortening to any limit (the first byte) stays within 31 characters, and
    // a name that fits the server's 31 comes back unchanged.
    const int limit = data[0] % 40;
    unsigned char shortened[256];
    TruncateFileNameWithSuffixPreserve(shortened, info.name, limit);
    if (shortened[0] > kServerNameMax) std::abort();
    TruncateFileNameWithSuffixPreserve(shortened, info.name, kServerNameMax);
    if (std::memcmp(shortened, info.name, info.name[0] + 1u) != 0) std::abort();

    tGenericFileInfo generic{};
    MacFileInfoToGenericFileInfo(info, &generic);
    tMacFileInfo back;
    GenericFileInfoToMacFileInfo(generic, &back);
    if (back.type != info.type || back.creator != info.creator || back.dataLength != info.dataLength ||
        back.resourceLength != info.resourceLength || back.name[0] != info.name[0] ||
        std::memcmp(back.name + 1, info.name + 1, info.name[0]) != 0)
        std::abort();
    return 0;
}
