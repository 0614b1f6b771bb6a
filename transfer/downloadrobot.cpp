#include "transfer/downloadrobot.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>

#include "client/connobject.h"
#include "client/hostorder.h"
#include "document/docexchange.h"
#include "editor/filechoice.h"
#include "document/rtftranslator.h"
#include "foundation/debug_out.h"
#include "foundation/errors.h"
#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "client/clientconn.h"
#include "client/objrequests.h"
#include "foundation/formatting.h"
#include "framework/exchange/parceltypes.h"
#include "framework/exchange/soundchannel.h"
#include "framework/windows/app.h"
#include "framework/windows/timer.h"
#include "platform/locations.h"
#include "platform/paths.h"
#include "tqfile/cfile.h"
#include "transfer/docxfr.h"
#include "transfer/macfileinfo.h"
#include "transfer/robotreplies.h"
#include "transfer/robotwindow.h"
#include "transfer/xfrnames.h"

namespace {

// Entries of string list 167.
enum : int16_t {
    kStatusDownloading = 2,
    kStatusCounting = 3,
    kStatusCompleted = 5,
    kTextCannotCreateFolder = 11,
    kTextNothingToMove = 12,
};
constexpr int16_t kRobotStrings = 167;

enum : int16_t {
    kDownloadrobotKindText = 6,
    kKindDataFork = 12,
    kKindResourceFork = 13,
    kDownloadrobotKindEndOfData = 24,
    kKindStyles = 42,
    kKindFileInfo = 43,
};
constexpr int kFileInfoInRecord = 94 - 10;  // after the object-data header
// In an open record: a document's text length, a file's data length.
constexpr int kOpenDocumentLengthAt = 12;
constexpr int kOpenFileLengthAt = 30;
constexpr int kDocumentObjType = 22;
constexpr int kErrNothingToMove = 4035;
constexpr int kErrUninterpretable = 4086;
// Figures are brought up to date at most once a second; the robot's timer
// runs every second.
constexpr uint32_t kStatusTicks = 60;
constexpr unsigned long kSliceTicks = 60;
constexpr int16_t kRobotDoneSound = 134;
// The most of a document held in memory for its conversion to RTF, as much as
// a viewer holds of a file.
constexpr size_t kMaxConvertedBytes = 256u << 20;
// The save dialog of a single file: ask before replacing, and so on.
constexpr unsigned short kSaveDialogFlags = 13;

uint32_t Ticks() { return static_cast<uint32_t>(TQTickCount()); }

uint32_t Now() {
    unsigned long now = 0;
    TQGetDateTime(&now);
    return static_cast<uint32_t>(now);
}

// Bytes in the metric form ("12.3 K").
std::string Metric(double bytes) {
    unsigned char s[64] = {0};
    TQNumToStringMetric(bytes, s, 3, 1024);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

std::string DownloadrobotPString(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : ""; }

bool IsFileObject(int type) { return type == 6 || type == 35; }

TQHandle HandleOf(const std::string& bytes) {
    TQHandle h = TQNewHandle(static_cast<uint32_t>(bytes.size()));
    if (!h) return 0;
    uint8_t state = 0;
    if (!bytes.empty()) std::memcpy(TQLock(h, &state), bytes.data(), bytes.size());
    TQUnLock(h, state);
    return h;
}

}  // namespace

std::string RobotText(int16_t entry) {
    unsigned char s[256] = {0};
    TQGetIndString(s, kRobotStrings, entry);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

std::string DocumentToRTF(const std::string& text, const std::string& styles) {
    CDocExchange exchange;
    CDocExTranslator* rtf = new (std::nothrow) CRTFTranslator;
    if (!rtf) return {};
    exchange.AddTranslator(&rtf);
    constexpr uint16_t kAnyCharset = 20000;
    TQHandle textHandle = HandleOf(text);
    if (!textHandle) return {};
    bool set = false;
    if (!styles.empty()) {
        TQHandle styleHandle = HandleOf(styles);
        set = styleHandle && exchange.SetData(&styleHandle, dtTQStyledText, kAnyCharset) &&
              exchange.SetText(&textHandle, kAnyCharset);
        if (styleHandle) TQDispose(&styleHandle);
    }
    if (!set) set = exchange.SetData(&textHandle, dtText, kAnyCharset) != 0;
    if (textHandle) TQDispose(&textHandle);
    if (!set) return {};
    TQHandle out = TQNewHandle(0);
    if (!out) return {};
    std::string result;
    if (exchange.GetData(out, dtRTF, kAnyCharset)) {
        uint8_t state = 0;
        const auto* p = static_cast<const char*>(TQLock(out, &state));
        result.assign(p, TQGetHandleSize(out));
        TQUnLock(out, state);
    }
    TQDispose(&out);
    return result;
}

// The robot's timer.
class CRobotTimer : public CTimer {
public:
    explicit CRobotTimer(CDownloadManager* robot) : fRobot(robot) {}

protected:
    unsigned long Slice() override { return fRobot->Slice(); }

private:
    CDownloadManager* fRobot;
};

CDownloadManager::CDownloadManager(CQVConnObject* conn, int32_t options)
    : CRobotManager(conn), fOptions(options), fTimer(std::make_unique<CRobotTimer>(this)) {
    fTotals.Reset();
    SetStatusString(kStatusCounting);
}

CDownloadManager::~CDownloadManager() {
    fTimer.reset();
    CloseRobotWindow();
    CloseMonitoredObjects();
    CloseCurrentFile(false);
}

void CDownloadManager::ShowRobotWindow() {
    if (fWindowShown) return;
    fWindowShown = 1;
    if (!gApp) return;
    CRobotWindow::tCallbacks callbacks;
    callbacks.onClose = [this] { return WindowClosing(); };
    callbacks.onOpenFolder = [this] { OpenRootFolder(); };
    callbacks.onGone = [this] { fWindow = nullptr; };
    auto* window = new CRobotWindow(std::move(callbacks), dynamic_cast<CQVClientConnObj*>(fConn));
    fWindow = window;
    if (window->IRobotWindow() != 0) {
        window->Detach();
        fWindow = nullptr;
        window->Dispose();
        return;
    }
    window->SetFieldText(kRobotStatusField, fStatus);
    window->SetFieldText(kRobotCountedField, std::to_string(fTotals.filesCounted));
    window->SetFieldText(kRobotTotalField, Metric(fTotals.totalBytes));
    // What was logged before the window opened.
    if (!fLog.empty()) window->AppendLog("", fLog);
    CalcAndSendStatus(true);
}

void CDownloadManager::SetWindowField(int16_t field, const std::string& text) {
    if (fWindow) fWindow->SetFieldText(field, text);
}

void CDownloadManager::CalcAndSendStatus(bool force) {
    if (!fWindow) return;
    const uint32_t now = Ticks();
    if (!force && static_cast<int32_t>(now - fNextUpdate) < 0) return;
    fNextUpdate = now + kStatusTicks;
    const uint32_t elapsed = fPhase == kDownloading && fStartTime ? Now() - fStartTime : 0;
    const CRobotTotals::Status st = fTotals.Calculate(elapsed, fFinished != 0);
    fWindow->SetFieldText(kRobotPercentField, std::to_string(st.percent));
    if (CForm* form = fWindow->GetForm()) form->SetLong(kRobotGaugeField, st.percent);
    fWindow->SetFieldText(kRobotMovedField, Metric(st.moved));
    fWindow->SetFieldText(kRobotRemainingField, std::to_string(st.remaining));
    fWindow->SetFieldText(kRobotRateField, Metric(st.rate));
    fWindow->SetFieldText(kRobotDoneField, std::to_string(fTotals.filesDone));
    std::string title;
    if (fFinished) {
        unsigned char t[256] = {0};
        tFormInfo info{};
        if (CForm::GetFormInfoRec(FourCC('Q', 'V', 'f', 't'), kRobotFormID, &info) == 0)
            std::memcpy(t, info.title, static_cast<size_t>(info.title[0]) + 1);
        title = std::string(reinterpret_cast<const char*>(t + 1), t[0]) + " : " + fStatus;
    } else {
        title = std::to_string(st.percent) + "% " + fCurrentName;
    }
    unsigned char p[256];
    CtoPstrncpy(p, title.c_str(), 255);
    fWindow->SetTitle(p);
}

bool CDownloadManager::WindowClosing() {
    // While an upload request waits for its reply, the request is recorded
    // and honoured at the upload's next step; the window stays.
    if (!fFinished && fCurrentObjID == -1) {
        RequestAbort();
        return false;
    }
    AbortMFxfer();
    return true;
}

void CDownloadManager::OpenRootFolder() {
    const std::string& root = fLocal.RootPath();
    if (root.empty()) return;
    std::string path;
    if (!QvPathFromNative(root, path)) return;
    CFile* folder = CFile::NewDiskFile();
    if (!folder) return;
    if (folder->IByPath(path.c_str()) == 0) folder->Launch(nullptr, 0);
    folder->Dispose();
}

void CDownloadManager::CloseRobotWindow() {
    CRobotWindow* window = fWindow;
    if (!window) return;
    fWindow = nullptr;
    window->Detach();
    window->Close();
}

bool CDownloadManager::SessionEnded() const {
    return !fConn || !CQVConnObject::IsValidConObj(fConn) || fConn->GetSessionState() != kStateLoggedIn;
}

unsigned long CDownloadManager::Slice() {
    // A session that ended under a robot still under way sends nothing more:
    // the robot stops there, keeping what it wrote for a later resume.
    if (!fFinished && SessionEnded()) AbortMFxfer();
    if (fFinished && fWindow && (fWindow->CloseWhenFinished() || AbortRequested() || SessionEnded()) &&
        CountMonitoredObjects() <= 1)
        CloseRobotWindow();
    return kSliceTicks;
}

int CDownloadManager::SetRootFolder(const std::string& nativeRoot) { return fLocal.OpenRoot(nativeRoot); }

void CDownloadManager::SetStatusString(int entry) {
    fStatus = RobotText(static_cast<int16_t>(entry));
    SetWindowField(kRobotStatusField, fStatus);
}

int CDownloadManager::Start(const std::vector<tMLItem>& rows) {
    for (const tMLItem& row : rows)
        if (int e = AddItem(row)) return e;
    if ((fOptions & kRobotCountFirst) != kRobotCountFirst) {
        fPhase = kDownloading;
        SetStatusString(kStatusDownloading);
        unsigned long now = 0;
        TQGetDateTime(&now);
        fStartTime = static_cast<uint32_t>(now);
    }
    const int e = EndIfCancelled(StartZOVWalk());
    if (e == kErrOnlyPartialFiles) {
        // Nothing given can be taken: the robot ends with the reason.
        LogError(e, "\r");
        SetStatusString(kStatusCompleted);
        fFinished = 1;
    }
    return e;
}

int CDownloadManager::EndIfCancelled(int e) {
    if (e != kErrRobotCancelled) return e;
    // The user cancelled the save dialog: the walk stops there, and the robot
    // ends as if asked to stop, its window closing at the next tick.
    SetWindowField(kRobotItemField, "");
    SetStatusString(kStatusCompleted);
    fFinished = 1;
    SetProcessed(0);
    RequestAbort();
    if (fWindow) fWindow->ShowFinished();
    CalcAndSendStatus(true);
    return e;
}

void CDownloadManager::LogError(int32_t code, const std::string& text) {
    CRobotManager::LogError(code, text);
    std::string errorText;
    if (code != 0) {
        unsigned char s[256] = {0};
        TQErrorToString(code, s);
        errorText = DownloadrobotPString(s);
        fLog += errorText;
        fLog += ' ';
    }
    if (fWindow) fWindow->AppendLog(errorText, text);
    fLog += text;
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') fLog += '\n';
}

int CDownloadManager::ItemHook(CFolderObj*, const tMLItem& row) {
    if (IsRobotFolderType(row.fEntry.objType)) return kItemProcess;
    const double size = RowSizeBytes(row.fEntry.sizeWord);
    if (fPhase == kDownloading) {
        fItemSize = size;
        return kItemProcess;
    }
    ++fTotals.filesCounted;
    fTotals.totalBytes += size;
    return kItemCountOnly;
}

int CDownloadManager::SubFolderHook(CFolderObj* walker) {
    if (fPhase == kCounting) return 0;
    if (!walker) {
        fLocal.LeaveFolder();
        return 0;
    }
    std::string leaf;
    const bool merge = (fOptions & kRobotMergeFolders) != 0;
    int e = fLocal.EnterFolder(walker->GetObjName(), merge, &leaf);
    if (e) {
        const std::string path = fLocal.CurrentPath() + "/" + leaf;
        LogError(e, path + " " + RobotText(kTextCannotCreateFolder) + "\r");
    }
    return e;
}

int CDownloadManager::DownloadHook(CDownloadObj* obj, int16_t* fork, int32_t* offset, int32_t* byDownload) {
    *fork = 0;
    *offset = 0;
    *byDownload = (fOptions & kRobotByDownload) != 0;
    const tMLItem& row = obj->GetItem();
    const int type = row.fEntry.objType;
    const tItemLocalName local =
        ItemLocalName(type, DownloadrobotPString(row.GetObjName()), DownloadrobotPString(row.GetSubject()), fOptions);
    fConversionMode = type == 5 || IsFileObject(type) ? kConvertNone : local.mode;
    fItemIsFile = IsFileObject(type);
    fItemDate = row.fEntry.date;
    fItemInfo = tMacFileInfo{};
    fAnnounced = -1;
    fLastKind = 0;
    fPendingCR = 0;
    fText.clear();
    fStyles.clear();
    fConvert = 0;
    fTotals.currentBytes = 0;
    fCurrentName = local.name;
    ShowRobotWindow();
    CloseCurrentFile(false);
    fRestarting = false;
    bool resume = false;
    CFile* file = nullptr;
    fReplaceFinal = false;
    int e = (fOptions & kRobotAskEachFile) ? ChooseItemFile(local.name, &fFinalLeaf, &fReplaceFinal)
                                           : fLocal.FreeItemLeaf(local.name, &fFinalLeaf);
    if (!e) e = OpenItemPartial(row, &file, &resume);
    if (!e) {
        file->SetFork(forkData);
        e = file->Open(fsRead | fsWrite, shareDenyWrite);
    }
    fResuming = false;
    if (!e && resume) {
        // What an earlier robot received of this same server file: go on
        // where it stopped.
        const LONG have = file->Size();
        if (have > 0) {
            TQprintf("Detected partial file:%s\n", local.name.c_str());
            fResuming = true;
            *fork = kKindDataFork;
            *offset = have;
            fTotals.currentBytes = *offset;
        }
    }
    if (!e && fConversionMode == kConvertToRTF) fConvert = 1;
    if (!e && *offset > 0 && file->Seek(*offset, seekFromStart) != *offset) e = kFileSeekError;
    if (!e) e = MarkFileAsPartial(file);
    if (e) {
        if (file) {
            if (file->IsOpen()) file->Close();
            file->Dispose();
        }
        ReleaseItemPartial(false);
        if (e != kErrRobotCancelled) LogError(e, local.name + "\r");
        return e;
    }
    fCurrentFile = file;
    return 0;
}

int CDownloadManager::OpenItemPartial(const tMLItem& row, CFile** out, bool* resume) {
    *out = nullptr;
    *resume = false;
    tPartialRecord want;
    if (fConn && CQVConnObject::IsValidConObj(fConn)) want.server = fConn->GetName();
    // The robot's folders get new ids in each session: the item is named by
    // its server name in the folder the robot mirrors here.
    want.item = DownloadrobotPString(row.GetObjName());
    if (want.item.empty()) return kFileBadPath;
    const int dirFd = fLocal.OpenCurrent();
    if (dirFd < 0) return kFileNotFound;
    std::string leaf;
    // Only a file's bytes resume; a document always comes whole.
    tFileErrors e =
        OpenPartialDownload(dirFd, fFinalLeaf, want, fItemIsFile != 0, &leaf, &fRecord, resume, &fPartialLock);
    // A record without the server's answer says nothing of the bytes there.
    if (!e && *resume && !fRecord.known) {
        e = ResetPartialFile(dirFd, leaf);
        *resume = false;
    }
    close(dirFd);
    if (e) {
        ReleaseItemPartial(false);
        return e;
    }
    fItemFolder = fLocal.CurrentPath();
    fPartialLeaf = leaf;
    std::string win;
    CFile* file = CFile::NewDiskFile();
    if (!file) e = kFileNoMemory;
    else if (!QvWinFolder(fItemFolder + "/" + leaf, win)) e = kFileBadPath;
    else e = file->IByPath(win.c_str());
    if (e) {
        if (file) file->Dispose();
        ReleaseItemPartial(false);
        return e;
    }
    *out = file;
    return 0;
}

void CDownloadManager::ReleaseItemPartial(bool removeIt) {
    if (removeIt && !fPartialLeaf.empty()) {
        const int dirFd = open(fItemFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dirFd >= 0) {
            unlinkat(dirFd, fPartialLeaf.c_str(), 0);
            unlinkat(dirFd, PartialRecordLeaf(fPartialLeaf).c_str(), 0);
            unlinkat(dirFd, ("._" + fPartialLeaf).c_str(), 0);
            close(dirFd);
        }
    }
    if (fPartialLock >= 0) close(fPartialLock);
    fPartialLock = -1;
    fPartialLeaf.clear();
}

int CDownloadManager::ChooseItemFile(const std::string& name, std::string* leaf, bool* replace) {
    *replace = false;
    CFile* file = CFile::NewDiskFile();
    if (!file) return kErrRobotNoMemory;
    // The dialog offers the cleaned name in the current folder.
    std::string win;
    int e = QvWinFolder(fLocal.CurrentPath(), win) ? 0 : kFileBadPath;
    if (!e) {
        if (win.empty() || win.back() != '\\') win += '\\';
        e = file->IByPath((win + CleanServerName(name)).c_str());
    }
    if (!e) {
        // Nothing arrives for the robot while the user chooses; the time
        // spent choosing does not count against the rate.
        const uint32_t asked = Now();
        fConn->IncrementBlockZOV();
        e = ChooseFileToWrite(file, kSaveDialogFlags, kSaveFilePathList);
        fConn->DecrementBlockZOV();
        if (fStartTime) fStartTime += Now() - asked;
    }
    char path[520] = {};
    std::string native;
    if (!e && (file->GetPath(path, short(sizeof path)) != 0 || !QvPathToNative(path, native))) e = kFileBadPath;
    if (!e) {
        // The chosen file's folder is where the robot writes from now on,
        // and where downloads go next.
        const std::filesystem::path chosen(native);
        e = fLocal.OpenRoot(chosen.parent_path().string());
        if (!e && gApp) gApp->SetDownloadFileRef(file);
        *leaf = chosen.filename().string();
        if (!e && leaf->empty()) e = kFileBadPath;
    }
    // The user chose to replace a file there: it stays as it is until the
    // new one is complete, which then takes its place.
    if (!e) *replace = file->Exists();
    file->Dispose();
    return e;
}

int CDownloadManager::DownloadRequestMatch(CDownloadObj* obj, int code, const tReplyData* reply) {
    if (code == 22) {
        ReadMacFileInfo(reply->bytes + kRobotDownloadReplyInfo, &fItemInfo);
        fAnnounced = fItemInfo.dataLength;
        TakeItemAnswer(obj);
        CalcAndSendStatus(true);
    } else {
        fItemInfo = tMacFileInfo{};
        // An opened document or file says how long its data is (the open
        // record starts at byte 0 of reply 7 and 62, at byte 8 of reply 63).
        const int base = RobotOpenReplyTypeOffset(code) - 2;
        if (base >= 0 && base + kOpenFileLengthAt + 4 <= static_cast<int>(sizeof reply->bytes)) {
            const int type = reply->bytes[base + 2];
            if (type == kDocumentObjType)
                fAnnounced = static_cast<uint32_t>(HostGet32(reply->bytes + base + kOpenDocumentLengthAt));
            else if (IsObjTypeAFile(type))
                fAnnounced = static_cast<uint32_t>(HostGet32(reply->bytes + base + kOpenFileLengthAt));
        }
    }
    return 0;
}

void CDownloadManager::TakeItemAnswer(CDownloadObj* obj) {
    fRestarting = false;
    if (fPartialLeaf.empty()) return;
    const bool stale = fResuming && !SameServerFile(fRecord, fItemInfo);
    fRecord.known = true;
    fRecord.dataLength = fItemInfo.dataLength;
    fRecord.resourceLength = fItemInfo.resourceLength;
    fRecord.created = fItemInfo.created;
    fRecord.modified = fItemInfo.modified;
    fRecord.name.assign(reinterpret_cast<const char*>(fItemInfo.name + 1), fItemInfo.name[0]);
    const int dirFd = open(fItemFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd >= 0) {
        if (WritePartialRecord(dirFd, fPartialLeaf, fRecord) != 0)
            TQprintf("Partial download record not written: %s\n", fPartialLeaf.c_str());
        close(dirFd);
    }
    if (!stale || !obj || !fCurrentFile) return;
    // The server now sends other contents than the partial file holds: the
    // rest of them would not fit what is there. The file starts again.
    TQprintf("Partial file %s holds other contents than the server now sends: downloading again\n",
             fPartialLeaf.c_str());
    fResuming = false;
    fTotals.currentBytes = 0;
    fCurrentFile->SetEOF(0);
    fCurrentFile->Seek(0, seekFromStart);
    if (obj->GetObjID() > 0) {
        tReqData record = MakeCloseRequest(obj->GetObjID(), 1);
        fConn->SendZOV(kReqClose, &record, false);
    }
    obj->SetObjID(0);
    fRestarting = true;
    obj->Go(kKindDataFork, 0, 1);
}

int CDownloadManager::WriteText(const uint8_t* data, int32_t count) {
    // Line ends become CR LF in pieces whose result always fits: nothing is cut.
    std::string out;
    ConvertLineEndsToCRLF(data, count, &fPendingCR, &out);
    if (out.empty()) return 0;
    return fCurrentFile->Write(out.data(), static_cast<LONG>(out.size()));
}

int CDownloadManager::HandleObjData(CRoboticSerObj*, int16_t kind, const uint8_t* data, int32_t count) {
    if (fRestarting) return 0;
    if (kind != fLastKind) {
        // Resource-fork data is not written.
        if (kind == kKindResourceFork) CloseCurrentFile(false);
        fLastKind = kind;
    }
    // Never more than the server announced: a hostile server cannot fill
    // the disk. A length not announced is bounded as every download is, by
    // the largest a 32-bit length can announce.
    const double bound = fAnnounced >= 0 ? static_cast<double>(fAnnounced) : static_cast<double>(UINT32_MAX);
    if ((kind == kDownloadrobotKindText || kind == kKindDataFork) && fTotals.currentBytes + count > bound)
        return kFileBadData;
    // What is gathered in memory for the conversion (text and styles) has a
    // bound of its own.
    if (fConvert && (kind == kDownloadrobotKindText || kind == kKindStyles) &&
        fText.size() + fStyles.size() + static_cast<size_t>(count) > kMaxConvertedBytes) {
        LogError(kFileBadData, fCurrentName + ": the document is too large to convert\r");
        return kFileBadData;
    }
    int e = 0;
    switch (kind) {
        case kDownloadrobotKindText:
            if (!fCurrentFile) return kFileNotOpen;
            if (fConvert)
                fText.append(reinterpret_cast<const char*>(data), static_cast<size_t>(count));
            else
                e = WriteText(data, count);
            fTotals.currentBytes += count;
            break;
        case kKindDataFork:
            if (!fCurrentFile) return kFileNotOpen;
            e = fCurrentFile->Write(data, count);
            fTotals.currentBytes += count;
            break;
        case kKindStyles:
            if (fConvert) {
                fStyles.append(reinterpret_cast<const char*>(data), static_cast<size_t>(count));
                fTotals.currentBytes += count;
            }
            break;
        case kKindFileInfo:
            if (count >= kFileInfoInRecord + kMacFileInfoSize) {
                ReadMacFileInfo(data + kFileInfoInRecord, &fItemInfo);
                fAnnounced = fItemInfo.dataLength;
            }
            break;
        case kDownloadrobotKindEndOfData:
            e = FinishItem();
            break;
        default:
            break;
    }
    CalcAndSendStatus(kind == kDownloadrobotKindEndOfData || kind == kKindFileInfo);
    return e;
}

int CDownloadManager::FinishItem() {
    if (!fCurrentFile) return 0;
    int e = 0;
    if (fConvert) {
        const std::string rtf = DocumentToRTF(fText, fStyles);
        fText.clear();
        fStyles.clear();
        fConvert = 0;
        e = rtf.empty() ? kErrUninterpretable : fCurrentFile->Write(rtf.data(), static_cast<LONG>(rtf.size()));
    }
    if (fCurrentFile->IsOpen()) fCurrentFile->Close();
    if (e) return e;
    // The file's own type, creator and dates (which also clear the partial
    // mark); a document is a text file dated as its row.
    tGenericFileInfo info{};
    if (fItemInfo.created == 0) fItemInfo.created = fItemInfo.modified = fItemDate;
    if (!fItemIsFile) {
        fItemInfo.type = kTextFileType;
        fItemInfo.creator = kTextFileCreator;
    }
    // Without a date from the server or the row, the file is dated now.
    if (fItemInfo.created == 0) fItemInfo.created = fItemInfo.modified = Now();
    if (fItemInfo.modified == 0) fItemInfo.modified = fItemInfo.created;
    MacFileInfoToGenericFileInfo(fItemInfo, &info);
    e = WriteTypeCreatorAndDates(fCurrentFile, info);
    fCurrentFile->Dispose();
    fCurrentFile = nullptr;
    if (e) return e;
    // The complete file takes its final name (a free one, or the file the
    // user chose to replace).
    const int dirFd = open(fItemFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return kFileNotFound;
    std::string chosen;
    e = FinishPartialDownload(dirFd, fPartialLeaf, fFinalLeaf, fReplaceFinal, &chosen);
    close(dirFd);
    if (!e) ReleaseItemPartial(false);
    return e;
}

void CDownloadManager::CloseCurrentFile(bool deleteIt) {
    if (fCurrentFile) {
        if (fCurrentFile->IsOpen()) fCurrentFile->Close();
        fCurrentFile->Dispose();
        fCurrentFile = nullptr;
    }
    ReleaseItemPartial(deleteIt);
}

void CDownloadManager::AbortMFxfer() {
    if (fFinished) return;
    RequestAbort();
    // A file's partial file stays with its record, for a later resume; a
    // document always comes whole, so its partial file goes.
    CloseCurrentFile(!fItemIsFile);
    if (fCurrentObjID > 0 && !SessionEnded()) {
        tReqData record = MakeCloseRequest(fCurrentObjID, 1);
        fConn->SendZOV(kReqClose, &record, false);
    }
    CloseMonitoredObjects();
    fFinished = 1;
}

int CDownloadManager::RobotStatus(CRoboticSerObj* obj, int event, const std::string& name) {
    switch (event) {
        case kRobotItemStarting:
            SetWindowField(kRobotItemField, name);
            break;
        case kRobotItemDone:
            if (fPhase == kCounting) break;
            fTotals.completedBytes += (fOptions & kRobotReceivedBytes) ? fTotals.currentBytes : fItemSize;
            fTotals.currentBytes = 0;
            if (obj->GetItem().fEntry.objType != 2) ++fTotals.filesDone;
            CalcAndSendStatus(true);
            break;
        case kRobotUploadFailed:
            fTotals.currentBytes = 0;
            ++fTotals.filesFailed;
            CalcAndSendStatus(true);
            break;
        case kRobotFolderEntered:
            ShowRobotWindow();
            if (!name.empty()) SetWindowField(kRobotFolderField, name);
            break;
        case kRobotFolderDone:
            if (!name.empty()) SetWindowField(kRobotFolderField, name);
            SetWindowField(kRobotCountedField, std::to_string(fTotals.filesCounted));
            SetWindowField(kRobotTotalField, Metric(fTotals.totalBytes));
            break;
        case kRobotDownloadFailed:
            fTotals.currentBytes = 0;
            fTotals.failedBytes += fItemSize;
            TQprintf("Fileprintf:FileName:%s msg:reFailedItem, closing,deleting\n", name.c_str());
            CloseCurrentFile(true);
            ++fTotals.filesFailed;
            LogError(0, name + "\r");
            break;
        case kRobotWalkDone:
            SetWindowField(kRobotItemField, "");
            if (fPhase == kCounting) {
                unsigned long now = 0;
                TQGetDateTime(&now);
                fStartTime = static_cast<uint32_t>(now);
                fPhase = kDownloading;
                SetStatusString(kStatusDownloading);
                SetProcessed(0);
                return EndIfCancelled(StartZOVWalk());
            }
            SetStatusString(kStatusCompleted);
            if (fTotals.filesCounted == 0 && fTotals.filesDone == 0)
                LogError(kErrNothingToMove, RobotText(kTextNothingToMove) + "\r");
            fFinished = 1;
            SetProcessed(0);
            if (fWindow) fWindow->ShowFinished();
            CalcAndSendStatus(true);
            if (fTotals.filesDone > 0) TQPlaySound(kRobotDoneSound);
            break;
        case kRobotObjectGone:
            // The session ended under the robot (a logoff): its window goes
            // with the objects it was showing.
            if (fConn && CQVConnObject::IsValidConObj(fConn) && fConn->GetSessionState() != kStateLoggedIn)
                CloseRobotWindow();
            break;
        default:
            break;
    }
    return 0;
}
