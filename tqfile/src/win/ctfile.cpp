// The text file (see tqfile/ctfile.h).
#include "tqfile/ctfile.h"

#include <cstdio>
#include <cstring>
#include <new>

// Reads and writes text by lines on top of the disk file class. ReadLine takes a block from the
// current position, lets FindEOF mark the end of the first line in it, and seeks back to the byte
// after that line, so successive calls walk the file without a buffer of their own. WriteText
// formats and splits its text, passing each finished line to WriteLine, which adds the line ending
// held in mEOL. Reading stops early at mEOFLimit, where -1 means no limit.
CFile* NewTextFile() { return new (std::nothrow) CTextFile; }

CTextFile::CTextFile() : mEOL{'\r', '\n', 0, 0}, mEOFLimit(-1) {}

CTextFile::~CTextFile() = default;

unsigned CTextFile::ObjType() { return CDiskFile::ObjType() | kFileKindText; }

// Returns the index just past the first line and its ending, or count if no further line starts in
// the block. One CR and one LF in either order form a single ending and are zeroed: "ab\r\ncd"
// gives 4, while "\n\n" gives 1.
unsigned long CTextFile::FindEOF(char* buffer, unsigned long count) {
    bool cr = false, lf = false;
    for (unsigned long i = 0; i < count; ++i) {
        char c = buffer[i];
        if (c == '\r') {
            if (cr) return i;  // a second CR begins the next line
            cr = true;
            buffer[i] = 0;
        } else if (c == '\n') {
            if (lf) return i;
            lf = true;
            buffer[i] = 0;
        } else if (cr || lf) {
            return i;
        }
    }
    return count;
}

tFileErrors CTextFile::ReadLine(char* buffer, LONG* length) {
    LONG start = Sense();
    if (!buffer) {
        TQFileAssertFailed("p != 0", __FILE__, __LINE__);
        return kFileProgramError;
    }
    if (!length) {
        TQFileAssertFailed("len != 0", __FILE__, __LINE__);
        return kFileProgramError;
    }
    if (!(*length >= 0 && *length < 0x10000L)) {
        TQFileAssertFailed("*len >= 0 && *len < 0x10000L", __FILE__, __LINE__);
        return kFileProgramError;
    }
    // The room is the buffer's size less the terminator's byte.
    LONG room = *length - 1;
    *length = 0;
    buffer[0] = 0;
    if (room <= 0) return kFileEOF;
    if (mEOFLimit != -1) {
        if (start >= mEOFLimit) return kFileEOF;
        // With a limit of 100 and a start at 90, at most 10 bytes are read, however large the
        // buffer is.
        if (room > mEOFLimit - start) room = mEOFLimit - start;
    }
    LONG n = room;
    tFileErrors e = Read(buffer, &n);
    if (e && e != kFileEOF) {
        buffer[0] = 0;
        return e;
    }
    if (n < 0) n = 0;
    unsigned long u = FindEOF(buffer, static_cast<unsigned long>(n));
    buffer[n] = 0;
    if (u < static_cast<unsigned long>(n)) {
        LONG to = start + static_cast<LONG>(u);
        // Read went past this line, so the mark goes back to where the next one starts.
        if (Seek(to, seekFromStart) != to) return kFileSeekError;
        *length = static_cast<LONG>(u);
        return kFileNoErr;
    }
    *length = n;
    // A last line without an ending still counts as a line; end of file is reported once nothing
    // was read.
    if (e == kFileEOF && n == 0) return kFileEOF;
    return kFileNoErr;
}

// On return *length also counts the line ending: 5 bytes of text with CR LF give 7.
tFileErrors CTextFile::WriteLine(const char* text, LONG* length) {
    if (!length) {
        TQFileAssertFailed("len != 0", __FILE__, __LINE__);
        return kFileProgramError;
    }
    if (*length > 0 && !text) {
        TQFileAssertFailed("p != 0", __FILE__, __LINE__);
        return kFileProgramError;
    }
    tFileErrors e = *length > 0 ? Write(text, *length) : kFileNoErr;
    if (e) return e;
    LONG eol = static_cast<LONG>(std::strlen(mEOL));
    if (eol) e = Write(mEOL, eol);
    if (e) return e;
    *length += eol;
    return kFileNoErr;
}

unsigned CTextFile::vnsprintf(char* buffer, unsigned long size, const char* format, va_list args) {
    // A null buffer is measured with size 0; the result is the full length needed, which may
    // exceed size.
    int n = std::vsnprintf(buffer, buffer ? size : 0, format, args);
    return n < 0 ? 0u : static_cast<unsigned>(n);
}

tFileErrors CTextFile::WriteText(const char* format, ...) {
    if (!format) return kFileNoErr;
    // Formatted text beyond 1023 characters is cut off.
    char text[1024];
    va_list args;
    va_start(args, format);
    vnsprintf(text, sizeof text, format, args);
    va_end(args);
    const char* p = text;
    while (*p) {
        const char* lf = std::strchr(p, '\n');
        if (!lf) {
            // A tail without a newline is written as it stands, so a later call can continue the
            // line.
            tFileErrors e = Write(p, static_cast<LONG>(std::strlen(p)));
            return e;
        }
        LONG len = static_cast<LONG>(lf - p);
        tFileErrors e = WriteLine(p, &len);
        if (e) return e;
        p = lf + 1;
    }
    return kFileNoErr;
}

tFileErrors CTextFile::SetEOFLimit(LONG limit) {
    if (limit < 0 && limit != -1) return kFileBadData;
    mEOFLimit = limit;
    return kFileNoErr;
}

tFileErrors CTextFile::SetEOL(const char* eol) {
    if (!eol || std::strlen(eol) > 2) return kFileBadData;
    std::memset(mEOL, 0, sizeof mEOL);
    std::strcpy(mEOL, eol);
    return kFileNoErr;
}

tFileErrors CTextFile::SetEOF(LONG length) {
    tFileErrors e = CDiskFile::SetEOF(length);
    // Cutting the file to 50 bytes lowers a limit of 80 to 50; growing the file leaves the limit
    // alone.
    if (mEOFLimit != -1 && length < mEOFLimit) mEOFLimit = length;
    return e;
}
