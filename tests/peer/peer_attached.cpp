/*
 * Parses the world's "attached" and "pref" lines, turns preferences into object data records and
 * serves messages attached to other messages. AttachedObjectServer hooks into the message server:
 * when that calls moreAttachments for an opened message, SendRecords adds the attachment records
 * and notes the message's id in opened_. A later request 68 reaches Take, which uses opened_ to
 * get from the id back to folder and row, finds the attached object and has OpenAttached send it
 * as a new object. Take therefore recognises only messages that have been through SendRecords.
 */
#include "tests/peer/peer_attached.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tests/peer/peer_bodypictures.h"
#include "tests/peer/peer_listrecords.h"
#include "tests/peer/peer_messages.h"
#include "tests/peer/peer_records.h"

namespace peer {

namespace {

constexpr int kReplyBit = 0x80;
constexpr int kObjData = 8;
// Set in a record's length word to mark the last piece; the low 15 bits hold the length.
constexpr uint16_t kLast = 0x8000;
constexpr uint8_t kTypeMessage = 4;
constexpr int kErrNotServed = 1212;

// Accepts a number only if it fills the whole string, so "12x" and an empty string fail. Base 0
// lets the prefix choose the base: "0x10" is 16 and "010" is 8.
bool Number(const std::string& s, long long* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    *out = std::strtoll(s.c_str(), &end, 0);
    return end && *end == 0;
}

// Builds a complete record in one piece: a 10-byte header, then the bytes. Five bytes give the
// length word 0x8005; n has to stay below 0x8000, as the top bit is the mark.
std::vector<uint8_t> ObjData(int16_t id, uint16_t type, const uint8_t* bytes, size_t n) {
    std::vector<uint8_t> r(10);
    PutBe16(&r[0], static_cast<uint16_t>(id));
    PutBe16(&r[2], type);
    PutBe16(&r[8], static_cast<uint16_t>(n | kLast));
    r.insert(r.end(), bytes, bytes + n);
    return r;
}

// Turns a written backslash and n, two characters, into one CR. The search resumes just after the
// inserted CR.
std::string LineBreaks(std::string text) {
    for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1)) text.replace(at, 2, "\r");
    return text;
}

}  // namespace

// Fills a local record and appends it only once all words are accepted, so a bad line leaves out
// unchanged. Keys not given keep the defaults of WorldAttached.
bool ParseAttachedLine(const std::vector<std::string>& words, std::vector<WorldAttached>* out, std::string* error) {
    WorldAttached a;
    bool haveFolder = false, haveRow = false, haveIndex = false;
    for (const std::string& w : words) {
        const size_t eq = w.find('=');
        if (eq == std::string::npos) {
            *error = "attached: \"" + w + "\" is not key=value";
            return false;
        }
        // Split at the first equals sign, so a value may itself contain one.
        const std::string key = w.substr(0, eq), value = w.substr(eq + 1);
        long long n = 0;
        // The comma sets the value and its flag in one branch. An empty folder name still counts
        // as given.
        if (key == "folder") a.folder = value, haveFolder = true;
        else if (key == "row" && Number(value, &n) && n >= 0 && n < 32768) a.row = static_cast<int>(n), haveRow = true;
        else if (key == "index" && Number(value, &n) && n >= 0 && n < 32768) a.index = static_cast<int>(n), haveIndex = true;
        else if (key == "name") a.name = value;
        else if (key == "from") a.from = value;
        else if (key == "subject") a.subject = value;
        else if (key == "body") a.body = value;
        else {
            *error = "attached: unknown or bad \"" + w + "\"";
            return false;
        }
    }
    // Flags are needed because 0 is a valid row and index and cannot stand for "not given".
    if (!haveFolder || !haveRow || !haveIndex) {
        *error = "attached: folder, row and index are needed";
        return false;
    }
    out->push_back(a);
    return true;
}

