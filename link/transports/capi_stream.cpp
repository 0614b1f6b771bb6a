/*
 * Runs one ISDN line as a byte stream, and a session that waits for the line's call before talking
 * over it. The stream's Init unpacks the settings, then either places a call or starts listening,
 * and returns without waiting for a connection. Later progress is seen by polling: the session's
 * Idle drives the stream's Idle, then reads a port state derived from the line's state, the
 * closing flag and the port state stored last time. That port state moves the session from waiting
 * to script or connect request, or ends it. On closing, the session stays in a clearing state
 * until the line is disconnected or a timer runs out.
 */
#include "link/transports/capi_stream.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/debug_out.h"
#include "foundation/sysservices.h"
#include "link/zoverrors.h"
#include "platform/profile.h"

// Each row ties a keyword to a field by its offset, so the fields may be reordered freely. The
// string limits are one below the array sizes (127 for capiPort[128], 151 for phone[152], 31 for
// line[32]) because the length byte takes the first place; change both together.
const tKeyWordList CAPIPortTemplate[] = {
    {"ORIG", kKWShort, offsetof(tCapiPortParams, orig), 0, 1145},
    {"CAPIPORT", kKWString, offsetof(tCapiPortParams, capiPort), 127, 1707},
    {"PHONE", kKWString, offsetof(tCapiPortParams, phone), 151, 1131},
    {"LINE", kKWString, offsetof(tCapiPortParams, line), 31, 1709},
    {"B1", kKWShort, offsetof(tCapiPortParams, b1), 0, 1531},
    {"B2", kKWShort, offsetof(tCapiPortParams, b2), 0, 1532},
    {"B3", kKWShort, offsetof(tCapiPortParams, b3), 0, 1533},
    {"", 0, 0, 0, 0},
};

// Shared by every stream and set again by each constructor from the cached INI value, so a value
// assigned elsewhere lasts only until the next stream is built.
int16_t CSerCAPI::SerDebug = 0;

namespace {

// Nonzero once the INI file has been asked; streams built later reuse gSerDebugValue, so a changed
// setting is not noticed while the program runs.
int gSerDebugRead = 0;
int gSerDebugValue = 0;
int gLastLineState = -1;  // the line state the last GetState of any stream saw

// A length-prefixed string made into a C string in place.
void PtoCInPlace(unsigned char* p, size_t size) {
    // The length byte can claim up to 255 characters, so it is clamped to leave room for the
    // terminator: with size 32 and a length byte of 40, 31 characters move down and p[31] becomes
    // 0. The ranges overlap by all but one byte, hence memmove. Running this twice on one field
    // would take its first character for a length.
    size_t n = p[0];
    if (n > size - 1) n = size - 1;
    std::memmove(p, p + 1, n);
    p[n] = 0;
}

// Returns null for a code outside the wrapper's own set, which tells CapiErrorToZOV to log the
// number instead.
const char* CapiCodeName(int code) {
    switch (code) {
        case ceMemory: return "ceMemory";
        case ceNotFound: return "ceNotFound";
        case ceAlreadyOpen: return "ceAlreadyOpen";
        case ceNoLine: return "ceNoLine";
        case ceNoCall: return "ceNoCall";
        case ceNotSupported: return "ceNotSupported";
        case ceParameter: return "ceParameter";
        case ceProgramError: return "ceProgramError";
        case ceUserCancel: return "ceUserCancel";
        default: return nullptr;
    }
}

}  // namespace

// Success stays 0 even when an override is given. Several codes share one link error, so the debug
// line, written before the override applies, is where the original code can still be told apart.
int CapiErrorToZOV(int code, int override) {
    if (code == 0) return 0;
    int mapped;
    switch (code) {
        case ceMemory: mapped = kZOVErrMemory; break;
        case ceNotFound: mapped = 1058; break;
        case ceAlreadyOpen: mapped = 1057; break;
        case ceNoLine: mapped = 1058; break;
        case ceNoCall: mapped = kZOVErrAddrText; break;
        case ceNotSupported: mapped = kZOVErrUnsupported; break;
        case ceParameter: mapped = kZOVErrAddrText; break;
        case ceProgramError: mapped = kZOVErrSocksRefused; break;
        case ceUserCancel: mapped = kZOVErrSocksRefused; break;
        // Codes outside the wrapper's enum all end here.
        default: mapped = kZOVErrBadSetup; break;
    }
    if (CSerCAPI::SerDebug) {
        if (const char* name = CapiCodeName(code)) {
            TQprintf("ZOV/CAPI: TQCapi return code %s.\n", name);
        } else {
            TQprintf("ZOV/CAPI: Unrecognized TQCapi error %08lX.\n", static_cast<unsigned long>(code));
        }
    }
    return override ? override : mapped;
}

