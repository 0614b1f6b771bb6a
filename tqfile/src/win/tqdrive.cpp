// Logical drives and the front end (see tqfile/tqdrive.h).
#include "tqfile/tqdrive.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <string>
#include <strings.h>

#include "foundation/tqstrings.h"
#include "platform/locations.h"
#include "platform/paths.h"
#include "task/worker_fs.h"
#include "tqfile/dirsearch.h"
#include "tqfile/paths.h"
#include "tqfile/src/win/tqdrive_internal.h"

namespace {

// Records live as long as the process; the deque keeps their addresses stable.
std::deque<DRIVE_REC>& Records() {
    static std::deque<DRIVE_REC> records;
    return records;
}

DRIVE_REC* gDriveHead = nullptr;
DRIVE_REC* gDriveTail = nullptr;
int gDriveCount = 0;
// NewRecord increments before use, so the first record gets id 1.
int16_t gNextID = 0;
// Set until the first scan; EnsureScanned tests it so that lookups fill the list on demand.
int gNeedsLScan = 1;
short gAppDrive = kNoDrive;

uint32_t DriveInfoHook(uint16_t driveID, uint32_t flags, void* info) {
    return static_cast<uint32_t>(_TQGetDriveInfo(static_cast<short>(driveID), flags, static_cast<tEnumVolInfo*>(info)));
}

void InstallHook() {
    // A hook that is already set stays in place.
    if (!gFswGetDriveInfo) gFswGetDriveInfo = DriveInfoHook;
}

// Runs once at load so that worker command 13 reaches the drive code.
struct HookInstaller {
    HookInstaller() { InstallHook(); }
} gHookInstaller;

// The record starts zeroed and outside the list. Lookups find it only after Append, so callers
// fill it in first.
DRIVE_REC* NewRecord() {
    Records().emplace_back();
    DRIVE_REC* r = &Records().back();
    std::memset(r, 0, sizeof *r);
    r->id = ++gNextID;
    return r;
}

// Adds at the tail, which keeps the order of discovery; TQGetLDriveN counts along that order.
void Append(DRIVE_REC* r) {
    r->next = nullptr;
    if (gDriveTail)
        gDriveTail->next = r;
    else
        gDriveHead = r;
    gDriveTail = r;
    ++gDriveCount;
}

// Copies at most 255 characters and then ends the string, so dst needs up to 256 bytes.
void Copy255(char* dst, const char* src) {
    size_t n = strnlen(src, 255);
    std::memmove(dst, src, n);
    dst[n] = 0;
}

void EnsureScanned() {
    if (gNeedsLScan) TQScanLDrives(0);
}

// A folder volume's physical drive: the letter its path starts with.
short PDriveOfRecord(const DRIVE_REC* r) {
    if (r->pdrive != kNoDrive) return r->pdrive;
    return TQLetter2PDrive(r->path[0]);
}

}  // namespace

// Destroys the records, so DRIVE_REC pointers obtained earlier become invalid. Ids start again at
// 1, and an id kept from before may then name another drive. The next lookup scans afresh.
void TQResetDrives() {
    Records().clear();
    gDriveHead = gDriveTail = nullptr;
    gDriveCount = 0;
    gNextID = 0;
    gNeedsLScan = 1;
    gAppDrive = kNoDrive;
    TQResetPDrives();
}

// ---------------------------------------------------------------------------
// Front end

