/*
 * Replaces a file's contents through an atomic-file object that is begun, filled and committed, or
 * abandoned when a write fails. Type, creator and dates are applied only after the commit, and a
 * failure in that step does not change the successful result.
 */
#include "tqfile/replacefile.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/atomicfile.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "tqfile/cfile.h"
#include "tqfile/dirsearch.h"

namespace {

constexpr short kPathRoom = 276;

bool WriteAll(int fd, const void* bytes, size_t count) {
    const auto* p = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t n = ::write(fd, p, count);
        // An interrupted call is repeated; a short write moves p on and the loop sends the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

tFileErrors TQReplaceFileData(CFile* file, const void* bytes, size_t count, const tGenericFileInfo* info) {
    if (!file || (count && !bytes)) return kFileProgramError;
    char path[kPathRoom + 1] = {0};
    if (tFileErrors e = file->GetPath(path, kPathRoom)) return e;
    std::string native;
    if (!QvPathToNative(path, native)) return kFileBadPath;
    QvAtomicFile out;
    if (int e = out.Begin(native, QvNewFileMode())) return TranslateNativeError(QvWin32ErrorFromErrno(e));
    if (!WriteAll(out.Fd(), bytes, count)) {
        // The code is saved before Abandon, whose own system calls could change errno.
        const int e = errno ? errno : EIO;
        out.Abandon();
        return TranslateNativeError(QvWin32ErrorFromErrno(e));
    }
    if (int e = out.Commit()) return TranslateNativeError(QvWin32ErrorFromErrno(e));
    if (info) {
        // The current info is read first so that fields not set here survive; a date of 0 keeps
        // the file's own.
        tGenericFileInfo now{};
        if (file->GetFileInfo(&now, 0) == kFileNoErr) {
            now.type = info->type;
            now.creator = info->creator;
            if (info->created) now.created = info->created;
            if (info->modified) now.modified = info->modified;
            file->SetFileInfo(&now);
        }
    }
    return kFileNoErr;
}
