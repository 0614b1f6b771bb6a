// INI-style keyword texts: sections ("[name]"), keywords and values, read and
// edited in place. Every byte that an edit does not touch (comments, layout,
// order, other keys) stays as it was. The text lives in a handle: one the caller
// owns, or one read from a file that Close writes back.
//
// Scanner: blanks, TABs, '=' and NUL separate tokens; "#" starts a comment to the
// end of the line and "/* */" encloses one; a backslash before a line break
// continues the line. Numbers are runs of digits, '-' and '.'; identifiers start
// with a letter, '_' or a byte of 0x80 or more and run over letters, digits, '_',
// punctuation and such bytes; "[...]" is a section name and "\"...\"" a quoted
// string (escapes \b \f \n \r \t \xHH, a backslash before any other character
// gives that character). The text is read as unsigned bytes to its length.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/tqtypes.h"

class CFile;

inline constexpr char cifSectionStartChar = '[';
inline constexpr char cifSectionEndChar = ']';

// Token answers of the scanner.
enum : int {
    yyNUMBER = 1,
    yyDATA = 2,
    yySECTION = 3,
    yyKEYWORD = 4,
    yyEOL = 10,
};

struct tYYVal {
    std::string text;  // the token's text (identifiers, section names, quoted strings)
    int32_t number = 0;
};

class CIniFile {
public:
    CIniFile();
    ~CIniFile();  // does nothing: an open text must be closed with Close

    // Works on the caller's handle (it stays the caller's); 4105 for a null handle.
    int Open(TQHandle text);
    // Reads a file: the given file object (owned from now on), or the named file
    // in the program's folder; 4105 when both are null, 4103 for a name that is
    // not a single component.
    int Open(ConstStringPtr fileName, CFile* file);
    // Writes a file-backed text back when `save` is set (the whole file is
    // replaced at once), then frees it. 4104 when nothing is open.
    int Close(int save);

    // 0 found (value copied, at most max characters plus a terminator), 1 no such
    // section, 2 no such keyword. A keyword found without a value gets an empty
    // quoted value (" = \"\"") added after it in the text.
    int GetIniKWValue(const char* section, const char* keyword, char* value, int max);
    int GetIniKWInt(const char* section, const char* keyword, int defaultValue);
    long GetIniKWLong(const char* section, const char* keyword, long defaultValue);
    // The value or the default (at most max characters); answers its length.
    int GetIniKWString(const char* section, const char* keyword, const char* defaultValue, char* out, int max);

    // Sets the value text (written unchanged); adds the keyword, or the section
    // and the keyword, when missing. A new section cannot be added (4118) to a
    // text that ends inside a quoted string or a comment (or whose scan stops at
    // an escaped NUL byte before its end). A value that is a bracketed name is
    // also the next section's header: it is not replaced (4118, text unchanged).
    int SetIniKWValue(const char* section, const char* keyword, const char* value);
    int SetIniKWInt(const char* section, const char* keyword, int value);
    int SetIniKWLong(const char* section, const char* keyword, long value);
    // The text in double quotes, with backslash, double quote, CR and LF escaped
    // (at most 999 characters of it, what the reader takes from a quoted string).
    int SetIniKWStr(const char* section, const char* keyword, const char* text);
    int SetIniKWPStr(const char* section, const char* keyword, ConstStringPtr text);
    // Removes the keyword, its value and the white space after them; 0 also when
    // there is no such keyword. 4118 (text unchanged) when the value is a
    // bracketed name: removing it would remove the next section's header.
    int DeleteIniKW(const char* section, const char* keyword);

    TQHandle Text() const { return mText; }
    uint32_t Length() const { return mLength; }

    TQHandle mText;
    uint32_t mLength;
    uint32_t mPos;
    CFile* mFile;
    char mSection[256];
    uint32_t mSectionPos;
    uint32_t mKeywordPos;
    uint32_t mTokenPos;
    uint32_t mTokenLen;

private:
    const uint8_t* Bytes() const;
    int mygetc();
    void myungetc();
    bool IsEOL(int c);
    static int hexdigit(int c);
    int backslash(int c);
    int yylex(tYYVal* value);
    bool Section(char* out, int max);
    bool Keyword(char* out, int max);
    bool Value(char* out, int max);
    // Reads past the value that follows a keyword (what Value would read);
    // false at the end of the text or at a section header, which ends the scan.
    bool SkipValue();
    static void yyCleanup(tYYVal* value);
    int Replace(uint32_t position, uint32_t removeCount, const char* text, uint32_t count);
    // True when the text ends inside a quoted string or a "/* */" comment, or the
    // scanner stops before its end (at an escaped NUL byte): text added at its end
    // would never be read.
    bool EndsInsideQuoteOrComment();
    bool mUnterminated = false;  // set by the scanner in those cases
    bool mValueIsSection = false;  // the value found last is a bracketed name
};
