// Disk file: open, buffered read, write, positioned transfers, seek, end of file,
// flush and close; forks; share modes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/handles.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "task/worker_fs.h"
#include "tqfile/cdiskfile.h"
#include "tqfile/dirsearch.h"
#include "tqfile/paths.h"
#include "tqfile/src/diskfile_internal.h"
#include "foundation/sidecar.h"

// Buffer bookkeeping shared by the CDiskFile objects: the size for new buffers, the cap on their
// total, the bytes now allocated and the number of buffers. The cap starts at 0, so FBNew
// allocates nothing until it is raised.
long CDiskFile::mFBAllocationSize = 4096;
long CDiskFile::mFBAllocationLimit = 0;
long CDiskFile::mFBAllocated = 0;
long CDiskFile::nFB = 0;
int gTQFileOverlapped = 0;
// When set, NativeWrite syncs the file after each write.
int gTQFileWriteThru = 0;

namespace {

// Reached through the gFswCountNativeIO hook that ModuleInit sets below; a nonzero isWrite counts
// as a write.
void CountNativeIO(int isWrite) {
    if (isWrite)
        gTQFileStats.nativeWrites += 1;
    else
        gTQFileStats.nativeReads += 1;
}

// Its one static object runs this constructor during static initialisation, so the hook is set
// without a call from elsewhere.
struct ModuleInit {
    ModuleInit() {
        // A missing disk raises no system box here; only the debug switches are set.
        TQFileSetDebug(nullptr);
        gFswCountNativeIO = CountNativeIO;
    }
} gModuleInit;

// The shortened number goes into log lines only; I/O uses the handle itself.
unsigned long HandleValue(HANDLE h) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(h)); }

// ---------------------------------------------------------------------------
// Share modes. Within the process a table of open forks; across processes
// open-file-description locks on marker bytes far beyond any 32-bit file size:
// one marker each for "has read access", "has write access", "denies read",
// "denies write". A shared lock on a marker says so; a test for an exclusive
// lock finds whether any other open holds it.

struct ShareEntry {
    // Device and inode identify the file however its path was written, so two names for one file
    // meet the same entries. For a resource fork they are those of the sidecar, because
    // ShareAcquire examines the descriptor it is given.
    dev_t dev;
    ino_t ino;
    int fork;
    tAccessBits access;
    // What other opens are denied, not what they are granted: 1 denies reading, 2 denies writing,
    // 0 denies nothing.
    tShareBits share;
};
// The table owns its entries: ShareAcquire creates them and ShareRelease deletes them. An open
// file keeps the pointer as its token.
std::vector<ShareEntry*> gShareTable;

constexpr off_t kMarkerBase = static_cast<off_t>(0x7FFFFFFF00000000LL);
// The values are byte offsets from kMarkerBase, so processes that share files must agree on them.
// Locks may lie beyond the end of a file, so the markers take no disk space.
enum Marker { kHasRead = 0, kHasWrite = 1, kDenyRead = 2, kDenyWrite = 3 };

// The test runs both ways: the new access against the old denials, and the old access against the
// new denials. If a file is open for reading with share 2, a second open for reading with share 0
// passes, but one for writing conflicts.
bool Conflicts(tAccessBits oldAccess, tShareBits oldShare, tAccessBits newAccess, tShareBits newShare) {
    return ((newAccess & fsRead) && (oldShare & 1)) || ((newAccess & fsWrite) && (oldShare & 2)) ||
           ((oldAccess & fsRead) && (newShare & 1)) || ((oldAccess & fsWrite) && (newShare & 2));
}

// The query places no lock. The kernel sets l_type to F_UNLCK if an exclusive lock could be had,
// and otherwise describes a lock in the way; locks of the same open file description do not count.
// A failed query is taken as not held, which leaves the decision to the table.
bool MarkerHeld(int fd, Marker m) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kMarkerBase + m;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

// Shared locks let several opens hold the same marker at once. There is no matching unlock: the
// lock belongs to the open file description and ends when its last descriptor is closed.
void HoldMarker(int fd, Marker m) {
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kMarkerBase + m;
    fl.l_len = 1;
    fcntl(fd, F_OFD_SETLK, &fl);
}

