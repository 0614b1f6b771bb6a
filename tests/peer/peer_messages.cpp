/*
 * Answers a test client's requests about messages: it builds a message for any folder row, streams
 * it as a series of records and logs what the client sends back. Parsed message lines fill the
 * list that a row is looked up in, and a generated message stands in where no line matches. Take
 * is the entry point: it routes a request by command and object id, and hands out new ids from the
 * caller's counter. Opening a message records its id, and later edits, picture requests and the
 * close are matched against those ids. A folder must be registered before its rows can be opened.
 */
#include "tests/peer/peer_messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <poll.h>

#include "tests/peer/peer_bodypictures.h"
#include "tests/peer/peer_listrecords.h"
#include "tests/peer/peer_records.h"

namespace peer {

namespace {

// Combined with the command number to form the answer's number, so request 7 is answered as 0x87.
constexpr int kReplyBit = 0x80;
constexpr int kObjData = 8;
// Shares the 16-bit length word of an object data record, which leaves 15 bits for the length
// itself.
constexpr uint16_t kLast = 0x8000;
constexpr size_t kPictureChunk = 512;

// Base 0 lets a test file write 0x20 as well as 32, and makes a leading zero octal, so 010 is 8.
// Text left after the digits fails the call. An overflowing number comes back clamped to the limit
// of long long, so the callers' range checks turn it down. *out may be written even when the
// result is false.
bool Number(const std::string& s, long long* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    *out = std::strtoll(s.c_str(), &end, 0);
    return end && *end == 0;
}

// Puts a 10-byte header before the payload: id, type, index, a zero word, then the length with the
// last flag in its top bit. A final piece of 50 bytes has the length word 0x8032. n must stay
// below 0x8000 or it would run into the flag; pieces here are at most 900 bytes. With n of 0,
// bytes may be null.
std::vector<uint8_t> ObjData(int16_t id, uint16_t type, int16_t index, const uint8_t* bytes, size_t n, bool last) {
    std::vector<uint8_t> r(10);
    PutBe16(&r[0], static_cast<uint16_t>(id));
    PutBe16(&r[2], type);
    PutBe16(&r[4], static_cast<uint16_t>(index));
    PutBe16(&r[8], static_cast<uint16_t>(n | (last ? kLast : 0)));
    r.insert(r.end(), bytes, bytes + n);
    return r;
}

// A text field record of the data stream: {id, length, type 0, length byte,
// text}.
FieldRecord Text(int16_t id, const std::string& text) { return TextField(id, text.substr(0, 255)); }

std::string HexOf(const uint8_t* p, size_t n) { return Hex(p, n); }

}  // namespace

// Depends on nothing but the folder and the row, so opening a row twice gives the same message.
// Row 3 takes topic 15 % 8 = 7 and name 9 % 6 = 3, giving "Welcome aboard 003" from Di Evans. The
// row must not be negative, because % keeps the sign and would index before the tables.
WorldMessage GeneratedMessage(const std::string& folder, int row) {
    static const char* const kTopics[] = {"Budget review", "Release plan", "Team lunch", "Printer on floor 3",
                                          "Weekly report", "Holiday schedule", "Server upgrade", "Welcome aboard"};
    static const char* const kNames[] = {"Ann Lee", "Bo Chen", "Cy Diaz", "Di Evans", "Ed Fox", "Flo Gray"};
    WorldMessage m;
    m.folder = folder;
    m.row = row;
    char subject[64];
    std::snprintf(subject, sizeof subject, "%s %03d", kTopics[(row * 5) % 8], row);
    m.subject = subject;
    m.from = kNames[(row * 3) % 6];
    // Line breaks as the world file writes them: MessageBodyBytes makes them CR.
    m.body = "Hello,\\nthis is message " + std::to_string(row) + " of " + folder + ".\\nRegards";
    return m;
}

// Builds the message in a local and appends it once the whole line has passed, so a failed line
// leaves *out as it was. A repeated key overwrites the earlier value, except for line and
// line-number, which add up.
bool ParseMessageLine(const std::vector<std::string>& words, std::vector<WorldMessage>* out, std::string* error) {
    WorldMessage m;
    bool haveRow = false;
    for (const std::string& w : words) {
        if (w == "draft") {
            m.draft = true;
            continue;
        }
        const size_t eq = w.find('=');
        if (eq == std::string::npos) {
            *error = "expected key=value, found " + w;
            return false;
        }
        // Splits at the first equals sign, so a value may contain more of them.
        const std::string key = w.substr(0, eq), value = w.substr(eq + 1);
        long long n = 0;
        bool ok = true;
        // Each numeric key tests its range in the same condition as its name. A value out of range
        // therefore matches no branch and ends in the last else, the same way as an unknown key,
        // and both give the "bad value" error.
        if (key == "folder") m.folder = value;
        else if (key == "row" && Number(value, &n) && n >= 0 && n < 32768) m.row = static_cast<int>(n), haveRow = true;
        else if (key == "from") m.from = value;
        else if (key == "to") m.to = value;
        else if (key == "cc") m.cc = value;
        else if (key == "subject") m.subject = value;
        else if (key == "body") m.body = value;
        else if (key == "repeat" && Number(value, &n) && n >= 1 && n <= 100000) m.repeat = static_cast<int>(n);
        else if (key == "styles" && (value == "old" || value == "none")) m.oldStyles = value == "old";
        else if (key == "form" && Number(value, &n) && n >= 0 && n < 32768) m.form = static_cast<int>(n);
        else if (key == "piece" && Number(value, &n) && n >= 1 && n <= 900) m.piece = static_cast<int>(n);
        else if (key == "attachments" && Number(value, &n) && n >= 0 && n <= 100) m.attachments = static_cast<int>(n);
        else if (key == "pictures" && Number(value, &n) && n >= 0 && n <= 8) m.pictures = static_cast<int>(n);
        else if (key == "picture-stall-at" && Number(value, &n) && n >= 0 && n < 1000000)
            m.pictureStallAt = static_cast<uint32_t>(n);
        else if (key == "picture-stall-ms" && Number(value, &n) && n >= 0 && n <= 60000)
            m.pictureStallMs = static_cast<uint32_t>(n);
        else if (key == "flags" && Number(value, &n) && n >= 0 && n <= 0x7FFFFFFF) m.flags = static_cast<uint32_t>(n);
        else if (key == "line" || key == "line-number") {
            // FIELD:LINE:VALUE
            WorldLineField f;
            const size_t a = value.find(':'), b = a == std::string::npos ? a : value.find(':', a + 1);
            long long field = 0, line = 0, n = 0;
            ok = b != std::string::npos && Number(value.substr(0, a), &field) && field > 0 && field < 32768 &&
                 Number(value.substr(a + 1, b - a - 1), &line) && line >= 0 && line < 32768;
            if (ok) {
                f.field = static_cast<int16_t>(field);
                f.line = static_cast<int16_t>(line);
                f.number = key == "line-number";
                // For a text line n stays 0, so f.value is 0 and f.text carries the content.
                if (f.number) ok = Number(value.substr(b + 1), &n) && n >= INT32_MIN && n <= INT32_MAX;
                f.value = static_cast<int32_t>(n);
                f.text = value.substr(b + 1);
                if (ok) m.lines.push_back(f);
            }
        } else if (key == "rect") {
            int v[4];
            ok = std::sscanf(value.c_str(), "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]) == 4;
            for (int i = 0; ok && i < 4; ++i) m.rect[i] = static_cast<int16_t>(v[i]);
        } else ok = false;
        if (!ok) {
            *error = "bad value for " + key + ": " + value;
            return false;
        }
    }
    // haveRow is needed because row 0 is valid and also the default, so the value alone cannot
    // show whether a row was given.
    if (m.folder.empty() || !haveRow) {
        *error = "a message needs a folder and a row";
        return false;
    }
    out->push_back(m);
    return true;
}

std::string MessageBodyBytes(const WorldMessage& m) {
    std::string one;
    for (size_t i = 0; i < m.body.size(); ++i) {
        // The two characters backslash and n become one CR. A backslash at the very end of the
        // text, or before another character, is kept as it is.
        if (m.body[i] == '\\' && i + 1 < m.body.size() && m.body[i + 1] == 'n') {
            one.push_back('\r');
            ++i;
        } else {
            one.push_back(m.body[i]);
        }
    }
    std::string all;
    // Copies are joined with nothing between them: a\nb repeated twice gives "a", CR, "ba", CR,
    // "b", six bytes in all. A break between copies has to be part of the body.
    for (int i = 0; i < m.repeat; ++i) all += one;
    return all;
}

// Takes the body with its line breaks already turned into CR, since the offsets count bytes of the
// text as sent. The result is 31 bytes: a 10-byte header, three runs of 3 bytes, and styles of 3,
// 3 and 6 bytes.
std::vector<uint8_t> CompactStyles(const std::string& body) {
    // Header: version 0, not compound, no font names, the run and style counts.
    const size_t firstBreak = body.find('\r');
    // For "ab", CR, "cd", CR, "ef" the second line starts at 3 and the third at 6. Without a break
    // the start falls at the end of the text, so the later runs cover nothing.
    const size_t secondStart = firstBreak == std::string::npos ? body.size() : firstBreak + 1;
    const size_t secondBreak = body.find('\r', secondStart);
    const size_t thirdStart = secondBreak == std::string::npos ? body.size() : secondBreak + 1;
    std::vector<uint8_t> s = {0, 0, 0, 0, 0, 0, 0, 3, 0, 3};
    // A run is a big-endian 16-bit start offset and a style index, and it lasts until the next run
    // starts. The callers clamp offsets to 0xFFFF because a larger one would wrap to an earlier
    // place in the text.
    auto run = [&](size_t at, uint8_t style) {
        s.push_back(static_cast<uint8_t>(at >> 8));
        s.push_back(static_cast<uint8_t>(at));
        s.push_back(style);
    };
    run(0, 1);
    run(std::min<size_t>(secondStart, 0xFFFF), 2);
    run(std::min<size_t>(thirdStart, 0xFFFF), 0);
    // Styles: font (2, Arial), flags (face in the low bits, 0x80 a colour
    // follows), size; then red.
    const uint8_t plain[] = {2, 0, 12};
    const uint8_t bold[] = {2, 1, 12};
    const uint8_t red[] = {2, 0x80, 12, 0xC0, 0x00, 0x00};
    // The order of these inserts defines the indexes the runs use: 0 plain, 1 bold, 2 red.
    s.insert(s.end(), plain, plain + sizeof plain);
    s.insert(s.end(), bold, bold + sizeof bold);
    s.insert(s.end(), red, red + sizeof red);
    return s;
}

bool MessageServer::Send(const std::vector<uint8_t>& record) {
    return peer_->Xmit(kObjData | kReplyBit, record.data(), static_cast<uint32_t>(record.size()));
}

// False means the request is not one of these and the caller may try elsewhere. Folder requests
// are tested first, then pictures, then edits of open messages. *nextObject advances by one only
// when a new object is handed out, for a message or a picture.
bool MessageServer::Take(int cmd, const std::vector<uint8_t>& p, int16_t* nextObject) {
    if (p.size() < 2) return false;
    const auto obj = static_cast<int16_t>(Be16(&p[0]));
    // A message's own delete is also command 11; it is told apart by its object id not being a
    // folder's and is handled further down. The row is logged and acknowledged but stays in the
    // message list, so it can still be opened afterwards.
    if (cmd == 11 && p.size() >= 6 && Be16(&p[2]) == 1 && folders_.count(obj)) {
        // A message row deleted from its folder (or from its own window).
        out_->Log("row-delete obj=%d row=%d", obj, static_cast<int16_t>(Be16(&p[4])));
        // The answer names the folder and the row it deleted, so that the
        // client marks that row deleted.
        uint8_t ok[10] = {};
        PutBe16(ok + 2, static_cast<uint16_t>(obj));
        PutBe16(ok + 4, Be16(&p[4]));
        peer_->Xmit(11 | kReplyBit, ok, sizeof ok);
        return true;
    }
    // A row before the first names no message: left to the world's opens,
    // which refuse it.
    if (cmd == 7 && p.size() >= 4 && folders_.count(obj) && static_cast<int16_t>(Be16(&p[2])) >= 0) {
        const int row = static_cast<int16_t>(Be16(&p[2]));
        out_->Log("request 7 obj=%d sub=%d", obj, row);
        Open(obj, row, (*nextObject)++);
        return true;
    }
    int16_t message = 0, sub = 0, index = 0;
    if (cmd == 68 && ReadPictureRequest(p, &message, &sub, &index) && withPictures_.count(message)) {
        const WorldMessage& m = withPictures_[message];
        // The index must be below the message's picture count. A refusal carries a nonzero code in
        // its first word, which a served picture's reply leaves at 0, and it uses up no object id.
        if (sub != -1 || index < 0 || index >= m.pictures) {
            out_->Log("picture request unreadable %s", HexOf(p.data(), p.size()).c_str());
            uint8_t r[44] = {};
            PutBe16(r, 1081);
            peer_->Xmit(68 | kReplyBit, r, sizeof r);
            return true;
        }
        // Only the second picture pauses, so that a window closed then has
        // one picture shown, one arriving and one waiting.
        const bool stalls = index == 1;
        ServePicture(message, index, (*nextObject)++, stalls ? m.pictureStallAt : 0,
                     stalls ? m.pictureStallMs : 0);
        return true;
    }
    if (!open_.count(obj)) return false;
    if (cmd == 9 && p.size() >= 7 && Be16(&p[2]) == 9) {
        // The length byte comes from the client, so it is cut to the bytes that really follow it.
        const size_t n = std::min<size_t>(p[6], p.size() - 7);
        out_->Log("subject obj=%d \"%s\"", obj, std::string(p.begin() + 7, p.begin() + 7 + static_cast<long>(n)).c_str());
    } else if (cmd == 9) {
        TakeField(p);
    } else if (cmd == 10 && p.size() >= 12) {
        const size_t n = std::min<size_t>(Be16(&p[10]), p.size() - 12);
        // Logs the count the client claimed, but at most 64 of the bytes that arrived, so the two
        // can differ.
        out_->Log("insert obj=%d kind=%d offset=%u count=%u bytes=%s", obj, Be16(&p[2]), Be32(&p[6]), Be16(&p[10]),
                  HexOf(&p[12], std::min<size_t>(n, 64)).c_str());
    } else if (cmd == 11 && p.size() >= 14) {
        out_->Log("delete obj=%d kind=%d offset=%u len16=%u len32=%d", obj, Be16(&p[2]), Be32(&p[4]), Be16(&p[8]),
                  static_cast<int32_t>(Be32(&p[10])));
    } else if (cmd == 18) {
        out_->Log("hint obj=%d", obj);
    } else if (cmd == 12) {
        out_->Log("close obj=%d", obj);
        // The three maps are cleared together; after this, edits and picture requests for the id
        // are no longer taken here.
        open_.erase(obj);
        where_.erase(obj);
        withPictures_.erase(obj);
    } else {
        return false;
    }
    return true;
}

void MessageServer::TakeField(const std::vector<uint8_t>& p) {
    // Field data of a field from 1000 up: {id, field, line, 0, length at 8,
    // type word and value at 10}.
    if (p.size() < 12) return;
    const int field = Be16(&p[2]);
    // The length counts from the type word at 10, so it includes those two bytes: a length of 6
    // means the type and 4 bytes of value. It is cut to the record's end, and anything too short
    // for a type word is dropped without a log line.
    const size_t length = std::min<size_t>(Be16(&p[8]), p.size() - 10);
    if (length < 2) return;
    out_->Log("fielddata obj=%d field=%d line=%d type=%d bytes=%s", static_cast<int16_t>(Be16(&p[0])), field,
              static_cast<int16_t>(Be16(&p[4])), Be16(&p[10]), HexOf(&p[12], length - 2).c_str());
}

WorldMessage MessageServer::MessageAt(const std::string& folder, int row) const {
    WorldMessage m = GeneratedMessage(folder, row);
    // Does not stop at the first match, so when two message lines name the same row, the later one
    // wins.
    for (const WorldMessage& w : messages_)
        if (w.folder == folder && w.row == row) m = w;
    return m;
}

std::string MessageServer::FolderName(int16_t id) const {
    auto it = folders_.find(id);
    return it == folders_.end() ? std::string() : it->second;
}

// Knows the messages opened through Open; one sent by calling OpenMessage directly has no entry
// here. The outputs are left untouched when the result is false.
bool MessageServer::OpenedAt(int16_t id, std::string* folder, int* row) const {
    auto it = where_.find(id);
    if (it == where_.end()) return false;
    *folder = it->second.first;
    *row = it->second.second;
    return true;
}

// The folder must be open: the [] lookup would otherwise add it with an empty name, and Take would
// then accept it as a folder. where_ is filled after the message has been sent, so a
// moreAttachments callback gets the folder and row as arguments and cannot yet look them up by id.
void MessageServer::Open(int16_t folder, int row, int16_t id, int code) {
    const std::string name = folders_[folder];
    OpenMessage(MessageAt(name, row), id, code, folder);
    where_[id] = {name, row};
}

// Sends the open reply, sender and date fields, subject, line values, attachments, text, styles
// and an end record, in that order. The first send that fails abandons the rest. The text and
// styles are prepared up front because the reply already states the text's length.
void MessageServer::OpenMessage(const WorldMessage& m, int16_t id, int code, int16_t container, int listRow) {
    const std::string& name = m.folder;
    const int row = m.row;
    PictureBody pictured;
    if (m.pictures > 0) pictured = MakePictureBody(MessageBodyBytes(m), m.pictures, charset_);
    const std::string body = m.pictures > 0 ? pictured.text : MessageBodyBytes(m);
    // Pictures bring their own styles, old styles are computed from the text, and otherwise the
    // stream is empty and no style record is sent.
    std::vector<uint8_t> styles =
        m.pictures > 0 ? pictured.styles : m.oldStyles ? CompactStyles(body) : std::vector<uint8_t>();
    uint16_t styleKind = m.pictures > 0 ? 42 : 32;
    // A draft comes back with the styles a client stored with it, the newer
    // stream when there is one.
    for (int kind : {42, 32}) {
        auto kept = m.keptStyles.find(kind);
        // A message with pictures skips both kinds, because its styles belong to the text built
        // with the pictures.
        if (m.pictures > 0 || kept == m.keptStyles.end() || kept->second.empty()) continue;
        styles = kept->second;
        styleKind = static_cast<uint16_t>(kind);
        break;
    }
    uint8_t r[36] = {};
    r[2] = 4;  // a message
    PutBe16(r + 4, static_cast<uint16_t>(id));
    // The open record: name count, form id, data length, attachment count,
    // the window's rectangle (1/72 inch).
    PutBe16(r + 8, 0);
    PutBe16(r + 10, static_cast<uint16_t>(m.form));
    PutBe32(r + 12, static_cast<uint32_t>(body.size()));
    PutBe16(r + 16, static_cast<uint16_t>(m.attachments));
    for (int i = 0; i < 4; ++i) PutBe16(r + 18 + 2 * i, static_cast<uint16_t>(m.rect[i]));
    // A draft with flags=4 is sent as 0x24.
    PutBe32(r + 30, (m.draft ? 0x20u : 0u) | m.flags);
    PutBe16(r + 34, static_cast<uint16_t>(charset_));
    // A special open names the row and its container before the record.
    std::vector<uint8_t> reply(code == 63 ? 8 : 0, 0);
    // Code 63 puts 8 bytes before the open record, making 44 instead of 36, so the offsets within
    // the record itself stay the same for every code.
    if (code == 63) {
        PutBe16(&reply[2], static_cast<uint16_t>(listRow >= 0 ? listRow : row));
        PutBe16(&reply[4], static_cast<uint16_t>(container));
    }
    reply.insert(reply.end(), r, r + sizeof r);
    if (!peer_->Xmit(code | kReplyBit, reply.data(), static_cast<uint32_t>(reply.size()))) return;
    // Set as soon as the reply is out, so the id counts as open even if a later record fails to
    // send.
    open_[id] = true;
    // The header fields in one stream record.
    std::vector<FieldRecord> fields = {Text(5, m.from), Text(9, m.to), Text(3, dateText ? dateText(name, row) : "Tue, 15 Dec 2026 09:30")};
    if (!m.cc.empty()) fields.push_back(Text(11, m.cc));
    const std::vector<uint8_t> stream = EncodeFields(fields);
    if (!Send(ObjData(id, 20, 0, stream.data(), stream.size(), true))) return;
    // The cut also keeps the length within the single byte that precedes the text.
    const std::string subject = m.subject.substr(0, 81);
    std::vector<uint8_t> s = {static_cast<uint8_t>(subject.size())};
    s.insert(s.end(), subject.begin(), subject.end());
    if (!Send(ObjData(id, 9, 0, s.data(), s.size(), true))) return;
    // The values of the fields' lines, a field record a line.
    std::map<int16_t, std::vector<FieldRecord>> byLine;
    for (const WorldLineField& f : m.lines)
        byLine[f.line].push_back(f.number ? LongField(f.field, f.value) : Text(f.field, f.text));
    for (const auto& [line, lineFields] : byLine) {
        const std::vector<uint8_t> record = EncodeFields(lineFields);
        if (!Send(ObjData(id, 20, line, record.data(), record.size(), true))) return;
    }
    // Copied on purpose, because the message's id is written into the first word of each record
    // before it goes out.
    for (std::vector<uint8_t> a : pictured.attachments) {
        PutBe16(&a[0], static_cast<uint16_t>(id));
        if (!Send(a)) return;
    }
    // From here on Take serves picture requests for this id, from this copy of the message.
    if (m.pictures > 0) withPictures_[id] = m;
    // The files attached to the message, each with a line in the envelope.
    for (int i = 0; i < m.attachments; ++i) {
        // Numbering goes on after the pictures: with two pictures, the first file is attachment 2.
        std::vector<uint8_t> a = AttachmentRecord(m.pictures + i, "file" + std::to_string(i + 1) + ".txt", false,
                                                  12 * (i + 1), 0x54455854u, 0x74747874u);
        PutBe16(&a[0], static_cast<uint16_t>(id));
        if (!Send(a)) return;
    }
    if (moreAttachments) moreAttachments(id, m.folder, m.row);
    size_t pieces = 0;
    // A text of 450 bytes with a piece of 200 goes as 200, 200 and 50, and the third carries the
    // last flag because 400 + 50 reaches the end. An empty text sends no piece at all. The piece
    // size must be at least 1 for the loop to advance, which the parser enforces.
    for (size_t at = 0; at < body.size(); at += static_cast<size_t>(m.piece), ++pieces) {
        const size_t n = std::min<size_t>(static_cast<size_t>(m.piece), body.size() - at);
        const auto* bytes = reinterpret_cast<const uint8_t*>(body.data() + at);
        if (!Send(ObjData(id, 6, 0, bytes, n, at + n >= body.size()))) return;
    }
    for (size_t at = 0; at < styles.size(); at += static_cast<size_t>(m.piece)) {
        const size_t n = std::min<size_t>(static_cast<size_t>(m.piece), styles.size() - at);
        if (!Send(ObjData(id, styleKind, 0, styles.data() + at, n, at + n >= styles.size()))) return;
    }
    // A bare header with no payload: type 24, length 0 and the last flag, which closes the whole
    // message rather than one stream.
    uint8_t end[10] = {};
    PutBe16(end, static_cast<uint16_t>(id));
    PutBe16(end + 2, 24);
    PutBe16(end + 8, kLast);
    if (!peer_->Xmit(kObjData | kReplyBit, end, sizeof end)) return;
    out_->Log("message obj=%d \"%s\" opened with %zu body byte(s) in %zu piece(s)%s%s", id, m.subject.c_str(),
              body.size(), pieces,
              styles.empty() ? "" : styleKind == 42 ? ", native styles" : ", old styles", m.draft ? ", editable" : "");
    if (m.pictures > 0) out_->Log("message obj=%d has %d picture(s)", id, m.pictures);
}

// The reply tells the client the new object id, and every record after it is addressed to that id;
// obj appears in the log alone. The order is reply, file information, data chunks, end record.
bool MessageServer::ServePicture(int16_t obj, int index, int16_t attachObj, uint32_t stallAfter, uint32_t stallMs) {
    const std::vector<uint8_t> png = PicturePng(index);
    out_->Log("picture obj=%d index=%d as obj=%d bytes=%zu", obj, index, attachObj, png.size());
    uint8_t reply[44] = {};
    reply[10] = 6;
    PutBe16(reply + 12, static_cast<uint16_t>(attachObj));
    if (!peer_->Xmit(68 | kReplyBit, reply, sizeof reply)) return false;
    // The file information: the server's (86 bytes) and the Mac one at 94,
    // with the type, the creator, the name and the data fork's length.
    std::vector<uint8_t> info(152 - 10);
    const std::string name = PictureName(index);
    PutBe32(&info[84], 0x504E4766u);
    PutBe32(&info[88], 0x6F676C65u);
    info[94] = static_cast<uint8_t>(name.size());
    // The name starts at 95 and the data length is written at 126, so a name may have at most 31
    // bytes.
    std::memcpy(&info[95], name.data(), name.size());
    PutBe32(&info[126], static_cast<uint32_t>(png.size()));
    if (!Send(ObjData(attachObj, 43, 0, info.data(), info.size(), true))) return false;
    bool stalled = false;
    for (size_t at = 0; at < png.size(); at += kPictureChunk) {
        // Pauses once, before the first chunk that starts at or after stallAfter. With 1000, the
        // chunks at 0 and 512 go out and the pause comes before 1024. An offset past the last
        // chunk's start gives no pause.
        if (!stalled && stallMs && at >= stallAfter) {
            stalled = true;
            out_->Log("picture obj=%d stalled at %zu", attachObj, at);
            // Flushed before the wait, so a test reading the transcript can see the stall while it
            // lasts.
            out_->Flush();
            // With no descriptors to watch, poll is a plain sleep in real time, whatever clock the
            // link uses.
            poll(nullptr, 0, static_cast<int>(stallMs));
        }
        const size_t n = std::min(kPictureChunk, png.size() - at);
        if (!Send(ObjData(attachObj, 12, 0, png.data() + at, n, at + n >= png.size()))) return false;
    }
    if (!Send(ObjData(attachObj, 24, 0, nullptr, 0, true))) return false;
    out_->Log("picture obj=%d sent", attachObj);
    return true;
}

}  // namespace peer
