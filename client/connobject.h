// One connection to one server: it owns the link, logs in, keeps the send-reply
// queue that pairs requests with their replies, polls the link from the idle
// loop, dispatches what arrives, and registers the server objects made on it.
// The client's own connection class fills the hooks this class leaves empty.
#pragma once

#include <cstdint>
#include <vector>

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

using tConnYieldProc = void (*)();
using tEnumServObjProc = int (*)(CQVServObject* obj, void* data);
using tConnPriorityHook = void (*)();

// The 78-byte login reply as the connection keeps it (host order).
struct tLoginReply {
    uint8_t bytes[kLoginReplySize];
};

class CQVConnObject {
public:
    CQVConnObject();
    virtual ~CQVConnObject();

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
    // Called whenever replies arrive or uploads run, so that the main loop
    // keeps polling instead of sleeping (the framework installs it).
    static void SetPriorityHook(tConnPriorityHook hook) { sPriorityHook = hook; }

    static tConObjAppState ConObjAppState;
    static int32_t UploadIdler;

    // ---- Set-up ----
    // Loads the connection file of that name from the folder "zov" beside the
    // program, else from the folder "zov" next to `folderFile`.
    int UseZOVFile(const char* name, CFile* folderFile);
    // The keyword text of the settings document (USERID, PASSWORD, MD5DIGEST,
    // LEGACYLOGIN) in place of a document; the credentials are read from it.
    int UseSettingsText(const char* text);
    // The connection file's text and transport, as UseZOVFile would leave them.
    int UseConnectionText(int32_t connType, const char* text);
    void SetUserID(ConstStringPtr userID);
    void SetPassword(ConstStringPtr password);
    void SetDigest(ConstStringPtr digest);
    // Whether the password may go to the server in the clear (servers that
    // know no challenge). Off unless the settings say LEGACYLOGIN = 1.
    void AllowClearPassword(bool on) { fAllowClearPassword = on; }
    bool ClearPasswordAllowed() const { return fAllowClearPassword; }
    // Ticks that a login may take from the opened session to the login reply.
    void SetLoginTimeout(uint32_t ticks) { fLoginTimeout = ticks; }

    // ---- Connecting and disconnecting ----
    int Connect(bool reuse);
    int DoConnect();
    void Disconnect(bool quick);
    void DoPreDisconnect();
    void DoPostDisconnect();
    bool RetryConnect();
    // New credentials typed after a refusal that allowed it (state 8): the
    // digest is made again from the new password, and the login goes out again
    // (on a challenge server, as the answer to the fresh challenge).
    int ReenterCredentials(ConstStringPtr userID, ConstStringPtr password);

    // ---- Login ----
    int SendLoginPacket();
    void SendLoginAddress(ConstStringPtr address, bool force);
    int SendAuthData(char** stringRef, int fieldID);

    // ---- Traffic ----
    int PollZOV();
    int WaitForZOVBuffer();
    int SendZOV(int code, tReqData* record, bool evenIfNotLoggedIn);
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
    int EnumCQVServObjects(tEnumServObjProc proc, void* data);
    void MakeLastRAVizuruObject(CQVServObject* obj);
    void CheckOpenObjID(int32_t id);
    void IncrementDisposeQVObjectsInIdle() { ++fDisposeCount; }
    void DecrementDisposeQVObjectsInIdle() {
        if (fDisposeCount > 0) --fDisposeCount;
    }
    int SendObjCloseRequest(CQVServObject* obj);
    void AbortAllTransfers();
    void DriveUploads();
    int DisconnectObject(CQVServObject* obj, const int32_t* flag);

    void DeleteMe(CQVConnObject** ref);
    int IncrementBlockZOV() { return ++fPollBlock; }
    int DecrementBlockZOV() { return --fPollBlock; }

