// One file moving between a local file (a disk file or a file pipe) and a
// server file object. The transfer is a server object of its connection: it
// receives the replies to its requests and the object data of the download,
// and the connection's idle pass drives its upload. It counts as one of the
// connection's transfers for its lifetime.
//
// Downloads start by request (request 22, resumed where a partial local file
// ends), by the user opening a file object (the server pushes the data), or
// unasked (a download reply nobody asked for: the user picks where to save
// it). Uploads (request 21, or 27 for attachments) resume where the server
// asks. A local file carries the partial marker from the moment its download
// starts until it completes, so an interrupted download (even a killed
// program) leaves a file the next download resumes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/servobject.h"
#include "foundation/cfile.h"
#include "transfer/macfileinfo.h"
#include "transfer/partialdownload.h"

class CFilePipe;

enum tDownloadOptions : int32_t { kDownloadSaveOnly = 0, kDownloadView = 1 };
enum tXfrType : int32_t { xfrNormal = 0, xfrPrepare = 1, xfrAttachment = 2 };

// Request and reply codes of transfers.
enum : int {
    kReqUploadPacket = 10,
    kReqUpload = 21,
    kReqDownload = 22,
    kReqUploadAttachment = 27,
    kReplyDownloadOther = 42,
    kReplyUploadOther = 43,
};
// Object-data kinds of a file's forks and its information.
enum : int16_t { kDataFork = 12, kResourceFork = 13, kFileInfoData = 43, kFileDescription = 44 };
inline constexpr uint16_t kLastPacketBit = 0x8000;
// The staging buffer an upload reads its file into: 64 KB at a time, so that
// a file of 100 MB costs some 1,500 reads rather than one per packet.
inline constexpr int32_t kStagingSize = 64 * 1024;
inline constexpr int kSavedReplySize = 66;
// Servers from these versions on resume downloads and uploads.
inline constexpr int kDownloadResumeVersion = 1700;
// Packets an upload sends in one idle pass at most.
inline constexpr int kPacketsPerPass = 8;
// A disk download holds at most this many received bytes before it writes
// them: the file system's cost of a write falls with its size up to about a
// megabyte, and a fast download makes some 100 writes for 100 MB instead of
// 1,600.
inline constexpr size_t kHeldWriteBytes = 1024 * 1024;

// Errors of transfers, reported with the connection's error report.
enum : int32_t {
    kErrCannotOpenFile = 1209,
    kErrTransferFailed = 1210,
    kErrResumeNameMismatch = 1211,
    kErrNoViewer = 4039,
};

struct tFileXfrRec {
    int32_t state = 0;       // 0 idle, 2 transferring
    int32_t direction = 0;   // 0 upload, 1 download
    int32_t fork = 0;        // 12 data fork, 13 resource fork
    uint32_t total = 0;      // both forks
    uint32_t done = 0;       // bytes moved, both forks
    uint32_t forkPosition = 0;
    uint32_t resumeOffset = 0;
    int32_t launchState = 0;  // 0 nothing, 1 open when done, 2 done: open it
    CFile* file = nullptr;
    tGenericFileInfo info{};
    int32_t parentID = -1;
    int32_t bufferedRead = 1;
    uint8_t endOfFork = 0;
    int32_t stagingCount = 0;
    int32_t stagingPosition = 0;
    uint8_t staging[kStagingSize] = {};
    int32_t downloadOptions = kDownloadSaveOnly;
    int32_t memoryOption = 0;
    int32_t deleteWhenAborted = 0;
};
inline constexpr int32_t kXfrIdle = 0;
inline constexpr int32_t kXfrTransferring = 2;
inline constexpr int32_t kXfrUpload = 0;
inline constexpr int32_t kXfrDownload = 1;

// Resets the record: idle, buffered reads, no memory option, staging empty.
void InitXfr(tFileXfrRec* xfr);
void ResetCompress(tFileXfrRec* xfr);
// The percentage shown for `done` of `total` bytes.
int32_t ProgressPercent(uint32_t done, uint32_t total);

class CQVObject;
class CXfrProgressWind;

