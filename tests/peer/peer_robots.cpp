#include "tests/peer/peer_robots.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tests/peer/peer_listrecords.h"
#include "tests/peer/peer_records.h"
#include "tests/peer/peer_world.h"

namespace peer {
namespace {

constexpr int kReplyBit = 0x80;
constexpr uint16_t kLastPiece = 0x8000;
constexpr uint8_t kDocumentType = 22;
constexpr int16_t kFirstCreatedIndex = 1000;

}  // namespace

bool ParseDocumentDirective(const std::vector<std::string>& words, World* world, std::string* why) {
    WorldDocument d;
    for (size_t i = 1; i < words.size(); ++i) {
        const size_t eq = words[i].find('=');
        if (eq == std::string::npos) {
            *why = "expected key=value, found " + words[i];
            return false;
        }
        const std::string key = words[i].substr(0, eq), value = words[i].substr(eq + 1);
        if (key == "name") {
            d.name = UnescapeWorldText(value);
        } else if (key == "text") {
            d.text = UnescapeWorldText(value);
        } else if (key == "chunk") {
            d.chunk = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
            if (d.chunk == 0 || d.chunk > 1000) {
                *why = "chunk must be 1..1000";
                return false;
            }
        } else if (key == "end" && value == "24") {
            d.endByData24 = true;
        } else {
            *why = "unknown document key " + key;
            return false;
        }
    }
    if (d.name.empty()) {
        *why = "a document needs a name";
        return false;
    }
    WorldRow row;
    row.type = kDocumentType;
    row.name = d.name;
    d.row = static_cast<int>(world->desktop.size());
    world->desktop.push_back(row);
    world->documents.push_back(d);
    return true;
}

bool RobotServer::SendOpenReply(int16_t id, uint32_t length) {
    uint8_t r[36] = {};
    r[2] = kDocumentType;
    PutBe16(r + 4, static_cast<uint16_t>(id));
    PutBe32(r + 12, length);
    PutBe16(r + 34, static_cast<uint16_t>(world_.server.charset));
    return peer_->Xmit(7 | kReplyBit, r, sizeof r);
}

bool RobotServer::SendEndOfData(int16_t id) {
    uint8_t end[10] = {};
    PutBe16(end, static_cast<uint16_t>(id));
    PutBe16(end + 2, 24);
    PutBe16(end + 8, kLastPiece);
    return peer_->Xmit(8 | kReplyBit, end, sizeof end);
}

bool RobotServer::OpenDocumentRow(const WorldDocument& d, int16_t* nextObject) {
    const int16_t id = (*nextObject)++;
    out_->Log("document open obj=%d name=%s", id, d.name.c_str());
    if (!SendOpenReply(id, static_cast<uint32_t>(d.text.size()))) return false;
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(d.chunk, d.text.size() - at);
        const bool last = at + n == d.text.size() && !d.endByData24;
        std::vector<uint8_t> rec(10 + n);
        PutBe16(rec.data(), static_cast<uint16_t>(id));
        PutBe16(rec.data() + 2, 6);
        PutBe16(rec.data() + 8, static_cast<uint16_t>(n | (last ? kLastPiece : 0)));
        std::memcpy(rec.data() + 10, d.text.data() + at, n);
        if (!peer_->Xmit(8 | kReplyBit, rec.data(), static_cast<uint32_t>(rec.size()))) return false;
        at += n;
    } while (at < d.text.size());
    return SendEndOfData(id);
}

void RobotServer::Create(const std::vector<uint8_t>& p, int16_t* nextObject) {
    Created c;
    const size_t n = std::min<size_t>(p[2], 23);
    c.name.assign(reinterpret_cast<const char*>(&p[3]), std::min(n, p.size() - 3));
    c.container = static_cast<int16_t>(Be16(&p[46]));
    c.index = static_cast<int16_t>(kFirstCreatedIndex + created_.size());
    out_->Log("document create name=%s container=%d index=%d", c.name.c_str(), c.container, c.index);
    uint8_t r[36] = {};
    if (!peer_->Xmit(13 | kReplyBit, r, sizeof r)) return;
    ListEntry e;
    e.type = kDocumentType;
    std::vector<uint8_t> row = EncodeFatListInfo({c.container, c.index}, e, {TextField(8010, c.name)});
    created_.push_back(c);
    (void)nextObject;
    peer_->Xmit(8 | kReplyBit, row.data(), static_cast<uint32_t>(row.size()));
}

bool RobotServer::Take(int cmd, const std::vector<uint8_t>& p, int16_t desktopID, int16_t* nextObject) {
    // A plain document: one made from a form (a sub id or form at 28 and 30)
    // is the forms' business.
    if (cmd == 13 && p.size() >= 50 && p[0] == kDocumentType && Be16(&p[28]) == 0 && Be16(&p[30]) == 0) {
        Create(p, nextObject);
        return true;
    }
    if (cmd == 7 && p.size() >= 4) {
        const int16_t obj = static_cast<int16_t>(Be16(&p[0]));
        const int16_t sub = static_cast<int16_t>(Be16(&p[2]));
        for (size_t i = 0; i < created_.size(); ++i) {
            Created& c = created_[i];
            if (c.container != obj || c.index != sub || c.id != -1) continue;
            c.id = (*nextObject)++;
            openCreated_[c.id] = i;
            out_->Log("document create name=%s container=%d index=%d obj=%d", c.name.c_str(), c.container, c.index,
                      c.id);
            if (SendOpenReply(c.id, 0)) SendEndOfData(c.id);
            return true;
        }
        const bool desktop = obj == desktopID || std::any_of(world_.users.begin(), world_.users.end(),
                                                             [obj](const WorldUser& u) { return u.desktop == obj; });
        if (!desktop) return false;
        for (const WorldDocument& d : world_.documents) {
            if (d.row != sub) continue;
            OpenDocumentRow(d, nextObject);
            return true;
        }
        return false;
    }
    if (cmd == 10 && p.size() >= 12 && Be16(&p[2]) == 6) {
        auto it = openCreated_.find(static_cast<int16_t>(Be16(&p[0])));
        if (it == openCreated_.end()) return false;
        std::string& text = created_[it->second].text;
        const uint32_t offset = (static_cast<uint32_t>(Be16(&p[6])) << 16) | Be16(&p[8]);
        const size_t count = std::min<size_t>(Be16(&p[10]), p.size() - 12);
        if (text.size() < offset + count) text.resize(offset + count);
        std::memcpy(&text[offset], &p[12], count);
        return true;
    }
    if (cmd == 12 && p.size() >= 3) {
        auto it = openCreated_.find(static_cast<int16_t>(Be16(&p[0])));
        if (it == openCreated_.end()) return false;
        const std::string& text = created_[it->second].text;
        out_->Log("document obj=%d closed flag=%d bytes=%zu hex=%s", it->first, p[2], text.size(),
                  Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size()).c_str());
        openCreated_.erase(it);
        return true;
    }
    return false;
}

}  // namespace peer
