/*
 * Moves a user's preferences between the server and the connection's preference store, in both
 * directions. Open asks for the object, the field data that follow go into the store value by
 * value, and the end marker in the object data tells the connection that they are complete.
 * fPending stands for that one report: Completed clears it on success, and a destructor that finds
 * it still set reports failure instead. StartEditing belongs after the loading, since from then on
 * changes heard by PreferenceChanged go back to the server or into the local preferences.
 */
#include "client/connprefs.h"

#include <cstring>

#include "client/clientconn.h"
#include "client/conn_codes.h"
#include "client/hostorder.h"
#include "client/localprefs.h"
#include "client/objrequests.h"
#include "foundation/debug_out.h"
#include "foundation/dialogs.h"
#include "framework/windows/prefs.h"

namespace {

constexpr int kInfoOffset = 8;
// Must stay equal to the size of fInfo, which the open reply is copied into.
constexpr int kInfoSize = 22;
constexpr int16_t kDataEnd = 24;
constexpr int kErrOverQuota = 1094;
constexpr int kFirstLocalPref = 10000;
constexpr int16_t kSyncedLocalPref = 2097;
constexpr int16_t kFirstServerPref = 1000;
constexpr int16_t kLastListenedPref = 0x7FFF;
constexpr int16_t kFirstFlagPref = 1100, kLastFlagPref = 1105;
constexpr int16_t kMirroredFlagPref = 1103;
constexpr int16_t kTimeZonePref = 8030;
constexpr uint16_t kMirroredFlagBit = 0x80;

bool IsLongKind(int32_t kind) { return kind == kPropLong || kind == 3; }
bool IsTextKind(int32_t kind) { return kind == 7 || kind == 8 || kind == 10 || kind == kPropText; }

// Kind 2 is a two-byte number and is sign-extended; other kinds need four bytes. Data too short
// for their kind give 0. The bytes are copied because the data pointer need not be aligned.
int32_t LongValue(int32_t kind, const void* data, int32_t length) {
    if (kind == 2 && length >= 2) {
        int16_t v;
        std::memcpy(&v, data, 2);
        return v;
    }
    int32_t v = 0;
    if (length >= 4) std::memcpy(&v, data, 4);
    return v;
}

}  // namespace

// The object hears nothing while it fills the preferences (an empty id
// range), so the values read never travel back.
CConnPrefsServObj::CConnPrefsServObj(CQVClientConnObj* conn, CGlobalPrefs* prefs)
    : CQVObject(conn), CRegisteredPref(0, -1, prefs), fClientConn(conn), fPrefs(prefs) {}

// fPending is cleared before the call, so the failure is reported once. The connection is checked
// first because it may have gone before this object.
CConnPrefsServObj::~CConnPrefsServObj() {
    // Gone before its data came: the connection goes on without them.
    if (fPending && fClientConn && CQVConnObject::IsValidConObj(fClientConn)) {
        fPending = false;
        fClientConn->PrefsActionFailed(this);
    }
}

int CConnPrefsServObj::Open() { return SendObjOpen(kPrefsObjectID, -1, 0); }

// Being over quota is reported to the user, but the open still counts. With another error the
// object goes while fPending is set, so its destructor is what tells the connection.
void CConnPrefsServObj::HandleReply(int code, tReplyData* reply) {
    if (code == kReqObjOpen) {
        const int16_t error = HostGet16(reply->bytes);
        if (error == kErrOverQuota) {
            const unsigned char empty[1] = {0};
            ReportError(kErrOverQuota, empty);
        } else if (error != 0) {
            SafeDisposeMe();
            return;
        }
        std::memcpy(fInfo, reply->bytes + kInfoOffset, kInfoSize);
    }
    CQVObject::HandleReply(code, reply);
}

// The base handles the end marker before the connection hears of it. The test of fPending keeps a
// second marker from reporting again.
void CConnPrefsServObj::HandleObjData(tReplyData* reply) {
    if (HostGet16(reply->bytes + kObjDataType) == kDataEnd) {
        CQVServObject::HandleObjData(reply);
        if (fPending) Completed();
        return;
    }
    CQVServObject::HandleObjData(reply);
}