class CFileXfr : public CQVServObject {
public:
    // uploadTarget: the id of the object the upload goes into, -1 for none.
    explicit CFileXfr(CQVConnObject* conn, int32_t uploadTarget = -1);
    ~CFileXfr() override;

    // ---- Downloads ----
    // Into a free name for `name` in the private download folder; 0 or an
    // error (reported).
    int DownloadFile(int16_t objID, int16_t index, ConstStringPtr name, tXfrType kind, TQOSType creator,
                     TQOSType fileType, tDownloadOptions options, int32_t parentID);
    // Into `file` (the transfer owns it); resumes a partial file.
    // The file given to DownloadAFile is the one the bytes are for (a place
    // the user chose and confirmed, a drop target's file): the complete
    // download replaces it rather than taking a free name beside it.
    void ReplaceTheFileGiven() { fReplaceGiven = true; }
    int DownloadAFile(int16_t objID, int16_t index, tXfrType kind, tDownloadOptions options, int32_t parentID,
                      CFile* file);
    // A transfer that the server feeds after the user opened a file object.
    void IByObjOpen(const tReplyData* reply);
    void DownloadSuccess();
    int EndOfFork();
    void MarkFileAsPartial();

    // ---- Uploads ----
    // The file the user picks in the open dialog; with `resume` its name must
    // be the expected one.
    int UploadFile(tXfrType kind, int16_t containerID, int16_t index, ConstStringPtr expectedName, int resume);
    int UploadAFile(tXfrType kind, int16_t containerID, int16_t index, CFile* file, int resume, int memoryOption);
    int UploadAsNamedFile(tXfrType kind, int16_t containerID, int16_t index, CFile* file, ConstStringPtr name,
                          int resume, int memoryOption);
    // The source file is deleted once its upload has sent its last packet.
    void DeleteSourceWhenSent(bool on) { fDeleteSourceWhenSent = on; }

    // ---- Server object ----
    void HandleReply(int code, tReplyData* reply) override;
    int RequestMatch(int code, tReplyData* reply, CQVSendReply* sendReply) override;
    void RequestFail(int code, tReplyData* reply) override;
    void HandleObjData(tReplyData* reply) override;
    void DriveUpload() override;
    void AbortXfr() override;
    bool IsUploader() override { return fXfr.direction == kXfrUpload && fXfr.state == kXfrTransferring; }
    void ReportAnError(int kind, int32_t code, const unsigned char* text) override;
    virtual int DriveDownload(tReplyData* reply);
    virtual int HandleUnsolicitedDownload(const tMacFileInfo& info);

    // ---- Progress ----
    virtual int CreateProgressWindow();
    virtual void UpdateProgressWindow(bool force);
    virtual void CloseProgressWindow();
    // The progress line: the percentage, "% " and the file's name.
    const std::string& GetProgressTitle() const { return fProgressTitle; }

    void SetServerCharset(uint16_t charset) { fServerCharset = charset; }
    const tFileXfrRec& GetXfr() const { return fXfr; }
    bool IsFinished() const { return fFinished != 0; }
    // The local file's native path (empty for a pipe): while a download runs
    // or after it failed, its partial file.
    const std::string& GetLocalPath() const { return fLocalPath; }
    // Stops the transfer at the user's request (nothing more is reported).
    void CancelByUser();

