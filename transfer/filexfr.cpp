#include "transfer/filexfr.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "client/clientobject.h"
#include "client/clientconn.h"
#include "client/connobject.h"
#include "client/hostorder.h"
#include "client/resourcemerge.h"
#include "client/transferhooks.h"
#include "client/objrequests.h"
#include "foundation/debug_out.h"
#include "foundation/lptranslate.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "framework/exchange/soundchannel.h"
#include "framework/windows/app.h"
#include "framework/windows/commandhandler.h"
#include "platform/locations.h"
#include "platform/paths.h"
#include "platform/waitwork.h"
#include "transfer/filepipe.h"
#include "transfer/openpolicy.h"
#include "transfer/xfrnames.h"
#include "transfer/xfrprogresswind.h"

namespace {

constexpr int kXfrReplyError = 0;
constexpr int kXfrReplyObjectID = 2;
constexpr int kXfrReplyFileInfo = 8;
constexpr int kSavedObjectType = 6;
constexpr int kOpenReplyObjectID = 4;
constexpr int kOpenReplyType = 2;
constexpr int kOpenReplyDataSize = 30;
constexpr int kObjDataKind = 2;
constexpr int kObjDataCount = 8;
constexpr int kObjDataFileInfo = 94;
constexpr int kFilexfrTransferObjectType = 20;
constexpr uint32_t kProgressTicks = 60;
// The longest run of bytes a transfer moves between two looks at the clock
// for its progress (see UpdateProgressWindow).
constexpr uint32_t kProgressLookMost = 64 * 1024;
constexpr uint32_t kTicksPerSecond = 60;
// The sound a finished transfer plays as its window closes.
constexpr int16_t kXfrDoneSound = 134;
constexpr int32_t kCanceled = 4109;
// StartDownloadReply asked for the file again: the next reply starts it.
constexpr int kRestarted = -2;
constexpr TQOSType kSettingsType = FourCC('Q', 'V', 's', 'f');
constexpr TQOSType kSettingsDocType = FourCC('Q', 'V', 'd', 'f');

// One next-update time for every transfer's progress line.
uint32_t gNextProgressUpdate = 0;

uint32_t Ticks() { return static_cast<uint32_t>(TQTickCount()); }

std::string FilexfrPString(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

}  // namespace

void ResetCompress(tFileXfrRec* xfr) {
    xfr->endOfFork = 0;
    xfr->stagingCount = 0;
    xfr->stagingPosition = 0;
}

void InitXfr(tFileXfrRec* xfr) {
    *xfr = tFileXfrRec{};
    xfr->state = kXfrIdle;
    xfr->bufferedRead = 1;
    xfr->memoryOption = 0;
    ResetCompress(xfr);
}

int32_t ProgressPercent(uint32_t done, uint32_t total) {
    if (total < 1) return 100;
    if (total >= 10000) return static_cast<int32_t>(done / (total / 100));
    return static_cast<int32_t>(static_cast<uint64_t>(done) * 100 / total);
}

CFileXfr::CFileXfr(CQVConnObject* conn, int32_t uploadTarget) : CQVServObject(conn), fUploadTarget(uploadTarget) {
    InitXfr(&fXfr);
    if (GetCQVConnObj()) GetCQVConnObj()->IncrementTransfers();
    // The object the upload goes into counts it while it runs.
    if (CQVObject* target = UploadTarget()) target->IncrementUploads();
}

// The client object of the connection named by the upload target id, when it
// still exists.
CQVObject* CFileXfr::UploadTarget() const {
    CQVConnObject* conn = GetCQVConnObj();
    if (fUploadTarget == -1 || !conn || !CQVConnObject::IsValidConObj(conn)) return nullptr;
    return dynamic_cast<CQVObject*>(conn->ObjIDToCQVServObject(static_cast<int16_t>(fUploadTarget)));
}

CFileXfr::~CFileXfr() {
    QvCancelBeforeSleep(this);
    if (CXfrProgressWind* wind = fProgressWind) {
        fProgressWind = nullptr;
        wind->Detach();
        wind->Close();
    }
    if (fXfr.file && fXfr.launchState == 2) FinishedFile();
    if (fObjID != -1) CloseObjectOnServer();
    CloseLocalFile();
    if (fXfr.file) {
        if (CFilePipe* pipe = Pipe(); pipe && fXfr.state == kXfrTransferring) pipe->Abort();
        fXfr.file->Dispose();
        fXfr.file = nullptr;
    }
    ReleasePartialLock();
    if (CQVObject* target = UploadTarget()) target->DecrementUploads();
    if (GetCQVConnObj() && CQVConnObject::IsValidConObj(GetCQVConnObj())) GetCQVConnObj()->DecrementTransfers();
}

void CFileXfr::ReleasePartialLock() {
    if (fPartialLock >= 0) close(fPartialLock);
    fPartialLock = -1;
}

CFilePipe* CFileXfr::Pipe() const { return dynamic_cast<CFilePipe*>(fXfr.file); }

void CFileXfr::CloseLocalFile() {
    if (fXfr.file && !Pipe() && fXfr.file->IsOpen()) {
        // What was received goes into the file before it closes; a failure
        // here leaves a shorter partial file, which a resumed download reads
        // as the bytes it has.
        if (const int e = WriteHeld()) TQprintf("Download bytes not written: %d\n", e);
        fXfr.file->Close();
    }
    fHeld.clear();
}

int CFileXfr::WriteReceived(const uint8_t* bytes, int32_t count) {
    // The kind of file is asked at the first packet of a run: bytes held are
    // held for a disk file.
    if (fHeld.empty()) {
        if (Pipe() || !(fXfr.file->ObjType() & kFileKindDisk)) return fXfr.file->Write(bytes, count);
        QvCallBeforeSleep(&CFileXfr::WriteHeldBeforeSleep, this);
    }
    fHeld.insert(fHeld.end(), bytes, bytes + count);
    if (fHeld.size() >= kHeldWriteBytes) return WriteHeld();
    return 0;
}

int CFileXfr::WriteHeld() {
    QvCancelBeforeSleep(this);
    if (fHeld.empty()) return 0;
    const int e = fXfr.file->Write(fHeld.data(), static_cast<LONG>(fHeld.size()));
    fHeld.clear();
    return e;
}

void CFileXfr::WriteHeldBeforeSleep(void* self) {
    auto* xfr = static_cast<CFileXfr*>(self);
    const int e = xfr->WriteHeld();
    // A failed write ends the download as a failed packet write does.
    if (e && xfr->fXfr.state == kXfrTransferring) xfr->EndOfDownloadPiece(e, false);
}

void CFileXfr::RememberLocalPath() {
    fLocalPath.clear();
    char win[300];
    if (fXfr.file && (fXfr.file->ObjType() & kFileKindDisk) && fXfr.file->GetPath(win, sizeof win - 1) == 0)
        QvPathToNative(win, fLocalPath);
}

void CFileXfr::ReportAnError(int kind, int32_t code, const unsigned char* text) {
    if (GetCQVConnObj() && CQVConnObject::IsValidConObj(GetCQVConnObj()))
        GetCQVConnObj()->ReportAnError(kind, code, text);
    else
        CQVServObject::ReportAnError(kind, code, text);
}

// "Cannot open file. " or "File Transfer Failed because ", with the error's
// number and the file's name.
void CFileXfr::ReportFileError(int32_t context, int32_t error) {
    std::string text = "(" + std::to_string(error) + ") " + fName;
    unsigned char ptext[256];
    CtoPstrncpy(ptext, text.c_str(), 255);
    ReportAnError(0, context, ptext);
}

void CFileXfr::SendStop(int16_t objID, uint8_t flag) {
    if (!GetCQVConnObj() || objID == -1) return;
    tReqData record = MakeCloseRequest(objID, flag);
    GetCQVConnObj()->SendZOV(kReqClose, &record, false);
}

// ---------------------------------------------------------------------------
// Downloads.

int CFileXfr::DownloadFile(int16_t objID, int16_t index, ConstStringPtr name, tXfrType kind, TQOSType creator,
                           TQOSType fileType, tDownloadOptions options, int32_t parentID) {
    CFile* file = nullptr;
    if (int e = CreateRefToTempFolder(name, creator, fileType, &file)) {
        fName = name ? FilexfrPString(name) : "";
        ReportFileError(kErrCannotOpenFile, e);
        return e;
    }
    return DownloadAFile(objID, index, kind, options, parentID, file);
}

int CFileXfr::DownloadAFile(int16_t objID, int16_t index, tXfrType kind, tDownloadOptions options, int32_t parentID,
                            CFile* file) {
    if (!file) return -1;
    InitXfr(&fXfr);
    fXfr.downloadOptions = options;
    fXfr.file = file;
    fXfr.parentID = parentID;
    fIndex = index;
    fRequestObjID = objID;
    fXfr.fork = kDataFork;
    RememberLocalPath();
    if (!Pipe() && (file->ObjType() & kFileKindDisk)) {
        if (const int e = PreparePartial(objID, index, true, fReplaceGiven)) {
            ReportFileError(kErrCannotOpenFile, e);
            return e;
        }
    }
    tGenericFileInfo local{};
    const int version = GetCQVConnObj() ? GetCQVConnObj()->GetServerVersion() : 0;
    // A partial file of another request is never resumed: only the one found
    // for this request (its record) may be.
    const bool mayResume = fPartialLeaf.empty() ? !Pipe() : fRecord.known;
    if (version >= kDownloadResumeVersion && mayResume && ReadFullFileInfo(file, &local) == 0 &&
        IsPartialFileInfo(local)) {
        if (local.resourceLength > 0) {
            fXfr.fork = kResourceFork;
            fXfr.resumeOffset = local.resourceLength;
        } else {
            fXfr.resumeOffset = local.dataLength;
        }
        fXfr.done = local.dataLength + local.resourceLength;
    }
    if (kind == xfrPrepare) return 0;
    return RestartDownloadRequest();
}

int CFileXfr::RestartDownloadRequest() {
    tReqData record{};
    HostPut16(record.bytes, fRequestObjID);
    HostPut16(record.bytes + 2, static_cast<int16_t>(fIndex));
    const bool resuming = fXfr.resumeOffset > 0 || fXfr.fork == kResourceFork;
    HostPut16(record.bytes + 6, static_cast<int16_t>(resuming ? fXfr.fork : 0));
    HostPut32(record.bytes + 8, static_cast<int32_t>(resuming ? fXfr.resumeOffset : 0));
    return SendRequest(kReqDownload, &record, kReplyDownloadOther, 0);
}

int CFileXfr::OpenFolder() const {
    return open(fFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int CFileXfr::PreparePartial(int16_t objID, int16_t index, bool mayResume, bool replaceFinal) {
    fReplaceFinal = replaceFinal;
    const size_t slash = fLocalPath.rfind('/');
    if (slash == std::string::npos) return kFileBadPath;
    fFolder = slash == 0 ? "/" : fLocalPath.substr(0, slash);
    fFinalLeaf = fLocalPath.substr(slash + 1);
    tPartialRecord want;
    if (CQVConnObject* conn = GetCQVConnObj()) want.server = conn->GetName();
    want.container = objID;
    want.index = index;
    const int dirFd = OpenFolder();
    if (dirFd < 0) return kFileNotFound;
    bool resume = false;
    std::string leaf;
    ReleasePartialLock();
    tFileErrors e = OpenPartialDownload(dirFd, fFinalLeaf, want, mayResume, &leaf, &fRecord, &resume, &fPartialLock);
    if (!e && resume && !fRecord.known) e = ResetPartialFile(dirFd, leaf);
    close(dirFd);
    if (e) return e;
    fPartialLeaf = leaf;
    std::string win;
    if (!QvWinFolder(fFolder + "/" + fPartialLeaf, win)) return kFileBadPath;
    if (tFileErrors b = fXfr.file->IByPath(win.c_str())) return b;
    RememberLocalPath();
    return 0;
}

bool CFileXfr::PartialIsStale(const tMacFileInfo& info) {
    if (fPartialLeaf.empty()) return false;
    const bool resuming = fXfr.resumeOffset > 0 || fXfr.fork == kResourceFork;
    const bool stale = resuming && !SameServerFile(fRecord, info);
    fRecord.known = true;
    fRecord.dataLength = info.dataLength;
    fRecord.resourceLength = info.resourceLength;
    fRecord.created = info.created;
    fRecord.modified = info.modified;
    fRecord.name.assign(reinterpret_cast<const char*>(info.name + 1), info.name[0]);
    const int dirFd = OpenFolder();
    if (dirFd >= 0) {
        if (WritePartialRecord(dirFd, fPartialLeaf, fRecord) != 0)
            TQprintf("Partial download record not written: %s\n", fPartialLeaf.c_str());
        close(dirFd);
    }
    return stale;
}

int CFileXfr::RestartDownload() {
    TQprintf("Partial file %s holds other contents than the server now sends: downloading again\n",
             fPartialLeaf.c_str());
    CloseLocalFile();
    const int dirFd = OpenFolder();
    if (dirFd < 0) return kFileNotFound;
    const tFileErrors e = ResetPartialFile(dirFd, fPartialLeaf);
    close(dirFd);
    if (e) return e;
    fXfr.fork = kDataFork;
    fXfr.resumeOffset = 0;
    fXfr.done = 0;
    fXfr.forkPosition = 0;
    return RestartDownloadRequest();
}

int CFileXfr::FinishPartial() {
    if (fPartialLeaf.empty()) return 0;
    const int dirFd = OpenFolder();
    if (dirFd < 0) return kFileNotFound;
    std::string chosen;
    const tFileErrors e = FinishPartialDownload(dirFd, fPartialLeaf, fFinalLeaf, fReplaceFinal, &chosen);
    close(dirFd);
    if (e) return e;
    ReleasePartialLock();
    fPartialLeaf.clear();
    std::string win;
    if (QvWinFolder(fFolder + "/" + chosen, win)) fXfr.file->IByPath(win.c_str());
    RememberLocalPath();
    return 0;
}

void CFileXfr::DiscardPartial() {
    if (fPartialLeaf.empty()) return;
    const int dirFd = OpenFolder();
    if (dirFd >= 0) {
        unlinkat(dirFd, PartialRecordLeaf(fPartialLeaf).c_str(), 0);
        close(dirFd);
    }
    ReleasePartialLock();
    fPartialLeaf.clear();
}

void CFileXfr::ReportPartialKept(int32_t error) {
    fQuiet = true;
    std::string text = error ? "(" + std::to_string(error) + ") " : std::string();
    text += fName.empty() ? fFinalLeaf : fName;
    text += fLocalPath.empty() ? std::string(" is incomplete")
                               : " is incomplete: the bytes received so far are in " + fLocalPath;
    TQprintf("File Transfer Failed because %s\n", text.c_str());
    unsigned char ptext[256];
    CtoPstrncpy(ptext, text.c_str(), 255);
    ReportAnError(0, kErrTransferFailed, ptext);
}

void CFileXfr::CancelByUser() {
    fQuiet = true;
    AbortXfr();
}

void CFileXfr::IByObjOpen(const tReplyData* reply) {
    const uint8_t* r = reply->bytes;
    fObjID = HostGet16(r + kOpenReplyObjectID);
    fObjType = r[kOpenReplyType];
    fXfr.downloadOptions = kDownloadView;
    fXfr.fork = kDataFork;
    fOpenedByOpen = 1;
    // Until the file's information arrives, its size is the open reply's.
    HostPut16(fSavedReply + kXfrReplyObjectID, fObjID);
    fSavedReply[kSavedObjectType] = static_cast<uint8_t>(fObjType);
    tMacFileInfo info;
    info.dataLength = static_cast<uint32_t>(HostGet32(r + kOpenReplyDataSize));
    WriteMacFileInfo(info, fSavedReply + kXfrReplyFileInfo);
}

namespace {

// The server's answers that begin a download or an upload.
bool BeginsATransfer(int code) {
    switch (code) {
        case kReqDownload:
        case kReplyDownloadOther:
        case kReqUpload:
        case kReqUploadAttachment:
        case kReplyUploadOther:
            return true;
        default:
            return false;
    }
}

}  // namespace

void CFileXfr::HandleReply(int code, tReplyData* reply) {
    if (!BeginsATransfer(code)) {
        CQVServObject::HandleReply(code, reply);
        return;
    }
    if (RequestMatch(code, reply, nullptr) != 0) SafeDisposeMe();
}

int CFileXfr::RequestMatch(int code, tReplyData* reply, CQVSendReply* sendReply) {
    if (fAbortPending && BeginsATransfer(code)) {
        // Aborted while the request was on its way: the transfer the server
        // began is stopped at once, and this one ends.
        if (HostGet16(reply->bytes + kXfrReplyError) == 0) SendStop(HostGet16(reply->bytes + kXfrReplyObjectID));
        fObjID = -1;
        return kCanceled;
    }
    switch (code) {
        case kReqDownload:
        case kReplyDownloadOther: {
            const int16_t error = HostGet16(reply->bytes + kXfrReplyError);
            if (error == 0 && fXfr.downloadOptions == kDownloadView && !fViewerDecided) {
                // The first data packet decides where the data goes.
                std::memcpy(fSavedReply, reply->bytes, kSavedReplySize);
                fObjID = HostGet16(reply->bytes + kXfrReplyObjectID);
                return 0;
            }
            // Saved, not viewed: the data goes to the file.
            fViewerDecided = 1;
            const int e = error ? error : StartDownloadReply(reply);
            if (e == kRestarted) return 0;
            if (e != 0) {
                if (e != kCanceled) ReportFileError(kErrCannotOpenFile, e);
                AbortXfr();
            }
            return e;
        }
        case kReqUpload:
        case kReqUploadAttachment:
        case kReplyUploadOther: {
            const int16_t error = HostGet16(reply->bytes + kXfrReplyError);
            const int e = error ? error : StartUploadReply(reply);
            if (e != 0) {
                if (e != kCanceled) ReportFileError(kErrCannotOpenFile, e);
                AbortXfr();
            }
            return e;
        }
        default: {
            const int e = CQVServObject::RequestMatch(code, reply, sendReply);
            if (e == 0 && IsObjTypeAFile(fObjType)) IByObjOpen(reply);
            return e;
        }
    }
}

int CFileXfr::HandleUnsolicitedDownload(const tMacFileInfo& info) {
    CFile* file = nullptr;
    if (int e = CreateNewDownloadFileRef(GetCQVConnObj(), info.name, info.creator, info.type, 1, 1, &file)) return e;
    fXfr.file = file;
    RememberLocalPath();
    return 0;
}

int CFileXfr::StartDownloadReply(tReplyData* reply) {
    fXfr.direction = kXfrDownload;
    tMacFileInfo info;
    ReadMacFileInfo(reply->bytes + kXfrReplyFileInfo, &info);
    unsigned char name[256];
    std::memcpy(name, info.name, info.name[0] + 1u);
    TQTranslate(name, GetServerCharset(), GetLocalCharset());
    fName = FilexfrPString(name);
    if (!fXfr.file) {
        int e = 0;
        if (fOpenedByOpen) {
            // The user opened the file: it goes to the private download folder.
            e = CreateRefToTempFolder(name, info.creator, info.type, &fXfr.file);
            RememberLocalPath();
            if (!e) e = PreparePartial(fObjID, static_cast<int16_t>(fIndex), false, false);
        } else {
            fXfr.downloadOptions = kDownloadSaveOnly;
            std::memcpy(info.name, name, name[0] + 1u);
            e = HandleUnsolicitedDownload(info);
            // The user chose the place (and confirmed replacing a file there).
            if (!e && (fXfr.file->ObjType() & kFileKindDisk))
                e = PreparePartial(HostGet16(reply->bytes + kXfrReplyObjectID), -1, false, true);
        }
        if (e) return e;
    }
    // A resumed download goes on only when the server still sends the
    // contents the partial file holds; other contents start again at byte 0.
    if (PartialIsStale(info)) {
        SendStop(HostGet16(reply->bytes + kXfrReplyObjectID));
        fObjID = -1;
        if (const int e = RestartDownload()) return e;
        return kRestarted;
    }
    fXfr.total = info.dataLength + info.resourceLength;
    MacFileInfoToGenericFileInfo(info, &fXfr.info);
    // A server that sends no date: the file is dated when it arrives.
    if (fXfr.info.created == 0 || fXfr.info.modified == 0) {
        unsigned long now = 0;
        TQGetDateTime(&now);
        if (fXfr.info.created == 0) fXfr.info.created = fXfr.info.modified ? fXfr.info.modified : static_cast<uint32_t>(now);
        if (fXfr.info.modified == 0) fXfr.info.modified = static_cast<uint32_t>(now);
    }
    std::memcpy(fXfr.info.name, name, std::min<int>(name[0], 63) + 1u);
    fXfr.info.name[0] = static_cast<unsigned char>(std::min<int>(name[0], 63));
    const bool resuming = fXfr.resumeOffset > 0 || fXfr.fork == kResourceFork;
    CFile* file = fXfr.file;
    if (!resuming) {
        const int e = file->Create();
        if (e && e != kFileExists) return e;
    }
    file->SetFork(fXfr.fork == kResourceFork ? forkResource : forkData);
    if (int e = file->Open(fsRead | fsWrite, shareDenyWrite)) return e;
    ::MarkFileAsPartial(file);
    if (resuming) {
        fXfr.forkPosition = fXfr.resumeOffset;
        if (file->Seek(static_cast<LONG>(fXfr.resumeOffset), seekFromStart) != static_cast<LONG>(fXfr.resumeOffset))
            return kFileSeekError;
    } else if (file->Seek(0, seekFromEnd) != 0) {
        // Cut only a file that holds something: cutting an empty one to
        // nothing makes the file system write the whole download out when
        // the file is closed, which the closing download then waits for.
        if (int e = file->SetEOF(0)) return e;
    }
    if (!resuming && file->Seek(0, seekFromStart) != 0) return kFileSeekError;
    fXfr.launchState = fXfr.downloadOptions == kDownloadView ? 1 : 0;
    fObjID = HostGet16(reply->bytes + kXfrReplyObjectID);
    fObjType = kFilexfrTransferObjectType;
    fXfr.state = kXfrTransferring;
    return CreateProgressWindow();
}

void CFileXfr::HandleObjData(tReplyData* reply) {
    if (fFinished) return;
    uint8_t* r = reply->bytes;
    const int16_t kind = HostGet16(r + kObjDataKind);
    if (fViewerDecided) {
        if ((kind == kDataFork || kind == kResourceFork) && fXfr.state == kXfrTransferring) DriveDownload(reply);
        return;
    }
    switch (kind) {
        case kFileInfoData: {
            std::memcpy(fSavedReply + kXfrReplyFileInfo, r + kObjDataFileInfo, kMacFileInfoSize);
            HostPut16(fSavedReply + kXfrReplyObjectID, fObjID);
            fSavedReply[kSavedObjectType] = static_cast<uint8_t>(fObjType);
            return;
        }
        case kFileDescription:
            return;
        case kDataFork:
        case kResourceFork:
            FirstDataPacket(reply);
            return;
        default:
            TQprintf("Unhandled ObjData in CFileXfr\n");
    }
}

int CFileXfr::FirstDataPacket(tReplyData* reply) {
    tMacFileInfo saved;
    ReadMacFileInfo(fSavedReply + kXfrReplyFileInfo, &saved);
    if (saved.type == 0 && saved.creator == 0) {
        TQGetCreatorAndFileType(saved.name, &saved.creator, &saved.type);
        WriteMacFileInfo(saved, fSavedReply + kXfrReplyFileInfo);
    }
    if (fAbortPending) {
        SendStop(HostGet16(fSavedReply + kXfrReplyObjectID));
        fObjID = -1;
        SafeDisposeMe();
        return kCanceled;
    }
    if (OfferToViewer(reply, saved)) return 0;
    // No viewer takes the data: it goes to a file.
    fViewerDecided = 1;
    tReplyData replay{};
    std::memcpy(replay.bytes, fSavedReply, kSavedReplySize);
    HostPut16(replay.bytes + kXfrReplyError, 0);
    const int16_t savedID = HostGet16(fSavedReply + kXfrReplyObjectID);
    if (const int e = RequestMatch(kReqDownload, &replay, nullptr)) {
        SendStop(savedID);
        fObjID = -1;
        SafeDisposeMe();
        return e;
    }
    // Asked again from the start: this packet belongs to the old answer.
    if (fXfr.state != kXfrTransferring) return 0;
    return DriveDownload(reply);
}

bool CFileXfr::OfferToViewer(tReplyData* reply, const tMacFileInfo& saved) {
    auto make = ViewerHooks().makeDownloadViewer;
    if (!make || fXfr.downloadOptions != kDownloadView) return false;
    // A resumed download brings only the rest of the file: it goes on into
    // the file it resumes.
    if (fXfr.resumeOffset > 0 || fXfr.fork == kResourceFork) return false;
    tGenericFileInfo info{};
    MacFileInfoToGenericFileInfo(saved, &info);
    unsigned char name[256];
    std::memcpy(name, saved.name, saved.name[0] + 1u);
    TQTranslate(name, GetServerCharset(), GetLocalCharset());
    const int n = std::min<int>(name[0], 63);
    std::memcpy(info.name + 1, name + 1, static_cast<size_t>(n));
    info.name[0] = static_cast<unsigned char>(n);
    if (IsHtmlFile(info)) return false;
    const int16_t savedID = HostGet16(fSavedReply + kXfrReplyObjectID);
    int32_t error = 0;
    CQVServObject* viewer =
        make(GetCQVConnObj(), info, gEvent.shift, fSavedReply[kSavedObjectType], savedID, fOpenedByOpen, &error);
    if (!viewer && error == 0) return false;
    // From here on the server object is the viewer's, or nobody's.
    fViewerDecided = 1;
    fObjID = -1;
    // The empty file made for the download is not needed.
    if (fXfr.file && !Pipe()) {
        CloseLocalFile();
        DiscardPartial();
        fXfr.file->Delete();
        fXfr.file->Dispose();
        fXfr.file = nullptr;
    }
    if (viewer) {
        viewer->HandleObjData(reply);
    } else {
        ReportAnError(0, error, reinterpret_cast<const unsigned char*>(""));
        SendStop(savedID);
    }
    SafeDisposeMe();
    return true;
}

int CFileXfr::DriveDownload(tReplyData* reply) {
    if (!fXfr.file) return kFileNotOpen;
    const uint8_t* r = reply->bytes;
    const uint16_t word = static_cast<uint16_t>(HostGet16(r + kObjDataCount));
    const int32_t count = std::min<int32_t>(word & ~kLastPacketBit, kZOVMaxRecord - kObjDataBytes);
    int e = 0;
    // Never more than the server announced: a packet past the total is refused.
    if (fXfr.done + static_cast<uint32_t>(count) > fXfr.total) e = kFileBadData;
    if (!e && count > 0) e = WriteReceived(r + kObjDataBytes, count);
    if (!e && (word & kLastPacketBit)) e = WriteHeld();
    if (!e) {
        UpdateProgressWindow(false);
        fXfr.done += static_cast<uint32_t>(count);
        fXfr.forkPosition += static_cast<uint32_t>(count);
    }
    if (const int end = EndOfDownloadPiece(e, (word & kLastPacketBit) != 0); end <= 0) return end;
    if (fXfr.fork == kDataFork) {
        SendStop(fObjID);
        fXfr.file->SetFork(forkData);
    }
    WriteTypeCreatorAndDates(fXfr.file, fXfr.info);
    fXfr.state = kXfrIdle;
    CloseProgressWindow();
    if (const int e = FinishPartial()) {
        ReportPartialKept(e);
        return -1;
    }
    DownloadSuccess();
    return 0;
}

int CFileXfr::EndOfDownloadPiece(int error, bool last) {
    if (!error && !last) return 0;
    if (!error) error = fXfr.file->SetEOF(static_cast<LONG>(fXfr.forkPosition));
    if (error) {
        if (fPartialLeaf.empty())
            ReportFileError(kErrTransferFailed, error);
        else
            ReportPartialKept(error);
        fQuiet = true;
        AbortXfr();
        return -1;
    }
    fXfr.file->Close();
    UpdateProgressWindow(true);
    return 1;
}

void CFileXfr::DownloadSuccess() {
    MakeFileReadOnly(fXfr.file, 1);
    if (fXfr.launchState == 1) fXfr.launchState = 2;
}

int CFileXfr::EndOfFork() {
    CloseLocalFile();
    if (Pipe()) fXfr.file->Close();
    UpdateProgressWindow(true);
    fXfr.endOfFork = 0;
    if (fXfr.fork == kDataFork) {
        fXfr.endOfFork = 1;
        fXfr.fork = kResourceFork;
    } else {
        fXfr.state = kXfrIdle;
        CloseProgressWindow();
        if (fXfr.direction == kXfrUpload && fDeleteSourceWhenSent && fXfr.file && !Pipe()) {
            fDeleteSourceWhenSent = false;
            if (const int e = fXfr.file->Delete(); e != 0) TQprintf("Uploaded file not deleted: %d\n", e);
        }
    }
    return 0;
}

void CFileXfr::MarkFileAsPartial() { ::MarkFileAsPartial(fXfr.file); }

void CFileXfr::AbortXfr() {
    if (fXfr.state == kXfrIdle) {
        if (!fFinished) fAbortPending = true;
        return;
    }
    const int16_t id = fObjID;
    fXfr.state = kXfrIdle;
    if (fXfr.direction == kXfrDownload) {
        if (CFilePipe* pipe = Pipe()) {
            pipe->Abort();
        } else if (fXfr.file) {
            CloseLocalFile();
            if (fXfr.deleteWhenAborted) {
                DiscardPartial();
                fXfr.file->Delete();
            } else {
                ::MarkFileAsPartial(fXfr.file);
                if (!fQuiet && !fPartialLeaf.empty()) ReportPartialKept(0);
            }
        }
    } else {
        CloseLocalFile();
    }
    SendStop(id);
    CloseProgressWindow();
}

void CFileXfr::RequestFail(int code, tReplyData* reply) {
    const int16_t error = HostGet16(reply->bytes);
    if (code == kReqUploadPacket && error != 0) AbortXfr();
    if (fXfr.state == kXfrTransferring && code != kReqUploadPacket) AbortXfr();
    if (error != 0) {
        unsigned char empty[1] = {0};
        ReportAnError(0, error, empty);
    }
    // The transfer is a server object of the connection: it goes in the idle
    // pass, never straight after the failed reply.
    SafeDisposeMe();
}

// ---------------------------------------------------------------------------
// Progress. In a running application the transfer shows its progress window;
// the progress line also goes to the debug log as the transfer moves (at most
// once a second).

int CFileXfr::CreateProgressWindow() {
    fStartTime = Ticks();
    fProgressOpen = 1;
    fProgressLookBytes = 0;
    fProgressLookDone = fXfr.done;
    // A download to be viewed shows its window only once its first packet has
    // gone to a file instead of a viewer; a transfer has one window at most.
    const bool mayGoToViewer =
        fXfr.direction == kXfrDownload && fXfr.downloadOptions == kDownloadView && !fViewerDecided;
    if (gApp && !fProgressWind && !mayGoToViewer) {
        const int16_t form = fXfr.direction == kXfrDownload ? kDownloadProgressFormID : kUploadProgressFormID;
        auto* wind = new CXfrProgressWind([this] { CancelByUser(); }, [this] { fProgressWind = nullptr; });
        fProgressWind = wind;
        if (const int e = wind->IXfrProgressWind(form, fName, fXfr.launchState == 1)) {
            wind->Detach();
            fProgressWind = nullptr;
            wind->Dispose();
            fProgressOpen = 0;
            return e;
        }
    }
    UpdateProgressWindow(true);
    return 0;
}

void CFileXfr::UpdateProgressWindow(bool force) {
    if (!fProgressOpen) return;
    // Asked for every packet: a fast transfer looks at the clock once for a
    // run of bytes that takes it about a tick to move, not for each packet.
    // The run doubles while the clock has not moved between two looks (up to
    // kProgressLookMost bytes) and halves when it moved by more than one tick.
    if (!force && fXfr.done - fProgressLookDone < fProgressLookBytes) return;
    const uint32_t now = Ticks();
    if (!force) {
        if (now == fProgressLookTick)
            fProgressLookBytes = std::min<uint32_t>(std::max<uint32_t>(2 * fProgressLookBytes, 1024), kProgressLookMost);
        else if (now - fProgressLookTick > 1)
            fProgressLookBytes /= 2;
        fProgressLookTick = now;
        fProgressLookDone = fXfr.done;
    }
    if (!force && static_cast<int32_t>(now - gNextProgressUpdate) < 0) return;
    const int32_t percent = ProgressPercent(fXfr.done, fXfr.total);
    const uint32_t seconds = (now - fStartTime) / kTicksPerSecond;
    const uint32_t rate = seconds ? fXfr.done / seconds : 0;
    std::string line = std::to_string(percent) + "% " + fName;
    fProgressTitle = line.substr(0, 256);
    const bool known = fXfr.done > 0 && rate > 0;
    const uint32_t left = known ? (fXfr.total - std::min(fXfr.done, fXfr.total)) / rate : 0;
    if (fProgressWind)
        fProgressWind->ShowProgress(fXfr.total, fXfr.done, percent, known ? static_cast<int32_t>(left) : -1,
                                    fProgressTitle);
    const std::string remaining = known ? ", " + std::to_string(left) + " s left" : std::string();
    TQprintf("%s %s: %u of %u bytes%s\n", fXfr.direction == kXfrDownload ? "Download" : "Upload",
             fProgressTitle.c_str(), static_cast<unsigned>(fXfr.done), static_cast<unsigned>(fXfr.total),
             remaining.c_str());
    gNextProgressUpdate = now + kProgressTicks;
}

void CFileXfr::CloseProgressWindow() {
    if (fOpenedByOpen)
        fFinished = 1;
    else
        fObjID = -1;
    fProgressOpen = 0;
    if (CXfrProgressWind* wind = fProgressWind) {
        fProgressWind = nullptr;
        wind->Detach();
        wind->Close();
        TQPlaySound(kXfrDoneSound);
    }
    SafeDisposeMe();
}

// A finished download that was to be opened. A settings document or resource
// file is offered for merging into the connection's settings document: the
// merge dialog checks the file and shows what it holds, and nothing is merged
// until the user chooses Update. Anything else is opened only when its
// content is of a kind a viewer shows safely; nothing is ever run.
void CFileXfr::FinishedFile() {
    const bool settings = fXfr.info.type == kSettingsType || fXfr.info.type == kSettingsDocType ||
                          HasSuffix(fXfr.info.name, ".qv") || HasSuffix(fXfr.info.name, ".rez");
    unsigned char name[256];
    CtoPstrncpy(name, fName.c_str(), 255);
    if (settings) {
        OfferSettingsUpdate(name);
        return;
    }
    if (fLocalPath.empty() || !MayOpenDownloadedFile(fLocalPath)) {
        TQprintf("Download saved, not opened: %s\n", fLocalPath.c_str());
        ReportAnError(0, kErrNoViewer, name);
        return;
    }
    if (fXfr.file->Launch(nullptr, 0) != 0) ReportAnError(0, kErrNoViewer, name);
}

// The merge dialog takes the downloaded file over and deletes it when it
// closes. When the dialog cannot be opened (no settings document, a file
// that is not a sound resource file) it goes at once, and the user is told
// why with the file's name.
void CFileXfr::OfferSettingsUpdate(const unsigned char* name) {
    CloseLocalFile();
    CFile* file = fXfr.file;
    fXfr.file = nullptr;
    auto* conn = dynamic_cast<CQVClientConnObj*>(GetCQVConnObj());
    if (conn && !CQVConnObject::IsValidConObj(conn)) conn = nullptr;
    TQprintf("Settings update offered: %s\n", fLocalPath.c_str());
    auto* dialog = new CRezUpdt;
    if (const int e = dialog->IRezUpdt(file, conn)) {
        dialog->Dispose();
        TQprintf("Settings update refused (%d): %s\n", e, fLocalPath.c_str());
        ReportAnError(0, e, name);
    }
}
