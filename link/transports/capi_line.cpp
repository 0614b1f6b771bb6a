/*
 * Runs one ISDN connection per line object over the process's shared CAPI application, from setup
 * through data transfer to clearing. A line enters a linked list before it listens or dials, and
 * the find functions use that list to match a PLCI or NCCI to its line. Requests only start a
 * step; the state moves on when Confirmation and Indication receive CAPI's messages. Received
 * blocks wait in a queue until Read, or a later Idle, copies them out, while a write stays open
 * until its confirmation or a disconnect. Init has to succeed before listening or dialling, and
 * Idle must be called repeatedly to keep things moving.
 */
#include "link/transports/capi_line.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/debug_out.h"
#include "foundation/sysservices.h"
#include "platform/msgbox.h"

namespace {

int gDebug = 0;       // [DEBUG] "TQCAPI" of this module
// Set once the profile entry has been read, so later CTQCapiSystem objects reuse gDebugValue. Each
// construction copies that value into gDebug again, replacing a level set through SetDebug.
int gDebugRead = 0;
int gDebugValue = 0;

// Indexed directly by the numeric state in GetStateName, so the order must follow the state values
// 0 to 6.
const char* const StateStr[] = {"Disconnected", "D_ConnectPending", "D_Connected", "B_ConnectPending",
                                "Connected",    "B_DisconnectPending", "D_DisconnectPending"};

// A write whose B3 connection went away before CAPI confirmed it.
constexpr int kCapiWriteLost = 0x2002;

// A list entry refers to a line without owning it. The line must leave the list before it is
// destroyed, or a lookup would return a dangling pointer.
struct tLineRec {
    tLineRec* next;
    CTQCapiLine* line;
};
// New entries go to the head, so when several lines would match, the one added last is found
// first.
tLineRec* pLineList = nullptr;

void Announce(const char* text) { TQDebuggerOutput(text); }

// On a hit, prev receives the entry before the match, or null when the match is the head; on a
// miss it is left untouched. DelLine needs this to unlink the entry.
tLineRec* LineToLineRec(CTQCapiLine* line, tLineRec** prev) {
    tLineRec* p = nullptr;
    for (tLineRec* r = pLineList; r; p = r, r = r->next) {
        if (r->line == line) {
            if (prev) *prev = p;
            return r;
        }
    }
    return nullptr;
}

// With exact set, finds the line that already holds this PLCI. Otherwise it finds a line with no
// PLCI yet on the controller given by the low seven bits: 0x0101 & 0x7F is 1, so a free line on
// controller 1 matches.
CTQCapiLine* FindPLCI(uint32_t plci, int exact, tLineRec** prev) {
    Announce(">FindPLCI\n");
    tLineRec* p = nullptr;
    for (tLineRec* r = pLineList; r; p = r, r = r->next) {
        CTQCapiLine* l = r->line;
        bool hit = exact ? l->GetPLCI() == static_cast<int32_t>(plci)
                         : l->GetPLCI() == -1 && l->GetController() == static_cast<int32_t>(plci & 0x7F);
        if (hit) {
            if (prev) *prev = p;
            Announce("<FindPLCI\n");
            return l;
        }
    }
    Announce("<FindPLCI\n");
    return nullptr;
}

CTQCapiLine* FindNCCI(uint32_t ncci, tLineRec** prev) {
    tLineRec* p = nullptr;
    for (tLineRec* r = pLineList; r; p = r, r = r->next) {
        if (r->line->GetNCCI() == static_cast<int32_t>(ncci)) {
            if (prev) *prev = p;
            return r->line;
        }
    }
    return nullptr;
}

// The digits of a calling party number structure: the type byte, and the
// presentation byte when the type byte does not end the octet group, are skipped.
void CallingDigits(const unsigned char* s, char* out, int size) {
    out[0] = 0;
    if (!s || s[0] == 0) return;
    int len = s[0];
    int i = 1;
    // The length byte does not count itself, so valid indexes run from 1 to len. For 06 00 80 '1'
    // '2' '3' '4' the top bit of 00 is clear, both leading bytes are skipped and digits start at
    // index 3. For 05 81 '1' '2' '3' '4' they start at index 2. Both give "1234".
    if (len >= 1 && !(s[1] & 0x80)) ++i;  // presentation and screening byte follows
    ++i;
    int n = 0;
    for (; i <= len && n < size - 1; ++i)
        if (s[i] >= '0' && s[i] <= '9') out[n++] = static_cast<char>(s[i]);
    out[n] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The line list.

int AddLine(CTQCapiLine* line) {
    // Adding a line twice succeeds without a second entry, so one DelLine is enough to remove it.
    if (LineToLineRec(line, nullptr)) return 1;
    auto* r = new (std::nothrow) tLineRec{pLineList, line};
    if (!r) {
        if (gDebug) TQprintf("TQCapi: Out of memory.  Could not add line to connection list.\n");
        return 0;
    }
    pLineList = r;
    return 1;
}

// Frees only the list entry, not the line. Returns 0 when the line was not listed, which is
// harmless for the destructor of a line that never listened or dialled.
int DelLine(CTQCapiLine* line) {
    tLineRec* prev = nullptr;
    tLineRec* r = LineToLineRec(line, &prev);
    if (!r) return 0;
    (prev ? prev->next : pLineList) = r->next;
    delete r;
    return 1;
}

// The exact match has to come first: a message for an existing call must reach the line that owns
// it. Only a PLCI that no line holds yet, as with a new incoming call, falls back to a free line
// on the same controller.
CTQCapiLine* TQCapiFindConnectionByPLCI(uint32_t plci, int) {
    CTQCapiLine* l = FindPLCI(plci, 1, nullptr);
    return l ? l : FindPLCI(plci, 0, nullptr);
}

CTQCapiLine* TQCapiFindConnectionByNCCI(uint32_t ncci) { return FindNCCI(ncci, nullptr); }

int TQCapiLineCount() {
    int n = 0;
    for (tLineRec* r = pLineList; r; r = r->next) ++n;
    return n;
}

// The text buffer needs kCapiCallerIDMax + 1 bytes. Only characters 32 to 126 are kept, so a byte
// such as 0x80 drops out.
void FilterCallerID(char* text, const unsigned char* calling) {
    text[0] = 0;
    if (!calling) return;
    int len = calling[0];
    const unsigned char* p = calling + 1;
    // A length byte of 255 announces a two-byte length, low byte first: FF 2C 01 means 0x012C, or
    // 300 bytes.
    if (len == 255) {
        len = p[0] | (p[1] << 8);
        p += 2;
    }
    int n = 0;
    for (int i = 0; i < len && n < kCapiCallerIDMax; ++i)
        if (p[i] >= 32 && p[i] <= 126) text[n++] = static_cast<char>(p[i]);
    text[n] = 0;
}

int TQCapiMessageBox(const char* text, unsigned type, const char* caption) {
    return MessageBoxA(nullptr, text, caption, type);
}

// Shows a box only for the codes listed here. Other values, such as CAPI info values handed on by
// PlaceCall, return silently.
void TQCapiError(int code) {
    const char* text = nullptr;
    switch (code) {
        case ceMemory: text = " ceMemory"; break;
        case ceNotFound: text = " ceNotFound"; break;
        case ceAlreadyOpen: text = " ceAlreadyOpen"; break;
        case ceNoLine: text = " ceNoLine"; break;
        case ceNoCall: text = " ceNoCall"; break;
        case ceNotSupported: text = " ceNotSupported"; break;
        case ceParameter: text = " ceParameter"; break;
        case ceProgramError: text = " ceProgramError"; break;
        case ceUserCancel: text = " ceUserCancel"; break;
        default: return;
    }
    TQCapiMessageBox(text, MB_OK);
}

// ---------------------------------------------------------------------------
// CTQCapiSystem

CTQCapiSystem::CTQCapiSystem() {
    if (!gDebugRead) {
        gDebugRead = 1;
        gDebugValue = TQGetPrivateProfileInt("DEBUG", "TQCAPI", 0);
    }
    gDebug = gDebugValue;
}

CTQCapiSystem::~CTQCapiSystem() {
    // Releases only what this object's own Init registered, keeping registrations and releases
    // balanced between several objects.
    if (registered_) TQCapiRelease();
}

int CTQCapiSystem::IsDebug() { return gDebug; }
void CTQCapiSystem::SetDebug(int level) { gDebug = level; }

int CTQCapiSystem::Init() {
    Announce("CTQCapiSystem::Init\n");
    // A repeated call is a no-op, so the line's Init variants may call it freely without
    // registering twice.
    if (registered_) return 0;
    uint16_t n = 0;
    int rc = TQCapiRegister(&appID_, &n);
    numControllers_ = static_cast<int16_t>(n);
    if (rc) {
        if (gDebug) TQprintf("TQCapi: CAPI System init returns error %08lX.\n", static_cast<unsigned long>(rc));
        return rc;
    }
    registered_ = 1;
    if (gDebug) TQprintf("TQCapi: CAPI System init successful (%lu controllers found).\n", static_cast<unsigned long>(n));
    return 0;
}

int CTQCapiSystem::GetLineCount() {
    Announce("CTQCapiSystem::GetLineCount\n");
    // A count of zero triggers registration on first use. If already registered with no
    // controllers, Init returns 0 at once and the result is still 0.
    if (numControllers_ == 0 && Init() != 0) return 0;
    return numControllers_;
}

// Offers the callback a temporary line per usable controller until it returns non-zero. The result
// is 0 only if the callback stopped the search, otherwise ceNotFound. The line is destroyed at the
// end of each pass, so the callback must not keep the pointer.
int CTQCapiSystem::EnumLines(tEnumProc proc, void* user) {
    Announce("CTQCapiSystem::EnumLines\n");
    if (!proc) return ceParameter;
    int n = GetLineCount();
    int good = 0;
    int result = ceNotFound;
    for (int c = 1; c <= n; ++c) {
        CTQCapiLine line;
        if (line.Init(c) != 0) continue;
        // Counts usable lines, not controllers: if controller 1 fails to initialise and controller
        // 2 works, the callback sees controller 2 as number 1.
        ++good;
        if (proc(&line, good, user)) {
            result = 0;
            break;
        }
    }
    // This closing call with a null line and -1 also follows an early stop, so the callback must
    // test for null before using the line.
    proc(nullptr, -1, user);
    return result;
}

// ---------------------------------------------------------------------------
// CTQCapiLine

CTQCapiLine::CTQCapiLine() { Announce("CTQCapiLine::CTQCapiLine\n"); }

// Close comes first because it needs controller_ and the connection identifiers to send its
// request. DelLine then keeps later lookups from returning the destroyed object.
CTQCapiLine::~CTQCapiLine() {
    Announce("CTQCapiLine::~CTQCapiLine\n");
    Close();
    DelLine(this);
    controller_ = -1;
}

// Shared first step of the Init variants. A controller of -1 registers with CAPI but reads no
// profile, which the search by name needs before it knows its controller.
int CTQCapiLine::Init1(int controller) {
    Announce("CTQCapiLine::Init1\n");
    int rc = capi_.Init();
    if (rc) return rc;
    if (controller != -1) TQCapiGetProfile(controller, profile_);
    return 0;
}

int CTQCapiLine::Init(int controller) {
    Announce("CTQCapiLine::Init\n");
    int rc = Init1(controller);
    if (rc) return rc;
    TQCapiGetManufacturer(controller, name_);
    controller_ = controller;
    return 0;
}

// Picks the first controller whose manufacturer string equals the name, ignoring case, so among
// equal names the lowest number wins. A null name is compared as an empty string. The line number
// is only stored and plays no part in the search.
int CTQCapiLine::Init(const char* name, int lineNumber) {
    Announce("CTQCapiLine::Init\n");
    int rc = Init1(-1);
    if (rc) return rc;
    int n = capi_.GetLineCount();
    for (int c = 1; c <= n; ++c) {
        char found[64];
        TQCapiGetManufacturer(c, found);
        if (strcasecmp(found, name ? name : "") == 0) {
            rc = Init1(c);
            if (rc) return rc;
            controller_ = c;
            std::memcpy(name_, found, sizeof name_);
            lineNumber_ = static_cast<int16_t>(lineNumber);
            return 0;
        }
    }
    return ceNotFound;
}

// Takes over the controller and its name only. Protocols, allowed callers and any call in progress
// stay with the other line.
int CTQCapiLine::Init(const CTQCapiLine& other) {
    int rc = Init1(other.controller_);
    if (rc) return rc;
    controller_ = other.controller_;
    std::memcpy(name_, other.name_, sizeof name_);
    return 0;
}

// Takes effect with the next PlaceCall or AnswerCall; a connection already set up is not changed.
void CTQCapiLine::SetBProtocols(int b1, int b2, int b3) {
    b1_ = static_cast<int16_t>(b1);
    b2_ = static_cast<int16_t>(b2);
    b3_ = static_cast<int16_t>(b3);
}

// Null empties the list, and an empty list lets nobody in, because CallerAllowed needs a match.
void CTQCapiLine::SetAllowedCallers(const char* list) {
    std::snprintf(allowed_, sizeof allowed_, "%s", list ? list : "");
}

// Entries are separated by commas or semicolons and reduced to their digits, so "030-123; 777"
// admits "030123" and "777". The comparison covers the whole number, so "30123" is refused. A
// caller without digits is refused before the list is looked at.
bool CTQCapiLine::CallerAllowed(const char* digits) const {
    if (!digits || !*digits) return false;
    const char* p = allowed_;
    while (*p) {
        // One entry may fill the whole list, so the buffer relies on allowed_ holding at most
        // kCapiAllowedMax characters.
        char token[kCapiAllowedMax + 1];
        int n = 0;
        while (*p && *p != ',' && *p != ';') {
            if (*p >= '0' && *p <= '9') token[n++] = *p;
            ++p;
        }
        token[n] = 0;
        if (n && std::strcmp(token, digits) == 0) return true;
        while (*p == ',' || *p == ';') ++p;
    }
    return false;
}

int CTQCapiLine::AcceptCalls(int on) {
    Announce("CTQCapiLine::AcceptCalls\n");
    if (gDebug) TQprintf("TQCapi: CAPI line %sLISTEN for calls.\n", on ? "" : "DO NOT ");
    // The line is listed before listening starts, so an incoming call can find it. Switching off
    // leaves it in the list, because a call in progress still needs its messages.
    if (on && !AddLine(this)) return ceMemory;
    unsigned rc = TQCapiListen(controller_, on ? kCapiListenInfoMask : 0, on ? kCapiCIPMaskData : 0);
    if (rc) {
        if (on) DelLine(this);
        return static_cast<int>(rc);
    }
    accepting_ = on ? 1 : 0;
    return 0;
}

int CTQCapiLine::PlaceCall(const char* number, void*) {
    Announce("CTQCapiLine::PlaceCall\n");
    // A line that dials no longer takes calls: Indication refuses incoming ones while accepting_
    // is 0.
    accepting_ = 0;
    if (!number) number = "";
    size_t n = std::strlen(number);
    int rc = 0;
    if (n > static_cast<size_t>(kCapiNumberMax)) {
        if (gDebug) TQprintf("TQCapi: Number too long (%lu digits).\n", static_cast<unsigned long>(n));
        rc = ceParameter;
    } else if (!AddLine(this)) {
        rc = ceMemory;
    } else {
        std::memcpy(number_, number, n + 1);
        // The length counts the type byte as well as the digits. For "1234" the structure is 05 80
        // '1' '2' '3' '4', followed by a zero that the length does not include.
        called_[0] = static_cast<unsigned char>(n + 1);
        called_[1] = 0x80;
        std::memcpy(called_ + 2, number, n);
        called_[n + 2] = 0;
        callEnded_ = 0;
        if (gDebug)
            TQprintf("TQCapi: Dialing %s (B=%lu/%lu/%lu) ...\n", number_, static_cast<unsigned long>(b1_),
                     static_cast<unsigned long>(b2_), static_cast<unsigned long>(b3_));
        // A result of 0 means only that the request was sent. The PLCI arrives with the connect
        // confirmation, and a failed call shows up later in reason_ and callEnded_.
        rc = static_cast<int>(TQCapiConnect(controller_, called_, nullptr, kCapiCIPMaskData, b1_, b2_, b3_));
    }
    if (rc) {
        Close();
        TQCapiError(rc);
    }
    return rc;
}

// Clears from the top down and returns before the clearing is finished. With a B3 connection only
// that is disconnected here; its disconnect indication then sees closing_ and clears the D
// channel. With just a PLCI the D channel is cleared directly.
int CTQCapiLine::Close() {
    Announce("CTQCapiLine::Close\n");
    if (closing_) return 0;
    accepting_ = 0;
    if (controller_ == -1) return ceNoLine;
    activeSide_ = 1;
    unsigned rc = 0;
    tCapiLineState next;
    if (state_ == B_ConnectPending || state_ == Connected) {
        rc = TQCapiDisconnectB3(static_cast<uint32_t>(ncci_));
        next = B_DisconnectPending;
    } else if (plci_ != -1) {
        rc = TQCapiDisconnect(this, static_cast<uint32_t>(plci_));
        next = D_DisconnectPending;
    } else {
        // No physical connection yet: nothing to clear. A connect confirmation
        // that is still on its way is cleared when it arrives.
        closing_ = 1;
        return 0;
    }
    // closing_ is still 0 here, so after a failed request Close can be called again; once it is
    // set, further calls return 0 at once.
    if (rc) {
        if (gDebug) TQprintf("TQCapi: Disconnect error %04lX.\n", static_cast<unsigned long>(rc));
        return static_cast<int>(rc);
    }
    StateChange(next);
    closing_ = 1;
    return 0;
}

// Uses the PLCI stored by the connect indication, so it makes sense only after an incoming call
// was accepted there.
unsigned CTQCapiLine::AnswerCall(int reject) {
    return TQCapiAnswerCall(this, static_cast<uint32_t>(plci_), reject, b1_, b2_, b3_);
}

// Moves queued bytes into the outstanding read.
int CTQCapiLine::ReadStep() {
    // consumed_ counts the bytes of the head block already handed out. With blocks of 100 and 50
    // bytes and a read of 120, the first pass copies 100 and drops the block; the second copies
    // 20, sets consumed_ to 20 and leaves 30 bytes for the next read.
    while (readWanted_ > 0 && !queue_.IsEmpty()) {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        queue_.Peek(&data, &length, nullptr);
        uint32_t rest = length - consumed_;
        // A block that fits exactly takes the lower path and is removed, so no fully used block
        // stays at the head.
        if (rest > readWanted_) {
            std::memcpy(readDst_, data + consumed_, readWanted_);
            consumed_ += readWanted_;
            readDst_ += readWanted_;
            readWanted_ = 0;
            break;
        }
        if (rest) std::memcpy(readDst_, data + consumed_, rest);
        readDst_ += rest;
        readWanted_ -= rest;
        consumed_ = 0;
        // The bytes were copied above; the loop relies on this call taking the block off the
        // queue.
        queue_.Get(static_cast<void*>(nullptr), nullptr, nullptr);
    }
    // The read stays open with its pointer and remaining size already advanced, so Idle can
    // continue where this stopped.
    if (readWanted_ > 0) return 0;
    *readBusy_ = 0;
    readPending_ = 0;
    // Points back to the line's own flag, so the caller's variable is not touched after the read
    // has ended and may go out of scope.
    readBusy_ = &readPending_;
    readDst_ = nullptr;
    if (gDebug > 1) TQprintf("TQCapi: Read complete.\n");
    return 0;
}

// Returns 0 even when too little data has arrived; completion shows when the busy flag drops to 0.
// The destination and the flag must stay valid until then. Only one read can be open at a time.
int CTQCapiLine::Read(void* dst, uint32_t size, volatile int16_t* busy) {
    if (readPending_) {
        if (gDebug) TQprintf("TQCapi: Too many async reads!\n");
        return ceProgramError;
    }
    if (gDebug > 1) TQprintf("TQCapi: Read(%lu bytes).\n", static_cast<unsigned long>(size));
    readPending_ = 1;
    readDst_ = static_cast<uint8_t*>(dst);
    readWanted_ = size;
    readBusy_ = busy ? busy : &readPending_;
    *readBusy_ = 1;
    return ReadStep();
}

// Sends one block of at most 2048 bytes, with one write open at a time. The busy flag is 1 while
// the block is under way, then 0 for success or an error value. It must stay valid until then.
int CTQCapiLine::Write(const void* data, uint32_t size, volatile int16_t* busy) {
    if (writePending_) {
        if (gDebug) TQprintf("TQCapi: Too many async writes!\n");
        return ceProgramError;
    }
    if (size > kCapiMaxB3BlockLength) {
        if (gDebug) TQprintf("TQCapi: Write too large (%lu bytes).\n", static_cast<unsigned long>(size));
        return ceParameter;
    }
    // The write is marked open before sending because WriteComplete ignores confirmations when
    // none is open.
    writePending_ = 1;
    writeSize_ = size;
    writeBusy_ = busy ? busy : &writePending_;
    *writeBusy_ = 1;
    unsigned rc = TQCapiSendData(static_cast<uint32_t>(ncci_), data, static_cast<int>(size), 0);
    if (rc) {
        // CAPI did not take the block: the write is over, with this error.
        *writeBusy_ = 0;
        writePending_ = 0;
        writeSize_ = 0;
        writeBusy_ = &writePending_;
        if (gDebug) TQprintf("TQCapi: Send error %04lX.\n", static_cast<unsigned long>(rc));
    }
    return static_cast<int>(rc);
}

void CTQCapiLine::DataAvailable(const void* data, uint32_t length) {
    uint16_t n = static_cast<uint16_t>(length);
    if (gDebug > 1) TQprintf("TQCapi: Data available - %lu bytes.\n", static_cast<unsigned long>(n));
    queue_.Put(data, n, kDataQCopy);
}

// Called for a send confirmation and for both kinds of disconnect. The first call settles the
// write and later ones do nothing, so an earlier result is not overwritten by kCapiWriteLost. The
// handle is not needed with a single open write.
void CTQCapiLine::WriteComplete(int, int result) {
    if (!writePending_) return;
    *writeBusy_ = static_cast<int16_t>(result);
    writePending_ = 0;
    writeSize_ = 0;
    writeBusy_ = &writePending_;
}

void CTQCapiLine::GetCount(uint16_t* readable, uint16_t* writing) {
    // The queue counts whole blocks, so the part of the head block already read is subtracted: 50
    // queued bytes with 20 consumed give 30.
    if (readable) *readable = static_cast<uint16_t>(queue_.GetBytes() - consumed_);
    if (writing) *writing = static_cast<uint16_t>(writePending_ ? writeSize_ : 0);
}

// Runs the message pump, then retries an open read with whatever came in. Without further calls an
// unfinished read makes no progress.
int CTQCapiLine::Idle() {
    TQCapiIdle();
    if (readPending_) {
        // Read refuses to start while one is pending, so the mark is lifted first. A read of 120
        // bytes that has received 100 continues as a read of 20 at the advanced address.
        readPending_ = 0;
        return Read(readDst_, readWanted_, readBusy_);
    }
    return 0;
}

// Copies the whole name field, so the caller's buffer must be at least as large as name_.
int CTQCapiLine::GetName(char* text) const {
    std::memcpy(text, name_, sizeof name_);
    return 0;
}

// Returns the full length even when the text was cut: "12345" with size 4 yields "123" and 5. A
// null text or a size of 0 just asks for the length.
int CTQCapiLine::GetCallerID(char* text, int size) const {
    int n = static_cast<int>(std::strlen(callerID_));
    if (text && size > 0) {
        int m = n < size - 1 ? n : size - 1;
        std::memcpy(text, callerID_, m);
        text[m] = 0;
    }
    return n;
}

// Combines bytes 2 and 3 of the controller profile, low byte first, so 1E 00 gives 30 channels.
int CTQCapiLine::GetChannels(uint16_t* channels) const {
    if (!channels) return ceParameter;
    *channels = static_cast<uint16_t>(profile_[2] | (profile_[3] << 8));
    return 0;
}

tCapiLineState CTQCapiLine::GetState(int32_t* accepting, int32_t* closing) const {
    if (accepting) *accepting = accepting_;
    if (closing) *closing = closing_;
    return state_;
}

const char* CTQCapiLine::GetStateName(int state) {
    if (state >= 0 && state <= 6) return StateStr[state];
    // Shared by all calls: the text for an unknown state is valid only until the next unknown one
    // is formatted.
    static char buf[40];
    std::snprintf(buf, sizeof buf, "unknown state %lu", static_cast<unsigned long>(static_cast<unsigned>(state)));
    return buf;
}

// Only records and logs the new state; sending the matching CAPI message is left to the caller.
void CTQCapiLine::StateChange(tCapiLineState state) {
    if (state == state_) return;
    if (gDebug) TQprintf("TQCapi: Connection state change (%s to %s).\n", GetStateName(state_), GetStateName(state));
    state_ = state;
}

// Answers an indication with its own message number and address, so it works even when the line
// has not stored the PLCI or NCCI, as with a refused call. A reject of 0 accepts and other values
// refuse; it matters only for the two connect indications.
void CTQCapiLine::Respond(_cmsg* ind, int reject) {
    _cmsg r;
    CapiCmsgHeader(&r, capi_.GetAppID(), ind->Command, CAPI_RESP, ind->Messagenumber, ind->adr.adrController);
    switch (ind->Command) {
        case CAPI_CONNECT:
            r.Reject = static_cast<_cword>(reject);
            break;
        case CAPI_CONNECT_B3:
            r.Reject = static_cast<_cword>(reject);
            r.NCPI = EmptyStruct;
            break;
        case CAPI_DATA_B3:
            // CAPI identifies the block being released by this handle, so it must be the one from
            // the indication.
            r.DataHandle = ind->DataHandle;
            break;
        default:
            break;
    }
    TQCapiPutCmsg(&r);
}

void CTQCapiLine::Indication(_cmsg* m) {
    switch (m->Command) {
        case CAPI_CONNECT: {
            char digits[64];
            CallingDigits(m->CallingPartyNumber, digits, sizeof digits);
            // Close and PlaceCall clear accepting_, so a closing or dialling line ends up here
            // too.
            if (!accepting_ || !CallerAllowed(digits)) {
                // Not ours to answer: refuse without binding the call to the line.
                if (gDebug) TQprintf("TQCapi: Call from '%s' refused.\n", digits);
                Respond(m, 2);
                return;
            }
            FilterCallerID(callerID_, m->CallingPartyNumber);
            StateChange(D_ConnectPending);
            plci_ = static_cast<int32_t>(m->adr.adrPLCI);
            // The calling side opens the B3 connection. Clearing this for an incoming call keeps
            // CONNECT_ACTIVE below from sending a B3 request, and the line waits for the caller's
            // instead.
            activeSide_ = 0;
            callEnded_ = 0;
            Respond(m, 0);
            return;
        }
        case CAPI_CONNECT_ACTIVE:
            Respond(m, 0);
            StateChange(D_Connected);
            if (activeSide_) {
                _cmsg r;
                CapiCmsgHeader(&r, capi_.GetAppID(), CAPI_CONNECT_B3, CAPI_REQ, 0, static_cast<_cdword>(plci_));
                r.NCPI = EmptyStruct;
                TQCapiPutCmsg(&r);
            }
            return;
        case CAPI_CONNECT_B3:
            // Close has already asked for the call to be cleared, so a B3 connection arriving late
            // is refused and its NCCI is not stored.
            if (closing_) {
                Respond(m, 2);
                return;
            }
            ncci_ = static_cast<int32_t>(m->adr.adrNCCI);
            Respond(m, 0);
            StateChange(B_ConnectPending);
            return;
        case CAPI_CONNECT_B3_ACTIVE:
            activeSide_ = 0;
            Respond(m, 0);
            StateChange(Connected);
            return;
        case CAPI_DISCONNECT_B3:
            ncci_ = -1;
            reason_ = m->Reason_B3;
            if (gDebug) TQprintf("TQCapi: B3 disconnect reason = %04lX\n", static_cast<unsigned long>(reason_));
            Respond(m, 0);
            WriteComplete(0, kCapiWriteLost);
            StateChange(D_Connected);
            // Second half of Close: the D channel is cleared only now that the B3 connection is
            // gone. If the other side ended B3, closing_ is 0 and the call stays in D_Connected.
            if (closing_ && plci_ != -1) {
                if (TQCapiDisconnect(this, static_cast<uint32_t>(plci_)) == 0) StateChange(D_DisconnectPending);
            }
            return;
        case CAPI_DISCONNECT:
            reason_ = m->Reason;
            if (gDebug) TQprintf("TQCapi: D disconnect reason = %04lX\n", static_cast<unsigned long>(reason_));
            Respond(m, 0);
            WriteComplete(0, kCapiWriteLost);
            // Marks only calls that ended without Close, so the owner can tell a hang-up from its
            // own clearing.
            if (!closing_) callEnded_ = 1;
            StateChange(Disconnected);
            // CAPI frees the PLCI with the response; the line may take a new call.
            plci_ = -1;
            ncci_ = -1;
            return;
        case CAPI_DATA_B3:
            // The data is queued before the response, which hands the buffer back to CAPI. Empty
            // blocks are answered too, since unanswered blocks use up the receive window and would
            // stop delivery.
            if (m->DataLength > 0 && m->Data) DataAvailable(m->Data, m->DataLength);
            Respond(m, 0);
            return;
        default:
            Respond(m, 0);
            return;
    }
}

void CTQCapiLine::Confirmation(_cmsg* m) {
    // Info values below 0x100 are successes or warnings: 0x0001 lets the step continue, while
    // 0x2002 counts as an error.
    bool error = m->Info >= 0x100;
    if (error && gDebug)
        TQprintf("Error: Info value %04X indicates error, function HandleConfirmation\n", static_cast<unsigned>(m->Info));
    switch (m->Command) {
        case CAPI_CONNECT:
            if (error) {
                reason_ = m->Info;
                callEnded_ = 1;
                StateChange(Disconnected);
                return;
            }
            // From here on an exact PLCI lookup finds this line; until now it could be found only
            // as a free line on its controller.
            plci_ = static_cast<int32_t>(m->adr.adrPLCI);
            activeSide_ = 1;
            StateChange(D_ConnectPending);
            if (closing_) {
                // Closed while the call was being set up: clear it now.
                if (TQCapiDisconnect(this, static_cast<uint32_t>(plci_)) == 0) StateChange(D_DisconnectPending);
            }
            return;
        case CAPI_CONNECT_B3:
            if (error) {
                // Without a B3 connection the call is of no use, so the D channel is cleared. The
                // state follows when that request is confirmed.
                TQCapiDisconnect(this, static_cast<uint32_t>(plci_));
                return;
            }
            ncci_ = static_cast<int32_t>(m->adr.adrNCCI);
            StateChange(B_ConnectPending);
            return;
        case CAPI_DATA_B3:
            if (!error && m->Info && gDebug) TQprintf("TQCapi: Warning code %0X on send confirmation.\n", m->Info);
            // A warning is reported to the writer as 0, because the block was accepted.
            WriteComplete(m->DataHandle, error ? m->Info : 0);
            return;
        case CAPI_DISCONNECT_B3:
            if (error) {
                // The B3 connection is gone already: clear the D channel instead.
                if (closing_ && plci_ != -1 && TQCapiDisconnect(this, static_cast<uint32_t>(plci_)) == 0)
                    StateChange(D_DisconnectPending);
                return;
            }
            activeSide_ = 1;
            // The confirmation only says the request was taken. The NCCI stays stored until the
            // disconnect indication arrives.
            StateChange(B_DisconnectPending);
            return;
        case CAPI_DISCONNECT:
            if (!error) StateChange(D_DisconnectPending);
            return;
        default:
            return;
    }
}
