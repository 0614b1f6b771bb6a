/*
 * Checks and cleans URL texts as strings, without opening or resolving anything. TQURLScheme is
 * the base: TQCheckURL compares its result with the caller's list and then looks at the authority,
 * and the mailto filter and TQRedactURL use it to tell the forms of a URL apart. The functions
 * share no state, and results that are strings are new copies.
 */
#include "framework/exchange/urlcheck.h"

#include <cstdio>

#include "platform/textconv.h"

std::string TQURLScheme(std::string_view url) {
    size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return "";
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        char c = url[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        // The first character must be a letter; digits and signs count from the second on. So
        // "9p:x" and "a b:x" both give "".
        if (!letter && (i == 0 || !other)) return "";
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return scheme;
}

namespace {

// The part of a URL without "//" that would name a user and host ("bob:pw@host"
// of "zov:bob:pw@host/x"): up to the first '/', '?' or '#'. Empty for a URL with
// "//" and for mailto, whose '@' is the address.
std::string_view OpaqueAuthority(std::string_view url, const std::string& scheme) {
    if (scheme.empty() || scheme == "mailto") return {};
    // The scheme has as many characters as its spelling in the URL, so adding 1 for the colon
    // lands on the first character after it.
    std::string_view rest = url.substr(scheme.size() + 1);
    if (rest.substr(0, 2) == "//") return {};
    return rest.substr(0, rest.find_first_of("/?#"));
}

}  // namespace

bool TQCheckURL(std::string_view url, std::initializer_list<std::string_view> schemes) {
    if (url.empty() || url[0] == '-') return false;
    for (char ch : url) {
        // Without the cast, bytes above 0x7F would be negative where char is signed and would be
        // refused as control characters.
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F) return false;
    }
    std::string scheme = TQURLScheme(url);
    bool allowed = false;
    for (std::string_view s : schemes) allowed = allowed || scheme == s;
    if (!allowed) return false;
    // A user (and password) is given only in the "//" form, where it is taken
    // apart from the host and never logged.
    if (OpaqueAuthority(url, scheme).find('@') != std::string_view::npos) return false;
    if (scheme == "http" || scheme == "https") {
        std::string_view rest = url.substr(scheme.size() + 1);
        if (rest.substr(0, 2) != "//") return false;
        rest.remove_prefix(2);
        size_t end = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, end);
        size_t at = authority.rfind('@');
        if (at != std::string_view::npos) authority.remove_prefix(at + 1);
        if (authority.empty() || authority[0] == ':') return false;
    }
    return true;
}

namespace {

// A mailto field's name with its escapes undone, in lower case.
std::string MailtoFieldName(std::string_view name) {
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        // An escape counts only with two hex digits after the '%'; otherwise the '%' stays as it
        // is. "%63C" becomes "cc", since the lower-casing is done after the decoding.
        if (c == '%' && i + 2 < name.size() && hex(name[i + 1]) >= 0 && hex(name[i + 2]) >= 0) {
            c = static_cast<char>(hex(name[i + 1]) * 16 + hex(name[i + 2]));
            i += 2;
        }
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return out;
}

}  // namespace

std::string TQMailtoForOtherProgram(std::string_view url) {
    if (TQURLScheme(url) != "mailto") return std::string(url);
    std::string_view head = url.substr(0, url.find_first_of("?#"));
    std::string out(head);
    // Nothing follows the address, or a fragment comes before any '?': there are no fields to look
    // at.
    if (head.size() == url.size() || url[head.size()] == '#') return out;
    std::string_view query = url.substr(head.size() + 1);
    query = query.substr(0, query.find('#'));
    // The first field kept gets '?', later ones '&', whichever fields were dropped before.
    // "mailto:a@b?attach=x&cc=c#f" becomes "mailto:a@b?cc=c".
    char separator = '?';
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view field = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::string name = MailtoFieldName(field.substr(0, field.find('=')));
        if (name != "to" && name != "cc" && name != "bcc" && name != "subject" && name != "body") continue;
        out += separator;
        // The field goes out as it was written, escapes included; the decoded name served the
        // comparison only.
        out += field;
        separator = '&';
    }
    return out;
}

bool TQURLMayBeOpened(std::string_view url) { return TQCheckURL(url, {"http", "https", "mailto"}); }

bool TQURLMayBeHandedIn(std::string_view url) { return TQCheckURL(url, {"zov", "mailto", "http", "https"}); }

std::string TQEscapeForLog(std::string_view text) {
    std::string out;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            // Room for '%', two hex digits and the final NUL; a line feed becomes "%0A".
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out;
}

std::string TQRedactURL(std::string_view url) {
    // The query and fragment go first, so an '@' inside them cannot be mistaken for the end of a
    // user part.
    size_t cut = url.find_first_of("?#");
    std::string_view head = url.substr(0, cut);
    size_t hostStart = 0, hostEnd = std::string_view::npos;
    if (size_t slashes = head.find("://"); slashes != std::string_view::npos) {
        hostStart = slashes + 3;
        hostEnd = head.find('/', hostStart);
    } else {
        // "scheme:user:password@host/..." (refused, but logged as refused).
        std::string scheme = TQURLScheme(head);
        std::string_view authority = OpaqueAuthority(head, scheme);
        if (authority.empty()) return TQEscapeForLog(head);
        hostStart = scheme.size() + 1;
        hostEnd = hostStart + authority.size();
    }
    std::string_view authority = head.substr(hostStart, hostEnd == std::string_view::npos ? head.npos : hostEnd - hostStart);
    size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return TQEscapeForLog(head);
    std::string out(head.substr(0, hostStart));
    out += head.substr(hostStart + at + 1);
    return TQEscapeForLog(out);
}

bool TQWideToSystem(const char16_t* text, size_t length, std::string& out) {
    std::string bytes;
    for (size_t i = 0; i < length; ++i) {
        // Low byte first, to match the "UTF-16LE" given to the converter on a machine of either
        // byte order.
        bytes += static_cast<char>(text[i] & 0xFF);
        bytes += static_cast<char>(text[i] >> 8);
    }
    std::string utf8, system;
    if (!QvIconv("UTF-16LE", "UTF-8", bytes, utf8) || !QvFromUtf8(utf8, system)) return false;
    // The caller's string is touched only here, after both conversions succeeded.
    out = std::move(system);
    return true;
}