short TQGetAppDrive() { return TQGetAppLDrive(); }
tFileErrors TQGetDriveN(int n, short* id) {
    if (!id) {
        TQFileAssertFailed("pDriveID != 0", __FILE__, __LINE__);
        return kFileProgramError;
    }
    return TQGetLDriveN(n, id);
}
int TQDriveExists(short id) { return TQLDriveExists(id); }
TQ_DRIVE_TYPE TQGetDriveType(short id) { return TQGetLDriveType(id); }
tFileErrors TQGetDriveLabel(short id, char* out) { return TQGetLDriveLabel(id, out); }
tFileErrors TQGetDrivePath(short id, char* out) { return TQGetLDrivePath(id, out); }
tFileErrors TQGetDriveFromPath(const char* path, short* id) { return TQGetLDriveFromPath(path, id); }
tFileErrors TQGetDriveSpace(short id, unsigned long* freeKB, unsigned long* totalKB) {
    return TQGetLDriveSpace(id, freeKB, totalKB);
}
tFileErrors _TQGetDriveInfo(short id, unsigned flags, tEnumVolInfo* info) { return _TQGetLDriveInfo(id, flags, info); }

// Sends the query through the file worker instead of calling _TQGetDriveInfo directly. The hook is
// put in place first, since the worker reaches the drive code through it.
tFileErrors TQGetDriveInfo(short id, int async, unsigned flags, tEnumVolInfo* info) {
    InstallHook();
    tTQWorkerReq r;
    oswInitReq(&r);
    r.cmd = kFSVolInfo;
    r.param1 = static_cast<uint16_t>(id);
    r.param2 = flags;
    r.pParam1 = info;
    return static_cast<tFileErrors>(oswDispatchIO(&r, fsWorker, async));
}

// ---------------------------------------------------------------------------
// Logical drives

void TQScanLDrives(int force) {
    if (!gNeedsLScan && !force) return;
    // Cleared before the work starts: TQGetLDriveFromPath below calls EnsureScanned, which would
    // otherwise enter this scan again without end.
    gNeedsLScan = 0;
    TQScanPDrives(force);
    // The result is ignored, so a missing volume list leaves the physical drives usable.
    UpdateVolListFromFolder();
    // Looked up after the list is filled, because the path is matched against its records. Once
    // found, the drive is kept through forced scans until TQResetDrives.
    if (gAppDrive == kNoDrive) {
        char path[256];
        short id;
        if (TQGetSpecialFolder(sfAppFolder, path, 256) == 0 && TQGetLDriveFromPath(path, &id) == 0) gAppDrive = id;
    }
}

int _TQLDriveGetNumDrives() {
    EnsureScanned();
    return gDriveCount;
}

// Gives the id of the n-th drive, counted from 0. Asking for 0 forces a rescan, so a loop from 0
// upwards starts with a fresh list; kFileEOF past the last drive ends such a loop.
tFileErrors TQGetLDriveN(int n, short* id) {
    if (!id) return kFileProgramError;
    if (n == 0)
        TQScanLDrives(1);
    else
        EnsureScanned();
    *id = kNoDrive;
    if (n < 0) return kFileProgramError;
    DRIVE_REC* r = gDriveHead;
    for (int i = 0; r && i < n; ++i) r = r->next;
    if (!r) return kFileEOF;
    *id = r->id;
    return kFileNoErr;
}

DRIVE_REC* FindLDriveByID(short id) {
    EnsureScanned();
    for (DRIVE_REC* r = gDriveHead; r; r = r->next)
        if (r->id == id) return r;
    return nullptr;
}

DRIVE_REC* FindLDriveByPDriveID(short pdrive) {
    EnsureScanned();
    for (DRIVE_REC* r = gDriveHead; r; r = r->next)
        if (r->pdrive == pdrive) return r;
    return nullptr;
}

DRIVE_REC* FindLDriveByLabel(const char* label) {
    EnsureScanned();
    if (!label) return nullptr;
    for (DRIVE_REC* r = gDriveHead; r; r = r->next)
        if (strcasecmp(r->label, label) == 0) return r;
    return nullptr;
}

DRIVE_REC* FindLDriveByPath(const char* path) {
    EnsureScanned();
    if (!path) return nullptr;
    DRIVE_REC* best = nullptr;
    size_t bestLen = 0;
    for (DRIVE_REC* r = gDriveHead; r; r = r->next) {
        size_t len = std::strlen(r->path);
        if (TQDriveIsParentOf(r->path, path) && (!best || len > bestLen)) {
            best = r;
            bestLen = len;
        }
    }
    return best;
}

