// The text file: a disk file read and written line by line. Reading accepts CR,
// LF, CR LF and LF CR as one line break and can stop at a limit before the end of
// the file; writing ends each line with a configurable break ("\r\n" at first).
#pragma once

#include <cstdarg>

#include "tqfile/cdiskfile.h"

class CTextFile : public CDiskFile {
public:
    CTextFile();
    ~CTextFile() override;

    unsigned ObjType() override;  // the disk file's kind plus kFileKindText (3)

    // Reads one line at the mark. *length is the size of `buffer` on entry (at
    // most *length - 1 bytes are read, and the text is always terminated; a size
    // below 2 leaves no room and answers 4107) and the bytes consumed on return,
    // the line break included; the buffer holds the line without its break. A
    // line longer than the room comes in pieces. 4107 at the end of the file or
    // at the limit (with an empty text); 4125 for a null argument or a size
    // outside 0-65535.
    tFileErrors ReadLine(char* buffer, LONG* length) override;
    // Writes *length bytes of the text and the line break; *length grows by the
    // break's length on success.
    tFileErrors WriteLine(const char* text, LONG* length) override;
    // Formats (at most 1023 characters) and writes the text, each LF becoming the
    // file's line break; a last piece without LF is written without one.
    tFileErrors WriteText(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    // -1 (none) or a position at which line reading stops; 4118 for other
    // negative values.
    tFileErrors SetEOFLimit(LONG limit) override;
    // At most 2 characters; 4118 otherwise (the old break stays).
    tFileErrors SetEOL(const char* eol) override;
    // Sets the end of the file; a limit above the new length comes down to it.
    tFileErrors SetEOF(LONG length) override;

    // Formats into `buffer` (at most size - 1 characters, terminated); answers the
    // full formatted length.
    static unsigned vnsprintf(char* buffer, unsigned long size, const char* format, va_list args);

    const char* EOL() const { return mEOL; }
    LONG EOFLimit() const { return mEOFLimit; }

protected:
    // Replaces the first line break in buffer[0..count) with NULs and answers the
    // length of the line plus its break, or count when no line ended inside.
    virtual unsigned long FindEOF(char* buffer, unsigned long count);

public:
    char mEOL[4];
    int32_t mEOFLimit;
};
