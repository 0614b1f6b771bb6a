/*
 * Walks server folders to download their items, and creates folders, objects and files on the
 * server for uploads, one step per reply. A CFolderObj gathers listing rows, starts a child for a
 * row (a deeper walker or a download) and waits for the child's Notify before it takes the next. A
 * CUploadObj asks its manager for work items and makes a child for each in the same way. The
 * manager supplies the hooks and receives the reports; it knows its objects by pointer and tag.
 * For a download walk, AddItem has to come before StartZOVWalk.
 */
#include "transfer/robotmanager.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "client/clientobject.h"
#include "client/connobject.h"
#include "client/hostorder.h"
#include "client/objrequests.h"
#include "foundation/debug_out.h"
#include "foundation/tqstrings.h"
#include "foundation/lptranslate.h"
#include "transfer/robotreplies.h"

namespace {

enum : int {
    kReqCreate = 13,
    kReqUpload = 21,
    kReqUploadAttachment = 27,
    kUploadReplyResumeFork = 4,
    kUploadReplyResumeOffset = 6,
    kReqDownload = 22,
    kReplyRefused = 62,
    kErrReadOnlyEditing = 1084,
    kErrReadOnlyQuota = 1094,
};
enum : int16_t {
    kKindDataFork = 12,
    kKindResourceFork = 13,
    kKindEndOfData = 24,
    kKindListRow = 44,
};
// What a finished subfolder tells its parent.
constexpr int kChildFolderDone = 2;
constexpr uint16_t kPartialUploadRow = 0x0400;
constexpr uint16_t kLastPiece = 0x8000;
constexpr int kMessageIDField = 39;
constexpr int kObjDataCountWord = 8;
constexpr int kObjDataBytesAt = 10;

// Source of the robots' tags. Zero is skipped on overflow, because it marks an object without a
// manager: after 4294967295 comes 1.
uint32_t gNextRobotTag = 0;
int32_t gFolderObjs = 0;

// The first byte of such a string is its length, so the text may hold zero bytes; a null pointer
// gives an empty name.
std::string PString(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : ""; }

// The name a row is known by: its object name, else its subject.
std::string RowName(const tMLItem& row) {
    std::string name = PString(row.GetObjName());
    return name.empty() ? PString(row.GetSubject()) : name;
}

// Request 63 for a robot: the object (or the container) and the row, open
// flags 4. A request that cannot go fails the sender through RequestFail.
void SendRobotOpen(CQVSendReply* sender, int16_t objectID, int16_t row) {
    uint8_t record[kObjOpenSpecialSize] = {};
    HostPut16(record, objectID);
    HostPut16(record + 2, row);
    HostPut16(record + kRobotOpenFlagsAt, kRobotOpenFlags);
    sender->SendObjOpenSpecial(record);
}

void SendStopRequest(CQVConnObject* conn, int16_t objID) {
    // An id of zero or less means that no object is open on the server. Callers set their id to 0
    // after this call so that the object counts as closed.
    if (!conn || objID <= 0) return;
    tReqData record = MakeCloseRequest(objID, 1);
    conn->SendZOV(kReqClose, &record, false);
}

}  // namespace

// Decides whether a row is walked or downloaded, and whether an upload goes into a folder or a
// message. Type 2, which CreateFolder makes, is a folder; type 6, which UploadFile sets, is not,
// and neither is a negative type.
bool IsRobotFolderType(int objType) {
    return (objType >= 0 && objType <= 2) || objType == 7 || objType == 10 || objType == 19 ||
           (objType >= 24 && objType <= 28);
}

// ---------------------------------------------------------------------------
// The robot.

CRobotManager::CRobotManager(CQVConnObject* conn) : fConn(conn), fTag(++gNextRobotTag ? gNextRobotTag : ++gNextRobotTag) {}

// Objects of the walk can still be known to the connection at this point, so they are cut loose
// first; a later report would otherwise reach a destroyed manager.
CRobotManager::~CRobotManager() { CloseMonitoredObjects(); }

// These defaults let a walk run unhindered. A subclass that returns non-zero from SubFolderHook or
// DownloadHook for a new child has that child dropped before its request is sent.
int CRobotManager::ItemHook(CFolderObj*, const tMLItem&) { return kItemProcess; }
int CRobotManager::SubFolderHook(CFolderObj*) { return 0; }
int CRobotManager::DownloadHook(CDownloadObj*, int16_t*, int32_t*, int32_t*) { return 0; }
int CRobotManager::HandleObjData(CRoboticSerObj*, int16_t, const uint8_t*, int32_t) { return 0; }
int CRobotManager::DownloadRequestMatch(CDownloadObj*, int, const tReplyData*) { return 0; }

int CRobotManager::GetNextWorkItem(std::string*, tMacFileInfo*, int16_t*, int32_t*) { return kWorkEnd; }
// The result steers CUploadObj::DriveUpload: positive means more is left to send, zero that the
// item is complete, negative that it failed.
int CRobotManager::DriveUpload(CUploadObj*) { return 0; }
void CRobotManager::UploadResumesAt(int16_t, uint32_t) {}