// Checks and registers an open; ERROR_SHARING_VIOLATION on a conflict.
DWORD ShareAcquire(int fd, int lockFd, int fork, tAccessBits access, tShareBits share, ShareEntry** out) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return QvWin32ErrorFromErrno(errno);
    // Only the two deny bits matter from here on, so the table and the markers see values from 0
    // to 3.
    share &= 3;
    for (ShareEntry* e : gShareTable)
        if (e->dev == st.st_dev && e->ino == st.st_ino && e->fork == fork &&
            Conflicts(e->access, e->share, access, share))
            return ERROR_SHARING_VIOLATION;
    // The same two-way test as Conflicts, made against other processes: wanted access meets the
    // deny markers, wanted denials meet the access markers. All tests come before the first hold,
    // so an open refused here sets no marker. With no lock descriptor, the table alone decides.
    if (lockFd >= 0) {
        if (((access & fsRead) && MarkerHeld(lockFd, kDenyRead)) ||
            ((access & fsWrite) && MarkerHeld(lockFd, kDenyWrite)) ||
            ((share & 1) && MarkerHeld(lockFd, kHasRead)) || ((share & 2) && MarkerHeld(lockFd, kHasWrite)))
            return ERROR_SHARING_VIOLATION;
        if (access & fsRead) HoldMarker(lockFd, kHasRead);
        if (access & fsWrite) HoldMarker(lockFd, kHasWrite);
        if (share & 1) HoldMarker(lockFd, kDenyRead);
        if (share & 2) HoldMarker(lockFd, kDenyWrite);
    }
    auto* e = new ShareEntry{st.st_dev, st.st_ino, fork, access, share};
    gShareTable.push_back(e);
    *out = e;
    return 0;
}

// The pointer is compared before it is used, so a null or unknown entry is ignored.
void ShareRelease(void* entry) {
    for (size_t i = 0; i < gShareTable.size(); ++i)
        if (gShareTable[i] == entry) {
            delete gShareTable[i];
            gShareTable.erase(gShareTable.begin() + static_cast<long>(i));
            return;
        }
}

// A descriptor open for reading on the same file, for the locks (a write-only
// descriptor cannot hold shared locks). -1 when none can be had.
int LockDescriptor(int fd, int accessMode) {
    if (accessMode != O_WRONLY) return fd;
    // Opening through /proc/self/fd reaches the same file even if its path has changed. It yields
    // a separate open file description, which Open and Close have to close in addition to the main
    // one.
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return ::open(proc, O_RDONLY | O_CLOEXEC);
}

// Passes 0 as the async argument, since callers read the results from r straight after. The return
// value is a system error code, 0 for success.
uint32_t RunFS(tTQWorkerReq& r) { return oswDispatchIO(&r, fsWorker, 0); }

}  // namespace

bool QvNative(const char* winPath, std::string& native) { return winPath && QvPathToNative(winPath, native); }

// Reports whether this process has either fork open. The fork number need not be compared, because
// a sidecar has an inode of its own. A path that lstat cannot examine counts as not open.
bool QvNativeFileOpenHere(const std::string& nativePath) {
    struct stat st {};
    if (lstat(nativePath.c_str(), &st) != 0) return false;
    for (const ShareEntry* e : gShareTable)
        if (e->dev == st.st_dev && e->ino == st.st_ino) return true;
    // The resource fork is open through the sidecar.
    std::string side = QvSidecarPath(nativePath);
    if (!side.empty() && lstat(side.c_str(), &st) == 0)
        for (const ShareEntry* e : gShareTable)
            if (e->dev == st.st_dev && e->ino == st.st_ino) return true;
    return false;
}

// ---------------------------------------------------------------------------

CDiskFile::CDiskFile()
    : mFindFlags(0),
      mMark(0),
      mFB(nullptr),
      mFBStart(0),
      mFBSize(0),
      mFBCount(0),
      mBackward(0),
      mFBBusy(0),
      mHandle(INVALID_HANDLE_VALUE),
      mFindHandle(INVALID_HANDLE_VALUE) {
    mPath[0] = 0;
    mName[0] = 0;
    std::memset(&mFindData, 0, sizeof mFindData);
    // The qualified name shows that this class's version runs; no override in a derived class can
    // be reached during construction.
    CDiskFile::ResetFile();
}

CDiskFile::~CDiskFile() {
    // Close frees the buffer itself, so FBDispose below then finds mFB null and returns.
    if (IsOpen()) Close();
    FindClose();
    FBDispose();
}

// A new size applies to buffers allocated later; existing ones keep theirs in mFBSize.
void CDiskFile::SetBufferSize(long size) { mFBAllocationSize = size; }
void CDiskFile::SetBufferLimit(long limit) { mFBAllocationLimit = limit; }
void CDiskFile::GetBufferLimit(long* size, long* allocated, long* limit) {
    if (size) *size = mFBAllocationSize;
    if (allocated) *allocated = mFBAllocated;
    if (limit) *limit = mFBAllocationLimit;
}

// Empties the window but keeps its memory. With a count of 0 no request of one byte or more can
// lie inside it, so the next buffered read refills it.
void CDiskFile::FBInvalidate() {
    mFBStart = 0;
    mFBCount = 0;
}

