// The session records of the world's monitor: "session" lines and object
// data 26, written from the byte layout.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "tests/peer/peer_admin.h"
#include "tests/peer/peer_records.h"

namespace peer {

namespace {

// Base 0 lets the world file write 16, 0x10 or 020 for the same number. On failure the output is
// left as it was.
bool Number(const std::string& text, long limit, long* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 0);
    if (*end || v < 0 || v > limit) return false;
    *out = v;
    return true;
}

}  // namespace

// The session is built in a local and added only after its last word has parsed, so a bad word
// leaves the list unchanged.
bool ParseSessionLine(const std::vector<std::string>& words, std::vector<WorldSession>* out, std::string* error) {
    WorldSession s;
    for (const std::string& w : words) {
        const size_t eq = w.find('=');
        // A word without "=" becomes a key with an empty value: "port" alone then fails as a
        // number, while "user" alone sets an empty name.
        const std::string key = w.substr(0, eq), value = eq == std::string::npos ? "" : w.substr(eq + 1);
        long n = 0;
        bool ok = true;
        if (key == "port") {
            ok = Number(value, 0xFFFF, &n);
            s.port = static_cast<uint16_t>(n);
        } else if (key == "kind") {
            ok = Number(value, 0xFF, &n);
            s.kind = static_cast<uint8_t>(n);
        } else if (key == "action") {
            ok = Number(value, 0xFF, &n);
            s.action = static_cast<uint8_t>(n);
        } else if (key == "flags") {
            ok = Number(value, 0xFFFF, &n);
            s.flags = static_cast<uint16_t>(n);
        } else if (key == "user") {
            s.user = value;
        } else if (key == "id") {
            s.id = value;
        } else if (key == "last") {
            s.last = value;
        } else if (key == "open") {
            ok = FromHex(value, &s.open);
        } else {
            ok = false;
        }
        if (!ok) {
            *error = "bad session word: " + w;
            return false;
        }
    }
    out->push_back(s);
    return true;
}

// The record is a fixed head of 18 bytes, then four strings in a set order, each behind its own
// length byte. A reader finds a string only by stepping over those before it, so an empty one
// still sends its zero length.
std::vector<uint8_t> EncodeSession(int16_t objID, int16_t row, const WorldSession& s) {
    std::vector<uint8_t> out(18, 0);
    PutBe16(out.data(), static_cast<uint16_t>(objID));
    PutBe16(out.data() + 2, 26);
    PutBe16(out.data() + 4, static_cast<uint16_t>(row));
    out[8] = s.kind;
    PutBe16(out.data() + 10, s.port);
    out[14] = s.action;
    // The flags go low byte first, unlike the other words of the head: 0x0102 is sent as 02 01.
    out[16] = static_cast<uint8_t>(s.flags);
    out[17] = static_cast<uint8_t>(s.flags >> 8);
    // Each string is bounded by its slot in the 108-byte record.
    auto put = [&](const uint8_t* bytes, size_t n, size_t room) {
        n = std::min(n, room);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), bytes, bytes + n);
    };
    auto text = [&](const std::string& t, size_t room) {
        put(reinterpret_cast<const uint8_t*>(t.data()), t.size(), room);
    };
    // Text that is too long is cut, not refused: a user name of 30 bytes goes out as length 23 and
    // its first 23 bytes.
    text(s.user, 23);
    text(s.id, 15);
    text(s.last, 31);
    put(s.open.data(), s.open.size(), 25);
    return out;
}

// Takes the first word in lower case, so "Ann Lee" gives "ann"; a name without a blank is used
// whole.
std::string PersonUserID(const std::string& name) {
    std::string id = name.substr(0, name.find(' '));
    for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return id;
}

}  // namespace peer
