// The short-lived server object that receives the server's login challenge.
#pragma once

#include "client/servobject.h"

class CMD5AuthServObject : public CQVServObject {
public:
    explicit CMD5AuthServObject(CQVConnObject* conn) : CQVServObject(conn) {}

    // Field 1006 only: keeps at most 255 bytes of the value after its type
    // word, ended with a zero.
    void HandleFieldData(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last) override;

    const char* Challenge() const { return fChallenge; }

private:
    char fChallenge[256] = {};
};
