#include "qvmapi/sendroad.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "foundation/mailspool.h"
#include "platform/dde.h"

namespace {

constexpr DWORD kRequestTimeoutMs = 1000;
// After starting the client, deliveries are tried while at most this much has passed.
constexpr long kStartUpWaitMs = 9999;
// The pause between two deliveries while the client starts.
constexpr long kRetryPauseMs = 100;
constexpr int kMaxNameTries = 1000;

bool IsUnsafeNameChar(unsigned char c) {
    return c < 0x20 || c == 0x7F || std::strchr("\"&?=#%+; '", c) != nullptr;
}

long NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void PauseMs(long ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

bool WriteAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool CopyAll(int from, int to) {
    std::vector<char> buf(64 * 1024);
    for (;;) {
        ssize_t r = read(from, buf.data(), buf.size());
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) return true;
        if (!WriteAll(to, buf.data(), static_cast<size_t>(r))) return false;
    }
}

// "stem.ext" as "stem-n.ext" (n > 1), the extension being the part from the
// last '.' that is not the first character.
std::string Numbered(const std::string& name, int n) {
    if (n == 1) return name;
    size_t dot = name.rfind('.');
    if (dot == 0 || dot == std::string::npos) dot = name.size();
    return name.substr(0, dot) + "-" + std::to_string(n) + name.substr(dot);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

bool IsTrustedProgram(const std::string& path) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) return false;
    struct stat st{};
    if (stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_uid != 0 && st.st_uid != geteuid()) return false;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
    return access(resolved, X_OK) == 0;
}

}  // namespace

std::string MapiCopyName(const char* copyName, size_t maxBytes) {
    std::string name = copyName ? copyName : "";
    if (const size_t cut = name.find_last_of("/\\"); cut != std::string::npos) name.erase(0, cut + 1);
    for (char& c : name)
        if (IsUnsafeNameChar(static_cast<unsigned char>(c))) c = '_';
    if (name.empty() || name == "." || name == "..") name = "attachment";
    if (maxBytes < 1) maxBytes = 1;
    if (name.size() > maxBytes) {
        size_t dot = name.rfind('.');
        std::string ext = dot != std::string::npos && dot > 0 && name.size() - dot <= maxBytes / 2 ? name.substr(dot) : "";
        size_t keep = maxBytes - ext.size();
        // Never cut inside a UTF-8 sequence.
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
        name = name.substr(0, keep) + ext;
        if (name.empty() || name == "." || name == "..") name = "attachment";
    }
    return name;
}

std::string MapiStageCopy(const char* source, const char* copyName, const std::string& folder) {
    if (!source || !*source || folder.empty()) return "";
    // Opened without waiting: a FIFO or a device would hold the caller up
    // before it could be refused.
    const int from = open(source, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (from < 0) return "";
    struct stat st{};
    if (fstat(from, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(from, F_SETFL, 0) != 0) {
        close(from);
        return "";
    }
    // The name is short enough that the URL naming the copy fits the client's
    // limit even when every byte of it is percent-encoded: the prefix and quotes
    // take 31 bytes, the folder and slash as encoded, then three bytes a name byte.
    const size_t used = MapiMailtoText(folder + "/").size();
    if (used == 0 || used + 3 * 8 > kMapiMaxItem) {
        close(from);
        return "";
    }
    const std::string base = MapiCopyName(copyName, (kMapiMaxItem - used) / 3);
    // The copy is made in the folder as opened and checked here, whatever its
    // path names meanwhile: a folder swapped for a link to elsewhere between
    // the check and the copy never receives it.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat dst{};
    if (dir < 0 || fstat(dir, &dst) != 0 || !S_ISDIR(dst.st_mode) || dst.st_uid != getuid() ||
        (dst.st_mode & 077) != 0) {
        if (dir >= 0) close(dir);
        close(from);
        return "";
    }
    std::string path, name;
    int to = -1;
    for (int n = 1; n <= kMaxNameTries && to < 0; ++n) {
        name = Numbered(base, n);
        if (MapiMailtoText(folder + "/" + name).empty()) name = Numbered("a", n);
        path = folder + "/" + name;
        to = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (to < 0 && errno != EEXIST) break;
    }
    if (to < 0) {
        close(dir);
        close(from);
        return "";
    }
    const bool copied = CopyAll(from, to);
    close(from);
    if (close(to) != 0 || !copied) {
        unlinkat(dir, name.c_str(), 0);
        close(dir);
        return "";
    }
    close(dir);
    return path;
}

std::string MapiMailtoText(const std::string& copyPath) {
    std::string url = "\"mailto:?";
    if (!copyPath.empty()) {
        url += "deletefile=1&attach=";
        static const char* hex = "0123456789ABCDEF";
        for (unsigned char c : copyPath) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("-._~/", c)) {
                url += static_cast<char>(c);
            } else {
                url += '%';
                url += hex[c >> 4];
                url += hex[c & 15];
            }
        }
    }
    url += '"';
    return url.size() <= kMapiMaxItem ? url : "";
}

