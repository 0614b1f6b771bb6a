/*
 * Reads strings and raw resources, either out of resource blocks or straight from a loaded Windows
 * module, and converts text to the character set the caller asks for. The CResFile string readers
 * parse blocks obtained through GetResource, while those of CWinResFile use the module's string
 * table. CWinResFile sends its other loads through Lookup, which searches a cache, then the
 * module, and copies the bytes into a handle. IByInstance has to supply the module first; until
 * then lookups find nothing. Reset empties the cache and disposes the handles it holds.
 */
#include "foundation/resfile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/byteorder.h"
#include "foundation/cfile.h"
#include "foundation/charsets.h"
#include "foundation/handles.h"
#include "foundation/tqstrings.h"
#include "platform/resources.h"

// ---------------------------------------------------------------------------
// CRoot

CRoot::~CRoot() = default;

// Only for objects made with new; the object is gone when this returns.
void CRoot::Dispose() { delete this; }

// The block is zeroed before the constructor runs. Because the operator is noexcept, a failed
// allocation makes the new expression yield null without running the constructor, so callers have
// to test the result. Objects with static storage, such as gAppResFile, do not pass through here.
void* CRoot::operator new(size_t size) noexcept { return std::calloc(1, size == 0 ? 1 : size); }

void CRoot::operator delete(void* block) noexcept { std::free(block); }

// ---------------------------------------------------------------------------
// Text conversion shared by the string readers

namespace {

// True when text stored in `from` must be converted for a reader asking `to`.
bool NeedsConversion(uint16_t from, uint16_t to) { return from != kTQNoCharset && to != kTQNoCharset && from != to; }

// Converts `length` bytes into `dst`, writing at most `max` bytes; returns the
// count written.
int ConvertText(const unsigned char* src, int length, uint16_t from, unsigned char* dst, int max, uint16_t to) {
    if (length <= 0 || max <= 0) return 0;
    // TQTranslate counts in 16 bits, so both lengths are capped at 65535. dstLength goes in as the
    // room available and comes back as the bytes written; no terminator is added.
    auto dstLength = static_cast<uint16_t>(std::min(max, 0xFFFF));
    TQTranslate(src, static_cast<uint16_t>(std::min(length, 0xFFFF)), from, dst, &dstLength, to, kEOLUntouched);
    return std::min<int>(dstLength, max);
}


}  // namespace

// ---------------------------------------------------------------------------
// CResFile

CResFile::CResFile() : mSrcCharset(kTQNoCharset) {}

CResFile::~CResFile() = default;

int CResFile::IsChanged() { return kResErrNotImplemented; }

HINSTANCE CResFile::GetInstanceHandle() { return nullptr; }

void CResFile::SetSrcCharset(uint16_t charset) { mSrcCharset = charset; }

bool CResFile::GetIndString(StringPtr dst, int16_t list, int16_t item, int16_t max, uint16_t charset) {
    if (max < 0) max = 0;
    // The result is a Pascal string whose length byte can count no further than 255. The caller's
    // buffer needs max + 1 bytes.
    if (max > 255) max = 255;
    TQHandle h = GetResource(FourCC('S', 'T', 'R', '#'), list);
    if (!h) return false;
    uint8_t state = 0;
    auto* p = static_cast<const unsigned char*>(TQLock(h, &state));
    if (!p) return false;
    uint32_t size = TQGetHandleSize(h);
    bool found = false;
    // The block starts with a big-endian 16-bit count, followed by Pascal strings packed end to
    // end; items are numbered from 1. On failure dst is left as it was.
    if (size >= 2 && item >= 1 && item <= GetBE16(p)) {
        // Walk to the item without ever reading past the resource.
        uint32_t at = 2;
        // Each step skips a length byte and its text. With \"ab\" and \"c\" in front, item 3 is
        // reached by going from 2 to 5 to 7.
        for (int i = 1; i < item && at < size; ++i) at += 1u + p[at];
        // Both the length byte and the full text it announces must lie inside the block, or the
        // item counts as not found.
        if (at < size && at + 1u + p[at] <= size) {
            const unsigned char* s = p + at;
            if (NeedsConversion(mSrcCharset, charset)) {
                dst[0] = static_cast<unsigned char>(ConvertText(s + 1, s[0], mSrcCharset, dst + 1, max, charset));
            } else {
                pstrncpy(dst, s, max);
            }
            found = true;
        }
    }
    TQUnLock(h, state);
    return found;
}

