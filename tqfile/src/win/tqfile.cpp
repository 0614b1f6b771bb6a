// Disk file: naming, queries, creation, deletion, unique names, moving, renaming,
// launching documents and the open and save dialogs.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/dates.h"
#include "foundation/formatting.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "platform/atomicfile.h"
#include "platform/errors.h"
#include "platform/locations.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/shellopen.h"
#include "platform/textconv.h"
#include "platform/winuser.h"
#include "task/worker_fs.h"
#include "tqfile/cdiskfile.h"
#include "tqfile/tqdrive.h"
#include "tqfile/dirsearch.h"
#include "tqfile/paths.h"
#include "tqfile/src/diskfile_internal.h"
#include "foundation/sidecar.h"

namespace {

// Runs a request through the file worker and returns its Win32 code, 0 for success. The request
// must have gone through oswInitReq first.
uint32_t RunFS(tTQWorkerReq& r, int async) { return oswDispatchIO(&r, fsWorker, async); }

void CopyWin(std::string s, char* buffer, unsigned size) {
    if (!buffer || size == 0) return;
    if (s.size() >= size) s.resize(size - 1);
    std::memcpy(buffer, s.c_str(), s.size() + 1);
}

// The native path of a Windows path whose last component is taken literally (not
// resolved case-insensitively): the target of a move or rename.
bool NativeTarget(const char* winPath, std::string& native) {
    char folder[512], name[64];
    std::string w = winPath;
    size_t cut = w.find_last_of('\\');
    if (cut == std::string::npos) return QvNative(winPath, native);
    std::snprintf(folder, sizeof folder, "%s", w.substr(0, cut + 1).c_str());
    std::snprintf(name, sizeof name, "%s", w.substr(cut + 1).c_str());
    // A path ending in a backslash has no last component to take literally, so it is resolved as a
    // whole.
    if (!name[0]) return QvNative(winPath, native);
    std::string nf, nn;
    if (!QvNative(folder, nf) || !QvToUtf8Checked(name, nn)) return false;
    // The native root already ends in a slash, hence the separate case.
    native = nf == "/" ? "/" + nn : nf + "/" + nn;
    return true;
}

std::string BaseName(const std::string& native) {
    size_t cut = native.rfind('/');
    return cut == std::string::npos ? native : native.substr(cut + 1);
}
// The folder part of a native path: "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string DirName(const std::string& native) {
    size_t cut = native.rfind('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : native.substr(0, cut);
}

// Renames but fails with EEXIST when the target exists, where plain rename would replace a file.
// Returns 0, or -1 with errno set, which TQMoveFile turns into a Win32 code.
int RenameNoReplace(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    // These two codes mean that the flag is not supported. Others, such as EEXIST, are real
    // answers and go to the caller.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without the flag: a hard link fails on an existing target.
    struct stat st {};
    if (lstat(from, &st) != 0) return -1;
    if (!S_ISDIR(st.st_mode)) {
        if (link(from, to) != 0) return -1;
        if (unlink(from) != 0) {
            // If the old name cannot be removed, the new link is taken back so that the file keeps
            // one name. errno is saved because the second unlink may change it.
            int e = errno;
            unlink(to);
            errno = e;
            return -1;
        }
        return 0;
    }
    // Directories cannot be hard linked, so the target is looked up before the plain rename.
    if (lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(from, to);
}

// Removes sidecars in a native folder whose files are gone; true when any went.
bool RemoveOrphanSidecars(const std::string& folder) {
    // Works in two passes: the folder is read to its end while orphans are collected, and they are
    // deleted only if nothing but sidecars was found. A folder that holds other content therefore
    // loses nothing.
    DIR* d = opendir(folder.c_str());
    if (!d) return false;
    bool any = false, onlySidecars = true;
    std::vector<std::string> orphans;
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (!std::strcmp(n, ".") || !std::strcmp(n, "..")) continue;
        if (!QvIsSidecarName(n)) {
            onlySidecars = false;
            continue;
        }
        struct stat st {};
        // The data file's name is the sidecar's name without its first two characters.
        std::string data = folder + "/" + (n + 2);
        if (!QvIsSidecarFile(folder + "/" + n)) {
            onlySidecars = false;  // someone else's file
            continue;
        }
        // lstat does not follow links, so a dangling link under the data file's name still counts
        // as its file.
        if (lstat(data.c_str(), &st) != 0) orphans.push_back(folder + "/" + n);
    }
    closedir(d);
    if (!onlySidecars) return false;
    for (const std::string& o : orphans) any |= unlink(o.c_str()) == 0;
    return any;
}

}  // namespace

// ---------------------------------------------------------------------------
// Special folders

// ---------------------------------------------------------------------------
// Initialising operations

int CDiskFile::ResetFile() {
    // An open file keeps its designation; 0 tells the caller that nothing was reset.
    if (IsOpen()) return 0;
    FindClose();
    CFile::ResetFile();
    mPath[0] = 0;
    mName[0] = 0;
    mMark = 0;
    return 1;
}

tFileErrors CDiskFile::UpdateContext() { return kFileNoErr; }

tFileErrors CDiskFile::IByPath(const char* path) {
    if (!path) return kFileProgramError;
    // A Pascal string keeps its length in one byte, so 255 characters is the most that fits.
    if (std::strlen(path) >= 256) return kFileBadPath;
    Str255 p;
    CtoPstrcpy(p, path);
    return IByPath(static_cast<ConstStringPtr>(p));
}

