#include "foundation/logfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/debug_out.h"
#include "foundation/pathnames.h"
#include "foundation/tqstrings.h"
#include "platform/locations.h"
#include "platform/paths.h"
#include "platform/resources.h"

FILE* gLogFile = nullptr;
int gwConsoleLog = 0;
char LogFileName[256] = "";

namespace {

constexpr UINT kLogNameString = 2579;

// The log's folder: the Windows form of the writable state folder.
bool LogFolder(char* folder) {
    std::string native = QvStateFolder();
    std::string win;
    if (native.empty() || !QvWinFolder(native, win)) return false;
    if (win.size() > 255) return false;
    cstrncpy(folder, win.c_str(), 255);
    return true;
}

bool BuildLogFileName(HINSTANCE instance) {
    LogFileName[0] = 0;
    char folder[256];
    char name[256];
    if (!LogFolder(folder)) return false;
    if (LoadStringA(instance ? instance : QvProgramInstance(), kLogNameString, name, sizeof name) <= 0) return false;
    char path[512];
    cstrncpy(path, folder, 255);
    if (!TQPathCat(path, name)) return false;
    cstrncpy(LogFileName, path, 255);
    return true;
}

// Opens the log for appending. Every instance that writes to the log holds a
// shared lock on it for as long as it has it open.
int OpenShared(const std::string& native) {
    int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) flock(fd, LOCK_SH);
    return fd;
}

// The previous run's log becomes ".OLD", unless another instance still writes
// to it: then this one appends to it, and nothing of the other's is lost. The
// log's descriptor, or -1 with errno set.
int RotateAndOpen(const std::string& nativeLog, const std::string& nativeOld) {
    int fd = open(nativeLog.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return OpenShared(nativeLog);  // no log yet (or none that may be used)
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        flock(fd, LOCK_SH);
        return fd;
    }
    // rename() replaces an existing ".OLD" file in one step.
    std::rename(nativeLog.c_str(), nativeOld.c_str());
    int fresh = OpenShared(nativeLog);
    close(fd);
    return fresh;
}

// Says, on the console and on standard error, that the log asked for cannot be
// kept, and why: otherwise a read-only home simply leaves no log behind.
void ReportNoLog(const char* reason) {
    const char* name = LogFileName[0] ? LogFileName : "QVIC.LOG";
    TQprintf("The log file %s could not be made: %s.\n", name, reason);
    std::fprintf(stderr, "The log file %s could not be made: %s.\n", name, reason);
}

}  // namespace

void MakeOldLogName(const char* logName, char* oldName) {
    cstrncpy(oldName, logName, 255);
    char* start = std::strrchr(oldName, '\\');
    if (!start) start = oldName;
    char* dot = std::strrchr(start, '.');
    if (dot) *dot = 0;
    // A name that fills the buffer gives way to the extension, so that the old
    // name never equals the log's own name.
    if (std::strlen(oldName) > 251) oldName[251] = 0;
    cstrncat(oldName, ".OLD", 255);
}

void OpenLogFile(HINSTANCE instance) {
    static int FirstTime = 1;
    if (gwConsoleLog) return;
    const bool rotate = FirstTime != 0;
    if (FirstTime) {
        FirstTime = 0;
        BuildLogFileName(instance);
    }
    if (!LogFileName[0]) {
        ReportNoLog("there is no folder for it");
        return;
    }
    std::string native;
    if (!QvPathToNative(LogFileName, native)) {
        ReportNoLog("its folder is outside the mapped drives");
        return;
    }
    char oldName[256];
    MakeOldLogName(LogFileName, oldName);
    std::string nativeOld;
    int fd = rotate && QvPathToNative(oldName, nativeOld) ? RotateAndOpen(native, nativeOld) : OpenShared(native);
    if (fd < 0) {
        ReportNoLog(std::strerror(errno));
        return;
    }
    fchmod(fd, 0600);
    FILE* stream = fdopen(fd, "a");
    if (!stream) {
        ReportNoLog(std::strerror(errno));
        close(fd);
        return;
    }
    gLogFile = stream;
    gwConsoleLog = 1;
    TQprintf("Logging console messages to %s.\n", LogFileName);
}

void CloseLogFile() {
    if (!gLogFile) return;
    TQprintf("Console log file (%s) closed.\n", LogFileName);
    std::fclose(gLogFile);
    gLogFile = nullptr;
    gwConsoleLog = 0;
}

void TQConEnableLog(int enable) {
    if (enable) {
        if (!gwConsoleLog) OpenLogFile(nullptr);
    } else if (gwConsoleLog) {
        CloseLogFile();
    }
}

int TQConLogEnabled() { return gwConsoleLog; }
