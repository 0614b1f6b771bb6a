/*
 * Reads, writes and finds settings documents, whose content is one text resource of lines such as
 * GUEST = 0, each ended by a carriage return. The text is either composed afresh or rebuilt from
 * the old text by way of the record that ServiceParmsKWTemplate describes. It then goes into a new
 * file that replaces the old one, or into a document that is already open. Strings placed between
 * quotes are checked first, and an unfit value ends the operation before anything is written.
 */
#include "client/settingsfile.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "client/connobject.h"
#include "foundation/cfile.h"
#include "foundation/handles.h"
#include "foundation/keywords.h"
#include "foundation/property.h"
#include "foundation/resource_chain.h"
#include "foundation/sidecar.h"
#include "foundation/tqstrings.h"
#include "link/kwparams.h"
#include "platform/locations.h"
#include "platform/paths.h"
#include "platform/textconv.h"
#include "tqfile/cfile.h"

// Each entry gives a keyword, its kind, its offset in the record and, for strings, the greatest
// length. A string takes one length byte more than that, so USERID fills 16 bytes. The empty
// keyword ends the list.
const tKeyWordList ServiceParmsKWTemplate[] = {
    {"USERID", kKWString, kSPUserID, 15, 1004},
    // The digest is 32 characters: it has its own slot after the password.
    {"MD5DIGEST", kKWString, kSPDigest, 32, 1006},
    {"CONNVIA", kKWString, kSPConnVia, 127, 1175},
    {"SCRIPT", kKWString, kSPScript, 127, 4494},
    {"SCRIPT2", kKWString, kSPScript2, 127, 4496},
    {"SERVER", kKWString, kSPServer, 127, 1101},
    {"ZONE", kKWString, kSPZone, 127, 1103},
    {"PHONE", kKWString, kSPPhone, 127, 1131},
    {"URLPATH", kKWString, kSPURLPath, 127, 1107},
    {"CONNTYPE", kKWShort, kSPConnType, 0, 1201},
    {"RETRIES", kKWShort, kSPRetries, 0, 1181},
    {"RETRYDELAY", kKWShort, kSPRetryDelay, 0, 1185},
    {"GUEST", kKWShort, kSPGuest, 0, 1108},
    {"AUTOLOGIN", kKWShort, kSPAutoLogin, 0, 1177},
    {"LEGACYLOGIN", kKWShort, kSPLegacyLogin, 0, 0},
    {"GUIDEBUG", kKWShort, 16, 0, 1191},
    {"", 0, 0, 0, 0},
};

