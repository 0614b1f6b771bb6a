// The resource-fork file format: opening, checking and reading (see rezfmt.h).
#include "foundation/rezfmt.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/charsets.h"
#include "foundation/debug_out.h"
#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "foundation/rezfmt_internal.h"
#include "foundation/sysservices.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "foundation/cfile.h"
#include "foundation/sidecar.h"

using namespace rezfmt;

namespace {

bool EqualNoCase(ConstStringPtr a, ConstStringPtr b) { return TQApproxCompString(a, b) == 0; }

// Temporary files of killed commits of a disk file go when it is next opened.
void RemoveStaleTemporaries(CFile* f) {
    char winPath[280];
    std::string native;
    // Only a disk file whose path can be had and turned into a native one is cleaned up; for
    // others this quietly does nothing.
    if (!(f->ObjType() & kFileKindDisk) || f->GetPath(winPath, 256) != 0 || !QvPathToNative(winPath, native)) return;
    // A resource fork is stored in a sidecar file, so its temporaries are looked for under the
    // sidecar's path and not under the file's own.
    QvRemoveStaleTemporaries(f->GetFork() == forkResource ? QvSidecarPath(native) : native);
}

}  // namespace

CRezFmt::CommitHook CRezFmt::sCommitHook = nullptr;

// ---------------------------------------------------------------------------

CRezFmt::CRezFmt()
    : mFile(nullptr),
      mHeader{0, 0, 0, 0},
      mMap{},
      mList(0),
      mListState(0),
      mTypes(nullptr),
      mRefs(nullptr),
      mRefCount(0),
      mNames(0),
      mChanged(false),
      mOwnsFile(false),
      mBaseOffset(0),
      mBaseLength(-1),
      mOpenedHere(false),
      mOpenAccess(0),
      mOpenShare(0) {}

// The reset writes nothing, so edits not committed before this point are lost. An owned file is
// closed and disposed here.
CRezFmt::~CRezFmt() { ResetToUnopenedState(nullptr); }

CResFile* NewRezFmt() { return new CRezFmt; }

void TQInstallRezFmt() { TQSetRezFileMaker(&NewRezFmt); }

// One handle holds both lists: Types() entries of 8 bytes, then the references of 12. With two
// types the references start at byte 16. The pointers hold only until UnlockLists. Pairs must not
// be nested: there is one saved state, and the inner unlock would null the pointers the outer code
// still uses.
void CRezFmt::LockLists() {
    if (!mList) {
        mTypes = nullptr;
        mRefs = nullptr;
        return;
    }
    uint8_t* p = static_cast<uint8_t*>(TQLock(mList, &mListState));
    mTypes = reinterpret_cast<tResType*>(p);
    mRefs = p ? reinterpret_cast<tResRef*>(p + Types() * sizeof(tResType)) : nullptr;
}

// The pointers are cleared so that code running outside a lock meets null, which FindRef answers
// as absent, and not an old address.
void CRezFmt::UnlockLists() {
    if (mList) TQUnLock(mList, mListState);
    mTypes = nullptr;
    mRefs = nullptr;
}

// Drops the lists, the names and every resource handle still attached, so handles from the
// attached lookups die here; detached ones live on. `keep` names a file that must survive: if it
// is the current one, it stays in mFile with its ownership unchanged.
void CRezFmt::ResetToUnopenedState(CFile* keep) {
    InvalidateIndex();
    if (mList) {
        LockLists();
        // The resource handles go before the list, because the list is the only place that records
        // them.
        for (int32_t i = 0; mRefs && i < mRefCount; ++i)
            if (mRefs[i].handle) TQDispose(&mRefs[i].handle);
        UnlockLists();
        TQDispose(&mList);
    }
    if (mNames) TQDispose(&mNames);
    mRefCount = 0;
    mMap = tRezMapHeader{};
    // The cleared map header would read as one type, since the field holds the count minus 1; -1
    // stands for none.
    mMap.typesMinus1 = -1;
    if (mFile && mOwnsFile && mFile != keep) {
        if (mFile->IsOpen()) mFile->Close(0);
        mFile->Dispose();
    }
    if (mFile != keep) {
        mFile = nullptr;
        mOwnsFile = false;
    }
    mChanged = false;
}

