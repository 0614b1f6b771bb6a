/*
 * Carries a data call placed or answered through TAPI as a non-blocking byte stream, and drives a
 * modem-style session on top of it. Line state changes arrive through LineStateProc and are
 * reduced to portState_, which gates reads and writes and which the session's Idle polls to
 * advance its own state. A read or write starts at once and takes what the descriptor allows; the
 * rest is finished by later calls to the stream's Idle, with readBusy_ and writeBusy_ showing what
 * is still pending. The stream's Init must succeed first, since it opens the way from
 * configuration to line to call. Two set-up dialogs at the end use a short-lived line of their
 * own.
 */
#include "link/transports/tapi_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "foundation/debug_out.h"
#include "foundation/startup.h"
#include "foundation/sysservices.h"
#include "link/zoverrors.h"
#include "platform/errors.h"

// The length in each string row is the same limit that Init hands to MakeCString for that field
// (31, 99, 31 and 151), so a change to one has to be made in both places.
const tKeyWordList TAPIPortTemplate[] = {
    {"ORIG", kKWShort, offsetof(tTapiPortParams, orig), 0, 1145},
    {"TAPIID", kKWString, offsetof(tTapiPortParams, tapiId), 31, 1710},
    {"TAPIPORT", kKWString, offsetof(tTapiPortParams, port), 99, 1703},
    {"LINE", kKWString, offsetof(tTapiPortParams, lineNum), 31, 1709},
    {"PHONE", kKWString, offsetof(tTapiPortParams, phone), 151, 1131},
    {"", 0, 0, 0, 0},
};

namespace {

// The debug switches are read once per process, by the first CSerTAPI constructed; until then they
// are 0, and TapiErrorToZOV logs nothing.
bool gSwitchesRead = false;
int16_t gTapi = 0, gTapiRx = 0, gTapiTx = 0;

// A length-prefixed text turned into a C string in place.
void MakeCString(unsigned char* p, int max) {
    // The length byte is clamped to max, so the field needs max + 1 bytes: one for the length,
    // which the shift frees for the terminator. The bytes 3, 'a', 'b', 'c' become "abc" and a
    // zero. Source and target overlap, hence memmove and not memcpy.
    int n = p[0] > max ? max : p[0];
    std::memmove(p, p + 1, n);
    p[n] = 0;
}

const char* PortName(const tTapiPortParams& p) { return reinterpret_cast<const char*>(p.port); }

}  // namespace

// Maps a line wrapper code to a ZOV error, with 0 staying 0. Codes without a case, which includes
// TAPI's own negative ones, become kZOVErrBadSetup. A nonzero override replaces the mapped result
// but not the log line, which still tells the original code.
int TapiErrorToZOV(int32_t code, int override) {
    if (code == 0) return 0;
    int mapped = kZOVErrBadSetup;
    const char* name = nullptr;
    switch (code) {
        case teMemory: mapped = kZOVErrMemory; name = "teMemory"; break;
        case teNotFound: mapped = 1058; name = "teNotFound"; break;
        case teAlreadyOpen: mapped = 1057; name = "teAlreadyOpen"; break;
        case teNoLine: mapped = 1058; name = "teNoLine"; break;
        case teNoCall: mapped = kZOVErrAddrText; name = "teNoCall"; break;
        case teNotSupported: mapped = kZOVErrUnsupported; name = "teNotSupported"; break;
        case teParameter: mapped = kZOVErrAddrText; name = "teParameter"; break;
        case teProgramError: mapped = kZOVErrSocksRefused; name = "teProgramError"; break;
        case teUserCancel: mapped = kZOVErrSocksRefused; name = "teUserCancel"; break;
        default: break;
    }
    if (gTapi) {
        if (name) {
            TQprintf("ZOV/TAPI: TQTapi return code %s.\n", name);
        } else {
            // The cast through uint32_t keeps a negative code at eight hex digits where long has
            // 64 bits: -5 prints as FFFFFFFB.
            TQprintf("ZOV/TAPI: Unrecognized TQTapi error %08lX.\n", static_cast<unsigned long>(static_cast<uint32_t>(code)));
        }
    }
    return override ? override : mapped;
}

