// Checks on URLs that reach the program from outside (other programs, the
// desktop, templates) before anything acts on them, and the form of a URL that
// may be written to the log.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// The URL's scheme in lower case ("" when it has none: no letter first, or no
// colon after letters, digits, '+', '-' and '.').
std::string TQURLScheme(std::string_view url);

// True when the URL may be acted on: not empty, no control character, blank or
// 0x7F anywhere, no leading '-', a scheme among `schemes` (lower case), for the
// hierarchical web schemes (http, https) a "//" and a host, and no user
// information outside the "//" form ("zov:bob:pw@host" is refused; mailto's
// address is no user information).
bool TQCheckURL(std::string_view url, std::initializer_list<std::string_view> schemes);

// The schemes the desktop's handler may open.
bool TQURLMayBeOpened(std::string_view url);
// The schemes the application takes from other programs (its own, mail, web).
bool TQURLMayBeHandedIn(std::string_view url);

// A mailto URL as another program (the desktop's mail handler) may get it: the
// address and only the header fields to, cc, bcc, subject and body (names in any
// case, escaped or not); every other field ("attach", "deletefile", other
// headers) and a fragment are left out. Any other URL is returned unchanged.
std::string TQMailtoForOtherProgram(std::string_view url);

// The URL as it may appear in the log: user information ("user:password@", with
// or without "//") and the query and fragment are left out, and control
// characters are escaped (TQEscapeForLog).
std::string TQRedactURL(std::string_view url);
// Text from outside as it may appear in the log: control characters and 0x7F as
// %XX, so that no line break or terminal control sequence reaches the log.
std::string TQEscapeForLog(std::string_view text);

// UTF-16 text to the system charset; false (and nothing converted) for an unpaired
// surrogate or a character the system charset cannot spell.
bool TQWideToSystem(const char16_t* text, size_t length, std::string& out);
