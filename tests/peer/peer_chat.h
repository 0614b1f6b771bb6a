// The world's chats: a desktop row of type 14 is a chat that every user of
// the world can join, by opening the row (request 7) or by its name (request
// 63 with the name length-prefixed at 14). The connections of a world run in
// processes of their own; what happens in a chat goes through one room file
// that every connection appends to and reads on, so that each user sees the
// others come, speak and go:
//
//   J <chat> <user>         joined
//   M <chat> <user> <text>  a line (request 58)
//   L <chat> <user>         left (the chat closed, request 12, or logged off)
//
// (fields separated by tabs, one event a line). Each connection sends its
// client a participant (object data 23) and then the event (object data 22)
// for every joining, the event for every line and leave, in the layouts of
// objects/chatrecords.h. An invitation (request 34) is recorded. A chat row's
// sub type is the chat's extension code (0: the program's own chat); the data
// a chat extension sends (request 9 of kind 6) is recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/peer/peer_runner.h"

namespace peer {

struct WorldRow;

// The room file of the world's chats (the transcript's name with ".chat");
// emptied when the world starts.
void SetChatRoom(const std::string& path);

class ChatServer {
public:
    ChatServer(const std::vector<WorldRow>& desktop, Peer* peer, Transcript* out, int charset)
        : desktop_(desktop), peer_(peer), out_(out), charset_(charset) {}
    ~ChatServer();

    // Requests of chats: 7 for a chat row of the desktop `desktopID`, 63 with
    // a chat's name, 58, 34 and 12 for the open chat. True when taken.
    bool Take(int cmd, const std::vector<uint8_t>& p, const std::string& user, int16_t desktopID,
              int16_t* nextObject);
    // Request 7 for a row that is the chat `chat`: the user joins it as the
    // next object.
    bool OpenRow(const std::string& chat, int extension, const std::string& user, int16_t* nextObject) {
        return Join(chat, user, (*nextObject)++, kOpenRow, extension);
    }
    // Sends the client what others did in the chat since the last look;
    // false when the link failed.
    bool Relay();
    // The user leaves the chat (the session ends).
    void Leave();

private:
    static constexpr int kOpenRow = 7;
    bool Join(const std::string& chat, const std::string& user, int16_t id, int code, int extension);
    void Append(char kind, const std::string& text);
    bool SendEvent(int16_t line, int16_t code, const std::string& text);
    bool SendParticipant(const std::string& name);

    const std::vector<WorldRow>& desktop_;
    Peer* peer_;
    Transcript* out_;
    int charset_;
    std::string chat_, user_;
    int16_t id_ = -1;
    long offset_ = 0;
    std::vector<std::string> people_;
};

}  // namespace peer