// Designates a folder or a file. An existing directory goes into mPath whole with mName empty.
// Otherwise the path is split, and only the folder must exist: C:\Docs\new.txt is accepted before
// the file is there, which Create relies on.
tFileErrors CDiskFile::IByPath(ConstStringPtr path) {
    if (IsOpen()) return kFileAlreadyOpen;
    ResetFile();
    if (!path || path[0] == 0) return kFileProgramError;
    char c[260];
    std::memcpy(c, path + 1, path[0]);
    c[path[0]] = 0;
    TQCorrectPath(c);
    if (TQIsDirectory(c, mAsync)) {
        // Checked after TQCorrectPath, which works on the string in place.
        if (std::strlen(c) > 255) return kFileBadPath;
        std::strcpy(mPath, c);
        mName[0] = 0;
        return UpdateContext();
    }
    TQSplitPathEx(c, mPath, mName, 0);
    if (!mPath[0] || !TQIsDirectory(mPath, mAsync)) return kFileNotFound;
    return UpdateContext();
}

// Sets the name within the folder already in mPath, without looking whether the file exists. A
// null name makes the object stand for the folder itself.
tFileErrors CDiskFile::ILastComponent(const char* name, int conform) {
    if (!mPath[0]) {
        ResetFile();
        return kFileNotFound;
    }
    if (IsOpen()) return kFileAlreadyOpen;
    if (!name) {
        mName[0] = 0;
        return kFileNoErr;
    }
    // A conformed name is cut to 63 characters, whereas a literal one that is too long is refused
    // below and clears the whole designation.
    if (conform) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "%s", name);
        TQConformNative(buf, 0);
        buf[63] = 0;
        std::strcpy(mName, buf);
        return kFileNoErr;
    }
    if (std::strlen(name) > 63) {
        ResetFile();
        return kFileNotFound;
    }
    std::strcpy(mName, name);
    return kFileNoErr;
}

tFileErrors CDiskFile::ILastComponent(ConstStringPtr name, int conform) {
    std::string c = PtoCString(name);
    return ILastComponent(c.c_str(), conform);
}

tFileErrors CDiskFile::IRelative(const char* relPath) { return IRelative(relPath, 0); }

tFileErrors CDiskFile::IRelative(ConstStringPtr relPath) {
    std::string c = PtoCString(relPath);
    // The char version copies into 64 bytes, so the same limit of 63 characters is applied here.
    if (c.size() > 63) c.resize(63);
    return IRelative(c.c_str(), 0);
}

// Moves the designation down from mPath by relPath. With noCheck the new folder need not exist
// yet; without it a missing folder is an error. A failed step clears the object, so it never stays
// at the old folder.
tFileErrors CDiskFile::IRelative(const char* relPath, int noCheck) {
    if (IsOpen()) return kFileAlreadyOpen;
    if (!relPath || !*relPath) return kFileNotDirectory;
    if (!mPath[0]) {
        ResetFile();
        return kFileProgramError;
    }
    // The name and fork are reset before the check below, because IsDirectory answers 0 whenever a
    // name is set or the resource fork is chosen.
    mName[0] = 0;
    SetFork(forkData);
    TQCorrectRoot(mPath);
    char rel[64];
    std::snprintf(rel, sizeof rel, "%s", relPath);
    // The path is joined in a larger buffer and goes back to mPath only once its length is known
    // to be at most 255.
    char joined[512];
    std::strcpy(joined, mPath);
    bool ok = TQPathCat(joined, rel) != nullptr && std::strlen(joined) <= 255;
    if (ok) std::strcpy(mPath, joined);
    if (ok && (noCheck || IsDirectory())) return UpdateContext();
    ResetFile();
    return kFileNotFound;
}

tFileErrors CDiskFile::IByParent() {
    if (IsOpen()) return kFileAlreadyOpen;
    if (!mPath[0]) return kFileNotFound;
    mName[0] = 0;
    // ResetFile empties mPath, so the path to be split is kept here.
    char copy[256];
    std::strcpy(copy, mPath);
    ResetFile();
    TQSplitPathEx(copy, mPath, nullptr, 0);
    // The parent of a drive root is that root.
    if (!mPath[0]) std::strcpy(mPath, copy);
    TQCorrectRoot(mPath);
    return UpdateContext();
}

tFileErrors CDiskFile::IByDrive(short drive) {
    if (IsOpen()) return kFileAlreadyOpen;
    ResetFile();
    // The drive layer numbers the drives it found; it gives the drive's root.
    if (!TQDriveExists(drive)) return kFileNotFound;
    char root[256];
    tFileErrors e = TQGetDrivePath(drive, root);
    if (e != kFileNoErr) return e;
    // A drive can be listed while its root cannot be read as a directory, so the root is tested
    // too.
    if (!TQIsDir(root, nullptr, mAsync)) return kFileNotFound;
    cstrncpy(mPath, root, static_cast<long>(sizeof mPath) - 1);
    return UpdateContext();
}

// Designation by file id always fails here, and it also clears what was designated before.
tFileErrors CDiskFile::IByFID(short, long, ConstStringPtr) {
    ResetFile();
    return kFileProgramError;
}

tFileErrors CDiskFile::IAppRelative() {
    if (IsOpen()) return kFileAlreadyOpen;
    ResetFile();
    TQGetAppRelativePath(mPath, sizeof mPath);
    return UpdateContext();
}

tFileErrors CDiskFile::IAppRoot() {
    if (IsOpen()) return kFileAlreadyOpen;
    ResetFile();
    TQGetAppRelativePath(mPath, sizeof mPath);
    TQTruncateToRoot(mPath);
    return UpdateContext();
}

// Takes the specifier's parts as they are, without checking the disk. Null strings become empty
// ones, and any fork value other than forkResource selects the data fork.
tFileErrors CDiskFile::IBySpecifier(const tSpecifier& spec) {
    if (IsOpen()) return kFileAlreadyOpen;
    ResetFile();
    CFile::IBySpecifier(spec);
    std::snprintf(mPath, sizeof mPath, "%s", spec.path ? spec.path : "");
    std::snprintf(mName, sizeof mName, "%s", spec.name ? spec.name : "");
    mFork = spec.fork == forkResource ? forkResource : forkData;
    return UpdateContext();
}

tFileErrors CDiskFile::IBySpecifier(short, long) { return IsOpen() ? kFileAlreadyOpen : kFileProgramError; }
tFileErrors CDiskFile::IBySpecifier(short) { return IsOpen() ? kFileAlreadyOpen : kFileProgramError; }

