#include "transfer/robotcommands.h"

#include <algorithm>
#include <memory>
#include <new>

#include "client/connobject.h"
#include "client/transferhooks.h"
#include "framework/exchange/parcel.h"
#include "framework/exchange/parceltypes.h"
#include "foundation/handles.h"
#include "platform/paths.h"
#include "editor/filechoice.h"
#include "foundation/debug_out.h"
#include "foundation/dialogs.h"
#include "transfer/filepicker.h"
#include "transfer/importer.h"
#include "transfer/uploadrobot.h"
#include "transfer/xfrnames.h"

namespace {

constexpr int kNoMemory = 1002;
constexpr int kNotHere = 4101;
constexpr int kPathMax = 299;
// String list 242: the upload picker's filter, file name and title.
constexpr short kUploadPickerStrings = 242;
// The box asking for the path where there is no open dialog.
constexpr int16_t kUploadPathList = 244;

// Without an open dialog the user types the path of a file or folder: the
// picker takes it whole. 4109 when nothing was typed.
tFileErrors PickTypedPath(CFilePicker* picker) {
    Str255 typed = {0};
    if (TQGetStringBox(kUploadPathList, typed, 255) != 1 || typed[0] == 0) return kFileCanceled;
    const std::string path = WindowsFormOfTypedPath(std::string(reinterpret_cast<const char*>(typed + 1), typed[0]));
    if (path.empty()) return kFileCanceled;
    if (tFileErrors e = picker->AddPath(path.c_str())) return e;
    return picker->AddPath("");
}

std::vector<std::unique_ptr<CDownloadManager>>& Robots() {
    static std::vector<std::unique_ptr<CDownloadManager>> robots;
    return robots;
}

// Lets the finished robots whose windows are closed go, and keeps `robot`.
void Keep(CDownloadManager* robot) {
    auto& robots = Robots();
    robots.erase(std::remove_if(robots.begin(), robots.end(), [](const auto& r) { return r->MayBeDeleted(); }),
                 robots.end());
    robots.emplace_back(robot);
}

int UploadParcel(CQVConnObject* conn, CParcel* parcel, int16_t target, const unsigned char*, int16_t subRow, int) {
    if (!conn || !parcel) return kNoMemory;
    // Into the container itself; a drop onto one of its rows is not taken.
    if (subRow != -1) return kNotHere;
    CQVServObject* container = conn->ObjIDToCQVServObject(target);
    if (!container) return kNotHere;
    tFileErrors e = 0;
    auto* picker = new (std::nothrow) CFilePicker(&e);
    if (!picker) return kNoMemory;
    if (e) {
        delete picker;
        return e;
    }
    picker->SetWalkerOptions(kWalkFiles | kWalkFolders | kWalkFilesFirst);
    for (int32_t i = 0; i < parcel->GetItemCount(); ++i) {
        TQHandle h = TQNewHandle(4);
        if (!h) break;
        if (parcel->GetData(i, h, dtCFile) == 0)
            if (CFile* file = PeekParcelFile(ParcelFileRefOf(h))) {
                char path[kPathMax + 1] = {};
                if (file->GetPath(path, kPathMax) == 0) picker->AddPath(path);
            }
        TQDispose(&h);
    }
    picker->AddPath("");
    return CreateUploadRobot(container, picker, 0);
}

// The folder the upload picker starts in: where the previous pick ended, at
// first the download folder.
CFile*& UploadPickerFolder() {
    static CFile* folder = nullptr;
    return folder;
}

int PickAndUpload(CQVServObject* container, int32_t flags) {
    if (!container || !container->GetCQVConnObj()) return kNoMemory;
    CFile*& folder = UploadPickerFolder();
    if (!folder) {
        std::string path;
        folder = CFile::NewDiskFile();
        if (!folder) return kNoMemory;
        if (QvPathFromNative(PrivateDownloadFolder(), path)) folder->IByPath(path.c_str());
    }
    tFileErrors e = 0;
    auto* picker = new (std::nothrow) CFilePicker(&e);
    if (!picker) return kNoMemory;
    if (!e) e = HaveOpenDialog() ? picker->DoDialog(folder, pickOpen, 0, kUploadPickerStrings) : PickTypedPath(picker);
    if (e) {
        if (e != kFileCanceled) TQprintf("TestUploadFolder Fails with rc:%d\n", e);
        delete picker;
        return e;
    }
    return CreateUploadRobot(container, picker, flags);
}

int ImportAddresses(CQVServObject* container) {
    CQVConnObject* conn = container ? container->GetCQVConnObj() : nullptr;
    if (!conn) return kNoMemory;
    auto* importer = new (std::nothrow) CImporter(conn, container);
    if (!importer) return kNoMemory;
    Keep(importer);
    return importer->DoUI();
}

}  // namespace

int CreateUploadRobot(CQVServObject* container, CFilePicker* picker, int32_t flags) {
    CQVConnObject* conn = container ? container->GetCQVConnObj() : nullptr;
    auto* robot = conn ? new (std::nothrow) CUploadManager(conn, container, flags) : nullptr;
    if (!robot) {
        delete picker;
        return kNoMemory;
    }
    picker->SetWalkerOptions(kWalkFiles | kWalkFolders | kWalkFilesFirst);
    CFileTreeWalker* walker = picker;
    const int started = robot->BeginUploading(&walker);
    delete walker;
    Keep(robot);
    if (started) TQprintf("TestUploadFolder Fails with rc:%d\n", started);
    return started;
}

int StartTreeDownload(CQVConnObject* conn, const std::vector<tMLItem>& rows, int32_t options) {
    if (!conn || rows.empty()) return kNoMemory;
    // A single file is named by the user in the save dialog.
    if (rows.size() == 1 && !IsRobotFolderType(rows.front().fEntry.objType)) options |= kRobotAskEachFile;
    auto* robot = new (std::nothrow) CDownloadManager(conn, options);
    if (!robot) return kNoMemory;
    int e = robot->SetRootFolder(PrivateDownloadFolder());
    if (!e) e = robot->Start(rows);
    Keep(robot);
    return e;
}

int32_t LiveRobotCount() {
    return static_cast<int32_t>(
        std::count_if(Robots().begin(), Robots().end(), [](const auto& r) { return !r->IsFinished(); }));
}

void RegisterRobotTransfers() {
    TransferHooks().uploadFilesFromParcel = UploadParcel;
    TransferHooks().downloadTree = StartTreeDownload;
    TransferHooks().uploadFilesAndFolders = PickAndUpload;
    TransferHooks().importAddressBook = ImportAddresses;
}
