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

// Uploads the file at the path as attachment `index` of the object (-1: a
// new one), under `serverName` when given, resuming when asked; `setUp`
// prepares the transfer first. 0 when the upload started, else the error.
template <class SetUp>
int StartAttachmentUpload(CQVConnObject* conn, int16_t objectID, int16_t index, const std::string& path,
                          ConstStringPtr serverName, int resume, SetUp setUp) {
    CFile* file = FileAtPath(path);
    if (!file) return kErrCannotOpenFile;
    auto* xfr = new (std::nothrow) CFileXfr(conn, objectID);
    if (!xfr) {
        file->Dispose();
        return kErrCannotOpenFile;
    }
    setUp(xfr);
    const int e = xfr->UploadAsNamedFile(xfrAttachment, objectID, index, file, serverName, resume, 0);
    if (e) {
        // A failed transfer may already wait for the idle pass: it goes
        // there, never twice.
        xfr->SafeDisposeMe();
        file->Dispose();
    }
    return e;
}

}  // namespace

int UploadAttachmentByPath(CQVConnObject* conn, int16_t objectID, const std::string& path, bool deleteAfter) {
    if (!conn || !conn->CheckLogin() || path.empty()) return -1;
    return StartAttachmentUpload(conn, objectID, -1, path, nullptr, 0,
                                 [&](CFileXfr* xfr) { xfr->DeleteSourceWhenSent(deleteAfter); });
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
    unsigned char serverName[256];
    CtoPstrncpy(serverName, name.c_str(), 255);
    // The server answers where the upload left off; the packets go on from there.
    return StartAttachmentUpload(conn, objectID, index, path, serverName, 1, [&](CFileXfr* xfr) {
        if (charset) xfr->SetServerCharset(charset);
    });
}
