// Charset translators, the translator registry, the system charset and the
// charset mappings.
#include "foundation/charsets.h"

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <unordered_map>

#include "foundation/byteorder.h"
#include "foundation/charset_internal.h"
#include "foundation/codepages.h"
#include "foundation/handles.h"
#include "foundation/multibyte.h"
#include "foundation/resfile.h"
#include "foundation/reslookup.h"
#include "foundation/resource_chain.h"
#include "platform/textconv.h"

// Converts text from one charset to another, together with its line ends. The registry keeps a
// linked list of translators: same-charset ones, 256-byte tables from resources and multibyte
// pairs. The free TQTranslate asks it for a direct match and falls back to a plain copy when line
// ends are to stay untouched. Translators return the bytes consumed and put the bytes written in
// *dstLen, which holds the room on entry. TQInitTranslators must run before the registry exists;
// the charset mappings further down work without it.
uint16_t gSysCharset = kCharsetWinLatin1;
// Owned by the registry functions: TQInitTranslators sets it only after a complete build and
// TQDestroyTranslators deletes it, so it is null before start-up, after shutdown and after a
// failed start.
CUniversalTranslator* gpUniversalTranslator = nullptr;

namespace {

constexpr uint8_t kCR = 0x0D;
constexpr uint8_t kLF = 0x0A;

// Windows font charsets of the charsets that have one (everything else is the
// default charset, 1). These are also the code pages the registry probes.
struct WinCharsetEntry {
    uint16_t charset;
    uint8_t winCharset;
};
constexpr WinCharsetEntry kWinCharsets[] = {
    {437, 0},    {819, 0},    {850, 0},    {852, 0},    {863, 0},    {1252, 0},   {737, 161},  {851, 161},
    {869, 161},  {1253, 161}, {775, 186},  {1257, 186}, {855, 204},  {1251, 204}, {857, 162},  {1254, 162},
    {862, 177},  {1255, 177}, {864, 178},  {1256, 178}, {874, 222},  {932, 128},  {10001, 128}, {936, 134},
    {10025, 134}, {949, 129}, {950, 136},  {10002, 136}, {1250, 238}, {1361, 130}, {10000, 77},
};

// The iconv names tried for a code page.
std::vector<std::string> IconvNames(uint16_t codePage) {
    std::vector<std::string> names;
    names.push_back("CP" + std::to_string(codePage));
    names.push_back("IBM" + std::to_string(codePage));
    switch (codePage) {
    case 10000: names.push_back("MACINTOSH"); break;
    case 10007: names.push_back("MAC-CYRILLIC"); break;
    case 10029: names.push_back("MAC-CENTRALEUROPE"); break;
    case 10079: names.push_back("MAC-IS"); break;
    default: break;
    }
    return names;
}

}  // namespace

// ---- Line ends ----

tEOLType CharsetResolveEOL(tEOLType eol, uint16_t srcCharset, uint16_t dstCharset) {
    if (eol == kEOLSource) return TQCharsetEOLType(srcCharset);
    if (eol == kEOLDestination) return TQCharsetEOLType(dstCharset);
    return eol;
}

