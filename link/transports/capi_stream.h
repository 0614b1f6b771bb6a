// The ISDN byte stream and session (port type 18). ZOVOpen builds a serial-
// framed data link and a CSessCAPI session; the session's modem part creates
// the CSerCAPI stream, which owns one CAPI line, places or accepts one call
// and turns the line's B3 data blocks into a byte stream: reads are filled from
// the line's queue of received blocks, writes become DATA_B3_REQ messages.
//
// Answering calls ("ORIG" 0) is the user's own choice, never the connection
// text's alone: it needs [ISDN] AnswerCalls=1 in the INI file, and only callers
// whose numbers [ISDN] AllowedCallers lists (digits, separated by commas) are
// answered; every other call is refused.
#pragma once

#include <cstdint>

#include "link/kwparams.h"
#include "link/modem.h"
#include "link/serio.h"
#include "link/transports/capi_line.h"

inline constexpr int kCapiPortType = 18;

// Port states of the stream.
enum tCapiPortState : int32_t {
    kCapiPortIdle = 0,
    kCapiPortAccepting = 1,
    kCapiPortCalling = 2,
    kCapiPortConnecting = 3,
    kCapiPortConnected = 4,
    kCapiPortClosing = 5,
};

// Session state of a TAPI or CAPI session whose line was closed and is clearing.
inline constexpr int32_t kCapiSessLineClosed = 19;
// Ticks the session waits at most for the line's clearing to end.
inline constexpr int kCapiClearTicks = 300;

struct tCapiPortParams {
    int16_t orig;                  // "ORIG"
    unsigned char capiPort[128];   // "CAPIPORT", length-prefixed (then a C string)
    unsigned char phone[152];      // "PHONE"
    unsigned char line[32];        // "LINE"
    int16_t b1;                    // "B1"
    int16_t b2;                    // "B2"
    int16_t b3;                    // "B3"
};
extern const tKeyWordList CAPIPortTemplate[];

// Maps a line or CAPI code to a link error (the override, when nonzero, wins).
int CapiErrorToZOV(int code, int override);
// The line number of a "LINE" text: the number after its first "#" (or the
// whole text), minus 1; 0 for an empty text.
int CapiLineNumber(const char* text);

class CSerCAPI : public CSerIO {
public:
    CSerCAPI();
    ~CSerCAPI() override;

    int Init(const tCfgRec* cfg, uint32_t flags) override;
    int Read(void* buffer, uint32_t* count) override;
    int Write(const void* buffer, uint32_t count) override;
    void Flush(int input, int output) override;
    int Status(uint32_t* state, uint32_t* count) override;
    int Idle() override;
    int SerControl(int code) override;
    int Supports(int* handshakeKind) override;
    void NetAddrToStr(const tQVNetAddr* addr, char* text) override;

    int Close(int how = 0);
    tCapiPortState GetState();

    CTQCapiLine& Line() { return line_; }
    const tCapiPortParams& Params() const { return params_; }
    int16_t LineNumber() const { return lineNumber_; }
    tCapiPortState PortState() const { return portState_; }

    static int16_t SerDebug;  // [DEBUG] "CAPI"

private:
    int CheckConnection() { return 0; }
    int CommTranslateFatal(int error) { return error; }

    tCapiPortParams params_{};
    CTQCapiLine line_;
    tCapiPortState portState_ = kCapiPortIdle;
    int16_t lineNumber_ = 0;
    uint8_t* readCursor_ = nullptr;
    int16_t readBusy_ = 0;
    int16_t writeBusy_ = 0;
    int32_t carrierCheck_ = 0;
    int16_t caps_ = 0;
};

class CSessCAPI : public CSessMdm {
public:
    CSessCAPI();
    ~CSessCAPI() override;

    using CSessMdm::Open;
    int Open(int portType, const tCfgRec* cfg, uint32_t flags) override;
    int Close() override;
    int Status(uint32_t* state, tZOVStatus* status) override;
    int Idle() override;
    void Debug(const char* text) override;

    CSerCAPI* CapiStream() const { return static_cast<CSerCAPI*>(stream); }
};
