#include "tests/peer/peer_calendaritems.h"

#include <algorithm>

#include "client/protocol_shapes.h"
#include "tests/peer/peer_listrecords.h"
#include "tests/peer/peer_records.h"
#include "tests/peer/peer_world.h"

namespace peer {

namespace {

constexpr int kReplyBit = 0x80;
constexpr int kCalendarItemType = 12;
constexpr int16_t kOwnCalendarID = 1;
constexpr int16_t kOwnCalendarType = 21;
constexpr uint16_t kErrNotServed = 1212;
constexpr uint16_t kOwnItem = 0x08;
constexpr uint32_t kEditable = 0x20;
// Where the create request keeps the form, its value and the container.
constexpr size_t kCreateFormAt = 28;
constexpr size_t kCreateValueAt = 30;
constexpr size_t kCreateContainerAt = 46;
constexpr size_t kCreateContainerTypeAt = 48;

bool IsCalendarSubType(int sub) { return sub == 21 || sub == 22 || sub == 23 || sub == 28; }

int16_t S16(const uint8_t* p) { return static_cast<int16_t>(Be16(p)); }

}  // namespace

bool CalendarItemServer::Xmit(int code, const std::vector<uint8_t>& bytes) {
    return peer_->Xmit(code | kReplyBit, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void CalendarItemServer::FolderOpened(int16_t id, const std::string& name) {
    bool calendar = false;
    for (const WorldRow& row : desktop_) calendar = calendar || (row.name == name && IsCalendarSubType(row.subType));
    if (!calendar) return;
    calendars_[id] = {name, RowsOf(name)};
    if (ownCalendar_ < 0) ownCalendar_ = id;
}

int16_t CalendarItemServer::RowsOf(const std::string& name) const {
    // New rows follow the folder's generated rows and its events.
    int rows = 0;
    for (const WorldFolder& f : folders_.folders)
        if (f.name == name) rows = f.rows;
    for (const WorldEvent& e : folders_.events) rows += e.calendar == name ? 1 : 0;
    return static_cast<int16_t>(rows);
}

void CalendarItemServer::AdoptOwnCalendar(int16_t* nextObject) {
    // The server always has the user's calendar, opened in a window or not:
    // a new event or task made from elsewhere goes into it.
    for (const WorldRow& row : desktop_) {
        if (!IsCalendarSubType(row.subType)) continue;
        const int16_t id = (*nextObject)++;
        calendars_[id] = {row.name, RowsOf(row.name)};
        ownCalendar_ = id;
        return;
    }
}

bool CalendarItemServer::Take(int cmd, const std::vector<uint8_t>& p, int16_t* nextObject) {
    if (p.size() < 2) return false;
    const int16_t obj = S16(&p[0]);
    if (items_.count(obj)) {
        TakeItemRecord(cmd, p);
        return true;
    }
    if (cmd == 13 && p.size() >= 50 && p[0] == kCalendarItemType) {
        const int16_t container = S16(&p[kCreateContainerAt]);
        const int16_t type = S16(&p[kCreateContainerTypeAt]);
        if (calendars_.count(container)) {
            Create(p, container);
            return true;
        }
        if (container == kOwnCalendarID && type == kOwnCalendarType) {
            if (ownCalendar_ < 0) AdoptOwnCalendar(nextObject);
            Create(p, ownCalendar_);
            return true;
        }
        return false;
    }
    if (!calendars_.count(obj) || p.size() < 4) return false;
    const int16_t row = S16(&p[2]);
    if (cmd == 7) {
        auto made = made_.find({obj, row});
        if (made == made_.end()) return false;
        OpenCreated(obj, row, made->second, (*nextObject)++);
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
    const int16_t container = S16(&p[kCreateContainerAt]);
    const int16_t type = S16(&p[kCreateContainerTypeAt]);
    auto calendar = calendars_.find(folder);
    if (calendar == calendars_.end()) {
        // The world has no calendar: there is nowhere to put it.
        out_->Log("calendar create form=%d container=%d type=%d refused", form, container, type);
        std::vector<uint8_t> r(36, 0);
        PutBe16(&r[0], kErrNotServed);
        Xmit(13, r);
        return;
    }
    const int16_t row = calendar->second.nextRow++;
    made_[{folder, row}] = form;
    out_->Log("calendar create form=%d value=%d container=%d type=%d row=%d", form, S16(&p[kCreateValueAt]),
              container, type, row);
    std::vector<uint8_t> r(10, 0);
    PutBe16(&r[2], static_cast<uint16_t>(folder));
    PutBe16(&r[6], static_cast<uint16_t>(row));
    if (!Xmit(13, r)) return;
    // The new row: the user's own item, with nothing scheduled yet.
    ListEntry e;
    e.type = kCalendarItemType;
    e.status = kOwnItem;
    Xmit(8, EncodeFatListInfo({folder, row}, e, {}));
}

void CalendarItemServer::OpenCreated(int16_t folder, int16_t row, int form, int16_t id) {
    std::vector<uint8_t> r(36, 0);
    r[2] = kCalendarItemType;
    PutBe16(&r[4], static_cast<uint16_t>(id));
    // The open record: no names, the form, no data, no attachments, the
    // window's rectangle; an editable new item.
    PutBe16(&r[10], static_cast<uint16_t>(form));
    const int16_t rect[4] = {60, 300, 460, 800};
    for (int i = 0; i < 4; ++i) PutBe16(&r[18 + 2 * i], static_cast<uint16_t>(rect[i]));
    PutBe32(&r[30], kEditable);
    PutBe16(&r[34], static_cast<uint16_t>(charset_));
    if (!Xmit(7, r)) return;
    items_[id] = true;
    newItems_[id].calendar = calendars_[folder].name;
    out_->Log("calendar item obj=%d opened row=%d form=%d", id, row, form);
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

void CalendarItemServer::TakeItemRecord(int cmd, const std::vector<uint8_t>& p) {
    const int16_t obj = S16(&p[0]);
    if (cmd == 12) {
        out_->Log("calendar item close obj=%d option=%d", obj, p.size() > 2 ? p[2] : 0);
        items_.erase(obj);
        if (auto item = newItems_.find(obj); item != newItems_.end()) {
            if (made && item->second.fields.count(1001)) made(item->second.calendar, item->second.title, item->second.fields);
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
