// The resource-fork file format: creating files and committing changes (see rezfmt.h).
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

// ---------------------------------------------------------------------------
// Write destinations of a commit: the file itself (in place) or a new native file.

struct CRezFmt::Sink {
    // Virtual so that an implementation can be destroyed through a Sink pointer. CommitTo sees
    // only this interface, which lets one routine serve both the rewrite in place and the new
    // file.
    virtual ~Sink() = default;
    // The position counts from the start of the resource file, and each implementation adds its
    // own base. Returns 0 or a file error code, which CommitTo passes on to its caller.
    virtual int WriteAt(const void* data, int32_t count, int32_t position) = 0;
    virtual int SetEOF(int32_t length) = 0;
    virtual bool InPlace() const = 0;
};

struct CRezFmt::FileSink : CRezFmt::Sink {
    CRezFmt* self;
    explicit FileSink(CRezFmt* s) : self(s) {}
    int WriteAt(const void* data, int32_t count, int32_t position) override {
        LONG at = self->mBaseOffset + position;
        // Seek returns the position reached, so any other value means the write would land in the
        // wrong place. Nothing is written in that case.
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
    off_t lengthField;  // where a sidecar keeps the fork's length, -1 for a plain file
    int64_t written = 0;
    int64_t halfway = -1;  // the test seam's stage 1 fires once past this many bytes
    FdSink(int f, off_t b, off_t l) : fd(f), base(b), lengthField(l) {}
    int WriteAt(const void* data, int32_t count, int32_t position) override {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        off_t at = base + position;
        int32_t left = count;
        while (left > 0) {
            // pwrite may store fewer bytes than asked, so the loop advances pointer, position and
            // remainder by what was really written. An interrupted call is simply repeated, and a
            // full disk or quota gets its own code, apart from other write errors.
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
        // The running total only grows, so just one write can cross the mark. With halfway 100, a
        // write taking the total from 90 to 110 fires the hook, and the next one starts at 110 and
        // does not.
        if (halfway >= 0 && before <= halfway && written > halfway && CRezFmt::sCommitHook) CRezFmt::sCommitHook(1);
        return 0;
    }
    int SetEOF(int32_t length) override {
        // The length covers the fork alone, so the base is added. For a sidecar, the entry table
        // must then be given the same fork length, or readers of the table would see a different
        // size.
        if (::ftruncate(fd, base + length) != 0) return kFileWriteError;
        if (lengthField >= 0) {
            // The fork's length in the sidecar's entry table.
            uint8_t len[4];
            PutBE32(len, static_cast<uint32_t>(length));
            if (::pwrite(fd, len, 4, lengthField) != 4) return kFileWriteError;
        }
        return 0;
    }
    bool InPlace() const override { return false; }
};

// ---------------------------------------------------------------------------
// Creating

int CRezFmt::CreateSharedFile(CFile* file, TQOSType fileType, TQOSType creator) {
    // Builds an empty map in memory and lets Commit write it, so a new file goes through the same
    // code as a changed one. The file must exist before its mode and type are set, and must be
    // open before the first bytes are written.
    if (!file) return kFileNotFound;
    ResetToUnopenedState(file);
    // With no data yet, the data area and the map start at the same position. The map length stays
    // 0 here because CommitTo works out the map offset and length when it writes the map.
    mHeader[0] = kNewDataOffset;
    mHeader[1] = kNewDataOffset;
    mHeader[2] = 0;
    mHeader[3] = 0;
    mMap = tRezMapHeader{};
    mFile = file;
    mOpenedHere = false;
    // Every failure after this point leaves the file closed and mFile null, so this object keeps
    // no reference to a file that still belongs to the caller.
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
    // Settings documents hold login names and password digests: private to the
    // user from the start (an existing file keeps its mode when it is rewritten).
    char winPath[280];
    std::string native;
    // The order of the tests matters: the path is converted only after GetPath has filled it, and
    // native is used later only when all three tests succeeded.
    const bool onDisk =
        (file->ObjType() & kFileKindDisk) && file->GetPath(winPath, 256) == 0 && QvPathToNative(winPath, native);
    if (onDisk) {
        ::chmod(native.c_str(), 0600);
        if (std::string side = QvSidecarPath(native); QvIsSidecarFile(side)) ::chmod(side.c_str(), 0600);
    }
    if (fileType || creator) {
        tGenericFileInfo info{};
        e = file->GetFileInfo(&info, 0);
        if (e) return fail(e);
        info.type = fileType;
        info.creator = creator;
        e = file->SetFileInfo(&info);
        if (e) return fail(e);
        // The disk file keeps type and creator in its sidecar.
        if (onDisk) {
            e = QvSetTypeCreator(native, fileType, creator);
            if (e) return fail(e);
            ::chmod(QvSidecarPath(native).c_str(), 0600);
        }
    }
    // The modes are remembered because a replacing commit closes the file and must open it again
    // in the same way.
    mOpenAccess = fsRead | fsWrite;
    mOpenShare = shareDenyWrite;
    e = file->Open(fsRead | fsWrite, shareDenyWrite);
    if (e) return fail(e);
    mOpenedHere = true;
    uint8_t zeros[kNewDataOffset] = {};
    FileSink sink(this);
    // Fills the file up to the data area. The Commit below overwrites the first 16 bytes with the
    // real header, and a replacing commit copies the remaining bytes from here into the new file.
    e = sink.WriteAt(zeros, kNewDataOffset, 0);
    if (e) return fail(e);
    e = MakeEmptyLists();
    if (e) return fail(kRezErrNoMemory);
    // There are no references that could mark the map as changed, so without this an in-place
    // commit would write neither map nor header.
    mChanged = true;
    ReadSrcCharset();
    e = Commit();
    if (e) return fail(e);
    return 0;
}

int CRezFmt::CreateFile(CFile** file, TQOSType creator, TQOSType fileType) {
    if (!file || !*file) return kFileNotFound;
    CFile* f = *file;
    // The two calls take type and creator in opposite order, so the arguments are swapped here on
    // purpose. On failure *file is left as it was and the caller still owns the file.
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
    // Replacing needs the recorded open modes to open the file again, and a file that holds
    // nothing but this resource file: with a base offset or a limited length, the surrounding
    // bytes would be lost. Anything else is rewritten in place.
    return mOpenedHere && mBaseOffset == 0 && mBaseLength == -1 && (mFile->ObjType() & kFileKindDisk) &&
           (mOpenAccess & fsWrite);
}

// Works in passes: stored resources are packed in file order, new and grown ones are appended,
// removed references are dropped, then the map and header are written. The offsets and attributes
// in memory are edited along the way, even when a later step fails, so a caller that needs the old
// state must save it first.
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
    // Going through the data by ascending offset lets an in-place commit slide resources down: as
    // long as stored resources do not overlap, the write position does not pass the data still to
    // be read. References without stored data carry the highest offset and sort last.
    std::stable_sort(order.begin(), order.end(),
                     [this](int32_t a, int32_t b) { return DataOff(mRefs[a]) < DataOff(mRefs[b]); });

    int32_t dataStart = mHeader[0];
    const int64_t avail = DataAreaEnd();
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
        // A new file needs its map and header even when no resource changed.
        mChanged = true;
    }

