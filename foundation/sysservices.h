// Small system services: the tick clock, waiting and yielding, block moves,
// comparison and conversion of length-prefixed strings and numbers, dates and
// times as text, the local time and zone, simple message boxes, the mouse
// cursor, keyboard state, the INI file and debugger messages.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "foundation/tqtypes.h"
#include "platform/wintypes.h"

// ---- Clock and waiting ----

// A tick is 1/62.5 s: the millisecond uptime divided by 16 (it wraps with it).
long TQTickCount();
// The tick count holds 28 bits and wraps after about 49.7 days of uptime.
inline constexpr unsigned long kTQTickMask = 0x0FFFFFFF;
// Ticks from `from` to `to` on the wrapping clock: negative when `to` comes
// first. Taken as a difference, never by comparing the counts themselves, so
// that a time due just after a wrap is not read as far in the past or future.
long TQTickDiff(unsigned long to, unsigned long from);
// Returns once `ticks` ticks have passed, yielding (YieldCPU) meanwhile.
void TQWait(long ticks);
// Removes one pending timer message of the queue, if there is one, without
// dispatching it, and lets the system run other work.
void YieldCPU();
// Gives other tasks a turn during long file work; the program runs one task, so
// there is nothing to give (the task library declares it too, task/timers.h).
void GiveUpCPU();

// ---- Local time ----

// The current local time in seconds since 1 January 1904; 0 when it cannot be
// expressed that way.
void TQGetDateTime(unsigned long* seconds);
// The local zone's offset from UTC in seconds (east positive), including the
// daylight-saving hour only while daylight saving is in effect now.
long TQGetTimeZone();
// Calendar fields of a seconds value (local time frame); tm_yday and tm_isdst are 0.
void MacTimeToTm(unsigned long seconds, struct tm* out);
// The date in the user's locale: form 1 the long date, any other form the short
// date; at most 255 characters, in the system charset.
void TQDateString(unsigned long seconds, int form, StringPtr dst);
void TQDateString(unsigned long seconds, int form, char* dst);  // dst needs 256 bytes
// The strftime format of the long date (form 1) for a locale whose short date
// format is `shortFormat`: weekday, then day, month name and year in the order
// the short date uses ("%d.%m.%Y" gives "%A, %-d %B %Y").
std::string TQLongDateFormat(const char* shortFormat);
// The time of day in the user's locale, with seconds when `withSeconds` is non-zero.
void TQTimeString(unsigned long seconds, int withSeconds, StringPtr dst);

// ---- Memory ----

// Copies count bytes; overlapping ranges are handled. Source first.
void TQBlockMove(const void* source, void* destination, long count);
void TQHugeMove(const void* source, void* destination, long count);
// Available physical memory plus available swap, at most the total physical memory.
long TQMaxBlock();

// ---- Strings and numbers ----

// Compares byte by byte after turning ASCII letters to upper case (unsigned):
// 1 when a is greater, -1 when smaller, 0 when equal; a prefix is smaller.
int TQCompString(ConstStringPtr a, ConstStringPtr b);
int TQApproxCompString(ConstStringPtr a, ConstStringPtr b);
// Decimal text of a number, with a minus sign when negative.
void TQNumToString(long number, StringPtr dst);
// Reads a number as atol does: leading blanks, an optional sign, decimal digits
// up to the first other character; 0 without digits. Values beyond 32 bits are
// held at the nearest 32-bit limit.
void TQStringToNum(ConstStringPtr text, int32_t* number);
void TQStringToNum(ConstStringPtr text, long* number);
// number x numerator / denominator with a 64-bit intermediate, rounded to the
// nearest integer (halves away from zero); -1 when the denominator is 0 or the
// result does not fit in 32 bits.
int TQMulDiv(int number, int numerator, int denominator);

// ---- Message boxes and input ----

// Message box styles (other values show nothing and answer 0).
enum tMBStyle : int {
    kMBOk = 0,
    kMBOkCancel = 1,
    kMBYesNo = 2,
    kMBYesNoCancel = 3,
};
// The button pressed.
enum tMBRetCode : int {
    kMBRetOk = 0,
    kMBRetCancel = 1,
    kMBRetYes = 2,
    kMBRetNo = 3,
};

// A task-modal box without owner. A null caption is the system's default one.
int TQMessageBox(const char* text, const char* caption, int style);
// Length-prefixed form: a null caption is the program's title (item 1 of string
// list 161).
int TQMessageBox(ConstStringPtr text, ConstStringPtr caption, int style);
// The system's default beep.
void TQBeep();
// True while the key is physically down at this moment.
bool TQKeyIsDown(int virtualKey);
// True while the cancel (Ctrl+Break) key is down.
bool TQAbortInQueue();
// 1 the I-beam, 2 and 3 the cross, 4 the wait cursor, 137 the arrow; any other
// number is the program's cursor resource of that id. A cursor that cannot be
// loaded is replaced by the standard icon cursor.
void TQSetCursor(int cursorNumber);

// ---- Debugger output ----

// Formats a message (at most 255 characters) and sends it to the debugger output.
void TQDebugStr(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The debugger output: written to stderr only when the environment variable
// QV_DEBUGGER_OUTPUT is set (and not "0"); otherwise dropped.
void TQDebuggerOutput(const char* text);

// ---- INI file ----

// The program's INI file name (set by the start-up, null before).
extern char* gpInifile;

// The value of key in section (or the default), at most size - 1 characters;
// returns the characters copied.
DWORD TQGetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* dst,
                                DWORD size);
int TQGetPrivateProfileInt(const char* section, const char* key, int defaultValue);
bool TQWritePrivateProfileString(const char* section, const char* key, const char* value);

// ---- Initialisation ----

// Called last by the library's initialisation; nothing to do.
void TQInitMisc();
