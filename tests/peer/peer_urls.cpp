/*
 * Decodes the field list of an open-by-path request and plays the server's part for URL items.
 * Take answers creation and opening and collects the text written to an open item; TakeInfo opens
 * an item or its form for the information request. Both register open items in items_ by object
 * id, so writes and closes come back through Take either way. Finished text is kept in created_ by
 * row, where Open and FindItem find it after the object is closed.
 */
#include "tests/peer/peer_urls.h"

#include <algorithm>

#include "tests/peer/peer_listrecords.h"
#include "tests/peer/peer_records.h"
#include "tests/peer/peer_world.h"

namespace peer {

namespace {
constexpr int kFieldName = 1003;
constexpr int kFieldNumber = 40;
constexpr int kFieldUserName = 1008;
constexpr int kTypeText = 0;
constexpr int kTypeLong = 14;
constexpr int kReplyBit = 0x80;
constexpr int kURLItemType = 17;
constexpr int kFieldURLText = 8012;
constexpr uint16_t kLast = 0x8000;
}  // namespace

// Fields start at offset 4, with a six-byte head of field id, length and type. The length counts
// the type word but not the id or itself, so a number has length 6 (2 + 4) and the next field
// starts 10 bytes on. On false, `out` may already hold components read before the bad one.
bool ReadOpenPath(const std::vector<uint8_t>& p, std::vector<PathComponent>* out) {
    out->clear();
    if (p.size() < 4) return false;
    const size_t used = Be16(&p[0]);
    if (4 + used > p.size()) return false;
    for (size_t at = 4; at + 6 <= 4 + used;) {
        const int field = Be16(&p[at]);
        const size_t length = Be16(&p[at + 2]);
        const int type = Be16(&p[at + 4]);
        // A length under 2 would make valueLength wrap around. The end is checked against the
        // declared size, so bytes after the list are not read as fields.
        if (length < 2 || at + 4 + length > 4 + used) return false;
        const uint8_t* value = &p[at + 6];
        const size_t valueLength = length - 2;
        PathComponent c;
        c.field = field;
        if (type == kTypeLong && valueLength == 4 && field == kFieldNumber) {
            c.number = static_cast<int32_t>(Be32(value));
        } else if (type == kTypeText && valueLength >= 1 && value[0] + 1u <= valueLength &&
                   (field == kFieldName || field == kFieldUserName)) {
            c.name.assign(reinterpret_cast<const char*>(value + 1), value[0]);
        } else if (field == kFieldName || field == kFieldUserName || field == kFieldNumber) {
            // A path field whose type or size does not fit fails the whole record; skipping it
            // would leave a shorter path that names something else.
            return false;
        } else {
            at += 4 + length;
            continue;  // the kind fields ahead of the path
        }
        out->push_back(c);
        at += 4 + length;
    }
    return true;
}

std::string DescribePath(const std::vector<PathComponent>& path) {
    std::string text;
    for (const PathComponent& c : path) {
        if (!text.empty()) text += ' ';
        text += std::to_string(c.field) + "=" + (c.field == kFieldNumber ? std::to_string(c.number) : c.name);
    }
    return text;
}

bool URLItemServer::Take(int cmd, const std::vector<uint8_t>& p, int16_t* nextObject) {
    // Creation is tested first because its record starts with the item type, not an object id. The
    // 32 bytes cover what Create reads, up to the word at 30.
    if (cmd == 13 && p.size() >= 32 && p[0] == kURLItemType && (Be16(&p[28]) == 69 || Be16(&p[28]) == 70)) {
        Create(p);
        return true;
    }
    if (p.size() < 4) return false;
    const auto obj = static_cast<int16_t>(Be16(&p[0]));
    const int row = static_cast<int16_t>(Be16(&p[2]));
    // In kNewItems a row opens even if it was never created. In the desktop it must be in rows_,
    // so the world's own rows are left to other handlers.
    if (cmd == 7 && obj == container_ && (container_ == kNewItems || rows_.count(row))) {
        Open(row, (*nextObject)++);
        return true;
    }
    auto item = items_.find(obj);
    if (item == items_.end()) return false;
    if (cmd == 10 && p.size() >= 12 && Be16(&p[2]) == kFieldURLText) {
        // The text follows the type word: offset 2 on.
        const size_t offset = Be32(&p[6]);
        const size_t n = std::min<size_t>(Be16(&p[10]), p.size() - 12);
        std::string& text = item->second.text;
        if (offset >= 2) {
            // Growing first keeps replace inside the string and fills a gap with zeros. Five bytes
            // at offset 2 fill text[0..4], and a piece at offset 7 goes on from text[5].
            text.resize(std::max(text.size(), offset - 2 + n));
            text.replace(offset - 2, n, reinterpret_cast<const char*>(&p[12]), n);
        }
        // A final NUL marks the text complete; until then nothing is logged or kept. c_str()
        // leaves the NUL out of the kept copy.
        if (!text.empty() && text.back() == '\0') {
            out_->Log("url-item obj=%d row=%d text=%s", obj, item->second.row, text.c_str());
            created_[item->second.row] = text.c_str();
        }
    } else if (cmd == 12) {
        out_->Log("url-item closed obj=%d", obj);
        items_.erase(item);
    } else if (cmd != 9 && cmd != 10 && cmd != 18) {
        // A request whose first word only happens to equal the item's id.
        return false;
    }
    return true;
}

bool URLItemServer::FindItem(int16_t container, int row, int16_t desktopID, const std::vector<WorldRow>& desktop,
                             const std::vector<WorldURL>& urls, std::string* name, std::string* text,
                             bool* readOnly) const {
    *readOnly = false;
    if (container == container_ && (container_ == kNewItems || rows_.count(row))) {
        auto c = created_.find(row);
        if (c == created_.end()) return false;
        *name = "new item";
        *text = c->second;
        return true;
    }
    if (container != desktopID || row < 0 || row >= static_cast<int>(desktop.size())) return false;
    for (const WorldURL& u : urls) {
        // The row index leads to a name and the name to the URL, so a desktop row matches when a
        // URL shares its name.
        if (u.name != desktop[static_cast<size_t>(row)].name) continue;
        *name = u.name;
        *text = u.address;
        *readOnly = u.readOnly;
        return true;
    }
    return false;
}

bool URLItemServer::TakeInfo(int cmd, const std::vector<uint8_t>& p, int16_t* nextObject, int16_t desktopID,
                             const std::vector<WorldRow>& desktop, const std::vector<WorldURL>& urls) {
    if ((cmd != 63 && cmd != 19) || p.size() < 4) return false;
    const auto container = static_cast<int16_t>(Be16(&p[0]));
    const int row = static_cast<int16_t>(Be16(&p[2]));
    // The option word of request 63 travels in the client's byte order.
    if (cmd == 63 && (p.size() < 8 || !((p[6] | p[7] << 8) & 0x4))) return false;
    std::string name, text;
    bool readOnly = false;
    if (!FindItem(container, row, desktopID, desktop, urls, &name, &text, &readOnly)) return false;
    const int16_t id = (*nextObject)++;
    uint8_t r[36] = {};
    r[2] = kURLItemType;
    r[3] = 69;
    PutBe16(r + 4, static_cast<uint16_t>(id));
    if (cmd == 19) PutBe16(r + 10, 69);
    PutBe32(r + 30, readOnly && cmd == 63 ? 0u : 0x20u);
    if (!peer_->Xmit((cmd == 63 ? 7 : 60) | kReplyBit, r, sizeof r)) return true;
    if (cmd == 63) {
        // Registering the object lets Take accept its writes and close; the form of request 19 is
        // not registered. The item's text starts empty, not as a copy of what is sent here.
        items_[id].row = row;
        out_->Log("url-info item obj=%d row=%d%s", id, row, readOnly ? " read-only" : "");
        std::vector<uint8_t> bytes(text.begin(), text.end());
        bytes.push_back(0);
        SendField(peer_, id, BytesField(kFieldURLText, bytes));
    } else {
        out_->Log("url-info form obj=%d", id);
        SendField(peer_, id, TextField(1017, name));
    }
    SendEnd(peer_, id);
    return true;
}

void URLItemServer::Create(const std::vector<uint8_t>& p) {
    const int row = nextRow_++;
    const std::string name(reinterpret_cast<const char*>(&p[3]), std::min<size_t>(p[2], 23));
    out_->Log("url-item create sub=%d form=%d name=%s row=%d", Be16(&p[28]), Be16(&p[30]), name.c_str(), row);
    // Recorded before the reply, so Take knows the row when the client opens it.
    rows_.insert(row);
    std::vector<uint8_t> r(10, 0);
    PutBe16(&r[2], static_cast<uint16_t>(container_));
    PutBe16(&r[6], static_cast<uint16_t>(row));
    if (!peer_->Xmit(13 | kReplyBit, r.data(), static_cast<uint32_t>(r.size()))) return;
    ListEntry e;
    e.type = kURLItemType;
    e.subType = 69;
    e.status = 0x0208;
    const std::vector<uint8_t> rec = EncodeFatListInfo({container_, static_cast<int16_t>(row)}, e, {TextField(8010, name)});
    peer_->Xmit(8 | kReplyBit, rec.data(), static_cast<uint32_t>(rec.size()));
}

void URLItemServer::Open(int row, int16_t id) {
    uint8_t r[36] = {};
    r[2] = kURLItemType;
    r[3] = 69;
    PutBe16(r + 4, static_cast<uint16_t>(id));
    PutBe32(r + 30, 0x20u);
    if (!peer_->Xmit(7 | kReplyBit, r, sizeof r)) return;
    // Registered once the reply went out: a failed send leaves no item behind, though the id is
    // used up.
    items_[id].row = row;
    auto kept = created_.find(row);
    if (kept == created_.end()) {
        out_->Log("url-item obj=%d opened row=%d", id, row);
    } else {
        out_->Log("url-item obj=%d opened row=%d with %s", id, row, kept->second.c_str());
        std::vector<uint8_t> text(kept->second.begin(), kept->second.end());
        text.push_back(0);
        SendField(peer_, id, BytesField(kFieldURLText, text));
    }
    uint8_t end[10] = {};
    PutBe16(end, static_cast<uint16_t>(id));
    PutBe16(end + 2, 24);
    PutBe16(end + 8, kLast);
    peer_->Xmit(8 | kReplyBit, end, sizeof end);
}

}  // namespace peer
