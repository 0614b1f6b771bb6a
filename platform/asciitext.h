// Byte tests of plain ASCII text: upper case of the ASCII letters only, as
// names, keys, class names and modem answers compare without regard to case
// (other bytes stay as they are: above 127 a byte is a different letter in each
// charset), and the blanks (space and tab) that separate words on a line.
#pragma once

#include <string>

inline unsigned char QvAsciiUpper(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

inline std::string QvAsciiUpper(const char* s) {
    std::string r = s ? s : "";
    for (char& c : r) c = static_cast<char>(QvAsciiUpper(static_cast<unsigned char>(c)));
    return r;
}

inline bool QvIsBlank(char c) { return c == ' ' || c == '\t'; }
