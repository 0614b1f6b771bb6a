/*
 * Keeps an unfinished download as neighbouring files in one folder: the partial file, its text
 * record and sometimes a "._" companion. OpenPartialDownload finds one to resume or makes a new
 * one and hands its lock to the caller, ResetPartialFile empties it for a fresh start, and
 * FinishPartialDownload gives it its final name and clears the record. No state is held in memory
 * between these calls; it is found again from the folder descriptor and the leaf names, which is
 * what lets a later session resume.
 */
#include "transfer/partialdownload.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "foundation/digests.h"
#include "foundation/sidecar.h"
#include "platform/atomicfile.h"
#include "transfer/xfrnames.h"

namespace {

// Bounds both searches for a free name, the partial one and the final one.
constexpr int kPartialNamesMax = 100;
constexpr size_t kRecordMax = 4096;
constexpr char kRecordMagic[] = "qvclient partial download 1";

// The record is split at line ends and at the first '=', so names are stored as hex digits, where
// neither character can occur.
std::string Hex(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        out += HEX1(c);
        out += HEX2(c);
    }
    return out;
}

// Takes two digits per byte: "4131" gives "A1". An odd length or a pair that strtol does not use
// up fails, and *out may then hold the bytes decoded so far. Empty input gives an empty string.
bool FromHex(const std::string& hex, std::string* out) {
    if (hex.size() % 2) return false;
    out->clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        char pair[3] = {hex[i], hex[i + 1], 0};
        char* end = nullptr;
        const long v = std::strtol(pair, &end, 16);
        if (*end) return false;
        out->push_back(static_cast<char>(v));
    }
    return true;
}

