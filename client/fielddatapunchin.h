// A windowless object that opens an item only to write field data into it:
// the item is opened specially for writing (request 63, flag 8); once the
// open reply is in, the subclass writes its fields. An open the server
// refuses is reported through the connection and ends the object.
#pragma once

#include <cstdint>

#include "client/servobject.h"

class CFieldDataPunchIn : public CQVServObject {
public:
    explicit CFieldDataPunchIn(CQVConnObject* conn) : CQVServObject(conn) {}

    // Opens item `subID` of container `objectID` for writing. 0, or the
    // send error.
    int PerformOn(int16_t objectID, int16_t subID);

    int RequestMatch(int code, tReplyData* reply, CQVSendReply* sendReply) override;
    void RequestFail(int code, tReplyData* reply) override;

protected:
    // The item is open: writes its field data. True when the object must
    // stay (it has more to do), false when it is done.
    virtual bool PunchInFieldData() = 0;
};
