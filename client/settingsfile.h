// Settings documents: the user's ".qv" files that name a server and how to
// reach it. A document is a resource file (type 'QVsf', creator 'QVic') whose
// resource 'QVSD' 128 holds the connection keywords as text, lines of
// KEY = value separated by carriage returns; servers' forms and pictures are
// merged into the same file later.
//
// Documents hold a login name and a password digest: they are written through
// the resource file's replacing commit (a new file renamed over the old one)
// with mode 0600, and no value read from them is ever written to the log.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/keywords.h"
#include "foundation/rezfmt.h"
#include "foundation/tqtypes.h"

class CFile;

inline constexpr TQOSType kSettingsFileType = 0x51567366;     // 'QVsf'
inline constexpr TQOSType kSettingsCreator = 0x51566963;      // 'QVic'
inline constexpr TQOSType kSettingsTextType = 0x51565344;     // 'QVSD'
inline constexpr int16_t kSettingsTextID = 128;
inline constexpr char kSettingsFolder[] = "settings";
inline constexpr char kDownloadFolder[] = "Download";
inline constexpr int kSettingsTextMax = 1024;  // the save format's buffer

// Messages of the settings documents.
inline constexpr int kErrNotSettingsFile = 4042;  // "This file does not appear to be a Quenvar settings file."
inline constexpr int kErrNoSettingsOpen = 4043;   // "You must first open a Quenvar settings file."
inline constexpr int kErrSettingsValue = 4118;    // a value the keyword text cannot hold ("Invalid data")

// The service-parameters record the keyword template fills (970 bytes): length-
// prefixed strings and 16-bit numbers at fixed offsets. The password sits at 16
// (13 bytes) and the 32-character digest at 29 (33 bytes).
struct tServiceParms {
    uint8_t bytes[970];
};
inline constexpr uint16_t kSPUserID = 0;
inline constexpr uint16_t kSPPassword = 16;
inline constexpr uint16_t kSPDigest = 29;
inline constexpr uint16_t kSPConnVia = 62;
inline constexpr uint16_t kSPScript = 190;
inline constexpr uint16_t kSPScript2 = 318;
inline constexpr uint16_t kSPURLPath = 446;
inline constexpr uint16_t kSPServer = 574;
inline constexpr uint16_t kSPZone = 702;
inline constexpr uint16_t kSPPhone = 830;
inline constexpr uint16_t kSPGuest = 958;
inline constexpr uint16_t kSPAutoLogin = 960;
inline constexpr uint16_t kSPLegacyLogin = 962;
inline constexpr uint16_t kSPConnType = 964;
inline constexpr uint16_t kSPRetries = 966;
inline constexpr uint16_t kSPRetryDelay = 968;
extern const tKeyWordList ServiceParmsKWTemplate[];

class CSettingsFile : public CRezFmt {
public:
    CSettingsFile();
    ~CSettingsFile() override;

    // Opens the document (read-only when flags is non-zero) through the resource
    // file; its resource fork, when the file has one, is opened beside it.
    int IByFile(CFile** file, int flags) override;
    // The document becomes the current resource file and its fork the current
    // fork file.
    void MakeCurrent();
    // Whether the file names the same document (full paths equal ignoring case).
    bool IsSameDiskFile(CFile* file);
    void AddReference() { ++fReferences; }
    // Drops one reference; the document is disposed when none is left.
    void DecrementReference();
    int32_t References() const { return fReferences; }
    CResFile* GetResFork() const { return fResFork; }
    // The keyword text ('QVSD' 128) as a zero-terminated string; false when the
    // document has none.
    bool GetSettingsText(std::string* text);

private:
    CRezFmt* fResFork = nullptr;
    int32_t fReferences = 0;
};

// Creates a new document of that type and creator at the file's place holding
// the text (with its terminating zero) as 'QVSD' 128. An existing document is
// replaced only once the new one is complete.
int CreateDefualtSettingsFile(CFile* file, const char* text, TQOSType type, TQOSType creator);
// Points the file at the program's home folder, then into `folder` (when given),
// then at `name` (when given).
int SpecifyFile(CFile* file, const char* folder, const char* name);
// The home folder in Windows form (the Windows folder: $QV_HOME or the user's
// configuration folder).
std::string SettingsHomeFolder();

// Stores the text as 'QVSD' 128 of the document (replaced or added) and commits.
int SaveSettingsDataHandle(CSettingsFile* doc, const char* text);

// The login window's Save: the current text parsed through the template, the
// user ID set, the digest made from a new password (a stored digest is kept when
// no password is given), GUEST set, and the whole text written again in the save
// format. Writes nothing and answers kErrSettingsValue when a value holds a
// double quote, a line break or another control character. `newText` (may be
// null) receives the text written.
int SaveUserInfoInSetttings(CSettingsFile* doc, const char* text, ConstStringPtr userID, ConstStringPtr password,
                            int guest, std::string* newText = nullptr);

// Whether a value may stand between the double quotes of a keyword line.
bool SettingsValueIsSafe(const unsigned char* bytes, size_t length);
// The keyword text of a new document: GUEST = 0, SERVER and CONNVIA. False
// (nothing made) when the server name cannot be written safely.
bool NewSettingsText(const char* server, std::string* text);

// The keyword text of a document made for a server first named by a URL: a
// guest or registered login without retries or automatic login, the user ID,
// and the server (TCP/IP) or the address (IPX). False when a value cannot be
// written safely.
bool URLSettingsText(bool guest, const std::string& userID, const std::string& server, const std::string& address,
                     std::string* text);

// ".qv" in any case, after at least one more character.
bool HasQVSuffix(const char* name);
// Adds ".qv" when missing (the name is a C string of at most `max` characters).
void AddQVSuffix(char* name, size_t max);
void TruncateQVSuffix(char* name);

// Finds the document `name` in the folder "settings" (the file already points
// there): the name as given, then conformed for the file system (the actual name
// is returned through `name`, at most 255 characters). A full path is taken only
// when `fromUser` is set; a name from a URL or another program stays a bare name.
// 0 or 4105.
int FindSettingsFile(CFile* file, char* name, bool fromUser);
