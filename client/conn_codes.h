// Numbers of the client's conversation with a server: session states, request
// and reply codes, link status codes, object-data and value types, the error
// codes the connection answers, and the fixed sizes and offsets of the records
// it builds and reads. Every number the connection code compares or sends is
// named here.
#pragma once

#include <cstddef>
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

// Request and reply codes the connection itself sends or handles by name.
enum : int {
    kCodeNone = 0,             // ZOVReceive: nothing waiting
    kReqLogin = 4,             // request and reply
    kReqLogoff = 5,            // request and reply
    kReqObjOpen = 7,
    kReplyObjData = 8,
    kReqFieldData = 9,
    kReplyObjPacket = 10,      // addressed to a registered object
    kReqClose = 12,            // request and reply
    kReplyPairedOrPacket = 15, // pairs, else is handled as 10
    kReplyIgnored = 18,
    kReplyDownload = 22,       // a pushed file when it pairs with nothing
    kReqNameValidate = 30,
    kReplyWarnLogoff = 38,
    kReplyServerMessage = 39,
    kReplyNewNotify = 54,
    kReplyOpenUnsolicited = 60,
    kReqObjOpenSpecial = 63,
    kReplyObjOpenRefused = 62,
};

// Requests that wait in the send-reply queue for their replies; the only ones
// SendRequest accepts.
inline constexpr int kQueuedRequestCodes[] = {7,  8,  13, 15, 16, 19, 21, 22, 24, 25, 26, 27, 30, 33, 41,
                                              42, 43, 52, 55, 57, 59, 60, 61, 62, 63, 64, 65, 66, 68};
// Replies that should pair with the head of the queue: unpaired and without an
// error they mean the queue is out of step with the server.
inline constexpr int kMustPairReplyCodes[] = {7, 21, 27, 41, 42, 43, 52, 55, 57, 59, 62, 63, 64, 65, 68};
// Replies that pair when they can; unpaired, their error is reported.
inline constexpr int kMayPairReplyCodes[] = {13, 16, 24, 25, 26, 30, 33, 66};
// Replies addressed to a registered object by the id in their second word.
inline constexpr int kObjectReplyCodes[] = {kReplyObjPacket, 11, 14};
// Requests from the server whose first word is the id of a registered object.
inline constexpr int kObjectRequestCodes[] = {7, 11, kReqClose, 22, 63};
// What a paused connection lets pass without ending the pause.
inline constexpr int kPausedIgnoredCodes[] = {kCodeNone, kReqClose, 48};

template <size_t N>
constexpr bool CodeIn(const int (&codes)[N], int code) {
    for (int c : codes)
        if (c == code) return true;
    return false;
}

// Link status codes (tZOVStatus source) the connection turns into errors or
// reports itself.
enum : int {
    kLinkStatusConnecting = 1,
    kLinkStatusBusy = 10,
    kLinkStatusNoDialTone = 11,
    kLinkStatusNoAnswer = 12,
    kLinkStatusNoCarrier = 13,
    kLinkStatusServerBusy = 24,  // also shown with the redial countdown
};
// ZOVStatus flag bits.
inline constexpr uint32_t kLinkOpen = 0x1;      // the session is open
inline constexpr uint32_t kLinkCanSend = 0x2;   // room to send
inline constexpr uint32_t kLinkFailed = 0x8;    // the link failed with a reason

// Flags of Idle and ConnIdle.
inline constexpr int kIdleRunStateMachine = 1;
inline constexpr int kIdleReceive = 2;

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
    // The login challenge came in a form the client cannot read.
    kErrChallengeUnreadable = 4096,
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
inline constexpr int kSessionValuesKind = 20;    // request 9 subtype of the session's values

// Record sizes.
inline constexpr int kLoginRecordSize = 40;
inline constexpr int kLoginReplySize = 78;
inline constexpr int kFieldDataRecordSize = 412;
inline constexpr int kObjOpenSpecialSize = 116;
inline constexpr int kNameValidateSize = 211;

// The login record (request 4).
inline constexpr int kLoginRecUserID = 0;     // length-prefixed, 16 bytes
inline constexpr int kLoginRecPassword = 16;  // length-prefixed, 16 bytes
inline constexpr int kLoginRecVersion = 32;
inline constexpr int kLoginRecBits = 34;
inline constexpr int kLoginRecCharset = 36;
inline constexpr int kLoginRecMethod = 38;
inline constexpr uint16_t kLoginBitAlways = 0x20;  // set in every login record

// The login reply (reply 4); flags and privileges are in protocol_shapes.h.
inline constexpr int kLoginReplyError = 0;
inline constexpr int kLoginReplyStands = 18;   // non-zero: a 1003 lets the login stand
inline constexpr int kLoginReplyVersion = 22;
inline constexpr int kLoginReplyCharset = 32;
// The server's date and time when it answered (seconds since 1904; 0: none).
inline constexpr int kLoginReplyServerTime = 34;
inline constexpr uint16_t kLoginFlagReenter = 0x10;  // the credentials may be entered again
inline constexpr int16_t kDefaultServerCharset = 10000;

// Object data (reply 8): object id, data type, index, length word, data.
inline constexpr int kObjDataType = 2;
inline constexpr int kObjDataIndex = 4;
inline constexpr int kObjDataLength = 8;
inline constexpr int kObjDataBytes = 10;

// Object data types.
enum : int16_t {
    kObjDataListRow = 1,
    kObjDataFieldStream = 20,  // a stream of field records
    kObjDataFatList = 44,
    kObjDataFirstField = 1000, // this and above: one field, its id the data type
};
// Replies: the server object id in the second word (most replies), in the third
// of an unsolicited open.
inline constexpr int kReplyObjectID = 2;
inline constexpr int kUnsolicitedOpenID = 4;

// Auto-open notices: bit 15 of a list entry's status word. The status sits at
// byte 14 of a list row (data type 1); in fat list info (data type 44) the list
// entry is field 2 of 18 bytes, its status at byte 22 after a short-form header
// and at byte 30 after a long-form one.
inline constexpr uint16_t kAutoOpenBit = 0x8000;
inline constexpr int kListRowStatus = 14;
inline constexpr int kListEntryField = 2;
inline constexpr uint32_t kListEntryLength = 18;
inline constexpr int kFatShortFormStatus = 22;
inline constexpr int kFatLongFormStatus = 30;

// The field-record stream: a record whose id is this sets the index of the
// short-form records after it.
inline constexpr int kFieldIndexRecord = 50;

// Value types of packed fields.
enum : int16_t {
    kFieldTypeString = 0,     // length-prefixed text
    kFieldTypeShort = 7,
    kFieldTypeLong = 14,
    kFieldTypeText80 = 80,    // text without a length byte
    kFieldTypeText = 100,     // text without a length byte
    kFieldTypeRaw101 = 101,   // raw bytes
    kFieldTypeRaw118 = 118,   // raw bytes
    kFieldTypeBinary = 122,   // raw bytes
};
