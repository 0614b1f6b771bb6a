/*
 * Drives one telephone line device through the installed TAPI provider, from finding the device to
 * handing over the descriptor of a connected call. CTQTapiSystem holds the application handle and
 * counts the lines using it; CTQTapiLine is initialized from it, then opened by AcceptCalls or
 * PlaceCall. Opening passes the line's own address to TAPI, and TQTapiLineProc uses it to route
 * later messages to HandleLineMessage, which tracks the call and informs the notify procedure
 * through UpdateState. A system must outlive its lines, because a line's Reset calls back into it.
 */
#include "link/transports/tapi_line.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/debug_out.h"
#include "foundation/sysservices.h"
#include "platform/clock.h"
#include "platform/eventloop.h"

// One switch for the whole process: the SetDebug methods of the system and of a line both write
// it.
int gTQTapiDebug = 0;

namespace {

bool gDebugRead = false;
int gDebugSwitch = 0;  // as read from the INI file

// Looks the provider up at each use, so a replacement takes effect with the next call. Handles
// obtained from the earlier provider would then be passed to the new one.
ITapiProvider& T() { return *TapiProvider(); }

// Allocates a zeroed buffer of `size` bytes with the size in its first word.
template <typename R>
R* NewBuf(uint32_t size) {
    // Three words are the total, needed and used sizes that begin each record. The next line
    // raises the size to the full fixed part, so fields can be read even if the service asked for
    // less.
    if (size < sizeof(uint32_t) * 3) size = sizeof(uint32_t) * 3;
    if (size < sizeof(R)) size = sizeof(R);
    auto* p = static_cast<R*>(std::calloc(1, size));
    if (p) p->dwTotalSize = size;
    return p;
}

// The growing protocol of TAPI's variable-size records: call, and when the
// record needs more room, call again with a buffer of the needed size.
template <typename R, typename F>
int32_t FillBuf(R*& buf, uint32_t initial, int32_t noMem, F call) {
    // The previous record is released before the query, so pointers into it become invalid even
    // when the new query fails; buf is then null.
    std::free(buf);
    buf = NewBuf<R>(initial);
    if (!buf) return noMem;
    // Two rounds at most. With a first buffer of 240 bytes and a needed size of 300, round 0 frees
    // it and allocates 300, and round 1 accepts what it gets even if the record has grown again.
    // Callers therefore have to check offsets against dwTotalSize.
    for (int round = 0; round < 2; ++round) {
        int32_t rc = call(buf);
        // Negative results are failures; zero and positive ones count as success.
        if (rc < 0) {
            std::free(buf);
            buf = nullptr;
            return rc;
        }
        if (buf->dwNeededSize <= buf->dwTotalSize || round == 1) break;
        uint32_t need = buf->dwNeededSize;
        std::free(buf);
        buf = NewBuf<R>(need);
        if (!buf) return teMemory;
    }
    return 0;
}

// Copies the variable part [offset, offset + size) of a record into text (at
// most max characters, stopping at a zero); empty when it lies outside.
void CopyPart(const void* rec, uint32_t total, uint32_t offset, uint32_t size, char* text, int max) {
    text[0] = 0;
    // Testing offset first keeps total - offset from wrapping below zero, and comparing size with
    // that difference avoids the overflow that offset + size could have.
    if (size == 0 || offset >= total || size > total - offset) return;
    const char* p = static_cast<const char*>(rec) + offset;
    int n = 0;
    while (n < max && static_cast<uint32_t>(n) < size && p[n]) {
        text[n] = p[n];
        ++n;
    }
    // The terminator may land at text[max], so the destination needs max + 1 bytes.
    text[n] = 0;
}

// Indexed by the error code minus 0x80000000: LINEERR_OPERATIONUNAVAIL, 0x80000049, is entry 0x49.
// The null entries hold places for values without a name and must stay, or the names after them
// would shift.
const char* const kLineErrNames[] = {
    nullptr, "LINEERR_ALLOCATED", "LINEERR_BADDEVICEID", "LINEERR_BEARERMODEUNAVAIL", nullptr,
    "LINEERR_CALLUNAVAIL", "LINEERR_COMPLETIONOVERRUN", "LINEERR_CONFERENCEFULL", "LINEERR_DIALBILLING",
    "LINEERR_DIALDIALTONE", "LINEERR_DIALPROMPT", "LINEERR_DIALQUIET", "LINEERR_INCOMPATIBLEAPIVERSION",
    "LINEERR_INCOMPATIBLEEXTVERSION", "LINEERR_INIFILECORRUPT", "LINEERR_INUSE", "LINEERR_INVALADDRESS",
    "LINEERR_INVALADDRESSID", "LINEERR_INVALADDRESSMODE", "LINEERR_INVALADDRESSSTATE", "LINEERR_INVALAPPHANDLE",
    "LINEERR_INVALAPPNAME", "LINEERR_INVALBEARERMODE", "LINEERR_INVALCALLCOMPLMODE", "LINEERR_INVALCALLHANDLE",
    "LINEERR_INVALCALLPARAMS", "LINEERR_INVALCALLPRIVILEGE", "LINEERR_INVALCALLSELECT", "LINEERR_INVALCALLSTATE",
    "LINEERR_INVALCALLSTATELIST", "LINEERR_INVALCARD", "LINEERR_INVALCOMPLETIONID", "LINEERR_INVALCONFCALLHANDLE",
    "LINEERR_INVALCONSULTCALLHANDLE", "LINEERR_INVALCOUNTRYCODE", "LINEERR_INVALDEVICECLASS",
    "LINEERR_INVALDEVICEHANDLE", "LINEERR_INVALDIALPARAMS", "LINEERR_INVALDIGITLIST", "LINEERR_INVALDIGITMODE",
    "LINEERR_INVALDIGITS", "LINEERR_INVALEXTVERSION", "LINEERR_INVALGROUPID", "LINEERR_INVALLINEHANDLE",
    "LINEERR_INVALLINESTATE", "LINEERR_INVALLOCATION", "LINEERR_INVALMEDIALIST", "LINEERR_INVALMEDIAMODE",
    "LINEERR_INVALMESSAGEID", nullptr, "LINEERR_INVALPARAM", "LINEERR_INVALPARKID", "LINEERR_INVALPARKMODE",
    "LINEERR_INVALPOINTER", "LINEERR_INVALPRIVSELECT", "LINEERR_INVALRATE", "LINEERR_INVALREQUESTMODE",
    "LINEERR_INVALTERMINALID", "LINEERR_INVALTERMINALMODE", "LINEERR_INVALTIMEOUT", "LINEERR_INVALTONE",
    "LINEERR_INVALTONELIST", "LINEERR_INVALTONEMODE", "LINEERR_INVALTRANSFERMODE", "LINEERR_LINEMAPPERFAILED",
    "LINEERR_NOCONFERENCE", "LINEERR_NODEVICE", "LINEERR_NODRIVER", "LINEERR_NOMEM", "LINEERR_NOREQUEST",
    "LINEERR_NOTOWNER", "LINEERR_NOTREGISTERED", "LINEERR_OPERATIONFAILED", "LINEERR_OPERATIONUNAVAIL",
    "LINEERR_RATEUNAVAIL", "LINEERR_RESOURCEUNAVAIL", "LINEERR_REQUESTOVERRUN", "LINEERR_STRUCTURETOOSMALL",
    "LINEERR_TARGETNOTFOUND", "LINEERR_TARGETSELF", "LINEERR_UNINITIALIZED", "LINEERR_USERUSERINFOTOOBIG",
    "LINEERR_REINIT", "LINEERR_ADDRESSBLOCKED", "LINEERR_BILLINGREJECTED", "LINEERR_INVALFEATURE",
    "LINEERR_NOMULTIPLEINSTANCE",
};
static_assert(sizeof(kLineErrNames) / sizeof(kLineErrNames[0]) == 0x57, "one name per LINEERR value");

const char* PrivilegeName(uintptr_t privilege) {
    // Tested from the strongest privilege down, so a value with both bits set reads as OWNER. Zero
    // gives OTHER.
    if (privilege & LINECALLPRIVILEGE_OWNER) return "OWNER";
    if (privilege & LINECALLPRIVILEGE_MONITOR) return "MONITOR";
    return "OTHER";
}

const char* CallStateName(uint32_t s) {
    switch (s) {
        case LINECALLSTATE_IDLE: return "Idle";
        case LINECALLSTATE_OFFERING: return "Offering";
        case LINECALLSTATE_ACCEPTED: return "Accepted";
        case LINECALLSTATE_DIALTONE: return "Dialtone";
        case LINECALLSTATE_DIALING: return "Dialing";
        case LINECALLSTATE_RINGBACK: return "Ringback";
        case LINECALLSTATE_BUSY: return "Busy";
        case LINECALLSTATE_SPECIALINFO: return "SpecialInfo";
        case LINECALLSTATE_CONNECTED: return "Connected";
        case LINECALLSTATE_PROCEEDING: return "Proceeding";
        case LINECALLSTATE_ONHOLD: return "OnHold";
        case LINECALLSTATE_CONFERENCED: return "Conferenced";
        case LINECALLSTATE_ONHOLDPENDCONF: return "OnHoldPendConf";
        case LINECALLSTATE_DISCONNECTED: return "Disconnected";
        default: return "Unknown";
    }
}

}  // namespace

