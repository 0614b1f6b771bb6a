#include "transfer/robotcommands.h"

#include <algorithm>
#include <memory>
#include <new>

#include "client/connobject.h"
#include "client/transferhooks.h"
#include "framework/exchange/parcel.h"
#include "framework/exchange/parceltypes.h"
#include "foundation/handles.h"
#include "transfer/filepicker.h"
#include "transfer/uploadrobot.h"
#include "transfer/xfrnames.h"

namespace {

constexpr int kNoMemory = 1002;
constexpr int kNotHere = 4101;
constexpr int kPathMax = 299;

std::vector<std::unique_ptr<CDownloadManager>>& Robots() {
    static std::vector<std::unique_ptr<CDownloadManager>> robots;
    return robots;
}

// Lets the finished robots go and keeps `robot` until it finishes.
void Keep(CDownloadManager* robot) {
    auto& robots = Robots();
    robots.erase(std::remove_if(robots.begin(), robots.end(), [](const auto& r) { return r->IsFinished(); }),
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
    auto* robot = new (std::nothrow) CUploadManager(conn, container, 0);
    if (!robot) {
        delete picker;
        return kNoMemory;
    }
    CFileTreeWalker* walker = picker;
    const int started = robot->BeginUploading(&walker);
    delete walker;
    Keep(robot);
    return started;
}

}  // namespace

int StartTreeDownload(CQVConnObject* conn, const std::vector<tMLItem>& rows, int32_t options) {
    if (!conn || rows.empty()) return kNoMemory;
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
}
