/*
 * Keeps the start, duration, end and period fields of a calendar item in step, and decides what a
 * change to one occurrence of a repeating meeting does to its series. An edit reaches Validate,
 * which picks a handler by field; the handler reads the related fields, works out the dependent
 * ones and writes them back through the envelope's validation, so handlers don't set each other
 * off. For a single occurrence, DoCommandEar has to note the split time before AllFieldDataIn
 * fills the window. While fSplitTime stays nonzero, deleting or closing after a change asks how
 * much of the series is meant.
 */
#include "objects/caleventform.h"

#include "client/calendarexception.h"
#include "client/clientobject.h"
#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/meetinginfo.h"
#include "client/mlitem.h"
#include "client/hostorder.h"
#include "foundation/calendar.h"
#include "foundation/dialogs.h"
#include "foundation/sysservices.h"
#include "objects/formdoc.h"

namespace {

constexpr uint32_t kDay = 86400;
constexpr uint32_t kHour = 3600;
constexpr int kErrOutOfRange = 6005;
constexpr int16_t kBoxRepeatingEvent = 1120;
constexpr int16_t kBoxDueBeforeStart = 1124;
constexpr int16_t kBoxEndBeforeStart = 1125;
constexpr long kCmdDelete = 144;
constexpr long kCmdCloseWindow = 4;
constexpr int16_t kBoxReportAction = 4102;
constexpr int kReqAcceptance = 25;
// Compared with <=, so 6128 itself still counts as a server without exceptions.
constexpr int kLastServerWithoutExceptions = 6128;
// Compared with <, so 6118 itself already takes the report action, although occurrences can be
// split only above 6128.
constexpr int kFirstServerWithExceptionDay = 6118;
constexpr uint32_t kCloseWithSplit = 3;
constexpr uint32_t kCloseKeepSeries = 2;
// These are the results of the repeating event box, so they have to follow its choices. Any other
// result counts as a cancel: nothing is deleted and the window stays open.
enum { kChoiceCurrent = 1, kChoiceFuture = 2, kChoiceAll = 3 };
constexpr int16_t kVoiceIconBase = 23026;

}  // namespace

bool IsCalEventFormID(int16_t formId) {
    return formId == kFormCalendarEither || formId == kFormCalendarEvent || formId == kFormCalendarTask ||
           formId == kFormVoiceGreeting;
}

// The document may be null. The form then listens to nothing, and uses of fDocument need a test
// first.
CCalEventForm::CCalEventForm(CFormDoc* doc) : fDocument(doc) {
    if (doc) doc->AddListener(this, doc);
}

// Leaves the listener list, so that the document can't call a form that is gone.
CCalEventForm::~CCalEventForm() { RemoveMeFromList(); }

// The form may outlive its document, so the pointer is dropped here. This is why the methods below
// test fDocument again and don't rely on the constructor's value.
void CCalEventForm::QVObjectCloseEar() {
    CQVPObjListener::QVObjectCloseEar();
    fDocument = nullptr;
}

// Gives 0 without a document or connection. The version tests in this form all take 0 as too old,
// so the choice between occurrence and series is then not offered.
int CCalEventForm::ServerVersion() const {
    CQVConnObject* conn = fDocument ? fDocument->GetCQVConnObj() : nullptr;
    return conn ? conn->GetServerVersion() : 0;
}

// A field that the form lacks reads as 0, the same as an unset one. Boxes hold signed 32-bit
// values while times are unsigned; the cast keeps the bits, so times past 0x7FFFFFFF come through.
uint32_t CCalEventForm::Long(int16_t field) {
    CBox* box = GetBoxPtr(field);
    int32_t v = 0;
    if (box) GetLong(box, &v);
    return static_cast<uint32_t>(v);
}

void CCalEventForm::Zones(TQTimeZone* formZone, TQTimeZone* localZone) {
    long zone = 0, local = 0;
    GetTimeZonePrefs(&zone, &local);
    *formZone = static_cast<TQTimeZone>(zone);
    *localZone = static_cast<TQTimeZone>(local);
}

int16_t CCalEventForm::EffectiveFormID() {
    const int16_t id = GetLoadedFormID();
    if (id != kFormCalendarEither) return id;
    return Long(kCalFieldIsTask) != 0 ? kFormCalendarTask : kFormCalendarEvent;
}

