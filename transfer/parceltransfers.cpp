#include "transfer/parceltransfers.h"

#include <new>

#include "client/connobject.h"
#include "client/mlitem.h"
#include "client/transferhooks.h"
#include "transfer/docxfr.h"
#include "transfer/filepipe.h"
#include "transfer/filexfr.h"

namespace {

constexpr int kObjDocument = 22;
constexpr int kNoMemory = 6001;
constexpr int kNoPipeMemory = 4108;  // "Not enough memory to operate on file"

// Starts the row's download into `file` (taken over in every case). 0, or the
// transfer's error with the transfer gone and the file released.
int StartDownload(CQVConnObject* conn, const tMLItem& item, CFile* file) {
    if (item.fEntry.objType == kObjDocument) {
        auto* xfr = new (std::nothrow) CDocumentFileXfr(conn);
        if (!xfr) {
            file->Dispose();
            return kNoMemory;
        }
        CFile* given = file;
        const int e = xfr->DownloadAsFile(item.fContainerID, item.fIndex, item.GetObjName(), &given);
        if (given) given->Dispose();
        if (e) xfr->SafeDisposeMe();
        return e;
    }
    auto* xfr = new (std::nothrow) CFileXfr(conn);
    if (!xfr) {
        file->Dispose();
        return kNoMemory;
    }
    // The file is where the bytes are wanted: what is there is replaced once
    // the download is complete.
    xfr->ReplaceTheFileGiven();
    const int e = xfr->DownloadAFile(item.fContainerID, item.fIndex, xfrNormal, kDownloadSaveOnly, -1, file);
    // The transfer owns the file from here on: it goes with the transfer.
    if (e) xfr->SafeDisposeMe();
    return e;
}

CFile* DownloadIntoPipe(CQVConnObject* conn, const tMLItem& item, const unsigned char* name, int* error) {
    auto* pipe = new (std::nothrow) CFilePipe(conn);
    if (!pipe) {
        *error = kNoPipeMemory;
        return nullptr;
    }
    // One reference for the download, one for the reader.
    pipe->AddRef();
    if (name) pipe->ILastComponent(name, 0);
    *error = StartDownload(conn, item, pipe);
    if (*error) {
        pipe->Dispose();
        return nullptr;
    }
    return pipe;
}

int32_t PipeCount() { return CFilePipe::GetFilePipeCount(); }

}  // namespace

void RegisterParcelTransfers() {
    TransferHooks().downloadIntoFile = StartDownload;
    TransferHooks().downloadIntoPipe = DownloadIntoPipe;
    TransferHooks().filePipeCount = PipeCount;
}