// Matches whole values, not single bits: a combination of modes, LINEDISCONNECTMODE_UNKNOWN and
// unlisted values all become kTapiDiscOther.
tTapiDisconnect TapiDisconnectReason(uint32_t mode) {
    switch (mode) {
        case LINEDISCONNECTMODE_NORMAL: return kTapiDiscNormal;
        case LINEDISCONNECTMODE_REJECT: return kTapiDiscReject;
        case LINEDISCONNECTMODE_PICKUP: return kTapiDiscPickup;
        case LINEDISCONNECTMODE_FORWARDED: return kTapiDiscForwarded;
        case LINEDISCONNECTMODE_BUSY: return kTapiDiscBusy;
        case LINEDISCONNECTMODE_NOANSWER: return kTapiDiscNoAnswer;
        case LINEDISCONNECTMODE_BADADDRESS: return kTapiDiscBadAddress;
        case LINEDISCONNECTMODE_UNREACHABLE: return kTapiDiscUnreachable;
        case LINEDISCONNECTMODE_CONGESTION: return kTapiDiscCongestion;
        case LINEDISCONNECTMODE_INCOMPATIBLE: return kTapiDiscIncompatible;
        case LINEDISCONNECTMODE_UNAVAIL: return kTapiDiscUnavail;
        default: return kTapiDiscOther;
    }
}

