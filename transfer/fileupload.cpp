// The upload direction of the file transfer: the request that makes the
// server's file object, the reply that may ask to resume, and the packets the
// connection's idle pass sends while the link has room.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "client/connobject.h"
#include "client/hostorder.h"
#include "foundation/debug_out.h"
#include "foundation/lptranslate.h"
#include "foundation/tqstrings.h"
#include "link/zov.h"
#include "transfer/filexfr.h"
#include "transfer/xfrnames.h"

namespace {

constexpr int kOptionResume = 0x1;
constexpr int kOptionMemory = 0x2;
constexpr int kReplyResumeFork = 4;
// Offsets into the reply: the fork to resume in is a 16-bit value at 4, followed by the 32-bit
// byte offset at 6.
constexpr int kReplyResumeOffset = 6;
// Object id, fork, a zero word and the count word, two bytes each; the file's bytes follow at 8.
constexpr int kPacketHeader = 8;
constexpr int kTransferObjectType = 20;
constexpr uint32_t kLinkCanSendBit = 0x2;

std::string PString(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

bool SameNameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter: toupper is undefined for a negative char, which an accented
               // letter can be.
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

}  // namespace

// Owns the file until UploadAFile succeeds; from then on fXfr holds it and the destructor disposes
// of it.
int CFileXfr::UploadFile(tXfrType kind, int16_t containerID, int16_t index, ConstStringPtr expectedName, int resume) {
    CFile* file = CFile::NewDiskFile();
    if (!file) return kFileNoMemory;
    if (file->IByDialog(0, pickOpen, 9, nullptr) != 0) {
        file->Dispose();
        return kFileCanceled;
    }
    // A resumed upload must continue with the same file, so a choice whose name differs in more
    // than case is refused before any request is sent.
    if (resume && expectedName) {
        char chosen[64] = {};
        file->GetFileName(chosen);
        if (!SameNameNoCase(chosen, PString(expectedName))) {
            fName = PString(expectedName);
            unsigned char text[256];
            CtoPstrncpy(text, fName.c_str(), 255);
            ReportAnError(0, kErrResumeNameMismatch, text);
            file->Dispose();
            return kErrResumeNameMismatch;
        }
    }
    const int e = UploadAFile(kind, containerID, index, file, resume, 0);
    // Disposing here cannot release the file twice, because a failed UploadAsNamedFile has already
    // cleared fXfr.file.
    if (e) file->Dispose();
    return e;
}

int CFileXfr::UploadAFile(tXfrType kind, int16_t containerID, int16_t index, CFile* file, int resume,
                          int memoryOption) {
    return UploadAsNamedFile(kind, containerID, index, file, nullptr, resume, memoryOption);
}

// Opens the source and asks the server for a file object; the data follows later, from
// DriveUpload, once StartUploadReply has accepted the answer. When `name` is given, it replaces
// the file's own name in the request.
int CFileXfr::UploadAsNamedFile(tXfrType kind, int16_t containerID, int16_t index, CFile* file, ConstStringPtr name,
                                int resume, int memoryOption) {
    if (!file) return kErrCannotOpenFile;
    InitXfr(&fXfr);
    fXfr.file = file;
    fXfr.fork = kDataFork;
    fXfr.memoryOption = memoryOption;
    tGenericFileInfo local{};
    tMacFileInfo mac;
    int e = ReadFullFileInfo(file, &local);
    if (!e) {
        GenericFileInfoToMacFileInfo(local, &mac);
        if (name) {
            const int n = std::min<int>(name[0], kMacFileNameMax);
            mac.name[0] = static_cast<unsigned char>(n);
            std::memcpy(mac.name + 1, name + 1, static_cast<size_t>(n));
        }
        // Taken before the translation: fName is shown to the user in the local character set,
        // while mac.name goes to the server in its own.
        fName = PString(mac.name);
        TQTranslate(mac.name, GetLocalCharset(), GetServerCharset());
        file->SetFork(forkData);
        e = file->Open(fsRead, shareDenyWrite);
    }
    // A prepared upload stops here with the source open and recorded in fXfr, and nothing sent.
    if (!e && kind == xfrPrepare) return 0;
    if (!e && kind != xfrNormal && kind != xfrAttachment) e = kFileProgramError;
    if (!e) {
        const int version = GetCQVConnObj() ? GetCQVConnObj()->GetServerVersion() : 0;
        const int options = (resume ? kOptionResume : 0) | (memoryOption && kind == xfrAttachment ? kOptionMemory : 0);
        tReqData record = MakeUploadRequest(version, static_cast<int16_t>(options), containerID, index, mac);
        const int code = kind == xfrNormal ? kReqUpload : kReqUploadAttachment;
        if (kind == xfrNormal)
            TQprintf("UploadAFile xfrNormal: ObjID: %d Index %d Options %d\n", containerID, index, options);
        e = SendRequest(code, &record, kReplyUploadOther, 0);
        if (!e) return 0;
    }
    if (file->IsOpen()) file->Close();
    // The name is still missing when reading the file's information was what failed; the report
    // below needs one.
    if (fName.empty()) {
        unsigned char n[256] = {0};
        file->GetFileName(n);
        fName = PString(n);
    }
    ReportFileError(kErrCannotOpenFile, e);
    // Gives the file back to the caller, who still owns it after a failure. The detailed error
    // appears only in the report; the return value is the general one.
    fXfr.file = nullptr;
    return kErrCannotOpenFile;
}

int CFileXfr::StartUploadReply(tReplyData* reply) {
    fXfr.direction = kXfrUpload;
    const uint8_t* r = reply->bytes;
    if (fXfr.file) {
        if (int e = ReadFullFileInfo(fXfr.file, &fXfr.info)) return e;
    }
    fXfr.total = fXfr.info.dataLength + fXfr.info.resourceLength;
    const int version = GetCQVConnObj() ? GetCQVConnObj()->GetServerVersion() : 0;
    const int16_t resumeFork = HostGet16(r + kReplyResumeFork);
    // A resume fork of 0 means the server wants the file from its beginning.
    if (version > kUploadResumeVersion && resumeFork != 0) {
        const auto offset = static_cast<uint32_t>(HostGet32(r + kReplyResumeOffset));
        if (resumeFork != kDataFork && resumeFork != kResourceFork) return kFileBadData;
        if (resumeFork == kDataFork && offset > fXfr.info.dataLength) return kFileBadData;
        fXfr.done = offset;
        if (resumeFork != fXfr.fork) {
            // The server already has the whole data fork, so it is closed and its length counted
            // as done. With 1000 data bytes and a resume offset of 50 in the resource fork, done
            // becomes 50 + 1000 = 1050.
            EndOfFork();
            fXfr.done += fXfr.info.dataLength;
        } else if (int e = SeekSource(offset)) {
            return e;
        }
    }
    fObjID = HostGet16(r + 2);
    fObjType = kTransferObjectType;
    // DriveUpload sends nothing before this state, so it is set only after the position and the
    // object id are in place.
    fXfr.state = kXfrTransferring;
    return CreateProgressWindow();
}

// Reads the next block into the staging buffer. End of file is reported through `last` and not as
// an error, so bytes that arrive together with it are still sent; a read of 0 bytes counts as the
// end too.
int CFileXfr::ReadStaging(LONG* got, bool* last) {
    *got = kStagingSize;
    const int e = fXfr.file->Read(fXfr.staging, got);
    *last = e == kFileEOF || (e == 0 && *got == 0);
    return e == kFileEOF ? 0 : e;
}

int CFileXfr::SeekSource(uint32_t offset) {
    if (!fXfr.file || fXfr.file->Seek(static_cast<LONG>(offset), seekFromStart) != static_cast<LONG>(offset))
        return kFileSeekError;
    return 0;
}

void CFileXfr::DriveUpload() {
    tLinkCB* link = GetCQVConnObj() ? GetCQVConnObj()->GetLCB() : nullptr;
    if (!link || fXfr.state != kXfrTransferring || fXfr.direction != kXfrUpload) return;
    int readError = 0;
    // A packet is the whole record: its header and the bytes fill the link's
    // packet size.
    const int32_t room = std::min<int32_t>(ZOVPacketSize(link), kZOVMaxRecord) - kPacketHeader;
    if (room <= 0) return;
    tReqData packet{};
    // Limits how much one call may send.
    for (int pass = 0; pass < kPacketsPerPass && !readError; ++pass) {
        // The link's status before the first packet; the window's room, which
        // the records just queued change, before each one after it.
        if (pass == 0) {
            uint32_t flags = 0;
            if (ZOVStatus(link, &flags, nullptr) != 0 || !(flags & kLinkCanSendBit)) break;
        } else if (!ZOVCanSendMore(link)) {
            break;
        }
        // The id and fork are written before the packet is filled, because EndOfFork below may
        // switch the fork or, after the last one, clear fObjID; this packet still belongs to the
        // old values.
        HostPut16(packet.bytes, fObjID);
        HostPut16(packet.bytes + 2, static_cast<int16_t>(fXfr.fork));
        HostPut16(packet.bytes + 4, 0);
        int32_t count = 0;
        uint16_t last = 0;
        for (;;) {
            // Staged bytes go out before endOfFork is looked at, so the final block is never cut
            // off. A packet may span two reads: with a room of 512 and 1500 bytes staged, two
            // packets take 1024, and the third takes the remaining 476 and 36 from the next read.
            if (fXfr.stagingCount > 0) {
                const int32_t n = std::min(fXfr.stagingCount, room - count);
                std::memcpy(packet.bytes + kPacketHeader + count, fXfr.staging + fXfr.stagingPosition,
                            static_cast<size_t>(n));
                count += n;
                fXfr.stagingPosition += n;
                fXfr.stagingCount -= n;
                // A full packet leaves without knowing whether more follows. A fork of exactly
                // 1024 bytes with a room of 512 thus ends with a third packet that has count 0 and
                // the last bit.
                if (count == room) break;
            } else if (fXfr.endOfFork) {
                last = kLastPacketBit;
                // After the data fork this closes the source and leaves endOfFork set, so the
                // resource fork goes out as one empty last packet without another read.
                EndOfFork();
                break;
            } else {
                LONG got = 0;
                // Hides the outer `last`; the packet's own bit is set only in the endOfFork
                // branch, once the staging buffer is empty.
                bool last = false;
                const int e = ReadStaging(&got, &last);
                fXfr.stagingCount = static_cast<int32_t>(std::max<LONG>(got, 0));
                fXfr.stagingPosition = 0;
                if (e) {
                    readError = e;
                    break;
                }
                if (last) fXfr.endOfFork = 1;
            }
        }
        // The partly filled packet is dropped; the transfer is aborted below.
        if (readError) break;
        // The count shares its word with the last-packet bit, the same layout DriveDownload takes
        // apart on receipt.
        HostPut16(packet.bytes + 6, static_cast<int16_t>(count | last));
        fXfr.done += static_cast<uint32_t>(count);
        // The pass's packets go out together (see DriveUploads).
        GetCQVConnObj()->SendZOVInRun(kReqUploadPacket, &packet);
        // EndOfFork went idle after the resource fork, so there is nothing left to send.
        if (fXfr.state != kXfrTransferring) break;
    }
    UpdateProgressWindow(false);
    if (readError) {
        ReportFileError(kErrTransferFailed, readError);
        AbortXfr();
    }
}