CDownloadObj* CRobotManager::NewDownloadObj() { return new (std::nothrow) CDownloadObj(fConn, this); }
CFolderObj* CRobotManager::NewFolderObj() { return new (std::nothrow) CFolderObj(fConn, this); }

void CRobotManager::LogError(int32_t code, const std::string& text) {
    if (code != 0) TQprintf("Error:%d, ", static_cast<int>(code));
    TQprintf("%s", text.c_str());
}

int CRobotManager::AddItem(const tMLItem& item) {
    if (!fRoot) {
        fRoot = NewFolderObj();
        if (!fRoot) return kErrRobotNoMemory;
        // Without this the root would dispose of itself at the end of its walk while fRoot still
        // points at it.
        fRoot->SetDisposeWhenFinished(0);
    }
    return fRoot->AddItem(item);
}

void CRobotManager::GetNumItems(int32_t* files, int32_t* folders) const {
    *files = *folders = 0;
    if (!fRoot) return;
    for (int32_t i = 0; i < fRoot->GetNumItems(); ++i) {
        const tMLItem* row = fRoot->GetMLItemPtr(i);
        // The rows are stored by index, so slots that were never filled are null and count as
        // neither files nor folders.
        if (!row) continue;
        if (IsRobotFolderType(row->fEntry.objType))
            ++*folders;
        else
            ++*files;
    }
}

// The root's rows come from AddItem and not from a server listing, so the walk starts as if that
// listing had just ended. Without an added item there is no root, and the error is returned.
int CRobotManager::StartZOVWalk() { return fRoot ? fRoot->ListComplete() : kErrRobotNoMemory; }

// Answers null for a null object, for a window and for another robot's object. The tag is compared
// as well as the pointer, because a new manager may be given the address of a deleted one.
CRoboticSerObj* CRobotManager::GetOurRoboticSerObj(CQVServObject* obj) const {
    auto* robotic = dynamic_cast<CRoboticSerObj*>(obj);
    return robotic && robotic->GetManager() == this && robotic->GetUserData() == fTag ? robotic : nullptr;
}

int CRobotManager::LoopDetect(const tMLItem& candidate) const {
    if (!fConn || !CQVConnObject::IsValidConObj(fConn)) return 0;
    uint8_t id[8] = {};
    candidate.GetMLBytes(kMessageIDField, nullptr, id, 8);
    // A row without an id cannot be matched by it: two such rows would always look equal. Date and
    // name are compared instead.
    const bool noID = std::all_of(id, id + 8, [](uint8_t b) { return b == 0; });
    const std::string name = RowName(candidate);
    int found = 0;
    fConn->EnumCQVServObjects([&](CQVServObject* o) {
        CRoboticSerObj* ours = GetOurRoboticSerObj(o);
        // A walker that has finished (and waits to be deleted) is off the path.
        if (!ours || ours->GetObjID() <= 0 || ours->GetIdleDelete()) return 0;
        const tMLItem& item = ours->GetItem();
        if (noID) {
            found = item.fEntry.date == candidate.fEntry.date && RowName(item) == name;
        } else {
            uint8_t other[8] = {};
            item.GetMLBytes(kMessageIDField, nullptr, other, 8);
            found = std::memcmp(id, other, 8) == 0;
        }
        // A non-zero result has to stop the enumeration, or the next object would overwrite the
        // match.
        return found;
    });
    return found;
}

void CRobotManager::CloseMonitoredObjects() {
    if (!fConn || !CQVConnObject::IsValidConObj(fConn)) return;
    fConn->EnumCQVServObjects([&](CQVServObject* o) {
        if (CRoboticSerObj* ours = GetOurRoboticSerObj(o)) {
            // The manager is taken away before the disposal, so the destructor does not report
            // kRobotObjectGone to a manager that may itself be going away.
            ours->LoseManager();
            ours->SafeDisposeMe();
        }
        return 0;
    });
    fRoot = nullptr;
}

int32_t CRobotManager::CountMonitoredObjects() const {
    if (!fConn || !CQVConnObject::IsValidConObj(fConn)) return 0;
    int32_t n = 0;
    fConn->EnumCQVServObjects([&](CQVServObject* o) {
        // An object waiting to be deleted is still listed by the connection but has finished its
        // part.
        if (GetOurRoboticSerObj(o) && !o->GetIdleDelete()) ++n;
        return 0;
    });
    return n;
}

// ---------------------------------------------------------------------------
// Any object of a walk.

CRoboticSerObj::CRoboticSerObj(CQVConnObject* conn, CRobotManager* manager) : CQVServObject(conn), fManager(manager) {
    // The tag goes into the user data, where GetOurRoboticSerObj looks for it. The transfer count
    // raised below is lowered again in the destructor, provided the connection still exists.
    SetUserData(manager ? manager->GetTag() : 0);
    if (conn) {
        conn->IncrementTransfers();
        TQprintf("nFileTransfers = %d(CRoboticSerObj)\n", static_cast<int>(conn->GetTransferCount()));
    }
}

