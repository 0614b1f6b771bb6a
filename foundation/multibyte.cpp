// The multibyte translator for the Japanese, Chinese and Korean forms.
#include "foundation/multibyte.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/charset_internal.h"

namespace {

constexpr uint8_t kESC = 0x1B;
constexpr uint8_t kCR = 0x0D;
constexpr uint8_t kLF = 0x0A;
constexpr uint8_t kSO = 0x0E;

// Destination room a step keeps free before handling the next character: enough
// for an escape sequence and a character (writers of the 7-bit form) or a
// character and a line end (readers of it).
constexpr uint32_t kRoomWriting7Bit = 11;
constexpr uint32_t kRoomReading7Bit = 6;

enum class Language { None, Japanese, Chinese, Korean };
enum class Mode { SingleByte, Katakana, TwoByte };

Language LanguageOf(uint16_t charset) {
    switch (charset) {
    case 932: case 10001: case 20001: case 20002: return Language::Japanese;
    case 936: case 10025: case 20004: return Language::Chinese;
    case 949: case 10003: case 20003: return Language::Korean;
    default: return Language::None;
    }
}

bool InRange(uint8_t c, uint8_t low, uint8_t high) { return c >= low && c <= high; }
bool IsLineEndByte(uint8_t c) { return c == kCR || c == kLF; }
bool IsSJISLead(uint8_t c) { return InRange(c, 0x81, 0x9F) || InRange(c, 0xE0, 0xEF); }
bool IsSJISTrail(uint8_t c) { return InRange(c, 0x40, 0x7E) || InRange(c, 0x80, 0xFC); }

// Output with a bound; every step checks its room before writing.
struct Out {
    uint8_t* dst;
    uint32_t room;
    uint32_t pos = 0;

    uint32_t Left() const { return room - pos; }
    void Put(uint8_t c) { dst[pos++] = c; }
    void Put(const char* bytes) {
        while (*bytes) Put(static_cast<uint8_t>(*bytes++));
    }
    // Writes a line end in a converting mode (2, 3, 4; anything else drops it).
    void LineEnd(tEOLType eol) {
        if (eol == kEOLCR) {
            Put(kCR);
        } else if (eol == kEOLLF) {
            Put(kLF);
        } else if (eol == kEOLCRLF) {
            Put(kCR);
            Put(kLF);
        }
    }
};

// The length of the line end at src[i] (CR LF, or a lone CR or LF).
uint32_t LineEndLength(const uint8_t* src, uint32_t i, uint32_t srcLen) {
    return (src[i] == kCR && i + 1 < srcLen && src[i + 1] == kLF) ? 2 : 1;
}

const char* TwoByteDesignation(Language language) {
    switch (language) {
    case Language::Chinese: return "\x1B$(A";
    case Language::Korean: return "\x1B$(C";
    default: return "\x1B$B";
    }
}

const char* SingleByteDesignation(Language language) {
    switch (language) {
    case Language::Chinese: return "\x1B(T";
    case Language::Korean: return "\x1B(B";
    default: return "\x1B(J";
    }
}

const char* const kKatakanaDesignation = "\x1B(I";

// Reads the escape sequence at src[0] (remaining bytes `n`), switching `mode`.
// Returns the bytes it takes, or 0 when the sequence runs past the end of the
// text (nothing is switched then); `twoByte` tells whether a two-byte set was
// designated.
uint32_t ReadEscape(const uint8_t* src, uint32_t n, Mode& mode, bool& twoByte) {
    twoByte = false;
    if (n < 2) return 0;
    const uint8_t b1 = src[1];
    if (b1 == '$') {
        if (n < 3) return 0;
        const uint8_t b2 = src[2];
        if (b2 == 'B' || b2 == '@' || b2 == 'A') {
            mode = Mode::TwoByte;
            twoByte = true;
            return 3;
        }
        if (b2 == '(') {
            if (n < 4) return 0;
            const uint8_t b3 = src[3];
            if (b3 == 'A' || b3 == 'B' || b3 == 'C') {
                mode = Mode::TwoByte;
                twoByte = true;
            }
            // Any other four-byte designation is skipped whole.
            return 4;
        }
        return 3;
    }
    if (b1 == '(') {
        if (n < 3) return 0;
        const uint8_t b2 = src[2];
        if (b2 == 'J' || b2 == 'T' || b2 == 'B' || b2 == 'H') mode = Mode::SingleByte;
        else if (b2 == 'I') mode = Mode::Katakana;
        return 3;
    }
    if (b1 == '&') return n < 3 ? 0 : 3;
    return 2;
}

// A text given in pieces may end inside a character or an escape sequence. Such
// a tail is left unconsumed, so that the caller's next piece starts with it; only
// a piece that holds nothing else takes it (and drops it), so that every call
// makes progress.
uint32_t ReadEscapeOrTail(const uint8_t* src, uint32_t i, uint32_t srcLen, Mode& mode, bool& twoByte) {
    uint32_t n = ReadEscape(src + i, srcLen - i, mode, twoByte);
    if (n != 0) return n;
    return i == 0 ? srcLen : 0;
}

}  // namespace