// A regular file of ours (never a link) in the folder.
bool IsOwnRegularFile(int dirFd, const std::string& leaf, struct stat* st) {
    // With AT_SYMLINK_NOFOLLOW the call describes a link itself, so a link fails the regular file
    // test. The owner test passes over other users' files in a shared folder.
    if (fstatat(dirFd, leaf.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return S_ISREG(st->st_mode) && st->st_uid == geteuid();
}

// Reads errno, so call it straight after the failed call, before anything else can change it.
tFileErrors ErrnoError() {
    switch (errno) {
        case EEXIST: return kFileExists;
        case ENOENT: return kFileNotFound;
        case EACCES:
        case EPERM: return kFileAccessDenied;
        case ENOSPC: return kFileWriteError;
        default: return kFileIOError;
    }
}

std::string SidecarLeaf(const std::string& leaf) { return "._" + leaf; }

// The sidecar of a leaf in the folder, when it is one (a "._" file of someone
// else is left alone).
bool HasOwnSidecar(int dirFd, const std::string& leaf) {
    struct stat st {};
    if (!IsOwnRegularFile(dirFd, SidecarLeaf(leaf), &st)) return false;
    const int fd = openat(dirFd, SidecarLeaf(leaf).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    QvSidecarInfo info;
    const bool ok = QvParseSidecarFd(fd, info) == kFileNoErr && info.present;
    close(fd);
    return ok;
}

// A descriptor of the partial file holding its lock, or -1 when another
// download holds it (or it cannot be opened).
int LockPartial(int dirFd, const std::string& leaf) {
    // The flock belongs to this open descriptor and ends when it is closed, so whoever receives
    // the descriptor holds the lock. LOCK_NB makes a busy file fail at once instead of waiting for
    // the other download.
    const int fd = openat(dirFd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void HandLock(int fd, int* lockFd) {
    if (lockFd)
        *lockFd = fd;
    else if (fd >= 0)
        close(fd);
}

}  // namespace

bool SameRequest(const tPartialRecord& a, const tPartialRecord& b) {
    return a.server == b.server && a.container == b.container && a.index == b.index && a.item == b.item;
}

bool SameServerFile(const tPartialRecord& rec, const tMacFileInfo& info) {
    // The first byte of info.name is its length: with 3 there, the next three bytes are the name.
    const std::string name(reinterpret_cast<const char*>(info.name + 1), info.name[0]);
    // A record made before the server answered has zero lengths and dates, which could match an
    // empty file by chance; the known flag rules it out.
    return rec.known && rec.dataLength == info.dataLength && rec.resourceLength == info.resourceLength &&
           rec.created == info.created && rec.modified == info.modified && rec.name == name;
}

std::string PartialRecordLeaf(const std::string& partialLeaf) { return "." + partialLeaf + ".rec"; }

// Parses into a local record and copies it out at the end, so *rec is untouched on any error.
tFileErrors ReadPartialRecord(int dirFd, const std::string& partialLeaf, tPartialRecord* rec) {
    const std::string leaf = PartialRecordLeaf(partialLeaf);
    struct stat st {};
    if (!IsOwnRegularFile(dirFd, leaf, &st)) return kFileNotFound;
    if (static_cast<size_t>(st.st_size) > kRecordMax) return kFileBadData;
    const int fd = openat(dirFd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return ErrnoError();
    std::string text(kRecordMax, '\0');
    ssize_t n = read(fd, text.data(), text.size());
    close(fd);
    if (n < 0) return kFileReadError;
    text.resize(static_cast<size_t>(n));
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kRecordMagic) return kFileBadData;
    // A key absent from the file keeps its default, for example -1 for the container.
    tPartialRecord r;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return kFileBadData;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        char* end = nullptr;
        const long long number = std::strtoll(value.c_str(), &end, 10);
        // An empty value also leaves end at the terminator, so it needs its own test; "12x" fails
        // because end stops at the x.
        const bool numeric = !value.empty() && *end == 0;
        if (key == "server") {
            if (!FromHex(value, &r.server)) return kFileBadData;
        } else if (key == "name") {
            if (!FromHex(value, &r.name)) return kFileBadData;
        } else if (key == "item") {
            if (!FromHex(value, &r.item)) return kFileBadData;
        } else if (!numeric) {
            // The hex keys were handled above, since their values need not be decimal. From here
            // on an unknown key is ignored if its value is a number and spoils the record if not.
            return kFileBadData;
        } else if (key == "container") {
            r.container = static_cast<int32_t>(number);
        } else if (key == "index") {
            r.index = static_cast<int32_t>(number);
        } else if (key == "known") {
            r.known = number != 0;
        } else if (key == "data") {
            r.dataLength = static_cast<uint32_t>(number);
        } else if (key == "resource") {
            r.resourceLength = static_cast<uint32_t>(number);
        } else if (key == "created") {
            r.created = static_cast<uint32_t>(number);
        } else if (key == "modified") {
            r.modified = static_cast<uint32_t>(number);
        }
    }
    *rec = r;
    return kFileNoErr;
}

// The text goes to a ".new" file that is renamed over the record, so a reader meets the old record
// or the new one, never half of one.
tFileErrors WritePartialRecord(int dirFd, const std::string& partialLeaf, const tPartialRecord& rec) {
    std::ostringstream out;
    out << kRecordMagic << "\n"
        << "server=" << Hex(rec.server) << "\n"
        << "container=" << rec.container << "\n"
        << "index=" << rec.index << "\n"
        << "known=" << (rec.known ? 1 : 0) << "\n"
        << "data=" << rec.dataLength << "\n"
        << "resource=" << rec.resourceLength << "\n"
        << "created=" << rec.created << "\n"
        << "modified=" << rec.modified << "\n"
        << "name=" << Hex(rec.name) << "\n"
        << "item=" << Hex(rec.item) << "\n";
    const std::string text = out.str();
    const std::string leaf = PartialRecordLeaf(partialLeaf);
    const std::string temp = leaf + ".new";
    // A leftover from an interrupted write would make the exclusive create below fail.
    unlinkat(dirFd, temp.c_str(), 0);
    const int fd = openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return ErrnoError();
    // Some file systems report a failed write only at close, so both results count before the
    // rename.
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool closed = close(fd) == 0;
    if (!written || !closed || renameat(dirFd, temp.c_str(), dirFd, leaf.c_str()) != 0) {
        unlinkat(dirFd, temp.c_str(), 0);
        return kFileWriteError;
    }
    return kFileNoErr;
}

tFileErrors OpenPartialDownload(int dirFd, const std::string& finalLeaf, const tPartialRecord& want, bool mayResume,
                                std::string* partialLeaf, tPartialRecord* found, bool* resume, int* lockFd) {
    *resume = false;
    if (lockFd) *lockFd = -1;
    // The partial file of this request, whatever final name it was meant for
    // (that name may have been taken since).
    if (mayResume) {
        // closedir closes the descriptor given to fdopendir, so a duplicate is used and the
        // caller's dirFd stays open.
        const int listFd = dup(dirFd);
        DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
        // A failed fdopendir does not take the descriptor over.
        if (!dir && listFd >= 0) close(listFd);
        while (dir) {
            const dirent* entry = readdir(dir);
            if (!entry) break;
            const std::string leaf = entry->d_name;
            const size_t suffix = std::strlen(kPartialSuffix);
            if (leaf.size() <= suffix || leaf.compare(leaf.size() - suffix, suffix, kPartialSuffix) != 0) continue;
            // Companions such as "._a.txt.qvpart" end in the same suffix but are not partial
            // files.
            if (leaf[0] == '.') continue;
            struct stat st {};
            tPartialRecord rec;
            if (IsOwnRegularFile(dirFd, leaf, &st) && ReadPartialRecord(dirFd, leaf, &rec) == kFileNoErr &&
                SameRequest(rec, want)) {
                // One that a running download writes is not this one's.
                const int lock = LockPartial(dirFd, leaf);
                // The search goes on, as another partial file of the same request may be free.
                if (lock < 0) continue;
                HandLock(lock, lockFd);
                *partialLeaf = leaf;
                *found = rec;
                *resume = true;
                break;
            }
        }
        if (dir) closedir(dir);
        if (*resume) return kFileNoErr;
    }
    std::string fresh;
    // For "a.txt" the names tried are "a.txt.qvpart", "a.txt.2.qvpart" and so on up to number 100.
    for (int n = 1; n <= kPartialNamesMax; ++n) {
        const std::string leaf =
            n == 1 ? finalLeaf + kPartialSuffix : finalLeaf + "." + std::to_string(n) + kPartialSuffix;
        struct stat st {};
        if (fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Only ENOENT means the name is free; any other failure would repeat for the next
            // names, so it ends the search.
            if (errno != ENOENT) return ErrnoError();
            fresh = leaf;
            break;
        }
    }
    if (fresh.empty()) return kFileExists;
    // O_EXCL covers the gap since the test above: a file made there meanwhile gives kFileExists
    // and is not taken over.
    const int fd = openat(dirFd, fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EEXIST ? kFileExists : kFileCantCreate;
    // Locked from the start: no other download takes it up.
    flock(fd, LOCK_EX | LOCK_NB);
    // A companion left by an earlier file of this name does not belong to it.
    if (HasOwnSidecar(dirFd, fresh)) unlinkat(dirFd, SidecarLeaf(fresh).c_str(), 0);
    if (tFileErrors e = WritePartialRecord(dirFd, fresh, want)) {
        // A partial file without a record could not be matched to a request again, so it is
        // removed, while its lock is still held.
        unlinkat(dirFd, fresh.c_str(), 0);
        close(fd);
        return e;
    }
    HandLock(fd, lockFd);
    *partialLeaf = fresh;
    *found = want;
    return kFileNoErr;
}

// Truncates in place instead of making a new file, so a lock the caller holds still covers it. The
// record is left as it is.
tFileErrors ResetPartialFile(int dirFd, const std::string& partialLeaf) {
    const int fd = openat(dirFd, partialLeaf.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return ErrnoError();
    close(fd);
    if (HasOwnSidecar(dirFd, partialLeaf)) unlinkat(dirFd, SidecarLeaf(partialLeaf).c_str(), 0);
    return kFileNoErr;
}

tFileErrors FinishPartialDownload(int dirFd, const std::string& partialLeaf, const std::string& finalLeaf,
                                  bool replace, std::string* chosen) {
    if (replace) {
        struct stat st {};
        // Only a regular file is replaced, never a folder or a link's target.
        const bool exists = fstatat(dirFd, finalLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        // Refused before anything is changed, so the partial file and its record remain.
        if (exists && !S_ISREG(st.st_mode)) return kFileAccessDenied;
        // The replaced file's permissions stay; a new file gets the user's.
        fchmodat(dirFd, partialLeaf.c_str(), exists ? (st.st_mode & 07777) : QvNewFileMode(), 0);
        // The mode was set before this, so the file does not appear under its final name with the
        // partial file's 0600.
        if (renameat(dirFd, partialLeaf.c_str(), dirFd, finalLeaf.c_str()) != 0) return ErrnoError();
        // The companion must match the new contents: the partial file's own moves along, and
        // without one the replaced file's is deleted so that it does not attach to the new file.
        if (HasOwnSidecar(dirFd, partialLeaf))
            renameat(dirFd, SidecarLeaf(partialLeaf).c_str(), dirFd, SidecarLeaf(finalLeaf).c_str());
        else if (HasOwnSidecar(dirFd, finalLeaf))
            unlinkat(dirFd, SidecarLeaf(finalLeaf).c_str(), 0);
        // A failed rename returns before this, so the record survives and the download can still
        // be resumed.
        unlinkat(dirFd, PartialRecordLeaf(partialLeaf).c_str(), 0);
        *chosen = finalLeaf;
        return kFileNoErr;
    }
    // The partial file was the user's alone; the finished one is a new file of theirs.
    fchmodat(dirFd, partialLeaf.c_str(), QvNewFileMode(), 0);
    for (int n = 1; n <= kPartialNamesMax; ++n) {
        const std::string leaf = FreeNameCandidate(finalLeaf, n);
        // A final name that looks like a companion's would be taken for part of another file.
        if (leaf.empty() || QvIsSidecarName(leaf.c_str())) continue;
        // RENAME_NOREPLACE tests and renames in one step, so a file that appears at the last
        // moment is kept and the next candidate is tried.
        if (renameat2(dirFd, partialLeaf.c_str(), dirFd, leaf.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) continue;
            if (errno != EINVAL) return ErrnoError();
            // A file system without the exclusive rename: a new link never
            // replaces a file either.
            if (linkat(dirFd, partialLeaf.c_str(), dirFd, leaf.c_str(), 0) != 0) {
                if (errno == EEXIST) continue;
                return ErrnoError();
            }
            // After the link both names lead to the same file; dropping the partial one completes
            // the move.
            unlinkat(dirFd, partialLeaf.c_str(), 0);
        }
        if (HasOwnSidecar(dirFd, partialLeaf)) {
            renameat(dirFd, SidecarLeaf(partialLeaf).c_str(), dirFd, SidecarLeaf(leaf).c_str());
        } else if (HasOwnSidecar(dirFd, leaf)) {
            // A companion already lying at the chosen name belonged to some earlier file.
            unlinkat(dirFd, SidecarLeaf(leaf).c_str(), 0);
        }
        unlinkat(dirFd, PartialRecordLeaf(partialLeaf).c_str(), 0);
        *chosen = leaf;
        return kFileNoErr;
    }
    // All candidates were used up; the partial file and its record are still in place.
    return kFileExists;
}

// Reduces the leaf to the partial file's name, then asks for that file and a readable record. A
// record or companion whose partial file is gone therefore gives false.
bool IsResumablePartialDownloadFile(int dirFd, const std::string& leaf) {
    const std::string suffix = kPartialSuffix;
    const auto endsWith = [](const std::string& text, const std::string& end) {
        return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    std::string partial = leaf;
    const std::string recordEnd = suffix + ".rec";
    if (endsWith(leaf, recordEnd) && leaf[0] == '.') {
        // ".a.qvpart.rec" has 13 characters, so 13 - 1 - 4 = 8 are kept from position 1:
        // "a.qvpart".
        partial = leaf.substr(1, leaf.size() - 1 - std::strlen(".rec"));
    } else if (leaf.compare(0, 2, "._") == 0) {
        partial = leaf.substr(2);
    }
    // Dot names are refused here because the search in OpenPartialDownload skips them too.
    if (partial.empty() || partial[0] == '.' || !endsWith(partial, suffix)) return false;
    struct stat st {};
    tPartialRecord rec;
    return IsOwnRegularFile(dirFd, partial, &st) && ReadPartialRecord(dirFd, partial, &rec) == kFileNoErr;
}
