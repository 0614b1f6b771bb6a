#include "client/connobject.h"

#include "client/protocol_shapes.h"

#include <string.h>  // explicit_bzero

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "foundation/debug_out.h"
#include "foundation/errors.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "link/kwparams.h"
#include "link/zov.h"
#include "link/zoverrors.h"
#include "platform/eventloop.h"
#include "platform/waitwork.h"
#include "platform/winuser.h"
#include "tqfile/loadfile.h"

CQVConnObject* CQVConnObject::gpLastQVConnObj = nullptr;
tConObjAppState CQVConnObject::sAppState = kConnAppNotStarted;
int32_t CQVConnObject::sUploadIdler = 0;
tConnPriorityHook CQVConnObject::sPriorityHook;
tConnRestHook CQVConnObject::sRestHook;

namespace {

constexpr int kInitialQueueSize = 16;
constexpr uint32_t kLogoffWaitTicks = 300;
static_assert(kLogoffWaitTicks == kDefaultLogoffWaitTicks);
constexpr uint32_t kCloseWaitTicks = 600;
constexpr uint32_t kTicksPerSecond = 60;
constexpr int32_t kRetireQuietID = 32000;
constexpr int32_t kRetireAnywayID = 32500;
constexpr int32_t kIgnoredObjID = 32765;
constexpr int16_t kUploadEndedObjID = -2;
// DriveUpload calls in one upload pass at most: 64 calls of at most 8 packets
// are about half a megabyte, after which the loop looks at its messages again.
constexpr int kUploadCallsPerPass = 64;
constexpr int kFlushBeforeClose = 2;

int sInConnIdle = 0;    // nesting depth of Idle
int sLowIdleCount = 0;  // passes left to the next upload pass

// The live connections by link id. Ids are handed out in turn and a deleted
// connection's id is not handed out again until the 32-bit count wraps, so a
// link user value left over from a deleted connection finds nothing.
std::unordered_map<uint32_t, CQVConnObject*>& LiveConnections() {
    static std::unordered_map<uint32_t, CQVConnObject*> table;
    return table;
}
uint32_t sLastLinkID = 0;

uint32_t NewLinkID() {
    auto& table = LiveConnections();
    do {
        ++sLastLinkID;
    } while (sLastLinkID == 0 || table.count(sLastLinkID));
    return sLastLinkID;
}

uint32_t NowTicks() { return static_cast<uint32_t>(TQTickCount()); }

// The states in which the link is read: logged in, and the whole login, the
// wait for new credentials included (a server sends a fresh challenge with
// its refusal, and the link must go on being served while the user types).
bool ReceivesInState(tSessionState state) {
    return state == kStateLoggedIn || state == kStateWaitChallenge || state == kStateLoginSent ||
           state == kStateReenter;
}

const char* TextOrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// Loads a file through the file layer into `out` (emptied on failure).
int LoadText(std::string* out, ConstStringPtr name, ConstStringPtr folder, CFile* base) {
    char* text = nullptr;
    int rc = LoadFileIntoString(&text, name, folder, base, true);
    out->clear();
    if (text) {
        out->assign(text);
        std::free(text);
    }
    return rc;
}

}  // namespace

CQVConnObject::CQVConnObject() {
    fQueue.assign(kInitialQueueSize, tSRQueue{});
    fQueueSize = kInitialQueueSize;
    fNext = gpLastQVConnObj;
    if (fNext) fNext->fPrev = this;
    gpLastQVConnObj = this;
    fLinkID = NewLinkID();
    LiveConnections()[fLinkID] = this;
}

uint32_t CQVConnObject::GetPrivileges() const {
    const uint8_t* p = fLoginReply.bytes + kLoginReplyPrivileges;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

CQVConnObject::~CQVConnObject() {
    if (!fClosed) ReleaseQuietly();
    WipeSecrets();
    QvSecretFree(fPassword, sizeof fPassword);
    QvSecretFree(fDigest, sizeof fDigest);
    LiveConnections().erase(fLinkID);
    if (fPrev) fPrev->fNext = fNext;
    if (fNext) fNext->fPrev = fPrev;
    if (gpLastQVConnObj == this) gpLastQVConnObj = fNext;
}

void CQVConnObject::Close() {
    if (fClosed) return;
    fClosed = true;
    ConnIdle(kIdleRunStateMachine | kIdleReceive);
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
            if (fServObjects == obj) UnlinkServerObject(obj);
            obj->fConn = nullptr;
        }
    }
    WipeSecrets();
    ClearTexts();
}

