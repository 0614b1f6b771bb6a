// The telephony line service (TAPI 1.4 line devices) as the TAPI line wrapper
// sees it: the constants and records it uses, and the table of functions it
// calls.
//
// The functions are reached through one provider object, the table that the
// program would otherwise load from the telephony library function by function.
// This system has no telephony service, so the provider installed at start is
// the "missing" one: every call answers LINEERR_OPERATIONUNAVAIL, exactly as
// when the library or one of its functions cannot be loaded. Tests install a
// fake provider with TapiSetProvider.
//
// The records keep the field order of TAPI 1.4 up to the last field the wrapper
// reads; each begins with the total, needed and used sizes, and variable parts
// (names, strings) follow the fixed part at the offsets the record gives.
//
// Communications handles. What lineGetID gives for the "comm/datamodem" class
// (a 32-bit handle followed by the device name) is, on this system, a file
// descriptor open on the call's data path. The byte stream reads and writes it
// without blocking and closes it when the call is gone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

using HLINEAPP = uint32_t;
using HLINE = uint32_t;
using HCALL = uint32_t;
inline constexpr uint32_t kTapiNoHandle = 0xFFFFFFFFu;

inline constexpr uint32_t kTapiVersion14 = 0x00010004;

// Errors (negative LONG values).
inline constexpr int32_t LINEERR_ALLOCATED = static_cast<int32_t>(0x80000001u);
inline constexpr int32_t LINEERR_BADDEVICEID = static_cast<int32_t>(0x80000002u);
inline constexpr int32_t LINEERR_INVALPARAM = static_cast<int32_t>(0x80000032u);
inline constexpr int32_t LINEERR_NODEVICE = static_cast<int32_t>(0x80000042u);
inline constexpr int32_t LINEERR_NOMEM = static_cast<int32_t>(0x80000044u);
inline constexpr int32_t LINEERR_OPERATIONFAILED = static_cast<int32_t>(0x80000048u);
inline constexpr int32_t LINEERR_OPERATIONUNAVAIL = static_cast<int32_t>(0x80000049u);
inline constexpr int32_t LINEERR_RESOURCEUNAVAIL = static_cast<int32_t>(0x8000004Bu);
inline constexpr int32_t LINEERR_REINIT = static_cast<int32_t>(0x80000052u);
inline constexpr int32_t LINEERR_NOMULTIPLEINSTANCE = static_cast<int32_t>(0x80000056u);

// Call states.
inline constexpr uint32_t LINECALLSTATE_IDLE = 0x00000001;
inline constexpr uint32_t LINECALLSTATE_OFFERING = 0x00000002;
inline constexpr uint32_t LINECALLSTATE_ACCEPTED = 0x00000004;
inline constexpr uint32_t LINECALLSTATE_DIALTONE = 0x00000008;
inline constexpr uint32_t LINECALLSTATE_DIALING = 0x00000010;
inline constexpr uint32_t LINECALLSTATE_RINGBACK = 0x00000020;
inline constexpr uint32_t LINECALLSTATE_BUSY = 0x00000040;
inline constexpr uint32_t LINECALLSTATE_SPECIALINFO = 0x00000080;
inline constexpr uint32_t LINECALLSTATE_CONNECTED = 0x00000100;
inline constexpr uint32_t LINECALLSTATE_PROCEEDING = 0x00000200;
inline constexpr uint32_t LINECALLSTATE_ONHOLD = 0x00000400;
inline constexpr uint32_t LINECALLSTATE_CONFERENCED = 0x00000800;
inline constexpr uint32_t LINECALLSTATE_ONHOLDPENDCONF = 0x00001000;
inline constexpr uint32_t LINECALLSTATE_ONHOLDPENDTRANSFER = 0x00002000;
inline constexpr uint32_t LINECALLSTATE_DISCONNECTED = 0x00004000;
inline constexpr uint32_t LINECALLSTATE_UNKNOWN = 0x00008000;