tFileErrors CDiskFile::GetSpecifier(tSpecifier& spec) {
    if (!mPath[0]) return kFileNotFound;
    CFile::GetSpecifier(spec);
    spec.volume = 0;
    spec.directory = 0;
    spec.fork = mFork;
    // Name and path point into this object and are not copies: they change with its designation
    // and must not be used after it is gone.
    spec.name = mName;
    spec.path = mPath;
    return kFileNoErr;
}

tFileErrors CDiskFile::GetVolSpec(short* vol) {
    if (vol) *vol = 0;
    return kFileProgramError;
}
tFileErrors CDiskFile::GetDirSpec(long* dir) {
    if (dir) *dir = 0;
    return kFileProgramError;
}

// ---------------------------------------------------------------------------
// Queries

unsigned CDiskFile::ObjType() { return kFileKindDisk; }

tFileErrors CDiskFile::GetFID(short*, long*, StringPtr) { return kFileProgramError; }

// No size is passed, so the caller's buffer must have room for mName and its terminator.
tFileErrors CDiskFile::GetFileName(char* buffer) {
    if (!buffer) return kFileBadPath;
    std::strcpy(buffer, mName);
    return kFileNoErr;
}

tFileErrors CDiskFile::GetFileName(StringPtr buffer) {
    if (!buffer) return kFileBadPath;
    CtoPstrncpy(buffer, mName, 63);
    return kFileNoErr;
}

// Builds the full path in tmp and copies it out only when it fits, so the buffer stays untouched
// on error. The size includes the terminator, and its minimum of 4 is just enough for "C:\".
tFileErrors CDiskFile::GetPath(char* buffer, short size) {
    if (!buffer || size < 4) return kFileBadPath;
    size_t plen = std::strlen(mPath);
    if (plen > static_cast<size_t>(size - 1)) return kFileBadPath;
    char tmp[520];
    std::strcpy(tmp, mPath);
    TQCorrectRoot(tmp);
    if (mName[0]) {
        // Counts a separator and the terminator: C:\A with b.txt needs 4 + 1 + 5 + 1 = 11. After a
        // root that already ends in a backslash this asks for one byte more than is used.
        size_t need = std::strlen(tmp) + 1 + std::strlen(mName) + 1;
        if (need > static_cast<size_t>(size) || !TQPathCat(tmp, mName)) return kFileBadPath;
    }
    // TQCorrectRoot may have changed the length since the first check.
    if (std::strlen(tmp) >= static_cast<size_t>(size)) return kFileBadPath;
    std::strcpy(buffer, tmp);
    return kFileNoErr;
}

tFileErrors CDiskFile::GetPath(StringPtr buffer, short size) {
    if (!buffer) return kFileBadPath;
    char c[256];
    tFileErrors e = GetPath(c, 255);
    if (e) {
        buffer[0] = 0;
        return e;
    }
    // Here size limits the characters copied: a longer path is cut instead of refused, and a
    // negative size gives an empty string.
    size_t max = size < 0 ? 0 : static_cast<size_t>(size);
    CtoPstrncpy(buffer, c, max > 255 ? 255 : max);
    return kFileNoErr;
}

tFileErrors CDiskFile::GetDrive(short* drive) {
    if (!drive) return kFileProgramError;
    // A path that starts with a backslash has no drive letter, so no drive can be named for it.
    if (mPath[0] && mPath[0] != '\\') return TQGetDriveFromPath(mPath, drive);
    *drive = 0;
    return kFileProgramError;
}

int CDiskFile::Exists() {
    char path[kMaxForkedPath + 1];
    if (GetPath(path, 276) || !path[0]) return 0;
    return TQPathExists(path, mAsync);
}

// Answers 1 only for an object that stands for a folder: it has no name, has the data fork and its
// path is a directory on disk.
int CDiskFile::IsDirectory() {
    if (mFork != forkData || mName[0] || !mPath[0]) return 0;
    char path[kMaxForkedPath + 1];
    if (GetPath(path, 276)) return 0;
    return TQIsDirectory(path, mAsync);
}

tFileErrors CDiskFile::GetFileInfo(tGenericFileInfo* info, unsigned long flags) {
    if (!info) return kFileProgramError;
    char path[256];
    tFileErrors e = GetPath(path, 255);
    // Cleared before the error is returned, so a failed call does not leave old values in the
    // block.
    std::memset(info, 0, sizeof *info);
    if (e) return e;
    tFindResultsC r;
    // The resource length, type and creator are filled in only when one of these flags asks for
    // them; otherwise they stay 0.
    bool withAFP = (flags & (kFindWithAFPInfo | kFindWithAFPInfo2)) != 0;
    e = withAFP ? TQFindEx(path, &r, mAsync) : TQFindOneOnly(path, &r, mAsync);
    if (e) return e;
    CtoPstrncpy(info->name, r.name, 63);
    info->flags = 0;
    info->created = r.created;
    info->modified = r.modified;
    info->dataLength = r.dataSize;
    if (withAFP) {
        info->resourceLength = r.resourceSize;
        info->type = r.type;
        info->creator = r.creator;
    }
    return kFileNoErr;
}

// Sets the creation and modification times through the open handle. A file that is not open is
// opened for the call and closed again, so the caller finds it in the state it was in.
tFileErrors CDiskFile::SetFileInfo(const tGenericFileInfo* info) {
    if (!info) return kFileProgramError;
    bool opened = false;
    if (!IsOpen()) {
        tFileErrors e = Open(fsRead | fsWrite, shareReadWrite);
        if (e) return e;
        opened = true;
    }
    FILETIME localCreate, localModify, created, modified;
    TQTimeToNative(info->created, &localCreate);
    TQTimeToNative(info->modified, &localModify);
    // TQTimeToNative gives local times, and the request needs them in UTC.
    LocalFileTimeToFileTime(&localCreate, &created);
    LocalFileTimeToFileTime(&localModify, &modified);
    tTQWorkerReq r;
    oswInitReq(&r);
    r.cmd = kFSSetInfo;
    r.head.handle = mHandle;
    r.pParam1 = &created;
    r.pParam2 = &modified;  // last access
    r.pParam3 = &modified;  // last write
    // The error is translated and stored before Close, so closing cannot replace the result.
    tFileErrors e = TranslateNativeError(RunFS(r, mAsync));
    if (opened) Close();
    return e;
}

