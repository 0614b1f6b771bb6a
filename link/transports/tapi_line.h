// The TAPI line wrapper: one system object holds the application's TAPI handle;
// one line object opens one line device, places or answers one data call,
// follows the call's state through the line callback and hands out the
// communications handle of the connected call.
//
// Every TAPI function is reached through the installed provider (tapi_api.h).
// Results: 0, a TAPI error (negative) passed through, or one of the wrapper's
// own codes (1901-1999) below.
#pragma once

#include <cstdint>

#include "link/transports/tapi_api.h"

enum : int32_t {
    teMemory = 1901,
    teNotFound = 1902,
    teAlreadyOpen = 1903,
    teNoLine = 1904,
    teNoCall = 1905,
    teNotSupported = 1906,
    teParameter = 1990,
    teProgramError = 1991,
    teUserCancel = 1999,
};

// Call states as the line reports them to its notification procedure.
enum tTapiLineState : int32_t {
    kTapiIdle = 0, kTapiOffering = 1, kTapiAccepted = 2, kTapiDialTone = 3, kTapiDialing = 4, kTapiRingback = 5,
    kTapiBusy = 6, kTapiConnected = 7, kTapiProceeding = 8, kTapiOnHold = 9, kTapiConferenced = 10,
    kTapiOnHoldPendConf = 11, kTapiDisconnected = 12, kTapiNone = 13
};

// Disconnect reasons.
enum tTapiDisconnect : int32_t {
    kTapiDiscNormal = 0, kTapiDiscOther = 1, kTapiDiscReject = 2, kTapiDiscPickup = 3, kTapiDiscForwarded = 4,
    kTapiDiscBusy = 5, kTapiDiscNoAnswer = 6, kTapiDiscBadAddress = 7, kTapiDiscUnreachable = 8,
    kTapiDiscCongestion = 9, kTapiDiscIncompatible = 10, kTapiDiscUnavail = 11
};

// The reason for a TAPI disconnect mode.
tTapiDisconnect TapiDisconnectReason(uint32_t mode);

inline constexpr int kTapiLineNameMax = 99;
inline constexpr int kTapiDialMax = 80;  // a number this long or longer is refused

class CTQTapiLine;
using tTapiNotifyProc = void (*)(tTapiLineState state, uint32_t value, void* userData);
using tTapiAcceptProc = long (*)(void*);
using tTapiEnumProc = int (*)(CTQTapiLine* line, int count, void* userData);

class CTQTapiSystem {
public:
    CTQTapiSystem();
    ~CTQTapiSystem();
    CTQTapiSystem(const CTQTapiSystem&) = delete;
    CTQTapiSystem& operator=(const CTQTapiSystem&) = delete;

    int32_t Init(HINSTANCE instance, int retries);
    HLINEAPP Open();
    void Close();
    uint32_t GetLineCount() const { return numDevs; }
    int32_t EnumLines(tTapiEnumProc proc, void* userData);
    int IsDebug() const;
    void SetDebug(int on);

    HINSTANCE instance = nullptr;
    HLINEAPP app = kTapiNoHandle;
    uint32_t numDevs = 0;
    int32_t openCount = 0;
};

class CTQTapiLine {
public:
    CTQTapiLine();
    ~CTQTapiLine();
    CTQTapiLine(const CTQTapiLine&) = delete;
    CTQTapiLine& operator=(const CTQTapiLine&) = delete;

    int32_t Init(CTQTapiSystem* sys, uint32_t deviceId, uint32_t addressId);
    int32_t Init(CTQTapiSystem* sys, uint32_t permanentId);
    int32_t Init(CTQTapiLine* other);
    int32_t Reset();
    int32_t Open(uint32_t privileges);
    int32_t Close();
    int32_t AcceptCalls(tTapiAcceptProc proc);
    int32_t PlaceCall(const char* number, HWND window, tTapiAcceptProc proc);
    int32_t DropCall();
    void SetNotify(tTapiNotifyProc proc, void* userData);
    void UpdateState(tTapiLineState state, uint32_t value);
    int32_t IsMediaSupported(uint32_t mediaMode);
    int32_t GetPermanentID(uint32_t* out);
    int32_t GetAddressCount(uint32_t* out);
    int32_t GetAddressID(uint32_t* out);
    void GetName(char* out) const;
    const char* GetName() const { return lineName; }
    CTQTapiSystem* GetTAPI() const { return system; }
    int32_t GetCommHandle() const { return commHandle; }
    int32_t ModemDialog();
    int32_t DialingDialog();
    int32_t GetDevConfig();
    int32_t GetOldDevConfig();
    void* GetIcon();
    int IsDebug() const;
    void SetDebug(int on);