// Returns the source bytes consumed, which can differ from the bytes written once line ends change
// size: the four bytes A CR LF B, with mode LF and enough room, consume 4 and write 3. A null
// table passes the other bytes unchanged.
uint16_t CharsetCopyLines(const uint8_t* src, uint16_t srcLen, uint8_t* dst, uint16_t* dstLen, tEOLType eol,
                          const uint8_t* table) {
    const uint16_t room = *dstLen;
    if (eol == kEOLUntouched) {
        uint16_t n = std::min(srcLen, room);
        if (table) {
            for (uint16_t i = 0; i < n; ++i) dst[i] = table[src[i]];
        } else if (src != dst) {
            std::memmove(dst, src, n);
        }
        *dstLen = n;
        return n;
    }
    uint32_t i = 0;
    uint32_t o = 0;
    while (i < srcLen && o < room) {
        uint8_t c = src[i];
        if (c != kCR && c != kLF) {
            dst[o++] = table ? table[c] : c;
            ++i;
            continue;
        }
        // CR LF counts as one line end, but a CR in the last source byte is taken alone because
        // nothing after it can be seen.
        uint32_t length = (c == kCR && i + 1 < srcLen && src[i + 1] == kLF) ? 2 : 1;
        if (eol == kEOLCR) {
            dst[o++] = kCR;
        } else if (eol == kEOLLF) {
            dst[o++] = kLF;
        } else if (eol == kEOLCRLF) {
            // Stopping before i moves leaves the line end unread, so half a CR LF is not written
            // and a caller can resume there: A CR LF with room 2 consumes 1 and writes 1.
            if (room - o < 2) break;
            dst[o++] = kCR;
            dst[o++] = kLF;
        }
        i += length;
    }
    *dstLen = static_cast<uint16_t>(o);
    return static_cast<uint16_t>(i);
}

// ---- CCharsetTranslator ----

CCharsetTranslator::CCharsetTranslator() : mNext(nullptr), mSrcCharset(kCharsetNone), mDestCharset(kCharsetNone) {}

void CCharsetTranslator::ICharsetTranslator(uint16_t charset) {
    mSrcCharset = charset;
    mDestCharset = charset;
}

uint16_t CCharsetTranslator::Translate(const void* src, uint16_t srcLen, void* dst, uint16_t* dstLen,
                                       tEOLType eol) {
    if (!src || !dst || !dstLen || srcLen == 0 || *dstLen == 0 || mSrcCharset != mDestCharset) {
        if (dstLen) *dstLen = 0;
        return 0;
    }
    return CharsetCopyLines(static_cast<const uint8_t*>(src), srcLen, static_cast<uint8_t*>(dst), dstLen,
                            CharsetResolveEOL(eol, mSrcCharset, mDestCharset), nullptr);
}

// ---- CTableTranslator ----

CTableTranslator::CTableTranslator() : mLoaded(false), mTable{} {}

// The data starts with the source and destination charsets as big-endian 16-bit numbers, followed
// by one output byte for each of the 256 input values. The size is checked before anything is
// stored, so a short resource leaves the object as it was.
int CTableTranslator::ILoadTable(const void* data, uint32_t size) {
    if (!data || size < kCharsetTableSize) return -1;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    mSrcCharset = GetBE16(p);
    mDestCharset = GetBE16(p + 2);
    std::memcpy(mTable, p + 4, 256);
    mLoaded = true;
    return 0;
}

int CTableTranslator::ITableTranslator(TQOSType type, int16_t id) {
    TQHandle h = TQGetResource(type, id);
    if (!h) return -1;
    int result = -1;
    uint8_t state = 0;
    const void* data = TQLock(h, &state);
    if (data) {
        result = ILoadTable(data, TQGetHandleSize(h));
        // Leave a handle that was locked before as it was.
        if (!(state & kTQTagLocked)) TQUnLock(h, state);
    }
    // The table has been copied into mTable, so the resource can go; it is released even when
    // locking or loading failed.
    TQReleaseResource(&h);
    return result;
}

uint16_t CTableTranslator::Translate(const void* src, uint16_t srcLen, void* dst, uint16_t* dstLen,
                                     tEOLType eol) {
    if (!mLoaded) {
        if (dstLen) *dstLen = 0;
        return 0;
    }
    // A table from a charset to itself is not applied: the bytes are copied and only line ends may
    // change.
    if (mSrcCharset == mDestCharset) return CCharsetTranslator::Translate(src, srcLen, dst, dstLen, eol);
    if (!src || !dst || !dstLen || srcLen == 0 || *dstLen == 0) {
        if (dstLen) *dstLen = 0;
        return 0;
    }
    return CharsetCopyLines(static_cast<const uint8_t*>(src), srcLen, static_cast<uint8_t*>(dst), dstLen,
                            CharsetResolveEOL(eol, mSrcCharset, mDestCharset), mTable);
}

