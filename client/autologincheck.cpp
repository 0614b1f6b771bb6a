#include "client/autologincheck.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <algorithm>
#include <set>
#include <string>

#include "client/settingsfile.h"
#include "foundation/debug_out.h"
#include "foundation/resource_chain.h"
#include "foundation/tqstrings.h"
#include "framework/exchange/urlcheck.h"
#include "link/kwparams.h"
#include "platform/locations.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "tqfile/cfile.h"

namespace {

struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

// Servers the user let a document from outside the settings folder log in to.
std::set<std::string, NoCaseLess>& AllowedServers() {
    static std::set<std::string, NoCaseLess> servers;
    return servers;
}

std::string Keyword(const char* keyword, const std::string& text, int max) {
    unsigned char value[256];
    ZOVGetKWParm(keyword, text.c_str(), value, static_cast<int16_t>(max));
    return PtoCString(value);
}

std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

std::string NativePathOf(CFile* file) {
    char win[300];
    std::string native;
    if (!file || file->GetPath(win, 290) != 0 || !QvPathToNative(win, native)) return "";
    return native;
}

// The server named by the document at that native path ("" when it cannot be
// read or names none). The document is only read.
std::string ServerOfDocument(const std::string& native) {
    std::string win;
    if (!QvPathFromNative(native, win)) return "";
    CFile* file = NewDiskFile();
    if (!file) return "";
    if (file->IByPath(win.c_str()) != 0) {
        file->Dispose();
        return "";
    }
    // Opening a document must not change which resource file is current.
    CResFile* current = GetCurrentResFile();
    CResFile* currentFork = GetCurrentResRFFile();
    auto* doc = new CSettingsFile;
    CFile* handed = file;
    std::string server;
    if (doc->IByFile(&handed, 1) == 0) {
        std::string text;
        if (doc->GetSettingsText(&text)) server = Keyword("SERVER", text, 255);
        std::fill(text.begin(), text.end(), '\0');
    }
    // The document owns the file once it took it (`handed` is then null).
    if (handed) handed->Dispose();
    doc->Dispose();
    TQSetCurrentResFile(current);
    TQSetCurrentResRFFile(currentFork);
    return server;
}

// Whether a document of the settings folder names the server.
bool SettingsFolderNames(const std::string& folder, const std::string& server) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool named = false;
    while (dirent* entry = readdir(dir)) {
        if (!HasQVSuffix(entry->d_name)) continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat st {};
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (strcasecmp(ServerOfDocument(path).c_str(), server.c_str()) == 0) {
            named = true;
            break;
        }
    }
    closedir(dir);
    return named;
}

}  // namespace

bool DocumentMayLogInByItself(CFile* document, const std::string& settingsText) {
    const std::string folder = RealPath(QvWindowsFolder() + "/" + kSettingsFolder);
    const std::string path = RealPath(NativePathOf(document));
    if (!folder.empty() && !path.empty() && path.size() > folder.size() + 1 &&
        path.compare(0, folder.size() + 1, folder + "/") == 0 && path.find('/', folder.size() + 1) == std::string::npos)
        return true;
    const std::string server = Keyword("SERVER", settingsText, 255);
    if (!server.empty() && AllowedServers().count(server)) return true;
    if (!server.empty() && !folder.empty() && SettingsFolderNames(folder, server)) return true;
    const std::string user = Keyword("USERID", settingsText, 15);
    std::string question = "This document logs in by itself to the server \"" + TQEscapeForLog(server) +
                           "\", which none of your settings documents names";
    question += user.empty() ? "." : ", and gives it your user ID \"" + TQEscapeForLog(user) + "\".";
    question += "\n\nConnect to this server now?";
    if (MessageBoxA(nullptr, question.c_str(), "Automatic Login", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
        TQprintf("Automatic login to a server no settings document names: not made\n");
        return false;
    }
    if (!server.empty()) AllowedServers().insert(server);
    return true;
}
