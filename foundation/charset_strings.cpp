// Multibyte-aware string routines and the CJK line-breaking lists.
#include <algorithm>
#include <cstring>

#include "foundation/byteorder.h"
#include "foundation/charsets.h"
#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "platform/textconv.h"

namespace {

// Walks strings whose characters take one or two bytes, so that copying, cutting, joining and
// searching do not split a pair. The MB routines judge lead bytes by a charset argument, while the
// TQ ones follow the platform's ANSI code page through CharNext. A trail byte can have the value
// of a lead byte, so positions are found by stepping from the start of the text. The line-break
// tests turn one character into a 16-bit code and look it up in a sorted list held by a resource.
bool InRange(uint8_t c, uint8_t low, uint8_t high) { return c >= low && c <= high; }

// Lead bytes of a two-byte character as the charset's EUC or Shift-JIS form has them.
bool IsLeadByte(uint8_t c, uint16_t charset) {
    switch (charset) {
    case 932:
    case 10001:
        // The values from 0xA0 to 0xDF stay out because Shift-JIS keeps its one-byte katakana
        // there.
        return InRange(c, 0x81, 0x9F) || InRange(c, 0xE0, 0xEF);
    case 936:
    case 949:
    case 10003:
    case 10025:
    case 20001:
        return c == 0x8E || InRange(c, 0xA1, 0xFE);
    case 950:
    case 10002:
        return InRange(c, 0xA1, 0xFE);
    default:
        return false;
    }
}

// The bytes of the character at p, never reaching `end`.
int CharLength(const uint8_t* p, const uint8_t* end, uint16_t charset) {
    // A lead byte counts for two only if a trail byte of at least 0x20 lies before end; in the
    // last position, or followed by a control byte, it is a character of its own.
    if (p + 1 < end && IsLeadByte(p[0], charset) && p[1] >= 0x20) return 2;
    return 1;
}

// The number of leading bytes of [p, p + length) that hold whole characters and
// stay within max.
int WholeCharacters(const uint8_t* p, int length, int max, uint16_t charset) {
    const uint8_t* end = p + length;
    int taken = 0;
    while (taken < length) {
        int n = CharLength(p + taken, end, charset);
        // With two pairs in 4 bytes and max 3, the first pass takes 2, the second would reach 4,
        // and the result is 2.
        if (taken + n > max) break;
        taken += n;
    }
    return taken;
}

int ClampMax(int max) { return std::clamp(max, 0, 255); }

// Lead bytes of the platform's ANSI code page, as its CharNextA knows them.
bool IsSystemLeadByte(uint8_t c) {
    switch (GetACP()) {
    case 932:
        return InRange(c, 0x81, 0x9F) || InRange(c, 0xE0, 0xFC);
    case 936:
    case 949:
    case 950:
        return InRange(c, 0x81, 0xFE);
    case 1361:
        return InRange(c, 0x84, 0xD3) || InRange(c, 0xD8, 0xDE) || InRange(c, 0xE0, 0xF9);
    default:
        return false;
    }
}

// Whether the platform's ANSI code page has lead bytes at all.
bool SystemHasLeadBytes() {
    switch (GetACP()) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 1361:
        return true;
    default:
        return false;
    }
}

// Returns p itself at the terminator, so callers must force a step to get past it. Any nonzero
// byte completes a pair here; that check keeps a lead byte just before the terminator from jumping
// over it.
const char* CharNext(const char* p) {
    auto c = static_cast<uint8_t>(p[0]);
    if (c == 0) return p;
    if (IsSystemLeadByte(c) && p[1] != 0) return p + 2;
    return p + 1;
}


}  // namespace

int IsDoubleByteChar(const void* text, uint16_t charset) {
    if (!text) return 0;
    const auto* p = static_cast<const uint8_t*>(text);
    // p[1] is read only after a lead byte, so the last character of a terminated string can be
    // tested: the terminator is below 0x20 and gives 0.
    return (IsLeadByte(p[0], charset) && p[1] >= 0x20) ? 1 : 0;
}