// The form is dirty only while the box is validated and goes back to clean if it was clean, so
// filling in a derived field is not by itself a change. The qualified call passes over this
// class's Validate; a virtual one would enter the field handlers again, with start and end
// recomputing each other.
void CCalEventForm::SetLongAndValidate(CBox* box, int32_t value) {
    if (!box) return;
    const int wasDirty = IsDirty();
    SetLong(box, value);
    SetDirtyFlag(1);
    CEnvelope::Validate(box);
    if (!wasDirty) SetDirtyFlag(0);
}

// As SetLongAndValidate, for a value that is already in the box. Null is accepted, so callers can
// pass the result of GetBoxPtr untested.
void CCalEventForm::JustValidate(CBox* box) {
    if (!box) return;
    const int wasDirty = IsDirty();
    SetDirtyFlag(1);
    CEnvelope::Validate(box);
    if (!wasDirty) SetDirtyFlag(0);
}

uint32_t CCalEventForm::GetCurrentServerTime() const {
    unsigned long now = 0;
    TQGetDateTime(&now);
    return static_cast<uint32_t>(now);
}

// A period stands for a local time of day with a length, so the start is taken to the local zone
// and its midnight subtracted: a local start of 09:00 gives 32400. The period only mirrors the
// other fields here, so it is set without validation.
void CCalEventForm::AssessImpactOnPeriodField(uint32_t start, uint32_t duration) {
    CBox* period = GetBoxPtr(kCalFieldPeriod);
    if (!period) return;
    TQTimeZone zone, local;
    Zones(&zone, &local);
    const uint32_t localStart = TQConvertTime(start, zone, local);
    SetLong(period, 0);
    SetLong(period, static_cast<int32_t>(MidnightDeltaAndDurationToEventPeriod(localStart - BeginningOfDay(localStart), duration)));
}

uint32_t CCalEventForm::SetEndTime() {
    TQTimeZone zone, local;
    Zones(&zone, &local);
    const uint32_t start = Long(kCalFieldStart);
    uint32_t duration = Long(kCalFieldDuration);
    uint32_t end = IncrementRealTime(start, duration, zone, true);
    // 0xFFFFFFFF is the last time that fits, so the duration is cut to what is left before it.
    // Leaving zone changes aside, a start of 0xFFFFFF00 with a duration of 1000 ends up with a
    // duration of 255.
    if (end == 0xFFFFFFFFu) {
        duration = CalculateRealDifference(start, 0xFFFFFFFFu, zone);
        if (CBox* d = GetBoxPtr(kCalFieldDuration)) SetLong(d, static_cast<int32_t>(duration));
    }
    const int16_t form = EffectiveFormID();
    // For a task or greeting an end of 0 means there is none. An event of no length still ends at
    // its start.
    if ((form == kFormVoiceGreeting || form == kFormCalendarTask) && duration == 0) end = 0;
    if (CBox* e = GetBoxPtr(kCalFieldEnd)) SetLong(e, static_cast<int32_t>(end));
    return duration;
}