void CDiskFile::FBNew() {
    FBInvalidate();
    if (mFB) return;
    // The total must stay below the limit, not reach it. With buffers of 4096 and a limit of 8192,
    // the first fits (4096 < 8192) and the second does not (8192 < 8192 fails). Going without a
    // buffer is no error: Read then goes to the file directly.
    if (mFBAllocationSize > 0 && mFBAllocated + mFBAllocationSize < mFBAllocationLimit) {
        mFB = static_cast<uint8_t*>(TQNewPtr(static_cast<size_t>(mFBAllocationSize)));
        if (mFB) {
            mFBSize = static_cast<int32_t>(mFBAllocationSize);
            ++nFB;
            mFBAllocated += mFBSize;
        }
    }
}

void CDiskFile::FBDispose() {
    if (!mFB) return;
    TQDisposPtr(mFB);
    mFB = nullptr;
    --nFB;
    // Subtracts the size this buffer was allocated with, since mFBAllocationSize may have changed
    // meanwhile. It must happen before mFBSize is cleared.
    mFBAllocated -= mFBSize;
    mFBSize = 0;
}

int CDiskFile::IsOpen() { return mHandle != INVALID_HANDLE_VALUE; }

// Gets a descriptor for the chosen fork, checks it against other opens and, for a resource fork,
// finds the fork's place in the sidecar. The handle, share entry and fork fields are set only
// after all of this has succeeded, so a failed open leaves the object closed.
tFileErrors CDiskFile::Open(tAccessBits access, tShareBits share) {
    gTQFileStats.opens += 1;
    if (IsOpen()) return kFileAlreadyOpen;
    char path[kMaxForkedPath + 1];
    tFileErrors e = GetPath(path, 256);
    if (e) return e;
    FSPRINTF("TQFile: Open(\"%s\")", path);
    // The suffixed name is built to enforce the length limit; both branches below open by way of
    // path.
    char forked[kMaxForkedPath + 1];
    std::strcpy(forked, path);
    e = TQAdjustPath4Fork(forked, mFork);
    if (e) return e;
    FBInvalidate();
    mBackward = 0;
    if (!((access & fsRead) | (access & fsWrite))) {
        TQFileAssertFailed("((AccessBits&fsRead)|(AccessBits&fsWrite))", __FILE__, __LINE__);
        return kFileProgramError;
    }
    DWORD desired;
    if ((access & fsRead) && (access & fsWrite)) {
        desired = GENERIC_READ | GENERIC_WRITE;
        FSPRINTF("R/W");
    } else if (access & fsWrite) {
        desired = GENERIC_WRITE;
        FSPRINTF("W/O");
    } else {
        desired = GENERIC_READ;
        FSPRINTF("R/O");
    }
    // The log names what others may still do, the reverse of the deny bits: share 1 denies
    // reading, so it prints SH-W.
    switch (share) {
        case 1: FSPRINTF(" SH-W"); break;
        case 2: FSPRINTF(" SH-R"); break;
        case 3: FSPRINTF(" DENYALL"); break;
        default: FSPRINTF(" SH-RW"); break;
    }
    int mode = (desired & GENERIC_WRITE) ? ((desired & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;

    int fd = -1;
    DWORD sysErr = 0;
    uint32_t forkBase = 0, forkLength = 0;
    if (mFork == forkResource) {
        std::string native;
        struct stat st {};
        if (!QvNative(path, native)) {
            sysErr = ERROR_INVALID_NAME;
        } else if (stat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
            // st starts zeroed, so a failed stat is not taken for a folder and ends as file not
            // found.
            sysErr = S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
        } else {
            std::string side = QvSidecarPath(native);
            // A writer reads the sidecar's entry table too.
            fd = ::open(side.c_str(), (mode == O_RDONLY ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOFOLLOW);
            // A reader of a file without a sidecar gets the error of the failed open instead.
            // O_EXCL makes the creation fail, not overwrite, if another process has made the
            // sidecar in the meantime.
            if (fd < 0 && errno == ENOENT && mode != O_RDONLY) {
                // Every file has a resource fork, empty until written: a writer gets
                // a sidecar for it.
                fd = ::open(side.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
                // A sidecar that could not be filled is removed again, so that no half-written one
                // is left for a later open to parse.
                if (fd >= 0 && !QvWriteFreshSidecar(fd, 0, 0, nullptr, 0)) {
                    ::close(fd);
                    ::unlink(side.c_str());
                    fd = -1;
                }
            }
            if (fd < 0) sysErr = QvWin32ErrorFromErrno(errno);
        }
    } else {
        // The data fork is opened by the worker, which gets path, access and share mode in the
        // request. The descriptor is taken out of the returned handle, so both branches continue
        // with fd.
        tTQWorkerReq r;
        oswInitReq(&r);
        r.cmd = kFSOpen;
        r.pParam1 = path;
        r.param1 = desired;
        r.param2 = static_cast<uint32_t>(share);
        uint32_t rc = RunFS(r);
        if (rc)
            sysErr = rc;
        else
            fd = TQFdFromHandle(r.head.handle);
    }
    ShareEntry* entry = nullptr;
    int lockFd = -1;
    if (fd >= 0) {
        // This can be fd itself, a second descriptor, or -1 when reopening failed.
        lockFd = LockDescriptor(fd, mode);
        sysErr = ShareAcquire(fd, lockFd, mFork, access, share, &entry);
        if (!sysErr && mFork == forkResource) {
            // The fork is read from its entry; the sidecar is left as it is until
            // the fork's length changes (ForkCanGrow).
            QvSidecarInfo info;
            tFileErrors se = QvParseSidecarFd(fd, info);
            // The open is already registered at this point, so its entry must go as well; left
            // behind, it would make later opens of the same sidecar fail with a sharing violation.
            if (se) {
                ShareRelease(entry);
                entry = nullptr;
                sysErr = static_cast<DWORD>(se == kFileBadData ? ERROR_INVALID_DATA : se);
            } else {
                forkBase = info.resOffset;
                forkLength = info.resLength;
            }
        }
        if (sysErr) {
            // The two numbers may be the same, and closing one twice could hit a descriptor that
            // has been handed out again in between.
            if (lockFd >= 0 && lockFd != fd) ::close(lockFd);
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        FSPRINTF(" - error %lu (%08lxh)\n", static_cast<unsigned long>(sysErr), static_cast<unsigned long>(sysErr));
        return TranslateNativeError(sysErr);
    }
    mHandle = TQHandleFromFd(fd);
    // Keeps only a separate lock descriptor. With -1, Close has no second descriptor to close.
    mLockFd = lockFd != fd ? lockFd : -1;
    mShareEntry = entry;
    // Both values are 0 for a data fork, so adding mForkBase to a position changes nothing there.
    mForkBase = forkBase;
    mForkLength = forkLength;
    FBNew();
    gTQFileStats.openFiles += 1;
    FSPRINTF(" - OK (%08lXh) [+%lu]\n", HandleValue(mHandle), static_cast<unsigned long>(gTQFileStats.openFiles));
    return kFileNoErr;
}

// Reads at a position counted from the start of the fork and leaves the mark and the buffer window
// to the caller. A short or empty result is no error at this level; Read and DirectRead turn it
// into kFileEOF.
tFileErrors CDiskFile::NativeRead(uint8_t* dest, uint32_t position, uint32_t size, uint32_t* got) {
    *got = 0;
    // With a fork of 100 bytes, a request for 20 at position 90 is cut to 10, and one at position
    // 100 returns nothing. Testing position first keeps the subtraction from wrapping below 0.
    if (mFork == forkResource) {
        // The fork ends at its recorded length, whatever follows it in the sidecar.
        if (position >= mForkLength)
            size = 0;
        else if (size > mForkLength - position)
            size = mForkLength - position;
        if (size == 0) return kFileNoErr;
    }
    // Base and position are added in 64 bits, because their sum can exceed 32, and then split into
    // the two halves the request takes.
    uint64_t at = static_cast<uint64_t>(mForkBase) + position;
    tTQOverlapped ov{};
    ov.Offset = static_cast<DWORD>(at);
    ov.OffsetHigh = static_cast<DWORD>(at >> 32);
    tTQWorkerReq r;
    oswInitReq(&r);
    r.cmd = kFSRead;
    r.head.handle = mHandle;
    r.head.count = size;
    r.pParam1 = dest;
    r.pParam2 = &ov;
    uint32_t rc = RunFS(r);
    if (rc) return TranslateNativeError(rc);
    *got = r.head.count;
    return kFileNoErr;
}

// Before a resource fork grows or shrinks, it is moved to the end of its sidecar
// (the other entries kept), where its length can change in place.
tFileErrors CDiskFile::ForkCanGrow() {
    if (mFork != forkResource) return kFileNoErr;
    QvSidecarInfo info;
    tFileErrors e = QvCanonicalizeSidecarFd(TQFdFromHandle(mHandle), info);
    if (e) return e;
    // The move can change where the fork starts, so callers must compute file offsets only after
    // this call.
    mForkBase = info.resOffset;
    mForkLength = info.resLength;
    return kFileNoErr;
}

tFileErrors CDiskFile::NativeWrite(const uint8_t* src, uint32_t position, uint32_t size, uint32_t* put) {
    *put = 0;
    // Only a write past the recorded length moves the fork: with a length of 100, 40 bytes at
    // position 60 stay in place, while 41 bytes first go through ForkCanGrow. This has to precede
    // the computation of at, which uses mForkBase.
    if (mFork == forkResource && static_cast<uint64_t>(position) + size > mForkLength)
        if (tFileErrors e = ForkCanGrow()) return e;
    uint64_t at = static_cast<uint64_t>(mForkBase) + position;
    tTQOverlapped ov{};
    ov.Offset = static_cast<DWORD>(at);
    ov.OffsetHigh = static_cast<DWORD>(at >> 32);
    tTQWorkerReq r;
    oswInitReq(&r);
    r.cmd = kFSWrite;
    r.head.handle = mHandle;
    r.head.count = size;
    r.pParam1 = const_cast<uint8_t*>(src);
    r.pParam2 = &ov;
    uint32_t rc = RunFS(r);
    if (rc) return TranslateNativeError(rc);
    *put = r.head.count;
    // The length grows by what was really written, not by what was asked for, and is recorded in
    // the sidecar so that later opens see the new bytes.
    if (mFork == forkResource && position + *put > mForkLength) {
        mForkLength = position + *put;
        if (!QvSetSidecarForkLength(TQFdFromHandle(mHandle), mForkLength)) return kFileWriteError;
    }
    // Comes after the length update so that the sync covers the sidecar's entry as well as the
    // data.
    if (gTQFileWriteThru) fsync(TQFdFromHandle(mHandle));
    return kFileNoErr;
}

// Reads from the mark, through the buffer if the request fits in it and directly if not. At the
// end of the file *count is lowered to the bytes delivered and the result is kFileEOF. A count of
// 0 is tested before the open check, so it succeeds even on a closed file.
tFileErrors CDiskFile::Read(void* buffer, LONG* count) {
    gTQFileStats.readCalls += 1;
    if (!count) return kFileProgramError;
    if (*count == 0) {
        gTQFileStats.readsWithoutIO += 1;
        return kFileNoErr;
    }
    if (!IsOpen()) return kFileNotOpen;
    if (*count < 0) {
        TQFileAssertFailed("*len>=0L", __FILE__, __LINE__);
        return kFileProgramError;
    }
    uint32_t want = static_cast<uint32_t>(*count);
    // mFBBusy is nonzero while a refill is under way; a read entered during that time bypasses the
    // buffer instead of disturbing it.
    if (want > static_cast<uint32_t>(mFBSize) || !mFB || mFBBusy != 0) return DirectRead(buffer, count, mMark, true, false);

    // With 4096 bytes buffered from position 4096, 192 bytes at mark 8000 end at 8192 and are
    // served from memory, while 193 bytes cause a refill. The sums are made in 64 bits so that
    // they cannot wrap.
    if (mMark >= mFBStart && static_cast<uint64_t>(mMark) + want <= static_cast<uint64_t>(mFBStart) + mFBCount) {
        std::memcpy(buffer, mFB + (mMark - mFBStart), want);
        mMark += want;
        gTQFileStats.readsWithoutIO += 1;
        gTQFileStats.bytesRead += want;
        return kFileNoErr;
    }
    // Refill the window: from the mark, or ending at the request after a backward seek.
    uint32_t start = mMark, copyOffset = 0;
    // Suits a caller who reads towards the start. With a 4096-byte buffer, mark 10000 and a
    // request of 100, the window starts at 10000 + 100 - 4096 = 6004 and the data lies 3996 bytes
    // into it. Near the start of the file the window begins at 0 and copyOffset equals the mark.
    if (mBackward == 1) {
        int64_t s = static_cast<int64_t>(mMark) + want - mFBSize;
        start = s < 0 ? 0 : static_cast<uint32_t>(s);
        copyOffset = mMark - start;
    }
    ++mFBBusy;
    FS2PRINTF("CDiskFile[%08lX]: READ [@%08lXh] %lu (%lXh) -- ", HandleValue(mHandle),
              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)), static_cast<unsigned long>(want),
              static_cast<unsigned long>(want));
    uint32_t got = 0;
    tFileErrors e = NativeRead(mFB, start, static_cast<uint32_t>(mFBSize), &got);
    if (e) {
        FS2PRINTF("FAILED! %lu (%lXh)\n", static_cast<unsigned long>(mFBSize), static_cast<unsigned long>(mFBSize));
        *count = 0;
        // The failed read may have overwritten part of the buffer, so the old window can no longer
        // be used.
        FBInvalidate();
        --mFBBusy;
        return e;
    }
    mFBStart = start;
    mFBCount = got;
    uint32_t deliver = want;
    tFileErrors result = kFileNoErr;
    // The bytes before copyOffset were not asked for and must not be counted. If 4000 bytes arrive
    // with copyOffset 3996 and a request of 100, 4 are delivered; with 3996 or fewer, none.
    if (got < want + copyOffset) {
        deliver = got > copyOffset ? got - copyOffset : 0;
        FS2PRINTF("PARTIAL %lu (%lXh)\n", static_cast<unsigned long>(deliver), static_cast<unsigned long>(deliver));
        result = kFileEOF;
    } else {
        FS2PRINTF("OK %lu (%lXh)\n", static_cast<unsigned long>(deliver), static_cast<unsigned long>(deliver));
    }
    if (deliver) std::memcpy(buffer, mFB + copyOffset, deliver);
    mMark += deliver;
    *count = static_cast<LONG>(deliver);
    gTQFileStats.bytesRead += deliver;
    --mFBBusy;
    return result;
}

// Reads straight into the caller's memory. The buffer window stays valid, because reading does not
// alter the file. positioned only selects the log text; advanceMark decides whether the mark moves
// on by the bytes received.
tFileErrors CDiskFile::DirectRead(void* buffer, LONG* count, uint32_t position, bool advanceMark, bool positioned) {
    uint32_t want = static_cast<uint32_t>(*count);
    if (positioned)
        FS2PRINTF("CDiskFile[%08lX]: READ(At) at %lu [into %08lXh] %lu (%lXh) -- ", HandleValue(mHandle),
                  static_cast<unsigned long>(position), static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)),
                  static_cast<unsigned long>(want), static_cast<unsigned long>(want));
    else
        FS2PRINTF("CDiskFile[%08lX]: READ [@%08lXh] %lu (%lXh) -- ", HandleValue(mHandle),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)), static_cast<unsigned long>(want),
                  static_cast<unsigned long>(want));
    uint32_t got = 0;
    tFileErrors e = NativeRead(static_cast<uint8_t*>(buffer), position, want, &got);
    if (e) {
        FS2PRINTF("FAILED! %lu (%lXh)\n", static_cast<unsigned long>(want), static_cast<unsigned long>(want));
        *count = 0;
        return e;
    }
    FS2PRINTF("%s %lu (%lXh)\n", got < want ? "PARTIAL" : "OK", static_cast<unsigned long>(got),
              static_cast<unsigned long>(got));
    *count = static_cast<LONG>(got);
    if (advanceMark) mMark += got;
    gTQFileStats.bytesRead += got;
    return got < want ? kFileEOF : kFileNoErr;
}