bool CResFile::GetSingleString(char* dst, int16_t id, int16_t max, uint16_t charset) {
    if (max < 0) max = 0;
    dst[0] = 0;
    TQOSType type = FourCC('S', 'T', 'R', ' ');
    TQHandle h = GetResource(type, id);
    if (!h) return false;
    int32_t size = static_cast<int32_t>(TQGetHandleSize(h));
    // The text length comes from the block size less the leading byte, not from the value of that
    // byte. An empty block gives 0 rather than -1.
    int length = std::max<int>(0, static_cast<int16_t>(size - 1));
    uint8_t state = 0;
    auto* p = static_cast<const unsigned char*>(TQLock(h, &state));
    if (!p) return false;
    int n;
    if (NeedsConversion(mSrcCharset, charset)) {
        n = ConvertText(p + 1, length, mSrcCharset, reinterpret_cast<unsigned char*>(dst), max, charset);
    } else {
        n = std::min(length, static_cast<int>(max));
        std::memcpy(dst, p + 1, static_cast<size_t>(n));
    }
    // n can equal max, so the caller's buffer must hold max + 1 bytes.
    dst[n] = 0;
    TQUnLock(h, state);
    return true;
}

// ---------------------------------------------------------------------------
// Windows resource naming

namespace {

// The Windows type name of a type code: its four characters, a trailing space
// dropped; with `negative` "NEG" and all four characters.
void WinTypeName(TQOSType type, bool negative, char out[8]) {
    // The longest result, \"NEG\" plus four characters and the terminator, exactly fills the 8
    // bytes. 'STR ' becomes \"STR\", or \"NEGSTR \" with the space kept.
    int n = 0;
    if (negative) {
        out[n++] = 'N';
        out[n++] = 'E';
        out[n++] = 'G';
    }
    for (int shift = 24; shift >= 0; shift -= 8) out[n++] = static_cast<char>((type >> shift) & 0xFF);
    if (!negative && out[n - 1] == ' ') --n;
    out[n] = 0;
}

HRSRC FindWinResource(HINSTANCE instance, TQOSType type, int16_t id, const char* name) {
    // FindResourceA would take a null module to mean the running program's own file, so an unset
    // instance is refused here.
    if (!instance) return nullptr;
    char typeName[8];
    WinTypeName(type, name == nullptr && id < 0, typeName);
    // Integer names are unsigned, so a negative id is looked up by its magnitude under the NEG
    // type: 'STR ' with id -5 is resource 5 of type \"NEGSTR \". A given name takes precedence
    // over the id.
    LPCSTR winName = name ? name : MAKEINTRESOURCEA(static_cast<unsigned>(id < 0 ? -id : id));
    return FindResourceA(instance, winName, typeName);
}

// A named query as a C string of at most 79 characters.
void NameToC(ConstStringPtr name, char out[80]) { PtoCstrncpy(out, name, 79); }

// Folds only a to z, so that EnumResources can match types whatever their case: the table's 'RCDt'
// meets a request for 'RCDT'.
TQOSType UpperType(TQOSType type) {
    TQOSType result = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        auto c = static_cast<unsigned char>((type >> shift) & 0xFF);
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        result |= static_cast<TQOSType>(c) << shift;
    }
    return result;
}

}  // namespace

TQOSType MapWinTypeToTQType(const char* winType) {
    static const TQOSType kPredefined[16] = {
        FourCC('C', 'U', 'R', 'S'), FourCC('B', 'M', 'A', 'P'), FourCC('I', 'C', 'O', 'N'), FourCC('M', 'E', 'N', 'U'),
        FourCC('D', 'L', 'O', 'G'), FourCC('S', 'T', 'R', 'S'), FourCC('F', 'O', 'N', 'D'), FourCC('F', 'O', 'N', 'T'),
        FourCC('A', 'C', 'C', 'L'), FourCC('R', 'C', 'D', 't'), FourCC('E', 'R', 'R', 'T'), FourCC('O', 'I', 'C', 'N'),
        FourCC('?', '?', '1', '3'), FourCC('C', 'I', 'C', 'N'), FourCC('N', 'T', 'A', 'B'), FourCC('V', 'E', 'R', 'S')};
    // Windows passes predefined types as small integers in the pointer itself, so this test must
    // come before the argument is read as text.
    if (IS_INTRESOURCE(winType)) {
        auto n = static_cast<unsigned>(reinterpret_cast<uintptr_t>(winType));
        if (n >= 1 && n <= 16) return kPredefined[n - 1];
        // Further integer types (a manifest is 24) get "??" and two digits, like
        // the unassigned type 13 of the table.
        return FourCC('?', '?', static_cast<char>('0' + (n / 10) % 10), static_cast<char>('0' + n % 10));
    }
    // Only the first four characters count, and a shorter name leaves the low bytes zero rather
    // than spaces.
    TQOSType code = 0;
    for (int i = 0; i < 4 && winType[i]; ++i)
        code |= static_cast<TQOSType>(static_cast<unsigned char>(winType[i])) << (24 - 8 * i);
    return code;
}

