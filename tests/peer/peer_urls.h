// Opens by path (request 68) in the world: the path's fields (1003 names,
// 40 item ids, 1008 user names) are read and logged as
//   "path 1003=Mailbox 40=4711"
// and a path of one name that is a desktop row opens that row's folder or URL
// item; any other path is answered with reply 7 and error 1212.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/peer/peer_folders.h"
#include "tests/peer/peer_runner.h"

namespace peer {

struct WorldRow;

struct PathComponent {
    int field = 0;      // 1003 name, 40 item id, 1008 user name
    std::string name;   // names
    int32_t number = 0; // item ids
};

// The components of request 68's record; false for a record that does not
// hold them.
bool ReadOpenPath(const std::vector<uint8_t>& record, std::vector<PathComponent>* out);
// The transcript line's text after "path ".
std::string DescribePath(const std::vector<PathComponent>& path);

// New URL items (request 13 for type 17, sub id 69 or 70): the create reply
// names row n of container kNewItems (or of the desktop, rows after the
// world's, with `PutNewItemsIn`), the row follows as fat list info, the
// open of that row is answered with a new object and the end of its data, and
// the URL text written to it (field 8012) is kept and logged as
//   "url-item obj=ID row=N text=TEXT"
// and its close as "url-item closed obj=ID". An item opened again once its
// text is kept is answered with that text (field 8012), logged as
//   "url-item obj=ID opened row=N with TEXT".
//
// The information form of a URL item (a new one, or a desktop row that is a
// URL item of the world): request 63 with option 4 opens the item (reply 7,
// the modify right unless the world's item is read-only, field 8012, the end
// of data), logged as "url-info item obj=ID row=N"; request 19 for the same
// row opens the form (reply 60, form 69, field 1017 with the row's name),
// logged as "url-info form obj=ID". Texts written to an item so opened are
// logged as for new items.
class URLItemServer {
public:
    URLItemServer(Peer* peer, Transcript* out) : peer_(peer), out_(out) {}
    // True when the request belonged to a new URL item.
    bool Take(int cmd, const std::vector<uint8_t>& p, int16_t* nextObject);
    // True when the request opened a URL item's information or its form.
    bool TakeInfo(int cmd, const std::vector<uint8_t>& p, int16_t* nextObject, int16_t desktopID,
                  const std::vector<WorldRow>& desktop, const std::vector<WorldURL>& urls);

    static constexpr int16_t kNewItems = 910;
    // New items become rows `firstRow`, ... of the container `id` (the
    // desktop) instead.
    void PutNewItemsIn(int16_t id, int firstRow) {
        container_ = id;
        nextRow_ = firstRow;
    }

private:
    struct Item {
        int row = 0;
        std::string text;
    };
    // The name and text of row `row` of `container`, and whether it may be
    // changed; false when it is no URL item.
    bool FindItem(int16_t container, int row, int16_t desktopID, const std::vector<WorldRow>& desktop,
                  const std::vector<WorldURL>& urls, std::string* name, std::string* text, bool* readOnly) const;
    void Create(const std::vector<uint8_t>& p);
    void Open(int row, int16_t id);

    Peer* peer_;
    Transcript* out_;
    int16_t container_ = kNewItems;
    int nextRow_ = 0;
    std::map<int16_t, Item> items_;  // by object id
    std::map<int, std::string> created_;  // texts of new items by row
    std::set<int> rows_;                  // the rows of new items
};

}  // namespace peer