tFileErrors CDiskFile::DoWrite(const void* buffer, LONG count, uint32_t position, bool advanceMark, bool positioned) {
    // Dropped before the write is tried, so that even a failed or partial write leaves no outdated
    // bytes for Read to serve.
    FBInvalidate();
    if (positioned)
        FS2PRINTF("TQFile[%08lX]: WRITE(At) at %lu [from %08lXh] %lu (%lXh) -- ", HandleValue(mHandle),
                  static_cast<unsigned long>(position), static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)),
                  static_cast<unsigned long>(count), static_cast<unsigned long>(count));
    else
        FS2PRINTF("TQFile[%08lX]: WRITE [@%08lXh] %lu (%lXh) -- ", HandleValue(mHandle),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)), static_cast<unsigned long>(count),
                  static_cast<unsigned long>(count));
    uint32_t put = 0;
    tFileErrors e = NativeWrite(static_cast<const uint8_t*>(buffer), position, static_cast<uint32_t>(count), &put);
    if (e) {
        FS2PRINTF("FAILED (%u)! %lu (%lXh)\n", static_cast<unsigned>(e), 0ul, 0ul);
        return e;
    }
    // On a short write the mark still moves past the bytes that were written, before
    // kFileWriteError is returned.
    if (advanceMark) mMark += put;
    if (put < static_cast<uint32_t>(count)) {
        FS2PRINTF("FAILED! %lu (%lXh)\n", static_cast<unsigned long>(put), static_cast<unsigned long>(put));
        return kFileWriteError;
    }
    FS2PRINTF("OK %lu (%lXh)\n", static_cast<unsigned long>(put), static_cast<unsigned long>(put));
    return kFileNoErr;
}

