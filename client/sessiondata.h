// The session's data: the values the server keeps for the logged-in session
// (the user's names, the connection's display name, time zones, the desktop
// style) arrive as field data of the session object (id -3) and are kept as
// preferences by field id and index. The object is no window of its
// connection: it does not count among the connection's open objects.
#pragma once

#include <cstdint>

#include "client/clientobject.h"

class CGlobalPrefs;

inline constexpr int16_t kSessionObjectID = -3;
inline constexpr int kSessionObjectType = 23;

// Session values other parts read (index 0).
enum : int16_t {
    kSessionDesktopStyle = 1276,
    kSessionFirstName = 7001,
    kSessionMiddleName = 7002,
    kSessionLastName = 7003,
    kSessionDisplayName = 7004,
    kSessionDisplayZone = 7007,
    kSessionServerZone = 7008,
};

class CQVSessionData : public CQVObject {
public:
    explicit CQVSessionData(CQVConnObject* conn);
    ~CQVSessionData() override;

    // The object's own fields (8000, 8004, 8012, 8013, 8016) as any client
    // object's; every other field is kept: numbers as longs, text as text.
    void HandleFieldData(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last) override;

    CGlobalPrefs* Prefs() const { return fPrefs; }
    // A text value; empty when there is none.
    std::string GetText(int16_t fieldID) const;
    // A number; false when there is none.
    bool GetLong(int16_t fieldID, int32_t* value) const;

private:
    CGlobalPrefs* fPrefs;
};
