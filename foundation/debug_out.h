// The program's own printf for debug and trace output. Text goes to the installed
// sink (the log file and the debug console once they are open); with no sink it is
// dropped, so trace output costs nothing when debugging is off.
#pragma once

#include <cstdarg>

using TQDebugSink = void (*)(const char* text);

// Formats like printf (bounded) and hands the text to the sink. Returns the length.
int TQprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int TQvprintf(const char* format, va_list args);

// Installs the sink; returns the previous one. nullptr drops output.
TQDebugSink TQSetDebugSink(TQDebugSink sink);
