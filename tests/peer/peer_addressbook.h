// The world's address books: a folder of a desktop row of sub type 7 whose
// rows are address entries (object type 17). An "entry" line describes one;
// the entries of a book follow the folder's generated rows (usually rows=0),
// in the order given.
//
//   entry book=TEXT first=TEXT last=TEXT [title=TEXT]
//
// A row shows the entry's name (8010, "first last"). Its open (request 7)
// answers an address entry on the address-entry form (105) with the entry's
// first name (1006), last name (1014) and title (1015) as field data, then
// the end of its data. The transcript gets
//   entry obj=N row=R opened "FIRST LAST"
// and the entry's close (request 12) goes to the transcript as every close.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/peer/peer_listrecords.h"
#include "tests/peer/peer_runner.h"

namespace peer {

struct WorldEntry {
    std::string book;
    std::string first, last, title;
    std::string email;  // shown in the book's e-mail column
};

// Takes an "entry" line (its words after the first); false with a reason.
bool ParseEntryLine(const std::vector<std::string>& words, std::vector<WorldEntry>* out, std::string* error);

// The row of an entry in its book.
ListEntry EntryRow(const WorldEntry& entry);
std::vector<FieldRecord> EntryRowFields(const WorldEntry& entry);

class AddressBookServer {
public:
    AddressBookServer(const std::vector<WorldEntry>& entries, Peer* peer, Transcript* out, int charset)
        : entries_(entries), peer_(peer), out_(out), charset_(charset) {}

    // The world's folder `name` opened as object `id`, its entries after
    // `firstRow` generated rows.
    void FolderOpened(int16_t id, const std::string& name, int firstRow);
    // True when the request opened an entry of an open book.
    bool Take(int cmd, const std::vector<uint8_t>& p, int16_t* nextObject);

private:
    struct Book {
        std::string name;
        int firstRow = 0;
    };
    const WorldEntry* EntryAt(const Book& book, int row) const;
    void Open(const WorldEntry& entry, int16_t folder, int row, int16_t id);

    const std::vector<WorldEntry>& entries_;
    Peer* peer_;
    Transcript* out_;
    int charset_;
    std::map<int16_t, Book> books_;  // by folder object id
};

}  // namespace peer