// Bridges the line's plain function pointer to the object: userData is the stream that Init
// registered with SetNotify.
void LineStateProc(tTapiLineState state, uint32_t value, void* userData) {
    if (userData) static_cast<CSerTAPI*>(userData)->UpdateState(state, value);
}

long ZOVTapiProc(void*) { return 0; }

// ---------------------------------------------------------------------------
// The stream.

CSerTAPI::CSerTAPI() {
    if (!gSwitchesRead) {
        gSwitchesRead = true;
        gTapi = static_cast<int16_t>(TQGetPrivateProfileInt("DEBUG", "TAPI", 0));
        gTapiRx = static_cast<int16_t>(TQGetPrivateProfileInt("DEBUG", "TAPIRX", 0));
        gTapiTx = static_cast<int16_t>(TQGetPrivateProfileInt("DEBUG", "TAPITX", 0));
    }
    SerDebug = gTapi;
    SerRxDebug = gTapiRx;
    SerTxDebug = gTapiTx;
    params_.orig = 1;
    // These pointers expose the stream's own busy flags, so whoever holds them can watch a
    // transfer finish without calling a method. They are valid only as long as this object lives.
    writingFlag = &writeBusy_;
    readStatus = &readBusy_;
}

// The call is dropped first, while the line is still open, and only then is the line itself
// closed.
CSerTAPI::~CSerTAPI() {
    Close(0);
    line_.Close();
}

// Sets up the configuration, the TAPI system, the line and the call, in that order, and stops at
// the first failure. A return of 0 means that the call was started or the line is waiting for one,
// not that it is connected; that comes later through UpdateState.
int CSerTAPI::Init(const tCfgRec* cfg, uint32_t flags) {
    int rc = CSerIO::Init(cfg, flags);
    if (rc) return rc;
    CfgRecToStruct(cfg, TAPIPortTemplate, &params_);
    MakeCString(params_.port, 99);
    MakeCString(params_.phone, 151);
    MakeCString(params_.tapiId, 31);
    MakeCString(params_.lineNum, 31);

    if (system_.Init(gWinAppInstance, 10) != 0) return kZOVErrBadSetup;

    // The permanent ID is read as hexadecimal and the line number as decimal, so the text "10"
    // gives 16 here and 10 below. Text without leading digits gives 0.
    permanentId_ = static_cast<uint32_t>(std::strtoul(reinterpret_cast<char*>(params_.tapiId), nullptr, 16));
    lineNumber_ = static_cast<uint32_t>(std::strtoul(reinterpret_cast<char*>(params_.lineNum), nullptr, 10));

    int32_t trc = line_.Init(&system_, permanentId_);
    if (!trc) {
        // Registered before the call is placed or awaited, so that state changes reported from
        // then on have a receiver.
        line_.SetNotify(LineStateProc, this);
        if (params_.orig) {
            trc = line_.PlaceCall(reinterpret_cast<char*>(params_.phone), nullptr, nullptr);
        } else {
            trc = line_.AcceptCalls(ZOVTapiProc);
        }
    }
    if (trc) return TapiErrorToZOV(trc, 0);
    portState_ = params_.orig ? kTapiPortCalling : kTapiPortWaiting;
    readBusy_ = writeBusy_ = 0;
    return 0;
}

// Folds the line's states into the few port states the session knows. States without a case, such
// as dial tone or busy, leave the port state as it is. The value is used only on a disconnect, as
// the reason; a later idle state does not touch discReason_, so the session can still read it.
void CSerTAPI::UpdateState(tTapiLineState state, uint32_t value) {
    switch (state) {
        case kTapiIdle:
            portState_ = kTapiPortIdle;
            if (SerDebug) TQprintf("ZOV/TAPI: CSerTapi line state IDLE.\n");
            break;
        case kTapiDialing: case kTapiRingback: case kTapiProceeding:
            portState_ = kTapiPortCalling;
            if (SerDebug) TQprintf("ZOV/TAPI: CSerTapi line state DIALING.\n");
            break;
        case kTapiConnected:
            portState_ = kTapiPortConnected;
            if (SerDebug) TQprintf("ZOV/TAPI: CSerTapi line state CONNECTED.\n");
            break;
        case kTapiDisconnected:
            portState_ = kTapiPortIdle;
            discReason_ = static_cast<tTapiDisconnect>(value);
            if (SerDebug) TQprintf("ZOV/TAPI: CSerTapi line state DISCONNECTED.\n");
            break;
        default:
            break;
    }
}