// Sets up a map with no types. The offsets agree with the size rule used when reading: 30 - 28 - 2
// = 0 bytes of list. Either both handles exist on return or neither does.
int CRezFmt::MakeEmptyLists() {
    InvalidateIndex();
    mList = TQNewHandle(0);
    mNames = TQNewHandle(0);
    if (!mList || !mNames) {
        if (mList) TQDispose(&mList);
        if (mNames) TQDispose(&mNames);
        return kRezErrNoMemory;
    }
    mRefCount = 0;
    mMap.typesMinus1 = -1;
    mMap.typeListOffset = 28;
    mMap.nameListOffset = 30;
    return 0;
}

// Starts a resource set in memory with no file behind it; whatever was open is closed first.
int CRezFmt::InitCache() {
    ResetToUnopenedState(nullptr);
    mHeader[0] = kNewDataOffset;
    mHeader[1] = kNewDataOffset;
    mHeader[2] = 0;
    mHeader[3] = 0;
    mMap = tRezMapHeader{};
    int e = MakeEmptyLists();
    if (e) return e;
    // Marked changed although no reference is, so that IsChanged answers 1 for the new, still
    // empty set.
    mChanged = true;
    mSrcCharset = GetSystemCharset();
    return 0;
}

// A length set by SetRezBaseOffset is taken as it is; -1 means everything from the base offset to
// the end of the file. Measuring moves the file position, which does no harm because ReadAt seeks
// before each read.
int32_t CRezFmt::AvailableLength() {
    if (mBaseLength != -1) return mBaseLength;
    if (!mFile) return 0;
    LONG end = mFile->Seek(0, seekFromEnd);
    if (end < mBaseOffset) return 0;
    return end - mBaseOffset;
}

int64_t CRezFmt::DataAreaEnd() {
    // Summed in 64 bits, since two large header values could overflow 32, and capped at what is
    // really there.
    return std::min<int64_t>(static_cast<int64_t>(mHeader[0]) + mHeader[2], AvailableLength());
}

// Reads exactly `count` bytes at a position counted from the base offset. A short read becomes
// kFileEOF, while an end-of-file code that comes with the full count is a success.
int CRezFmt::ReadAt(void* buffer, int32_t count, int32_t position) {
    if (!mFile) return kFileNotFound;
    LONG at = mBaseOffset + position;
    if (position < 0 || mFile->Seek(at, seekFromStart) != at) return kFileSeekError;
    LONG n = count;
    int e = mFile->Read(buffer, &n);
    if (e && e != kFileEOF) return e;
    if (n != count) return kFileEOF;
    return 0;
}

// ---------------------------------------------------------------------------
// Opening

int CRezFmt::IByFile(CFile** file, int flags) {
    bool readOnly = flags != 0;
    // Without a file this re-opens the one already owned, from scratch: lists and attached handles
    // are dropped, but the file object is kept by passing it to the reset.
    if (!file || !*file) {
        if (!mFile || !mOwnsFile) return kFileProgramError;
        CFile* f = mFile;
        if (f->IsOpen()) f->Close(0);
        ResetToUnopenedState(f);
        return OpenOn(f, readOnly, true);
    }
    CFile* f = *file;
    ResetToUnopenedState(f);
    // Ownership passes only on success. Until then the caller's file must not be marked as owned,
    // or a reset during a failed open would dispose it.
    mOwnsFile = false;
    int e = OpenOn(f, readOnly, false);
    if (e == 0 || (mFile == f && mList)) {
        // Open (possibly read-only after a failed read-write re-open): owned.
        *file = nullptr;
        mOwnsFile = true;
    } else {
        mFile = nullptr;
        mOwnsFile = false;
    }
    return e;
}

