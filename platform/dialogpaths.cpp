/*
 * Turns what a user types into a dialog into an absolute native path, and takes such paths apart
 * for display. Resolve picks the kind of path from its first characters and passes the result
 * through Clean, which works on the text alone and never looks at the disk. The existence checks
 * ask the file system and follow symbolic links.
 */
#include "platform/dialogpaths.h"

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "platform/paths.h"
#include "platform/textconv.h"

namespace qvdlg {

std::string Home() {
    const char* home = std::getenv("HOME");
    return home && *home == '/' ? Clean(home) : "/";
}

bool IsFolder(const std::string& native) {
    struct stat st{};
    return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& native) {
    struct stat st{};
    return ::stat(native.c_str(), &st) == 0;
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// "/a/b" gives "/a", and "/a" gives "/". A final slash would count as a separator, so pass a
// cleaned path.
std::string Parent(const std::string& folder) {
    const size_t slash = folder.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

std::string Leaf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/a/./b//../c/" becomes "/a/c". A ".." at the root is dropped, and a relative path comes back
// with a leading slash.
std::string Clean(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

std::string Resolve(const std::string& base, const std::string& typed) {
    std::string utf8;
    if (typed.empty() || !QvToUtf8Checked(typed, utf8)) return {};
    if (utf8[0] == '/') return Clean(utf8);
    if (utf8 == "~") return Home();
    if (utf8.rfind("~/", 0) == 0) return Clean(Home() + utf8.substr(1));
    // Any second character ":" selects this branch. The converter gets the text as typed, not the
    // UTF-8 copy.
    if (utf8.size() >= 2 && utf8[1] == ':') {
        std::string native;
        return QvPathToNative(typed.c_str(), native) ? Clean(native) : std::string();
    }
    return Clean(Join(base, utf8));
}

std::string ShownName(const std::string& native) {
    return native == "/" ? "/" : QvFromUtf8Lossy(Leaf(native));
}

}  // namespace qvdlg