// Abandons pending transfers and drops the call, but leaves the line open; the destructor closes
// that. portState_ is not changed here: it follows what the line reports.
int CSerTAPI::Close(int) {
    readBusy_ = writeBusy_ = 0;
    readCursor_ = nullptr;
    writeBuf_ = nullptr;
    line_.DropCall();
    return 0;
}

// These four do nothing and return 0; Supports does not write through its pointer either.
int CSerTAPI::SerControl(int) { return 0; }
int CSerTAPI::BaudSet(int) { return 0; }
int CSerTAPI::HandShake(int, int) { return 0; }
int CSerTAPI::Supports(int*) { return 0; }

// The line's communications handle, made non-blocking the first time it is
// used, so reads and writes only take what is there.
int CSerTAPI::Handle() {
    // Fetched afresh on each use because the handle belongs to the line and its current call.
    // Remembering which descriptor was already switched saves the fcntl calls on later uses.
    handle_ = line_.GetCommHandle();
    if (handle_ >= 0 && handle_ != nonBlockingFor_) InitPort();
    return handle_;
}

int CSerTAPI::InitPort() {
    int fd = line_.GetCommHandle();
    int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        DWORD e = QvWin32ErrorFromErrno(errno);
        if (SerDebug) {
            TQprintf("ZOV/TAPI: [%s] Error %lu (%08lXh) setting comm timeouts.\n", PortName(params_),
                     static_cast<unsigned long>(e), static_cast<unsigned long>(e));
        }
        // A failure is only logged. nonBlockingFor_ keeps its old value, so the next Handle() call
        // tries again.
        return 0;
    }
    nonBlockingFor_ = fd;
    return 0;
}

// Sorts errors into two groups: those meaning that the handle or its far end is gone count as a
// lost carrier, everything else as a failed link.
int CSerTAPI::CommTranslateFatal(int win32Error) {
    switch (win32Error) {
        case static_cast<int>(ERROR_INVALID_HANDLE):
        case static_cast<int>(ERROR_BROKEN_PIPE):
        case static_cast<int>(ERROR_HANDLE_EOF):
        case static_cast<int>(ERROR_NETNAME_DELETED):
            return kZOVErrCarrierLost;
        default:
            return kZOVErrLinkFailed;
    }
}

// Gets the number of bytes waiting to be read. Without a handle it reports an empty queue and no
// error; inQueue may be null when only the error check is wanted.
int CSerTAPI::ResetErrs(uint32_t* inQueue) {
    if (inQueue) *inQueue = 0;
    int fd = Handle();
    if (fd < 0) return 0;
    int n = 0;
    if (ioctl(fd, FIONREAD, &n) < 0) {
        DWORD e = QvWin32ErrorFromErrno(errno);
        if (SerDebug) TQprintf("ZOV/TAPI: [%s] Detected error(s): %lu\n", PortName(params_), static_cast<unsigned long>(e));
        return CommTranslateFatal(static_cast<int>(e));
    }
    if (inQueue) *inQueue = n < 0 ? 0 : static_cast<uint32_t>(n);
    return 0;
}

// Logs the total and at most the first 16 bytes, one per line. Byte 0x41 shows as [41h,  65] 'A';
// bytes outside 32 to 126 are shown without the character.
void CSerTAPI::DumpBuf(const char* tag, const char* what, uint32_t count, const uint8_t* data) {
    if (count == 0) return;
    TQprintf("ZOV/TAPI%s: %s %lu bytes.\n", tag, what, static_cast<unsigned long>(count));
    for (uint32_t i = 0; i < count && i < 16; ++i) {
        unsigned long b = data[i];
        if (b >= 32 && b <= 126) {
            TQprintf("ZOV/TAPI%s: %s [%02lXh, %3lu] '%c'\n", tag, what, b, b, static_cast<int>(b));
        } else {
            TQprintf("ZOV/TAPI%s: %s [%02lXh, %3lu]\n", tag, what, b, b);
        }
    }
    if (count > 16) TQprintf("   ...\n");
}

