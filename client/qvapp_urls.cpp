// The application's part in server URLs: running a "zov://" URL (on a
// connection that already serves it, or through a settings document and a
// login), and URLs and documents dropped on or handed to the application.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "client/clientconn.h"
#include "client/login.h"
#include "client/qvapp.h"
#include "client/qvurl.h"
#include "client/registries.h"
#include "client/settingsfile.h"
#include "foundation/arrays.h"
#include "foundation/debug_out.h"
#include "foundation/dialogs.h"
#include "foundation/tqstrings.h"
#include "framework/exchange/urlcheck.h"
#include "framework/exchange/urlprotocol.h"
#include "link/kwparams.h"
#include "tqfile/cfile.h"

namespace {

constexpr int kErrClientFilesMissing = 4050;  // "The Quenvar Client has not been installed correctly. ..."
// DropData reports either of these as kErrClientFilesMissing and passes the original code along
// with it.
constexpr int kErrFolderMissing1 = 1202;
constexpr int kErrFolderMissing2 = 1203;

// `max` may be at most 255, as the buffer also holds the Pascal length byte.
std::string KeywordText(const char* keyword, const std::string& text, int max) {
    unsigned char value[256];
    ZOVGetKWParm(keyword, text.c_str(), value, static_cast<int16_t>(max));
    return PtoCString(value);
}

// A document name from a URL names a file of the settings folder, nothing
// beside or above it.
bool IsBareName(const std::string& name) {
    // "office.zov" passes; "a/b", "C:x" and "..\x" do not, and neither does "a..b", because two
    // dots are refused anywhere in the name.
    return !name.empty() && name.find_first_of("/\\:") == std::string::npos && name.find("..") == std::string::npos;
}

// `max` does not count the terminating zero, so `out` must have room for max + 1 bytes. Longer
// text is cut.
void CopyOut(char* out, int32_t max, const std::string& text) {
    if (!out || max <= 0) return;
    std::snprintf(out, static_cast<size_t>(max) + 1, "%s", text.c_str());
}

}  // namespace

