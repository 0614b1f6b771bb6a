/*
 * Runs the login window over the settings text held by gQVApp, where server, user ID, password or
 * digest and the guest flag are keywords. GetSetItems(1) carries that text into the form,
 * GetSetItems(0) carries the form's credentials into gQVApp, and LogIn does the latter before it
 * connects. Running the location field can open another settings document, after which the form is
 * loaded again. The recently used names are ten numbered local preferences, newest first, which
 * the free functions reorder and CreateEnumList offers as choices.
 */
#include "client/login.h"

#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "client/clientconn.h"
#include "client/qvapp.h"
#include "client/settingsfile.h"
#include "foundation/debug_out.h"
#include "foundation/dialogs.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "framework/exchange/urlprotocol.h"
#include "framework/windows/app.h"
#include "framework/windows/prefs.h"
#include "link/kwparams.h"
#include "platform/winuser.h"
#include "tqfile/cfile.h"

namespace {

constexpr int16_t kStatusList = 200;
constexpr int16_t kTitleList = 141;
constexpr int16_t kTitleLogin = 4;
constexpr int16_t kTitleOffline = 5;
constexpr int32_t kStatusPictureBase = 800;
constexpr int16_t kRecentFirst = 10090;
constexpr int16_t kRecentLast = 10099;
constexpr int32_t kGuestValue = 1;
constexpr int32_t kRegisteredValue = 2;
constexpr int kErrMissingFiles = 4050;
constexpr int kErrFilesMissing1 = 1202;
constexpr int kErrFilesMissing2 = 1203;
constexpr char kSetupSuffix[] = " Setup...";

// The value arrives length-prefixed, v[0] being the count. max may be at most 255, because v holds
// that byte and 255 characters.
std::string Keyword(const std::string& text, const char* keyword, int max) {
    unsigned char v[256];
    ZOVGetKWParm(keyword, text.c_str(), v, max);
    return std::string(reinterpret_cast<const char*>(v + 1), v[0]);
}

// Leaves the value length-prefixed, so out needs max + 1 bytes: 15 for the 16 bytes of fUserID, 12
// for the 13 of fPassword, 32 for the 33 of fDigest.
void Keyword(const std::string& text, const char* keyword, unsigned char* out, int max) {
    ZOVGetKWParm(keyword, text.c_str(), out, max);
}

// A failed read and an empty field both give an empty string, so callers cannot tell them apart.
std::string FieldText(CForm* form, int16_t id, int max) {
    unsigned char s[256];
    if (!form->GetString(form->GetBoxPtr(id), s, max)) return "";
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

void SetFieldText(CForm* form, int16_t id, const std::string& text) {
    form->SetText(id, text.data(), static_cast<int32_t>(text.size()));
}

// An absent preference, an empty one and missing local preferences all give an empty string. Text
// is also cut at its first zero byte.
std::string RecentEntry(int16_t id) {
    CGlobalPrefs* prefs = TQGetLocalPrefs();
    if (!prefs) return "";
    char buf[256];
    int32_t length = 255;
    if (!prefs->GetString(id, 0, buf, &length) || length <= 0) return "";
    std::string s(buf, static_cast<size_t>(length));
    if (size_t nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
    return s;
}

void SetRecentEntry(int16_t id, const std::string& text) {
    if (CGlobalPrefs* prefs = TQGetLocalPrefs()) prefs->SetString(id, 0, text.data(), static_cast<int32_t>(text.size()));
}

bool IsGuest(CForm* form) { return form->GetLong(kLoginBoxGuest) != 0; }

// The radio group itself, not its first button.
void SetLoginKind(CForm* form, int32_t value) {
    form->SetLong(form->GetBoxPtr(kLoginBoxKind, static_cast<int16_t>(0x8000)), value);
}

// Empty when no settings document is current; callers use that as their test for having one.
std::string CurrentDocumentName() {
    char name[256] = "";
    if (gpSettingsFile) gpSettingsFile->GetFileName(name);
    return name;
}

}  // namespace

// ---------------------------------------------------------------------------
// Recently used documents.

void ReIndexConnections(const std::string& name) {
    // A name not in the list is treated as if it sat in the last slot, so the shift below drops
    // the oldest entry, 10099.
    int16_t found = kRecentLast;
    for (int16_t id = kRecentFirst; id <= kRecentLast; ++id) {
        if (strcasecmp(RecentEntry(id).c_str(), name.c_str()) == 0) {
            found = id;
            break;
        }
    }
    // Runs downward so that each entry is read before it is overwritten. With the name found at
    // 10092, 10091 moves to 10092 and 10090 to 10091, which frees 10090; entries after 10092 stay
    // where they are.
    for (int16_t id = found; id > kRecentFirst; --id) SetRecentEntry(id, RecentEntry(static_cast<int16_t>(id - 1)));
    SetRecentEntry(kRecentFirst, name);
}

// The comparison ignores case, and the renamed entry keeps its position in the list.
void RenameAConnection(const std::string& from, const std::string& to) {
    for (int16_t id = kRecentFirst; id <= kRecentLast; ++id) {
        if (strcasecmp(RecentEntry(id).c_str(), from.c_str()) == 0) {
            SetRecentEntry(id, to);
            return;
        }
    }
}

void CreateEnumList(CForm* form) {
    std::string list;
    for (int16_t id = kRecentFirst; id <= kRecentLast; ++id) {
        std::string entry = RecentEntry(id);
        // The separator cannot be part of a choice.
        if (entry.empty() || entry.find(';') != std::string::npos) continue;
        // Each choice ends with the separator, so "Home" and "Work" become "Home;Work;".
        list += entry.substr(0, 255) + ";";
    }
    form->SetEnums(kLoginBoxLocation, list.data(), static_cast<int32_t>(list.size()));
}

void ShowHideFromRadioGroupState(CForm* form) {
    const int show = IsGuest(form) ? 0 : 1;
    for (int16_t id : {kLoginBoxUserID, kLoginBoxUserLabel, kLoginBoxPassword, kLoginBoxPasswordLabel, kLoginBoxTicket,
                       kLoginBoxTicketLabel})
        form->ShowHideField(id, show);
}

void SyncFormToSettings(CLoginForm* form, bool select) {
    // The conditional yields a temporary string, which this reference keeps alive until the
    // function returns.
    const std::string& text = gQVApp ? gQVApp->GetSettingsText() : std::string();
    // Text that is not a number converts to 0 and so means a registered login.
    const bool guest = std::atol(Keyword(text, "GUEST", 9).c_str()) != 0;
    Keyword(text, "USERID", form->fUserID, 15);
    Keyword(text, "PASSWORD", form->fPassword, 12);
    Keyword(text, "MD5DIGEST", form->fDigest, 32);
    SetFieldText(form, kLoginBoxServer, Keyword(text, "SERVER", 255));
    SetLoginKind(form, guest ? kGuestValue : kRegisteredValue);
    // Focus goes where input is still needed: the guest button for a guest, the user ID when
    // neither gQVApp nor the document supplies one, otherwise the password. The first byte of each
    // ID is its length, so zero means empty.
    if (select) {
        unsigned char user[16] = {};
        if (gQVApp) gQVApp->GetUserInfo(user, nullptr, nullptr);
        if (guest)
            form->SelectField(kLoginBoxGuest);
        else if (!user[0] && !form->fUserID[0])
            form->SelectField(kLoginBoxUserID);
        else
            form->SelectField(kLoginBoxPassword);
    }
    ShowHideFromRadioGroupState(form);
}

// Text with "://" is a URL and anything else names a settings document. Either way the choice list
// is rebuilt at the end, because the recent entries have changed.
void ExecuteLocationField(CForm* form, bool complete, bool tryCurrent) {
    if (complete) form->FldComplete();
    std::string text = FieldText(form, kLoginBoxLocation, 255);
    if (text.empty() || !gQVApp) return;
    // Recorded before the outcome is known, so a location that fails to open still moves to the
    // top of the list.
    ReIndexConnections(text);
    if (text.find("://") != std::string::npos) {
        // Locations of other schemes go to the desktop's handler, which lets
        // only its allowed kinds through; server URLs are for the link.
        if (strncasecmp(text.c_str(), "zov://", 6) != 0) {
            TQOpenURL(text.c_str());
        } else {
            char name[256] = "";
            const std::string url = text.substr(0, 299);
            const int e = gQVApp->ExecuteURL(url.c_str(), 0, tryCurrent, name, 255, nullptr, nullptr);
            if (e > 0) CQVApp::CheckFileResult(e, name);
            // When the URL led to a document, the entry just recorded for the URL takes the
            // document's name, so the list offers the document instead.
            if (!e && name[0] && strcasecmp(name, text.c_str()) != 0) RenameAConnection(text, name);
        }
        CreateEnumList(form);
        return;
    }
    char name[256];
    std::snprintf(name, sizeof name, "%s", text.c_str());
    TruncateQVSuffix(name);
    // Copied between cutting the suffix and adding it again: the server is the bare name, while
    // the document name carries the suffix.
    std::string server = name;
    AddQVSuffix(name, 255);
    // A document of that name opens; a name without one is a server: a
    // document for a guest login to it is made.
    int e = gQVApp->OpenSettings(false, name, true, nullptr, false);
    if (e == kErrSettingsMissing) {
        e = gQVApp->OpenSettings(true, name, true, server.c_str(), false);
        if (!e) SetLoginKind(form, kGuestValue);
    }
    CQVApp::CheckFileResult(e, name);
    CreateEnumList(form);
}

// ---------------------------------------------------------------------------
// The form.

CLoginForm::~CLoginForm() {
    // Both members are references to storage from QvSecretArray, not arrays inside the object, so
    // they must be released explicitly.
    QvSecretFree(fDigest, sizeof fDigest);
    QvSecretFree(fPassword, sizeof fPassword);
}

void CLoginForm::FormCreated() {
    CForm::FormCreated();
    CreateEnumList(this);
}

// Notes which credential fields were edited, which GetSetItems(0) and Save use to choose between
// typed and saved values. The login kind only changes which fields show, and the location field
// runs its text; other boxes go to the base class.
int CLoginForm::Validate(CBox* box) {
    const int16_t id = box ? box->GetID() : 0;
    if (id == kLoginBoxUserID) fUserEdited = true;
    if (id == kLoginBoxPassword) fPasswordEdited = true;
    if (id == kLoginBoxKind || id == kLoginBoxGuest || id == kLoginBoxRegistered) {
        ShowHideFromRadioGroupState(this);
    } else if (id == kLoginBoxLocation) {
        ExecuteLocationField(this, false, false);
        SyncFormToSettings(this, false);
        // Loading replaces the user ID, empties the password field and clears the edited flags, so
        // credentials typed for the previous document are dropped.
        if (auto* login = dynamic_cast<CLogin*>(GetWind())) login->GetSetItems(1);
    } else {
        CForm::Validate(box);
    }
    return 1;
}

void CLoginForm::UpdateMenus() {
    CForm::UpdateMenus();
    // Forget acts on the location text, so it is offered only while that field has the focus.
    if (gMenuBar && GetFocus() && GetFocus()->GetID() == kLoginBoxLocation) gMenuBar->EnableCmd(kCmdLoginForget);
}

std::string CLoginForm::GetTicket() { return FieldText(this, kLoginBoxTicket, 255); }

// ---------------------------------------------------------------------------
// The window.

CLogin::CLogin() { SetForm(new CLoginForm); }

CLogin::~CLogin() {
    if (gQVApp) gQVApp->LoginWindowGone(this);
}

int CLogin::ILogin() {
    if (int e = IFormDialog(kLoginFormID, 0, 0)) return e;
    SyncTitleToConnectType();
    return 0;
}

// A nonzero load fills the form from the settings text; zero sends the form's credentials to
// gQVApp. Returns 0 without changing the form when there is no application, form or settings text,
// else 1.
int CLogin::GetSetItems(int load) {
    if (!gQVApp || !mForm) return 0;
    CLoginForm* form = LoginForm();
    if (gQVApp->GetSettingsText().empty()) gQVApp->LoadSettings();
    const std::string text = gQVApp->GetSettingsText();
    if (text.empty()) return 0;
    if (load) {
        SetFieldText(form, kLoginBoxServer, Keyword(text, "SERVER", 255));
        Keyword(text, "USERID", form->fUserID, 15);
        Keyword(text, "PASSWORD", form->fPassword, 12);
        Keyword(text, "MD5DIGEST", form->fDigest, 32);
        // One of password and digest is passed and the other is null; a clear password in the
        // document takes precedence over the digest.
        gQVApp->SetUserInfo(form->fUserID, form->fPassword[0] ? form->fPassword : nullptr,
                            form->fPassword[0] ? nullptr : form->fDigest, nullptr);
        // Holding Control while the document loads suppresses its automatic login; the 0x8000 bit
        // means the key is down.
        if (std::atol(Keyword(text, "AUTOLOGIN", 9).c_str()) != 0 && !(GetAsyncKeyState(VK_CONTROL) & 0x8000)) {
            fAutomatic = true;
            // LogIn reads the server and the guest choice from the form, which is filled only
            // further down, so the connect is posted rather than called.
            gApp->PostCommandToView(this, gQVApp->IsOffline() ? kCmdConnectOffline : kCmdConnect, 0);
        }
        PutSettingsNameInPopupList();
        // Saving needs a document to write to, and is also off while a URL is waiting to be opened
        // after login.
        if (CurrentDocumentName().empty() || !fURL.empty())
            form->DisableField(kLoginBoxSave);
        else
            form->EnableField(kLoginBoxSave);
        // Must come before the user ID is shown and before IsGuest is asked below, since it sets
        // the login kind.
        SyncFormToSettings(form, true);
        if (!gQVApp->HaveOfflineServer()) form->DisableField(kLoginBoxOfflineButton);
        SetFieldText(form, kLoginBoxUserID, std::string(reinterpret_cast<const char*>(form->fUserID + 1), form->fUserID[0]));
        // The saved digest stays out of the field: an empty field logs in
        // with it. A password kept in the clear is not shown either.
        SetFieldText(form, kLoginBoxPassword, "");
        if (form->fUserID[0] && !IsGuest(form)) form->SelectField(kLoginBoxPassword);
        // Comes after the fields are filled, so that flags set along the way do not count as
        // typing.
        form->ClearEdited();
        return 1;
    }
    form->FldComplete();
    unsigned char user[16];
    unsigned char password[13];
    // Starts from the document's user ID, which the field replaces only if it was edited.
    pstrncpy(user, form->fUserID, 15);
    if (form->UserEdited()) CtoPstrncpy(user, FieldText(form, kLoginBoxUserID, 15).c_str(), 15);
    // Set only for an edited and non-empty password. Typing something and deleting it again falls
    // back to the saved password or digest, and the password buffer is read only when this is
    // true.
    bool typed = false;
    if (form->PasswordEdited()) {
        std::string p = FieldText(form, kLoginBoxPassword, 12);
        typed = !p.empty();
        CtoPstrncpy(password, p.c_str(), 12);
        std::fill(p.begin(), p.end(), '\0');
    }
    std::string ticket = form->GetTicket();
    if (typed) {
        gQVApp->SetUserInfo(user, password, nullptr, ticket.empty() ? nullptr : ticket.c_str());
    } else {
        // Nothing typed: the document's password or its digest.
        gQVApp->SetUserInfo(user, form->fPassword[0] ? form->fPassword : nullptr,
                            form->fPassword[0] ? nullptr : form->fDigest, ticket.empty() ? nullptr : ticket.c_str());
    }
    // A plain memset of a buffer that is not read again may be optimized away; explicit_bzero is
    // not.
    explicit_bzero(password, sizeof password);
    return 1;
}

int CLogin::CanClose() { return gQVApp ? gQVApp->CanSettingsClose() : 1; }

void CLogin::ShowHideItems(bool show) {
    if (!mForm) return;
    for (int16_t id : {kLoginBoxStatusPicture, kLoginBoxStatusText, kLoginBoxStatusDetail}) mForm->ShowHideField(id, show ? 1 : 0);
}

// A null argument leaves its field as it is.
void CLogin::SetUserIDPassword(ConstStringPtr userID, ConstStringPtr password) {
    if (!mForm) return;
    if (userID) mForm->SetString(mForm->GetBoxPtr(kLoginBoxUserID), userID);
    if (password) mForm->SetString(mForm->GetBoxPtr(kLoginBoxPassword), password);
}

// Status 1, for example, shows picture 801 and item 2 of the status list. Null text clears the
// detail line, and only a single trailing return is removed.
void CLogin::SetZOVState(int status, const char* text) {
    if (!mForm) return;
    mForm->SetLong(kLoginBoxStatusPicture, kStatusPictureBase + status);
    char line[256] = "";
    TQGetIndString(line, kStatusList, static_cast<int16_t>(status + 1), 255);
    SetFieldText(mForm, kLoginBoxStatusText, line);
    std::string detail = text ? text : "";
    if (!detail.empty() && detail.back() == '\r') detail.pop_back();
    SetFieldText(mForm, kLoginBoxStatusDetail, detail);
}

void CLogin::SyncTitleToConnectType() {
    unsigned char title[256];
    if (TQGetIndString(title, kTitleList, gQVApp && gQVApp->IsOffline() ? kTitleOffline : kTitleLogin))
        SetTitle(title);
}

// Writes the user ID, a newly typed password and the guest choice into the settings document. On
// an error it stops before reloading, so what the user typed stays in the form.
void CLogin::Save() {
    if (!gQVApp || !gQVApp->GetSettings() || !mForm) return;
    CLoginForm* form = LoginForm();
    form->FldComplete();
    unsigned char user[16];
    unsigned char password[13] = {0};
    CtoPstrncpy(user, FieldText(form, kLoginBoxUserID, 15).c_str(), 15);
    // Only a typed password is digested again; an untouched field keeps the
    // saved digest.
    if (form->PasswordEdited()) {
        std::string p = FieldText(form, kLoginBoxPassword, 12);
        CtoPstrncpy(password, p.c_str(), 12);
        std::fill(p.begin(), p.end(), '\0');
    }
    // An edited but empty password field is passed as null, the same as an untouched one.
    const int e = SaveUserInfoInSetttings(gQVApp->GetSettings(), gQVApp->GetSettingsText().c_str(), user,
                                          password[0] ? password : nullptr, IsGuest(form) ? 1 : 0);
    explicit_bzero(password, sizeof password);
    if (e) {
        CQVApp::CheckFileResult(e);
        return;
    }
    // Reading the document back renews the form's copies of the credentials and clears the edited
    // flags, so the saved password no longer counts as typed.
    gQVApp->ReLoadSettings();
    GetSetItems(1);
}

void CLogin::PutSettingsNameInPopupList() {
    const std::string name = CurrentDocumentName();
    if (name.empty() || !mForm) return;
    SetFieldText(mForm, kLoginBoxLocation, name);
    // A name already listed keeps its place, so loading a document does not reorder the list; only
    // a new one goes to the top.
    for (int16_t id = kRecentFirst; id <= kRecentLast; ++id)
        if (strcasecmp(RecentEntry(id).c_str(), name.c_str()) == 0) return;
    ReIndexConnections(name);
    CreateEnumList(mForm);
    // Set again because CreateEnumList has just replaced the field's choices.
    SetFieldText(mForm, kLoginBoxLocation, name);
}

void CLogin::Activate() {
    if (gQVApp && gQVApp->GetSettings()) gQVApp->GetSettings()->MakeCurrent();
    CFormDialog::Activate();
}

void CLogin::UpdateMenus() {
    CFormDialog::UpdateMenus();
    if (!gMenuBar) return;
    const std::string name = CurrentDocumentName();
    if (!name.empty()) {
        unsigned char label[256];
        // For a document named "Home" the menu reads "Home Setup..."; without a document the label
        // is left alone.
        CtoPstrncpy(label, (name + kSetupSuffix).c_str(), 255);
        gMenuBar->SetMenuLabel(kCmdLoginServiceSetup, label);
    }
    // The braces convert each command to long, since the list the loop runs over needs a single
    // element type.
    for (long cmd : {long{kCmdLoginSave}, long{kCmdLoginCancel}, long{kCmdLoginCancelConnect}, long{kCmdConnect},
                     long{kCmdLoginConnectButton}})
        gMenuBar->EnableCmd(cmd);
    if (gQVApp && gQVApp->HaveOfflineServer()) gMenuBar->EnableCmd(kCmdConnectOffline);
}

long CLogin::DoCommand(long cmd) {
    switch (cmd) {
        case kCmdLoginSave:
            Save();
            return 1;
        case kCmdLoginForget: {
            const std::string text = FieldText(mForm, kLoginBoxLocation, 255);
            // Matching slots are emptied but not closed up; CreateEnumList skips the gaps. An
            // empty location is excluded because it would match every slot that is already empty.
            for (int16_t id = kRecentFirst; id <= kRecentLast; ++id)
                if (!text.empty() && strcasecmp(RecentEntry(id).c_str(), text.c_str()) == 0) SetRecentEntry(id, "");
            CreateEnumList(mForm);
            return 1;
        }
        case kCmdLoginCancel:
        case kCmdLoginCancelConnect:
            // Dropped first, so a later connect from this window does not open the abandoned URL.
            fURL.clear();
            // The outcome depends on the link: an active session is disconnected and the window
            // stays, a connect still pending only beeps, and otherwise the window closes.
            if (gQVApp && gQVApp->Connecting() && gQVApp->Connecting()->GetSessionState() != kStateNone) {
                gQVApp->Disconnect(gQVApp->Connecting(), 0, 0);
            } else if (gQVApp && gQVApp->ConnectPending()) {
                TQBeep();
            } else {
                Close();
            }
            return 1;
        case kCmdLoginConnectButton:
        case kCmdConnectOffline:
        case kCmdConnect:
            LogIn(cmd);
            return 1;
        case kCmdLoginServiceSetup:
            if (gQVApp && gQVApp->GetSettings()) gQVApp->GetSettings()->MakeCurrent();
            return gApp ? gApp->DoCommand(cmd) : 0;
        default:
            return CFormDialog::DoCommand(cmd);
    }
}

// Either resends credentials on a link that waits for them or starts a new connect. A link in
// another active state, or a pending connect, only beeps.
void CLogin::LogIn(long cmd) {
    // Only the connect posted by the document's automatic login is automatic.
    const bool automatic = fAutomatic;
    // Cleared before the checks below, so an attempt that returns early still uses it up and the
    // next manual connect is not taken for automatic.
    fAutomatic = false;
    if (!gQVApp) return;
    if (CQVClientConnObj* conn = gQVApp->Connecting()) {
        if (conn->GetSessionState() == kStateReenter) {
            // The link is open: the corrected credentials go on it.
            mForm->FldComplete();
            unsigned char user[16], password[14];
            CtoPstrncpy(user, FieldText(mForm, kLoginBoxUserID, 15).c_str(), 15);
            std::string p = FieldText(mForm, kLoginBoxPassword, 13);
            CtoPstrncpy(password, p.c_str(), 13);
            std::fill(p.begin(), p.end(), '\0');
            std::string ticket = LoginForm()->GetTicket();
            if (!ticket.empty()) conn->SetTicket(ticket);
            SetZOVState(1, "");
            conn->ReenterCredentials(user, password);
            explicit_bzero(password, sizeof password);
            return;
        }
        if (conn->GetSessionState() != kStateNone) {
            TQBeep();
            return;
        }
    }
    if (gQVApp->ConnectPending()) {
        TQBeep();
        return;
    }
    // The mode is set before the title and the connection choice below, which both ask IsOffline.
    gQVApp->SetOffline(cmd == kCmdConnectOffline);
    SyncTitleToConnectType();
    // Hands the form's credentials to gQVApp; the user ID is read back from there a few lines
    // down.
    GetSetItems(0);
    const std::string url = fURL;
    const bool guest = IsGuest(mForm);
    // -1 means no existing connection has taken the request. It stays so when reuse is not tried,
    // as when offline or without a user or server, and then Connect runs; a 0 from reuse ends the
    // login here.
    int e = -1;
    unsigned char user[16] = {};
    gQVApp->GetUserInfo(user, nullptr, nullptr);
    const std::string server = FieldText(mForm, kLoginBoxServer, 255);
    if (!gQVApp->IsOffline() && user[0] && !server.empty())
        e = gQVApp->UseACurrentConnectionForURL(url, 0, 0, server, guest);
    if (e == -1) e = gQVApp->Connect(url.empty() ? nullptr : url.c_str(), guest, automatic);
    // Both codes are shown as the single message 4050. Other positive codes are reported as they
    // are, while zero and negative results show nothing.
    if (e == kErrFilesMissing1 || e == kErrFilesMissing2) {
        const unsigned char empty[1] = {0};
        SuperReportError(0, kErrMissingFiles, empty);
    } else if (e > 0) {
        const unsigned char empty[1] = {0};
        ReportError(e, empty);
    }
}
