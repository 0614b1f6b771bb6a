// The download of one picture of a message body: the picture's data are an
// attachment of the message, opened as a server object of its own (request
// 68 with the attachment's reference), received into memory and handed to
// the picture once they are complete. A body keeps its downloads in a queue
// and lets only the head have a request out, so pictures arrive one at a
// time.
#pragma once

#include <cstdint>

#include "client/clientobject.h"
#include "foundation/tqtypes.h"

class CBody;
class CDocImage;
union tReqData;

// Request 68 and the replies an attachment's open may bring.
inline constexpr int kReqOpenAttachment = 68;
inline constexpr int kReplyAttachmentOpen = 7;
inline constexpr int kReplyAttachmentOpenOther = 62;
// The sub id of attachments that belong to the body.
inline constexpr int16_t kBodyAttachSubID = -1;
// Object data of an attachment download: its Mac file information, a chunk
// of its data and the end.
inline constexpr int16_t kODAttachInfo = 43;
inline constexpr int16_t kODAttachChunk = 12;
inline constexpr int16_t kODAttachEnd = 24;
// The Mac file information in object data 43, its length and the data fork
// length inside it.
inline constexpr int kAttachInfoAt = 94;
inline constexpr int kAttachInfoSize = 58;
inline constexpr int kAttachInfoForkLength = 42;
// The most a picture in a message body may hold, and what the user is told
// (with error 4084) when one passes it.
inline constexpr int64_t kMaxBodyPictureBytes = 64ll << 20;
inline constexpr int32_t kErrPictureTooLarge = 4084;
inline constexpr const char* kBodyPictureTooLargeText =
    "A picture larger than 64 MB is not shown in the message; save the attachment to see it.";
// Progress is shown in units that keep the maximum within 32767.
inline constexpr int32_t kMaxProgress = 32767;
// String list 613, item 6: the status message while a picture downloads.
inline constexpr int16_t kBodyStatusList = 613;
inline constexpr int16_t kDownloadingFileItem = 6;

// The record of request 68 for attachment `index` of object `objectID`
// (sub id `subID`): the length of the packed items, 1, then the items 1000,
// 1001 and 1009 as short values. 0, or the packer's error (nothing usable is
// left in the record).
int PackAttachmentOOQ(tReqData* record, int16_t objectID, int16_t subID, int16_t index);

class CBodyAttach : public CQVObject {
public:
    CBodyAttach(CQVConnObject* conn, CBody* body, CDocImage* image, int32_t expectedSize, int16_t messageID,
                int32_t index);
    ~CBodyAttach() override;

    // Request 68 for the attachment; 0 or the send's error.
    int Download();
    // This download ended: it leaves the queue, the next starts (or the
    // window's progress goes off) and the body's status message is cleared.
    void TriggerNextDownload();
    // The body is going: this download forgets it and disposes of itself.
    void BodyDying();

    int RequestMatch(int code, tReplyData* reply, CQVSendReply* sendReply) override;
    void RequestFail(int code, tReplyData* reply) override;
    void HandleObjData(tReplyData* reply) override;
    bool IsUploader() override { return false; }

    CBodyAttach* next = nullptr;

    CBody* GetBody() const { return fBody; }
    CDocImage* GetImage() const { return fImage; }
    int32_t Received() const { return fReceived; }
    int32_t AttachmentIndex() const { return fIndex; }
    bool Requested() const { return fRequested; }

private:
    // Whether the body is still there and the picture still one of its own.
    bool Wanted() const;
    void TakeInfo(const uint8_t* record);
    void TakeChunk(const uint8_t* record, int32_t room);
    void TakeEnd();

    uint8_t fFileInfo[kAttachInfoSize] = {};
    CBody* fBody;
    CDocImage* fImage;
    TQHandle fData = 0;
    int32_t fDataLength = 0;
    int32_t fReceived = 0;
    int32_t fExpected;
    int16_t fMessageID;
    int32_t fIndex;
    bool fRequested = false;
};