// ---------------------------------------------------------------------------
// CWinResFile

CWinResFile gAppResFile;

// No cache is allocated yet; that happens in Reset, through IByInstance or IByFile.
CWinResFile::CWinResFile() : mInstance(nullptr), mOwnsModule(0), mCache(0), mCacheCount(0) {
    mSrcCharset = kTQWinLatin1;
}

CWinResFile::~CWinResFile() {
    Reset();
    // Reset leaves a fresh, empty cache behind, so that one has to be disposed as well.
    TQDispose(&mCache);
}

void CWinResFile::Reset() {
    // Nothing is ever loaded as a library, so an owned module only needs forgetting.
    mInstance = nullptr;
    mOwnsModule = 0;
    if (mCache) {
        auto* entries = CacheEntries();
        if (entries) {
            // The cache owns both the name copies and the handles. A handle obtained from
            // GetResource or GetNamedResource and cached here is therefore dead after Reset.
            for (int i = 0; i < mCacheCount; ++i) {
                std::free(entries[i].name);
                TQDispose(&entries[i].handle);
            }
        }
        TQDispose(&mCache);
    }
    mCacheCount = 0;
    // If this allocation fails, mCache is 0 and Lookup still works, handing out copies without
    // caching them.
    mCache = TQNewHandle(kWinResCacheStep * sizeof(tWinResCacheEntry));
}

tWinResCacheEntry* CWinResFile::CacheEntries() const {
    // The cache stays unlocked so that it can grow; its block only moves when
    // this object resizes it, so the address holds until then.
    if (!mCache) return nullptr;
    auto* entries = static_cast<tWinResCacheEntry*>(TQLock(mCache, nullptr));
    TQUnLock(mCache, 0);
    return entries;
}

int CWinResFile::CacheCapacity() const {
    return mCache ? static_cast<int>(TQGetHandleSize(mCache) / sizeof(tWinResCacheEntry)) : 0;
}

int CWinResFile::IByInstance(HINSTANCE instance) {
    Reset();
    mInstance = instance;
    mOwnsModule = 0;
    return 0;
}

// Both outcomes are errors, the code telling a missing file from one that exists. Any instance set
// earlier has already been dropped by Reset.
int CWinResFile::IByFile(CFile** file, int /*flags*/) {
    Reset();
    if (!file || !*file || !(*file)->Exists()) return kResErrNotFound;
    // A module file is read as data only; no library is loaded to read it.
    return kResErrCannotOpen;
}

HINSTANCE CWinResFile::GetInstance() { return mInstance; }

