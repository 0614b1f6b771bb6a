#include "transfer/attachupload.h"

#include <strings.h>

#include <filesystem>
#include <new>

#include "client/connobject.h"
#include "foundation/tqstrings.h"
#include "platform/locations.h"
#include "transfer/filexfr.h"

namespace {

// The file at a path of this system, bound in the file library's Windows
// form; null when the path names no file.
CFile* FileAtPath(const std::string& path) {
    const std::filesystem::path native(path);
    std::string win;
    if (!native.has_filename() || !QvWinFolder(native.parent_path().string(), win)) return nullptr;
    if (win.empty() || win.back() != '\\') win += '\\';
    win += native.filename().string();
    CFile* file = CFile::NewDiskFile();
    if (!file) return nullptr;
    if (file->IByPath(win.c_str()) != 0) {
        file->Dispose();
        return nullptr;
    }
    return file;
}

}  // namespace

int UploadAttachmentByPath(CQVConnObject* conn, int16_t objectID, const std::string& path, bool deleteAfter) {
    if (!conn || !conn->CheckLogin() || path.empty()) return -1;
    CFile* file = FileAtPath(path);
    if (!file) return kErrCannotOpenFile;
    auto* xfr = new (std::nothrow) CFileXfr(conn, objectID);
    if (!xfr) {
        file->Dispose();
        return kErrCannotOpenFile;
    }
    xfr->DeleteSourceWhenSent(deleteAfter);
    const int e = xfr->UploadAsNamedFile(xfrAttachment, objectID, -1, file, nullptr, 0, 0);
    if (e) {
        delete xfr;
        file->Dispose();
    }
    return e;
}

int ResumeAttachmentUpload(CQVConnObject* conn, int16_t objectID, int16_t index, const std::string& name,
                           uint16_t charset, const std::string& path) {
    if (!conn || !conn->CheckLogin() || path.empty() || name.empty()) return -1;
    // Only the file the partial upload came from can finish it: a file of
    // another name would splice two files into one attachment.
    const std::string chosen = std::filesystem::path(path).filename().string();
    if (chosen.size() != name.size() || strcasecmp(chosen.c_str(), name.c_str()) != 0) {
        unsigned char text[256];
        CtoPstrncpy(text, name.c_str(), 255);
        conn->ReportAnError(0, kErrResumeNameMismatch, text);
        return kErrResumeNameMismatch;
    }
    CFile* file = FileAtPath(path);
    if (!file) return kErrCannotOpenFile;
    auto* xfr = new (std::nothrow) CFileXfr(conn, objectID);
    if (!xfr) {
        file->Dispose();
        return kErrCannotOpenFile;
    }
    if (charset) xfr->SetServerCharset(charset);
    unsigned char serverName[256];
    CtoPstrncpy(serverName, name.c_str(), 255);
    // The server answers where the upload left off; the packets go on from there.
    const int e = xfr->UploadAsNamedFile(xfrAttachment, objectID, index, file, serverName, 1, 0);
    if (e) {
        delete xfr;
        file->Dispose();
    }
    return e;
}
