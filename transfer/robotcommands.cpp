#include "transfer/robotcommands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

#include "client/connobject.h"
#include "client/transferhooks.h"
#include "framework/exchange/folderpicker.h"
#include "framework/exchange/parcel.h"
#include "framework/exchange/parceltypes.h"
#include "foundation/handles.h"
#include "foundation/tqstrings.h"
#include "platform/locations.h"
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
// Entry of string list 167 that asks for the download folder.
constexpr int16_t kTextChooseDownloadFolder = 8;

// The folder a download of several rows or of a folder went to last: where
// the next choice starts.
std::string& LastDownloadFolder() {
    static std::string folder;
    return folder;
}

// The folder browser, starting at `start`.
int BrowseForFolder(const std::string& start, std::string* chosen) {
    CFile* folder = CFile::NewDiskFile();
    if (!folder) return kNoMemory;
    std::string win;
    if (QvWinFolder(start, win)) folder->IByPath(win.c_str());
    char path[kPathMax + 1] = {};
    int e = TQFolderPicker(folder, RobotText(kTextChooseDownloadFolder).c_str()) == 1 ? 0 : kFileCanceled;
    if (!e && (folder->GetPath(path, kPathMax) != 0 || !QvPathToNative(path, *chosen))) e = kFileBadPath;
    folder->Dispose();
    return e;
}

// Where several rows or a folder are downloaded: the folder the user
// chooses. Nothing arrives for the connection while the user chooses. 0,
// 4109 when the user cancelled, or the error.
int ChooseDownloadFolder(CQVConnObject* conn, std::string* chosen) {
    const std::string start = LastDownloadFolder().empty() ? PrivateDownloadFolder() : LastDownloadFolder();
    conn->IncrementBlockZOV();
    const int e = BrowseForFolder(start, chosen);
    conn->DecrementBlockZOV();
    if (!e) LastDownloadFolder() = *chosen;
    return e;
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

int UploadParcel(CQVConnObject* conn, CParcel* parcel, int16_t target, const unsigned char* name, int16_t subRow,
                 int resume) {
    if (!conn || !parcel) return kNoMemory;
    // Into the container, or into the row of it the files were dropped on (a
    // folder, or a partial upload to continue under its name).
    CRobotManager::tUploadPlace place;
    place.subIndex = subRow;
    place.resume = resume != 0 && subRow != -1;
    if (name && name[0]) place.resumeName.assign(reinterpret_cast<const char*>(name + 1), name[0]);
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
        // The file object the token names is ours once asked for: its path
        // is taken and the object let go.
        if (parcel->GetData(i, h, dtCFile) == 0)
            if (CFile* file = TakeParcelFile(ParcelFileRefOf(h))) {
                char path[kPathMax + 1] = {};
                if (file->GetPath(path, kPathMax) == 0) picker->AddPath(path);
                file->Dispose();
            }
        TQDispose(&h);
    }
    picker->AddPath("");
    return CreateUploadRobot(container, picker, 0, place);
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
    if (!e) e = picker->DoDialog(folder, pickOpen, 0, kUploadPickerStrings);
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

int CreateUploadRobot(CQVServObject* container, CFilePicker* picker, int32_t flags,
                      const CRobotManager::tUploadPlace& place) {
    CQVConnObject* conn = container ? container->GetCQVConnObj() : nullptr;
    auto* robot = conn ? new (std::nothrow) CUploadManager(conn, container, flags, place) : nullptr;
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
    // A single file is named by the user in the save dialog; anything more
    // goes into the folder the user chooses first.
    std::string root = PrivateDownloadFolder();
    if (rows.size() == 1 && !IsRobotFolderType(rows.front().fEntry.objType)) {
        options |= kRobotAskEachFile;
    } else if (int e = ChooseDownloadFolder(conn, &root)) {
        if (e != kFileCanceled) ErrorDialog(e, reinterpret_cast<ConstStringPtr>(""));
        return e;
    }
    auto* robot = new (std::nothrow) CDownloadManager(conn, options);
    if (!robot) return kNoMemory;
    int e = robot->SetRootFolder(root);
    if (!e) e = robot->Start(rows);
    Keep(robot);
    if (e && e != kFileCanceled) ErrorDialog(e, reinterpret_cast<ConstStringPtr>(""));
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
