// The upload robot: recreates local files and folders inside a server
// container. It counts what it will send, then walks the local tree (each
// folder's files first, then each subfolder with its contents), creating a
// server folder for each local folder and uploading each file into the
// current server folder; into a message, files become attachments and the
// folders' structure is dropped. Text files may go as server documents: their
// text reaches the server with CR line ends, in the server's character set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "transfer/downloadrobot.h"
#include "transfer/filetreewalker.h"

// Upload flags.
inline constexpr int32_t kUploadTextAsDocuments = 0x1;
inline constexpr int32_t kUploadRTFAsDocuments = 0x2;
inline constexpr int32_t kUploadDeleteAfter = 0x400;

class CUploadManager : public CDownloadManager {
public:
    // `place`: the sub-item index of the uploads and the partial upload to
    // continue (a file of that name, compared without regard to case, asks
    // the server to resume it).
    CUploadManager(CQVConnObject* conn, CQVServObject* container, int32_t flags,
                   const tUploadPlace& place = tUploadPlace());
    ~CUploadManager() override;

    // Takes the walker (the caller's pointer is cleared) and starts counting
    // what it will send, in slices of the robot's timer (the first one now);
    // the transfer starts when the count is done. 0 or the error.
    int BeginUploading(CFileTreeWalker** walker);
    // Still counting.
    bool IsCounting() const { return fPhase == kCounting; }

    int GetNextWorkItem(std::string* name, tMacFileInfo* info, int16_t* objType, int32_t* value) override;
    int DriveUpload(CUploadObj* obj) override;
    void UploadResumesAt(int16_t fork, uint32_t offset) override;
    unsigned long Slice() override;

private:
    // Counts entries for at most `ticks`; true when the walk is over.
    bool CountSomeFiles(uint32_t ticks);
    // The count is done: the walk starts again from the top and sends.
    int StartSending();
    int FileDriveUpload(CUploadObj* obj);
    int TextDriveUpload(CUploadObj* obj);
    // An RTF file as a document: its text (kind 6), then its styles (kind
    // 42), each from offset 0.
    int RTFDriveUpload(CUploadObj* obj);
    // Opens the current item's file for reading; false (logged) when it
    // cannot be.
    bool OpenItemFile(CUploadObj* obj);
    // Ends the current item: closes its file (deleted when the flags ask).
    int EndItem(bool sent);
    // An item that cannot go on (its file failed to read): the server's
    // upload is stopped, the log says `why`, and the item ends unsent.
    int ReadFailed(CUploadObj* obj, int error, const char* why);
    // Room for one packet's data, or 0 when the link has no room now.
    // The bytes a packet after `header` may carry while the link can take
    // one, else 0. The first packet of a call asks the link's status; the
    // packets after it, the window's room (the records just queued change
    // it, the line's state does not).
    int32_t PacketRoom(int32_t header, bool first) const;

    CQVServObject* fContainer;
    std::unique_ptr<CFileTreeWalker> fWalker;
    int32_t fFlags;
    int32_t fEntryDepth = 0;
    int32_t fServerDepth = 0;
    tFindResults fEntry{};
    int32_t fNextEntry = 1;
    CUploadObj* fRootObj = nullptr;
    // The item under way: whether its file is open, bytes read but not yet
    // taken by the link, where the next bytes go, and whether it is read to
    // its end.
    bool fStarted = false;
    std::vector<uint8_t> fStage;
    // A file's bytes read ahead of the packets, a large block at a time
    // rather than one read per packet, and whether the file has no more.
    std::vector<uint8_t> fAhead;
    size_t fAheadPos = 0;
    bool fAheadEnd = false;
    uint32_t fStreamOffset = 0;
    bool fReadAll = false;
    bool fLastSent = false;
    // Where the server wants the item under way resumed (0: from the start).
    int16_t fResumeFork = 0;
    uint32_t fResumeOffset = 0;
    // An RTF file converted: what is being sent (6 the text, 42 the styles)
    // and the two parts.
    int16_t fStreamKind = 0;
    std::string fRTFText;
    std::string fRTFStyles;
};

// An RTF file's text (CR line ends) and its styles in the native styled-text
// form (empty when it has none); false when it cannot be read as RTF.
bool RTFToTextAndStyles(const std::string& rtf, std::string* text, std::string* styles);
