/*
 * Answers the administrative requests of the peer. Take picks a handler by command number and
 * minimum length; the handlers reply through the shared Peer and log to the shared Transcript. A
 * request that opens something draws an id from the caller's nextObject, sends an open reply, then
 * any data records and an end record, and a failed transmission cuts that sequence short. Search
 * and Delete meet in deleted_, one flag per place in persons_, so the list itself stays unchanged
 * and the client ids derived from places keep their meaning.
 */
#include "tests/peer/peer_admin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tests/peer/peer_listrecords.h"
#include "tests/peer/peer_records.h"
#include "tests/peer/peer_transport.h"

namespace peer {

namespace {

// Or-ed into the request number to form the reply number: request 41 is answered as 0xA9.
constexpr int kReplyBit = 0x80;
constexpr int kObjData = 8;
// Equal to kObjData by coincidence only: this is an object id inside a request, the other a
// command number.
constexpr int kSysInfoObject = 8;
constexpr uint32_t kPrivAdministrator = 0x80;
constexpr uint16_t kErrNotAllowed = 1010;
// "Sorry, a résumé does not exist for this user."
constexpr uint16_t kErrNoResume = 1043;
constexpr uint8_t kTypeUser = 21;
constexpr uint16_t kErrNotServed = 1212;
constexpr uint8_t kTypeFormDocument = 17;
constexpr int kOpenReply = 7;
constexpr uint32_t kEditable = 0x20;

// For the words that travel least significant byte first: bytes 34 12 (hex) give 0x1234, where
// Be16 would give 0x3412.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

bool AdminServer::Take(int cmd, const std::vector<uint8_t>& p, uint32_t privileges, const std::string& user,
                       int16_t* nextObject) {
    // Each length test covers the fixed bytes its handler reads without further checks: the search
    // reads up to the length byte at 6, so it needs 7. A handler that reads further needs a larger
    // minimum here.
    if (cmd == 41 && p.size() >= 7) return Search(p, nextObject);
    if (cmd == 65 && p.size() >= 13) return Delete(p, user);
    // Request 7 opens other objects too, so only object 8 with sub id -1 is claimed; the rest
    // falls through to false.
    if (cmd == 7 && p.size() >= 6 && static_cast<int16_t>(Be16(&p[0])) == kSysInfoObject &&
        static_cast<int16_t>(Be16(&p[2])) == -1)
        return OpenMonitor(p, privileges, nextObject);
    if (cmd == 53 && p.size() >= 6) {
        // The control code travels most significant byte first, the object
        // and the row in the client's order.
        out_->Log("admin control code=%d obj=%d row=%d len=%zu", Be16(&p[0]), static_cast<int16_t>(Le16(&p[2])),
                  static_cast<int16_t>(Le16(&p[4])), p.size());
        // The control is only logged; no reply goes out.
        return true;
    }
    if (cmd == 52 && p.size() >= 50) {
        // A résumé: the object, the row and the kind, most significant byte
        // first. This server keeps no résumés.
        out_->Log("resume obj=%d sub=%d kind=%d", static_cast<int16_t>(Be16(&p[42])), static_cast<int16_t>(Be16(&p[44])),
                  static_cast<int16_t>(Be16(&p[48])));
        return Refuse(cmd, kErrNoResume);
    }
    // The form id occupies bytes 28 and 29, hence the minimum of 30.
    if (cmd == 13 && p.size() >= 30 && p[0] == kTypeUser) return NewEntry(p, privileges, nextObject);
    return false;
}

// The create id 0 is a valid input (a user), while a result of 0 means that no form is served: 107
// gives 2207, 5 gives 0.
int16_t EntryFormFor(int16_t createForm) {
    switch (createForm) {
        case 0:
            return kUserEntryForm;
        case 107:
            return kRouteEntryForm;
        case 108:
            return kRemoteNameEntryForm;
        default:
            return 0;
    }
}

// Checks the privilege before the form, so a user without it gets error 1010 even for an unknown
// form. The object id is drawn after both checks, so a refused create uses up no id.
bool AdminServer::NewEntry(const std::vector<uint8_t>& p, uint32_t privileges, int16_t* nextObject) {
    // The name (length-prefixed, at most 23 characters) at 2, the form id at
    // 28, most significant byte first.
    const size_t n = std::min<size_t>(p[2], 23);
    const auto createForm = static_cast<int16_t>(Be16(&p[28]));
    out_->Log("new entry name=%s form=%d", std::string(reinterpret_cast<const char*>(&p[3]), n).c_str(), createForm);
    if (!(privileges & kPrivAdministrator)) return Refuse(13, kErrNotAllowed);
    const int16_t form = EntryFormFor(createForm);
    if (form == 0) return Refuse(13, kErrNotServed);
    // The open reply of a form document: its id and type, then the open
    // record with the form id at 10, no window rectangle (the form's own
    // size), the right to change it and the charset of its text.
    const int16_t id = (*nextObject)++;
    uint8_t r[36] = {};
    r[2] = kTypeFormDocument;
    PutBe16(r + 4, static_cast<uint16_t>(id));
    PutBe16(r + 10, static_cast<uint16_t>(form));
    PutBe32(r + 30, kEditable);
    PutBe16(r + 34, static_cast<uint16_t>(charset_));
    // Here true means that the request was handled, not that the reply arrived; without an open
    // reply the end record is pointless.
    if (!peer_->Xmit(kOpenReply | kReplyBit, r, sizeof r)) return true;
    uint8_t end[10] = {};
    PutBe16(end, static_cast<uint16_t>(id));
    // An end record is a bare 10-byte header: the object, type 24 and a length word of 0x8000,
    // which is the last-record mark with length zero.
    PutBe16(end + 2, 24);
    PutBe16(end + 8, 0x8000);
    if (!peer_->Xmit(kObjData | kReplyBit, end, sizeof end)) return true;
    out_->Log("new entry obj=%d form=%d opened", id, form);
    return true;
}

bool AdminServer::Refuse(int cmd, uint16_t error) {
    uint8_t r[36] = {};
    PutBe16(r, error);
    out_->Log("reply %d error=%d", cmd, error);
    // The reply is sent first; "|| true" then discards its result, so callers can return Refuse
    // directly and the request counts as taken.
    return peer_->Xmit(cmd | kReplyBit, r, sizeof r) || true;
}

bool AdminServer::OpenMonitor(const std::vector<uint8_t>& p, uint32_t privileges, int16_t* nextObject) {
    out_->Log("monitor open obj=%d sub=%d mode=%d", static_cast<int16_t>(Be16(&p[0])),
              static_cast<int16_t>(Be16(&p[2])), static_cast<int16_t>(Be16(&p[4])));
    uint8_t r[36] = {};
    if (!(privileges & kPrivAdministrator)) {
        PutBe16(r, kErrNotAllowed);
        out_->Log("monitor refused");
        return peer_->Xmit(7 | kReplyBit, r, sizeof r);
    }
    // The new id goes into the open reply, into each session record and into the end record, which
    // ties them together for the client.
    monitor_ = (*nextObject)++;
    r[2] = 16;
    PutBe16(r + 4, static_cast<uint16_t>(monitor_));
    // The open reply announces the number of sessions, and the loop below sends one record for
    // each, with its place as the row.
    PutBe16(r + 8, static_cast<uint16_t>(sessions_.size()));
    if (!peer_->Xmit(7 | kReplyBit, r, sizeof r)) return true;
    for (size_t i = 0; i < sessions_.size(); ++i) {
        const std::vector<uint8_t> d = EncodeSession(monitor_, static_cast<int16_t>(i), sessions_[i]);
        if (!peer_->Xmit(kObjData | kReplyBit, d.data(), static_cast<uint32_t>(d.size()))) return true;
    }
    uint8_t end[10] = {};
    PutBe16(end, static_cast<uint16_t>(monitor_));
    PutBe16(end + 2, 24);
    PutBe16(end + 8, 0x8000);
    peer_->Xmit(kObjData | kReplyBit, end, sizeof end);
    out_->Log("monitor obj=%d opened with %zu session(s)", monitor_, sessions_.size());
    return true;
}

// Sends the open reply of a new list, then one entry per match that is not deleted, then the end
// record. An empty result still gets the open reply and the end.
bool AdminServer::Search(const std::vector<uint8_t>& p, int16_t* nextObject) {
    // The show flags travel in the client's order; the pattern follows.
    const int by = p[2];
    // The pattern's stated length is cut to the bytes present: a length of 20 in a 10-byte request
    // reads 3.
    const size_t n = std::min<size_t>(p[6], p.size() - 7);
    const std::string pattern(reinterpret_cast<const char*>(&p[7]), n);
    out_->Log("list users by=%d show=%04x pattern=%s len=%zu", by, Le16(&p[4]), pattern.c_str(), p.size());
    // Brings the flags up to the number of persons before they are indexed; flags already set
    // survive the resize.
    deleted_.resize(persons_.size(), false);
    const int16_t list = (*nextObject)++;
    uint8_t r[22] = {};
    PutBe16(r + 2, static_cast<uint16_t>(list));
    if (!peer_->Xmit(41 | kReplyBit, r, sizeof r)) return true;
    std::vector<const WorldPerson*> found;
    if (by == 2) {
        // The pattern is reduced like a name before the prefix test, so "CY" finds "Cy Diaz" by
        // the ID "cy".
        for (const WorldPerson& w : persons_)
            if (PersonUserID(w.name).rfind(PersonUserID(pattern), 0) == 0) found.push_back(&w);
    } else {
        found = MatchPersons(persons_, pattern);
    }
    int16_t index = 0;
    for (const WorldPerson* w : found) {
        // The place comes from pointer arithmetic, so found may hold only pointers into persons_
        // itself, not to copies.
        const size_t place = static_cast<size_t>(w - persons_.data());
        // Skipped before index advances, so the rows sent stay consecutive.
        if (deleted_[place]) continue;
        UserRecord u;
        u.attributes = static_cast<uint8_t>(w->userClass);
        // Built from the place in the whole list, not from the row: the third person is 1002 in
        // whichever search finds it, and Delete reverses this.
        u.id = 1000 + static_cast<uint32_t>(place);
        const size_t blank = w->name.find(' ');
        u.strings[0] = PersonUserID(w->name);
        // "Cy Diaz" yields "cy", "Diaz" and "Cy" in strings 0 to 2. A name of one word leaves
        // string 1 empty, and the npos length below then takes the whole name.
        u.strings[1] = blank == std::string::npos ? "" : w->name.substr(blank + 1);
        u.strings[2] = w->name.substr(0, blank);
        const std::vector<uint8_t> d = EncodeUserCompact({list, index++}, u);
        if (!peer_->Xmit(kObjData | kReplyBit, d.data(), static_cast<uint32_t>(d.size()))) return true;
    }
    uint8_t end[10] = {};
    PutBe16(end, static_cast<uint16_t>(list));
    PutBe16(end + 2, 24);
    PutBe16(end + 8, 0x8000);
    peer_->Xmit(kObjData | kReplyBit, end, sizeof end);
    out_->Log("user list obj=%d found %d", list, index);
    return true;
}

// Sets the person's flag and replies with an error word, 0 for success. The entry must match by
// both client id and user ID.
bool AdminServer::Delete(const std::vector<uint8_t>& p, const std::string& user) {
    const uint32_t cid = Be32(&p[8]);
    const size_t n = std::min<size_t>(p[12], p.size() - 13);
    const std::string id(reinterpret_cast<const char*>(&p[13]), n);
    deleted_.resize(persons_.size(), false);
    uint16_t error = 0;
    const size_t place = cid - 1000;
    // The order matters: an id below 1000 wraps around in the subtraction above, and the range
    // tests must reject it before place indexes deleted_ and persons_.
    if (p[0] != 21 || cid < 1000 || place >= persons_.size() || deleted_[place] ||
        PersonUserID(persons_[place].name) != id)
        error = 1212;
    else if (id == PersonUserID(user))
        error = kErrNotAllowed;
    else
        deleted_[place] = true;
    out_->Log("delete user cid=%u id=%s error=%d", cid, id.c_str(), error);
    uint8_t r[4] = {};
    PutBe16(r, error);
    return peer_->Xmit(65 | kReplyBit, r, sizeof r) || true;
}

}  // namespace peer
