#include "transfer/docxfr.h"

#include <algorithm>
#include <cstring>

#include "client/clientobject.h"
#include "client/connobject.h"
#include "client/hostorder.h"
#include "foundation/byteorder.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "link/zov.h"
#include "transfer/xfrnames.h"

namespace {

constexpr int kOpenReplyDataLength = 12;
constexpr int kObjDataKind = 2;
constexpr int kObjDataCount = 8;
constexpr int16_t kKindText = 6;
constexpr int16_t kKindEndOfData = 24;
constexpr int kFieldFileName = 8010;
constexpr int kReqFieldPacket = 10;
constexpr int kTransferType = 20;

std::string PString(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : ""; }

}  // namespace

void ConvertLineEndsToCRLF(const uint8_t* text, int32_t count, int32_t* pendingCR, std::string* out) {
    out->reserve(out->size() + 2 * static_cast<size_t>(std::max(count, 0)));
    for (int32_t at = 0; at < count; ++at) {
        const uint8_t c = text[at];
        if (c == '\n' && *pendingCR) {
            *pendingCR = 0;
            continue;
        }
        *pendingCR = c == '\r';
        if (c == '\r' || c == '\n')
            *out += "\r\n";
        else
            *out += static_cast<char>(c);
    }
}

CDocumentFileXfr::CDocumentFileXfr(CQVConnObject* conn, int32_t uploadTarget) : CFileXfr(conn, uploadTarget) {
    // The target counts a document transfer twice (once here, once in the
    // file transfer), matched by the two decrements at destruction.
    if (CQVObject* target = UploadTarget()) target->IncrementUploads();
    fXfr.deleteWhenAborted = 1;
}

CDocumentFileXfr::~CDocumentFileXfr() {
    Uncount();
    if (CQVObject* target = UploadTarget()) target->DecrementUploads();
}

void CDocumentFileXfr::Uncount() {
    if (!fCounted) return;
    fCounted = 0;
    if (GetCQVConnObj() && CQVConnObject::IsValidConObj(GetCQVConnObj())) GetCQVConnObj()->DecrementTransfers();
}

void CDocumentFileXfr::SetTextInfo(ConstStringPtr name, TQOSType creator) {
    fXfr.info.type = kTextFileType;
    fXfr.info.creator = creator;
    const int n = name ? std::min<int>(name[0], 63) : 0;
    fXfr.info.name[0] = static_cast<unsigned char>(n);
    if (n) std::memcpy(fXfr.info.name + 1, name + 1, static_cast<size_t>(n));
    fName = PString(fXfr.info.name);
}

int CDocumentFileXfr::DownloadAsFile(int16_t objID, int16_t index, ConstStringPtr name, int ask) {
    TQOSType creator = kTextFileCreator, ignored = 0;
    if (name && HasExtension(name)) TQGetCreatorAndFileType(name, &creator, &ignored);
    CFile* file = nullptr;
    fXfr.direction = kXfrDownload;
    SetTextInfo(name, creator);
    if (int e = CreateNewDownloadFileRef(GetCQVConnObj(), name, creator, kTextFileType, ask, 0, &file)) return e;
    fXfr.file = file;
    RememberLocalPath();
    // Without asking, the name was reserved by an empty file of its own: the
    // complete document takes the first free name instead, and a download
    // that fails leaves nothing.
    if (!ask && !Pipe() && (file->ObjType() & kFileKindDisk)) file->Delete();
    if (int e = PrepareDocumentFile(objID, index, ask != 0)) return e;
    return SendObjOpen(objID, index, 0);
}

int CDocumentFileXfr::PrepareDocumentFile(int16_t objID, int16_t index, bool replace) {
    // A disk file is written beside the one named and takes its place only
    // once the document is complete: a download that fails leaves the file
    // that was there (the user chose to replace it).
    if (Pipe() || !(fXfr.file->ObjType() & kFileKindDisk)) return 0;
    return PreparePartial(objID, index, false, replace);
}