// Like ParseAttachedLine, appends only a complete preference. If a line has both value and text,
// the text wins, since isText stays set and PrefRecords tests it first.
bool ParsePrefLine(const std::vector<std::string>& words, std::vector<WorldPref>* out, std::string* error) {
    WorldPref p;
    bool haveId = false, haveValue = false;
    for (const std::string& w : words) {
        const size_t eq = w.find('=');
        // A word without an equals sign becomes a key with an empty value. Number rejects that for
        // the numeric keys, and the text key tests eq itself, so "text=" is an empty text but a
        // bare "text" is an error.
        const std::string key = w.substr(0, eq), value = eq == std::string::npos ? "" : w.substr(eq + 1);
        long long n = 0;
        if (key == "id" && Number(value, &n) && n > 0 && n < 32768) p.id = static_cast<int>(n), haveId = true;
        else if (key == "index" && Number(value, &n) && n >= 0 && n < 32768) p.index = static_cast<int>(n);
        else if (key == "value" && Number(value, &n)) p.value = static_cast<int32_t>(n), haveValue = true;
        else if (key == "text" && eq != std::string::npos) p.text = value, p.isText = true, haveValue = true;
        else {
            *error = "pref: unknown or bad \"" + w + "\"";
            return false;
        }
    }
    if (!haveId || !haveValue) {
        *error = "pref: id and a value or text are needed";
        return false;
    }
    out->push_back(p);
    return true;
}

// Builds one record per preference, choosing the form in this order: stored raw bytes, text, long.
// ParsePrefLine leaves type at -1, so lines of the world file take the last two.
std::vector<PeerReply> PrefRecords(int16_t id, const std::vector<WorldPref>& prefs) {
    std::vector<PeerReply> out;
    for (const WorldPref& p : prefs) {
        // {object, field, line, 0, length | last, type, value}: a long (type
        // 14) or a text (type 0, its length first).
        std::vector<uint8_t> r(12);
        PutBe16(&r[0], static_cast<uint16_t>(id));
        PutBe16(&r[2], static_cast<uint16_t>(p.id));
        PutBe16(&r[4], static_cast<uint16_t>(p.index));
        if (p.type >= 0) {
            const std::vector<uint8_t> raw(p.raw.begin(), p.raw.begin() + static_cast<long>(std::min<size_t>(p.raw.size(), 1000)));
            // The length counts the type word at 10 as well as the value, hence the 2.
            PutBe16(&r[8], static_cast<uint16_t>(kLast | (2 + raw.size())));
            PutBe16(&r[10], static_cast<uint16_t>(p.type));
            r.insert(r.end(), raw.begin(), raw.end());
        } else if (p.isText) {
            // The length travels in one byte, so the text is cut to 255. For "abc" the length word
            // is 2 + 1 + 3 = 6 with the mark, 0x8006.
            const std::string t = p.text.substr(0, 255);
            PutBe16(&r[8], static_cast<uint16_t>(kLast | (2 + 1 + t.size())));
            PutBe16(&r[10], 0);
            r.push_back(static_cast<uint8_t>(t.size()));
            r.insert(r.end(), t.begin(), t.end());
        } else {
            // Two bytes of type and four of value; the record grows to 16 bytes before the value
            // is written at 12.
            PutBe16(&r[8], kLast | 6);
            PutBe16(&r[10], 14);
            r.resize(16);
            PutBe32(&r[12], static_cast<uint32_t>(p.value));
        }
        out.push_back({kObjData, r});
    }
    return out;
}

AttachedObjectServer::AttachedObjectServer(const std::vector<WorldAttached>& attached, Peer* peer, Transcript* out,
                                           int charset, MessageServer* messages)
    : attached_(attached), peer_(peer), out_(out), charset_(charset) {
    // The callback captures this, so the object must stay where it is for as long as the message
    // server may call it.
    messages->moreAttachments = [this](int16_t id, const std::string& folder, int row) {
        SendRecords(id, folder, row);
    };
}