// ---------------------------------------------------------------------------
// Errors.

const char* TQTapiErrorName(int32_t code) {
    switch (code) {
        case teMemory: return " teMemory";
        case teNotFound: return " teNotFound";
        case teAlreadyOpen: return " teAlreadyOpen";
        case teNoLine: return " teNoLine";
        case teNoCall: return " teNoCall";
        case teNotSupported: return " teNotSupported";
        case teParameter: return " teParameter";
        case teProgramError: return " teProgramError";
        case teUserCancel: return " teUserCancel";
        default: break;
    }
    uint32_t u = static_cast<uint32_t>(code);
    // The range check has to precede the table access, since it bounds the index to 1 through
    // 0x56.
    if (u < 0x80000001u || u > 0x80000056u) return nullptr;
    // One buffer per thread: a returned LINEERR name is valid until the same thread asks for
    // another, so copy it to keep it.
    static thread_local char name[48];
    const char* n = kLineErrNames[u - 0x80000000u];
    if (!n) return nullptr;
    std::snprintf(name, sizeof name, " %s", n);
    return name;
}

// Folds an error code into the service's message table numbering, using unsigned wraparound.
// 0xFFFF0005 gives 5, 0x80000049 gives 0xE049, and 0x90000001 gives 0xF001 because the sum passes
// 32 bits.
uint32_t TQTapiMessageId(int32_t code) {
    uint32_t u = static_cast<uint32_t>(code);
    if (u > 0xFFFF0000u) return u & 0xFFFFu;
    if (u & 0x10000000u) return u + 0x7000F000u;
    return u - 0x7FFF2000u;
}

// Writes to the debug output instead of showing a window, so it does not wait for the user. Null
// text or caption prints as empty.
int TQTapiMessageBox(const char* text, unsigned, const char* caption) {
    TQprintf("TAPI Message: %s - %s\n", caption ? caption : "", text ? text : "");
    return 0;
}

// Reports in two steps: the symbolic name if there is one, then the provider's own wording for
// negative codes. With the built-in provider the second step prints nothing, as MessageText finds
// no text.
void TQTapiError(int32_t code) {
    if (const char* name = TQTapiErrorName(code)) TQTapiMessageBox(name, 0, nullptr);
    if (code < 0) {
        char text[256];
        if (T().MessageText(TQTapiMessageId(code), text, sizeof text)) {
            // Terminates the text here in case the provider filled the buffer completely.
            text[sizeof text - 1] = 0;
            TQprintf("TAPI Error: %s.\n", text);
        }
    }
}

// ---------------------------------------------------------------------------
// The system.

CTQTapiSystem::CTQTapiSystem() {
    // The INI file is read for the first system object alone; later ones reuse the stored value.
    if (!gDebugRead) {
        gDebugRead = true;
        gDebugSwitch = TQGetPrivateProfileInt("DEBUG", "TQTAPI", 0);
    }
    // Each new system object puts the switch back to the INI value, which discards an earlier
    // SetDebug.
    gTQTapiDebug = gDebugSwitch;
}

CTQTapiSystem::~CTQTapiSystem() {
    if (app != kTapiNoHandle) T().lineShutdown(app);
}

int CTQTapiSystem::IsDebug() const { return gTQTapiDebug; }
void CTQTapiSystem::SetDebug(int on) { gTQTapiDebug = on; }

// Registers with TAPI and stores the application handle and device count, both of which are left
// alone on failure. A retry count below 1 still makes one attempt.
int32_t CTQTapiSystem::Init(HINSTANCE inst, int retries) {
    instance = inst;
    int32_t rc = 0;
    for (int attempt = 0; attempt < (retries < 1 ? 1 : retries); ++attempt) {
        HLINEAPP h = kTapiNoHandle;
        uint32_t n = 0;
        rc = T().lineInitialize(&h, inst, TQTapiLineProc, "TAPITest", &n);
        if (rc == 0) {
            app = h;
            numDevs = n;
            if (gTQTapiDebug) TQprintf("TQTapi: TAPI initialized, %lu line devices.\n", static_cast<unsigned long>(n));
            return 0;
        }
        // Only LINEERR_REINIT is worth another attempt; other errors end the loop at once. Each
        // REINIT blocks the calling thread for one second.
        if (rc != LINEERR_REINIT) break;
        if (gTQTapiDebug) TQprintf("TQTapi: lineInitialize asks to retry (REINIT).\n");
        Sleep(1000);
    }
    return rc;
}

// Adds a user of the application handle. Without a successful Init it returns kTapiNoHandle and
// counts nothing, so the caller must not balance it with Close.
HLINEAPP CTQTapiSystem::Open() {
    if (app != kTapiNoHandle) ++openCount;
    return app;
}

