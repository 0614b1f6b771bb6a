/*
 * Carries a preference group's values to the server's preference object and into the connection's
 * local copy. Saving the group copies its values out, gives them to a sender and disposes of the
 * group, so the sender needs nothing the group owns. The sender opens the object, waits for the
 * end-of-data record, then sends the values in one pass and disposes of itself; a failed open ends
 * it at once.
 */
#include "objects/bodyprefs.h"

#include <cstring>
#include <new>

#include "client/clientconn.h"
#include "client/conn_codes.h"
#include "client/connprefs.h"
#include "client/hostorder.h"
#include "client/prefsupdate.h"
#include "foundation/property.h"
#include "objects/envelope.h"

namespace {

constexpr int16_t kDataEnd = 24;
constexpr int kOpenFlagsAt = 6;
// Field data of a property of the settings kind.
constexpr int32_t kPrefProperty = 11;

int32_t CollectValue(int32_t id, const void* data, int32_t length, int32_t kind, void* user) {
    auto* out = static_cast<std::vector<tBodyPrefValue>*>(user);
    tBodyPrefValue v;
    // The id packs two shorts: 0x00020477 gives field 0x0477 (1143) and index 2. The upper half is
    // shifted as unsigned so that the sign bit plays no part.
    v.field = static_cast<int16_t>(id & 0xFFFF);
    v.index = static_cast<int16_t>((static_cast<uint32_t>(id) >> 16) & 0xFFFF);
    v.kind = kind;
    if (data && length > 0) {
        const auto* p = static_cast<const uint8_t*>(data);
        v.bytes.assign(p, p + length);
    }
    out->push_back(std::move(v));
    return 0;
}

}  // namespace

std::vector<tBodyPrefValue> CBodyPrefs::Values() {
    std::vector<tBodyPrefValue> out;
    EnumProperties(CollectValue, &out);
    return out;
}

void CBodyPrefs::SaveAndDispose() {
    std::vector<tBodyPrefValue> values = Values();
    if (fConn && !values.empty())
        if (auto* sender = new (std::nothrow) CBodyPrefsSender(fConn, std::move(values))) sender->Start();
    Dispose();
}

CBodyPrefsSender::CBodyPrefsSender(CQVConnObject* conn, std::vector<tBodyPrefValue> values)
    : CQVServObject(conn), fValues(std::move(values)) {}

int CBodyPrefsSender::Start() {
    uint8_t record[kObjOpenSpecialSize] = {};
    HostPut16(record, kPrefsObjectID);
    // The flags word travels in the client's own byte order.
    const uint16_t flags = kOpenForOnePref;
    std::memcpy(record + kOpenFlagsAt, &flags, 2);
    const int e = SendObjOpenSpecial(record);
    if (e) SafeDisposeMe();
    return e;
}

void CBodyPrefsSender::HandleObjData(tReplyData* reply) {
    CQVServObject::HandleObjData(reply);
    // Earlier records are passed over, and fSent keeps a second end record from sending the values
    // again.
    if (fSent || HostGet16(reply->bytes + kObjDataType) != kDataEnd) return;
    fSent = true;
    auto* client = dynamic_cast<CQVClientConnObj*>(GetCQVConnObj());
    CGlobalPrefs* prefs = client ? client->GetConnPrefs() : nullptr;
    for (const tBodyPrefValue& v : fValues) {
        const int type = PropToFldType(kPrefProperty, v.kind);
        // A kind with no field type reaches neither the server nor the local copy.
        if (type < 0) continue;
        SendFieldDataToServer(v.field, v.index, v.bytes.data(), static_cast<int32_t>(v.bytes.size()), type);
        if (!prefs) continue;
        if (v.kind == kPropText || v.kind == kPropBlock) {
            prefs->SetLargeData(v.kind, v.field, v.index, v.bytes.data(), static_cast<int32_t>(v.bytes.size()));
        } else if (!v.bytes.empty() && v.bytes.size() <= 4) {
            int32_t n = 0;
            // Short values are widened with their sign, so a single byte 0xFF is stored as -1, not
            // 255.
            if (v.bytes.size() == 1) n = static_cast<int8_t>(v.bytes[0]);
            else if (v.bytes.size() == 2) { int16_t s; std::memcpy(&s, v.bytes.data(), 2); n = s; }
            else std::memcpy(&n, v.bytes.data(), std::min<size_t>(v.bytes.size(), 4));
            prefs->SetLong(v.field, v.index, n);
        }
    }
    SafeDisposeMe();
}
