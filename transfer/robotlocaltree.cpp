/*
 * Tracks one current folder below a chosen root as a list of names, each kept with the device and
 * inode it had when entered. OpenCurrent reopens that chain name by name and compares the
 * identities, so a folder replaced in the meantime is refused. EnterFolder and FreeItemLeaf both
 * begin with that check. OpenRoot has to succeed first, because an empty root makes OpenCurrent
 * return -1, and each successful EnterFolder needs one LeaveFolder.
 */
#include "transfer/robotlocaltree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/tqstrings.h"
#include "platform/locations.h"
#include "platform/paths.h"
#include "transfer/macfileinfo.h"
#include "transfer/xfrnames.h"

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

CRobotLocalTree::~CRobotLocalTree() = default;

tFileErrors CRobotLocalTree::OpenRoot(const std::string& nativeRoot) {
    fFolders.clear();
    fRoot.clear();
    const int fd = ::open(nativeRoot.c_str(), kDirFlags);
    // O_NOFOLLOW together with O_DIRECTORY can report a symbolic link as either of these errors,
    // so both mean "not a folder".
    if (fd < 0) return errno == ENOTDIR || errno == ELOOP ? kFileNotDirectory : kFileNotFound;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    if (!ok) return kFileNotDirectory;
    // Trailing slashes go so that CurrentPath can join with its own: "/tmp/x//" is kept as
    // "/tmp/x".
    fRoot = nativeRoot;
    while (fRoot.size() > 1 && fRoot.back() == '/') fRoot.pop_back();
    fRootId.device = st.st_dev;
    fRootId.inode = st.st_ino;
    return kFileNoErr;
}

int CRobotLocalTree::OpenCurrent() const {
    if (fRoot.empty()) return -1;
    int fd = ::open(fRoot.c_str(), kDirFlags);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_dev != fRootId.device || st.st_ino != fRootId.inode) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    // Each step opens a single component relative to the folder before it, so O_NOFOLLOW covers
    // each name below the root and not just the last one.
    for (const Level& level : fFolders) {
        const int next = ::openat(fd, level.leaf.c_str(), kDirFlags);
        ::close(fd);
        fd = next;
        if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_dev != level.device || st.st_ino != level.inode) {
            if (fd >= 0) ::close(fd);
            return -1;
        }
    }
    return fd;
}

std::string CRobotLocalTree::CurrentPath() const {
    std::string path = fRoot;
    for (const Level& level : fFolders) path += "/" + level.leaf;
    return path;
}

tFileErrors CRobotLocalTree::EnterFolder(const std::string& serverName, bool merge, std::string* leaf) {
    const std::string name = CleanServerName(serverName);
    // The local name is handed out before anything can fail, so the caller has it for an error
    // message too.
    if (leaf) *leaf = name;
    const int parent = OpenCurrent();
    if (parent < 0) return kFileNotFound;
    tFileErrors result = kFileNoErr;
    bool existed = false;
    if (::mkdirat(parent, name.c_str(), 0777) != 0) {
        if (errno != EEXIST) {
            result = kFileCantCreate;
        } else {
            existed = true;
            if (!merge) result = kFileExists;
        }
    }
    if (!result) {
        // Entered only when it is a real folder: a link or a file of that
        // name is refused.
        const int fd = ::openat(parent, name.c_str(), kDirFlags);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
            result = existed ? kFileAccessDenied : kFileCantCreate;
        } else {
            // The identity comes from the opened descriptor, not from the name, and is what later
            // OpenCurrent calls compare with.
            fFolders.push_back({name, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
        }
        if (fd >= 0) ::close(fd);
    }
    ::close(parent);
    return result;
}

void CRobotLocalTree::LeaveFolder() {
    if (!fFolders.empty()) fFolders.pop_back();
}

tFileErrors CRobotLocalTree::FreeItemLeaf(const std::string& serverName, std::string* leaf) const {
    // Opened only to confirm that the folder is still the one entered; the name search below goes
    // by path.
    const int fd = OpenCurrent();
    if (fd < 0) return kFileNotFound;
    ::close(fd);
    std::string win;
    if (!QvWinFolder(CurrentPath(), win)) return kFileBadPath;
    CFile* file = CFile::NewDiskFile();
    if (!file) return kFileNoMemory;
    tFileErrors e = file->IByPath(win.c_str());
    unsigned char name[256];
    CtoPstrncpy(name, CleanServerName(serverName).c_str(), 255);
    if (!e) e = CreateFileWithRename(file, name, 0, false);
    char path[520] = {};
    std::string native;
    if (!e && (file->GetPath(path, short(sizeof path - 1)) != 0 || !QvPathToNative(path, native))) e = kFileBadPath;
    file->Dispose();
    if (e) return e;
    const size_t slash = native.rfind('/');
    *leaf = slash == std::string::npos ? native : native.substr(slash + 1);
    return leaf->empty() ? kFileBadPath : kFileNoErr;
}

