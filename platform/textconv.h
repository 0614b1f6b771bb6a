// The system charset edge. Text inside the program is in the system charset (the
// "ANSI code page" of the A functions): 1252 unless the language file selects
// another. It is converted to and from UTF-8 here, with iconv, only where text
// leaves or enters the program (drawing, clipboard, file names, process arguments).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

int QvSystemCodePage();
// Selects the system code page (e.g. 1250, 1251, 1252, 932). False, and the old one
// kept, when iconv has no such charset.
bool QvSetSystemCodePage(int codePage);
// The iconv name of a Windows code page ("CP1252", "UTF-8" for 65001, ...).
std::string QvCodePageCharset(int codePage);
UINT GetACP();

// System charset -> UTF-8. Bytes the code page leaves undefined become U+FFFD.
std::string QvToUtf8(std::string_view systemText);
// The same, but false when a byte has no meaning in the code page.
bool QvToUtf8Checked(std::string_view systemText, std::string& utf8);
// UTF-8 -> system charset. False when a character has no form in the code page
// (or the input is not valid UTF-8); `systemText` is then unspecified.
bool QvFromUtf8(std::string_view utf8, std::string& systemText);
// The same, substituting '?' for each character without a form (and for each
// invalid UTF-8 byte).
std::string QvFromUtf8Lossy(std::string_view utf8);
// Generic conversion between two iconv charsets; false on any unconvertible input.
bool QvIconv(const char* fromCharset, const char* toCharset, std::string_view in, std::string& out);

// Case-insensitive comparison of two system-charset texts, letters folded as the
// code page's letters (Latin, Greek and Cyrillic letters of the Windows code pages;
// other characters compare exactly). Returns <0, 0, >0 like strcmp on the folded texts.
int QvCompareNoCase(std::string_view a, std::string_view b);
inline bool QvEqualNoCase(std::string_view a, std::string_view b) { return QvCompareNoCase(a, b) == 0; }
// Case-insensitive equality of two UTF-8 texts with the same folding (used for file
// names on disk). Invalid UTF-8 compares bytewise.
bool QvEqualNoCaseUtf8(std::string_view a, std::string_view b);

// The code point of the UTF-8 sequence at *at, which moves past it. Lenient:
// a lead byte whose sequence the text cuts short, or a stray continuation
// byte, is taken as the code point of its own value.
uint32_t QvNextUtf8CodePoint(std::string_view utf8, size_t* at);