namespace {

// Copied rather than read through a cast pointer, since the offset need not be aligned for a
// 16-bit value.
int16_t Short(const tServiceParms& r, uint16_t offset) {
    int16_t v;
    std::memcpy(&v, r.bytes + offset, sizeof v);
    return v;
}

std::string PString(const tServiceParms& r, uint16_t offset) {
    return std::string(reinterpret_cast<const char*>(r.bytes + offset + 1), r.bytes[offset]);
}

bool SafeString(const std::string& s) {
    return SettingsValueIsSafe(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

bool NativePath(CFile* file, std::string* native) {
    char win[280];
    return file && file->GetPath(win, 256) == 0 && QvPathToNative(win, *native);
}

}  // namespace

// ---------------------------------------------------------------------------

CSettingsFile::CSettingsFile() = default;

CSettingsFile::~CSettingsFile() {
    // The current-file settings are plain pointers to these objects and must be dropped before the
    // objects go.
    if (GetCurrentResFile() == this) TQSetCurrentResFile(nullptr);
    if (fResFork) {
        if (GetCurrentResRFFile() == fResFork) TQSetCurrentResRFFile(nullptr);
        fResFork->Dispose();
        fResFork = nullptr;
    }
}

int CSettingsFile::IByFile(CFile** file, int flags) {
    int e = CRezFmt::IByFile(file, flags);
    // A reopening, as SaveSettingsDataHandle does, keeps the fork that the first open found.
    if (e || fResFork) return e;
    // Resources a server sent may live in the file's resource fork.
    CFile* fork = NewDiskFile();
    // From here on each failure still answers 0: the document itself is open and can be used
    // without a fork.
    if (!fork) return 0;
    bool hasFork = fork->IByFile(GetFile()) == 0;
    if (hasFork) {
        fork->SetFork(forkResource);
        // An empty fork is treated like none at all.
        hasFork = fork->Size() > 0;
    }
    if (!hasFork) {
        fork->Dispose();
        return 0;
    }
    auto* rf = new CRezFmt;
    // A copy of the pointer is handed over, so `fork` still names the file for the Dispose on
    // failure.
    CFile* handed = fork;
    if (rf->IByFile(&handed, 1) != 0) {
        rf->Dispose();
        fork->Dispose();
        return 0;
    }
    fResFork = rf;
    return 0;
}

void CSettingsFile::MakeCurrent() {
    TQSetCurrentResFile(this);
    // Set even when it is null; otherwise the fork of the previously current document would stay
    // in use beside this one.
    TQSetCurrentResRFFile(fResFork);
}

// Compares paths without regard to case. A path that can't be had counts as different.
bool CSettingsFile::IsSameDiskFile(CFile* file) {
    char mine[280], theirs[280];
    CFile* own = GetFile();
    if (!own || !file || own->GetPath(mine, 256) != 0 || file->GetPath(theirs, 256) != 0) return false;
    return QvEqualNoCase(mine, theirs);
}

void CSettingsFile::DecrementReference() {
    // The object may be gone after this call, so the caller must not touch it again.
    if (--fReferences < 1) Dispose();
}

bool CSettingsFile::GetSettingsText(std::string* text) {
    TQHandle h = GetDetachedResource(kSettingsTextType, kSettingsTextID);
    if (!h) return false;
    uint32_t size = TQGetHandleSize(h);
    const char* p = static_cast<const char*>(TQLock(h, nullptr));
    // The text ends at its first zero byte or at the end of the resource, whichever comes first,
    // so a resource without a terminator isn't read past its end.
    text->assign(p ? p : "", p ? strnlen(p, size) : 0);
    TQDispose(&h);
    return true;
}

// ---------------------------------------------------------------------------

bool SettingsValueIsSafe(const unsigned char* bytes, size_t length) {
    // A quote would end the value early and a carriage return (0x0D) would start a new keyword
    // line. Bytes from 0x80 up pass, so accented letters are allowed; an empty value passes too.
    for (size_t i = 0; i < length; ++i)
        if (bytes[i] == '"' || bytes[i] < 0x20 || bytes[i] == 0x7F) return false;
    return true;
}

bool NewSettingsText(const char* server, std::string* text) {
    std::string name = server ? server : "";
    // 127 is the longest SERVER value the keyword table takes. A null server gives an empty name,
    // which is accepted.
    if (name.size() > 127 || !SafeString(name)) return false;
    *text = "GUEST = 0\rSERVER = \"" + name + "\"\rCONNVIA = \"TCP-IP.ZOV\"\r";
    return true;
}

bool URLSettingsText(bool guest, const std::string& userID, const std::string& server, const std::string& address,
                     std::string* text) {
    // A given address takes the place of the server name, and the same choice sets CONNVIA below:
    // IPX.ZOV with an address, TCP-IP.ZOV without.
    const std::string& host = address.empty() ? server : address;
    if (userID.size() > 15 || host.size() > 255 || !SafeString(userID) || !SafeString(host)) return false;
    *text = std::string("GUEST = ") + (guest ? '1' : '0') + "\rRETRYDELAY = 0\rRETRIES = 0\rAUTOLOGIN = 0\rUSERID = \"" +
            userID + "\"\rSERVER = \"" + host + "\"\rCONNVIA = \"" + (address.empty() ? "TCP-IP.ZOV" : "IPX.ZOV") +
            "\"\r";
    return true;
}

std::string SettingsHomeFolder() {
    std::string win;
    if (!QvWinFolder(QvWindowsFolder(), win)) win.clear();
    return win;
}

// Points `file` at home folder, then subfolder, then name; a null or empty part is left out, and
// the first error skips the remaining steps.
int SpecifyFile(CFile* file, const char* folder, const char* name) {
    std::string home = SettingsHomeFolder();
    if (home.empty()) return kFileBadPath;
    int e = file->IByPath(home.c_str());
    if (!e && folder && *folder) e = file->IRelative(folder);
    if (!e && name && *name) e = file->ILastComponent(name, 0);
    return e;
}

int CreateDefualtSettingsFile(CFile* file, const char* text, TQOSType type, TQOSType creator) {
    std::string native;
    if (!NativePath(file, &native)) return kFileBadPath;
    // The document is made complete under a temporary name beside the old one
    // and renamed over it: a failure leaves the old document as it was.
    CFile* temp = NewDiskFile();
    if (!temp) return kFileNoMemory;
    char name[64];
    file->GetFileName(name);
    // For "Office.qv" the temporary name is "~Office.qv.new". It stays in the same folder, so the
    // rename below doesn't have to cross volumes.
    std::string tempName = std::string("~") + name + ".new";
    int e = temp->IByFile(file);
    if (!e) e = temp->ILastComponent(tempName.c_str(), 0);
    std::string tempNative;
    if (!e && !NativePath(temp, &tempNative)) e = kFileBadPath;
    if (e) {
        temp->Dispose();
        return e;
    }
    // Clears away what an interrupted earlier save may have left under this name.
    if (temp->Exists()) temp->Delete();
    auto* rez = new CRezFmt;
    CFile* handed = temp;
    e = rez->CreateFile(&handed, creator, type);
    if (e) {
        rez->Dispose();
        temp->Dispose();
        return e;
    }
    // The terminating zero is stored as part of the resource.
    size_t n = std::strlen(text) + 1;
    TQHandle h = 0;
    if (TQPtrToHandle(text, &h, static_cast<uint32_t>(n)) != 0 || !h) e = kPropErrOutOfMemory;
    if (!e) e = rez->AddResource(h, kSettingsTextType, kSettingsTextID, reinterpret_cast<ConstStringPtr>(""));
    if (!e) e = rez->Commit();
    // Comes before the renames, because Windows refuses to rename a file that is still open
    // without delete sharing.
    rez->Dispose();  // closes the temporary file
    if (!e) {
        std::string side = QvSidecarPath(native), tempSide = QvSidecarPath(tempNative);
        if (std::rename(tempNative.c_str(), native.c_str()) != 0) {
            e = kFileCantCreate;
        } else if (QvIsSidecarFile(tempSide)) {
            if (std::rename(tempSide.c_str(), side.c_str()) != 0) e = kFileCantCreate;
        } else {
            // The new document has no sidecar, so the old document's would otherwise be taken for
            // its own.
            QvRemoveSidecar(native);
        }
    }
    if (e) {
        std::remove(tempNative.c_str());
        QvRemoveSidecar(tempNative);
    }
    return e;
}

int SaveSettingsDataHandle(CSettingsFile* doc, const char* text) {
    if (!doc) return kErrNoSettingsOpen;
    // Written through a read-write open, then the document is read-only again.
    int e = doc->IByFile(nullptr, 0);
    if (e) return e;
    TQHandle h = 0;
    if (TQPtrToHandle(text, &h, static_cast<uint32_t>(std::strlen(text) + 1)) != 0 || !h) e = kPropErrOutOfMemory;
    if (!e) {
        // A negative size means there is no such resource. An existing one is removed first, so
        // that the document doesn't end up with two under the same id.
        if (doc->GetResourceSize(kSettingsTextType, kSettingsTextID) >= 0)
            doc->RemoveResource(kSettingsTextType, kSettingsTextID);
        e = doc->AddResource(h, kSettingsTextType, kSettingsTextID, reinterpret_cast<ConstStringPtr>(""));
        // A handle that was added belongs to the document; only one that was refused is freed
        // here.
        if (e) TQDispose(&h);
    }
    if (!e) e = doc->Commit();
    // Done after a failed write as well, so the document doesn't stay writable. The write's error
    // takes precedence over one from reopening.
    int reopen = doc->IByFile(nullptr, 1);
    return e ? e : reopen;
}

// Parses the old text into a record, overlays user ID, digest and guest flag, and prints the
// record as new text. Only keywords named in the format string are written back, so one added to
// the template must be added there too if it is to survive a save.
int SaveUserInfoInSetttings(CSettingsFile* doc, const char* text, ConstStringPtr userID, ConstStringPtr password,
                            int guest, std::string* newText) {
    tServiceParms r{};
    KWStrToStruct(text ? text : "", ServiceParmsKWTemplate, r.bytes, false, nullptr);
    unsigned char user[16];
    pstrncpy(user, userID ? userID : reinterpret_cast<ConstStringPtr>(""), 15);
    std::memcpy(r.bytes + kSPUserID, user, 16);
    // Without a password the digest from the old text is kept. The digest is made with the user ID
    // as cut to 15 characters, the same form that is stored.
    if (password && password[0]) {
        unsigned char digest[34] = {};
        MD5User(user, password, digest);
        // 33 bytes: the length byte and 32 characters.
        std::memcpy(r.bytes + kSPDigest, digest, 33);
    }
    const int16_t g = static_cast<int16_t>(guest);
    std::memcpy(r.bytes + kSPGuest, &g, sizeof g);

    const uint16_t strings[] = {kSPUserID, kSPDigest, kSPURLPath, kSPServer, kSPZone, kSPPhone, kSPConnVia};
    // Checks the values taken over from the old text as well as the new ones, since all of them
    // are printed between quotes.
    for (uint16_t off : strings)
        if (!SafeString(PString(r, off))) return kErrSettingsValue;

    char buf[kSettingsTextMax];
    int n = std::snprintf(buf, sizeof buf,
                          "GUEST = %ld\rAUTOLOGIN = %ld\rRETRYDELAY = %ld\rRETRIES = %ld\rUSERID = \"%s\"\r"
                          "MD5DIGEST = \"%s\"\rURLPATH = \"%s\"\rSERVER = \"%s\"\rZONE = \"%s\"\rPHONE = \"%s\"\r"
                          "CONNVIA = \"%s\"\r",
                          static_cast<long>(Short(r, kSPGuest)), static_cast<long>(Short(r, kSPAutoLogin)),
                          static_cast<long>(Short(r, kSPRetryDelay)), static_cast<long>(Short(r, kSPRetries)),
                          PString(r, kSPUserID).c_str(), PString(r, kSPDigest).c_str(),
                          PString(r, kSPURLPath).c_str(), PString(r, kSPServer).c_str(), PString(r, kSPZone).c_str(),
                          PString(r, kSPPhone).c_str(), PString(r, kSPConnVia).c_str());
    // A document that allows the clear-text login keeps saying so.
    unsigned char legacy[8];
    ZOVGetKWParm("LEGACYLOGIN", text ? text : "", legacy, 7);
    // The first byte is the value's length, so the line is added only if the old text gave the
    // keyword a value.
    if (n > 0 && legacy[0] && static_cast<size_t>(n) < sizeof buf)
        n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), "LEGACYLOGIN = %ld\r",
                           static_cast<long>(Short(r, kSPLegacyLogin)));
    // snprintf answers the length it needed, so a result of the buffer's size or more means the
    // text was cut. Nothing is saved then.
    if (n < 0 || static_cast<size_t>(n) >= sizeof buf) return kErrSettingsValue;
    int e = SaveSettingsDataHandle(doc, buf);
    if (!e && newText) *newText = buf;
    return e;
}