// Starts a read of exactly *count bytes and returns 0 even if it is still pending. The buffer must
// stay valid while readBusy_ is 1, because ContinueRead keeps writing into it. *count is not
// updated; completion shows as readBusy_ going to 0.
int CSerTAPI::Read(void* buffer, uint32_t* count) {
    if (portState_ != kTapiPortConnected) return kZOVErrLinkFailed;
    // Only 1 means pending. After a failed read readBusy_ holds the error code, and that does not
    // block a new read.
    if (readBusy_ == 1) {
        if (SerDebug) {
            TQprintf("ZOV/TAPI%s: [%s] Too many async reads issued!\n", buffer == readCursor_ ? "(via Idle)" : "",
                     PortName(params_));
        }
        return kZOVErrUnsupported;
    }
    uint32_t len = count ? *count : 0;
    if (len == 0) return 0;
    readStart_ = readCursor_ = static_cast<uint8_t*>(buffer);
    readRemain_ = readLength_ = len;
    readBusy_ = 1;
    return ContinueRead("");
}

// Reads until the requested length is complete or nothing more is there. With 100 bytes asked for
// and 40 available, readRemain_ drops to 60, readBusy_ stays 1 and 0 is returned; Idle then picks
// up at readCursor_.
int CSerTAPI::ContinueRead(const char* tag) {
    int fd = Handle();
    while (readRemain_ > 0) {
        ssize_t n = fd >= 0 ? ::read(fd, readCursor_, readRemain_) : -1;
        if (n > 0) {
            readCursor_ += n;
            readRemain_ -= static_cast<uint32_t>(n);
            continue;
        }
        int e = fd < 0 ? EBADF : (n == 0 ? EPIPE : errno);  // 0: the call's data path has ended
        if (n < 0 && (e == EAGAIN || e == EWOULDBLOCK || e == EINTR)) return 0;
        readCursor_ = nullptr;
        readRemain_ = 0;
        int code = CommTranslateFatal(static_cast<int>(QvWin32ErrorFromErrno(e)));
        if (SerDebug) TQprintf("ZOV/TAPI: [%s] Read error %d\n", PortName(params_), code);
        // The error is left in the flag as well as returned, so a poller of readStatus learns of
        // it too.
        readBusy_ = static_cast<int16_t>(code);
        return code;
    }
    if (SerRxDebug && SerDebug) DumpBuf(tag, "Read", readLength_, readStart_);
    readBusy_ = 0;
    readCursor_ = nullptr;
    return 0;
}

// Takes one write at a time. The data is not copied, so the caller's buffer must stay unchanged
// until writeBusy_ is back to 0.
int CSerTAPI::Write(const void* buffer, uint32_t count) {
    if (portState_ != kTapiPortConnected) return kZOVErrLinkFailed;
    if (writeBusy_) {
        if (SerDebug) TQprintf("ZOV/TAPI: [%s] Too many async writes issued!\n", PortName(params_));
        return kZOVErrUnsupported;
    }
    if (count == 0) return 0;
    writeBuf_ = static_cast<const uint8_t*>(buffer);
    writeLength_ = count;
    writeDone_ = 0;
    writeBusy_ = 1;
    if (SerTxDebug && SerDebug) DumpBuf("", "Write", count, writeBuf_);
    return ContinueWrite();
}

int CSerTAPI::ContinueWrite() {
    int fd = Handle();
    while (writeDone_ < writeLength_) {
        ssize_t n = fd >= 0 ? ::write(fd, writeBuf_ + writeDone_, writeLength_ - writeDone_) : -1;
        if (n > 0) {
            writeDone_ += static_cast<uint32_t>(n);
            continue;
        }
        // Unlike in ContinueRead, a count of 0 is no end of the path here; it is treated as "try
        // again later" and the write stays pending.
        int e = fd < 0 ? EBADF : (n == 0 ? EAGAIN : errno);
        if (e == EAGAIN || e == EWOULDBLOCK || e == EINTR) return 0;
        // A failed write clears the flag just as a finished one does, so the return value is the
        // only sign of the error.
        writeBusy_ = 0;
        writeBuf_ = nullptr;
        int code = CommTranslateFatal(static_cast<int>(QvWin32ErrorFromErrno(e)));
        if (SerDebug) TQprintf("ZOV/TAPI: [%s] Write error %d\n", PortName(params_), code);
        return code;
    }
    writeBusy_ = 0;
    writeBuf_ = nullptr;
    return 0;
}

