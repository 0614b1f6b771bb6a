/*
 * Turns names given by a server into usable local file names and chooses the file a download goes
 * to. Cleaning replaces refused characters, cutting spares the suffix, and numbered candidates are
 * tried until one is free in the folder. CreateRefToTempFolder and CreateNewDownloadFileRef join
 * these steps: they point a file object at a folder, clean the name and let CreateFileWithRename
 * or a save dialog settle the last component. Their caller gets a file object only on success; on
 * failure it is disposed and *out stays null.
 */
#include "transfer/xfrnames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "client/connobject.h"
#include "foundation/reslookup.h"
#include "foundation/sidecar.h"
#include "foundation/tqstrings.h"
#include "framework/windows/app.h"
#include "platform/locations.h"
#include "platform/paths.h"
#include "transfer/macfileinfo.h"

namespace {

constexpr int kNameCMax = 299;
constexpr int kNumberedMax = 100;
constexpr char kDownloadFolderName[] = "qvctemp";
constexpr char kEmptyNameStandIn[] = "download";
constexpr tFileErrors kNoFileObject = 1002;

// The first byte of such a name is its length and the text follows without a terminator; a null
// name reads as empty.
std::string PName(ConstStringPtr name) { return name ? std::string(reinterpret_cast<const char*>(name + 1), name[0]) : ""; }

// `max` must not exceed 255, the most the length byte can hold, and `out` needs room for `max` + 1
// bytes.
void ToPName(StringPtr out, const std::string& text, int max) {
    const int n = std::min<int>(static_cast<int>(text.size()), max);
    out[0] = static_cast<unsigned char>(n);
    std::memcpy(out + 1, text.data(), static_cast<size_t>(n));
}

// Splits at the last '.': the stem, and the suffix with its dot (empty when
// the name has no '.').
void SplitSuffix(const std::string& name, std::string* stem, std::string* suffix) {
    // A name such as ".profile" has an empty stem and is all suffix.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        *stem = name;
        suffix->clear();
    } else {
        *stem = name.substr(0, dot);
        *suffix = name.substr(dot);
    }
}

// Right for 1 to 999, which covers the numbers up to kNumberedMax.
int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// Looks at the byte pattern only: the lead byte gives a length of 1 to 4, and that many bytes less
// one must be continuation bytes. That is enough to find where characters begin.
bool IsValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