// For example, "ISDN #3" gives 2 and "1" gives 0. When no digits follow, strtol yields 0 and the
// result is -1, which differs from the 0 of an empty text.
int CapiLineNumber(const char* text) {
    if (!text || !*text) return 0;
    const char* hash = std::strchr(text, '#');
    const char* digits = hash ? hash + 1 : text;
    return static_cast<int>(std::strtol(digits, nullptr, 10)) - 1;
}

// ---------------------------------------------------------------------------
// CSerCAPI

CSerCAPI::CSerCAPI() {
    // The base class's pointers are aimed at the same two flags that Read and Write hand to the
    // line, so whoever watches them sees the line's progress.
    readStatus = &readBusy_;
    writingFlag = &writeBusy_;
    if (!gSerDebugRead) {
        gSerDebugRead = 1;
        gSerDebugValue = TQGetPrivateProfileInt("DEBUG", "CAPI", 0);
    }
    SerDebug = static_cast<int16_t>(gSerDebugValue);
    // Start as the calling side; Init takes the answering branch only when orig is 0.
    params_.orig = 1;
}

// The session may have closed the stream already, so Close can run a second time here. It runs in
// the body because line_ is destroyed only afterwards.
CSerCAPI::~CSerCAPI() {
    if (SerDebug) TQprintf("ZOV/CAPI: CSerCapi destructor.\n");
    Close();
}

// The text fields become C strings right after the template fills them, before anything reads them
// as text. A failure at any step leaves portState_ unchanged, and a line or CAPI code is
// translated to a link error on the way out.
int CSerCAPI::Init(const tCfgRec* cfg, uint32_t flags) {
    int rc = CSerIO::Init(cfg, flags);
    if (rc) return rc;
    CfgRecToStruct(cfg, CAPIPortTemplate, &params_);
    PtoCInPlace(params_.capiPort, sizeof params_.capiPort);
    PtoCInPlace(params_.phone, sizeof params_.phone);
    PtoCInPlace(params_.line, sizeof params_.line);
    const char* capiPort = reinterpret_cast<const char*>(params_.capiPort);
    const char* phone = reinterpret_cast<const char*>(params_.phone);
    lineNumber_ = static_cast<int16_t>(CapiLineNumber(reinterpret_cast<const char*>(params_.line)));

    const char* ini = gpInifile && *gpInifile ? gpInifile : "QVIC.INI";
    // Checked before the line is initialised, so a refused configuration never touches the
    // controller.
    if (!params_.orig && GetPrivateProfileIntA("ISDN", "AnswerCalls", 0, ini) == 0) {
        // Answering is the user's own setting, not the connection text's.
        if (SerDebug) TQprintf("ZOV/CAPI: Answering calls is not enabled.\n");
        return kZOVErrBadSetup;
    }

    rc = line_.Init(capiPort, lineNumber_);
    if (rc == 0) {
        // The protocols are set before the call or the listening starts, since either one may use
        // them at once.
        line_.SetBProtocols(params_.b1, params_.b2, params_.b3);
        if (params_.orig) {
            rc = line_.PlaceCall(phone, nullptr);
        } else {
            char allowed[kCapiAllowedMax + 1];
            // The list is in place before AcceptCalls, so a call that arrives immediately is
            // already checked against it. A missing key gives an empty list, which admits nobody,
            // and the buffer holds at most 255 characters.
            GetPrivateProfileStringA("ISDN", "AllowedCallers", "", allowed, sizeof allowed, ini);
            line_.SetAllowedCallers(allowed);
            rc = line_.AcceptCalls(1);
        }
    }
    if (rc) return CapiErrorToZOV(rc, 0);
    portState_ = params_.orig ? kCapiPortCalling : kCapiPortAccepting;
    return 0;
}

