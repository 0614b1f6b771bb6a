// The X desktop's clipboard (the CLIPBOARD selection) with more than text: what
// the program puts on its clipboard goes to the other programs of the desktop
// under the type names they know, and what they put there comes into the
// program's clipboard under its own formats. platform/clipboard.cpp uses it in
// place of the display driver's text clipboard while it runs.
//
// The formats and the type names they travel as (the first one offered is the
// one preferred when several are there):
//   CF_TEXT                    UTF8_STRING, text/plain;charset=utf-8,
//                              text/plain, TEXT (UTF-8 with LF line ends)
//   "Rich Text Format"         text/rtf, text/richtext, application/rtf
//   "text/html"                text/html (UTF-8; UTF-16 with its byte-order
//                              mark comes in as UTF-8)
//   "Portable Network Graphics" image/png
//   "JFIF"                     image/jpeg
//   CF_DIB                     image/bmp (with the file header BMP files have)
//
// It runs on a connection of its own with an unmapped window of its own, which
// owns the selection while the program's clipboard is on the desktop; the main
// loop watches the connection, so that other programs' requests are answered
// while the program waits for input. Asking another program for its data waits
// for the answer (a few seconds at most). Everything runs on the program thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

// Opens the connection to the X display (null: $DISPLAY) and has the main loop
// watch it. True when it is open (a second call while open answers true).
bool QvXClipboardStart(const char* displayName = nullptr);
// Closes it; with `serverGone` the X server has gone and nothing more is asked
// of the connection.
void QvXClipboardStop(bool serverGone = false);
bool QvXClipboardRunning();

// The type names a format travels as, in order of preference (none for a
// format other programs do not know).
std::vector<std::string> QvXClipboardTypes(UINT format);
// The format a type name comes in as; 0 for none.
UINT QvXClipboardFormatOf(std::string_view type);
// A block of the format as bytes of the type, and bytes of the type as a block
// of its format. False when they cannot be converted.
bool QvXClipboardToType(UINT format, std::string_view type, std::string_view block, std::string* bytes);
bool QvXClipboardFromType(std::string_view type, std::string_view bytes, std::string* block);

// The block of a format the program holds; false when it has none.
using QvXClipboardSource = std::function<bool(UINT format, std::string* block)>;
// The program takes the desktop's clipboard, offering these formats (each asked
// of `source` when another program wants it). True when it holds it.
bool QvXClipboardOffer(const std::vector<UINT>& formats, QvXClipboardSource source);
// True while the desktop's clipboard is the program's.
bool QvXClipboardOwned();
// Gives the desktop's clipboard up when the program holds it.
void QvXClipboardDisown();

// The formats another program holds on the desktop's clipboard, in order of
// preference. False when nobody holds it or the program itself does.
bool QvXClipboardList(std::vector<UINT>* formats);
// The block of one of those formats, asked of the program that holds it now.
bool QvXClipboardFetch(UINT format, std::string* block);

// Asks the owner of another selection (by its name, "XdndSelection" for a
// drag's data) for its data as `type`, as of the server time `time` (0: now),
// on the same connection. The bytes as they came; false when the owner refuses
// or does not answer in time.
bool QvXSelectionBytes(const char* selection, std::string_view type, unsigned long time, std::string* bytes);
