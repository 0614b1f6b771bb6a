// INI-style keyword texts (see tqfile/kwfile.h).
#include "tqfile/kwfile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "foundation/handles.h"
#include "foundation/tqstrings.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tqfile/cfile.h"
#include "tqfile/paths.h"

namespace {

// Reads and edits keyword settings in a text held in one memory handle. yylex cuts the text into
// tokens and records their positions; Section, Keyword, SkipValue and Value build on it, and
// GetIniKWValue uses them to find an entry. The setters and DeleteIniKW first run GetIniKWValue,
// then edit at the positions it left, through Replace. Edits stay in memory until Close is called
// with save set. A lookup must therefore come directly before the edit that uses its positions.
constexpr int kMaxNumber = 14;
constexpr int kMaxIdent = 99;
constexpr int kMaxSection = 99;
constexpr int kMaxQuoted = 999;

// Character classes of the C locale; bytes of 0x80 or more count as letters, so
// that accented text is read as text.
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80; }
bool IsPunct(int c) { return c > 0x20 && c < 0x7F && !IsAlpha(c) && !IsDigit(c); }
// Punctuation includes '=', so a word runs on through it: "a=b" is one word, while "a = b" is a
// keyword and its value.
bool IsIdentChar(int c) { return IsAlpha(c) || IsDigit(c) || c == '_' || IsPunct(c); }
bool IsWhite(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// max counts characters without the terminator, so out needs max + 1 bytes. Longer text is cut.
void CopyOut(char* out, int max, const std::string& text) {
    if (!out || max < 0) return;
    size_t n = std::min(text.size(), static_cast<size_t>(max));
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

}  // namespace

CIniFile::CIniFile()
    : mText(0), mLength(0), mPos(0), mFile(nullptr), mSection{}, mSectionPos(0), mKeywordPos(0), mTokenPos(0),
      mTokenLen(0) {}

CIniFile::~CIniFile() = default;

// The address is looked up on each call because a resize of the handle may move the block.
const uint8_t* CIniFile::Bytes() const {
    tTQMemTag* tag = mText ? HandleToTag(mText) : nullptr;
    return tag ? static_cast<const uint8_t*>(tag->block) : nullptr;
}

// At the end mPos does not move, so a caller may call myungetc only after a result that is not
// negative.
int CIniFile::mygetc() {
    if (mPos >= mLength) return -1;
    const uint8_t* p = Bytes();
    if (!p) return -1;
    return p[mPos++];
}

void CIniFile::myungetc() {
    if (mPos > 0) --mPos;
}

// Expects the first line-end byte in c and also consumes the second byte of a CR LF or LF CR pair.
// Two equal bytes are two line ends, so the second is put back.
bool CIniFile::IsEOL(int c) {
    if (c != '\r' && c != '\n') return false;
    int n = mygetc();
    if (n < 0) return true;
    if (!((c == '\r' && n == '\n') || (c == '\n' && n == '\r'))) myungetc();
    return true;
}

int CIniFile::hexdigit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes an escape whose first byte is already in c; other bytes pass through unchanged. "\x4A"
// gives 4 * 16 + 10 = 74, and "\x4" before a byte that is not a hex digit gives 4, with that byte
// put back.
int CIniFile::backslash(int c) {
    if (c != '\\') return c;
    c = mygetc();
    switch (c) {
        case 'b': return 8;
        case 'f': return 12;
        case 'n': return 10;
        case 'r': return 13;
        case 't': return 9;
        case 'x': {
            int d = mygetc();
            int v = hexdigit(d);
            if (v < 0) {
                if (d >= 0) myungetc();
                return 'x';
            }
            int d2 = mygetc();
            int v2 = hexdigit(d2);
            if (v2 < 0) {
                if (d2 >= 0) myungetc();
                return v;
            }
            return v * 16 + v2;
        }
        default: return c;  // -1 at the end
    }
}

void CIniFile::yyCleanup(tYYVal* value) {
    if (!value) return;
    value->text.clear();
    value->text.shrink_to_fit();
}

// Returns a token code or a plain byte, and 0 or -1 when the scan is over, so callers test for <=
// 0. Numbers arrive in val->number, other tokens in val->text. Numbers, sections and quoted text
// set mTokenPos and mTokenLen, while a word sets only mKeywordPos.
int CIniFile::yylex(tYYVal* val) {
    for (;;) {
        int c;
        do c = mygetc();
        while (c == ' ' || c == '\t' || c == '=' || c == 0);
        if (c < 0) return 0;
        if (c == '\\') {
            int n = mygetc();
            if (n == '\r' || n == '\n') {
                IsEOL(n);
                continue;  // a line continuation
            }
            if (n < 0) return 0;
            if (n == 0) mUnterminated = true;  // an escaped NUL ends the scan here
            // Outside quotes the backslash just drops out, and the byte after it goes through the
            // same tests as any other.
            c = n;
        }
        if (c == '#') {
            for (;;) {
                c = mygetc();
                if (c < 0) return -1;
                if (c == '\r' || c == '\n') {
                    IsEOL(c);
                    // The comment is answered as its line-end byte, so a value is not searched for
                    // on the next line.
                    return c;
                }
            }
        }
        if (c == '.' || c == '-' || IsDigit(c)) {
            uint32_t start = mPos - 1;
            char text[kMaxNumber + 1];
            int n = 0;
            text[n++] = static_cast<char>(c);
            for (;;) {
                int d = mygetc();
                if (d < 0) break;
                // Signs and dots are taken anywhere, so "10-20" is one token of 5 bytes with the
                // value 10. After 14 characters the rest is left for the next token.
                if (!(IsDigit(d) || d == '-' || d == '.') || n >= kMaxNumber) {
                    myungetc();
                    break;
                }
                text[n++] = static_cast<char>(d);
            }
            text[n] = 0;
            val->number = static_cast<int32_t>(std::strtol(text, nullptr, 10));
            mTokenPos = start;
            mTokenLen = mPos - start;
            return yyNUMBER;
        }
        if (IsAlpha(c) || c == '_') {
            // mPos is already past the first byte, hence the - 1.
            mKeywordPos = mPos - 1;
            val->text.assign(1, static_cast<char>(c));
            for (;;) {
                int d = mygetc();
                if (d < 0) break;
                if (!IsIdentChar(d) || static_cast<int>(val->text.size()) >= kMaxIdent) {
                    myungetc();
                    break;
                }
                val->text.push_back(static_cast<char>(d));
            }
            return yyKEYWORD;
        }
        if (c == cifSectionStartChar || c == '"') {
            bool section = c == cifSectionStartChar;
            int limit = section ? kMaxSection : kMaxQuoted;
            uint32_t start = mPos - 1;
            val->text.clear();
            for (;;) {
                int d = mygetc();
                if (d < 0) {
                    if (!section) mUnterminated = true;
                    break;
                }
                // The raw byte is compared before escapes are decoded, so \" inside quotes does
                // not end the text.
                if (section ? d == cifSectionEndChar : d == '"') break;
                // A section name without its closing bracket ends with the line; quoted text may
                // run over several lines.
                if (section && (d == '\r' || d == '\n')) {
                    IsEOL(d);
                    break;
                }
                int ch = backslash(d);
                if (ch < 0) {
                    if (!section) mUnterminated = true;
                    break;
                }
                if (static_cast<int>(val->text.size()) >= limit) break;  // dropped; the name ends
                val->text.push_back(static_cast<char>(ch));
            }
            mTokenPos = start;
            // The length includes the brackets or quotes, so replacing the token replaces them
            // too.
            mTokenLen = mPos - start;
            return section ? yySECTION : yyDATA;
        }
        if (c == '/') {
            int n = mygetc();
            if (n == '*') {
                int prev = 0;
                for (;;) {
                    int d = mygetc();
                    if (d < 0) {
                        mUnterminated = true;
                        return -1;
                    }
                    if (prev == '*' && d == '/') break;
                    prev = d;
                }
                continue;
            }
            if (n >= 0) myungetc();
            return 47;
        }
        if (c == '\r' || c == '\n') {
            IsEOL(c);
            return yyEOL;
        }
        // Any other byte is answered as itself, but bytes 1 to 4 would read as the
        // token codes yyNUMBER .. yyKEYWORD (with a stale position, so an edit of
        // the "value" overwrote other bytes): they are answered outside that range.
        if (c >= yyNUMBER && c <= yyKEYWORD) return 0x100 | c;
        return c;
    }
}

// Scans the whole text from the start to see how it ends. The positions are put back afterwards
// because the caller may still edit at them.
bool CIniFile::EndsInsideQuoteOrComment() {
    const uint32_t saved[] = {mPos, mKeywordPos, mTokenPos, mTokenLen};
    mPos = 0;
    mUnterminated = false;
    tYYVal val;
    while (yylex(&val) > 0) {
    }
    const bool open = mUnterminated;
    mPos = saved[0];
    mKeywordPos = saved[1];
    mTokenPos = saved[2];
    mTokenLen = saved[3];
    return open;
}

// Moves to the next section header and leaves mPos just behind it, where the section's entries
// begin.
bool CIniFile::Section(char* out, int max) {
    tYYVal v;
    for (;;) {
        int t = yylex(&v);
        if (t == yySECTION) {
            CopyOut(out, max, v.text);
            return true;
        }
        if (t <= 0) return false;
    }
}

// Returns the next word of the current section. A section header ends the search and has been
// consumed by then.
bool CIniFile::Keyword(char* out, int max) {
    tYYVal v;
    for (;;) {
        int t = yylex(&v);
        if (t == yyKEYWORD) {
            CopyOut(out, max, v.text);
            return true;
        }
        if (t == yySECTION || t <= 0) return false;
    }
}

// Steps over what follows a keyword. True means the section may go on, also when the line ended
// without a value; false means a header or the end of the text was reached.
bool CIniFile::SkipValue() {
    tYYVal v;
    for (;;) {
        const int t = yylex(&v);
        switch (t) {
            case yyNUMBER:
            case yyDATA:
            case yyKEYWORD:
            case 10:
            case 13: return true;
            case yySECTION: return false;
            default:
                if (t <= 0) return false;
                break;  // punctuation: skipped
        }
    }
}

bool CIniFile::Value(char* out, int max) {
    tYYVal v;
    // yylex moves mKeywordPos when the value is a bare word, so the position of the real keyword
    // is kept here and put back below.
    uint32_t keywordPos = mKeywordPos;
    mValueIsSection = false;
    for (;;) {
        int t = yylex(&v);
        switch (t) {
            case yyNUMBER: {
                char text[32];
                // Numbers are printed again from their integer value, so "007" comes back as "7"
                // and "1.5" as "1".
                std::snprintf(text, sizeof text, "%ld", static_cast<long>(v.number));
                CopyOut(out, max, text);
                return true;
            }
            case yyDATA: CopyOut(out, max, v.text); return true;
            case yyKEYWORD:
                // yylex sets no token position for a word, so it is derived here to let an edit
                // find the value.
                mTokenPos = mKeywordPos;
                mTokenLen = mPos - mKeywordPos;
                mKeywordPos = keywordPos;
                CopyOut(out, max, v.text);
                return true;
            case yySECTION:
                // Tells the editing methods that this text is also a section header.
                mValueIsSection = true;
                CopyOut(out, max, std::string(1, cifSectionStartChar) + v.text + cifSectionEndChar);
                return true;
            case 10:
            case 13: return false;
            default:
                if (t <= 0) return false;
                break;  // punctuation: skipped
        }
    }
}

// Replaces removeCount bytes at position with count bytes of text.
int CIniFile::Replace(uint32_t position, uint32_t removeCount, const char* text, uint32_t count) {
    // Subtracting instead of adding avoids unsigned overflow for large counts.
    if (position > mLength || removeCount > mLength - position) return kFileProgramError;
    uint32_t newLength = mLength - removeCount + count;
    uint32_t tail = mLength - position - removeCount;
    // Growing comes before the move and shrinking after it, as the tail would otherwise have no
    // room or be cut off. With length 20, position 8, 2 bytes out and 5 in, the 10 tail bytes move
    // from 10 to 13 and the length becomes 23.
    if (newLength > mLength) {
        int16_t e = TQSetHandleSize(mText, newLength);
        if (e) return e;
    }
    uint8_t* p = const_cast<uint8_t*>(Bytes());
    if (!p && newLength) return kFileNoMemory;
    if (tail) std::memmove(p + position + count, p + position + removeCount, tail);
    if (count) std::memcpy(p + position, text, count);
    if (newLength < mLength) TQSetHandleSize(mText, newLength);
    // An edit before the cached section header moves it: forget the cache.
    if (position < mSectionPos) mSection[0] = 0;
    mLength = newLength;
    mPos = position + count;
    return 0;
}

// The handle still belongs to the caller: with no file, Close only forgets it.
int CIniFile::Open(TQHandle text) {
    if (!text) return kFileNotFound;
    mText = text;
    mLength = TQGetHandleSize(text);
    mPos = 0;
    mFile = nullptr;
    mSection[0] = 0;
    mSectionPos = 0;
    return 0;
}

// Takes over a file object passed in: it is disposed here on failure and by Close otherwise.
// fileName is used only when file is null.
int CIniFile::Open(ConstStringPtr fileName, CFile* file) {
    if (!fileName && !file) return kFileNotFound;
    int e = 0;
    if (!file) {
        file = NewDiskFile();
        if (!file) return kFileNoMemory;
        char name[256];
        PtoCstrcpy(name, fileName);
        char safe[kMaxFileName + 1];
        // The name must pass as a single path component before it is joined to the application's
        // folder.
        if (!TQSafeComponent(name, safe)) e = kFileBadPath;
        if (!e) e = file->IAppRelative();
        if (!e) e = file->ILastComponent(safe, 0);
    }
    TQHandle h = 0;
    if (!e) e = file->Open(fsRead | fsWrite, shareDenyWrite);
    LONG length = 0;
    if (!e) {
        length = file->Seek(0, seekFromEnd);
        if (length < 0 || file->Seek(0, seekFromStart) != 0) e = kFileSeekError;
    }
    if (!e) {
        h = TQNewHandle(static_cast<uint32_t>(length));
        if (!h) e = kFileNoMemory;
    }
    if (!e && length > 0) {
        uint8_t st;
        void* p = TQLock(h, &st);
        LONG got = length;
        e = file->Read(p, &got);
        // A short read is an error; otherwise a later save would write back bytes that were never
        // read.
        if (!e && got != length) e = kFileEOF;
        TQUnLock(h, st);
    }
    if (e) {
        if (h) TQDispose(&h);
        if (file->IsOpen()) file->Close(0);
        file->Dispose();
        return e;
    }
    mText = h;
    mLength = static_cast<uint32_t>(length);
    mFile = file;
    mPos = 0;
    mSection[0] = 0;
    mSectionPos = 0;
    return 0;
}

// The text is given up even when writing fails, so the result is the only sign that changes were
// lost.
int CIniFile::Close(int save) {
    if (!mText) return kFileNotOpen;
    int result = 0;
    if (mFile) {
        if (save) {
            const uint8_t* p = Bytes();
            std::string text(reinterpret_cast<const char*>(p), p ? mLength : 0);
            // A disk file is replaced as a whole (a new file renamed over it), so a
            // crash never leaves half a settings file; others are written in place.
            char winPath[280];
            std::string native;
            bool replaced = false;
            if ((mFile->ObjType() & kFileKindDisk) && mFile->GetFork() == forkData &&
                mFile->GetPath(winPath, 256) == 0 && QvPathToNative(winPath, native)) {
                // Closed first, because the file is about to be replaced under the same path.
                mFile->Close(save);
                replaced = true;
                if (!QvWriteFileAtomic(native, text, 0600)) result = kFileWriteError;
            }
            if (!replaced) {
                if (mFile->Seek(0, seekFromStart) != 0) result = kFileSeekError;
                if (!result && mLength) result = mFile->Write(text.data(), static_cast<LONG>(mLength));
                // Cuts off what remains of the old content when the text has become shorter.
                if (!result) result = mFile->SetEOF(static_cast<LONG>(mLength));
            }
        }
        if (mFile->IsOpen()) mFile->Close(save);
        mFile->Dispose();
        TQDispose(&mText);
    }
    mText = 0;
    mLength = 0;
    mPos = 0;
    mFile = nullptr;
    return result;
}

// Returns 0 when found, 1 without the section, 2 without the keyword, or an error code. Without a
// section name only the entries before the first header are searched. On success the positions of
// keyword and value are left for an edit. Names are compared without regard to case.
int CIniFile::GetIniKWValue(const char* section, const char* keyword, char* value, int max) {
    if (value && max >= 0) value[0] = 0;
    if (!mText || !keyword) return kFileNotOpen;
    mPos = 0;
    char name[kMaxSection + 2];
    if (section && section[0]) {
        // The last section found is cached, so repeated lookups in it skip the scan from the
        // start.
        if (mSection[0] && strcasecmp(mSection, section) == 0) {
            mPos = mSectionPos;
        } else {
            for (;;) {
                if (!Section(name, kMaxSection)) return 1;
                if (strcasecmp(name, section) == 0) break;
            }
            std::snprintf(mSection, sizeof mSection, "%s", name);
            mSectionPos = mPos;
        }
    }
    mValueIsSection = false;
    bool found = false;
    uint32_t kwStart = 0, kwAfter = 0;
    char word[kMaxIdent + 2];
    while (Keyword(word, kMaxIdent)) {
        if (strcasecmp(word, keyword) == 0) {
            // The loop does not stop here, so of several equal keywords in a section the last one
            // counts.
            found = true;
            kwStart = mKeywordPos;
            kwAfter = mPos;
        }
        // The keyword's value, on its line or a continued one, is never a
        // keyword of its own: an edit of this keyword replaces it.
        if (!SkipValue()) break;
    }
    if (!found) return 2;
    // The scan has run on to the end of the section, so it returns to the chosen keyword to read
    // its value.
    mPos = kwAfter;
    mKeywordPos = kwStart;
    if (Value(value, max)) return 0;
    // No value: an empty quoted one is added after the keyword.
    static const char kEmpty[] = " = \"\"";
    int e = Replace(kwAfter, 0, kEmpty, sizeof kEmpty - 1);
    if (e) return e;
    mKeywordPos = kwStart;
    // The inserted text is 5 bytes long: 3 for the blanks and the equals sign, then the 2 quotes,
    // which become the value token.
    mTokenPos = kwAfter + 3;
    mTokenLen = 2;
    if (value && max >= 0) value[0] = 0;
    return 0;
}

int CIniFile::GetIniKWInt(const char* section, const char* keyword, int defaultValue) {
    char v[256];
    if (GetIniKWValue(section, keyword, v, 255) != 0) return defaultValue;
    // The default stands only for a failed lookup; a value that is not a number gives 0.
    return std::atoi(v);
}

long CIniFile::GetIniKWLong(const char* section, const char* keyword, long defaultValue) {
    char v[256];
    if (GetIniKWValue(section, keyword, v, 255) != 0) return defaultValue;
    return std::strtol(v, nullptr, 10);
}

int CIniFile::GetIniKWString(const char* section, const char* keyword, const char* defaultValue, char* out,
                             int max) {
    if (!out || max < 0) return 0;
    // The lookup clears its output first, so it gets a separate buffer; a defaultValue that points
    // into out is then still intact.
    std::vector<char> v(static_cast<size_t>(max) + 1);
    if (GetIniKWValue(section, keyword, v.data(), max) != 0)
        CopyOut(out, max, defaultValue ? defaultValue : "");
    else
        CopyOut(out, max, v.data());
    return static_cast<int>(std::strlen(out));
}

// Writes value as it stands, without quoting or escaping; SetIniKWStr does that for free text. The
// result of the lookup decides whether an entry is replaced, added to its section, or added with a
// new section.
int CIniFile::SetIniKWValue(const char* section, const char* keyword, const char* value) {
    if (!keyword) return kFileProgramError;
    if (!value) value = "";
    char current[256];
    int r = GetIniKWValue(section, keyword, current, 255);
    if (r != 0) current[0] = 0;
    if (!section || !section[0] || !mSection[0])
        mSection[0] = 0;
    else if (strncasecmp(section, mSection, std::strlen(mSection)) != 0)
        mSection[0] = 0;
    // An unchanged value causes no edit. A missing entry counts as empty here, so setting it to an
    // empty value adds nothing.
    if (std::strcmp(value, current) == 0) return 0;
    std::string text;
    switch (r) {
        case 0:
            // The value is a bracketed name, which is also the header of the next
            // section: replacing it would remove that header, so its keys would
            // fall into this section (where one of the same name would hide the
            // new value) and the section would be gone.
            if (mValueIsSection) return kFileBadData;
            return Replace(mTokenPos, mTokenLen, value, static_cast<uint32_t>(std::strlen(value)));
        // The lookup returns 1 only for a section name that is not empty, so section can be used
        // here as it is.
        case 1: {
            // Added after an open quote or comment, the section could never be read
            // back, and every later save would add it again.
            if (EndsInsideQuoteOrComment()) return kFileBadData;
            const uint8_t* p = Bytes();
            // The last byte decides how many line ends are needed to leave a blank line before the
            // new header.
            uint8_t last = (p && mLength) ? p[mLength - 1] : 0;
            // An empty text gets the header at its very start.
            const char* prefix = mLength == 0 ? "" : ((last == '\r' || last == '\n') ? "\r\n" : "\r\n\r\n");
            text = std::string(prefix) + cifSectionStartChar + section + cifSectionEndChar + "\r\n" + keyword + " = " +
                   value + "\r\n";
            return Replace(mLength, 0, text.data(), static_cast<uint32_t>(text.size()));
        }
        case 2:
            if (section && section[0]) {
                // Goes in directly behind the header, using the line end already there: "[S]"
                // followed by "A = 1" becomes "[S]", "B = 2", "A = 1" on three lines.
                text = std::string("\r\n") + keyword + " = " + value;
                return Replace(mSectionPos, 0, text.data(), static_cast<uint32_t>(text.size()));
            }
            text = std::string(keyword) + " = " + value + "\r\n";
            // An entry without a section must come before the first header, so it is put at the
            // very start.
            return Replace(0, 0, text.data(), static_cast<uint32_t>(text.size()));
        default: return r;
    }
}

int CIniFile::SetIniKWInt(const char* section, const char* keyword, int value) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    return SetIniKWValue(section, keyword, text);
}