// Opens the file and reads its map. Writing asks for exclusive use, reading only shuts out other
// writers, and the modes used are remembered in mOpenAccess and mOpenShare.
int CRezFmt::OpenOn(CFile* f, bool readOnly, bool reopen) {
    int result = 0;
    int e;
    if (readOnly) {
        mOpenAccess = fsRead;
        mOpenShare = shareDenyWrite;
        e = f->Open(fsRead, shareDenyWrite);
    } else {
        mOpenAccess = fsRead | fsWrite;
        mOpenShare = shareDenyAll;
        e = f->Open(fsRead | fsWrite, shareDenyAll);
        // Only a re-open falls back to reading. The contents are then loaded and usable, yet the
        // result is kFileCantOpen, so a caller must not take that code to mean that nothing is
        // open.
        if (e && reopen) {
            mOpenAccess = fsRead;
            mOpenShare = shareDenyWrite;
            e = f->Open(fsRead, shareDenyWrite);
            if (!e) result = kFileCantOpen;
        }
    }
    if (e) {
        if (!reopen) mFile = nullptr;
        return e;
    }
    RemoveStaleTemporaries(f);
    e = IByOpenFile(f);
    if (e) {
        f->Close(0);
        // The file object is kept through the reset; on a first open the pointer is then dropped,
        // leaving the object with the caller.
        ResetToUnopenedState(f);
        if (!reopen) mFile = nullptr;
        mOpenedHere = false;
        return e;
    }
    mOpenedHere = true;
    return result;
}

