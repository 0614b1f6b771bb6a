/*
 * Runs one file-system command per request by turning it into POSIX calls and answering with a
 * Win32 error code. A request enters through fsWorker, which times it, has fswCommand carry it out
 * and adds the time to the statistics table. Paths pass through NativePath first, and failures
 * pass through errno on their way back to the request's result. A directory search spans several
 * requests: the first hands the caller a heap-allocated state, later ones advance it, and a
 * closing request must free it. Two commands are served by hooks that other code installs.
 */
#include "task/worker_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/textconv.h"
#include "task/timers.h"

tWorkerStat WorkerStat[kFSLastCmd + 1] = {};
// The order must follow tTQFileCmd, because the command number is the index.
const char* const gStatName[kFSLastCmd + 1] = {
    "None",      "Create",   "Open",      "Seek",       "Read",    "Write", "Flush", "Close",   "SetEOF",
    "FindFirst", "FindNext", "FindClose", "GetAFPInfo", "VolInfo", "MkDir", "RmDir", "SetInfo", "Delete"};

void* pFindFirstFileExA = nullptr;
void* hKernelDLL = nullptr;
int fswUseThreads = 0;
TQGetAFPInfoProc gFswGetAFPInfo = nullptr;
TQGetDriveInfoProc gFswGetDriveInfo = nullptr;
TQFileIOCounter gFswCountNativeIO = nullptr;