// Runs with the new start already in its field, while duration and end are still the old ones. The
// form decides which of them gives way: an event keeps its length and moves its end, a task keeps
// its due time and changes its length.
bool CCalEventForm::ValidateStartDate(int16_t form) {
    TQTimeZone zone, local;
    Zones(&zone, &local);
    const uint32_t start = Long(kCalFieldStart);
    uint32_t duration = Long(kCalFieldDuration);
    const uint32_t end = Long(kCalFieldEnd);
    AssessImpactOnPeriodField(start, duration);
    switch (form) {
        case kFormCalendarEvent: {
            // An event from 10:00 to 11:00 moved to 14:00 keeps its 3600 seconds and gets an end
            // of 15:00.
            const uint32_t newEnd = IncrementRealTime(start, duration, zone, true);
            if (newEnd != end) SetLongAndValidate(kCalFieldEnd, static_cast<int32_t>(newEnd));
            return true;
        }
        case kFormCalendarTask:
        case kFormVoiceGreeting:
            if (start == 0) {
                if (end != 0) {
                    // With no start, a task's duration takes the whole end value, so that
                    // SetEndTime, counting from 0, arrives at the same end again. A greeting loses
                    // both its duration and its end.
                    if (form == kFormCalendarTask) {
                        SetLongAndValidate(kCalFieldDuration, static_cast<int32_t>(end));
                    } else {
                        SetLongAndValidate(kCalFieldDuration, 0);
                        SetLongAndValidate(kCalFieldEnd, 0);
                    }
                }
                return true;
            }
            if (form == kFormCalendarTask) {
                // The old start isn't stored, but the old duration still leads back to it from the
                // end: due at 17:00 with a duration of 3600 gives 16:00. The result stays true,
                // since the field has been corrected.
                if (end != 0 && end <= start) {
                    ReportError(kErrOutOfRange, nullptr);
                    SetLongAndValidate(kCalFieldStart, static_cast<int32_t>(IncrementRealTime(end, duration, zone, false)));
                } else {
                    // A task with no due time gets a duration of 0, which SetEndTime reads as no
                    // end.
                    duration = end != 0 ? CalculateRealDifference(start, end, zone) : 0;
                    SetLongAndValidate(kCalFieldDuration, static_cast<int32_t>(duration));
                }
            } else if (end != 0) {
                SetLongAndValidate(kCalFieldEnd, static_cast<int32_t>(IncrementRealTime(start, duration, zone, true)));
            }
            return true;
        default:
            return false;
    }
}

// Runs with the new duration in its field; the start is the fixed point from which the end is
// counted, except where the start itself is missing or has to move to midnight.
bool CCalEventForm::ValidateDuration(int16_t form) {
    TQTimeZone zone, local;
    Zones(&zone, &local);
    uint32_t start = Long(kCalFieldStart);
    const uint32_t duration = Long(kCalFieldDuration);
    const uint32_t end = Long(kCalFieldEnd);
    AssessImpactOnPeriodField(start, duration);
    switch (form) {
        case kFormVoiceGreeting:
            // A greeting of no length has no end; its start is left as it is.
            if (duration == 0) {
                SetLongAndValidate(kCalFieldEnd, 0);
                return true;
            }
            // A length needs a start to count from, so an unset one becomes the current time.
            if (start == 0) {
                start = GetCurrentServerTime();
                SetLongAndValidate(kCalFieldStart, static_cast<int32_t>(start));
            }
            SetLongAndValidate(kCalFieldEnd, static_cast<int32_t>(IncrementRealTime(start, duration, zone, true)));
            return true;
        case kFormCalendarEvent: {
            // Midnight is a matter of the local day, while the field holds the form's zone, hence
            // the conversion there and back. An event at 15:00 local given 86400 seconds moves to
            // 00:00 of that day. A start of 0 is unset and is not moved.
            if (duration >= kDay && start != 0) {
                // Events of a day or more start at midnight.
                const uint32_t midnight = TQConvertTime(BeginningOfDay(TQConvertTime(start, zone, local)), local, zone);
                if (midnight != start) {
                    start = midnight;
                    SetLongAndValidate(kCalFieldStart, static_cast<int32_t>(start));
                }
            }
            const uint32_t newEnd = IncrementRealTime(start, duration, zone, true);
            if (newEnd != end) SetLongAndValidate(kCalFieldEnd, static_cast<int32_t>(newEnd));
            return true;
        }
        // The due time of a task doesn't follow its duration; only the period field was updated
        // above.
        case kFormCalendarTask:
            return true;
        default:
            return false;
    }
}

