// One connection to one server: it owns the link, logs in, keeps the send-reply
// queue that pairs requests with their replies, polls the link from the idle
// loop, dispatches what arrives, and registers the server objects made on it.
// The client's own connection class fills the hooks this class leaves empty.
//
// Ending a connection runs hooks, so it is an explicit step: Close. DeleteMe
// closes before it deletes; a subclass's destructor calls Close first, while its
// hooks are still its own. The destructor itself calls no virtual function: a
// connection deleted without Close loses its link and its objects quietly.
//
// The link's 32-bit user value holds the connection's link id, which
// FromLinkUserValue turns back into the connection while it lives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/secretmemory.h"
#include "client/conn_codes.h"
#include "client/sendreply.h"
#include "client/servobject.h"
#include "foundation/tqtypes.h"
#include "link/records.h"
#include "link/zov.h"

class CFile;

// One entry of the send-reply queue.
struct tSRQueue {
    CQVSendReply* endpoint;  // null once the endpoint is gone
    int16_t count;           // reply codes expected
    int32_t codes[3];        // the request's own code, then up to two more (0 none)
};

// Called with no argument during modal waits.
using tConnYieldProc = std::function<void()>;
// Called for each registered server object; 1 stops the walk.
using tEnumServObjProc = std::function<int(CQVServObject* obj)>;
// Called whenever replies arrive or uploads run.
using tConnPriorityHook = std::function<void()>;
// Called when an upload waits for its line to take what it has sent.
using tConnRestHook = std::function<void()>;

// The 78-byte login reply as the connection keeps it (host order).
struct tLoginReply {
    uint8_t bytes[kLoginReplySize];
};

// Ticks a disconnection waits for the logoff reply by default (5 seconds).
inline constexpr uint32_t kDefaultLogoffWaitTicks = 300;

class CQVConnObject {
public:
    CQVConnObject();
    virtual ~CQVConnObject();
    CQVConnObject(const CQVConnObject&) = delete;
    CQVConnObject& operator=(const CQVConnObject&) = delete;

    // ---- Hooks, in slot order ----
    virtual bool CheckLogin();
    virtual int ConnIdle(int flags);
    virtual void HandleOpenUnsolicited(tReplyData* reply);
    virtual void DoUnsolicitedDownload(tReplyData* reply);
    virtual int IQVConnObject(int16_t clientVersion, int16_t clientCharset, uint16_t logBits, tConnYieldProc yield,
                              tZOVIdleProc linkCallBack);
    virtual void ReportAnError(int kind, int32_t code, const unsigned char* text);
    virtual void HandleConnectError(int32_t error);
    virtual int HandleReply(int code, tReplyData* reply);
    virtual void HandleRequest(int code, tReqData* record);
    // Completes the login after the reply has been kept: 0 logged in, 8 the
    // credentials must be entered again, anything else an error. This class
    // refuses servers older than 3790 (4082) and answers the reply's error.
    virtual int HandleLogin(tReplyData* reply);
    virtual void HandleLogoff(tReplyData* reply);
    virtual void HandleWarnLogoff(tReplyData* reply);
    virtual void HandleListUsers(tReplyData* reply);
    virtual void HandleNewNotify(tReplyData* reply);
    virtual void DoAutoOpen(tReplyData* reply);
    virtual void HandleUnsolicitedObjData(tReplyData* reply);
    virtual void ConnectingState(int state, int status, int retriesLeft, int seconds, const char* text);
    virtual void HandleObjCloseReply(int16_t objID, int32_t error);
    virtual void AllocatingServerObject(CQVServObject* obj);
    virtual void DeletingServerObject(CQVServObject* obj);