bool IsShiftJISForm(uint16_t charset) { return charset == 932 || charset == 10001; }

bool IsEUCForm(uint16_t charset) {
    return charset == 20001 || charset == 936 || charset == 10025 || charset == 949 || charset == 10003;
}

bool Is7BitForm(uint16_t charset) { return charset == 20002 || charset == 20003 || charset == 20004; }

int CMultiByteTranslator::IMultiByteTranslator(uint16_t source, uint16_t destination) {
    if (!IsMultiByte(source) || !IsMultiByte(destination)) return -1;
    mSrcCharset = source;
    mDestCharset = destination;
    return 0;
}

uint16_t CMultiByteTranslator::Translate(const void* source, uint16_t srcLen, void* destination, uint16_t* dstLen,
                                         tEOLType eol) {
    if (!source || !destination || !dstLen || srcLen == 0 || *dstLen == 0) {
        if (dstLen) *dstLen = 0;
        return 0;
    }
    const auto* src = static_cast<const uint8_t*>(source);
    auto* dst = static_cast<uint8_t*>(destination);
    const uint16_t from = mSrcCharset;
    const uint16_t to = mDestCharset;

    eol = CharsetResolveEOL(eol, from, to);
    if (eol == kEOLShiftJISCheck && !(IsShiftJISForm(from) && IsShiftJISForm(to))) eol = kEOLUntouched;

    if (from == to) {
        if (IsShiftJISForm(from)) return ValidateShiftJIS(src, srcLen, dst, dstLen, eol);
        return CCharsetTranslator::Translate(source, srcLen, destination, dstLen, eol);
    }
    if (IsEUCForm(from)) {
        if (Is7BitForm(to)) return TranslateEUCtoJIS(src, srcLen, dst, dstLen, eol);
        if (IsShiftJISForm(to)) {
            return TwoSteps(&CMultiByteTranslator::TranslateEUCtoJIS, &CMultiByteTranslator::TranslateJIStoShiftJIS,
                            src, srcLen, dst, dstLen, eol);
        }
        // Two EUC-form charsets of one language (936 and 10025, 949 and 10003)
        // hold the same bytes: only the line ends change.
        if (IsEUCForm(to) && LanguageOf(from) == LanguageOf(to))
            return CharsetCopyLines(src, srcLen, dst, dstLen, eol, nullptr);
    } else if (Is7BitForm(from)) {
        if (IsEUCForm(to)) return TranslateJIStoEUC(src, srcLen, dst, dstLen, eol);
        if (IsShiftJISForm(to)) return TranslateJIStoShiftJIS(src, srcLen, dst, dstLen, eol);
    } else if (IsShiftJISForm(from)) {
        if (IsShiftJISForm(to)) return ValidateShiftJIS(src, srcLen, dst, dstLen, eol);
        if (Is7BitForm(to)) return TranslateShiftJIStoJIS(src, srcLen, dst, dstLen, eol);
        if (IsEUCForm(to)) {
            return TwoSteps(&CMultiByteTranslator::TranslateShiftJIStoJIS, &CMultiByteTranslator::TranslateJIStoEUC,
                            src, srcLen, dst, dstLen, eol);
        }
    }
    *dstLen = 0;
    return 0;
}

