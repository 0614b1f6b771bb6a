/*
 * Copies, joins, edits and converts strings that carry their length in byte 0, offers bounded
 * helpers for C strings, and shortens names to DOS 8.3 form. Edits happen in the caller's buffer:
 * the text is moved first and a changed length byte is stored last. Routines that append or insert
 * a whole string work from a 256-byte copy of it, so source and destination may be the same.
 * In-place conversions shift the text by one byte. Name shortening builds its result separately
 * and then writes it over the input.
 */
#include "foundation/tqstrings.h"

#include <cstring>
#include <string>

#include "foundation/handles.h"

namespace {

constexpr int kMaxPLen = 255;

int ClampMax(int max) {
    if (max < 0) return 0;
    return max > kMaxPLen ? kMaxPLen : max;
}

unsigned char ToUpperAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

}  // namespace

// ---- Length-prefixed strings ----

void pstrcpy(StringPtr dst, ConstStringPtr src) { std::memmove(dst, src, static_cast<size_t>(src[0]) + 1); }

void pstrncpy(StringPtr dst, ConstStringPtr src, int max) {
    // The length byte already limits n to 255, so max needs only its lower limit here.
    int n = src[0];
    if (max < 0) max = 0;
    if (n > max) n = max;
    std::memmove(dst + 1, src + 1, static_cast<size_t>(n));
    dst[0] = static_cast<unsigned char>(n);
}

void pstrcat(StringPtr dst, ConstStringPtr src) {
    unsigned char copy[256];
    pstrcpy(copy, src);  // src may be dst itself
    int dl = dst[0];
    int sl = copy[0];
    // Cuts the old text rather than src: with 200 characters in dst and 100 in src, dl becomes 255
    // - 100 = 155 and the result is 255 long.
    if (dl + sl > kMaxPLen) dl = kMaxPLen - sl;
    std::memcpy(dst + 1 + dl, copy + 1, static_cast<size_t>(sl));
    dst[0] = static_cast<unsigned char>(dl + sl);
}

void pstrcatn(StringPtr dst, ConstStringPtr src, int max) {
    max = ClampMax(max);
    unsigned char copy[256];
    pstrcpy(copy, src);
    int dl = dst[0];
    // Also keeps max - dl below from becoming negative.
    if (dl >= max) {
        dst[0] = static_cast<unsigned char>(max);
        return;
    }
    int n = copy[0];
    if (n > max - dl) n = max - dl;
    std::memcpy(dst + 1 + dl, copy + 1, static_cast<size_t>(n));
    dst[0] = static_cast<unsigned char>(dl + n);
}

bool pstreq(ConstStringPtr a, ConstStringPtr b) { return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0; }

void pUppercase(StringPtr s) {
    for (int i = 1; i <= s[0]; ++i) s[i] = ToUpperAscii(s[i]);
}

void pStripSpace(StringPtr s) {
    int w = 1;
    // w never runs ahead of r, so each character is read before its place is overwritten.
    for (int r = 1; r <= s[0]; ++r)
        if (s[r] != ' ') s[w++] = s[r];
    s[0] = static_cast<unsigned char>(w - 1);
}

void pDelete(StringPtr s, int pos, int count) {
    int len = s[0];
    if (pos < 1) pos = 1;
    if (count <= 0 || pos > len) return;
    if (count > len - pos + 1) count = len - pos + 1;
    // Closes the gap from the right: for "ABCDE" with pos 2 and count 2, the 5 - 2 - 2 + 1 = 2
    // bytes "DE" move to index 2, which gives "ADE".
    std::memmove(s + pos, s + pos + count, static_cast<size_t>(len - pos - count + 1));
    s[0] = static_cast<unsigned char>(len - count);
}

void pInsertChar(StringPtr s, int pos, unsigned char ch) {
    int len = s[0];
    if (pos < 0) pos = 0;
    if (pos > len || len >= kMaxPLen) return;
    // Index 0 holds the length, so the first character after the insertion point is at pos + 1;
    // the tail moves up by one before ch takes that place.
    std::memmove(s + pos + 2, s + pos + 1, static_cast<size_t>(len - pos));
    s[pos + 1] = ch;
    s[0] = static_cast<unsigned char>(len + 1);
}