// Runs with the new end in its field and the old start and duration beside it, which is what makes
// it possible to restore the old end on a refusal.
bool CCalEventForm::ValidateEndTime(int16_t form) {
    TQTimeZone zone, local;
    Zones(&zone, &local);
    uint32_t start = Long(kCalFieldStart);
    const uint32_t duration = Long(kCalFieldDuration);
    const uint32_t end = Long(kCalFieldEnd);
    // Times are unsigned, so an end before the start would wrap to a huge length; 0 is used for
    // it.
    AssessImpactOnPeriodField(start, end >= start ? end - start : 0);
    switch (form) {
        case kFormCalendarEvent:
            // An end before the start slides the event back at its old length: 10:00 to 11:00
            // given an end of 09:00 becomes 08:00 to 09:00. Any other end keeps the start and
            // changes the length.
            if (end < start)
                SetLongAndValidate(kCalFieldStart, static_cast<int32_t>(IncrementRealTime(end, duration, zone, false)));
            else
                SetLongAndValidate(kCalFieldDuration, static_cast<int32_t>(CalculateRealDifference(start, end, zone)));
            return true;
        case kFormCalendarTask:
        case kFormVoiceGreeting: {
            if (end == 0) {
                SetLongAndValidate(kCalFieldDuration, 0);
                return true;
            }
            // A task has to be due after its start. For a greeting only an end equal to the start
            // is refused.
            const bool refused = form == kFormCalendarTask ? start >= end : end == start;
            if (refused) {
                TQMessageBoxWithParameters(form == kFormCalendarTask ? kBoxDueBeforeStart : kBoxEndBeforeStart);
                // The old end is rebuilt from the start and duration, which the edit hasn't
                // touched; a duration of 0 means there was no end. The false result makes Validate
                // return 0.
                const uint32_t back = duration != 0 ? IncrementRealTime(start, duration, zone, true) : 0;
                if (CBox* e = GetBoxPtr(kCalFieldEnd)) SetLong(e, static_cast<int32_t>(back));
                return false;
            }
            if (form == kFormVoiceGreeting && end < start) {
                start = IncrementRealTime(end, duration, zone, true);
                SetLongAndValidate(kCalFieldStart, static_cast<int32_t>(start));
            } else if (form != kFormCalendarTask && start == 0) {
                // The hour the item starts: this hour, or the hour before the end.
                const uint32_t now = TQConvertTime(GetCurrentServerTime(), local, zone);
                start = now - now % kHour;
                // A current time of 14:20 gives 14:00. If that isn't before the end, the end
                // decides: 09:30 gives 09:00, and 09:00 exactly gives 08:00, so that the length
                // doesn't come out as 0.
                if (start >= end) start = end - end % kHour - (end % kHour == 0 ? kHour : 0);
                SetLongAndValidate(kCalFieldStart, static_cast<int32_t>(start));
            }
            if (end >= start)
                SetLongAndValidate(kCalFieldDuration, static_cast<int32_t>(CalculateRealDifference(start, end, zone)));
            return true;
        }
        default:
            return false;
    }
}

// Handles one edited box. A clean form has no edit to carry over to other fields, so it gets only
// the envelope's validation.
int CCalEventForm::Validate(CBox* box) {
    if (!box || !fDocument || !IsDirty()) return CEnvelope::Validate(box);
    int16_t field = -1, line = -1;
    GetFldIdAndSubFld(box, &field, &line);
    // A box without a field number of its own is known by its box ID.
    if (field < 0) field = box->GetID();
    const int16_t form = EffectiveFormID();
    bool ok = true;
    switch (field) {
        case kCalFieldPeriod: {
            const uint32_t period = Long(kCalFieldPeriod);
            // A period of 0 stands for no choice and leaves the times alone.
            if (period != 0) {
                TQTimeZone zone, local;
                Zones(&zone, &local);
                uint32_t timeOfDay = 0, duration = 0;
                EventPeriodToMidnightDeltaAndDuration(period, &timeOfDay, &duration);
                // The chosen period replaces the time of day and keeps the local day: a start on
                // Tuesday at 15:00 with a period of one hour from 09:00 becomes Tuesday 09:00 and
                // 3600 seconds.
                const uint32_t day = BeginningOfDay(TQConvertTime(Long(kCalFieldStart), zone, local));
                SetLong(GetBoxPtr(kCalFieldStart), static_cast<int32_t>(TQConvertTime(day + timeOfDay, local, zone)));
                SetLong(GetBoxPtr(kCalFieldDuration), static_cast<int32_t>(duration));
                ok = ValidateStartDate(form);
                // ValidateStartDate has just recomputed the period field from the start and
                // duration, so the user's choice is put back after it.
                SetLong(box, static_cast<int32_t>(period));
            }
            break;
        }
        case kCalFieldEnd:
            ok = ValidateEndTime(form);
            break;
        case kCalFieldStart:
            ok = ValidateStartDate(form);
            break;
        case kCalFieldDuration:
            ok = ValidateDuration(form);
            break;
        case kCalFieldAccept:
        case kCalFieldAcceptReply:
        case kCalFieldDecline:
        case kCalFieldDeclineReply:
            // An answer to an invitation changes no time, so it ends here without the envelope's
            // validation.
            SendAcceptanceToServer(field);
            return 1;
        case kCalFieldRepeatEnd: {
            const uint32_t start = Long(kCalFieldStart);
            const uint32_t until = Long(kCalFieldRepeatEnd);
            // The repeat may end up to 86399 seconds before the start, which lets in a midnight of
            // the start's own day: a start of 200000 accepts 113601 but not 113600. The signed
            // 64-bit arithmetic keeps a start below 86399 from wrapping to a huge limit.
            if (until != 0 && static_cast<int64_t>(until) < static_cast<int64_t>(start) - (kDay - 1)) {
                ReportError(kErrOutOfRange, nullptr);
                SetLong(box, static_cast<int32_t>(start));
            }
            break;
        }
        default:
            break;
    }
    // The envelope validates even when the handler has refused the value; either of them can make
    // the result 0.
    const int envelope = CEnvelope::Validate(box);
    return ok && envelope ? 1 : 0;
}

