#include "client/connobject.h"

#include <cstdlib>
#include <cstring>

#include "foundation/debug_out.h"
#include "foundation/errors.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "link/kwparams.h"
#include "platform/eventloop.h"
#include "platform/winuser.h"
#include "tqfile/loadfile.h"

CQVConnObject* CQVConnObject::gpLastQVConnObj = nullptr;
tConObjAppState CQVConnObject::ConObjAppState = kConnAppNotStarted;
int32_t CQVConnObject::UploadIdler = 0;
tConnPriorityHook CQVConnObject::sPriorityHook = nullptr;

namespace {

constexpr int kInitialQueueSize = 16;
constexpr uint32_t kLogoffWaitTicks = 300;
constexpr uint32_t kCloseWaitTicks = 600;
constexpr int32_t kRetireQuietID = 32000;
constexpr int32_t kRetireAnywayID = 32500;
constexpr int32_t kIgnoredObjID = 32765;

int sInConnIdle = 0;    // nesting depth of Idle
int sLowIdleCount = 0;  // passes left to the next upload pass

uint32_t Now() { return static_cast<uint32_t>(TQTickCount()); }

void FreeText(char** text) {
    std::free(*text);
    *text = nullptr;
}

char* CopyText(const char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

}  // namespace

CQVConnObject::CQVConnObject() {
    fQueue.assign(kInitialQueueSize, tSRQueue{});
    fQueueSize = kInitialQueueSize;
    fNext = gpLastQVConnObj;
    if (fNext) fNext->fPrev = this;
    gpLastQVConnObj = this;
}

CQVConnObject::~CQVConnObject() {
    ConnIdle(3);
    if (fState == kStateLoggedIn && fLink) Disconnect(true);
    if (fLink) {
        ZOVDispose(fLink);
        fLink = nullptr;
    }
    DoPostDisconnect();
    // Every registered object goes, or stays without a server id.
    while (fServObjects) {
        CQVServObject* obj = fServObjects;
        int32_t flag = fDeleteOnDestroy;
        DisconnectObject(obj, &flag);
        if (fServObjects == obj) {
            // It outlives the connection: it must not reach back to it.
            DeletingServerObject(obj);
            obj->fConn = nullptr;
        }
    }
    ClearTexts();
    FreeText(&fTicket);
    FreeText(&fName);
    FreeText(&fAuthString1);
    FreeText(&fAuthString2);
    if (fPrev) fPrev->fNext = fNext;
    if (fNext) fNext->fPrev = fPrev;
    if (gpLastQVConnObj == this) gpLastQVConnObj = fNext;
}

void CQVConnObject::ClearTexts() {
    FreeText(&fConnText);
    FreeText(&fSettingsText);
    FreeText(&fModemText);
    FreeText(&fScriptText);
    FreeText(&fExtraText);
}

// ---------------------------------------------------------------------------
// Hooks that the client's connection fills.

bool CQVConnObject::CheckLogin() {
    if (fState == kStateLoggedIn && fLink) return true;
    unsigned char empty[1] = {0};
    ReportAnError(0, kErrNotConnected, empty);
    return false;
}

int CQVConnObject::IQVConnObject(int16_t clientVersion, int16_t clientCharset, uint16_t logBits, tConnYieldProc yield,
                                 tZOVIdleProc linkCallBack) {
    fClientVersion = clientVersion;
    fClientCharset = clientCharset;
    fLogBits = logBits;
    fYield = yield;
    fLinkCallBack = linkCallBack;
    return 0;
}

void CQVConnObject::ReportAnError(int kind, int32_t code, const unsigned char* text) {
    fLastError = code;
    char c[256];
    PtoCstrncpy(c, text ? text : reinterpret_cast<const unsigned char*>(""), 255);
    TQReport(code, kind, 0, "%s", c);
}

void CQVConnObject::HandleConnectError(int32_t error) { fLastError = error; }
void CQVConnObject::HandleRequest(int, tReqData*) {}
void CQVConnObject::HandleLogoff(tReplyData*) {}
void CQVConnObject::HandleWarnLogoff(tReplyData*) {}
void CQVConnObject::HandleListUsers(tReplyData*) {}
void CQVConnObject::HandleNewNotify(tReplyData*) {}
void CQVConnObject::DoAutoOpen(tReplyData*) {}
void CQVConnObject::HandleUnsolicitedObjData(tReplyData*) {}
void CQVConnObject::ConnectingState(int, int, int, int, const char*) {}
void CQVConnObject::HandleObjCloseReply(int16_t, int32_t) {}

// ---------------------------------------------------------------------------
// Class-wide operations.

int CQVConnObject::Initialize(int32_t uploadIdler) {
    UploadIdler = uploadIdler;
    ConObjAppState = kConnAppRunning;
    return 0;
}

int CQVConnObject::ShutDown() {
    ConObjAppState = kConnAppShuttingDown;
    while (gpLastQVConnObj) {
        CQVConnObject* c = gpLastQVConnObj;
        c->DeleteMe(&c);
    }
    ZOVEnd();
    ConObjAppState = kConnAppShutDown;
    return 0;
}

int CQVConnObject::Idle(int flags) {
    if (ConObjAppState != kConnAppRunning) return kErrZOVFileBad;
    ++sInConnIdle;
    int result = 0;
    for (CQVConnObject* c = gpLastQVConnObj; c;) {
        CQVConnObject* next = c->fNext;  // a connection may delete itself
        if (sInConnIdle == 1 && c->fDeleteMe && !c->fDisconnecting) {
            c->DeleteMe(&c);
        } else {
            int rc = c->ConnIdle(flags);
            if (rc) result = rc;
        }
        c = next;
    }
    --sInConnIdle;
    return result;
}

bool CQVConnObject::IsValidConObj(const CQVConnObject* conn) {
    for (CQVConnObject* c = gpLastQVConnObj; c; c = c->fNext)
        if (c == conn) return true;
    return false;
}

void CQVConnObject::DeleteAll() {
    if (ConObjAppState != kConnAppRunning) return;
    while (gpLastQVConnObj) {
        CQVConnObject* c = gpLastQVConnObj;
        c->DeleteMe(&c);
    }
}

CQVConnObject* CQVConnObject::GetFirstObjectInErrorState() {
    for (CQVConnObject* c = gpLastQVConnObj; c; c = c->fNext)
        if (c->fLastError) return c;
    return nullptr;
}

void CQVConnObject::DeleteMe(CQVConnObject** ref) {
    if (ref && *ref == this) *ref = nullptr;
    fDeleteMe = 0;
    delete this;
}

void CQVConnObject::RaisePriority() {
    if (sPriorityHook) sPriorityHook();
}

int CQVConnObject::GetServerVersion() const {
    int16_t v;
    std::memcpy(&v, fLoginReply.bytes + 22, 2);
    return v;
}

// ---------------------------------------------------------------------------
// Set-up.

int CQVConnObject::UseZOVFile(const char* name, CFile* folderFile) {
    ClearTexts();
    unsigned char pname[128];
    CtoPstrncpy(pname, name ? name : "", 127);
    unsigned char zov[] = "\003zov";
    char* text = nullptr;
    int rc = LoadFileIntoString(&text, pname, zov, nullptr, true);
    if (rc && folderFile) rc = LoadFileIntoString(&text, pname, zov, folderFile, true);
    if (rc) return kErrNoZOVFiles;
    fConnText = text;
    unsigned char script[64];
    ZOVGetKWParm("SCRIPT", fConnText, script, 63);
    if (script[0]) {
        if (script[0] == 2 && script[1] == '-' && script[2] == '2') return kErrNoModemFiles;
        unsigned char modems[] = "\006modems";
        rc = LoadFileIntoString(&fModemText, script, modems, nullptr, true);
        if (rc) return rc;
    }
    unsigned char script2[64];
    ZOVGetKWParm("SCRIPT2", fConnText, script2, 63);
    if (script2[0]) {
        unsigned char scripts[] = "\007scripts";
        rc = LoadFileIntoString(&fScriptText, script2, scripts, nullptr, true);
        if (rc) return rc;
    } else {
        FreeText(&fScriptText);
    }
    unsigned char type[16];
    ZOVGetKWParm("CONNTYPE", fConnText, type, 15);
    char ctype[16];
    PtoCstrcpy(ctype, type);
    fConnType = std::atoi(ctype);
    return fConnType ? 0 : kErrZOVFileBad;
}

int CQVConnObject::UseSettingsText(const char* text) {
    if (!text) return -1;
    char* copy = CopyText(text);
    if (!copy) return kErrOutOfMemory;
    std::free(fSettingsText);
    fSettingsText = copy;
    unsigned char value[64];
    ZOVGetKWParm("USERID", fSettingsText, value, 15);
    pstrncpy(fUserID, value, 15);
    ZOVGetKWParm("PASSWORD", fSettingsText, value, 13);
    pstrncpy(fPassword, value, 13);
    ZOVGetKWParm("MD5DIGEST", fSettingsText, value, 32);
    pstrncpy(fDigest, value, 32);
    ZOVGetKWParm("LEGACYLOGIN", fSettingsText, value, 3);
    fAllowClearPassword = value[0] == 1 && value[1] == '1';
    return 0;
}

int CQVConnObject::UseConnectionText(int32_t connType, const char* text) {
    FreeText(&fConnText);
    fConnText = CopyText(text);
    fConnType = connType;
    if (text && !fConnText) return kErrOutOfMemory;
    return connType ? 0 : kErrZOVFileBad;
}

void CQVConnObject::SetUserID(ConstStringPtr userID) { pstrncpy(fUserID, userID, 15); }
void CQVConnObject::SetPassword(ConstStringPtr password) { pstrncpy(fPassword, password, 13); }
void CQVConnObject::SetDigest(ConstStringPtr digest) { pstrncpy(fDigest, digest, 32); }

// ---------------------------------------------------------------------------
// Connecting.

int CQVConnObject::Connect(bool reuse) {
    (void)reuse;  // no paused connection is ever kept for reuse
    fLoginMethod = fTicket ? kLoginTicket : kLoginPassword;
    int rc = 0;
    if (fLink) {
        rc = kErrAlreadyLoggedIn;
    } else if (fClientVersion <= 0 || !fSettingsText || !fConnText) {
        rc = kErrZOVFileBad;
    } else {
        fQueueHead = fQueueTail = 0;
        fRetriesLeft = fRetries;
        rc = DoConnect();
        if (rc) Disconnect(false);
    }
    if (rc) HandleConnectError(rc);
    return rc;
}

int CQVConnObject::DoConnect() {
    while (fServObjects) {
        CQVServObject* obj = fServObjects;
        int32_t one = 1;
        DisconnectObject(obj, &one);
        if (fServObjects == obj) DeletingServerObject(obj);
    }
    fChallengeParts.clear();
    fChallengeKept = false;
    int rc = ZOVOpen(&fLink, fConnType, fConnText, fSettingsText, fModemText, fScriptText, fExtraText, fLinkCallBack,
                     0);
    if (rc) {
        if (fLink) ZOVDispose(fLink);
        fLink = nullptr;
        return rc;
    }
    ZOVDebug(fLink, fConnText);
    fState = kStateConnecting;
    ConnectingState(kStateConnecting, 1, fRetriesLeft, -1, nullptr);
    ZOVSetUserData(fLink, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)));
    return 0;
}