// Steps from text until it is past position, since position alone does not tell a lead byte from a
// trail byte. In charset 932, with bytes 82 A0 41 and position on A0, the step from 82 lands on
// 41, which is returned. The walk does not stop at a terminator, so position must lie within the
// text.
const char* MBNextChar(const char* text, const char* position, uint16_t charset) {
    if (!text || !position) return position;
    if (!IsMultiByte(charset)) return position + 1;
    const char* p = text;
    while (p <= position) p += IsDoubleByteChar(p, charset) ? 2 : 1;
    return p;
}

const char* TQNextChar(const char* start, const char* position) {
    (void)start;
    if (!position) return position;
    const char* next = CharNext(position);
    return next > position ? next : position + 1;
}

// Walks forward from start to the character whose end reaches position. With ANSI code page 932
// and bytes 82 A0 41, a position on 41 gives the 82, not the A0. A position at or before start
// yields start.
const char* TQPrevChar(const char* start, const char* position) {
    if (!start || !position || position <= start) return start;
    // Without lead bytes every character is one byte: no walk from the start.
    if (!SystemHasLeadBytes()) return position - 1;
    const char* p = start;
    for (;;) {
        const char* next = CharNext(p);
        if (next == p) next = p + 1;  // an embedded terminator: step over it
        if (next >= position) return p;
        p = next;
    }
}

int MBInPStr(ConstStringPtr text, int max, uint16_t charset) {
    if (!text || !IsMultiByte(charset)) return 0;
    const int length = text[0];
    const int limit = (max <= 0 || max > length) ? length : max;
    const uint8_t* p = text + 1;
    for (int i = 0; i < limit; ++i) {
        if (CharLength(p + i, p + length, charset) == 2) return 1;
    }
    return 0;
}

int MBInCStr(const char* text, int max, uint16_t charset) {
    if (!text || !IsMultiByte(charset)) return 0;
    const int length = static_cast<int>(max > 0 ? strnlen(text, static_cast<size_t>(max) + 1) : std::strlen(text));
    const int limit = (max <= 0 || max > length) ? length : max;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    for (int i = 0; i < limit; ++i) {
        if (IsDoubleByteChar(p + i, charset)) return 1;
    }
    return 0;
}

void MBpstrncpy(StringPtr dst, ConstStringPtr src, int max, uint16_t charset) {
    if (!dst || !src) return;
    if (!IsMultiByte(charset)) {
        pstrncpy(dst, src, ClampMax(max));
        return;
    }
    int n = WholeCharacters(src + 1, src[0], ClampMax(max), charset);
    std::memmove(dst + 1, src + 1, static_cast<size_t>(n));
    dst[0] = static_cast<unsigned char>(n);
}

void MBpstrtrunc(StringPtr text, int max, uint16_t charset) {
    if (!text) return;
    max = ClampMax(max);
    if (text[0] <= max) return;
    text[0] = static_cast<unsigned char>(IsMultiByte(charset) ? WholeCharacters(text + 1, text[0], max, charset)
                                                              : max);
}

void MBcstrtrunc(char* text, int max, uint16_t charset) {
    if (!text || max < 0) return;
    const size_t length = strnlen(text, static_cast<size_t>(max) + 1);
    if (length <= static_cast<size_t>(max)) return;
    if (!IsMultiByte(charset)) {
        text[max] = '\0';
        return;
    }
    // The whole string bounds the character walk, so a lead byte at max - 1 sees
    // its trail byte.
    const size_t full = std::strlen(text);
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    size_t taken = 0;
    while (taken < full) {
        size_t n = static_cast<size_t>(CharLength(p + taken, p + full, charset));
        // The text is known to be longer than max, so this break is what ends the walk; the cut
        // falls at max or one byte below it.
        if (taken + n > static_cast<size_t>(max)) break;
        taken += n;
    }
    text[taken] = '\0';
}