// More than a getter: the result is stored in portState_, and the stored value decides the next
// answer. After Init places a call, a line still Disconnected reads as calling; once the port has
// been seen connecting, the same Disconnected reads as idle.
tCapiPortState CSerCAPI::GetState() {
    int32_t accepting = 0, closing = 0;
    tCapiLineState ls = line_.GetState(&accepting, &closing);
    tCapiPortState ps;
    switch (ls) {
        case Disconnected:
            if (accepting) {
                ps = kCapiPortAccepting;
            } else if (portState_ == kCapiPortCalling && !line_.CallEnded()) {
                ps = kCapiPortCalling;  // the call has made no progress yet
            } else {
                ps = kCapiPortIdle;
            }
            break;
        case D_ConnectPending: case D_Connected: case B_ConnectPending: ps = kCapiPortConnecting; break;
        case Connected: ps = kCapiPortConnected; break;
        case B_DisconnectPending: case D_DisconnectPending: ps = kCapiPortClosing; break;
        default: ps = kCapiPortIdle; break;
    }
    if (SerDebug && static_cast<int>(ls) != gLastLineState) {
        const char* word;
        switch (ls) {
            case Disconnected: word = "DISCONNECTED"; break;
            case D_ConnectPending: case D_Connected: case B_ConnectPending: word = "CONNECT PENDING"; break;
            case Connected: word = "CONNECTED"; break;
            case B_DisconnectPending: case D_DisconnectPending: word = "DISCONNECT PENDING"; break;
            default: word = "UNKNOWN"; break;
        }
        TQprintf("ZOV/CAPI: CSerCapi line state %s.\n", word);
    }
    gLastLineState = static_cast<int>(ls);
    // A closing line reports closing whatever its own state says, even Disconnected, so nobody
    // mistakes it for a usable or finished one.
    if (closing) {
        if (SerDebug && portState_ != kCapiPortClosing) TQprintf("ZOV/CAPI: CSerCapi CLOSING.\n");
        ps = kCapiPortClosing;
    }
    portState_ = ps;
    return ps;
}

// Starts a read and does not wait for it: 0 means the request was accepted, and readBusy_ tells
// when it is done. Only one read may be outstanding. The count is taken as input and is not
// updated here.
int CSerCAPI::Read(void* buffer, uint32_t* count) {
    const char* via = buffer && buffer == readCursor_ ? "(via Idle)" : "";
    if (readBusy_ == 1) {
        if (SerDebug) TQprintf("ZOV/CAPI%s: [%s] Too many async reads issued!\n", via, line_.GetName());
        return kZOVErrUnsupported;
    }
    uint32_t len = count ? *count : 0;
    // Lengths must fit a signed 16-bit value, so 32768 is refused. A zero length or a null count
    // succeeds without reaching the line.
    if (len > 32767) return kZOVErrSocksRefused;
    if (len == 0) return 0;
    int rc = line_.Read(buffer, len, &readBusy_);
    if (rc) {
        if (SerDebug)
            TQprintf("ZOV/CAPI%s: Read error %lu (%08lXh).\n", via, static_cast<unsigned long>(rc),
                     static_cast<unsigned long>(rc));
        return CapiErrorToZOV(rc, 0);
    }
    return 0;
}

int CSerCAPI::Write(const void* buffer, uint32_t count) {
    // Only the value 1 means a write is still under way; any other value left in the flag does not
    // block a new one.
    if (writeBusy_ == 1) {
        if (SerDebug) TQprintf("ZOV/CAPI: [%s] Too many async writes issued!\n", line_.GetName());
        return kZOVErrUnsupported;
    }
    writeBusy_ = 0;  // an earlier write's error has been seen
    int rc = line_.Write(buffer, count, &writeBusy_);
    if (rc) {
        if (SerDebug)
            TQprintf("ZOV/CAPI: Write error %lu (%08lXh).\n", static_cast<unsigned long>(rc),
                     static_cast<unsigned long>(rc));
        return CapiErrorToZOV(rc, 0);
    }
    return 0;
}

void CSerCAPI::Flush(int, int) {}

// The bits in *state are questions: a bit that is set on entry stays set only if its count is
// nonzero. Both answers share *count, so when both bits are asked the readable amount replaces the
// writing one.
int CSerCAPI::Status(uint32_t* state, uint32_t* count) {
    if (!state) return 0;
    uint16_t readable = 0, writing = 0;
    line_.GetCount(&readable, &writing);
    if (*state & kSerWritePending) {
        if (count) *count = writing;
        if (writing == 0) *state &= ~kSerWritePending;
    }
    if (*state & kSerInputWaiting) {
        if (count) *count = readable;
        if (readable == 0) *state &= ~kSerInputWaiting;
    }
    return 0;
}

// The line goes first so that GetState records the state it has just reached. Failures are not
// returned; they show up in the port state and CallEnded.
int CSerCAPI::Idle() {
    line_.Idle();
    GetState();
    return 0;
}

int CSerCAPI::SerControl(int) { return 0; }

int CSerCAPI::Supports(int* handshakeKind) {
    if (handshakeKind) *handshakeKind = caps_;
    return 0;
}