bool CQVConnObject::RetryConnect() {
    if (fRetriesLeft <= 0) return false;
    --fRetriesLeft;
    fState = kStateRedialWait;
    fRetryAt = Now() + static_cast<uint32_t>(fRetryDelay) * 60;
    return true;
}

// The connection's state machine while it is not logged in.
int CQVConnObject::IdleConnection() {
    int32_t error = 0;
    bool mayRetry = false;
    if (fState == kStateConnecting && fLink) {
        uint32_t flags = 0;
        tZOVStatus status{};
        error = ZOVIdle(fLink);
        if (!error) error = ZOVStatus(fLink, &flags, &status);
        if (!error) {
            if (status.source != fLastStatus) {
                fLastStatus = status.source;
                char text[82];
                PtoCstrncpy(text, status.statusLine, 80);
                ConnectingState(kStateConnecting, status.source, fRetriesLeft, -1, text);
            }
            if (flags & 1) {
                fLoginStarted = Now();
                if (ZOVGetServerVersion(fLink) > kLastClearPasswordServer) {
                    fState = kStateWaitChallenge;
                } else {
                    error = SendLoginPacket();
                }
                if (!error && !TQAbortInQueue()) return 0;
            } else if (flags & 8) {
                switch (status.source) {
                    case 10: error = kErrLineBusy; break;
                    case 11: error = kErrNoDialTone; break;
                    case 12: error = kErrNoAnswer; break;
                    case 13: error = kErrNoCarrier; break;
                    default: error = kErrNoModemResponse; break;
                }
                mayRetry = true;
            } else if (!TQAbortInQueue()) {
                return 0;
            }
        }
    } else if (fState == kStateRedialWait) {
        int32_t seconds = static_cast<int32_t>(fRetryAt - Now()) / 60;
        if (seconds != fRetrySecondsShown) {
            fRetrySecondsShown = seconds;
            ConnectingState(kStateRedialWait, 24, fRetriesLeft, seconds, nullptr);
        }
        if (seconds <= 0) {
            error = DoConnect();
            if (!error && !TQAbortInQueue()) return 0;
        } else if (!TQAbortInQueue()) {
            return 0;
        }
    } else if (fState == kStateWaitChallenge || fState == kStateLoginSent) {
        // A server that opens the session and then never answers the login
        // must not leave the connection waiting for ever.
        if (Now() - fLoginStarted < fLoginTimeout && !TQAbortInQueue()) return 0;
        if (!TQAbortInQueue()) error = kErrTimeout;
    } else if (fState != kStateConnecting || fLink) {
        if (!TQAbortInQueue()) return 0;
    }
    Disconnect(false);
    if (!(mayRetry && RetryConnect()) && error) HandleConnectError(error);
    return error;
}

