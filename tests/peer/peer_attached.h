// Server objects attached to the world's messages, and the user's stored
// preferences.
//
//   attached folder=TEXT row=N index=N [name=TEXT] [from=TEXT] [subject=TEXT]
//            [body=TEXT]
//
// The message of that folder row carries, besides its own attachments, a
// message attached at list index `index` (its attachment record, object data
// 7, has object type 4 and follows the message's own attachments). The client
// opens it by request 68 with the reference {1000 message, 1001 -1, 1009
// index}; the peer answers with the open of a message (reply 7, type 4) and
// sends its header fields, subject and plain text.
//
//   pref id=N [index=N] (value=N | text=TEXT)
//
// A value of the user's preference object (object 6), sent with its other
// values whenever the object is opened.
//
// Transcript lines:
//   attached obj=M index=I name="TEXT"             the record went with message M
//   attached obj=M index=I opened as obj=A          request 68 for it was answered
//   attached request obj=M index=I not served       request 68 named no attached object
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/peer/peer_runner.h"
#include "tests/peer/peer_session.h"

namespace peer {

class MessageServer;

struct WorldAttached {
    std::string folder;
    int row = 0;
    int index = 0;
    std::string name = "Forwarded note";
    std::string from = "Cy Diaz";
    std::string subject = "Forwarded note";
    std::string body = "The attached note.";
};

struct WorldPref {
    int id = 0;
    int index = 0;
    bool isText = false;
    int32_t value = 0;
    std::string text;
    // A value as a client stored it: its type word (-1: none) and the bytes
    // after it, sent back as they came.
    int type = -1;
    std::vector<uint8_t> raw;
};

// Take an "attached" or a "pref" line (its words after the first); false with
// a reason.
bool ParseAttachedLine(const std::vector<std::string>& words, std::vector<WorldAttached>* out, std::string* error);
bool ParsePrefLine(const std::vector<std::string>& words, std::vector<WorldPref>* out, std::string* error);

// The object data records (reply 8) of the preferences for object `id`.
std::vector<PeerReply> PrefRecords(int16_t id, const std::vector<WorldPref>& prefs);

class AttachedObjectServer {
public:
    // Sends the records of the attached objects with every message the
    // message server opens.
    AttachedObjectServer(const std::vector<WorldAttached>& attached, Peer* peer, Transcript* out, int charset,
                         MessageServer* messages);
    // Request 68 for an attached object of an opened message; true when the
    // request was one.
    bool Take(int cmd, const std::vector<uint8_t>& p, int16_t* nextObject);

private:
    void SendRecords(int16_t id, const std::string& folder, int row);
    bool OpenAttached(const WorldAttached& a, int16_t id);

    const std::vector<WorldAttached>& attached_;
    Peer* peer_;
    Transcript* out_;
    int charset_;
    // The messages opened with attached objects: their folder and row.
    std::map<int16_t, std::pair<std::string, int>> opened_;
};

}  // namespace peer
