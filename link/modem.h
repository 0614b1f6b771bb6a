// The session of every link that runs over a byte stream: it creates the byte
// stream for the port type, attaches it to the data link and then drives, one
// small step per Idle call, a Hayes-style modem conversation (reset, init,
// options, dialling or answering, result codes, automatic speed), the login
// script of the connection, the connect handshake and, at the end, the hang-up.
// For network and ISDN ports the modem part is off and only the script and the
// handshake run.
//
// Texts from modem files are outside input: the dial and option formats get
// exactly one "%s" replaced by plain substitution (never printf), and every line
// the session builds is bounded to its 151-character line buffer. SEND payloads
// of login scripts are shown as bullets in traces and in the status line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/dlink.h"
#include "link/kwparams.h"
#include "link/script.h"
#include "link/serio.h"
#include "link/zov.h"
#include "task/timers.h"

inline constexpr int kMdmLineMax = 151;     // characters of the line buffer
inline constexpr int kMdmStrMax = 61;       // characters of one modem command string
inline constexpr int kMdmPhoneMax = 131;    // characters of "PHONE"
inline constexpr int kMdmWaitPatterns = 5;  // patterns of one WAITFOR
inline constexpr int kMdmPatternMax = 20;   // characters of one WAITFOR pattern
inline constexpr int kMdmWaitDefault = 120; // ticks a WAITFOR waits by default
inline constexpr int kMdmConnectTicks = 3600;
inline constexpr int kMdmPauseTicks = 15;
inline constexpr unsigned char kMdmBullet = 0x95;  // the bullet of the system charset

// Indexes of the 13 modem command strings (items 1-13 of a built-in modem list).
enum {
    kMdmATT = 0, kMdmRESET, kMdmINIT, kMdmDIAL, kMdmTONE, kMdmPULSE, kMdmHUP, kMdmANS, kMdmOPT,
    kMdmHWHS, kMdmDTR, kMdmSPKR, kMdmCD, kMdmStrCount
};

// Session states.
enum : int32_t {
    kMdmIdle = 0, kMdmAttention = 4, kMdmReset = 5, kMdmInit = 6, kMdmDial = 7, kMdmWaitConnect = 8,
    kMdmAnswer = 9, kMdmBusy = 10, kMdmNoDialTone = 11, kMdmNoAnswer = 12, kMdmNoCarrier = 13,
    kMdmScript = 14, kMdmHangUp = 15, kMdmConnected = 18, kMdmClosed = 23, kMdmConnReq = 25,
    kMdmConnReply = 26, kMdmOptions = 27, kMdmScriptNext = 28
};

// Script command ids.
enum { kMdmCmdSend = 1, kMdmCmdWaitFor = 2, kMdmCmdDelay = 3, kMdmCmdDisplay = 4, kMdmCmdUnknown = 5 };

// Keyword-configured parameters, laid out as the keyword tables address them
// (offsets from the phone field).
struct tMdmParams {
    unsigned char phone[kMdmPhoneMax + 1];  // "PHONE"
    int16_t orig;        // "ORIG", 1 dial, 0 answer
    int16_t dtrHangup;   // "DTRHANGUP"
    int16_t autoSpeed;   // "AUTOSPEED"
    int16_t cdSpeed;     // "CDSPEED"
    int16_t cd;          // "CD"
    int16_t tone;        // "TONE"
    int16_t spkr;        // "SPKR"
    int16_t reserved146;
    int16_t modem;       // "MODEM": 0 none, 1 modem file, n > 1 built-in modem n
    int16_t mgto;        // "MGTO" ticks before the attention retry
    int16_t msto;        // "MSTO" ticks to wait for a response
    int16_t mlto;        // "MLTO" ticks to wait for the connection after dialling
    uint8_t reserved156[32];
    int16_t connDelay;   // "CONNDELAY"
    int16_t mDelay;      // "MDELAY"
    unsigned char stdSer[2];  // "STDSER"
    unsigned char str[kMdmStrCount][kMdmStrMax + 1];  // the modem command strings
};
static_assert(offsetof(tMdmParams, orig) == 132 && offsetof(tMdmParams, spkr) == 144 &&
                  offsetof(tMdmParams, modem) == 148 && offsetof(tMdmParams, mlto) == 154 &&
                  offsetof(tMdmParams, connDelay) == 188 && offsetof(tMdmParams, mDelay) == 190 &&
                  offsetof(tMdmParams, stdSer) == 192 && offsetof(tMdmParams, str) == 194,
              "modem parameter offsets");

extern const tKeyWordList ModemTemplate[];
extern const tKeyWordList ModemStrTemplate[];
extern const tKeyWordList MdmDebugTemplate[];

