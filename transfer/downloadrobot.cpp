#include "transfer/downloadrobot.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "client/connobject.h"
#include "client/hostorder.h"
#include "document/docexchange.h"
#include "document/rtftranslator.h"
#include "foundation/debug_out.h"
#include "foundation/errors.h"
#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "framework/exchange/parceltypes.h"
#include "transfer/docxfr.h"
#include "transfer/robotreplies.h"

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
    kKindText = 6,
    kKindDataFork = 12,
    kKindResourceFork = 13,
    kKindEndOfData = 24,
    kKindStyles = 42,
    kKindFileInfo = 43,
};
constexpr int kFileInfoInRecord = 94 - 10;  // after the object-data header
constexpr int kErrNothingToMove = 4035;
constexpr int kErrUninterpretable = 4086;

std::string RobotText(int16_t entry) {
    unsigned char s[256] = {0};
    TQGetIndString(s, kRobotStrings, entry);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

std::string PString(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : ""; }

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

CDownloadManager::CDownloadManager(CQVConnObject* conn, int32_t options) : CRobotManager(conn), fOptions(options) {
    fTotals.Reset();
    SetStatusString(kStatusCounting);
}

CDownloadManager::~CDownloadManager() {
    CloseMonitoredObjects();
    CloseCurrentFile(false);
}

int CDownloadManager::SetRootFolder(const std::string& nativeRoot) { return fLocal.OpenRoot(nativeRoot); }

void CDownloadManager::SetStatusString(int entry) { fStatus = RobotText(static_cast<int16_t>(entry)); }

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
    const int e = StartZOVWalk();
    if (e == kErrOnlyPartialFiles) {
        // Nothing given can be taken: the robot ends with the reason.
        LogError(e, "\r");
        SetStatusString(kStatusCompleted);
        fFinished = 1;
    }
    return e;
}

void CDownloadManager::LogError(int32_t code, const std::string& text) {
    CRobotManager::LogError(code, text);
    if (code != 0) {
        unsigned char s[256] = {0};
        TQErrorToString(code, s);
        fLog += PString(s);
        fLog += ' ';
    }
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
        ItemLocalName(type, PString(row.GetObjName()), PString(row.GetSubject()), fOptions);
    fConversionMode = type == 5 || IsFileObject(type) ? kConvertNone : local.mode;
    fItemIsFile = IsFileObject(type);
    fItemDate = row.fEntry.date;
    fItemInfo = tMacFileInfo{};
    fLastKind = 0;
    fPendingCR = 0;
    fText.clear();
    fStyles.clear();
    fConvert = 0;
    fTotals.currentBytes = 0;
    CloseCurrentFile(false);
    bool partial = false;
    CFile* file = nullptr;
    int e = fLocal.CreateItemFile(local.name, &file, &partial);
    if (!e && partial && fItemIsFile) {
        // A partial download of ours under that name: go on where it stopped.
        TQprintf("Detected partial file:%s\n", local.name.c_str());
        file->SetFork(forkData);
        const LONG have = file->Size();
        *fork = kKindDataFork;
        *offset = std::max<LONG>(have, 0);
        fTotals.currentBytes = *offset;
    }
    if (!e && fConversionMode == kConvertToRTF) fConvert = 1;
    if (!e) {
        file->SetFork(forkData);
        e = file->Open(fsRead | fsWrite, shareDenyWrite);
        // A partial document starts again from nothing.
        if (!e && partial && !fItemIsFile) e = file->SetEOF(0);
        if (!e && *offset > 0 && file->Seek(*offset, seekFromStart) != *offset) e = kFileSeekError;
        if (!e) e = MarkFileAsPartial(file);
    }
    if (e) {
        if (file) {
            if (file->IsOpen()) file->Close();
            file->Dispose();
        }
        if (e != kErrRobotCancelled) LogError(e, local.name + "\r");
        return e;
    }
    fCurrentFile = file;
    return 0;
}

int CDownloadManager::DownloadRequestMatch(CDownloadObj*, int code, const tReplyData* reply) {
    if (code == 22)
        ReadMacFileInfo(reply->bytes + kRobotDownloadReplyInfo, &fItemInfo);
    else
        fItemInfo = tMacFileInfo{};
    return 0;
}

int CDownloadManager::WriteText(const uint8_t* data, int32_t count) {
    // Line ends become CR LF in pieces whose result always fits: nothing is cut.
    std::string out;
    ConvertLineEndsToCRLF(data, count, &fPendingCR, &out);
    if (out.empty()) return 0;
    return fCurrentFile->Write(out.data(), static_cast<LONG>(out.size()));
}

int CDownloadManager::HandleObjData(CRoboticSerObj*, int16_t kind, const uint8_t* data, int32_t count) {
    if (kind != fLastKind) {
        // Resource-fork data is not written.
        if (kind == kKindResourceFork) CloseCurrentFile(false);
        fLastKind = kind;
    }
    int e = 0;
    switch (kind) {
        case kKindText:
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
            if (count >= kFileInfoInRecord + kMacFileInfoSize) ReadMacFileInfo(data + kFileInfoInRecord, &fItemInfo);
            break;
        case kKindEndOfData:
            e = FinishItem();
            break;
        default:
            break;
    }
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
    MacFileInfoToGenericFileInfo(fItemInfo, &info);
    e = WriteTypeCreatorAndDates(fCurrentFile, info);
    fCurrentFile->Dispose();
    fCurrentFile = nullptr;
    return e;
}

void CDownloadManager::CloseCurrentFile(bool deleteIt) {
    if (!fCurrentFile) return;
    if (fCurrentFile->IsOpen()) fCurrentFile->Close();
    if (deleteIt) fCurrentFile->Delete();
    fCurrentFile->Dispose();
    fCurrentFile = nullptr;
}

void CDownloadManager::AbortMFxfer() {
    if (fFinished) return;
    RequestAbort();
    // The partial file stays marked, for a later resume.
    CloseCurrentFile(false);
    if (fCurrentObjID > 0 && fConn) {
        tReqData record{};
        HostPut16(record.bytes, fCurrentObjID);
        record.bytes[2] = 1;
        fConn->SendZOV(12, &record, false);
    }
    CloseMonitoredObjects();
    fFinished = 1;
}

int CDownloadManager::RobotStatus(CRoboticSerObj* obj, int event, const std::string& name) {
    switch (event) {
        case kRobotItemDone:
            if (fPhase == kCounting) break;
            fTotals.completedBytes += (fOptions & kRobotReceivedBytes) ? fTotals.currentBytes : fItemSize;
            fTotals.currentBytes = 0;
            if (obj->GetItem().fEntry.objType != 2) ++fTotals.filesDone;
            break;
        case kRobotUploadFailed:
            fTotals.currentBytes = 0;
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
            if (fPhase == kCounting) {
                unsigned long now = 0;
                TQGetDateTime(&now);
                fStartTime = static_cast<uint32_t>(now);
                fPhase = kDownloading;
                SetStatusString(kStatusDownloading);
                SetProcessed(0);
                return StartZOVWalk();
            }
            SetStatusString(kStatusCompleted);
            if (fTotals.filesCounted == 0 && fTotals.filesDone == 0)
                LogError(kErrNothingToMove, RobotText(kTextNothingToMove) + "\r");
            fFinished = 1;
            SetProcessed(0);
            break;
        default:
            break;
    }
    return 0;
}
