// The application's download folder: where files the user saves from the
// server are offered, and the folder of the last file saved there.
#include <cstring>
#include <memory>
#include <string>

#include "client/localprefs.h"
#include "client/qvapp.h"
#include "tqfile/cfile.h"

namespace {

struct DisposeFile {
    void operator()(CFile* file) const {
        if (file) file->Dispose();
    }
};

// The file handed out last, bound to the folder it was made for.
std::unique_ptr<CFile, DisposeFile>& DownloadRef() {
    static std::unique_ptr<CFile, DisposeFile> ref;
    return ref;
}

}  // namespace

CFile* CQVApp::GetDownloadFileRef() {
    if (gDownloadFolder.empty()) SetDownloadFolder(std::string());
    if (gDownloadFolder.empty()) return nullptr;
    std::unique_ptr<CFile, DisposeFile> ref(CFile::NewDiskFile());
    if (!ref || ref->IByPath(gDownloadFolder.c_str()) != 0 || !ref->Exists() || !ref->IsDirectory()) return nullptr;
    DownloadRef() = std::move(ref);
    return DownloadRef().get();
}

void CQVApp::SetDownloadFileRef(CFile* file) {
    if (!file) return;
    char path[300] = {};
    if (file->GetPath(path, sizeof path - 1) != 0) return;
    if (file->IsDirectory()) {
        SetDownloadFolder(path);
        return;
    }
    // The folder of the file saved.
    char* cut = std::strrchr(path, '\\');
    if (!cut) return;
    if (cut == path + 2 && path[1] == ':') cut[1] = 0;
    else *cut = 0;
    SetDownloadFolder(path);
}