DWORD CDiskFile::GetFileTime() {
    char path[kMaxForkedPath + 1];
    tFileErrors e = GetPath(path, 276);
    if (e) return static_cast<DWORD>(e);
    return TQGetFileTime(path, mAsync);
}

// ---------------------------------------------------------------------------
// Actions

tFileErrors CDiskFile::Create() {
    // Makes a new empty file and, when the resource fork is selected, its sidecar too. The checks
    // run first, so an existing file, a missing folder or an open object each gets its own error
    // and nothing is created.
    char path[kMaxForkedPath + 1];
    tFileErrors e = GetPath(path, 276);
    if (e) return e;
    if (!mName[0]) return kFileProgramError;
    // Names of sidecars are left out of listings and taken for forks: never made here.
    if (QvIsSidecarName(mName)) return kFileBadPath;
    if (TQPathExists(path, mAsync)) return kFileExists;
    if (!TQIsDir(mPath, nullptr, mAsync)) return kFileNotDirectory;
    if (IsOpen()) return kFileAlreadyOpen;
    FSPRINTF("TQFile: Create(\"%s\"%s)", path, mFork == forkResource ? ",ResourceFork" : "");
    tTQWorkerReq r;
    oswInitReq(&r);
    r.cmd = kFSCreate;
    r.pParam1 = path;
    r.param1 = GENERIC_WRITE;
    uint32_t rc = RunFS(r, mAsync);
    if (!rc && mFork == forkResource) {
        // The resource fork is made with the file: an empty fork in a new sidecar.
        std::string native;
        if (!QvNative(path, native)) {
            rc = ERROR_INVALID_NAME;
        } else {
            std::string side = QvSidecarPath(native);
            // O_TRUNC clears a sidecar left behind by an earlier file of this name, and O_NOFOLLOW
            // refuses a symbolic link in its place.
            int fd = ::open(side.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0 || !QvWriteFreshSidecar(fd, 0, 0, nullptr, 0)) rc = QvWin32ErrorFromErrno(errno);
            if (fd >= 0) ::close(fd);
            // Without its sidecar the creation has failed, so the data file just made is removed
            // again.
            if (rc) unlink(native.c_str());
        }
    }
    if (rc) {
        FSPRINTF(" - error %lu (%08lxh)\n", static_cast<unsigned long>(rc), static_cast<unsigned long>(rc));
        return TranslateNativeError(rc);
    }
    FSPRINTF(" - OK [+%lu]\n", static_cast<unsigned long>(gTQFileStats.openFiles));
    return kFileNoErr;
}

tFileErrors CDiskFile::CreateDir() {
    char path[kMaxForkedPath + 1];
    tFileErrors e = GetPath(path, 276);
    if (e) return e;
    if (TQIsDirectory(path, mAsync)) return kFileExists;
    // GetPath gives either the folder alone or the folder with a name, so the component to test is
    // taken from the finished path.
    const char* leaf = std::strrchr(path, '\\');
    if (QvIsSidecarName(leaf ? leaf + 1 : path)) return kFileBadPath;
    tTQWorkerReq r;
    oswInitReq(&r);
    r.cmd = kFSMkDir;
    r.pParam1 = path;
    return TranslateNativeError(RunFS(r, mAsync));
}

// Deletes the designated file and then its sidecar. An object that stands for a folder is refused;
// DeleteDir handles that case.
tFileErrors CDiskFile::Delete() {
    if (!mName[0]) return kFileProgramError;
    char path[kMaxForkedPath + 1];
    tFileErrors e = GetPath(path, 276);
    if (e) return e;
    std::string native;
    // The system would let an open file be unlinked, but Windows programs expect a sharing
    // violation, so files open in this process are refused here.
    if (QvNative(path, native) && QvNativeFileOpenHere(native)) return TranslateNativeError(ERROR_SHARING_VIOLATION);
    tTQWorkerReq r;
    oswInitReq(&r);
    r.cmd = kFSDelete;
    r.pParam1 = path;
    uint32_t rc = RunFS(r, mAsync);
    if (rc) return TranslateNativeError(rc);
    // The file goes with all its forks.
    QvRemoveSidecar(native);
    return kFileNoErr;
}

tFileErrors CDiskFile::DeleteDir() {
    if (mName[0]) return kFileNotDirectory;
    char path[kMaxForkedPath + 1];
    tFileErrors e = GetPath(path, 276);
    if (e) return e;
    // Tells a path that is something other than a directory from one that does not exist.
    if (!TQIsDirectory(path, mAsync)) return TQPathExists(path, mAsync) ? kFileNotDirectory : kFileNotFound;
    // Ends this object's own search before the folder is removed.
    FindClose();
    tTQWorkerReq r;
    oswInitReq(&r);
    r.cmd = kFSRmDir;
    r.pParam1 = path;
    uint32_t rc = RunFS(r, mAsync);
    std::string native;
    // A folder that looks empty to the program may still hold sidecars. If some orphans could be
    // removed, the removal is tried once more.
    if (rc == ERROR_DIR_NOT_EMPTY && QvNative(path, native) && RemoveOrphanSidecars(native)) {
        // Only sidecars of files that are gone were left: they are no content.
        oswInitReq(&r);
        r.cmd = kFSRmDir;
        r.pParam1 = path;
        rc = RunFS(r, mAsync);
    }
    return TranslateNativeError(rc);
}

