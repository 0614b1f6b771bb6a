// The resource-fork file format (see rezfmt.h).
#include "foundation/rezfmt.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/byteorder.h"
#include "foundation/cfile.h"
#include "foundation/charsets.h"
#include "foundation/debug_out.h"
#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "foundation/sidecar.h"
#include "foundation/sysservices.h"
#include "platform/paths.h"

namespace {

constexpr int32_t kNewDataOffset = 256;
constexpr int32_t kHeaderSize = 16;
constexpr int32_t kMapHeaderSize = 30;
constexpr int32_t kCopyBufferSize = 10240;
constexpr uint32_t kMaxListOffset = 0xFFFF;  // 16-bit offsets in the map
constexpr uint32_t kMaxNameListSize = 0x7FFF;  // name offsets are signed 16-bit (-1 = none)
constexpr TQOSType kCharsetType = FourCC('T', 'Q', 'c', 's');

void CodeBytes(TQOSType type, uint8_t out[4]) { PutBE32(out, type); }

uint8_t Attr(const tResRef& r) { return static_cast<uint8_t>(r.attrOffset >> 24); }
uint32_t DataOff(const tResRef& r) { return r.attrOffset & 0xFFFFFF; }
void SetAttr(tResRef& r, uint8_t a) { r.attrOffset = (r.attrOffset & 0xFFFFFF) | (static_cast<uint32_t>(a) << 24); }
void SetDataOff(tResRef& r, uint32_t off) { r.attrOffset = (r.attrOffset & 0xFF000000u) | (off & 0xFFFFFF); }

bool EqualNoCase(ConstStringPtr a, ConstStringPtr b) { return TQApproxCompString(a, b) == 0; }

}  // namespace

CRezFmt::CommitHook CRezFmt::sCommitHook = nullptr;

// ---------------------------------------------------------------------------
// Write destinations of a commit: the file itself (in place) or a new native file.

struct CRezFmt::Sink {
    virtual ~Sink() = default;
    virtual int WriteAt(const void* data, int32_t count, int32_t position) = 0;
    virtual int SetEOF(int32_t length) = 0;
    virtual bool InPlace() const = 0;
};

struct CRezFmt::FileSink : CRezFmt::Sink {
    CRezFmt* self;
    explicit FileSink(CRezFmt* s) : self(s) {}
    int WriteAt(const void* data, int32_t count, int32_t position) override {
        LONG at = self->mBaseOffset + position;
        if (self->mFile->Seek(at, seekFromStart) != at) return kFileSeekError;
        return self->mFile->Write(data, count);
    }
    int SetEOF(int32_t length) override { return self->mFile->SetEOF(self->mBaseOffset + length); }
    bool InPlace() const override { return true; }
};

// A new native file; `base` is where the fork starts in it (the resource fork of
// a sidecar starts after the sidecar's header and Finder information).
struct CRezFmt::FdSink : CRezFmt::Sink {
    int fd;
    off_t base;
    bool sidecar;
    int64_t written = 0;
    int64_t halfway = -1;  // the test seam's stage 1 fires once past this many bytes
    FdSink(int f, off_t b, bool s) : fd(f), base(b), sidecar(s) {}
    int WriteAt(const void* data, int32_t count, int32_t position) override {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        off_t at = base + position;
        int32_t left = count;
        while (left > 0) {
            ssize_t n = ::pwrite(fd, p, static_cast<size_t>(left), at);
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno == ENOSPC || errno == EDQUOT ? kFileLimit : kFileWriteError;
            }
            p += n;
            at += n;
            left -= static_cast<int32_t>(n);
        }
        int64_t before = written;
        written += count;
        if (halfway >= 0 && before <= halfway && written > halfway && CRezFmt::sCommitHook) CRezFmt::sCommitHook(1);
        return 0;
    }
    int SetEOF(int32_t length) override {
        if (::ftruncate(fd, base + length) != 0) return kFileWriteError;
        if (sidecar) {
            // The fork's length in the sidecar's entry table.
            uint8_t len[4];
            PutBE32(len, static_cast<uint32_t>(length));
            // Entry 2 (resource fork) is the second entry: header 26 + 12 + id 4 + offset 4.
            if (::pwrite(fd, len, 4, 26 + 12 + 8) != 4) return kFileWriteError;
        }
        return 0;
    }
    bool InPlace() const override { return false; }
};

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

CRezFmt::~CRezFmt() { ResetToUnopenedState(nullptr); }

CResFile* NewRezFmt() { return new CRezFmt; }

void TQInstallRezFmt() { TQSetRezFileMaker(&NewRezFmt); }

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

void CRezFmt::UnlockLists() {
    if (mList) TQUnLock(mList, mListState);
    mTypes = nullptr;
    mRefs = nullptr;
}