tFileErrors CDiskFile::Write(const void* buffer, LONG count) {
    gTQFileStats.writeCalls += 1;
    if (count == 0) {
        gTQFileStats.zeroWrites += 1;
        return kFileNoErr;
    }
    // Counts the bytes requested; a write refused below has already been added.
    gTQFileStats.bytesToWrite += count;
    if (!IsOpen()) return kFileNotOpen;
    if (count < 0) {
        TQFileAssertFailed("len>=0L", __FILE__, __LINE__);
        return kFileProgramError;
    }
    return DoWrite(buffer, count, mMark, true, false);
}

// The file position of ReadAt and WriteAt: the offset itself, or the offset
// from the mark; false for any other option.
static bool PositionOf(uint32_t mark, LONG offset, tSeekOptions option, uint32_t* pos) {
    // In the seekFromMark case the unsigned sum also handles steps back: mark 100 with offset -30
    // gives 70. seekFromEnd, which Seek accepts, is refused here.
    if (option == seekFromStart || option == seekAbsolute) {
        *pos = static_cast<uint32_t>(offset);
    } else if (option == seekFromMark) {
        *pos = mark + static_cast<uint32_t>(offset);
    } else {
        return false;
    }
    return true;
}

tFileErrors CDiskFile::ReadAt(void* buffer, LONG* count, LONG offset, tSeekOptions option) {
    gTQFileStats.readCalls += 1;
    if (!count) return kFileProgramError;
    if (*count == 0) {
        gTQFileStats.readsWithoutIO += 1;
        return kFileNoErr;
    }
    if (!IsOpen()) return kFileNotOpen;
    if (*count < 0) {
        TQFileAssertFailed("*len>=0L", __FILE__, __LINE__);
        return kFileProgramError;
    }
    uint32_t pos;
    if (!PositionOf(mMark, offset, option, &pos)) return kFileProgramError;
    // Both seekFromStart and seekAbsolute take the offset as the position; the difference is that
    // seekAbsolute leaves the mark alone.
    return DirectRead(buffer, count, pos, option != seekAbsolute, true);
}

