#include "foundation/debug_out.h"

#include <cstdio>

namespace {
TQDebugSink gSink = nullptr;
}

TQDebugSink TQSetDebugSink(TQDebugSink sink) {
    TQDebugSink old = gSink;
    gSink = sink;
    return old;
}

int TQvprintf(const char* format, va_list args) {
    char buffer[2048];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0) return n;
    if (gSink) gSink(buffer);
    return n < static_cast<int>(sizeof buffer) ? n : static_cast<int>(sizeof buffer) - 1;
}

int TQprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = TQvprintf(format, args);
    va_end(args);
    return n;
}