int CIniFile::SetIniKWLong(const char* section, const char* keyword, long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld", value);
    return SetIniKWValue(section, keyword, text);
}

int CIniFile::SetIniKWStr(const char* section, const char* keyword, const char* text) {
    if (!text) text = "";
    // Cut to the 999 characters that yylex accepts in quoted text.
    size_t n = std::min<size_t>(std::strlen(text), kMaxQuoted);
    std::string quoted;
    // In the worst case each character takes two bytes, plus the quotes.
    quoted.reserve(2 * n + 3);
    quoted.push_back('"');
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        switch (c) {
            // These escapes are the ones backslash() turns back when the text is read.
            case '\\': quoted += "\\\\"; break;
            case '"': quoted += "\\\""; break;
            case '\r': quoted += "\\r"; break;
            case '\n': quoted += "\\n"; break;
            default: quoted.push_back(c);
        }
    }
    quoted.push_back('"');
    return SetIniKWValue(section, keyword, quoted.c_str());
}

int CIniFile::SetIniKWPStr(const char* section, const char* keyword, ConstStringPtr text) {
    // A null text is stored as an empty quoted value.
    char c[256] = "";
    if (text) PtoCstrncpy(c, text, 255);
    return SetIniKWStr(section, keyword, c);
}

// A missing entry counts as deleted. Otherwise the bytes from the keyword to the end of its value
// go, with the white space behind them: deleting A from "A = 1" and "B = 2" on two lines leaves "B
// = 2" at the start.
int CIniFile::DeleteIniKW(const char* section, const char* keyword) {
    char v[256];
    if (GetIniKWValue(section, keyword, v, 255) != 0) return 0;
    if (mValueIsSection) return kFileBadData;  // would remove the next section's header
    uint32_t start = mKeywordPos;
    uint32_t end = mTokenPos + mTokenLen;
    const uint8_t* p = Bytes();
    while (p && end < mLength && IsWhite(p[end])) ++end;
    if (end < start) return 0;
    return Replace(start, end - start, nullptr, 0);
}