// With attach the result is shared and belongs to the cache, so repeated queries get the same
// handle. Without it the cache is neither searched nor filled, and each call makes a separate copy
// that is the caller's to dispose.
TQHandle CWinResFile::Lookup(TQOSType type, int16_t id, const char* name, bool attach) {
    if (attach && mCache) {
        auto* entries = CacheEntries();
        if (entries) {
            for (int i = 0; i < mCacheCount; ++i) {
                const tWinResCacheEntry& e = entries[i];
                if (e.type != type) continue;
                bool match = (name && e.name) ? std::strcmp(name, e.name) == 0 : e.id == id;
                if (match) return e.handle;
            }
        }
    }
    HRSRC r = FindWinResource(mInstance, type, id, name);
    if (!r) return 0;
    HGLOBAL data = LoadResource(mInstance, r);
    // The locked bytes are part of the module image and are not freed; callers get a handle with
    // its own copy instead.
    const void* bytes = data ? LockResource(data) : nullptr;
    if (!bytes) return 0;
    TQHandle h = 0;
    if (TQPtrToHandle(bytes, &h, SizeofResource(mInstance, r)) != 0 || !h) return 0;
    if (!attach || !mCache) return h;

    // Cache the copy; the cache grows 32 entries at a time, and an entry that
    // finds no room is simply not cached.
    int capacity = CacheCapacity();
    if (mCacheCount >= capacity &&
        TQSetHandleSize(mCache, static_cast<uint32_t>((capacity + kWinResCacheStep) * sizeof(tWinResCacheEntry))) != 0)
        return h;
    char* nameCopy = nullptr;
    // The name is duplicated because callers such as GetNamedResource pass a buffer on their own
    // stack, while the entry outlives the call.
    if (name && !TQCopyCStr(&nameCopy, name)) return h;
    // The entries are fetched only now, since the resize above may have moved the block.
    auto* entries = CacheEntries();
    if (!entries) {
        std::free(nameCopy);
        return h;
    }
    // From here the entry owns nameCopy and h, and Reset releases both.
    entries[mCacheCount++] = tWinResCacheEntry{type, id, nameCopy, h};
    return h;
}

// The caller must not dispose this handle while it is cached, or Reset would dispose it a second
// time.
TQHandle CWinResFile::GetResource(TQOSType type, int16_t id) { return Lookup(type, id, nullptr, true); }

TQHandle CWinResFile::GetNamedResource(TQOSType type, ConstStringPtr name) {
    char cname[80];
    // A name longer than 79 characters is cut, and the shortened form is what gets looked up and
    // cached.
    NameToC(name, cname);
    return Lookup(type, 0, cname, true);
}

TQHandle CWinResFile::GetDetachedResource(TQOSType type, int16_t id) { return Lookup(type, id, nullptr, false); }

TQHandle CWinResFile::GetDetachedNamedResource(TQOSType type, ConstStringPtr name) {
    char cname[80];
    NameToC(name, cname);
    return Lookup(type, 0, cname, false);
}

// Answers from a cached handle when there is one, so a handle resized since loading reports its
// current size. Otherwise the module is asked without loading a copy. A missing resource gives -1,
// which keeps it apart from an empty one.
int32_t CWinResFile::GetResourceSize(TQOSType type, int16_t id) {
    if (mCache) {
        auto* entries = CacheEntries();
        for (int i = 0; entries && i < mCacheCount; ++i)
            if (entries[i].type == type && entries[i].name == nullptr && entries[i].id == id)
                return static_cast<int32_t>(TQGetHandleSize(entries[i].handle));
    }
    HRSRC r = FindWinResource(mInstance, type, id, nullptr);
    return r ? static_cast<int32_t>(SizeofResource(mInstance, r)) : -1;
}

namespace {

// Lives on the stack of EnumResources and reaches the callbacks as an LONG_PTR, which works
// because the Windows enumeration finishes before it returns.
struct EnumState {
    TQOSType wanted;  // upper case, 0 for every type
    TQEnumRezProc proc;
    void* userData;
    bool stopped;
};

BOOL EnumNameProc(HMODULE, LPCSTR type, LPSTR name, LONG_PTR param) {
    auto* s = reinterpret_cast<EnumState*>(param);
    Str255 pname;
    pname[0] = 0;
    int16_t id = 0;
    // A resource has either a number or a name: numbered ones are reported with an empty string,
    // named ones with id 0. Numbers above 32767 turn negative, 65535 becoming -1. The string
    // passed to proc is a local buffer, valid only during the call.
    if (IS_INTRESOURCE(name)) {
        id = static_cast<int16_t>(reinterpret_cast<uintptr_t>(name));
    } else {
        CtoPstrcpy(pname, name);
    }
    if (s->proc && s->proc(MapWinTypeToTQType(type), id, pname, s->userData) == kEnumRezStop) {
        // Returning FALSE ends only the names of the current type; the flag lets EnumTypeProc end
        // the walk over types too.
        s->stopped = true;
        return FALSE;
    }
    return TRUE;
}

BOOL EnumTypeProc(HMODULE module, LPSTR type, LONG_PTR param) {
    auto* s = reinterpret_cast<EnumState*>(param);
    if (s->wanted != 0 && UpperType(MapWinTypeToTQType(type)) != s->wanted) return TRUE;
    EnumResourceNamesA(module, type, EnumNameProc, param);
    return s->stopped ? FALSE : TRUE;
}

}  // namespace

