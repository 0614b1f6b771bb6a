/*
 * Runs the dialog that edits connection settings, in two variants chosen by fEditingFile: the
 * settings text inside a settings document, or a connection file of its own. GetSetItems(1) builds
 * the choice lists and fills the form, and GetSetItems(0) with GetFld gives the values back for
 * the text that SaveHandle stores. The forms watch the fields as they are left: one notes a
 * changed user ID or password, the other passes a new type, line or modem to the dialog, which
 * then shows other fields. The file variant also keeps the text as read, for keywords that have no
 * field. FlushCache rebuilds the settings document with little more than its settings.
 */
#include "client/connsetup.h"

#include <string.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/clientconn.h"
#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/qvapp.h"
#include "client/settingsfile.h"
#include "foundation/dialogs.h"
#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "framework/forms/box.h"
#include "framework/windows/app.h"
#include "link/dlink.h"
#include "link/kwparams.h"
#include "link/modem.h"
#include "link/transports/capi_stream.h"
#include "link/transports/ipx.h"
#include "link/transports/serial.h"
#include "link/transports/tapi_stream.h"
#include "link/transports/tcp.h"
#include "link/zov.h"
#include "platform/msgbox.h"
#include "platform/winuser.h"
#include "tqfile/cfile.h"

namespace {

constexpr int16_t kFieldUserID = 1004;
constexpr int16_t kFieldPassword = 1006;
constexpr int kUserIDRead = 33;
constexpr int kPasswordMax = 12;
// A digest is 32 characters of text; buffers for it need one byte more for the length in front.
constexpr int kDigestLength = 32;
// Fields of the link's own parameters: never removed for being absent.
constexpr int kFirstLinkField = 1501, kLastLinkField = 1630;
constexpr int16_t kFlushConfirmList = 1103;
constexpr int kFlushButton = 1;
constexpr TQOSType kStringListType = FourCC('S', 'T', 'R', '#');
constexpr int16_t kKeptStringList = 128;

// The null at the end stops the walk over the tables.
tKeyWordList* const kSettingsTables[] = {const_cast<tKeyWordList*>(ServiceParmsKWTemplate), nullptr};
// A connection file holds the link's keywords and those of the settings.
tKeyWordList* const kConnectionFileTables[] = {
    const_cast<tKeyWordList*>(SessOpenTemplate),       const_cast<tKeyWordList*>(TAPIPortTemplate),
    const_cast<tKeyWordList*>(CAPIPortTemplate),       const_cast<tKeyWordList*>(SerialPortTemplate),
    const_cast<tKeyWordList*>(ModemTemplate),          const_cast<tKeyWordList*>(ServiceParmsKWTemplate),
    const_cast<tKeyWordList*>(DLTemplate),             const_cast<tKeyWordList*>(DLDebugTemplate),
    const_cast<tKeyWordList*>(MdmDebugTemplate),       const_cast<tKeyWordList*>(SLDebugTemplate),
    const_cast<tKeyWordList*>(TCPPortTemplate),        nullptr};

// Fields of a connection file; each one's label is the id + 10000.
enum : int16_t {
    kFieldConnType = 1201,
    kFieldServer = 1101,
    kFieldNetwork = 1103,
    kFieldRemotePort = 1503,
    kFieldTapiLine = 1703,
    kFieldTapiID = 1710,
    kFieldLineAddress = 1709,
    kFieldCapiPort = 1707,
    kFieldSerialPort = 1121,
    kFieldSpeed = 1123,
    kFieldModemFile = 4494,
    kFieldPhone = 1131,
    kFieldHandshake = 1125,
    kFieldAutoSpeed = 1135,
    kFieldModemName = 1159,
    kFieldModemComments = 1161,
    kButtonModemSetup = 2233,
    kButtonDialSetup = 2234,
};
// Server is field 1101, so its label is 11101; a field and its label are shown and hidden
// together.
constexpr int16_t kLabelOffset = 10000;
// Whatever FieldsOfType can return has to be listed here too, or it would stay visible after a
// change to another type.
constexpr int16_t kTransportFields[] = {kFieldServer,   kFieldNetwork,  kFieldRemotePort, kFieldTapiLine,
                                        kFieldTapiID,   kFieldLineAddress, kFieldCapiPort, kFieldSerialPort,
                                        kFieldSpeed,    kFieldModemFile, kFieldPhone, kFieldAutoSpeed,
                                        kFieldModemName, kFieldModemComments, kButtonModemSetup, kButtonDialSetup};
constexpr int kTypeTapi = 16, kTypeCapi = 18, kTypeSerialModem = 4, kTypeSerial = 3;
constexpr int16_t kConnTypeStrings = 510;
constexpr int16_t kAllConnTypes = 3;
constexpr int kErrNoProtocol = 4055;
constexpr int kErrNoModem = 4056;
constexpr char kRemotePortRangeText[] = "The remote port must be a number from 0 to 65535.";
constexpr long kCmdNewModem = 284;
constexpr long kCmdLineModemSetup = 491, kCmdLineDialSetup = 492;
constexpr char kModemFilesFolder[] = "Modems";
constexpr char kModemSuffix[] = ".MDM";
constexpr char kScriptFilesFolder[] = "scripts";
constexpr int16_t kFieldLoginScript = 4496, kFieldConnectionFile = 1175;
constexpr int kModemTextMax = 10000;
constexpr long kCmdSetupOK = 5;
constexpr long kCmdEditConnectionFile = 195;
constexpr int kConnectionFileNameMax = 39;
constexpr int kWaitCursor = 4, kArrowCursor = 137;

// The fields each connection type shows (the line's addresses show on
// their own, by the line).
std::vector<int16_t> FieldsOfType(int type) {
    // An unknown type, or -1 for none chosen, shows none of these fields.
    switch (type) {
        case 1: case 5: case 15: return {kFieldServer, kFieldNetwork};
        case 8: case 19: return {kFieldServer, kFieldRemotePort};
        case kTypeTapi: return {kFieldTapiLine, kFieldTapiID, kFieldPhone, kButtonModemSetup, kButtonDialSetup};
        case kTypeCapi: return {kFieldCapiPort, kFieldPhone};
        case kTypeSerial: return {kFieldSerialPort, kFieldSpeed, kFieldModemFile, kFieldPhone};
        case kTypeSerialModem:
            // Only the program's own modems have a description to show.
            return {kFieldSerialPort, kFieldSpeed,       kFieldModemFile,    kFieldPhone,
                    kFieldAutoSpeed,  kFieldModemName,   kFieldModemComments};
        default: return {};
    }
}

// A port's name as a choice label: the list's own separators cannot be in it.
std::string ChoiceLabel(const char* name) {
    std::string label = name ? name : "";
    for (char& c : label)
        if (c == ';' || c == '=') c = ' ';
    return label;
}

// Names and ids use a port's position in records as their choice value, so one number selects the
// same port in all three.
struct tPortList {
    std::string names, ids;
    std::vector<CCommSetup::tPortRecord> records;
};

// Called once for each port while the ports are listed; user is the tPortList being filled. The
// position is taken before the record is added, so the first port gets 0. A second port called
// Desk adds ";Desk=1" to the names.
void CollectPort(const char* name, int portType, int, void* user, uint32_t permanentID, uint32_t count) {
    if (!name) return;  // the end of the list
    auto* list = static_cast<tPortList*>(user);
    const size_t at = list->records.size();
    const std::string sep = at ? ";" : "";
    list->names += sep + ChoiceLabel(name) + "=" + std::to_string(at);
    // The permanent id is written in hexadecimal, 255 as "FF", and ChosenLineID reads it back in
    // base 16.
    if (portType == kTypeTapi) {
        char id[16];
        std::snprintf(id, sizeof id, "%X", permanentID);
        list->ids += sep + id + "=" + std::to_string(at);
    }
    list->records.push_back({permanentID, count});
}

// The file of that name and suffix (any case of the suffix) in the folder of
// that name below home or the program's folder; null when there is none.
CFile* FindFolderFile(const char* folderName, const std::string& stem, const char* suffix, bool home) {
    // The caller owns the file returned and must dispose of it. The stem has to match exactly and
    // only the suffix ignores case: "Office" with ".zov" finds "Office.ZOV" but not "office.zov".
    CFile* folder = NewDiskFile();
    if (!folder) return nullptr;
    int e = home ? SpecifyFile(folder, nullptr, nullptr) : folder->IAppRelative();
    if (!e) e = folder->IRelative(folderName);
    std::string found;
    const size_t suffixLength = std::strlen(suffix);
    if (!e && folder->Exists() && folder->IsDirectory()) {
        tFindResultsC r;
        for (tFileErrors f = folder->FindFirst(&r, 0); f == 0; f = folder->FindNext(&r)) {
            if (r.flags & kFindDirectory) continue;
            const std::string name = r.name;
            if (name.size() != stem.size() + suffixLength || name.compare(0, stem.size(), stem) != 0) continue;
            if (strcasecmp(name.c_str() + stem.size(), suffix) == 0) {
                // The name is kept as the folder spells it, so the path also works where file
                // names are case-sensitive.
                found = name;
                break;
            }
        }
        folder->FindClose();
    }
    // On this path the folder object is released here; on success the same object has become the
    // file.
    if (found.empty() || folder->ILastComponent(found.c_str(), 0) != 0) {
        folder->Dispose();
        return nullptr;
    }
    return folder;
}

// The names of the files with that suffix (any case) in the folder of that
// name below home and in the program's, once each, sorted without regard to case.
std::vector<std::string> FolderFileNames(const char* folderName, const char* suffix) {
    std::vector<std::string> names;
    const size_t suffixLength = std::strlen(suffix);
    // Home comes first, so when both folders hold a name, home's spelling is the one listed, in
    // line with the lookups that try home before the program's folder.
    for (bool home : {true, false}) {
        CFile* folder = NewDiskFile();
        if (!folder) continue;
        int e = home ? SpecifyFile(folder, nullptr, nullptr) : folder->IAppRelative();
        if (!e) e = folder->IRelative(folderName);
        if (!e && folder->Exists() && folder->IsDirectory()) {
            tFindResultsC r;
            for (tFileErrors f = folder->FindFirst(&r, 0); f == 0; f = folder->FindNext(&r)) {
                const std::string name = r.name;
                // A name that is nothing but the suffix has no stem and is left out.
                if ((r.flags & kFindDirectory) || name.size() <= suffixLength ||
                    strcasecmp(name.c_str() + name.size() - suffixLength, suffix) != 0)
                    continue;
                const bool known = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
                    return strcasecmp(n.c_str(), name.c_str()) == 0;
                });
                if (!known) names.push_back(name);
            }
            folder->FindClose();
        }
        folder->Dispose();
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    return names;
}

