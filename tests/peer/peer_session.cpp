/*
 * Builds the byte records that tell a logged-in session its names, desktop style, preferences and
 * logoff warnings, and parses the warning list of a world file. Two helpers each lay out one field
 * as a complete object data record, a ten-byte head followed by the value, with its words in
 * big-endian order. The reply builders pair such records with reply codes and return them in the
 * order they are listed. No state is kept between calls.
 */
#include "tests/peer/peer_session.h"

#include <cstdlib>
#include <sstream>

namespace peer {

// Pairs are appended as they are parsed, so after a false result the list may already hold the
// pairs before the bad one.
bool ParseWarnings(const std::string& text, WorldWarnings* out) {
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        const size_t colon = item.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == item.size()) return false;
        char* end = nullptr;
        const long reason = std::strtol(item.c_str(), &end, 10);
        // The number has to end exactly at the colon: "5:60" gives reason 5 and 60 seconds, while
        // "5x:60" is refused.
        if (end != item.c_str() + colon || reason < 0 || reason > 255) return false;
        const long seconds = std::strtol(item.c_str() + colon + 1, &end, 10);
        if (*end != 0 || seconds < 0 || seconds > 65535) return false;
        out->emplace_back(static_cast<int>(reason), static_cast<int>(seconds));
    }
    return !out->empty();
}

namespace {

void Put16(std::vector<uint8_t>* r, size_t at, int v) {
    (*r)[at] = static_cast<uint8_t>(v >> 8);
    (*r)[at + 1] = static_cast<uint8_t>(v);
}

// One field as object data: object id, the field id as the data type, index
// 0, the length word (last part), then the value type and the value.
std::vector<uint8_t> LongField(int16_t id, int field, int32_t value) {
    std::vector<uint8_t> r(10 + 2 + 4, 0);
    Put16(&r, 0, id);
    Put16(&r, 2, field);
    // The high bit marks the last part; the 6 counts the bytes after the head, two of value type
    // and four of value.
    Put16(&r, 8, 0x8000 | 6);
    Put16(&r, 10, 14);
    Put16(&r, 12, value >> 16);
    Put16(&r, 14, value & 0xFFFF);
    return r;
}

// A text field of the session object: length-prefixed, type 0.
std::vector<uint8_t> SessionText(int field, const std::string& text) {
    // The length goes out in a single byte, so longer text is cut to 255 bytes.
    const std::string t = text.substr(0, 255);
    std::vector<uint8_t> r(10 + 2 + 1 + t.size(), 0);
    Put16(&r, 0, 0xFFFD);  // object -3
    Put16(&r, 2, field);
    Put16(&r, 8, 0x8000 | static_cast<int>(2 + 1 + t.size()));
    r[12] = static_cast<uint8_t>(t.size());
    for (size_t i = 0; i < t.size(); ++i) r[13 + i] = static_cast<uint8_t>(t[i]);
    return r;
}

}  // namespace

std::vector<PeerReply> SessionDataReplies(const std::string& first, const std::string& last,
                                          const std::string& display, int style) {
    std::vector<PeerReply> out;
    if (style > 0) out.push_back({8, LongField(-3, 1276, style)});
    if (!first.empty()) out.push_back({8, SessionText(7001, first)});
    if (!last.empty()) out.push_back({8, SessionText(7003, last)});
    if (!display.empty()) out.push_back({8, SessionText(7004, display)});
    return out;
}

std::vector<PeerReply> PrefsObjectReplies(int16_t id, int charset) {
    std::vector<PeerReply> out;
    std::vector<uint8_t> open(36, 0);
    open[2] = 23;  // the object's type
    Put16(&open, 4, id);
    for (int i = 0; i < 22; ++i) open[8 + i] = static_cast<uint8_t>(i + 1);
    Put16(&open, 34, charset);
    out.push_back({7, open});
    out.push_back({8, LongField(id, 1150, 1)});
    out.push_back({8, LongField(id, 2097, 3)});
    std::vector<uint8_t> end(10, 0);
    Put16(&end, 0, id);
    Put16(&end, 2, 24);
    Put16(&end, 8, 0x8000);
    out.push_back({8, end});
    return out;
}

std::vector<PeerReply> PrefsSpecialOpenReplies(int16_t id, int charset) {
    std::vector<PeerReply> out = PrefsObjectReplies(id, charset);
    std::vector<uint8_t> open(44, 0);
    open[10] = 23;
    Put16(&open, 12, id);
    Put16(&open, 42, charset);
    // Only the open record differs from the plain open; its type, id and character set each sit 8
    // bytes further on.
    out.front() = {63, open};
    return out;
}

std::vector<uint8_t> EncodeWarnLogoff(int reason, int seconds) {
    std::vector<uint8_t> r(6, 0);
    r[2] = static_cast<uint8_t>(reason);
    r[4] = static_cast<uint8_t>(seconds >> 8);
    r[5] = static_cast<uint8_t>(seconds);
    return r;
}

}  // namespace peer
