// The application's settings documents: loading, reloading, opening, creating
// and closing the current document, and the login values.
#include <cstring>
#include <string>

#include "client/clientconn.h"
#include "client/qvapp.h"
#include "client/settingsfile.h"
#include "foundation/debug_out.h"
#include "foundation/dialogs.h"
#include "foundation/resource_chain.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "link/kwparams.h"
#include "tqfile/cfile.h"

namespace {
// What a document without keyword text is read as.
constexpr char kFallbackSettingsText[] = "CONNVIA = \"TCP-IP.ZOV\"";
}  // namespace

// Finds a client connection whose settings document is the same disk file, so that LoadSettings
// shares that object instead of opening the file twice. Returns null when there is none. No
// reference is added here; the caller adds its own.
CSettingsFile* CQVApp::ReuseSettingsFile(CFile* file) {
    for (CQVConnObject* c = CQVConnObject::First(); c; c = c->Next()) {
        auto* client = dynamic_cast<CQVClientConnObj*>(c);
        if (client && client->GetSettingsDoc() && client->GetSettingsDoc()->IsSameDiskFile(file))
            return client->GetSettingsDoc();
    }
    return nullptr;
}

void CQVApp::ReleaseSettings() {
    // Overwritten first, because clear() only sets the length to zero and the old characters,
    // possibly USERID and MD5DIGEST, would stay in the buffer.
    std::fill(fSettingsText.begin(), fSettingsText.end(), '\0');
    fSettingsText.clear();
    if (!fSettings) return;
    // The reference given up below may be the last one, so the current resource file must stop
    // pointing at this document beforehand.
    if (GetCurrentResFile() == fSettings) {
        TQSetCurrentResFile(nullptr);
        TQSetCurrentResRFFile(nullptr);
    }
    CSettingsFile* doc = fSettings;
    fSettings = nullptr;
    doc->DecrementReference();
}

// Loads the document gpSettingsFile names and makes it current. The previous document is released
// even when the new file turns out to be missing, so after an error from that point on no document
// is open.
int CQVApp::LoadSettings() {
    CFile* file = NewDiskFile();
    if (!file) return kErrNoFileObject;
    int e = file->IByFile(gpSettingsFile);
    if (!e && (!file->Exists() || file->IsDirectory())) e = kErrSettingsMissing;
    ReleaseSettings();
    if (!e) {
        if (CSettingsFile* open = ReuseSettingsFile(file)) {
            fSettings = open;
            fSettings->AddReference();
        } else {
            auto* doc = new CSettingsFile;
            TQSetCurrentResFile(nullptr);
            TQSetCurrentResRFFile(nullptr);
            // A second pointer is handed over so that `file` still holds the object if IByFile
            // fails; it is then disposed at the end of this method.
            CFile* handed = file;
            e = doc->IByFile(&handed, 1);
            if (e) {
                doc->Dispose();
            } else {
                file = nullptr;  // the document owns it now
                fSettings = doc;
                fSettings->AddReference();
            }
        }
    }
    if (!e) e = ReLoadSettings();
    if (!e) {
        unsigned char via[128];
        ZOVGetKWParm("CONNVIA", fSettingsText.c_str(), via, 127);
        // `via` is a Pascal string, so a zero first byte means CONNVIA is empty. The fallback text
        // of ReLoadSettings passes this test because it has a CONNVIA line.
        if (via[0]) {
            fSettings->MakeCurrent();
        } else {
            e = kErrNotSettingsFile;
        }
    }
    if (e) ReleaseSettings();
    if (file) file->Dispose();
    return e;
}

// Rereads the keyword text from the open document and derives the retry values from it. It must
// run again after the document is saved, since fSettingsText is a copy. RETRIES = "3" gives 3;
// text without leading digits gives 0.
int CQVApp::ReLoadSettings() {
    if (!fSettings) return kErrNoSettingsOpen;
    std::string text;
    if (!fSettings->GetSettingsText(&text)) {
        // A document without keywords is read as a complete CONNVIA line and
        // the service set-up is offered to complete it.
        text = kFallbackSettingsText;
        PostCommand(kCmdServiceSetup, 0);
    }
    std::fill(fSettingsText.begin(), fSettingsText.end(), '\0');
    fSettingsText = text;
    std::fill(text.begin(), text.end(), '\0');
    unsigned char v[16];
    char c[16];
    ZOVGetKWParm("RETRIES", fSettingsText.c_str(), v, 15);
    PtoCstrncpy(c, v, 15);
    fRetries = std::atoi(c);
    ZOVGetKWParm("RETRYDELAY", fSettingsText.c_str(), v, 15);
    PtoCstrncpy(c, v, 15);
    fRetryDelay = std::atoi(c);
    return 0;
}