// ---- CUniversalTranslator ----

CUniversalTranslator::CUniversalTranslator() : mHead(nullptr), mTail(nullptr), mCount(0) {}

CUniversalTranslator::~CUniversalTranslator() { DeleteAllTranslators(); }

void CUniversalTranslator::DeleteAllTranslators() {
    CCharsetTranslator* t = mHead;
    while (t) {
        CCharsetTranslator* next = t->mNext;
        delete t;
        t = next;
    }
    mHead = mTail = nullptr;
    mCount = 0;
    mSorted.clear();
}

void CUniversalTranslator::Append(CCharsetTranslator* translator) {
    translator->mNext = nullptr;
    if (mTail)
        mTail->mNext = translator;
    else
        mHead = translator;
    mTail = translator;
    ++mCount;
}

int CUniversalTranslator::AddCharsetTranslator(uint16_t charset) {
    CCharsetTranslator* t;
    if (IsMultiByte(charset)) {
        auto* mb = new (std::nothrow) CMultiByteTranslator;
        if (!mb) return -1;
        mb->IMultiByteTranslator(charset, charset);
        t = mb;
    } else {
        t = new (std::nothrow) CCharsetTranslator;
        if (!t) return -1;
        t->ICharsetTranslator(charset);
    }
    Append(t);
    return 0;
}

// Places the table right after the first translator that reads the table's destination charset, or
// at the end if there is none: with 10000 already registered, a 1252 to 10000 table goes directly
// behind it.
void CUniversalTranslator::InsertTableTranslator(CTableTranslator* translator) {
    for (CCharsetTranslator* t = mHead; t; t = t->mNext) {
        if (t->mSrcCharset == translator->mDestCharset) {
            translator->mNext = t->mNext;
            t->mNext = translator;
            if (mTail == t) mTail = translator;
            ++mCount;
            return;
        }
    }
    Append(translator);
}

int CUniversalTranslator::AddTableTranslator(TQOSType type, int16_t id) {
    auto* t = new (std::nothrow) CTableTranslator;
    if (!t) return -1;
    if (t->ITableTranslator(type, id) != 0) {
        delete t;
        return -1;
    }
    InsertTableTranslator(t);
    return 0;
}

int CUniversalTranslator::AddMultibyteTranslator(uint16_t source, uint16_t destination) {
    auto* t = new (std::nothrow) CMultiByteTranslator;
    if (!t) return -1;
    if (t->IMultiByteTranslator(source, destination) != 0) {
        delete t;
        return -1;
    }
    Append(t);
    return 0;
}

void CUniversalTranslator::AddSupportedCodePages() {
    for (const WinCharsetEntry& e : kWinCharsets) {
        if (TQCharsetToWinCharset(e.charset) == 1) continue;
        if (!CharsetCodePageKnown(e.charset)) continue;
        AddCharsetTranslator(e.charset);
    }
}

// Builds a separate index and leaves the list alone. It must run after the last addition, as
// BestCharsetTranslation searches only this index; TQTranslate can reorder the list later without
// making it stale.
int CUniversalTranslator::SortTranslators() {
    mSorted.clear();
    mSorted.reserve(static_cast<size_t>(mCount));
    for (CCharsetTranslator* t = mHead; t; t = t->mNext) mSorted.push_back(t);
    std::stable_sort(mSorted.begin(), mSorted.end(), [](const CCharsetTranslator* a, const CCharsetTranslator* b) {
        // Platform ranks first, then destination number, then source; this ranking decides which
        // destination BestCharsetTranslation meets first.
        int pa = CharsetPlatform(a->mDestCharset);
        int pb = CharsetPlatform(b->mDestCharset);
        if (pa != pb) return pa < pb;
        if (a->mDestCharset != b->mDestCharset) return a->mDestCharset < b->mDestCharset;
        return a->mSrcCharset < b->mSrcCharset;
    });
    return static_cast<int>(mSorted.size()) == mCount ? 0 : -1;
}