namespace {

constexpr uint32_t kFeatureNotImplemented = 4110;

// Must be called straight after the failing call: closing a descriptor or freeing memory in
// between may change errno.
uint32_t LastErrno() { return QvWin32ErrorFromErrno(errno); }

// Windows-form path -> native path; false (ERROR_INVALID_NAME) when refused.
bool NativePath(const void* winPath, std::string& native) {
    // Refusing null here lets the path commands answer ERROR_INVALID_NAME without checking their
    // pointer themselves.
    if (!winPath) return false;
    return QvPathToNative(static_cast<const char*>(winPath), native);
}

// FILETIME (100 ns since 1601) <-> timespec.
constexpr uint64_t kEpochDiff100ns = 116444736000000000ull;

FILETIME FileTimeFromTimespec(const timespec& ts) {
    // Seconds before 1970 are negative and wrap in the unsigned arithmetic, but adding the epoch
    // difference wraps them back to the right value. Example: 1 s and 250 ns give 10000000 + 2
    // units on top of the epoch difference; the odd 50 ns are dropped.
    uint64_t v = static_cast<uint64_t>(ts.tv_sec) * 10000000ull + static_cast<uint64_t>(ts.tv_nsec) / 100u +
                 kEpochDiff100ns;
    return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

timespec TimespecFromFileTime(const FILETIME& ft) {
    uint64_t v = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    timespec ts{};
    // Times before 1970 are not carried over as negative seconds; they become the zero timespec,
    // 1970 itself.
    if (v < kEpochDiff100ns) return ts;
    v -= kEpochDiff100ns;
    // Example: 15000000 units past 1970 give 1 s, and the remaining 5000000 units give 500000000
    // ns.
    ts.tv_sec = static_cast<time_t>(v / 10000000ull);
    ts.tv_nsec = static_cast<long>((v % 10000000ull) * 100u);
    return ts;
}

// Case-insensitive wildcard match with "*" and "?" (names in the system charset).
bool WildMatch(const char* pat, const char* name) {
    // Position of the latest "*" in the pattern; with mark it allows backtracking without
    // recursion. Only the latest star has to be retried.
    const char* star = nullptr;
    const char* mark = nullptr;
    while (*name) {
        if (*pat == '?' ||
            (*pat && *pat != '*' && QvCompareNoCase(std::string_view(pat, 1), std::string_view(name, 1)) == 0)) {
            ++pat;
            ++name;
        } else if (*pat == '*') {
            star = pat++;
            mark = name;
        } else if (star) {
            // On a mismatch the star swallows one more character and matching resumes behind it.
            // Example: "*ab" against "aab" matches the first "a", fails on "b" against the second
            // "a", restarts there and succeeds.
            pat = star + 1;
            name = ++mark;
        } else {
            return false;
        }
    }
    while (*pat == '*') ++pat;
    // "*.*" also matches names without a dot, as on Windows.
    if (pat[0] == '.' && pat[1] == '*' && pat[2] == 0) return true;
    // The name is used up, so the pattern must be too, trailing stars aside. For "*.*" against
    // "README" the star has swallowed the whole name and ".*" is left, which the test above
    // accepts.
    return *pat == 0;
}

// An open directory search: the native folder, the pattern and the stream.
struct FindState {
    // The state belongs to the caller of a successful FindFirst, which gets it in pParam3 and
    // passes it back in pParam1. FindClose closes the stream and deletes the state.
    std::string folder;
    std::string pattern;
    DIR* dir = nullptr;
};

// Reads on from where the stream stands until an entry passes all the tests, so repeated calls
// walk the folder once. The record is written only for a match; false means the stream gave no
// further entry.
bool NextMatch(FindState* fs, WIN32_FIND_DATAA* data) {
    while (dirent* e = readdir(fs->dir)) {
        std::string name;
        if (!QvFromUtf8(e->d_name, name)) continue;  // no form in the system charset
        // Keeps the name and its terminating zero within cFileName for the copy below.
        if (name.size() >= MAX_PATH) continue;
        if (!WildMatch(fs->pattern.c_str(), name.c_str())) continue;
        struct stat st {};
        // Built from the raw directory name, not the converted one, since the system calls need
        // the native spelling.
        std::string full = fs->folder + "/" + e->d_name;
        // A link is described by its target; when the target cannot be reached, lstat describes
        // the link itself, so a dangling link is still listed.
        if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) continue;
        std::memset(data, 0, sizeof *data);
        data->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
        if (!(st.st_mode & S_IWUSR)) data->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
        // Dot names count as hidden, except for the folder entries "." and "..".
        if (name.size() > 1 && name[0] == '.' && name != "..") data->dwFileAttributes |= FILE_ATTRIBUTE_HIDDEN;
        // NORMAL is valid only on its own, so it is set when no other attribute applies.
        if (data->dwFileAttributes == 0) data->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
        data->ftCreationTime = FileTimeFromTimespec(st.st_ctim);
        data->ftLastAccessTime = FileTimeFromTimespec(st.st_atim);
        data->ftLastWriteTime = FileTimeFromTimespec(st.st_mtim);
        uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
        // Example: 5 GiB is stored as high 1 and low 0x40000000.
        data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data->nFileSizeLow = static_cast<DWORD>(size);
        std::memcpy(data->cFileName, name.c_str(), name.size() + 1);
        return true;
    }
    return false;
}

uint32_t DoFindFirst(tTQWorkerReq* r) {
    // Set before any check, so that each failure below leaves the caller with an invalid search
    // handle.
    r->pParam3 = INVALID_HANDLE_VALUE;
    if (!r->pParam1 || !r->pParam2) return ERROR_INVALID_PARAMETER;
    std::string win = static_cast<const char*>(r->pParam1);
    size_t cut = win.find_last_of("\\/");
    // The separator stays with the folder, so that a root keeps its meaning: "C:\*.txt" splits
    // into "C:\" and "*.txt". A bare "*.txt" searches the current folder.
    std::string folderWin = cut == std::string::npos ? std::string(".") : win.substr(0, cut + 1);
    std::string pattern = cut == std::string::npos ? win : win.substr(cut + 1);
    if (pattern.empty()) return ERROR_FILE_NOT_FOUND;
    auto* fs = new FindState;
    if (!NativePath(folderWin.c_str(), fs->folder)) {
        delete fs;
        return ERROR_INVALID_NAME;
    }
    fs->pattern = pattern;
    fs->dir = opendir(fs->folder.c_str());
    if (!fs->dir) {
        // The error is taken before the delete, which could disturb errno. A missing folder is
        // told apart from a folder without matches, which answers ERROR_FILE_NOT_FOUND.
        uint32_t e = errno == ENOENT ? ERROR_PATH_NOT_FOUND : LastErrno();
        delete fs;
        return e;
    }
    // The first match is delivered by this same command. Without one the state is freed here, and
    // the caller has nothing to close.
    if (!NextMatch(fs, static_cast<WIN32_FIND_DATAA*>(r->pParam2))) {
        closedir(fs->dir);
        delete fs;
        return ERROR_FILE_NOT_FOUND;
    }
    r->pParam3 = fs;
    return 0;
}

// Transfers up to head.count bytes between the file and pParam1, then replaces head.count with the
// number moved. A short transfer is a success: reading at the end of the file answers 0 with a
// count of 0.
uint32_t DoReadWrite(tTQWorkerReq* r, bool write) {
    int fd = TQFdFromHandle(r->head.handle);
    auto* ov = static_cast<tTQOverlapped*>(r->pParam2);
    ssize_t n;
    if (ov) {
        // With an overlapped block the position comes from it and the descriptor's own offset is
        // left alone. The high half is widened before the shift: OffsetHigh 1 and Offset 0x10 give
        // 0x100000010.
        off_t pos = static_cast<off_t>((static_cast<uint64_t>(ov->OffsetHigh) << 32) | ov->Offset);
        n = write ? pwrite(fd, r->pParam1, r->head.count, pos) : pread(fd, r->pParam1, r->head.count, pos);
    } else {
        n = write ? ::write(fd, r->pParam1, r->head.count) : ::read(fd, r->pParam1, r->head.count);
    }
    if (n < 0) {
        uint32_t e = LastErrno();
        r->head.count = 0;
        if (ov) {
            // The block carries the outcome as well as the request, for callers that look only
            // there.
            ov->Internal = e;
            ov->InternalHigh = 0;
        }
        return e;
    }
    r->head.count = static_cast<uint32_t>(n);
    if (ov) {
        ov->Internal = 0;
        ov->InternalHigh = static_cast<uintptr_t>(n);
    }
    if (gFswCountNativeIO) gFswCountNativeIO(write ? 1 : 0);
    return 0;
}

}  // namespace