// ---------------------------------------------------------------------------
// Disconnecting.

void CQVConnObject::Disconnect(bool quick) {
    if (fDisconnecting) return;
    fDisconnecting = 1;
    DoPreDisconnect();
    if (fState == kStateLoggedIn && fLink) {
        tReqData logoff{};
        SendZOV(kReqLogoff, &logoff, false);
        uint32_t start = Now();
        while (fState == kStateLoggedIn && Now() - start < kLogoffWaitTicks && !TQAbortInQueue()) {
            PollZOV();
            if (fYield) fYield();
        }
    }
    fState = kStateNone;
    DoPostDisconnect();
    if (fLink) {
        if (ZOVClose(fLink) == 0 && !quick) {
            uint32_t start = Now();
            for (;;) {
                if (TQAbortInQueue()) break;
                if (Now() - start >= kCloseWaitTicks) break;  // 1205, not reported
                uint32_t flags = 0;
                if (ZOVIdle(fLink) || ZOVStatus(fLink, &flags, nullptr) || !(flags & 1)) break;
                if (fYield) fYield();
            }
        }
        ZOVDispose(fLink);
        fLink = nullptr;
    }
    fChallengeParts.clear();
    fChallengeKept = false;
    fLastStatus = -1;
    fDisconnecting = 0;
    ConnectingState(fState, 0, -1, -1, nullptr);
}

