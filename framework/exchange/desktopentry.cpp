/*
 * Makes the program the handler of a URL scheme on the desktop, and undoes it. Registering builds
 * the entry's text, writes it into the applications folder and then has xdg-mime name it as the
 * default; removal edits mimeapps.list directly and leaves the entry file where it is. Both ask
 * for the applications folder before they touch a file, and an empty answer makes them return 1.
 * No state is kept between calls: paths come from the environment each time.
 */
#include "framework/exchange/desktopentry.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/reslookup.h"
#include "platform/atomicfile.h"
#include "platform/locations.h"
#include "platform/shellopen.h"
#include "platform/textconv.h"

namespace {

// Only an absolute path counts: an unset, empty or relative value gives "", so callers need a
// single test for "not usable".
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v == '/' ? v : "";
}

// One argument of an Exec line: plain when it needs no quoting, else in double
// quotes with '"', '`', '$' and '\' escaped; '%' doubled. The desktop-entry string
// escape then doubles each backslash.
std::string ExecArgument(const std::string& arg) {
    // An empty argument is not plain, so it comes out as "" in quotes and not as nothing at all.
    bool plain = !arg.empty();
    for (char c : arg) {
        bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                    c == '.' || c == '_' || c == '-' || c == '+' || static_cast<unsigned char>(c) >= 0x80;
        plain = plain && safe;
    }
    std::string out;
    if (plain) {
        out = arg;
    } else {
        out = "\"";
        for (char c : arg) {
            // Two escapes stack up here. A path /a$b first becomes "/a\$b" in quotes, and the loop
            // below then makes it "/a\\$b"; a single backslash in the path ends up as four.
            if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
            if (c == '%') out += '%';
            out += c;
        }
        out += "\"";
    }
    std::string escaped;
    for (char c : out) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Creates each missing level in turn: for /home/u/.local it looks at /home, /home/u and
// /home/u/.local. Starting at 1 skips the leading slash. Only folders made here get mode 0700,
// existing ones keep theirs, and levels already made stay when a later one fails.
bool MakeFolder(const std::string& path) {
    std::string cur;
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            cur = path.substr(0, pos);
            struct stat st{};
            if (stat(cur.c_str(), &st) != 0) {
                if (mkdir(cur.c_str(), 0700) != 0) return false;
            } else if (!S_ISDIR(st.st_mode)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

std::string TQDesktopEntryText(const std::string& programPath, const std::string& productName) {
    std::string name;
    // Line breaks are dropped because one inside the name would end the Name line and start
    // another key.
    for (char c : productName)
        if (c != '\n' && c != '\r') name += c;
    if (name.empty()) name = "Quenvar";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + name + "\n"
           "Exec=" + ExecArgument(programPath) + " %u\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "MimeType=x-scheme-handler/zov;x-scheme-handler/mailto;\n";
}

std::string TQDesktopApplicationsFolder() {
    std::string data = Env("XDG_DATA_HOME");
    // With QV_HOME set, both XDG folders must be given as absolute paths; the fallback under HOME
    // below is then never reached.
    if (const char* home = std::getenv("QV_HOME"); home && *home) {
        if (data.empty() || Env("XDG_CONFIG_HOME").empty()) return "";
    }
    if (data.empty()) {
        std::string home = Env("HOME");
        if (home.empty()) return "";
        data = home + "/.local/share";
    }
    return data + "/applications";
}

int TQRegisterDesktopScheme(const char* scheme) {
    if (!scheme || !*scheme) return -1;
    for (const char* p = scheme; *p; ++p) {
        char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
              c == '.'))
            return -1;
    }
    std::string folder = TQDesktopApplicationsFolder();
    if (folder.empty()) return 1;
    std::string program = QvProgramPath();
    // A line break in the program's path would split the Exec line, and ExecArgument does not
    // remove it, so such a path is refused here.
    if (program.empty() || program.find_first_of("\n\r") != std::string::npos || !MakeFolder(folder)) return -1;
    char product[256];
    if (!TQGetIndString(product, kProgramStringList, 1)) product[0] = 0;
    std::string text = TQDesktopEntryText(program, QvToUtf8(product));
    if (!QvWriteFileAtomic(folder + "/" + kDesktopEntryName, text, 0644)) return -1;
    // The entry is on disk before xdg-mime is told its name. If this step fails the result is -1,
    // but the written entry stays.
    int status = QvRunProgram("xdg-mime", {"default", kDesktopEntryName, std::string("x-scheme-handler/") + scheme},
                              10000);
    return status == 0 ? 0 : -1;
}

int TQUnregisterDesktopScheme(const char* scheme) {
    // These characters would break the key=value lines or section headings that the key is
    // compared with.
    if (!scheme || !*scheme || std::strpbrk(scheme, "=\n\r[]")) return -1;
    if (TQDesktopApplicationsFolder().empty()) return 1;
    std::string config = Env("XDG_CONFIG_HOME");
    if (config.empty()) {
        const std::string home = Env("HOME");
        if (home.empty()) return 1;
        config = home + "/.config";
    }
    const std::string path = config + "/mimeapps.list";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return 0;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    const std::string key = std::string("x-scheme-handler/") + scheme + "=";
    std::string out;
    bool changed = false;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        // Taking off "qvclient.desktop" turns
        // "x-scheme-handler/zov=qvclient.desktop;other.desktop;" into
        // "x-scheme-handler/zov=other.desktop;". A line that does not list our entry is copied as
        // it is.
        if (line.compare(0, key.size(), key) == 0) {
            // The value is a list of entries separated by ';'.
            std::string kept;
            bool ours = false;
            const std::string value = line.substr(key.size());
            // The bound is <= so that an empty value, or the end after a last ';', still gives one
            // empty item; that item is skipped and the loop breaks.
            for (size_t from = 0; from <= value.size();) {
                size_t semi = value.find(';', from);
                const std::string item = value.substr(from, semi == std::string::npos ? std::string::npos : semi - from);
                if (item == kDesktopEntryName)
                    ours = true;
                else if (!item.empty())
                    kept += item + ";";
                if (semi == std::string::npos) break;
                from = semi + 1;
            }
            if (ours) {
                changed = true;
                // With no other program left the whole line goes, so no key with an empty value
                // remains.
                if (kept.empty()) continue;
                line = key + kept;
            }
        }
        out += line + "\n";
    }
    // Without a match the file is not rewritten, so its bytes and time stay as they were.
    if (!changed) return 0;
    return QvWriteFileAtomic(path, out, 0644) ? 0 : -1;
}
