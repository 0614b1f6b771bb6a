#include "objects/bodyattach.h"

#include <algorithm>
#include <cstring>

#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/hostorder.h"
#include "client/oopack.h"
#include "document/docimage.h"
#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "framework/exchange/parcel.h"
#include "link/records.h"
#include "objects/body.h"

namespace {

// The items of an attachment's reference.
constexpr int kItemObject = 1000;
constexpr int kItemSubID = 1001;
constexpr int kItemIndex = 1009;
// Packed items start after the length word and the count word.
constexpr int kItemsAt = 4;
// The reply to request 68 names the attachment's object here.
constexpr int kReplyObjectAt = 12;
constexpr uint16_t kChunkLengthMask = 0x7FFF;
constexpr int kStatusDownload = 4;
constexpr size_t kMaxStatus = 255;

}  // namespace

int PackAttachmentOOQ(tReqData* record, int16_t objectID, int16_t subID, int16_t index) {
    std::memset(record->bytes, 0, sizeof record->bytes);
    uint8_t* items = record->bytes + kItemsAt;
    int used = 0;
    int e = PackOOQShort(items, &used, kItemObject, objectID);
    if (!e) e = PackOOQShort(items, &used, kItemSubID, subID);
    if (!e) e = PackOOQShort(items, &used, kItemIndex, index);
    if (e) return e;
    HostPut16(record->bytes, static_cast<int16_t>(used));
    HostPut16(record->bytes + 2, 1);
    return 0;
}

CBodyAttach::CBodyAttach(CQVConnObject* conn, CBody* body, CDocImage* image, int32_t expectedSize, int16_t messageID,
                         int32_t index)
    : CQVObject(conn), fBody(body), fImage(image), fExpected(expectedSize), fMessageID(messageID), fIndex(index) {}

CBodyAttach::~CBodyAttach() {
    // A download that ends without its end record (refused, or its picture
    // gone) still leaves the queue, so that the body never holds it freed.
    if (fBody) fBody->DeQueueBodyAttachDownload(this);
    if (fData) TQDispose(&fData);
}

int CBodyAttach::Download() {
    tReqData record{};
    if (int e = PackAttachmentOOQ(&record, fMessageID, kBodyAttachSubID, static_cast<int16_t>(fIndex))) return e;
    fRequested = true;
    return SendRequest(kReqOpenAttachment, &record, kReplyAttachmentOpen, kReplyAttachmentOpenOther);
}

void CBodyAttach::TriggerNextDownload() {
    if (!fBody) return;
    CBody* body = fBody;
    body->DeQueueBodyAttachDownload(this);
    // Unlinked: the destructor has nothing left to do with the body.
    fBody = nullptr;
    body->TriggerBodyAttachDownload();
    body->ClearStatusMsg();
}

void CBodyAttach::BodyDying() {
    fBody = nullptr;
    fImage = nullptr;
    next = nullptr;
    SafeDisposeMe();
}

bool CBodyAttach::Wanted() const { return fBody && fImage && fBody->GetPane() && fBody->IsValidImage(fImage); }

int CBodyAttach::RequestMatch(int code, tReplyData* reply, CQVSendReply* sendReply) {
    if (code != kReqOpenAttachment) return -1;
    CQVServObject::RequestMatch(code, reply, sendReply);
    fObjID = HostGet16(reply->bytes + kReplyObjectAt);
    return 0;
}

void CBodyAttach::RequestFail(int, tReplyData*) {
    // The server would not hand the picture out: the rest of the queue would
    // fare no better, and none of it waits on this one any longer. The
    // pictures stay as their icons; nothing is reported.
    if (fBody && fBody->GetPane())
        fBody->DeleteBodyAttachQueue();
    else
        SafeDisposeMe();
}

void CBodyAttach::HandleObjData(tReplyData* reply) {
    if (!Wanted()) {
        if (fBody) {
            CBody* body = fBody;
            body->DeQueueBodyAttachDownload(this);
            fBody = nullptr;
            body->TriggerBodyAttachDownload();
        }
        SafeDisposeMe();
        return;
    }
    const uint8_t* r = reply->bytes;
    switch (HostGet16(r + kObjDataType)) {
        case kODAttachInfo:
            TakeInfo(r);
            break;
        case kODAttachChunk:
            TakeChunk(r, static_cast<int32_t>(sizeof reply->bytes) - kObjDataBytes);
            break;
        case kODAttachEnd:
            TakeEnd();
            break;
        default:
            break;
    }
}

void CBodyAttach::TakeInfo(const uint8_t* record) {
    std::memcpy(fFileInfo, record + kAttachInfoAt, kAttachInfoSize);
    const int32_t length = HostGet32(fFileInfo + kAttachInfoForkLength);
    if (length <= 0 || fData) {
        if (!fData) SafeDisposeMe();
        return;
    }
    // The picture's buffer grows as its data comes: the announced size only
    // bounds it.
    fData = TQNewHandle(0);
    if (!fData) {
        SafeDisposeMe();
        return;
    }
    fDataLength = length;
    fBody->ShowDownloadIndicator(true);
    fBody->AddExpected(static_cast<int64_t>(length) - fExpected);
    fExpected = length;
    Str255 status = {0};
    std::string text;
    if (TQGetIndString(status, kBodyStatusList, kDownloadingFileItem))
        text.assign(reinterpret_cast<const char*>(status + 1), status[0]);
    text += fImage->AttachName().value_or(std::string());
    text.resize(std::min(text.size(), kMaxStatus));
    status[0] = static_cast<unsigned char>(text.size());
    std::memcpy(status + 1, text.data(), text.size());
    fBody->SetStatusString(status, kStatusDownload);
}

void CBodyAttach::TakeChunk(const uint8_t* record, int32_t room) {
    if (!fData) {
        SafeDisposeMe();
        return;
    }
    const int32_t length = std::min<int32_t>(HostGet16(record + kObjDataLength) & kChunkLengthMask, room);
    // A chunk that would pass the announced size is dropped; the picture
    // then never gets data of the wrong size.
    if (length > 0 && fReceived + length <= fDataLength) {
        if (static_cast<int64_t>(fReceived) + length > kMaxBodyPictureBytes) {
            // Too large to show in the message: the picture stays its icon,
            // and the user is told why.
            TQDispose(&fData);
            Str255 text;
            CtoPstrcpy(text, kBodyPictureTooLargeText);
            ReportAnError(0, kErrPictureTooLarge, text);
            CloseObjectOnServer();
            TriggerNextDownload();
            SafeDisposeMe();
            return;
        }
        if (TQPtrAndHandle(record + kObjDataBytes, fData, static_cast<uint32_t>(length)) != 0) {
            TQDispose(&fData);
            CloseObjectOnServer();
            TriggerNextDownload();
            SafeDisposeMe();
            return;
        }
    }
    fReceived += length;
    fBody->AddReceived(length);
    fBody->ShowDownloadProgress();
}

void CBodyAttach::TakeEnd() {
    CBody* body = fBody;
    CDocImage* image = fImage;
    // The attachment's object is done with: it closes on the server before
    // the next picture is asked for.
    CloseObjectOnServer();
    TriggerNextDownload();
    if (fData && fReceived == fDataLength) {
        int32_t type = 0;
        TQFileTypeToDropDataType(static_cast<uint32_t>(HostGet32(fFileInfo)), &type);
        if (image->SetData(&fData, type, fFileInfo) != 0 && fData) TQDispose(&fData);
        body->UpdateImageViews(image);
    }
    SafeDisposeMe();
}