int CDocumentFileXfr::DownloadAsFile(int16_t objID, int16_t index, ConstStringPtr name, CFile** file) {
    if (!file || !*file) return kFileProgramError;
    TQOSType creator = kTextFileCreator, ignored = 0;
    const bool suffix = name && HasExtension(name);
    if (suffix) TQGetCreatorAndFileType(name, &creator, &ignored);
    fXfr.direction = kXfrDownload;
    fXfr.file = *file;
    *file = nullptr;
    SetTextInfo(name, creator);
    RememberLocalPath();
    if (int e = PrepareDocumentFile(objID, index, true)) return e;
    fXfr.file->SetFileInfo(&fXfr.info);
    if (!suffix) {
        // The recorded name takes the suffix of text files.
        unsigned char named[256];
        CtoPstrncpy(named, (fName + ".txt").c_str(), 63);
        SetTextInfo(named, creator);
    }
    return SendObjOpen(objID, index, 0);
}

int CDocumentFileXfr::UploadAsDocument(CFile** file, int16_t containerID, int16_t index) {
    CFile* f = file ? *file : nullptr;
    if (file) *file = nullptr;
    if (!f) {
        f = CFile::NewDiskFile();
        if (!f) return 6001;
        if (int e = f->IByDialog(static_cast<short>(0), pickOpen, 9, nullptr)) {
            f->Dispose();
            return e;
        }
    }
    fXfr.file = f;
    fXfr.direction = kXfrUpload;
    fXfr.fork = kResourceFork;
    char leaf[300] = {};
    f->GetFileName(leaf);
    unsigned char name[256];
    CtoPstrncpy(name, leaf, 63);
    SetTextInfo(name, kTextFileCreator);
    f->SetFork(forkData);
    if (int e = f->Open(fsRead, shareDenyWrite)) {
        if (f->IsOpen()) f->Close();
        ReportFileError(kErrCannotOpenFile, e);
        return kErrCannotOpenFile;
    }
    fXfr.total = static_cast<uint32_t>(std::max<LONG>(f->Size(), 0));
    return SendObjCreate(kDocumentObjectType, 0, 0, name, 0, nullptr, nullptr, containerID, index);
}

void CDocumentFileXfr::OpenedBy(int16_t, int16_t index) { fDocIndex = index; }

void CDocumentFileXfr::HandleReply(int code, tReplyData* reply) {
    // Not the file transfer's own replies: the open and create roads of any
    // server object.
    CQVServObject::HandleReply(code, reply);
}

int CDocumentFileXfr::RequestMatch(int code, tReplyData* reply, CQVSendReply* sendReply) {
    if (code == kReqFieldPacket) {
        if (HostGet16(reply->bytes) != 0) AbortXfr();
        return 0;
    }
    int e = CQVServObject::RequestMatch(code, reply, sendReply);
    if (e) return e;
    fObjType = kTransferType;
    if (fXfr.direction == kXfrDownload) {
        e = StartDownload(reply);
    } else if (CQVObject* target = UploadTarget()) {
        // The target learns the new document's name at its index.
        const std::string& n = fName;
        target->SendFieldDataToServer(kFieldFileName, fDocIndex, n.data(), static_cast<int32_t>(n.size()), 0);
    }
    if (!e) e = CreateProgressWindow();
    if (!e) fXfr.state = kXfrTransferring;
    return e;
}

int CDocumentFileXfr::StartDownload(tReplyData* reply) {
    const uint32_t length = static_cast<uint32_t>(HostGet32(reply->bytes + kOpenReplyDataLength));
    fXfr.total = length;
    fXfr.info.dataLength = length;
    unsigned long now = 0;
    TQGetDateTime(&now);
    fXfr.info.created = fXfr.info.modified = static_cast<uint32_t>(now);
    fXfr.fork = 0;
    CFile* file = fXfr.file;
    if (!file) return kFileNotOpen;
    int e = file->Create();
    if (e && e != kFileExists) return e;
    file->SetFork(forkData);
    if ((e = file->Open(fsRead | fsWrite, shareDenyWrite)) != 0) return e;
    return file->SetEOF(0);
}