// Creates a file or folder with an unused name inside the designated folder. The object goes on
// standing for the folder, so nameOut is how the caller learns the new name.
tFileErrors CDiskFile::CreateUniq(int folder, StringPtr nameOut) {
    if (nameOut) nameOut[0] = 0;
    if (mName[0]) return kFileProgramError;
    char path[kMaxForkedPath + 16];
    tFileErrors e = GetPath(path, 256);
    if (e) return e;
    char name[16];
    e = TQCreateUniq(path, folder, name, mAsync);
    if (!e && nameOut) CtoPstrncpy(nameOut, name, 63);
    return e;
}

// Points the object at the moved item: a directory goes into mPath whole, and a file is split into
// folder and name.
tFileErrors CDiskFile::AfterMoveDesignate(const char* target) {
    if (TQIsDirectory(target, mAsync)) {
        std::snprintf(mPath, sizeof mPath, "%s", target);
        mName[0] = 0;
    } else {
        TQSplitPathEx(target, mPath, mName, 0);
    }
    return UpdateContext();
}

// Moves the item and then designates it at its new place. If uniqueNameOut is given, the item gets
// a generated name in the target folder, reported there; otherwise it keeps its own name or takes
// the one in the destination.
tFileErrors CDiskFile::MoveTo(CFile* destination, StringPtr uniqueNameOut) {
    if (!destination) return kFileNotFound;
    char source[256];
    // Read before ResetFile below, which empties the designation.
    tFileErrors e = GetPath(source, 256);
    if (e) return e;
    if (IsOpen()) return kFileAlreadyOpen;
    ResetFile();
    char target[kMaxForkedPath + 16];
    e = destination->GetPath(target, 256);
    if (e) return e;
    // An existing destination is taken as the folder to move into: a.txt moved to C:\In goes to
    // C:\In\a.txt.
    if (TQPathExists(target, mAsync) || TQIsDir(target, nullptr, mAsync)) {
        char name[64];
        TQSplitPathEx(source, nullptr, name, 0);
        if (!TQPathCat(target, name)) return kFileBadPath;
    }
    if (uniqueNameOut) {
        uniqueNameOut[0] = 0;
        FS2PRINTF("TQFile: MOVEUNIQ(\"%s\" to \"%s\") -- ", source, target);
        // Only the folder part is kept, since TQMoveUniq appends its own names to this buffer. On
        // success target holds the full new path, which AfterMoveDesignate then uses.
        TQTruncateToPath(target);
        char name[16];
        e = TQMoveUniq(source, target, name, mAsync);
        if (e) {
            FS2PRINTF("FAILED!\n");
            return e;
        }
        FS2PRINTF(" as \"%s\") -- ", name);
        CtoPstrncpy(uniqueNameOut, name, 63);
    } else {
        FS2PRINTF("TQFile: MOVEFILE(\"%s\" to \"%s\") -- ", source, target);
        e = TQMoveFile(source, target);
        if (e) {
            FS2PRINTF("FAILED!\n");
            return e;
        }
    }
    FS2PRINTF("OK\n");
    return AfterMoveDesignate(target);
}

// Accepts a full path with a drive letter, which can also move the item, or a name placed beside
// the old one. TQMoveFile refuses a file that is open in this process.
tFileErrors CDiskFile::Rename(ConstStringPtr newName) {
    if (!newName || newName[0] == 0) return kFileIOError;
    char source[256];
    tFileErrors e = GetPath(source, 256);
    if (e) return e;
    std::string nn = PtoCString(newName);
    char target[kMaxForkedPath + 16];
    if (nn.size() >= 3 && nn[1] == ':' && nn[2] == '\\') {
        std::snprintf(target, sizeof target, "%s", nn.c_str());
    } else {
        std::strcpy(target, mPath);
        if (!mName[0]) {
            const char* colon = std::strchr(target, ':');
            char* from = colon ? target + (colon - target) + 1 : target;
            char* last = std::strrchr(from, '\\');
            if (last)
                last[1] = 0;
            else
                target[0] = 0;
        }
        TQCorrectRoot(target);
        if (!TQPathCat(target, nn.c_str())) return kFileBadPath;
    }
    // An identical path succeeds without touching the disk. One that differs only in case goes on
    // to TQMoveFile, which accepts a clash with the source itself.
    if (QvEqualNoCase(source, target)) {
        if (std::strcmp(source, target) == 0) {
            FSPRINTF("Logic error: Request to move '%s' to original location.\n", target);
            return kFileNoErr;
        }
        // Only the case differs: a real rename on this system.
    }
    FindClose();
    FSPRINTF("TQFile: RENAME(\"%s\" to \"%s\") -- ", source, target);
    e = TQMoveFile(source, target);
    if (e) {
        FSPRINTF("FAILED!\n");
        return e;
    }
    FSPRINTF("OK\n");
    return AfterMoveDesignate(target);
}

tFileErrors CDiskFile::Launch(const char* parameters, long) {
    char path[kMaxForkedPath + 1];
    tFileErrors e = GetPath(path, 276);
    if (e) return e;
    return TQExecute(path, parameters);
}

// The base class copies the data; this adds the sidecar when both sides are disk files with the
// data fork selected. A failure here gives kFileWriteError although the data has already been
// copied.
tFileErrors CDiskFile::CopyTo(CFile* destination) {
    tFileErrors e = CFile::CopyTo(destination);
    if (e || mFork != forkData || !destination || !(destination->ObjType() & kFileKindDisk) ||
        destination->GetFork() != forkData)
        return e;
    // A copy of a file carries its resource fork and Finder information along.
    auto* dest = static_cast<CDiskFile*>(destination);
    char src[256], dst[256];
    std::string ns, nd;
    // Without both native paths there is no sidecar to find, so the result of the data copy
    // stands.
    if (GetPath(src, 256) || dest->GetPath(dst, 256) || !QvNative(src, ns) || !QvNative(dst, nd)) return e;
    std::string sideS = QvSidecarPath(ns), sideD = QvSidecarPath(nd);
    int in = QvIsSidecarFile(sideS) ? ::open(sideS.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) : -1;
    if (in < 0) {
        QvRemoveSidecar(nd);  // the copy has no fork, like its source
        return kFileNoErr;
    }
    QvAtomicFile copy;
    bool ok = copy.Begin(sideD, 0600) == 0;
    char buf[8192];
    while (ok) {
        ssize_t n = read(in, buf, sizeof buf);
        // A read interrupted by a signal is repeated; of the other results, 0 is the normal end
        // and a negative one is a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // A short write counts as a failure, and then Commit is not reached.
        ok = write(copy.Fd(), buf, static_cast<size_t>(n)) == n;
    }
    ::close(in);
    if (ok) ok = copy.Commit() == 0;
    return ok ? kFileNoErr : kFileWriteError;
}

