/*
 * Keeps what clients change in a world as a file of tab-separated records that only grows, and
 * rebuilds one user's view of the world by replaying them. Writers append a record under an
 * exclusive lock, and readers take the whole file under a shared one and split it into fields. The
 * replay first restores the pristine state, then applies the records in file order, because later
 * records name rows by numbers that earlier ones brought about. Preferences and column layouts
 * follow in passes of their own.
 */
#include "tests/peer/peer_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "tests/peer/peer_records.h"
#include "tests/peer/peer_world.h"

namespace peer {
namespace {

// These are 24107 days of 86400 seconds: 66 years with 17 leap days.
constexpr unsigned long long kSecondsTo1970 = 2082844800ull;  // 1 January 1904 to 1 January 1970

// Tab and newline separate fields and records, so they may not appear inside a field. The
// backslash is doubled as well, or a field holding a backslash and a "t" would be read back as a
// tab.
std::string Escaped(const std::string& field) {
    std::string out;
    for (char c : field) {
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\\': out += "\\\\"; break;
            default: out += c;
        }
    }
    return out;
}

// Undoes Escaped. The result has at least one field even for an empty line, which is why the
// replay can read field 0 without checking the size.
std::vector<std::string> SplitRecord(const std::string& line) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char n = line[++i];
            // Any other escaped character stands for itself, which turns a doubled backslash into
            // one. A single backslash at the very end of the line is kept as it is.
            fields.back() += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// A file descriptor closed at the end of its scope, its lock with it.
class Locked {
public:
    // Waits until the lock is granted. The descriptor is -1 when the open or the lock failed, so
    // callers test fd() before using it.
    Locked(const std::string& path, int flags, int lock) : fd_(open(path.c_str(), flags | O_CLOEXEC, 0600)) {
        if (fd_ >= 0 && flock(fd_, lock) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Locked() {
        if (fd_ >= 0) close(fd_);
    }
    // A copy would close the same descriptor a second time and drop the lock early.
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Base 0 accepts decimal and 0x forms; text that is no number gives 0.
long long Int(const std::string& s) { return std::strtoll(s.c_str(), nullptr, 0); }

// An empty folder name stands for the desktop, here and in the records. The pointer leads into the
// world itself, so writing through it changes the world; it is null for an unknown folder.
WorldLayout* LayoutOf(World* world, const std::string& folder) {
    if (folder.empty()) return &world->folders.desktop;
    WorldFolder* f = FindFolder(&world->folders, folder);
    return f ? &f->layout : nullptr;
}

// The index in world->folders.events of row `row` of the calendar `name`.
WorldEvent* EventAt(World* world, const std::string& name, int row) {
    const WorldFolder* f = FindFolder(&world->folders, name);
    // The folder's own rows come first and its events are numbered after them: with 3 rows, row 4
    // is the second event of that calendar. A row below that range matches no event and gives
    // null.
    int at = row - (f ? f->rows : 0);
    for (WorldEvent& e : world->folders.events) {
        if (e.calendar != name) continue;
        if (at-- == 0) return &e;
    }
    return nullptr;
}

}  // namespace

// Returns false when there is no path, the file can't be opened or locked, or a write fails.
bool WorldStore::Append(const std::vector<std::string>& record) const {
    if (path_.empty()) return false;
    Locked file(path_, O_WRONLY | O_APPEND | O_CREAT, LOCK_EX);
    if (file.fd() < 0) return false;
    std::string line;
    for (size_t i = 0; i < record.size(); ++i) line += (i ? "\t" : "") + Escaped(record[i]);
    line += '\n';
    size_t done = 0;
    // One write may take only part of the line, so the rest is sent in further rounds while the
    // lock keeps other appenders out.
    while (done < line.size()) {
        const ssize_t n = write(file.fd(), line.data() + done, line.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// No path, an unreadable file and an empty file all give the same empty list.
std::vector<std::vector<std::string>> WorldStore::Read() const {
    std::vector<std::vector<std::string>> out;
    if (path_.empty()) return out;
    // Without O_CREAT, reading never makes the file; the shared lock lets readers work side by
    // side but waits for a writer to finish its record.
    Locked file(path_, O_RDONLY, LOCK_SH);
    if (file.fd() < 0) return out;
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = read(file.fd(), buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    std::istringstream in(text);
    std::string line;
    // A line without its end was cut short by a writer that died: left out.
    while (std::getline(in, line))
        if (!in.eof() && !line.empty()) out.push_back(SplitRecord(line));
    return out;
}

// Takes no lock, so the size may include part of a record that is still being written. A file that
// doesn't exist counts as 0.
long long WorldStore::Length() const {
    struct stat st {};
    return !path_.empty() && stat(path_.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

std::vector<std::pair<std::string, std::string>> OpenSessions(const std::vector<std::vector<std::string>>& records) {
    std::vector<std::pair<std::string, std::string>> open;
    for (const std::vector<std::string>& r : records) {
        if (r.size() < 3 || (r[0] != "online" && r[0] != "offline")) continue;
        std::pair<std::string, std::string> session{Lower(r[1]), r[2]};
        // The earlier entry goes in both cases: "offline" ends the session, and a repeated
        // "online" moves it to the end and doesn't list it twice. Users are compared in lower
        // case, the second field exactly.
        std::erase(open, session);
        if (r[0] == "online") open.push_back(std::move(session));
    }
    return open;
}

unsigned long long Now1904() { return static_cast<unsigned long long>(std::time(nullptr)) + kSecondsTo1970; }

std::string EnvelopeDate(unsigned long long seconds1904) {
    // The date is given in UTC and drops the seconds: 2082844800 becomes "Thu, 01 Jan 1970 00:00".
    const time_t t = static_cast<time_t>(seconds1904 - kSecondsTo1970);
    struct tm tm {};
    gmtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M", &tm);
    return text;
}

namespace {

// Row `row` of folder `from` shows in folder `to` as its next row, with the
// message behind it; a move takes it out of `from`.
void MoveRow(World* world, const std::string& from, int row, const std::string& to, bool move) {
    WorldFolder* source = FindFolder(&world->folders, from);
    WorldFolder* target = FindFolder(&world->folders, to);
    // Unknown folders and rows outside the source's count are passed over without a word, so the
    // replay goes on with the next record.
    if (!source || !target || row < 0 || row >= source->rows) return;
    WorldRowText text;
    if (auto t = source->rowTexts.find(row); t != source->rowTexts.end()) {
        if (t->second.deleted) return;
        text = t->second;
    }
    // The generated message is only the fallback; a message the world holds for this row replaces
    // it, and the last match wins.
    WorldMessage m = GeneratedMessage(from, row);
    for (const WorldMessage& w : world->messages)
        if (w.folder == from && w.row == row) m = w;
    // What the row doesn't state itself is filled in now, because generated values depend on the
    // row's old place and would be lost under its new number.
    if (text.author.empty()) text.author = m.from;
    if (text.subject.empty()) text.subject = m.subject;
    // This has to come before the target's count grows, since source and target may be the same
    // folder and the date is worked out from the source's count.
    if (!text.date) text.date = GeneratedRowDate(world->folders, row, source->rows);
    // The old count is the new row's number: a folder with 4 rows gets row 4 and then counts 5.
    const int at = target->rows++;
    target->rowTexts[at] = text;
    m.folder = to;
    m.row = at;
    world->messages.push_back(m);
    // The old row is only marked and still counts, so the numbers of the rows after it stay valid
    // for later records.
    if (move && source != target) source->rowTexts[row].deleted = true;
}

}  // namespace

// Returns false only for an unknown folder name; an empty name puts the row on the desktop, where
// form and value are not used.
bool AddCreatedRowIn(World* world, const std::string& folder, int type, int subType, const std::string& name,
                     int form, int value) {
    if (folder.empty()) {
        AddCreatedRow(world, type, subType, name);
        return true;
    }
    WorldFolder* f = FindFolder(&world->folders, folder);
    if (!f) return false;
    f->made.push_back({type, subType, name, form, value});
    // The document is tied to its row by this index into the folder's made rows, the same number
    // that later document records carry.
    const int at = static_cast<int>(f->made.size()) - 1;
    if (type == kCreatedDocumentType) {
        WorldDocument d;
        d.name = name;
        d.row = at;
        d.folder = folder;
        d.editable = true;
        world->documents.push_back(d);
    } else if ((type == 1 || type == 2) && !FindFolder(&world->folders, name)) {
        WorldFolder made;
        made.name = name;
        // It takes what its parent takes.
        made.layout.flags = f->layout.flags & (kFolderTakesItems | kFolderTakesConferences);
        // Growing the list may move the folders, so f must not be used after this.
        world->folders.folders.push_back(made);
    }
    return true;
}

// A document made here keeps its default folder name, unlike one made in a folder, and its row is
// the index into the desktop's rows.
void AddCreatedRow(World* world, int type, int subType, const std::string& name) {
    WorldRow row;
    row.type = type;
    row.subType = subType;
    row.name = name;
    const int at = static_cast<int>(world->desktop.size());
    world->desktop.push_back(row);
    if (type == kCreatedDocumentType) {
        WorldDocument d;
        d.name = name;
        d.row = at;
        d.editable = true;
        world->documents.push_back(d);
    } else if ((type == 1 || type == 2) && !FindFolder(&world->folders, name)) {
        // A container opens as the world's folder of its name: an empty one,
        // taking what the desktop takes.
        WorldFolder f;
        f.name = name;
        f.layout.flags = world->folders.desktop.flags & (kFolderTakesItems | kFolderTakesConferences);
        world->folders.folders.push_back(f);
    }
}

// Can be run again with a longer list of records without adding anything twice, because it starts
// from the pristine world each time. For that, pristine must be a separate object from world.
// Records of an unknown kind, or with too few fields for their kind, are skipped.
void ApplyStore(const std::vector<std::vector<std::string>>& records, const std::string& user, const World& pristine,
                World* world) {
    world->folders.desktop = pristine.folders.desktop;
    world->folders.folders = pristine.folders.folders;
    world->folders.events = pristine.folders.events;
    world->messages = pristine.messages;
    world->desktop = pristine.desktop;
    world->documents = pristine.documents;
    const std::string me = Lower(user);
    for (const std::vector<std::string>& r : records) {
        const std::string& kind = r[0];
        if (kind == "mail" && r.size() >= 9 && Lower(r[1]) == me) {
            WorldFolder* f = FindFolder(&world->folders, r[2]);
            if (!f) continue;
            // Mail takes the next free row, and the row text and the message below must carry the
            // same number, as it is their only link.
            const int row = f->rows++;
            WorldRowText& text = f->rowTexts[row];
            text.author = r[3];
            text.subject = r[6];
            text.date = static_cast<uint32_t>(Int(r[8]));
            text.status = 0x0080;  // unread
            WorldMessage m;
            m.folder = r[2];
            m.row = row;
            m.from = r[3];
            m.to = r[4];
            m.cc = r[5];
            m.subject = r[6];
            m.body = r[7];
            world->messages.push_back(m);
        } else if (kind == "layout" && r.size() >= 8 && Lower(r[1]) == me) {
            // Fields 3 to 6 are the four values of the rectangle and field 7 is the sort word.
            if (WorldLayout* l = LayoutOf(world, r[2])) {
                for (int i = 0; i < 4; ++i) l->rect[i] = static_cast<int16_t>(Int(r[3 + static_cast<size_t>(i)]));
                l->sortWord = static_cast<uint16_t>(Int(r[7]));
            }
        } else if (kind == "split" && r.size() >= 4 && Lower(r[1]) == me) {
            if (WorldLayout* l = LayoutOf(world, r[2])) {
                l->hasSplit = true;
                l->split = static_cast<int32_t>(Int(r[3]));
            }
        } else if (kind == "event" && r.size() >= 6) {
            WorldEvent e;
            e.calendar = r[1];
            e.title = r[2];
            e.start = static_cast<uint32_t>(Int(r[3]));
            // The record holds the length in seconds and the world holds minutes: 5400 becomes 90.
            e.minutes = static_cast<uint32_t>(Int(r[4]) / 60);
            e.task = static_cast<int>(Int(r[5]));
            e.busy = e.task ? 10 : 0;
            e.own = true;
            world->folders.events.push_back(e);
        } else if (kind == "event-field" && r.size() >= 5) {
            // The event is found by its row, so the record that made it has to come earlier in the
            // file.
            WorldEvent* e = EventAt(world, r[1], static_cast<int>(Int(r[2])));
            if (!e) continue;
            const long long field = Int(r[3]), value = Int(r[4]);
            if (field == 1001) e->start = static_cast<uint32_t>(value);
            if (field == 1002) e->minutes = static_cast<uint32_t>(value / 60);
            if (field == 1004) e->until = static_cast<uint32_t>(value);
        } else if (kind == "body" && r.size() >= 4) {
            const int row = static_cast<int>(Int(r[2]));
            for (WorldMessage& m : world->messages)
                if (m.folder == r[1] && m.row == row) {
                    m.body = r[3];
                    m.repeat = 1;
                    m.oldStyles = false;
                }
        } else if (kind == "body-styles" && r.size() >= 5) {
            const int row = static_cast<int>(Int(r[2]));
            std::vector<uint8_t> styles;
            // Styles that are not valid hex are dropped, and those the message already has stay.
            if (!FromHex(r[4], &styles)) continue;
            for (WorldMessage& m : world->messages)
                if (m.folder == r[1] && m.row == row) m.keptStyles[static_cast<int>(Int(r[3]))] = styles;
        } else if (kind == "rename" && r.size() >= 5) {
            const int row = static_cast<int>(Int(r[2]));
            const long long field = Int(r[3]);
            // On the desktop only the shown text changes. The row's name stays, because a
            // container is tied to its folder by that name.
            if (r[1].empty()) {
                if (row >= 0 && static_cast<size_t>(row) < world->desktop.size())
                    world->desktop[static_cast<size_t>(row)].shown = r[4];
                continue;
            }
            WorldFolder* f = FindFolder(&world->folders, r[1]);
            if (!f) continue;
            (field == 9 ? f->rowTexts[row].subject : f->rowTexts[row].author) = r[4];
            // The message takes over a new subject so that it agrees with its row when opened; a
            // new author is kept in the row's text only.
            for (WorldMessage& m : world->messages)
                if (m.folder == r[1] && m.row == row && field == 9) m.subject = r[4];
        } else if (kind == "delete" && r.size() >= 4 && Lower(r[1]) == me) {
            // A deleted row keeps its number and only carries a mark, so later records still point
            // at the right rows.
            if (WorldFolder* f = FindFolder(&world->folders, r[2])) f->rowTexts[static_cast<int>(Int(r[3]))].deleted = true;
        } else if (kind == "read" && r.size() >= 5 && Lower(r[1]) == me) {
            if (WorldFolder* f = FindFolder(&world->folders, r[2]))
                f->rowTexts[static_cast<int>(Int(r[3]))].read = Int(r[4]) == 1 ? 1 : 0;
        } else if (kind == "desktop-row" && r.size() >= 5 && Lower(r[1]) == me) {
            WorldRow row;
            row.name = r[2];
            row.type = static_cast<int>(Int(r[3]));
            row.subType = static_cast<int>(Int(r[4]));
            world->desktop.push_back(row);
        } else if (kind == "create" && r.size() >= 6 && Lower(r[1]) == me) {
            // Form and value count only when both are there: a record of 6 or 7 fields gives 0 for
            // each.
            AddCreatedRowIn(world, r[2], static_cast<int>(Int(r[3])), static_cast<int>(Int(r[4])), r[5],
                            r.size() >= 8 ? static_cast<int>(Int(r[6])) : 0, r.size() >= 8 ? static_cast<int>(Int(r[7])) : 0);
        } else if (kind == "document-text" && r.size() >= 5 && Lower(r[1]) == me) {
            // The row is an index into the made rows of the folder, or into the desktop's rows
            // when the folder name is empty. Only editable documents take the text.
            const int row = static_cast<int>(Int(r[3]));
            for (WorldDocument& d : world->documents)
                if (d.editable && d.folder == r[2] && d.row == row) d.text = r[4];
            // The folder's row lists the document at the size it was saved with.
            if (WorldFolder* f = r[2].empty() ? nullptr : FindFolder(&world->folders, r[2]))
                if (row >= 0 && static_cast<size_t>(row) < f->made.size())
                    f->made[static_cast<size_t>(row)].bytes = static_cast<uint32_t>(r[4].size());
        } else if (kind == "document-styles" && r.size() >= 6 && Lower(r[1]) == me) {
            const int row = static_cast<int>(Int(r[3]));
            std::vector<uint8_t> styles;
            if (!FromHex(r[5], &styles)) continue;
            for (WorldDocument& d : world->documents)
                if (d.editable && d.folder == r[2] && d.row == row) d.styles[static_cast<int>(Int(r[4]))] = styles;
        } else if ((kind == "move" || kind == "copy" || kind == "link") && r.size() >= 5) {
            // Copy and link do the same here: the target gets a row and a message of its own, and
            // only a move marks the source row as deleted.
            MoveRow(world, r[2], static_cast<int>(Int(r[3])), r[4], kind == "move");
        }
    }
    // These passes run last so that folders made by the records above already exist when a stored
    // layout names them.
    ApplyStoredPrefs(records, user, pristine, world);
    ApplyStoredColumns(records, user, pristine, world);
}

// Changes the columns and pane attributes only, on top of the layouts the world has at that
// moment, so those must have been restored before. A reset undoes the records before it, and later
// ones apply again.
void ApplyStoredColumns(const std::vector<std::vector<std::string>>& records, const std::string& user,
                        const World& pristine, World* world) {
    const std::string me = Lower(user);
    for (const std::vector<std::string>& r : records) {
        if (r.size() < 3 || Lower(r[1]) != me) continue;
        const std::string& kind = r[0];
        if (kind != "columns" && kind != "paneattrs" && kind != "layout-reset") continue;
        WorldLayout* l = LayoutOf(world, r[2]);
        if (!l) continue;
        if (kind == "layout-reset") {
            // The cast is needed because LayoutOf takes a world it may change; the pristine layout
            // is only read here.
            if (const WorldLayout* first = LayoutOf(const_cast<World*>(&pristine), r[2])) {
                l->columns = first->columns;
                l->paneAttrs = first->paneAttrs;
            }
        } else if (kind == "paneattrs" && r.size() >= 4) {
            l->paneAttrs = static_cast<int>(Int(r[3]));
        } else if (kind == "columns" && r.size() >= 4) {
            std::vector<uint8_t> blob;
            if (!FromHex(r[3], &blob) || blob.size() < 2) continue;
            // The blob is a count word followed by 4 bytes per column, so 2 columns need 10 bytes
            // and the second one's words start at bytes 6 and 8.
            const size_t count = Be16(blob.data());
            if (blob.size() < 2 + 4 * count) continue;
            // The old columns are cleared only once the blob has proved long enough, so a short
            // one leaves them in place.
            l->columns.clear();
            for (size_t i = 0; i < count; ++i)
                l->columns.push_back({static_cast<int16_t>(Be16(&blob[2 + 4 * i])),
                                      static_cast<int16_t>(Be16(&blob[4 + 4 * i]))});
        }
    }
}

// Restores the pristine preferences by itself, so it doesn't depend on what an earlier replay left
// behind.
void ApplyStoredPrefs(const std::vector<std::vector<std::string>>& records, const std::string& user,
                      const World& pristine, World* world) {
    world->prefs = pristine.prefs;
    const std::string me = Lower(user);
    for (const std::vector<std::string>& r : records) {
        // A reset throws away what the records before it set; those after it build on the pristine
        // values again.
        if (r.size() >= 2 && r[0] == "pref-reset" && Lower(r[1]) == me) world->prefs = pristine.prefs;
        if (r.size() < 6 || r[0] != "pref" || Lower(r[1]) != me) continue;
        WorldPref set;
        set.id = static_cast<int>(Int(r[2]));
        set.index = static_cast<int>(Int(r[3]));
        set.type = static_cast<int>(Int(r[4]));
        // A negative type or bad hex skips the record, and a value set earlier for the same id and
        // index stays.
        if (set.type < 0 || !FromHex(r[5], &set.raw)) continue;
        // A later value replaces the one before for the same id and line.
        bool replaced = false;
        for (WorldPref& held : world->prefs)
            if (held.id == set.id && held.index == set.index) {
                held = set;
                replaced = true;
            }
        // Id and index together are the key, so another index of the same id is added as an entry
        // of its own, while a replaced value keeps its place in the list.
        if (!replaced) world->prefs.push_back(set);
    }
}

}  // namespace peer