void CCalEventForm::SendAcceptanceToServer(int16_t field) {
    if (!fDocument) return;
    if (field == kCalFieldAccept || field == kCalFieldDecline) {
        // The record holds three 16-bit values: the object's ID, 0xFFFF, and 7 to accept or 8 to
        // decline.
        tReqData record{};
        HostPut16(record.bytes, static_cast<uint16_t>(fDocument->GetObjID()));
        HostPut16(record.bytes + 2, 0xFFFF);
        HostPut16(record.bytes + 4, field == kCalFieldAccept ? 7 : 8);
        fDocument->SendRequest(kReqAcceptance, &record, 0, 0);
        return;
    }
    // Accepting or declining with a reply opens the reply; the message
    // windows do that with the reply commands.
    CForm::DoCommand(field == kCalFieldAcceptReply ? 9 : 10);
}

bool CCalEventForm::SetLongFromServer(int16_t field, int16_t line, int32_t value) {
    const bool set = CEnvelope::SetLongFromServer(field, line, value);
    // Only a value that comes once the window is filled changes the item: an
    // item without text of its own never has its data-expected bit set, yet
    // its start and length filling the window are no change of the user's.
    if (set && fDocument && !(fDocument->GetOpenState() & CFormDoc::kOpenDataExpected) && fDocument->AllDataIn() &&
        (field == kCalFieldStart || field == kCalFieldDuration)) {
        // The end is derived from the start and duration, so a new value for either makes the
        // shown end stale.
        SetEndTime();
        SetDirtyFlag(1);
    }
    return set;
}

void CCalEventForm::AllFieldDataIn() {
    if (fExceptionPending) {
        // The window edits one occurrence: it starts at that occurrence.
        fSavedStart = Long(kCalFieldStart);
        fSavedRepeatEnd = Long(kCalFieldRepeatEnd);
        // The series' own start and repeat end had to be saved before this line overwrites the
        // start. The split field keeps where the occurrence began, so CanClose can tell how far it
        // was moved. Clearing the flag keeps a second filling from saving the occurrence's start
        // as the series' start.
        if (CBox* b = GetBoxPtr(kCalFieldStart)) SetLong(b, static_cast<int32_t>(fSplitTime));
        if (CBox* b = GetBoxPtr(kCalFieldSplit)) SetLong(b, static_cast<int32_t>(fSplitTime));
        fExceptionPending = false;
    }
    const bool editable = fDocument && fDocument->IsEditable();
    bool invitation = !editable && Long(kCalFieldInvitation) == 1;
    if (invitation && fDocument) {
        // Not while the meeting's own calendar is open on the connection as
        // something other than a calendar folder item.
        CQVConnObject* conn = fDocument->GetCQVConnObj();
        CQVServObject* other = conn ? conn->ObjIDToCQVServObject(fDocument->GetOwnItem().fContainerID) : nullptr;
        if (CQVObject::IsClientObject(other) && other != fDocument &&
            static_cast<CQVObject*>(other)->GetOwnItem().fEntry.subType != 21)
            invitation = false;
    }
    // Relies on the four answer fields having consecutive numbers, 1013 to 1016.
    for (int16_t f = kCalFieldAccept; f <= kCalFieldDeclineReply; ++f)
        if (GetBoxPtr(f)) ShowHideField(f, invitation ? 1 : 0);
    for (int16_t f : {int16_t{1020}, int16_t{1019}, int16_t{1006}})
        if (GetBoxPtr(f)) ShowHideField(f, editable ? 1 : 0);
    // Has to come after the occurrence's start is in place, or the end and period would belong to
    // the first meeting of the series.
    const uint32_t duration = SetEndTime();
    AssessImpactOnPeriodField(Long(kCalFieldStart), duration);
    // A zone of 0 counts as unset and is filled with the form's zone.
    if (CBox* zoneBox = GetBoxPtr(kCalFieldZone); zoneBox && Long(kCalFieldZone) == 0) {
        TQTimeZone zone, local;
        Zones(&zone, &local);
        SetLong(zoneBox, static_cast<int32_t>(zone));
    }
    CEnvelope::AllFieldDataIn();
}