// Disconnect modes (the state detail of LINECALLSTATE_DISCONNECTED).
inline constexpr uint32_t LINEDISCONNECTMODE_NORMAL = 0x00000001;
inline constexpr uint32_t LINEDISCONNECTMODE_UNKNOWN = 0x00000002;
inline constexpr uint32_t LINEDISCONNECTMODE_REJECT = 0x00000004;
inline constexpr uint32_t LINEDISCONNECTMODE_PICKUP = 0x00000008;
inline constexpr uint32_t LINEDISCONNECTMODE_FORWARDED = 0x00000010;
inline constexpr uint32_t LINEDISCONNECTMODE_BUSY = 0x00000020;
inline constexpr uint32_t LINEDISCONNECTMODE_NOANSWER = 0x00000040;
inline constexpr uint32_t LINEDISCONNECTMODE_BADADDRESS = 0x00000080;
inline constexpr uint32_t LINEDISCONNECTMODE_UNREACHABLE = 0x00000100;
inline constexpr uint32_t LINEDISCONNECTMODE_CONGESTION = 0x00000200;
inline constexpr uint32_t LINEDISCONNECTMODE_INCOMPATIBLE = 0x00000400;
inline constexpr uint32_t LINEDISCONNECTMODE_UNAVAIL = 0x00000800;

// Line messages delivered to the callback.
enum : uint32_t {
    LINE_ADDRESSSTATE = 0, LINE_CALLINFO = 1, LINE_CALLSTATE = 2, LINE_CLOSE = 3, LINE_DEVSPECIFIC = 4,
    LINE_DEVSPECIFICFEATURE = 5, LINE_GATHERDIGITS = 6, LINE_GENERATE = 7, LINE_LINEDEVSTATE = 8,
    LINE_MONITORDIGITS = 9, LINE_MONITORMEDIA = 10, LINE_MONITORTONE = 11, LINE_REPLY = 12, LINE_REQUEST = 13
};

inline constexpr uint32_t LINECALLPRIVILEGE_NONE = 0x1;
inline constexpr uint32_t LINECALLPRIVILEGE_MONITOR = 0x2;
inline constexpr uint32_t LINECALLPRIVILEGE_OWNER = 0x4;

inline constexpr uint32_t LINEMEDIAMODE_DATAMODEM = 0x10;
inline constexpr uint32_t LINEMEDIAMODE_DIGITALDATA = 0x100;
inline constexpr uint32_t LINEMEDIAMODE_MIXED = 0x1000;
inline constexpr uint32_t kTapiDataMediaModes = 0x1110;

inline constexpr uint32_t LINEBEARERMODE_VOICE = 0x1;
inline constexpr uint32_t LINEBEARERMODE_DATA = 0x8;

inline constexpr uint32_t LINEADDRFEATURE_MAKECALL = 0x2;
inline constexpr uint32_t LINECALLFEATURE_ANSWER = 0x4;
inline constexpr uint32_t LINECALLPARAMFLAGS_IDLE = 0x2;
inline constexpr uint32_t LINEADDRESSMODE_ADDRESSID = 0x1;
inline constexpr uint32_t LINECALLSELECT_LINE = 0x1;
inline constexpr uint32_t LINECALLSELECT_ADDRESS = 0x2;
inline constexpr uint32_t LINECALLSELECT_CALL = 0x4;

struct LINEEXTENSIONID {
    uint32_t id0, id1, id2, id3;
};

