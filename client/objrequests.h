// The records of the requests that delete part of a server object (11) and
// close one (12), which the client core, the folder views, the message
// objects and the transfers all send. Records are kept in host byte order;
// the link turns them into wire order.
#pragma once

#include <bit>
#include <cstdint>

#include "client/conn_codes.h"
#include "client/hostorder.h"
#include "link/records.h"

static_assert(std::endian::native == std::endian::little, "records are kept in little-endian host order");

inline constexpr int kReqDeletePart = 11;

// Request 11, in 14 bytes: 0 the object id; 2 what goes (1 a row of the
// container, 6 body text, 7 an attachment, 20 the stored column layout, 32 and
// 42 styles, a field id one line of that field); 4 where: a row, attachment or
// line number in its 16 bits (pass it as uint16_t) or a 32-bit offset; 8 a
// 16-bit length; 10 a 32-bit length.
inline tReqData MakeDeleteRequest(int16_t objID, int16_t kind, uint32_t where, int16_t shortLength = 0,
                                  int32_t longLength = 0) {
    tReqData record{};
    HostPut16(record.bytes, objID);
    HostPut16(record.bytes + 2, kind);
    HostPut32(record.bytes + 4, static_cast<int32_t>(where));
    HostPut16(record.bytes + 8, shortLength);
    HostPut32(record.bytes + 10, longLength);
    return record;
}

// Request 12 (kReqClose): 0 the object id; 2 one byte, the close options (1 stops a
// transfer or refuses an object the server opened).
inline tReqData MakeCloseRequest(int16_t objID, uint8_t options) {
    tReqData record{};
    HostPut16(record.bytes, objID);
    record.bytes[2] = options;
    return record;
}