// ---------------------------------------------------------------------------
// Unique names and moves

tFileErrors TQFirstUniq(tUniqContext& ctx, char* path, char* nameOut) {
    // Appends the first candidate name to path in place. The context keeps pointers into that
    // buffer, so it must outlive the context and be the one passed to TQNextUniq.
    if (!path) return kFileProgramError;
    size_t len = std::strlen(path);
    // The 10 bytes are a backslash, one leading letter, up to seven counter letters and the
    // terminator.
    if (len + 10 > 255) return kFileBadPath;
    if (len == 0 || path[len - 1] != '\\') path[len++] = '\\';
    char* name = path + len;
    // The first letter depends on the clock, so searches do not all begin with the same name: a
    // tick count of 27 gives 27 % 26 = 1, which is B.
    name[0] = static_cast<char>('A' + static_cast<unsigned long>(TQTickCount()) % 26);
    name[1] = 0;
    ctx.path = path;
    ctx.counter = name + 1;
    ctx.index = 0;
    if (nameOut) std::strcpy(nameOut, name);
    return kFileNoErr;
}

tFileErrors TQNextUniq(tUniqContext& ctx, char* path, char* nameOut) {
    // A different buffer is refused, because the counter points into the one given to TQFirstUniq.
    if (!path || path != ctx.path || !ctx.counter) return kFileProgramError;
    char* c = ctx.counter;
    size_t n = std::strlen(c);
    // An odometer over A..Z whose length grows: none, A..Z, AA..ZZ, AAA...
    ptrdiff_t i = static_cast<ptrdiff_t>(n) - 1;
    while (i >= 0 && c[i] == 'Z') --i;
    if (i < 0) {
        // A counter of seven letters that has run through to ZZZZZZZ ends the search.
        if (n + 1 >= 8) return kFileCantCreate;
        // Every letter was Z, so the counter starts over one letter longer: ZZ becomes AAA.
        for (size_t k = 0; k <= n; ++k) c[k] = 'A';
        c[n + 1] = 0;
        ctx.index = static_cast<int16_t>(n);
    } else {
        // The last letter that is not Z goes up and those after it return to A: AZ becomes BA.
        ++c[i];
        for (size_t k = static_cast<size_t>(i) + 1; k < n; ++k) c[k] = 'A';
        ctx.index = static_cast<int16_t>(n - 1);
    }
    // The name begins one byte before the counter, at the letter chosen by TQFirstUniq, which
    // stays the same throughout.
    if (nameOut) std::strcpy(nameOut, ctx.counter - 1);
    return kFileNoErr;
}

namespace {

// Tries one candidate name after another until attempt succeeds. Only kFileExists leads to the
// next name; any other error ends the search and empties nameOut. On success folderPath is left
// holding the full path of the new item, which MoveTo relies on.
template <typename Attempt>
tFileErrors UniqLoop(char* folderPath, char* nameOut, int async, Attempt attempt) {
    tUniqContext ctx{};
    char name[16];
    tFileErrors e = TQFirstUniq(ctx, folderPath, name);
    while (!e) {
        if (TQPathExists(folderPath, async)) {
            e = kFileExists;
        } else {
            // The name may be taken between the check and this call; if attempt then reports
            // kFileExists, the loop simply goes on.
            e = attempt(folderPath);
            if (!e) {
                if (nameOut) std::strcpy(nameOut, name);
                return kFileNoErr;
            }
        }
        if (e != kFileExists) break;
        e = TQNextUniq(ctx, folderPath, name);
    }
    if (nameOut) nameOut[0] = 0;
    return e;
}

}  // namespace

tFileErrors TQCreateUniq(char* folderPath, int folder, char* nameOut, int async) {
    return UniqLoop(folderPath, nameOut, async, [&](char* candidate) {
        tTQWorkerReq r;
        oswInitReq(&r);
        r.cmd = folder ? kFSMkDir : kFSCreate;
        r.pParam1 = candidate;
        r.param1 = GENERIC_WRITE;
        uint32_t rc = oswDispatchIO(&r, fsWorker, async);
        // Both codes mean that the name is taken; folding them into one gives UniqLoop the same
        // answer for files and folders.
        if (rc == ERROR_ALREADY_EXISTS) rc = ERROR_FILE_EXISTS;
        return TranslateNativeError(rc);
    });
}

tFileErrors TQMoveUniq(const char* sourcePath, char* folderPath, char* nameOut, int async) {
    return UniqLoop(folderPath, nameOut, async,
                    [&](char* candidate) { return TQMoveFile(sourcePath, candidate); });
}

