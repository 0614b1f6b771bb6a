// The server side of a voice pane: one short-lived server object per voice
// attachment downloaded into the pane (request 22, the data fork streamed into
// the player while it arrives) or per recording uploaded from it (request 27,
// then the WAVE file in request 10 packets driven by the connection's idle
// pass). The object counts among the connection's transfers for its lifetime.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/clientobject.h"

class CFormDoc;
class CVoicePane;

// A name longer than 4 characters whose last four are ".wav" in any case.
bool HasWavSuffix(const std::string& name);
// The document's attachment at `index` exists, is complete (flag 0x400 clear)
// and is a voice file: its name ends in ".wav" or its file type is 'QVvf' or
// 'WAVE'.
bool IsVoiceAttachment(const CFormDoc* document, int32_t index);

// The transfer object's states.
enum : int32_t { kVoiceXfrIdle = 0, kVoiceXfrWaiting = 1, kVoiceXfrMoving = 2 };
inline constexpr int32_t kVoiceXfrUpload = 0;
inline constexpr int32_t kVoiceXfrDownload = 1;
// Request and reply codes of the transfers.
enum : int {
    kVoiceReqPacket = 10,
    kVoiceReqDownload = 22,
    kVoiceReqUpload = 27,
    kVoiceReplyDownloadOther = 42,
    kVoiceReplyUploadOther = 43,
};
// The server id of an upload that sent its last packet.
inline constexpr int16_t kVoiceUploadEnded = -2;
// Errors reported for a failed upload.
inline constexpr int32_t kVoiceErrTransferFailed = 1210;
inline constexpr int32_t kVoiceErrNoMemory = 6001;
// A file's information in the replies to 22 and 27 and in request 27.
inline constexpr int kVoiceFileInfoSize = 58;
// The type and creator of an uploaded recording.
inline constexpr TQOSType kVoiceUploadCreator = FourCC('Q', 'V', 'v', 's');

class CVoiceAttach : public CQVObject {
public:
    // `pane` is the pane's liveness token: empty once the pane is gone.
    CVoiceAttach(CQVConnObject* conn, std::weak_ptr<CVoicePane*> pane);
    ~CVoiceAttach() override;

    // Request 22 for attachment `index` of object `objectID`, from the start.
    int DownLoad(int16_t objectID, int16_t index);
    // Request 27: a new attachment of `size` bytes named `name` (at most 31
    // characters go) into object `parentID`; `index` -1 adds one.
    int UpLoad(int16_t parentID, int16_t index, int32_t size, const std::string& name);

    int RequestMatch(int code, tReplyData* reply, CQVSendReply* sendReply) override;
    void HandleObjData(tReplyData* reply) override;
    void DriveUpload() override;
    // An upload that is not being disposed of: the connection's upload pass
    // drives it, and deletes it once its server id is kVoiceUploadEnded.
    bool IsUploader() override { return fDirection == kVoiceXfrUpload && !GetIdleDelete(); }

    // The pane no longer takes what this object brings.
    void Detach() { fPane.reset(); }

    int32_t State() const { return fState; }
    int32_t Direction() const { return fDirection; }
    int32_t Transferred() const { return fTransferred; }
    int32_t FileSize() const { return fFileSize; }
    const std::string& FileName() const { return fFileName; }
    int16_t AttachmentIndex() const { return fIndex; }

private:
    CVoicePane* Pane() const;
    // The parent object the upload goes into, when it is still open.
    CQVObject* Parent() const;
    // Sends one request 10 of the current part; false when the part ended
    // with it.
    bool SendPacket(int32_t room);

    std::weak_ptr<CVoicePane*> fPane;
    int32_t fState = kVoiceXfrIdle;
    int32_t fDirection = kVoiceXfrDownload;
    int32_t fPart = 12;
    int32_t fTransferred = 0;
    std::string fFileName;
    int32_t fFileSize = 0;
    int32_t fParentObject = -1;
    int16_t fIndex = -1;
    uint32_t fStartTick = 0;
    bool fFirstPart = true;
    bool fUploadCounted = false;
};
