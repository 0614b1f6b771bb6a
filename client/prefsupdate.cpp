/*
 * Writes single preferences to the server and reads them from the connection's copy. A write is
 * asynchronous: a CPrefsUpdate copies the value, opens the preference object, waits for the end of
 * its data, then sends the value, updates the connection's copy and disposes of itself. Reads send
 * nothing to the server.
 */
#include "client/prefsupdate.h"

#include <cstring>
#include <new>

#include "client/clientconn.h"
#include "client/conn_codes.h"
#include "client/connprefs.h"
#include "client/hostorder.h"
#include "foundation/arrays.h"
#include "framework/windows/prefs.h"

namespace {

constexpr int16_t kDataEnd = 24;
constexpr int kOpenFlagsAt = 6;

int SetPrefToServer(CQVClientConnObj* conn, int16_t id, int16_t index, const void* value, int32_t length,
                    int16_t kind) {
    if (!conn) return kErrPrefNotFound;
    // The update looks after its own lifetime, on failure as well as on completion, so nobody here
    // keeps or deletes it.
    auto* update = new (std::nothrow) CPrefsUpdate(conn);
    if (!update) return kTQErrOutOfMemory;
    // A result of 0 means that the open was sent; the value itself goes out later, from
    // HandleObjData.
    return update->SetPrefOnServer(id, index, value, length, kind);
}

}  // namespace

CPrefsUpdate::CPrefsUpdate(CQVClientConnObj* conn) : CQVServObject(conn), fClientConn(conn) {}

int CPrefsUpdate::SetPrefOnServer(int16_t id, int16_t index, const void* value, int32_t length, int16_t kind) {
    fPrefID = id;
    fIndex = index;
    fKind = kind;
    try {
        const auto* bytes = static_cast<const uint8_t*>(value);
        // A negative length is taken as 0 and stores an empty value.
        fValue.assign(bytes, bytes + std::max<int32_t>(length, 0));
    } catch (const std::bad_alloc&) {
        // Without its copy the update is dropped.
        SafeDisposeMe();
        return kTQErrOutOfMemory;
    }
    uint8_t record[kObjOpenSpecialSize] = {};
    HostPut16(record, kPrefsObjectID);
    HostPut16(record + 2, -1);
    const uint16_t flags = kOpenForOnePref;
    // The flags are copied as they lie in memory, not through HostPut16 like the two words before
    // them.
    std::memcpy(record + kOpenFlagsAt, &flags, 2);
    const int e = SendObjOpenSpecial(record);
    if (e) SafeDisposeMe();
    return e;
}

void CPrefsUpdate::HandleObjData(tReplyData* reply) {
    CQVServObject::HandleObjData(reply);
    // Records before the end marker go to the base class alone. fSent keeps a second end marker
    // from writing the value again.
    if (fSent || HostGet16(reply->bytes + kObjDataType) != kDataEnd) return;
    fSent = true;
    SendFieldDataToServer(fPrefID, fIndex, fValue.data(), static_cast<int32_t>(fValue.size()), fKind);
    // Updating the local copy lets the Get functions below return the new value without asking the
    // server.
    if (CGlobalPrefs* prefs = fClientConn->GetConnPrefs()) {
        if (fKind == kFDLong)
            prefs->SetLong(fPrefID, fIndex, static_cast<int32_t>(FormLong(fValue.data(), static_cast<int32_t>(fValue.size()))));
        else
            prefs->SetString(fPrefID, fIndex, fValue.data(), static_cast<int32_t>(fValue.size()));
    }
    SafeDisposeMe();
}

int SetLongPrefToServer(CQVClientConnObj* conn, int16_t id, int16_t index, int32_t value) {
    // Passing the address of a parameter works because SetPrefOnServer copies the bytes before it
    // returns, long before they are sent.
    return SetPrefToServer(conn, id, index, &value, sizeof value, kFDLong);
}

int SetStringPrefToServer(CQVClientConnObj* conn, int16_t id, int16_t index, const void* text, int32_t length) {
    return SetPrefToServer(conn, id, index, text, length, kFDText);
}

int GetLongPrefFromServer(CQVClientConnObj* conn, int16_t id, int16_t index, int32_t* value) {
    CGlobalPrefs* prefs = conn ? conn->GetConnPrefs() : nullptr;
    // A null connection gives the same error as a missing value.
    return prefs && prefs->GetLong(id, index, value) ? 0 : kErrPrefNotFound;
}

int GetStringPrefFromServer(CQVClientConnObj* conn, int16_t id, int16_t index, void* buffer, int32_t* length) {
    CGlobalPrefs* prefs = conn ? conn->GetConnPrefs() : nullptr;
    return prefs && prefs->GetString(id, index, buffer, length) ? 0 : kErrPrefNotFound;
}