// Moves pending transfers forward, the write before the read; a write error returns at once and
// leaves the read for a later call. This has to be called repeatedly, since nothing else completes
// a transfer that could not finish at its start.
int CSerTAPI::Idle() {
    if (portState_ != kTapiPortConnected) return kZOVErrLinkFailed;
    if (writeBusy_) {
        int rc = ContinueWrite();
        if (rc) return rc;
        if (!writeBusy_ && SerTxDebug) {
            // writeLength_ outlives the completed write, which is why the total can still be
            // printed here.
            TQprintf("ZOV/TAPI(Idle): %lu bytes written.\n", static_cast<unsigned long>(writeLength_));
        }
    }
    if (readBusy_ != 1) return 0;
    return ContinueRead("(Idle)");
}

// Discards waiting input and the pending read, or the unsent rest of a pending write. Bytes
// already handed to the descriptor are not recalled, and an abandoned read may have filled part of
// its buffer.
void CSerTAPI::Flush(int input, int output) {
    if (portState_ != kTapiPortConnected) return;
    if (input) {
        int fd = Handle();
        uint8_t sink[256];
        // The loop relies on Handle() having made the descriptor non-blocking: it ends when a read
        // finds nothing, meets the end or fails.
        while (fd >= 0 && ::read(fd, sink, sizeof sink) > 0) {
        }
        readBusy_ = 0;
        readCursor_ = nullptr;
        readRemain_ = 0;
    }
    if (output) {
        writeBusy_ = 0;
        writeBuf_ = nullptr;
        writeLength_ = writeDone_ = 0;
    }
    ResetErrs(nullptr);
}

