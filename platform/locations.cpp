#include "platform/locations.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool IsAbsolute(const std::string& p) { return !p.empty() && p[0] == '/'; }

std::string HomeFolder() {
    std::string home = Env("HOME");
    if (IsAbsolute(home)) return home;
    if (passwd* pw = getpwuid(getuid())) {
        if (pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
    }
    return "";
}

std::string StripSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Makes every missing folder of `path` with mode 0700. True when it is a folder.
bool MakeFolders(const std::string& path) {
    struct stat st{};
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        if (!MakeFolders(path.substr(0, slash))) return false;
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder named by an XDG variable (absolute values only), else home + fallback.
std::string XdgFolder(const char* variable, const char* fallback) {
    std::string base = Env(variable);
    if (!IsAbsolute(base)) {
        std::string home = HomeFolder();
        if (home.empty()) return "";
        base = home + "/" + fallback;
    }
    return StripSlashes(base) + "/qvclient";
}

std::string QvHome() {
    std::string home = Env("QV_HOME");
    if (home.empty()) return "";
    if (!IsAbsolute(home)) {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) home = std::string(cwd) + "/" + home;
    }
    return StripSlashes(home);
}

// Why a folder may not hold the program's files, or null when it may: it must be
// a folder owned by this user that no one else can write to, or another user
// could plant files (or links) that the program would then read and rewrite.
const char* FolderUnsafe(const std::string& path) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "it is not a folder";
    if (st.st_uid != geteuid()) return "it belongs to another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "other users may write to it";
    return nullptr;
}

// Says once per folder, on standard error, that it is refused and why.
void ReportUnsafe(const std::string& path, const char* why) {
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> lock(mutex);
    if (!told.insert(path).second) return;
    std::fprintf(stderr, "qvclient: the folder %s is not used: %s.\n", path.c_str(), why);
}

// The folder, made when missing; "" when it cannot be made or is not safe to use.
// `within`, when given, is a folder it lies in that must be safe as well (QV_HOME).
std::string Made(const std::string& path, const std::string& within = "") {
    if (path.empty()) return "";
    for (const std::string& folder : {within, path}) {
        if (folder.empty()) continue;
        if (!MakeFolders(folder)) return "";
        if (const char* why = FolderUnsafe(folder)) {
            ReportUnsafe(folder, why);
            return "";
        }
    }
    return path;
}

// A private folder: a real directory (not a link) owned by this user, mode 0700.
bool MakePrivate(const std::string& path) {
    if (!MakeFolders(path)) return false;
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

}  // namespace

std::string QvWindowsFolder() {
    std::string home = QvHome();
    return Made(home.empty() ? XdgFolder("XDG_CONFIG_HOME", ".config") : home);
}

std::string QvStateFolder() {
    std::string home = QvHome();
    return home.empty() ? Made(XdgFolder("XDG_STATE_HOME", ".local/state")) : Made(home + "/state", home);
}

std::string QvCacheFolder() {
    std::string home = QvHome();
    return home.empty() ? Made(XdgFolder("XDG_CACHE_HOME", ".cache")) : Made(home + "/cache", home);
}

std::string QvTempFolder() {
    std::string home = QvHome();
    if (home.empty()) return QvUserTempFolder();
    if (Made(home).empty()) return "";
    const std::string path = home + "/tmp";
    return MakePrivate(path) ? path : "";
}

std::string QvUserTempFolder() {
    std::string path;
    {
        std::string runtime = Env("XDG_RUNTIME_DIR");
        struct stat st{};
        if (IsAbsolute(runtime) && stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) {
            path = StripSlashes(runtime) + "/qvclient";
        } else {
            std::string cache = Made(XdgFolder("XDG_CACHE_HOME", ".cache"));
            if (cache.empty()) return "";
            path = cache + "/tmp";
        }
    }
    return MakePrivate(path) ? path : "";
}

std::string QvProgramPath() {
    std::string buf(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return "";
    buf.resize(static_cast<size_t>(n));
    return buf;
}

std::string QvProgramFolder() {
    std::string exe = QvProgramPath();
    size_t slash = exe.find_last_of('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : exe.substr(0, slash);
}

std::vector<std::string> QvDataFolders() {
    std::vector<std::string> folders;
    std::string program = QvProgramFolder();
    if (program.empty()) return folders;
    folders.push_back(program);
    size_t slash = program.find_last_of('/');
    std::string prefix = (slash == std::string::npos || slash == 0) ? "" : program.substr(0, slash);
    std::string data = prefix + "/share/qvclient";
    struct stat st{};
    if (stat(data.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) folders.push_back(data);
    return folders;
}

bool QvProgramIsInstalled() {
    std::string program = QvProgramFolder();
    size_t slash = program.find_last_of('/');
    if (slash == std::string::npos || program.substr(slash + 1) != "bin") return false;
    std::vector<std::string> folders = QvDataFolders();
    return folders.size() > 1 && folders[1] == program.substr(0, slash) + "/share/qvclient";
}

bool QvWinFolder(const std::string& nativeFolder, std::string& winFolder) {
    if (!QvPathFromNative(nativeFolder, winFolder)) return false;
    while (winFolder.size() > 3 && winFolder.back() == '\\') winFolder.pop_back();
    return true;
}