void CTQTapiSystem::Close() {
    if (openCount > 0) --openCount;
}

// Offers each usable device to proc until proc returns nonzero, which makes the result 0;
// otherwise it is teNotFound.
int32_t CTQTapiSystem::EnumLines(tTapiEnumProc proc, void* userData) {
    if (!proc) return teParameter;
    int good = 0;
    int32_t result = teNotFound;
    for (uint32_t dev = 0; dev < numDevs; ++dev) {
        // The line lives for one pass of the loop, so proc must not keep the pointer. To keep a
        // device, it can initialize its own line from this one.
        CTQTapiLine line;
        if (line.Init(this, dev, 0) != 0) continue;
        // The number passed counts usable lines from 1 and is not the device ID: if device 1 of 0
        // to 2 fails to initialize, device 2 is passed as number 2.
        if (proc(&line, ++good, userData)) {
            result = 0;
            break;
        }
    }
    // The closing call with null and -1 is made even after proc has stopped the search, so proc
    // must accept a null line.
    proc(nullptr, -1, userData);
    return result;
}

// ---------------------------------------------------------------------------
// The line.

CTQTapiLine::CTQTapiLine() { std::strcpy(deviceClass, "comm/datamodem"); }

CTQTapiLine::~CTQTapiLine() {
    // Close has to come first, because Reset refuses to release anything while the line is open.
    Close();
    Reset();
}

int CTQTapiLine::IsDebug() const { return gTQTapiDebug; }
void CTQTapiLine::SetDebug(int on) { gTQTapiDebug = on; }

// Clears each pointer as it frees it. The getters treat a non-null devCaps as a valid cache, and
// FillBuf frees whatever the pointer holds.
void CTQTapiLine::FreeBuffers() {
    std::free(devCaps), devCaps = nullptr;
    std::free(addrCaps), addrCaps = nullptr;
    std::free(translateCaps), translateCaps = nullptr;
    std::free(devStatus), devStatus = nullptr;
    std::free(addrStatus), addrStatus = nullptr;
    std::free(devConfig), devConfig = nullptr;
    std::free(oldDevConfig), oldDevConfig = nullptr;
    std::free(callStatus), callStatus = nullptr;
    std::free(callInfo), callInfo = nullptr;
}

// Detaches the line from its system and gives back the use counted by CTQTapiSystem::Open.
// Harmless on a line that was not initialized, where system is null.
int32_t CTQTapiLine::Reset() {
    if (IsOpen()) return teAlreadyOpen;
    if (system) system->Close();
    system = nullptr;
    app = kTapiNoHandle;
    FreeBuffers();
    return 0;
}

// First half of the Init variants: drops the former binding and takes a use of the system. A line
// can thus be initialized again, but not while it is open.
int32_t CTQTapiLine::Init1(CTQTapiSystem* sys) {
    int32_t rc = Reset();
    if (rc) return rc;
    if (!sys) return teProgramError;
    system = sys;
    app = sys->Open();
    if (app == kTapiNoHandle) {
        // Open counted nothing in this case, so system is cleared to keep a later Reset from
        // giving back a use that was not taken.
        system = nullptr;
        return teProgramError;
    }
    return 0;
}

// Second half: settles the API version for deviceId and loads the capabilities. Low and high
// bounds are equal, so nothing but version 1.4 is accepted.
int32_t CTQTapiLine::Init2() {
    uint32_t version = 0;
    LINEEXTENSIONID ext{};
    int32_t rc = T().lineNegotiateAPIVersion(app, deviceId, kTapiVersion14, kTapiVersion14, &version, &ext);
    if (rc) return rc;
    apiVersion = version;
    extId = ext;
    return GetDevCaps();
}

int32_t CTQTapiLine::Init(CTQTapiSystem* sys, uint32_t dev, uint32_t address) {
    int32_t rc = Init1(sys);
    if (rc) return rc;
    deviceId = dev;
    addressId = address;
    return Init2();
}

// Finds a device by its permanent ID, since device IDs are mere positions from 0 to the count
// minus 1. Devices that fail negotiation or the capability query are passed over.
int32_t CTQTapiLine::Init(CTQTapiSystem* sys, uint32_t permanent) {
    int32_t rc = Init1(sys);
    if (rc) return rc;
    for (uint32_t dev = 0; dev < sys->GetLineCount(); ++dev) {
        uint32_t version = 0;
        LINEEXTENSIONID ext{};
        if (T().lineNegotiateAPIVersion(app, dev, kTapiVersion14, kTapiVersion14, &version, &ext)) continue;
        // GetDevCaps works on the members, so the candidate is stored before it is known to match.
        // After teNotFound these fields still describe the last candidate tried.
        deviceId = dev;
        apiVersion = version;
        if (GetDevCaps()) continue;
        if (permanentId != permanent) continue;
        addressId = 0;
        return Init2();
    }
    return teNotFound;
}