uint16_t CMultiByteTranslator::TwoSteps(Step first, Step second, const uint8_t* src, uint16_t srcLen, uint8_t* dst,
                                        uint16_t* dstLen, tEOLType eol) {
    const uint16_t room = *dstLen;
    // Scratch space for the second step; left uninitialised, it is written before it is read.
    std::unique_ptr<uint8_t[]> temp(new uint8_t[room]);
    uint16_t budget = room;
    for (;;) {
        uint16_t written = budget;
        uint16_t consumed = (this->*first)(src, srcLen, dst, &written, eol);
        if (written == 0) {
            *dstLen = 0;
            return consumed;
        }
        uint16_t converted = room;
        uint16_t used = (this->*second)(dst, written, temp.get(), &converted, kEOLUntouched);
        if (used >= written) {
            std::memcpy(dst, temp.get(), converted);
            *dstLen = converted;
            return consumed;
        }
        // The second form is longer (half-width katakana take two EUC bytes for
        // one): take less source, so that every byte consumed is also written.
        budget = used;
    }
}

uint16_t CMultiByteTranslator::TranslateEUCtoJIS(const uint8_t* src, uint16_t srcLen, uint8_t* dst,
                                                 uint16_t* dstLen, tEOLType eol) {
    const Language language = LanguageOf(mSrcCharset);
    Out out{dst, *dstLen};
    Mode mode = Mode::SingleByte;
    auto toSingle = [&] {
        if (mode != Mode::SingleByte) {
            out.Put(SingleByteDesignation(language));
            mode = Mode::SingleByte;
        }
    };
    uint32_t i = 0;
    while (i < srcLen) {
        if (out.Left() < kRoomWriting7Bit) break;
        const uint8_t c = src[i];
        // A lead byte or single shift that ends the piece waits for the next one.
        if ((InRange(c, 0xA1, 0xFE) || c == 0x8E || c == kSO || c == 0x00) && i + 1 == srcLen && i > 0) break;
        if (c == kESC) {  // as for Shift-JIS: no raw ESC in the 7-bit form
            ++i;
            continue;
        }
        if (InRange(c, 0xA1, 0xFE)) {
            if (mode != Mode::TwoByte) {
                out.Put(TwoByteDesignation(language));
                mode = Mode::TwoByte;
            }
            out.Put(static_cast<uint8_t>(c - 0x80));
            ++i;
            // Both bytes of a pair go out together, so a stop never splits one.
            if (i < srcLen && InRange(src[i], 0xA1, 0xFE)) out.Put(static_cast<uint8_t>(src[i++] - 0x80));
        } else if (c == 0x8E || c == kSO || c == 0x00) {
            if (i + 1 >= srcLen) {
                ++i;
                continue;
            }
            const uint8_t next = src[i + 1];
            if (InRange(next, 0xA1, 0xFE)) {
                if (mode != Mode::Katakana) {
                    out.Put(kKatakanaDesignation);
                    mode = Mode::Katakana;
                }
                out.Put(static_cast<uint8_t>(next - 0x80));
                i += 2;
            } else if (InRange(next, 0x20, 0x7E)) {
                ++i;  // the shift alone is dropped; the character follows as usual
            } else {
                i += 2;
            }
        } else if (InRange(c, 0x20, 0x7E) || (IsLineEndByte(c) && eol == kEOLUntouched)) {
            toSingle();
            out.Put(c);
            ++i;
        } else if (IsLineEndByte(c)) {
            toSingle();
            out.LineEnd(eol);
            i += LineEndLength(src, i, srcLen);
        } else {
            ++i;
        }
    }
    // Every call ends in single-byte mode, as the Shift-JIS step does: the next
    // piece of a longer text starts in that mode, and its single bytes would
    // otherwise be read as halves of two-byte characters. (The room kept free
    // before each character leaves space for the sequence.)
    toSingle();
    *dstLen = static_cast<uint16_t>(out.pos);
    return static_cast<uint16_t>(i);
}

