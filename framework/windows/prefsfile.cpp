// The local preferences file: a resource file named after the program (base name
// plus ".qvd") holding the preferences, the window placements and the toolbar
// settings. It is written beside the program's other own files (the state
// folder), never into the program's installation.
//
// The file is made anew only when it is missing or damaged; a damaged file is
// first kept beside it under the name "<name>.bad" (".bad.2" ... when that is
// taken), and the user is told, in a message box and on standard error. A file
// that cannot be opened for another reason (a second instance holds it, a read
// error), or a damaged one that cannot be kept, is left as it is and the program
// runs without preferences.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "foundation/debug_out.h"
#include "foundation/reslookup.h"
#include "foundation/resource_chain.h"
#include "foundation/rezfmt.h"
#include "framework/windows/app.h"
#include "framework/windows/prefs.h"
#include "framework/windows/prefsfile.h"
#include "framework/windows/wind.h"
#include "platform/locations.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/textconv.h"
#include "tqfile/cdiskfile.h"

CRezFmt* gpPrefsRezFmt = nullptr;

namespace {

constexpr int16_t kBaseNameItem = 2;
constexpr int16_t kBaseNameMax = 20;
constexpr TQOSType kPrefsFileType = FourCC('Q', 'V', 'd', 'f');
constexpr TQOSType kPrefsCreator = FourCC('Q', 'V', 'd', 'e');
constexpr int kPrefsUnusable = 6006;
constexpr int kNoMemoryForFiles = 4701;

// Whether the existing file at the object's path is damaged: it can be read but
// is empty or not a sound resource file. A file that cannot even be opened for
// reading is not known to be damaged.
bool IsDamaged(CFile* location) {
    CFile* probe = CFile::NewDiskFile();
    if (!probe) return false;
    bool damaged = false;
    if (probe->IByFile(location) == 0 && probe->Open(fsRead, shareReadWrite) == 0) {
        if (probe->Size() == 0) {
            damaged = true;
        } else {
            CRezFmt* check = new CRezFmt;
            if (check) {
                damaged = check->IByOpenFile(probe) != 0 || check->CheckIntegrity() != 0;
                check->Dispose();
            }
        }
        probe->Close(0);
    }
    probe->Dispose();
    return damaged;
}

// Tells the user, in a box when there is a display and on standard error
// (which is all a headless run has).
void Tell(const std::string& text) {
    TQprintf("%s\n", text.c_str());
    std::fprintf(stderr, "qvclient: %s\n", QvToUtf8(text).c_str());
    MessageBoxA(nullptr, text.c_str(), "Preferences", MB_OK | MB_ICONWARNING);
}

// Keeps the damaged file under a ".bad" name that is free (an earlier damaged
// file is never replaced). The name it got, or "" when it could not be kept.
std::string KeepDamaged(const std::string& winPath) {
    std::string native;
    if (!QvPathToNative(winPath.c_str(), native)) return "";
    for (int n = 1; n < 100; ++n) {
        const std::string suffix = ".bad" + (n > 1 ? "." + std::to_string(n) : std::string());
        if (::link(native.c_str(), (native + suffix).c_str()) == 0) return winPath + suffix;
        if (errno != EEXIST) return "";
    }
    return "";
}

void SayOnce(const char* path, int error) {
    static bool told = false;
    if (told) return;
    told = true;
    TQprintf("The preferences file %s cannot be opened (error %d); running without it\n", path, error);
}

}  // namespace

int TQOpenPrefsFile() {
    auto* file = static_cast<CDiskFile*>(CFile::NewDiskFile());
    if (!file) return kNoMemoryForFiles;
    gpPrefsRezFmt = new CRezFmt;
    if (!gpPrefsRezFmt) {
        file->Dispose();
        return kNoMemoryForFiles;
    }

    char base[kBaseNameMax + 1];
    if (!TQGetIndString(base, kProgramStringList, kBaseNameItem, kBaseNameMax) || !base[0]) std::strcpy(base, "QVIC");
    std::string folder;
    if (!QvWinFolder(QvStateFolder(), folder)) folder.clear();
    std::string path = folder + "\\" + base + ".qvd";

    int result = 0;
    CFile* handed = file;
    int e = folder.empty() ? kFileBadPath : file->IByPath(path.c_str());
    if (e == 0 && file->Exists()) {
        e = gpPrefsRezFmt->IByFile(&handed, 1);
        if (e != 0 && !IsDamaged(file)) {
            // Locked by another instance or unreadable: leave it untouched.
            SayOnce(path.c_str(), e);
            if (handed) file->Dispose();
            gpPrefsRezFmt->Dispose();
            gpPrefsRezFmt = nullptr;
            return e;
        }
        if (e != 0) {
            const std::string kept = KeepDamaged(path);
            if (kept.empty()) {
                Tell("The preferences file " + path + " is damaged (error " + std::to_string(e) +
                     ") and could not be set aside; running without preferences.");
                if (handed) file->Dispose();
                gpPrefsRezFmt->Dispose();
                gpPrefsRezFmt = nullptr;
                return kPrefsUnusable;
            }
            Tell("The preferences file " + path + " is damaged (error " + std::to_string(e) + "); it is kept as " +
                 kept + " and a new one is made.");
            file->Delete();
        }
    } else if (e == 0) {
        e = kFileNotFound;
    }
    if (e != 0) {
        if (!handed) {
            // The resource file kept the file object: start again with a fresh one.
            gpPrefsRezFmt->Dispose();
            gpPrefsRezFmt = new CRezFmt;
            file = static_cast<CDiskFile*>(CFile::NewDiskFile());
            if (!gpPrefsRezFmt || !file || file->IByPath(path.c_str()) != 0) {
                if (file) file->Dispose();
                if (gpPrefsRezFmt) gpPrefsRezFmt->Dispose();
                gpPrefsRezFmt = nullptr;
                return kNoMemoryForFiles;
            }
        }
        handed = file;
        if (file->Exists() || gpPrefsRezFmt->CreateFile(&handed, kPrefsCreator, kPrefsFileType) != 0) {
            if (handed) file->Dispose();
            gpPrefsRezFmt->Dispose();
            gpPrefsRezFmt = nullptr;
            SayOnce(path.c_str(), kPrefsUnusable);
            return kPrefsUnusable;
        }
        result = gpPrefsRezFmt->IByFile(nullptr, 1);
    }
    gpPrefsFile = gpPrefsRezFmt;
    return result;
}

void TQClosePrefsFile() {
    if (!gpPrefsRezFmt) return;
    if (gpPrefsFile == gpPrefsRezFmt) gpPrefsFile = nullptr;
    // Preferences that outlive the file no longer save into it.
    if (CGlobalPrefs* prefs = TQGetLocalPrefs(); prefs != nullptr && prefs->GetResFile() == gpPrefsRezFmt)
        prefs->SetResFile(nullptr);
    gpPrefsRezFmt->Dispose();
    gpPrefsRezFmt = nullptr;
}

int CApp::OpenPrefsFile() {
    int e = TQOpenPrefsFile();
    // The saved preferences replace the form's defaults, and are saved back here.
    if (e == 0 && gpPrefsRezFmt != nullptr) {
        if (CGlobalPrefs* prefs = TQGetLocalPrefs()) {
            prefs->RefreshFromResFile(gpPrefsRezFmt);
            prefs->SetResFile(gpPrefsRezFmt);
        }
    }
    // The placements stored in the file replace those in memory.
    CWind::LoadPlacementTable();
    return e;
}