// Sends one attachment record for each attached object of this folder and row, and stops at the
// first failed transmission.
void AttachedObjectServer::SendRecords(int16_t id, const std::string& folder, int row) {
    for (const WorldAttached& a : attached_) {
        if (a.folder != folder || a.row != row) continue;
        // Noted only when something matches, so messages without attached objects stay unknown to
        // Take.
        opened_[id] = {folder, row};
        std::vector<uint8_t> record = AttachmentRecord(a.index, a.name, false, 1, 0, 0);
        // AttachmentRecord leaves the object id empty and enters type 6, a file; both are
        // overwritten here so that the entry belongs to this message and shows as a message.
        PutBe16(&record[0], static_cast<uint16_t>(id));
        record[8] = kTypeMessage;
        if (!peer_->Xmit(kObjData | kReplyBit, record.data(), static_cast<uint32_t>(record.size()))) return;
        out_->Log("attached obj=%d index=%d name=\"%s\"", id, a.index, a.name.c_str());
    }
}

// Claims any readable reference to a message in opened_, even if its index matches nothing. A
// handler for that message's own attachments therefore has to be asked first.
bool AttachedObjectServer::Take(int cmd, const std::vector<uint8_t>& p, int16_t* nextObject) {
    int16_t message = 0, sub = 0, index = 0;
    // ReadPictureRequest must come before the lookup, because it fills in message.
    if (cmd != 68 || !ReadPictureRequest(p, &message, &sub, &index) || !opened_.count(message)) return false;
    const auto& [folder, row] = opened_[message];
    for (const WorldAttached& a : attached_)
        if (a.folder == folder && a.row == row && a.index == index && sub == -1) {
            const int16_t id = (*nextObject)++;
            out_->Log("attached obj=%d index=%d opened as obj=%d", message, index, id);
            OpenAttached(a, id);
            return true;
        }
    out_->Log("attached request obj=%d index=%d not served", message, index);
    // A known message with an unknown index gets the open reply, number 7, carrying only the error
    // word.
    uint8_t r[36] = {};
    PutBe16(r, kErrNotServed);
    peer_->Xmit(7 | kReplyBit, r, sizeof r);
    return true;
}

// Sends the open record, header fields, subject, text and end, in that order and all under the new
// id. Returns false at the first record that cannot be sent and skips the rest.
bool AttachedObjectServer::OpenAttached(const WorldAttached& a, int16_t id) {
    // Converted before anything is sent, because the open record states the body's length and that
    // must equal the bytes sent as type 6 below.
    const std::string body = LineBreaks(a.body);
    // The open record of a message: type, id, name count, form 0, the body's
    // length, no attachments, the window's rectangle, the flags and charset.
    uint8_t r[36] = {};
    r[2] = kTypeMessage;
    PutBe16(r + 4, static_cast<uint16_t>(id));
    PutBe32(r + 12, static_cast<uint32_t>(body.size()));
    const uint16_t rect[4] = {80, 420, 420, 900};
    for (int i = 0; i < 4; ++i) PutBe16(r + 18 + 2 * i, rect[i]);
    PutBe16(r + 34, static_cast<uint16_t>(charset_));
    if (!peer_->Xmit(7 | kReplyBit, r, sizeof r)) return false;
    const std::vector<uint8_t> fields =
        EncodeFields({TextField(5, a.from.substr(0, 255)), TextField(9, "Demo User"), TextField(3, "Mon, 14 Dec 2026 16:05")});
    std::vector<uint8_t> record = ObjData(id, 20, fields.data(), fields.size());
    if (!peer_->Xmit(kObjData | kReplyBit, record.data(), static_cast<uint32_t>(record.size()))) return false;
    // Cut to 81 characters and preceded by one length byte.
    const std::string subject = a.subject.substr(0, 81);
    std::vector<uint8_t> s = {static_cast<uint8_t>(subject.size())};
    s.insert(s.end(), subject.begin(), subject.end());
    record = ObjData(id, 9, s.data(), s.size());
    if (!peer_->Xmit(kObjData | kReplyBit, record.data(), static_cast<uint32_t>(record.size()))) return false;
    record = ObjData(id, 6, reinterpret_cast<const uint8_t*>(body.data()), body.size());
    if (!peer_->Xmit(kObjData | kReplyBit, record.data(), static_cast<uint32_t>(record.size()))) return false;
    record = ObjData(id, 24, nullptr, 0);
    return peer_->Xmit(kObjData | kReplyBit, record.data(), static_cast<uint32_t>(record.size()));
}

}  // namespace peer
