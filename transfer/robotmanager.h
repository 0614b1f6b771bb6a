// The engine every robot shares: a robot walks a server folder tree without
// the user's attention, one server object per folder on the current path and
// one for the item under way, each finishing by telling its parent, so that
// at most one item is moved at a time. The robot (a CRobotManager) owns the
// walk and is asked for its decisions through hooks; the server objects
// (CRoboticSerObj and its kinds) carry the conversation with the server.
// Nothing blocks: replies, object data and notifications from child to parent
// drive everything.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/mlitem.h"
#include "client/servobject.h"
#include "foundation/tqtypes.h"
#include "transfer/macfileinfo.h"

class CQVConnObject;
class CRoboticSerObj;
class CFolderObj;
class CDownloadObj;
class CUploadObj;

// What a robot that creates things on the server does next.
enum tRobotWorkItem : int { kWorkFolder = 0, kWorkLeave = 1, kWorkFile = 2, kWorkEnd = 3, kWorkObject = 4 };

// What a robot answers for one list row.
enum tItemHookResult : int { kItemProcess = 0, kItemCountOnly = 1, kItemStopFolder = 2 };

// The events robot objects report to their robot.
enum tRobotEvents : int {
    kRobotItemStarting = 0,
    kRobotItemDone = 1,
    kRobotUploadFailed = 2,
    kRobotDownloadFailed = 3,
    kRobotFolderEntered = 4,
    kRobotFolderDone = 5,
    kRobotWalkDone = 6,
    kRobotObjectGone = 8,
};

// Errors of the walk.
inline constexpr int kErrRobotNoMemory = 1002;
inline constexpr int kErrOnlyPartialFiles = 4087;
inline constexpr int kErrRobotCancelled = 4109;

// Server object types that hold rows a robot walks into.
bool IsRobotFolderType(int objType);

class CRobotManager {
public:
    explicit CRobotManager(CQVConnObject* conn);
    virtual ~CRobotManager();
    CRobotManager(const CRobotManager&) = delete;
    CRobotManager& operator=(const CRobotManager&) = delete;

    // ---- Hooks ----
    virtual int ItemHook(CFolderObj* walker, const tMLItem& row);
    // A walker is about to open its folder; none when a walk leaves a folder.
    virtual int SubFolderHook(CFolderObj* walker);
    // Prepares the local side of a download: the fork, the offset and whether
    // request 22 is used.
    virtual int DownloadHook(CDownloadObj* obj, int16_t* fork, int32_t* offset, int32_t* byDownload);
    virtual int HandleObjData(CRoboticSerObj* obj, int16_t kind, const uint8_t* data, int32_t count);
    virtual int DownloadRequestMatch(CDownloadObj* obj, int code, const tReplyData* reply);
    virtual int RobotStatus(CRoboticSerObj* obj, int event, const std::string& name) = 0;
    virtual CDownloadObj* NewDownloadObj();
    virtual CFolderObj* NewFolderObj();
    // The next thing to create: its name, file information, object type and
    // value (preset 22 and 0).
    virtual int GetNextWorkItem(std::string* name, tMacFileInfo* info, int16_t* objType, int32_t* value);
    // Sends some of an upload's data: 1 while more remains, 0 when it is
    // over, -1 when the item failed (its local file could not be read).
    virtual int DriveUpload(CUploadObj* obj);
    // The server wants the upload under way resumed in `fork` (12 or 13) at
    // `offset`.
    virtual void UploadResumesAt(int16_t fork, uint32_t offset);
    // A line for the robot's log: the error's number (when not 0) and the text.
    virtual void LogError(int32_t code, const std::string& text);

