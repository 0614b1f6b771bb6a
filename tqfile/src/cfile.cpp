/*
 * Keeps the file library's shared counters and trace switch, and makes its disk files. Each trace
 * printer hands its own bit to TraceIf, which prints when that bit is set in debugFS, so several
 * traces can run at once.
 */
#include "tqfile/cfile.h"

#include <cstdio>
#include <cstring>

#include "foundation/debug_out.h"
#include "tqfile/cdiskfile.h"
#include "tqfile/paths.h"

tTQFileStats gTQFileStats = {};
int debugFS = 0;

namespace {
void TraceIf(int bit, const char* format, va_list args) {
    // With debugFS at 5, bits 1 and 4 print and bit 2 stays silent.
    if (!(debugFS & bit)) return;
    TQvprintf(format, args);
    std::fflush(stdout);
}
}  // namespace

void FSPRINTF(const char* format, ...) {
    va_list a;
    va_start(a, format);
    TraceIf(1, format, a);
    va_end(a);
}
void FS2PRINTF(const char* format, ...) {
    va_list a;
    va_start(a, format);
    TraceIf(2, format, a);
    va_end(a);
}
void FS32PRINTF(const char* format, ...) {
    va_list a;
    va_start(a, format);
    TraceIf(4, format, a);
    va_end(a);
}

void TQFileAssertFailed(const char* expression, const char* file, int line) {
    TQprintf("Assertion failed: %s, file %s, line %d\n", expression, file, line);
}

CFile* CFile::NewDiskFile() { return ::NewDiskFile(); }

// Answers null when memory runs out instead of throwing, so callers must test the result.
CFile* NewDiskFile() { return new (std::nothrow) CDiskFile; }

void TQFileSetDefaultOptions(unsigned long options) { gDefaultFileOptions = static_cast<uint32_t>(options); }

void TQFileGetStats(tTQFileStats* stats, int reset) {
    if (stats) std::memcpy(stats, &gTQFileStats, sizeof *stats);
    if (reset) {
        // The copy above precedes the reset, and openFiles survives it.
        int32_t open = gTQFileStats.openFiles;
        std::memset(&gTQFileStats, 0, sizeof gTQFileStats);
        gTQFileStats.openFiles = open;
    }
}