// Binds to the same device and address as another line, but fetches its own capabilities. The open
// line, call and descriptor of the other are not taken over.
int32_t CTQTapiLine::Init(CTQTapiLine* other) {
    if (!other) return teParameter;
    int32_t rc = Init1(other->system);
    if (rc) return rc;
    deviceId = other->deviceId;
    addressId = other->addressId;
    numAddresses = other->numAddresses;
    apiVersion = other->apiVersion;
    extId = other->extId;
    return Init2();
}

// Refreshes the cached record and the members derived from it. If the query fails, devCaps is null
// while the derived members keep their former values.
int32_t CTQTapiLine::GetDevCaps() {
    int32_t rc = FillBuf(devCaps, kTapiDevCapsSize, LINEERR_NOMEM, [&](LINEDEVCAPS* b) {
        return T().lineGetDevCaps(app, deviceId, apiVersion, 0, b);
    });
    if (rc) return rc;
    CopyPart(devCaps, devCaps->dwTotalSize, devCaps->dwLineNameOffset, devCaps->dwLineNameSize, lineName,
             kTapiLineNameMax);
    numAddresses = devCaps->dwNumAddresses;
    permanentId = devCaps->dwPermanentLineID;
    // Keeps just the data modes: 0x1014 & 0x1110 leaves 0x1010. Open, GetID and PlaceCall work
    // with this reduced set, whereas IsMediaSupported tests the full one.
    mediaModes = devCaps->dwMediaModes & kTapiDataMediaModes;
    bearerModes = devCaps->dwBearerModes;
    lineStates = devCaps->dwLineStates;
    return 0;
}

int32_t CTQTapiLine::GetTranslateCaps() {
    return FillBuf(translateCaps, kTapiTranslateCapsSize, LINEERR_NOMEM,
                   [&](LINETRANSLATECAPS* b) { return T().lineGetTranslateCaps(app, kTapiVersion14, b); });
}

int32_t CTQTapiLine::GetLineDevStatus() {
    if (!IsOpen()) return teNoLine;
    return FillBuf(devStatus, kTapiDevStatusSize, teMemory,
                   [&](LINEDEVSTATUS* b) { return T().lineGetLineDevStatus(hLine, b); });
}

int32_t CTQTapiLine::GetAddressStatus() {
    if (!IsOpen()) return teNoLine;
    return FillBuf(addrStatus, kTapiAddressStatusSize, teMemory,
                   [&](LINEADDRESSSTATUS* b) { return T().lineGetAddressStatus(hLine, addressId, b); });
}

int32_t CTQTapiLine::GetCallStatus() {
    if (hCall == kTapiNoHandle) return teNoCall;
    return FillBuf(callStatus, kTapiCallStatusSize, teMemory,
                   [&](LINECALLSTATUS* b) { return T().lineGetCallStatus(hCall, b); });
}

int32_t CTQTapiLine::GetCallInfo() {
    if (hCall == kTapiNoHandle) return teNoCall;
    return FillBuf(callInfo, kTapiCallInfoSize, teMemory,
                   [&](LINECALLINFO* b) { return T().lineGetCallInfo(hCall, b); });
}

int32_t CTQTapiLine::GetDevConfig() {
    return FillBuf(devConfig, kTapiVarStringSize, teMemory,
                   [&](VARSTRING* b) { return T().lineGetDevConfig(deviceId, b, deviceClass); });
}

// Makes the same query as GetDevConfig but stores it separately, so refreshing one copy leaves the
// other intact.
int32_t CTQTapiLine::GetOldDevConfig() {
    return FillBuf(oldDevConfig, kTapiVarStringSize, teMemory,
                   [&](VARSTRING* b) { return T().lineGetDevConfig(deviceId, b, deviceClass); });
}

// Selects the address to work with and loads the states that go with it. It needs an open line,
// because the two status queries at the end use hLine.
int32_t CTQTapiLine::GetCaps() {
    bool found = false;
    for (uint32_t a = 0; a < numAddresses && !found; ++a) {
        int32_t rc = FillBuf(addrCaps, kTapiAddressCapsSize, teMemory, [&](LINEADDRESSCAPS* b) {
            return T().lineGetAddressCaps(app, deviceId, a, apiVersion, 0, b);
        });
        if (rc) continue;
        // The first address able to answer calls wins, and it replaces the addressId given to
        // Init, for outgoing calls as well. An address whose query fails is skipped.
        if (!(addrCaps->dwCallFeatures & LINECALLFEATURE_ANSWER)) continue;
        addressId = a;
        addressStates = addrCaps->dwAddressStates;
        found = true;
    }
    if (!found) return teNotFound;
    int32_t rc = GetTranslateCaps();
    if (!rc) rc = GetLineDevStatus();
    if (!rc) rc = GetAddressStatus();
    return rc;
}

// The line owns the descriptor. Resetting it to -1 makes repeated calls harmless and prevents
// closing a number the system has since reused.
void CTQTapiLine::CloseCommHandle() {
    if (commHandle >= 0) ::close(commHandle);
    commHandle = -1;
}

