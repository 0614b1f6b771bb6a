#include "transfer/attachupload.h"

#include <filesystem>
#include <new>

#include "client/connobject.h"
#include "platform/locations.h"
#include "transfer/filexfr.h"

int UploadAttachmentByPath(CQVConnObject* conn, int16_t objectID, const std::string& path, bool deleteAfter) {
    if (!conn || !conn->CheckLogin() || path.empty()) return -1;
    // The file library names files in their Windows form.
    const std::filesystem::path native(path);
    std::string win;
    if (!native.has_filename() || !QvWinFolder(native.parent_path().string(), win)) return kErrCannotOpenFile;
    if (win.empty() || win.back() != '\\') win += '\\';
    win += native.filename().string();
    CFile* file = CFile::NewDiskFile();
    if (!file) return kErrCannotOpenFile;
    if (file->IByPath(win.c_str()) != 0) {
        file->Dispose();
        return kErrCannotOpenFile;
    }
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
