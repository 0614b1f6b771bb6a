/*
 * Creates calendar events, tasks and voice greetings on the server and fills in their forms.
 * NewCalendarEvent works out a start and length; CreateCalendarEvent packs them with the task flag
 * and display zone, then builds the window object whose constructor sends the create request. The
 * values wait in that object until its data have ended and its form is no longer being retrieved,
 * in whichever order, and are then written once. Replies that carry object data also mark the new
 * row in the container's list.
 */
#include "objects/calendarevent.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "client/clientconn.h"
#include "client/clientobject.h"
#include "client/conn_codes.h"
#include "client/formmap.h"
#include "client/hostorder.h"
#include "client/mldatasource.h"
#include "client/prefsupdate.h"
#include "client/settingsfile.h"
#include "foundation/calendar.h"
#include "foundation/sysservices.h"
#include "foundation/timezones.h"
#include "objects/caleventform.h"
#include "objects/envelope.h"

namespace {

constexpr long kCmdNewTask = 358;
constexpr long kCmdNewEvent = 376;
constexpr long kCmdNewGreeting = 375;
constexpr int kCalendarItemType = 12;
constexpr int kGreetingItemType = 17;
constexpr int16_t kOwnCalendar = 1;
constexpr int16_t kCalendarContainer = 21;
constexpr int16_t kGreetingsContainer = 20;
constexpr int16_t kPrefDayStart = 1152;
constexpr int16_t kPrefEventLength = 1155;
constexpr int32_t kDefaultDayStart = 32400;
constexpr int32_t kDefaultLength = 3600;
constexpr int16_t kFieldBusy = 1010;
constexpr int32_t kNotBusy = 10;
constexpr int16_t kFieldDescription = 1005;
// Forms numbered below 128 are the program's own.
constexpr int16_t kFirstServerForm = 128;

int32_t LongPref(CQVConnObject* conn, int16_t id, int32_t fallback) {
    auto* client = dynamic_cast<CQVClientConnObj*>(conn);
    int32_t value = 0;
    return client && GetLongPrefFromServer(client, id, 0, &value) == 0 ? value : fallback;
}

}  // namespace

void SetAndValidateLong(CEnvelope* form, int16_t fieldID, int32_t value) {
    CBox* box = form ? form->GetBoxPtr(fieldID) : nullptr;
    if (!box) return;
    form->SetLong(box, value);
    form->ForceValidate(box);
}

void tCalFormData::DoAllDataIn(CEnvelope* form) const {
    if (!form) return;
    form->ChuckEdit();
    SetAndValidateLong(form, kCalFieldEnd, 0);
    SetAndValidateLong(form, kCalFieldStart, static_cast<int32_t>(start));
    SetAndValidateLong(form, kCalFieldDuration, static_cast<int32_t>(duration));
    SetAndValidateLong(form, kCalFieldIsTask, isTask ? 1 : 0);
    SetAndValidateLong(form, kCalFieldZone, timeZone);
    if (isTask) SetAndValidateLong(form, kFieldBusy, kNotBusy);
    if (CBox* description = form->GetBoxPtr(kFieldDescription)) form->ForceValidate(description);
    if (CBox* focus = form->GetFocus()) form->SelectField(focus);
}

namespace {

// The name and first value of a form, when the settings document knows it.
tFormInfo CreateFormInfo(CQVConnObject* conn, int16_t formID) {
    tFormInfo info{};
    int found = -1;
    auto* client = dynamic_cast<CQVClientConnObj*>(conn);
    if (CSettingsFile* doc = client ? client->GetSettingsDoc() : nullptr) {
        // The lookup needs the settings document as the current resource file. The previous one is
        // put back afterwards so that later resource calls are not answered from the wrong file.
        CResFile* previous = GetCurrentResFile();
        doc->MakeCurrent();
        // Form 71 is below 128 and is looked up as the program's own, form 161 as the server's.
        found = CForm::GetFormInfoRec(formID < kFirstServerForm ? kFormKindProgram : kFormKindServer, formID, &info);
        TQSetCurrentResFile(previous);
    }
    return found == 0 ? info : tFormInfo{};
}

}  // namespace

// The create request goes out during construction, so its error is kept for GetCreateError, and
// callers must check it before using the object. An unknown form has an empty title, which is sent
// as a null name.
template <class Window>
CCalendarEntry<Window>::CCalendarEntry(CQVConnObject* conn, const tCalFormData& data, int objectType, int16_t formID,
                                       int16_t containerID, int16_t containerType)
    : Window(conn), fData(data) {
    const tFormInfo info = CreateFormInfo(conn, formID);
    // The link translates the name into the server's charset.
    fCreateError = this->SendObjCreate(objectType, 0, formID, info.title[0] ? info.title : nullptr, info.formValue,
                                       nullptr, nullptr, containerID, containerType);
}

template <class Window>
void CCalendarEntry<Window>::HandleReply(int code, tReplyData* reply) {
    AutoCreateHandleReply(code, reply, this->GetCQVConnObj(), this, this);
    if (code != kReplyObjData || !reply) return;
    // The new row shows as a task or not at once, before the item is saved.
    CQVConnObject* conn = this->GetCQVConnObj();
    CQVServObject* container = conn ? conn->ObjIDToCQVServObject(HostGet16(reply->bytes)) : nullptr;
    // The cast below is valid only for a client object, so other containers are left alone.
    if (!CQVObject::IsClientObject(container)) return;
    auto* folder = static_cast<CQVObject*>(container);
    CMessageListData* rows = folder->GetListData();
    const int16_t row = HostGet16(reply->bytes + kObjDataIndex);
    // The row number comes from the server's record, so it is checked against the rows held here
    // before it is used as an index.
    if (!rows || row < 0 || row >= rows->GetRows()) return;
    tMLItem* item = rows->GetMLItemPtr(row);
    if (!item) return;
    item->SetMLLong(kCalFieldIsTask, fData.isTask);
    folder->BroadcastItemHasChanged(row, 1, nullptr);
}

