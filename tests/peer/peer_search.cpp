// Find in a world's folders: the search form (object 9, form 8000) and the
// search result lists (type 19) its words make.
#include "tests/peer/peer_search.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "tests/peer/peer_folders.h"
#include "tests/peer/peer_listrecords.h"
#include "tests/peer/peer_messages.h"
#include "tests/peer/peer_records.h"
#include "tests/peer/peer_world.h"

namespace peer {

namespace {

// Set in the command byte of everything sent from here: the answer to request 63 goes out as 63 |
// 0x80 = 191.
constexpr int kReplyBit = 0x80;
constexpr int kObjData = 8;
constexpr int kReqOpen = 7;
constexpr int kReqFieldData = 9;
constexpr int kReqClose = 12;
constexpr int kReqHint = 18;
constexpr int kReqOpenSpecial = 63;
constexpr int kReplyUnasked = 60;
constexpr int kErrNotServed = 1212;

constexpr int16_t kFindObject = 9;  // what Find opens: the search form
constexpr uint8_t kTypeForm = 12;
constexpr uint8_t kTypeResults = 19;
constexpr int16_t kSearchForm = 8000;
constexpr uint32_t kFlagEditable = 0x20;
// Marks the folders that a search without a scope looks through.
constexpr uint32_t kFlagFindable = 0x400;
constexpr int16_t kFieldWords = 1001;
constexpr int16_t kFieldSearch = 1002;
constexpr uint16_t kTypeText = 0;
constexpr uint16_t kTypeButton = 110;
constexpr int16_t kFieldName = 8010;
constexpr int16_t kFieldSubject = 9;
constexpr int kFolderType = 2;

// The object type of the desktop row that a world folder stands behind.
int FolderTypeOf(const World& world, const std::string& name) {
    for (const WorldRow& row : world.desktop)
        if (row.name == name) return row.type;
    return kFolderType;
}

// The text of a text field record: its length byte, then the bytes.
std::string FieldText(const FieldRecord& f) {
    if (f.value.empty()) return {};
    // The length byte may claim more than the record holds, so it is capped: the value {5, 'a',
    // 'b'} gives min(5, 2) = 2 and the text "ab".
    const size_t n = std::min<size_t>(f.value[0], f.value.size() - 1);
    return std::string(f.value.begin() + 1, f.value.begin() + 1 + static_cast<long>(n));
}

// True when every word of `words` is in the record's subject or name.
bool Matches(const std::vector<uint8_t>& record, const std::vector<std::string>& words) {
    // The encoded fields start at byte 10. A shorter record, or one whose fields do not decode,
    // matches nothing.
    constexpr size_t kFieldsAt = 10;
    std::vector<FieldRecord> fields;
    if (record.size() < kFieldsAt || !DecodeFields(record.data() + kFieldsAt, record.size() - kFieldsAt, &fields))
        return false;
    std::string text;
    // The newline after each field keeps a word from matching across the end of one field and the
    // start of the next, since words never hold white space.
    for (const FieldRecord& f : fields)
        if (f.id == kFieldSubject || f.id == kFieldName) text += Lower(FieldText(f)) + '\n';
    // Words match as substrings, so "art" finds "party", and different words may be found in
    // different fields. The words must be in lower case already, as WordsOf returns them.
    return std::all_of(words.begin(), words.end(),
                       [&](const std::string& w) { return text.find(w) != std::string::npos; });
}

std::vector<std::string> WordsOf(const std::string& text) {
    std::istringstream in(Lower(text));
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

}  // namespace

// Returns pairs of folder name and row in that folder, in folder order and then row order. The
// place of a pair in this vector becomes the row number the client sees in the result list.
std::vector<std::pair<std::string, int>> FindRows(const World& world, const std::string& folder,
                                                  const std::string& words) {
    std::vector<std::pair<std::string, int>> found;
    const std::vector<std::string> wanted = WordsOf(words);
    // Blank words find nothing; without this return, all_of over an empty list would be true for
    // each record that decodes.
    if (wanted.empty()) return found;
    for (const WorldFolder& f : world.folders.folders) {
        // A named folder is searched whether or not it has the findable flag; the flag counts only
        // when no folder is named.
        if (folder.empty() ? (f.layout.flags & kFlagFindable) == 0 : f.name != folder) continue;
        const int type = FolderTypeOf(world, f.name);
        for (int row = 0; row < f.rows; ++row)
            if (Matches(FolderRowRecord(world.folders, f, row, 0, type), wanted)) found.emplace_back(f.name, row);
    }
    return found;
}

// Only keeps the books and answers nothing: the last hinted object gives the next form its scope,
// and a closed id is dropped from all three maps, whichever kind of object it was.
void SearchServer::Watch(int cmd, const std::vector<uint8_t>& p) {
    if (p.size() < 2) return;
    const auto id = static_cast<int16_t>(Be16(&p[0]));
    if (cmd == kReqHint) hinted_ = id;
    if (cmd == kReqClose) {
        forms_.erase(id);
        results_.erase(id);
        folders_.erase(id);
    }
}

// True means the request was dealt with here, even if the answer was an error; false leaves it to
// the caller. nextObject moves on by one for each object id handed out.
bool SearchServer::Take(int cmd, const std::vector<uint8_t>& p, int16_t* nextObject) {
    if (p.size() < 4) return false;
    const auto obj = static_cast<int16_t>(Be16(&p[0]));
    // What the second word means depends on the request: a field number for field data, a row for
    // an open, and 0 for the search form.
    const auto sub = static_cast<int16_t>(Be16(&p[2]));
    if (cmd == kReqOpenSpecial && obj == kFindObject && sub == 0) {
        OpenForm((*nextObject)++);
        return true;
    }
    if (cmd == kReqFieldData && forms_.count(obj)) {
        // {id, field, line, 0, length at 8, the type word at 10, the value}
        Form& form = forms_[obj];
        const uint16_t length = p.size() >= 12 ? Be16(&p[8]) : 0;
        // A record too short for the type word gets 0xFFFF, which is neither text nor button, so
        // it ends in the log line below.
        const uint16_t type = p.size() >= 12 ? Be16(&p[10]) : 0xFFFF;
        if (sub == kFieldWords && type == kTypeText && length >= 3 && p.size() >= 13) {
            // The text's length byte is at 12 and the text starts at 13. In a record of 16 bytes
            // whose length byte says 10, only min(10, 3) = 3 bytes are taken.
            const size_t n = std::min<size_t>(p[12], p.size() - 13);
            form.words.assign(reinterpret_cast<const char*>(&p[13]), n);
            // Entering words searches at once, and this flag makes the next press of the button do
            // nothing but clear it. Words then a press give one result list; a second press
            // searches the same words again and opens another.
            form.wordsLast = true;
            Search(obj, (*nextObject)++);
        } else if (sub == kFieldSearch && type == kTypeButton) {
            // The words the press completed have run already.
            if (!form.wordsLast) Search(obj, (*nextObject)++);
            form.wordsLast = false;
        } else {
            out_->Log("search obj=%d field=%d type=%d taken", obj, sub, type);
        }
        return true;
    }
    if (cmd == kReqOpen && results_.count(obj)) {
        const std::vector<std::pair<std::string, int>>& rows = results_[obj];
        // With three results, rows 0 to 2 open; anything else, negative rows included, gets a
        // reply that carries only the error number.
        if (sub < 0 || static_cast<size_t>(sub) >= rows.size()) {
            uint8_t r[36] = {};
            PutBe16(r, kErrNotServed);
            peer_->Xmit(kReqOpen | kReplyBit, r, sizeof r);
            return true;
        }
        // The client names a row of the result list; the stored pair leads back to the folder and
        // the row there, and the message is opened from that place.
        const auto& [folder, row] = rows[static_cast<size_t>(sub)];
        out_->Log("search row obj=%d row=%d is %s:%d", obj, sub, folder.c_str(), row);
        messages_->OpenMessage(messages_->MessageAt(folder, row), (*nextObject)++, kReqOpen, obj);
        return true;
    }
    return false;
}

void SearchServer::OpenForm(int16_t id) {
    Form form;
    // Must come before hinted_ is set to the form's own id below, while it still names the object
    // hinted last. If that is not a known folder, the scope stays empty and the search covers the
    // findable folders.
    if (auto f = folders_.find(hinted_); f != folders_.end()) form.scope = f->second;
    forms_[id] = form;
    hinted_ = id;
    // Reply 63: the row and container words, then the open record: a form
    // object of form 8000, editable, its window the template's.
    uint8_t r[44] = {};
    PutBe16(r + 2, 0);
    PutBe16(r + 4, 0xFFFF);
    r[10] = kTypeForm;
    PutBe16(r + 12, static_cast<uint16_t>(id));
    PutBe16(r + 18, static_cast<uint16_t>(kSearchForm));
    PutBe32(r + 38, kFlagEditable);
    PutBe16(r + 42, static_cast<uint16_t>(charset_));
    if (!peer_->Xmit(kReqOpenSpecial | kReplyBit, r, sizeof r)) return;
    uint8_t end[10] = {};
    PutBe16(end, static_cast<uint16_t>(id));
    PutBe16(end + 2, 24);
    PutBe16(end + 8, 0x8000);
    peer_->Xmit(kObjData | kReplyBit, end, sizeof end);
    out_->Log("search form obj=%d", id);
}

// Sends the result list in a fixed order: the open record, the list's own entry, a record for each
// row, then the end record. The first send that fails ends it. Each search gets a new object id,
// so earlier lists stay usable until they are closed.
void SearchServer::Search(int16_t form, int16_t id) {
    // Runs before the folders are read, so that the search sees whatever it updates.
    if (refresh) refresh();
    const Form& f = forms_[form];
    const std::vector<std::pair<std::string, int>> rows = FindRows(world_, f.scope, f.words);
    out_->Log("search obj=%d words=\"%s\" in=%s", form, f.words.c_str(), f.scope.empty() ? "findable" : f.scope.c_str());
    // The list announces no count: the client learns it as the rows come.
    uint8_t r[36] = {};
    // The same values sit 8 bytes earlier than in reply 63: the type at 2 instead of 10, the id at
    // 4 instead of 12, the character set at 34 instead of 42.
    r[2] = kTypeResults;
    PutBe16(r + 4, static_cast<uint16_t>(id));
    WorldLayout layout;
    const int16_t rect[4] = {100, 160, 400, 680};
    std::copy(std::begin(rect), std::end(rect), layout.rect);
    PutWindowInfo(r + 8, layout, 0, 0);
    PutBe16(r + 34, static_cast<uint16_t>(charset_));
    if (!peer_->Xmit(kReplyUnasked | kReplyBit, r, sizeof r)) return;
    // Take looks up the rows the client opens here, until Watch sees the list closed.
    results_[id] = rows;
    hinted_ = id;
    ListEntry own;
    own.type = kTypeResults;
    // Row -1 sets the list's own entry apart from its rows, which count from 0.
    std::vector<uint8_t> entry =
        EncodeFatListInfo({id, -1}, own, {TextField(kFieldName, "Search Results"), TextField(kFieldSubject, f.words)});
    if (!peer_->Xmit(kObjData | kReplyBit, entry.data(), static_cast<uint32_t>(entry.size()))) return;
    for (size_t i = 0; i < rows.size(); ++i) {
        const WorldFolder* folder = nullptr;
        for (const WorldFolder& w : world_.folders.folders)
            if (w.name == rows[i].first) folder = &w;
        if (!folder) continue;
        std::vector<uint8_t> rec =
            FolderRowRecord(world_.folders, *folder, rows[i].second, id, FolderTypeOf(world_, folder->name));
        // The row word takes bytes 4 and 5, so a shorter record cannot hold it.
        if (rec.size() < 6) continue;
        // The row is the list's own: its index in the result.
        PutBe16(&rec[4], static_cast<uint16_t>(i));
        if (!peer_->Xmit(kObjData | kReplyBit, rec.data(), static_cast<uint32_t>(rec.size()))) return;
    }
    // Apart from the id, these are the same ten bytes that follow the search form's open reply.
    uint8_t end[10] = {};
    PutBe16(end, static_cast<uint16_t>(id));
    PutBe16(end + 2, 24);
    PutBe16(end + 8, 0x8000);
    peer_->Xmit(kObjData | kReplyBit, end, sizeof end);
    out_->Log("search results obj=%d rows=%zu", id, rows.size());
}

}  // namespace peer
