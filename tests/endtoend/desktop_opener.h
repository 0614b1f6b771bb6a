// Opens a user's desktop (request 63) on a bare connection and tells the
// desktop's object id once the server answers.
#pragma once

#include <cstdint>

#include "client/conn_codes.h"
#include "client/hostorder.h"
#include "client/servobject.h"

namespace appe2e {

class DesktopOpener : public CQVServObject {
public:
    DesktopOpener(CQVConnObject* conn, int16_t* id) : CQVServObject(conn), id_(id) {}
    int RequestMatch(int code, tReplyData* reply, CQVSendReply* request) override {
        const int e = CQVServObject::RequestMatch(code, reply, request);
        if (e == 0) *id_ = GetObjID();
        return e;
    }
    // Request 63 for the desktop of that id: 0, or the send's error.
    int Open(int16_t desktop) {
        uint8_t record[kObjOpenSpecialSize] = {};
        HostPut16(record, desktop);
        return SendObjOpenSpecial(record);
    }

private:
    int16_t* id_;
};

}  // namespace appe2e