template <class Window>
void CCalendarEntry<Window>::HandleObjData(tReplyData* reply) {
    Window::HandleObjData(reply);
    // Only the first end-of-data record fills the form: a later one would write the original
    // values over what the user has since entered.
    if (HostGet16(reply->bytes + 2) != kODEndOfData || fFilled) return;
    fFilled = true;
    // The data can end while the form is still on its way. fFillWaiting then leaves the filling to
    // FormArrived; if the form came first, FormArrived found the flag unset and the form is filled
    // here.
    if (this->IsRetrievingForm())
        fFillWaiting = true;
    else
        AllDataIn();
}

template <class Window>
void CCalendarEntry<Window>::FormArrived() {
    if (!fFillWaiting) return;
    fFillWaiting = false;
    AllDataIn();
}

template <class Window>
void CCalendarEntry<Window>::AllDataIn() {
    fData.DoAllDataIn(this->GetForm());
}

// The member templates are defined in this source file, so both windows are instantiated here for
// other sources to link against.
template class CCalendarEntry<CMessage>;
template class CCalendarEntry<CFormDoc>;

CCalendarEventMessage::CCalendarEventMessage(CQVConnObject* conn, const tCalFormData& data, int16_t formID,
                                             int16_t containerID, int16_t containerType)
    : CCalendarEntry<CMessage>(conn, data, kCalendarItemType, formID, containerID, containerType) {}

CCalendarEventFormDoc::CCalendarEventFormDoc(CQVConnObject* conn, const tCalFormData& data, int16_t containerID,
                                             int16_t containerType)
    : CCalendarEntry<CFormDoc>(conn, data, kGreetingItemType, kFormVoiceGreeting, containerID, containerType) {}

CQVObject* CreateCalendarEvent(CQVConnObject* conn, uint32_t start, uint32_t length, long command, int16_t containerID,
                               int16_t containerType) {
    if (!conn || (command != kCmdNewEvent && command != kCmdNewTask && command != kCmdNewGreeting)) return nullptr;
    auto* client = dynamic_cast<CQVClientConnObj*>(conn);
    tCalFormData data;
    data.start = start;
    data.duration = length;
    data.isTask = command == kCmdNewTask ? 1 : 0;
    if (client) {
        TQTimeZone stored = kTQNoTimeZone, display = kTQNoTimeZone;
        client->GetTimeZonePrefs(&stored, &display);
        // Only the display zone goes into the form; the start is already in the stored zone and is
        // not converted here.
        data.timeZone = static_cast<int32_t>(display);
    }
    if (command == kCmdNewGreeting) {
        auto* greeting = new (std::nothrow) CCalendarEventFormDoc(conn, data, containerID, containerType);
        // When the create request fails, the object is disposed of here and the caller gets null,
        // as after a failed allocation.
        if (greeting && greeting->GetCreateError()) {
            greeting->SafeDisposeMe();
            return nullptr;
        }
        return greeting;
    }
    const int16_t form = data.isTask ? kFormCalendarTask : kFormCalendarEvent;
    auto* item = new (std::nothrow) CCalendarEventMessage(conn, data, form, containerID, containerType);
    if (item && item->GetCreateError()) {
        item->SafeDisposeMe();
        return nullptr;
    }
    return item;
}

CQVObject* NewCalendarEvent(CQVConnObject* conn, long command, int16_t containerID) {
    if (!conn || (command != kCmdNewEvent && command != kCmdNewTask && command != kCmdNewGreeting)) return nullptr;
    if (command == kCmdNewGreeting)
        return CreateCalendarEvent(conn, 0, 0, command, containerID,
                                   containerID == kOwnCalendar ? kGreetingsContainer : -1);
    // Today is the server's today in the zone the user sees; the item starts
    // at the day start there, stored in the server's zone.
    auto* client = dynamic_cast<CQVClientConnObj*>(conn);
    // Without a client connection both zones stay kTQNoTimeZone and today comes from this
    // machine's clock.
    TQTimeZone stored = kTQNoTimeZone, display = kTQNoTimeZone;
    unsigned long local = 0;
    TQGetDateTime(&local);
    uint32_t now = static_cast<uint32_t>(local);
    if (client) {
        client->GetTimeZonePrefs(&stored, &display);
        now = TQConvertTime(client->GetCurrentServerTime(), stored, display);
    }
    // The day is cut in the display zone, then converted back. With a display zone two hours ahead
    // of the stored one, 23:30 stored is 01:30 the next day; midnight of that day plus 32400
    // seconds is 09:00, which is stored as 07:00. Cutting the day in the stored zone would pick
    // the day before.
    const uint32_t start = TQConvertTime(
        static_cast<uint32_t>(BeginningOfDay(static_cast<DWORD>(now)) +
                              static_cast<uint32_t>(LongPref(conn, kPrefDayStart, kDefaultDayStart))),
        display, stored);
    const uint32_t length =
        command == kCmdNewTask ? 0 : static_cast<uint32_t>(LongPref(conn, kPrefEventLength, kDefaultLength));
    return CreateCalendarEvent(conn, start, length, command, containerID,
                               containerID == kOwnCalendar ? kCalendarContainer : -1);
}