tFileErrors CDiskFile::WriteAt(const void* buffer, LONG count, LONG offset, tSeekOptions option) {
    gTQFileStats.writeCalls += 1;
    if (count == 0) {
        gTQFileStats.zeroWrites += 1;
        return kFileNoErr;
    }
    gTQFileStats.bytesToWrite += count;
    if (!IsOpen()) return kFileNotOpen;
    if (count < 0) {
        TQFileAssertFailed("len>=0L", __FILE__, __LINE__);
        return kFileProgramError;
    }
    uint32_t pos;
    if (!PositionOf(mMark, offset, option, &pos)) return kFileProgramError;
    return DoWrite(buffer, count, pos, option != seekAbsolute, true);
}

LONG CDiskFile::Sense() {
    if (!IsOpen()) {
        FS2PRINTF("CDiskFile: Sense -- File NOT open!\n");
        return -1;
    }
    FS2PRINTF("CDiskFile[%08lX]: Sense -- OK (%lu, %08lXh)\n", HandleValue(mHandle), static_cast<unsigned long>(mMark),
              static_cast<unsigned long>(mMark));
    return static_cast<LONG>(mMark);
}

// Moves the position of the system handle, not a CDiskFile mark. param1 carries the distance in
// and the new position out; options other than seekFromMark and seekFromEnd count from the start.
LONG TQFileSeek(HANDLE handle, LONG distance, tSeekOptions option, int async) {
    tTQWorkerReq r;
    oswInitReq(&r);
    r.cmd = kFSSeek;
    r.head.handle = handle;
    r.param1 = static_cast<uint32_t>(distance);
    r.param2 = option == seekFromMark ? FILE_CURRENT : option == seekFromEnd ? FILE_END : FILE_BEGIN;
    if (oswDispatchIO(&r, fsWorker, async) != 0) return -1;
    return static_cast<LONG>(r.param1);
}