void CQVConnObject::ReleaseQuietly() {
    fClosed = true;
    if (fLink) {
        ZOVDispose(fLink);
        fLink = nullptr;
    }
    fState = kStateNone;
    FailQueue(kErrLinkFailed);
    // Unlinked first: an object's destructor then finds no connection to call.
    while (CQVServObject* obj = fServObjects) {
        UnlinkServerObject(obj);
        obj->fConn = nullptr;
        if (fDeleteOnDestroy) delete obj;
    }
    ClearTexts();
}

void CQVConnObject::Wipe(std::string* text) {
    if (!text->empty()) explicit_bzero(text->data(), text->size());
    text->clear();
}

void CQVConnObject::WipeSecrets() {
    explicit_bzero(fPassword, sizeof fPassword);
    explicit_bzero(fDigest, sizeof fDigest);
    Wipe(&fTicket);
    Wipe(&fAuthString1);
    Wipe(&fAuthString2);
    Wipe(&fSettingsText);
}

void CQVConnObject::ClearTexts() {
    fConnText.clear();
    Wipe(&fSettingsText);
    fModemText.clear();
    fScriptText.clear();
    fExtraText.clear();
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
    fYield = std::move(yield);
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
    sUploadIdler = uploadIdler;
    sAppState = kConnAppRunning;
    return 0;
}

int CQVConnObject::ShutDown() {
    sAppState = kConnAppShuttingDown;
    while (gpLastQVConnObj) {
        CQVConnObject* c = gpLastQVConnObj;
        c->DeleteMe(&c);
    }
    ZOVEnd();
    sAppState = kConnAppShutDown;
    return 0;
}

