// A server document (text held as an object's text, not a file with forks)
// moved to or from a local text file. Downloading opens the document and
// writes the text that arrives into the file with the local line ends (CR
// LF); uploading creates a document and sends the file's text as field data
// with CR line ends. An aborted download deletes its half-written file.
#pragma once

#include <cstdint>
#include <string>

#include "transfer/filexfr.h"

inline constexpr int16_t kDocumentObjectType = 22;
inline constexpr int32_t kDocumentUploadPiece = 232;
inline constexpr TQOSType kTextFileType = FourCC('T', 'E', 'X', 'T');
inline constexpr TQOSType kTextFileCreator = FourCC('t', 't', 'x', 't');

// Appends `count` bytes of server text to `out` with every line end (CR, LF
// or CR LF, also a CR LF split between two calls: `*pendingCR` carries the
// state) made CR LF. Nothing is cut.
void ConvertLineEndsToCRLF(const uint8_t* text, int32_t count, int32_t* pendingCR, std::string* out);

class CDocumentFileXfr : public CFileXfr {
public:
    CDocumentFileXfr(CQVConnObject* conn, int32_t uploadTarget = -1);
    ~CDocumentFileXfr() override;

    // Into a new file for `name` in the download folder (with `ask` the user
    // confirms the place); the document is opened (request 7). 0 or the
    // file's error.
    int DownloadAsFile(int16_t objID, int16_t index, ConstStringPtr name, int ask);
    // Into `*file`, which the transfer takes over (the pointer is cleared).
    int DownloadAsFile(int16_t objID, int16_t index, ConstStringPtr name, CFile** file);
    // Creates a document in container `containerID` from `*file` (taken
    // over), or from the file the user picks when `file` is null; 0, 1209
    // when the file cannot be opened, or the dialog's error.
    int UploadAsDocument(CFile** file, int16_t containerID, int16_t index);

    void OpenedBy(int16_t containerID, int16_t index) override;
    int RequestMatch(int code, tReplyData* reply, CQVSendReply* sendReply) override;
    void HandleObjData(tReplyData* reply) override;
    void HandleReply(int code, tReplyData* reply) override;
    int DriveDownload(tReplyData* reply) override;
    void DriveUpload() override;
    bool IsUploader() override { return fCounted != 0 && CFileXfr::IsUploader(); }

    int32_t GetIndex() const { return fDocIndex; }

private:
    void SetTextInfo(ConstStringPtr name, TQOSType creator);
    // A disk file's download goes to a partial file beside it (see
    // partialdownload.h), which takes its name once complete: over the file
    // there with `replace` (the user chose it), else the first free name.
    int PrepareDocumentFile(int16_t objID, int16_t index, bool replace);
    int StartDownload(tReplyData* reply);
    void FinishUpload();
    void Uncount();

    int32_t fDocIndex = -1;
    int32_t fCounted = 0;
    int32_t fPendingCR = 0;  // the last piece ended with a CR
    // The piece of the upload the link has not taken yet (line feeds already
    // dropped), and whether the file has been read to its end.
    uint8_t fPiece[kDocumentUploadPiece] = {};
    int32_t fPieceCount = 0;
    int32_t fReadAll = 0;
};
