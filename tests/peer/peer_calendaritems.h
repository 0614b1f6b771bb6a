// What a server does with the items of the world's calendar folders once such
// a folder is open (a desktop row of a calendar sub type, 21, 22, 23 or 28):
//
// - A new item (request 13 for object type 12 in the open folder, or in
//   container 1 of type 21, the user's own calendar, which is the first
//   calendar folder opened): the create is answered with the folder and the
//   new row, then the row comes as fat list info (type 12, the user's own);
//   the row's open (request 7) answers an editable item on the form the
//   create named, with no data.
// - The open (request 7) of an event's row (the world's events, and those
//   kept by earlier sessions, follow the folder's generated rows): the event
//   as a calendar item (object type 12) on the form of its kind (161 for a
//   meeting, 163 for a task), with its title and calendar fields as data;
//   editable when it is the user's own.
// - A new voice greeting (request 13 for object type 17 on form 71, in
//   container 1 of type 20, the user's voice greetings folder: the world's
//   folder of `typed=20`, or a desktop row of sub type 20): made as a new
//   item of that folder, which opens on form 71 as object type 17.
// - A special open (request 63) of a row, which the client uses to write
//   fields of an item it does not show: answered with a new object.
// - The deletion of a row (request 11, kind 1): taken, no answer.
//
// Field writes (request 9) to an item opened either way, and its close, go to
// the transcript; when a new item's window closes with a start written while
// its calendar is open, its row comes again as fat list info with the title, start, length and task
// flag written, and `made` hears of it.
//   calendar create form=F value=V container=C type=T row=R
//   calendar item obj=N opened row=R form=F
//   calendar event obj=N opened row=R form=F start=S minutes=M "TITLE"
//   calendar special-open obj=O row=R flags=F item=N
//   calendar item field obj=N id=F type=T value=V     (a long, unsigned, or a short)
//   calendar item field obj=N id=F bytes=HEX          (anything else)
//   calendar item close obj=N option=O
//   calendar row obj=O row=R start=S minutes=M
//   calendar delete obj=O row=R
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/peer/peer_folders.h"
#include "tests/peer/peer_runner.h"

namespace peer {

struct WorldRow;
struct WorldEvent;

class CalendarItemServer {
public:
    CalendarItemServer(const WorldFolders& folders, const std::vector<WorldRow>& desktop, Peer* peer, Transcript* out,
                       int charset)
        : folders_(folders), desktop_(desktop), peer_(peer), out_(out), charset_(charset) {}

    // The world's folder `name` opened as object `id`: remembered when it is
    // a calendar.
    void FolderOpened(int16_t id, const std::string& name);
    // True when the request was one of an open calendar or its items.
    bool Take(int cmd, const std::vector<uint8_t>& p, int16_t* nextObject);
    // Called when a new item's window closes, with its calendar, its title
    // and the last value written to each of its number fields.
    std::function<void(const std::string& calendar, const std::string& title, const std::map<int, uint32_t>& fields)>
        made;
    // The world's event behind row `row` of calendar `folder`, or none.
    const WorldEvent* EventOfRow(int16_t folder, int16_t row) const;
    // One numbering for every new row of a folder: the row that another
    // kind of new object (a document, a folder, a chat) takes in open
    // folder `folder`, whose own place would be `natural`. In a calendar
    // that is past the new items made in it, which then follow it; elsewhere
    // `natural` itself.
    int16_t TakeRow(int16_t folder, int16_t natural);
    // Whether row `row` of `folder` is a new item made here.
    bool MadeRow(int16_t folder, int16_t row) const { return made_.count({folder, row}) != 0; }

private:
    struct Calendar {
        std::string name;
        int16_t nextRow = 0;
        bool open = true;  // false once the client closed its window
    };
    void Create(const std::vector<uint8_t>& p, int16_t folder);
    // Rows of the world's calendar `name` before any new item: its generated
    // rows and its events.
    int16_t RowsOf(const std::string& name) const;
    // The user's own calendar when the client never opened one: the world's
    // first calendar, kept under an object id of its own.
    // The user's own folder of container type `type` (21 the calendar, 20
    // the voice greetings): the one open, else adopted; -1 when the world
    // has none.
    int16_t OwnFolder(int16_t type, int16_t* nextObject);
    // The open reply of item `id` on `form`.
    std::vector<uint8_t> OpenRecord(int16_t id, int form, bool editable) const;
    void OpenCreated(int16_t folder, int16_t row, int form, int16_t id);
    void OpenEvent(const WorldEvent& e, int16_t row, int16_t id);
    void OpenSpecial(const std::vector<uint8_t>& p, int16_t id);
    void TakeItemRecord(int cmd, const std::vector<uint8_t>& p);
    bool Xmit(int code, const std::vector<uint8_t>& bytes);

    const WorldFolders& folders_;
    const std::vector<WorldRow>& desktop_;
    Peer* peer_;
    Transcript* out_;
    int charset_;
    std::map<int16_t, Calendar> calendars_;            // by folder object id
    std::map<int16_t, int16_t> own_;                   // by container type: the first folder opened or adopted
    std::map<std::pair<int16_t, int16_t>, int> made_;  // (folder, row) of a new item -> its form
    std::map<int16_t, bool> items_;                    // items open on the client
    struct NewItem {
        int16_t folder = 0;
        int16_t row = 0;
        std::string calendar;
        std::string title;
        std::map<int, uint32_t> fields;
    };
    std::map<int16_t, NewItem> newItems_;              // new items open on the client, by object id
    // A new item's window closed: its row in the calendar takes what the
    // window wrote, so that the calendar shows it at once.
    void UpdateNewRow(const NewItem& item);
};

}  // namespace peer
