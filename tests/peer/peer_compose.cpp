/*
 * Plays the server's side of composing mail for one connection: outbox rows, drafts, recipient
 * look-ups, attachment uploads and sending. Take sorts the requests. Create and StartDraft
 * announce a new row, Open turns a row into a draft under a fresh object id, and later edits name
 * that id until request 12 closes it. Request 26 names the row instead, so Sent searches the
 * drafts for it. Result lists and uploads get object ids from the same counter and point back to
 * their draft by its id. Replies go out through a small sending helper, and the steps of a longer
 * answer stop at the first send that fails.
 */
#include "tests/peer/peer_compose.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/peer/peer_files.h"
#include "tests/peer/peer_listrecords.h"
#include "tests/peer/peer_records.h"

namespace peer {

namespace {

constexpr int kReplyBit = 0x80;
// Shares its word with a 15-bit count: the high bit marks the last piece of an object's data, the
// rest is the number of bytes, so a piece must stay below 0x8000 bytes.
constexpr uint16_t kLast = 0x8000;
constexpr uint16_t kAutoOpen = 0x8000;  // list entry status: the row opens by itself
constexpr uint16_t kOutgoing = 0x0008;
// Bytes of a draft's body that Open puts into one data record.
constexpr size_t kBodyPiece = 200;
// Who is online for the participants of a chat, and the flag of the names
// of the persons who have its extension.
constexpr int kChatParticipants = 23;
constexpr uint32_t kHasChatExtension = 0x20;
constexpr int kKindBody = 6;
// Request 11's part word for an attachment; request 27's resume option; the
// status of an attachment whose upload stopped part way.
constexpr int kPartAttachment = 7;
constexpr uint16_t kOptionResume = 0x1;
constexpr uint16_t kStatusIncomplete = 0x0400;

// Builds a ten-byte header (id at 0, type at 2, four zero bytes, count at 8) followed by the data.
// The count comes marked as last: 200 bytes give 0x80C8. A caller with more pieces to follow must
// overwrite the word at 8 with the bare count.
std::vector<uint8_t> ObjData(int16_t id, uint16_t type, const uint8_t* bytes, size_t n) {
    std::vector<uint8_t> r(10);
    PutBe16(&r[0], static_cast<uint16_t>(id));
    PutBe16(&r[2], type);
    PutBe16(&r[8], static_cast<uint16_t>(n | kLast));
    r.insert(r.end(), bytes, bytes + n);
    return r;
}

std::string Joined(const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& s : v) out += (out.empty() ? "" : ";") + s;
    return out;
}

// Line breaks of a body as "\n" for the transcript.
std::string Printable(const std::string& body) {
    std::string out;
    for (char c : body) out += c == '\r' ? std::string("\\n") : std::string(1, c);
    return out;
}

}  // namespace

