// The TAPI byte stream and session (port type 16) and the two TAPI set-up
// dialogs of the connection set-up.
//
// CSerTAPI places or answers one call through its own TAPI system and line,
// learns the call's progress through the line's notification procedure and,
// once the call is connected, reads and writes the call's communications handle
// without blocking; Idle moves outstanding transfers on, as the serial stream
// does. CSessTAPI is the modem session without the modem dialogue: TAPI dials,
// the session waits for the call and then runs the login script or the session
// request.
//
// With no telephony service (the normal case on this system) the system's Init
// fails and the stream's Init answers 1072.
//
// A call that never connects ends after the session's "MLTO" ticks: the call is
// dropped and the session moves to "no answer" (12). Answering (incoming
// calls) happens only when the connection sets "ORIG" to 0.
//
// Errors of the call's data path are link errors: a handle that is gone (the
// call ended) 1061, any other failure 1027.
#pragma once

#include <cstdint>

#include "link/kwparams.h"
#include "link/modem.h"
#include "link/serio.h"
#include "link/transports/tapi_line.h"

inline constexpr int kTAPIPortType = 16;

// Port states of the stream.
enum tTapiPortState : int32_t { kTapiPortIdle = 0, kTapiPortWaiting = 1, kTapiPortCalling = 2, kTapiPortConnected = 3 };

// The state of the TAPI and CAPI sessions after the call was dropped, while
// the call has not yet left the connected state.
inline constexpr int32_t kMdmCallDropped = 19;

#pragma pack(push, 1)
struct tTapiPortParams {
    int16_t orig;                // "ORIG": nonzero place the call, 0 answer
    unsigned char port[100];     // "TAPIPORT", at most 99 characters
    unsigned char phone[152];    // "PHONE", at most 151
    unsigned char tapiId[32];    // "TAPIID", hexadecimal, at most 31
    unsigned char lineNum[32];   // "LINE", decimal, at most 31
};
#pragma pack(pop)
extern const tKeyWordList TAPIPortTemplate[];

// Maps a line wrapper result to a link error (see the table in the .cpp); a
// nonzero override replaces the mapped code.
int TapiErrorToZOV(int32_t code, int override);

class CSerTAPI : public CSerIO {
public:
    CSerTAPI();
    ~CSerTAPI() override;

    int Init(const tCfgRec* cfg, uint32_t flags) override;
    int Read(void* buffer, uint32_t* count) override;
    int Write(const void* buffer, uint32_t count) override;
    void Flush(int input, int output) override;
    int Status(uint32_t* state, uint32_t* count) override;
    int Idle() override;
    int SerControl(int code) override;
    int BaudSet(int speedIndex) override;
    int HandShake(int a, int b) override;
    int Supports(int* handshakeKind) override;

    int Close(int unused);
    void UpdateState(tTapiLineState state, uint32_t value);
    tTapiPortState GetState() const { return portState_; }
    tTapiDisconnect GetDiscReason() const { return discReason_; }
    CTQTapiSystem* GetTAPI() { return &system_; }
    CTQTapiLine* GetLine() { return &line_; }
    const tTapiPortParams& Params() const { return params_; }
    uint32_t PermanentID() const { return permanentId_; }

    int16_t SerDebug = 0;    // [DEBUG] "TAPI"
    int16_t SerRxDebug = 0;  // [DEBUG] "TAPIRX"
    int16_t SerTxDebug = 0;  // [DEBUG] "TAPITX"

private:
    int ResetErrs(uint32_t* inQueue);
    int CommTranslateFatal(int win32Error);
    int InitPort();
    int Handle();
    int ContinueRead(const char* tag);
    int ContinueWrite();
    void DumpBuf(const char* tag, const char* what, uint32_t count, const uint8_t* data);

    tTapiPortParams params_{};
    CTQTapiSystem system_;
    CTQTapiLine line_;
    uint32_t permanentId_ = 0;
    uint32_t lineNumber_ = 0;
    tTapiPortState portState_ = kTapiPortIdle;
    tTapiDisconnect discReason_ = kTapiDiscOther;
    uint8_t* readCursor_ = nullptr;
    int16_t readBusy_ = 0;
    int16_t writeBusy_ = 0;
    int handle_ = -1;           // the communications handle in use
    int nonBlockingFor_ = -1;   // the handle last made non-blocking
    uint32_t readRemain_ = 0;
    uint32_t readLength_ = 0;
    uint32_t writeLength_ = 0;
    uint32_t writeDone_ = 0;
    const uint8_t* writeBuf_ = nullptr;
    uint8_t* readStart_ = nullptr;
};

class CSessTAPI : public CSessMdm {
public:
    CSessTAPI();
    ~CSessTAPI() override;

    using CSessMdm::Open;
    int Open(int portType, const tCfgRec* cfg, uint32_t flags) override;
    int Close() override;
    int Status(uint32_t* state, tZOVStatus* status) override;
    int Idle() override;
    void Debug(const char* text) override;

    CSerTAPI* Stream() const;

private:
    bool CallTimedOut();

    TQTimer callTimer_;  // "MLTO" from the start of an outgoing call
};

// The line's notification procedure: userData is the stream.
void LineStateProc(tTapiLineState state, uint32_t value, void* userData);
// The accept procedure handed to AcceptCalls; never called.
long ZOVTapiProc(void*);

// TAPI's modem configuration and dialling properties dialogs for the line with
// this permanent ID; any failure skips the dialog.
void ZOVModemSetup(uint32_t permanentId);
void ZOVDialSetup(uint32_t permanentId);