CRoboticSerObj::~CRoboticSerObj() {
    // The derived part is already destroyed here, so a RobotStatus handler must treat the object
    // as a plain CRoboticSerObj for this event.
    if (fManager) Report(kRobotObjectGone, GetObjName());
    SetUserData(0);
    CQVConnObject* conn = GetCQVConnObj();
    if (conn && CQVConnObject::IsValidConObj(conn)) {
        conn->DecrementTransfers();
        TQprintf("nFileTransfers = %d(~CRoboticSerObj)\n", static_cast<int>(conn->GetTransferCount()));
    }
}

// From here on Report does nothing, LiveParent gives null and the manager no longer recognises the
// object as its own.
void CRoboticSerObj::LoseManager() {
    fManager = nullptr;
    SetUserData(0);
}

void CRoboticSerObj::SetObjName(const std::string& name) {
    unsigned char p[256];
    CtoPstrncpy(p, name.c_str(), 255);
    fItem.SetObjName(p);
}

std::string CRoboticSerObj::GetObjName() const { return RowName(fItem); }

int CRoboticSerObj::Report(int event, const std::string& name) {
    return fManager ? fManager->RobotStatus(this, event, name) : 0;
}

// fParent is a bare pointer that may outlive its object, so the connection is asked whether it is
// still valid before it is used. A parent that is not an object of this robot gives null as well,
// which makes this object the top of its walk.
CRoboticSerObj* CRoboticSerObj::LiveParent() const {
    CQVConnObject* conn = GetCQVConnObj();
    if (!fManager || !fParent || !conn || !conn->IsValidCQVServObject(fParent)) return nullptr;
    return fManager->GetOurRoboticSerObj(fParent);
}

void CRoboticSerObj::HandleReply(int code, tReplyData* reply) {
    // Every paired reply is matched here: the open roads of other objects
    // (selecting an open window, creating by request 13) are not a robot's.
    if (const int e = RequestMatch(code, reply, nullptr); e != 0) {
        // RequestFail reads the error from the first word. A subclass can refuse a reply whose own
        // error word was zero, as CDownloadObj does through DownloadRequestMatch, so the code is
        // written back first.
        HostPut16(reply->bytes, static_cast<int16_t>(e));
        RequestFail(code, reply);
    }
}

int CRoboticSerObj::RequestMatch(int code, tReplyData* reply, CQVSendReply* sendReply) {
    const int16_t error = HostGet16(reply->bytes);
    // When these two succeed, neither the state nor the object id changes; with an error they are
    // handled like the others.
    if ((code == 9 || code == 66) && error == 0) return 0;
    // The server's read-only warnings count as success.
    if (error != 0 && error != kErrReadOnlyEditing && error != kErrReadOnlyQuota) {
        fState = 0;
        return error;
    }
    // fState is 0 after a failure, 2 once a reply was accepted and 3 after the end of data.
    // Downloads and uploads read 0 as failure when they finish.
    fState = 2;
    if (code == kReplyRefused || code == 7 || code == kRobotOpenRequest) {
        // A read-only warning may still stand here; it is cleared so that the base class sees a
        // plain success. The base gets code 62 as 7, but the offset of the id below still depends
        // on the code that came.
        HostPut16(reply->bytes, 0);
        const int e = CQVServObject::RequestMatch(code == kReplyRefused ? 7 : code, reply, sendReply);
        // The open record's id, wherever the reply carries it.
        SetObjID(HostGet16(reply->bytes + RobotOpenReplyIDOffset(code)));
        return e;
    }
    return 0;
}

void CRoboticSerObj::RequestFail(int, tReplyData*) { fState = 0; }

void CRoboticSerObj::ReportAnError(int kind, int32_t code, const unsigned char* text) {
    if (CQVConnObject* conn = GetCQVConnObj()) conn->ReportAnError(kind, code, text);
}

void CRoboticSerObj::HandleObjData(tReplyData* reply) {
    if (HostGet16(reply->bytes + 2) == kKindEndOfData) fState = 3;
}

int CRoboticSerObj::Notify(CRoboticSerObj*, int, int32_t) { return 0; }

// ---------------------------------------------------------------------------
// The folder walker.

CFolderObj::CFolderObj(CQVConnObject* conn, CRobotManager* manager) : CRoboticSerObj(conn, manager) { ++gFolderObjs; }

CFolderObj::~CFolderObj() { --gFolderObjs; }

int32_t CFolderObj::LiveWalkers() { return gFolderObjs; }

int CFolderObj::IFolderObj(const tMLItem& item, CQVServObject* parent, int32_t depth) {
    fDepth = depth;
    fParent = parent;
    // Container id and row index together are what the open request names, so both have to be
    // taken from the row in the parent's list.
    fSubID = item.fIndex;
    fContainerID = item.fContainerID;
    SetItem(item);
    return 0;
}

// Stores a copy at the slot given by the row's own index and fills the gap with nulls: index 5 in
// an empty list makes six slots, five of them null. A second row with the same index replaces the
// first, and a negative index is refused.
int CFolderObj::AddItem(const tMLItem& item) {
    if (item.fIndex < 0) return kErrRobotNoMemory;
    const auto at = static_cast<size_t>(item.fIndex);
    if (fRows.size() <= at) fRows.resize(at + 1);
    auto row = std::make_unique<tMLItem>();
    row->CopyFrom(item);
    row->fContainerID = item.fContainerID;
    row->fIndex = item.fIndex;
    fRows[at] = std::move(row);
    return 0;
}