// Carries out one command without timing it. Parameters double as outputs for some commands: Seek
// returns the position in param1, Open the handle in the head.
uint32_t fswCommand(tTQWorkerReq* r) {
    std::string path;
    uint32_t rc = 0;
    switch (r->cmd) {
        case kFSCreate: {
            r->head.handle = INVALID_HANDLE_VALUE;
            if (!NativePath(r->pParam1, path)) {
                rc = ERROR_INVALID_NAME;
                break;
            }
            // O_EXCL makes an existing file fail instead of being reused. The new file is closed
            // again at once and the handle stays invalid, so a caller that wants to use it must
            // send Open next.
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                rc = errno == EEXIST ? ERROR_FILE_EXISTS : LastErrno();
            } else {
                ::close(fd);
            }
            break;
        }
        case kFSOpen: {
            r->head.handle = INVALID_HANDLE_VALUE;
            if (!NativePath(r->pParam1, path)) {
                rc = ERROR_INVALID_NAME;
                break;
            }
            bool rd = r->param1 & GENERIC_READ, wr = r->param1 & GENERIC_WRITE;
            // A request with neither access bit opens for reading.
            int mode = wr ? (rd ? O_RDWR : O_WRONLY) : O_RDONLY;
            struct stat st {};
            // Needed because POSIX lets a folder be opened for reading. If stat itself fails, the
            // open below reports the reason.
            if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                rc = ERROR_ACCESS_DENIED;  // a folder is not opened as a file
                break;
            }
            int fd = ::open(path.c_str(), mode | O_CLOEXEC);
            if (fd < 0) {
                rc = LastErrno();
            } else {
                r->head.handle = TQHandleFromFd(fd);
            }
            break;
        }
        case kFSSeek: {
            int whence = r->param2 == FILE_CURRENT ? SEEK_CUR : r->param2 == FILE_END ? SEEK_END : SEEK_SET;
            // The distance is signed: 0xFFFFFFFF with FILE_CURRENT steps back one byte.
            off_t dist = static_cast<int32_t>(r->param1);
            off_t pos = lseek(TQFdFromHandle(r->head.handle), dist, whence);
            if (pos < 0) {
                rc = errno == EINVAL ? ERROR_NEGATIVE_SEEK : LastErrno();
                r->param1 = 0;
            } else {
                r->param1 = static_cast<uint32_t>(pos);
            }
            break;
        }
        case kFSRead:
            rc = DoReadWrite(r, false);
            break;
        case kFSWrite:
            rc = DoReadWrite(r, true);
            break;
        case kFSFlush:
            if (fsync(TQFdFromHandle(r->head.handle)) != 0) rc = LastErrno();
            break;
        case kFSClose:
            if (::close(TQFdFromHandle(r->head.handle)) != 0) rc = LastErrno();
            break;
        case kFSSetEOF: {
            int fd = TQFdFromHandle(r->head.handle);
            // The length comes from param1, not from the current position; afterwards the file
            // position stands at the new end.
            if (lseek(fd, static_cast<off_t>(r->param1), SEEK_SET) < 0) {
                rc = LastErrno();
            } else if (ftruncate(fd, static_cast<off_t>(r->param1)) != 0) {
                rc = LastErrno();
            }
            break;
        }
        case kFSFindFirst:
            rc = DoFindFirst(r);
            break;
        case kFSFindNext: {
            auto* fs = static_cast<FindState*>(r->pParam1);
            if (!fs || r->pParam1 == INVALID_HANDLE_VALUE || !r->pParam2) {
                rc = ERROR_INVALID_HANDLE;
            } else if (!NextMatch(fs, static_cast<WIN32_FIND_DATAA*>(r->pParam2))) {
                // The search stays allocated when it runs out, so FindClose is still due.
                rc = ERROR_NO_MORE_FILES;
            }
            break;
        }
        case kFSFindClose: {
            auto* fs = static_cast<FindState*>(r->pParam1);
            if (!fs || r->pParam1 == INVALID_HANDLE_VALUE) {
                rc = ERROR_INVALID_HANDLE;
            } else {
                closedir(fs->dir);
                delete fs;
            }
            break;
        }
        case kFSGetAFPInfo:
            // The hook gets the path in Windows form, unconverted.
            rc = gFswGetAFPInfo ? gFswGetAFPInfo(static_cast<const char*>(r->pParam1), r->pParam2, r->pParam3,
                                                 r->pParam4)
                                : kFeatureNotImplemented;
            break;
        case kFSVolInfo:
            rc = gFswGetDriveInfo
                     ? gFswGetDriveInfo(static_cast<uint16_t>(r->param1 & 0xFFFF), r->param2, r->pParam1)
                     : kFeatureNotImplemented;
            break;
        case kFSMkDir:
            if (!NativePath(r->pParam1, path)) {
                rc = ERROR_INVALID_NAME;
            } else if (mkdir(path.c_str(), 0777) != 0) {
                rc = LastErrno();
            }
            break;
        case kFSRmDir:
            if (!NativePath(r->pParam1, path)) {
                rc = ERROR_INVALID_NAME;
            } else if (rmdir(path.c_str()) != 0) {
                rc = LastErrno();
            }
            break;
        case kFSSetInfo: {
            // Linux keeps no settable creation time; the other two are set.
            timespec times[2];
            auto* access = static_cast<const FILETIME*>(r->pParam2);
            auto* modify = static_cast<const FILETIME*>(r->pParam3);
            // A null pointer leaves that time as it is, through UTIME_OMIT.
            times[0] = access ? TimespecFromFileTime(*access) : timespec{0, UTIME_OMIT};
            times[1] = modify ? TimespecFromFileTime(*modify) : timespec{0, UTIME_OMIT};
            if (futimens(TQFdFromHandle(r->head.handle), times) != 0) rc = LastErrno();
            break;
        }
        case kFSDelete: {
            if (!NativePath(r->pParam1, path)) {
                rc = ERROR_INVALID_NAME;
                break;
            }
            struct stat st {};
            // lstat does not follow links, so a link to a folder is removed as a link and only a
            // real folder is refused.
            if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                rc = ERROR_ACCESS_DENIED;  // folders go through RmDir
            } else if (unlink(path.c_str()) != 0) {
                rc = LastErrno();
            }
            break;
        }
        default:
            // Every field but the result stays as it was.
            return kFeatureNotImplemented;
    }
    r->head.result = rc;
    return rc;
}

