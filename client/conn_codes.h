// Numbers of the client's conversation with a server: session states, request
// and reply codes, the error codes the connection answers, and the fixed sizes
// of the records it builds.
#pragma once

#include <cstdint>

// tSessionState: where a connection is in its life. 5 and 6 are not used.
enum tSessionState : int32_t {
    kStateNone = 0,          // not connected
    kStateLoggedIn = 1,      // logged in
    kStateConnecting = 2,    // the link is opening
    kStateWaitChallenge = 3, // waiting for the server's login challenge
    kStateLoginSent = 4,     // the login record is on its way
    kStateRedialWait = 7,    // waiting to dial again
    kStateReenter = 8,       // the user must enter the credentials again
    kStateLinkFailed = 9,    // the link failed
};

// tConObjAppState: the class-wide state of the connections.
enum tConObjAppState : int32_t {
    kConnAppNotStarted = 0,
    kConnAppRunning = 1,
    kConnAppShuttingDown = 2,
    kConnAppShutDown = 3,
};

// tLoginMethod
enum tLoginMethod : int32_t {
    kLoginPassword = 0,   // password in the login record
    kLoginAuth1 = 1,      // caller-supplied authentication strings
    kLoginAuth2 = 2,
    kLoginChallenge = 3,  // challenge response (field 1002)
    kLoginTicket = 4,     // login ticket (field 1009)
};

// Request and reply codes the connection itself sends or handles.
enum : int {
    kReqLogin = 4,
    kReqLogoff = 5,
    kReqObjOpen = 7,
    kReplyObjData = 8,
    kReqFieldData = 9,
    kReqClose = 12,
    kReqNameValidate = 30,
    kReplyServerMessage = 39,
    kReplyWarnLogoff = 38,
    kReplyNewNotify = 54,
    kReqObjOpenSpecial = 63,
};

// Error codes (texts in the error string lists).
enum : int32_t {
    kErrNoMemory = 1002,
    kErrBadLogin = 1003,
    kErrObjectGone = 1005,
    kErrNotConnected = 1010,
    kErrAlreadyLoggedIn = 1013,
    kErrLinkFailed = 1027,
    kErrBadSetup = 1072,
    kErrOutOfMemory = 1201,
    kErrNoZOVFiles = 1202,
    kErrNoModemFiles = 1203,
    kErrZOVFileBad = 1204,
    kErrTimeout = 1205,
    kErrQueueOutOfSync = 1208,
    kErrRequestNotHandled = 1212,
    kErrLineBusy = 4006,
    kErrNoAnswer = 4007,
    kErrNoDialTone = 4008,
    kErrNoModemResponse = 4009,
    kErrNoCarrier = 4044,
    kErrServerTooOld = 4082,
    // The server asks for the password in the clear and the settings do not
    // allow that.
    kErrClearPasswordRefused = 4095,
};

// Server versions that change the login.
inline constexpr int kLastClearPasswordServer = 5909;  // above: challenge response
inline constexpr int kFirstSupportedServer = 3790;     // below: refused with 4082

// Object ids the login uses.
inline constexpr int16_t kChallengeObjID = -6;   // the login challenge and the answers
inline constexpr int16_t kSessionObjID = -3;     // the session's own values
inline constexpr int kChallengeField = 1006;     // challenge text
inline constexpr int kAuthField1 = 1001;
inline constexpr int kAuthField2 = 1002;         // challenge response
inline constexpr int kTicketField = 1009;
inline constexpr int kLoginAddressField = 1008;

// Record sizes.
inline constexpr int kLoginRecordSize = 40;
inline constexpr int kLoginReplySize = 78;
inline constexpr int kFieldDataRecordSize = 412;
inline constexpr int kObjOpenSpecialSize = 116;
inline constexpr int kNameValidateSize = 211;

// Value types of packed fields.
enum : int16_t {
    kFieldTypeString = 0,
    kFieldTypeShort = 7,
    kFieldTypeLong = 14,
    kFieldTypeBinary = 122,
};