tFileErrors TQGetLDriveFromPath(const char* path, short* id) {
    if (!path || !id) return kFileProgramError;
    DRIVE_REC* r = FindLDriveByPath(path);
    // No record's path contains this one, so the physical drive is worked out from the path and
    // its record is used.
    if (!r) {
        short pdrive;
        tFileErrors e = TQGetPDriveFromPath(path, &pdrive);
        if (e) return e;
        r = FindLDriveByPDriveID(pdrive);
    }
    if (!r) return kFileNoVolume;
    *id = r->id;
    return kFileNoErr;
}

tFileErrors TQGetLogicalDrive(const char* label, short* id) {
    if (!id) return kFileProgramError;
    DRIVE_REC* r = FindLDriveByLabel(label);
    if (!r) {
        *id = kNoDrive;
        return kFileNoVolume;
    }
    *id = r->id;
    return kFileNoErr;
}

int TQLDriveExists(short id) {
    DRIVE_REC* r = FindLDriveByID(id);
    if (!r) return 0;
    // A folder volume has no physical drive of its own; it exists as long as its folder does.
    if (r->pdrive == kNoDrive) return TQPathExists(r->path, 0);
    return TQPDriveExists(r->pdrive);
}

// A folder volume reports the type of the physical drive that its path's letter stands for.
TQ_DRIVE_TYPE TQGetLDriveType(short id) {
    DRIVE_REC* r = FindLDriveByID(id);
    if (!r) return kDriveNone;
    short pd = PDriveOfRecord(r);
    if (pd == kNoDrive) return kDriveNone;
    return TQGetPDriveType(pd);
}

tFileErrors TQGetLDriveLabel(short id, char* out) {
    DRIVE_REC* r = FindLDriveByID(id);
    if (!r) return kFileNoVolume;
    if (out) Copy255(out, r->label);
    return kFileNoErr;
}

tFileErrors TQGetLDrivePath(short id, char* out) {
    DRIVE_REC* r = FindLDriveByID(id);
    if (!r) return kFileNoVolume;
    if (out) Copy255(out, r->path);
    return kFileNoErr;
}

tFileErrors TQGetLDriveSpace(short id, unsigned long* freeKB, unsigned long* totalKB) {
    DRIVE_REC* r = FindLDriveByID(id);
    if (!r) return kFileNoVolume;
    short pd = PDriveOfRecord(r);
    if (pd == kNoDrive) return kFileNoVolume;
    return TQGetPDriveSpace(pd, freeKB, totalKB);
}

// Fills the block from the physical drive and then puts the logical id in. For a folder volume the
// serial number, label, name and description are replaced too, so that it does not pass for the
// drive it lies on.
tFileErrors _TQGetLDriveInfo(short id, unsigned flags, tEnumVolInfo* info) {
    if (!info) return kFileProgramError;
    DRIVE_REC* r = FindLDriveByID(id);
    if (!r) return kFileNoVolume;
    short pd = PDriveOfRecord(r);
    if (pd == kNoDrive) return kFileNoVolume;
    tFileErrors e = TQGetPDriveInfo(pd, 0, flags, info);
    info->driveID = r->id;
    if (r->pdrive == kNoDrive) {
        info->serialNumber = 0;
        CtoPstrncpy(info->volumeLabel, r->label, 255);
        CtoPstrncpy(info->driveName, r->path, 255);
        char desc[32];
        // Going through uint16_t prints the id as an unsigned 16-bit number; id 5 gives "[Logical
        // 5]".
        std::snprintf(desc, sizeof desc, "[Logical %u]", static_cast<unsigned>(static_cast<uint16_t>(r->id)));
        CtoPstrncpy(info->netDesc, desc, 171);
    }
    return e;
}