int CQVConnObject::Idle(int flags) {
    if (sAppState != kConnAppRunning) return kErrZOVFileBad;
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

CQVConnObject* CQVConnObject::FromLinkUserValue(uint32_t value) {
    auto& table = LiveConnections();
    auto it = table.find(value);
    return it == table.end() ? nullptr : it->second;
}

void CQVConnObject::DeleteAll() {
    if (sAppState != kConnAppRunning) return;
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
    Close();
    delete this;
}

void CQVConnObject::RaisePriority() {
    if (sPriorityHook) sPriorityHook();
}

void CQVConnObject::LetLoopRest() {
    if (sRestHook) sRestHook();
}

int CQVConnObject::GetServerVersion() const {
    int16_t v;
    std::memcpy(&v, fLoginReply.bytes + kLoginReplyVersion, 2);
    return v;
}

// ---------------------------------------------------------------------------
// Set-up.

int CQVConnObject::UseZOVFile(const char* name, CFile* folderFile) {
    ClearTexts();
    unsigned char pname[128];
    CtoPstrncpy(pname, name ? name : "", 127);
    unsigned char zov[] = "\003zov";
    int rc = LoadText(&fConnText, pname, zov, nullptr);
    if (rc && folderFile) rc = LoadText(&fConnText, pname, zov, folderFile);
    if (rc) return kErrNoZOVFiles;
    unsigned char script[64];
    ZOVGetKWParm("SCRIPT", fConnText.c_str(), script, 63);
    if (script[0]) {
        if (script[0] == 2 && script[1] == '-' && script[2] == '2') return kErrNoModemFiles;
        unsigned char modems[] = "\006modems";
        rc = LoadText(&fModemText, script, modems, nullptr);
        if (rc && folderFile) rc = LoadText(&fModemText, script, modems, folderFile);
        if (rc) return rc;
    }
    unsigned char script2[64];
    ZOVGetKWParm("SCRIPT2", fConnText.c_str(), script2, 63);
    if (script2[0]) {
        unsigned char scripts[] = "\007scripts";
        rc = LoadText(&fScriptText, script2, scripts, nullptr);
        if (rc && folderFile) rc = LoadText(&fScriptText, script2, scripts, folderFile);
        if (rc) return rc;
    } else {
        fScriptText.clear();
    }
    unsigned char type[16];
    ZOVGetKWParm("CONNTYPE", fConnText.c_str(), type, 15);
    char ctype[16];
    PtoCstrncpy(ctype, type, 15);
    fConnType = std::atoi(ctype);
    return fConnType ? 0 : kErrZOVFileBad;
}

int CQVConnObject::UseSettingsText(const char* text) {
    if (!text) return -1;
    Wipe(&fSettingsText);
    fSettingsText = text;
    unsigned char value[64];
    ZOVGetKWParm("USERID", fSettingsText.c_str(), value, 15);
    pstrncpy(fUserID, value, 15);
    ZOVGetKWParm("PASSWORD", fSettingsText.c_str(), value, 13);
    pstrncpy(fPassword, value, 13);
    ZOVGetKWParm("MD5DIGEST", fSettingsText.c_str(), value, 32);
    pstrncpy(fDigest, value, 32);
    ZOVGetKWParm("LEGACYLOGIN", fSettingsText.c_str(), value, 3);
    fAllowClearPassword = value[0] == 1 && value[1] == '1';
    explicit_bzero(value, sizeof value);
    return 0;
}

int CQVConnObject::UseConnectionText(int32_t connType, const char* text) {
    fConnText = text ? text : "";
    fConnType = connType;
    return connType ? 0 : kErrZOVFileBad;
}

void CQVConnObject::UseOfflineServer() {
    constexpr int32_t kLocalPipeTransport = 15;
    Wipe(&fSettingsText);
    fSettingsText = "SERVER = !QVpr\r";
    fScriptText.clear();
    fConnType = kLocalPipeTransport;
}

void CQVConnObject::SetUserID(ConstStringPtr userID) { pstrncpy(fUserID, userID, 15); }
void CQVConnObject::SetPassword(ConstStringPtr password) {
    explicit_bzero(fPassword, sizeof fPassword);
    pstrncpy(fPassword, password, 13);
}
void CQVConnObject::SetDigest(ConstStringPtr digest) {
    explicit_bzero(fDigest, sizeof fDigest);
    pstrncpy(fDigest, digest, 32);
}
void CQVConnObject::SetLoginAddress(ConstStringPtr address) { pstrncpy(fLoginAddress, address, 63); }
void CQVConnObject::SetTicket(const std::string& ticket) {
    Wipe(&fTicket);
    fTicket = ticket;
}

// ---------------------------------------------------------------------------
// Connecting.

int CQVConnObject::Connect(bool reuse) {
    (void)reuse;  // no paused connection is ever kept for reuse
    fLoginMethod = fTicket.empty() ? kLoginPassword : kLoginTicket;
    int rc = 0;
    if (fLink) {
        rc = kErrAlreadyLoggedIn;
    } else if (fClientVersion <= 0 || fSettingsText.empty() || fConnText.empty()) {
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
    // Objects of an earlier link go; the new link is no reason to end.
    ++fRegistryShuffle;
    while (fServObjects) {
        CQVServObject* obj = fServObjects;
        int32_t one = 1;
        DisconnectObject(obj, &one);
        if (fServObjects == obj) DeletingServerObject(obj);
    }
    --fRegistryShuffle;
    fChallengeParts.clear();
    fChallenge.clear();
    fChallengeKept = false;
    fReentered = false;
    int rc = ZOVOpen(&fLink, fConnType, TextOrNull(fConnText), TextOrNull(fSettingsText), TextOrNull(fModemText),
                     TextOrNull(fScriptText), TextOrNull(fExtraText), fLinkCallBack, 0);
    if (rc) {
        if (fLink) ZOVDispose(fLink);
        fLink = nullptr;
        return rc;
    }
    ZOVDebug(fLink, fConnText.c_str());
    fState = kStateConnecting;
    ConnectingState(kStateConnecting, kLinkStatusConnecting, fRetriesLeft, -1, nullptr);
    // The link's user value names this connection by its id, never by address:
    // whoever reads it back asks FromLinkUserValue, which knows only live ones.
    ZOVSetUserData(fLink, fLinkID);
    return 0;
}

bool CQVConnObject::RetryConnect() {
    if (fRetriesLeft <= 0) return false;
    --fRetriesLeft;
    fState = kStateRedialWait;
    fRetryAt = NowTicks() + static_cast<uint32_t>(fRetryDelay) * kTicksPerSecond;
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
            if (flags & kLinkOpen) {
                fLoginStarted = NowTicks();
                if (ZOVGetServerVersion(fLink) > kLastClearPasswordServer) {
                    fState = kStateWaitChallenge;
                } else {
                    error = SendLoginPacket();
                }
                if (!error && !TQAbortInQueue()) return 0;
            } else if (flags & kLinkFailed) {
                switch (status.source) {
                    case kLinkStatusBusy: error = kErrLineBusy; break;
                    case kLinkStatusNoDialTone: error = kErrNoDialTone; break;
                    case kLinkStatusNoAnswer: error = kErrNoAnswer; break;
                    case kLinkStatusNoCarrier: error = kErrNoCarrier; break;
                    default: error = kErrNoModemResponse; break;
                }
                mayRetry = true;
            } else if (!TQAbortInQueue()) {
                return 0;
            }
        }
    } else if (fState == kStateRedialWait) {
        int32_t seconds = static_cast<int32_t>(fRetryAt - NowTicks()) / static_cast<int32_t>(kTicksPerSecond);
        if (seconds != fRetrySecondsShown) {
            fRetrySecondsShown = seconds;
            ConnectingState(kStateRedialWait, kLinkStatusServerBusy, fRetriesLeft, seconds, nullptr);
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
        if (NowTicks() - fLoginStarted < fLoginTimeout && !TQAbortInQueue()) return 0;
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
        uint32_t start = NowTicks();
        while (fState == kStateLoggedIn && NowTicks() - start < fLogoffWait && !TQAbortInQueue()) {
            PollZOV();
            Yield();
        }
    }
    fState = kStateNone;
    DoPostDisconnect();
    if (fLink) {
        if (ZOVClose(fLink) == 0 && !quick) {
            uint32_t start = NowTicks();
            for (;;) {
                if (TQAbortInQueue()) break;
                if (NowTicks() - start >= kCloseWaitTicks) break;  // 1205, not reported
                uint32_t flags = 0;
                if (ZOVIdle(fLink) || ZOVStatus(fLink, &flags, nullptr) || !(flags & kLinkOpen)) break;
                Yield();
            }
        }
        ZOVDispose(fLink);
        fLink = nullptr;
    }
    fChallengeParts.clear();
    fChallenge.clear();
    fChallengeKept = false;
    fReentered = false;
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
        obj->FlushToServer(kFlushBeforeClose);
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
        if (static_cast<int32_t>(NowTicks() - fPauseExpires) >= 0) fDeleteMe = 1;
        return 0;
    }
    int result = 0;
    if ((flags & kIdleRunStateMachine) && fState != kStateLoggedIn) IdleConnection();
    if (fNumUploads > 0) {
        int taken = sLowIdleCount--;
        if (taken <= 0) {
            sLowIdleCount = sUploadIdler;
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
            // The earliest-due object goes only once its time has come: one
            // kept for a while (TimedDisposeMe) is not cut short.
            if (oldest && oldest->DeleteMeInIdle()) {
                --fDisposeCount;
                delete oldest;
            }
        }
    }
    if ((flags & kIdleReceive) && ReceivesInState(fState)) result = PollZOV();
    // The line took the rest of the upload's bytes in this pass (a receive
    // looks at it too): the loop that was left to rest keeps turning, as no
    // wake-up for room comes now.
    if (fUploadWaitsForLine && (!fLink || !ZOVWriteWaiting(fLink))) {
        fUploadWaitsForLine = false;
        RaisePriority();
    }
    return result;
}