int32_t CFolderObj::GetNumItems() const { return static_cast<int32_t>(fRows.size()); }

const tMLItem* CFolderObj::GetMLItemPtr(int32_t index) const {
    return index >= 0 && index < GetNumItems() ? fRows[static_cast<size_t>(index)].get() : nullptr;
}

int CFolderObj::OpenWithOptions(int16_t) {
    SendRobotOpen(this, fContainerID, fSubID);
    return 0;
}

int CFolderObj::RequestMatch(int code, tReplyData* reply, CQVSendReply* sendReply) {
    const int e = CRoboticSerObj::RequestMatch(code, reply, sendReply);
    if (fManager) fManager->SetCurrentObjID(GetObjID());
    return e;
}

// A folder that cannot be opened ends like one that is done: the parent gets the same notice and
// goes on with its next row.
void CFolderObj::RequestFail(int code, tReplyData* reply) {
    const int16_t error = HostGet16(reply->bytes);
    char line[200];
    std::snprintf(line, sizeof line, "%*s RequestFail rc:%d from ObjID:%d OpenerObjID:%d\n",
                  static_cast<int>(3 * fDepth), "", error, GetObjID(), fContainerID);
    TQprintf("%s", line);
    (void)code;
    fState = 0;
    FinishedNotifyParent();
}

void CFolderObj::HandleObjData(tReplyData* reply) {
    const int16_t kind = HostGet16(reply->bytes + 2);
    if (kind == kKindListRow) {
        const int16_t index = HostGet16(reply->bytes + 4);
        if (index < 0) return;
        auto row = std::make_unique<tMLItem>();
        const auto at = static_cast<size_t>(index);
        // A row sent again starts from a copy of the stored one. The stored row is replaced only
        // after the reply was read successfully, so a bad reply leaves it as it was.
        const bool existing = at < fRows.size() && fRows[at];
        if (existing) row->CopyFrom(*fRows[at]);
        if (!row->InitFromFatListInfo(reply, GetServerCharset(), existing ? 0 : 1, 1)) return;
        // The row is tied to this folder's open object, since a child later opens itself by this
        // id and index.
        row->fContainerID = GetObjID();
        row->fIndex = index;
        if (fRows.size() <= at) fRows.resize(at + 1);
        fRows[at] = std::move(row);
        return;
    }
    CRoboticSerObj::HandleObjData(reply);
    if (kind == kKindEndOfData) {
        if (const int e = ListComplete(); e == kErrOnlyPartialFiles) {
            // Nothing here can be taken: the walk ends with the reason.
            if (fManager) fManager->LogError(e, "This is a partially uploaded file. It cannot be saved, or downloaded.\n");
            FinishedNotifyParent();
        }
    }
}

int CFolderObj::ListComplete() {
    // Cleared so that a walker which has already finished can go through its rows again.
    fFinished = false;
    ResetProcessor();
    return ProcessSome();
}

// Runs through the rows until one needs waiting for. ProcessItem answers 0 to go on, 1 when a
// child was started, 2 when a subfolder could not be started, 3 when the hook ends the folder and
// 4 when the robot was cancelled. With three files, row 0 gives 1, fNextRow becomes 1 and the loop
// stops; the download's Notify calls this again and row 1 is taken.
int CFolderObj::ProcessSome() {
    if (fFinished || !fManager) return 0;
    bool took = false;
    int result = 0;
    fProcessing = true;
    while (fNextRow < GetNumItems()) {
        const tMLItem* row = GetMLItemPtr(fNextRow);
        if (!row || (row->Status() & kPartialUploadRow)) {
            ++fNextRow;
            continue;
        }
        took = true;
        fManager->CountProcessed();
        // Cleared before the call, because the child may finish while ProcessItem is still
        // running.
        fChildDone = false;
        result = ProcessItem(*row);
        if (result == 0 || result == 1) ++fNextRow;
        // A child that finished before this call came back lets the loop go on.
        if (result == 1 && fChildDone) result = 0;
        if (result != 0) break;
    }
    fProcessing = false;
    fLastResult = result;
    // An error only if the whole robot has taken nothing so far. An empty subfolder does not get
    // here, since the row that led to it was already counted; it ends through case 0.
    if (!took && fManager->GetProcessed() == 0) return kErrOnlyPartialFiles;
    switch (result) {
        case 0:
            if (fNextRow >= GetNumItems()) FinishedNotifyParent();
            break;
        case 2:
        case 3:
            FinishedNotifyParent();
            break;
        case 4:
            // A cancelled walk stops where it is. The parent gets no notice, so no walker above
            // takes another row.
            return kErrRobotCancelled;
        default:
            break;
    }
    return 0;
}