    // ---- The walk ----
    // A row to walk: the first makes the root walker.
    int AddItem(const tMLItem& item);
    void GetNumItems(int32_t* files, int32_t* folders) const;
    int StartZOVWalk();
    // 1 when `candidate` is a folder that one of this robot's objects already
    // walks (the same message id, or without one the same date and name).
    int LoopDetect(const tMLItem& candidate) const;
    // This robot's objects lose their robot and are disposed of.
    void CloseMonitoredObjects();
    int32_t CountMonitoredObjects() const;
    // `obj` as one of this robot's objects, or null.
    CRoboticSerObj* GetOurRoboticSerObj(CQVServObject* obj) const;

    CQVConnObject* GetConnection() const { return fConn; }
    CFolderObj* GetRoot() const { return fRoot; }
    int32_t GetProcessed() const { return fProcessed; }
    void SetProcessed(int32_t n) { fProcessed = n; }
    void CountProcessed() { ++fProcessed; }
    int16_t GetCurrentObjID() const { return fCurrentObjID; }
    void SetCurrentObjID(int16_t id) { fCurrentObjID = id; }
    bool AbortRequested() const { return fAbortRequested != 0; }
    void RequestAbort() { fAbortRequested = 1; }
    uint32_t GetTag() const { return fTag; }
    // Where uploads go: the sub-item index for the items of the top level
    // (-1 none), and the name of a partial upload to continue.
    struct tUploadPlace {
        int16_t subIndex = -1;
        bool resume = false;
        std::string resumeName;
    };
    const tUploadPlace& GetUploadPlace() const { return fPlace; }
    void SetUploadPlace(const tUploadPlace& place) { fPlace = place; }

protected:
    CQVConnObject* fConn;
    CFolderObj* fRoot = nullptr;
    int16_t fCurrentObjID = 0;
    int32_t fAbortRequested = 0;
    int32_t fProcessed = 0;
    tUploadPlace fPlace;

private:
    uint32_t fTag;
};

// A server object of a robot's walk.
class CRoboticSerObj : public CQVServObject {
public:
    CRoboticSerObj(CQVConnObject* conn, CRobotManager* manager);
    ~CRoboticSerObj() override;

    void HandleReply(int code, tReplyData* reply) override;
    void RequestFail(int code, tReplyData* reply) override;
    void ReportAnError(int kind, int32_t code, const unsigned char* text) override;
    void HandleObjData(tReplyData* reply) override;
    int RequestMatch(int code, tReplyData* reply, CQVSendReply* sendReply) override;
    // A child finished (event 1 or 2).
    virtual int Notify(CRoboticSerObj* from, int event, int32_t value);

    CRobotManager* GetManager() const { return fManager; }
    void LoseManager();
    const tMLItem& GetItem() const { return fItem; }
    void SetItem(const tMLItem& item) { fItem.CopyFrom(item); }
    CQVServObject* GetParent() const { return fParent; }
    int32_t GetState() const { return fState; }
    void SetObjName(const std::string& name);
    std::string GetObjName() const;

protected:
    // Reports an event with a name to the robot (0 without one).
    int Report(int event, const std::string& name);
    // The parent as one of this robot's objects, or null.
    CRoboticSerObj* LiveParent() const;

    int32_t fState = 1;
    CRobotManager* fManager;
    tMLItem fItem;
    CQVServObject* fParent = nullptr;
};

// Walks one server folder: opens it, takes its rows and processes them one
// after another, waiting for each item or subfolder to finish.
class CFolderObj : public CRoboticSerObj {
public:
    CFolderObj(CQVConnObject* conn, CRobotManager* manager);
    ~CFolderObj() override;

    int IFolderObj(const tMLItem& item, CQVServObject* parent, int32_t depth);
    int RequestMatch(int code, tReplyData* reply, CQVSendReply* sendReply) override;
    void RequestFail(int code, tReplyData* reply) override;
    void HandleObjData(tReplyData* reply) override;
    int Notify(CRoboticSerObj* from, int event, int32_t value) override;

