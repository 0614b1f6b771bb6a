// The world's folders: the layout the desktop opens with, and the containers
// behind desktop rows that the client opens with request 7 (a conference, a
// mailbox, a folder), each with its window information, stored split (field
// 1101) and column layout (field 13000), comment (object data 1900) and a
// number of generated rows; and URL items, which answer their open with their
// address (field 8012).
//
//   desktop [flags=N] [rect=T,L,B,R] [sortword=N] [split=N] [layout=COL:WIDTH,...]
//   folder name=TEXT rows=N [flags=N] [rect=...] [sortword=N] [split=N]
//          [layout=...] [comment=TEXT] [title=TEXT] [typed=N]
//                     the container of the desktop row of that name; its
//                     window title comes as object data 8000; `typed` opens
//                     it by the typed-folder command of sub id N (request 63
//                     for object 1: 7 the address book) without a desktop row
//   url name=TEXT address=TEXT [readonly=1]
//                     the desktop row of that name is a URL item (read-only:
//                     its information opens without the modify right)
//   reply folder=TEXT row=N [subject=TEXT]
//                     a reply (request 25) to a message makes row N of that
//                     folder: request 25 is answered without error, then the
//                     new row comes marked to open by itself; its open is the
//                     world's "message" of that row. Without a reply line, or
//                     before the folder was opened, the reply is a new
//                     message of the outbox (tests/peer/peer_compose.h)
//                     addressed to the author, "Re: " and the subject.
//
// A folder's `hidden=N` announces N rows more than it sends.
//
// Renames of the desktop's or an opened folder's rows (request 9 for the
// name 8010 or the subject 9) go to the transcript:
//   rename obj=N row=R id=F text="TEXT"
// and a reply as
//   reply request obj=N sub=S mode=M, reply row obj=F row=R
//
// `flags` are the object flags of the open reply (0x40: the client keeps the
// window's layout on the server); `sortword` travels least significant byte
// first, as the client wrote it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/peer/peer_addressbook.h"
#include "tests/peer/peer_calendar.h"
#include "tests/peer/peer_runner.h"