// Asks for the device handle of a line address or of a call, as select says, and makes it the
// line's descriptor. On failure the current descriptor stays.
int32_t CTQTapiLine::TakeCommHandle(HLINE line, HCALL call, uint32_t select) {
    VARSTRING* id = nullptr;
    // The first buffer of 24 bytes holds just the fixed part of VARSTRING. A 4-byte handle with a
    // 10-byte name needs 38, so the handle normally arrives in the second round.
    int32_t rc = FillBuf(id, kTapiVarStringSize, teMemory, [&](VARSTRING* b) {
        return T().lineGetID(line, addressId, call, select, b, deviceClass);
    });
    if (!rc) {
        // The string part: the 32-bit handle, then the device name.
        if (id->dwStringSize < 4 || id->dwStringOffset >= id->dwTotalSize ||
            id->dwStringSize > id->dwTotalSize - id->dwStringOffset) {
            rc = teProgramError;
        } else {
            int32_t handle = 0;
            // Copied bytewise because the offset the provider chose need not be aligned for a
            // 32-bit read.
            std::memcpy(&handle, reinterpret_cast<const uint8_t*>(id) + id->dwStringOffset, 4);
            CloseCommHandle();
            commHandle = handle;
        }
    }
    std::free(id);
    return rc;
}

int32_t CTQTapiLine::GetID() {
    if (!IsOpen()) return teNoLine;
    // Rewrites the class for later queries too: GetCallID and the configuration getters use
    // whatever was chosen here.
    std::strcpy(deviceClass, (mediaModes & LINEMEDIAMODE_DATAMODEM) ? "comm/datamodem" : "ndis");
    return TakeCommHandle(hLine, 0, LINECALLSELECT_ADDRESS);
}

int32_t CTQTapiLine::GetCallID() {
    if (hCall == kTapiNoHandle) return teNoCall;
    return TakeCommHandle(0, hCall, LINECALLSELECT_CALL);
}

// Opens the device and prepares it for calls. The capabilities must be loaded first, since
// apiVersion and mediaModes come from them.
int32_t CTQTapiLine::Open(uint32_t privileges) {
    if (IsOpen()) return teAlreadyOpen;
    HLINE h = kTapiNoHandle;
    // The object's address comes back as the instance of each line message, so the object must
    // stay in place while the line is open.
    int32_t rc = T().lineOpen(app, deviceId, &h, apiVersion, 0, reinterpret_cast<uintptr_t>(this), privileges,
                              mediaModes, nullptr);
    if (rc) {
        hLine = kTapiNoHandle;
        return rc;
    }
    hLine = h;
    // The order matters: GetCaps picks the address that GetID asks about and the address states to
    // be watched. An error from here on returns with hLine still set, and Close is what releases
    // it.
    rc = GetCaps();
    if (!rc) rc = GetID();
    if (!rc) rc = T().lineSetStatusMessages(hLine, lineStates, addressStates);
    if (rc) return rc;
    UpdateState(kTapiIdle, 1);
    return 0;
}

// Releases from the inside out: descriptor, call, then line. On a line that is not open it still
// frees the first two and then returns teNoLine.
int32_t CTQTapiLine::Close() {
    CloseCommHandle();
    if (hCall != kTapiNoHandle) {
        T().lineDeallocateCall(hCall);
        hCall = kTapiNoHandle;
    }
    accepting = 0;
    if (!IsOpen()) return teNoLine;
    int32_t rc = T().lineClose(hLine);
    // If lineClose fails, hLine is kept, so IsOpen remains true and Close can be tried again.
    if (rc) return rc;
    hLine = kTapiNoHandle;
    return 0;
}

int32_t CTQTapiLine::AcceptCalls(tTapiAcceptProc proc) {
    if (gTQTapiDebug) TQprintf("TQTapi: TAPI line ACCEPT CALLS.\n");
    // Owner privilege is needed to answer; the answering itself happens in HandleLineMessage when
    // a call is offered and accepting is set.
    int32_t rc = Open(LINECALLPRIVILEGE_OWNER);
    if (rc) return rc;
    acceptProc = proc;
    accepting = 1;
    return 0;
}

