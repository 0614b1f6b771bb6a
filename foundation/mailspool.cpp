/*
 * Makes the "mapi" folder under a temporary folder, or accepts an existing one, and checks it
 * before answering its path.
 */
#include "foundation/mailspool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/locations.h"

namespace {

std::string SpoolIn(const std::string& temp) {
    if (temp.empty()) return "";
    const std::string path = temp + "/mapi";
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return "";
    struct stat st{};
    // lstat examines a symbolic link itself, so a link to a folder is refused.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return "";
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return "";
    return path;
}

}  // namespace

std::string QvMailSpoolFolder() { return SpoolIn(QvTempFolder()); }

std::string QvUserMailSpoolFolder() { return SpoolIn(QvUserTempFolder()); }
