// Fuzz target for record decoding: a received payload of any length is unpacked
// as a request and as a reply of its code (compacted strings, name records,
// byte-order conversion), and name records are read from it with little and
// with ample room for their extra data. Nothing may be read past the payload's
// bytes or written past the record, and a record unpacked, packed and unpacked
// again must come out the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/debug_out.h"
#include "link/records.h"

namespace {

void Quiet(const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static bool once = [] {
        TQSetDebugSink(Quiet);
        return true;
    }();
    (void)once;
    int code = data[0] % (kZOVSizeCodes + 3);  // a few codes beyond the table too
    int serverVersion = (data[1] & 1) ? 2500 : 0;
    size_t length = size - 2 > static_cast<size_t>(kZOVMaxRecord) ? kZOVMaxRecord : size - 2;
    // The payload sits in a buffer of exactly its length (none at all for an
    // empty one), so a read past it is seen.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[length]);
    std::memcpy(bytes.get(), data + 2, length);
    struct {
        uint8_t* p;
        size_t n;
        uint8_t* data() const { return p; }
        size_t size() const { return n; }
    } payload{bytes.get(), length};

    auto* req = new tReqData;
    auto* rep = new tReplyData;
    UnpackReq(code, payload.data(), req, static_cast<uint32_t>(length));
    UnpackReply(code, payload.data(), rep, static_cast<uint32_t>(length), serverVersion);

    // Packed again and unpacked once more, the record is what it was.
    uint8_t packed[kZOVMaxRecord];
    uint32_t packedLength = 0;
    if (PackReq(code, req, packed, &packedLength) == 0) {
        if (packedLength > static_cast<uint32_t>(kZOVMaxRecord)) std::abort();
        auto* again = new tReqData;
        std::unique_ptr<uint8_t[]> exact(new uint8_t[packedLength]);
        std::memcpy(exact.get(), packed, packedLength);
        UnpackReq(code, exact.get(), again, packedLength);
        auto* twice = new tReqData;
        uint32_t twiceLength = 0;
        if (PackReq(code, again, packed, &twiceLength) != 0 || twiceLength != packedLength ||
            std::memcmp(packed, exact.get(), packedLength) != 0)
            std::abort();
        delete twice;
        delete again;
    }

    // Name records, with no room, a little room and ample room for the extra data.
    const uint8_t* end = payload.data() + payload.size();
    for (int room : {0, 7, 1044}) {
        tQVName name;
        std::vector<uint8_t> extra(static_cast<size_t>(room));
        const uint8_t* after = UnpackFatName(&name, payload.data(), end, room ? extra.data() : nullptr, room);
        if (after && (after < payload.data() || after > end)) std::abort();
        if (name.name[0] > 200) std::abort();
    }
    delete rep;
    delete req;
    return 0;
}
