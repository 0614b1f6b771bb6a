// What the clients of a world server store on it: one file of records, shared
// by the processes that serve the connections. Each record is a line of
// fields separated by tabs (a tab, line feed, carriage return or backslash in
// a field is written as \t, \n, \r or \\); a writer appends whole lines under
// an exclusive lock, a reader takes a shared one. The server empties the file
// at its start unless it was given it with --state, which keeps what the
// clients stored across runs.
//
// Records (the first field names the kind):
//   mail USER FOLDER FROM TO CC SUBJECT BODY DATE
//                     a message delivered to USER's folder FOLDER (its list
//                     row and its open); DATE in seconds since 1904
//   layout USER FOLDER TOP LEFT BOTTOM RIGHT SORTWORD
//                     a folder window's place and sort word as USER's client
//                     stored it (FOLDER empty: the desktop)
//   split USER FOLDER VALUE
//                     the folder window's split (field 1101)
//   event CALENDAR TITLE START SECONDS TASK
//                     a calendar item a client made (START since 1904)
//   event-field CALENDAR ROW FIELD VALUE
//                     an item of a calendar changed (1001 start, 1002 length,
//                     1004 repeat until)
//   body FOLDER ROW TEXT
//                     a draft's text as its last edit left it
//   body-styles FOLDER ROW KIND BLOB
//                     a draft's style stream of that kind (32 compact, 42
//                     native) as a client last stored it, in hex
//   rename FOLDER ROW FIELD TEXT
//                     a row renamed (FOLDER empty: the desktop; FIELD 9 the
//                     subject, 8010 the name)
//   delete USER FOLDER ROW
//                     a row deleted from USER's folder
//   columns USER FOLDER BLOB
//                     the folder window's columns (field 13000: a count,
//                     then each column's id and width) in hex
//   paneattrs USER FOLDER VALUE
//                     the folder window's upper list's attributes (13082)
//   layout-reset USER FOLDER
//                     the folder's stored columns and pane attributes back
//                     to the world's own
//   pref USER ID INDEX TYPE VALUE
//                     a preference USER's client set: its type word and its
//                     value's bytes in hex, as they came
//   pref-reset USER   USER's preferences back to the world's own
//   desktop-row USER NAME TYPE SUBTYPE
//                     a row added to USER's desktop (Add to Desktop): the
//                     world's container NAME
//   create USER FOLDER TYPE SUBTYPE NAME [FORM VALUE]
//                     an object USER's client created (File > New) in
//                     FOLDER (empty: USER's desktop): a row of that type; a
//                     document (type 22) opens empty and editable, a folder
//                     or conference as an empty folder of its name, a chat
//                     (14) as a chat of its name, a form document (17,
//                     from a folder's pop-up menu) as a new form document
//                     of form FORM and kind VALUE
//   document-text USER FOLDER ROW TEXT
//                     the text of a document USER made, as its last edit
//                     left it: ROW is its desktop row (FOLDER empty), or its
//                     place among the objects made in FOLDER
//   document-styles USER FOLDER ROW KIND BLOB
//                     a style stream (KIND 32 or 42) of that document, in
//                     hex, as its last save left it
//   move USER FROM ROW TO
//   copy USER FROM ROW TO
//   link USER FROM ROW TO
//                     row ROW of folder FROM dropped on folder TO: it shows
//                     there as the folder's next row, opening as the same
//                     message; a move takes it out of FROM
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace peer {

struct World;

class WorldStore {
public:
    WorldStore() = default;
    explicit WorldStore(std::string path) : path_(std::move(path)) {}
    bool Active() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    // Appends one record; false when the file cannot be written.
    bool Append(const std::vector<std::string>& record) const;
    // Every record, in the order written.
    std::vector<std::vector<std::string>> Read() const;
    // The file's length now: grows with every record.
    long long Length() const;

private:
    std::string path_;
};

// The world as `pristine` with the stored records applied for a client logged
// in as `user`: delivered mail, layouts, calendar items, draft texts, renames
// and deletions. `world`'s vectors stay the same objects (their contents are
// replaced), so references into it held by the servers stay valid.
void ApplyStore(const std::vector<std::vector<std::string>>& records, const std::string& user, const World& pristine,
                World* world);

// The preferences of `world` as `pristine` with what `user`'s clients set
// since (the pref and pref-reset records); ApplyStore does this too.
void ApplyStoredPrefs(const std::vector<std::vector<std::string>>& records, const std::string& user,
                      const World& pristine, World* world);

// The folder windows' columns and pane attributes of `world` as `pristine`
// with what `user`'s clients stored since; ApplyStore does this too.
void ApplyStoredColumns(const std::vector<std::vector<std::string>>& records, const std::string& user,
                        const World& pristine, World* world);

// The object type of a document.
constexpr int kCreatedDocumentType = 22;

// A created object's row at the end of the desktop of `world`: a document
// row opens as an empty document; a folder or conference row as the world's
// folder of its name, made empty when there is none.
void AddCreatedRow(World* world, int type, int subType, const std::string& name);
// The same in the world's folder `folder` (empty: the desktop): a row after
// the folder's own; false when the world has no such folder.
bool AddCreatedRowIn(World* world, const std::string& folder, int type, int subType, const std::string& name,
                     int form = 0, int value = 0);

// The sessions the records leave open, as (user, session) pairs: an "online"
// record opens the session its process names, the "offline" record of the
// same user and process closes it. A session closed twice stays closed, so
// the sessions a stopped server left open may be closed again at any start.
std::vector<std::pair<std::string, std::string>> OpenSessions(const std::vector<std::vector<std::string>>& records);

// "Tue, 15 Dec 2026 09:30" for a time in seconds since 1904.
std::string EnvelopeDate(unsigned long long seconds1904);

// Now in seconds since 1904.
unsigned long long Now1904();

}  // namespace peer
