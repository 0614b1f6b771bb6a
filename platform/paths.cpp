/*
 * Translates paths between Windows form and native form through a table of drive letters and root
 * folders. The table comes from the INI file and is cached under a mutex; each conversion works on
 * its own copy. Both directions split a path into components, apply the dots lexically and join
 * the result again, so drive roots are matched by whole components and not by characters. Going to
 * native form also searches the folders on disk for names that differ in case; going back reads no
 * folder. Output strings are written only on success.
 */
#include "platform/paths.h"

#include <cctype>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/profile.h"
#include "platform/textconv.h"

namespace {

constexpr const char* kIniName = "QVIC.INI";

// Empty pieces are dropped, so "/a//b/" gives "a", "b"; dots are kept for PushComponent to apply.
std::vector<std::string> SplitNative(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        if (j > i) parts.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

// Applies "." and ".." lexically; ".." never climbs above the start.
void PushComponent(std::vector<std::string>& parts, const std::string& name) {
    if (name.empty() || name == ".") return;
    if (name == "..") {
        if (!parts.empty()) parts.pop_back();
        return;
    }
    parts.push_back(name);
}

// The slash test keeps a root of "/" from doubling: "/" with "media", "data" gives "/media/data".
std::string Join(const std::string& root, const std::vector<std::string>& parts, size_t from = 0) {
    std::string out = root;
    for (size_t i = from; i < parts.size(); ++i) {
        if (out.empty() || out.back() != '/') out += '/';
        out += parts[i];
    }
    return out.empty() ? "/" : out;
}

// Turns "/media//data/../x/" into "/media/x". DriveOf compares roots component by component, so
// dots left in one would keep it from matching. Symbolic links are not resolved.
std::string NormalizeRoot(const std::string& root) {
    std::vector<std::string> parts;
    for (const std::string& p : SplitNative(root)) PushComponent(parts, p);
    return Join("/", parts);
}

// The mutex guards all the other fields; iniStat counts only while iniExists is true.
struct MapCache {
    std::mutex mutex;
    bool valid = false;
    std::string iniPath;
    struct stat iniStat {};
    bool iniExists = false;
    unsigned generation = 0;
    std::vector<QvDrive> drives;
};

MapCache& Cache() {
    static MapCache cache;
    return cache;
}

std::vector<QvDrive> LoadDrives() {
    std::vector<QvDrive> drives;
    std::vector<std::string> root(26);
    root[2].push_back('/');  // C: is the file system root unless the map says otherwise
    std::string names(65536, '\0');
    // A null key asks for the names of all keys, each ended by a NUL; the loop steps over them one
    // by one.
    DWORD n = GetPrivateProfileStringA("Drives", nullptr, "", names.data(), static_cast<DWORD>(names.size()), kIniName);
    for (size_t i = 0; i < n;) {
        std::string stored(names.c_str() + i);
        i += stored.size() + 1;
        std::string key = stored;
        // "D:" and "D" name the same drive, but the value must be looked up under the key as
        // stored.
        if (key.size() == 2 && key[1] == ':') key.pop_back();
        if (key.size() != 1 || !std::isalpha(static_cast<unsigned char>(key[0]))) continue;
        std::string value(4096, '\0');
        DWORD len = GetPrivateProfileStringA("Drives", stored.c_str(), "", value.data(),
                                             static_cast<DWORD>(value.size()), kIniName);
        value.resize(len);
        // A skipped value leaves the slot as it was, so a bad entry for C keeps "/".
        if (value.empty() || value[0] != '/') continue;
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
        // 'D' - 'A' is slot 3; of several keys for one letter the last listed wins.
        root[letter - 'A'] = NormalizeRoot(value);
    }
    for (int i = 0; i < 26; ++i) {
        if (!root[i].empty()) drives.push_back(QvDrive{static_cast<char>('A' + i), root[i]});
    }
    return drives;
}

// Returns a copy made under the lock, so callers can keep pointers into their own vector while
// another thread reloads the map.
std::vector<QvDrive> CurrentDrives() {
    MapCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    std::string iniPath;
    QvProfilePath(kIniName, iniPath);
    struct stat st {};
    // The file's state and the generation are taken before the load: a change made during it
    // differs from the stored values and causes a reload at the next call.
    bool exists = !iniPath.empty() && stat(iniPath.c_str(), &st) == 0;
    unsigned generation = QvProfileGeneration();
    // Inode, size and modification time must all agree; the inode also catches a file replaced by
    // renaming. A file missing both times counts as unchanged.
    bool same = cache.valid && cache.iniPath == iniPath && cache.iniExists == exists && cache.generation == generation &&
                (!exists || (cache.iniStat.st_ino == st.st_ino && cache.iniStat.st_size == st.st_size &&
                             cache.iniStat.st_mtim.tv_sec == st.st_mtim.tv_sec &&
                             cache.iniStat.st_mtim.tv_nsec == st.st_mtim.tv_nsec));
    if (!same) {
        cache.drives = LoadDrives();
        cache.iniPath = iniPath;
        cache.iniExists = exists;
        cache.iniStat = st;
        cache.generation = generation;
        cache.valid = true;
    }
    return cache.drives;
}

// "/" yields no components and so matches every path, at depth 0.
std::vector<std::string> RootParts(const std::string& root) { return SplitNative(root); }

// The drive whose root is the longest prefix of `parts`; -1 when none.
int DriveOf(const std::vector<QvDrive>& drives, const std::vector<std::string>& parts, size_t& rootDepth) {
    int best = -1;
    size_t bestDepth = 0;
    for (size_t d = 0; d < drives.size(); ++d) {
        std::vector<std::string> rp = RootParts(drives[d].root);
        if (rp.size() > parts.size()) continue;
        bool match = true;
        for (size_t i = 0; i < rp.size() && match; ++i) match = rp[i] == parts[i];
        // With C at "/" and D at "/media/data", "/media/data/x" matches both and D wins with depth
        // 2, while "/media/database" matches C alone. Of equal roots the earlier letter stays.
        if (match && (best < 0 || rp.size() > bestDepth)) {
            best = static_cast<int>(d);
            bestDepth = rp.size();
        }
    }
    rootDepth = bestDepth;
    return best;
}

// The pointer leads into `drives` and lasts only as long as that vector; `letter` must be upper
// case.
const QvDrive* FindDrive(const std::vector<QvDrive>& drives, char letter) {
    for (const QvDrive& d : drives) {
        if (d.letter == letter) return &d;
    }
    return nullptr;
}

bool CurrentFolderParts(std::vector<std::string>& parts) {
    char buf[4096];
    // Fails when the folder has been removed or its path does not fit; `parts` is then untouched.
    if (!getcwd(buf, sizeof buf)) return false;
    parts.clear();
    for (const std::string& p : SplitNative(buf)) PushComponent(parts, p);
    return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsBadWindowsNameChar(unsigned char c) {
    // Testing single bytes is sound for UTF-8, since the bytes of longer sequences are all 0x80 or
    // above.
    return c < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == ':' || c == '*' || c == '?' || c == '\\' ||
           c == '/';
}

}  // namespace

std::vector<QvDrive> QvDriveMap() { return CurrentDrives(); }

std::string QvFindNameNoCase(const std::string& folder, const std::string& utf8Name) {
    // A folder that cannot be opened looks the same to the caller as one without the name.
    DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
    if (!dir) return "";
    std::string best;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (name == utf8Name) {
            best = name;
            break;
        }
        // Keeping the smallest name makes the result independent of directory order: for "readme",
        // "README" beats "Readme".
        if (QvEqualNoCaseUtf8(name, utf8Name) && (best.empty() || name < best)) best = name;
    }
    closedir(dir);
    return best;
}

bool QvPathToNative(const char* winPath, std::string& native) {
    if (!winPath || !*winPath) return false;
    std::string path = winPath;
    for (unsigned char c : path) {
        // A colon is let through here because the drive prefix has one; the remainder is tested
        // for it further down.
        if (c < 0x20 || c == '<' || c == '>' || c == '"' || c == '|') return false;
    }
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return false;  // UNC or device path

    std::vector<QvDrive> drives = CurrentDrives();
    std::vector<std::string> cwd;
    // A failure here matters only to paths that need the current folder.
    bool haveCwd = CurrentFolderParts(cwd);
    size_t cwdRootDepth = 0;
    int cwdDrive = haveCwd ? DriveOf(drives, cwd, cwdRootDepth) : -1;

    const QvDrive* drive = nullptr;
    std::vector<std::string> parts;  // components below the drive root (native UTF-8)
    std::string rest;
    bool hasLetter = path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
    if (hasLetter) {
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
        drive = FindDrive(drives, letter);
        if (!drive) return false;
        rest = path.substr(2);
        bool rooted = !rest.empty() && IsSeparator(rest[0]);
        // "D:a.txt" starts in the current folder if that lies on D, otherwise at D's root;
        // "D:\a.txt" always starts at the root.
        if (!rooted && cwdDrive >= 0 && drives[cwdDrive].letter == letter) {
            parts.assign(cwd.begin() + static_cast<long>(cwdRootDepth), cwd.end());
        }
    } else if (IsSeparator(path[0])) {
        // A rooted path falls back to C when the current folder is on no mapped drive.
        drive = cwdDrive >= 0 ? &drives[cwdDrive] : FindDrive(drives, 'C');
        if (!drive) return false;
        rest = path;
    } else {
        if (cwdDrive < 0) return false;
        drive = &drives[cwdDrive];
        parts.assign(cwd.begin() + static_cast<long>(cwdRootDepth), cwd.end());
        rest = path;
    }
    if (rest.find(':') != std::string::npos) return false;

    size_t i = 0;
    while (i <= rest.size()) {
        size_t j = i;
        while (j < rest.size() && !IsSeparator(rest[j])) ++j;
        if (j > i) {
            std::string name;
            if (!QvToUtf8Checked(std::string_view(rest).substr(i, j - i), name)) return false;
            // `parts` holds only what lies below the drive root, so ".." cannot climb out of the
            // drive.
            PushComponent(parts, name);
        }
        i = j + 1;
    }

    // Resolve each component case-insensitively while the folders exist.
    std::string current = drive->root;
    bool resolving = true;
    for (std::string& name : parts) {
        std::string candidate = Join(current, {name});
        if (resolving) {
            struct stat st {};
            // lstat lets a symbolic link with a missing target count as an existing name.
            if (lstat(candidate.c_str(), &st) != 0) {
                std::string found = QvFindNameNoCase(current, name);
                if (found.empty()) {
                    // Nothing can exist below a missing folder, so the remaining names are
                    // appended without a search.
                    resolving = false;
                } else {
                    name = found;
                    candidate = Join(current, {name});
                }
            }
        }
        current = candidate;
    }
    native = current;
    return true;
}

bool QvPathFromNative(const std::string& native, std::string& winPath) {
    if (native.empty() || native.find('\0') != std::string::npos) return false;
    std::vector<std::string> parts;
    if (native[0] != '/') {
        if (!CurrentFolderParts(parts)) return false;
    }
    // A relative path continues from the current folder's components, so ".." can climb above that
    // folder.
    for (const std::string& p : SplitNative(native)) PushComponent(parts, p);

    std::vector<QvDrive> drives = CurrentDrives();
    size_t depth = 0;
    int d = DriveOf(drives, parts, depth);
    if (d < 0) return false;
    std::string out;
    out += drives[d].letter;
    out += ":\\";
    // Starts below the drive's root: with D at "/media/data", "/media/data/a/b" becomes "D:\a\b"
    // and the root itself "D:\".
    for (size_t i = depth; i < parts.size(); ++i) {
        for (unsigned char c : parts[i]) {
            if (IsBadWindowsNameChar(c)) return false;
        }
        std::string name;
        if (!QvFromUtf8(parts[i], name)) return false;
        if (i > depth) out += '\\';
        out += name;
    }
    winPath = out;
    return true;
}
