/*
 * Converts text between the current system code page, UTF-8 and other iconv charsets, and compares
 * text without regard to case. Each code page is probed once into a CodePage, cached in gTables
 * and selected through gCurrent; the system-text functions start from Current(), which settles on
 * 1252 if nothing was chosen. Single-byte pages then convert by table lookup, while multi-byte
 * pages open an iconv descriptor for the call. Text already converted is not touched when the page
 * changes, so the page should be set before system text is produced.
 */
#include "platform/textconv.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

// Lies outside Unicode, so it can't be mistaken for a decoded character.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// One code page: for single-byte code pages a byte table both ways, built once with
// iconv; multi-byte code pages go through iconv for every conversion.
struct CodePage {
    // The number QvSystemCodePage and GetACP report; charset is the name iconv knows the same page
    // by.
    int number = 0;
    std::string charset;
    // Cleared when iconv reports any byte, given alone, as the start of a longer sequence. The
    // tables below drive conversion only while this is true.
    bool singleByte = true;
    std::array<uint32_t, 256> codePoint{};  // kNone when the byte is undefined
    // The reverse of codePoint. If two bytes decode to the same character, the lower byte wins,
    // because emplace keeps the first entry.
    std::unordered_map<uint32_t, uint8_t> byteOf;
    // Each byte's UTF-8 form (U+FFFD for an undefined byte) and its length.
    std::array<std::array<char, 4>, 256> utf8{};
    // How many of the four chars in utf8 are text; the rest are zero padding.
    std::array<uint8_t, 256> utf8Length{};
};

std::mutex gTablesMutex;
// Guarded by gTablesMutex. Entries are never erased or changed once added, so a CodePage pointer
// stays valid without the lock.
std::map<int, std::unique_ptr<CodePage>> gTables;
// Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
// finished tables behind it.
std::atomic<const CodePage*> gCurrent{nullptr};

// Decodes one UTF-8 sequence at s[i]; advances i. kNone for an invalid sequence
// (i then moves past one byte).
uint32_t DecodeUtf8(std::string_view s, size_t& i) {
    // The caller must make sure that i is below s.size().
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len = 0;
    uint32_t cp = 0;
    // C0 and C1 could only start overlong forms of ASCII, so two-byte leads begin at C2. That is
    // why the check after the loop needs no two-byte case.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        ++i;
        return kNone;
    }
    // A sequence cut short gives up one byte at a time: E2 82 at the end of the text yields kNone
    // twice.
    if (i + len > s.size()) {
        ++i;
        return kNone;
    }
    for (int k = 1; k < len; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) {
            ++i;
            return kNone;
        }
        // Each trail byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (d & 0x3F);
    }
    // Rejects overlong forms (E0 80 AF would be 0x2F), surrogates, and values above U+10FFFF.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kNone;
    }
    i += len;
    return cp;
}

// Does no checking, so cp must be a valid code point: U+FFFD comes out as EF BF BD.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Upper-case folding of the letters the Windows code pages hold: Latin-1, Latin
// Extended-A, Greek and Cyrillic. Everything else folds to itself.
uint32_t Fold(uint32_t cp) {
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 0x20 : cp;
    // F7 is the division sign, which has no capital. FF is left to the next line because its
    // capital lies outside Latin-1.
    if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 0x20;
    if (cp == 0xFF) return 0x178;
    if (cp >= 0x100 && cp <= 0x17F) {
        if (cp == 0x130 || cp == 0x131) return 'I';
        // These two have no single-character capital and would break the even/odd pairing below.
        if (cp == 0x138 || cp == 0x149) return cp;
        // In these two runs the capital is the odd code of each pair (0x13A folds to 0x139); in
        // the rest of the block it is the even one (0x101 folds to 0x100).
        if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) return (cp & 1) ? cp : cp - 1;
        if (cp == 0x17F) return 'S';
        if (cp == 0x178) return cp;
        return (cp & 1) ? cp - 1 : cp;
    }
    if (cp == 0x192) return 0x191;
    // Final sigma is kept out because 0x3C2 - 0x20 is an unassigned code; the next line folds it
    // to the ordinary capital sigma.
    if (cp >= 0x3B1 && cp <= 0x3C9 && cp != 0x3C2) return cp - 0x20;
    if (cp == 0x3C2) return 0x3A3;
    if (cp == 0x3AC) return 0x386;
    // The accented Greek vowels sit at irregular distances from their capitals: 0x3AD - 0x25 =
    // 0x388 here, and 0x3CD - 0x3F = 0x38E below.
    if (cp >= 0x3AD && cp <= 0x3AF) return cp - 0x25;
    if (cp == 0x3CC) return 0x38C;
    if (cp == 0x3CD || cp == 0x3CE) return cp - 0x3F;
    if (cp >= 0x430 && cp <= 0x44F) return cp - 0x20;
    if (cp >= 0x450 && cp <= 0x45F) return cp - 0x50;
    if (cp == 0x491) return 0x490;
    return cp;
}

