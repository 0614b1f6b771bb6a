// Find in a world's folders: the search form and the result lists it makes.
//
// Find (command 145) in a folder window tells the server which folder the
// user works in (request 18 with its object id), then opens object 9 as a
// form (request 63 for object 9, row 0): the server answers reply 63 with a
// new form object (type 12) of form 8000, editable, whose template the client
// fetches as the resource 'QVft' 8000 (tools/gen_search_form.py writes it).
// The form sends what the user types:
//   field 1001 (text)         the words to find; each completed value runs a
//                             search
//   field 1002 (button press) Search: runs the search again for the words
//                             the form holds, unless the last thing the form
//                             sent was those words (they have run already)
// A search looks at every row of the folder the client worked in when the
// form opened: the object hinted last or, after it, opened last, when that
// is one of the world's folders open on this client; otherwise at every folder
// that lets itself be searched (object flag 0x400). A row matches when each
// blank-separated word of the text is found, in any letter case, in the
// row's subject (9) or name (8010) as its folder lists them, what clients
// stored included. The result comes as an open the client did not ask for
// (reply 60) of a new search result list (type 19) that announces no count,
// its own entry (object data 44, row -1, named "Search Results" with the
// words as subject, which the window's title shows), one row per match in
// the order of the folders and their rows, and the end of data. A result
// row opens (request 7 for the list and the row) as the message behind the
// row it was found at.
//
// Transcript lines:
//   search form obj=N
//   search obj=FORM words="TEXT" in=FOLDER|findable
//   search results obj=N rows=R
//   search row obj=N row=R is FOLDER:ROW
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/peer/peer_runner.h"

namespace peer {

struct World;
class MessageServer;

// The rows of the world's folders that the words find, in the order of the
// folders and their rows: each folder's name and row. `folder` limits the
// search to that folder; empty searches every folder with the findable flag.
std::vector<std::pair<std::string, int>> FindRows(const World& world, const std::string& folder,
                                                  const std::string& words);

class SearchServer {
public:
    SearchServer(const World& world, MessageServer* messages, Peer* peer, Transcript* out, int charset)
        : world_(world), messages_(messages), peer_(peer), out_(out), charset_(charset) {}
    // A folder of the world was opened as object `id`. An object just
    // opened is the one the client works in until a hint names another.
    void FolderOpened(int16_t id, const std::string& name) {
        folders_[id] = name;
        hinted_ = id;
    }
    // Sees every request: the hints (18) say where the user works, closes
    // (12) end the forms and lists. Answers nothing.
    void Watch(int cmd, const std::vector<uint8_t>& p);
    // True when the request was the form's open, one of its fields, or the
    // open of a result row; it is answered.
    bool Take(int cmd, const std::vector<uint8_t>& p, int16_t* nextObject);
    // Brings the world up to what clients stored, before a search.
    std::function<void()> refresh;
    // The rows of result list `id` (each the folder and row it was found
    // at); null when `id` is no result list open on the client.
    const std::vector<std::pair<std::string, int>>* Results(int16_t id) const {
        auto it = results_.find(id);
        return it == results_.end() ? nullptr : &it->second;
    }

private:
    void OpenForm(int16_t id);
    void Search(int16_t form, int16_t id);

    const World& world_;
    MessageServer* messages_;
    Peer* peer_;
    Transcript* out_;
    int charset_;
    std::map<int16_t, std::string> folders_;  // open folders of the world
    int16_t hinted_ = 0;                       // the object hinted last
    struct Form {
        std::string scope;   // the folder searched ("" every findable one)
        std::string words;   // the text of field 1001
        bool wordsLast = false;  // the last thing the form sent was the words
    };
    std::map<int16_t, Form> forms_;
    std::map<int16_t, std::vector<std::pair<std::string, int>>> results_;  // result lists' rows
};

}  // namespace peer
