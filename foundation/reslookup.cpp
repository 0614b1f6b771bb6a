/*
 * Answers requests by walking the resource chain. Each walk starts in ChainFiles, which copies the
 * filled slots into a local array in search order; lookups then stop at the first file that can
 * serve them, while enumeration and purge visit them all. Menu labels, modifier names and suffix
 * entries are themselves items of string lists, so the functions for them fetch text through
 * TQGetIndString and then parse it. The only state kept here is the installed resource-file maker;
 * the rest lives in the chain slots and the files behind them.
 */
#include "foundation/reslookup.h"

#include <algorithm>
#include <cstring>

#include "foundation/charsets.h"
#include "foundation/handles.h"
#include "foundation/menudesc.h"
#include "foundation/resource_chain.h"
#include "foundation/tqstrings.h"

namespace {

uint16_t SystemCharset() { return GetSystemCharset(); }

// The chain in search order; the string readers, enumeration, release, purge and
// load leave out the resource-updates file.
int ChainFiles(CResFile* out[6], bool withUpdates) {
    // Empty slots are squeezed out, so callers loop to the count without null tests. The array is
    // a snapshot: a callback that switches a slot during a walk does not change which files that
    // walk visits.
    int n = 0;
    CResFile* all[6] = {gpResMem, gpResFile, gpResRFFile, gpPrefsFile, gpLangFile, gpAppResFile};
    for (int i = 0; i < 6; ++i) {
        if (!all[i]) continue;
        // Index 2 is gpResRFFile in the array above, so this test must follow it if the order ever
        // changes.
        if (!withUpdates && i == 2) continue;
        out[n++] = all[i];
    }
    return n;
}

// Puts the question to each file in order and gives the first non-zero handle. A 0, whether the
// resource is absent or could not be read, just moves the search to the next file.
template <typename F>
TQHandle FirstHandle(bool withUpdates, F&& ask) {
    CResFile* files[6];
    int n = ChainFiles(files, withUpdates);
    for (int i = 0; i < n; ++i)
        if (TQHandle h = ask(files[i])) return h;
    return 0;
}

// Folds a to z only and does not depend on the locale; bytes of 128 and above pass unchanged, so
// accented letters compare by exact value.
int ToUpperAscii(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

}  // namespace

// ---------------------------------------------------------------------------
// Typed resources

TQHandle TQGetResource(TQOSType type, int16_t id) {
    return FirstHandle(true, [&](CResFile* f) { return f->GetResource(type, id); });
}

TQHandle TQGetNamedResource(TQOSType type, ConstStringPtr name) {
    return FirstHandle(true, [&](CResFile* f) { return f->GetNamedResource(type, name); });
}

TQHandle TQGetDetachedResource(TQOSType type, int16_t id) {
    return FirstHandle(true, [&](CResFile* f) { return f->GetDetachedResource(type, id); });
}

TQHandle TQGetDetachedNamedResource(TQOSType type, ConstStringPtr name) {
    return FirstHandle(true, [&](CResFile* f) { return f->GetDetachedNamedResource(type, name); });
}

int32_t TQGetResourceSize(TQOSType type, int16_t id) {
    CResFile* files[6];
    int n = ChainFiles(files, true);
    for (int i = 0; i < n; ++i) {
        int32_t size = files[i]->GetResourceSize(type, id);
        // 0 is a real answer, an empty resource, so only a negative size sends the search on.
        if (size >= 0) return size;
    }
    return -1;
}

namespace {

struct ChainEnum {
    TQChainEnumProc proc;
    void* userData;
    int count;
};

// Adapts a file's enumeration callback to the chain's: name and id change places, and any non-zero
// answer becomes kEnumRezStop. The count goes up before the callback runs, so the resource that
// stops the enumeration is counted too.
tEnumRezReturnCode ChainEnumOne(TQOSType type, int16_t id, ConstStringPtr name, void* data) {
    auto* e = static_cast<ChainEnum*>(data);
    ++e->count;
    if (e->proc && e->proc(type, name, id, e->userData) != 0) return kEnumRezStop;
    return kEnumRezContinue;
}

}  // namespace

int TQEnumResources(TQOSType type, TQChainEnumProc proc, void* userData) {
    ChainEnum e{proc, userData, 0};
    CResFile* files[6];
    int n = ChainFiles(files, false);
    // The files share one ChainEnum, so the count runs on from file to file. Their own results are
    // ignored, since a file without the type may answer with an error code.
    for (int i = 0; i < n; ++i) files[i]->EnumResources(type, ChainEnumOne, &e);
    return e.count;
}

void TQReleaseResource(TQHandle* handle) {
    CResFile* files[6];
    int n = ChainFiles(files, false);
    for (int i = 0; i < n; ++i)
        if (files[i]->ReleaseAResource(handle) == 0) return;
}

void TQPurgeResources() {
    CResFile* files[6];
    int n = ChainFiles(files, false);
    for (int i = 0; i < n; ++i) files[i]->PurgeAllResources();
}

bool TQLoadResource(TQHandle handle) {
    CResFile* files[6];
    int n = ChainFiles(files, false);
    for (int i = 0; i < n; ++i)
        if (files[i]->LoadAResource(handle) == 0) return true;
    return false;
}

bool TQResTypeEqual(TQOSType a, TQOSType b) {
    // Compares byte by byte from the top, so 'icon' equals 'ICON' while 'STR ' and 'STR#' differ
    // in the last byte.
    for (int shift = 24; shift >= 0; shift -= 8)
        if (ToUpperAscii((a >> shift) & 0xFF) != ToUpperAscii((b >> shift) & 0xFF)) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Strings

bool TQGetIndString(StringPtr dst, int16_t list, int16_t item, int16_t max, uint16_t charset) {
    CResFile* files[6];
    int n = ChainFiles(files, false);
    for (int i = 0; i < n; ++i)
        if (files[i]->GetIndString(dst, list, item, max, charset)) return true;
    return false;
}

bool TQGetIndString(StringPtr dst, int16_t list, int16_t item) {
    return TQGetIndString(dst, list, item, 255, SystemCharset());
}

bool TQGetIndString(StringPtr dst, int16_t list, int16_t item, int16_t max) {
    return TQGetIndString(dst, list, item, max, SystemCharset());
}

bool TQGetIndString(char* dst, int16_t list, int16_t item, int16_t max) {
    Str255 p;
    // The clamp keeps the text within the Str255 used as a go-between and turns a negative maximum
    // into 0.
    max = std::clamp<int16_t>(max, 0, 255);
    if (!TQGetIndString(p, list, item, max, SystemCharset())) {
        if (max >= 0) dst[0] = 0;
        return false;
    }
    PtoCstrncpy(dst, p, max);
    return true;
}

bool TQGetIndString(char* dst, int16_t list, int16_t item) { return TQGetIndString(dst, list, item, 255); }

bool TQGetSingleString(char* dst, int16_t id, int16_t max, uint16_t charset) {
    CResFile* files[6];
    int n = ChainFiles(files, false);
    for (int i = 0; i < n; ++i)
        if (files[i]->GetSingleString(dst, id, max, charset)) return true;
    return false;
}

bool TQGetSingleString(char* dst, int16_t id, int16_t max) { return TQGetSingleString(dst, id, max, SystemCharset()); }

TQHandle TQGetSingleString(int16_t id, uint16_t charset) {
    // A 20-byte resource gives max 22 and a handle of 23 bytes; if the text read has 12
    // characters, the handle is cut to 13 at the end. The cap of 0x7FFF is there because the
    // reader takes its maximum as int16_t.
    int32_t size = TQGetResourceSize(FourCC('S', 'T', 'R', ' '), id);
    // An unknown size does not end the search: a generous buffer is tried, and the string reader
    // decides whether the string exists.
    if (size < 0) size = 5000;
    // Room for the text, its terminator and the module's reader, which keeps two
    // characters short of the maximum.
    int32_t max = std::min<int32_t>(size + 2, 0x7FFF);
    TQHandle h = TQNewHandle(static_cast<uint32_t>(max + 1));
    if (!h) return 0;
    auto* p = static_cast<char*>(TQLock(h, nullptr));
    bool found = p && TQGetSingleString(p, id, static_cast<int16_t>(max), charset);
    size_t length = found ? std::strlen(p) : 0;
    TQUnLock(h, 0);
    if (!found) {
        TQDispose(&h);
        return 0;
    }
    TQSetHandleSize(h, static_cast<uint32_t>(length + 1));
    return h;
}

// ---------------------------------------------------------------------------
// Menu labels

bool TQGetMenuString(StringPtr out, int16_t max, int32_t command, int16_t alternative, int16_t strip,
                     char platform) {
    if (platform == 0) platform = 'w';
    if (command < 1) return false;
    Str255 label;
    // Sixteen labels to a list: command 16 is item 16 of list 800, command 17 is item 1 of list
    // 801.
    auto list = static_cast<int16_t>(kMenuLabelList + (command - 1) / 16);
    auto item = static_cast<int16_t>((command - 1) % 16 + 1);
    if (!TQGetIndString(label, list, item, 255, SystemCharset())) return false;

    // This limit bounds every scan below. The output is never longer than the part examined, so
    // its length also fits the length byte.
    int limit = std::min<int>(label[0], std::clamp<int>(max, 0, 255));
    const unsigned char* s = label + 1;
    int at = 0;
    // For "Cut;Copy" and alternative 1 the scan stops at the ";" at index 3 and goes on from index
    // 4, "Copy". A label "Cut;" does have an alternative 1: it is empty and counts as found.
    for (int skip = alternative; skip > 0; --skip) {
        while (at < limit && s[at] != ';') ++at;
        if (at >= limit) return false;
        ++at;  // past the ";"
    }

    int from = at;
    int to;
    bool found = true;
    // With "$wExit$mQuit" and platform 'm', the first marker does not match, the scan moves to the
    // "$" at index 6, and the text from index 8 gives "Quit". Text without a leading "$" serves
    // every platform.
    if (at < limit && s[at] == '$') {
        found = false;
        while (at < limit && s[at] == '$') {
            bool mine = at + 1 < limit && s[at + 1] == static_cast<unsigned char>(platform);
            at += 2;
            if (mine) {
                found = true;
                break;
            }
            // Another platform's variant: skip to the next variant, never past the
            // end of this alternative.
            while (at < limit && s[at] != '$' && s[at] != ';') ++at;
        }
        // A "$" that is the last character examined leaves `at` one past the limit, so the start
        // is pulled back.
        from = std::min(at, limit);
    }
    to = from;
    if (found)
        while (to < limit && s[to] != '$' && s[to] != ';') ++to;

    int n = 0;
    for (int i = from; i < to; ++i) {
        if (s[i] == '&' && strip) continue;
        out[++n] = s[i];
    }
    out[0] = static_cast<unsigned char>(n);
    return found;
}

// ---------------------------------------------------------------------------
// Accelerator descriptions

int TQGetModifierString(StringPtr out, int32_t command, int16_t max) {
    out[0] = 0;
    const tAccel* accel = max > 4 ? gAccelTable.GetAccelByCmd(command) : nullptr;
    if (!accel) return 0;
    int limit = std::min<int>(max, 255);
    static const unsigned char kOpen[] = {2, ' ', '('};
    static const unsigned char kClose[] = {1, ')'};
    pstrcatn(out, kOpen, limit);
    const struct {
        uint8_t flag;
        int16_t item;
    } modifiers[] = {{kAccelCtrl, 1}, {kAccelAlt, 2}, {kAccelShift, 3}};
    // Names are added in the order of this table: Ctrl and Shift with key 'n' build " (", "Ctrl+",
    // "Shift+", "N" and ")", 15 characters in all. A name missing from the list is left out
    // without failing the call.
    for (const auto& m : modifiers) {
        if (!(accel->flags & m.flag)) continue;
        Str255 name;
        if (TQGetIndString(name, kModifierNameList, m.item, 40, SystemCharset())) pstrcatn(out, name, limit);
    }
    // A key with a name of its own is shown by that name; any other is shown as its character in
    // upper case.
    if (accel->keyName) {
        Str255 name;
        CtoPstrncpy(name, accel->keyName, 39);
        pstrcatn(out, name, limit);
    } else if (out[0] < limit) {
        unsigned char key[2] = {1, static_cast<unsigned char>(ToUpperAscii(accel->key))};
        pstrcatn(out, key, limit);
    }
    if (out[0] < limit) pstrcatn(out, kClose, limit);
    return out[0];
}

// ---------------------------------------------------------------------------
// File suffixes

namespace {

// A valid suffix entry: suffix of 1 to 4 characters, "=", creator, type.
bool SuffixEntry(ConstStringPtr item, int* suffixLength) {
    // The fixed part is "=" and two four-character codes, 9 in all. "txt=ttxtTEXT" has length 12,
    // so the suffix is 3 long, "=" is at 4, the creator starts at 5 (suffix + 2) and the type at 9
    // (suffix + 6).
    int length = item[0];
    if (length < 10 || length > 13) return false;
    int suffix = length - 9;
    if (item[suffix + 1] != '=') return false;
    *suffixLength = suffix;
    return true;
}

TQOSType CodeAt(ConstStringPtr item, int position) {
    return FourCC(static_cast<char>(item[position]), static_cast<char>(item[position + 1]),
                  static_cast<char>(item[position + 2]), static_cast<char>(item[position + 3]));
}

// For "a.TXT" and suffix "txt", position 5 - 3 = 2 must hold the dot and positions 3 to 5 are
// compared without case. The dot is required, so "atxt" does not match.
bool NameHasSuffix(ConstStringPtr name, ConstStringPtr item, int suffix) {
    int length = name[0];
    if (length < suffix + 1) return false;
    if (name[length - suffix] != '.') return false;
    for (int i = 0; i < suffix; ++i)
        if (ToUpperAscii(name[length - suffix + 1 + i]) != ToUpperAscii(item[1 + i])) return false;
    return true;
}

// Walks list 10 until an item is missing.
template <typename F>
bool ForEachSuffixEntry(int16_t max, F&& visit) {
    Str255 item;
    // The `i > 0` test ends the walk should the index wrap past 32767. A malformed entry is only
    // skipped, but a missing item ends the walk, so entries after a gap are not seen.
    for (int16_t i = 1; i > 0 && TQGetIndString(item, kSuffixList, i, max, SystemCharset()); ++i) {
        int suffix = 0;
        if (SuffixEntry(item, &suffix) && visit(item, suffix)) return true;
    }
    return false;
}

}  // namespace

bool TQGetCreatorAndFileType(ConstStringPtr name, TQOSType* creator, TQOSType* fileType) {
    TQOSType c = FourCC('m', 'd', 'o', 's');
    TQOSType t = 0;
    // Reading up to 15 characters, more than the 13 of the longest valid entry, leaves an overlong
    // item too long to pass SuffixEntry; a limit of 13 would cut it into one that looks valid.
    bool found = ForEachSuffixEntry(15, [&](ConstStringPtr item, int suffix) {
        if (!NameHasSuffix(name, item, suffix)) return false;
        c = CodeAt(item, suffix + 2);
        t = CodeAt(item, suffix + 6);
        return true;
    });
    // Both outputs are optional, and they are written even when nothing matched, with the defaults
    // set above.
    if (creator) *creator = c;
    if (fileType) *fileType = t;
    return found;
}

bool TQGetCreatorAndFileType(const char* name, TQOSType* creator, TQOSType* fileType) {
    Str255 p;
    CtoPstrcpy(p, name);
    return TQGetCreatorAndFileType(p, creator, fileType);
}

bool TQAppendFileSuffix(StringPtr name, int16_t max, TQOSType fileType) {
    return ForEachSuffixEntry(255, [&](ConstStringPtr item, int suffix) {
        // The type must match exactly, case included. When several suffixes share a type, the
        // order of the list decides which one is appended.
        if (CodeAt(item, suffix + 6) != fileType) return false;
        Str15 dotSuffix;
        dotSuffix[0] = static_cast<unsigned char>(suffix);
        std::memcpy(dotSuffix + 1, item + 1, static_cast<size_t>(suffix));
        static const unsigned char kDot[] = {1, '.'};
        pstrcatn(name, kDot, max);
        pstrcatn(name, dotSuffix, max);
        return true;
    });
}

bool TQAppendFileSuffix(char* name, int16_t max, TQOSType fileType) {
    max = std::clamp<int16_t>(max, 0, 255);
    Str255 p;
    // Works on a copy and writes back only on success, so a failure leaves the caller's name
    // whole.
    CtoPstrncpy(p, name, max);
    if (!TQAppendFileSuffix(p, max, fileType)) return false;
    PtoCstrncpy(name, p, max);
    return true;
}

// ---------------------------------------------------------------------------
// Opening a resource file by name

namespace {
TQRezFileMaker gRezFileMaker = nullptr;
}

// Gives back the maker it replaces, so a caller can put it back later. Null is accepted and
// uninstalls the current one.
TQRezFileMaker TQSetRezFileMaker(TQRezFileMaker maker) {
    TQRezFileMaker previous = gRezFileMaker;
    gRezFileMaker = maker;
    return previous;
}

TQRezFileMaker TQGetRezFileMaker() { return gRezFileMaker; }