// Only a null address asks for the remote caller; any other leaves the text empty. The buffer must
// hold 64 bytes, the size given to GetCallerID.
void CSerCAPI::NetAddrToStr(const tQVNetAddr* addr, char* text) {
    if (!text) return;
    text[0] = 0;
    if (addr) return;
    if (line_.GetCallerID(text, 64) == 0) std::strcpy(text, "<Unknown>");
}

// Starts the clearing and returns; waiting for the line to finish is the session's task in
// kCapiSessLineClosed.
int CSerCAPI::Close(int) {
    if (SerDebug) TQprintf("ZOV/CAPI: CSerCapi closing line.\n");
    int32_t accepting = 0;
    line_.GetState(&accepting, nullptr);
    // Only a listening line turns listening off: the application's listen
    // setting is shared by every line on the controller.
    if (accepting) line_.AcceptCalls(0);
    line_.Close();
    return 0;
}

// ---------------------------------------------------------------------------
// CSessCAPI

CSessCAPI::CSessCAPI() = default;
CSessCAPI::~CSessCAPI() = default;

int CSessCAPI::Open(int portType, const tCfgRec* cfg, uint32_t flags) {
    int rc = CSessMdm::Open(portType, cfg, flags);
    if (rc) return rc;
    // The stream's Init has already placed the call or begun listening, so the session skips
    // dialling and waits.
    state = kMdmWaitConnect;
    return 0;
}

int CSessCAPI::Idle() {
    CSerCAPI* s = CapiStream();
    if (!s) return kZOVErrBadSetup;
    s->Idle();
    tCapiPortState ps = s->GetState();
    switch (state) {
        case kMdmDial:
            state = kMdmWaitConnect;
            return 0;
        case kMdmWaitConnect:
            switch (ps) {
                case kCapiPortAccepting: case kCapiPortCalling: case kCapiPortConnecting:
                    return 0;
                case kCapiPortConnected:
                    ioStep = 0;
                    state = scriptText ? kMdmScript : kMdmConnReq;
                    return 0;
                // Idle and closing both land here. An ended call is reported as an error with its
                // reason, while a port that went quiet otherwise just makes the session idle.
                default: {
                    state = kMdmIdle;
                    if (s->Line().CallEnded()) {
                        // The call was refused or cleared before it connected.
                        char text[64];
                        std::snprintf(text, sizeof text, "ISDN call failed (reason %04X)",
                                      static_cast<unsigned>(s->Line().LastReason()));
                        SetLine(text);
                        return kZOVErrLinkFailed;
                    }
                    return 0;
                }
            }
        case kMdmClosed:
            // The link has let go of the session: clear the call now, in the
            // line's order, rather than leave it to the destructor.
            s->Close();
            state = kCapiSessLineClosed;
            // Bounds the clearing, so a line that never reaches Disconnected cannot hold the
            // session in this state after its port has left connected.
            stepTimer = TQTimer(kCapiClearTicks, 0);
            return 0;
        case kCapiSessLineClosed:
            // Wait while the line is clearing (bounded), so that every message
            // of the clearing is answered before the line goes away.
            if (ps == kCapiPortConnected) return 0;
            if (s->Line().GetState() != Disconnected && !stepTimer.IsExpired()) return 0;
            state = kMdmIdle;
            return 0;
        default:
            return CSessMdm::Idle();
    }
}

// A repeated call during clearing returns at once and so does not restart the timer. In kMdmClosed
// this does the same work as Idle would, whichever comes first; in other states the base class's
// Close decides.
int CSessCAPI::Close() {
    if (state == kCapiSessLineClosed) return 0;
    if (state == kMdmClosed) {
        if (CSerCAPI* s = CapiStream()) s->Close();
        state = kCapiSessLineClosed;
        stepTimer = TQTimer(kCapiClearTicks, 0);
        return 0;
    }
    CSessMdm::Close();
    return 0;
}

// Adjusts the base's word for states the base does not settle: while waiting for the call, 0x01
// becomes 0x20; once the line is closed, bit 0 is forced on.
int CSessCAPI::Status(uint32_t* word, tZOVStatus* status) {
    int rc = CSessMdm::Status(word, status);
    if (rc) return rc;
    if (word) {
        if (state == kMdmDial || state == kMdmWaitConnect) {
            *word = (*word | 0x20) & ~1u;
        } else if (state == kCapiSessLineClosed) {
            *word |= 1;
        }
    }
    if (status) status->linkKind = 2;
    return 0;
}

void CSessCAPI::Debug(const char* text) { CSessMdm::Debug(text); }