bool HasQVSuffix(const char* name) {
    size_t n = name ? std::strlen(name) : 0;
    // The name needs at least one character before the suffix: "a.qv" has it, ".qv" alone doesn't.
    return n > 3 && QvEqualNoCase(name + n - 3, ".qv");
}

void AddQVSuffix(char* name, size_t max) {
    if (HasQVSuffix(name)) return;
    size_t n = std::strlen(name);
    // `max` leaves out the terminating zero and must be at least 3. With max 31, a name of 30
    // characters is cut to 28 so that the suffix fits.
    if (n + 3 > max) n = max - 3;
    std::memcpy(name + n, ".qv", 4);
}

void TruncateQVSuffix(char* name) {
    if (HasQVSuffix(name)) name[std::strlen(name) - 3] = 0;
}

// Looks beside `file` for the name as given, then for its DOS form; a name with path characters is
// tried only as a path, and only when it came from the user. `name` must hold 256 bytes, as the
// DOS form is written back when that is what was found.
int FindSettingsFile(CFile* file, char* name, bool fromUser) {
    CFile* probe = NewDiskFile();
    if (!probe) return kFileNoMemory;
    auto found = [&](const char* candidate) {
        // Each try starts again from `file`, because the previous one changed the probe's last
        // component.
        return probe->IByFile(file) == 0 && probe->ILastComponent(candidate, 0) == 0 && probe->Exists() &&
               !probe->IsDirectory();
    };
    bool isPath = std::strpbrk(name, "\\/:") != nullptr;
    int result = kFileNotFound;
    if (!isPath && found(name)) {
        result = 0;
    } else {
        char conformed[256];
        std::snprintf(conformed, sizeof conformed, "%s", name);
        TQConformDos(conformed, false);
        if (!isPath && found(conformed)) {
            std::snprintf(name, 256, "%s", conformed);
            result = 0;
        } else if (fromUser && isPath && probe->IByPath(name) == 0 && probe->Exists() && !probe->IsDirectory()) {
            result = 0;
        }
    }
    // The caller's file is changed only on success.
    if (result == 0) file->IByFile(probe);
    probe->Dispose();
    return result;
}