    // ---- Class-wide ----
    static int Initialize(int32_t uploadIdler);
    static int ShutDown();
    static int Idle(int flags);
    static bool IsValidConObj(const CQVConnObject* conn);
    static void DeleteAll();
    static CQVConnObject* GetFirstObjectInErrorState();
    static CQVConnObject* First() { return gpLastQVConnObj; }
    CQVConnObject* Next() const { return fNext; }  // older
    // The live connection whose link id the link's user value holds; none for a
    // value no live connection has (a connection deleted since).
    static CQVConnObject* FromLinkUserValue(uint32_t value);
    // Called whenever replies arrive or uploads run, so that the main loop
    // keeps polling instead of sleeping (the framework installs it).
    static void SetPriorityHook(tConnPriorityHook hook) { sPriorityHook = std::move(hook); }
    // Called when the upload pass finds its line full (the socket took only
    // part of what was sent, and wakes the loop when it has room): the main
    // loop may then sleep in its wait instead of polling (the framework
    // installs it).
    static void SetRestHook(tConnRestHook hook) { sRestHook = std::move(hook); }
    static tConObjAppState GetAppState() { return sAppState; }
    static int32_t GetUploadIdler() { return sUploadIdler; }

    // ---- Ending ----
    // The last idle pass, logoff of a logged-in connection, the link disposed,
    // waiting requests failed, every registered object passed to
    // DisconnectObject with the delete-on-destroy flag; secrets wiped. Runs
    // the hooks; once only.
    void Close();
    // Clears `ref` when it points to this connection, closes it and deletes it.
    void DeleteMe(CQVConnObject** ref);

    // ---- Set-up ----
    // Loads the connection file of that name from the folder "zov" beside the
    // program, else from the folder "zov" in `folderFile`; the modem
    // description it names (SCRIPT) and its login script (SCRIPT2) come from
    // the folders "modems" and "scripts" the same way, as the set-up dialog
    // offers the files of both places.
    int UseZOVFile(const char* name, CFile* folderFile);
    // The keyword text of the settings document (USERID, PASSWORD, MD5DIGEST,
    // LEGACYLOGIN) in place of a document; the credentials are read from it.
    int UseSettingsText(const char* text);
    // The connection file's text and transport, as UseZOVFile would leave them.
    int UseConnectionText(int32_t connType, const char* text);
    // Points the link at the local offline server: the settings text becomes
    // "SERVER = !QVpr", the login script none and the transport the local
    // pipe. The credentials already taken from the settings stay.
    void UseOfflineServer();
    void SetUserID(ConstStringPtr userID);
    void SetPassword(ConstStringPtr password);
    void SetDigest(ConstStringPtr digest);
    // The address the client says it logs in from (at most 63 characters),
    // sent with the next login.
    void SetLoginAddress(ConstStringPtr address);
    // A login ticket: the next Connect logs in with it (method 4).
    void SetTicket(const std::string& ticket);
    // Whether the password may go to the server in the clear (servers that
    // know no challenge). Off unless the settings say LEGACYLOGIN = 1.
    void AllowClearPassword(bool on) { fAllowClearPassword = on; }
    bool ClearPasswordAllowed() const { return fAllowClearPassword; }
    // Ticks that a login may take from the opened session to the login reply.
    void SetLoginTimeout(uint32_t ticks) { fLoginTimeout = ticks; }
    // Automatic redials and the seconds between them.
    void SetRetries(int16_t count, int16_t delaySeconds) {
        fRetries = count;
        fRetryDelay = delaySeconds;
    }
    void SetRetryAttemptsLeft(int16_t n) { fRetriesLeft = n; }
    int16_t GetRetriesLeft() const { return fRetriesLeft; }

    // ---- Connecting and disconnecting ----
    int Connect(bool reuse);
    int DoConnect();
    void Disconnect(bool quick);
    // Ticks a disconnection waits for the server's logoff reply (5 seconds
    // unless the program is being stopped).
    void SetLogoffWait(uint32_t ticks) { fLogoffWait = ticks; }
    void DoPreDisconnect();
    void DoPostDisconnect();
    bool RetryConnect();
    // New credentials typed after a refusal that allowed it (state 8): the
    // digest is made again from a typed password, and the login goes out again
    // (on a challenge server as the answer to the freshest challenge).
    int ReenterCredentials(ConstStringPtr userID, ConstStringPtr password);

    // ---- Login ----
    int SendLoginPacket();
    void SendLoginAddress(ConstStringPtr address, bool force);
    // Sends the value as request 9 for object -6, then wipes and empties it.
    int SendAuthData(std::string* value, int fieldID);