namespace {

struct TableEnumState {
    CUniversalTranslator* registry;
    std::set<int16_t> seen;
};

int EnumTableProc(TQOSType type, ConstStringPtr, int16_t id, void* userData) {
    auto* state = static_cast<TableEnumState*>(userData);
    // A table held by two files of the chain is reported twice; the first file wins.
    if (state->seen.insert(id).second) state->registry->AddTableTranslator(type, id);
    return 0;
}

struct MultibytePair {
    uint16_t source;
    uint16_t destination;
};
// Each group is joined in both directions between all its members: 932, 10001, 20001 and 20002
// give 4 x 3 = 12 pairs, and the groups of 936 and of 949 have three members and 6 pairs each.
constexpr MultibytePair kMultibytePairs[] = {
    {932, 10001},   {932, 20002},   {932, 20001},   {10001, 932},   {10001, 20002}, {10001, 20001},
    {20001, 932},   {20001, 10001}, {20001, 20002}, {20002, 932},   {20002, 10001}, {20002, 20001},
    {936, 10025},   {936, 20004},   {10025, 936},   {10025, 20004}, {20004, 936},   {20004, 10025},
    {949, 10003},   {949, 20003},   {10003, 949},   {10003, 20003}, {20003, 10003}, {20003, 949},
};

}  // namespace

// Same-charset translators come first so that tables can be placed behind them, and sorting comes
// last because it takes a snapshot of the list. One multibyte pair that cannot be set up fails the
// whole build, while a table that does not load is passed over.
int CUniversalTranslator::IUniversalTranslator() {
    DeleteAllTranslators();
    AddSupportedCodePages();
    TableEnumState state{this, {}};
    TQEnumResources(kCharsetTableType, EnumTableProc, &state);
    for (const MultibytePair& p : kMultibytePairs) {
        if (AddMultibyteTranslator(p.source, p.destination) != 0) return -1;
    }
    return SortTranslators();
}

// The result need not differ from the argument: a same-charset translator can rank first, and a
// charset with no translator comes back as it is.
uint16_t CUniversalTranslator::BestCharsetTranslation(uint16_t charset) const {
    for (const CCharsetTranslator* t : mSorted) {
        if (t->mSrcCharset == charset) return t->mDestCharset;
    }
    return charset;
}

// Looks for a direct translator only; no route through a third charset is tried, though equal
// charsets are copied even without an entry. A hit moves to the front, so repeated conversions are
// found quickly. The list is relinked without a lock, so calls on one registry must not overlap.
uint16_t CUniversalTranslator::TQTranslate(const void* src, uint16_t srcLen, uint16_t srcCharset, void* dst,
                                           uint16_t* dstLen, uint16_t dstCharset, tEOLType eol) {
    CCharsetTranslator* prev = nullptr;
    for (CCharsetTranslator* t = mHead; t; prev = t, t = t->mNext) {
        if (t->mSrcCharset != srcCharset || t->mDestCharset != dstCharset) continue;
        uint16_t consumed = t->Translate(src, srcLen, dst, dstLen, eol);
        if (prev) {  // move to the front
            prev->mNext = t->mNext;
            // When the last node moves away its predecessor becomes the tail; otherwise Append
            // would hang new nodes behind the wrong one.
            if (mTail == t) mTail = prev;
            t->mNext = mHead;
            mHead = t;
        }
        return consumed;
    }
    if (srcCharset == dstCharset) {
        CCharsetTranslator passThrough;
        passThrough.ICharsetTranslator(srcCharset);
        return passThrough.Translate(src, srcLen, dst, dstLen, eol);
    }
    if (dstLen) *dstLen = 0;
    return 0;
}

// These two ask the platform for its ANSI code page, whereas the free functions of the same names
// return gSysCharset.
uint16_t CUniversalTranslator::GetCurrentCharset() const { return static_cast<uint16_t>(GetACP()); }
uint16_t CUniversalTranslator::GetSystemCharset() const { return static_cast<uint16_t>(GetACP()); }