struct LINEDEVCAPS {
    uint32_t dwTotalSize, dwNeededSize, dwUsedSize;
    uint32_t dwProviderInfoSize, dwProviderInfoOffset;
    uint32_t dwSwitchInfoSize, dwSwitchInfoOffset;
    uint32_t dwPermanentLineID;
    uint32_t dwLineNameSize, dwLineNameOffset;
    uint32_t dwStringFormat;
    uint32_t dwAddressModes;
    uint32_t dwNumAddresses;
    uint32_t dwBearerModes;
    uint32_t dwMaxRate;
    uint32_t dwMediaModes;
    uint32_t dwLineStates;
};
struct LINEADDRESSCAPS {
    uint32_t dwTotalSize, dwNeededSize, dwUsedSize;
    uint32_t dwLineDeviceID;
    uint32_t dwAddressStates;
    uint32_t dwCallFeatures;
};
struct LINETRANSLATECAPS {
    uint32_t dwTotalSize, dwNeededSize, dwUsedSize;
    uint32_t dwNumLocations;
    uint32_t dwCurrentLocationID;
};
struct LINEDEVSTATUS {
    uint32_t dwTotalSize, dwNeededSize, dwUsedSize;
    uint32_t dwNumOpens;
    uint32_t dwOpenMediaModes;
    uint32_t dwNumActiveCalls;
};
struct LINEADDRESSSTATUS {
    uint32_t dwTotalSize, dwNeededSize, dwUsedSize;
    uint32_t dwNumInUse;
    uint32_t dwNumActiveCalls;
    uint32_t dwNumOnHoldCalls;
    uint32_t dwNumOnHoldPendCalls;
    uint32_t dwAddressFeatures;
};
struct VARSTRING {
    uint32_t dwTotalSize, dwNeededSize, dwUsedSize;
    uint32_t dwStringFormat;
    uint32_t dwStringSize, dwStringOffset;
};
struct LINECALLSTATUS {
    uint32_t dwTotalSize, dwNeededSize, dwUsedSize;
    uint32_t dwCallState, dwCallStateMode, dwCallPrivilege, dwCallFeatures;
    uint32_t dwDevSpecificSize, dwDevSpecificOffset;
};
struct LINECALLINFO {
    uint32_t dwTotalSize, dwNeededSize, dwUsedSize;
    HLINE hLine;
    uint32_t dwLineDeviceID, dwAddressID, dwBearerMode, dwRate, dwMediaMode;
};
struct LINETRANSLATEOUTPUT {
    uint32_t dwTotalSize, dwNeededSize, dwUsedSize;
    uint32_t dwDialableStringSize, dwDialableStringOffset;
    uint32_t dwDisplayableStringSize, dwDisplayableStringOffset;
};
struct LINECALLPARAMS {
    uint32_t dwTotalSize;
    uint32_t dwBearerMode, dwMinRate, dwMaxRate, dwMediaMode, dwCallParamFlags, dwAddressMode, dwAddressID;
    uint8_t rest[112 - 32];
};
static_assert(sizeof(LINECALLPARAMS) == 112, "call parameters of TAPI 1.4 are 112 bytes");

// Initial sizes of the buffers the line fills.
inline constexpr uint32_t kTapiDevCapsSize = 240;
inline constexpr uint32_t kTapiAddressCapsSize = 180;
inline constexpr uint32_t kTapiTranslateCapsSize = 44;
inline constexpr uint32_t kTapiDevStatusSize = 76;
inline constexpr uint32_t kTapiAddressStatusSize = 64;
inline constexpr uint32_t kTapiVarStringSize = 24;
inline constexpr uint32_t kTapiCallStatusSize = 36;
inline constexpr uint32_t kTapiCallInfoSize = 296;
inline constexpr uint32_t kTapiTranslateOutputSize = 5040;
static_assert(sizeof(LINEDEVCAPS) <= kTapiDevCapsSize && sizeof(LINEADDRESSCAPS) <= kTapiAddressCapsSize &&
                  sizeof(LINETRANSLATECAPS) <= kTapiTranslateCapsSize &&
                  sizeof(LINEDEVSTATUS) <= kTapiDevStatusSize &&
                  sizeof(LINEADDRESSSTATUS) <= kTapiAddressStatusSize && sizeof(VARSTRING) == kTapiVarStringSize &&
                  sizeof(LINECALLSTATUS) == kTapiCallStatusSize && sizeof(LINECALLINFO) <= kTapiCallInfoSize,
              "records fit their first buffers");