    uint32_t writePos = 0;
    // Once set, every later resource is copied to its new place. A new file starts with it set,
    // since none of its data is there yet.
    bool moved = !inPlace;
    bool anyRemoved = false;
    for (int32_t idx : order) {
        tResRef& r = mRefs[idx];
        uint32_t off = DataOff(r);
        if (off == kRezNoData) continue;
        // For example, a 10-byte resource at offset 0 ends at 14 with its length field. If the
        // next one is at 20, it and all that follow are moved down to close the gap.
        if (off != writePos) moved = true;  // a gap in the data area counts as a move
        int64_t at = static_cast<int64_t>(dataStart) + off;
        uint8_t lb[4];
        // The sum is made in 64 bits, and the 4-byte length must lie inside the data area before
        // it is read.
        if (at + 4 > avail) {
            e = kRezErrDamaged;
            break;
        }
        e = ReadAt(lb, 4, static_cast<int32_t>(at));
        if (e) break;
        uint32_t oldLen = GetBE32(lb);
        uint8_t attr = Attr(r);
        uint32_t occupies = 0;
        // A removed resource occupies nothing, so the write position stays and the next resource
        // takes its space. The reference itself is dropped further down.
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
            // A grown resource does not fit in its old space. It keeps its changed bit, which is
            // how the append pass finds it, and its old space is free for the resources that
            // follow, since the new data is in memory.
            if (size > oldLen) {
                moved = true;
                SetDataOff(r, kRezNoData);  // written by the append pass
                continue;
            }
            {
                uint8_t st;
                const void* p = TQLock(r.handle, &st);
                // With the same size and place, the stored length is already right and only the
                // data bytes are written.
                if (size == oldLen && !moved) {
                    e = size ? sink.WriteAt(p, static_cast<int32_t>(size), dataStart + static_cast<int32_t>(writePos) + 4) : 0;
                } else {
                    uint8_t nb[4];
                    PutBE32(nb, size);
                    e = sink.WriteAt(nb, 4, dataStart + static_cast<int32_t>(writePos));
                    if (!e && size) e = sink.WriteAt(p, static_cast<int32_t>(size), dataStart + static_cast<int32_t>(writePos) + 4);
                    // A smaller resource pulls the rest down. Going from 100 to 40 bytes it takes
                    // 44 instead of 104, so the next one starts 60 bytes earlier.
                    moved = true;
                }
                TQUnLock(r.handle, st);
            }
            if (e) break;
            SetAttr(r, static_cast<uint8_t>(attr & ~kRezAttrChanged));
            occupies = size + 4;
        } else {
        unchanged:
            // The length comes from the file and may be any 32-bit value. Comparing in 64 bits
            // keeps a huge one from wrapping, here and in the addition of 4 below.
            if (static_cast<int64_t>(oldLen) > avail - at - 4) {
                e = kRezErrDamaged;
                break;
            }
            occupies = oldLen + 4;
            // An unmoved resource is already in place and needs no write. Otherwise length and
            // data are copied front to back, each block read in full before it is written, so
            // source and target may overlap when data slides down.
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
    // Moved data means new offsets, so the map must be written again. A change of equal size in
    // place does not need that.
    if (moved) mChanged = true;

    // Append pass: new and grown resources.
    for (int32_t i = 0; i < mRefCount && !e; ++i) {
        tResRef& r = mRefs[i];
        // The first pass cleared the changed bit of all it wrote, so what is left is new or has
        // outgrown its space.
        if (!(Attr(r) & kRezAttrChanged) || (Attr(r) & kRezAttrRemoved)) continue;
        mChanged = true;
        uint32_t size = r.handle ? TQGetHandleSize(r.handle) : 0;
        if (!r.handle || TQIsPurged(r.handle)) continue;
        // An offset has 24 bits and 0xFFFFFF means no data, so a resource must start below that.
        // One that does not fit is skipped with its changed bit still set, the others are still
        // written, and the caller gets 4704 at the end.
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
    InvalidateIndex();
    {
        // Going backwards, each deletion shifts only references that were already looked at.
        for (int32_t i = mRefCount - 1; i >= 0; --i) {
            if (!(Attr(mRefs[i]) & kRezAttrRemoved)) continue;
            int types = Types();
            uint8_t* refsBase = reinterpret_cast<uint8_t*>(mRefs);
            // Offsets count from the types - 1 field, 2 bytes before the type entries. With 2
            // types, reference 3 is at 2 + 16 + 36 = 54. Types whose references start beyond 54
            // move down by 12, while one starting at 54 keeps its offset.
            uint16_t delOff = static_cast<uint16_t>(types * 8 + i * 12 + 2);
            std::memmove(refsBase + i * 12, refsBase + (i + 1) * 12, static_cast<size_t>(mRefCount - i - 1) * 12);
            mRefCount -= 1;
            for (int k = 0; k < types; ++k)
                if (mTypes[k].refOffset > delOff) mTypes[k].refOffset = static_cast<uint16_t>(mTypes[k].refOffset - 12);
        }
        // The list is unlocked for the resize because its block may move, and locking it again
        // renews mTypes and mRefs.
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
        // The names follow the 30-byte map header and the list. With 2 types and 3 references the
        // list has 16 + 36 = 52 bytes, so the names start at 82, and 10 bytes of names give a map
        // of 92.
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
        // The first 16 bytes of the map are the header copy, so they serve as the header too. It
        // is written after the map it points to, and the file is cut to its new length last.
        if (!e) e = sink.WriteAt(map.data(), kHeaderSize, 0);
        if (!e) e = sink.SetEOF(mHeader[1] + mHeader[3]);
        // Cleared only when all three writes succeeded, so that a later commit tries again.
        if (!e) mChanged = false;
    }
    UnlockLists();
    if (e) return e;
    CheckIntegrity();
    return result;
}

// Writes the whole file anew beside the old one and renames it over it. Until the
// rename has succeeded, the map in memory keeps describing the old file.
int CRezFmt::CommitReplacing() {
    char winPath[280];
    // Without a path there is no place to put a new file beside the old one, so the commit falls
    // back to writing in place.
    if (mFile->GetPath(winPath, 256) != 0) {
        FileSink sink(this);
        return CommitTo(sink, true);
    }
    std::string native;
    if (!QvPathToNative(winPath, native)) return kFileBadPath;
    // The resource fork is kept in the sidecar, so for that fork the sidecar is the file to be
    // replaced.
    bool resFork = mFile->GetFork() == forkResource;
    QvAtomicFile out;
    if (int err = out.Begin(resFork ? QvSidecarPath(native) : native, 0600))
        return err == ENOSPC || err == EDQUOT ? kFileLimit : kFileCantCreate;
    off_t base = 0;
    off_t lengthField = -1;
    if (resFork) {
        uint32_t forkOffset = 0, field = 0;
        if (int e = QvBeginSidecarRewrite(out.Fd(), native, &forkOffset, &field)) return e;
        base = forkOffset;
        lengthField = field;
    }
    FdSink sink(out.Fd(), base, lengthField);
    if (sCommitHook) {
        // Counts only loaded resources, so the halfway mark is an estimate. The lists are locked
        // because mRefs can be used only then.
        int64_t total = mHeader[0];
        LockLists();
        for (int32_t i = 0; i < mRefCount; ++i)
            if (mRefs[i].handle) total += TQGetHandleSize(mRefs[i].handle) + 4;
        UnlockLists();
        sink.halfway = total / 2;
    }
    // The in-memory state that describes the old file, to go back to.
    TQHandle savedList = TQCopyHandle(mList);
    TQHandle savedNames = TQCopyHandle(mNames);
    if (!savedList || !savedNames) {
        if (savedList) TQDispose(&savedList);
        if (savedNames) TQDispose(&savedNames);
        return kRezErrNoMemory;
    }
    int32_t savedHeader[4];
    std::memcpy(savedHeader, mHeader, sizeof savedHeader);
    const tRezMapHeader savedMap = mMap;
    const int32_t savedCount = mRefCount;
    const bool savedChanged = mChanged;
    auto settle = [&](bool restore) {
        // The loaded handles are the same in both states: a commit never disposes one.
        if (restore) {
            InvalidateIndex();
            // After the swap the saved variables hold the edited lists, so the disposal below
            // frees the right pair in both cases. CommitTo has unlocked the lists by the time it
            // returns.
            std::swap(mList, savedList);
            std::swap(mNames, savedNames);
            std::memcpy(mHeader, savedHeader, sizeof savedHeader);
            mMap = savedMap;
            mRefCount = savedCount;
            mChanged = savedChanged;
        }
        TQDispose(&savedList);
        TQDispose(&savedNames);
    };
    int result = CommitTo(sink, false);
    // Too large is not a failure of the whole commit: the new file is complete apart from the
    // skipped resources, so it still replaces the old one and the code is returned at the end.
    if (result != 0 && result != kRezErrTooLarge) {
        settle(true);
        return result;
    }
    if (sCommitHook) sCommitHook(2);
    // If the replacement fails, the old file is still the current one, so memory goes back to
    // describing it.
    if (out.Commit() != 0) {
        settle(true);
        return kFileWriteError;
    }
    settle(false);
    if (sCommitHook) sCommitHook(3);
    // The open stream still reads the old file: open the new one (read-only when
    // it can no longer be written, as a re-open does).
    mFile->Close(0);
    int e = mFile->Open(mOpenAccess, mOpenShare);
    if (e && (mOpenAccess & fsWrite)) {
        // The recorded modes change as well, so CanReplaceWhole refuses from then on. The caller
        // gets an error even when the read-only open works, although the new file is already in
        // place.
        mOpenAccess = fsRead;
        mOpenShare = shareDenyWrite;
        if (mFile->Open(mOpenAccess, mOpenShare) == 0) e = kFileCantOpen;
    }
    if (e) return e;
    return result;
}