    // ---- Traffic ----
    int PollZOV();
    int WaitForZOVBuffer();
    int SendZOV(int code, tReqData* record, bool evenIfNotLoggedIn);
    // One request of a run sent together (an upload's packets): it waits in
    // the link's window and goes out with the rest of the run in one write,
    // at the latest when the connection's upload pass ends (FlushZOV) or the
    // link is next looked at. Only while logged in.
    int SendZOVInRun(int code, tReqData* record);
    int FlushZOV();
    int SendZOVPacked(int code, tReqData* record, int length, bool evenIfNotLoggedIn);

    // ---- Send-reply queue and dispatch ----
    int SendRequest(CQVSendReply* endpoint, tReqData* record, int code, int reply2, int reply3);
    void MatchNextReply(CQVSendReply* endpoint, int code1, int code2, int code3);
    tSRQueue* GetLastReqest();
    void RemoveHeadFromQueue();
    void RemoveFromQueue(CQVSendReply* endpoint);
    bool DemuxReply(int code, tReplyData* reply);
    void DemuxRequest(int code, tReqData* record);
    bool QueueEmpty() const { return fQueueHead == fQueueTail; }
    int32_t QueueSize() const { return fQueueSize; }
    int32_t QueueLength() const { return (fQueueTail - fQueueHead + fQueueSize) % fQueueSize; }
    // Fails every queued entry with `error` (the link is gone).
    void FailQueue(int32_t error);

    // ---- Registry of server objects ----
    bool IsValidCQVServObject(const CQVServObject* obj) const;
    CQVServObject* ObjIDToCQVServObject(int16_t id) const;
    int EnumCQVServObjects(const tEnumServObjProc& proc);
    // Asks every registered object to bring its window forward, oldest first,
    // so that the newest ends in front.
    void SelectEveryObject();
    int32_t GetNumServObjects() const { return fNumServObjects; }
    // An object that is no window of the connection leaves the count (-1)
    // and comes back to it (+1) before it goes.
    void AdjustServObjectCount(int32_t delta) { fNumServObjects += delta; }
    void MakeLastRAVizuruObject(CQVServObject* obj);
    void CheckOpenObjID(int32_t id);
    int32_t GetMaxObjID() const { return fMaxObjID; }
    void IncrementDisposeQVObjectsInIdle() { ++fDisposeCount; }
    void DecrementDisposeQVObjectsInIdle() {
        if (fDisposeCount > 0) --fDisposeCount;
    }
    int SendObjCloseRequest(CQVServObject* obj);
    int32_t GetPendingCloseID() const { return fPendingCloseID; }
    void AbortAllTransfers();
    void DriveUploads();
    // Transfers under way: while there are any, the idle pass drives the
    // uploaders among the objects.
    void IncrementTransfers() { ++fNumUploads; }
    void DecrementTransfers() {
        if (fNumUploads > 0) --fNumUploads;
    }
    int32_t GetTransferCount() const { return fNumUploads; }
    int DisconnectObject(CQVServObject* obj, const int32_t* flag);
    // Whether DoPreDisconnect deletes the registered objects instead of only
    // closing them.
    void SetDeleteOnDisconnect(bool on) { fDeleteOnDisconnect = on ? 1 : 0; }

    // Marks the connection for deletion by the next outermost Idle.
    void MarkForDeletion() { fDeleteMe = 1; }
    bool IsMarkedForDeletion() const { return fDeleteMe != 0; }
    int IncrementBlockZOV() { return ++fPollBlock; }
    int DecrementBlockZOV() { return --fPollBlock; }

