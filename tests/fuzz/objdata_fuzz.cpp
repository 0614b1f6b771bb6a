// Fuzz target for a server object's object data: the input is a run of
// object-data records (data type, index, length word with its "last" bit, and
// up to 1034 data bytes) handed to a plain server object and to a client
// object opened as a container, whose field-record stream reassembles records
// split across the packets, converts every value type and builds list rows.
// The length word is taken as given, so it may claim more than the record
// holds. Nothing may be read or written outside a record or a buffer, and no
// claimed length may make the object allocate without bound.
// fuzz-links: qvclientcore
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "client/clientobject.h"
#include "client/servobject.h"
#include "foundation/charsets.h"
#include "foundation/debug_out.h"
#include "link/records.h"

namespace {

void Quiet(const char*) {}

uint16_t Take16(const uint8_t*& p, const uint8_t* end) {
    if (end - p < 2) {
        p = end;
        return 0;
    }
    uint16_t v = static_cast<uint16_t>(p[0] << 8 | p[1]);
    p += 2;
    return v;
}

// The data types a server object reads, and one beyond them.
const int16_t kTypes[] = {1, 3, 4, 5, 10, 11, 14, 19, 20, 24, 29, 30, 33, 34, 44, 55, 56, 1000, 8000, 8012, 8016, 13201};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        TQSetDebugSink(Quiet);
        return TQInitTranslators() == 0;
    }();
    (void)ready;
    if (size < 1) return 0;
    const uint8_t* p = data + 1;
    const uint8_t* end = data + size;
    CQVServObject plain(nullptr);
    plain.SetServerCharset(data[0] & 1 ? 10000 : 1252);
    CQVObject client(nullptr);
    tReplyData open{};
    open.bytes[2] = static_cast<uint8_t>(data[0] >> 1 & 3) == 3 ? 19 : 2;  // a folder or search results
    open.bytes[8] = 1;                                                      // rows follow: filling
    client.RequestMatch(7, &open, nullptr);
    while (p < end) {
        tReplyData r{};
        uint16_t typeSel = Take16(p, end);
        // With the top bit set the word picks a data type from the table, else
        // it is the data type.
        int16_t type = typeSel & 0x8000 ? kTypes[(typeSel & 0xFF) % (sizeof kTypes / sizeof kTypes[0])]
                                        : static_cast<int16_t>(typeSel);
        int16_t index = static_cast<int16_t>(Take16(p, end));
        uint16_t word = Take16(p, end);
        size_t n = static_cast<size_t>(end - p);
        size_t room = sizeof r.bytes - 10;
        size_t want = word & 0x7FFF;
        if (want > room) want = room;
        if (n > want) n = want;
        std::memcpy(r.bytes + 2, &type, 2);
        std::memcpy(r.bytes + 4, &index, 2);
        std::memcpy(r.bytes + 8, &word, 2);
        std::memcpy(r.bytes + 10, p, n);
        p += n;
        tReplyData copy = r;
        plain.HandleObjData(&r);
        client.HandleObjData(&copy);
    }
    return 0;
}