// ---- Registry globals ----

int TQInitTranslators() {
    TQDestroyTranslators();
    auto* registry = new (std::nothrow) CUniversalTranslator;
    if (!registry) return -1;
    if (registry->IUniversalTranslator() != 0) {
        delete registry;
        return -1;
    }
    gpUniversalTranslator = registry;
    // The system charset follows the language file, taking the best-ranked destination for that
    // file's charset; without a file or a charset it is left alone.
    if (gpLangFile) {
        uint16_t langCharset = gpLangFile->GetSrcCharset();
        if (langCharset != kCharsetNone) SetSystemCharset(registry->BestCharsetTranslation(langCharset));
    }
    return 0;
}

void TQDestroyTranslators() {
    delete gpUniversalTranslator;
    gpUniversalTranslator = nullptr;
}

uint16_t TQTranslate(const void* src, uint16_t srcLen, uint16_t srcCharset, void* dst, uint16_t* dstLen,
                     uint16_t dstCharset, tEOLType eol) {
    if (!dstLen) return 0;
    // The registry call overwrites *dstLen, so the room is kept for the fallback copy.
    const uint16_t room = *dstLen;
    if (gpUniversalTranslator) {
        uint16_t consumed = gpUniversalTranslator->TQTranslate(src, srcLen, srcCharset, dst, dstLen, dstCharset, eol);
        if (consumed) return consumed;
    }
    // Nothing was converted. The bytes are passed on unchanged in this mode only, since a plain
    // copy cannot deliver the line ends the other modes ask for.
    if (eol == kEOLUntouched && src && dst) {
        uint16_t n = std::min(srcLen, room);
        if (src != dst) std::memmove(dst, src, n);
        *dstLen = n;
        return n;
    }
    *dstLen = 0;
    return 0;
}

void TQTranslate(char* text, uint16_t srcCharset, uint16_t dstCharset) {
    if (!text) return;
    const size_t length = std::strlen(text);
    if (length == 0) return;
    // Output goes over text itself, so input is read from a copy; otherwise a conversion that
    // changes the length could overwrite bytes not yet read.
    const std::string source(text, length);
    size_t in = 0;
    size_t out = 0;
    while (in < length && out < length) {
        // Lengths are 16-bit, so long text goes in pieces: 70000 bytes copied one for one are
        // handled as 65535 and then 4465.
        uint16_t srcLen = static_cast<uint16_t>(std::min<size_t>(length - in, 0xFFFF));
        uint16_t dstLen = static_cast<uint16_t>(std::min<size_t>(length - out, 0xFFFF));
        uint16_t consumed =
            TQTranslate(source.data() + in, srcLen, srcCharset, text + out, &dstLen, dstCharset, kEOLUntouched);
        if (consumed == 0) break;
        in += consumed;
        out += dstLen;
    }
    // Output is held to the original length; when it fills that exactly, the old terminator at
    // text[length] still ends the string.
    if (out < length) text[out] = '\0';
}

uint16_t GetSystemCharset() { return gSysCharset; }
uint16_t GetCurrentCharset() { return gSysCharset; }

uint16_t SetSystemCharset(uint16_t charset) {
    uint16_t previous = gSysCharset;
    gSysCharset = charset;
    // The platform converts text at its edge with the same charset; it keeps its
    // old one for a charset it cannot convert (e.g. the program's own numbers).
    QvSetSystemCodePage(charset);
    return previous;
}

uint16_t BestCharsetTranslation(uint16_t charset) {
    return gpUniversalTranslator ? gpUniversalTranslator->BestCharsetTranslation(charset) : charset;
}

// ---- Charset mappings ----

bool IsMultiByte(uint16_t charset) {
    switch (charset) {
    case 932: case 936: case 949: case 950: case 1361:
    case 10001: case 10002: case 10003: case 10025:
    case 20001: case 20002: case 20003: case 20004:
        return true;
    default:
        return false;
    }
}