// Reads the map of a file that is already open; resource data stays on disk until asked for. Sizes
// are checked before they are used to allocate or read, the numbers are then turned into native
// order in place, and the finished lists are checked as a whole before any lookup.
int CRezFmt::IByOpenFile(CFile* file) {
    if (!file) return kFileNotFound;
    // Keep the owned file when it is the one being read.
    ResetToUnopenedState(file);
    mFile = file;
    mOpenedHere = false;
    int32_t avail = AvailableLength();

    uint8_t hdr[kHeaderSize];
    int e = ReadAt(hdr, kHeaderSize, 0);
    if (e) return e;
    for (int i = 0; i < 4; ++i) mHeader[i] = static_cast<int32_t>(GetBE32(hdr + 4 * i));
    // mHeader[0] is where the data area starts, mHeader[1] where the map starts and mHeader[2] the
    // data area's length. Each value alone must fit the file; sums are checked separately.
    for (int i = 0; i < 4; ++i)
        if (mHeader[i] < 0 || mHeader[i] > avail) return kRezErrDamaged;
    // Data or map inside the header: a commit's header would overwrite them.
    if (mHeader[0] < kHeaderSize || mHeader[1] < kHeaderSize) return kRezErrDamaged;
    // The map header must lie inside the file (checked before anything is read).
    if (static_cast<int64_t>(mHeader[1]) + kMapHeaderSize > avail) return kRezErrDamaged;

    uint8_t mh[kMapHeaderSize];
    if (ReadAt(mh, kMapHeaderSize, mHeader[1]) != 0) return kRezErrDamaged;
    for (int i = 0; i < 4; ++i) mMap.headerCopy[i] = static_cast<int32_t>(GetBE32(mh + 4 * i));
    mMap.reserved1 = GetBE32(mh + 16);
    mMap.reserved2 = GetBE16(mh + 20);
    mMap.attributes = GetBE16(mh + 22);
    mMap.typeListOffset = GetBE16(mh + 24);
    mMap.nameListOffset = GetBE16(mh + 26);
    mMap.typesMinus1 = static_cast<int16_t>(GetBE16(mh + 28));
    if (mMap.typesMinus1 < -1 || mMap.nameListOffset < mMap.typeListOffset) return kRezErrDamaged;

    // With the map at 1000, typeListOffset 28 and nameListOffset 50, the list starts at 1030
    // behind its two-byte count, takes 50 - 28 - 2 = 20 bytes, and the names start at 1050. One
    // type uses 8 of the 20 bytes, which leaves 12, one reference.
    int64_t listStart = static_cast<int64_t>(mHeader[1]) + mMap.typeListOffset + 2;
    int64_t listSize = static_cast<int64_t>(mMap.nameListOffset) - mMap.typeListOffset - 2;
    int64_t namesStart = static_cast<int64_t>(mHeader[1]) + mMap.nameListOffset;
    // Lists read from the file must lie inside it.
    if (listSize < 0 || listStart + listSize > avail || namesStart > avail) return kRezErrDamaged;
    // The lists hold exactly the type entries the count says and whole references;
    // anything else would send the lookups past the list.
    int64_t refBytes = listSize - static_cast<int64_t>(Types()) * 8;
    if (refBytes < 0 || refBytes % 12 != 0) return kRezErrDamaged;
    mRefCount = static_cast<int32_t>(refBytes / 12);

    mList = TQNewHandle(static_cast<uint32_t>(listSize));
    // The names are taken to run to the end of the available length. The map must therefore come
    // last: bytes after the names make the sizes disagree in CheckIntegrity, and the open fails.
    mNames = TQNewHandle(static_cast<uint32_t>(avail - namesStart));
    if (!mList || !mNames) {
        ResetToUnopenedState(file);
        return kRezErrNoMemory;
    }
    uint8_t st;
    uint8_t* raw = static_cast<uint8_t*>(TQLock(mList, &st));
    e = listSize ? ReadAt(raw, static_cast<int32_t>(listSize), static_cast<int32_t>(listStart)) : 0;
    if (!e) {
        int types = Types();
        for (int i = 0; i < types; ++i) {
            uint8_t* p = raw + i * 8;
            tResType t;
            // The four type characters are copied as they are, so they stay in file order; lookups
            // compare them as bytes. Only the numbers are converted.
            std::memcpy(t.type, p, 4);
            t.countMinus1 = static_cast<int16_t>(GetBE16(p + 4));
            t.refOffset = GetBE16(p + 6);
            std::memcpy(p, &t, 8);
        }
        uint8_t* refs = raw + types * 8;
        for (int32_t i = 0; i < mRefCount; ++i) {
            uint8_t* p = refs + i * 12;
            tResRef r;
            r.id = static_cast<int16_t>(GetBE16(p));
            r.nameOffset = static_cast<int16_t>(GetBE16(p + 2));
            r.attrOffset = GetBE32(p + 4);
            // The stored entry has four bytes in this place; left there, they would be taken for a
            // live handle and later disposed.
            r.handle = 0;
            std::memcpy(p, &r, 12);
        }
    }
    TQUnLock(mList, st);
    if (!e && avail - namesStart > 0) {
        uint8_t* names = static_cast<uint8_t*>(TQLock(mNames, &st));
        e = ReadAt(names, static_cast<int32_t>(avail - namesStart), static_cast<int32_t>(namesStart));
        TQUnLock(mNames, st);
    }
    if (e) {
        ResetToUnopenedState(file);
        // The sizes were checked against the length, so running out of data here means damage and
        // not a normal end of file.
        return e == kFileEOF ? kRezErrDamaged : e;
    }
    // Every type's references must lie inside the reference list, so that lookups
    // never leave it (a count or offset pointing elsewhere is a damaged file).
    {
        LockLists();
        bool bad = false;
        for (int i = 0; i < Types() && !bad; ++i) {
            // Offsets count from the type list's two-byte count. With one type, offset 22 gives 22
            // - 2 - 8 = 12, the second reference; 0 would be the first. Anything not a multiple of
            // 12 points into the middle of an entry.
            int64_t first = (static_cast<int64_t>(mTypes[i].refOffset) - 2 - Types() * 8);
            if (first < 0 || first % 12 != 0 || mTypes[i].countMinus1 < 0 ||
                first / 12 + mTypes[i].countMinus1 + 1 > mRefCount)
                bad = true;
        }
        UnlockLists();
        if (bad) {
            ResetToUnopenedState(file);
            return kRezErrDamaged;
        }
    }
    // "Changed" and "removed" are marks of this process's edits; read from a
    // file they would make the next commit drop or rewrite a resource that was
    // never edited, and leave its type's count wrong.
    LockLists();
    for (int32_t i = 0; i < mRefCount; ++i)
        SetAttr(mRefs[i], static_cast<uint8_t>(Attr(mRefs[i]) & ~(kRezAttrChanged | kRezAttrRemoved)));
    UnlockLists();
    // The whole map is checked before the first lookup (the charset's).
    if (CheckIntegrity() != 0) {
        ResetToUnopenedState(file);
        return kFileCantOpen;
    }
    mChanged = false;
    ReadSrcCharset();
    return 0;
}

