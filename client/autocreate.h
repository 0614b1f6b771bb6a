// Creating a new object on the server and opening it at once: the object that
// will show it sends the create request (13); the create reply gives the new
// item's ids, the first object data (8) place the new row in its container,
// the open (7) follows, and once the object's data are complete the new object
// is filled from what the creator holds (AllDataIn).
//
// The records the creator may hold come from a record stream: the first names
// the object type, form and name; each further one a field value.
#pragma once

#include <cstdint>

#include "link/records.h"

class CQVConnObject;
class CQVObject;
class CRecordStream;
class CMailEnvelopeTarget;
class CMailBodyTarget;

class CAutoCreateHelper {
public:
    virtual ~CAutoCreateHelper() = default;
    // The new object's data are complete.
    virtual void AllDataIn() = 0;

    int16_t fNewObjID = -1;
    int16_t fNewSubID = -1;
    // The server refused the create: nothing further is created.
    bool fCreateFailed = false;
};

// The creation conversation, for the object being created on `conn`: the
// replies of its create, first data and open requests.
void AutoCreateHandleReply(int code, tReplyData* reply, CQVConnObject* conn, CQVObject* obj, CAutoCreateHelper* helper);

// Record data types.
enum : int32_t {
    kRecordText = 1,
    kRecordLong = 2,
    kRecordBinary = 3,
    kRecordName = 4,
};

inline constexpr int kCreateNameChars = 23;

// Sends the create request the stream's first record describes (object type
// 3 is created as 4). 0, or the send error; -1 when the stream has no first
// record.
int SendCreateFromRecords(CRecordStream* stream, CQVObject* obj);
// Puts every further record of the stream into the new object: texts as a
// mail text's values are, numbers and binary data into their boxes (a box the
// form lacks is skipped); other data types are logged and skipped.
void PutRecordsIntoMessage(CRecordStream* stream, CMailEnvelopeTarget* envelope, CMailBodyTarget* body);
