/*
 * Moves a voice recording between a voice pane and an attachment on the server, one object per
 * transfer. A download is pushed by the server: the reply gives the size and name, and each data
 * packet is handed to the pane. An upload is pulled by repeated DriveUpload calls, which read the
 * pane from the current offset while the link has room. Both directions send the data part first
 * and close with the resource part. The pane can vanish at any time, so it is looked up afresh
 * through a weak pointer at each step.
 */
#include "objects/voiceattach.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/hostorder.h"
#include "client/macfileinfo.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "link/zov.h"
#include "objects/formdoc.h"
#include "objects/voicepane.h"

namespace {

// Replies 22 and 27: the error word, the transfer object's id, and (22) the
// file's information.
constexpr int kXfrReplyObject = 2;
constexpr int kReplyFileInfo = 8;
// Object data: the part kind, the count word and the bytes.
constexpr int kObjDataKind = 2;
constexpr int kObjDataCount = 8;
// Request 10: object id, part kind, a zero word, the count word, the bytes.
constexpr int kPacketHeader = 8;
constexpr uint16_t kLastPacket = 0x8000;
constexpr int kFileNameMax = 64;
// An attachment that never finished uploading.
constexpr uint16_t kAttachIncomplete = 0x0400;
// The download rate is measured once this many ticks have passed.
constexpr uint32_t kRateTicks = 61;
constexpr int32_t kPartData = 12;
constexpr int32_t kPartResource = 13;

uint32_t Ticks() { return static_cast<uint32_t>(TQTickCount()); }

}  // namespace

bool HasWavSuffix(const std::string& name) {
    // A bare ".wav" has no name before the suffix and is refused; "a.WAV" passes after lowering.
    if (name.size() <= 4) return false;
    std::string tail = name.substr(name.size() - 4);
    // The cast matters because tolower is undefined for negative values other than EOF, which a
    // plain char may hold.
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".wav";
}

bool IsVoiceAttachment(const CFormDoc* document, int32_t index) {
    if (!document || index < 0) return false;
    const std::vector<tMLItem>& list = document->GetAttachments();
    if (static_cast<size_t>(index) >= list.size()) return false;
    const tMLItem& item = list[static_cast<size_t>(index)];
    if (item.Status() & kAttachIncomplete) return false;
    ConstStringPtr name = item.GetObjName();
    // The name is a length-prefixed string: name[0] is the count and the text starts at name + 1.
    // The file type decides only when the suffix does not.
    if (name && HasWavSuffix(std::string(reinterpret_cast<const char*>(name + 1), name[0]))) return true;
    const auto type = static_cast<TQOSType>(item.GetMLLong(kFieldAttach1));
    return type == kVoiceFileType || type == kWaveFileType;
}

CVoiceAttach::CVoiceAttach(CQVConnObject* conn, std::weak_ptr<CVoicePane*> pane)
    : CQVObject(conn), fPane(std::move(pane)) {
    // Paired with DecrementTransfers in the destructor, so the connection counts this object for
    // its whole life.
    if (GetCQVConnObj()) GetCQVConnObj()->IncrementTransfers();
}

CVoiceAttach::~CVoiceAttach() {
    if (CVoicePane* pane = Pane()) {
        if (fDirection == kVoiceXfrDownload)
            pane->DownloadGone(this);
        else
            pane->UploadGone();
    }
    // The parent is found again by its id, as it may have closed since UpLoad; then there is no
    // count left to lower.
    if (fUploadCounted)
        if (CQVObject* parent = Parent()) parent->DecrementUploads();
    // The connection is checked for validity before use, because it may have gone before this
    // object.
    if (CQVConnObject* conn = GetCQVConnObj(); conn && CQVConnObject::IsValidConObj(conn)) conn->DecrementTransfers();
}

CVoicePane* CVoiceAttach::Pane() const {
    auto held = fPane.lock();
    return held ? *held : nullptr;
}

CQVObject* CVoiceAttach::Parent() const {
    CQVConnObject* conn = GetCQVConnObj();
    if (fParentObject < 0 || !conn || !CQVConnObject::IsValidConObj(conn)) return nullptr;
    return dynamic_cast<CQVObject*>(conn->ObjIDToCQVServObject(static_cast<int16_t>(fParentObject)));
}