int CQVConnObject::PollZOV() {
    if (fPollBlock > 0) return 0;
    ++fPollDepth;
    int result = 0;
    // Set when this poll stops before the link said it had nothing more: a
    // record the link has already taken from the socket then makes the loop
    // come round again without sleeping, for the socket no longer shows it.
    bool more = false;
    if (fState == kStateNone) {
        result = kErrNotConnected;
    } else if (fState == kStateLinkFailed) {
        result = kErrLinkFailed;
    } else if (ReceivesInState(fState)) {
        more = true;
        for (int i = 0; i < fPollLoopCount; ++i) {
            if (!fLink) {
                result = -1;
                break;
            }
            int code = 0, isReply = 0;
            tReplyData record;
            int error = ZOVReceive(fLink, &code, &record, &isReply);
            if (!error && code == kCodeNone) {
                result = 0;
                more = false;
                break;
            }
            if (!error && fPaused) {
                if (CodeIn(kPausedIgnoredCodes, code)) continue;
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
                more = false;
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
    QvDropPostedMessages(kWakeUpMessage);
    if (more && fLink && fState != kStateLinkFailed && fState != kStateNone && ZOVRecordWaiting(fLink))
        ZOVPostWakeUp();
    return result;
}

int CQVConnObject::WaitForZOVBuffer() {
    while (fLink && !fDeleteMe) {
        uint32_t flags = 0;
        int rc = ZOVStatus(fLink, &flags, nullptr);
        if (rc) return rc;
        if (!(flags & kLinkOpen) || (flags & kLinkFailed)) break;
        if (flags & kLinkCanSend) return 0;
        Yield();
        if (PollZOV()) break;
    }
    fState = kStateLinkFailed;
    return kErrLinkFailed;
}

int CQVConnObject::SendZOV(int code, tReqData* record, bool evenIfNotLoggedIn) {
    if (!fLink) return kErrBadSetup;
    if (fState != kStateLoggedIn && !evenIfNotLoggedIn) return kErrNotConnected;
    const int rc = ZOVSend(fLink, code, record, 0);
    if (!rc) ++fRecordsSent;
    return rc;
}

int CQVConnObject::SendZOVInRun(int code, tReqData* record) {
    if (!fLink) return kErrBadSetup;
    if (fState != kStateLoggedIn) return kErrNotConnected;
    int rc = ZOVSendMore(fLink, code, record);
    // A full window: the record waits for room as any other does.
    if (rc == kZOVErrNoBuffers) rc = ZOVSend(fLink, code, record, 0);
    if (!rc) ++fRecordsSent;
    return rc;
}

int CQVConnObject::FlushZOV() { return fLink ? ZOVFlush(fLink) : 0; }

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
    if (fPendingCreation == obj) fPendingCreation = nullptr;
    if (IsValidCQVServObject(obj)) UnlinkServerObject(obj);
}

void CQVConnObject::UnlinkServerObject(CQVServObject* obj) {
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

int CQVConnObject::EnumCQVServObjects(const tEnumServObjProc& proc) {
    int calls = 0;
    for (CQVServObject* o = fServObjects; o;) {
        CQVServObject* next = o->fNextObj;
        ++calls;
        if (proc(o) == 1) break;
        o = next;
    }
    return calls;
}

void CQVConnObject::SelectEveryObject() {
    std::vector<CQVServObject*> objects;
    EnumCQVServObjects([&](CQVServObject* obj) {
        objects.push_back(obj);
        return 0;
    });
    // An object that goes away while another comes forward is passed over.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        if (IsValidCQVServObject(*it)) (*it)->Select();
}

void CQVConnObject::MakeLastRAVizuruObject(CQVServObject* obj) {
    if (!IsValidCQVServObject(obj) || fServObjects == obj) return;
    ++fRegistryShuffle;
    DeletingServerObject(obj);
    AllocatingServerObject(obj);
    --fRegistryShuffle;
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
    fUploadWaitsForLine = false;
    for (CQVServObject* o = fServObjects; o; o = o->fNextObj) {
        if (!o->IsUploader()) continue;
        // The loop keeps turning without rest while an upload runs (but see
        // the full line below); a download that waits for its server's next
        // packet (the count holds every transfer) lets it sleep until the
        // link wakes it.
        if (o->fObjID == kUploadEndedObjID) {
            RaisePriority();
            delete o;
            break;
        }
        // One upload pass fills the link's window: a DriveUpload sends a few
        // packets at most, and is called again while it sent some, the link
        // has room and the upload goes on, instead of one call per turn of
        // the program's loop. The packets go out together, a window's worth
        // per write, and what is left at the end of the pass goes at once.
        for (int call = 0; call < kUploadCallsPerPass; ++call) {
            const uint32_t sent = fRecordsSent;
            o->DriveUpload();
            if (fRecordsSent == sent || !fLink || !IsValidCQVServObject(o) || !o->IsUploader() ||
                o->fObjID == kUploadEndedObjID)
                break;
            uint32_t flags = 0;
            if (ZOVStatus(fLink, &flags, nullptr) != 0 || !(flags & kLinkCanSend)) break;
        }
        FlushZOV();
        // The line holds bytes it could not take (the server reads more
        // slowly than this side sends): nothing more goes before it has room,
        // and its room wakes the loop. Until then the loop sleeps in its wait
        // instead of polling the full line, and the pass after the wake-up
        // drives the upload at once.
        if (fLink && ZOVWriteWaiting(fLink)) {
            fUploadWaitsForLine = true;
            sLowIdleCount = 0;
            LetLoopRest();
        } else {
            RaisePriority();
        }
        break;
    }
}