int CFolderObj::ProcessItem(const tMLItem& row) {
    const int hook = fManager->ItemHook(this, row);
    // Such a row starts nothing, but ProcessSome has already counted it as processed.
    if (hook == kItemCountOnly) return 0;
    if (hook == kItemStopFolder) return 3;
    const std::string name = RowName(row);
    char line[400];
    if (!IsRobotFolderType(row.fEntry.objType)) {
        Report(kRobotItemStarting, name);
        if (const int e = DoDownload(row); e != 0) {
            std::snprintf(line, sizeof line, "DoDownload fails with rc:%d\n", e);
            TQprintf("%s", line);
            // A download that cannot start costs only its own row, unless the robot was cancelled.
            // A subfolder that cannot start gives 2 further down and ends this whole folder.
            return e == kErrRobotCancelled ? 4 : 0;
        }
        return 1;
    }
    // A folder that is already open on the way down would be entered again without end. Its row is
    // passed over and the loop goes on with the next one.
    if (fManager->LoopDetect(row)) {
        std::snprintf(line, sizeof line, "Detected Folder Loop ObjID:%d Index:%d Name:%s Depth:%d\n",
                      row.fContainerID, row.fIndex, name.c_str(), static_cast<int>(fDepth));
        TQprintf("%s", line);
        fManager->LogError(0, line);
        return 0;
    }
    Report(kRobotFolderEntered, name);
    if (const int e = WalkSubFolder(row); e != 0) {
        std::snprintf(line, sizeof line, "WalkSubFolder fails with rc:%d\n", e);
        TQprintf("%s", line);
        return 2;
    }
    return 1;
}

int CFolderObj::WalkSubFolder(const tMLItem& row) {
    CFolderObj* walker = fManager->NewFolderObj();
    if (!walker) return kErrRobotNoMemory;
    int e = walker->IFolderObj(row, this, fDepth + 1);
    if (!e) e = fManager->SubFolderHook(walker);
    if (e) {
        // The abandoned walker has sent no request; without a manager its destructor reports
        // nothing either.
        walker->LoseManager();
        walker->SafeDisposeMe();
        return e;
    }
    return walker->OpenWithOptions(5);
}

int CFolderObj::DoDownload(const tMLItem& row) {
    CDownloadObj* obj = fManager->NewDownloadObj();
    if (!obj) return kErrRobotNoMemory;
    int16_t fork = 0;
    int32_t offset = 0, byDownload = 0;
    int e = obj->IDownloadObj(row, this, fDepth + 1);
    // The hook may choose where to start: it fills in the fork, the offset and the flag that make
    // Go ask for a partial transfer. Left at zero, they lead to an ordinary open.
    if (!e) e = fManager->DownloadHook(obj, &fork, &offset, &byDownload);
    if (e) {
        obj->LoseManager();
        obj->SafeDisposeMe();
        return e;
    }
    return obj->Go(fork, offset, byDownload);
}

int CFolderObj::Notify(CRoboticSerObj*, int event, int32_t) {
    if (event != kRobotItemDone && event != kChildFolderDone) return 0;
    fLastResult = 0;
    // The child ended while ProcessSome is still inside ProcessItem. fNextRow has not moved yet,
    // so a nested ProcessSome would start the same row again; the flag lets the outer loop
    // continue instead.
    if (fProcessing) {
        fChildDone = true;
        return 0;
    }
    return ProcessSome();
}

void CFolderObj::FinishedNotifyParent() {
    if (fFinished) return;
    // Set before anything is reported, because a report or the parent's Notify can lead back here.
    fFinished = true;
    if (fDisposeWhenFinished && GetObjID() > 0) CloseObjectOnServer();
    // Null tells the hook that a folder has ended. The root makes this call too, although
    // WalkSubFolder never announced it.
    if (fManager) fManager->SubFolderHook(nullptr);
    Report(kRobotFolderDone, GetObjName());
    if (CRoboticSerObj* parent = LiveParent()) {
        parent->Notify(this, kChildFolderDone, 0);
    } else if (fManager && fManager->GetRoot() == this) {
        // Only the root ends the walk as a whole. fManager is tested again because the handler of
        // the report may have taken it away. A root that processed nothing is let go here if the
        // report returned 0.
        if (Report(kRobotWalkDone, "") == 0 && fManager && fManager->GetProcessed() == 0) fDisposeWhenFinished = 1;
    }
    if (fDisposeWhenFinished) SafeDisposeMe();
}

// ---------------------------------------------------------------------------
// One item's download.

CDownloadObj::CDownloadObj(CQVConnObject* conn, CRobotManager* manager) : CRoboticSerObj(conn, manager) {}

CDownloadObj::~CDownloadObj() {
    CQVConnObject* conn = GetCQVConnObj();
    // The window may have been closed during the download, so the pointer is checked with the
    // connection before the count is lowered.
    if (fContainer && conn && CQVConnObject::IsValidConObj(conn) && conn->IsValidCQVServObject(fContainer))
        if (auto* window = dynamic_cast<CQVObject*>(fContainer)) window->DecrementDownloads();
}

int CDownloadObj::IDownloadObj(const tMLItem& item, CQVServObject* parent, int32_t depth) {
    fDepth = depth;
    fParent = parent;
    fSubID = item.fIndex;
    fContainerID = item.fContainerID;
    SetItem(item);
    if (CQVConnObject* conn = GetCQVConnObj())
        if (auto* window = dynamic_cast<CQVObject*>(conn->ObjIDToCQVServObject(fContainerID))) {
            // The window is remembered so that the destructor lowers the count on the same one,
            // even if the id has changed hands by then.
            window->IncrementDownloads();
            fContainer = window;
        }
    return 0;
}

