// The world's messages: the rows of a folder open as message objects. A
// "message" line describes the message of one row; every other row of a
// folder opens as a short generated message.
//
//   message folder=TEXT row=N [from=TEXT] [to=TEXT] [cc=TEXT] [subject=TEXT]
//           [body=TEXT] [repeat=N] [styles=old|none] [draft] [form=N]
//           [rect=T,L,B,R] [piece=N] [attachments=N]
//           [pictures=N] [picture-stall-at=B] [picture-stall-ms=MS]
//           [flags=N] [line=FIELD:LINE:TEXT ...] [line-number=FIELD:LINE:N ...]
//
// `flags` adds object flags to the open reply (0x4 the user may delete the
// message, 0x10000 it has a history). A row of a folder deleted by request 11
// is logged as "row-delete obj=FOLDER row=N".
//
// `body` ("\n" within it is a line break) is repeated `repeat` times and sent
// as object data 6 in pieces of `piece` bytes (a two-byte character may be
// split between two pieces); `styles=old` sends a compact style stream
// (object data 32) that sets the first line bold and the second red; `draft`
// sets the editable flag (0x20) of the open reply; `form` is the form id of
// the open record (0: the server's message form, 141); `attachments` attaches
// that many text files "file1.txt", ... of 12, 24, ... KB; `pictures` puts that
// many pictures after the text, each an embedded attachment the client fetches
// by request 68 (tests/peer/peer_bodypictures.h), and sends the styles as the
// native stream (object data 42); the second picture pauses `picture-stall-ms`
// before its chunk at `picture-stall-at` bytes (0: before its first chunk).
// Each `line` gives a field's line a text, each `line-number` a number (kind
// 14); the fields of one line go in one field record (object data 20) of that
// line, after the subject.
//
// Everything the client sends for an opened message goes to the transcript:
//   subject obj=N "TEXT"                      request 9, attribute 9
//   fielddata obj=N field=F line=L type=T bytes=HEX   request 9, field >= 1000
//   insert obj=N kind=K offset=O count=C bytes=HEX    request 10
//   delete obj=N kind=K offset=O len16=A len32=B      request 11
//   hint obj=N                                 request 18
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/peer/peer_runner.h"

namespace peer {

// A value of one line of a field, sent with the message.
struct WorldLineField {
    int16_t field = 0;
    int16_t line = 0;
    bool number = false;
    std::string text;
    int32_t value = 0;
};

struct WorldMessage {
    std::string folder;
    int row = 0;
    std::string from = "Ann Lee";
    std::string to = "Demo User";
    std::string cc;
    std::string subject;
    std::string body;
    int repeat = 1;
    bool oldStyles = false;
    bool draft = false;
    int form = 0;
    int16_t rect[4] = {60, 80, 420, 600};
    int piece = 200;
    int attachments = 0;
    int pictures = 0;
    uint32_t pictureStallAt = 0;
    uint32_t pictureStallMs = 0;
    uint32_t flags = 0;
    std::vector<WorldLineField> lines;
    // The style streams a client stored with a draft's text (object data 32
    // and 42, each whole at offset 0); they replace the compact styles the
    // world gives the draft. Empty until a client sends one.
    std::map<int, std::vector<uint8_t>> keptStyles;
};

// Takes a "message" line (its words after the first); false with a reason.
bool ParseMessageLine(const std::vector<std::string>& words, std::vector<WorldMessage>* out, std::string* error);

// The short message every row of a folder without a message line opens as.
WorldMessage GeneratedMessage(const std::string& folder, int row);

// The body text of a message as it travels (line breaks as CR).
std::string MessageBodyBytes(const WorldMessage& m);
// The compact style stream of a body: the first line bold, the second red
// (up to the end of the text when it has no second line).
std::vector<uint8_t> CompactStyles(const std::string& body);

class MessageServer {
public:
    MessageServer(const std::vector<WorldMessage>& messages, Peer* peer, Transcript* out, int charset)
        : messages_(messages), peer_(peer), out_(out), charset_(charset) {}
    // A folder of that name was opened as object `id`.
    void FolderOpened(int16_t id, const std::string& name) { folders_[id] = name; }
    // Takes the opening of a folder's row and the requests for an opened
    // message; true when the request was one.
    bool Take(int cmd, const std::vector<uint8_t>& p, int16_t* nextObject);
    // Answers an open with message `m` as object `id`: reply 7, or 60 for an
    // open the client did not ask for; reply 63 (a special open) names the
    // row `m.row` of `container` before the open record, or row `listRow`
    // when given (the row of a list that shows the message elsewhere).
    void OpenMessage(const WorldMessage& m, int16_t id, int code = 7, int16_t container = -1, int listRow = -1);
    // The message row `row` of folder `folder` opens as: its message line's,
    // else the generated one.
    WorldMessage MessageAt(const std::string& folder, int row) const;
    // The name of the open folder `id`; empty when it is none.
    std::string FolderName(int16_t id) const;
    // The folder and row of the open message `id`; false when it is none.
    bool OpenedAt(int16_t id, std::string* folder, int* row) const;
    // Called with each opened message's id, folder and row after its own
    // attachments went, before its text: more attachment records may follow.
    std::function<void(int16_t id, const std::string& folder, int row)> moreAttachments;
    // The sent date of row `row` of the folder as the envelope shows it; when
    // unset every message says "Tue, 15 Dec 2026 09:30".
    std::function<std::string(const std::string& folder, int row)> dateText;

    // Opens row `row` of the open folder `folder` as object `id` with reply
    // `code` (7, or 63 for a special open such as the next in a thread).
    void Open(int16_t folder, int row, int16_t id, int code = 7);

private:
    void TakeField(const std::vector<uint8_t>& p);
    bool Send(const std::vector<uint8_t>& record);
    // Serves picture `index` of message `obj` as object `attachObj`; with
    // `stallMs` it pauses that long before the chunk at `stallAfter` bytes.
    bool ServePicture(int16_t obj, int index, int16_t attachObj, uint32_t stallAfter, uint32_t stallMs);

    const std::vector<WorldMessage>& messages_;
    Peer* peer_;
    Transcript* out_;
    int charset_;
    std::map<int16_t, std::string> folders_;
    std::map<int16_t, bool> open_;
    // The open messages' folders and rows.
    std::map<int16_t, std::pair<std::string, int>> where_;
    // The open messages with pictures.
    std::map<int16_t, WorldMessage> withPictures_;
};

}  // namespace peer
