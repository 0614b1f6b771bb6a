/*
 * Answers the requests that concern a world's resources, new form objects and passwords.
 * ParseResourceDirective fills the world's resource list from directive words, and ResourceServer
 * later reads that list through a const pointer. Take routes a request to Fetch, Create or
 * ChangePassword and returns false for one it leaves to its caller. What changes during a session
 * is held in the server itself: the next object id for a fetch and the passwords changed so far.
 */
#include "tests/peer/peer_resources.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/peer/peer_records.h"
#include "tests/peer/peer_runner.h"
#include "tests/peer/peer_files.h"
#include "tests/peer/peer_world.h"

namespace peer {

namespace {

constexpr int kReplyBit = 0x80;
constexpr size_t kOldPasswordAt = 0;
// A password slot is a count byte and 12 characters, so the second slot starts at 13.
constexpr size_t kNewPasswordAt = 13;
constexpr size_t kPasswordMax = 12;

// Reads a counted string and clamps it twice, to its slot and to the bytes that arrived. In a
// 20-byte request, a count of 12 at offset 13 yields the 6 bytes that are left.
std::string Counted(const std::vector<uint8_t>& p, size_t at, size_t room) {
    if (at >= p.size()) return "";
    size_t n = std::min<size_t>(p[at], room);
    n = std::min(n, p.size() - at - 1);
    return std::string(reinterpret_cast<const char*>(&p[at + 1]), n);
}

constexpr int kErrNoSuchItem = 1081;
constexpr int kItemKind = 1000;
constexpr int kItemFormat = 1001;
constexpr int kItemFile = 1003;
constexpr int kItemType = 1004;
constexpr int kItemID = 1005;
constexpr int kItemName = 1006;
constexpr int kItemSubID = 1007;
constexpr int kItemFlags = 1010;
constexpr size_t kInfoRecord = 152;
constexpr size_t kInfoType = 94;
constexpr size_t kInfoDataLength = 136;

// Base 0 lets a number be written as 16, 0x10 or 020. Trailing characters make it fail, so "12a"
// is no number.
bool ResourceNumber(const std::string& text, long long* out) {
    char* end = nullptr;
    *out = std::strtoll(text.c_str(), &end, 0);
    return !text.empty() && end && *end == 0;
}

// Turns a packed type back into its four characters, high byte first: 0x51567566 becomes "QVuf".
std::string TypeText(uint32_t type) {
    std::string t;
    for (int shift = 24; shift >= 0; shift -= 8) t += static_cast<char>(type >> shift & 0xFF);
    return t;
}

// The items of a fetch request, as the server reads them.
struct FetchItems {
    std::map<int, std::vector<uint8_t>> values;  // after the type word
    bool Has(int item) const { return values.count(item) != 0; }
    // Like Long and Text, this gives an empty result for an item that is absent or too short, so a
    // caller that must know whether the item was sent asks Has.
    long Short(int item) const {
        auto it = values.find(item);
        return it == values.end() || it->second.size() < 2 ? 0 : static_cast<int16_t>(Be16(it->second.data()));
    }
    uint32_t Long(int item) const {
        auto it = values.find(item);
        return it == values.end() || it->second.size() < 4 ? 0 : Be32(it->second.data());
    }
    std::string Text(int item) const {
        auto it = values.find(item);
        if (it == values.end() || it->second.empty()) return "";
        const size_t n = std::min<size_t>(it->second[0], it->second.size() - 1);
        return std::string(reinterpret_cast<const char*>(it->second.data() + 1), n);
    }
};

// Splits the request into items. The first word counts the item bytes, which start at offset 4,
// and bytes after them are ignored. An item is an id, a length, a type word and the value; a
// repeated id keeps its last value.
bool ReadFetch(const std::vector<uint8_t>& p, FetchItems* items) {
    if (p.size() < 4) return false;
    const size_t used = Be16(&p[0]);
    if (4 + used > p.size()) return false;
    for (size_t at = 4; at + 6 <= 4 + used;) {
        const int item = Be16(&p[at]);
        const size_t length = Be16(&p[at + 2]);
        // The length includes the type word, so 2 is the least. A short item has length 4 and
        // moves the position on by 8.
        if (length < 2 || at + 4 + length > 4 + used) return false;
        items->values[item].assign(p.begin() + static_cast<long>(at + 6), p.begin() + static_cast<long>(at + 4 + length));
        at += 4 + length;
    }
    return true;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// False means nothing was sent or logged, so the caller is free to handle the request another way.
// A true result says that the request was recognised, not that it succeeded.
bool ResourceServer::Take(int cmd, const std::vector<uint8_t>& p, const WorldUser* user) {
    if (cmd == 13 && p.size() >= 50) {
        Create(p);
        return true;
    }
    if (cmd == 33) {
        ChangePassword(p, user);
        return true;
    }
    if (cmd == 68) return Fetch(p);
    return false;
}

// The world gains the resource in the last step, so a directive that fails leaves it unchanged and
// puts the reason in why.
bool ParseResourceDirective(const std::vector<std::string>& words, World* world, std::string* why) {
    WorldResource r;
    bool haveData = false;
    // Word 0 is the directive's own name.
    for (size_t i = 1; i < words.size(); ++i) {
        const size_t eq = words[i].find('=');
        if (eq == std::string::npos) {
            *why = "expected key=value, found " + words[i];
            return false;
        }
        // The first '=' ends the key, so a value may hold more of them.
        const std::string key = words[i].substr(0, eq), value = UnescapeWorldText(words[i].substr(eq + 1));
        long long n = 0;
        // Ids travel as signed 16-bit words, hence the range.
        const bool numeric = ResourceNumber(value, &n) && n >= -32768 && n <= 32767;
        if (key == "type" && value.size() == 4) {
            r.type = static_cast<uint32_t>(static_cast<uint8_t>(value[0])) << 24 |
                     static_cast<uint32_t>(static_cast<uint8_t>(value[1])) << 16 |
                     static_cast<uint32_t>(static_cast<uint8_t>(value[2])) << 8 | static_cast<uint8_t>(value[3]);
        } else if (key == "name") {
            r.name = value;
        } else if (key == "file") {
            r.file = value;
        } else if (key == "data") {
            // A relative path is found beside the world file.
            const std::string path = value.empty() || value[0] == '/' || world->folder.empty() ? value : world->folder + "/" + value;
            std::ifstream in(path, std::ios::binary);
            if (!in) {
                *why = "cannot read " + path;
                return false;
            }
            // The bytes are read while parsing, so later changes to the file do not reach the
            // client. An empty file is accepted, as haveData records that it was read and not that
            // it held anything.
            r.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            haveData = true;
        } else if (key == "id" && numeric) {
            r.id = static_cast<int>(n);
        } else if (key == "sub" && numeric) {
            r.sub = static_cast<int>(n);
        } else if (key == "chunk" && numeric && n >= 1 && n <= 4000) {
            // Fetch steps through the data by this amount, so zero would never end. The upper
            // bound keeps a chunk's length clear of the 0x8000 flag.
            r.chunk = static_cast<uint32_t>(n);
        } else if (key == "info-type" && numeric) {
            r.infoType = n != 0;
        } else {
            *why = "bad value for " + key + ": " + value;
            return false;
        }
    }
    if (!haveData) {
        *why = "a resource needs data=";
        return false;
    }
    world->resources.push_back(std::move(r));
    return true;
}

// Sends a whole resource in reply to one request: the open reply, the file information, the data
// chunks and the end record, in that order. It returns true after a failed send too, because the
// request was still its own.
bool ResourceServer::Fetch(const std::vector<uint8_t>& p) {
    FetchItems items;
    // The flags item tells a fetch apart from other uses of request 68, and its absence is checked
    // before anything is logged or sent.
    if (!ReadFetch(p, &items) || !items.Has(kItemFlags)) return false;
    const std::string file = items.Text(kItemFile);
    const bool typed = items.Has(kItemType);
    const uint32_t type = items.Long(kItemType);
    const bool byName = items.Has(kItemName);
    const std::string name = items.Text(kItemName);
    const int id = static_cast<int>(items.Short(kItemID));
    const int sub = static_cast<int>(items.Short(kItemSubID));
    out_->Log("fetch kind=%ld format=%ld file=%s type=%s %s", items.Short(kItemKind),
              items.Has(kItemFormat) ? items.Short(kItemFormat) : -1L, file.c_str(),
              typed ? TypeText(type).c_str() : "-",
              byName ? ("name=" + name).c_str() : ("id=" + std::to_string(id) + " sub=" + std::to_string(sub)).c_str());
    const WorldResource* found = nullptr;
    for (const WorldResource& r : world_->resources) {
        // The file must be equal even when the request names none, so a resource with a file is
        // not found without it. The type counts when it was sent.
        if (r.file != file || (typed && r.type != type)) continue;
        // A name, when sent, replaces the id and sub id, and the first match in directive order
        // wins.
        if (byName ? r.name == name : (r.id == id && r.sub == sub)) {
            found = &r;
            break;
        }
    }
    if (!found) {
        uint8_t r[44] = {};
        PutBe16(r, kErrNoSuchItem);
        out_->Log("fetch refused");
        peer_->Xmit(68 | kReplyBit, r, sizeof r);
        return true;
    }
    // Served fetches take successive ids, which keeps the records of one apart from those of the
    // next. A refused fetch uses none.
    const int16_t obj = nextFetch_++;
    uint8_t open[44] = {};
    open[10] = 0;
    // In this 44-byte reply the object's fields start at byte 8, with the id 4 bytes further on.
    PutBe16(open + 12, static_cast<uint16_t>(obj));
    if (!peer_->Xmit(68 | kReplyBit, open, sizeof open)) return true;
    std::vector<uint8_t> info(kInfoRecord, 0);
    PutBe16(&info[0], static_cast<uint16_t>(obj));
    PutBe16(&info[2], 43);
    // With info-type=0 the type stays zero in the record, as if the server did not tell it.
    if (found->infoType) PutBe32(&info[kInfoType], found->type);
    PutBe32(&info[kInfoDataLength], static_cast<uint32_t>(found->data.size()));
    if (!peer_->Xmit(8 | kReplyBit, info.data(), static_cast<uint32_t>(info.size()))) return true;
    size_t chunks = 0;
    // A resource of 2500 bytes with chunk 1000 goes out as 1000, 1000 and 500. An empty one sends
    // no chunk, and the end record follows the information directly.
    for (size_t at = 0; at < found->data.size(); at += found->chunk) {
        const size_t n = std::min<size_t>(found->chunk, found->data.size() - at);
        std::vector<uint8_t> rec(10 + n, 0);
        PutBe16(&rec[0], static_cast<uint16_t>(obj));
        PutBe16(&rec[2], 12);
        // The last chunk has the top bit set in its length word: 500 becomes 0x81F4.
        PutBe16(&rec[8], static_cast<uint16_t>(n | (at + n == found->data.size() ? 0x8000 : 0)));
        std::copy(found->data.begin() + static_cast<long>(at), found->data.begin() + static_cast<long>(at + n),
                  rec.begin() + 10);
        if (!peer_->Xmit(8 | kReplyBit, rec.data(), static_cast<uint32_t>(rec.size()))) return true;
        ++chunks;
    }
    uint8_t end[10] = {};
    PutBe16(end, static_cast<uint16_t>(obj));
    PutBe16(end + 2, 24);
    PutBe16(end + 8, 0x8000);
    // The success line is written after the end record has gone out, so its presence in the
    // transcript means that no send failed.
    if (peer_->Xmit(8 | kReplyBit, end, sizeof end))
        out_->Log("fetch served obj=%d bytes=%zu chunks=%zu", obj, found->data.size(), chunks);
    return true;
}

// Changes are kept under the upper-case name, so the spelling of a user's name in lower or upper
// case does not matter.
std::string ResourceServer::PasswordOf(const WorldUser& user) const {
    auto it = changed_.find(Upper(user.name));
    return it == changed_.end() ? user.password : it->second;
}

// Logs the request and sends no reply. The log shows the container as -1 when the word at 46 is
// zero.
void ResourceServer::Create(const std::vector<uint8_t>& p) {
    CreateRecord c;
    if (!ReadCreateRecord(p, &c)) return;
    // A new form document gives 1 and its container in the last two words;
    // the form sits where the sub id does, its value after it.
    const int container = c.word46 ? c.word48 : -1;
    out_->Log("create kind=%d form=%d value=%d container=%d name=%s len=%zu", c.type, c.sub, c.form, container,
              c.name.c_str(), p.size());
}

void ResourceServer::ChangePassword(const std::vector<uint8_t>& p, const WorldUser* user) {
    uint8_t r[36] = {};
    // The error stands until a change has really been made, so each way of failing is answered
    // with the same code.
    int error = kPeerErrBadPassword;
    // The request must reach at least the count byte of the new password, and someone must be
    // logged in.
    if (user && p.size() > kNewPasswordAt) {
        const std::string old = Counted(p, kOldPasswordAt, kPasswordMax);
        const std::string typed = Counted(p, kNewPasswordAt, kPasswordMax);
        // The stored password is cut to 12 characters because the request can carry no more, and
        // letter case is ignored. Going through PasswordOf makes a second change check against the
        // first one.
        const bool right = Upper(old) == Upper(PasswordOf(*user).substr(0, kPasswordMax));
        // An empty new password is refused even when the old one is right, which the log shows as
        // "right" and "kept".
        if (right && !typed.empty()) {
            changed_[Upper(user->name)] = typed;
            error = 0;
        }
        out_->Log("password user=%s old=%s new-length=%zu %s", user->name.c_str(), right ? "right" : "wrong",
                  typed.size(), error ? "kept" : "changed");
    } else {
        out_->Log("password refused len=%zu", p.size());
    }
    // The reply goes out on all paths, so the client is not left waiting after a malformed
    // request.
    PutBe16(r, static_cast<uint16_t>(error));
    peer_->Xmit(33 | kReplyBit, r, sizeof r);
}

}  // namespace peer