    // The line callback's entry for this line.
    void HandleLineMessage(uint32_t device, uint32_t message, uintptr_t p1, uintptr_t p2, uintptr_t p3);

    tTapiLineState State() const { return state; }
    tTapiDisconnect DisconnectReason() const { return discReason; }
    bool IsOpen() const { return hLine != kTapiNoHandle; }
    HCALL Call() const { return hCall; }
    const char* DialString() const { return dialString; }
    const char* DisplayableNumber() const { return displayable; }
    const char* DeviceClass() const { return deviceClass; }

    // Fields, in the order of the line record.
    CTQTapiSystem* system = nullptr;
    HLINEAPP app = kTapiNoHandle;
    uint32_t deviceId = 0;
    uint32_t apiVersion = 0;
    LINEEXTENSIONID extId{};
    uint32_t numAddresses = 0;
    uint32_t mediaModes = 0;
    uint32_t bearerModes = 0;
    uint32_t lineStates = 0;
    uint32_t addressStates = 0;
    HLINE hLine = kTapiNoHandle;
    uint32_t addressId = 0;
    uint32_t permanentId = 0;
    int32_t commHandle = -1;
    HCALL hCall = kTapiNoHandle;
    tTapiAcceptProc acceptProc = nullptr;
    tTapiNotifyProc notifyProc = nullptr;
    void* notifyData = nullptr;
    tTapiLineState state = kTapiNone;
    tTapiDisconnect discReason = kTapiDiscOther;
    int32_t accepting = 0;
    char lineName[kTapiLineNameMax + 1] = {};
    char deviceClass[41] = {};
    char dialString[kTapiDialMax + 1] = {};
    char displayable[kTapiDialMax + 2] = {};
    LINEDEVCAPS* devCaps = nullptr;
    LINEADDRESSCAPS* addrCaps = nullptr;
    LINETRANSLATECAPS* translateCaps = nullptr;
    LINEDEVSTATUS* devStatus = nullptr;
    LINEADDRESSSTATUS* addrStatus = nullptr;
    VARSTRING* devConfig = nullptr;
    VARSTRING* oldDevConfig = nullptr;
    LINECALLSTATUS* callStatus = nullptr;
    LINECALLINFO* callInfo = nullptr;
    // Request ID of the outstanding lineMakeCall (0 when none): a failing
    // LINE_REPLY for it ends the call as disconnected.
    int32_t makeCallRequest = 0;

private:
    int32_t Init1(CTQTapiSystem* sys);
    int32_t Init2();
    int32_t GetDevCaps();
    int32_t GetCaps();
    int32_t GetTranslateCaps();
    int32_t GetLineDevStatus();
    int32_t GetAddressStatus();
    int32_t GetCallStatus();
    int32_t GetCallInfo();
    int32_t GetID();
    int32_t GetCallID();
    int32_t TakeCommHandle(HLINE line, HCALL call, uint32_t select);
    void CloseCommHandle();
    void FreeBuffers();
};

// The TAPI callback: the instance is the line that opened the device.
void TQTapiLineProc(uint32_t device, uint32_t message, uintptr_t instance, uintptr_t p1, uintptr_t p2, uintptr_t p3);

// Writes the name of a known code (and TAPI's own text of a negative one) to the
// debug output.
void TQTapiError(int32_t code);
int TQTapiMessageBox(const char* text, unsigned type, const char* caption);
// The name printed for a code (" teMemory", " LINEERR_BADDEVICEID"); null when
// the code has none.
const char* TQTapiErrorName(int32_t code);
// The message ID of TAPI's message table for a negative code.
uint32_t TQTapiMessageId(int32_t code);

// [DEBUG] "TQTAPI" as the first system construction read it.
extern int gTQTapiDebug;
