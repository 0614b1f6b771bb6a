// The program's own printf for debug and trace output, and the one routine all
// debug text passes through on its way to the log file and the debug console
// (TQConVPrintf).
//
// TQprintf formats the text and hands it to the installed sink (tests and tools
// observe output this way; with no sink nothing is observed), then writes it
// through TQConVPrintf: to the log file while the log is open
// (foundation/logfile.h) and to the debug console while gDebugLevel is non-zero.
// With debugging off, trace output goes nowhere.
#pragma once

#include <cstdarg>
#include <cstdio>

using TQDebugSink = void (*)(const char* text);

// Formats like printf (bounded) and hands the text to the sink, the log and the
// console. Returns the length (at most 2047).
int TQprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int TQvprintf(const char* format, va_list args);

// Installs the sink; returns the previous one. nullptr drops output.
TQDebugSink TQSetDebugSink(TQDebugSink sink);

// Debug output level: non-zero means debug text also goes to the debug console.
extern int gDebugLevel;
// Set once the library is initialised: from then on log lines are converted
// from the system charset to code page 1252.
extern int gbTQInitComplete;

// Writes one piece of debug text: to the log (unless consoleOnly; at most 1023
// characters, flushed when the format ends with a newline) and, with gDebugLevel
// non-zero, to the debug console (whole). Returns the count of the last writer
// that ran, 0 when neither ran.
int TQConVPrintf(int consoleOnly, const char* format, va_list args);

// Formats into `dst`, keeping at most size - 1 characters (always terminated
// when size > 0). Returns the length of the whole formatted text.
unsigned vnsprintf(char* dst, unsigned long size, const char* format, va_list args);

// Plain formatted write to a stream, with no character-set conversion.
int fprintf_notrans(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The debug console's writer (printf-like, returns the count). The default
// writes to standard output; the debug console window installs its own.
// Returns the previous writer; nullptr restores the default.
using TQConsoleWriter = int (*)(const char* format, va_list args);
TQConsoleWriter TQSetConsoleWriter(TQConsoleWriter writer);
