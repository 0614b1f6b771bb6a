// The connection set-up dialog on a settings document: a keyword form over
// the document's keyword text ('QVSD' 128) with form 136. The user ID and the
// password are handled apart: a password typed into field 1006 is stored only
// as the login digest of user ID and password, never in the clear; a digest
// already stored stays whole. The dialog also flushes the server's forms,
// pictures and sounds out of the document while no open connection uses it.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"
#include "framework/forms/form.h"
#include "framework/forms/keyword.h"

class CSettingsFile;

inline constexpr int16_t kCommSetupFormID = 136;
inline constexpr long kCmdFlushCache = 367;
inline constexpr long kCmdReloadSettings = 282;

// The form of the set-up dialog: it notices when the user ID or the password
// field changes. A changed user ID empties the password field, since a
// digest belongs to one user ID.
class CPasswordForm : public CForm {
public:
    int Validate(CBox* box) override;
    // What the document held when the form was filled.
    void SetStored(ConstStringPtr userID, ConstStringPtr oldPassword, ConstStringPtr digest);
    bool UserIDChanged() const { return fUserIDChanged; }
    bool PasswordChanged() const { return fPasswordChanged; }

private:
    bool fUserIDChanged = false;
    bool fPasswordChanged = false;
    unsigned char fDigest[33] = {};
    unsigned char fOldPassword[13] = {};
    unsigned char fUserID[16] = {};
};

class CCommSetup : public CKWForm {
public:
    ~CCommSetup() override;
    // Opens the dialog on the settings document, or brings the open one
    // forward; errors are shown.
    static void GlobCmd(CSettingsFile* doc);
    static CCommSetup* Current() { return sCurrent; }
    // Reads the document's keyword text and opens form 136 over it: 0, 4043
    // without a document, or the keyword form's error.
    int ICommSetup(CSettingsFile* doc);

    int GetSetItems(int intoForm) override;
    // Writes the text back as the document's 'QVSD' 128.
    int SaveHandle(TQHandle text) override;
    // A field the form lacks, or a hidden one, removes its keyword.
    int GetFld(int fieldId, int16_t kind, void* value) override;
    long DoCommand(long cmd) override;
    void UpdateMenus() override;

    // No open connection has this document's server (and user ID, when one is
    // stored) in its settings, compared without regard to case.
    bool OKtoEnableFlush() const;
    // Rebuilds the document with only its keyword text and its 'STR#' 128;
    // the old file stays whole until the new one replaces it.
    int FlushCache();

private:
    CPasswordForm* PasswordForm() const { return static_cast<CPasswordForm*>(mForm); }

    static CCommSetup* sCurrent;
    CSettingsFile* fDoc = nullptr;
    unsigned char fServer[256] = {};
    unsigned char fUserID[16] = {};
};

// The document's keyword text with a terminating zero (empty when it has
// none): 0, or 4043 without a document.
int GetSettingsDataIntoHandle(TQHandle* out, CSettingsFile* doc);