    // ---- Values ----
    tSessionState GetSessionState() const { return fState; }
    bool IsLoggedIn() const { return fState == kStateLoggedIn; }
    // The login reply's privilege and feature word, in the client's own
    // (little-endian) order.
    uint32_t GetPrivileges() const;
    uint16_t GetLoginBits() const { return fLogBits; }
    // The link status shown last (-1 before any).
    int16_t GetLastStatus() const { return fLastStatus; }
    // Closed for good (Close ran).
    bool IsClosed() const { return fClosed; }
    // The registry is being re-ordered or emptied for a new link: objects
    // pass through DeletingServerObject without leaving for good.
    bool InRegistryShuffle() const { return fRegistryShuffle > 0; }
    void SetSessionState(tSessionState s) { fState = s; }
    tLinkCB* GetLCB() const { return fLink; }
    // The value the link's user value holds: this connection's link id.
    uint32_t GetLinkID() const { return fLinkID; }
    int GetServerVersion() const;
    const tLoginReply* GetLoginReplyPtr() const { return &fLoginReply; }
    // The object whose create reply came last and whose first object data
    // are still to come (at most one at a time).
    CQVServObject* GetPendingCreation() const { return fPendingCreation; }
    void SetPendingCreation(CQVServObject* obj) { fPendingCreation = obj; }
    uint32_t GetConnectTime() const { return fConnectTime; }
    // The local date and time (seconds since 1904) when the login reply came.
    uint32_t GetLocalTimeOfLogin() const { return fLocalLoginTime; }
    int32_t GetLastErrorCode() const { return fLastError; }
    tLoginMethod GetLoginMethod() const { return fLoginMethod; }
    ConstStringPtr GetUserID() const { return fUserID; }
    bool HasDigest() const { return fDigest[0] != 0; }
    bool HasPassword() const { return fPassword[0] != 0; }
    int32_t GetConnType() const { return fConnType; }
    const std::string& GetConnText() const { return fConnText; }
    const std::string& GetSettingsText() const { return fSettingsText; }
    // The caller's own value (the session status window's key).
    uint32_t GetUserData() const { return fUserData; }
    void SetUserData(uint32_t value) { fUserData = value; }
    // The connection's display name, built at login.
    const std::string& GetName() const { return fName; }
    void SetName(const std::string& name) { fName = name; }
    int32_t GetPollLoopCount() const { return fPollLoopCount; }
    void SetPollLoopCount(int32_t n) { fPollLoopCount = n > 0 ? n : 1; }

protected:
    // The stored login reply, for the flags the user's preferences change.
    tLoginReply* MutableLoginReply() { return &fLoginReply; }
    // Whether Close deletes the registered objects (0 in this class).
    void SetDeleteOnDestroy(bool on) { fDeleteOnDestroy = on ? 1 : 0; }
    void Yield() {
        if (fYield) fYield();
    }

private:
    friend class CQVServObject;
    int IdleConnection();
    void HandleLoginReply(tReplyData* reply);
    void HandleChallengeData(tReplyData* reply);
    int ReadChallenge(std::string* text) const;
    int AnswerChallenge(const std::string& challenge);
    void FailLogin(int32_t error);
    void RaisePriority();
    static void LetLoopRest();
    void ClearTexts();
    void WipeSecrets();
    // Overwrites a text that held a secret, then empties it.
    static void Wipe(std::string* text);
    // Ends the connection without calling a hook (the destructor, when Close
    // did not run).
    void ReleaseQuietly();
    void UnlinkServerObject(CQVServObject* obj);
    static bool HandleAutoOpenNotice(const tReplyData* reply);
    int ReportReplyError(tReplyData* reply);
    int ReportQueueOutOfSync(int code);
    void DropNotConnectedSession();
    void GrowQueue(int32_t count);

    static CQVConnObject* gpLastQVConnObj;
    static tConnPriorityHook sPriorityHook;
    static tConnRestHook sRestHook;
    static tConObjAppState sAppState;
    static int32_t sUploadIdler;