namespace {

// One request of `item` on the client's URL service: the first byte of its
// answer, 0 when there was none.
int RequestItem(const std::string& item) {
    DWORD inst = 0;
    PFNCALLBACK answerNothing = [](UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, uintptr_t, uintptr_t) -> HDDEDATA {
        return nullptr;
    };
    if (DdeInitializeA(&inst, answerNothing, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return 0;
    int answer = 0;
    HSZ service = DdeCreateStringHandleA(inst, "QUENVAR", CP_WINANSI);
    HSZ topic = DdeCreateStringHandleA(inst, "WWW_OpenURL", CP_WINANSI);
    HSZ hszItem = DdeCreateStringHandleA(inst, item.c_str(), CP_WINANSI);
    if (service && topic && hszItem) {
        // The client of this environment, else the user's client whatever
        // its QV_HOME.
        HCONV conv = DdeConnect(inst, service, topic, nullptr);
        if (!conv && QvDdeUserServicePath("QUENVAR") != QvDdeServicePath("QUENVAR"))
            conv = DdeConnectUser(inst, service, topic);
        if (conv) {
            // Only an answer with data means the client took the URL; a
            // time-out may mean it never saw it.
            if (HDDEDATA data = DdeClientTransaction(nullptr, 0, conv, hszItem, CF_TEXT, XTYP_REQUEST,
                                                     kRequestTimeoutMs, nullptr)) {
                unsigned char first = 0;
                answer = DdeGetData(data, &first, 1, 0) == 1 && first ? first : kMapiAnswerMade;
                DdeFreeDataHandle(data);
            }
            DdeDisconnect(conv);
        }
    }
    for (HSZ h : {hszItem, topic, service})
        if (h) DdeFreeStringHandle(inst, h);
    DdeUninitialize(inst);
    return answer;
}

}  // namespace

tMapiDelivery MapiDeliver(const std::string& quotedURL) {
    const int answer = RequestItem(quotedURL);
    if (answer == 0) return tMapiDelivery::kNotTaken;
    return answer == kMapiAnswerWaiting ? tMapiDelivery::kWaiting : tMapiDelivery::kMade;
}

bool MapiWithdraw(const std::string& quotedURL) {
    return RequestItem(quotedURL + kMapiWithdrawSuffix) == kMapiAnswerMade;
}

std::string MapiFindClient(const std::string& libraryPath) {
    const std::string folder = FolderOf(libraryPath);
    if (folder.empty()) return "";
    const std::string parent = FolderOf(folder);
    const std::string grandParent = FolderOf(parent);
    std::vector<std::string> candidates = {folder + "/qvclient"};
    if (!parent.empty()) candidates.push_back(parent + "/bin/qvclient");
    if (!grandParent.empty()) candidates.push_back(grandParent + "/bin/qvclient");
    for (const std::string& c : candidates)
        if (IsTrustedProgram(c)) return c;
    return "";
}

bool MapiStartClient(const std::string& program) {
    if (program.empty()) return false;
    // Everything the children use is made before the first fork.
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) return false;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        close(devNull);
        return false;
    }
    const pid_t middle = fork();
    if (middle < 0) {
        close(devNull);
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (middle == 0) {
        // A session of its own, and a grandchild that the caller never has to
        // wait for.
        setsid();
        const pid_t child = fork();
        if (child != 0) _exit(child > 0 ? 0 : 1);
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
        const int keep = report[1];
        for (int fd = 3; fd < keep; ++fd) close(fd);
        close_range(static_cast<unsigned>(keep) + 1, ~0U, 0);
        execv(argv[0], argv);
        const char failed = 1;
        (void)!write(keep, &failed, 1);
        _exit(127);
    }
    close(devNull);
    close(report[1]);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // The write end closes at exec: nothing read means the program runs.
    char failed = 0;
    ssize_t r;
    while ((r = read(report[0], &failed, 1)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && r == 0;
}

tMapiSendResult MapiSendRoad(const char* source, const char* copyName, const std::string& libraryPath) {
    std::string copy;
    if (copyName) {
        copy = MapiStageCopy(source, copyName, QvMailSpoolFolder());
        if (copy.empty()) return tMapiSendResult::kFailed;
    }
    const std::string url = MapiMailtoText(copy);
    auto fail = [&] {
        if (!copy.empty()) unlink(copy.c_str());
        return tMapiSendResult::kFailed;
    };
    if (url.empty()) return fail();
    const long start = NowMs();
    tMapiDelivery answer = MapiDeliver(url);
    if (answer == tMapiDelivery::kNotTaken) {
        if (!MapiStartClient(MapiFindClient(libraryPath))) return fail();
        while (answer == tMapiDelivery::kNotTaken && NowMs() - start <= kStartUpWaitMs) {
            PauseMs(kRetryPauseMs);
            answer = MapiDeliver(url);
        }
    }
    // The client keeps the mail until a message can be made (a login): it is
    // asked again until then, within the same time.
    while (answer == tMapiDelivery::kWaiting && NowMs() - start <= kStartUpWaitMs) {
        PauseMs(kRetryPauseMs);
        answer = MapiDeliver(url);
    }
    if (answer == tMapiDelivery::kMade) return tMapiSendResult::kSent;
    // Made at the last moment, the message counts.
    if (answer == tMapiDelivery::kWaiting && MapiWithdraw(url)) return tMapiSendResult::kSent;
    return fail();
}

std::string MapiOwnPath() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&MapiOwnPath), &info) || !info.dli_fname) return "";
    char resolved[PATH_MAX];
    return realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
}