// The first `n` bytes of `s`, one character less when the cut would fall
// inside a UTF-8 sequence (names in other charsets are cut where asked).
std::string CutName(const std::string& s, size_t n) {
    if (n >= s.size()) return s;
    // Steps back while the first byte to be dropped is a continuation byte. "aé" is 61 C3 A9; cut
    // at 2 it would split the é, so only "a" is kept.
    if (IsValidUtf8(s))
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

// Candidate `n` (1 the plain name, 2..100 the numbered ones), at most 31
// characters. A suffix that leaves no room for the stem keeps the stem empty
// and is itself cut to fit.
std::string Candidate(const std::string& stem, const std::string& suffix, int n) {
    const int sfx = static_cast<int>(suffix.size());
    std::string out;
    if (n == 1) {
        out = CutName(stem, static_cast<size_t>(std::max(0, kServerNameMax - sfx))) + suffix;
    } else {
        // Room for the space, the number and the suffix is taken off first. For number 12 and
        // ".txt" that leaves 31 - 1 - 4 - 2 = 24 characters of stem, and the whole name is 31
        // long.
        const int room = std::max(0, kServerNameMax - 1 - sfx - Digits(n));
        out = CutName(stem, static_cast<size_t>(room)) + " " + std::to_string(n) + suffix;
    }
    // Shortens only a name whose suffix is too long. The number stands before the suffix, so it
    // survives the cut and the candidates stay different.
    return CutName(out, kServerNameMax);
}

// The native form of a name in a Windows-form folder (the path edge converts
// the charset); empty when it has none.
std::string NativeLeaf(const std::string& winFolder, const std::string& name) {
    std::string native;
    std::string win = winFolder;
    if (!win.empty() && win.back() != '\\') win += '\\';
    if (!QvPathToNative((win + name).c_str(), native)) return "";
    const size_t slash = native.rfind('/');
    return slash == std::string::npos ? native : native.substr(slash + 1);
}

// A regular file (never a link) of ours that carries the partial marker.
bool IsOurPartialFile(int dirFd, const std::string& nativeFolder, const std::string& leaf) {
    struct stat st {};
    if (fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // Another user's file is never taken over, whatever its marker says.
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) return false;
    QvSidecarInfo info;
    if (QvReadSidecar(nativeFolder + "/" + leaf, info) != 0 || !info.present) return false;
    return info.type == kPartialFileType && info.creator == kPartialFileCreator;
}

// The folder at `path`, made with mode 0700 when missing; refused when it is a
// link, not a folder, or not the user's own.
bool EnsurePrivateFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat looks at the path itself, so a link to a folder is refused and not followed. This also
    // covers the case where mkdir found something already there.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    // An existing folder open to others is narrowed: 0755 has the bits 0055 set for group and
    // others, so it becomes 0700.
    if ((st.st_mode & 0077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

// The name cleaned, with the type's suffix when it has none.
void DownloadName(StringPtr out, ConstStringPtr name, TQOSType type) {
    unsigned char cleaned[256];
    static const unsigned char kEmpty[1] = {0};
    CleanServerName(cleaned, name ? name : kEmpty);
    std::memcpy(out, cleaned, cleaned[0] + 1u);
    if (!HasExtension(out)) TQAppendFileSuffix(out, 255, type);
}

}  // namespace

// A '.' anywhere counts, even as the first or last character.
int HasExtension(ConstStringPtr name) {
    return name && std::memchr(name + 1, '.', name[0]) != nullptr ? 1 : 0;
}

int HasSuffix(ConstStringPtr name, const char* suffix) {
    if (!name || !suffix) return 0;
    const size_t n = name[0], s = std::strlen(suffix);
    // A name that is nothing but the suffix does not count.
    if (n <= s) return 0;
    for (size_t i = 0; i < s; ++i) {
        // The text starts at index 1: for "a.htm" and ".htm" the comparison runs from index 2 to
        // 5.
        if (std::toupper(static_cast<unsigned char>(name[1 + n - s + i])) !=
            std::toupper(static_cast<unsigned char>(suffix[i])))
            return 0;
    }
    return 1;
}

int IsHtmlFile(ConstStringPtr name) {
    for (const char* s : {".html", ".htm", ".shtml", ".shm"})
        if (HasSuffix(name, s)) return 1;
    return 0;
}

int IsHtmlFile(const tGenericFileInfo& info) { return IsHtmlFile(info.name); }

int IsObjTypeAFile(int objType) { return objType == 6 || objType == 35 ? 1 : 0; }

// "report.final.txt" with a limit of 10 keeps ".txt" and 6 characters of stem, giving
// "report.txt". The final cut to kServerNameMax applies whatever the limit.
void TruncateFileNameWithSuffixPreserve(StringPtr out, ConstStringPtr name, int limit) {
    std::string stem, suffix;
    SplitSuffix(PName(name), &stem, &suffix);
    const int kept = std::min<int>(static_cast<int>(suffix.size()), std::max(0, limit));
    const int stemRoom = std::max(0, limit - kept);
    std::string result = stem.substr(0, static_cast<size_t>(stemRoom)) + suffix;
    ToPName(out, result.substr(0, kServerNameMax), kServerNameMax);
}

std::string CleanServerName(const std::string& name) {
    std::string out;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        // std::strchr would also find the terminating zero, but a zero byte is already refused by
        // the first test.
        const bool refused = c < 0x20 || c == 0x7F || std::strchr("/\\:<>|\"*?", c) != nullptr;
        out += refused ? '_' : ch;
    }
    // A leading '.' would hide the file and a leading '-' could be taken for an option. This comes
    // before the split below, so the suffix found there never starts at the first character.
    if (!out.empty() && (out[0] == '-' || out[0] == '.')) out[0] = '_';
    if (out.empty()) out = kEmptyNameStandIn;
    if (out.size() > static_cast<size_t>(kServerNameMax)) {
        std::string stem, suffix;
        SplitSuffix(out, &stem, &suffix);
        const size_t kept = std::min<size_t>(suffix.size(), kServerNameMax);
        // The inner cut shortens the stem to make room for the suffix; the outer one matters only
        // when the suffix alone is over the limit.
        out = CutName(CutName(stem, kServerNameMax - kept) + suffix, kServerNameMax);
    }
    return out;
}

void CleanServerName(StringPtr out, ConstStringPtr name) { ToPName(out, CleanServerName(PName(name)), 255); }

int MakeFileReadOnly(CFile* file, int flag) {
    if (!file) return kFileNotFound;
    char winPath[300];
    if (tFileErrors e = file->GetPath(winPath, sizeof winPath - 1)) return e;
    std::string native;
    if (!QvPathToNative(winPath, native)) return kFileBadPath;
    struct stat st {};
    // Links are refused here because chmod follows them and would change the file they point to.
    if (lstat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kFileNotFound;
    // Only read and write bits are kept. 0755 made read-only becomes 0444; clearing the flag gives
    // the write bit back to the owner alone, 0644.
    mode_t mode = st.st_mode & 0666;
    mode = flag ? (mode & ~0222) : (mode | 0200);
    return chmod(native.c_str(), mode) == 0 ? 0 : kFileAccessDenied;
}

// Returns an empty string when there is no temp folder or it cannot be made private; callers must
// test for that.
std::string PrivateDownloadFolder() {
    const std::string base = QvTempFolder();
    if (base.empty()) return "";
    const std::string folder = base + "/" + kDownloadFolderName;
    return EnsurePrivateFolder(folder) ? folder : "";
}

// Applies the same naming rule as CreateFileWithRename but looks at nothing on disk.
std::string FreeNameCandidate(const std::string& name, int n) {
    std::string stem, suffix;
    SplitSuffix(name.substr(0, kNameCMax), &stem, &suffix);
    return Candidate(stem, suffix, n);
}

// `file` must point at the folder on entry; on success its last component is the chosen name. With
// `create` the file is made empty to hold the name. Without it the name is merely free at that
// moment, and nothing reserves it.
tFileErrors CreateFileWithRename(CFile* file, ConstStringPtr name, int create, bool reusePartial) {
    if (!file || !name) return kFileProgramError;
    char winFolder[300];
    if (tFileErrors e = file->GetPath(winFolder, sizeof winFolder - 1)) return e;
    std::string nativeFolder;
    if (!QvPathToNative(winFolder, nativeFolder)) return kFileBadPath;
    // The open folder keeps every fstatat and openat below on the same directory, even if its path
    // is renamed meanwhile.
    const int dirFd = open(nativeFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return kFileNotFound;
    std::string stem, suffix;
    SplitSuffix(PName(name).substr(0, kNameCMax), &stem, &suffix);
    // Stands when all 100 candidates are taken or skipped.
    tFileErrors result = kFileExists;
    for (int n = 1; n <= kNumberedMax; ++n) {
        const std::string candidate = Candidate(stem, suffix, n);
        // Set before the candidate is tested, so `file` already has the right name when the loop
        // stops.
        if (tFileErrors e = file->ILastComponent(candidate.c_str(), 0)) {
            result = e;
            break;
        }
        const std::string leaf = NativeLeaf(winFolder, candidate);
        // Skips a name that has no native form or that belongs to the sidecar files.
        if (leaf.empty() || QvIsSidecarName(leaf.c_str())) continue;
        if (reusePartial && IsOurPartialFile(dirFd, nativeFolder, leaf)) {
            result = 0;
            break;
        }
        if (!create) {
            struct stat st {};
            // Only ENOENT means free; any other failure to look leaves the name treated as taken.
            if (fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
                result = 0;
                break;
            }
            continue;
        }
        // O_EXCL makes the test and the claim one step: if something takes the name first, even a
        // link, the call fails with EEXIST and the next number is tried.
        const int fd = openat(dirFd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            result = 0;
            break;
        }
        // Other errors, such as a folder without write permission, have nothing to do with the
        // name, so further numbers are not tried.
        if (errno != EEXIST) {
            result = kFileCantCreate;
            break;
        }
    }
    close(dirFd);
    return result;
}

tFileErrors CreateRefToTempFolder(ConstStringPtr name, TQOSType creator, TQOSType type, CFile** out) {
    (void)creator;
    *out = nullptr;
    CFile* file = CFile::NewDiskFile();
    if (!file) return kNoFileObject;
    const std::string folder = PrivateDownloadFolder();
    std::string win;
    if (folder.empty() || !QvWinFolder(folder, win)) {
        file->Dispose();
        return kFileAccessDenied;
    }
    if (tFileErrors e = file->IByPath(win.c_str())) {
        file->Dispose();
        return e;
    }
    unsigned char leaf[256];
    DownloadName(leaf, name, type);
    // Only a free name is chosen: the download writes beside it and takes it
    // once the file is complete.
    tFileErrors e = CreateFileWithRename(file, leaf, 0);
    if (e) {
        file->Dispose();
        return e;
    }
    *out = file;
    return 0;
}

tFileErrors CreateNewDownloadFileRef(CQVConnObject* conn, ConstStringPtr name, TQOSType creator, TQOSType type,
                                     int ask, int block, CFile** out) {
    (void)creator;
    *out = nullptr;
    CFile* file = CFile::NewDiskFile();
    if (!file) return kNoFileObject;
    tFileErrors e = 0;
    // The application's download folder comes first; the private folder is used only when there is
    // none.
    if (CFile* downloads = gApp ? gApp->GetDownloadFileRef() : nullptr) {
        e = file->IByFile(downloads);
    } else {
        const std::string folder = PrivateDownloadFolder();
        std::string win;
        e = folder.empty() || !QvWinFolder(folder, win) ? kFileAccessDenied : file->IByPath(win.c_str());
    }
    unsigned char leaf[256];
    DownloadName(leaf, name, type);
    if (!e && ask) {
        // The dialog starts from the cleaned name, without a number; the user decides about a name
        // already in use.
        e = file->ILastComponent(leaf, 1);
        if (block && conn) conn->IncrementBlockZOV();
        if (!e) e = file->IByDialog(0, pickSave, 13, nullptr);
        // Lowered whatever the dialog answered, under the same condition as the increment, so that
        // the two stay paired.
        if (block && conn) conn->DecrementBlockZOV();
    } else if (!e) {
        // Unlike CreateRefToTempFolder, this makes the file at once, so the name is held from here
        // on.
        e = CreateFileWithRename(file, leaf, 1);
    }
    if (e) {
        file->Dispose();
        return e;
    }
    *out = file;
    return 0;
}
