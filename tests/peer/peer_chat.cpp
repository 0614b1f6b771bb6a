/*
 * Serves chats to a client, with a shared text file as the room that joins the connections. What a
 * user does is only appended to that file as a tab-separated line: J for a join, M for a message,
 * L for a leave. Relay reads the lines added since its last call and turns those of the joined
 * chat into records for the client, the user's own among them. Join rebuilds the list of people
 * from the file's history before it relays, and a ChatServer is in one chat at a time. SetChatRoom
 * has to come first, since Append does not create the file.
 */
#include "tests/peer/peer_chat.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "objects/chatrecords.h"
#include "tests/peer/peer_records.h"
#include "tests/peer/peer_world.h"

namespace peer {
namespace {

// Or'ed into a request's code to make its reply: 7 is answered as 87 hex.
constexpr int kReplyBit = 0x80;
constexpr int kObjData = 8;
constexpr int kReqOpen = 7;
constexpr int kReqOpenSpecial = 63;
constexpr int kReqClose = 12;
constexpr int kReqSetAttribute = 9;
constexpr int kExtensionData = 6;

// Path of the room file. While it is empty Relay does nothing and the lines given to Append are
// dropped.
std::string gRoom;

// An empty last field is not returned: a message without text splits into three fields, not four,
// which Relay allows for.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) out.push_back(field);
    return out;
}

// The length byte is cut to what the record still holds: with 10 bytes, at = 4 and a length of 20,
// five characters come back.
std::string PStringAt(const std::vector<uint8_t>& p, size_t at) {
    if (at >= p.size()) return "";
    const size_t n = std::min<size_t>(p[at], p.size() - at - 1);
    return std::string(reinterpret_cast<const char*>(&p[at + 1]), n);
}

}  // namespace

// Truncating also creates the file, and forgets whoever an earlier run left in a chat.
void SetChatRoom(const std::string& path) {
    gRoom = path;
    std::ofstream(gRoom, std::ios::trunc);
}

ChatServer::~ChatServer() = default;

bool ChatServer::Take(int cmd, const std::vector<uint8_t>& p, const std::string& user, int16_t desktopID,
                      int16_t* nextObject) {
    // The two opens come first because they need no joined chat; what follows is only for the
    // object of the chat now joined. False means that the request was not taken here.
    if (p.size() < 2) return false;
    const auto obj = static_cast<int16_t>(Be16(&p[0]));
    if (cmd == kReqOpen && p.size() >= 4 && obj == desktopID) {
        const int sub = static_cast<int16_t>(Be16(&p[2]));
        // The sub id is the row's index on the desktop. Rows of another type are turned down
        // before an object id is used up.
        if (sub < 0 || sub >= static_cast<int>(desktop_.size())) return false;
        const WorldRow& row = desktop_[static_cast<size_t>(sub)];
        if (row.type != chatrecords::kChatObjectType) return false;
        out_->Log("request 7 obj=%d sub=%d", obj, sub);
        Join(row.name, user, (*nextObject)++, kReqOpen, row.subType);
        return true;
    }
    // A join by name has no object yet, so its first word is 0. The name must match a chat row of
    // the desktop exactly.
    if (cmd == kReqOpenSpecial && obj == 0 && p.size() > chatrecords::kJoinName) {
        const std::string name = PStringAt(p, chatrecords::kJoinName);
        for (const WorldRow& row : desktop_) {
            if (row.type != chatrecords::kChatObjectType || row.name != name) continue;
            out_->Log("request 63 join \"%s\"", name.c_str());
            Join(row.name, user, (*nextObject)++, kReqOpenSpecial, row.subType);
            return true;
        }
        return false;
    }
    if (id_ < 0 || obj != id_) return false;
    if (cmd == chatrecords::kLineRequest) {
        const std::string text = PStringAt(p, chatrecords::kLineText);
        out_->Log("chat line obj=%d \"%s\"", obj, text.c_str());
        // Nothing is sent from here: the speaker sees the line when Relay reads it back from the
        // room, like everyone else.
        Append('M', text);
        return true;
    }
    if (cmd == chatrecords::kInviteRequest && p.size() >= 4) {
        out_->Log("chat invite obj=%d row=%d,%d", obj, static_cast<int16_t>(Be16(&p[0])),
                  static_cast<int16_t>(Be16(&p[2])));
        return true;
    }
    // Data of a chat run by an extension: request 9 of kind 6, the count at
    // 10 and the bytes from 12.
    if (cmd == kReqSetAttribute && p.size() >= 12 && Be16(&p[2]) == kExtensionData) {
        out_->Log("chat data obj=%d count=%d bytes=%zu", obj, Be16(&p[10]), p.size() - 12);
        return true;
    }
    if (cmd == kReqClose) {
        out_->Log("close obj=%d", obj);
        Leave();
        return true;
    }
    return false;
}