// Converts all of the input with an open descriptor. On false, out holds what was converted before
// the failure, and the descriptor may be left in mid-sequence, so the caller must reset or close
// it.
bool RawIconv(iconv_t cd, std::string_view in, std::string& out) {
    out.clear();
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char buf[1024];
    for (;;) {
        char* outPtr = buf;
        size_t outLeft = sizeof buf;
        // For empty input the null pointers make this a plain reset of the descriptor instead of a
        // conversion.
        size_t r = iconv(cd, inLeft ? &inPtr : nullptr, inLeft ? &inLeft : nullptr, &outPtr, &outLeft);
        out.append(buf, static_cast<size_t>(outPtr - buf));
        if (r == static_cast<size_t>(-1)) {
            // E2BIG only means buf is full. Its contents are already appended, and inPtr and
            // inLeft point at what remains. Any other error is input that is invalid, incomplete
            // or not representable.
            if (errno == E2BIG) continue;
            return false;
        }
        if (inLeft == 0) {
            // Flush any shift state.
            outPtr = buf;
            outLeft = sizeof buf;
            if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
            out.append(buf, static_cast<size_t>(outPtr - buf));
            return true;
        }
    }
}

// Learns a code page by giving iconv each of the 256 bytes alone. Returns null if iconv doesn't
// know the charset.
std::unique_ptr<CodePage> BuildCodePage(int number) {
    auto page = std::make_unique<CodePage>();
    page->number = number;
    page->charset = QvCodePageCharset(number);
    iconv_t cd = iconv_open("UTF-8", page->charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    for (int b = 0; b < 256; ++b) {
        page->codePoint[b] = kNone;
        char in = static_cast<char>(b);
        char out[8];
        char* inPtr = &in;
        size_t inLeft = 1;
        char* outPtr = out;
        size_t outLeft = sizeof out;
        // Resets the descriptor, so that nothing left from the previous byte can affect this one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        if (r == static_cast<size_t>(-1)) {
            // A lead byte waiting for its trail byte: a multi-byte code page.
            if (errno == EINVAL) page->singleByte = false;
            continue;
        }
        std::string_view produced(out, static_cast<size_t>(outPtr - out));
        size_t i = 0;
        // A byte that iconv accepts without producing any output stays undefined.
        if (produced.empty()) continue;
        uint32_t cp = DecodeUtf8(produced, i);
        // The tables hold one character per byte, so a byte that yields more than one code point
        // also stays undefined.
        if (cp == kNone || i != produced.size()) continue;
        page->codePoint[b] = cp;
        page->byteOf.emplace(cp, static_cast<uint8_t>(b));
    }
    iconv_close(cd);
    for (int b = 0; b < 256; ++b) {
        std::string form;
        // Giving undefined bytes a ready form lets QvToUtf8 copy every byte without a test.
        AppendUtf8(form, page->codePoint[b] == kNone ? 0xFFFD : page->codePoint[b]);
        std::copy(form.begin(), form.end(), page->utf8[b].begin());
        page->utf8Length[b] = static_cast<uint8_t>(form.size());
    }
    return page;
}

// The lock is held while building, so threads asking for the same page get one table between them.
// A failure isn't cached and is tried again next time.
const CodePage* FindOrBuild(int number) {
    std::lock_guard<std::mutex> lock(gTablesMutex);
    auto it = gTables.find(number);
    if (it != gTables.end()) return it->second.get();
    std::unique_ptr<CodePage> page = BuildCodePage(number);
    if (!page) return nullptr;
    const CodePage* raw = page.get();
    gTables.emplace(number, std::move(page));
    return raw;
}

// The default is built only when something needs it; calling QvSetSystemCodePage first avoids
// building 1252 at all.
const CodePage& Current() {
    const CodePage* page = gCurrent.load(std::memory_order_acquire);
    if (!page) {
        page = FindOrBuild(1252);
        gCurrent.store(page, std::memory_order_release);
    }
    return *page;
}

// Takes the source charset first, the reverse of iconv_open. A descriptor per call means no
// conversion state is shared between threads.
bool ConvertIconv(const std::string& from, const std::string& to, std::string_view in, std::string& out) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    bool ok = RawIconv(cd, in, out);
    iconv_close(cd);
    return ok;
}