    // ---- Values ----
    tSessionState GetSessionState() const { return fState; }
    void SetSessionState(tSessionState s) { fState = s; }
    tLinkCB* GetLCB() const { return fLink; }
    int GetServerVersion() const;
    const tLoginReply* GetLoginReplyPtr() const { return &fLoginReply; }
    uint32_t GetConnectTime() const { return fConnectTime; }
    int32_t GetLastErrorCode() const { return fLastError; }
    tLoginMethod GetLoginMethod() const { return fLoginMethod; }
    ConstStringPtr GetUserID() const { return fUserID; }
    bool HasDigest() const { return fDigest[0] != 0; }

protected:
    friend class CQVServObject;
    int IdleConnection();
    void HandleLoginReply(tReplyData* reply);
    void HandleChallengeData(tReplyData* reply);
    void AnswerChallenge();
    void RaisePriority();
    void ClearTexts();
    static bool HandleAutoOpenNotice(const tReplyData* reply);
    int ReportReplyError(tReplyData* reply);
    void GrowQueue(int32_t count);

    static CQVConnObject* gpLastQVConnObj;
    static tConnPriorityHook sPriorityHook;

public:
    // Fields, in the order the connection keeps them.
    CQVConnObject* fNext = nullptr;  // older
    CQVConnObject* fPrev = nullptr;  // newer
    CQVServObject* fServObjects = nullptr;
    int32_t fConnType = 0;
    char* fConnText = nullptr;
    char* fSettingsText = nullptr;
    char* fModemText = nullptr;
    char* fScriptText = nullptr;
    char* fExtraText = nullptr;
    int16_t fRetries = 0;
    int16_t fRetryDelay = 0;
    unsigned char fUserID[16] = {};
    unsigned char fPassword[14] = {};
    unsigned char fDigest[33] = {};
    unsigned char fLoginAddress[64] = {};
    char* fTicket = nullptr;
    int32_t fNumServObjects = 0;
    int32_t fNumUploads = 0;
    int32_t fDeleteOnDisconnect = 0;
    int32_t fDeleteOnDestroy = 0;
    int32_t fDeleteMe = 0;
    int32_t fPaused = 0;
    int32_t fDisconnecting = 0;
    uint32_t fPauseExpires = 0;
    std::vector<tSRQueue> fQueue;
    int32_t fQueueSize = 0;
    int32_t fQueueHead = 0;
    int32_t fQueueTail = 0;
    tConnYieldProc fYield = nullptr;
    tZOVIdleProc fLinkCallBack = nullptr;
    uint32_t fUserData = 0;
    char* fName = nullptr;
    uint32_t fRetryAt = 0;
    int32_t fRetrySecondsShown = 0;
    uint32_t fLoginStarted = 0;
    int16_t fRetriesLeft = 0;
    int16_t fLastStatus = -1;
    int16_t fClientVersion = 0;
    int16_t fClientCharset = 0;
    uint16_t fLogBits = 0;
    int32_t fLastError = 0;
    int32_t fPendingCloseID = -1;
    int32_t fPollDepth = 0;
    int32_t fPollBlock = 0;
    int32_t fMaxObjID = 0;
    int32_t fPollLoopCount = 8;
    uint32_t fConnectTime = 0;
    tLinkCB* fLink = nullptr;
    tSessionState fState = kStateNone;
    tLoginReply fLoginReply = {};
    tLoginMethod fLoginMethod = kLoginPassword;
    char* fAuthString1 = nullptr;
    char* fAuthString2 = nullptr;
    int32_t fDisposeCount = 0;

    // The challenge as it arrives, part by part, until the part marked last.
    std::vector<uint8_t> fChallengeParts;
    // A whole challenge that arrived while new credentials were awaited, with
    // its value type: answered once they are entered.
    bool fChallengeKept = false;
    uint16_t fChallengeType = 0;
    bool fAllowClearPassword = false;
    uint32_t fLoginTimeout = 60 * 60;  // one minute
};

// MD5 over the user ID followed by the password cut to 12 characters with its
// ASCII letters upper-cased: 32 lower-case hexadecimal characters, stored as a
// length-prefixed string.
void MD5User(ConstStringPtr userID, ConstStringPtr password, StringPtr digest);
// HMAC-MD5 keyed with the key text over the challenge text; `out` receives 32
// lower-case hexadecimal characters and a zero (33 bytes). Keys longer than 64
// bytes are not supported (the key is the 32-character digest).
void CRAM_MD5_Compute(const char* key, const char* challenge, char* out);
