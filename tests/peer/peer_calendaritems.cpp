#include "tests/peer/peer_calendaritems.h"

#include <algorithm>

#include "client/protocol_shapes.h"
#include "tests/peer/peer_calendar.h"
#include "tests/peer/peer_listrecords.h"
#include "tests/peer/peer_records.h"
#include "tests/peer/peer_world.h"

namespace peer {

namespace {

constexpr int kReplyBit = 0x80;
constexpr int kCalendarItemType = 12;
constexpr int kGreetingItemType = 17;
constexpr int16_t kOwnCalendarID = 1;
constexpr int16_t kOwnCalendarType = 21;
constexpr int16_t kOwnGreetingsType = 20;
constexpr int kGreetingForm = 71;
constexpr uint16_t kErrNotServed = 1212;
constexpr uint16_t kOwnItem = 0x08;
constexpr uint32_t kEditable = 0x20;
// The forms of a meeting and of a task.
constexpr int kMeetingForm = 161;
constexpr int kTaskForm = 163;
// Object data: its reply code, the kinds of a field stream and of a subject,
// the subject's longest text and the bit of a record's last piece.
constexpr int kObjData = 8;
constexpr uint16_t kFieldStreamData = 20;
constexpr uint16_t kSubjectData = 9;
constexpr size_t kSubjectMax = 81;
constexpr int16_t kTitleField = 9;
// A calendar item's start, length, task flag, and the busy kind of a task.
constexpr int kStartField = 1001;
constexpr int kLengthField = 1002;
constexpr int kTaskField = 1011;
constexpr int kNotBusy = 10;
constexpr uint16_t kLastPiece = 0x8000;
// Where the create request keeps the form (the sub id's place) and its value.
constexpr size_t kCreateFormAt = 28;
constexpr size_t kCreateValueAt = 30;

bool IsCalendarSubType(int sub) { return sub == 21 || sub == 22 || sub == 23 || sub == 28; }

// The folder's kind of items: a calendar's sub type, or 20 for voice
// greetings; 0 for another folder.
int ItemFolderKind(const WorldFolders& folders, const std::vector<WorldRow>& desktop, const std::string& name) {
    for (const WorldRow& row : desktop)
        if (row.name == name && (IsCalendarSubType(row.subType) || row.subType == kOwnGreetingsType))
            return row.subType;
    for (const WorldFolder& f : folders.folders)
        if (f.name == name && (IsCalendarSubType(f.typed) || f.typed == kOwnGreetingsType)) return f.typed;
    return 0;
}

int16_t S16(const uint8_t* p) { return static_cast<int16_t>(Be16(p)); }

}  // namespace

bool CalendarItemServer::Xmit(int code, const std::vector<uint8_t>& bytes) {
    return peer_->Xmit(code | kReplyBit, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void CalendarItemServer::FolderOpened(int16_t id, const std::string& name) {
    const int kind = ItemFolderKind(folders_, desktop_, name);
    if (!kind) return;
    calendars_[id] = {name, RowsOf(name), true};
    const int16_t own = kind == kOwnGreetingsType ? kOwnGreetingsType : kOwnCalendarType;
    if (!own_.count(own)) own_[own] = id;
}

int16_t CalendarItemServer::RowsOf(const std::string& name) const {
    // New rows follow the folder's generated rows and its events.
    int rows = 0;
    for (const WorldFolder& f : folders_.folders)
        if (f.name == name) rows = f.rows;
    for (const WorldEvent& e : folders_.events) rows += e.calendar == name ? 1 : 0;
    return static_cast<int16_t>(rows);
}

int16_t CalendarItemServer::OwnFolder(int16_t type, int16_t* nextObject) {
    if (auto own = own_.find(type); own != own_.end()) return own->second;
    // The server always has the user's own folders, opened in a window or
    // not: a new item made from elsewhere goes into it.
    std::string name;
    for (const WorldRow& row : desktop_)
        if (name.empty() && ItemFolderKind(folders_, desktop_, row.name) &&
            (type == kOwnGreetingsType) == (row.subType == kOwnGreetingsType))
            name = row.name;
    for (const WorldFolder& f : folders_.folders)
        if (name.empty() && ItemFolderKind(folders_, desktop_, f.name) &&
            (type == kOwnGreetingsType) == (f.typed == kOwnGreetingsType))
            name = f.name;
    if (name.empty()) return -1;
    const int16_t id = (*nextObject)++;
    // No window shows it: new rows are not sent to the client.
    calendars_[id] = {name, RowsOf(name), false};
    own_[type] = id;
    return id;
}

bool CalendarItemServer::Take(int cmd, const std::vector<uint8_t>& p, int16_t* nextObject) {
    if (p.size() < 2) return false;
    const int16_t obj = S16(&p[0]);
    // What the client sends an open item (a request whose first word only
    // happens to equal an item's id, such as a resource fetch's length, is
    // not the item's).
    if (items_.count(obj) && (cmd == 9 || cmd == 10 || cmd == 11 || cmd == 12 || cmd == 18)) {
        TakeItemRecord(cmd, p);
        return true;
    }
    const bool greeting = p.size() >= 50 && p[0] == kGreetingItemType && S16(&p[kCreateFormAt]) == kGreetingForm;
    CreateRecord rec;
    if (cmd == 13 && ReadCreateRecord(p, &rec) && (p[0] == kCalendarItemType || greeting)) {
        // A calendar item gives its container and the container's type in
        // the last two words.
        const int16_t container = rec.word46;
        const int16_t type = rec.word48;
        if (calendars_.count(container)) {
            Create(p, container);
            return true;
        }
        if (container == kOwnCalendarID && (type == kOwnCalendarType || type == kOwnGreetingsType)) {
            Create(p, OwnFolder(type, nextObject));
            return true;
        }
        return false;
    }
    if (cmd == 12 && calendars_.count(obj)) {
        // The calendar's window closed: its rows are no longer on the
        // client. The close itself is left to the rest of the server.
        calendars_[obj].open = false;
        return false;
    }
    if (!calendars_.count(obj) || p.size() < 4) return false;
    const int16_t row = S16(&p[2]);
    if (cmd == 7) {
        auto made = made_.find({obj, row});
        if (made != made_.end()) {
            OpenCreated(obj, row, made->second, (*nextObject)++);
            return true;
        }
        const WorldEvent* e = EventOfRow(obj, row);
        if (!e) return false;
        out_->Log("request 7 obj=%d sub=%d", obj, row);
        OpenEvent(*e, row, (*nextObject)++);
        return true;
    }
    if (cmd == 63 && p.size() >= 8) {
        OpenSpecial(p, (*nextObject)++);
        return true;
    }
    if (cmd == 11 && p.size() >= 6 && Be16(&p[2]) == 1) {
        out_->Log("calendar delete obj=%d row=%d", obj, S16(&p[4]));
        return true;
    }
    return false;
}

void CalendarItemServer::Create(const std::vector<uint8_t>& p, int16_t folder) {
    const int form = S16(&p[kCreateFormAt]);
    CreateRecord rec;
    ReadCreateRecord(p, &rec);
    const int16_t container = rec.word46;
    const int16_t type = rec.word48;
    auto calendar = calendars_.find(folder);
    if (calendar == calendars_.end()) {
        // The world has no calendar: there is nowhere to put it.
        out_->Log("calendar create form=%d container=%d type=%d refused", form, container, type);
        std::vector<uint8_t> r(36, 0);
        PutBe16(&r[0], kErrNotServed);
        Xmit(13, r);
        return;
    }
    // The new row follows every row the folder has, the objects made in it
    // in this or an earlier session among them.
    int16_t row = calendar->second.nextRow;
    for (const WorldFolder& f : folders_.folders)
        if (f.name == calendar->second.name)
            row = std::max(row, static_cast<int16_t>(RowsBeforeMade(folders_, f) + static_cast<int>(f.made.size())));
    calendar->second.nextRow = static_cast<int16_t>(row + 1);
    made_[{folder, row}] = form;
    out_->Log("calendar create form=%d value=%d container=%d type=%d row=%d", form, S16(&p[kCreateValueAt]),
              container, type, row);
    std::vector<uint8_t> r(10, 0);
    PutBe16(&r[2], static_cast<uint16_t>(folder));
    PutBe16(&r[6], static_cast<uint16_t>(row));
    if (!Xmit(13, r)) return;
    // The new row: the user's own item, with nothing scheduled yet.
    ListEntry e;
    e.type = static_cast<uint8_t>(form == kGreetingForm ? kGreetingItemType : kCalendarItemType);
    e.status = kOwnItem;
    Xmit(8, EncodeFatListInfo({folder, row}, e, {}));
}

std::vector<uint8_t> CalendarItemServer::OpenRecord(int16_t id, int form, bool editable) const {
    std::vector<uint8_t> r(36, 0);
    r[2] = static_cast<uint8_t>(form == kGreetingForm ? kGreetingItemType : kCalendarItemType);
    PutBe16(&r[4], static_cast<uint16_t>(id));
    // No names, the item's form, no body, no attachments, the window's
    // rectangle, whether the user may change it, the charset.
    PutBe16(&r[10], static_cast<uint16_t>(form));
    const int16_t rect[4] = {60, 300, 460, 800};
    for (int i = 0; i < 4; ++i) PutBe16(&r[18 + 2 * i], static_cast<uint16_t>(rect[i]));
    PutBe32(&r[30], editable ? kEditable : 0);
    PutBe16(&r[34], static_cast<uint16_t>(charset_));
    return r;
}

void CalendarItemServer::OpenCreated(int16_t folder, int16_t row, int form, int16_t id) {
    // An editable new item.
    if (!Xmit(7, OpenRecord(id, form, true))) return;
    items_[id] = true;
    NewItem& made = newItems_[id];
    made.folder = folder;
    made.row = row;
    made.calendar = calendars_[folder].name;
    out_->Log("calendar item obj=%d opened row=%d form=%d", id, row, form);
    SendEnd(peer_, id);
}

int16_t CalendarItemServer::TakeRow(int16_t folder, int16_t natural) {
    auto calendar = calendars_.find(folder);
    if (calendar == calendars_.end()) return natural;
    const int16_t row = std::max(natural, calendar->second.nextRow);
    calendar->second.nextRow = static_cast<int16_t>(row + 1);
    return row;
}

const WorldEvent* CalendarItemServer::EventOfRow(int16_t folder, int16_t row) const {
    auto calendar = calendars_.find(folder);
    if (calendar == calendars_.end()) return nullptr;
    const std::string& name = calendar->second.name;
    int at = row;
    for (const WorldFolder& f : folders_.folders)
        if (f.name == name) at -= f.rows;
    if (at < 0) return nullptr;
    for (const WorldEvent& e : folders_.events)
        if (e.calendar == name && at-- == 0) return &e;
    return nullptr;
}

void CalendarItemServer::OpenEvent(const WorldEvent& e, int16_t row, int16_t id) {
    const int form = e.task > 0 ? kTaskForm : kMeetingForm;
    // The user's own items may be changed.
    if (!Xmit(7, OpenRecord(id, form, e.own))) return;
    items_[id] = true;
    // The calendar fields in one stream record, then the title as the subject
    // (a form's field 9 is the To names).
    std::vector<FieldRecord> calendarFields = EventFields(e);
    calendarFields.erase(std::remove_if(calendarFields.begin(), calendarFields.end(),
                                        [](const FieldRecord& f) { return f.id == kTitleField; }),
                         calendarFields.end());
    const std::vector<uint8_t> stream = EncodeFields(calendarFields);
    std::vector<uint8_t> fields(10, 0);
    PutBe16(&fields[0], static_cast<uint16_t>(id));
    PutBe16(&fields[2], kFieldStreamData);
    PutBe16(&fields[8], static_cast<uint16_t>(stream.size() | kLastPiece));
    fields.insert(fields.end(), stream.begin(), stream.end());
    if (!Xmit(kObjData, fields)) return;
    const std::string title = e.title.substr(0, kSubjectMax);
    std::vector<uint8_t> subject(10, 0);
    PutBe16(&subject[0], static_cast<uint16_t>(id));
    PutBe16(&subject[2], kSubjectData);
    PutBe16(&subject[8], static_cast<uint16_t>((title.size() + 1) | kLastPiece));
    subject.push_back(static_cast<uint8_t>(title.size()));
    subject.insert(subject.end(), title.begin(), title.end());
    if (!Xmit(kObjData, subject)) return;
    out_->Log("calendar event obj=%d opened row=%d form=%d start=%u minutes=%u \"%s\"", id, row, form, e.start,
              e.minutes, e.title.c_str());
    SendEnd(peer_, id);
}

void CalendarItemServer::OpenSpecial(const std::vector<uint8_t>& p, int16_t id) {
    const int16_t folder = S16(&p[0]);
    const int16_t row = S16(&p[2]);
    // The flags word travels in the client's byte order.
    const int flags = p[6] | p[7] << 8;
    std::vector<uint8_t> r(44, 0);
    r[10] = kCalendarItemType;
    PutBe16(&r[12], static_cast<uint16_t>(id));
    PutBe16(&r[42], static_cast<uint16_t>(charset_));
    if (!Xmit(63, r)) return;
    items_[id] = true;
    out_->Log("calendar special-open obj=%d row=%d flags=%d item=%d", folder, row, flags, id);
    SendEnd(peer_, id);
}

void CalendarItemServer::UpdateNewRow(const NewItem& item) {
    auto calendar = calendars_.find(item.folder);
    if (calendar == calendars_.end() || !calendar->second.open) return;  // its calendar was closed first
    auto field = [&](int id) { return item.fields.count(id) ? item.fields.at(id) : 0u; };
    WorldEvent e;
    e.calendar = item.calendar;
    e.title = item.title;
    e.start = field(kStartField);
    e.minutes = field(kLengthField) / 60;
    e.task = static_cast<int16_t>(field(kTaskField));
    e.busy = e.task ? kNotBusy : 0;
    e.own = true;
    if (!Xmit(8, EncodeFatListInfo({item.folder, item.row}, EventEntry(e), EventFields(e)))) return;
    out_->Log("calendar row obj=%d row=%d start=%u minutes=%u", item.folder, item.row, e.start, e.minutes);
}

void CalendarItemServer::TakeItemRecord(int cmd, const std::vector<uint8_t>& p) {
    const int16_t obj = S16(&p[0]);
    if (cmd == 12) {
        out_->Log("calendar item close obj=%d option=%d", obj, p.size() > 2 ? p[2] : 0);
        items_.erase(obj);
        if (auto item = newItems_.find(obj); item != newItems_.end()) {
            if (item->second.fields.count(kStartField)) {
                UpdateNewRow(item->second);
                if (made) made(item->second.calendar, item->second.title, item->second.fields);
            }
            newItems_.erase(item);
        }
        return;
    }
    if (cmd != 9 || p.size() < 4) {
        out_->Log("calendar item request %d obj=%d len=%zu", cmd, obj, p.size());
        return;
    }
    const int field = Be16(&p[2]);
    if (field == 9 && p.size() >= 7 && newItems_.count(obj)) {
        // The title: {id, 9, row, the text with its length byte}.
        newItems_[obj].title.assign(reinterpret_cast<const char*>(&p[7]), std::min<size_t>(p[6], p.size() - 7));
        out_->Log("calendar item title obj=%d \"%s\"", obj, newItems_[obj].title.c_str());
        return;
    }
    const tReq9Layout l = Req9LayoutOf(field);
    if (l.shape == tReq9Shape::kHead10 && p.size() >= static_cast<size_t>(l.valueOffset) + 2) {
        const size_t length = Be16(&p[l.lengthOffset]);
        const int type = Be16(&p[l.valueOffset]);
        const uint8_t* v = &p[l.valueOffset + 2];
        if (length == 6 && p.size() >= static_cast<size_t>(l.valueOffset) + 6) {
            // Times since 1904 do not fit a signed long: longs go unsigned.
            out_->Log("calendar item field obj=%d id=%d type=%d value=%u", obj, field, type, Be32(v));
            if (newItems_.count(obj)) newItems_[obj].fields[field] = Be32(v);
            return;
        }
        if (length == 4 && p.size() >= static_cast<size_t>(l.valueOffset) + 4) {
            out_->Log("calendar item field obj=%d id=%d type=%d value=%d", obj, field, type, S16(v));
            if (newItems_.count(obj)) newItems_[obj].fields[field] = static_cast<uint32_t>(S16(v));
            return;
        }
    }
    out_->Log("calendar item field obj=%d id=%d bytes=%s", obj, field, Hex(p.data(), p.size()).c_str());
}

}  // namespace peer