uint32_t fsWorker(tTQWorkerReq* request) {
    uint32_t cmd = request->cmd;
    // A number past the last command would index outside the table, so it runs uncounted;
    // fswCommand's answer is stored here because its default case leaves the result alone.
    if (cmd > kFSLastCmd) {
        request->head.result = fswCommand(request);
        return request->head.result;
    }
    TQTimer stopwatch(0, 0);
    request->head.result = fswCommand(request);
    uint32_t d = stopwatch.ElapsedMS();
    tWorkerStat& s = WorkerStat[cmd];
    // Failed commands are counted and timed like successful ones.
    s.count += 1;
    s.latestMs = d;
    s.totalMs += d;
    if (d > s.longestMs) s.longestMs = d;
    return request->head.result;
}

void fswInit() {
    // The extended directory search is a Windows library feature; this system has
    // none, so the plain search serves (its directories-only option has no effect).
    pFindFirstFileExA = nullptr;
    hKernelDLL = nullptr;
}

void fswExit() {
    pFindFirstFileExA = nullptr;
    hKernelDLL = nullptr;
}

namespace {
bool gFileInitDone = false;
}

void TQFileInit(int, int) {
    if (gFileInitDone) return;
    gFileInitDone = true;
    // Worker threads would only be used with oswUseThreads set; this form never
    // sets it, so every request runs in line.
    fswUseThreads = 0;
    gbAllowAsyncIO = 0;
    fswInit();
}

