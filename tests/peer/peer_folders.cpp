/*
 * Turns the desktop, folder, url and reply lines of a world into its data, then plays the server's
 * side when a client opens one of those rows, renames something or asks for a reply.
 * ParseFolderLine fills the world; ServeRowOpen later looks a row up by name and sends an open
 * record, the object data that describes it and an end record. Generated rows keep no state: their
 * contents are computed from the row number, with per-row overrides laid on top. Rows are numbered
 * generated first, then events, entries and made rows, and the RowsBefore functions must agree
 * with that order. FolderRequests can match a request to a folder only after FolderOpened has
 * noted the object id.
 */
#include "tests/peer/peer_folders.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "folders/tablerules.h"
#include "tests/peer/peer_listrecords.h"
#include "tests/peer/peer_records.h"

namespace peer {
namespace {

// Combined with a command number to make the number of the record sent back: object data goes out
// as 8 | 0x80 = 0x88, and the answer to request 25 as 0x99.
constexpr int kReplyBit = 0x80;
constexpr int kObjData = 8;
constexpr uint16_t kFieldStreamData = 20;  // object data: a stream of field records

// Base 0 lets a value be decimal, 0x hex or octal with a leading zero, so "010" is 8. The whole
// text has to be used up, and an empty one is refused. The output is written even on failure, so
// callers must look at the result first.
bool Number(const std::string& text, long long* out) {
    char* end = nullptr;
    *out = std::strtoll(text.c_str(), &end, 0);
    return !text.empty() && end && *end == 0;
}

// Reads four comma-separated numbers in the order in which PutWindowInfo sends them. The slots are
// filled as they parse, so a false return can leave the first ones changed.
bool ParseRect(const std::string& v, int16_t rect[4]) {
    std::istringstream in(v);
    std::string part;
    for (int i = 0; i < 4; ++i) {
        long long n = 0;
        if (!std::getline(in, part, ',') || !Number(part, &n)) return false;
        rect[i] = static_cast<int16_t>(n);
    }
    return true;
}

// "1:200,2:80" gives the pairs {1, 200} and {2, 80}. Pairs are appended to what is there, and an
// empty value adds none, which is refused for a fresh list.
bool ParseColumns(const std::string& v, std::vector<std::pair<int16_t, int16_t>>* out) {
    std::istringstream in(v);
    std::string part;
    while (std::getline(in, part, ',')) {
        const size_t colon = part.find(':');
        long long c = 0, w = 0;
        if (colon == std::string::npos || !Number(part.substr(0, colon), &c) || !Number(part.substr(colon + 1), &w))
            return false;
        out->push_back({static_cast<int16_t>(c), static_cast<int16_t>(w)});
    }
    return !out->empty();
}

// Shared by the desktop line and the folder line. A known key whose value fails its test falls
// through to the last branch, so it is refused in the same way as an unknown key.
bool ParseLayoutKey(const std::string& key, const std::string& value, WorldLayout* l) {
    long long n = 0;
    const bool numeric = Number(value, &n);
    if (key == "flags" && numeric) {
        l->flags = static_cast<uint32_t>(n);
    } else if (key == "rect") {
        return ParseRect(value, l->rect);
    } else if (key == "sortword" && numeric) {
        l->sortWord = static_cast<uint16_t>(n);
    } else if (key == "split" && numeric) {
        // The flag is kept apart from the value so that a split of 0 is still sent;
        // SendLayoutFields looks at the flag alone.
        l->hasSplit = true;
        l->split = static_cast<int32_t>(n);
    } else if (key == "layout") {
        return ParseColumns(value, &l->columns);
    } else if (key == "paneattrs" && numeric && n >= 0 && n <= 0xFFFF) {
        // The range test keeps the value from being negative, because SendLayoutFields sends this
        // field only when it is 0 or more.
        l->paneAttrs = static_cast<int>(n);
    } else if (key == "background" && !value.empty()) {
        l->background = value;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// One field as object data whose data type is the field id: the type word
// and the value after the 10-byte header.
bool SendField(Peer* peer, int16_t id, const FieldRecord& f) {
    // The first four bytes of the encoded record are dropped, and the field's id travels in the
    // header's type word at offset 2 instead.
    std::vector<uint8_t> fields = EncodeFields({f});
    std::vector<uint8_t> r(10);
    PutBe16(&r[0], static_cast<uint16_t>(id));
    PutBe16(&r[2], static_cast<uint16_t>(f.id));
    // The low 15 bits count the bytes after the header and the top bit marks the last part. A
    // record encoded in 20 bytes leaves 16, so the word is 0x8010. A value must stay below 32768
    // bytes, or its length would run into the marker bit.
    PutBe16(&r[8], static_cast<uint16_t>((fields.size() - 4) | 0x8000));
    r.insert(r.end(), fields.begin() + 4, fields.end());
    return peer->Xmit(kObjData | kReplyBit, r.data(), static_cast<uint32_t>(r.size()));
}

// The end is itself an object data record, of type 24 with no bytes: a length of 0 with the
// last-part bit gives 0x8000. It has to follow everything else sent for the object.
bool SendEnd(Peer* peer, int16_t id) {
    uint8_t end[10] = {};
    PutBe16(end, static_cast<uint16_t>(id));
    PutBe16(end + 2, 24);
    PutBe16(end + 8, 0x8000);
    return peer->Xmit(kObjData | kReplyBit, end, sizeof end);
}

int16_t TypeIcon(int type) { return folders::ObjTypeToIcon(type); }

// Gives 1 to 200, and the same row always gets the same size: row 10 has 370 % 200 + 1 = 171.
// Since 37 and 200 share no factor, the sizes repeat only after 200 rows.
int16_t GeneratedRowSizeK(int row) { return static_cast<int16_t>(1 + (row * 37) % 200); }

namespace {

// Row r of a generated folder: messages with subjects, every third unread,
// a few awaiting approval in a conference, icon positions on a grid wide
// enough for their titles.
ListEntry RowEntry(const WorldFolders& world, int r, int rows, int folderType) {
    ListEntry e;
    e.type = 4;
    e.date = GeneratedRowDate(world, r, rows);
    uint16_t status = 0;
    if (r % 3 == 0) status |= kStatusUnread;
    // Rows 7, 57, 107 and so on in a folder of type 1. Row 57 also divides by 3, so it carries
    // this bit together with the unread one.
    if (folderType == 1 && r % 50 == 7) status |= 0x0002;
    e.status = status;
    // Four to a line, 130 apart: a subject of 22 characters is about 120
    // pixels wide, and a title is centred under its icon, so a narrower
    // grid draws each title over its neighbours'.
    e.h = static_cast<int16_t>(20 + (r % 4) * 130);
    // Row 9 is the second of the third line: h is 20 + 130 = 150 and v is 10 + 2 * 70 = 150.
    e.v = static_cast<int16_t>(10 + (r / 4) * 70);
    e.sizeWord = GeneratedRowSizeK(r);
    if (world.typeIcons) e.icon = TypeIcon(e.type);
    return e;
}

// Writes the subject of row r into text; answers its length.
size_t RowSubject(int r, char* text, size_t room) {
    // Stepping by 5 through 8 topics uses each once in any 8 rows in a run; row 3 gives 15 % 8 =
    // 7, "Welcome aboard 003".
    static const char* const kTopics[] = {"Budget review", "Release plan", "Team lunch", "Printer on floor 3",
                                          "Weekly report", "Holiday schedule", "Server upgrade", "Welcome aboard"};
    const int n = std::snprintf(text, room, "%s %03d", kTopics[(r * 5) % 8], r);
    // snprintf answers the length the whole text would have had, so a cut text is limited to the
    // bytes really in the buffer. The caller uses this length for a view and never looks for the
    // ending zero.
    return n < 0 ? 0 : std::min(static_cast<size_t>(n), room - 1);
}

const char* RowAuthor(int r) {
    static const char* const kNames[] = {"Ann Lee", "Bo Chen", "Cy Diaz", "Di Evans", "Ed Fox", "Flo Gray"};
    return kNames[(r * 3) % 6];
}

}  // namespace

uint32_t GeneratedRowDate(const WorldFolders& world, int r, int rows) {
    // Without a base the dates are scattered over 100000 minutes, in no order of rows. The limit
    // of 200000 rows in ParseFolderLine keeps r * 7919 near 1.58 billion, inside an int; a limit
    // beyond about 271000 would overflow it.
    if (!world.dateBase) return 0xD0000000u + static_cast<uint32_t>((r * 7919) % 100000) * 60u;
    // Row 0 is the newest; the rows reach six weeks back at most, each an
    // hour or less after the one below it.
    constexpr uint32_t kSpan = 42u * 86400u;
    // Up to 1008 rows the step is a full hour; 2000 rows get 3628800 / 2000 = 1814 seconds.
    // Counting at least one row avoids a division by zero for an empty folder.
    const uint32_t step = std::min<uint32_t>(3600u, kSpan / static_cast<uint32_t>(std::max(rows, 1)));
    return world.dateBase - static_cast<uint32_t>(r) * step - static_cast<uint32_t>((r * 7919) % 97) * 7u;
}

// Answers a pointer into the world itself, so changes made through it change what is served. The
// first folder of the name is found, or null when there is none.
WorldFolder* FindFolder(WorldFolders* world, const std::string& name) {
    for (WorldFolder& f : world->folders)
        if (f.name == name) return &f;
    return nullptr;
}

// Folder, url and reply lines are gathered in local values and stored only when all their words
// are good. A desktop line writes straight into the world, so the words before a bad one have
// already taken effect when this returns false.
bool ParseFolderLine(const std::string& directive, const std::vector<std::string>& words, WorldFolders* out,
                     std::string* error) {
    WorldFolder folder;
    WorldURL url;
    WorldReply reply;
    for (const std::string& w : words) {
        // Only the first equals sign splits the word, so a value may hold more of them:
        // address=a?b=c has the value a?b=c.
        const size_t eq = w.find('=');
        if (eq == std::string::npos) {
            *error = "expected key=value, found " + w;
            return false;
        }
        const std::string key = w.substr(0, eq), value = w.substr(eq + 1);
        long long n = 0;
        bool ok = true;
        if (directive == "desktop") {
            ok = ParseLayoutKey(key, value, &out->desktop);
        } else if (directive == "folder") {
            // A failed range test ends in ParseLayoutKey too: rows=-1 passes over its own branch,
            // is no layout key, and so comes back as a bad value.
            if (key == "name" && !value.empty())
                folder.name = value;
            else if (key == "rows" && Number(value, &n) && n >= 0 && n <= 200000)
                folder.rows = static_cast<int>(n);
            else if (key == "comment")
                folder.comment = value;
            else if (key == "title" && !value.empty())
                folder.title = value;
            else if (key == "hidden" && Number(value, &n) && n >= 0 && n <= 30000)
                folder.hidden = static_cast<int>(n);
            else if (key == "typed" && Number(value, &n) && n > 0 && n < 32768)
                folder.typed = static_cast<int>(n);
            else
                ok = ParseLayoutKey(key, value, &folder.layout);
        } else if (directive == "reply") {
            if (key == "folder" && !value.empty())
                reply.folder = value;
            else if (key == "row" && Number(value, &n) && n >= 0 && n < 32768)
                reply.row = static_cast<int>(n);
            else if (key == "subject")
                reply.subject = value;
            else
                ok = false;
        } else {
            // Reached for any directive but the three above. The keys are read as those of a URL
            // item, but only a line whose directive is "url" is stored at the end.
            if (key == "name" && !value.empty())
                url.name = value;
            else if (key == "address" && !value.empty())
                url.address = value;
            else if (key == "readonly" && Number(value, &n))
                url.readOnly = n != 0;
            else
                ok = false;
        }
        if (!ok) {
            *error = "bad value for " + key + ": " + value;
            return false;
        }
    }
    // Keys may come in any order, so the required ones can be checked only after the last word.
    if (directive == "reply") {
        if (reply.folder.empty()) {
            *error = "a reply needs a folder";
            return false;
        }
        out->replies.push_back(reply);
        return true;
    }
    if (directive == "folder") {
        if (folder.name.empty()) {
            *error = "a folder needs a name";
            return false;
        }
        out->folders.push_back(folder);
    } else if (directive == "url") {
        if (url.name.empty() || url.address.empty()) {
            *error = "a URL item needs a name and an address";
            return false;
        }
        out->urls.push_back(url);
    }
    return true;
}

// Fills 14 bytes at the given place; the caller must have that much room.
void PutWindowInfo(uint8_t* at, const WorldLayout& l, uint16_t containers, uint16_t others) {
    PutBe16(at, containers);
    PutBe16(at + 2, others);
    for (int i = 0; i < 4; ++i) PutBe16(at + 4 + 2 * i, static_cast<uint16_t>(l.rect[i]));
    // The sort word goes low byte first, unlike the words before it: 0x0102 is sent as 02 01.
    at[12] = static_cast<uint8_t>(l.sortWord);
    at[13] = static_cast<uint8_t>(l.sortWord >> 8);
}

// True also when the layout has nothing to send, in which case no record goes out; false means
// that sending failed.
bool SendLayoutFields(Peer* peer, int16_t id, const WorldLayout& l) {
    std::vector<FieldRecord> fields;
    if (l.hasSplit) fields.push_back(LongField(1101, l.split));
    if (!l.columns.empty()) {
        // The column field is a count word followed by four bytes for each column, so two columns
        // take 2 + 2 * 4 = 10 bytes.
        std::vector<uint8_t> blob(2);
        PutBe16(blob.data(), static_cast<uint16_t>(l.columns.size()));
        for (const auto& c : l.columns) {
            uint8_t pair[4];
            PutBe16(pair, static_cast<uint16_t>(c.first));
            PutBe16(pair + 2, static_cast<uint16_t>(c.second));
            blob.insert(blob.end(), pair, pair + 4);
        }
        fields.push_back(BytesField(13000, blob));
    }
    if (l.paneAttrs >= 0) fields.push_back(ShortField(13082, static_cast<int16_t>(l.paneAttrs)));
    if (!l.background.empty()) fields.push_back(TextField(13083, l.background));
    if (fields.empty()) return true;
    // One stream of field records (data type 20), ended by its last part:
    // the client builds the window's panes once all of them are in.
    const std::vector<uint8_t> stream = EncodeFields(fields);
    std::vector<uint8_t> r(10);
    PutBe16(&r[0], static_cast<uint16_t>(id));
    PutBe16(&r[2], kFieldStreamData);
    PutBe16(&r[8], static_cast<uint16_t>(stream.size() | 0x8000));
    r.insert(r.end(), stream.begin(), stream.end());
    return peer->Xmit(kObjData | kReplyBit, r.data(), static_cast<uint32_t>(r.size()));
}

// Answers false for a row marked deleted and then leaves rec as it was, so a caller that reuses
// the buffer must not send it: it would still hold the row before.
bool FolderRowRecordInto(std::vector<uint8_t>* rec, const WorldFolders& world, const WorldFolder& f, int i, int16_t id,
                         int folderType) {
    ListEntry e = RowEntry(world, i, f.rows, folderType);
    char subject[64];
    // These views only borrow their text, from the local buffer, the fixed names or the folder's
    // overrides, so they must be encoded before this function returns.
    TextFieldView fields[2] = {{8010, nullptr, 0}, {9, subject, RowSubject(i, subject, sizeof subject)}};
    const char* author = RowAuthor(i);
    fields[0].text = author;
    fields[0].size = std::strlen(author);
    // An override replaces only what it gives: an empty author or subject, or a date of 0, keeps
    // the generated one.
    if (auto t = f.rowTexts.find(i); t != f.rowTexts.end()) {
        if (t->second.deleted) return false;
        if (!t->second.author.empty()) fields[0] = {8010, t->second.author.data(), t->second.author.size()};
        if (!t->second.subject.empty()) fields[1] = {9, t->second.subject.data(), t->second.subject.size()};
        if (t->second.date) e.date = t->second.date;
        e.status |= t->second.status;
        // The read mark comes after the status bits so that it has the last word on unread: 1
        // clears the bit, 0 sets it, and any other value leaves it. Row 3 is generated unread, so
        // only a read mark of 1 makes it read.
        if (t->second.read == 1) e.status &= static_cast<uint16_t>(~kStatusUnread);
        if (t->second.read == 0) e.status |= kStatusUnread;
    }
    EncodeFatListTexts(rec, {id, static_cast<int16_t>(i)}, e, fields, 2);
    return true;
}

// An empty result stands for a deleted row; test for it before sending.
std::vector<uint8_t> FolderRowRecord(const WorldFolders& world, const WorldFolder& f, int i, int16_t id,
                                     int folderType) {
    std::vector<uint8_t> rec;
    if (!FolderRowRecordInto(&rec, world, f, i, id, folderType)) return {};
    return rec;
}

std::vector<uint8_t> OwnEntryRecord(int16_t id, int type, const FolderSelf& self) {
    ListEntry e;
    e.type = static_cast<uint8_t>(type);
    e.subType = static_cast<uint8_t>(self.subType);
    e.icon = static_cast<int16_t>(self.icon);
    std::vector<FieldRecord> fields = {TextField(8010, self.name)};
    if (!self.subject.empty()) fields.push_back(TextField(9, self.subject));
    // Row -1 in place of a row number makes the entry speak of the opened object itself, not of a
    // row in it.
    return EncodeFatListInfo({id, -1}, e, fields);
}

// True means the name was found, even if sending then broke off; false means that no URL item or
// folder has it and nothing was sent. URL items are looked through first, so one hides a folder of
// the same name.
bool ServeRowOpen(Peer* peer, Transcript* out, const WorldFolders& world, const std::string& rowName, int rowType,
                  int16_t id, int charset, int code, int subType, const FolderSelf* self) {
    // A special open (63) puts its row and container words before the
    // open record: no row of a container.
    std::vector<uint8_t> head;
    if (code == 63) {
        head.assign(8, 0);
        PutBe16(&head[4], 0xFFFF);
    }
    // Puts the words of a special open, if any, before the open record and answers under the
    // request's own code. For other codes head is empty and the record goes out alone.
    auto xmitOpen = [&](uint8_t* r, size_t n) {
        std::vector<uint8_t> all = head;
        all.insert(all.end(), r, r + n);
        return peer->Xmit(code | kReplyBit, all.data(), static_cast<uint32_t>(all.size()));
    };
    for (const WorldURL& u : world.urls) {
        if (u.name != rowName) continue;
        uint8_t r[36] = {};
        r[2] = 17;
        r[3] = 69;
        PutBe16(r + 4, static_cast<uint16_t>(id));
        PutBe16(r + 34, static_cast<uint16_t>(charset));
        if (!xmitOpen(r, sizeof r)) return true;
        std::vector<uint8_t> text(u.address.begin(), u.address.end());
        // The address is sent with its ending zero, which counts in the field's length.
        text.push_back(0);
        SendField(peer, id, BytesField(8012, text));
        SendEnd(peer, id);
        out->Log("url obj=%d sent %s", id, u.address.c_str());
        return true;
    }
    for (const WorldFolder& f : world.folders) {
        if (f.name != rowName) continue;
        uint8_t r[36] = {};
        r[2] = static_cast<uint8_t>(rowType);
        if (code == 63) r[3] = static_cast<uint8_t>(subType);
        PutBe16(r + 4, static_cast<uint16_t>(id));
        int events = 0;
        for (const WorldEvent& ev : world.events) events += ev.calendar == f.name ? 1 : 0;
        for (const WorldEntry& en : world.entries) events += en.book == f.name ? 1 : 0;
        int gone = 0;
        // A deletion counts only for a row below f.rows, since only those are in the total it is
        // taken from.
        for (const auto& [row, text] : f.rowTexts) gone += text.deleted && row < f.rows ? 1 : 0;
        // Hidden rows are announced here but never sent. With 10 rows, 1 deleted, 2 events, 3
        // hidden and 1 made row the record says 15, while 12 rows follow and 12 are logged.
        PutWindowInfo(r + 8, f.layout, 0,
                      static_cast<uint16_t>(f.rows - gone + events + f.hidden + static_cast<int>(f.made.size())));
        PutBe32(r + 30, f.layout.flags);
        PutBe16(r + 34, static_cast<uint16_t>(charset));
        if (!xmitOpen(r, sizeof r)) return true;
        const FolderSelf own = self ? *self : FolderSelf{f.name, {}, subType, 0};
        const std::vector<uint8_t> ownEntry = OwnEntryRecord(id, rowType, own);
        if (!peer->Xmit(kObjData | kReplyBit, ownEntry.data(), static_cast<uint32_t>(ownEntry.size()))) return true;
        if (!SendLayoutFields(peer, id, f.layout)) return true;
        if (f.layout.hasSplit) out->Log("folder obj=%d split=%d", id, f.layout.split);
        if (!f.title.empty() && !SendField(peer, id, TextField(8000, f.title))) return true;
        if (!f.comment.empty()) {
            // The comment goes as bare bytes under data type 1900, without a field encoding. Its
            // length shares a word with the last-part bit, so it too must stay below 32768.
            std::vector<uint8_t> c(10);
            PutBe16(&c[0], static_cast<uint16_t>(id));
            PutBe16(&c[2], 1900);
            PutBe16(&c[8], static_cast<uint16_t>(f.comment.size() | 0x8000));
            c.insert(c.end(), f.comment.begin(), f.comment.end());
            if (!peer->Xmit(kObjData | kReplyBit, c.data(), static_cast<uint32_t>(c.size()))) return true;
        }
        int deleted = 0;
        std::vector<uint8_t> rec;
        for (int i = 0; i < f.rows; ++i) {
            // A deleted row leaves a gap, and the rows after it keep their numbers: with row 2
            // deleted the client gets 0, 1, 3. Requests that name a row therefore still mean the
            // same one.
            if (!FolderRowRecordInto(&rec, world, f, i, id, rowType)) {
                ++deleted;
                continue;
            }
            // The rows follow one another up to the end of the data: they go
            // out in runs, a write for many rows, as a server's would.
            if (!peer->Xmit(kObjData | kReplyBit, rec.data(), static_cast<uint32_t>(rec.size()), true)) return true;
        }
        // Numbering goes on from f.rows, deleted rows included, and the events and entries share
        // the counter. With 10 rows, 2 events and 1 entry they get 10, 11 and 12, and made rows
        // start at 13. RowsBeforeEntries and RowsBeforeMade count the same way; a change of order
        // here must be made there too.
        int16_t row = static_cast<int16_t>(f.rows);
        for (const WorldEvent& ev : world.events) {
            if (ev.calendar != f.name) continue;
            std::vector<uint8_t> rec = EncodeFatListInfo({id, row++}, EventEntry(ev), EventFields(ev));
            if (!peer->Xmit(kObjData | kReplyBit, rec.data(), static_cast<uint32_t>(rec.size()))) return true;
        }
        for (const WorldEntry& en : world.entries) {
            if (en.book != f.name) continue;
            std::vector<uint8_t> rec = EncodeFatListInfo({id, row++}, EntryRow(en), EntryRowFields(en));
            if (!peer->Xmit(kObjData | kReplyBit, rec.data(), static_cast<uint32_t>(rec.size()))) return true;
        }
        for (size_t k = 0; k < f.made.size(); ++k) {
            std::vector<uint8_t> rec = MadeRowRecord(world, f, k, id);
            if (!peer->Xmit(kObjData | kReplyBit, rec.data(), static_cast<uint32_t>(rec.size()))) return true;
        }
        SendEnd(peer, id);
        out->Log("folder obj=%d \"%s\" opened with %d row(s)", id, f.name.c_str(),
                 f.rows - deleted + events + static_cast<int>(f.made.size()));
        return true;
    }
    return false;
}

// The number of the first entry row in the named folder. A name with no folder counts 0 generated
// rows, leaving just its events.
int RowsBeforeEntries(const WorldFolders& world, const std::string& name) {
    int rows = 0;
    for (const WorldFolder& f : world.folders)
        if (f.name == name) rows = f.rows;
    for (const WorldEvent& ev : world.events) rows += ev.calendar == name ? 1 : 0;
    return rows;
}

int RowsBeforeMade(const WorldFolders& world, const WorldFolder& f) {
    int rows = RowsBeforeEntries(world, f.name);
    for (const WorldEntry& en : world.entries) rows += en.book == f.name ? 1 : 0;
    return rows;
}

// k must be a valid index into f.made. A negative row has the number worked out from the world; a
// caller that passes one of 0 or more decides the number itself.
std::vector<uint8_t> MadeRowRecord(const WorldFolders& world, const WorldFolder& f, size_t k, int16_t id,
                                   uint16_t status, int row) {
    const WorldMadeRow& m = f.made[k];
    ListEntry e;
    e.type = static_cast<uint8_t>(m.type);
    e.subType = static_cast<uint8_t>(m.subType);
    e.status = status;
    if (world.typeIcons) e.icon = TypeIcon(m.type);
    if (world.dateBase) e.date = world.dateBase;
    // Its size in K, rounded up, as the rows of files and attachments give it.
    e.sizeWord = static_cast<int16_t>((m.bytes + 1023) / 1024);
    if (row < 0) row = RowsBeforeMade(world, f) + static_cast<int>(k);
    // Six to a line here, 90 apart, instead of the four of generated rows: row 13 sits at h 110, v
    // 150.
    e.h = static_cast<int16_t>(20 + (row % 6) * 90);
    e.v = static_cast<int16_t>(10 + (row / 6) * 70);
    return EncodeFatListInfo({id, static_cast<int16_t>(row)}, e, {TextField(8010, m.name)});
}

// Must be called when a folder is opened, or renames in it are not taken and replies find no
// folder. An id used again takes the new name.
void FolderRequests::FolderOpened(int16_t id, const std::string& name) { folders_[id] = name; }

// True when the request was handled here; false leaves it to the caller. Renames are taken only
// for the desktop or a noted folder, while a request 25 goes to Reply whatever its object is.
bool FolderRequests::Take(int cmd, const std::vector<uint8_t>& p, int16_t desktopID) {
    if (p.size() < 4) return false;
    const auto obj = static_cast<int16_t>(Be16(&p[0]));
    if (cmd == 25 && p.size() >= 6)
        return Reply(obj, static_cast<int16_t>(Be16(&p[2])), static_cast<int16_t>(Be16(&p[4])));
    if (cmd != 9 || (obj != desktopID && !folders_.count(obj))) return false;
    const int field = Be16(&p[2]);
    // The name: {id, 8010, row, 0, length, type 0, the text with its
    // length byte}; the subject: {id, 9, row, 0, the text with its length
    // byte}.
    size_t at = 0;
    if (field == 8010)
        at = 12;
    else if (field == 9)
        at = 6;
    else
        return false;
    // Makes sure the length byte is there. As it lies at offset 6 or later, this also covers the
    // row word at offset 4 that the log line reads.
    if (p.size() <= at) return false;
    // The length byte may promise more than came: in a subject record of 16 bytes, 9 follow it, so
    // a length of 20 is cut to 9.
    const size_t n = std::min<size_t>(p[at], p.size() - at - 1);
    out_->Log("rename obj=%d row=%d id=%d text=\"%s\"", obj, static_cast<int16_t>(Be16(&p[4])), field,
              std::string(p.begin() + static_cast<long>(at) + 1, p.begin() + static_cast<long>(at + 1 + n)).c_str());
    return true;
}

// The request is logged even when false is returned. Only the world's first reply line is used.
bool FolderRequests::Reply(int16_t message, int16_t sub, int16_t mode) {
    out_->Log("reply request obj=%d sub=%d mode=%d", message, sub, mode);
    const WorldReply* reply = world_.replies.empty() ? nullptr : &world_.replies.front();
    int16_t folder = -1;
    // If the folder is open under several ids, the last one met gets the new row.
    for (const auto& [id, name] : folders_)
        if (reply && name == reply->folder) folder = id;
    // Without the world's reply line, or before its folder opened, the
    // reply is made as every other one.
    if (folder < 0) return false;
    uint8_t answer[2] = {};
    // A failed send still answers true, because the request was taken here and must not be
    // answered a second time.
    if (!peer_->Xmit(25 | kReplyBit, answer, sizeof answer)) return true;
    // The new message, outgoing and marked to open by itself, as a row of
    // its folder.
    ListEntry e;
    e.type = 4;
    e.status = kAutoOpen | kOutgoing;
    // The row number comes from the reply line as it is; the row is only sent, not added to the
    // folder, so opening the folder again does not show it.
    std::vector<uint8_t> rec = EncodeFatListInfo({folder, static_cast<int16_t>(reply->row)}, e,
                                                 {TextField(8010, "Demo User"), TextField(9, reply->subject)});
    if (peer_->Xmit(kObjData | kReplyBit, rec.data(), static_cast<uint32_t>(rec.size())))
        out_->Log("reply row obj=%d row=%d", folder, reply->row);
    return true;
}

}  // namespace peer
