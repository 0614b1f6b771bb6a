#include "client/qvurl.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "foundation/urls.h"

namespace {

constexpr int32_t kWorkingMax = 2047;
constexpr char kTicketMarker[] = "qvt";
constexpr size_t kTicketMarkerLength = 3;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Escapes one part of the authority: what the URI escaping covers, the
// authority's own delimiters and every percent sign, so that the part reads
// back byte for byte.
std::string EscapePart(std::string_view part) {
    static constexpr char kEscaped[] = "<>\"#%{}|\\^[]`+@:;,/";
    std::string out;
    for (unsigned char c : part) {
        // The loop variable is unsigned, so bytes from 128 up fail the range test and are escaped
        // along with blanks and control characters; a ":" (0x3A) becomes "%3A".
        if (c > ' ' && c < 127 && (c == '~' || std::strchr(kEscaped, c) == nullptr)) {
            out += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Decodes one part of the authority, every escape included; a "+" is a blank
// and a broken escape is dropped, as the URI decoding does.
std::string DecodePart(std::string_view raw, int32_t capacity) {
    std::string out;
    // The capacity counts decoded bytes. Each pass adds at most one, so the result never exceeds
    // it, and a capacity of zero or less gives an empty string.
    for (size_t i = 0; i < raw.size() && static_cast<int32_t>(out.size()) < capacity;) {
        const char c = raw[i];
        if (c == '+') {
            out += ' ';
            ++i;
        } else if (c != '%') {
            out += c;
            ++i;
        } else if (i + 1 >= raw.size() || HexValue(raw[i + 1]) < 0) {
            // Without a hex digit next, only the "%" goes and the following character is read
            // afresh: "%zz" gives "zz".
            ++i;
        } else if (i + 2 >= raw.size() || HexValue(raw[i + 2]) < 0) {
            i += 2;
        } else {
            out += static_cast<char>(HexValue(raw[i + 1]) * 16 + HexValue(raw[i + 2]));
            i += 3;
        }
    }
    return out;
}

// A negative capacity counts as zero; the cast to size_t would otherwise turn it into a huge
// length.
std::string Cut(std::string text, int32_t capacity) {
    if (capacity < 0) capacity = 0;
    if (static_cast<int32_t>(text.size()) > capacity) text.resize(static_cast<size_t>(capacity));
    return text;
}

}  // namespace

bool IsQVURL(const char* text) { return text && strncasecmp(text, kQVURLScheme, 6) == 0; }

int TQDecomposeQVURL(const char* url, tQVURLComponents* parts) {
    if (!parts) return 0;
    parts->server.clear();
    parts->address.clear();
    parts->port.clear();
    parts->userID.clear();
    parts->password.clear();
    parts->ticket.clear();
    parts->settingsFile.clear();
    parts->path.clear();
    if (!IsQVURL(url)) return 0;
    parts->serverNumber = 0;

    std::string_view rest(url + 6);
    // An escape spends three characters on one byte, so 2047 decoded bytes need at most 6141 raw
    // ones.
    if (rest.size() > static_cast<size_t>(kWorkingMax) * 3) rest = rest.substr(0, static_cast<size_t>(kWorkingMax) * 3);
    const size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos) {
        const std::string raw(rest.substr(slash + 1));
        std::vector<char> decoded(static_cast<size_t>(kWorkingMax) + 1);
        CURLDetector::DecodeURI(raw.c_str(), decoded.data(), kWorkingMax);
        parts->path = Cut(decoded.data(), parts->pathMax);
    }

    // The settings are split off first, so an "@" or "," among them is not taken for the user part
    // or an address.
    const size_t semicolon = authority.find(';');
    if (semicolon != std::string_view::npos) {
        parts->settingsFile = DecodePart(authority.substr(semicolon + 1), parts->settingsFileMax);
        authority = authority.substr(0, semicolon);
    }

    parts->noUserPart = 1;
    parts->emptyUserID = 0;
    parts->emptyPassword = 0;
    size_t serverStart = 0;
    if (const size_t at = authority.find('@'); at != std::string_view::npos) {
        parts->noUserPart = 0;
        std::string_view user = authority.substr(0, at);
        serverStart = at + 1;
        if (const size_t colon = user.find(':'); colon != std::string_view::npos) {
            // Decoded at the working size, not passwordMax, because a ticket may be longer than a
            // password. The marker matches in any case and needs text after it: "QVTab" is the
            // ticket "ab", but "qvt" alone is a password.
            const std::string password = DecodePart(user.substr(colon + 1), kWorkingMax);
            if (password.empty()) {
                parts->emptyPassword = 1;
            } else if (password.size() > kTicketMarkerLength &&
                       strncasecmp(password.c_str(), kTicketMarker, kTicketMarkerLength) == 0) {
                parts->ticket = password.substr(kTicketMarkerLength);
            } else {
                parts->password = Cut(password, parts->passwordMax);
            }
            user = user.substr(0, colon);
            if (user.empty()) parts->emptyUserID = 1;
        }
        parts->userID = DecodePart(user, parts->userIDMax);
    }

    std::string_view hosts = authority.substr(serverStart);
    size_t comma = hosts.find(',');
    parts->server = DecodePart(hosts.substr(0, comma), parts->serverMax);
    // Takes the segments after the server in turn. A "#" segment ends the loop, so an address has
    // to stand before the number, as TQComposeQVURL writes it. The mark is tested after decoding,
    // so ",#7" and ",%237" both give 7.
    while (comma != std::string_view::npos) {
        hosts = hosts.substr(comma + 1);
        comma = hosts.find(',');
        const std::string_view segment = hosts.substr(0, comma);
        const size_t colon = segment.find(':');
        const std::string first = DecodePart(segment.substr(0, colon), kWorkingMax);
        if (!first.empty() && first[0] == '#') {
            parts->serverNumber = static_cast<int32_t>(std::strtol(first.c_str() + 1, nullptr, 10));
            break;
        }
        parts->address = Cut(first, parts->addressMax);
        if (colon != std::string_view::npos) parts->port = DecodePart(segment.substr(colon + 1), parts->portMax);
    }
    return 1;
}

std::string TQComposeQVURL(const tQVURLComponents& parts, int32_t capacity) {
    std::string text = kQVURLScheme;
    // A password (or an empty user ID read from a URL) keeps the user part even
    // without a user ID, so that "zov://:pw@srv" is written back with its password.
    if (!parts.userID.empty() || !parts.password.empty() || parts.emptyUserID) {
        text += EscapePart(parts.userID);
        // A bare ":" is kept for an empty password, so "ann:@srv" comes back unchanged.
        if (!parts.password.empty() || parts.emptyPassword) text += ':' + EscapePart(parts.password);
        text += '@';
    } else if (!parts.noUserPart) {
        text += '@';
    }
    text += EscapePart(parts.server);
    if (!parts.address.empty()) {
        text += ',' + EscapePart(parts.address);
        if (!parts.port.empty()) text += ':' + EscapePart(parts.port);
    }
    // The number's mark travels escaped, as every "#" of the text does.
    if (parts.serverNumber) text += ",%23" + std::to_string(parts.serverNumber);
    if (!parts.settingsFile.empty()) text += ';' + EscapePart(parts.settingsFile);
    if (!parts.path.empty()) {
        std::vector<char> escaped(static_cast<size_t>(kQVURLMax) * 3 + 1);
        CURLDetector::EncodeURI(parts.path.c_str(), escaped.data(), static_cast<int32_t>(escaped.size()));
        text += '/';
        text += escaped.data();
    }
    // The capacity includes a final null: 2048 allows 2047 characters. Larger values still stop at
    // kQVURLMax.
    return Cut(text, std::min(capacity - 1, kQVURLMax));
}

void EncodeForwardSlashes(std::string& name, int32_t capacity) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool escape = c == '/' || c == '#';
        // The length if this character is written now and the rest follows unescaped. With
        // capacity 4, "a/b" would reach 1 + 3 + 1 = 5, so the rest is copied as it stands; with 5
        // it becomes "a%2Fb".
        const size_t grown = out.size() + (escape ? 3 : 1) + (name.size() - i - 1);
        if (escape && static_cast<int32_t>(grown) > capacity) {
            out.append(name, i, std::string::npos);
            break;
        }
        if (c == '/') {
            out += "%2F";
        } else if (c == '#') {
            out += "%23";
        } else {
            out += c;
        }
    }
    name = out;
}

