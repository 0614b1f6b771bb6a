// The world's directory and the messages written in it: new messages created
// by request 13 (they live in an outbox, object 900), names looked up in the
// directory (request 30), picked from a list (34) or deleted, attachments
// uploaded into a new message (27, then its packets), and the send (26),
// which reports what the server would deliver.
//
// A new message names its sender (the world's first user, by the full name
// its session gives) as a name of kind 34.
//
//   person name=TEXT [class=N] [chat=CODE]
//                                   a person of the directory (class: 1 user);
//                                   chat: a chat extension the person has
//   draft-attachment name=TEXT from=PATH held=N
//                                   every new message starts with this
//                                   attachment, its upload stopped after the
//                                   first N bytes of the file at PATH; an
//                                   upload into it with the resume option
//                                   (request 27 naming its index) goes on
//                                   from there
//
// A look-up matches the persons whose name, or a word of it, begins with the
// typed text (any case). The answer carries the first match; when several
// match and the client allows a list, the server names a result list and
// sends the other matches as its directory names (data type 10, from index
// 1), then the end of its data. A look-up for a result list (request 30 with
// the list's id) searches it again: every match comes as a name from index 0.
// The directory (request 30 for object -1) and who is online (request 59)
// list everybody who matches, the same way. Who is online asked for the
// participants (kind 23) of a chat code marks the names of the persons who
// have that chat extension (flag 0x20 of the name word).
//
// Transcript lines:
//   create type=T row=R                        request 13
//   compose obj=N opened row=R                 the new message's open
//   lookup obj=N kind=K pos=P mode=M name="TEXT" matches=C
//   name-delete obj=N kind=K pos=P
//   pick obj=N list=L index=I kind=K pos=P name="TEXT"   the name joins the message
//   list-reload list=L name="TEXT" show=F matches=C
//   online list=L matches=C                    request 59
//   online for obj=N kind=K code=C             request 59 for a chat
//   list-closed id=L
//   compose-subject obj=N "TEXT"
//   attach-upload obj=U into=N name=NAME size=S options=O index=I
//   attachment obj=N index=I name=NAME bytes=B sha256=HEX
//   attach-resume obj=U into=N index=I name=NAME from=B
//   attachment-delete obj=N index=I name=NAME   request 11, kind 7
//   filling obj=N mode=M                       request 66: an object's data stopped (0) or resumed (1)
//   unsend obj=C row=R                         request 26 taking back the row of container C
//   sent obj=N to=[A;B] cc=[..] bcc=[..] subject="TEXT" body="TEXT" attachments=[NAME:SHA;..] pending=P
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/peer/peer_runner.h"

namespace peer {

struct WorldPerson {
    std::string name;
    int userClass = 1;
    int chatCode = 0;  // the chat extension the person has; 0 none
};

struct DraftAttachment {
    std::string name;
    std::vector<uint8_t> held;  // the bytes the server has
};

// Takes a "draft-attachment" line (its words after the first); false with a
// reason.
bool ParseDraftAttachmentLine(const std::vector<std::string>& words, std::vector<DraftAttachment>* out,
                              std::string* error);

// Takes a "person" line (its words after the first); false with a reason.
bool ParsePersonLine(const std::vector<std::string>& words, std::vector<WorldPerson>* out, std::string* error);

// The persons a typed name matches, in the directory's order.
std::vector<const WorldPerson*> MatchPersons(const std::vector<WorldPerson>& persons, const std::string& typed);

class ComposeServer {
public:
    ComposeServer(const std::vector<WorldPerson>& persons, Peer* peer, Transcript* out, int charset,
                  std::string sender, const std::vector<DraftAttachment>& partials)
        : persons_(persons), peer_(peer), out_(out), charset_(charset), sender_(std::move(sender)),
          partials_(partials) {}
    // True when the request was one of a message being written.
    bool Take(int cmd, const std::vector<uint8_t>& p, int16_t* nextObject);
    // Called with the names of the To, Cc and Bcc lines, the subject and the
    // body (CR line ends) of each message sent with its uploads done.
    std::function<void(const std::vector<std::string>& names, const std::string& subject, const std::string& body)>
        delivered;
    // A new message the server makes for the user (a reply or a forward):
    // the answer to request `code`, then its row in the outbox, marked to
    // open by itself; it opens addressed to `to`, with `subject` and `body`
    // (CR line ends).
    void StartDraft(int code, const std::vector<std::string>& to, const std::string& subject,
                    const std::string& body);
    // When set, who is online lists only the persons it answers true for.
    std::function<bool(const WorldPerson& person)> online;

    static constexpr int16_t kOutbox = 900;

private:
    struct Attachment {
        std::string name;
        std::vector<uint8_t> bytes;
        bool done = false;
    };
    struct Draft {
        int row = 0;
        std::map<int, std::vector<std::string>> names;  // by name kind
        std::string subject;
        std::string body;
        std::vector<Attachment> attachments;
    };
    void Create(const std::vector<uint8_t>& p);
    void Open(int row, int16_t id);
    void LookUp(const std::vector<uint8_t>& p, int16_t* nextObject);
    void Pick(const std::vector<uint8_t>& p);
    // The names of a result list from `first` on, then the end of its data.
    void SendListNames(int16_t list, size_t first);
    void Upload(const std::vector<uint8_t>& p, int16_t* nextObject);
    void Packet(const std::vector<uint8_t>& p);
    void Sent(const std::vector<uint8_t>& p);
    // Request 11 for kind 7: the attachment at the index goes.
    void DeleteAttachment(int16_t obj, int index);
    // The attachment's record (object data 7) as the draft holds it.
    bool SendAttachmentRecord(int16_t obj, int index);
    bool Xmit(int code, const std::vector<uint8_t>& bytes);
    // The class the directory gives the sender (1 when not a person of it).
    int SenderClass() const;
    // The directory class of the person of that name (1 for a name the
    // directory does not hold).
    int ClassOf(const std::string& name) const;

    const std::vector<WorldPerson>& persons_;
    Peer* peer_;
    Transcript* out_;
    int charset_;
    std::string sender_;
    const std::vector<DraftAttachment>& partials_;
    int nextRow_ = 1;
    std::map<int16_t, Draft> drafts_;              // by object id
    std::map<int, Draft> made_;                    // drafts the server made, by row, until they open
    std::map<int16_t, std::pair<int16_t, int>> uploads_;  // upload id -> draft, attachment
    struct ResultList {
        int16_t obj = -1;  // the message it was made for; -1 none
        int kind = 0;
        std::vector<const WorldPerson*> names;
        int chatCode = 0;  // who is online for a chat's participants: its code
    };
    std::map<int16_t, ResultList> lists_;
};

}  // namespace peer
