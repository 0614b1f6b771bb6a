/*
 * Stores the session's incoming field values in a preferences object that it makes and disposes of
 * itself. HandleFieldData sorts each value by its leading type word into a number or a text, keyed
 * by field id and index; GetText and GetLong later read back index 0.
 */
#include "client/sessiondata.h"

#include <cstring>
#include <string>

#include "client/connobject.h"
#include "client/servobject.h"
#include "framework/windows/prefs.h"

namespace {

bool IsOwnField(int id) { return id == 8000 || id == 8004 || id == 8012 || id == 8013 || id == 8016; }

}  // namespace

CQVSessionData::CQVSessionData(CQVConnObject* conn) : CQVObject(conn), fPrefs(new CGlobalPrefs) {
    SetObjID(kSessionObjectID);
    // Offsets the count for this object; the destructor adds the 1 back, so the two calls must
    // stay paired.
    if (conn) conn->AdjustServObjectCount(-1);
}

CQVSessionData::~CQVSessionData() {
    if (CQVConnObject* conn = GetCQVConnObj()) conn->AdjustServObjectCount(1);
    fPrefs->Dispose();
}

void CQVSessionData::HandleFieldData(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last) {
    if (IsOwnField(fieldID)) {
        CQVObject::HandleFieldData(fieldID, index, value, length, last);
        return;
    }
    // A value shorter than its two-byte type word can't be sorted and is dropped.
    if (length < 2) return;
    int16_t type;
    std::memcpy(&type, value, 2);
    const auto id = static_cast<int16_t>(fieldID);
    const auto at = static_cast<int16_t>(index);
    if (type == kFDShort6 || type == kFDShort || type == kFDLong) {
        fPrefs->SetLong(id, at, FormLong(value + 2, length - 2));
    } else if (type == kFDTextPlain) {
        fPrefs->SetString(id, at, value + 2, length - 2);
    }
}

std::string CQVSessionData::GetText(int16_t fieldID) const {
    char buf[256];
    int32_t length = 255;
    if (!fPrefs->GetString(fieldID, 0, buf, &length) || length <= 0) return "";
    return std::string(buf, static_cast<size_t>(length));
}

bool CQVSessionData::GetLong(int16_t fieldID, int32_t* value) const { return fPrefs->GetLong(fieldID, 0, value) != 0; }