    // Fields, in the order the connection keeps them.
    CQVConnObject* fNext = nullptr;  // older
    CQVConnObject* fPrev = nullptr;  // newer
    CQVServObject* fServObjects = nullptr;
    int32_t fConnType = 0;
    std::string fConnText;
    std::string fSettingsText;  // holds the credentials: wiped when replaced
    std::string fModemText;
    std::string fScriptText;
    std::string fExtraText;
    int16_t fRetries = 0;
    int16_t fRetryDelay = 0;
    unsigned char fUserID[16] = {};
    // Secrets: on pages left out of core dumps, wiped when the connection goes.
    unsigned char (&fPassword)[14] = QvSecretArray<14>();
    unsigned char (&fDigest)[33] = QvSecretArray<33>();
    unsigned char fLoginAddress[64] = {};
    std::string fTicket;
    int32_t fNumServObjects = 0;
    int32_t fNumUploads = 0;
    int32_t fDeleteOnDisconnect = 0;
    int32_t fDeleteOnDestroy = 0;
    int32_t fDeleteMe = 0;
    int32_t fPaused = 0;
    int32_t fDisconnecting = 0;
    uint32_t fLogoffWait = kDefaultLogoffWaitTicks;
    uint32_t fPauseExpires = 0;
    std::vector<tSRQueue> fQueue;
    int32_t fQueueSize = 0;
    int32_t fQueueHead = 0;
    int32_t fQueueTail = 0;
    tConnYieldProc fYield;
    tZOVIdleProc fLinkCallBack = nullptr;
    uint32_t fUserData = 0;
    std::string fName;
    uint32_t fRetryAt = 0;
    int32_t fRetrySecondsShown = 0;
    uint32_t fLoginStarted = 0;
    int16_t fRetriesLeft = 0;
    int16_t fLastStatus = -1;
    int16_t fClientVersion = 0;
    int16_t fClientCharset = 0;
    CQVServObject* fPendingCreation = nullptr;
    uint16_t fLogBits = 0;
    int32_t fLastError = 0;
    int32_t fPendingCloseID = -1;
    int32_t fPollDepth = 0;
    int32_t fPollBlock = 0;
    int32_t fMaxObjID = 0;
    int32_t fPollLoopCount = 8;
    uint32_t fRecordsSent = 0;  // requests handed to the link, for the upload pass to see progress
    bool fUploadWaitsForLine = false;  // the last upload pass left the loop to rest until the line has room
    uint32_t fConnectTime = 0;
    uint32_t fLocalLoginTime = 0;
    tLinkCB* fLink = nullptr;
    tSessionState fState = kStateNone;
    tLoginReply fLoginReply = {};
    tLoginMethod fLoginMethod = kLoginPassword;
    std::string fAuthString1;
    std::string fAuthString2;  // the challenge response
    int32_t fDisposeCount = 0;

    // The challenge as it arrives, part by part, until the part marked last,
    // and the data type of its first part.
    std::vector<uint8_t> fChallengeParts;
    int16_t fChallengeDataType = 0;
    // The text of the last whole challenge, answered again with new
    // credentials when the server sends no fresh one.
    std::string fChallenge;
    // A fresh challenge arrived while new credentials were awaited: it is
    // answered once they are entered.
    bool fChallengeKept = false;
    // New credentials went out: a fresh challenge is answered even after the
    // login record.
    bool fReentered = false;
    bool fAllowClearPassword = false;
    uint32_t fLoginTimeout = 60 * 60;  // one minute
    uint32_t fLinkID = 0;
    bool fClosed = false;
    int32_t fRegistryShuffle = 0;
};

// For code that may hold no connection: logged in, and the privilege word (0
// without a connection).
inline bool LoggedIn(const CQVConnObject* conn) { return conn && conn->IsLoggedIn(); }
// Logged in with the link still there: what a request to the server needs.
inline bool LoggedInWithLink(const CQVConnObject* conn) { return LoggedIn(conn) && conn->GetLCB(); }
inline uint32_t LoginPrivileges(const CQVConnObject* conn) { return conn ? conn->GetPrivileges() : 0; }

// MD5 over the user ID followed by the password cut to 12 characters with its
// ASCII letters upper-cased: 32 lower-case hexadecimal characters, stored as a
// length-prefixed string.
void MD5User(ConstStringPtr userID, ConstStringPtr password, StringPtr digest);
// HMAC-MD5 keyed with the key text over the challenge text; `out` receives 32
// lower-case hexadecimal characters and a zero (33 bytes). Keys longer than 64
// bytes are not supported (the key is the 32-character digest).
void CRAM_MD5_Compute(const char* key, const char* challenge, char* out);