// A value starts with two bytes of type, so length 6 with a long type leaves 4 bytes of number.
// Shorter values are dropped, as are ids from 10000, which belong to the local preferences.
void CConnPrefsServObj::HandleFieldData(int fieldID, int32_t index, const uint8_t* value, int32_t length, int) {
    if (!fPrefs || fieldID >= kFirstLocalPref || length < 2) return;
    int16_t type;
    std::memcpy(&type, value, 2);
    const uint8_t* v = value + 2;
    const int32_t n = length - 2;
    const auto id = static_cast<int16_t>(fieldID);
    const auto at = static_cast<int16_t>(index);
    if (type == kFDShort6 || type == kFDShort || type == kFDLong) {
        const int32_t number = FormLong(v, n);
        fPrefs->SetLong(id, at, number);
        // This preference is kept in both stores; PreferenceChanged does the same for an edit.
        if (id == kSyncedLocalPref)
            if (CGlobalPrefs* local = TQGetLocalPrefs()) local->SetLong(id, at, number);
    } else if (type == kFDTextPlain) {
        fPrefs->SetString(id, at, v, n);
    } else if (type == kFDRaw122) {
        fPrefs->SetBinary(id, at, v, n);
    }
}

void CConnPrefsServObj::Completed() {
    fPending = false;
    if (fClientConn) fClientConn->PrefsActionCompleted(this);
}

void CConnPrefsServObj::StartEditing() {
    SetStartID(0);
    SetEndID(kLastListenedPref);
}

void CConnPrefsServObj::PreferenceChanged(int16_t fieldId, int16_t index, int32_t kind, const void* data,
                                          int32_t length) {
    // The listening range starts at 0, so ids below 1000 are heard but go nowhere.
    if (fieldId < kFirstServerPref) return;
    if (fieldId >= kFirstLocalPref) {
        CGlobalPrefs* local = TQGetLocalPrefs();
        // When the edited store is the local one, the value is already there.
        if (!local || local == fPrefs) return;
        if (kind == 2 || IsLongKind(kind))
            local->SetLong(fieldId, index, LongValue(kind, data, length));
        else if (IsTextKind(kind))
            local->SetString(fieldId, index, data, length);
        return;
    }
    if (!fClientConn || !CQVConnObject::IsValidConObj(fClientConn)) return;
    if (kind == 2) {
        const int16_t v = static_cast<int16_t>(LongValue(kind, data, length));
        SendFieldDataToServer(fieldId, index, &v, 2, kFDShort);
    } else if (IsLongKind(kind)) {
        const int32_t v = LongValue(kind, data, length);
        // The flag preferences are edited as longs but travel as two bytes. A change of 1103 to 1
        // also sets bit 0x80 of the login flags, and a change to 0 clears it; only the lowest bit
        // counts.
        if (fieldId >= kFirstFlagPref && fieldId <= kLastFlagPref) {
            const int16_t flag = static_cast<int16_t>(v);
            SendFieldDataToServer(fieldId, index, &flag, 2, kFDShort6);
            if (fieldId == kMirroredFlagPref) fClientConn->SetLoginFlag(kMirroredFlagBit, (v & 1) != 0);
        } else {
            SendFieldDataToServer(fieldId, index, &v, 4, kFDLong);
        }
        if (fieldId == kSyncedLocalPref)
            if (CGlobalPrefs* local = TQGetLocalPrefs()) local->SetLong(fieldId, index, v);
        if (fieldId == kTimeZonePref) fClientConn->SetTimeZoneDispPref(v);
    } else if (IsTextKind(kind)) {
        SendFieldDataToServer(fieldId, index, data, length, kFDText);
    } else {
        SendFieldDataToServer(fieldId, index, data, length, kFDRaw122);
    }
}

// The server has been sent its values one by one in PreferenceChanged, so the store is marked as
// having nothing left to save.
void CConnPrefsServObj::FinishedBroadcast(CPropertyRoot*) {
    CommitLocalPrefs();
    if (fPrefs) fPrefs->SetDirty(0);
}

int CConnPrefsServObj::SendResetToDefault() {
    constexpr int16_t kResetKind = 20;
    if (!fClientConn || !CQVConnObject::IsValidConObj(fClientConn)) return kErrNotConnected;
    tReqData record = MakeDeleteRequest(GetObjID(), kResetKind, 0, -1);
    return fClientConn->SendZOV(kReqDeletePart, &record, false);
}

void CConnPrefsServObj::FormClosed(bool cancelled) {
    if (cancelled) {
        // The option has to be set before the close request that carries it.
        SetCloseOptions(1);
        CloseObjectOnServer();
    }
    SafeDisposeMe();
}