// LoadSettings takes its file from gpSettingsFile, so that is bound first, and reset on failure so
// that it does not go on naming a document that did not load.
int CQVApp::OpenSettingsFile(CFile* file, bool showLogin) {
    CloseSettings();
    int e = gpSettingsFile->IByFile(file);
    if (!e) e = LoadSettings();
    if (!e) {
        // CloseSettings above has cleared fOffline unless fResetOffline was 0 on entry, so the
        // offline command is posted only in that case.
        if (showLogin) PostCommand(fOffline ? kCmdConnectOffline : kCmdConnect, 0);
    } else {
        gpSettingsFile->ResetFile();
    }
    return e;
}

int CQVApp::OpenSettings(bool isNew, const char* name, bool quiet, const char* server, bool showLogin) {
    gShowedLogin = 1;
    CFile* file = NewDiskFile();
    int e = file ? SpecifyFile(file, kSettingsFolder, nullptr) : kErrNoFileObject;
    if (!e) {
        if (name && *name) {
            char found[256];
            std::snprintf(found, sizeof found, "%s", name);
            // An existing document is searched for first. A name not found is bound all the same,
            // and LoadSettings then fails with kErrSettingsMissing.
            if (isNew || FindSettingsFile(file, found, false) != 0) e = file->ILastComponent(found, 0);
        } else {
            TQprintf("Creating new settings\n");
            e = file->IByDialog(isNew ? pickSave : pickOpen, 0, 0);
        }
    }
    if (!e && isNew) {
        char base[256] = "";
        if (server) {
            std::snprintf(base, sizeof base, "%s", server);
        } else {
            file->GetFileName(base);
            TruncateQVSuffix(base);
        }
        std::string text;
        if (!NewSettingsText(base, &text)) e = kErrSettingsValue;
        // The file about to be overwritten may be the open document, so that is closed first. The
        // new text is made before this, so a failure there leaves the current document open.
        if (!e && file->Exists()) CloseSettings();
        if (!e) e = CreateDefualtSettingsFile(file, text.c_str(), kSettingsFileType, kSettingsCreator);
    }
    if (!e) e = OpenSettingsFile(file, showLogin);
    if (!quiet && e) {
        char shown[256] = "";
        if (file) file->GetFileName(shown);
        if (!shown[0] && name) std::snprintf(shown, sizeof shown, "%s", name);
        CheckFileResult(e, shown);
    }
    if (file) file->Dispose();
    return e;
}

// fResetOffline works for one close: set to 0, it lets fOffline survive this call and is then put
// back to 1.
void CQVApp::CloseSettings() {
    ReleaseSettings();
    if (fResetOffline) fOffline = 0;
    fResetOffline = 1;
}

bool CQVApp::CanSettingsClose() {
    if (!fConnectPending) return true;
    TQBeep();
    return false;
}

void CQVApp::CheckFileResult(int error, const std::string& name) {
    if (error == 0 || error == kErrCanceled) return;
    unsigned char text[256];
    CtoPstrncpy(text, name.c_str(), 255);
    ErrorDialog(error, text);
}

// A null argument leaves its field alone, except the ticket, which is cleared. A password given
// alone clears the digest and a digest given alone clears the password; given both, both are kept.
void CQVApp::SetUserInfo(ConstStringPtr userID, ConstStringPtr password, ConstStringPtr digest, const char* ticket) {
    if (userID) pstrncpy(fUserID, userID, 15);
    if (password) {
        pstrncpy(fPassword, password, 12);
        fDigest[0] = 0;
    }
    if (digest) {
        pstrncpy(fDigest, digest, 32);
        if (!password) fPassword[0] = 0;
    }
    fTicket = ticket ? ticket : "";
}

// The buffers need a length byte besides the text: at least 16, 13 and 33 bytes.
void CQVApp::GetUserInfo(StringPtr userID, StringPtr password, StringPtr digest) const {
    if (userID) pstrncpy(userID, fUserID, 15);
    if (password) pstrncpy(password, fPassword, 12);
    if (digest) pstrncpy(digest, fDigest, 32);
}