int CVoiceAttach::DownLoad(int16_t objectID, int16_t index) {
    fDirection = kVoiceXfrDownload;
    fIndex = index;
    fState = kVoiceXfrWaiting;
    // The fork and offset fields are not written below, so zeroing the record is what makes the
    // download begin at the start.
    tReqData record{};
    HostPut16(record.bytes, objectID);
    HostPut16(record.bytes + 2, index);
    // From the start: fork 0 at offset 0.
    return SendRequest(kVoiceReqDownload, &record, kVoiceReplyDownloadOther, 0);
}

int CVoiceAttach::UpLoad(int16_t parentID, int16_t index, int32_t size, const std::string& name) {
    fDirection = kVoiceXfrUpload;
    fParentObject = parentID;
    fIndex = index;
    fFileSize = size;
    fFileName = name.substr(0, kFileNameMax);
    if (CVoicePane* pane = Pane()) pane->SetUploading();
    tMacFileInfo info;
    info.type = kWaveFileType;
    info.creator = kVoiceUploadCreator;
    // The length byte and the copy use the same limit, so the name fits the record even if
    // kMacFileNameMax is below the 64 characters kept.
    const int n = std::min<int>(static_cast<int>(fFileName.size()), kMacFileNameMax);
    info.name[0] = static_cast<unsigned char>(n);
    std::memcpy(info.name + 1, fFileName.data(), static_cast<size_t>(n));
    info.dataLength = static_cast<uint32_t>(size);
    unsigned long now = 0;
    TQGetDateTime(&now);
    info.created = info.modified = static_cast<uint32_t>(now);
    // The newer record form, whatever the server's version.
    tReqData record = MakeUploadRequest(kUploadRecordVersion, 0, parentID, index, info);
    fState = kVoiceXfrWaiting;
    // The flag is set only if the parent was found and counted, so the destructor lowers the count
    // exactly when it was raised.
    if (CQVObject* parent = Parent()) {
        parent->IncrementUploads();
        fUploadCounted = true;
    }
    return SendRequest(kVoiceReqUpload, &record, kVoiceReplyUploadOther, 0);
}

int CVoiceAttach::RequestMatch(int code, tReplyData* reply, CQVSendReply* sendReply) {
    const uint8_t* r = reply->bytes;
    switch (code) {
        case kVoiceReqDownload:
        case kVoiceReplyDownloadOther: {
            // With the pane gone nothing is set up; the next data packet finds no pane either and
            // disposes of the object.
            if (!Pane()) return 0;
            fDirection = kVoiceXfrDownload;
            fObjID = HostGet16(r + kXfrReplyObject);
            fPart = kPartData;
            fState = kVoiceXfrMoving;
            tMacFileInfo info;
            ReadMacFileInfo(r + kReplyFileInfo, &info);
            fFileSize = static_cast<int32_t>(info.dataLength);
            fFileName.assign(reinterpret_cast<const char*>(info.name + 1), info.name[0]);
            return 0;
        }
        case kVoiceReqUpload:
        case kVoiceReplyUploadOther:
            fDirection = kVoiceXfrUpload;
            fObjID = HostGet16(r + kXfrReplyObject);
            fPart = kPartData;
            fState = kVoiceXfrMoving;
            // fTransferred is also the read offset into the recording, so it must be 0 before the
            // first packet.
            fTransferred = 0;
            return 0;
        default:
            return CQVObject::RequestMatch(code, reply, sendReply);
    }
}

