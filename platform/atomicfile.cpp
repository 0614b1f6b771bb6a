// Whole-file replacement through a locked temporary file (see atomicfile.h).
#include "platform/atomicfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The cut keeps a temporary name to at most 3 + 100 + 1 + 6 = 110 bytes, however long the target's
// own name is.
constexpr size_t kLeafKept = 100;  // of the file's name in its temporary's name
constexpr char kTempPrefix[] = "._~";
constexpr int kSuffixLength = 6;   // mkstemp's XXXXXX

// "a/b" gives "a" and "b", "/b" gives "/" and "b", a bare "b" gives "." and "b". A path ending in
// a slash gives an empty leaf, which Begin refuses with EISDIR.
void SplitPath(const std::string& path, std::string& folder, std::string& leaf) {
    size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    leaf = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& leaf) {
    return folder + (folder == "/" ? "" : "/") + leaf;
}

std::string TempStem(const std::string& leaf) { return kTempPrefix + leaf.substr(0, kLeafKept) + "."; }

// Makes the rename itself durable. Errors are dropped because the new file is already in place by
// then.
void SyncFolder(const std::string& folder) {
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace

bool QvIsAtomicTempName(const char* leaf) {
    if (!leaf || std::strncmp(leaf, kTempPrefix, sizeof kTempPrefix - 1) != 0) return false;
    size_t len = std::strlen(leaf);
    if (len < sizeof kTempPrefix - 1 + 1 + kSuffixLength + 1) return false;
    if (leaf[len - kSuffixLength - 1] != '.') return false;
    for (size_t i = len - kSuffixLength; i < len; ++i)
        if (!std::isalnum(static_cast<unsigned char>(leaf[i]))) return false;
    return true;
}

int QvRemoveStaleTemporaries(const std::string& nativePath) {
    std::string folder, leaf;
    SplitPath(nativePath, folder, leaf);
    if (leaf.empty()) return 0;
    const std::string stem = TempStem(leaf);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    std::vector<std::string> candidates;
    while (dirent* d = ::readdir(dir)) {
        const char* n = d->d_name;
        // The exact length keeps out other files' temporaries: for "a" the stem "._~a." wants 11
        // bytes, while "._~a.b.XXXXXX" starts the same but has 13.
        if (std::strlen(n) == stem.size() + kSuffixLength && std::strncmp(n, stem.c_str(), stem.size()) == 0 &&
            QvIsAtomicTempName(n))
            candidates.emplace_back(n);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& name : candidates) {
        std::string path = Join(folder, name);
        // O_NOFOLLOW refuses a link, and O_NONBLOCK keeps a FIFO of that name from stalling the
        // open.
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        // "held" is the file that was opened, "named" is what the path leads to now. If they
        // differ, the name changed hands in between and must be left alone.
        struct stat held {}, named {};
        // A writer at work holds its lock; one that was killed holds nothing.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
            ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

QvAtomicFile::~QvAtomicFile() { Abandon(); }

int QvAtomicFile::Begin(const std::string& nativePath, unsigned newMode) {
    Abandon();
    // The path itself is replaced, never what a link there points to: a link
    // planted by someone else must not turn a save into a write to their choice
    // of file.
    mTarget = nativePath;
    std::string leaf;
    SplitPath(mTarget, mFolder, leaf);
    if (leaf.empty()) return EISDIR;
    QvRemoveStaleTemporaries(mTarget);
    struct stat st {};
    // lstat sees a link as a link, so its replacement gets newMode and not the permissions of the
    // file it points to.
    const bool keepMode = ::lstat(mTarget.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const mode_t mode = keepMode ? (st.st_mode & 07777) : static_cast<mode_t>(newMode);
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string path = Join(mFolder, TempStem(leaf) + "XXXXXX");
        int fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) return errno;
        // Lock it, then make sure a cleaner did not take it between the two steps.
        struct stat self {};
        // A link count of 0 means a cleaner removed the file before this lock was granted. Writing
        // on would fill a file that has no name, so a new one is made.
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &self) != 0 || self.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        // mkostemp creates the file with mode 0600; fchmod sets the final bits before any contents
        // are written and is not subject to the umask.
        if (::fchmod(fd, mode) != 0) {
            int e = errno;
            ::close(fd);
            ::unlink(path.c_str());
            return e;
        }
        mFd = fd;
        mTemp = path;
        return 0;
    }
    return EAGAIN;
}

int QvAtomicFile::Commit() {
    if (mFd < 0) return EBADF;
    int e = 0;
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete contents. The first error is the one reported.
    if (::fsync(mFd) != 0) e = errno;
    if (::close(mFd) != 0 && !e) e = errno;
    mFd = -1;
    if (!e && ::rename(mTemp.c_str(), mTarget.c_str()) != 0) e = errno;
    if (e) {
        ::unlink(mTemp.c_str());
        mTemp.clear();
        return e;
    }
    // After the rename the temporary name no longer belongs to this object, so Abandon must not
    // find it and unlink it.
    mTemp.clear();
    SyncFolder(mFolder);
    return 0;
}

void QvAtomicFile::Abandon() {
    if (mFd >= 0) {
        ::close(mFd);
        mFd = -1;
    }
    if (!mTemp.empty()) {
        ::unlink(mTemp.c_str());
        mTemp.clear();
    }
}

bool QvWriteFileAtomic(const std::string& nativePath, const std::string& contents, unsigned newMode) {
    QvAtomicFile file;
    int e = file.Begin(nativePath, newMode);
    size_t done = 0;
    while (!e && done < contents.size()) {
        // write may accept only part of the data, so "done" advances by what it took. Empty
        // contents skip the loop and commit an empty file.
        ssize_t w = ::write(file.Fd(), contents.data() + done, contents.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) e = errno;
        else done += static_cast<size_t>(w);
    }
    if (!e) e = file.Commit();
    if (e) {
        file.Abandon();
        // Abandon's close and unlink can change errno, so the saved value is set after them.
        errno = e;
        return false;
    }
    return true;
}

unsigned QvNewFileMode() {
    // The umask is read where the kernel shows it, leaving it untouched;
    // without that, it is set and put back at once.
    unsigned mask = 0;
    bool known = false;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[128];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                known = true;
                break;
            }
        std::fclose(status);
    }
    if (!known) {
        const mode_t old = ::umask(022);
        ::umask(old);
        mask = old;
    }
    // A umask of 022 gives 0666 & ~022 = 0644.
    return 0666u & ~mask;
}
