#include "framework/exchange/urlcheck.h"

#include "platform/textconv.h"

std::string TQURLScheme(std::string_view url) {
    size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return "";
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        char c = url[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && (i == 0 || !other)) return "";
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return scheme;
}

bool TQCheckURL(std::string_view url, std::initializer_list<std::string_view> schemes) {
    if (url.empty() || url[0] == '-') return false;
    for (char ch : url) {
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F) return false;
    }
    std::string scheme = TQURLScheme(url);
    bool allowed = false;
    for (std::string_view s : schemes) allowed = allowed || scheme == s;
    if (!allowed) return false;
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

bool TQURLMayBeOpened(std::string_view url) { return TQCheckURL(url, {"http", "https", "mailto"}); }

bool TQURLMayBeHandedIn(std::string_view url) { return TQCheckURL(url, {"zov", "mailto", "http", "https"}); }

std::string TQRedactURL(std::string_view url) {
    size_t cut = url.find_first_of("?#");
    std::string_view head = url.substr(0, cut);
    size_t slashes = head.find("://");
    if (slashes == std::string_view::npos) return std::string(head);
    size_t hostStart = slashes + 3;
    size_t hostEnd = head.find('/', hostStart);
    std::string_view authority = head.substr(hostStart, hostEnd == std::string_view::npos ? head.npos : hostEnd - hostStart);
    size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return std::string(head);
    std::string out(head.substr(0, hostStart));
    out += head.substr(hostStart + at + 1);
    return out;
}

bool TQWideToSystem(const char16_t* text, size_t length, std::string& out) {
    std::string bytes;
    for (size_t i = 0; i < length; ++i) {
        bytes += static_cast<char>(text[i] & 0xFF);
        bytes += static_cast<char>(text[i] >> 8);
    }
    std::string utf8, system;
    if (!QvIconv("UTF-16LE", "UTF-8", bytes, utf8) || !QvFromUtf8(utf8, system)) return false;
    out = std::move(system);
    return true;
}