// Chooses between two ways to get the data. A fork or a set byDownload sends request 22, which
// names the fork and the offset to start from; otherwise the item is opened like a folder and its
// data follow the open.
int CDownloadObj::Go(int16_t fork, int32_t offset, int32_t byDownload) {
    // A request that cannot go fails this item through RequestFail.
    if (fork != 0 || byDownload) {
        tReqData record{};
        uint8_t* r = record.bytes;
        HostPut16(r, fContainerID);
        HostPut16(r + 2, fSubID);
        HostPut16(r + 6, fork);
        HostPut32(r + 8, offset);
        // HandleObjData needs this later: a transfer by request 22 may end with a marked last
        // piece instead of an end-of-data record.
        fByDownload = 1;
        SendRequest(kReqDownload, &record, 0, 0);
        return 0;
    }
    SendRobotOpen(this, fContainerID, fSubID);
    return 0;
}

int CDownloadObj::RequestMatch(int code, tReplyData* reply, CQVSendReply* sendReply) {
    int e = CRoboticSerObj::RequestMatch(code, reply, sendReply);
    if (e) return e;
    // The base class takes ids only from the open replies; this reply carries its id at a place of
    // its own.
    if (code == kReqDownload) SetObjID(HostGet16(reply->bytes + kRobotDownloadReplyID));
    if (fManager) {
        fManager->SetCurrentObjID(GetObjID());
        // A non-zero answer makes HandleReply fail the item, even though the server accepted the
        // request.
        e = fManager->DownloadRequestMatch(this, code, reply);
    }
    return e;
}

void CDownloadObj::RequestFail(int, tReplyData* reply) {
    TQprintf("RequestFail rc:%d from ObjID:%d OpenerObjID:%d\n", HostGet16(reply->bytes), GetObjID(), fContainerID);
    fState = 0;
    FinishedNotifyParent();
}

void CDownloadObj::HandleObjData(tReplyData* reply) {
    if (fFinished) return;
    uint8_t* r = reply->bytes;
    const int16_t kind = HostGet16(r + 2);
    // The end of data keeps its count word as sent.
    const uint16_t word = kind == kKindEndOfData ? 0 : static_cast<uint16_t>(HostGet16(r + kObjDataCountWord));
    // The top bit marks the last piece and is not part of the length: 0x8200 means 512 bytes and
    // the last piece. The limit keeps a larger count from reaching past the record.
    const int32_t count =
        std::min<int32_t>(word & ~kLastPiece, static_cast<int32_t>(sizeof reply->bytes) - kObjDataBytesAt);
    int e = fManager ? fManager->HandleObjData(this, kind, r + kObjDataBytesAt, count) : 0;
    if (e) fState = 0;
    if (kind == kKindDataFork || kind == kKindResourceFork) {
        if (e || (fByDownload && kind == kKindDataFork && (word & kLastPiece))) {
            // No end-of-data record is waited for in this case, so the manager is handed one of
            // length zero and can complete the file as usual.
            if (!e && fManager) fManager->HandleObjData(this, kKindEndOfData, nullptr, 0);
            SendStopRequest(GetCQVConnObj(), GetObjID());
            // With the id at 0, LoopDetect passes over this object while it waits to be deleted.
            SetObjID(0);
            FinishedNotifyParent();
        }
        return;
    }
    if (kind == kKindEndOfData || e) {
        CRoboticSerObj::HandleObjData(reply);
        // The base class has just set the state to 3 if this was the end of data; the failure has
        // to be put back or the item would be reported as done.
        if (e) fState = 0;
        if (fByDownload) {
            SendStopRequest(GetCQVConnObj(), GetObjID());
            SetObjID(0);
        }
        FinishedNotifyParent();
        return;
    }
    CRoboticSerObj::HandleObjData(reply);
}

void CDownloadObj::FinishedNotifyParent() {
    if (fFinished) return;
    fFinished = true;
    Report(fState != 0 ? kRobotItemDone : kRobotDownloadFailed, GetObjName());
    // The parent gets the same event for a failed item, since it only needs to know that it can go
    // on. The report above carries the difference.
    if (CRoboticSerObj* parent = LiveParent()) parent->Notify(this, kRobotItemDone, 0);
    SafeDisposeMe();
}

// ---------------------------------------------------------------------------
// What an upload creates.

CUploadObj::CUploadObj(CQVConnObject* conn, CRobotManager* manager, CQVServObject* parent, int16_t containerID,
                       int32_t depth)
    : CRoboticSerObj(conn, manager), fDepth(depth), fContainerID(containerID) {
    fParent = parent;
    if (parent) {
        SetServerCharset(parent->GetServerCharset());
        // This tells what the upload goes into. A parent with a negative type counts as a folder
        // too; ExistingObject decides again from the type it is given.
        fIsFolder = IsRobotFolderType(parent->GetObjType()) || parent->GetObjType() < 0;
    }
    if (conn)
        if (auto* window = dynamic_cast<CQVObject*>(conn->ObjIDToCQVServObject(containerID))) {
            window->IncrementUploads();
            fCounted = window;
        }
}