// Tries a connection that is already open, then finds or makes a settings document, settles the
// login values, and finally connects or shows the login window. Returns -1 for text that is no
// such URL, 0 when handled or left to the login window, otherwise an error or the result of
// Connect.
int CQVApp::ExecuteURL(const char* url, int32_t kind, bool tryCurrent, char* nameOut, int32_t nameMax,
                       const char* targetName, CQVClientConnObj* conn) {
    if (!IsQVURL(url)) return -1;
    tQVURLComponents parts;
    parts.serverMax = parts.addressMax = parts.portMax = parts.settingsFileMax = 255;
    parts.userIDMax = 15;
    parts.passwordMax = 12;
    parts.pathMax = kQVURLMax;
    TQDecomposeQVURL(url, &parts);

    unsigned char userID[16], password[13];
    CtoPstrncpy(userID, parts.userID.c_str(), 15);
    CtoPstrncpy(password, parts.password.c_str(), 12);
    // The password is passed even when empty, which also clears the digest, so no login value set
    // earlier is carried into this URL.
    SetUserInfo(userID, password, nullptr, parts.ticket.c_str());
    explicit_bzero(password, sizeof password);
    const bool hadUser = !parts.userID.empty();
    // An explicitly empty password counts as a credential, so the digest stored in the document
    // does not take its place below.
    const bool hadCredentials = !parts.password.empty() || !parts.ticket.empty() || parts.emptyPassword;
    const bool guest = parts.noUserPart != 0;
    const std::string path = parts.path;

    // This also decides the end of the method: Connect is called only when a current connection
    // was tried, so with `tryCurrent` false the login window is used even if the values would
    // allow an automatic login.
    const bool triedCurrent = !parts.emptyUserID && tryCurrent;
    if (triedCurrent &&
        UseACurrentConnectionForURL(path, kind, parts.serverNumber, parts.server, guest, targetName, conn) == 0)
        return 0;

    // The settings document: the URL's, else the name the caller knows, else
    // one named after the server. Only bare names in the settings folder count.
    std::string name = parts.settingsFile;
    if (name.empty()) name = nameOut && *nameOut ? nameOut : parts.server;
    char found[256];
    std::snprintf(found, sizeof found, "%s", name.c_str());
    AddQVSuffix(found, 255);
    if (!IsBareName(found)) {
        TQprintf("Settings document name refused: %s\n", TQEscapeForLog(found).c_str());
        return kErrSettingsMissing;
    }
    CFile* file = NewDiskFile();
    if (!file) return kTQErrOutOfMemory;
    int e = SpecifyFile(file, kSettingsFolder, nullptr);
    bool created = false;
    // The home document while it names no server yet takes the URL's server
    // instead of a new document being made.
    char home[256];
    std::snprintf(home, sizeof home, "%s", kHomeSettingsName);
    AddQVSuffix(home, 255);
    bool rewrite = false;
    if (!e) {
        const bool foundDoc = FindSettingsFile(file, found, false) == 0;
        if (foundDoc) {
            e = OpenSettingsFile(file, false);
            // The document found may itself be the home document; with an empty SERVER it is
            // filled in just like one reached through the search below.
            rewrite = !e && strcasecmp(found, home) == 0 && KeywordText("SERVER", fSettingsText, 255).empty();
        } else if (CFile* homeFile = NewDiskFile()) {
            char homeFound[256];
            std::snprintf(homeFound, sizeof homeFound, "%s", home);
            if (SpecifyFile(homeFile, kSettingsFolder, nullptr) == 0 && FindSettingsFile(homeFile, homeFound, false) == 0 &&
                OpenSettingsFile(homeFile, false) == 0) {
                if (KeywordText("SERVER", fSettingsText, 255).empty()) {
                    rewrite = true;
                    // The home document is used in place of the one asked for, and the caller
                    // learns its name through `nameOut`.
                    std::snprintf(found, sizeof found, "%s", homeFound);
                } else {
                    // The home document already names a server, so it is left unchanged and a new
                    // document is created below.
                    CloseSettings();
                }
            }
            homeFile->Dispose();
        }
        if (rewrite) {
            std::string text;
            e = URLSettingsText(guest, parts.userID, parts.server, parts.address, &text) ? 0 : kErrSettingsValue;
            if (!e) e = SaveSettingsDataHandle(fSettings, text.c_str());
            // Saving does not change fSettingsText, and AUTOLOGIN, USERID and MD5DIGEST are read
            // from it further down.
            if (!e) e = ReLoadSettings();
            std::fill(text.begin(), text.end(), '\0');
            created = e == 0;
        } else if (!foundDoc) {
            // A server first seen in a URL gets a document of its own; the
            // login it makes always shows the login window first.
            std::string text;
            e = URLSettingsText(guest, parts.userID, parts.server, parts.address, &text) ? 0 : kErrSettingsValue;
            if (!e) e = file->ILastComponent(found, 0);
            if (!e) e = CreateDefualtSettingsFile(file, text.c_str(), kSettingsFileType, kSettingsCreator);
            if (!e) e = OpenSettingsFile(file, false);
            created = e == 0;
        }
    }
    file->Dispose();
    // `nameOut` is both read and written: it may supply the name above, and it receives the name
    // used even when opening or creating failed.
    CopyOut(nameOut, nameMax, found);
    if (e) {
        CloseSettings();
        return e;
    }

    bool automatic = guest || std::atoi(KeywordText("AUTOLOGIN", fSettingsText, 9).c_str()) != 0;
    if (!guest) {
        const std::string textUser = KeywordText("USERID", fSettingsText, 15);
        const std::string textDigest = KeywordText("MD5DIGEST", fSettingsText, 32);
        unsigned char digest[33];
        CtoPstrncpy(digest, textDigest.c_str(), 32);
        // Without a user in the URL, the document's user and digest are taken. With a user but no
        // credentials, the digest is taken only if the document is for the same user: "USER1"
        // matches "user1", while "USER2" leaves password and digest empty. The ticket is passed
        // again because SetUserInfo would otherwise clear it.
        if (!hadUser) {
            CtoPstrncpy(userID, textUser.c_str(), 15);
            SetUserInfo(userID, nullptr, digest, fTicket.c_str());
        } else if (!hadCredentials) {
            if (strcasecmp(textUser.c_str(), parts.userID.c_str()) != 0) {
                explicit_bzero(fPassword, sizeof fPassword);
                explicit_bzero(fDigest, sizeof fDigest);
            } else {
                SetUserInfo(nullptr, nullptr, digest, fTicket.c_str());
            }
        }
        explicit_bzero(digest, sizeof digest);
        if (fPassword[0] || fDigest[0] || !fTicket.empty()) automatic = true;
    }
    // Placed last so that it overrides guest, AUTOLOGIN and any credentials, for a rewritten home
    // document as well as a new one.
    if (created) automatic = false;

    if (triedCurrent && automatic) return Connect(path.c_str(), guest);

    if (fLogin) {
        fLogin->Select();
    } else {
        OpenLoginWindow();
        if (!fLogin) return kTQErrOutOfMemory;
    }
    fLogin->SyncTitleToConnectType();
    fLogin->SetURL(path);
    fLogin->SetUserIDPassword(fUserID, fDigest[0] ? nullptr : fPassword);
    return 0;
}