void DecodeForwardSlashes(std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // Only these exact spellings match, so "%2f" stays. The loop's own step completes the
        // three characters skipped.
        if (name.compare(i, 3, "%2F") == 0) {
            out += '/';
            i += 2;
        } else if (name.compare(i, 3, "%23") == 0) {
            out += '#';
            i += 2;
        } else {
            out += name[i];
        }
    }
    name = out;
}

namespace {

// Where the named location's "#" stands, or npos.
size_t NamedLocationStart(const std::string& url) {
    const size_t slash = url.rfind('/');
    const size_t from = slash == std::string::npos ? 0 : slash + 1;
    const size_t hash = url.rfind('#');
    if (hash == std::string::npos || hash < from) return std::string::npos;
    // A "#" right after the last "/" starts an item id: "Box/#12" has no named location, while
    // "Box/#12#top" has "top".
    if (slash != std::string::npos && hash == from) return std::string::npos;
    return hash;
}

}  // namespace

bool GetNamedLocationFromURL(const std::string& url, std::string& location, int32_t capacity) {
    const size_t hash = NamedLocationStart(url);
    if (hash == std::string::npos) return false;
    location = Cut(url.substr(hash + 1), capacity);
    return true;
}

void RemoveNamedLocationFromURL(std::string& url) {
    const size_t hash = NamedLocationStart(url);
    if (hash != std::string::npos) url.resize(hash);
}