// The line callback: device handle, message, callback instance, three parameters.
using LINECALLBACK = void (*)(uint32_t device, uint32_t message, uintptr_t instance, uintptr_t p1, uintptr_t p2,
                              uintptr_t p3);

// The function table. Every default answers LINEERR_OPERATIONUNAVAIL (the
// dialogs and lineGetIcon included), and MessageText finds no text.
class ITapiProvider {
public:
    virtual ~ITapiProvider() = default;

    virtual int32_t lineInitialize(HLINEAPP* app, HINSTANCE instance, LINECALLBACK callback, const char* appName,
                                   uint32_t* numDevs);
    virtual int32_t lineShutdown(HLINEAPP app);
    virtual int32_t lineNegotiateAPIVersion(HLINEAPP app, uint32_t device, uint32_t low, uint32_t high,
                                            uint32_t* version, LINEEXTENSIONID* ext);
    virtual int32_t lineGetDevCaps(HLINEAPP app, uint32_t device, uint32_t version, uint32_t extVersion,
                                   LINEDEVCAPS* caps);
    virtual int32_t lineGetAddressCaps(HLINEAPP app, uint32_t device, uint32_t address, uint32_t version,
                                       uint32_t extVersion, LINEADDRESSCAPS* caps);
    virtual int32_t lineGetTranslateCaps(HLINEAPP app, uint32_t version, LINETRANSLATECAPS* caps);
    virtual int32_t lineGetLineDevStatus(HLINE line, LINEDEVSTATUS* status);
    virtual int32_t lineGetAddressStatus(HLINE line, uint32_t address, LINEADDRESSSTATUS* status);
    virtual int32_t lineGetDevConfig(uint32_t device, VARSTRING* config, const char* deviceClass);
    virtual int32_t lineGetCallStatus(HCALL call, LINECALLSTATUS* status);
    virtual int32_t lineGetCallInfo(HCALL call, LINECALLINFO* info);
    virtual int32_t lineOpen(HLINEAPP app, uint32_t device, HLINE* line, uint32_t version, uint32_t extVersion,
                             uintptr_t callbackInstance, uint32_t privileges, uint32_t mediaModes,
                             const LINECALLPARAMS* params);
    virtual int32_t lineClose(HLINE line);
    virtual int32_t lineSetStatusMessages(HLINE line, uint32_t lineStates, uint32_t addressStates);
    virtual int32_t lineGetID(HLINE line, uint32_t address, HCALL call, uint32_t select, VARSTRING* id,
                              const char* deviceClass);
    virtual int32_t lineTranslateAddress(HLINEAPP app, uint32_t device, uint32_t version, const char* addressIn,
                                         uint32_t card, uint32_t flags, LINETRANSLATEOUTPUT* out);
    virtual int32_t lineMakeCall(HLINE line, HCALL* call, const char* destAddress, uint32_t countryCode,
                                 const LINECALLPARAMS* params);
    virtual int32_t lineAnswer(HCALL call, const char* userUserInfo, uint32_t size);
    virtual int32_t lineDrop(HCALL call, const char* userUserInfo, uint32_t size);
    virtual int32_t lineDeallocateCall(HCALL call);
    virtual int32_t lineConfigDialog(uint32_t device, HWND owner, const char* deviceClass);
    virtual int32_t lineTranslateDialog(HLINEAPP app, uint32_t device, uint32_t version, HWND owner,
                                        const char* addressIn);
    virtual int32_t lineGetIcon(uint32_t device, const char* deviceClass, void** icon);
    // The service's own text for a message ID of its message table.
    virtual bool MessageText(uint32_t messageId, char* text, int size);
};

// The installed provider (never null). Installing nullptr restores the
// missing one. Returns the previous provider (the caller keeps ownership).
ITapiProvider* TapiProvider();
ITapiProvider* TapiSetProvider(ITapiProvider* provider);