// The position lives in mMark, and each transfer passes its own offset, so most seeks need no
// system call. Only seekFromEnd on a data fork asks the system, to learn the file's length; a
// resource fork uses mForkLength. Other options also work on a closed file.
LONG CDiskFile::Seek(LONG offset, tSeekOptions option) {
    FS2PRINTF("TQFile[%08lX]: SEEK(%lu,%s) [%08lXh] -- ", HandleValue(mHandle), static_cast<unsigned long>(offset),
              option == seekFromStart ? "BOF" : option == seekFromEnd ? "EOF" : "REL",
              static_cast<unsigned long>(offset));
    int64_t target;
    if (option == seekFromEnd) {
        if (!IsOpen()) return -1;
        if (mFork == forkResource) {
            target = static_cast<int64_t>(mForkLength) + offset;
        } else {
            LONG end = TQFileSeek(mHandle, 0, seekFromEnd, mAsync);
            if (end < 0) {
                FS2PRINTF("FAILED!\n");
                return -1;
            }
            target = static_cast<int64_t>(static_cast<uint32_t>(end)) + offset;
        }
    } else if (option == seekFromMark) {
        target = static_cast<int64_t>(mMark) + offset;
    } else {
        target = offset;
    }
    // The upper bound keeps the result inside a signed LONG and leaves -1 free to mean failure. A
    // refused seek does not move the mark, and a target beyond the end of the file is accepted.
    if (target < 0 || target > 0x7FFFFFFF) return -1;
    uint32_t now = static_cast<uint32_t>(target);
    // Tells Read to place its next window so that it ends at the request. A seek forward or to the
    // same place clears it.
    mBackward = now < mMark ? 1 : 0;
    mMark = now;
    FS2PRINTF("OK - OK (%lu, %08lXh)\n", static_cast<unsigned long>(mMark), static_cast<unsigned long>(mMark));
    return static_cast<LONG>(mMark);
}