// Charsets from 10000 up end lines with CR: 10000 gives CR, 1252 gives CR LF.
tEOLType TQCharsetEOLType(uint16_t charset) { return charset > 9999 ? kEOLCR : kEOLCRLF; }

bool CharsetCodePageKnown(uint16_t codePage) {
    // Asked from more than one thread at start-up (CharsetProbeCodePages).
    static std::mutex lock;
    static std::unordered_map<uint16_t, bool> known;
    {
        std::lock_guard<std::mutex> hold(lock);
        auto it = known.find(codePage);
        if (it != known.end()) return it->second;
    }
    // Probed without the lock: each probe loads the converter's module, and
    // two threads probing different pages need not wait for each other.
    bool found = false;
    if (codePage != 0 && codePage < kCharsetNone) {
        for (const std::string& name : IconvNames(codePage)) {
            iconv_t cd = iconv_open("UTF-8", name.c_str());
            if (cd != reinterpret_cast<iconv_t>(-1)) {
                iconv_close(cd);
                found = true;
                break;
            }
        }
    }
    std::lock_guard<std::mutex> hold(lock);
    // If two threads probed the same page, emplace keeps the first entry and the second has no
    // effect.
    known.emplace(codePage, found);
    return found;
}

void CharsetProbeCodePages() {
    for (const WinCharsetEntry& e : kWinCharsets) CharsetCodePageKnown(e.charset);
}

uint16_t CodepageToTQCharset(uint16_t codePage) { return CharsetCodePageKnown(codePage) ? codePage : 1252; }

// Returns 0 for a charset without a usable code page, unlike CodepageToTQCharset, which falls back
// to 1252.
uint16_t TQCharsetToCodepage(uint16_t charset) {
    return (charset < kCharsetNone && CharsetCodePageKnown(charset)) ? charset : 0;
}

uint16_t MacScriptToTQCharset(int script) {
    // The largest script that fits 16 bits is 55535, giving 65535; values outside the range become
    // Mac Roman.
    if (script < 0 || 10000 + script > 65535) return kCharsetMacRoman;
    return static_cast<uint16_t>(10000 + script);
}

int TQCharsetToMacScript(uint16_t charset) { return charset < 10000 ? 0 : charset - 10000; }

// Not a full inverse of TQCharsetToWinCharset: 437 maps to 0 there, and 0 comes back here as 1252.
// Unlisted values, 1 included, give kCharsetNone.
uint16_t WinCharsetToTQCharset(uint8_t winCharset) {
    switch (winCharset) {
    case 0: return 1252;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return kCharsetNone;
    }
}

uint8_t TQCharsetToWinCharset(uint16_t charset) {
    for (const WinCharsetEntry& e : kWinCharsets) {
        if (e.charset == charset) return e.winCharset;
    }
    return 1;
}

// SortTranslators ranks destinations by this value first, so moving a charset to another group can
// change what BestCharsetTranslation picks.
tCharsetPlatform CharsetPlatform(uint16_t charset) {
    switch (charset) {
    case 932: case 936: case 950: case 1250: case 1251: case 1252: case 1253: case 1254: case 1255: case 1256:
    case 1257: case 1361:
        return kCharsetPlatformWindows;
    case 10000: case 10001: case 10002: case 10003: case 10004: case 10005: case 10006: case 10007:
    case 10021: case 10025: case 10029: case 10079: case 10081:
        return kCharsetPlatformMac;
    case 437: case 708: case 709: case 710: case 711: case 720: case 737: case 775: case 819: case 850:
    case 851: case 852: case 855: case 857: case 860: case 861: case 862: case 863: case 864: case 865:
    case 866: case 869: case 874: case 949:
        return kCharsetPlatformDOS;
    default:
        return kCharsetPlatformOther;
    }
}

int TQSyncFontToKeyboard() { return -1; }

void TQSyncKeyboardToFont(int) {}