    int AddItem(const tMLItem& item);
    int32_t GetNumItems() const;
    // The row stored at `index`, or null.
    const tMLItem* GetMLItemPtr(int32_t index) const;
    void SetDisposeWhenFinished(int32_t on) { fDisposeWhenFinished = on; }
    void ResetProcessor() {
        fNextRow = 0;
        fLastResult = 0;
    }
    int ListComplete();
    int ProcessSome();
    int OpenWithOptions(int16_t option);
    void FinishedNotifyParent();
    int32_t GetDepth() const { return fDepth; }

    static int32_t LiveWalkers();

private:
    int ProcessItem(const tMLItem& row);
    int WalkSubFolder(const tMLItem& row);
    int DoDownload(const tMLItem& row);

    int32_t fDepth = 0;
    // The folder's rows by their sub id (null where none came).
    std::vector<std::unique_ptr<tMLItem>> fRows;
    int16_t fSubID = 0;
    int16_t fContainerID = 0;
    int32_t fNextRow = 0;
    int32_t fLastResult = 0;
    int32_t fDisposeWhenFinished = 1;
    bool fFinished = false;
    bool fProcessing = false;  // inside ProcessSome
    bool fChildDone = false;   // a child finished while its start was under way
};

// Downloads one item of a folder.
class CDownloadObj : public CRoboticSerObj {
public:
    CDownloadObj(CQVConnObject* conn, CRobotManager* manager);
    ~CDownloadObj() override;

    int IDownloadObj(const tMLItem& item, CQVServObject* parent, int32_t depth);
    int Go(int16_t fork, int32_t offset, int32_t byDownload);
    int RequestMatch(int code, tReplyData* reply, CQVSendReply* sendReply) override;
    void RequestFail(int code, tReplyData* reply) override;
    void HandleObjData(tReplyData* reply) override;
    void FinishedNotifyParent();
    int32_t GetDepth() const { return fDepth; }

private:
    int32_t fDepth = 0;
    int16_t fSubID = 0;
    int16_t fContainerID = 0;
    int32_t fByDownload = 0;
    bool fFinished = false;
    // The container's window object, whose download count the item raises.
    CQVServObject* fContainer = nullptr;
};

// Creates one thing on the server (a file, a folder or an object), or stands
// for the container the user chose; a folder-level object asks its robot what
// comes next and creates it inside itself.
class CUploadObj : public CRoboticSerObj {
public:
    enum tJob : int32_t { kJobFile = 1, kJobFolder = 2, kJobContainer = 3, kJobObject = 4 };

    // `parent` made this object (the container for the first one);
    // `containerID` is where it creates things.
    CUploadObj(CQVConnObject* conn, CRobotManager* manager, CQVServObject* parent, int16_t containerID, int32_t depth);
    ~CUploadObj() override;

    int ExistingObject(int16_t objectID, int16_t objType, const std::string& name, int32_t depth);
    int CreateFolder(const std::string& name, int32_t depth);
    int ObjCreate(const std::string& name, int16_t objType, int32_t value);
    int UploadFile(const tMacFileInfo& info);
    int DoSomeWork();
    void FinishedNotifyParent(int32_t error);

    int RequestMatch(int code, tReplyData* reply, CQVSendReply* sendReply) override;
    void RequestFail(int code, tReplyData* reply) override;
    void HandleObjData(tReplyData* reply) override;
    void DriveUpload() override;
    bool IsUploader() override { return fUploader != 0 && !fFinished; }
    int Notify(CRoboticSerObj* from, int event, int32_t value) override;

    int16_t GetTargetID() const { return fTargetID; }
    int32_t GetJob() const { return fJob; }

private:
    int32_t fDepth;
    int32_t fUploader = 0;
    int16_t fTargetID = -1;
    int16_t fContainerID;
    int32_t fJob = 0;
    int32_t fIsFolder = 1;
    bool fFinished = false;
    bool fWorking = false;  // inside DoSomeWork
    bool fWorkAgain = false;
    CQVServObject* fCounted = nullptr;  // the container whose upload count this object raised
};