void TQFileExit() {
    fswExit();
    oswExit();
}

void TQFileResetWorkerStats() { std::memset(WorkerStat, 0, sizeof WorkerStat); }

const char* TQFileGetWorkerStatName(uint32_t cmd) {
    // Command 0 also answers "<Other>", although the table has a name for it.
    if (cmd >= 1 && cmd <= kFSLastCmd) return gStatName[cmd];
    return "<Other>";
}

void TQFileDumpWorkerStats(int reset) {
    TQTaskReport("WORKER STATISTICS:");
    TQTaskReport("   Operation:     Count   Latest  Longest  Average (ms)");
    for (uint32_t i = 1; i <= kFSLastCmd; ++i) {
        const tWorkerStat& s = WorkerStat[i];
        // Guards the division for commands not yet used. Example: 4 calls totalling 10 ms print
        // 2.50.
        double avg = s.count ? static_cast<double>(s.totalMs) / s.count : 0.0;
        TQTaskReport("  %10.10s: %8lu %8lu %8lu %8.2f", gStatName[i], static_cast<unsigned long>(s.count),
                     static_cast<unsigned long>(s.latestMs), static_cast<unsigned long>(s.longestMs), avg);
    }
    // The reset comes after the report, so the figures just printed are the ones cleared.
    if (reset) TQFileResetWorkerStats();
}
