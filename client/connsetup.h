// The connection set-up dialog on a settings document: a keyword form over
// the document's keyword text ('QVSD' 128) with form 136; or on a connection
// file of the "ZOV" folder with form 137, where the fields of the chosen
// connection type show and the modem lines and their addresses are listed. The user ID and the
// password are handled apart: a password typed into field 1006 is stored only
// as the login digest of user ID and password, never in the clear; a digest
// already stored stays whole. The dialog also flushes the server's forms,
// pictures and sounds out of the document while no open connection uses it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/tqtypes.h"
#include "framework/forms/form.h"
#include "framework/forms/keyword.h"

class CFile;
class CSettingsFile;
class CCommSetup;

inline constexpr int16_t kCommSetupFormID = 136;
inline constexpr int16_t kZOVSetupFormID = 137;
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

// The set-up dialog's form: besides the password fields, choosing a
// connection type shows that type's fields, and choosing a modem line lists
// its addresses.
class CCommSetupForm : public CPasswordForm {
public:
    explicit CCommSetupForm(CCommSetup* owner) : fOwner(owner) {}
    int Validate(CBox* box) override;

private:
    CCommSetup* fOwner;
};

class CCommSetup : public CKWForm {
public:
    // One line of the last modem line list: its permanent id and how many
    // addresses it has.
    struct tPortRecord {
        uint32_t permanentID;
        uint32_t addresses;
    };

    ~CCommSetup() override;
    // Opens the dialog on the settings document, or brings the open one
    // forward; errors are shown.
    static void GlobCmd(CSettingsFile* doc);
    static CCommSetup* Current() { return sCurrent; }
    // Reads the document's keyword text and opens form 136 over it: 0, 4043
    // without a document, or the keyword form's error.
    int ICommSetup(CSettingsFile* doc);
    // Opens a dialog on the connection file of that name (without its
    // extension) in the user's "ZOV" folder, else the program's; errors are
    // shown. Null when it could not open.
    static CCommSetup* EditZOVFile(const std::string& name);
    // Opens form 137 over the connection file (owned from now on).
    int ICommSetupFile(CFile* file);

    int GetSetItems(int intoForm) override;
    // Writes the text back as the document's 'QVSD' 128.
    int SaveHandle(TQHandle text) override;
    // A field the form lacks, or a hidden one, removes its keyword.
    int GetFld(int fieldId, int16_t kind, void* value) override;
    // The remote port is a number from 0 to 65535.
    bool UnsignedShort(int fieldId) const override;
    long DoCommand(long cmd) override;
    void UpdateMenus() override;

    // No open connection has this document's server (and user ID, when one is
    // stored) in its settings, compared without regard to case.
    bool OKtoEnableFlush() const;
    // Rebuilds the document with only its keyword text and its 'STR#' 128;
    // the old file stays whole until the new one replaces it.
    int FlushCache();

    // Shows the fields of the connection type in field 1201 and hides the others.
    void EnableItems();
    // Lists the ports of a connection type: the serial ports (4), the modem
    // lines (16) or the ISDN adapters (18). Nothing when that type's list was
    // the last one built.
    void BuildPortList(int portType);
    // The chosen modem line's id and its addresses: the address field (LINE)
    // shows with a choice per address when the line has more than one.
    void UpdatePortInfo();
    uint32_t AddressCount() const { return fAddressCount; }
    // The modem description named in the modem file field (from the user's
    // "Modems" folder, else the program's): its comments show; for a newly
    // chosen modem its name and speeds are taken too (by the hardware
    // handshake: the plain speed with automatic speed, or the handshake
    // speed with the modem's own automatic speed setting).
    void LoadModemInfo(bool newModem);
    const std::vector<tPortRecord>& Ports() const { return fPorts; }

private:
    CPasswordForm* PasswordForm() const { return static_cast<CPasswordForm*>(mForm); }

    struct tModemInfo {
        bool found = false;
        int32_t baud = -1, handshakeBaud = -1, autoSpeed = -1;
        std::string name, comments;
    };
    static tModemInfo ReadModemInfo(const std::string& name);
    // Lists the files of that suffix in the user's folder of that name and
    // the program's as the field's choices.
    void BuildFolderList(int16_t fieldID, const char* folderName, const char* suffix);
    // The permanent id of the modem line chosen (shown in field 1710).
    bool ChosenLineID(uint32_t* id) const;
    // A serial modem connection without a modem description to dial with.
    bool NoModemChosen(int type) const;
    // The remote port field, when shown, is empty or holds a number from 0
    // to 65535.
    bool RemotePortInRange() const;

    static CCommSetup* sCurrent;
    void BuildProtocolList();
    void ShowHideItems();
    void SetChoices(int16_t fieldID, const std::string& choices);
    // A keyword whose field the form lacks, as the file has it: 0 with the
    // value, 1 when the file has none.
    int KeepAsWritten(int fieldId, int16_t kind, void* value) const;

    CSettingsFile* fDoc = nullptr;
    bool fEditingFile = false;
    std::string fFileText;  // the connection file as it was read
    std::vector<tPortRecord> fPorts;
    uint32_t fAddressCount = 1;
    int fPortTypeBuilt = kNoPortTypeBuilt;
    static constexpr int kNoPortTypeBuilt = 2989;
    unsigned char fServer[256] = {};
    unsigned char fUserID[16] = {};
};

// The document's keyword text with a terminating zero (empty when it has
// none): 0, or 4043 without a document.
int GetSettingsDataIntoHandle(TQHandle* out, CSettingsFile* doc);