void pInsertStr(StringPtr s, int pos, ConstStringPtr src, int max) {
    max = ClampMax(max);
    unsigned char copy[256];
    pstrcpy(copy, src);
    int len = s[0];
    if (pos < 0) pos = 0;
    if (pos > len || len >= max) return;
    int n = copy[0];
    // Only src is shortened to fit, the tail of s stays whole: with len 8, max 10 and 5 characters
    // in src, n becomes 2.
    if (n > max - len) n = max - len;
    std::memmove(s + 1 + pos + n, s + 1 + pos, static_cast<size_t>(len - pos));
    std::memcpy(s + 1 + pos, copy + 1, static_cast<size_t>(n));
    s[0] = static_cast<unsigned char>(len + n);
}

void PadWithZeroes(StringPtr s, int size) {
    for (int i = s[0] + 1; i < size; ++i) s[i] = 0;
}

void FunnyFilter(StringPtr s, ConstStringPtr from, ConstStringPtr to) {
    for (int i = 1; i <= s[0]; ++i) {
        for (int k = 1; k <= from[0]; ++k) {
            if (from[k] == s[i]) {
                if (k <= to[0]) s[i] = to[k];
                // Stops at the first match so that a replacement is not replaced again: with from
                // "ab" and to "bc", an "a" becomes "b", not "c".
                break;
            }
        }
    }
}

void DatatoPstrncpy(StringPtr dst, const void* bytes, long count, int max) {
    long n = count < 0 ? 0 : count;
    max = ClampMax(max);
    if (n > max) n = max;
    std::memmove(dst + 1, bytes, static_cast<size_t>(n));
    dst[0] = static_cast<unsigned char>(n);
}

// ---- Conversions ----

StringPtr CtoPstr(unsigned char* s) {
    size_t n = strnlen(reinterpret_cast<const char*>(s), kMaxPLen);
    // The regions overlap, hence memmove. For shorter texts the last character lands on the old
    // terminator, so the buffer needs no extra byte.
    std::memmove(s + 1, s, n);
    s[0] = static_cast<unsigned char>(n);
    return s;
}

StringPtr CtoPstr(char* s) { return CtoPstr(reinterpret_cast<unsigned char*>(s)); }

char* PtoCstr(unsigned char* s) {
    // The length has to be read first, because the move overwrites byte 0.
    int n = s[0];
    std::memmove(s, s + 1, static_cast<size_t>(n));
    s[n] = 0;
    return reinterpret_cast<char*>(s);
}

char* PtoCstr(char* s) { return PtoCstr(reinterpret_cast<unsigned char*>(s)); }

void CtoPstrcpy(StringPtr dst, const char* src) { CtoPstrncpy(dst, src, kMaxPLen); }

void CtoPstrncpy(StringPtr dst, const char* src, int max) {
    size_t n = strnlen(src, static_cast<size_t>(ClampMax(max)));
    std::memmove(dst + 1, src, n);
    dst[0] = static_cast<unsigned char>(n);
}

void PtoCstrcpy(char* dst, ConstStringPtr src) {
    int n = src[0];
    std::memmove(dst, src + 1, static_cast<size_t>(n));
    dst[n] = 0;
}

std::string PtoCString(ConstStringPtr src) {
    if (!src) return {};
    return std::string(reinterpret_cast<const char*>(src + 1), src[0]);
}

void PtoCstrncpy(char* dst, ConstStringPtr src, int max) {
    int n = src[0];
    if (max < 0) max = 0;
    if (n > max) n = max;
    std::memmove(dst, src + 1, static_cast<size_t>(n));
    dst[n] = 0;
}

// ---- C strings and memory ----

char* cstrncpy(char* dst, const char* src, long n) {
    size_t len = n > 0 ? strnlen(src, static_cast<size_t>(n)) : 0;
    std::memmove(dst, src, len);
    dst[len] = 0;
    return dst;
}

char* cstrncat(char* dst, const char* src, long n) {
    size_t have = std::strlen(dst);
    // n limits the whole string, not the added part: "abc" with n 5 takes two more characters. A
    // dst that is already as long is returned uncut, unlike in pstrcatn.
    if (n <= 0 || have >= static_cast<size_t>(n)) return dst;
    size_t add = strnlen(src, static_cast<size_t>(n) - have);
    std::memmove(dst + have, src, add);
    dst[have + add] = 0;
    return dst;
}

