// The form of a calendar event, task or voice greeting window. It keeps the
// start (1001), duration (1002), end (8032) and period (1045) of the item
// consistent as the user edits any of them, answers an invitation, and, when
// the window shows one occurrence of a repeating meeting (command 398 from the
// open), edits or deletes that occurrence alone, those after it, or the whole
// series.
#pragma once

#include <cstdint>

#include "client/listenerlist.h"
#include "foundation/timezones.h"
#include "objects/envelope.h"

class CFormDoc;

// Form ids of the item forms.
enum : int16_t {
    kFormCalendarEither = 66,  // field 1011 says which of the two it behaves as
    kFormCalendarEvent = 161,
    kFormCalendarTask = 163,
    kFormVoiceGreeting = 71,
};

// Fields of the item forms.
enum : int16_t {
    kCalFieldStart = 1001,
    kCalFieldDuration = 1002,
    kCalFieldRepeatEnd = 1004,
    kCalFieldRepeat = 1007,
    kCalFieldIsTask = 1011,
    kCalFieldAccept = 1013,
    kCalFieldAcceptReply = 1014,
    kCalFieldDecline = 1015,
    kCalFieldDeclineReply = 1016,
    kCalFieldInvitation = 1017,
    kCalFieldExceptionDay = 1021,
    kCalFieldPeriod = 1045,
    kCalFieldSplit = 1047,
    kCalFieldZone = 8030,
    kCalFieldEnd = 8032,
    kVoiceFieldStatus = 8202,
    kVoiceFieldIcon = 8018,
};

// Whether a form id takes the calendar event form.
bool IsCalEventFormID(int16_t formId);

class CCalEventForm : public CEnvelope, public CQVPObjListener {
public:
    explicit CCalEventForm(CFormDoc* doc);
    ~CCalEventForm() override;

    long DoCommand(long command) override;
    int CanClose() override;
    int Validate(CBox* box) override;
    void FormActionHook(CBox* box, tFormActionInfo* info) override;
    bool SetLongFromServer(int16_t field, int16_t line, int32_t value) override;
    void AllFieldDataIn() override;
    int DoCommandEar(int command, intptr_t parameter) override;
    void QVObjectCloseEar() override;

    // The start of the occurrence this window edits alone; 0 for the item.
    uint32_t GetSplitTime() const { return fSplitTime; }
    // The form the template behaves as: 66 counts as 163 with field 1011
    // set and as 161 without.
    int16_t EffectiveFormID();

protected:
    bool ValidateStartDate(int16_t form);
    bool ValidateDuration(int16_t form);
    bool ValidateEndTime(int16_t form);
    // Sets the end from start and duration (not validated); the duration,
    // cut where the end would pass the last time there is.
    uint32_t SetEndTime();
    void AssessImpactOnPeriodField(uint32_t start, uint32_t duration);
    uint32_t GetCurrentServerTime() const;
    void SendAcceptanceToServer(int16_t field);
    void SetLongAndValidate(CBox* box, int32_t value);
    void SetLongAndValidate(int16_t field, int32_t value) { SetLongAndValidate(GetBoxPtr(field), value); }
    void JustValidate(CBox* box);
    uint32_t Long(int16_t field);
    void Zones(TQTimeZone* formZone, TQTimeZone* localZone);
    // Deleting from a window of one occurrence: 1 when handled.
    bool DeleteOccurrence();
    int ServerVersion() const;

    CFormDoc* fDocument;
    uint32_t fSavedStart = 0;
    uint32_t fSavedRepeatEnd = 0;
    uint32_t fSplitTime = 0;
    bool fExceptionPending = false;
};

// The voice greeting's form: its icon follows the status field.
class CVoiceForm : public CCalEventForm {
public:
    using CCalEventForm::CCalEventForm;
    int Validate(CBox* box) override;
};