void CRezFmt::ResetToUnopenedState(CFile* keep) {
    if (mList) {
        LockLists();
        for (int32_t i = 0; mRefs && i < mRefCount; ++i)
            if (mRefs[i].handle) TQDispose(&mRefs[i].handle);
        UnlockLists();
        TQDispose(&mList);
    }
    if (mNames) TQDispose(&mNames);
    mRefCount = 0;
    mMap = tRezMapHeader{};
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

int CRezFmt::MakeEmptyLists() {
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

int CRezFmt::InitCache() {
    ResetToUnopenedState(nullptr);
    mHeader[0] = kNewDataOffset;
    mHeader[1] = kNewDataOffset;
    mHeader[2] = 0;
    mHeader[3] = 0;
    mMap = tRezMapHeader{};
    int e = MakeEmptyLists();
    if (e) return e;
    mChanged = true;
    mSrcCharset = GetSystemCharset();
    return 0;
}

int32_t CRezFmt::AvailableLength() {
    if (mBaseLength != -1) return mBaseLength;
    if (!mFile) return 0;
    LONG end = mFile->Seek(0, seekFromEnd);
    if (end < mBaseOffset) return 0;
    return end - mBaseOffset;
}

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
    if (!file || !*file) {
        if (!mFile || !mOwnsFile) return kFileProgramError;
        CFile* f = mFile;
        if (f->IsOpen()) f->Close(0);
        ResetToUnopenedState(f);
        return OpenOn(f, readOnly, true);
    }
    CFile* f = *file;
    ResetToUnopenedState(f);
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
    e = IByOpenFile(f);
    if (!e && CheckIntegrity() != 0) e = kFileCantOpen;
    if (e) {
        f->Close(0);
        ResetToUnopenedState(f);
        if (!reopen) mFile = nullptr;
        mOpenedHere = false;
        return e;
    }
    mOpenedHere = true;
    return result;
}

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
    for (int i = 0; i < 4; ++i)
        if (mHeader[i] < 0 || mHeader[i] > avail) return kRezErrDamaged;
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

    int64_t listStart = static_cast<int64_t>(mHeader[1]) + mMap.typeListOffset + 2;
    int64_t listSize = static_cast<int64_t>(mMap.nameListOffset) - mMap.typeListOffset - 2;
    int64_t namesStart = static_cast<int64_t>(mHeader[1]) + mMap.nameListOffset;
    // Lists read from the file must lie inside it.
    if (listSize < 0 || listStart + listSize > avail || namesStart > avail) return kRezErrDamaged;
    int64_t refBytes = listSize - static_cast<int64_t>(Types()) * 8;
    mRefCount = refBytes < 0 ? 0 : static_cast<int32_t>(refBytes / 12);

    mList = TQNewHandle(static_cast<uint32_t>(listSize));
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
        for (int i = 0; i < types && (i + 1) * 8 <= listSize; ++i) {
            uint8_t* p = raw + i * 8;
            tResType t;
            std::memcpy(t.type, p, 4);
            t.countMinus1 = static_cast<int16_t>(GetBE16(p + 4));
            t.refOffset = GetBE16(p + 6);
            std::memcpy(p, &t, 8);
        }
        if (refBytes >= 0) {
            uint8_t* refs = raw + types * 8;
            for (int32_t i = 0; i < mRefCount; ++i) {
                uint8_t* p = refs + i * 12;
                tResRef r;
                r.id = static_cast<int16_t>(GetBE16(p));
                r.nameOffset = static_cast<int16_t>(GetBE16(p + 2));
                r.attrOffset = GetBE32(p + 4);
                r.handle = 0;
                std::memcpy(p, &r, 12);
            }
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
        return e == kFileEOF ? kRezErrDamaged : e;
    }
    // Every type's references must lie inside the reference list, so that lookups
    // never leave it (a count or offset pointing elsewhere is a damaged file).
    if (refBytes >= 0 && listSize == static_cast<int64_t>(Types()) * 8 + static_cast<int64_t>(mRefCount) * 12) {
        LockLists();
        bool bad = false;
        for (int i = 0; i < Types() && !bad; ++i) {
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
    mChanged = false;
    ReadSrcCharset();
    return 0;
}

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
    if (mRefs && mNames) {
        uint8_t st;
        const uint8_t* names = static_cast<const uint8_t*>(TQLock(mNames, &st));
        for (int32_t i = 0; i < mRefCount; ++i) {
            int16_t off = mRefs[i].nameOffset;
            if (off == -1) continue;
            if (off < 0 || static_cast<uint32_t>(off) >= namesSize) {
                badName = true;
                continue;
            }
            used += names[off] + 1u;
        }
        TQUnLock(mNames, st);
    }
    UnlockLists();
    if (badName) {
        TQprintf("CRezFmt: Bad name offset\n");
        failed = 5;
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

int CRezFmt::LookupReference(int t, int16_t id, ConstStringPtr name) {
    int types = Types();
    int first = (mTypes[t].refOffset - types * 8) / 12;
    int count = mTypes[t].countMinus1 + 1;
    for (int i = first; i < first + count && i < mRefCount; ++i) {
        if (name) {
            Str255 n;
            RefName(mRefs[i], n);
            if (EqualNoCase(n, name)) return i;
        } else if (mRefs[i].id == id) {
            return i;
        }
    }
    return -1;
}

// Index of the reference (lists must be locked), -1 when absent.
int CRezFmt::FindRef(TQOSType type, int16_t id, ConstStringPtr name) {
    if (!mTypes) return -1;
    uint8_t code[4];
    CodeBytes(type, code);
    int t = LookupType(code);
    if (t < 0) return -1;
    return LookupReference(t, id, name);
}

int CRezFmt::ReadStoredLength(const tResRef& ref, uint32_t* length) {
    if (!mFile || DataOff(ref) == kRezNoData) return kRezErrNoResource;
    int64_t at = static_cast<int64_t>(mHeader[0]) + DataOff(ref);
    int32_t avail = AvailableLength();
    if (at + 4 > avail) return kRezErrDamaged;
    uint8_t b[4];
    int e = ReadAt(b, 4, static_cast<int32_t>(at));
    if (e) return e;
    uint32_t len = GetBE32(b);
    // A length that runs past the end of the file is damage, not an allocation size.
    if (static_cast<int64_t>(len) > avail - at - 4) return kRezErrDamaged;
    *length = len;
    return 0;
}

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
                if (detach) r.handle = 0;
            }
        } else if (mFile) {
            uint32_t len = 0;
            if (ReadStoredLength(r, &len) == 0) {
                TQHandle h = TQNewHandle(len);
                if (h) {
                    uint8_t st;
                    void* p = TQLock(h, &st);
                    int e = len ? ReadAt(p, static_cast<int32_t>(len), mHeader[0] + static_cast<int32_t>(DataOff(r)) + 4)
                                : 0;
                    TQUnLock(h, st);
                    if (e) {
                        TQDispose(&h);
                    } else {
                        result = h;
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
    return name ? GetAResource(type, 0, name, false) : 0;
}
TQHandle CRezFmt::GetDetachedResource(TQOSType type, int16_t id) { return GetAResource(type, id, nullptr, true); }
TQHandle CRezFmt::GetDetachedNamedResource(TQOSType type, ConstStringPtr name) {
    return name ? GetAResource(type, 0, name, true) : 0;
}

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
    return i >= 0 ? 0 : kRezErrNoResource;
}

int CRezFmt::GetRezID(TQOSType, ConstStringPtr, int16_t*) { return kFileNotImplemented; }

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
// Names

int CRezFmt::DeleteName(int16_t offset) {
    if (offset == -1 || !mNames) return 0;
    uint32_t size = TQGetHandleSize(mNames);
    if (offset < 0 || static_cast<uint32_t>(offset) >= size) return kRezErrMemCorrupt;
    uint8_t st;
    uint8_t* names = static_cast<uint8_t*>(TQLock(mNames, &st));
    uint32_t len = std::min<uint32_t>(names[offset] + 1u, size - offset);
    TQUnLock(mNames, st);
    TQDeleteFromHandle(mNames, offset, static_cast<int32_t>(len));
    // Lists are locked by the caller.
    for (int32_t i = 0; i < mRefCount; ++i)
        if (mRefs[i].nameOffset != -1 && mRefs[i].nameOffset >= offset)
            mRefs[i].nameOffset = static_cast<int16_t>(mRefs[i].nameOffset - static_cast<int32_t>(len));
    mChanged = true;
    return 0;
}

int CRezFmt::AppendName(ConstStringPtr name, int16_t* offset) {
    *offset = -1;
    if (!name || !name[0]) return 0;
    uint32_t size = TQGetHandleSize(mNames);
    if (size + name[0] + 1u > kMaxNameListSize) return kRezErrTooLarge;
    if (TQPtrAndHandle(name, mNames, name[0] + 1u) != 0) return kRezErrNoMemory;
    *offset = static_cast<int16_t>(size);
    return 0;
}

int CRezFmt::SetRezName(TQOSType type, int16_t id, ConstStringPtr name) {
    if (!mList) return kRezErrNoResource;
    LockLists();
    int i = FindRef(type, id, nullptr);
    if (i < 0) {
        UnlockLists();
        return kRezErrNoResource;
    }
    DeleteName(mRefs[i].nameOffset);
    mRefs[i].nameOffset = -1;
    int16_t off = -1;
    if (name && name[0] && AppendName(name, &off) == 0) mRefs[i].nameOffset = off;
    mChanged = true;
    UnlockLists();
    CheckIntegrity();
    return 0;
}

int CRezFmt::ChangedResource(TQOSType type, int16_t id) {
    if (!mList) return kRezErrNoResource;
    LockLists();
    int i = FindRef(type, id, nullptr);
    if (i >= 0) SetAttr(mRefs[i], Attr(mRefs[i]) | kRezAttrChanged);
    UnlockLists();
    return i >= 0 ? 0 : kRezErrNoResource;
}

int CRezFmt::SetRezID(TQOSType type, int16_t id, int16_t newId) {
    if (!mList) return kRezErrNoResource;
    LockLists();
    int i = FindRef(type, id, nullptr);
    if (i >= 0) {
        mRefs[i].id = newId;
        mChanged = true;
    }
    UnlockLists();
    return i >= 0 ? 0 : kRezErrNoResource;
}

// ---------------------------------------------------------------------------
// Adding and removing

int CRezFmt::AddRez(TQHandle handle, const uint8_t code[4], int16_t id, ConstStringPtr name,
                    const uint32_t* attrOffset) {
    if (!mList && MakeEmptyLists() != 0) return kRezErrNoMemory;
    LockLists();
    int types = Types();
    int t = LookupType(code);
    UnlockLists();
    uint32_t oldSize = TQGetHandleSize(mList);
    uint32_t grow = t >= 0 ? 12 : 20;
    // The map's offsets are 16-bit: the name-list offset (30 + the lists) must fit.
    if (30u + oldSize + grow > kMaxListOffset) return kRezErrTooLarge;
    if (TQSetHandleSize(mList, oldSize + grow) != 0) return kRezErrNoMemory;

    LockLists();
    uint8_t* base = reinterpret_cast<uint8_t*>(mTypes);
    int newIndex;  // index of the new reference
    if (t >= 0) {
        int first = (mTypes[t].refOffset - types * 8) / 12;
        newIndex = first + mTypes[t].countMinus1 + 1;
        uint8_t* refsBase = base + types * 8;
        std::memmove(refsBase + (newIndex + 1) * 12, refsBase + newIndex * 12,
                     static_cast<size_t>(mRefCount - newIndex) * 12);
        uint16_t newOff = static_cast<uint16_t>(types * 8 + newIndex * 12 + 2);
        for (int k = 0; k < types; ++k)
            if (k != t && mTypes[k].refOffset >= newOff) mTypes[k].refOffset = static_cast<uint16_t>(mTypes[k].refOffset + 12);
        mTypes[t].countMinus1 = static_cast<int16_t>(mTypes[t].countMinus1 + 1);
    } else {
        // Insert the type entry: the references move up 8 bytes.
        std::memmove(base + (types + 1) * 8, base + types * 8, static_cast<size_t>(mRefCount) * 12);
        for (int k = 0; k < types; ++k) mTypes[k].refOffset = static_cast<uint16_t>(mTypes[k].refOffset + 8);
        newIndex = mRefCount;
        tResType nt;
        std::memcpy(nt.type, code, 4);
        nt.countMinus1 = 0;
        nt.refOffset = static_cast<uint16_t>((types + 1) * 8 + newIndex * 12 + 2);
        std::memcpy(base + types * 8, &nt, 8);
        mMap.typesMinus1 = static_cast<int16_t>(mMap.typesMinus1 + 1);
        UnlockLists();
        LockLists();
    }
    tResRef r;
    r.id = id;
    r.nameOffset = -1;
    r.attrOffset = attrOffset ? *attrOffset : ((static_cast<uint32_t>(kRezAttrChanged) << 24) | kRezNoData);
    r.handle = handle;
    mRefs[newIndex] = r;
    mRefCount += 1;
    int16_t off = -1;
    if (name && name[0] && AppendName(name, &off) == 0) mRefs[newIndex].nameOffset = off;
    mChanged = true;
    UnlockLists();
    CheckIntegrity();
    return 0;
}

int CRezFmt::AddResource(TQHandle handle, TQOSType type, int16_t id, ConstStringPtr name) {
    uint8_t code[4];
    CodeBytes(type, code);
    return AddRez(handle, code, id, name, nullptr);
}

// Lists locked by the caller; they are unlocked and locked again around resizes.
int CRezFmt::DeleteReferenceAndType(int refIndex) {
    int types = Types();
    int t = -1;
    for (int k = 0; k < types; ++k) {
        int first = (mTypes[k].refOffset - types * 8) / 12;
        if (refIndex >= first && refIndex <= first + mTypes[k].countMinus1) {
            t = k;
            break;
        }
    }
    if (t < 0 || refIndex >= mRefCount) return kRezErrMemCorrupt;
    uint8_t* base = reinterpret_cast<uint8_t*>(mTypes);
    mTypes[t].countMinus1 = static_cast<int16_t>(mTypes[t].countMinus1 - 1);
    if (mTypes[t].countMinus1 < 0) {
        // Drop the type entry: everything after it moves down 8 bytes.
        uint32_t size = static_cast<uint32_t>(types) * 8 + static_cast<uint32_t>(mRefCount) * 12;
        std::memmove(base + t * 8, base + (t + 1) * 8, size - (t + 1) * 8);
        types -= 1;
        mMap.typesMinus1 = static_cast<int16_t>(mMap.typesMinus1 - 1);
        for (int k = 0; k < types; ++k)
            if (mTypes[k].refOffset > 0) mTypes[k].refOffset = static_cast<uint16_t>(mTypes[k].refOffset - 8);
    }
    // Delete the 12-byte reference.
    uint8_t* refsBase = base + types * 8;
    uint16_t delOff = static_cast<uint16_t>(types * 8 + refIndex * 12 + 2);
    std::memmove(refsBase + refIndex * 12, refsBase + (refIndex + 1) * 12,
                 static_cast<size_t>(mRefCount - refIndex - 1) * 12);
    mRefCount -= 1;
    for (int k = 0; k < types; ++k)
        if (mTypes[k].refOffset > delOff) mTypes[k].refOffset = static_cast<uint16_t>(mTypes[k].refOffset - 12);
    UnlockLists();
    TQSetHandleSize(mList, static_cast<uint32_t>(types) * 8 + static_cast<uint32_t>(mRefCount) * 12);
    LockLists();
    mChanged = true;
    return 0;
}

int CRezFmt::RemoveResource(TQOSType type, int16_t id) {
    if (!mList) return kRezErrNoResource;
    LockLists();
    int i = FindRef(type, id, nullptr);
    if (i < 0) {
        UnlockLists();
        return kRezErrNoResource;
    }
    if (mRefs[i].handle) TQDispose(&mRefs[i].handle);
    DeleteName(mRefs[i].nameOffset);
    tResRef copy = mRefs[i];
    int e = DeleteReferenceAndType(i);
    UnlockLists();
    if (e) return e;
    if (DataOff(copy) != kRezNoData) {
        // Keep a removed copy outside every type's range, so that the next commit
        // knows which data it frees.
        copy.nameOffset = -1;
        copy.handle = 0;
        SetAttr(copy, static_cast<uint8_t>((Attr(copy) & ~kRezAttrChanged) | kRezAttrRemoved));
        uint32_t size = TQGetHandleSize(mList);
        if (TQSetHandleSize(mList, size + 12) == 0) {
            LockLists();
            mRefs[mRefCount] = copy;
            mRefCount += 1;
            UnlockLists();
        }
    }
    mChanged = true;
    CheckIntegrity();
    return 0;
}

int CRezFmt::SetRezType(TQOSType type, int16_t id, TQOSType newType) {
    if (!mList) return kRezErrNoResource;
    LockLists();
    int i = FindRef(type, id, nullptr);
    if (i < 0) {
        UnlockLists();
        return kRezErrNoResource;
    }
    Str255 name;
    RefName(mRefs[i], name);
    uint32_t word = mRefs[i].attrOffset;
    TQHandle h = mRefs[i].handle;
    DeleteName(mRefs[i].nameOffset);
    mRefs[i].nameOffset = -1;
    UnlockLists();
    uint8_t code[4];
    CodeBytes(newType, code);
    int e = AddRez(h, code, id, name, &word);
    if (e) return e;
    LockLists();
    // The old reference (the handle now belongs to the new one).
    uint8_t oldCode[4];
    CodeBytes(type, oldCode);
    int t = LookupType(oldCode);
    int old = -1;
    if (t >= 0) {
        int first = (mTypes[t].refOffset - Types() * 8) / 12;
        for (int k = first; k <= first + mTypes[t].countMinus1; ++k)
            if (mRefs[k].id == id && mRefs[k].handle == h && mRefs[k].nameOffset == -1 && mRefs[k].attrOffset == word) {
                old = k;
                break;
            }
    }
    e = old >= 0 ? DeleteReferenceAndType(old) : kRezErrMemCorrupt;
    UnlockLists();
    CheckIntegrity();
    return e;
}

int CRezFmt::ReleaseAResource(TQHandle* handle) {
    if (!handle || !*handle || !mList) return kRezErrNoResource;
    bool wasLocked = mTypes != nullptr;
    if (!wasLocked) LockLists();
    int result = kRezErrNoResource;
    for (int32_t i = 0; i < mRefCount; ++i) {
        if (mRefs[i].handle == *handle) {
            // An uncommitted change stays with the file until the commit.
            if (!(Attr(mRefs[i]) & kRezAttrChanged)) TQDispose(&mRefs[i].handle);
            *handle = 0;
            result = 0;
            break;
        }
    }
    if (!wasLocked) UnlockLists();
    return result;
}

void CRezFmt::PurgeAllResources() {
    if (mList) {
        bool wasLocked = mTypes != nullptr;
        if (!wasLocked) LockLists();
        for (int32_t i = 0; i < mRefCount; ++i) {
            TQHandle h = mRefs[i].handle;
            if (h && !(Attr(mRefs[i]) & kRezAttrChanged) && !TQIsHandleLocked(h)) TQPurge(h);
        }
        if (!wasLocked) UnlockLists();
    }
    TQPurgeMem(0x7FFFFFFF);
}

// ---------------------------------------------------------------------------
// Charset

void CRezFmt::ReadSrcCharset() {
    TQHandle h = GetResource(kCharsetType, 0);
    mSrcCharset = GetSystemCharset();
    if (h && TQGetHandleSize(h) >= 2) {
        uint8_t st;
        const uint8_t* p = static_cast<const uint8_t*>(TQLock(h, &st));
        if (p) mSrcCharset = GetBE16(p);
        TQUnLock(h, st);
    }
}

void CRezFmt::SetSrcCharset(uint16_t charset) {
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
    Commit();
    mSrcCharset = charset;
}

// ---------------------------------------------------------------------------
// Creating

int CRezFmt::CreateSharedFile(CFile* file, TQOSType fileType, TQOSType creator) {
    if (!file) return kFileNotFound;
    ResetToUnopenedState(file);
    mHeader[0] = kNewDataOffset;
    mHeader[1] = kNewDataOffset;
    mHeader[2] = 0;
    mHeader[3] = 0;
    mMap = tRezMapHeader{};
    mFile = file;
    mOpenedHere = false;
    auto fail = [&](int e) {
        if (file->IsOpen()) file->Close(0);
        ResetToUnopenedState(file);
        mFile = nullptr;
        mOwnsFile = false;
        mOpenedHere = false;
        return e;
    };
    int e = file->Create();
    if (e) return fail(e);
    if (fileType || creator) {
        tGenericFileInfo info{};
        e = file->GetFileInfo(&info, 0);
        if (e) return fail(e);
        info.type = fileType;
        info.creator = creator;
        e = file->SetFileInfo(&info);
        if (e) return fail(e);
        // The disk file keeps type and creator in its sidecar.
        char winPath[280];
        std::string native;
        if ((file->ObjType() & kFileKindDisk) && file->GetPath(winPath, 256) == 0 && QvPathToNative(winPath, native)) {
            e = QvSetTypeCreator(native, fileType, creator);
            if (e) return fail(e);
        }
    }
    mOpenAccess = fsRead | fsWrite;
    mOpenShare = shareDenyWrite;
    e = file->Open(fsRead | fsWrite, shareDenyWrite);
    if (e) return fail(e);
    mOpenedHere = true;
    uint8_t zeros[kNewDataOffset] = {};
    FileSink sink(this);
    e = sink.WriteAt(zeros, kNewDataOffset, 0);
    if (e) return fail(e);
    e = MakeEmptyLists();
    if (e) return fail(kRezErrNoMemory);
    mChanged = true;
    ReadSrcCharset();
    e = Commit();
    if (e) return fail(e);
    return 0;
}

int CRezFmt::CreateFile(CFile** file, TQOSType creator, TQOSType fileType) {
    if (!file || !*file) return kFileNotFound;
    CFile* f = *file;
    int e = CreateSharedFile(f, fileType, creator);
    if (e) return e;
    *file = nullptr;
    mOwnsFile = true;
    return 0;
}

// ---------------------------------------------------------------------------
// Committing

int CRezFmt::Commit() {
    if (!mFile) return kFileNotFound;
    if (!mList) return kFileNotOpen;
    if (CanReplaceWhole()) return CommitReplacing();
    FileSink sink(this);
    return CommitTo(sink, true);
}

bool CRezFmt::CanReplaceWhole() {
    return mOpenedHere && mBaseOffset == 0 && mBaseLength == -1 && (mFile->ObjType() & kFileKindDisk) &&
           (mOpenAccess & fsWrite);
}

int CRezFmt::CommitTo(Sink& sink, bool inPlace) {
    std::vector<int32_t> order(static_cast<size_t>(mRefCount));
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(kCopyBufferSize);
    } catch (...) {
        return kRezErrNoMemory;
    }
    int result = 0;
    int e = 0;
    LockLists();
    for (int32_t i = 0; i < mRefCount; ++i) order[static_cast<size_t>(i)] = i;
    std::stable_sort(order.begin(), order.end(),
                     [this](int32_t a, int32_t b) { return DataOff(mRefs[a]) < DataOff(mRefs[b]); });

    int32_t dataStart = mHeader[0];
    const int64_t avail = AvailableLength();
    if (!inPlace) {
        // A new file: the bytes between the header and the data area come along.
        for (int32_t pos = kHeaderSize; pos < dataStart && !e;) {
            int32_t n = std::min<int32_t>(kCopyBufferSize, dataStart - pos);
            e = ReadAt(buffer.data(), n, pos);
            if (e == kFileEOF) {
                std::memset(buffer.data(), 0, static_cast<size_t>(n));
                e = 0;
            }
            if (!e) e = sink.WriteAt(buffer.data(), n, pos);
            pos += n;
        }
        if (e) {
            UnlockLists();
            return e;
        }
        mChanged = true;
    }

    uint32_t writePos = 0;
    bool moved = !inPlace;
    bool anyRemoved = false;
    for (int32_t idx : order) {
        tResRef& r = mRefs[idx];
        uint32_t off = DataOff(r);
        if (off == kRezNoData) continue;
        if (off != writePos) moved = true;  // a gap in the data area counts as a move
        int64_t at = static_cast<int64_t>(dataStart) + off;
        uint8_t lb[4];
        if (at + 4 > avail) {
            e = kRezErrDamaged;
            break;
        }
        e = ReadAt(lb, 4, static_cast<int32_t>(at));
        if (e) break;
        uint32_t oldLen = GetBE32(lb);
        uint8_t attr = Attr(r);
        uint32_t occupies = 0;
        if (attr & kRezAttrRemoved) {
            moved = true;
            anyRemoved = true;
        } else if (attr & kRezAttrChanged) {
            uint32_t size = r.handle ? TQGetHandleSize(r.handle) : 0;
            if (!r.handle || TQIsPurged(r.handle)) {
                // Nothing in memory to write: keep the stored data.
                SetAttr(r, static_cast<uint8_t>(attr & ~kRezAttrChanged));
                attr = Attr(r);
                goto unchanged;
            }
            if (size > oldLen) {
                moved = true;
                SetDataOff(r, kRezNoData);  // written by the append pass
                continue;
            }
            {
                uint8_t st;
                const void* p = TQLock(r.handle, &st);
                if (size == oldLen && !moved) {
                    e = size ? sink.WriteAt(p, static_cast<int32_t>(size), dataStart + static_cast<int32_t>(writePos) + 4) : 0;
                } else {
                    uint8_t nb[4];
                    PutBE32(nb, size);
                    e = sink.WriteAt(nb, 4, dataStart + static_cast<int32_t>(writePos));
                    if (!e && size) e = sink.WriteAt(p, static_cast<int32_t>(size), dataStart + static_cast<int32_t>(writePos) + 4);
                    moved = true;
                }
                TQUnLock(r.handle, st);
            }
            if (e) break;
            SetAttr(r, static_cast<uint8_t>(attr & ~kRezAttrChanged));
            occupies = size + 4;
        } else {
        unchanged:
            if (static_cast<int64_t>(oldLen) > avail - at - 4) {
                e = kRezErrDamaged;
                break;
            }
            occupies = oldLen + 4;
            if (moved) {
                uint32_t done = 0;
                while (done < occupies && !e) {
                    int32_t n = static_cast<int32_t>(std::min<uint32_t>(kCopyBufferSize, occupies - done));
                    e = ReadAt(buffer.data(), n, static_cast<int32_t>(at + done));
                    if (e == kFileEOF) e = kRezErrDamaged;
                    if (!e) e = sink.WriteAt(buffer.data(), n, dataStart + static_cast<int32_t>(writePos + done));
                    done += static_cast<uint32_t>(n);
                }
                if (e) break;
            }
        }
        SetDataOff(r, writePos);
        writePos += occupies;
    }
    if (moved) mChanged = true;

    // Append pass: new and grown resources.
    for (int32_t i = 0; i < mRefCount && !e; ++i) {
        tResRef& r = mRefs[i];
        if (!(Attr(r) & kRezAttrChanged) || (Attr(r) & kRezAttrRemoved)) continue;
        mChanged = true;
        uint32_t size = r.handle ? TQGetHandleSize(r.handle) : 0;
        if (!r.handle || TQIsPurged(r.handle)) continue;
        if (writePos >= kRezNoData || size >= 0x1000000u) {
            SetDataOff(r, kRezNoData);
            TQprintf(" ** TOO LARGE **\n");
            result = kRezErrTooLarge;
            continue;
        }
        uint8_t nb[4];
        PutBE32(nb, size);
        uint8_t st;
        const void* p = TQLock(r.handle, &st);
        e = sink.WriteAt(nb, 4, dataStart + static_cast<int32_t>(writePos));
        if (!e && size) e = sink.WriteAt(p, static_cast<int32_t>(size), dataStart + static_cast<int32_t>(writePos) + 4);
        TQUnLock(r.handle, st);
        if (e) break;
        SetDataOff(r, writePos);
        SetAttr(r, static_cast<uint8_t>(Attr(r) & ~kRezAttrChanged));
        writePos += size + 4;
    }
    if (e) {
        UnlockLists();
        return e;
    }

    // Drop the removed references.
    (void)anyRemoved;
    {
        for (int32_t i = mRefCount - 1; i >= 0; --i) {
            if (!(Attr(mRefs[i]) & kRezAttrRemoved)) continue;
            int types = Types();
            uint8_t* refsBase = reinterpret_cast<uint8_t*>(mRefs);
            uint16_t delOff = static_cast<uint16_t>(types * 8 + i * 12 + 2);
            std::memmove(refsBase + i * 12, refsBase + (i + 1) * 12, static_cast<size_t>(mRefCount - i - 1) * 12);
            mRefCount -= 1;
            for (int k = 0; k < types; ++k)
                if (mTypes[k].refOffset > delOff) mTypes[k].refOffset = static_cast<uint16_t>(mTypes[k].refOffset - 12);
        }
        UnlockLists();
        TQSetHandleSize(mList, static_cast<uint32_t>(Types()) * 8 + static_cast<uint32_t>(mRefCount) * 12);
        LockLists();
    }

    if (mChanged) {
        uint32_t listSize = TQGetHandleSize(mList);
        uint32_t namesSize = TQGetHandleSize(mNames);
        mHeader[2] = static_cast<int32_t>(writePos);
        mHeader[1] = mHeader[0] + mHeader[2];
        mMap.typeListOffset = 28;
        mMap.nameListOffset = static_cast<uint16_t>(30 + listSize);
        mHeader[3] = static_cast<int32_t>(30 + listSize + namesSize);
        std::vector<uint8_t> map(30 + listSize + namesSize);
        for (int i = 0; i < 4; ++i) PutBE32(map.data() + 4 * i, static_cast<uint32_t>(mHeader[i]));
        for (int i = 0; i < 4; ++i) mMap.headerCopy[i] = mHeader[i];
        PutBE32(map.data() + 16, mMap.reserved1);
        PutBE16(map.data() + 20, mMap.reserved2);
        PutBE16(map.data() + 22, mMap.attributes);
        PutBE16(map.data() + 24, mMap.typeListOffset);
        PutBE16(map.data() + 26, mMap.nameListOffset);
        PutBE16(map.data() + 28, static_cast<uint16_t>(mMap.typesMinus1));
        uint8_t* q = map.data() + 30;
        for (int i = 0; i < Types(); ++i, q += 8) {
            std::memcpy(q, mTypes[i].type, 4);
            PutBE16(q + 4, static_cast<uint16_t>(mTypes[i].countMinus1));
            PutBE16(q + 6, mTypes[i].refOffset);
        }
        for (int32_t i = 0; i < mRefCount; ++i, q += 12) {
            PutBE16(q, static_cast<uint16_t>(mRefs[i].id));
            PutBE16(q + 2, static_cast<uint16_t>(mRefs[i].nameOffset));
            PutBE32(q + 4, mRefs[i].attrOffset);
            PutBE32(q + 8, 0);  // the handle slot means nothing in a file
        }
        if (namesSize) {
            uint8_t st;
            const void* n = TQLock(mNames, &st);
            std::memcpy(q, n, namesSize);
            TQUnLock(mNames, st);
        }
        e = sink.WriteAt(map.data(), static_cast<int32_t>(map.size()), mHeader[1]);
        if (!e) e = sink.WriteAt(map.data(), kHeaderSize, 0);
        if (!e) e = sink.SetEOF(mHeader[1] + mHeader[3]);
        if (!e) mChanged = false;
    }
    UnlockLists();
    if (e) return e;
    CheckIntegrity();
    return result;
}

// Writes the whole file anew beside the old one and renames it over it.
int CRezFmt::CommitReplacing() {
    char winPath[280];
    if (mFile->GetPath(winPath, 256) != 0) {
        FileSink sink(this);
        return CommitTo(sink, true);
    }
    std::string native;
    if (!QvPathToNative(winPath, native)) return kFileBadPath;
    bool resFork = mFile->GetFork() == forkResource;
    std::string target = resFork ? QvSidecarPath(native) : native;
    size_t slash = target.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    std::string leaf = slash == std::string::npos ? target : target.substr(slash + 1);
    // A sidecar-style name keeps an abandoned temporary file out of folder listings.
    std::string tmpl = folder + (folder == "/" ? "" : "/") + "._~" + leaf.substr(0, 100) + ".XXXXXX";
    std::vector<char> tmpPath(tmpl.begin(), tmpl.end());
    tmpPath.push_back(0);
    int fd = ::mkostemp(tmpPath.data(), O_CLOEXEC);
    if (fd < 0) return errno == ENOSPC || errno == EDQUOT ? kFileLimit : kFileCantCreate;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);

    auto abandon = [&](int e) {
        ::close(fd);
        ::unlink(tmpPath.data());
        return e;
    };
    off_t base = 0;
    if (resFork) {
        QvSidecarInfo info;
        if (QvReadSidecar(native, info) != 0) info = QvSidecarInfo{};
        // A fresh sidecar: header, Finder information with type and creator, and an
        // empty resource fork as its last entry.
        uint8_t head[kADResForkOffset] = {};
        PutBE32(head + 0, kAppleDoubleMagic);
        PutBE32(head + 4, kAppleDoubleVersion);
        PutBE16(head + 24, 2);
        PutBE32(head + 26, kADEntryFinderInfo);
        PutBE32(head + 30, kADFinderInfoOffset);
        PutBE32(head + 34, kADFinderInfoSize);
        PutBE32(head + 38, kADEntryResourceFork);
        PutBE32(head + 42, kADResForkOffset);
        PutBE32(head + 46, 0);
        PutBE32(head + kADFinderInfoOffset, info.type);
        PutBE32(head + kADFinderInfoOffset + 4, info.creator);
        if (::pwrite(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return abandon(kFileWriteError);
        base = kADResForkOffset;
    }
    FdSink sink(fd, base, resFork);
    if (sCommitHook) {
        int64_t total = mHeader[0];
        LockLists();
        for (int32_t i = 0; i < mRefCount; ++i)
            if (mRefs[i].handle) total += TQGetHandleSize(mRefs[i].handle) + 4;
        UnlockLists();
        sink.halfway = total / 2;
    }
    // Keep the in-memory state to go back to if the new file cannot be finished.
    TQHandle savedList = TQCopyHandle(mList);
    TQHandle savedNames = TQCopyHandle(mNames);
    int32_t savedHeader[4];
    std::memcpy(savedHeader, mHeader, sizeof savedHeader);
    tRezMapHeader savedMap = mMap;
    int32_t savedCount = mRefCount;
    bool savedChanged = mChanged;
    auto restore = [&]() {
        // Back to the state that describes the old file (the loaded handles are
        // the same in both: a commit never disposes one).
        if (!savedList || !savedNames) return;
        TQDispose(&mList);
        TQDispose(&mNames);
        mList = savedList;
        mNames = savedNames;
        savedList = savedNames = 0;
        std::memcpy(mHeader, savedHeader, sizeof savedHeader);
        mMap = savedMap;
        mRefCount = savedCount;
        mChanged = savedChanged;
    };
    int result = CommitTo(sink, false);
    if (result != 0 && result != kRezErrTooLarge) {
        restore();
        if (savedList) TQDispose(&savedList);
        if (savedNames) TQDispose(&savedNames);
        return abandon(result);
    }
    if (::fsync(fd) != 0) {
        restore();
        if (savedList) TQDispose(&savedList);
        if (savedNames) TQDispose(&savedNames);
        return abandon(kFileWriteError);
    }
    if (savedList) TQDispose(&savedList);
    if (savedNames) TQDispose(&savedNames);
    ::close(fd);
    if (sCommitHook) sCommitHook(2);
    if (::rename(tmpPath.data(), target.c_str()) != 0) {
        ::unlink(tmpPath.data());
        return kFileWriteError;
    }
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
    if (sCommitHook) sCommitHook(3);
    // The open stream still reads the old file: open the new one.
    mFile->Close(0);
    int e = mFile->Open(mOpenAccess, mOpenShare);
    if (e) return e;
    return result;
}