// A name as a list or a settings text gives it, without its suffix.
std::string WithoutSuffix(std::string name, const char* suffix) {
    // "Office.zov" becomes "Office", while a name without the suffix, or one that is only the
    // suffix, comes back unchanged.
    const size_t n = std::strlen(suffix);
    if (name.size() > n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0) name.resize(name.size() - n);
    return name;
}

// The file's text, at most `max` bytes; empty when it cannot be read.
std::string ReadText(CFile* file, int max) {
    std::string text;
    if (file->Open(fsRead, shareDenyWrite) != 0) return text;
    text.resize(static_cast<size_t>(max));
    LONG got = 0;
    // One read may bring less than was asked for, so reading goes on until max bytes, an error or
    // a read of nothing. The text is then cut to what really came.
    while (got < max) {
        LONG count = max - got;
        const tFileErrors rc = file->Read(text.data() + got, &count);
        got += count;
        if (rc || count == 0) break;
    }
    file->Close();
    text.resize(static_cast<size_t>(got));
    return text;
}

// These strings carry their length in the first byte. Comparing that byte first means that equal
// lengths are known before the characters are compared.
bool EqualNoCase(ConstStringPtr a, ConstStringPtr b) {
    return a[0] == b[0] && strncasecmp(reinterpret_cast<const char*>(a + 1), reinterpret_cast<const char*>(b + 1), a[0]) == 0;
}