// The caller sets in *state the bits it asks about, and those that do not hold are cleared. If 100
// bytes were to be written and 40 have gone, the write bit stays and *count is 60. When both bits
// are asked for, *count ends up with the input queue, as that is examined last.
int CSerTAPI::Status(uint32_t* state, uint32_t* count) {
    if (!state) return 0;
    // The line is up as far as the stream can tell; the session follows the call.
    if (*state & kSerWritePending) {
        if (writeBusy_) {
            if (count) *count = writeLength_ - writeDone_;
        } else {
            *state &= ~kSerWritePending;
            if (count) *count = 0;
        }
    }
    if (*state & kSerInputWaiting) {
        uint32_t inQueue = 0;
        int rc = ResetErrs(&inQueue);
        if (rc) return rc;
        if (count) *count = inQueue;
        if (inQueue == 0) *state &= ~kSerInputWaiting;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The session.

CSessTAPI::CSessTAPI() = default;
CSessTAPI::~CSessTAPI() = default;

// Null when there is no stream or it is of another type, so callers test the result.
CSerTAPI* CSessTAPI::Stream() const { return dynamic_cast<CSerTAPI*>(stream); }

void CSessTAPI::Debug(const char* text) { CSessMdm::Debug(text); }

// The base opens first; the state it leaves is then replaced according to the call's direction. An
// outgoing call gets the "MLTO" limit, while a session waiting for a call gets a timer that never
// expires and so waits without limit.
int CSessTAPI::Open(int portType, const tCfgRec* cfg, uint32_t flags) {
    int rc = CSessMdm::Open(portType, cfg, flags);
    if (rc) return rc;
    CSerTAPI* s = Stream();
    if (!s) return kZOVErrBadSetup;
    ioStep = 0;
    if (s->Params().orig) {
        state = kMdmDial;
        callTimer_ = TQTimer(static_cast<uint16_t>(params.mlto), 0);
    } else {
        state = kMdmWaitConnect;
        callTimer_ = TQTimer(0, 0);
        callTimer_.SetExpiryNever();
    }
    return 0;
}

// An outgoing call that has not connected within "MLTO" is dropped.
bool CSessTAPI::CallTimedOut() {
    CSerTAPI* s = Stream();
    if (!s || !s->Params().orig || !callTimer_.IsExpired()) return false;
    // The call is dropped before the state changes; the session then stands at kMdmNoAnswer
    // whatever disconnect reason the line reports.
    s->Close(0);
    state = kMdmNoAnswer;
    SetLine("No answer");
    return true;
}

// Advances the session from the port state while the call is being set up or dropped, and hands
// the data phases to CSessMdm. A successful outgoing call takes two passes: the first goes from
// kMdmDial to kMdmWaitConnect, the second to kMdmScript if there is a script, otherwise to
// kMdmConnReq.
int CSessTAPI::Idle() {
    CSerTAPI* s = Stream();
    if (!s) return kZOVErrBadSetup;
    tTapiPortState port = s->GetState();
    switch (state) {
        case kMdmDial:
            switch (port) {
                case kTapiPortCalling: CallTimedOut(); return 0;
                case kTapiPortConnected: state = kMdmWaitConnect; return 0;
                case kTapiPortWaiting: state = kMdmIdle; return 0;
                case kTapiPortIdle:
                    // The call ended before it connected, so the disconnect reason picks the
                    // result. Reasons not named here, such as a rejected call or a bad address,
                    // count as no answer.
                    switch (s->GetDiscReason()) {
                        case kTapiDiscBusy: state = kMdmBusy; break;
                        case kTapiDiscUnavail: state = kMdmNoCarrier; break;
                        case kTapiDiscNormal: case kTapiDiscOther: state = kMdmIdle; break;
                        default: state = kMdmNoAnswer; break;
                    }
                    return 0;
            }
            return 0;
        case kMdmWaitConnect:
            switch (port) {
                case kTapiPortWaiting: return 0;
                case kTapiPortCalling: CallTimedOut(); return 0;
                case kTapiPortConnected: state = scriptText ? kMdmScript : kMdmConnReq; return 0;
                case kTapiPortIdle: state = kMdmIdle; return 0;
            }
            return 0;
        // Waits for the line to report that the call is gone before the session becomes idle.
        case kMdmCallDropped:
            if (port != kTapiPortConnected) state = kMdmIdle;
            return 0;
        case kMdmIdle:
        case kMdmClosed:
            return 0;
        default:
            return CSessMdm::Idle();
    }
}

// Closing takes more than one call. CSessMdm::Close runs until the state is kMdmClosed; the next
// call drops the line and moves to kMdmCallDropped, from where Idle goes on. Further calls in that
// state do nothing, and the result is 0 throughout.
int CSessTAPI::Close() {
    switch (state) {
        case kMdmCallDropped:
            break;
        case kMdmClosed:
            if (CSerTAPI* s = Stream()) s->Close(0);
            state = kMdmCallDropped;
            break;
        default:
            CSessMdm::Close();
            break;
    }
    return 0;
}

// Adjusts the base's status word to the state of the call. While dialing or waiting, bit 0x20 is
// set and bit 0 cleared, so 0x01 becomes 0x20. The script and connect states keep the base's word,
// a call being dropped has bit 0 set, and in other states bit 0 follows the port's connection. An
// error from the base leaves *stateWord untouched.
int CSessTAPI::Status(uint32_t* stateWord, tZOVStatus* status) {
    uint32_t word = 0;
    int rc = CSessMdm::Status(&word, status);
    if (rc) return rc;
    CSerTAPI* s = Stream();
    bool connected = s && s->GetState() == kTapiPortConnected;
    switch (state) {
        case kMdmDial: case kMdmWaitConnect:
            word = (word | 0x20) & ~1u;
            break;
        case kMdmScript: case kMdmConnReq: case kMdmConnReply: case kMdmScriptNext:
            break;
        case kMdmCallDropped:
            word |= 1;
            break;
        default:
            word = connected ? (word | 1) : (word & ~1u);
            break;
    }
    if (stateWord) *stateWord = word;
    if (status) status->linkKind = 2;
    return 0;
}

// ---------------------------------------------------------------------------
// Set-up dialogs.

namespace {
// Shows one of the line's two dialogs without placing a call. If the system or the line cannot be
// initialized, it returns silently and no dialog appears. The system is declared before the line
// so that it is destroyed after it, as the line keeps a pointer to it.
void RunDialog(uint32_t permanentId, bool modem) {
    CTQTapiSystem system;
    if (system.Init(gWinAppInstance, 10) != 0) return;
    CTQTapiLine line;
    if (line.Init(&system, permanentId) != 0) return;
    if (modem) {
        line.ModemDialog();
    } else {
        line.DialingDialog();
    }
}
}  // namespace

void ZOVModemSetup(uint32_t permanentId) { RunDialog(permanentId, true); }
void ZOVDialSetup(uint32_t permanentId) { RunDialog(permanentId, false); }