    static void MacFileInfoToGenericFileInfo(const tMacFileInfo& mac, tGenericFileInfo* g) {
        ::MacFileInfoToGenericFileInfo(mac, g);
    }
    static void GenericFileInfoToMacFileInfo(const tGenericFileInfo& g, tMacFileInfo* mac) {
        ::GenericFileInfoToMacFileInfo(g, mac);
    }

protected:
    CQVObject* UploadTarget() const;
    int StartDownloadReply(tReplyData* reply);
    int StartUploadReply(tReplyData* reply);
    // The next bytes of an upload's source into the staging buffer: `*got`
    // of them, `*last` when the fork has no more. 0 or the read's error.
    virtual int ReadStaging(LONG* got, bool* last);
    // Moves an upload's source to `offset` of its data fork (the server asked
    // to resume there). 0 or an error.
    virtual int SeekSource(uint32_t offset);
    int FirstDataPacket(tReplyData* reply);
    // Hands the download to the viewer the file's name and type choose: true
    // when a viewer took it (or failed to start, which is reported).
    bool OfferToViewer(tReplyData* reply, const tMacFileInfo& saved);
    // Request 12 for the object: 1 stops a transfer, 0 closes it normally.
    void SendStop(int16_t objID, uint8_t flag = 1);
    // After a piece of a download was written (`error` its result): 0 while
    // more comes; for the last piece the file is cut where the data ends and
    // closed (1); an error is reported and the transfer aborted (-1).
    int EndOfDownloadPiece(int error, bool last);
    void ReportFileError(int32_t context, int32_t error);
    // A packet's bytes for the local file. A disk download holds them and
    // writes a run of packets at once: when kHeldWriteBytes are held, before
    // the file is cut or closed, and before the program next rests in its
    // loop, so that nothing received stays out of the file while it waits.
    int WriteReceived(const uint8_t* bytes, int32_t count);
    // Writes the held bytes (0 or the write's error).
    int WriteHeld();
    static void WriteHeldBeforeSleep(void* self);
    void CloseLocalFile();
    CFilePipe* Pipe() const;
    void RememberLocalPath();
    // What happens to a finished download (destruction).
    void FinishedFile();
    void OfferSettingsUpdate(const unsigned char* name);
    // A disk download writes to a partial file beside its final name (see
    // partialdownload.h): found again for the same request, else made.
    // `mayResume`: a request that can ask for the rest of the file;
    // `replaceFinal`: the user chose to replace the file of the final name.
    int PreparePartial(int16_t objID, int16_t index, bool mayResume, bool replaceFinal);
    // The server's answer to a resumed download: true when it is for other
    // contents than the partial file holds; the record is brought up to date.
    bool PartialIsStale(const tMacFileInfo& info);
    // Starts the download again from its first byte (request 22, no resume).
    int RestartDownload();
    int RestartDownloadRequest();
    // The complete partial file takes its final name.
    int FinishPartial();
    // The partial file and its record are removed (the data went elsewhere).
    void DiscardPartial();
    // Tells the user which download failed and where its bytes are.
    void ReportPartialKept(int32_t error);
    int OpenFolder() const;

    tFileXfrRec fXfr;
    uint8_t fSavedReply[kSavedReplySize] = {};
    int32_t fViewerDecided = 0;
    // Aborted before the server's answer came (or, for a file to view, before
    // its first data): the answer stops the server's transfer and ends this one.
    bool fAbortPending = false;
    int32_t fOpenedByOpen = 0;
    int32_t fUploadTarget = -1;
    uint32_t fStartTime = 0;
    // When the progress last looked at the clock: the tick, the bytes done
    // then, and the bytes to move before the next look.
    uint32_t fProgressLookTick = 0;
    uint32_t fProgressLookDone = 0;
    uint32_t fProgressLookBytes = 0;
    int32_t fFinished = 0;
    int32_t fIndex = 0;
    int32_t fProgressOpen = 0;
    CXfrProgressWind* fProgressWind = nullptr;
    std::string fProgressTitle;
    // A copy staged for this upload alone (a mail program's attachment) is
    // removed once its last packet is sent.
    bool fDeleteSourceWhenSent = false;
    std::string fName;  // the file's name for messages (local charset)
    std::string fLocalPath;
    // A disk download's partial file: its folder and leaf, the final leaf it
    // is to have, and the record of the server object it holds.
    std::string fFolder;
    std::string fPartialLeaf;
    std::string fFinalLeaf;
    tPartialRecord fRecord;
    // Holds the partial file's lock while this download may still write it:
    // no other download resumes a file in use.
    int fPartialLock = -1;
    void ReleasePartialLock();
    int16_t fRequestObjID = -1;
    bool fReplaceFinal = false;
    bool fReplaceGiven = false;
    bool fQuiet = false;  // the end of the transfer needs no further message
    std::vector<uint8_t> fHeld;  // received, not yet written (WriteReceived)
};
