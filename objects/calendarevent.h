// New calendar events and tasks: the item is created on the server (request
// 13, object type 12, form 161 for an event and 163 for a task) and opened at
// once in its window; once its data are in, the window's form gets the start,
// length, task flag and time zone chosen when it was made.
#pragma once

#include <cstdint>

#include "client/autocreate.h"
#include "objects/formdoc.h"
#include "objects/message.h"

class CEnvelope;
class CQVConnObject;

// What a new item is made with.
struct tCalFormData {
    uint32_t start = 0;     // stored zone
    uint32_t duration = 0;  // seconds
    int32_t isTask = 0;
    int32_t timeZone = 0;   // the display zone when it was made

    // Fills the new item's form: end 0, start, length, task flag and zone
    // (a task is also not busy), each set and validated, then the
    // description once more.
    void DoAllDataIn(CEnvelope* form) const;
};

// When the form has the field: sets it and forces its validation.
void SetAndValidateLong(CEnvelope* form, int16_t fieldID, int32_t value);

// A new calendar item in the window that shows it (a message window for
// events and tasks, a form document for voice greetings): the create request
// goes at once; GetCreateError tells how it went.
template <class Window>
class CCalendarEntry : public Window, public CAutoCreateHelper {
public:
    CCalendarEntry(CQVConnObject* conn, const tCalFormData& data, int objectType, int16_t formID, int16_t containerID,
                   int16_t containerType);

    int GetCreateError() const { return fCreateError; }
    const tCalFormData& GetCalFormData() const { return fData; }

    void HandleReply(int code, tReplyData* reply) override;
    void HandleObjData(tReplyData* reply) override;
    void AllDataIn() override;
    void FormArrived() override;

private:
    tCalFormData fData;
    int fCreateError = 0;
    bool fFilled = false;
    bool fFillWaiting = false;
};

// New events and tasks (object type 12).
class CCalendarEventMessage : public CCalendarEntry<CMessage> {
public:
    CCalendarEventMessage(CQVConnObject* conn, const tCalFormData& data, int16_t formID, int16_t containerID,
                          int16_t containerType);
};

// New voice greetings (object type 17, form 71).
class CCalendarEventFormDoc : public CCalendarEntry<CFormDoc> {
public:
    CCalendarEventFormDoc(CQVConnObject* conn, const tCalFormData& data, int16_t containerID, int16_t containerType);
};

// A new event (376), task (358) or voice greeting (375) with the start
// (stored zone) and length in the container; the item's display zone is the
// connection's. Answers the new object, or none for another command or when
// it cannot be made.
CQVObject* CreateCalendarEvent(CQVConnObject* conn, uint32_t start, uint32_t length, long command,
                                           int16_t containerID, int16_t containerType);

// The new event (376), task (358) or voice greeting (375) of the
// application's commands in the container (1 is the user's own calendar, or
// for a greeting the voice greetings folder): an event or task starts today
// at the day start of preference 1152 and an event lasts preference 1155; a
// task or greeting lasts 0, and a greeting has no start. Answers the new
// object, or none for another command or when it cannot be made.
CQVObject* NewCalendarEvent(CQVConnObject* conn, long command, int16_t containerID);
