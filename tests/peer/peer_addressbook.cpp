/*
 * Plays the server side of address books for a test peer: entry lines become list rows, and a
 * request for a row is answered with that entry's form data. FolderOpened notes which folder
 * object shows which book and at which row its entries begin. Take looks the folder up in that
 * map, so it declines requests for folders not noted there, and Open then sends the reply, the
 * fields and the end.
 */
#include "tests/peer/peer_addressbook.h"

#include "tests/peer/peer_folders.h"
#include "tests/peer/peer_records.h"

namespace peer {
namespace {

constexpr uint8_t kEntryType = 17;
constexpr uint16_t kAddressEntryForm = 105;
constexpr int kReplyBit = 0x80;

std::string FullName(const WorldEntry& e) { return e.last.empty() ? e.first : e.first + " " + e.last; }

}  // namespace

bool ParseEntryLine(const std::vector<std::string>& words, std::vector<WorldEntry>* out, std::string* error) {
    WorldEntry e;
    for (const std::string& w : words) {
        // Splits at the first '=', so a value may hold more of them: "title=a=b" gives the title
        // "a=b".
        const size_t eq = w.find('=');
        if (eq == std::string::npos) {
            *error = "expected key=value, found " + w;
            return false;
        }
        const std::string key = w.substr(0, eq), value = w.substr(eq + 1);
        if (key == "book")
            e.book = value;
        else if (key == "first")
            e.first = value;
        else if (key == "last")
            e.last = value;
        else if (key == "title")
            e.title = value;
        else if (key == "email")
            e.email = value;
        else {
            *error = "unknown entry key " + key;
            return false;
        }
    }
    // An empty value such as "book=" fails like a missing key. Nothing is appended until here, so
    // a refused line leaves `out` as it was.
    if (e.book.empty() || e.first.empty()) {
        *error = "an entry needs a book and a first name";
        return false;
    }
    out->push_back(e);
    return true;
}

ListEntry EntryRow(const WorldEntry&) {
    ListEntry e;
    e.type = kEntryType;
    return e;
}

// The name, and the e-mail address as the row's subject: an address book's
// subject column is its e-mail column.
std::vector<FieldRecord> EntryRowFields(const WorldEntry& entry) {
    std::vector<FieldRecord> fields = {TextField(8010, FullName(entry))};
    if (!entry.email.empty()) fields.push_back(TextField(9, entry.email));
    return fields;
}

void AddressBookServer::FolderOpened(int16_t id, const std::string& name, int firstRow) {
    for (const WorldEntry& e : entries_) {
        // A folder whose name matches no entry's book is not recorded here.
        if (e.book != name) continue;
        books_[id] = Book{name, firstRow};
        return;
    }
}

const WorldEntry* AddressBookServer::EntryAt(const Book& book, int row) const {
    // Counts only this book's entries: with firstRow 2 they sit at rows 2, 3 and so on, and a
    // generated row (0 or 1) finds nothing.
    int at = book.firstRow;
    for (const WorldEntry& e : entries_) {
        if (e.book != book.name) continue;
        if (at++ == row) return &e;
    }
    return nullptr;
}

bool AddressBookServer::Take(int cmd, const std::vector<uint8_t>& p, int16_t* nextObject) {
    if (cmd != 7 || p.size() < 4) return false;
    const auto folder = static_cast<int16_t>(Be16(&p[0]));
    const auto it = books_.find(folder);
    if (it == books_.end()) return false;
    const int row = static_cast<int16_t>(Be16(&p[2]));
    const WorldEntry* entry = EntryAt(it->second, row);
    if (!entry) return false;
    // The object id is used up only once an entry is found; declined requests leave the counter
    // alone.
    Open(*entry, folder, row, (*nextObject)++);
    return true;
}

void AddressBookServer::Open(const WorldEntry& entry, int16_t folder, int row, int16_t id) {
    std::vector<uint8_t> r(36, 0);
    r[2] = kEntryType;
    PutBe16(&r[4], static_cast<uint16_t>(id));
    // The open record: no names, the address-entry form, no body, no
    // attachments, no window rectangle (the form's own size).
    PutBe16(&r[10], kAddressEntryForm);
    PutBe16(&r[34], static_cast<uint16_t>(charset_));
    // A failed send ends the exchange, so the transcript line appears only after everything went
    // out.
    if (!peer_->Xmit(7 | kReplyBit, r.data(), static_cast<uint32_t>(r.size()))) return;
    for (const FieldRecord& f : {TextField(1006, entry.first), TextField(1014, entry.last), TextField(1015, entry.title)})
        if (!SendField(peer_, id, f)) return;
    if (!SendEnd(peer_, id)) return;
    out_->Log("entry obj=%d row=%d opened \"%s\"", folder, row, FullName(entry).c_str());
}

}  // namespace peer
