// Error codes and reporting. Every failure is a 32-bit code, 0 meaning success.
// The text of code c is item c mod 100 of string list (c div 100) x 10 in the
// resource chain, so error texts can be translated like any other string; codes
// without an item (multiples of 100, unknown codes) have the empty text.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"

// The report hook: receives the composed report line. Null: reports go to the
// debug output.
using TQReportProc = void (*)(const char* text);
extern TQReportProc pReport;

// The code's text (empty when it has none), at most 255 characters.
void TQErrorToString(int32_t code, StringPtr dst);

// Composes a report line of at most 255 characters into `dst` (256 bytes):
// the texts of the non-zero codes, each followed by the separator (one space
// when `oneLine` is non-zero, else two line feeds), then the text, then the tag
// "[c1]", "[c1:c2]" or "[c2]" (after a separator when there was a text). With
// both codes 0 the line is the text alone.
void TQFormatErrStr(int oneLine, int32_t code1, int32_t code2, const char* text, char* dst);
void TQFormatErrStr(int oneLine, int32_t code1, int32_t code2, ConstStringPtr text, char* dst);

// Formats the text (at most 299 characters) and reports it with its codes: to the
// hook when one is installed (the line with the text appended once more), else
// to the debug output as "<line> <text>\n". The third integer is ignored.
void TQReport(int32_t code1, int32_t code2, int32_t unused, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Formats the text (at most 255 characters kept) and shows it with the two codes
// in the error dialog (message code, error code).
void TQErrorDialog(int32_t code1, int32_t code2, int32_t unused, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Raised while a modal exception box is shown (never here); the debug console's
// watchdog leaves such a box alone. The exception filter of the task library
// shares it.
extern int32_t gInsideAssert;

// Installs the report hook (null removes it).
void TQSetErrProc(TQReportProc proc);

// Application hooks called by the debug console. This program's versions do
// nothing: TQCommand answers 0 (not handled).
int TQCommand(int16_t command, long value, void* data);
void TQUpdateMenus();
void TQAppIdle();
