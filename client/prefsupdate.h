// Single preferences of the user's preference object on the server: one
// value sent back (the object is opened for it alone, the value written when
// its data are complete, then the object goes) or read from the values the
// connection already holds.
#pragma once

#include <cstdint>
#include <vector>

#include "client/servobject.h"

class CQVClientConnObj;

// "Item could not be found. It may have been deleted by another user."
inline constexpr int kErrPrefNotFound = 1081;
// The special open of the preference object, for one value.
inline constexpr uint16_t kOpenForOnePref = 0x0008;

class CPrefsUpdate : public CQVServObject {
public:
    explicit CPrefsUpdate(CQVClientConnObj* conn);
    // Keeps a copy of the value (kind 14 a long, 0 text) and opens the
    // preference object; the update disposes itself when the copy or the
    // open fails. 0 or the error.
    int SetPrefOnServer(int16_t id, int16_t index, const void* value, int32_t length, int16_t kind);
    // At the end of the object's data the value goes to the server and into
    // the connection's preferences, and the update is done.
    void HandleObjData(tReplyData* reply) override;

private:
    CQVClientConnObj* fClientConn;
    std::vector<uint8_t> fValue;
    int16_t fKind = 0;
    int16_t fPrefID = 0;
    int16_t fIndex = 0;
    bool fSent = false;
};

// 0, or the error of opening the preference object.
int SetLongPrefToServer(CQVClientConnObj* conn, int16_t id, int16_t index, int32_t value);
int SetStringPrefToServer(CQVClientConnObj* conn, int16_t id, int16_t index, const void* text, int32_t length);
// 0, or 1081 when the connection has no preferences or no such value.
int GetLongPrefFromServer(CQVClientConnObj* conn, int16_t id, int16_t index, int32_t* value);
// `length` holds the buffer's size and receives the text's length.
int GetStringPrefFromServer(CQVClientConnObj* conn, int16_t id, int16_t index, void* buffer, int32_t* length);