namespace peer {

struct WorldLayout {
    uint32_t flags = 0;
    int16_t rect[4] = {40, 40, 400, 640};
    uint16_t sortWord = 0;
    bool hasSplit = false;
    int32_t split = 0;
    std::vector<std::pair<int16_t, int16_t>> columns;
    // The upper list's pane attributes (field 13082) and background picture
    // name (13083), sent when set.
    int paneAttrs = -1;
    std::string background;
};

// What the list shows of one row when it is not generated: the row of a
// message line, a message delivered to the folder, or a renamed row.
struct WorldRowText {
    std::string author;
    std::string subject;
    uint32_t date = 0;       // seconds since 1904; 0: the generated row's
    uint16_t status = 0;     // added to the generated row's status bits
    bool deleted = false;    // no longer sent
    int read = -1;           // the user's read mark: -1 as generated, 0 unread, 1 read
};

// An object a client made in a folder (File > New): a row after the
// folder's messages, events and entries.
struct WorldMadeRow {
    int type = 0;
    int subType = 0;
    std::string name;
    int form = 0;   // a form document's form id
    int value = 0;  // and its kind
    uint32_t bytes = 0;  // a document's size: the text it was last saved with
};

struct WorldFolder {
    std::string name;
    int rows = 0;
    std::map<int, WorldRowText> rowTexts;  // rows whose text is not generated
    std::string comment;
    std::string title;  // sent as object data 8000 when the folder opens
    int hidden = 0;     // rows announced but never sent
    int typed = 0;      // the sub id of request 63 for object 1 that opens it (7: the address book)
    WorldLayout layout;
    std::vector<WorldMadeRow> made;  // objects made in the folder, in order
};

// Folder flags a create is checked against: items may be put in; new
// conferences may be made in it.
inline constexpr uint32_t kFolderTakesItems = 0x0008;
inline constexpr uint32_t kFolderTakesConferences = 0x2000;
// A row's status bit: the user has not read it.
inline constexpr uint16_t kStatusUnread = 0x0080;

struct WorldReply {
    std::string folder;
    int row = 0;
    std::string subject = "Re: a message";
};

struct WorldURL {
    std::string name;
    std::string address;
    bool readOnly = false;  // the item grants no modify right
};

struct WorldFolders {
    // Seconds since 1904 of the newest generated row; 0 dates the rows at a
    // fixed time in the past (the fixtures' reference pictures show them).
    // Generated rows are spread over the weeks before this time.
    uint32_t dateBase = 0;
    // Every row names the icon of its object type, as a real server's rows
    // do (a row's own icon wins); else rows without one send icon 0.
    bool typeIcons = false;
    WorldLayout desktop;
    std::vector<WorldFolder> folders;
    std::vector<WorldURL> urls;
    std::vector<WorldEvent> events;  // rows of calendar folders, after their generated rows
    std::vector<WorldReply> replies;
    std::vector<WorldEntry> entries;  // rows of address books, after their events
};

// The rows of the world's folder `name` before its address entries: the
// generated rows and the calendar events.
int RowsBeforeEntries(const WorldFolders& world, const std::string& name);

// The list row of the first object made in folder `f`: after its messages,
// calendar events and address entries.
int RowsBeforeMade(const WorldFolders& world, const WorldFolder& f);

// The list record of made object `k` of folder `f` opened as object `id`,
// with `status` (bit 15: the client opens it by itself), as row `row`
// (-1: its place after the folder's rows, RowsBeforeMade + k).
std::vector<uint8_t> MadeRowRecord(const WorldFolders& world, const WorldFolder& f, size_t k, int16_t id,
                                   uint16_t status = 0, int row = -1);

// The icon a server names for a row of object type `type`: the ids the
// program looks up for that type, which the demo world serves
// (tools/gen_world_icons.py).
int16_t TypeIcon(int type);

// The date of generated row `row` of a folder of `rows` rows.
uint32_t GeneratedRowDate(const WorldFolders& world, int row, int rows);
// The size, in K, that generated row `row` of a folder lists.
int16_t GeneratedRowSizeK(int row);

// The world's folder of that name, or null.
WorldFolder* FindFolder(WorldFolders* world, const std::string& name);

// Takes a "desktop", "folder", "url" or "reply" line (its words after the first);
// false with a reason for a bad value.
bool ParseFolderLine(const std::string& directive, const std::vector<std::string>& words, WorldFolders* out,
                     std::string* error);

// The window information of an open reply (22 bytes) in wire order: the two
// counts, the rectangle, the sort word least significant byte first, 0.
// One field as object data of the object (data type = the field id), and the
// end of an object's data.
bool SendField(Peer* peer, int16_t id, const FieldRecord& f);
bool SendEnd(Peer* peer, int16_t id);
void PutWindowInfo(uint8_t* at, const WorldLayout& layout, uint16_t containers, uint16_t others);
// Sends the layout's fields (1101, 13000) to object `id`.
bool SendLayoutFields(Peer* peer, int16_t id, const WorldLayout& layout);

// The folder itself as its open describes it after the open record: its own
// entry, a fat list record at index -1 (a client titles the folder's window
// with its name and subject).
struct FolderSelf {
    std::string name;     // the name its row goes by
    std::string subject;  // empty: none
    int subType = 0;
    int icon = 0;
};
std::vector<uint8_t> OwnEntryRecord(int16_t id, int type, const FolderSelf& self);

// Answers request 7 for the desktop row named `rowName` of type `rowType`
// (a folder of the world, or a URL item) as object `id`: the open reply, the
// folder's own entry, the layout fields, the comment, the rows and the end of
// data. False when the world has no such folder (nothing sent).
// With `code` 63 the open record follows the special open's row and
// container words and carries `subType`. The own entry is `self`, when
// given (the row the folder was opened by), else the folder's name and
// `subType`.
bool ServeRowOpen(Peer* peer, Transcript* out, const WorldFolders& folders, const std::string& rowName, int rowType,
                  int16_t id, int charset, int code = 7, int subType = 0, const FolderSelf* self = nullptr);

// The list record of generated or stored row `row` of folder `f` opened as
// object `id`; empty for a deleted row.
std::vector<uint8_t> FolderRowRecord(const WorldFolders& world, const WorldFolder& f, int row, int16_t id,
                                     int folderType);
// The same into rec, whose memory serves row after row; false for a deleted row.
bool FolderRowRecordInto(std::vector<uint8_t>* rec, const WorldFolders& world, const WorldFolder& f, int row,
                         int16_t id, int folderType);

// The requests on the rows of folders: renames and replies.
class FolderRequests {
public:
    FolderRequests(const WorldFolders& world, Peer* peer, Transcript* out) : world_(world), peer_(peer), out_(out) {}
    // A folder of that name was opened as object `id`.
    void FolderOpened(int16_t id, const std::string& name);
    // True when the request was a rename or a reply.
    bool Take(int cmd, const std::vector<uint8_t>& p, int16_t desktopID);

private:
    static constexpr int kReplyBit = 0x80;
    static constexpr int kObjData = 8;
    static constexpr uint16_t kAutoOpen = 0x8000;
    static constexpr uint16_t kOutgoing = 0x0008;
    // False when the world's reply line does not serve it.
    bool Reply(int16_t message, int16_t sub, int16_t mode);

    const WorldFolders& world_;
    Peer* peer_;
    Transcript* out_;
    std::map<int16_t, std::string> folders_;
};

}  // namespace peer
