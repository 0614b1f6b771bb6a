// The defaults a message body's editor saves (its text style, zoom and the
// like) belong to the user's preferences on the server. The editor writes
// them into a preference group; when the group is saved, its values go to
// the server's preference object: the object is opened for the update, and
// once its data are in, every value of the group goes as field data (the
// field id from the low half of the preference id, the line from the high
// half) and into the connection's copy of the preferences.
#pragma once

#include <cstdint>
#include <vector>

#include "client/servobject.h"
#include "framework/windows/prefs.h"

class CQVConnObject;

// One value of the group as it goes to the server.
struct tBodyPrefValue {
    int16_t field = 0;
    int16_t index = 0;
    int32_t kind = 0;  // the preference's data kind
    std::vector<uint8_t> bytes;
};

class CBodyPrefs : public CPrefsGroup {
public:
    explicit CBodyPrefs(CQVConnObject* conn) : fConn(conn) {}
    // Hands the group's values to the server and goes. Nothing is sent for
    // an empty group.
    void SaveAndDispose() override;
    // The group's values in the order the group keeps them.
    std::vector<tBodyPrefValue> Values();

private:
    CQVConnObject* fConn;
};

// The server side of a saved group: opens the preference object for the
// update and, at the end of its data, sends the values and disposes itself.
class CBodyPrefsSender : public CQVServObject {
public:
    CBodyPrefsSender(CQVConnObject* conn, std::vector<tBodyPrefValue> values);
    // Opens the preference object; 0 or the error (the sender then goes).
    int Start();
    void HandleObjData(tReplyData* reply) override;

private:
    std::vector<tBodyPrefValue> fValues;
    bool fSent = false;
};