uint16_t CMultiByteTranslator::TranslateJIStoEUC(const uint8_t* src, uint16_t srcLen, uint8_t* dst,
                                                 uint16_t* dstLen, tEOLType eol) {
    Out out{dst, *dstLen};
    Mode mode = Mode::SingleByte;
    uint32_t i = 0;
    while (i < srcLen) {
        if (out.Left() < kRoomReading7Bit) break;
        const uint8_t c = src[i];
        if (c == kESC) {
            bool twoByte;
            uint32_t n = ReadEscapeOrTail(src, i, srcLen, mode, twoByte);
            if (n == 0) break;
            i += n;
            continue;
        }
        if (IsLineEndByte(c) && eol != kEOLUntouched) {
            out.LineEnd(eol);
            i += LineEndLength(src, i, srcLen);
            continue;
        }
        switch (mode) {
        case Mode::TwoByte:
            if (InRange(c, 0x21, 0x7E)) {
                out.Put(static_cast<uint8_t>(c + 0x80));
                ++i;
                if (i < srcLen && InRange(src[i], 0x21, 0x7E)) out.Put(static_cast<uint8_t>(src[i++] + 0x80));
            } else {
                ++i;
            }
            break;
        case Mode::Katakana:
            if (InRange(c, 0x21, 0x5F)) {
                out.Put(0x8E);
                out.Put(static_cast<uint8_t>(c + 0x80));
                ++i;
            } else if (c == kSO) {
                if (i + 1 < srcLen && InRange(src[i + 1], 0xA1, 0xDF)) {
                    out.Put(0x8E);
                    out.Put(src[i + 1]);
                }
                i = std::min<uint32_t>(i + 3, srcLen);  // shift-out, the byte, shift-in
            } else {
                ++i;
            }
            break;
        case Mode::SingleByte:
            if (InRange(c, 0x20, 0x7E) || IsLineEndByte(c)) out.Put(c);
            ++i;
            break;
        }
    }
    *dstLen = static_cast<uint16_t>(out.pos);
    return static_cast<uint16_t>(i);
}

uint16_t CMultiByteTranslator::TranslateShiftJIStoJIS(const uint8_t* src, uint16_t srcLen, uint8_t* dst,
                                                      uint16_t* dstLen, tEOLType eol) {
    Out out{dst, *dstLen};
    Mode mode = Mode::SingleByte;
    bool leadWaiting = false;
    uint8_t lead = 0;
    uint32_t leadAt = 0;
    uint32_t outBeforeLead = 0;
    Mode modeBeforeLead = mode;
    uint32_t i = 0;
    while (i < srcLen) {
        // A waiting lead and its trail are one character: the room was checked at the lead.
        if (!leadWaiting && out.Left() < kRoomWriting7Bit) break;
        const uint8_t c = src[i];
        if (leadWaiting) {
            leadWaiting = false;
            if (IsSJISTrail(c)) {
                const uint8_t row = static_cast<uint8_t>(2 * (lead - (lead >= 0xA0 ? 0xB0 : 0x70)) - (c < 0x9F ? 1 : 0));
                const uint8_t cell = static_cast<uint8_t>(c < 0x80 ? c - 0x1F : (c <= 0x9E ? c - 0x20 : c - 0x7E));
                out.Put(row);
                out.Put(cell);
                ++i;
                continue;
            }
            // The waiting lead is dropped; this byte is handled as usual.
        }
        if (c == kESC) {
            // A raw ESC cannot stand in the 7-bit form, where it starts a
            // designation and would swallow what follows: it is dropped.
            ++i;
            continue;
        }
        if (IsSJISLead(c)) {
            outBeforeLead = out.pos;
            modeBeforeLead = mode;
            if (mode != Mode::TwoByte) {
                out.Put("\x1B$B");
                mode = Mode::TwoByte;
            }
            lead = c;
            leadAt = i;
            leadWaiting = true;
            ++i;
        } else if (InRange(c, 0xA1, 0xDF)) {
            if (mode != Mode::Katakana) {
                out.Put(kKatakanaDesignation);
                mode = Mode::Katakana;
            }
            out.Put(static_cast<uint8_t>(c - 0x80));
            ++i;
        } else {
            if (mode != Mode::SingleByte) {
                out.Put("\x1B(J");
                mode = Mode::SingleByte;
            }
            if (IsLineEndByte(c) && eol != kEOLUntouched) {
                out.LineEnd(eol);
                i += LineEndLength(src, i, srcLen);
            } else {
                out.Put(c);
                ++i;
            }
        }
    }
    if (leadWaiting && leadAt > 0) {
        // The piece ends inside a character: leave its lead for the next piece.
        i = leadAt;
        out.pos = outBeforeLead;
        mode = modeBeforeLead;
    }
    if (mode != Mode::SingleByte) out.Put("\x1B(J");
    *dstLen = static_cast<uint16_t>(out.pos);
    return static_cast<uint16_t>(i);
}