// Takes a settings file or URL text. A CFile is disposed here once it is accepted; when -1 is
// returned for a refused call, the data has not been touched.
long CQVApp::DropData(long type, void* data, long length, long, int) {
    gShowedLogin = 1;
    // Running a URL can lead back here, so further drops are refused until the first one has
    // finished.
    if (fInDropData || !data) return -1;
    if (type == kDropSettingsFile) {
        CFile* file = static_cast<CFile*>(data);
        if (int e = OpenSettingsFile(file, true)) {
            char shown[256] = "";
            file->GetFileName(shown);
            CheckFileResult(e, shown);
        }
        file->Dispose();
        return 0;
    }
    if (type != kDropURLText) return -1;
    const char* bytes = static_cast<const char*>(data);
    const std::string text(bytes, length > 0 ? strnlen(bytes, static_cast<size_t>(length)) : std::strlen(bytes));
    fInDropData = 1;
    long result = 0;
    if (IsQVURL(text.c_str())) {
        const int e = ExecuteURL(text.c_str(), 0, true, nullptr, 0, nullptr, nullptr);
        // Only positive errors are shown, and `result` stays 0 even then; a failed URL is not
        // passed back to the caller.
        if (e == kErrFolderMissing1 || e == kErrFolderMissing2) {
            const unsigned char empty[1] = {0};
            SuperReportError(kErrClientFilesMissing, e, empty);
        } else if (e > 0) {
            const unsigned char empty[1] = {0};
            ReportError(e, empty);
        }
    } else if (strncasecmp(text.c_str(), "mailto:", 7) == 0) {
        if (TQURLHandedInByRequest())
            result = MailShimRequest(text.substr(7), TQURLHandedInToWithdraw());
        else
            PostMailTo(text.substr(7), false);
    } else {
        // Other schemes are the desktop's, through its list of allowed kinds.
        result = TQOpenURL(text.c_str()) == 0 ? 0 : -1;
    }
    fInDropData = 0;
    return result;
}

// The command carries no text, so the mail waits in fPostedMailTo, where a withdrawal can still
// remove it.
void CQVApp::PostMailTo(const std::string& mailto, bool fromMailShim) {
    fPostedMailTo.push_back({mailto, fromMailShim});
    PostCommand(kCmdNewMailTo, 0);
}

// Uses the first logged-in connection in the list that is not marked for deletion. Returns 1 when
// the message was made, -1 when it could not be, and 0 when the mail is kept until a login.
int CQVApp::CreateNewMessageOnHomeServer(const std::string& mailto, bool fromMailShim) {
    tMailToMaker make = ClientRegistries().mailTo.Find(0);
    for (CQVConnObject* conn = CQVConnObject::First(); conn; conn = conn->Next()) {
        if (conn->GetSessionState() != kStateLoggedIn) continue;
        if (auto* client = dynamic_cast<CQVClientConnObj*>(conn); client && client->IsMarkedForDeletion()) continue;
        if (!make) return -1;
        return make(conn, mailto.c_str(), MailToOriginFor(fromMailShim)) ? 1 : -1;
    }
    if (fromMailShim)
        TQprintf("A mail from another program waits for a login to the home server\n");
    // There is room for one waiting mail, so a later one replaces it. It is stored before
    // ConnectToHome starts the login it waits for.
    fMailToName = {mailto, fromMailShim};
    fHaveMailToName = true;
    ConnectToHome();
    return 0;
}

long CQVApp::MailShimRequest(const std::string& mailto, bool withdraw) {
    if (withdraw) {
        // When the withdrawal succeeds the queues are left alone. Otherwise the mail is removed
        // from both places it can wait in, and only where it came from the mail shim: the same
        // text posted by other means stays.
        if (fMailShim.Withdraw(mailto)) return 0;
        // Nothing of it is carried out any more.
        for (auto it = fPostedMailTo.begin(); it != fPostedMailTo.end();)
            it = it->fromMailShim && it->text == mailto ? fPostedMailTo.erase(it) : it + 1;
        if (fHaveMailToName && fMailToName.fromMailShim && fMailToName.text == mailto) {
            fHaveMailToName = false;
            fMailToName = {};
        }
        TQprintf("A mail from another program was withdrawn\n");
        return -1;
    }
    bool isNew = false;
    switch (fMailShim.Ask(mailto, &isNew)) {
        case CMailShimHandOvers::tAnswer::kMade:
            return 0;
        case CMailShimHandOvers::tAnswer::kRefused:
            return -1;
        case CMailShimHandOvers::tAnswer::kWaiting:
            break;
    }
    // Asking again about a mail that is still waiting must not queue it twice, so it is posted
    // only the first time.
    if (isNew) PostMailTo(mailto, true);
    return kURLKeptWaiting;
}