void CVoiceAttach::HandleObjData(tReplyData* reply) {
    CVoicePane* pane = Pane();
    if (!pane) {
        SafeDisposeMe();
        return;
    }
    const uint8_t* r = reply->bytes;
    const int16_t kind = HostGet16(r + kObjDataKind);
    const auto word = static_cast<uint16_t>(HostGet16(r + kObjDataCount));
    if (kind == kPartData) {
        // The top bit of the count word marks the last packet and the rest is the length: 0x8064
        // means last, 100 bytes. The length is also held to what the reply record can contain.
        const int32_t length =
            std::min<int32_t>(word & ~kLastPacket, static_cast<int32_t>(sizeof reply->bytes) - kObjDataBytes);
        // The clock starts at the first packet, which leaves the wait for the server out of the
        // rate.
        if (fFirstPart) fStartTick = Ticks();
        if (pane->FillData(r + kObjDataBytes, length) != 0) {
            // What arrived stays playable; the rest is not taken.
            SafeDisposeMe();
            return;
        }
        if (fFirstPart) pane->SetTotalData(fFileSize);
        fFirstPart = false;
        fTransferred += length;
        // Unsigned subtraction stays right when the tick counter wraps around.
        const uint32_t elapsed = Ticks() - fStartTick;
        // The rate is whole bytes per tick: 30500 bytes in 61 ticks give 500. The threshold also
        // keeps the divisor from being 0.
        if (elapsed >= kRateTicks) pane->SetDownloadRate(fTransferred / static_cast<int32_t>(elapsed));
    } else if (kind == kPartResource && (word & kLastPacket)) {
        // An empty fill tells the pane that the data is complete. The last packet of the data part
        // does not do this; only that of the resource part does.
        pane->FillData(nullptr, 0);
        SafeDisposeMe();
    }
}

// Sends one packet and returns true while more are to follow. False means that the upload has
// finished or failed, and fState is idle in both cases.
bool CVoiceAttach::SendPacket(int32_t room) {
    tReqData packet{};
    HostPut16(packet.bytes, fObjID);
    HostPut16(packet.bytes + 2, static_cast<int16_t>(fPart));
    int32_t count = 0;
    if (fPart == kPartData) {
        CVoicePane* pane = Pane();
        count = pane ? pane->GetDataFromOffset(packet.bytes + kPacketHeader, room, fTransferred) : -1;
        if (count < 0) {
            // The recording went while it was being sent: the upload ends
            // without claiming bytes it does not have.
            ReportAnError(0, kVoiceErrTransferFailed, reinterpret_cast<const unsigned char*>("\x06(6001)"));
            fState = kVoiceXfrIdle;
            SafeDisposeMe();
            return false;
        }
    }
    // A packet that is not full ends the data. With room for 1000 bytes, a recording of 2500 goes
    // as 1000, 1000 and 500, the last with the word 0x81F4. One of 2000 needs a third, empty
    // packet with the word 0x8000.
    const bool last = fPart == kPartResource || count < room;
    HostPut16(packet.bytes + 6, static_cast<int16_t>(count | (last ? kLastPacket : 0)));
    fTransferred += count;
    GetCQVConnObj()->SendZOV(kVoiceReqPacket, &packet, false);
    if (!last) return true;
    if (fPart == kPartData) {
        // The resource part has no bytes: the next call sends one empty packet marked last, and
        // that ends the upload.
        fPart = kPartResource;
        return true;
    }
    fState = kVoiceXfrIdle;
    return false;
}

void CVoiceAttach::DriveUpload() {
    // An object already waiting to be deleted must not report an error or send again.
    if (GetIdleDelete()) return;
    CQVConnObject* conn = GetCQVConnObj();
    tLinkCB* link = conn ? conn->GetLCB() : nullptr;
    if (!Pane() || !link) {
        ReportAnError(0, kVoiceErrTransferFailed, reinterpret_cast<const unsigned char*>("\x06(6001)"));
        fState = kVoiceXfrIdle;
        fObjID = kVoiceUploadEnded;
        SafeDisposeMe();
        return;
    }
    if (fState != kVoiceXfrMoving || fDirection != kVoiceXfrUpload) return;
    // At most 8 packets go out in one call, and the link is asked before each, so a long recording
    // is spread over many calls.
    for (int i = 0; i < 8 && fState == kVoiceXfrMoving; ++i) {
        uint32_t flags = 0;
        if (ZOVStatus(link, &flags, nullptr) != 0 || !(flags & kLinkCanSend)) break;
        // The packet size includes the 8 header bytes, so they come off the room for sound data.
        const int32_t room = std::min<int32_t>(ZOVPacketSize(link), kZOVMaxRecord) - kPacketHeader;
        if (room <= 0) break;
        SendPacket(room);
    }
    // Done with: the server's object needs no close, and the connection's
    // upload pass deletes the object.
    if (fState != kVoiceXfrMoving) fObjID = kVoiceUploadEnded;
}
