// The world's item histories: "history" lines and the history object that
// request 57 opens.
#include "tests/peer/peer_history.h"

#include <cstdlib>

#include "tests/peer/peer_folders.h"
#include "tests/peer/peer_listrecords.h"
#include "tests/peer/peer_records.h"

namespace peer {

namespace {

constexpr int kReplyBit = 0x80;
constexpr int kObjData = 8;
constexpr int kReqHistory = 57;
constexpr int kReplyOpen = 7;
constexpr uint8_t kTypeHistory = 13;

// Base 0 lets strtoul take decimal, 0x hex and leading-0 octal, so "0x10" gives 16 and "010" gives
// 8. The limit is inclusive, and *out keeps its old value on failure.
bool Number(const std::string& text, unsigned long limit, unsigned long* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (*end || v > limit) return false;
    *out = v;
    return true;
}

}  // namespace

bool ParseHistoryLine(const std::vector<std::string>& words, std::vector<WorldHistory>* out, std::string* error) {
    WorldHistory h;
    for (const std::string& w : words) {
        const size_t eq = w.find('=');
        // A word without '=' becomes a key with an empty value: a bare "kind" fails in Number, a
        // bare "name" fails the check after the loop.
        const std::string key = w.substr(0, eq), value = eq == std::string::npos ? "" : w.substr(eq + 1);
        unsigned long n = 0;
        bool ok = true;
        if (key == "kind") {
            ok = Number(value, 0xFF, &n);
            h.kind = static_cast<uint8_t>(n);
        } else if (key == "date") {
            ok = Number(value, 0xFFFFFFFFul, &n);
            h.date = static_cast<uint32_t>(n);
        } else if (key == "name") {
            h.name = value;
        } else {
            ok = false;
        }
        if (!ok) {
            *error = "bad history word: " + w;
            return false;
        }
    }
    if (h.name.empty()) {
        *error = "a history line needs name=";
        return false;
    }
    // Reached only once every word has parsed, so a bad line leaves *out as it was.
    out->push_back(h);
    return true;
}

// False leaves the request to the caller. Once a request is accepted the answer is true even if a
// send fails, because it has been consumed. The size test covers the two 16-bit reads at offsets 0
// and 2.
bool HistoryServer::Take(int cmd, const std::vector<uint8_t>& p, int16_t* nextObject) {
    if (cmd != kReqHistory || p.size() < 4) return false;
    // The caller's counter advances even if the sends below fail, so the id is not handed out
    // again.
    const int16_t id = (*nextObject)++;
    out_->Log("history obj=%d sub=%d", static_cast<int16_t>(Be16(&p[0])), static_cast<int16_t>(Be16(&p[2])));
    uint8_t r[36] = {};
    r[2] = kTypeHistory;
    PutBe16(r + 4, static_cast<uint16_t>(id));
    PutBe16(r + 8, static_cast<uint16_t>(records_.size()));
    // The history object opens as any object does, by an open reply.
    if (!peer_->Xmit(kReplyOpen | kReplyBit, r, sizeof r)) return true;
    for (size_t i = 0; i < records_.size(); ++i) {
        const WorldHistory& h = records_[i];
        // Each record carries its position in records_ as index, starting at 0, under the new
        // object's id.
        const std::vector<uint8_t> d = EncodeHistory({id, static_cast<int16_t>(i)}, h.kind, h.date, h.name);
        if (!peer_->Xmit(kObjData | kReplyBit, d.data(), static_cast<uint32_t>(d.size()))) return true;
    }
    SendEnd(peer_, id);
    out_->Log("history obj=%d sent %zu record(s)", id, records_.size());
    return true;
}

}  // namespace peer