bool ChatServer::Join(const std::string& chat, const std::string& user, int16_t id, int code, int extension) {
    // Must run before the names change, because the L line is written with the old chat_ and
    // user_.
    Leave();
    chat_ = chat;
    user_ = user;
    id_ = id;
    people_.clear();
    // Who is in the chat already, from the room's history.
    std::ifstream in(gRoom);
    std::string line;
    while (std::getline(in, line)) {
        // Replays joins and leaves in order: J A, J B, L A leaves B alone at index 0. Messages
        // change nothing here.
        const std::vector<std::string> f = Fields(line);
        if (f.size() < 3 || f[1] != chat_) continue;
        auto it = std::find(people_.begin(), people_.end(), f[2]);
        if (f[0] == "J" && it == people_.end()) people_.push_back(f[2]);
        if (f[0] == "L" && it != people_.end()) people_.erase(it);
    }
    in.close();
    {
        // The end is taken before this user's own J is appended, so the Relay below finds that
        // line and announces the user to the client as well.
        std::ifstream size(gRoom, std::ios::ate | std::ios::binary);
        offset_ = size ? static_cast<long>(size.tellg()) : 0;
    }
    // Reply 7 to an open of the row; reply 63 to a join by name, its open
    // record after the row and container words at 8.
    uint8_t r[44] = {};
    // The reply to a join by name carries the same 36-byte open record, moved 8 bytes on: 44 bytes
    // in all, with the charset at 42 instead of 34.
    const int at = code == kReqOpenSpecial ? 8 : 0;
    if (at) PutBe16(r + 4, 0xFFFF);
    r[at + 2] = chatrecords::kChatObjectType;
    PutBe16(r + at + 4, static_cast<uint16_t>(id));
    PutBe16(r + at + chatrecords::kOpenExtensionCode, static_cast<uint16_t>(extension));
    PutBe16(r + at + 34, static_cast<uint16_t>(charset_));
    if (!peer_->Xmit(code | kReplyBit, r, at ? 44u : 36u)) return false;
    out_->Log("chat obj=%d \"%s\" joined by %s with %zu other(s)", id, chat.c_str(), user.c_str(), people_.size());
    if (extension) out_->Log("chat obj=%d runs extension %d", id, extension);
    // Sent in the order of people_, because later events name a person by the index in that list.
    for (const std::string& name : people_)
        if (!SendParticipant(name)) return false;
    Append('J', "");
    return Relay();
}

void ChatServer::Leave() {
    // A second call does nothing, so Join may call this whether or not a chat is open.
    if (id_ < 0) return;
    Append('L', "");
    id_ = -1;
    chat_.clear();
}

void ChatServer::Append(char kind, const std::string& text) {
    std::string line = std::string(1, kind) + "\t" + chat_ + "\t" + user_;
    if (kind == 'M') line += "\t" + text;
    // A newline inside the text would split the record in two, so it becomes a space before the
    // real line end is added.
    std::replace(line.begin(), line.end(), '\n', ' ');
    line += '\n';
    // O_APPEND puts each write at the current end of the file, whatever other connections have
    // added meanwhile.
    const int fd = open(gRoom.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;
    // One write: lines of the connections never interleave.
    const ssize_t n = write(fd, line.data(), line.size());
    (void)n;
    close(fd);
}

bool ChatServer::Relay() {
    if (id_ < 0 || gRoom.empty()) return true;
    std::ifstream in(gRoom, std::ios::binary);
    in.seekg(offset_);
    std::string line;
    while (in && std::getline(in, line)) {
        // getline stopped at the end of the file and not at a newline. offset_ stays before the
        // partial line, so the next call reads it again from its start.
        if (in.eof()) break;  // a line still being written
        // Moved on before the line is looked at, so lines of other chats are passed over once and
        // not read again.
        offset_ = static_cast<long>(in.tellg());
        const std::vector<std::string> f = Fields(line);
        if (f.size() < 3 || f[1] != chat_) continue;
        const std::string& who = f[2];
        auto it = std::find(people_.begin(), people_.end(), who);
        if (f[0] == "J" && it == people_.end()) {
            // The participant goes out before the event, which refers to the new last line of the
            // list.
            people_.push_back(who);
            if (!SendParticipant(who)) return false;
            if (!SendEvent(static_cast<int16_t>(people_.size() - 1), chatrecords::kEventJoined, "")) return false;
        } else if (f[0] == "M" && it != people_.end()) {
            const std::string text = f.size() > 3 ? f[3] : "";
            if (!SendEvent(static_cast<int16_t>(it - people_.begin()), chatrecords::kEventLine, text)) return false;
        } else if (f[0] == "L" && it != people_.end()) {
            const auto index = static_cast<int16_t>(it - people_.begin());
            people_.erase(it);
            if (!SendEvent(index, chatrecords::kEventLeft, "")) return false;
        }
    }
    return true;
}

bool ChatServer::SendEvent(int16_t line, int16_t code, const std::string& text) {
    // One byte holds the length, so a text of 300 characters is sent as its first 255.
    const size_t n = std::min<size_t>(text.size(), 255);
    std::vector<uint8_t> r(chatrecords::kEventText + 1 + n);
    PutBe16(&r[0], static_cast<uint16_t>(id_));
    PutBe16(&r[2], chatrecords::kEventType);
    PutBe16(&r[4], static_cast<uint16_t>(line));
    PutBe16(&r[chatrecords::kEventCode], static_cast<uint16_t>(code));
    r[chatrecords::kEventText] = static_cast<uint8_t>(n);
    std::memcpy(&r[chatrecords::kEventText + 1], text.data(), n);
    out_->Log("chat event obj=%d line=%d code=%d", id_, line, code);
    return peer_->Xmit(kObjData | kReplyBit, r.data(), static_cast<uint32_t>(r.size()));
}

bool ChatServer::SendParticipant(const std::string& name) {
    const size_t n = std::min<size_t>(name.size(), 255);
    // The vector starts zeroed, so bytes between the type word and the name that are not set here
    // go out as 0.
    std::vector<uint8_t> r(chatrecords::kParticipantName + 1 + n);
    PutBe16(&r[0], static_cast<uint16_t>(id_));
    PutBe16(&r[2], chatrecords::kParticipantType);
    r[chatrecords::kParticipantName] = static_cast<uint8_t>(n);
    std::memcpy(&r[chatrecords::kParticipantName + 1], name.data(), n);
    return peer_->Xmit(kObjData | kReplyBit, r.data(), static_cast<uint32_t>(r.size()));
}

}  // namespace peer