// Moves or renames a file or folder without ever replacing an existing entry, and takes a file's
// sidecar along. MoveTo, Rename and TQMoveUniq all end up here, so the rules on open files,
// sidecar names and case are kept in one place.
tFileErrors TQMoveFile(const char* sourcePath, const char* targetPath) {
    std::string from, to;
    if (!QvNative(sourcePath, from) || !NativeTarget(targetPath, to)) return kFileBadPath;
    if (QvIsSidecarName(BaseName(to).c_str())) return kFileBadPath;  // the name of a sidecar
    struct stat st {};
    // The type is read before the move and used after it, when the old name no longer exists.
    if (lstat(from.c_str(), &st) != 0) return TranslateNativeError(QvWin32ErrorFromErrno(errno));
    if (QvNativeFileOpenHere(from)) return TranslateNativeError(ERROR_SHARING_VIOLATION);
    // An existing entry whose name differs only in case is the same name to the program.
    std::string clash = QvFindNameNoCase(DirName(to), BaseName(to));
    // The one clash allowed is the source itself, in the same folder: a.txt may become A.txt, but
    // not while another entry is called A.TXT.
    if (!clash.empty() && !(DirName(to) == DirName(from) && clash == BaseName(from)))
        return TranslateNativeError(ERROR_ALREADY_EXISTS);
    if (RenameNoReplace(from.c_str(), to.c_str()) != 0) {
        DWORD code = errno == EEXIST || errno == ENOTEMPTY ? ERROR_ALREADY_EXISTS : QvWin32ErrorFromErrno(errno);
        return TranslateNativeError(code);
    }
    if (!S_ISDIR(st.st_mode)) {
        // The forks follow the file; a sidecar left at the target by a file that is
        // gone is replaced.
        std::string sf = QvSidecarPath(from), stt = QvSidecarPath(to);
        if (!sf.empty() && !stt.empty()) {
            // The result is not checked: the data file has moved by now, and the move counts as
            // done.
            if (QvIsSidecarFile(sf))
                rename(sf.c_str(), stt.c_str());
            else
                QvRemoveSidecar(to);
        }
    }
    return kFileNoErr;
}

// ---------------------------------------------------------------------------
// Launching

namespace {

TQLaunchHook gLaunchHook = nullptr;
// The desktop's opener hands the file to its program and normally ends at
// once, with an exit status that says whether the desktop had a program for
// it; one still running after a few seconds has started its program. So a
// file the desktop cannot open answers "no association", as the shell's
// opener does, and the caller can tell the user.
int SpawnLauncher(const std::vector<std::string>& argv) {
    // The codes follow the shell's convention, in which values above 32 mean success; TQExecute
    // tests for that.
    if (argv.empty()) return 31;
    const int status = QvRunProgram(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()), 3000);
    if (status == 0 || status == kQvProgramStillRunning) return 42;
    return 31;
}

// Decides whether TQExecute must ask before opening. Either sign is enough: an execute permission
// bit on a regular file, or a known program or script extension.
bool LooksExecutable(const std::string& native) {
    struct stat st {};
    if (stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
        return true;
    static const char* const kExt[] = {".exe", ".com", ".bat", ".cmd", ".pif", ".scr", ".msi", ".sh",
                                       ".bash", ".desktop", ".jar", ".py", ".pl", ".run", ".appimage",
                                       ".vbs", ".js", ".ps1", ".bin", ".elf"};
    size_t dot = native.rfind('.');
    // A slash after the last dot means that the dot belongs to a folder, as in "/a.b/file", so the
    // file has no extension.
    if (dot == std::string::npos || native.find('/', dot) != std::string::npos) return false;
    std::string ext = native.substr(dot);
    // Compared in lower case, so .EXE and .exe are treated alike.
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const char* e : kExt)
        if (ext == e) return true;
    return false;
}

}  // namespace

// With a hook set, TQExecute passes it the command instead of starting a program; null brings
// SpawnLauncher back.
void TQSetLaunchHook(TQLaunchHook hook) { gLaunchHook = hook; }

