/*
 * Starts file transfers for the rest of the client, which reaches these functions mainly through
 * the hook table and object registry that RegisterTransferClasses fills, so that call has to come
 * before the hooks are used. A row's download goes from DownloadOrView to DownloadOrViewIndex,
 * which creates a heap CFileXfr and starts it. Once started, the transfer is left to run on its
 * own and no pointer to it is kept here. When the start fails, the transfer is given to
 * SafeDisposeMe instead of being deleted directly.
 */
#include "transfer/downloadorview.h"

#include <fcntl.h>
#include <unistd.h>

#include <new>
#include <string>

#include "client/connobject.h"
#include "client/registries.h"
#include "client/transferhooks.h"
#include "transfer/attachupload.h"
#include "transfer/memfilexfr.h"
#include "transfer/parceltransfers.h"
#include "transfer/robotcommands.h"
#include "foundation/reslookup.h"
#include "platform/paths.h"
#include "transfer/partialdownload.h"

namespace {

constexpr int kErrNoMemoryForTransfer = 6001;
constexpr int kStarted = 3;

// A download cut short in an earlier run resumes from its partial file in
// the scratch folder: start-up leaves the file, its record and companion.
bool KeepInScratchFolder(CFile* folder, const std::string& name) {
    char winFolder[300];
    std::string native;
    // A folder that is null or whose path cannot be read or converted counts as nothing to keep.
    if (!folder || folder->GetPath(winFolder, sizeof winFolder - 1) != 0 || !QvPathToNative(winFolder, native))
        return false;
    // O_NOFOLLOW makes the open fail when the folder's own name is a symbolic link, and the answer
    // is then false.
    const int dirFd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return false;
    const bool keep = IsResumablePartialDownloadFile(dirFd, name);
    close(dirFd);
    return keep;
}

CQVServObject* MakeFileObject(CQVConnObject* conn, const tReplyData*) { return new (std::nothrow) CFileXfr(conn); }

int UploadFileHook(CQVConnObject* conn, int16_t containerID, int16_t index, const unsigned char* expectedName,
                   int resume) {
    auto* xfr = new (std::nothrow) CFileXfr(conn, containerID);
    if (!xfr) return kErrNoMemoryForTransfer;
    const int e = xfr->UploadFile(xfrNormal, containerID, index, expectedName, resume);
    // A failed transfer may already wait for the idle pass: it goes there.
    if (e) xfr->SafeDisposeMe();
    return e;
}

}  // namespace

int DownloadOrView(const tMLItem& item, CQVConnObject* conn, int32_t options, int* prompt, int* ask, int* result,
                   CDirectedView* target, uint16_t type) {
    // The file's type and creator follow from its name's suffix.
    const int e = DownloadOrViewIndex(conn, item.fContainerID, item.fIndex, item.GetObjName(), prompt, ask, xfrNormal,
                                      options, 0, 0, item.fContainerID, target, item.GetOriginalCharset(), type);
    // The error leaves only through `result`: with no memory `*result` is 6001 and the return
    // value is 0, while a good start gives 0 and 3.
    if (result) *result = e;
    return e == 0 ? kStarted : 0;
}

int DownloadOrViewIndex(CQVConnObject* conn, int16_t objID, int16_t subID, ConstStringPtr name, int* prompt,
                        int* ask, tXfrType kind, int32_t options, TQOSType fileType, TQOSType creator,
                        int16_t containerID, CDirectedView*, uint16_t charset, uint16_t) {
    if (!conn || !conn->CheckLogin()) return -1;
    // A type or creator given by the caller wins over the suffix; with `options` 0 the file is
    // only saved and both pass through unchanged.
    if (options != 0 && fileType == 0 && creator == 0 && name) TQGetCreatorAndFileType(name, &creator, &fileType);
    auto* xfr = new (std::nothrow) CFileXfr(conn);
    if (!xfr) return kErrNoMemoryForTransfer;
    // Charset 0 means none was given, so the transfer keeps the one it has.
    if (charset) xfr->SetServerCharset(charset);
    const int e = xfr->DownloadFile(objID, subID, name, kind, creator, fileType,
                                    options ? kDownloadView : kDownloadSaveOnly, containerID);
    if (prompt) *prompt = 0;
    (void)ask;
    // A failed transfer may already wait for the idle pass (its progress
    // window closed): it goes there, never twice.
    if (e) xfr->SafeDisposeMe();
    return e;
}

bool TakeUnsolicitedDownload(CQVConnObject* conn, tReplyData* reply) {
    auto* xfr = new (std::nothrow) CFileXfr(conn);
    if (!xfr) return false;
    // The reply is fed in as if this new transfer had asked for it; nonzero means it did not take
    // the download.
    if (xfr->RequestMatch(kReqDownload, reply, nullptr) != 0) {
        xfr->SafeDisposeMe();
        return false;
    }
    return true;
}

bool RegisterTransferClasses() {
    bool ok = ClientRegistries().objectTypes.Register(6, MakeFileObject);
    // Register stands before `&& ok` so that type 35 is registered even when type 6 failed.
    ok = ClientRegistries().objectTypes.Register(35, MakeFileObject) && ok;
    TransferHooks().downloadOrView = DownloadOrView;
    TransferHooks().unsolicitedDownload = TakeUnsolicitedDownload;
    TransferHooks().keepInScratchFolder = KeepInScratchFolder;
    TransferHooks().uploadFile = UploadFileHook;
    TransferHooks().uploadAttachment = UploadAttachmentByPath;
    TransferHooks().uploadAttachmentFromMemory = UploadAttachmentFromMemory;
    RegisterParcelTransfers();
    RegisterRobotTransfers();
    return ok;
}