// Opens the line, works out the dial string and starts the call. Steps run while rc is 0, so the
// first error skips the rest and reaches the cleanup. Success means the request was taken, not
// that the call is connected.
int32_t CTQTapiLine::PlaceCall(const char* number, HWND, tTapiAcceptProc proc) {
    if (gTQTapiDebug) TQprintf("TQTapi: TAPI line PLACE CALL.\n");
    acceptProc = proc;
    accepting = 0;
    LINETRANSLATEOUTPUT* out = nullptr;
    int32_t rc = 0;
    if (!number || std::strlen(number) >= static_cast<size_t>(kTapiDialMax)) rc = teParameter;
    // No privilege over incoming calls is requested, as this line is opened just to dial.
    if (!rc) rc = Open(LINECALLPRIVILEGE_NONE);
    if (!rc) rc = GetAddressStatus();
    // An address that cannot place a call at the moment is reported with the same code as a line
    // already open.
    if (!rc && !(addrStatus->dwAddressFeatures & LINEADDRFEATURE_MAKECALL)) rc = teAlreadyOpen;
    if (!rc) {
        // A number with a leading '+' is dialled exactly as given; others go through the dialing
        // rules of the service, which return separate strings for dialling and for display.
        if (number[0] == '+') {
            std::snprintf(dialString, sizeof dialString, "%s", number);
            std::snprintf(displayable, sizeof displayable, "%s", number);
        } else {
            out = NewBuf<LINETRANSLATEOUTPUT>(kTapiTranslateOutputSize);
            if (!out) {
                rc = teMemory;
            } else {
                rc = T().lineTranslateAddress(app, deviceId, kTapiVersion14, number, 0, 0, out);
                if (!rc) {
                    CopyPart(out, out->dwTotalSize, out->dwDialableStringOffset, out->dwDialableStringSize,
                             dialString, kTapiDialMax);
                    CopyPart(out, out->dwTotalSize, out->dwDisplayableStringOffset, out->dwDisplayableStringSize,
                             displayable, kTapiDialMax + 1);
                }
            }
        }
    }
    if (!rc) {
        if (gTQTapiDebug) TQprintf("TQTapi: Dialing %s (displayable) using %s (dial string)...\n", displayable, dialString);
        LINECALLPARAMS params{};
        params.dwTotalSize = sizeof params;
        // Data is preferred over voice: a line offering both (0x9) is called with 0x8. If it has
        // neither, its own mask is passed on.
        if (bearerModes & LINEBEARERMODE_DATA) {
            params.dwBearerMode = LINEBEARERMODE_DATA;
        } else if (bearerModes & LINEBEARERMODE_VOICE) {
            params.dwBearerMode = LINEBEARERMODE_VOICE;
        } else {
            params.dwBearerMode = bearerModes;
        }
        params.dwMediaMode = mediaModes;
        // Asks for an idle call appearance, so the new call does not join one in progress.
        params.dwCallParamFlags = LINECALLPARAMFLAGS_IDLE;
        params.dwAddressMode = LINEADDRESSMODE_ADDRESSID;
        params.dwAddressID = addressId;
        HCALL call = kTapiNoHandle;
        int32_t id = T().lineMakeCall(hLine, &call, dialString, 0, &params);
        if (id < 0) {
            rc = id;
        } else {
            // A positive result is the request ID; the call's progress follows
            // as messages.
            if (call != kTapiNoHandle && call != 0) hCall = call;
            // Remembered so that HandleLineMessage can recognize the LINE_REPLY belonging to this
            // request.
            makeCallRequest = id;
            if (gTQTapiDebug) TQprintf("TQTapi: lineMakeCall returned ID %08lX.\n", static_cast<unsigned long>(id));
        }
    }
    std::free(out);
    if (rc) {
        // Undoes a partly completed attempt, so the caller of a failed PlaceCall has no line to
        // close.
        Close();
        TQTapiError(rc);
    }
    return rc;
}

int32_t CTQTapiLine::DropCall() {
    if (hCall == kTapiNoHandle) return teNoCall;
    // The outcome of the request is not examined. hCall stays valid until the idle message or
    // Close deallocates the call.
    T().lineDrop(hCall, nullptr, 0);
    return 0;
}

void CTQTapiLine::SetNotify(tTapiNotifyProc proc, void* userData) {
    notifyProc = proc;
    notifyData = userData;
}

// State and reason are stored before the procedure is called, so it can read them from the line.
// The reason changes on a disconnect alone and otherwise keeps its last value.
void CTQTapiLine::UpdateState(tTapiLineState s, uint32_t value) {
    state = s;
    if (s == kTapiDisconnected) discReason = static_cast<tTapiDisconnect>(value);
    if (notifyProc) notifyProc(s, value, notifyData);
}

int32_t CTQTapiLine::IsMediaSupported(uint32_t mode) {
    int32_t rc = GetDevCaps();
    if (rc) return rc;
    // One common bit is enough: asking for two modes succeeds when the device has either.
    return (devCaps->dwMediaModes & mode) ? 0 : teNotSupported;
}

int32_t CTQTapiLine::GetPermanentID(uint32_t* out) {
    // A loaded record is reused; the device is queried only if there is none. On an error *out
    // becomes 0, which GetAddressCount and GetAddressID do likewise.
    int32_t rc = devCaps ? 0 : GetDevCaps();
    if (out) *out = rc ? 0 : permanentId;
    return rc;
}

int32_t CTQTapiLine::GetAddressCount(uint32_t* out) {
    int32_t rc = devCaps ? 0 : GetDevCaps();
    if (out) *out = rc ? 0 : numAddresses;
    return rc;
}

int32_t CTQTapiLine::GetAddressID(uint32_t* out) {
    int32_t rc = devCaps ? 0 : GetDevCaps();
    if (out) *out = rc ? 0 : addressId;
    return rc;
}

// The buffer must hold kTapiLineNameMax characters and the terminating zero; its size is not
// checked.
void CTQTapiLine::GetName(char* out) const {
    if (out) std::strcpy(out, lineName);
}

int32_t CTQTapiLine::ModemDialog() { return T().lineConfigDialog(deviceId, ghMainWindow, nullptr); }

int32_t CTQTapiLine::DialingDialog() {
    return T().lineTranslateDialog(app, deviceId, kTapiVersion14, ghMainWindow, nullptr);
}

void* CTQTapiLine::GetIcon() {
    void* icon = nullptr;
    if (T().lineGetIcon(deviceId, nullptr, &icon)) return nullptr;
    return icon;
}