// Checks the map in memory and answers 0 when it is sound. Each later failure replaces the code of
// an earlier one, so the number names the last problem found; only a wrong list size returns at
// once.
int CRezFmt::CheckIntegrity() {
    int failed = 0;
    for (int i = 0; i < 4; ++i)
        if (mHeader[i] < 0) {
            TQprintf("CRezFmt: Resource header bad\n");
            failed = 1;
            break;
        }
    if (mMap.typesMinus1 < -1 || mMap.nameListOffset < mMap.typeListOffset) {
        TQprintf("CRezFmt: Resource header map bad\n");
        failed = 2;
    }
    uint32_t listSize = mList ? TQGetHandleSize(mList) : 0;
    uint32_t namesSize = mNames ? TQGetHandleSize(mNames) : 0;
    int types = Types();
    if (listSize != static_cast<uint32_t>(mRefCount) * 12 + static_cast<uint32_t>(types) * 8) {
        TQprintf("CRezFmt: Type/Ref list wrong size\n");
        // The lists cannot be walked safely.
        return 3;
    }
    LockLists();
    for (int i = 0; i < types && mTypes; ++i) {
        // The last reference starts 10 bytes before the list size, because offsets include the
        // two-byte count. One type and two references make 32 bytes, with valid offsets 10 and 22.
        if (mTypes[i].refOffset < static_cast<uint32_t>(types * 8 + 2) ||
            static_cast<int64_t>(mTypes[i].refOffset) > static_cast<int64_t>(listSize) - 10 ||
            mTypes[i].countMinus1 < 0) {
            TQprintf("CRezFmt: Typelist corrupt\n");
            failed = 4;
            break;
        }
    }
    uint32_t used = 0;
    bool badName = false;
    bool sharedName = false;
    if (mRefs && mNames) {
        uint8_t st;
        const uint8_t* names = static_cast<const uint8_t*>(TQLock(mNames, &st));
        // Each name belongs to one reference: removing a resource removes its
        // name from the list, which would leave another reference's dangling.
        std::vector<std::pair<uint32_t, uint32_t>> spans;
        for (int32_t i = 0; i < mRefCount; ++i) {
            int16_t off = mRefs[i].nameOffset;
            if (off == -1) continue;
            if (off < 0 || static_cast<uint32_t>(off) >= namesSize) {
                badName = true;
                continue;
            }
            // Each name takes its characters and a length byte: "AB" and "C" use 3 + 2 = 5 bytes.
            // The sum must equal the size of the name list, so gaps are refused as well.
            used += names[off] + 1u;
            spans.emplace_back(static_cast<uint32_t>(off), static_cast<uint32_t>(off) + names[off] + 1u);
        }
        TQUnLock(mNames, st);
        // Once sorted by offset, any overlap shows up between neighbours, so one pass finds it.
        std::sort(spans.begin(), spans.end());
        for (size_t i = 0; i < spans.size(); ++i)
            if (spans[i].second > namesSize || (i + 1 < spans.size() && spans[i].second > spans[i + 1].first))
                sharedName = true;
    }
    UnlockLists();
    if (badName) {
        TQprintf("CRezFmt: Bad name offset\n");
        failed = 5;
    }
    if (sharedName) {
        TQprintf("CRezFmt: Names overlap\n");
        failed = 7;
    }
    if (used != namesSize) {
        TQprintf("CRezFmt: Name/Ref size mismatch\n");
        failed = 6;
    }
    return failed;
}

// ---------------------------------------------------------------------------
// Lookups

int CRezFmt::LookupType(const uint8_t code[4]) {
    int types = Types();
    for (int i = 0; i < types; ++i)
        if (std::memcmp(mTypes[i].type, code, 4) == 0) return i;
    return -1;
}

// Gives an empty string for a reference without a name or with an offset outside the list, and
// cuts a length that would run past the end of it.
void CRezFmt::RefName(const tResRef& ref, Str255 out) {
    out[0] = 0;
    if (ref.nameOffset < 0 || !mNames) return;
    uint32_t size = TQGetHandleSize(mNames);
    if (static_cast<uint32_t>(ref.nameOffset) >= size) return;
    uint8_t st;
    const uint8_t* names = static_cast<const uint8_t*>(TQLock(mNames, &st));
    uint32_t len = names[ref.nameOffset];
    if (ref.nameOffset + 1u + len > size) len = size - ref.nameOffset - 1u;
    out[0] = static_cast<unsigned char>(len);
    std::memcpy(out + 1, names + ref.nameOffset + 1, len);
    TQUnLock(mNames, st);
}