void CDocumentFileXfr::HandleObjData(tReplyData* reply) {
    uint8_t* r = reply->bytes;
    const int16_t kind = HostGet16(r + kObjDataKind);
    if (fXfr.direction == kXfrDownload) {
        if (fXfr.state != kXfrTransferring) return;
        if (kind == kKindText) {
            DriveDownload(reply);
            return;
        }
        if (kind == kKindEndOfData) {
            // The end of the data always ends the document. The link leaves
            // this kind's count word in wire order (most significant first).
            HostPut16(r + kObjDataCount, static_cast<int16_t>(GetBE16(r + kObjDataCount) | kLastPacketBit));
            DriveDownload(reply);
            return;
        }
    } else if (kind == kKindEndOfData) {
        // The document is ready: the connection's idle pass drives the upload.
        if (!fCounted && fXfr.state == kXfrTransferring && GetCQVConnObj()) {
            GetCQVConnObj()->IncrementTransfers();
            fCounted = 1;
        }
        return;
    }
    CQVServObject::HandleObjData(reply);
}

int CDocumentFileXfr::DriveDownload(tReplyData* reply) {
    if (!fXfr.file) return kFileNotOpen;
    const uint8_t* r = reply->bytes;
    const uint16_t word = static_cast<uint16_t>(HostGet16(r + kObjDataCount));
    const int32_t count = std::min<int32_t>(word & ~kLastPacketBit, kZOVMaxRecord - kObjDataBytes);
    const uint8_t* text = r + kObjDataBytes;
    // Never more than the document's announced length: the rest is refused.
    if (fXfr.done + static_cast<uint32_t>(count) > fXfr.total) {
        EndOfDownloadPiece(kFileBadData, true);
        return -1;
    }
    // The text keeps its charset; its line ends become CR LF.
    std::string converted;
    ConvertLineEndsToCRLF(text, count, &fPendingCR, &converted);
    int e = converted.empty() ? 0 : fXfr.file->Write(converted.data(), static_cast<LONG>(converted.size()));
    fXfr.forkPosition += static_cast<uint32_t>(converted.size());
    if (!e) {
        fXfr.done += static_cast<uint32_t>(count);
        UpdateProgressWindow(false);
    }
    if (const int end = EndOfDownloadPiece(e, (word & kLastPacketBit) != 0); end <= 0) return end;
    SendStop(fObjID, 1);
    WriteTypeCreatorAndDates(fXfr.file, fXfr.info);
    fXfr.state = kXfrIdle;
    CloseProgressWindow();
    if (const int e = FinishPartial()) {
        ReportPartialKept(e);
        return -1;
    }
    return 0;
}

void CDocumentFileXfr::DriveUpload() {
    if (!fCounted || fXfr.state != kXfrTransferring || fXfr.direction != kXfrUpload || !fXfr.file) return;
    tLinkCB* link = GetCQVConnObj() ? GetCQVConnObj()->GetLCB() : nullptr;
    // A piece is one packet, so the link takes it whole or not at all; a
    // piece it does not take is kept and offered again on a later pass, at
    // the same offset.
    const int32_t pieceMax = std::min<int32_t>(kDocumentUploadPiece, DataPacketSize());
    if (pieceMax <= 0) return;
    for (int i = 0; i < kPacketsPerPass; ++i) {
        uint32_t flags = 0;
        if (link && (ZOVStatus(link, &flags, nullptr) != 0 || !(flags & kLinkCanSend))) break;
        if (fPieceCount == 0 && !fReadAll) {
            LONG n = pieceMax;
            tFileErrors e = fXfr.file->Read(fPiece, &n);
            if (e == kFileEOF || (e == kFileNoErr && n == 0)) {
                fReadAll = 1;
                e = kFileNoErr;
            }
            if (e) {
                ReportFileError(kErrTransferFailed, e);
                AbortXfr();
                return;
            }
            // The server's text has CR line ends: line feeds go.
            for (LONG j = 0; j < n; ++j)
                if (fPiece[j] != '\n') fPiece[fPieceCount++] = fPiece[j];
        }
        if (fPieceCount > 0) {
            const int32_t sent = SendBufferToServer(fPiece, fPieceCount, static_cast<int32_t>(fXfr.done), kKindText, 0,
                                                    fXfr.info.type == kTextFileType);
            if (sent <= 0) break;
            fXfr.done += static_cast<uint32_t>(sent);
            fPieceCount = 0;
        }
        if (fReadAll && fPieceCount == 0) {
            FinishUpload();
            return;
        }
    }
    UpdateProgressWindow(false);
}

void CDocumentFileXfr::FinishUpload() {
    fXfr.state = kXfrIdle;
    CloseLocalFile();
    UpdateProgressWindow(true);
    SendStop(fObjID, 0);
    CloseProgressWindow();
    Uncount();
}