void MBpstrcatn(StringPtr dst, ConstStringPtr src, int max, uint16_t charset) {
    if (!dst || !src) return;
    if (!IsMultiByte(charset)) {
        pstrcatn(dst, src, ClampMax(max));
        return;
    }
    max = ClampMax(max);
    // Cutting dst first keeps max - length at zero or more, so the room passed below is not
    // negative and the sum fits the length byte.
    MBpstrtrunc(dst, max, charset);
    const int length = dst[0];
    const int n = WholeCharacters(src + 1, src[0], max - length, charset);
    std::memmove(dst + 1 + length, src + 1, static_cast<size_t>(n));
    dst[0] = static_cast<unsigned char>(length + n);
}

const char* MBstrstr(const char* text, const char* pattern, uint16_t charset) {
    if (!text || !pattern) return nullptr;
    if (!IsMultiByte(charset)) return std::strstr(text, pattern);
    const size_t patternLength = std::strlen(pattern);
    // Moving by whole characters keeps a trail byte from starting a match: in charset 932 the pair
    // 83 5C is not found by a search for the backslash, 5C. Comparing before the terminator test
    // lets an empty pattern match at the start.
    for (const char* p = text;; p += IsDoubleByteChar(p, charset) ? 2 : 1) {
        if (std::strncmp(p, pattern, patternLength) == 0) return p;
        if (*p == '\0') return nullptr;
    }
}

// ---- Line breaking ----

int MBBinSearch(const uint8_t* words, int count, uint16_t code) {
    if (!words) return 0;
    int low = 0;
    int high = count - 1;
    while (low <= high) {
        int mid = low + (high - low) / 2;
        uint16_t value = GetBE16(words + 2 * mid);
        if (value == code) return 1;
        if (value < code)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return 0;
}

int MBFindInBreakLists(const uint8_t* data, uint32_t size, uint16_t code, int whichList) {
    if (!data || size < 2) return 0;
    uint32_t offset = 0;
    uint32_t count = GetBE16(data);
    if (whichList == kBreakListNotAtStart) {
        // Each list is a 16-bit count followed by that many 16-bit codes. A first count of 3 puts
        // the second count at byte 2 + 6 = 8 and its codes at byte 10.
        offset = 2 + 2 * count;
        if (offset + 2 > size) return 0;
        count = GetBE16(data + offset);
    }
    if (offset + 2 + 2 * count > size) return 0;  // a list longer than the resource
    return MBBinSearch(data + offset + 2, static_cast<int>(count), code);
}

int MBIsBreakChar(const char* text, uint16_t charset, int whichList) {
    if (!text) return 0;
    int16_t listId;
    switch (charset) {
    case 932: case 10001: listId = 932; break;
    case 936: case 10025: listId = 936; break;
    case 949: case 10003: listId = 949; break;
    case 950: case 10002: listId = 950; break;
    default: return 0;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    // A pair is looked up as its two bytes in order, 81 41 as 0x8141, and a single byte as its own
    // value.
    const uint16_t code = IsDoubleByteChar(p, charset) ? GetBE16(p) : p[0];
    TQHandle h = TQGetResource(kLineBreakListType, listId);
    if (!h) return 0;
    int found = 0;
    uint8_t state = 0;
    const auto* data = static_cast<const uint8_t*>(TQLock(h, &state));
    if (data) {
        found = MBFindInBreakLists(data, TQGetHandleSize(h), code, whichList);
        if (!(state & kTQTagLocked)) TQUnLock(h, state);
    }
    TQReleaseResource(&h);
    return found;
}

int MBIsPrefixChar(const char* text, uint16_t charset) { return MBIsBreakChar(text, charset, kBreakListNotAtEnd); }

int MBIsSuffixChar(const char* text, uint16_t charset) {
    return MBIsBreakChar(text, charset, kBreakListNotAtStart);
}
