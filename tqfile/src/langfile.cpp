// Opening the language file (see langfile.h).
#include "tqfile/langfile.h"

#include <sys/stat.h>

#include <cstring>

#include "foundation/reslookup.h"
#include "foundation/resource_chain.h"
#include "foundation/rezfmt.h"
#include "platform/locations.h"
#include "platform/paths.h"
#include "tqfile/cfile.h"

namespace {
CResFile* gOpenedLangFile = nullptr;
}

CResFile* TQOpenLanguageFileIn(const std::vector<std::string>& nativeFolders, const char* name) {
    if (name == nullptr || name[0] == 0 || std::strpbrk(name, "/\\:") != nullptr || std::strcmp(name, ".") == 0 ||
        std::strcmp(name, "..") == 0)
        return nullptr;
    for (const std::string& folder : nativeFolders) {
        if (folder.empty()) continue;
        std::string native = folder + "/" + name;
        struct stat st {};
        if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        std::string winPath;
        if (!QvPathFromNative(native, winPath)) continue;
        CFile* file = NewDiskFile();
        if (!file) return nullptr;
        if (file->IByPath(winPath.c_str()) != 0) {
            file->Dispose();
            continue;
        }
        CRezFmt* rez = new CRezFmt;
        if (!rez) {
            file->Dispose();
            return nullptr;
        }
        // Read-only: the program folder is not written, and others may read it.
        int e = rez->IByFile(&file, 1);
        if (e != 0) {
            rez->Dispose();
            if (file) file->Dispose();
            continue;
        }
        // IByFile read the source charset from the file's 'TQcs' resource (the
        // system charset without one).
        TQCloseLanguageFile();
        gOpenedLangFile = rez;
        gpLangFile = rez;
        return rez;
    }
    return nullptr;
}

CResFile* TQOpenLanguageFile(const char* name) {
    TQInstallRezFmt();
    return TQOpenLanguageFileIn(QvDataFolders(), name);
}

void TQCloseLanguageFile() {
    if (!gOpenedLangFile) return;
    if (gpLangFile == gOpenedLangFile) gpLangFile = nullptr;
    gOpenedLangFile->Dispose();
    gOpenedLangFile = nullptr;
}

// ---------------------------------------------------------------------------
// Opening a resource file by name

CResFile* OpenRezFile(const char* name) {
    if (!name) return nullptr;
    CFile* file = CFile::NewDiskFile();
    if (!file) return nullptr;
    if (file->IHomeRelative() != 0 || file->ILastComponent(name, 0) != 0 || !TQGetRezFileMaker()) {
        file->Dispose();
        return nullptr;
    }
    CResFile* rez = TQGetRezFileMaker()();
    if (!rez) {
        file->Dispose();
        return nullptr;
    }
    // On success the resource file takes the file object over (and clears the
    // pointer); otherwise whatever is left is disposed here.
    int err = rez->IByFile(&file, 0);
    if (err != 0) {
        rez->Dispose();
        if (file) file->Dispose();
        return nullptr;
    }
    return rez;
}