CUploadObj::~CUploadObj() {
    CQVConnObject* conn = GetCQVConnObj();
    if (fCounted && conn && CQVConnObject::IsValidConObj(conn) && conn->IsValidCQVServObject(fCounted))
        if (auto* window = dynamic_cast<CQVObject*>(fCounted)) window->DecrementUploads();
}

// Makes this object stand for a container that is already on the server, so no creation is sent.
// Its children are created in fTargetID, and it gives no item report of its own at the end.
int CUploadObj::ExistingObject(int16_t objectID, int16_t objType, const std::string& name, int32_t depth) {
    fJob = kJobContainer;
    fTargetID = objectID;
    fDepth = depth;
    fObjType = objType;
    fIsFolder = IsRobotFolderType(objType);
    fItem.fEntry.objType = static_cast<uint8_t>(objType);
    SetObjName(name);
    Report(kRobotFolderEntered, name);
    return 0;
}

// The contents have to wait for the server: the reply to the creation brings the new id,
// RequestMatch opens that object, and the end of data from the open starts DoSomeWork.
int CUploadObj::CreateFolder(const std::string& name, int32_t depth) {
    fJob = kJobFolder;
    fDepth = depth;
    fItem.fEntry.objType = 2;
    SetObjName(name);
    Report(kRobotFolderEntered, name);
    unsigned char p[256];
    CtoPstrncpy(p, name.c_str(), 255);
    SendObjCreate(2, fContainerID, -1, p, 0, nullptr, nullptr, 0, 0);
    return 0;
}

// Takes the same way as a folder up to the end of data, but then becomes an uploader and is ended
// by DriveUpload instead of asking for more work.
int CUploadObj::ObjCreate(const std::string& name, int16_t objType, int32_t value) {
    fJob = kJobObject;
    fItem.fEntry.objType = static_cast<uint8_t>(objType);
    SetObjName(name);
    unsigned char p[256];
    CtoPstrncpy(p, name.c_str(), 255);
    // The value travels where a creation carries its form.
    SendObjCreate(objType, fContainerID, -1, p, static_cast<int16_t>(value), nullptr, nullptr, 0, 0);
    return 0;
}

int CUploadObj::UploadFile(const tMacFileInfo& info) {
    fJob = kJobFile;
    fItem.fEntry.objType = 6;
    const std::string name(reinterpret_cast<const char*>(info.name + 1), info.name[0]);
    SetObjName(name);
    const int version = GetCQVConnObj() ? GetCQVConnObj()->GetServerVersion() : 0;
    // The robot's place holds for the items it was given, not for what goes
    // into the folders it makes.
    CRobotManager::tUploadPlace place;
    if (fManager && fDepth <= 1) place = fManager->GetUploadPlace();
    const bool resumeThis = place.resume && strcasecmp(name.c_str(), place.resumeName.c_str()) == 0;
    // With place.resume set, the chosen index belongs to one file only. For subIndex 7 and
    // resumeName "a.txt", a file "A.TXT" goes with index 7 and option 1, while "b.txt" goes with
    // -1 and 0. Into a message, without resume, the index is 0.
    int16_t index = place.subIndex;
    if (place.resume && !resumeThis) index = -1;
    if (!fIsFolder && !place.resume) index = 0;
    const int16_t options = resumeThis ? 1 : 0;
    tReqData record = MakeUploadRequest(version, options, fContainerID, index, info);
    // There is no object for this file yet; RequestMatch sets the id when the reply comes.
    if (fManager) fManager->SetCurrentObjID(-1);
    if (fIsFolder) {
        TQprintf("CUploadObj::SendRequest(cUpload) ObjID:%d ObjName:%s\n", fContainerID, GetObjName().c_str());
        SendRequest(kReqUpload, &record, 0, 0);
    } else {
        // Into a message: an attachment.
        SendRequest(kReqUploadAttachment, &record, 0, 0);
    }
    return 0;
}

int CUploadObj::RequestMatch(int code, tReplyData* reply, CQVSendReply* sendReply) {
    const int e = CRoboticSerObj::RequestMatch(code, reply, sendReply);
    if (e) return e;
    const uint8_t* r = reply->bytes;
    switch (code) {
        case 7:
            fTargetID = HostGet16(r + 4);
            SetObjID(fTargetID);
            break;
        case kReqCreate: {
            fTargetID = HostGet16(r + kRobotCreateReplyID);
            TQprintf("Got cObjOpen reply ObjID:%d sending ObjOpenSpecial\n", fTargetID);
            // The creation alone does not open the object. The reply to this request leads to the
            // end of data that HandleObjData waits for.
            SendRobotOpen(this, fTargetID, HostGet16(r + kRobotCreateReplyRow));
            break;
        }
        case kReqUpload:
        case kReqUploadAttachment: {
            fTargetID = HostGet16(r + 2);
            SetObjID(fTargetID);
            // An accepted upload needs no listing first: from here on DriveUpload may send the
            // file.
            fUploader = 1;
            // Servers above this version may hold part of the file already.
            const int16_t fork = HostGet16(r + kUploadReplyResumeFork);
            const int version = GetCQVConnObj() ? GetCQVConnObj()->GetServerVersion() : 0;
            if (version > kUploadResumeVersion && fork != 0 && fManager)
                fManager->UploadResumesAt(fork, static_cast<uint32_t>(HostGet32(r + kUploadReplyResumeOffset)));
            break;
        }
        case kRobotOpenRequest:
            fTargetID = GetObjID();
            TQprintf("Got cObjOpenSpecial reply\n");
            break;
        default:
            break;
    }
    // By now each case has settled the target id, so the manager knows which object the following
    // data belong to.
    if (fManager) fManager->SetCurrentObjID(fTargetID);
    return 0;
}