char* stristr(const char* text, const char* pattern) {
    if (!*pattern) return const_cast<char*>(text);
    for (const char* t = text; *t; ++t) {
        const unsigned char* a = reinterpret_cast<const unsigned char*>(t);
        const unsigned char* b = reinterpret_cast<const unsigned char*>(pattern);
        while (*a && *b && ToUpperAscii(*a) == ToUpperAscii(*b)) {
            ++a;
            ++b;
        }
        if (!*b) return const_cast<char*>(t);
        if (!*a) break;  // the rest of the text is shorter than the pattern
    }
    return nullptr;
}

bool TQCopyCStr(char** variable, const char* src) {
    if (*variable) {
        TQDisposPtr(*variable);
        *variable = nullptr;
    }
    if (!src) return true;
    // The old block is already freed here, so src must not point into it.
    size_t size = std::strlen(src) + 1;
    char* copy = static_cast<char*>(TQNewPtr(size));
    if (!copy) return false;
    std::memcpy(copy, src, size);
    *variable = copy;
    return true;
}

const char* enums(int n, const char* text) {
    // Shared by all calls: the next call overwrites the word returned by the last one.
    static char word[52];
    word[0] = 0;
    if (n < 0) return word;
    int index = 0;
    const char* p = text;
    // Each space starts a new word, so two spaces in a row enclose an empty one. For n = 1 in "red
    // green blue", p stops at the "g".
    while (*p && index < n) {
        if (*p == ' ') ++index;
        ++p;
    }
    if (index < n) return word;
    size_t len = 0;
    while (p[len] && p[len] != ' ') ++len;
    if (len > sizeof word - 1) len = sizeof word - 1;
    std::memcpy(word, p, len);
    word[len] = 0;
    return word;
}

void FillChar(void* block, long count, unsigned char byte) {
    if (count > 0) std::memset(block, byte, static_cast<size_t>(count));
}

void ClearMem(void* block, long count) { FillChar(block, count, 0); }

// ---- DOS 8.3 names ----

namespace {

bool ValidChar(unsigned char c) {
    if (c & 0x80) return true;
    static const char kValid[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_^$~!#%&-{}()@`";
    // strchr also finds the terminator of kValid, so zero has to be excluded first.
    return c != 0 && std::strchr(kValid, c) != nullptr;
}

bool IsSeparator(char c) { return c == ':' || c == '/' || c == '\\'; }

// Appends the conformed form of one name (no separators inside) to out.
void ConformFile(const char* name, size_t length, std::string& out) {
    // Only the last dot separates the extension; earlier dots are dropped as invalid characters.
    // "my.long.name.text" becomes "mylongna.tex".
    const char* lastDot = nullptr;
    for (size_t i = 0; i < length; ++i)
        if (name[i] == '.') lastDot = name + i;
    const char* end = lastDot ? lastDot : name + length;
    int kept = 0;
    for (const char* p = name; p < end && kept < 8; ++p)
        if (ValidChar(static_cast<unsigned char>(*p))) {
            out += *p;
            ++kept;
        }
    if (!lastDot) return;
    out += '.';
    kept = 0;
    for (const char* p = lastDot + 1; p < name + length && kept < 3; ++p)
        if (ValidChar(static_cast<unsigned char>(*p))) {
            out += *p;
            ++kept;
        }
}

}  // namespace

void TQConformDos(char* name, bool isPath) {
    std::string out;
    size_t length = std::strlen(name);
    if (!isPath) {
        ConformFile(name, length, out);
    } else {
        size_t start = 0;
        for (size_t i = 0; i <= length; ++i) {
            // The extra round at i == length conforms the last component, which has no separator
            // after it. "Program Files\x.html" becomes "ProgramF\x.htm".
            if (i == length || IsSeparator(name[i])) {
                ConformFile(name + start, i - start, out);
                if (i < length) out += name[i];
                start = i + 1;
            }
        }
    }
    // Fits in place because each character in out stems from a different character of name.
    std::memcpy(name, out.c_str(), out.size() + 1);
}