int CWinResFile::EnumResources(TQOSType type, TQEnumRezProc proc, void* userData) {
    if (mInstance) {
        // A type of 0 stays 0 after folding and so selects every type. A null proc visits the
        // resources without stopping.
        EnumState state{UpperType(type), proc, userData, false};
        EnumResourceTypesA(mInstance, EnumTypeProc, reinterpret_cast<LONG_PTR>(&state));
    }
    return kResErrNotImplemented;
}

// These operations refuse with an error code and touch none of their arguments, so output
// parameters keep whatever the caller had put there.
int CWinResFile::CreateFile(CFile**, TQOSType, TQOSType) { return kResErrNotImplemented; }
int CWinResFile::EnumTypes(TQEnumTypeProc, void*) { return kResErrNotImplemented; }
int CWinResFile::GetRezName(TQOSType, int16_t, StringPtr) { return kResErrNotImplemented; }
int CWinResFile::GetRezID(TQOSType, ConstStringPtr, int16_t*) { return kResErrNotImplemented; }
int CWinResFile::SetRezName(TQOSType, int16_t, ConstStringPtr) { return kResErrNotImplemented; }
int CWinResFile::RemoveResource(TQOSType, int16_t) { return kResErrNotImplemented; }
int CWinResFile::ChangedResource(TQOSType, int16_t) { return kResErrNotImplemented; }
int CWinResFile::AddResource(TQHandle, TQOSType, int16_t, ConstStringPtr) { return kResErrNotImplemented; }
int CWinResFile::Commit() { return kResErrNotImplemented; }
int CWinResFile::ReleaseAResource(TQHandle*) { return kResErrNotImplemented; }
// Cached handles survive this call; only Reset releases them.
void CWinResFile::PurgeAllResources() {}
int CWinResFile::LoadAResource(TQHandle) { return kResErrNotImplemented; }

bool CWinResFile::GetIndString(StringPtr dst, int16_t list, int16_t item, int16_t max, uint16_t charset) {
    dst[0] = 0;
    if (max > 255) max = 255;
    if (max < 0) max = 0;
    if (!mInstance) return false;
    char loaded[256];
    // Each list owns 16 consecutive string ids: list 128 item 1 is 2048 and item 16 is 2063. Item
    // 17 would be 2064, which is also item 1 of list 129.
    UINT id = static_cast<UINT>(list * 16 + item - 1);
    // LoadStringA counts the terminator in its buffer size, hence max + 1; with max at most 255
    // this fits the 256 bytes.
    int n = LoadStringA(mInstance, id, loaded, max + 1);
    // An empty string cannot be told from a missing one here, so both report false with dst empty.
    if (n <= 0) return false;
    if (NeedsConversion(mSrcCharset, charset)) {
        dst[0] = static_cast<unsigned char>(
            ConvertText(reinterpret_cast<unsigned char*>(loaded), n, mSrcCharset, dst + 1, max, charset));
    } else {
        DatatoPstrncpy(dst, loaded, n, max);
    }
    return true;
}

bool CWinResFile::GetSingleString(char* dst, int16_t id, int16_t max, uint16_t charset) {
    dst[0] = 0;
    // The string table is read into a buffer of max - 1 bytes including the
    // terminator, so at most max - 2 characters come back.
    if (!mInstance || max - 1 < 1) return false;
    int n = LoadStringA(mInstance, static_cast<UINT>(id), dst, max - 1);
    if (n <= 0) {
        dst[0] = 0;
        return false;
    }
    if (!NeedsConversion(mSrcCharset, charset)) return true;
    // dst still holds the source text, so conversion goes to a separate buffer, with two bytes
    // allowed for each source byte in case the text grows.
    auto* scratch = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(2 * n)));
    if (!scratch) {
        dst[0] = 0;
        return false;
    }
    int converted = ConvertText(reinterpret_cast<unsigned char*>(dst), n, mSrcCharset, scratch, 2 * n, charset);
    if (converted <= 0) {
        std::free(scratch);
        dst[0] = 0;
        return false;
    }
    // Converted text may use one byte more than the load did: with max 10, up to 9 bytes are kept
    // and the terminator lands in dst[9]. Longer results are cut.
    int keep = std::min(converted, max - 1);
    std::memcpy(dst, scratch, static_cast<size_t>(keep));
    dst[keep] = 0;
    std::free(scratch);
    return true;
}