// System text -> code points (kNone for an undefined byte), for the folding compare.
std::u32string CodePoints(const CodePage& page, std::string_view text) {
    std::u32string cps;
    if (page.singleByte) {
        cps.reserve(text.size());
        for (char ch : text) {
            uint8_t b = static_cast<uint8_t>(ch);
            uint32_t cp = page.codePoint[b];
            // An undefined byte gets a value above U+10FFFF: 0x81 becomes 0x110081. Fold leaves it
            // alone, so it equals only itself and sorts after the real characters.
            cps += cp == kNone ? (0x110000u + b) : cp;
        }
        return cps;
    }
    // QvToUtf8 reads the current page itself, so page has to be that same page.
    std::string utf8 = QvToUtf8(text);
    for (size_t i = 0; i < utf8.size();) {
        size_t at = i;
        uint32_t cp = DecodeUtf8(utf8, i);
        cps += cp == kNone ? (0x110000u + static_cast<uint8_t>(utf8[at])) : cp;
    }
    return cps;
}

// Orders by folded code point, not by any language's alphabet. When one text is the start of the
// other, the shorter comes first.
int CompareFolded(const std::u32string& a, const std::u32string& b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        uint32_t x = Fold(a[i]);
        uint32_t y = Fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace

std::string QvCodePageCharset(int codePage) {
    switch (codePage) {
    case 65001: return "UTF-8";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    default:
        // 28591 gives ISO-8859-1 and 28605 gives ISO-8859-15. Names are only built here; whether
        // iconv supports one shows when it is opened.
        if (codePage >= 28591 && codePage <= 28606) return "ISO-8859-" + std::to_string(codePage - 28590);
        return "CP" + std::to_string(codePage);
    }
}

int QvSystemCodePage() { return Current().number; }

// If the page can't be built, the previous one stays current.
bool QvSetSystemCodePage(int codePage) {
    const CodePage* page = FindOrBuild(codePage);
    if (!page) return false;
    gCurrent.store(page, std::memory_order_release);
    return true;
}

UINT GetACP() { return static_cast<UINT>(QvSystemCodePage()); }

// Bad input doesn't stop this conversion: what can't be decoded becomes U+FFFD. Use
// QvToUtf8Checked where such input must be reported.
std::string QvToUtf8(std::string_view systemText) {
    const CodePage& page = Current();
    std::string out;
    if (page.singleByte) {
        // Measure first and reserve exactly that: the output never outgrows its
        // buffer, however long the text. The forms are then gathered in a small
        // buffer that stays in the cache and appended a block at a time.
        const auto* in = reinterpret_cast<const uint8_t*>(systemText.data());
        const size_t n = systemText.size();
        size_t length = 0;
        for (size_t i = 0; i < n; ++i) length += page.utf8Length[in[i]];
        out.reserve(length);
        char block[4096 + 4];  // each form is copied as 4 bytes
        size_t used = 0;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t b = in[i];
            // Always copies four bytes, which is a fixed-size move; used grows by the real length
            // only, so the next form overwrites the padding.
            std::memcpy(block + used, page.utf8[b].data(), 4);
            used += page.utf8Length[b];
            // Flushing at 4092 means a copy starts at 4091 at the latest and ends inside block.
            if (used >= 4096 - 4) {
                out.append(block, used);
                used = 0;
            }
        }
        out.append(block, used);
        return out;
    }
    if (ConvertIconv(page.charset, "UTF-8", systemText, out)) return out;
    // Convert piece by piece, replacing what iconv refuses.
    out.clear();
    iconv_t cd = iconv_open("UTF-8", page.charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    char* inPtr = const_cast<char*>(systemText.data());
    size_t inLeft = systemText.size();
    char buf[1024];
    while (inLeft > 0) {
        char* outPtr = buf;
        size_t outLeft = sizeof buf;
        size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buf, static_cast<size_t>(outPtr - buf));
        // A full buffer just goes round again. On a refused or incomplete sequence one byte is
        // skipped and one U+FFFD written, so inLeft keeps shrinking and the loop ends.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            AppendUtf8(out, 0xFFFD);
            ++inPtr;
            --inLeft;
            // Puts the descriptor back in its initial state before it resumes at the next byte.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

// Strict form of QvToUtf8: an undefined byte fails the whole call. After false, utf8 may hold only
// the part before it and should not be used.
bool QvToUtf8Checked(std::string_view systemText, std::string& utf8) {
    const CodePage& page = Current();
    if (page.singleByte) {
        utf8.clear();
        utf8.reserve(systemText.size());
        for (char ch : systemText) {
            uint32_t cp = page.codePoint[static_cast<uint8_t>(ch)];
            if (cp == kNone) return false;
            AppendUtf8(utf8, cp);
        }
        return true;
    }
    return ConvertIconv(page.charset, "UTF-8", systemText, utf8);
}

// Fails on malformed UTF-8 and on a character the page lacks; systemText may then be partly
// filled.
bool QvFromUtf8(std::string_view utf8, std::string& systemText) {
    const CodePage& page = Current();
    if (!page.singleByte) return ConvertIconv("UTF-8", page.charset, utf8, systemText);
    systemText.clear();
    systemText.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // Shortcut for ASCII that the page maps to itself. A page that differs at this byte goes
        // through the reverse table instead.
        if (c < 0x80 && page.codePoint[c] == c) {
            systemText += static_cast<char>(c);
            ++i;
            continue;
        }
        uint32_t cp = DecodeUtf8(utf8, i);
        if (cp == kNone) return false;
        auto it = page.byteOf.find(cp);
        if (it == page.byteOf.end()) return false;
        systemText += static_cast<char>(it->second);
    }
    return true;
}

// Puts one '?' for each malformed byte and for each character that the page can't hold, and
// carries on.
std::string QvFromUtf8Lossy(std::string_view utf8) {
    const CodePage& page = Current();
    std::string out;
    out.reserve(utf8.size());
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    // Opened once for the whole text. If that fails, each character below becomes '?'.
    if (!page.singleByte) cd = iconv_open(page.charset.c_str(), "UTF-8");
    for (size_t i = 0; i < utf8.size();) {
        size_t at = i;
        uint32_t cp = DecodeUtf8(utf8, i);
        if (cp == kNone) {
            out += '?';
            continue;
        }
        if (page.singleByte) {
            auto it = page.byteOf.find(cp);
            out += it == page.byteOf.end() ? '?' : static_cast<char>(it->second);
        } else {
            std::string piece;
            // Going one character at a time confines a failure to a single '?'. RawIconv also
            // flushes after each piece, so every piece ends in the initial shift state.
            if (cd != reinterpret_cast<iconv_t>(-1) && RawIconv(cd, utf8.substr(at, i - at), piece)) {
                out += piece;
            } else {
                out += '?';
                if (cd != reinterpret_cast<iconv_t>(-1)) iconv(cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    return out;
}

bool QvIconv(const char* fromCharset, const char* toCharset, std::string_view in, std::string& out) {
    // Checked here because ConvertIconv takes std::string, which can't be built from a null
    // pointer.
    if (!fromCharset || !toCharset) return false;
    return ConvertIconv(fromCharset, toCharset, in, out);
}

// For single-byte pages this gives the same order as CompareFolded, but straight from the bytes
// without building strings.
int QvCompareNoCase(std::string_view a, std::string_view b) {
    const CodePage& page = Current();
    if (page.singleByte) {
        size_t n = a.size() < b.size() ? a.size() : b.size();
        for (size_t i = 0; i < n; ++i) {
            uint8_t x = static_cast<uint8_t>(a[i]);
            uint8_t y = static_cast<uint8_t>(b[i]);
            if (x == y) continue;
            uint32_t cx = page.codePoint[x];
            uint32_t cy = page.codePoint[y];
            uint32_t fx = cx == kNone ? 0x110000u + x : Fold(cx);
            uint32_t fy = cy == kNone ? 0x110000u + y : Fold(cy);
            if (fx != fy) return fx < fy ? -1 : 1;
        }
        if (a.size() == b.size()) return 0;
        return a.size() < b.size() ? -1 : 1;
    }
    return CompareFolded(CodePoints(page, a), CodePoints(page, b));
}

// Works on UTF-8 directly, whatever the system code page. Equal texts can differ in byte length:
// long s (C5 BF) matches a plain s, so sizes can't be compared first.
bool QvEqualNoCaseUtf8(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        size_t ai = i;
        size_t bj = j;
        uint32_t x = DecodeUtf8(a, i);
        uint32_t y = DecodeUtf8(b, j);
        if (x == kNone || y == kNone) {
            // A malformed byte matches only the same malformed byte. Both positions have already
            // moved on by one.
            if (x != y || a[ai] != b[bj]) return false;
            continue;
        }
        if (Fold(x) != Fold(y)) return false;
    }
    return i == a.size() && j == b.size();
}

// Lighter than DecodeUtf8: it checks only that enough bytes remain, not that they are well formed.
// *at must be below the size on entry and moves forward by at least one, so a loop over the text
// ends. C3 A9 gives (3 << 6) | 0x29 = 0xE9.
uint32_t QvNextUtf8CodePoint(std::string_view utf8, size_t* at) {
    const size_t i = *at;
    const auto c = static_cast<unsigned char>(utf8[i]);
    auto more = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(utf8[i + k]) & 0x3Fu); };
    if (c >= 0xF0 && i + 3 < utf8.size()) {
        *at += 4;
        return ((c & 0x07u) << 18) | (more(1) << 12) | (more(2) << 6) | more(3);
    }
    if (c >= 0xE0 && i + 2 < utf8.size()) {
        *at += 3;
        return ((c & 0x0Fu) << 12) | (more(1) << 6) | more(2);
    }
    if (c >= 0xC0 && i + 1 < utf8.size()) {
        *at += 2;
        return ((c & 0x1Fu) << 6) | more(1);
    }
    *at += 1;
    return c;
}
