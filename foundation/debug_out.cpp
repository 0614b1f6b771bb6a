/*
 * Sends formatted debug text to the installed sink, the log file and the console writer. TQprintf
 * forwards to TQvprintf, which formats into its own buffer for the sink and then passes the
 * original format and arguments on to TQConVPrintf, where the text is formatted anew for the log
 * and for the console. The sink, the console writer and the two flags are global state that all
 * these calls share.
 */
#include "foundation/debug_out.h"

#include <cstring>

#include "foundation/charsets.h"
#include "foundation/logfile.h"

int gDebugLevel = 0;
int gbTQInitComplete = 0;

namespace {

TQDebugSink gSink = nullptr;

int StdoutWriter(const char* format, va_list args) { return std::vprintf(format, args); }

// Never null: TQSetConsoleWriter puts StdoutWriter in place of a null, so TQConVPrintf calls it
// unchecked.
TQConsoleWriter gConsoleWriter = StdoutWriter;

constexpr unsigned long kLogLineSize = 1024;  // one log line: 1023 characters kept

}  // namespace

TQDebugSink TQSetDebugSink(TQDebugSink sink) {
    TQDebugSink old = gSink;
    gSink = sink;
    return old;
}

TQConsoleWriter TQSetConsoleWriter(TQConsoleWriter writer) {
    TQConsoleWriter old = gConsoleWriter;
    gConsoleWriter = writer ? writer : StdoutWriter;
    return old;
}

unsigned vnsprintf(char* dst, unsigned long size, const char* format, va_list args) {
    // Formatted straight into the destination, bounded by its size: the text is
    // cut, never written past the buffer.
    char empty[1];
    // Without a usable buffer the text goes to a one-byte local, so the full length is still
    // returned.
    if (!dst || size == 0) {
        dst = empty;
        size = 1;
    }
    int n = std::vsnprintf(dst, size, format, args);
    if (n < 0) {
        dst[0] = 0;
        return 0;
    }
    return static_cast<unsigned>(n);
}

int fprintf_notrans(FILE* stream, const char* format, ...) {
    if (!stream) return 0;
    va_list args;
    va_start(args, format);
    int n = std::vfprintf(stream, format, args);
    va_end(args);
    return n;
}

int TQConVPrintf(int consoleOnly, const char* format, va_list args) {
    if (!format) return 0;
    size_t length = std::strlen(format);
    bool endsLine = length > 0 && format[length - 1] == '\n';
    int result = 0;

    if (gLogFile && consoleOnly == 0) {
        static char szBuf[kLogLineSize];
        va_list copy;
        // Formatting uses a va_list up, and the console branch needs the same arguments, so each
        // branch takes a copy.
        va_copy(copy, args);
        vnsprintf(szBuf, sizeof szBuf, format, copy);
        va_end(copy);
        if (gbTQInitComplete) TQTranslate(szBuf, GetSystemCharset(), 1252);
        result = fprintf_notrans(gLogFile, "%s", szBuf);
        if (endsLine) std::fflush(gLogFile);
    }

    if (gDebugLevel != 0) {
        va_list copy;
        va_copy(copy, args);
        result = gConsoleWriter(format, copy);
        va_end(copy);
        if (endsLine) std::fflush(stdout);
    }
    return result;
}

int TQvprintf(const char* format, va_list args) {
    char buffer[2048];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (n < 0) return n;
    if (gSink) gSink(buffer);
    TQConVPrintf(0, format, args);
    // vsnprintf reports the uncut length; a text of 3000 characters returns 2047, what the buffer
    // holds.
    return n < static_cast<int>(sizeof buffer) ? n : static_cast<int>(sizeof buffer) - 1;
}

int TQprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = TQvprintf(format, args);
    va_end(args);
    return n;
}
