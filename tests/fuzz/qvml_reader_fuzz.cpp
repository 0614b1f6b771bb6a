// fuzz-links: qvobjects
// Fuzz target for the QVML reader: any bytes, given whole or in blocks of
// varying size, are read or refused; the records gathered are all readable
// within the stream and within the caps.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "objects/qvmlimport.h"

namespace {

class CCheckedImporter : public CQVMLImporter {
public:
    explicit CCheckedImporter(int* error) : CQVMLImporter(error, nullptr) {}
};

void ReadBack(CRecordStream* stream) {
    if (!stream) return;
    stream->ResetRead();
    int32_t id = 0, index = 0, type = 0, length = 0, records = 0;
    while (const uint8_t* data = stream->ReadRecord(&id, &index, &type, &length)) {
        if (length < 0 || static_cast<size_t>(length) > kQVMLMaxFieldBytes) std::abort();
        // The first record is the object's name, bounded as a title.
        if (records == 0 && static_cast<size_t>(length) > kQVMLMaxNameBytes) std::abort();
        volatile uint8_t sink = length ? data[length - 1] : 0;
        (void)sink;
        if (records++ > 0 && (id <= 0 || id >= kQVMLFirstSpecialField)) std::abort();
    }
    if (records > kQVMLMaxFields + 1 || stream->IsBad()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    int error = 0;
    {
        CCheckedImporter whole(&error);
        if (error) return 0;
        const int result = whole.Parse(bytes.data(), static_cast<int32_t>(bytes.size()), true);
        if (result != 0 && result != kErrQVMLUnreadable) std::abort();
        ReadBack(whole.GetStream());
    }
    // The same bytes in blocks whose size the first byte picks.
    const size_t step = size ? 1 + data[0] % 37 : 1;
    CCheckedImporter blocks(&error);
    if (error) return 0;
    for (size_t at = 0; at < bytes.size(); at += step) {
        const std::string part = bytes.substr(at, step);
        if (blocks.Parse(part.data(), static_cast<int32_t>(part.size()), at + step >= bytes.size()) != 0) break;
    }
    ReadBack(blocks.GetStream());
    return 0;
}