// Turns TAPI messages into line states. For LINE_CALLSTATE, device is the call handle, p1 the new
// state, p2 its detail and p3 the privilege.
void CTQTapiLine::HandleLineMessage(uint32_t device, uint32_t message, uintptr_t p1, uintptr_t p2, uintptr_t p3) {
    switch (message) {
        case LINE_CALLSTATE: {
            uint32_t callState = static_cast<uint32_t>(p1);
            if (gTQTapiDebug) {
                TQprintf("TQTapi: LineCallState(%s) %08lX, %08lX, %s\n", CallStateName(callState),
                         static_cast<unsigned long>(p1), static_cast<unsigned long>(p2), PrivilegeName(p3));
            }
            // The call is adopted when the message grants ownership, which is how an incoming call
            // gets into hCall before it is answered below.
            if (p3 & LINECALLPRIVILEGE_OWNER) {
                hCall = device;
                GetCallStatus();
                GetCallInfo();
            }
            switch (callState) {
                case LINECALLSTATE_IDLE:
                    UpdateState(kTapiIdle, 1);
                    // Checked after the notification, because a procedure that called Close has
                    // already deallocated the call and cleared hCall.
                    if (hCall != kTapiNoHandle) T().lineDeallocateCall(hCall);
                    hCall = kTapiNoHandle;
                    break;
                case LINECALLSTATE_OFFERING:
                    UpdateState(kTapiOffering, 1);
                    // The procedure has been told of the offer by now; if it closed the line,
                    // accepting is 0 and the call is not answered.
                    if (accepting) {
                        if (gTQTapiDebug) TQprintf("TQTapi: Answering call...\n");
                        int32_t rc = T().lineAnswer(hCall, nullptr, 0);
                        if (rc <= 0) TQTapiError(rc);
                    }
                    break;
                case LINECALLSTATE_ACCEPTED: UpdateState(kTapiAccepted, 1); break;
                case LINECALLSTATE_DIALTONE: UpdateState(kTapiDialTone, 1); break;
                case LINECALLSTATE_DIALING: UpdateState(kTapiDialing, 1); break;
                case LINECALLSTATE_RINGBACK: UpdateState(kTapiRingback, 1); break;
                case LINECALLSTATE_BUSY: UpdateState(kTapiBusy, 1); break;
                case LINECALLSTATE_PROCEEDING: UpdateState(kTapiProceeding, 1); break;
                case LINECALLSTATE_ONHOLD: UpdateState(kTapiOnHold, 1); break;
                case LINECALLSTATE_CONFERENCED: UpdateState(kTapiConferenced, 1); break;
                case LINECALLSTATE_ONHOLDPENDCONF: UpdateState(kTapiOnHoldPendConf, 1); break;
                case LINECALLSTATE_CONNECTED:
                    UpdateState(kTapiConnected, 1);
                    // Replaces the address's descriptor from GetID with that of the call. This
                    // follows the notification, so the call's descriptor is not yet in place while
                    // the procedure runs.
                    GetCallID();
                    break;
                case LINECALLSTATE_DISCONNECTED:
                    // The call handle is kept here; the idle message deallocates it.
                    UpdateState(kTapiDisconnected, TapiDisconnectReason(static_cast<uint32_t>(p2)));
                    break;
                // States without a case, such as LINECALLSTATE_SPECIALINFO, leave the line state
                // unchanged and notify nobody.
                default: break;
            }
            break;
        }
        case LINE_CALLINFO:
            if (gTQTapiDebug) TQprintf("TQTapi: LineCallInfo %08lX\n", static_cast<unsigned long>(p1));
            GetCallInfo();
            break;
        case LINE_LINEDEVSTATE:
            if (gTQTapiDebug) TQprintf("TQTapi: LineDevState %08lX\n", static_cast<unsigned long>(p1));
            GetLineDevStatus();
            break;
        case LINE_REPLY:
            if (gTQTapiDebug) {
                TQprintf("TQTapi: LineReply %08lX, %08lX\n", static_cast<unsigned long>(p1),
                         static_cast<unsigned long>(p2));
            }
            // The call request failed after all: the call will never connect, so
            // it ends here rather than leaving the caller dialling.
            if (makeCallRequest > 0 && static_cast<int32_t>(p1) == makeCallRequest) {
                makeCallRequest = 0;
                if (static_cast<int32_t>(p2) < 0 && state != kTapiConnected) {
                    UpdateState(kTapiDisconnected, kTapiDiscOther);
                }
            }
            break;
        default:
            if (gTQTapiDebug) TQprintf("TQTapi: Line message %lu\n", static_cast<unsigned long>(message));
            break;
    }
}

// The instance is the line address given to lineOpen. A message with instance 0 belongs to no line
// and is dropped.
void TQTapiLineProc(uint32_t device, uint32_t message, uintptr_t instance, uintptr_t p1, uintptr_t p2, uintptr_t p3) {
    auto* line = reinterpret_cast<CTQTapiLine*>(instance);
    if (!line) return;
    line->HandleLineMessage(device, message, p1, p2, p3);
}
