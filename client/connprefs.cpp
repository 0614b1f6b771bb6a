#include "client/connprefs.h"

#include <cstring>

#include "client/clientconn.h"
#include "client/conn_codes.h"
#include "client/hostorder.h"
#include "foundation/debug_out.h"
#include "foundation/dialogs.h"
#include "framework/windows/prefs.h"

namespace {

constexpr int kInfoOffset = 8;
constexpr int kInfoSize = 22;
constexpr int16_t kDataEnd = 24;
constexpr int kErrOverQuota = 1094;
constexpr int kFirstLocalPref = 10000;
constexpr int16_t kSyncedLocalPref = 2097;

}  // namespace

CConnPrefsServObj::CConnPrefsServObj(CQVClientConnObj* conn, CGlobalPrefs* prefs)
    : CQVObject(conn), fClientConn(conn), fPrefs(prefs) {}

CConnPrefsServObj::~CConnPrefsServObj() {
    // Gone before its data came: the connection goes on without them.
    if (fPending && fClientConn && CQVConnObject::IsValidConObj(fClientConn)) {
        fPending = false;
        fClientConn->PrefsActionFailed(this);
    }
}

int CConnPrefsServObj::Open() { return SendObjOpen(kPrefsObjectID, -1, 0); }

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

void CConnPrefsServObj::HandleObjData(tReplyData* reply) {
    if (HostGet16(reply->bytes + kObjDataType) == kDataEnd) {
        CQVServObject::HandleObjData(reply);
        if (fPending) Completed();
        return;
    }
    CQVServObject::HandleObjData(reply);
}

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