// One WAITFOR pattern. `fail` is the pattern's failure table, so that every
// occurrence is found, self-overlapping ones included.
struct tMdmWait {
    unsigned char pattern[kMdmPatternMax + 1];  // length-prefixed
    int32_t pos;       // characters matched so far
    int32_t exact;     // 1: compared case-sensitively
    uint8_t fail[kMdmPatternMax + 1];
};

// Makes the byte stream of a port type (null when it cannot be made). The
// transports register theirs for port types 4, 8, 9, 15, 16 and 18.
using tMdmStreamFactory = CSerIO* (*)(int portType);
void MdmRegisterStream(int portType, tMdmStreamFactory factory);

// The word of a speed index ("300" ... "57600"); "" for an index out of range.
const char* BaudtoStr(int speedIndex);

// Interprets one complete modem response line (see the session's result codes).
int InterpretModemResult(const char* line);

// Copies `format` into `out` (at most `max` characters plus a zero), replacing the
// first "%s" by `arg`; every other character, "%" included, is copied as it is.
void MdmFormat(char* out, int max, const char* format, const char* arg);

// States of the sessions whose byte stream opens or listens itself (TCP, local
// pipe), beside the modem session's.
enum : int32_t { kStreamSessClosing = 16, kStreamSessOpening = 17, kStreamSessListening = 22 };

class CSessMdm : public CSessZOV {
public:
    // False (with a trace line) when the text asks a client to answer calls
    // ("ORIG" 0) and the user's settings do not allow it.
    static bool AnswerAllowed(int portType, const tCfgRec* cfg, uint32_t flags);
    CSessMdm();
    ~CSessMdm() override;

    int Open(int portType, const tCfgRec* cfg, uint32_t flags) override;
    // Takes over an already connected byte stream (*stream is set to null).
    virtual int Open(CSerIO** stream, const tCfgRec* cfg);
    int Close() override;
    int Status(uint32_t* state, tZOVStatus* status) override;
    int Idle() override;
    void Debug(const char* text) override;

    // The status line as text (what tZOVStatus carries, without its 80-character cut).
    const unsigned char* StatusLine() const { return line; }
    // Puts text into the line buffer, cut to its 151 characters.
    void SetLine(const char* text);
    void SetLine(const unsigned char* pstr);

    CSerIO* stream = nullptr;  // owned
    int32_t state = kMdmIdle;
    tMdmParams params{};
    int16_t handshake = 0;
    char* scriptText = nullptr;  // owned copy of the login script
    tQVScriptCB script{};
    int32_t ioStep = 0;
    unsigned char line[kMdmLineMax + 1] = {};  // length-prefixed
    unsigned char lastChar = 0;
    int16_t mdmTrace = 0;  // "MDMDBG"
    int32_t savedState = 0;
    int32_t speedClass = -1;
    int32_t speedIndex = 2;
    tMdmWait waits[kMdmWaitPatterns] = {};
    int32_t waitCount = 0;
    int32_t waitTicks = kMdmWaitDefault;
    TQTimer stepTimer;
    bool lineSecret = false;  // the line holds a SEND payload

protected:
    // The status of a session over a byte stream that opens or listens itself
    // (TCP, local pipe): its own states 16 (closing), 17 (opening) and 22
    // (listening) beside the modem session's, shown as the stream's sources.
    int StreamStatus(uint32_t* stateWord, tZOVStatus* status);
    void Attach(CSerIO* s);
    void ReadTemplates(const tCfgRec* cfg);
    int IdleStep();
    int ActOnState();
    int ProcessResult();
    int CompleteConnection();
    void ReadWaitState();
    void ModemDelay(int ticks);
    int RunScriptCommand();
    void StartWaitFor(const char* args);
    bool MatchChar(unsigned char c);
    void UpdateScriptStatus(const char* args, bool secret);
    bool InScript() const { return state == kMdmScript || state == kMdmScriptNext; }

private:
    volatile int16_t* writing_ = nullptr;
    volatile int16_t* reading_ = nullptr;
};

// Safe loaders of the named texts of a connection: `name` comes from connection
// text and is conformed to one component; the file is read from the folder beside
// the program ("modems" for modem files, "scripts" for login scripts). On success
// *text is a new zero-terminated block (at most 9999 characters) for the caller
// to free with delete[]. MdmLoadTextFrom reads from `folder` inside `base`
// instead of the program's folder.
class CFile;
int MdmLoadTextFrom(CFile* base, const char* folder, const char* name, char** text);
int MdmLoadText(const char* folder, const char* name, char** text);
int MdmLoadModemFile(const char* name, char** text);
int MdmLoadScriptFile(const char* name, char** text);