// Reads key=value words in any order; a repeated key replaces the earlier one. The attachment is
// appended after all checks have passed, so on false `out` is unchanged and `error` says why.
bool ParseDraftAttachmentLine(const std::vector<std::string>& words, std::vector<DraftAttachment>* out,
                              std::string* error) {
    DraftAttachment a;
    std::string from;
    // Stays -1 when no held word comes, which the check below refuses: the amount held has to be
    // stated, even when it is 0.
    long held = -1;
    for (const std::string& w : words) {
        // A word without '=' becomes a key with an empty value, which all branches below refuse.
        const size_t eq = w.find('=');
        const std::string key = w.substr(0, eq), value = eq == std::string::npos ? "" : w.substr(eq + 1);
        // Upload reads at most 31 bytes of a file name and compares it with this one to resume, so
        // a longer name could not match.
        if (key == "name" && !value.empty() && value.size() <= 31) {
            a.name = value;
        } else if (key == "from" && !value.empty()) {
            from = value;
        } else if (key == "held" && !value.empty() && value.find_first_not_of("0123456789") == std::string::npos) {
            held = std::atol(value.c_str());
        } else {
            *error = "bad draft-attachment word: " + w;
            return false;
        }
    }
    // Opened after the loop because `from` may be any of the words. A file that did not open gives
    // an empty vector here; is_open below tells it from a file that is really empty.
    std::ifstream in(from, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Both ends are allowed: a file of 5000 bytes takes held=0 up to held=5000.
    if (a.name.empty() || !in.is_open() || held < 0 || static_cast<size_t>(held) > bytes.size()) {
        *error = "a draft-attachment needs a name, a readable file and at most its size held";
        return false;
    }
    // Just the first part is kept, as if an upload had stopped there; the client has to send the
    // rest.
    a.held.assign(bytes.begin(), bytes.begin() + held);
    out->push_back(a);
    return true;
}

// Works like ParseDraftAttachmentLine: nothing is appended unless every word is good and a name
// was given. Class and chat keep the defaults of WorldPerson when their words are left out.
bool ParsePersonLine(const std::vector<std::string>& words, std::vector<WorldPerson>* out, std::string* error) {
    WorldPerson person;
    for (const std::string& w : words) {
        const size_t eq = w.find('=');
        const std::string key = w.substr(0, eq), value = eq == std::string::npos ? "" : w.substr(eq + 1);
        if (key == "name" && !value.empty()) {
            person.name = value;
        } else if (key == "class" && !value.empty() && value.find_first_not_of("0123456789") == std::string::npos &&
                   std::atoi(value.c_str()) < 256) {
            // Below 256 because replies carry the class in one byte of a 16-bit name word.
            person.userClass = std::atoi(value.c_str());
        } else if (key == "chat" && !value.empty() && value.find_first_not_of("0123456789") == std::string::npos &&
                   std::atoi(value.c_str()) < 65536) {
            // Below 65536 because it is compared with a 16-bit code that request 59 brings.
            person.chatCode = std::atoi(value.c_str());
        } else {
            *error = "bad person word: " + w;
            return false;
        }
    }
    if (person.name.empty()) {
        *error = "a person needs a name";
        return false;
    }
    out->push_back(person);
    return true;
}

// Finds the persons whose name, or a later word of it, begins with the typed text, in the order of
// `persons`. The results point into that vector, so it must not grow or move while a result list
// holds them.
std::vector<const WorldPerson*> MatchPersons(const std::vector<WorldPerson>& persons, const std::string& typed) {
    std::vector<const WorldPerson*> found;
    // Blanks alone ask for everyone, as an empty name does.
    const std::string want = typed.find_first_not_of(' ') == std::string::npos ? std::string() : Lower(typed);
    for (const WorldPerson& p : persons) {
        const std::string name = Lower(p.name);
        // Looking backwards from position 0 can match only at the start, so this is a prefix test.
        bool hit = want.empty() || name.rfind(want, 0) == 0;
        // Tries again after each blank. "desk t" finds "Front Desk Two": the first blank is at 5
        // and the comparison runs from 6, so typed text may span several words.
        for (size_t at = name.find(' '); !hit && at != std::string::npos; at = name.find(' ', at + 1))
            hit = name.compare(at + 1, want.size(), want) == 0;
        if (hit) found.push_back(&p);
    }
    return found;
}

// Adds the reply bit to the request's code, so request 13 is answered as 0x8D. Records of code 8
// that follow an answer go the same way.
bool ComposeServer::Xmit(int code, const std::vector<uint8_t>& bytes) {
    return peer_->Xmit(code | kReplyBit, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Returns true when the request was dealt with and false to leave it to others. The order of the
// branches matters: requests that name no draft, or name a list or an upload, are tried first, and
// the rest must name an open draft. `nextObject` moves on for each object id handed out here.
bool ComposeServer::Take(int cmd, const std::vector<uint8_t>& p, int16_t* nextObject) {
    // The object id in the first two bytes is read before any branch checks its own length.
    if (p.size() < 2) return false;
    const auto obj = static_cast<int16_t>(Be16(&p[0]));
    // The first byte is a type here, not half of an object id, so this comes before the look-up of
    // drafts. Types 3 and 4 lead to the same kind of row.
    if (cmd == 13 && p.size() >= 1 && (p[0] == 4 || p[0] == 3)) {
        Create(p);
    } else if (cmd == 7 && obj == kOutbox && p.size() >= 4) {
        Open(static_cast<int16_t>(Be16(&p[2])), (*nextObject)++);
    } else if (cmd == 30 && p.size() >= 11) {
        LookUp(p, nextObject);
    } else if (cmd == 66 && p.size() >= 4) {
        // Stopping (mode 0) and resuming (mode 1) an object's data: the
        // world's objects send all their data at once, so there is nothing
        // to hold back; the request has no reply.
        out_->Log("filling obj=%d mode=%d", obj, static_cast<int16_t>(Be16(&p[2])));
    } else if (cmd == 34 && p.size() >= 8) {
        Pick(p);
    } else if (cmd == 59 && p.size() >= 11) {
        const int16_t list = (*nextObject)++;
        ResultList& l = lists_[list];
        // An empty name matches everyone; the `online` callback, when set, then drops those who
        // are not there. Without it the whole directory counts as online.
        l.names = MatchPersons(persons_, std::string());
        if (online) std::erase_if(l.names, [this](const WorldPerson* person) { return !online(*person); });
        out_->Log("online list=%d matches=%zu", list, l.names.size());
        // Asked for a chat's participants: the chat code follows the mode.
        if (Be16(&p[2]) == kChatParticipants) {
            l.chatCode = Be16(&p[8]);
            out_->Log("online for obj=%d kind=%d code=%d", obj, Be16(&p[2]), l.chatCode);
        }
        // Cut to 200 bytes so that the length fits the single byte at r[9].
        const std::string first = l.names.empty() ? std::string() : l.names[0]->name.substr(0, 200);
        // The layout LookUp answers with as well: list id at 2, the first person's name word at 4,
        // match class at 8, name length at 9, name from 10.
        std::vector<uint8_t> r(10 + first.size(), 0);
        PutBe16(&r[2], static_cast<uint16_t>(list));
        if (!l.names.empty())
            PutBe16(&r[4], static_cast<uint16_t>((l.names[0]->userClass << 8) |
                                                 (l.chatCode && l.names[0]->chatCode == l.chatCode ? kHasChatExtension : 0)));
        // Match class: 0 for nobody, 1 for exactly one, 2 for several.
        r[8] = static_cast<uint8_t>(l.names.empty() ? 0 : l.names.size() == 1 ? 1 : 2);
        r[9] = static_cast<uint8_t>(first.size());
        std::copy(first.begin(), first.end(), r.begin() + 10);
        // The first name travelled in the reply, so the list data starts at index 1. With one name
        // or none, just the end record follows.
        if (Xmit(59, r)) SendListNames(list, 1);
    } else if (cmd == 12 && lists_.count(obj)) {
        out_->Log("list-closed id=%d", obj);
        lists_.erase(obj);
    } else if (cmd == 27 && p.size() >= 64) {
        // The 64 bytes are needed because Upload reads a 32-bit date at offset 60.
        Upload(p, nextObject);
    } else if (cmd == 10 && uploads_.count(obj) && p.size() >= 8) {
        Packet(p);
    } else if (cmd == 12 && uploads_.count(obj)) {
        // An attachment upload stopped part-way.
        out_->Log("attach-stop obj=%d flag=%d", obj, p.size() > 2 ? p[2] : -1);
        uploads_.erase(obj);
    } else if (cmd == 26 && p.size() >= 6) {
        Sent(p);
    } else if (!drafts_.count(obj)) {
        return false;
    } else if (cmd == 9 && p.size() >= 7 && Be16(&p[2]) == 9) {
        // Unknown ids were turned away above, so indexing drafts_ from here on finds a draft that
        // exists and does not create one.
        Draft& d = drafts_[obj];
        d.subject.assign(reinterpret_cast<const char*>(&p[7]), std::min<size_t>(p[6], p.size() - 7));
        out_->Log("compose-subject obj=%d \"%s\"", obj, d.subject.c_str());
    } else if (cmd == 10 && p.size() >= 12 && Be16(&p[2]) == kKindBody) {
        Draft& d = drafts_[obj];
        // An offset past the end becomes the end: offset 50 in a body of 10 bytes appends. Without
        // the clamp insert would throw. The count is likewise cut to the bytes that arrived.
        const size_t offset = std::min<size_t>(Be32(&p[6]), d.body.size());
        const size_t n = std::min<size_t>(Be16(&p[10]), p.size() - 12);
        d.body.insert(offset, reinterpret_cast<const char*>(&p[12]), n);
    } else if (cmd == 11 && p.size() >= 14 && Be16(&p[2]) == kKindBody) {
        Draft& d = drafts_[obj];
        const size_t offset = std::min<size_t>(Be32(&p[4]), d.body.size());
        const uint32_t n32 = Be32(&p[10]);
        // The 32-bit count at 10 wins unless it is zero, when the 16-bit one at 8 is used. A count
        // reaching past the end of the body erases up to the end.
        const size_t n = n32 ? n32 : Be16(&p[8]);
        d.body.erase(offset, n);
    } else if (cmd == 11 && p.size() >= 6 && Be16(&p[2]) == kPartAttachment) {
        DeleteAttachment(obj, static_cast<int16_t>(Be16(&p[4])));
    } else if (cmd == 12) {
        // Closing discards the draft with its text and attachments. A request 26 for its row that
        // comes afterwards finds nothing.
        out_->Log("close obj=%d", obj);
        drafts_.erase(obj);
    } else if (cmd == 9 || cmd == 10 || cmd == 11 || cmd == 18) {
        // Style streams, field data and hints of a draft: taken without a
        // word.
    } else {
        // Another request whose first word happens to be a draft's id (a
        // resource fetch starts with its length): not the draft's.
        return false;
    }
    return true;
}

// Hands out a row number and tells the client where it is, then sends the row's list record. No
// draft is stored yet; that happens when request 7 opens the row.
void ComposeServer::Create(const std::vector<uint8_t>& p) {
    const int row = nextRow_++;
    out_->Log("create type=%d row=%d", p[0], row);
    std::vector<uint8_t> r(10, 0);
    PutBe16(&r[2], static_cast<uint16_t>(kOutbox));
    PutBe16(&r[6], static_cast<uint16_t>(row));
    if (!Xmit(13, r)) return;
    ListEntry e;
    e.type = 4;
    // The same bit as kOutgoing. kAutoOpen is not set here, unlike for the rows StartDraft makes.
    e.status = 0x0008;
    e.icon = 4;
    Xmit(8, EncodeFatListInfo({kOutbox, static_cast<int16_t>(row)}, e, {TextField(8010, "New Message")}));
}

int ComposeServer::SenderClass() const { return ClassOf(sender_); }

// Compares the name exactly, case included; the first person of that name counts, and a name
// missing from the directory gets class 1.
int ComposeServer::ClassOf(const std::string& name) const {
    for (const WorldPerson& p : persons_)
        if (p.name == name) return p.userClass;
    return 1;
}

// Prepares a message on the server's side. Its contents wait in made_ under the row number until
// the client opens the row; this answer brings only the place of the row, and the list record asks
// the client to open it.
void ComposeServer::StartDraft(int code, const std::vector<std::string>& to, const std::string& subject,
                               const std::string& body) {
    const int row = nextRow_++;
    Draft& d = made_[row];
    d.row = row;
    // Kind 4 is the To line; Sent reads the names back under the same number.
    if (!to.empty()) d.names[4] = to;
    // The cut also keeps the length within the single byte that Open writes before the subject.
    d.subject = subject.substr(0, 81);
    d.body = body;
    out_->Log("draft made for request %d row=%d to=[%s] subject=\"%s\" body=\"%s\"", code, row, Joined(to).c_str(),
              d.subject.c_str(), Printable(d.body).c_str());
    // No error, then where the new message is (the outbox's row).
    std::vector<uint8_t> answer(6, 0);
    PutBe16(&answer[2], static_cast<uint16_t>(kOutbox));
    PutBe16(&answer[4], static_cast<uint16_t>(row));
    if (!Xmit(code, answer)) return;
    ListEntry e;
    e.type = 4;
    e.status = kAutoOpen | kOutgoing;
    e.icon = 4;
    Xmit(8, EncodeFatListInfo({kOutbox, static_cast<int16_t>(row)}, e,
                              {TextField(8010, sender_), TextField(9, d.subject)}));
}

// Sends a draft in a fixed order: open record, sender, recipients, subject, body, partial
// attachments and last the end record. A failed send abandons the remainder. The same path serves
// an empty new message and one that StartDraft prepared.
void ComposeServer::Open(int row, int16_t id) {
    uint8_t r[36] = {};
    r[2] = 4;
    PutBe16(r + 4, static_cast<uint16_t>(id));
    // The open record: no names yet, the message form, no data, the
    // partial attachments a new message starts with; an editable new object.
    PutBe16(r + 16, static_cast<uint16_t>(partials_.size()));
    const int16_t rect[4] = {60, 400, 420, 940};
    for (int i = 0; i < 4; ++i) PutBe16(r + 18 + 2 * i, static_cast<uint16_t>(rect[i]));
    PutBe32(r + 30, 0x20u);
    PutBe16(r + 34, static_cast<uint16_t>(charset_));
    // A prepared body announces its full size in the open record, ahead of the pieces; for a new
    // message the field stays zero.
    auto made = made_.find(row);
    if (made != made_.end()) PutBe32(r + 12, static_cast<uint32_t>(made->second.body.size()));
    if (!peer_->Xmit(7 | kReplyBit, r, sizeof r)) return;
    // The row is kept with the draft because request 26 names the message by row, not by this
    // object id.
    drafts_[id].row = row;
    out_->Log("compose obj=%d opened row=%d", id, row);
    // The sender, as the directory names the user: a name of kind 34.
    FatName sender;
    sender.name = sender_;
    // Here the class is the low byte beside 0x100, so class 3 gives 0x0103; the name words of
    // look-ups and lists carry it in the high byte.
    sender.attributes = static_cast<uint16_t>(0x100 | (SenderClass() & 0xFF));
    if (!Xmit(8, EncodeFatNames(ObjDataHeader{id, 0}, 34, {sender}))) return;
    if (made != made_.end()) {
        // A reply or forward the server made: its names, subject and text.
        drafts_[id] = made->second;
        // The prepared draft is used once: opening the same row again gives an empty message. The
        // copy replaced the entry made above, row included, which is why StartDraft sets the row.
        made_.erase(made);
        const Draft& d = drafts_[id];
        // Its recipients as the server holds them: names of the directory,
        // each a name record of its address line's kind (4 for To), which
        // the client shows as checked names.
        for (const auto& [kind, names] : d.names) {
            std::vector<FatName> records;
            for (const std::string& name : names) {
                FatName n;
                n.name = name;
                n.attributes = static_cast<uint16_t>(0x100 | (ClassOf(name) & 0xFF));
                records.push_back(n);
            }
            if (!records.empty() && !Xmit(8, EncodeFatNames(ObjDataHeader{id, 0}, static_cast<uint16_t>(kind), records)))
                return;
        }
    }
    // A new message has neither subject nor body, so these records are left out.
    if (const Draft& d = drafts_[id]; !d.subject.empty() || !d.body.empty()) {
        std::vector<uint8_t> s = {static_cast<uint8_t>(d.subject.size())};
        s.insert(s.end(), d.subject.begin(), d.subject.end());
        if (!Xmit(8, ObjData(id, 9, s.data(), s.size()))) return;
        // A body of 450 bytes goes as 200, 200 and 50. An empty body sends no piece at all.
        for (size_t at = 0; at < d.body.size(); at += kBodyPiece) {
            const size_t n = std::min(kBodyPiece, d.body.size() - at);
            std::vector<uint8_t> piece = ObjData(id, 6, reinterpret_cast<const uint8_t*>(d.body.data() + at), n);
            // More follows, so the count is written again without the last mark that ObjData put
            // there.
            if (at + n < d.body.size()) PutBe16(&piece[8], static_cast<uint16_t>(n));
            if (!Xmit(8, piece)) return;
        }
    }
    for (const DraftAttachment& partial : partials_) {
        // Each draft, a prepared one too, starts with these unfinished attachments. Their place in
        // the list is the index the client gives to resume them.
        drafts_[id].attachments.push_back({partial.name, partial.held, false});
        if (!SendAttachmentRecord(id, static_cast<int>(drafts_[id].attachments.size() - 1))) return;
    }
    // Data of type 24 with no bytes and the last mark ends the object's data; SendListNames closes
    // a list the same way.
    uint8_t end[10] = {};
    PutBe16(end, static_cast<uint16_t>(id));
    PutBe16(end + 2, 24);
    PutBe16(end + 8, kLast);
    peer_->Xmit(8 | kReplyBit, end, sizeof end);
}

// Serves three cases: op 2 removes a recipient without a reply, an object that is a result list is
// searched again, and anything else resolves a typed name. The typed text has its length at 10 and
// starts at 11.
void ComposeServer::LookUp(const std::vector<uint8_t>& p, int16_t* nextObject) {
    const auto obj = static_cast<int16_t>(Be16(&p[0]));
    const int kind = Be16(&p[2]);
    const auto pos = static_cast<int16_t>(Be16(&p[4]));
    const int op = p[6], mode = p[7];
    const std::string typed(reinterpret_cast<const char*>(&p[11]), std::min<size_t>(p[10], p.size() - 11));
    auto draft = drafts_.find(obj);
    if (op == 2) {
        out_->Log("name-delete obj=%d kind=%d pos=%d", obj, kind, pos);
        if (draft != drafts_.end()) {
            std::vector<std::string>& names = draft->second.names[kind];
            // A position outside the line is ignored.
            if (pos >= 0 && static_cast<size_t>(pos) < names.size()) names.erase(names.begin() + pos);
        }
        return;
    }
    const std::vector<const WorldPerson*> found = MatchPersons(persons_, typed);
    const int matchClass = found.empty() ? 0 : found.size() == 1 ? 1 : 2;
    const std::string name = found.empty() ? std::string() : found[0]->name.substr(0, 200);
    std::vector<uint8_t> r(10 + name.size(), 0);
    if (auto reload = lists_.find(obj); reload != lists_.end()) {
        // A result list searched again: all of its names come as data.
        out_->Log("list-reload list=%d name=\"%s\" show=%d matches=%zu", obj, typed.c_str(), mode, found.size());
        // The list's draft and kind stay as they were, so a later pick still reaches the field
        // that opened it.
        reload->second.names = found;
        PutBe16(&r[2], static_cast<uint16_t>(obj));
        r[8] = static_cast<uint8_t>(matchClass);
        // No name travels in this reply, hence the start at index 0.
        if (Xmit(30, r)) SendListNames(obj, 0);
        return;
    }
    out_->Log("lookup obj=%d kind=%d pos=%d mode=%d name=\"%s\" matches=%zu", obj, kind, pos, mode, typed.c_str(),
              found.size());
    int16_t list = -1;
    // A list opens for several matches, or for a single one when no object asked (-1), and just in
    // mode 14. Otherwise the reply carries -1 as the list id.
    if ((matchClass == 2 || (matchClass == 1 && obj == -1)) && mode == 14) {
        list = (*nextObject)++;
        lists_[list] = ResultList{obj, kind, found};
    }
    PutBe16(&r[2], static_cast<uint16_t>(list));
    if (!found.empty()) PutBe16(&r[4], static_cast<uint16_t>(found[0]->userClass << 8));
    r[8] = static_cast<uint8_t>(matchClass);
    r[9] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), r.begin() + 10);
    // One match settles the recipient at once; with several, the draft waits for Pick.
    if (matchClass == 1 && draft != drafts_.end()) {
        std::vector<std::string>& names = draft->second.names[kind];
        // The position is clamped to the line: with two names, 9 inserts at the end and -1 at the
        // front.
        names.insert(names.begin() + std::clamp<long>(pos, 0, static_cast<long>(names.size())), name);
    }
    if (Xmit(30, r) && list != -1) SendListNames(list, 1);
}

// Sends the names from `first` on, each under its index in the list, then the end record. Pick
// gets that index back, so the order of the names must not change while the client shows them.
void ComposeServer::SendListNames(int16_t list, size_t first) {
    const std::vector<const WorldPerson*>& names = lists_[list].names;
    for (size_t i = first; i < names.size(); ++i) {
        // The class in the name word's high byte; a match flag beside it.
        uint32_t word = (static_cast<uint32_t>(names[i]->userClass) << 8) | 0x010000u;
        // A person who has the chat extension asked about.
        if (lists_[list].chatCode && names[i]->chatCode == lists_[list].chatCode) word |= kHasChatExtension;
        if (!Xmit(8, EncodeDirName({list, static_cast<int16_t>(i)}, word, names[i]->name.substr(0, 200)))) return;
    }
    std::vector<uint8_t> end(10, 0);
    PutBe16(&end[0], static_cast<uint16_t>(list));
    PutBe16(&end[2], 24);
    PutBe16(&end[8], kLast);
    Xmit(8, end);
}

// Puts a person chosen from a result list into the draft that asked for the list. The request gets
// no reply.
void ComposeServer::Pick(const std::vector<uint8_t>& p) {
    const auto list = static_cast<int16_t>(Be16(&p[0]));
    const auto index = static_cast<int16_t>(Be16(&p[2]));
    const int kind = Be16(&p[4]);
    const auto pos = static_cast<int16_t>(Be16(&p[6]));
    auto l = lists_.find(list);
    // Null for an unknown list or an index outside it; the pick is logged even then, with an empty
    // name.
    const WorldPerson* person = l != lists_.end() && index >= 0 && static_cast<size_t>(index) < l->second.names.size()
                                    ? l->second.names[static_cast<size_t>(index)]
                                    : nullptr;
    const int16_t obj = l != lists_.end() ? l->second.obj : -1;
    out_->Log("pick obj=%d list=%d index=%d kind=%d pos=%d name=\"%s\"", obj, list, index, kind, pos,
              person ? person->name.c_str() : "");
    auto draft = drafts_.find(obj);
    // A person found implies that the list was found, which the use of `l` below relies on.
    if (!person || draft == drafts_.end()) return;
    // A pick for the field that asked (kind 0) goes to the kind of the look-up.
    std::vector<std::string>& names = draft->second.names[kind ? kind : l->second.kind];
    names.insert(names.begin() + std::clamp<long>(pos, 0, static_cast<long>(names.size())), person->name);
}

// Starts or resumes an attachment. The request has options at 0, the draft at 2, the attachment's
// index at 4 and the file's record from 6, with the name length at 16 and the name at 17.
void ComposeServer::Upload(const std::vector<uint8_t>& p, int16_t* nextObject) {
    const auto into = static_cast<int16_t>(Be16(&p[2]));
    const std::string name(reinterpret_cast<const char*>(&p[17]), std::min<size_t>(p[16], 31));
    const int16_t id = (*nextObject)++;
    out_->Log("attach-upload obj=%d into=%d name=%s size=%u options=%d index=%d", id, into, name.c_str(),
              Be32(&p[6 + 42]), Be16(&p[0]), static_cast<int16_t>(Be16(&p[4])));
    out_->Log("attach-record obj=%d options=%d index=%d type=%08x creator=%08x flags=%d rsize=%u dates=%u,%u", id,
              Be16(&p[0]), static_cast<int16_t>(Be16(&p[4])), Be32(&p[6]), Be32(&p[10]), Be16(&p[14]), Be32(&p[6 + 46]),
              Be32(&p[6 + 50]), Be32(&p[6 + 54]));
    auto draft = drafts_.find(into);
    std::vector<uint8_t> r(10, 0);
    if (draft == drafts_.end()) {
        // The first word of the answer stays zero when the upload is taken; here the target is not
        // an open draft, and no upload is recorded.
        PutBe16(&r[0], 1103);
        Xmit(27, r);
        return;
    }
    std::vector<Attachment>& list = draft->second.attachments;
    const bool resume = (Be16(&p[0]) & kOptionResume) != 0;
    const auto index = static_cast<int16_t>(Be16(&p[4]));
    PutBe16(&r[2], static_cast<uint16_t>(id));
    // Resuming needs an index of this draft whose attachment is unfinished and has the same name.
    // If any of these fails, the upload becomes a new attachment and starts from nothing.
    if (resume && index >= 0 && static_cast<size_t>(index) < list.size() && !list[static_cast<size_t>(index)].done &&
        list[static_cast<size_t>(index)].name == name) {
        // The server already holds the first part: the client goes on from there.
        Attachment& a = list[static_cast<size_t>(index)];
        uploads_[id] = {into, index};
        out_->Log("attach-resume obj=%d into=%d index=%d name=%s from=%zu", id, into, index, name.c_str(),
                  a.bytes.size());
        PutBe16(&r[4], 12);
        // With 5000 bytes held the client is told 5000, and its next packets are appended after
        // them.
        PutBe32(&r[6], static_cast<uint32_t>(a.bytes.size()));
        Xmit(27, r);
        return;
    }
    list.push_back({name, {}, false});
    // An index is kept rather than a pointer because the list may grow or shrink during the
    // upload; DeleteAttachment corrects it.
    uploads_[id] = {into, static_cast<int>(list.size() - 1)};
    Xmit(27, r);
}

// Packets of kind 12 add to the attachment's bytes; the last one of kind 13 completes it, and its
// own data is counted in the log but not stored. Take has checked that the id is an upload.
void ComposeServer::Packet(const std::vector<uint8_t>& p) {
    const auto id = static_cast<int16_t>(Be16(&p[0]));
    // Copies, not references: the entry is erased below while both values are still needed.
    const auto [into, index] = uploads_[id];
    auto draft = drafts_.find(into);
    // The draft can have been closed while its upload was under way.
    if (draft == drafts_.end()) return;
    Attachment& a = draft->second.attachments[static_cast<size_t>(index)];
    const int kind = Be16(&p[2]);
    const uint16_t word = Be16(&p[6]);
    // The low 15 bits are the count, cut to what arrived: 0x8064 means 100 bytes and the last
    // mark.
    const size_t count = std::min<size_t>(word & 0x7FFF, p.size() - 8);
    out_->Log("attach-packet obj=%d kind=%d count=%zu last=%d", id, kind, count, (word & kLast) ? 1 : 0);
    if (kind == 12) a.bytes.insert(a.bytes.end(), p.begin() + 8, p.begin() + 8 + static_cast<long>(count));
    // The last mark on a packet of kind 12 does not finish the attachment.
    if (kind != 13 || !(word & kLast)) return;
    a.done = true;
    uploads_.erase(id);
    const std::string sha = Sha256Hex(a.bytes.data(), a.bytes.size());
    out_->Log("attachment obj=%d index=%d name=%s bytes=%zu sha256=%s", into, index, a.name.c_str(), a.bytes.size(),
              sha.c_str());
    // Sent again now that `done` is set, so that the record no longer has the incomplete status.
    SendAttachmentRecord(into, index);
}

// Sends the list record of one attachment. The draft and the index must exist; nothing is checked
// here.
bool ComposeServer::SendAttachmentRecord(int16_t obj, int index) {
    const Attachment& a = drafts_[obj].attachments[static_cast<size_t>(index)];
    ListEntry e;
    e.type = 6;
    e.icon = 6;
    e.status = a.done ? 0 : kStatusIncomplete;
    // Size in units of 1024 bytes, rounded up: 0 gives 0, 1 and 1024 give 1, 1025 gives 2.
    e.sizeWord = static_cast<int16_t>((a.bytes.size() + 1023) / 1024);
    return Xmit(8, EncodeAttachment({obj, static_cast<int16_t>(index)}, e, a.name, 0, 0));
}

void ComposeServer::DeleteAttachment(int16_t obj, int index) {
    std::vector<Attachment>& list = drafts_[obj].attachments;
    if (index < 0 || static_cast<size_t>(index) >= list.size()) {
        out_->Log("attachment-delete obj=%d index=%d unknown", obj, index);
        return;
    }
    out_->Log("attachment-delete obj=%d index=%d name=%s", obj, index, list[static_cast<size_t>(index)].name.c_str());
    // Later attachments move down by one, so the stored upload indexes have to follow at once.
    list.erase(list.begin() + index);
    // Uploads still under way into later attachments follow their indexes.
    for (auto it = uploads_.begin(); it != uploads_.end();) {
        auto& [draft, at] = it->second;
        // The upload's own attachment is gone, so the upload is forgotten.
        if (draft == obj && at == index) {
            it = uploads_.erase(it);
            continue;
        }
        // After attachment 1 is deleted, an upload into 3 continues into 2.
        if (draft == obj && at > index) --at;
        ++it;
    }
}

// Logs the message of an outbox row as it stands and passes it on. The draft stays open until
// request 12, and no reply is sent.
void ComposeServer::Sent(const std::vector<uint8_t>& p) {
    const auto container = static_cast<int16_t>(Be16(&p[0]));
    const int row = static_cast<int16_t>(Be16(&p[2]));
    // Request 26 with 1 takes a sent message back.
    if (Be16(&p[4]) == 1) {
        out_->Log("unsend obj=%d row=%d", container, row);
        return;
    }
    for (const auto& entry : drafts_) {
        const int16_t id = entry.first;
        const Draft& d = entry.second;
        if (container != kOutbox || d.row != row) continue;
        std::string attachments;
        int pending = 0;
        for (const Attachment& a : d.attachments) {
            // Unfinished attachments are counted but not listed, and one of them is enough to keep
            // the message from being delivered below.
            if (!a.done) {
                ++pending;
                continue;
            }
            attachments += (attachments.empty() ? "" : ";") + a.name + ":" + Sha256Hex(a.bytes.data(), a.bytes.size());
        }
        // Uses find because the draft is const here and a line without recipients may have no
        // entry; it then prints as empty.
        auto names = [&](int kind) {
            auto it = d.names.find(kind);
            return it == d.names.end() ? std::string() : Joined(it->second);
        };
        out_->Log("sent obj=%d to=[%s] cc=[%s] bcc=[%s] subject=\"%s\" body=\"%s\" attachments=[%s] pending=%d", id,
                  names(4).c_str(), names(5).c_str(), names(14).c_str(), d.subject.c_str(), Printable(d.body).c_str(),
                  attachments.c_str(), pending);
        // The callback gets one list of the names in the order To, cc, bcc, without removing
        // duplicates; attachments are not passed to it.
        if (delivered && !pending) {
            std::vector<std::string> all;
            for (int kind : {4, 5, 14})
                if (auto it = d.names.find(kind); it != d.names.end()) all.insert(all.end(), it->second.begin(), it->second.end());
            delivered(all, d.subject, d.body);
        }
        return;
    }
    // Reached when the container is not the outbox or no open draft has the row.
    out_->Log("send obj=%d row=%d unknown", container, row);
}

}  // namespace peer