namespace {

// The id goes through uint16_t so that a negative one does not spread its sign over the type:
// 'TEXT' with id -1 gives 0x54455854FFFF.
uint64_t IdKey(const uint8_t code[4], int16_t id) {
    return (static_cast<uint64_t>(GetBE32(code)) << 16) | static_cast<uint16_t>(id);
}

// The name is folded to upper case for ASCII letters, the type is not. The type is always four
// bytes long, so type and name cannot run into each other in the key.
std::string NameKey(const uint8_t code[4], ConstStringPtr name) {
    std::string key(reinterpret_cast<const char*>(code), 4);
    for (int i = 1; i <= name[0]; ++i) {
        const char c = static_cast<char>(name[i]);
        key += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    return key;
}

}  // namespace

// Lists locked by the caller. The first reference of a type and id (or name) in
// list order is the one found, as a search from the start would find it.
void CRezFmt::BuildIndex() {
    mById.clear();
    mByName.clear();
    const int types = Types();
    for (int t = 0; t < types && mTypes; ++t) {
        // The two bytes of the count vanish in the integer division: with one type and offset 22,
        // (22 - 8) / 12 = 1, the second reference.
        const int first = (mTypes[t].refOffset - types * 8) / 12;
        const int count = mTypes[t].countMinus1 + 1;
        for (int i = first; i < first + count && i < mRefCount; ++i) {
            // emplace leaves an existing key alone, which is what keeps the first of two
            // duplicates.
            mById.emplace(IdKey(mTypes[t].type, mRefs[i].id), i);
            if (mRefs[i].nameOffset >= 0) {
                Str255 n;
                RefName(mRefs[i], n);
                mByName.emplace(NameKey(mTypes[t].type, n), i);
            }
        }
    }
    // The index stores positions in the reference list, so any change that moves, adds, renames or
    // removes references has to invalidate it.
    mIndexValid = true;
}

// Index of the reference (lists must be locked), -1 when absent.
int CRezFmt::FindRef(TQOSType type, int16_t id, ConstStringPtr name) {
    if (!mTypes) return -1;
    if (!mIndexValid) BuildIndex();
    uint8_t code[4];
    CodeBytes(type, code);
    // A name, when given, decides alone and the id is ignored.
    if (name) {
        auto it = mByName.find(NameKey(code, name));
        return it == mByName.end() ? -1 : it->second;
    }
    auto it = mById.find(IdKey(code, id));
    return it == mById.end() ? -1 : it->second;
}

// A stored resource is a four-byte big-endian length followed by its data. Answers
// kRezErrNoResource when there is no file or the resource has not been stored yet.
int CRezFmt::ReadStoredLength(const tResRef& ref, uint32_t* length) {
    if (!mFile || DataOff(ref) == kRezNoData) return kRezErrNoResource;
    int64_t at = static_cast<int64_t>(mHeader[0]) + DataOff(ref);
    const int64_t end = DataAreaEnd();
    if (at + 4 > end) return kRezErrDamaged;
    uint8_t b[4];
    int e = ReadAt(b, 4, static_cast<int32_t>(at));
    if (e) return e;
    uint32_t len = GetBE32(b);
    // A length that runs past the data area is damage, not an allocation size.
    if (static_cast<int64_t>(len) > end - at - 4) return kRezErrDamaged;
    *length = len;
    return 0;
}

// Serves the four Get calls. A handle already attached is used first, reloaded if purged;
// otherwise the data is read from the file. Any failure, from an absent resource to a read error,
// comes out as 0.
TQHandle CRezFmt::GetAResource(TQOSType type, int16_t id, ConstStringPtr name, bool detach) {
    if (!mList) return 0;
    LockLists();
    int i = FindRef(type, id, name);
    TQHandle result = 0;
    if (i >= 0) {
        tResRef& r = mRefs[i];
        if (r.handle) {
            bool ok = true;
            if (TQIsPurged(r.handle)) ok = ReadPurgedResource(&r) == 0 && r.handle;
            if (ok) {
                result = r.handle;
                // Clearing the slot hands the handle to the caller; otherwise the next reset would
                // dispose it as well. A later lookup has to read the stored data again.
                if (detach) r.handle = 0;
            }
        } else if (mFile) {
            uint32_t len = 0;
            if (ReadStoredLength(r, &len) == 0) {
                TQHandle h = TQNewHandle(len);
                if (h) {
                    uint8_t st;
                    void* p = TQLock(h, &st);
                    // The 4 skips the length field. An empty resource is not read at all and gives
                    // a handle of size 0.
                    int e = len ? ReadAt(p, static_cast<int32_t>(len), mHeader[0] + static_cast<int32_t>(DataOff(r)) + 4)
                                : 0;
                    TQUnLock(h, st);
                    if (e) {
                        TQDispose(&h);
                    } else {
                        result = h;
                        // Attaching makes later lookups return this same handle, which the reset
                        // then disposes.
                        if (!detach) r.handle = h;
                    }
                }
            }
        }
    }
    UnlockLists();
    return result;
}

TQHandle CRezFmt::GetResource(TQOSType type, int16_t id) { return GetAResource(type, id, nullptr, false); }
TQHandle CRezFmt::GetNamedResource(TQOSType type, ConstStringPtr name) {
    // A null name must stop here: GetAResource takes it as a search by id and would answer with
    // resource 0.
    return name ? GetAResource(type, 0, name, false) : 0;
}
TQHandle CRezFmt::GetDetachedResource(TQOSType type, int16_t id) { return GetAResource(type, id, nullptr, true); }
TQHandle CRezFmt::GetDetachedNamedResource(TQOSType type, ConstStringPtr name) {
    return name ? GetAResource(type, 0, name, true) : 0;
}

// Refills the existing handle, so its value stays good for callers who hold it. If the read fails
// the handle is disposed, and copies of it are dead.
int CRezFmt::ReadPurgedResource(tResRef* ref) {
    uint32_t len = 0;
    int e = ReadStoredLength(*ref, &len);
    if (e) return e;
    if (TQReallocHandle(ref->handle, len) != 0) return kRezErrNoMemory;
    uint8_t st;
    void* p = TQLock(ref->handle, &st);
    e = p ? (len ? ReadAt(p, static_cast<int32_t>(len), mHeader[0] + static_cast<int32_t>(DataOff(*ref)) + 4) : 0)
          : kRezErrNoMemory;
    TQUnLock(ref->handle, st);
    if (e) TQDispose(&ref->handle);
    return e;
}

// Finds the handle by its value, whatever its type and id. One that was never purged also gives 0;
// a handle of another file gives an error, which lets the chain try the next file.
int CRezFmt::LoadAResource(TQHandle handle) {
    if (!handle || !mList) return kRezErrNoResource;
    LockLists();
    int result = kRezErrNoResource;
    for (int32_t i = 0; i < mRefCount; ++i) {
        if (mRefs[i].handle == handle) {
            result = TQIsPurged(handle) ? ReadPurgedResource(&mRefs[i]) : 0;
            break;
        }
    }
    UnlockLists();
    return result;
}

int32_t CRezFmt::GetResourceSize(TQOSType type, int16_t id) {
    if (!mList) return -1;
    LockLists();
    int i = FindRef(type, id, nullptr);
    int32_t size = -1;
    if (i >= 0) {
        const tResRef& r = mRefs[i];
        uint32_t len = 0;
        // A loaded copy may have been resized since it was read, so its size counts before the
        // stored one. A purged handle has no data to measure, hence the length in the file.
        if (r.handle && !TQIsPurged(r.handle))
            size = static_cast<int32_t>(TQGetHandleSize(r.handle));
        else if (ReadStoredLength(r, &len) == 0)
            size = static_cast<int32_t>(len);
    }
    UnlockLists();
    return size;
}

int CRezFmt::EnumResources(TQOSType type, TQEnumRezProc proc, void* userData) {
    if (!mList) return kRezErrNoResource;
    struct Item {
        int16_t id;
        Str255 name;
    };
    std::vector<Item> items;
    LockLists();
    uint8_t code[4];
    CodeBytes(type, code);
    int t = LookupType(code);
    if (t >= 0) {
        int first = (mTypes[t].refOffset - Types() * 8) / 12;
        int count = mTypes[t].countMinus1 + 1;
        // References of one type lie together, so a start and a count are enough; the second bound
        // guards the list's end.
        for (int i = first; i < first + count && i < mRefCount; ++i) {
            Item it;
            it.id = mRefs[i].id;
            RefName(mRefs[i], it.name);
            items.push_back(it);
        }
    }
    UnlockLists();
    if (t < 0) return kRezErrNoResource;
    // The callback works on copies, so it may change the file.
    for (const Item& it : items)
        if (proc && proc(type, it.id, it.name, userData) == kEnumRezStop) break;
    return 0;
}

int CRezFmt::EnumTypes(TQEnumTypeProc proc, void* userData) {
    if (!mList) return kFileNotOpen;
    std::vector<TQOSType> types;
    LockLists();
    // The type bytes are kept in file order, so they are read as big-endian to give the usual
    // code.
    for (int i = 0; i < Types(); ++i) types.push_back(GetBE32(mTypes[i].type));
    UnlockLists();
    for (TQOSType t : types)
        if (proc && proc(t, userData) == kEnumRezStop) break;
    return 0;
}

int CRezFmt::GetRezName(TQOSType type, int16_t id, StringPtr name) {
    if (name) name[0] = 0;
    if (!mList) return kRezErrNoResource;
    LockLists();
    int i = FindRef(type, id, nullptr);
    if (i >= 0 && name) RefName(mRefs[i], name);
    UnlockLists();
    // A resource without a name is still a success, with an empty name; only an absent resource is
    // an error.
    return i >= 0 ? 0 : kRezErrNoResource;
}

// Leaves the id untouched. Data can be looked up by name through GetNamedResource.
int CRezFmt::GetRezID(TQOSType, ConstStringPtr, int16_t*) { return kFileNotImplemented; }

// Tells where the data lies in the file without loading it. The offset points past the length
// field and counts from the base offset, not from the start of the file.
int CRezFmt::GetRezFileInfo(TQOSType type, int16_t id, ConstStringPtr name, int32_t* offset, int32_t* length) {
    if (!mList) return kRezErrNoResource;
    LockLists();
    int i = FindRef(type, id, name);
    int e = kRezErrNoResource;
    if (i >= 0) {
        uint32_t len = 0;
        e = ReadStoredLength(mRefs[i], &len);
        if (!e) {
            if (offset) *offset = mHeader[0] + static_cast<int32_t>(DataOff(mRefs[i])) + 4;
            if (length) *length = static_cast<int32_t>(len);
        }
    }
    UnlockLists();
    return e;
}

// For resources stored inside a larger file. Call it before opening, because the map is read and
// checked against these two values.
void CRezFmt::SetRezBaseOffset(int32_t offset, int32_t length) {
    mBaseOffset = offset;
    mBaseLength = length;
}

int CRezFmt::GetFileName(StringPtr name) {
    if (name) name[0] = 0;
    if (!mFile) return kFileNotFound;
    return mFile->GetFileName(name);
}

int CRezFmt::IsChanged() {
    // mChanged covers the set as a whole, such as a new one from InitCache; edits to single
    // resources show only in the references' marks.
    if (mChanged) return 1;
    if (!mList) return 0;
    LockLists();
    bool any = false;
    for (int32_t i = 0; i < mRefCount && !any; ++i)
        any = (Attr(mRefs[i]) & (kRezAttrChanged | kRezAttrRemoved)) != 0;
    UnlockLists();
    return any ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Charset

void CRezFmt::ReadSrcCharset() {
    TQHandle h = GetResource(kCharsetType, 0);
    // The system charset stands when the resource is missing or shorter than two bytes. The stored
    // value is big-endian: bytes 04 E4 mean 1252.
    mSrcCharset = GetSystemCharset();
    if (h && TQGetHandleSize(h) >= 2) {
        uint8_t st;
        const uint8_t* p = static_cast<const uint8_t*>(TQLock(h, &st));
        if (p) mSrcCharset = GetBE16(p);
        TQUnLock(h, st);
    }
}

void CRezFmt::SetSrcCharset(uint16_t charset) {
    // Takes effect in memory first, so the new charset holds for this object even if the resource
    // below cannot be resized or created.
    mSrcCharset = charset;
    TQHandle h = GetResource(kCharsetType, 0);
    bool existed = h != 0;
    if (existed && TQSetHandleSize(h, 2) != 0) return;
    if (!existed) h = TQNewHandle(2);
    if (!h) return;
    uint8_t st;
    uint8_t* p = static_cast<uint8_t*>(TQLock(h, &st));
    if (p) PutBE16(p, charset);
    TQUnLock(h, st);
    if (existed) {
        ChangedResource(kCharsetType, 0);
    } else if (AddResource(h, kCharsetType, 0, nullptr) != 0) {
        TQDispose(&h);
        return;
    }
    // Committed at once and not left as a pending edit, so calling this writes to the file.
    Commit();
    mSrcCharset = charset;
}