// The result is emptied first, so a keyword that the lookup leaves alone reads as an empty string.
// out needs max + 1 bytes, one of them for the length.
void Keyword(const char* text, const char* keyword, unsigned char* out, int max) {
    out[0] = 0;
    ZOVGetKWParm(keyword, text, out, static_cast<int16_t>(max));
}

std::string HandleText(TQHandle h) {
    std::string text;
    if (!h) return text;
    const uint32_t n = TQGetHandleSize(h);
    if (const char* p = static_cast<const char*>(TQLock(h, nullptr))) {
        // The text ends at the first zero byte or at the handle's size, whichever comes first, so
        // a handle without a closing zero is not read past its end.
        text.assign(p, strnlen(p, n));
        TQUnLock(h, 0);
    }
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------

void CPasswordForm::SetStored(ConstStringPtr userID, ConstStringPtr oldPassword, ConstStringPtr digest) {
    // Sets the values that Validate compares against and clears both change flags, so it belongs
    // to the filling of the form, before the user can edit.
    pstrncpy(fUserID, userID, 15);
    pstrncpy(fOldPassword, oldPassword, kPasswordMax);
    pstrncpy(fDigest, digest, kDigestLength);
    fUserIDChanged = fPasswordChanged = false;
}

// The base's result is returned unaltered; the rest only notes what was edited. The flags are only
// ever set here, so typing the old user ID again does not take a change back.
int CPasswordForm::Validate(CBox* box) {
    const int result = CForm::Validate(box);
    if (!box) return result;
    if (box->GetID() == kFieldUserID) {
        unsigned char user[kUserIDRead + 1];
        GetString(box, user, kUserIDRead);
        if (!EqualNoCase(user, fUserID)) {
            fUserIDChanged = true;
            // With the flag set and the field empty, saving writes no digest at all, rather than
            // one made for the former user ID. A password typed before the user ID was changed is
            // kept, since the digest is made from both at saving.
            if (!fPasswordChanged) {
                // A digest is made from one user ID: the password must be typed again.
                const unsigned char empty[1] = {0};
                SetString(GetBoxPtr(kFieldPassword), empty);
                fPasswordChanged = true;
            }
        }
    } else if (box->GetID() == kFieldPassword) {
        // The field starts empty: only a typed password changes the stored one.
        unsigned char typed[kDigestLength + 1];
        GetString(box, typed, kDigestLength);
        // Typing the stored password or digest again counts as no change, whatever the case of its
        // letters.
        if (typed[0] != 0 && !EqualNoCase(typed, fOldPassword) && !EqualNoCase(typed, fDigest)) fPasswordChanged = true;
        // A plain memset of a buffer about to go out of use may be optimized away; explicit_bzero
        // is not.
        explicit_bzero(typed, sizeof typed);
    }
    return result;
}

int CCommSetupForm::Validate(CBox* box) {
    const int result = CPasswordForm::Validate(box);
    if (!box || !fOwner) return result;
    // Another connection type needs other fields, and EnableItems shows them.
    if (box->GetID() == kFieldConnType) fOwner->EnableItems();
    if (box->GetID() == kFieldTapiLine) fOwner->UpdatePortInfo();
    // Another modem (or port) takes that modem's own speeds and name.
    if (box->GetID() == kFieldModemFile || box->GetID() == kFieldSerialPort || box->GetID() == kFieldHandshake)
        fOwner->DoCommand(kCmdNewModem);
    return result;
}

// ---------------------------------------------------------------------------

int GetSettingsDataIntoHandle(TQHandle* out, CSettingsFile* doc) {
    *out = 0;
    if (!doc) return kErrNoSettingsOpen;
    std::string text;
    doc->GetSettingsText(&text);
    // The size includes the closing zero, so the handle can be read as a C string.
    const int e = TQPtrToHandle(text.c_str(), out, static_cast<uint32_t>(text.size() + 1));
    // The settings text can hold a password or digest, so the working copy is wiped before its
    // memory is released.
    explicit_bzero(text.data(), text.size());
    return e ? kPropErrOutOfMemory : 0;
}

// The open dialog of the settings variant. The connection file variant does not set it, so that
// one can be open beside it.
CCommSetup* CCommSetup::sCurrent = nullptr;

// Clearing sCurrent keeps GlobCmd from using a dialog that is gone. The reference to the document
// is the one taken in ICommSetup; a file dialog has no document and releases none.
CCommSetup::~CCommSetup() {
    if (sCurrent == this) sCurrent = nullptr;
    if (fDoc) fDoc->DecrementReference();
    fDoc = nullptr;
}

// While a settings dialog is open it is brought to the front and the document passed in is
// ignored.
void CCommSetup::GlobCmd(CSettingsFile* doc) {
    if (sCurrent) {
        if (HWND w = sCurrent->GetWindHnd()) SetForegroundWindow(w);
        return;
    }
    auto* dialog = new CCommSetup;
    if (const int e = dialog->ICommSetup(doc)) {
        dialog->Dispose();
        const unsigned char empty[1] = {0};
        ReportError(e, empty);
    }
}

int CCommSetup::ICommSetup(CSettingsFile* doc) {
    if (!doc) return kErrNoSettingsOpen;
    // The reference and sCurrent are set before the steps that can fail, because the destructor
    // undoes both when GlobCmd disposes of a dialog that did not open.
    fDoc = doc;
    fDoc->AddReference();
    sCurrent = this;
    TQHandle text = 0;
    int e = GetSettingsDataIntoHandle(&text, doc);
    if (e) return e;
    SetForm(new CPasswordForm);
    e = IKWFormByHandle(&text, kCommSetupFormID, const_cast<tKeyWordList**>(kSettingsTables), nullptr);
    // The handle is passed by address above, so whatever is still in it afterwards is released
    // here, on success and on failure.
    if (text) TQDispose(&text);
    return e;
}

// Opens the named connection file in a dialog of its own, looking below home first and then in the
// program's folder. Errors are reported here, so a caller that gets null has nothing more to show.
// The name is cut to 39 characters before its extension is taken off.
CCommSetup* CCommSetup::EditZOVFile(const std::string& name) {
    // A settings document names the file with its extension.
    const std::string stem = WithoutSuffix(name.substr(0, kConnectionFileNameMax), ".zov");
    CFile* file = FindFolderFile(kConnectionFilesFolder, stem, ".zov", true);
    if (!file) file = FindFolderFile(kConnectionFilesFolder, stem, ".zov", false);
    const unsigned char empty[1] = {0};
    if (!file) {
        ReportError(kErrNoZOVFiles, empty);
        return nullptr;
    }
    auto* dialog = new CCommSetup;
    if (const int e = dialog->ICommSetupFile(file)) {
        dialog->Dispose();
        ReportError(e, empty);
        return nullptr;
    }
    return dialog;
}

int CCommSetup::ICommSetupFile(CFile* file) {
    // Must be set before the form is filled, since GetSetItems, GetFld and SaveHandle choose their
    // variant by it.
    fEditingFile = true;
    SetForm(new CCommSetupForm(this));
    const int e = IKWForm(file, kZOVSetupFormID, const_cast<tKeyWordList**>(kConnectionFileTables), nullptr);
    if (e) return e;
    // The -1 survives when the field holds no type; the dialog then starts with type 16, so that
    // EnableItems has fields to show.
    int32_t type = -1;
    mForm->GetLong(mForm->GetBoxPtr(kFieldConnType), &type);
    if (type == -1) mForm->SetLong(mForm->GetBoxPtr(kFieldConnType), kTypeTapi);
    // With false only the modem's comments are loaded; the speed and name that the file gives stay
    // as they are.
    LoadModemInfo(false);
    EnableItems();
    return 0;
}

// Fills a field's choices with the files of one folder. A form without the field, or folders
// without such files, leave everything as it was.
void CCommSetup::BuildFolderList(int16_t fieldID, const char* folderName, const char* suffix) {
    if (!mForm || !mForm->GetBoxPtr(fieldID, 0, 1)) return;
    const std::vector<std::string> names = FolderFileNames(folderName, suffix);
    std::string choices;
    for (const std::string& name : names) choices += (choices.empty() ? "" : ";") + ChoiceLabel(name.c_str());
    if (choices.empty()) return;
    // The list alone chooses nothing: the field keeps the name it has (none
    // before the document is read), listed or not.
    CBox* box = mForm->GetBoxPtr(fieldID, 0, 1);
    unsigned char kept[256] = {0};
    // Rebuilding the choices would lose the field's text, so it is read before and put back after.
    mForm->GetString(box, kept, 255);
    SetChoices(fieldID, choices);
    mForm->SetText(box, kept + 1, kept[0]);
}

// Looks for the modem file below home first, so a user's own copy wins over the program's. When no
// file is found the result keeps its defaults with found unset, which NoModemChosen relies on.
CCommSetup::tModemInfo CCommSetup::ReadModemInfo(const std::string& name) {
    tModemInfo info;
    const std::string stem = WithoutSuffix(name, kModemSuffix);
    if (stem.empty()) return info;
    CFile* file = FindFolderFile(kModemFilesFolder, stem, kModemSuffix, true);
    if (!file) file = FindFolderFile(kModemFilesFolder, stem, kModemSuffix, false);
    if (!file) return info;
    const std::string text = ReadText(file, kModemTextMax);
    file->Dispose();
    info.found = true;
    unsigned char value[256];
    // A number whose keyword is missing or empty leaves its default in place. The value is copied
    // to a string first because atol needs a closing zero.
    auto number = [&](const char* keyword, int32_t* out) {
        Keyword(text.c_str(), keyword, value, 255);
        if (value[0]) *out = static_cast<int32_t>(std::atol(std::string(reinterpret_cast<char*>(value + 1), value[0]).c_str()));
    };
    number("MBAUD", &info.baud);
    number("MHWHSBAUD", &info.handshakeBaud);
    number("MAUTOSPEED", &info.autoSpeed);
    Keyword(text.c_str(), "MNAME", value, 255);
    info.name.assign(reinterpret_cast<char*>(value + 1), value[0]);
    Keyword(text.c_str(), "MCOMMENTS", value, 255);
    info.comments.assign(reinterpret_cast<char*>(value + 1), value[0]);
    return info;
}

// Puts the chosen modem's data into the form. With newModem set the speed, automatic speed and
// name are replaced as well; otherwise only the comments are, so that opening a file does not
// overwrite what it says.
void CCommSetup::LoadModemInfo(bool newModem) {
    if (!mForm || !fEditingFile) return;
    CBox* modemBox = mForm->GetBoxPtr(kFieldModemFile, 0, 1);
    if (!modemBox) return;
    unsigned char chosen[128] = {0};
    mForm->GetString(modemBox, chosen, 127);
    const std::string name(reinterpret_cast<char*>(chosen + 1), chosen[0]);
    const tModemInfo info = ReadModemInfo(name);
    auto setText = [&](int16_t id, const std::string& text) {
        if (CBox* b = mForm->GetBoxPtr(id, 0, 1)) mForm->SetText(b, text.data(), static_cast<int32_t>(text.size()));
    };
    if (newModem) {
        TQDebugStr("New Modem %s\n", name.c_str());
        // Without a hardware handshake the line runs at the modem's plain
        // speed and the modem finds it itself; with one, at the handshake speed.
        int32_t handshake = 0;
        CBox* hwhs = mForm->GetBoxPtr(kFieldHandshake, 0, 1);
        if (hwhs) {
            mForm->GetLong(hwhs, &handshake);
        } else {
            // A form without a handshake field takes the value from the file's text instead; a
            // missing keyword leaves 0, meaning no handshake.
            int16_t kept = 0;
            if (KeepAsWritten(kFieldHandshake, kKWShort, &kept) == 0) handshake = kept;
        }
        // For a modem with MBAUD=19200 and MHWHSBAUD=57600, handshake 0 gives speed 19200 with
        // automatic speed 1, and handshake 1 gives 57600 with the modem's own MAUTOSPEED.
        if (handshake <= 0) {
            mForm->SetLong(mForm->GetBoxPtr(kFieldAutoSpeed, 0, 1), 1);
            mForm->SetLong(mForm->GetBoxPtr(kFieldSpeed, 0, 1), info.baud);
        } else {
            mForm->SetLong(mForm->GetBoxPtr(kFieldAutoSpeed, 0, 1), info.autoSpeed);
            mForm->SetLong(mForm->GetBoxPtr(kFieldSpeed, 0, 1), info.handshakeBaud);
        }
        setText(kFieldModemName, info.name);
    }
    setText(kFieldModemComments, info.comments);
}

// Takes choices as "label=value" entries separated by semicolons. The handle lives only for this
// call; if it cannot be made, the field keeps the choices it had.
void CCommSetup::SetChoices(int16_t fieldID, const std::string& choices) {
    TQHandle list = 0;
    if (TQPtrToHandle(choices.c_str(), &list, static_cast<uint32_t>(choices.size() + 1)) != 0) return;
    BuildPopupFromHandle(fieldID, list);
    TQDispose(&list);
}

// The list of types comes from a string resource, and without that string the field is left as it
// is.
void CCommSetup::BuildProtocolList() {
    char types[256];
    if (TQGetIndString(types, kConnTypeStrings, kAllConnTypes)) SetChoices(kFieldConnType, types);
}

// Hides labels along with their fields. The line's address is hidden too, and UpdatePortInfo alone
// brings it back.
void CCommSetup::ShowHideItems() {
    // Every transport's fields start hidden; the chosen type shows its own.
    for (int16_t id : kTransportFields) {
        mForm->ShowHideField(id, 0);
        mForm->ShowHideField(static_cast<int16_t>(id + kLabelOffset), 0);
    }
}

// Needed after each change of the connection type. Hiding everything first means that nothing of
// the former type has to be remembered.
void CCommSetup::EnableItems() {
    if (!mForm || !fEditingFile) return;
    int32_t type = -1;
    mForm->GetLong(mForm->GetBoxPtr(kFieldConnType), &type);
    ShowHideItems();
    for (int16_t id : FieldsOfType(type)) {
        mForm->ShowHideField(id, 1);
        mForm->ShowHideField(static_cast<int16_t>(id + kLabelOffset), 1);
    }
    // Must come last: the fields were hidden above, and the address field is shown again only if
    // the line has several addresses.
    UpdatePortInfo();
}

void CCommSetup::BuildPortList(int portType) {
    // Asking for the ports can be slow, so a second request in a row for the same type does
    // nothing.
    if (!mForm || portType == fPortTypeBuilt) return;
    fPortTypeBuilt = portType;
    if (portType == kTypeSerialModem) {
        // The serial ports are a fixed list, and the stored value is one less than the number in
        // the name: COM3 is 2.
        SetChoices(kFieldSerialPort, "COM1=0;COM2=1;COM3=2;COM4=3");
        return;
    }
    if (portType != kTypeTapi && portType != kTypeCapi) return;
    tPortList list;
    TQSetCursor(kWaitCursor);  // the lines are asked one by one
    ZOVEnumPorts(portType, CollectPort, &list);
    TQSetCursor(kArrowCursor);
    if (portType == kTypeCapi) {
        SetChoices(kFieldCapiPort, list.names);
        return;
    }
    SetChoices(kFieldTapiLine, list.names);
    SetChoices(kFieldTapiID, list.ids);
    // The records are kept in the order of the lists, so the chosen line's value is an index into
    // fPorts.
    fPorts = std::move(list.records);
    int32_t line = -1;
    mForm->GetLong(mForm->GetBoxPtr(kFieldTapiLine), &line);
    // Without a stored line the first one is chosen. If no line was found at all, the range check
    // in UpdatePortInfo catches the 0.
    if (line < 0) mForm->SetLong(mForm->GetBoxPtr(kFieldTapiLine), 0);
    UpdatePortInfo();
}

// Brings the line's id and the address field into step with the chosen line. For another type, or
// a line outside the list, the count stays 1 and the address field is hidden.
void CCommSetup::UpdatePortInfo() {
    if (!mForm || !fEditingFile) return;
    fAddressCount = 1;
    int32_t type = -1, line = -1;
    mForm->GetLong(mForm->GetBoxPtr(kFieldConnType), &type);
    mForm->GetLong(mForm->GetBoxPtr(kFieldTapiLine), &line);
    if (type == kTypeTapi && line >= 0 && static_cast<size_t>(line) < fPorts.size()) {
        // The id list uses the same positions as the name list, so the line's number selects its
        // id directly.
        mForm->SetLong(mForm->GetBoxPtr(kFieldTapiID), line);
        // A port that reports no addresses counts as having one.
        fAddressCount = std::max<uint32_t>(fPorts[static_cast<size_t>(line)].addresses, 1);
    }
    const bool several = fAddressCount > 1;
    if (several) {
        // Label n + 1 for address n; the chosen address is kept across the rebuild.
        CBox* box = mForm->GetBoxPtr(kFieldLineAddress);
        unsigned char chosen[64] = {0};
        if (box) mForm->GetString(box, chosen, 31);
        std::string choices;
        char entry[32];
        // Users count addresses from 1 while the stored value counts from 0: three addresses give
        // "1=0;2=1;3=2".
        for (uint32_t n = 0; n < fAddressCount; ++n) {
            std::snprintf(entry, sizeof entry, n ? ";%lu=%lu" : "%lu=%lu", static_cast<unsigned long>(n + 1),
                          static_cast<unsigned long>(n));
            choices += entry;
        }
        SetChoices(kFieldLineAddress, choices);
        if (box && chosen[0]) mForm->SetText(box, chosen + 1, chosen[0]);
    }
    mForm->ShowHideField(kFieldLineAddress, several ? 1 : 0);
    mForm->ShowHideField(static_cast<int16_t>(kFieldLineAddress + kLabelOffset), several ? 1 : 0);
}

// A non-zero intoForm fills the form from the text, zero takes the values back out. Without a form
// it returns 1.
int CCommSetup::GetSetItems(int intoForm) {
    if (!mForm) return 1;
    if (fEditingFile) {
        if (!intoForm) return CKWForm::GetSetItems(0);
        // The choices are built before the base fills the fields, so that the stored values find
        // their entries.
        BuildProtocolList();
        for (int type : {kTypeTapi, kTypeCapi, kTypeSerialModem}) BuildPortList(type);
        BuildFolderList(kFieldModemFile, kModemFilesFolder, kModemSuffix);
        ShowHideItems();
        // KeepAsWritten looks up in this copy the keywords that have no field in the form, so it
        // has to be taken before any value is asked for.
        fFileText = HandleText(GetConfigHandleRef());
        const int r = CKWForm::GetSetItems(1);
        // The stored line is known now: its addresses can be listed.
        UpdatePortInfo();
        return r;
    }
    if (intoForm) {
        BuildFolderList(kFieldModemFile, kModemFilesFolder, kModemSuffix);
        BuildFolderList(kFieldLoginScript, kScriptFilesFolder, ".QVL");
        BuildFolderList(kFieldConnectionFile, kConnectionFilesFolder, ".ZOV");
        // The base fills the form first, so that the user ID and the empty password set below have
        // the last word.
        const int r = CKWForm::GetSetItems(1);
        const std::string text = HandleText(GetConfigHandleRef());
        unsigned char user[16], password[13], digest[33];
        Keyword(text.c_str(), "USERID", user, 15);
        Keyword(text.c_str(), "PASSWORD", password, kPasswordMax);
        Keyword(text.c_str(), "MD5DIGEST", digest, kDigestLength);
        // The server and user ID are kept as stored, not as edited later; OKtoEnableFlush compares
        // them with the open connections.
        Keyword(text.c_str(), "SERVER", fServer, 255);
        pstrncpy(fUserID, user, 15);
        PasswordForm()->SetStored(user, password, digest);
        mForm->SetString(mForm->GetBoxPtr(kFieldUserID), user);
        // The stored digest (or password) never shows: it would log in as
        // the user for anyone who copied it. The field stays empty until a
        // new password is typed; left empty, the stored one is kept.
        const unsigned char empty[1] = {0};
        mForm->SetString(mForm->GetBoxPtr(kFieldPassword), empty);
        explicit_bzero(password, sizeof password);
        explicit_bzero(digest, sizeof digest);
        return r;
    }
    // The typed password is turned into a digest of user ID and password, and the digest takes its
    // place in the field, where GetFld picks it up. With nothing typed the field is set to an
    // empty string and GetFld reports the value as absent.
    if (PasswordForm()->PasswordChanged()) {
        unsigned char user[16], password[kPasswordMax + 1];
        mForm->GetString(mForm->GetBoxPtr(kFieldUserID), user, 15);
        mForm->GetString(mForm->GetBoxPtr(kFieldPassword), password, kPasswordMax);
        unsigned char digest[34] = {0};
        if (password[0]) MD5User(user, password, digest);
        mForm->SetString(mForm->GetBoxPtr(kFieldPassword), digest);
        explicit_bzero(password, sizeof password);
        explicit_bzero(digest, sizeof digest);
    }
    if (gApp) gApp->PostCommand(kCmdReloadSettings, 0);
    return CKWForm::GetSetItems(0);
}

// A connection file is saved by the base; settings text goes into the document the dialog was
// opened for.
int CCommSetup::SaveHandle(TQHandle text) {
    if (fEditingFile) return CKWForm::SaveHandle(text);
    const std::string t = HandleText(text);
    const int e = SaveSettingsDataHandle(fDoc, t.c_str());
    return e;
}

// Gives one field's value for the text being written: 0 with a value, 1 when the field is to be
// absent, -1 when the written value stays.
int CCommSetup::GetFld(int fieldId, int16_t kind, void* value) {
    CBox* box = mForm ? mForm->GetBoxPtr(static_cast<int16_t>(fieldId), 0, 1) : nullptr;
    if (fEditingFile && !box) return KeepAsWritten(fieldId, kind, value);
    const bool linkField = fieldId >= kFirstLinkField && fieldId <= kLastLinkField;
    // A hidden field belongs to a type that is not chosen, so its keyword is dropped: with type 16
    // the server, field 1101, is absent. Ids 1501 to 1630 pass on to the base even when hidden,
    // the remote port 1503 among them.
    if (!linkField && (!box || (box->GetAttrs() & kBoxHidden))) return 1;
    if (fieldId == kFieldPassword && kind == kKWString) {
        // The digest is written whole, 32 characters.
        auto* s = static_cast<unsigned char*>(value);
        // Unchanged: the stored digest stays as written. Changed to nothing
        // (the user ID changed and no password was typed): no digest.
        if (!PasswordForm()->PasswordChanged()) return -1;
        if (!mForm->GetString(box, s, kDigestLength) || s[0] == 0) return 1;
        return 0;
    }
    return CKWForm::GetFld(fieldId, kind, value);
}

// A port can be as high as 65535, beyond the 32767 of a signed short.
bool CCommSetup::UnsignedShort(int fieldId) const { return fieldId == kFieldRemotePort; }

// Checks the text as typed, before it is turned into a number. A missing or hidden field passes,
// since the chosen type does not use it.
bool CCommSetup::RemotePortInRange() const {
    CBox* box = mForm ? mForm->GetBoxPtr(kFieldRemotePort, 0, 1) : nullptr;
    if (!box || (box->GetAttrs() & kBoxHidden)) return true;
    unsigned char text[64] = {0};
    mForm->GetString(box, text, 63);
    std::string typed(reinterpret_cast<const char*>(text + 1), text[0]);
    // For a field of blanks only, nothing is found and the whole text is erased, so it counts as
    // empty.
    typed.erase(0, typed.find_first_not_of(' '));
    typed.erase(typed.find_last_not_of(' ') + 1);
    // Empty: the file names no port and the default is used.
    if (typed.empty()) return true;
    // The digit test also refuses signs, which strtoul would accept. Leading zeros pass up to ten
    // characters; "65535" is accepted and "65536" is not.
    if (typed.size() > 10 || !std::all_of(typed.begin(), typed.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return std::strtoul(typed.c_str(), nullptr, 10) <= 0xFFFF;
}

// Finds the field's keyword in the tables and reads its value from the text the file had when the
// form was filled. An id that no table knows, an empty value or another kind gives 1.
int CCommSetup::KeepAsWritten(int fieldId, int16_t kind, void* value) const {
    // The dialog shows some of a connection file's keywords: the others keep
    // the value the file has (an absent one stays absent).
    const char* keyword = nullptr;
    // The outer walk ends at the null table or once a keyword is found, the inner one at the entry
    // with an empty keyword. The first table with the id wins.
    for (tKeyWordList* const* table = kConnectionFileTables; *table && !keyword; ++table)
        for (const tKeyWordList* e = *table; e->keyword[0]; ++e)
            if (e->id == fieldId) {
                keyword = e->keyword;
                break;
            }
    if (!keyword) return 1;
    // The keyword is copied as 12 bytes into 13, so it has a closing zero even if it fills its
    // place in the table.
    char name[13] = {};
    std::memcpy(name, keyword, 12);
    unsigned char text[256] = {0};
    Keyword(fFileText.c_str(), name, text, 255);
    if (text[0] == 0) return 1;
    const std::string written(reinterpret_cast<const char*>(text + 1), text[0]);
    switch (kind) {
        case kKWShort:
            *static_cast<int16_t*>(value) = static_cast<int16_t>(std::atoi(written.c_str()));
            return 0;
        case kKWLong:
            *static_cast<int32_t*>(value) = static_cast<int32_t>(std::atol(written.c_str()));
            return 0;
        case kKWString:
            // The length byte is copied along with the text, so the caller's buffer may need up to
            // 256 bytes.
            std::memcpy(value, text, static_cast<size_t>(text[0]) + 1);
            return 0;
        default:
            return 1;
    }
}

// Gives the permanent id of the chosen line, or false when there is none to act on, for instance
// when another connection type hides the field. The text is hexadecimal: "1A" gives 26.
bool CCommSetup::ChosenLineID(uint32_t* id) const {
    if (!mForm || !fEditingFile) return false;
    CBox* box = mForm->GetBoxPtr(kFieldTapiID, 0, 1);
    if (!box || (box->GetAttrs() & kBoxHidden)) return false;
    unsigned char text[32] = {0};
    mForm->GetString(box, text, 16);
    if (text[0] == 0) return false;
    const std::string hex(reinterpret_cast<char*>(text + 1), text[0]);
    char* end = nullptr;
    const unsigned long value = std::strtoul(hex.c_str(), &end, 16);
    // The whole text must be a number, so trailing characters refuse it. The range test matters
    // where unsigned long has 64 bits.
    if (!end || *end != 0 || value > UINT32_MAX) return false;
    *id = static_cast<uint32_t>(value);
    return true;
}

// A modem file that is named but cannot be found counts as not chosen, because dialing needs its
// contents. A form without the field has nothing to check.
bool CCommSetup::NoModemChosen(int type) const {
    // Only the serial modems dial through a modem file.
    if (type != kTypeSerialModem && type != kTypeSerial) return false;
    CBox* box = mForm->GetBoxPtr(kFieldModemFile, 0, 1);
    if (!box) return false;
    unsigned char chosen[128] = {0};
    mForm->GetString(box, chosen, 127);
    return chosen[0] == 0 || !ReadModemInfo(std::string(reinterpret_cast<char*>(chosen + 1), chosen[0])).found;
}

// The cache must not be emptied under a connection that may be using it. An open connection to the
// same server with the same user ID refuses it; closed ones, and those to other servers, do not
// matter.
bool CCommSetup::OKtoEnableFlush() const {
    for (CQVConnObject* c = CQVConnObject::First(); c; c = c->Next()) {
        if (c->IsClosed()) continue;
        unsigned char server[256], user[16];
        Keyword(c->GetSettingsText().c_str(), "SERVER", server, 255);
        if (!EqualNoCase(server, fServer)) continue;
        // Without a stored user ID the users cannot be told apart, so any open connection to that
        // server is enough to refuse.
        if (fUserID[0] == 0) return false;
        Keyword(c->GetSettingsText().c_str(), "USERID", user, 15);
        if (EqualNoCase(user, fUserID)) return false;
    }
    return true;
}

// The base runs first, and the commands of this dialog are enabled on top. The two line commands
// need a chosen line, under the same test that DoCommand makes before acting.
void CCommSetup::UpdateMenus() {
    CKWForm::UpdateMenus();
    if (gMenuBar && fDoc && OKtoEnableFlush()) gMenuBar->EnableCmd(kCmdFlushCache);
    if (gMenuBar && fDoc) gMenuBar->EnableCmd(kCmdEditConnectionFile);
    uint32_t line = 0;
    if (gMenuBar && ChosenLineID(&line)) {
        gMenuBar->EnableCmd(kCmdLineModemSetup);
        gMenuBar->EnableCmd(kCmdLineDialSetup);
    }
}

// Empties the settings document except for its settings text and one string list. Both are read
// before anything is removed, and the string list is detached so that it outlives the reopening.
// An error skips the remaining changes and the commit, but the document is still reopened at the
// end.
int CCommSetup::FlushCache() {
    if (!fDoc || !OKtoEnableFlush()) return 0;
    std::string text;
    fDoc->GetSettingsText(&text);
    TQHandle strings = fDoc->GetDetachedResource(kStringListType, kKeptStringList);
    int e = fDoc->IByFile(nullptr, 0);
    // Everything but the two kept resources goes; the commit writes the new
    // file beside the old one and renames it over.
    struct tRef {
        TQOSType type;
        int16_t id;
    };
    // The resources are listed in full before the first is removed, so that the document does not
    // change while it is being walked.
    std::vector<tRef> all;
    if (!e) {
        std::vector<TQOSType> types;
        fDoc->EnumTypes(
            [](TQOSType type, void* data) -> tEnumRezReturnCode {
                static_cast<std::vector<TQOSType>*>(data)->push_back(type);
                return kEnumRezContinue;
            },
            &types);
        for (TQOSType type : types) {
            // The callback has a single data pointer, so the type and the result list travel
            // together in a pair.
            std::pair<TQOSType, std::vector<tRef>*> ctx{type, &all};
            fDoc->EnumResources(
                type,
                [](TQOSType t, int16_t id, ConstStringPtr, void* data) -> tEnumRezReturnCode {
                    static_cast<std::pair<TQOSType, std::vector<tRef>*>*>(data)->second->push_back({t, id});
                    return kEnumRezContinue;
                },
                &ctx);
        }
        for (const tRef& r : all)
            if (!e) e = fDoc->RemoveResource(r.type, r.id);
    }
    TQHandle h = 0;
    if (!e && strings) {
        e = fDoc->AddResource(strings, kStringListType, kKeptStringList, reinterpret_cast<ConstStringPtr>(""));
        // Once added, the list belongs to the document; the zero keeps the cleanup below from
        // releasing it.
        if (!e) strings = 0;
    }
    if (!e && TQPtrToHandle(text.c_str(), &h, static_cast<uint32_t>(text.size() + 1)) != 0) e = kPropErrOutOfMemory;
    if (!e) {
        e = fDoc->AddResource(h, kSettingsTextType, kSettingsTextID, reinterpret_cast<ConstStringPtr>(""));
        // A handle that was not taken over is still ours to release.
        if (e) TQDispose(&h);
    }
    // Only a document with both resources back in place is written.
    if (!e) e = fDoc->Commit();
    if (strings) TQDispose(&strings);
    explicit_bzero(text.data(), text.size());
    const int reopen = fDoc->IByFile(nullptr, 1);
    // An earlier error is returned before one from reopening, as it tells why the flush failed.
    return e ? e : reopen;
}

// Returns 1 for a command dealt with here and passes others to the base. A refused OK also returns
// 1, so the base does not see it and the dialog stays open. An accepted OK goes on to the base at
// the end.
long CCommSetup::DoCommand(long cmd) {
    if (cmd == kCmdSetupOK && fEditingFile && mForm) {
        int32_t type = -1;
        mForm->GetLong(mForm->GetBoxPtr(kFieldConnType), &type);
        // The checks run from the general to the particular: the type first, since the modem check
        // depends on it, then the modem, then the port.
        if (type == -1) {
            const unsigned char empty[1] = {0};
            ReportError(kErrNoProtocol, empty);
            return 1;
        }
        if (NoModemChosen(type)) {
            const unsigned char empty[1] = {0};
            ReportError(kErrNoModem, empty);
            return 1;
        }
        if (!RemotePortInRange()) {
            MessageBoxA(nullptr, kRemotePortRangeText, "Connection File", MB_OK | MB_ICONWARNING);
            return 1;
        }
        if (gApp) gApp->PostCommand(kCmdReloadSettings, 0);
    }
    if (cmd == kCmdLineModemSetup || cmd == kCmdLineDialSetup) {
        uint32_t line = 0;
        // The line is looked up again rather than remembered from the menu update. Without one the
        // command does nothing but still counts as handled.
        if (ChosenLineID(&line)) {
            if (cmd == kCmdLineModemSetup) {
                ZOVModemSetup(line);
            } else {
                ZOVDialSetup(line);
            }
        }
        return 1;
    }
    if (cmd == kCmdNewModem) {
        LoadModemInfo(true);
        return 1;
    }
    // Available in the settings variant only, and it opens the named file in a second dialog. An
    // empty name does nothing.
    if (cmd == kCmdEditConnectionFile && mForm && !fEditingFile) {
        unsigned char name[64] = {0};
        mForm->GetString(mForm->GetBoxPtr(kFieldConnectionFile), name, kConnectionFileNameMax);
        if (name[0]) EditZOVFile(std::string(reinterpret_cast<const char*>(name + 1), name[0]));
        return 1;
    }
    if (cmd == kCmdFlushCache) {
        // A connection may have opened since the menu was updated, so the condition is tested
        // before the user is asked, and FlushCache tests it once more after the answer.
        if (fDoc && OKtoEnableFlush() && TQMessageBoxWithParameters(kFlushConfirmList) == kFlushButton) {
            if (const int e = FlushCache()) {
                const unsigned char empty[1] = {0};
                ReportError(e, empty);
            }
        }
        return 1;
    }
    return CKWForm::DoCommand(cmd);
}
