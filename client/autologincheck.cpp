#include "client/autologincheck.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <cstdlib>
#include <algorithm>
#include <set>
#include <string>

#include "client/settingsfile.h"
#include "foundation/keywords.h"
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

// Links the user let a document from outside the settings folder make, by the
// values that decide them.
std::set<std::string>& AllowedLinks() {
    static std::set<std::string> links;
    return links;
}

std::string Keyword(const char* keyword, const std::string& text, int max) {
    unsigned char value[256];
    ZOVGetKWParm(keyword, text.c_str(), value, static_cast<int16_t>(max));
    return PtoCString(value);
}

// Keywords that say who logs in and how often to dial, never where or how the
// link goes. Every other keyword the link or the program reads decides it.
bool OnlyWhoLogsIn(const std::string& keyword) {
    static const char* const kWho[] = {"USERID", "PASSWORD", "MD5DIGEST", "AUTOLOGIN", "GUEST",
                                       "RETRIES", "RETRYDELAY", "GUIDEBUG", "URLPATH"};
    for (const char* who : kWho)
        if (keyword == who) return true;
    return false;
}

// The keywords of a text, read the way the link reads them.
void KeywordsOf(const std::string& text, std::set<std::string>* keywords) {
    char keyword[256];
    char value[256];
    for (const char* pos = text.c_str();;) {
        pos = KWNextToken(pos, keyword, 255);
        if (!keyword[0]) break;
        pos = GetValue(pos, value, 255);
        keywords->insert(keyword);
    }
    explicit_bzero(value, sizeof value);
}

// The values that decide the link, one "KEYWORD=value" line each.
std::string LinkDecidingValues(const std::string& text) {
    std::set<std::string> keywords;
    KeywordsOf(text, &keywords);
    std::string values;
    for (const std::string& k : keywords) {
        if (OnlyWhoLogsIn(k)) continue;
        std::string v = Keyword(k.c_str(), text, 255);
        if (k == "SERVER" || k == "PROXYADDR")
            for (char& c : v) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        values += k + "=" + v + "\n";
    }
    return values;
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

// The keyword text of the document at that native path ("" when it cannot be
// read). The document is only read.
std::string TextOfDocument(const std::string& native) {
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
    std::string text;
    if (doc->IByFile(&handed, 1) != 0 || !doc->GetSettingsText(&text)) text.clear();
    // The document owns the file once it took it (`handed` is then null).
    if (handed) handed->Dispose();
    doc->Dispose();
    TQSetCurrentResFile(current);
    TQSetCurrentResRFFile(currentFork);
    return text;
}

// Whether a document of the settings folder sends the link where and how the
// text does.
bool SettingsFolderLinksSo(const std::string& folder, const std::string& text) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool same = false;
    while (dirent* entry = readdir(dir)) {
        if (!HasQVSuffix(entry->d_name)) continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat st {};
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        std::string own = TextOfDocument(path);
        same = !own.empty() && SameLinkSettings(own, text);
        std::fill(own.begin(), own.end(), '\0');
        if (same) break;
    }
    closedir(dir);
    return same;
}

}  // namespace

bool SameLinkSettings(const std::string& a, const std::string& b) { return LinkDecidingValues(a) == LinkDecidingValues(b); }

std::string LinkDestinationText(int32_t connType, const std::string& connText, const std::string& settingsText) {
    const tCfgRec cfg{connText.c_str(), settingsText.c_str(), nullptr, nullptr, nullptr};
    const tLinkDestination where = ZOVLinkDestination(connType, &cfg);
    std::string text = where.host.empty() ? "(no server)" : where.host;
    if (where.port) text += ":" + std::to_string(where.port);
    if (!where.proxyHost.empty())
        text = where.proxyHost + ":" + std::to_string(where.proxyPort) + " (a proxy, asked to go on to " + text + ")";
    return TQEscapeForLog(text);
}

bool DocumentMayConnect(CFile* document, const std::string& settingsText, int32_t connType,
                        const std::string& connText, bool automatic) {
    const std::string folder = RealPath(QvWindowsFolder() + "/" + kSettingsFolder);
    const std::string path = RealPath(NativePathOf(document));
    if (!folder.empty() && !path.empty() && path.size() > folder.size() + 1 &&
        path.compare(0, folder.size() + 1, folder + "/") == 0 && path.find('/', folder.size() + 1) == std::string::npos)
        return true;
    const std::string link = LinkDecidingValues(settingsText);
    if (AllowedLinks().count(link)) return true;
    if (!folder.empty() && SettingsFolderLinksSo(folder, settingsText)) return true;
    const std::string where = LinkDestinationText(connType, connText, settingsText);
    const std::string user = Keyword("USERID", settingsText, 15);
    const bool clear = std::atol(Keyword("LEGACYLOGIN", settingsText, 7).c_str()) != 0;
    std::string question = automatic ? "This settings document logs in by itself" : "This settings document connects";
    question += " to " + where + ", and not the way any of your own settings documents does";
    question += user.empty() ? "." : ". It gives that address your user ID \"" + TQEscapeForLog(user) + "\".";
    if (clear) question += "\n\nIt also sends your password in the clear, unprotected, to that address.";
    question += "\n\nConnect to " + where + " now?";
    if (MessageBoxA(nullptr, question.c_str(), automatic ? "Automatic Login" : "Connect",
                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
        TQprintf("Connection to %s of a settings document from outside the settings folder: not made\n", where.c_str());
        return false;
    }
    AllowedLinks().insert(link);
    return true;
}