// The parameter carries a pointer to the exception record. Only its split time is kept; the fields
// change later, in AllFieldDataIn, once they hold the series' values to be saved.
int CCalEventForm::DoCommandEar(int command, intptr_t parameter) {
    if (command != kCmdCalendarException || parameter == 0) return 0;
    fSplitTime = reinterpret_cast<const CCalendarExceptionOSR*>(parameter)->GetSplitTime();
    fExceptionPending = true;
    return 1;
}

bool CCalEventForm::DeleteOccurrence() {
    // False sends the command on to the envelope's ordinary delete.
    if (!fSplitTime || ServerVersion() <= kLastServerWithoutExceptions) return false;
    int choice = TQMessageBoxWithParameters(kBoxRepeatingEvent);
    TQTimeZone zone, local;
    Zones(&zone, &local);
    uint32_t next = kNoOccurrence;
    if (choice == kChoiceCurrent && fDocument) {
        tMeetingInfo m;
        GetMeetingInfo(fDocument->GetOwnItem(), &m, ServerVersion());
        // The series as the server has it, from its first occurrence.
        if (fSavedStart) m.start = fSavedStart;
        m.repeatUntil = fSavedRepeatEnd ? fSavedRepeatEnd : m.repeatUntil;
        const tMeetingInfo own = MungeMeeting(m, zone, 21);
        // Occurrences are searched in the meeting's zone, or the form's if the meeting names none.
        // The split time is converted on the way in and the result on the way back.
        const TQTimeZone meetingZone = m.timeZone ? static_cast<TQTimeZone>(m.timeZone) : zone;
        const uint32_t after = FirstMeetingAfter(own, TQConvertTime(fSplitTime, zone, meetingZone));
        next = after == kNoOccurrence ? kNoOccurrence : TQConvertTime(after, meetingZone, zone);
        // Nothing follows the last occurrence, so there is no later start to move to; ending the
        // series before it removes it just as well.
        if (next == kNoOccurrence) choice = kChoiceFuture;
    }
    switch (choice) {
        case kChoiceCurrent:
            // The start moves to the next occurrence while the split field still names the deleted
            // one. fSplitTime must be 0 before the close command, or CanClose would ask the same
            // question again.
            SetLongAndValidate(kCalFieldStart, static_cast<int32_t>(next));
            JustValidate(GetBoxPtr(kCalFieldSplit));
            fSplitTime = 0;
            if (fDocument) fDocument->SetCloseOptions(kCloseWithSplit);
            CEnvelope::DoCommand(kCmdCloseWindow);
            return true;
        case kChoiceFuture:
            // The repeat now ends a day before the occurrence: one on Monday at 09:00 leaves a
            // repeat end of Sunday 09:00.
            SetLongAndValidate(kCalFieldRepeatEnd,
                               static_cast<int32_t>(IncrementApparentTime(fSplitTime, kDay, zone, local, false)));
            fSplitTime = 0;
            CEnvelope::DoCommand(kCmdCloseWindow);
            return true;
        case kChoiceAll:
            fSplitTime = 0;
            return false;
        default:
            // A cancel counts as handled; false would let DoCommand go on to delete the item.
            return true;
    }
}