void CUploadObj::RequestFail(int, tReplyData* reply) {
    const int16_t error = HostGet16(reply->bytes);
    TQprintf("%*s CUploadObj RequestFail rc:%d from ObjID:%d OpenerObjID:%d \n", static_cast<int>(3 * fDepth), "",
             error, GetObjID(), fContainerID);
    fState = 0;
    FinishedNotifyParent(error);
}

void CUploadObj::HandleObjData(tReplyData* reply) {
    // Only the first end of data counts. A second one would make DoSomeWork take another item
    // while a child is still busy.
    if (HostGet16(reply->bytes + 2) != kKindEndOfData || fState == 3 || fFinished) return;
    fState = 3;
    if (fJob == kJobFolder || fJob == kJobContainer)
        DoSomeWork();
    else
        fUploader = 1;  // the connection's idle pass now sends the data
}

void CUploadObj::DriveUpload() {
    if (!IsUploader()) return;
    const int more = fManager ? fManager->DriveUpload(this) : 0;
    // The object stays an uploader and continues on the next pass.
    if (more > 0) return;
    // A local file that could not be read is a failed upload, not a done one.
    if (more < 0) fState = 0;
    FinishedNotifyParent(0);
}

// The child that has just ended was the only one running, so the next work item may start. A
// failed child sends the same event and does not stop the others.
int CUploadObj::Notify(CRoboticSerObj*, int event, int32_t) {
    if (event == kRobotItemDone || event == kChildFolderDone) DoSomeWork();
    return 0;
}

// Starts one child and then waits for its Notify, so the items go up one after the other. If the
// child fails during its own start, Notify comes back here while fWorking is set; fWorkAgain is
// then raised and the loop takes the next item without recursion.
int CUploadObj::DoSomeWork() {
    if (fFinished || !fManager) return 0;
    // A child that finishes at once asks again from inside this loop.
    if (fWorking) {
        fWorkAgain = true;
        return 0;
    }
    fWorking = true;
    for (;;) {
        fWorkAgain = false;
        std::string name;
        tMacFileInfo info;
        int16_t objType = 22;
        int32_t value = 0;
        const int item = fManager->GetNextWorkItem(&name, &info, &objType, &value);
        // A message holds no folders, so entering and leaving are passed over and the items that
        // follow go into the message itself.
        if ((item == kWorkFolder || item == kWorkLeave) && !fIsFolder) continue;  // inside a message
        if (item == kWorkLeave) {
            Report(kRobotFolderDone, GetObjName());
            FinishedNotifyParent(0);
            break;
        }
        // kWorkEnd lands here too, so this is also the usual way the work ends.
        if (item != kWorkFolder && item != kWorkFile && item != kWorkObject) {
            TQprintf("CUploadObj ObjID:%d GetNextWorkItem fails with wiError\n", GetObjID());
            FinishedNotifyParent(0);
            break;
        }
        // The child's container is the object this one created or stands for, so fTargetID has to
        // be known before any work is taken.
        auto* child = new (std::nothrow) CUploadObj(GetCQVConnObj(), fManager, this, fTargetID, fDepth + 1);
        if (!child) break;  // ends the work silently
        if (item == kWorkFolder) {
            child->CreateFolder(name, 0);
        } else if (item == kWorkFile) {
            Report(kRobotItemStarting, name);
            // Only the name that travels in the request is converted; the report above uses the
            // name as the manager gave it.
            TQTranslate(info.name, GetLocalCharset(), GetServerCharset());
            child->UploadFile(info);
        } else {
            child->ObjCreate(name, objType, value);
        }
        // Without the flag the child is still running, and its Notify will call this method again.
        if (!fWorkAgain) break;
    }
    fWorking = false;
    return 0;
}

void CUploadObj::FinishedNotifyParent(int32_t error) {
    if (fFinished) return;
    fFinished = true;
    // Keeps the idle pass from sending for an object that has ended but is not yet deleted.
    fUploader = 0;
    if (fJob != kJobContainer) {
        if (fState != 0) {
            Report(kRobotItemDone, GetObjName());
        } else {
            // A local read failure arrives from DriveUpload with error 0, so LogError then prints
            // the name without an error number.
            if (fManager) fManager->LogError(error, " - " + GetObjName() + "\r");
            Report(kRobotUploadFailed, GetObjName());
        }
    }
    // Without a live parent of the same robot this is the topmost object, and its end is the end
    // of the whole upload.
    if (CRoboticSerObj* parent = LiveParent())
        parent->Notify(this, kChildFolderDone, 0);
    else
        Report(kRobotWalkDone, "");
    SafeDisposeMe();
}
