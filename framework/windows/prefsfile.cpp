// The local preferences file: a resource file named after the program (base name
// plus ".qvd") holding the preferences, the window placements and the toolbar
// settings. It is written beside the program's other own files (the state
// folder), never into the program's installation.
//
// The file is deleted and made anew only when it is missing or damaged. A file
// that cannot be opened for another reason (a second instance holds it, a read
// error) is left as it is and the program runs without preferences.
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
            TQprintf("The preferences file %s is damaged (error %d); making a new one\n", path.c_str(), e);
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
