// The download robot: copies server items and whole server folders into a
// local folder. Each server folder becomes a local folder, each file is
// written with its data fork and its type and creator, and each document
// becomes a text file or an RTF file. Items are fetched one at a time; a
// count-first robot walks everything once to count files and bytes, then
// again to download.
//
// The local side is a CRobotLocalTree: server names are cleaned to one
// harmless component and nothing is written outside the chosen folder or
// through a link; an existing file is replaced only when it is a partial
// download of ours (which is then resumed).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "transfer/partialdownload.h"
#include "transfer/robotlocaltree.h"
#include "transfer/robotmanager.h"
#include "transfer/robottotals.h"

class CFile;
class CRobotWindow;
class CRobotTimer;

// The RTF form of a document's text (CR line ends) and, when there are any,
// its styles in the native styled-text form; empty when none can be made.
std::string DocumentToRTF(const std::string& text, const std::string& styles);

// Entry `entry` of the robots' texts (string list 167).
std::string RobotText(int16_t entry);

class CDownloadManager : public CRobotManager {
public:
    enum tPhase : int32_t { kCounting = 1, kDownloading = 2 };

    CDownloadManager(CQVConnObject* conn, int32_t options);
    ~CDownloadManager() override;

    // The folder (native path) the tree is written into. 0 or the error.
    int SetRootFolder(const std::string& nativeRoot);
    int32_t GetOptions() const { return fOptions; }
    void SetOptions(int32_t options) { fOptions = options; }

    // Adds the rows and starts the walk: counting first when the options ask
    // for it. 0 or the error; a walk that ends at once has finished.
    int Start(const std::vector<tMLItem>& rows);
    // Stops the item under way (its partial file stays for a later resume)
    // and ends the robot.
    void AbortMFxfer();

    int ItemHook(CFolderObj* walker, const tMLItem& row) override;
    int SubFolderHook(CFolderObj* walker) override;
    int DownloadHook(CDownloadObj* obj, int16_t* fork, int32_t* offset, int32_t* byDownload) override;
    int HandleObjData(CRoboticSerObj* obj, int16_t kind, const uint8_t* data, int32_t count) override;
    int DownloadRequestMatch(CDownloadObj* obj, int code, const tReplyData* reply) override;
    int RobotStatus(CRoboticSerObj* obj, int event, const std::string& name) override;
    void LogError(int32_t code, const std::string& text) override;

    // The File Transfer window, opened the first time the robot prepares a
    // folder or an item (none without the application).
    void ShowRobotWindow();
    CRobotWindow* GetWindow() const { return fWindow; }
    // Brings the window's figures up to date: at most once a second unless
    // forced.
    void CalcAndSendStatus(bool force);
    // The user closes the window: true when it may close now.
    virtual bool WindowClosing();
    // "Open Folder": the root folder in the desktop's file manager.
    void OpenRootFolder();
    // Every second: a finished robot closes its window when "Close when
    // finished" is checked, the user asked it to stop or the session ended,
    // once at most one of its objects is left. The ticks until the next call.
    virtual unsigned long Slice();
    // Closes the window (if open) without asking the robot.
    void CloseRobotWindow();
    // The connection is gone or no longer logged in.
    bool SessionEnded() const;
    // The robot may be let go: it has finished and its window (if it ever
    // had one) is closed.
    bool MayBeDeleted() const { return fFinished != 0 && fWindow == nullptr; }

    bool IsFinished() const { return fFinished != 0; }
    int32_t GetPhase() const { return fPhase; }
    const CRobotTotals& GetTotals() const { return fTotals; }
    // The log as shown: each entry's error text, then its message.
    const std::string& GetLog() const { return fLog; }
    const std::string& GetRootPath() const { return fLocal.RootPath(); }
    // What the status line shows ("Counting", "Downloading", "Completed").
    const std::string& GetStatusText() const { return fStatus; }

protected:
    void SetStatusString(int entry);
    void SetWindowField(int16_t field, const std::string& text);
    // Closes the item's file; `deleteIt` removes its partial file and record,
    // otherwise both stay for a later resume.
    void CloseCurrentFile(bool deleteIt);
    // The final leaf for an item, named by the user in the save dialog (the
    // suggested name in the current folder, which becomes the robot's folder);
    // `*replace` when the user chose to replace a file there.
    int ChooseItemFile(const std::string& name, std::string* leaf, bool* replace);
    // The item's partial file beside its final leaf (see partialdownload.h):
    // the one an earlier robot left for the same row, when this is a file
    // whose server answer it recorded (`*resume`), else a new empty one.
    int OpenItemPartial(const tMLItem& row, CFile** out, bool* resume);
    // The server's answer for the item: recorded; a resumed file whose
    // answer differs starts again from its first byte.
    void TakeItemAnswer(CDownloadObj* obj);
    // Lets go of the item's partial file; `removeIt` removes it with its
    // record and companion.
    void ReleaseItemPartial(bool removeIt);
    // Ends the robot when the walk stopped because the user cancelled; `e`.
    int EndIfCancelled(int e);
    int WriteText(const uint8_t* data, int32_t count);
    int FinishItem();

    CRobotTotals fTotals;
    CRobotLocalTree fLocal;
    CFile* fCurrentFile = nullptr;
    // The item's partial file: its folder, leaf, the final leaf it is to
    // have, its record and the lock held on it while the item runs.
    std::string fItemFolder;
    std::string fPartialLeaf;
    std::string fFinalLeaf;
    tPartialRecord fRecord;
    int fPartialLock = -1;
    bool fReplaceFinal = false;
    bool fResuming = false;
    // A resumed item asked for again from its first byte: what the server
    // still sends for the old request is dropped until its new answer.
    bool fRestarting = false;
    tMacFileInfo fItemInfo;
    // The length of the item's data the server announced; -1 until known.
    int64_t fAnnounced = -1;
    int16_t fLastKind = 0;
    int32_t fOptions;
    int32_t fPhase = kCounting;
    std::string fLog;
    std::string fStatus;
    std::string fText;    // a document collected for RTF conversion
    std::string fStyles;
    int32_t fConvert = 0;
    int32_t fPendingCR = 0;
    double fItemSize = 0;
    int32_t fFinished = 0;
    int32_t fConversionMode = 0;
    uint32_t fStartTime = 0;
    uint32_t fItemDate = 0;
    int32_t fItemIsFile = 0;
    std::string fCurrentName;  // the local name of the item under way
    CRobotWindow* fWindow = nullptr;
    int32_t fWindowShown = 0;
    uint32_t fNextUpdate = 0;
    std::unique_ptr<CRobotTimer> fTimer;
};