// kNoDrive is the answer both for an unknown id and for a folder volume.
short TQLDriveToPDrive(short id) {
    DRIVE_REC* r = FindLDriveByID(id);
    return r ? r->pdrive : kNoDrive;
}

short TQPDriveToLDrive(short pdrive) {
    DRIVE_REC* r = FindLDriveByPDriveID(pdrive);
    return r ? r->id : kNoDrive;
}

short TQGetAppLDrive() {
    EnsureScanned();
    return gAppDrive;
}

// Adds or refreshes the record of a physical drive. The list is walked directly, because
// FindLDriveByPDriveID could start a scan. A known drive keeps its id and label and gets only a
// new path.
tFileErrors TQPDriveUpdate(short pdrive, TQ_DRIVE_TYPE, const char* root) {
    DRIVE_REC* r = nullptr;
    for (DRIVE_REC* k = gDriveHead; k; k = k->next)
        if (k->pdrive == pdrive) r = k;
    bool fresh = r == nullptr;
    if (fresh) {
        r = NewRecord();
        r->pdrive = pdrive;
        Copy255(r->label, root);
    }
    Copy255(r->path, root);
    // Only a new record joins the list: a known one is refreshed in place.
    if (fresh) Append(r);
    return kFileNoErr;
}

// Adds or refreshes a folder volume, matched by label without regard to case. The checks and
// GetPath come before NewRecord, so an entry that fails leaves no half-filled record and uses up
// no id.
tFileErrors TQLDriveUpdate(const char* label, CFile* entry) {
    if (!label || !entry) return kFileProgramError;
    DRIVE_REC* r = nullptr;
    for (DRIVE_REC* k = gDriveHead; k; k = k->next)
        if (strcasecmp(k->label, label) == 0) r = k;
    if (std::strlen(label) > 255) return kFileBadPath;
    char path[256];
    tFileErrors e = entry->GetPath(path, 255);
    if (e) return e;
    bool fresh = r == nullptr;
    if (fresh) {
        r = NewRecord();
        r->pdrive = kNoDrive;
    }
    Copy255(r->label, label);
    Copy255(r->path, path);
    if (fresh) Append(r);
    return kFileNoErr;
}

// Turns the entries of the vollist folder into folder volumes: the entry's name becomes the label
// and its Windows path the volume's path. One file object is reused for all entries and disposed
// of at the end.
tFileErrors UpdateVolListFromFolder() {
    // The volume list lives in the state folder (the program's folder is read-only).
    std::string state = QvStateFolder();
    if (state.empty()) return kFileNotFound;
    std::string folder = state + "/vollist";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return kFileNotFound;
    std::string winFolder;
    if (!QvWinFolder(folder, winFolder)) {
        ::closedir(dir);
        return kFileBadPath;
    }
    CFile* entry = NewDiskFile();
    if (!entry) {
        ::closedir(dir);
        return kFileNoMemory;
    }
    entry->SetOptions(1, 0);
    while (dirent* d = ::readdir(dir)) {
        const char* n = d->d_name;
        if (!std::strcmp(n, ".") || !std::strcmp(n, "..") || QvIsSidecarName(n)) continue;
        std::string winEntry;
        // An entry whose name has no Windows form cannot be addressed by the program and is left
        // out.
        if (!QvPathFromNative(folder + "/" + n, winEntry)) continue;
        // The entry's name in the system charset is the last component.
        std::string name = winEntry.substr(winEntry.find_last_of('\\') + 1);
        // The folder is set anew each round, because IByPath clears the previous name and
        // ILastComponent needs a folder to attach the next one to.
        if (entry->IByPath(winFolder.c_str()) != 0 || entry->ILastComponent(name.c_str(), 0) != 0) continue;
        // The result is ignored, so one unusable entry does not stop the others.
        TQLDriveUpdate(name.c_str(), entry);
    }
    ::closedir(dir);
    entry->Dispose();
    return kFileNoErr;
}