uint16_t CMultiByteTranslator::TranslateJIStoShiftJIS(const uint8_t* src, uint16_t srcLen, uint8_t* dst,
                                                      uint16_t* dstLen, tEOLType eol) {
    Out out{dst, *dstLen};
    Mode mode = Mode::SingleByte;
    uint32_t runStart = 0;  // the last byte of the two-byte designation
    uint8_t first = 0;
    uint32_t i = 0;
    while (i < srcLen) {
        if (out.Left() < kRoomReading7Bit) break;
        const uint8_t c = src[i];
        if (c == kESC) {
            bool twoByte;
            uint32_t n = ReadEscapeOrTail(src, i, srcLen, mode, twoByte);
            if (n == 0) break;
            if (twoByte) runStart = i + n - 1;
            i += n;
            continue;
        }
        if (IsLineEndByte(c) && eol != kEOLUntouched) {
            out.LineEnd(eol);
            i += LineEndLength(src, i, srcLen);
            continue;
        }
        switch (mode) {
        case Mode::TwoByte:
            // Bytes pair up by their distance from the designation; a dropped byte
            // still counts.
            if (InRange(c, 0x21, 0x7E)) {
                if ((i - runStart) % 2 == 1) {
                    first = c;
                } else {
                    const uint8_t lead = static_cast<uint8_t>(((first + 1) >> 1) + (first >= 0x5F ? 0xB0 : 0x70));
                    uint8_t trail;
                    if (first % 2 == 0)
                        trail = static_cast<uint8_t>(c + 0x7E);
                    else
                        trail = static_cast<uint8_t>(c <= 0x5F ? c + 0x1F : c + 0x20);
                    out.Put(lead);
                    out.Put(trail);
                }
            }
            ++i;
            break;
        case Mode::Katakana:
            if (InRange(c, 0x21, 0x5F)) {
                out.Put(static_cast<uint8_t>(c + 0x80));
                ++i;
            } else if (c == kSO) {
                if (i + 1 < srcLen && InRange(src[i + 1], 0xA1, 0xDF)) out.Put(src[i + 1]);
                i = std::min<uint32_t>(i + 3, srcLen);  // shift-out, the byte, shift-in
            } else {
                ++i;
            }
            break;
        case Mode::SingleByte:
            if (InRange(c, 0x20, 0x7E) || IsLineEndByte(c)) out.Put(c);
            ++i;
            break;
        }
    }
    *dstLen = static_cast<uint16_t>(out.pos);
    return static_cast<uint16_t>(i);
}

uint16_t CMultiByteTranslator::ValidateShiftJIS(const uint8_t* src, uint16_t srcLen, uint8_t* dst,
                                                uint16_t* dstLen, tEOLType eol) {
    if (eol == kEOLUntouched) return CharsetCopyLines(src, srcLen, dst, dstLen, eol, nullptr);
    const uint32_t room = *dstLen;
    uint32_t o = 0;
    uint32_t i = 0;
    bool leadWaiting = false;
    uint32_t leadAt = 0;
    while (i < srcLen) {
        const uint8_t c = src[i];
        if (leadWaiting) {
            leadWaiting = false;
            if (IsSJISTrail(c)) {
                if (room - o < 2) {
                    i = leadAt;  // a pair that does not fit is left for the next call
                    break;
                }
                dst[o++] = src[leadAt];
                dst[o++] = c;
                ++i;
                continue;
            }
            // The waiting lead is dropped; this byte is handled as usual.
        }
        if (InRange(c, 0x81, 0x9F) || InRange(c, 0xE0, 0xFC)) {
            leadWaiting = true;
            leadAt = i++;
            continue;
        }
        if (o >= room) break;
        if (IsLineEndByte(c) && eol != kEOLShiftJISCheck) {
            if (eol == kEOLCRLF && room - o < 2) break;
            Out out{dst, room, o};
            out.LineEnd(eol);
            o = out.pos;
            i += LineEndLength(src, i, srcLen);
            continue;
        }
        dst[o++] = c;
        ++i;
    }
    // The piece ends inside a character: leave its lead for the next piece.
    if (leadWaiting && leadAt > 0) i = leadAt;
    *dstLen = static_cast<uint16_t>(o);
    return static_cast<uint16_t>(i);
}