tFileErrors CDiskFile::SetEOF(LONG length) {
    FS2PRINTF("TQFile[%08lX]: SETEOF %lu (%08lXh) -- ", HandleValue(mHandle), static_cast<unsigned long>(length),
              static_cast<unsigned long>(length));
    FBInvalidate();
    if (!IsOpen()) {
        FS2PRINTF("NOT OPEN!\n");
        return kFileNotOpen;
    }
    if (length < 0) return kFileSeekError;
    // Needed for shrinking too: the file is cut at the fork's new end, which would destroy any
    // entry stored behind the fork. A data fork passes straight through.
    if (tFileErrors grow = ForkCanGrow()) return grow;
    tTQWorkerReq r;
    oswInitReq(&r);
    r.cmd = kFSSetEOF;
    r.head.handle = mHandle;
    // The worker sets the length of the whole file, so the fork's start is added: a fork at 512
    // cut to 100 bytes ends the sidecar at 612.
    r.param1 = mForkBase + static_cast<uint32_t>(length);
    uint32_t rc = RunFS(r);
    tFileErrors e = TranslateNativeError(rc);
    if (!e && mFork == forkResource) {
        mForkLength = static_cast<uint32_t>(length);
        if (!QvSetSidecarForkLength(TQFdFromHandle(mHandle), mForkLength)) e = kFileWriteError;
    }
    if (e) {
        FS2PRINTF("FAILED! (%lu, %lX)\n", static_cast<unsigned long>(e), static_cast<unsigned long>(e));
        return e;
    }
    FS2PRINTF("SUCCESS!\n");
    return kFileNoErr;
}

// DoWrite hands data straight to NativeWrite and the buffer serves reads only, so there is nothing
// of this object's own to write out first.
tFileErrors CDiskFile::Flush() {
    if (!IsOpen()) return kFileNotOpen;
    tTQWorkerReq r;
    oswInitReq(&r);
    r.cmd = kFSFlush;
    r.head.handle = mHandle;
    return TranslateNativeError(RunFS(r));
}

// The result of Flush is not passed on; the call returns kFileNoErr even for a closed file.
tFileErrors CDiskFile::FlushVol() {
    Flush();
    return kFileNoErr;
}

tFileErrors CDiskFile::Close(int) {
    if (!IsOpen()) return kFileNotOpen;
    FSPRINTF("TQFile[%08lX]: CLOSE -- ", HandleValue(mHandle));
    FBInvalidate();
    FBDispose();
    HANDLE h = mHandle;
    // Cleared before the close is requested, so the object counts as closed whatever that request
    // returns, and a second Close gives kFileNotOpen.
    mHandle = INVALID_HANDLE_VALUE;
    mMark = 0;
    ShareRelease(mShareEntry);
    mShareEntry = nullptr;
    // Closing a separate lock descriptor ends the marker locks held on it; otherwise they end with
    // the main descriptor below.
    if (mLockFd >= 0) ::close(mLockFd);
    mLockFd = -1;
    mForkBase = 0;
    mForkLength = 0;
    tTQWorkerReq r;
    oswInitReq(&r);
    r.cmd = kFSClose;
    r.head.handle = h;
    uint32_t rc = RunFS(r);
    if (rc) {
        FSPRINTF("FAILED!\n");
        return TranslateNativeError(rc);
    }
    gTQFileStats.openFiles -= 1;
    FSPRINTF("OK [+%lu]\n", static_cast<unsigned long>(gTQFileStats.openFiles));
    return kFileNoErr;
}

// Finds the length by seeking to the end, opening the file for the time of the call if it is
// closed. An error also gives 0, so the result does not tell a failure from an empty file.
LONG CDiskFile::Size() {
    bool wasOpen = IsOpen() != 0;
    if (!wasOpen && Open(fsRead, shareReadWrite) != kFileNoErr) return 0;
    uint32_t mark = mMark;
    int16_t backward = mBackward;
    LONG end = Seek(0, seekFromEnd);
    if (wasOpen) {
        Seek(static_cast<LONG>(mark), seekFromStart);
        // Going back from the end to the old mark looks like a backward step and would set
        // mBackward, so the earlier value has to be restored after the seek.
        mBackward = backward;
    } else {
        Close();
    }
    return end < 0 ? 0 : end;
}

// A null pointer turns both switches off, which is how ModuleInit sets the starting state.
void TQFileSetDebug(const tTQFileDebugParms* parms) {
    gTQFileOverlapped = parms && parms->overlapped ? 1 : 0;
    gTQFileWriteThru = parms && parms->writeThrough ? 1 : 0;
}

void TQFileGetDebug(tTQFileDebugParms* parms) {
    if (!parms) return;
    parms->overlapped = static_cast<int16_t>(gTQFileOverlapped);
    parms->writeThrough = static_cast<int16_t>(gTQFileWriteThru);
}
