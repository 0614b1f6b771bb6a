#include "client/serverurlconsent.h"

#include <set>
#include <string>

#include "client/clientobject.h"
#include "client/connobject.h"
#include "foundation/debug_out.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "framework/exchange/urlcheck.h"
#include "link/kwparams.h"
#include "platform/msgbox.h"

namespace {

constexpr char kSection[] = "ServerURLs";
constexpr size_t kShownMax = 200;

// Servers allowed in this run whose name cannot be an INI key.
std::set<std::string>& AllowedThisRun() {
    static std::set<std::string> servers;
    return servers;
}

// The address the connection's link really reaches, in lower case: the
// server and port, after the proxy when there is one. A document naming the
// user's server with a port or proxy of its own is another place.
std::string ServerOf(const CQVConnObject* conn) {
    if (!conn) return "";
    const tCfgRec cfg{conn->GetConnText().c_str(), conn->GetSettingsText().c_str(), nullptr, nullptr, nullptr};
    const tLinkDestination where = ZOVLinkDestination(conn->GetConnType(), &cfg);
    if (where.host.empty()) return "";
    std::string server = where.host;
    if (where.port) server += ":" + std::to_string(where.port);
    if (!where.proxyHost.empty()) server = where.proxyHost + ":" + std::to_string(where.proxyPort) + "@" + server;
    for (char& c : server) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return server;
}

// Connections (by link) for which the user said no to every address.
std::set<uint32_t>& RefusedForLogin() {
    static std::set<uint32_t> links;
    return links;
}

// Whether the name can stand as a key of the INI file.
bool UsableAsKey(const std::string& server) {
    if (server.empty()) return false;
    for (char c : server) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == ':' || c == '@';
        if (!ok) return false;
    }
    return true;
}

bool NotAskedFor(const std::string& server) {
    if (server.empty()) return false;
    if (AllowedThisRun().count(server)) return true;
    return UsableAsKey(server) && TQGetPrivateProfileInt(kSection, server.c_str(), 0) == 1;
}

void StopAsking(const std::string& server) {
    if (server.empty()) return;
    if (!UsableAsKey(server) || !TQWritePrivateProfileString(kSection, server.c_str(), "1"))
        AllowedThisRun().insert(server);
}

// The address as the question shows it: without user information, control
// characters escaped, a long one cut.
std::string Shown(const std::string& url) {
    std::string shown = TQEscapeForLog(URLWithoutUserInfo(url));
    if (shown.size() > kShownMax) shown = shown.substr(0, kShownMax) + "...";
    return shown;
}

}  // namespace

bool ServerMayOpenURL(const CQVConnObject* conn, const std::string& url) {
    const std::string server = ServerOf(conn);
    const std::string shown = Shown(url);
    if (NotAskedFor(server)) return true;
    // The user said no to all of this login's addresses: no more questions.
    if (conn && RefusedForLogin().count(conn->GetLinkID())) {
        TQprintf("Server URL not opened: %s\n", shown.c_str());
        return false;
    }
    const std::string named = server.empty() ? "The server" : "The server \"" + TQEscapeForLog(server) + "\"";
    const std::string question = named + " asks to open this address:\n\n" + shown +
                                 "\n\nOpen it?\n\nCancel says no to it and to every other address the server asks "
                                 "to open until you log in again.";
    const int answer = MessageBoxA(nullptr, question.c_str(), "Quenvar", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (answer == IDCANCEL && conn) {
        RefusedForLogin().insert(conn->GetLinkID());
        TQprintf("Server URLs not opened until the next login\n");
    }
    if (answer != IDYES) {
        TQprintf("Server URL not opened: %s\n", shown.c_str());
        return false;
    }
    if (!server.empty()) {
        const std::string again = "Don't ask again for the server \"" + TQEscapeForLog(server) +
                                  "\"?\n\nAddresses it asks to open will then be opened at once.";
        if (MessageBoxA(nullptr, again.c_str(), "Quenvar", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
            StopAsking(server);
    }
    return true;
}