// Opens a document with the desktop's handler. A program or script first needs the user's consent,
// and kFileCanceled reports a refusal.
tFileErrors TQExecute(const char* file, const char* parameters) {
    (void)parameters;  // the desktop handler takes the document alone
    if (!file || !*file) return TranslateNativeError(2);
    std::string native;
    if (!QvNative(file, native)) return TranslateNativeError(ERROR_INVALID_NAME);
    struct stat st {};
    if (stat(native.c_str(), &st) != 0) return TranslateNativeError(2);
    if (LooksExecutable(native)) {
        std::string text(1, '"');
        text.append(file);
        text.append("\" is a program or script. Do you want to run it?");
        // MB_DEFBUTTON2 makes No the default, so pressing Enter by reflex does not run the file.
        if (MessageBoxA(nullptr, text.c_str(), "Open File", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            return kFileCanceled;
    }
    // The path is a separate argument and passes through no command line, so blanks and quotes in
    // it need no escaping.
    std::vector<std::string> argv = {"xdg-open", native};
    int result = gLaunchHook ? gLaunchHook(argv) : SpawnLauncher(argv);
    if (result > 32) return kFileNoErr;
    // Of the failures, 0 has its own error; 1 to 32 are translated as Win32 codes.
    if (result == 0) return kFileCantLaunch;
    return TranslateNativeError(static_cast<unsigned long>(result));
}

// ---------------------------------------------------------------------------
// Dialogs

namespace {
QvFileDialogPresenter gDialogPresenter = nullptr;

std::string ItemText(short list, short item) {
    Str255 s;
    if (!TQGetFormatString(s, list, item)) return {};
    return PtoCString(s);
}

// Splits a '!'-separated filter text into (label, pattern) pairs.
std::vector<std::pair<std::string, std::string>> Filters(const std::string& text) {
    // "Text!*.txt!All!*.*" gives the pairs (Text, *.txt) and (All, *.*).
    std::vector<std::string> parts;
    std::string cur;
    for (char c : text) {
        if (c == '!') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    std::vector<std::pair<std::string, std::string>> out;
    // A label left over without a pattern is dropped, and so is a pair in which both are empty.
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].empty() || !parts[i + 1].empty()) out.emplace_back(parts[i], parts[i + 1]);
    return out;
}
}  // namespace

// Returns the previous presenter so that the caller can put it back; null selects the built-in
// dialogs.
QvFileDialogPresenter QvSetFileDialogPresenter(QvFileDialogPresenter presenter) {
    QvFileDialogPresenter old = gDialogPresenter;
    gDialogPresenter = presenter;
    return old;
}

// Shows the dialog through the presenter if one is set, otherwise through the built-in calls.
// False means that nothing was chosen, and chosenPath is then empty. Several chosen files come
// back as full paths joined by kQvChosenItemsSeparator.
bool CallOpenSaveModally(const QvFileDialogRequest& request, std::string& chosenPath) {
    QvFileDialogRequest full = request;
    full.flags |= OFN_ENABLEHOOK | OFN_EXPLORER;
    chosenPath.clear();
    if (gDialogPresenter) return gDialogPresenter(full, chosenPath) && !chosenPath.empty();

    // The program's own dialog: filters as "label\0pattern\0...\0\0".
    std::string filter;
    for (const auto& [label, pattern] : full.filters) {
        filter += label;
        filter.push_back('\0');
        filter += pattern;
        filter.push_back('\0');
    }
    filter.push_back('\0');
    // Multiple selection needs room for many names. The zero fill also ends the initial name
    // copied in below.
    std::vector<char> buffer((full.flags & OFN_ALLOWMULTISELECT) ? 32768 : 1024, 0);
    if (full.initialName.size() < buffer.size()) std::memcpy(buffer.data(), full.initialName.data(), full.initialName.size());
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetActiveWindow();
    ofn.lpstrFilter = full.filters.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrInitialDir = full.initialFolder.empty() ? nullptr : full.initialFolder.c_str();
    ofn.lpstrTitle = full.title.empty() ? nullptr : full.title.c_str();
    ofn.Flags = full.flags;
    ofn.lpstrDefExt = full.defaultExtension.empty() ? nullptr : full.defaultExtension.c_str();
    const BOOL chosen = full.pick == pickSave ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    if (!chosen) return false;
    // One path, or the folder followed by the names chosen in it.
    const char* at = buffer.data();
    const std::string first = at;
    at += first.size() + 1;
    // For a single file the name starts inside the first string: C:\A\b.txt has offset 5 and
    // length 10. With several, the first string is the folder C:\A of length 4 and the names begin
    // at offset 5.
    if (!*at || ofn.nFileOffset <= first.size()) {
        chosenPath = first;
        return !chosenPath.empty();
    }
    while (*at) {
        const std::string name = at;
        at += name.size() + 1;
        if (!chosenPath.empty()) chosenPath.push_back(kQvChosenItemsSeparator);
        chosenPath += first;
        // A drive root already ends in a backslash and must not get a second one.
        if (chosenPath.back() != '\\') chosenPath.push_back('\\');
        chosenPath += name;
    }
    return !chosenPath.empty();
}

// Turns "a!b!" into "a", "b" and an empty string in place. The loop steps past each zero it
// writes, so it runs on to the original end of the text.
void ConvertExclamtionToZero(char* text) {
    if (!text) return;
    for (; *text; ++text)
        if (*text == '!') *text = 0;
}

// Lets the user choose the path, with a single filter for all files. Cancelling, or choosing a
// path over 255 characters, leaves the current designation as it was.
tFileErrors CDiskFile::IByDialog(short, tPickType pick, unsigned short flags, ConstStringPtr prompt) {
    if (IsOpen()) return kFileAlreadyOpen;
    QvFileDialogRequest req;
    req.pick = pick;
    req.filters = {{"All files", "*.*"}};
    req.initialName = mName[0] ? mName : "*.*";
    char folder[260];
    std::strcpy(folder, mPath);
    TQCorrectRoot(folder);
    req.initialFolder = folder;
    if (prompt) req.title = PtoCString(prompt);
    req.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    // Bit 8 turns the existence check on; bit 1 then decides whether the file itself must exist or
    // just its folder.
    if (flags & 8) req.flags |= (flags & 1) ? OFN_FILEMUSTEXIST : OFN_PATHMUSTEXIST;
    std::string chosen;
    if (!CallOpenSaveModally(req, chosen)) return kFileCanceled;
    if (chosen.size() > 255) return kFileBadPath;
    TQSplitPathEx(chosen.c_str(), mPath, mName, 0);
    return UpdateContext();
}

// Takes the dialog's texts from a string list: items 1 and 2 are filters, 3 the name offered when
// none is set, 4 the title and 5 the default extension. A missing item reads as an empty string.
tFileErrors CDiskFile::IByDialog(tPickType pick, unsigned short, short stringListId) {
    if (IsOpen()) return kFileAlreadyOpen;
    auto item = [&](short i) {
        std::string s = ItemText(stringListId, i);
        if (s.size() > 254) s.resize(254);
        return s;
    };
    QvFileDialogRequest req;
    req.pick = pick;
    req.filters = Filters(item(1));
    std::string custom = item(2);
    if (!custom.empty()) {
        auto more = Filters(custom);
        req.filters.insert(req.filters.end(), more.begin(), more.end());
    }
    req.initialName = mName[0] ? std::string(mName) : item(3);
    char folder[260];
    std::strcpy(folder, mPath);
    TQCorrectRoot(folder);
    req.initialFolder = folder;
    req.title = item(4);
    req.defaultExtension = item(5);
    // In these single texts everything from the first '!' on is dropped, since that character
    // separates entries in the lists.
    for (std::string* s : {&req.initialName, &req.title, &req.defaultExtension}) {
        size_t cut = s->find('!');
        if (cut != std::string::npos) s->resize(cut);
    }
    // Saving may name a new file, so only its folder must exist; the other picks need an existing
    // file.
    req.flags = pick == pickSave ? (OFN_PATHMUSTEXIST | OFN_HIDEREADONLY)
                                 : (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
    std::string chosen;
    if (!CallOpenSaveModally(req, chosen)) return kFileCanceled;
    if (chosen.size() > 255) return kFileBadPath;
    TQSplitPathEx(chosen.c_str(), mPath, mName, 0);
    return UpdateContext();
}