long CCalEventForm::DoCommand(long command) {
    if (command == kCmdDelete && DeleteOccurrence()) return 1;
    return CEnvelope::DoCommand(command);
}

int CCalEventForm::CanClose() {
    // The question comes up only if there is something to save, the item may be edited, and the
    // window shows one occurrence. Otherwise the envelope alone decides.
    if (fDocument && fDocument->IsEditable() && ServerVersion() > kLastServerWithoutExceptions &&
        fDocument->IsChangedLocally() && fSplitTime) {
        const int choice = TQMessageBoxWithParameters(kBoxRepeatingEvent);
        uint32_t options = 0;
        switch (choice) {
            case kChoiceCurrent:
                options = kCloseKeepSeries;
                // With the repeat end untouched, the occurrence becomes an item that doesn't
                // repeat. If the user changed it, the repeat fields stay as entered.
                if (Long(kCalFieldRepeatEnd) == fSavedRepeatEnd) {
                    SetLong(GetBoxPtr(kCalFieldRepeatEnd), 0);
                    SetLong(GetBoxPtr(kCalFieldRepeat), 0);
                }
                break;
            case kChoiceFuture:
                // At the first occurrence, this one and those after it are the whole series, so it
                // is treated as such and not split.
                if (fSavedStart != fSplitTime) {
                    options = kCloseWithSplit;
                    break;
                }
                [[fallthrough]];
            case kChoiceAll: {
                // The whole series moves by what the occurrence moved.
                TQTimeZone zone, local;
                Zones(&zone, &local);
                // An occurrence moved from 09:00 to 10:30 moves the saved start of the series from
                // 09:00 to 10:30 on its own first day. The difference carries no sign, so the
                // comparison of split and start gives the direction.
                const uint32_t split = Long(kCalFieldSplit), start = Long(kCalFieldStart);
                const uint32_t moved = CalculateApparentDifference(split, start, zone, local);
                SetLong(GetBoxPtr(kCalFieldStart),
                        static_cast<int32_t>(IncrementApparentTime(fSavedStart, moved, zone, local, split < start)));
                options = 0;
                break;
            }
            default:
                // A cancel keeps the window open and leaves the document's close options as they
                // were.
                return 0;
        }
        // Values above were written with SetLong alone, so they are validated here, before the
        // envelope's own closing step.
        for (int16_t f : {kCalFieldStart, kCalFieldSplit, kCalFieldRepeat, kCalFieldRepeatEnd}) JustValidate(GetBoxPtr(f));
        fDocument->SetCloseOptions(options);
    }
    return CEnvelope::CanClose();
}

void CCalEventForm::FormActionHook(CBox* box, tFormActionInfo* info) {
    if (!box || box->GetID() != kBoxReportAction) {
        CEnvelope::FormActionHook(box, info);
        return;
    }
    if (!fDocument || ServerVersion() < kFirstServerWithExceptionDay) return;
    CEnvelope::FormActionHook(box, info);
    // The envelope's action has run by now and the form may no longer have a window, hence the
    // test.
    if (GetWind() && fSplitTime) {
        TQTimeZone zone, local;
        Zones(&zone, &local);
        // The day is sent as the local midnight of the occurrence, expressed in the form's zone
        // like the other times.
        const int32_t day = static_cast<int32_t>(TQConvertTime(BeginningOfDay(TQConvertTime(fSplitTime, zone, local)), local, zone));
        fDocument->SendFieldDataToServer(kCalFieldExceptionDay, 0, &day, 4, 14);
    }
}

int CVoiceForm::Validate(CBox* box) {
    if (box && fDocument && IsDirty() && box->GetID() == kVoiceFieldStatus) {
        int32_t v = 0;
        GetLong(box, &v);
        // Only 0, 1 and 3 have an icon of their own; other statuses show the icon of 0, while the
        // status field keeps its value.
        if (v != 0 && v != 1 && v != 3) v = 0;
        // A status of 3 gives icon 23029.
        SetLongAndValidate(kVoiceFieldIcon, kVoiceIconBase + v);
    }
    return CCalEventForm::Validate(box);
}