void CQVConnObject::DoPreDisconnect() {
    AbortAllTransfers();
    for (CQVServObject* obj = fServObjects; obj;) {
        CQVServObject* next = obj->fNextObj;
        int32_t flag = fDeleteOnDisconnect;
        DisconnectObject(obj, &flag);
        obj = next;
    }
}

void CQVConnObject::DoPostDisconnect() { FailQueue(kErrLinkFailed); }

int CQVConnObject::DisconnectObject(CQVServObject* obj, const int32_t* flag) {
    if (!flag) return 0;
    if (obj->fObjID != -1) {
        obj->FlushToServer(2);
        obj->CloseObjectOnServer();
    }
    if (*flag) {
        delete obj;
    } else {
        obj->fObjID = -1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Polling.

int CQVConnObject::ConnIdle(int flags) {
    if ((fMaxObjID > kRetireQuietID && QueueEmpty()) || fMaxObjID > kRetireAnywayID) {
        fDeleteMe = 1;
        return 0;
    }
    if (fPaused && !fDisconnecting) {
        if (static_cast<int32_t>(Now() - fPauseExpires) >= 0) fDeleteMe = 1;
        return 0;
    }
    int result = 0;
    if ((flags & 1) && fState != kStateLoggedIn) IdleConnection();
    if (fNumUploads > 0) {
        int taken = sLowIdleCount--;
        if (taken <= 0) {
            sLowIdleCount = UploadIdler;
            DriveUploads();
        }
    }
    if (fDisposeCount > 0) {
        for (CQVServObject* obj = fServObjects; obj && fDisposeCount > 0;) {
            CQVServObject* next = obj->fNextObj;
            if (obj->DeleteMeInIdle()) {
                --fDisposeCount;
                delete obj;
            }
            if (next && !IsValidCQVServObject(next)) break;
            obj = next;
        }
        if (fDisposeCount > 0) {
            CQVServObject* oldest = nullptr;
            for (CQVServObject* obj = fServObjects; obj; obj = obj->fNextObj) {
                if (obj->fIdleDelete && (!oldest || static_cast<int32_t>(obj->fDeleteTime - oldest->fDeleteTime) < 0))
                    oldest = obj;
            }
            if (oldest) {
                --fDisposeCount;
                delete oldest;
            }
        }
    }
    if ((flags & 2) &&
        (fState == kStateLoggedIn || fState == kStateWaitChallenge || fState == kStateLoginSent)) {
        result = PollZOV();
    }
    return result;
}

int CQVConnObject::PollZOV() {
    if (fPollBlock > 0) return 0;
    ++fPollDepth;
    int result = 0;
    if (fState == kStateNone) {
        result = kErrNotConnected;
    } else if (fState == kStateLinkFailed) {
        result = kErrLinkFailed;
    } else if (fState == kStateLoggedIn || fState == kStateWaitChallenge || fState == kStateLoginSent) {
        for (int i = 0; i < fPollLoopCount; ++i) {
            if (!fLink) {
                result = -1;
                break;
            }
            int code = 0, isReply = 0;
            tReplyData record;
            int error = ZOVReceive(fLink, &code, &record, &isReply);
            if (!error && code == 0) {
                result = 0;
                break;
            }
            if (!error && fPaused) {
                if (code == 0 || code == kReqClose || code == 48) continue;
                if (code == kReqLogoff && fDisconnecting) {
                    fState = kStateNone;
                    result = 1;
                    break;
                }
                fDeleteMe = 1;
                if (!fDisconnecting) {
                    result = 1;
                    break;
                }
                continue;
            }
            if (!error && !isReply) {
                DemuxRequest(code, reinterpret_cast<tReqData*>(&record));
                result = 0;
                break;
            }
            if (error) {
                int16_t e = static_cast<int16_t>(error);
                std::memcpy(record.bytes, &e, 2);
                fState = error == kErrNotConnected ? kStateNone : kStateLinkFailed;
                FailQueue(error);
                HandleConnectError(error);
                result = error;
                break;
            }
            RaisePriority();
            result = HandleReply(code, &record);
            if (result || code == kReqLogoff) break;
        }
    }
    --fPollDepth;
    // The transports' wake-up messages have done their work.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, kWakeUpMessage, kWakeUpMessage, PM_REMOVE)) {
    }
    return result;
}

int CQVConnObject::WaitForZOVBuffer() {
    while (fLink && !fDeleteMe) {
        uint32_t flags = 0;
        int rc = ZOVStatus(fLink, &flags, nullptr);
        if (rc) return rc;
        if (!(flags & 1) || (flags & 8)) break;
        if (flags & 2) return 0;
        if (fYield) fYield();
        if (PollZOV()) break;
    }
    fState = kStateLinkFailed;
    return kErrLinkFailed;
}

int CQVConnObject::SendZOV(int code, tReqData* record, bool evenIfNotLoggedIn) {
    if (!fLink) return kErrBadSetup;
    if (fState != kStateLoggedIn && !evenIfNotLoggedIn) return kErrNotConnected;
    return ZOVSend(fLink, code, record, 0);
}

int CQVConnObject::SendZOVPacked(int code, tReqData* record, int length, bool evenIfNotLoggedIn) {
    if (!fLink) return kErrBadSetup;
    if (fState != kStateLoggedIn && !evenIfNotLoggedIn) return kErrNotConnected;
    return ZOVSendPacked(fLink, code, record, length, 0);
}

// ---------------------------------------------------------------------------
// Registry.

void CQVConnObject::AllocatingServerObject(CQVServObject* obj) {
    obj->fPrevObj = nullptr;
    obj->fNextObj = fServObjects;
    if (fServObjects) fServObjects->fPrevObj = obj;
    fServObjects = obj;
    ++fNumServObjects;
}

void CQVConnObject::DeletingServerObject(CQVServObject* obj) {
    if (!IsValidCQVServObject(obj)) return;
    if (obj->fPrevObj) obj->fPrevObj->fNextObj = obj->fNextObj;
    if (obj->fNextObj) obj->fNextObj->fPrevObj = obj->fPrevObj;
    if (fServObjects == obj) fServObjects = obj->fNextObj;
    obj->fNextObj = obj->fPrevObj = nullptr;
    --fNumServObjects;
}

bool CQVConnObject::IsValidCQVServObject(const CQVServObject* obj) const {
    for (CQVServObject* o = fServObjects; o; o = o->fNextObj)
        if (o == obj) return true;
    return false;
}

CQVServObject* CQVConnObject::ObjIDToCQVServObject(int16_t id) const {
    if (id == 0) return nullptr;
    for (CQVServObject* o = fServObjects; o; o = o->fNextObj)
        if (o->fObjID == id) return o;
    return nullptr;
}

int CQVConnObject::EnumCQVServObjects(tEnumServObjProc proc, void* data) {
    int calls = 0;
    for (CQVServObject* o = fServObjects; o;) {
        CQVServObject* next = o->fNextObj;
        ++calls;
        if (proc(o, data) == 1) break;
        o = next;
    }
    return calls;
}

void CQVConnObject::MakeLastRAVizuruObject(CQVServObject* obj) {
    if (!IsValidCQVServObject(obj) || fServObjects == obj) return;
    DeletingServerObject(obj);
    AllocatingServerObject(obj);
}

void CQVConnObject::CheckOpenObjID(int32_t id) {
    if (id != kIgnoredObjID && id > fMaxObjID) fMaxObjID = id;
}

int CQVConnObject::SendObjCloseRequest(CQVServObject* obj) {
    if (fPendingCloseID != -1) return kErrRequestNotHandled;
    fPendingCloseID = obj->fObjID;
    obj->CloseObjectOnServer();
    return 0;
}

void CQVConnObject::AbortAllTransfers() {
    if (fNumUploads <= 0) return;
    for (CQVServObject* o = fServObjects; o;) {
        CQVServObject* next = o->fNextObj;
        o->AbortXfr();
        o = next;
    }
}

void CQVConnObject::DriveUploads() {
    RaisePriority();
    for (CQVServObject* o = fServObjects; o; o = o->fNextObj) {
        if (!o->IsUploader()) continue;
        if (o->fObjID == -2) {
            delete o;
        } else {
            o->DriveUpload();
        }
        break;
    }
}
