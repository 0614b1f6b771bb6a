// The login window: the current settings document's server and the user's
// credentials, a location field that picks another document by name or
// zov:// URL from the recently used ones, a guest or registered login, Save
// into the document, Connect and Cancel. While a login runs its status line
// follows the link. There is at most one (CQVApp keeps it).
//
// The stored digest of a password never enters the password field: the field
// stays empty and the form knows that a password is saved. Only a password the
// user typed replaces it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/secretmemory.h"
#include "framework/forms/formdialog.h"

inline constexpr int16_t kLoginFormID = 138;

// Boxes of the login form.
enum tLoginBox : int16_t {
    kLoginBoxOfflineButton = 1003,
    kLoginBoxUserID = 1004,
    kLoginBoxTicketLabel = 1005,
    kLoginBoxPassword = 1006,
    kLoginBoxTicket = 1011,
    kLoginBoxUserLabel = 1101,
    kLoginBoxPasswordLabel = 1102,
    kLoginBoxKind = 1010,
    kLoginBoxGuest = 2009,
    kLoginBoxRegistered = 2010,
    kLoginBoxStatusPicture = 2001,
    kLoginBoxStatusText = 2002,
    kLoginBoxStatusDetail = 2003,
    kLoginBoxLocation = 2006,
    kLoginBoxSave = 2008,
    kLoginBoxServer = 2011,
};

// Commands of the login window.
enum : long {
    kCmdLoginSave = 5,
    kCmdLoginForget = 21,
    kCmdLoginCancel = 101,
    kCmdLoginConnectButton = 147,
    kCmdLoginServiceSetup = 193,
    kCmdLoginCancelConnect = 362,
};

class CLoginForm : public CForm {
public:
    void FormCreated() override;
    int Validate(CBox* box) override;
    void UpdateMenus() override;

    // Whether the user typed into the user ID or the password since the
    // values were loaded.
    bool UserEdited() const { return fUserEdited; }
    bool PasswordEdited() const { return fPasswordEdited; }
    void ClearEdited() { fUserEdited = fPasswordEdited = false; }
    // A digest is saved in the document: an empty password field logs in
    // with it.
    bool HasSavedPassword() const { return fDigest[0] != 0; }
    // The ticket field's text (empty when none).
    std::string GetTicket();

    // The document's values as the form keeps them (length-prefixed).
    // The secrets are on pages left out of core dumps, wiped when the form goes.
    unsigned char (&fDigest)[33] = QvSecretArray<33>();
    unsigned char (&fPassword)[13] = QvSecretArray<13>();
    unsigned char fUserID[16] = {};
    ~CLoginForm() override;

private:
    bool fUserEdited = false;
    bool fPasswordEdited = false;
};

class CLogin : public CFormDialog {
public:
    CLogin();
    ~CLogin() override;

    // Opens form 138 and loads the document's values; 0 or an error.
    int ILogin();

    int GetSetItems(int load) override;
    int CanClose() override;
    long DoCommand(long cmd) override;
    void UpdateMenus() override;
    void Activate() override;

    // The status items 2001-2003 shown or hidden.
    void ShowHideItems(bool show);
    void SetUserIDPassword(ConstStringPtr userID, ConstStringPtr password);
    // The status line: the picture 800 + status, the status text (item
    // status + 1 of list 200) and the detail text without a final return.
    void SetZOVState(int status, const char* text);
    void SyncTitleToConnectType();
    // The path to open once logged in.
    void SetURL(const std::string& url) { fURL = url; }
    const std::string& GetURL() const { return fURL; }
    void Save();
    void PutSettingsNameInPopupList();

    CLoginForm* LoginForm() const { return static_cast<CLoginForm*>(mForm); }

private:
    void LogIn(long cmd);

    std::string fURL;
    bool fAutomatic = false;  // the next connect is the document's automatic login
};

// The location field's choices: the non-empty recently used names (local
// preferences 10090-10099), the first selected.
void CreateEnumList(CForm* form);
// GUEST, SERVER and the credentials of the current settings text into the form.
void SyncFormToSettings(CLoginForm* form, bool select);
// The registered login's fields shown, or hidden for a guest.
void ShowHideFromRadioGroupState(CForm* form);
// Runs the location field's text: a name or URL opens its settings document;
// another scheme goes to the shell.
void ExecuteLocationField(CForm* form, bool complete, bool tryCurrent);
// The name becomes the most recently used (10090), the others move down.
void ReIndexConnections(const std::string& name);
// The first recently used entry equal to `from` becomes `to`.
void RenameAConnection(const std::string& from, const std::string& to);
