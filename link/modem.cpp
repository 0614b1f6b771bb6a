/*
 * Drives a modem call over a byte stream, from reset and dialling through a login script to the
 * connect request, and later the hang-up. Two variables carry the work: state says which stage the
 * call is in, and ioStep which part of a write, read or pause is under way. Idle advances them a
 * little at a time without blocking, so it must be called repeatedly. ActOnState puts a command in
 * line, IdleStep sends it and collects the answer there, and ProcessResult chooses the next state.
 * Open must succeed before Idle can do anything.
 */
#include "link/modem.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

#include "foundation/debug_out.h"
#include "foundation/keywords.h"
#include "foundation/tqstrings.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "link/zoverrors.h"
#include "platform/asciitext.h"
#include "platform/profile.h"

// ---------------------------------------------------------------------------
// Keyword tables.

#define MDM_OFS(field) static_cast<uint16_t>(offsetof(tMdmParams, field))
// The command strings lie one after another in str, each taking kMdmStrMax characters plus its
// length byte, so string i starts i * (kMdmStrMax + 1) bytes in.
#define MDM_STR(i) static_cast<uint16_t>(offsetof(tMdmParams, str) + (i) * (kMdmStrMax + 1))

const tKeyWordList ModemTemplate[] = {
    {"PHONE", kKWString, MDM_OFS(phone), kMdmPhoneMax, 1131},
    {"ORIG", kKWShort, MDM_OFS(orig), 0, 1145},
    {"DTRHANGUP", kKWShort, MDM_OFS(dtrHangup), 0, 1133},
    {"AUTOSPEED", kKWShort, MDM_OFS(autoSpeed), 0, 1135},
    {"CDSPEED", kKWShort, MDM_OFS(cdSpeed), 0, 1142},
    {"CD", kKWShort, MDM_OFS(cd), 0, 1302},
    {"TONE", kKWShort, MDM_OFS(tone), 0, 1141},
    {"SPKR", kKWShort, MDM_OFS(spkr), 0, 1301},
    {"MODEM", kKWShort, MDM_OFS(modem), 0, 1143},
    {"MGTO", kKWShort, MDM_OFS(mgto), 0, 0},
    {"MSTO", kKWShort, MDM_OFS(msto), 0, 0},
    {"MLTO", kKWShort, MDM_OFS(mlto), 0, 0},
    {"CONNDELAY", kKWShort, MDM_OFS(connDelay), 0, 1139},
    {"MDELAY", kKWShort, MDM_OFS(mDelay), 0, 0},
    {"STDSER", kKWString, MDM_OFS(stdSer), 1, 0},
    {"", 0, 0, 0, 0},
};

// MGTO, MLTO, MSTO, MDELAY and STDSER are also in ModemTemplate. Open applies this table later, so
// values in the modem file replace those of the connection and settings texts.
const tKeyWordList ModemStrTemplate[] = {
    {"MDMATT", kKWString, MDM_STR(kMdmATT), kMdmStrMax, 1150},
    {"MDMRESET", kKWString, MDM_STR(kMdmRESET), kMdmStrMax, 1151},
    {"MDMINIT", kKWString, MDM_STR(kMdmINIT), kMdmStrMax, 1152},
    {"MDMDIAL", kKWString, MDM_STR(kMdmDIAL), kMdmStrMax, 1153},
    {"MDMTONE", kKWString, MDM_STR(kMdmTONE), kMdmStrMax, 1154},
    {"MDMPULSE", kKWString, MDM_STR(kMdmPULSE), kMdmStrMax, 1155},
    {"MDMHUP", kKWString, MDM_STR(kMdmHUP), kMdmStrMax, 1156},
    {"MDMANS", kKWString, MDM_STR(kMdmANS), kMdmStrMax, 1157},
    {"MDMOPT", kKWString, MDM_STR(kMdmOPT), kMdmStrMax, 1162},
    {"MDMHWHS", kKWString, MDM_STR(kMdmHWHS), kMdmStrMax, 1158},
    {"MDMDTR", kKWString, MDM_STR(kMdmDTR), kMdmStrMax, 1159},
    {"MDMSPKR", kKWString, MDM_STR(kMdmSPKR), kMdmStrMax, 1160},
    {"MDMCD", kKWString, MDM_STR(kMdmCD), kMdmStrMax, 1161},
    {"MGTO", kKWShort, MDM_OFS(mgto), 0, 1146},
    {"MLTO", kKWShort, MDM_OFS(mlto), 0, 1147},
    {"MSTO", kKWShort, MDM_OFS(msto), 0, 1148},
    {"MDELAY", kKWShort, MDM_OFS(mDelay), 0, 1149},
    {"STDSER", kKWString, MDM_OFS(stdSer), 1, 0},
    {"", 0, 0, 0, 0},
};

// The record this table fills is the trace variable itself, hence offset 0; see Debug.
const tKeyWordList MdmDebugTemplate[] = {
    {"MDMDBG", kKWShort, 0, 0, 1603},
    {"", 0, 0, 0, 0},
};

#undef MDM_OFS
#undef MDM_STR

// ---------------------------------------------------------------------------
// Byte-stream factories.

namespace {

// The map is built on the first call, so a stream may register during static initialisation
// whatever order the source files are initialised in.
std::map<int, tMdmStreamFactory>& StreamFactories() {
    static std::map<int, tMdmStreamFactory> factories;
    return factories;
}

bool IsStreamPort(int portType) {
    switch (portType) {
        case 4: case 8: case 9: case 15: case 16: case 18: return true;
        default: return false;
    }
}

// Port types whose streams are not modem lines.
bool IsModemlessPort(int portType) {
    // Port type 9 is a stream port but is not listed here, so it keeps its MODEM setting, while
    // type 8 has it forced to 0 in Open.
    switch (portType) {
        case 2: case 8: case 15: case 16: case 18: return true;
        default: return false;
    }
}

// The position in this list is the speed index, and it isn't in order of speed: 14400 is index 7,
// after 38400 at index 6. ConnectSpeedIndex must give the same numbers.
const char* const kSpeedWords[] = {"300", "1200", "2400", "4800", "9600", "19200", "38400", "14400", "57600"};

// Reads at most 6 digits after optional blanks; -1 when there is none.
long ReadNumber(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return -1;
    long n = 0;
    // Stopping after six digits keeps the number below 1000000, however long the run of digits
    // from the modem is.
    for (int i = 0; i < 6 && std::isdigit(static_cast<unsigned char>(*p)); ++i, ++p) n = n * 10 + (*p - '0');
    return n;
}

// Turns the speed after CONNECT into a numeric result code. An unlisted or missing speed gives 16,
// which ConnectSpeedIndex takes as index 6; a speed of 9600 gives 12 and then index 4.
int ConnectResult(long speed) {
    switch (speed) {
        case 1200: return 5;
        case 2400: return 10;
        case 4800: return 11;
        case 9600: return 12;
        case 19200: return 14;
        case 57600: return 17;
        case 14400: return 25;
        default: return 16;
    }
}

// The counterpart of ConnectResult for CARRIER lines: 28800 gives 53, which CarrierSpeedClass
// turns into class 6. No speed (-1) gives 40 and class 0, while any unlisted speed gives 54, also
// class 6.
int CarrierResult(long speed) {
    switch (speed) {
        case -1: case 0: return 40;
        case 1200: return 46;
        case 2400: return 47;
        case 4800: return 48;
        case 9600: return 50;
        case 14400: return 51;
        case 19200: return 52;
        case 28800: return 53;
        case 57600: return 55;
        default: return 54;
    }
}

// Speed index of a CONNECT result; -1 for any other result.
int ConnectSpeedIndex(int result) {
    switch (result) {
        case 1: return 0;
        case 5: return 1;
        case 10: return 2;
        case 11: case 18: return 3;
        case 12: case 13: return 4;
        case 14: case 21: return 5;
        case 15: case 16: return 6;
        case 25: return 7;
        case 17: return 8;
        default: return -1;
    }
}

// Speed class of a CARRIER result; -1 for any other result.
int CarrierSpeedClass(int result) {
    switch (result) {
        case 40: return 0;
        case 46: return 1;
        case 47: return 2;
        case 48: return 3;
        case 50: return 4;
        case 51: case 52: return 5;
        case 53: case 54: return 6;
        case 55: return 8;
        default: return -1;
    }
}

// Writes a masked copy of `text`: every character but a line end becomes a
// bullet, so that the length of a line is visible but never its content.
void Mask(char* out, const char* text, int max) {
    // The ending zero is written after up to max characters, so out needs max + 1 bytes.
    int n = 0;
    for (; text[n] && n < max; ++n) {
        char c = text[n];
        out[n] = (c == '\r' || c == '\n') ? c : static_cast<char>(kMdmBullet);
    }
    out[n] = 0;
}

}  // namespace

// A null factory removes the port type, after which Open answers kZOVErrBadSetup for it.
void MdmRegisterStream(int portType, tMdmStreamFactory factory) {
    if (factory) {
        StreamFactories()[portType] = factory;
    } else {
        StreamFactories().erase(portType);
    }
}

const char* BaudtoStr(int speedIndex) {
    if (speedIndex < 0 || speedIndex >= static_cast<int>(sizeof kSpeedWords / sizeof kSpeedWords[0])) return "";
    return kSpeedWords[speedIndex];
}

// Compares the start of the line, ignoring case, with the result words of string list 3050 and
// answers the code of the first that fits. Order matters: NO CARRIER (item 5) must be tried before
// the bare NO (item 14), which would fit it too. Empty and unknown lines give 99, which is neither
// a speed index nor a speed class, so ProcessResult goes on waiting.
int InterpretModemResult(const char* line) {
    if (!line || !line[0]) return 99;
    // A modem set to numeric answers sends the code itself: "12" is 12, the same code that a
    // CONNECT at 9600 gives.
    if (std::isdigit(static_cast<unsigned char>(line[0]))) return static_cast<int>(ReadNumber(line));
    size_t lineLen = std::strlen(line);
    for (int item = 1; item <= 15; ++item) {
        char word[256];
        if (!TQGetIndString(word, 3050, static_cast<int16_t>(item)) || !word[0]) continue;
        size_t n = std::strlen(word);
        if (n > lineLen) continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i) {
            same = QvAsciiUpper(static_cast<unsigned char>(line[i])) ==
                   QvAsciiUpper(static_cast<unsigned char>(word[i]));
        }
        if (!same) continue;
        const char* rest = line + n;
        switch (item) {
            case 1: return 0;                             // OK
            case 2: return ConnectResult(ReadNumber(rest));  // CONNECT <speed>
            case 3: return 99;                            // RINGING
            case 4: return 2;                             // RING
            case 5: return 3;                             // NO CARRIER
            case 6: return 4;                             // ERROR
            case 7: return 6;                             // NO DIALTONE
            case 8: return 7;                             // BUSY
            case 9: return 8;                             // NO ANSWER
            case 10: return CarrierResult(ReadNumber(rest));  // CARRIER <speed>
            case 11: return 77;                           // PROTOCOL
            case 12: return 1;                            // CONNECT
            case 13: return 47;                           // CARRIER
            case 14: return 3;                            // NO
            default: return 99;                           // VOICE
        }
    }
    return 99;
}

// Replaces only the first %s and copies every other character as it stands, percent signs
// included, because the format comes from modem strings and must not be interpreted by printf.
// "ATD%s" with "T555" gives "ATDT555". The result is cut at max characters, and out needs max + 1
// bytes.
void MdmFormat(char* out, int max, const char* format, const char* arg) {
    int n = 0;
    bool replaced = false;
    if (max < 0) max = 0;
    for (const char* p = format; *p && n < max;) {
        if (!replaced && p[0] == '%' && p[1] == 's') {
            replaced = true;
            for (const char* a = arg; *a && n < max; ++a) out[n++] = *a;
            p += 2;
        } else {
            out[n++] = *p++;
        }
    }
    out[n] = 0;
}

// ---------------------------------------------------------------------------
// The session.

namespace {
int16_t gNoFlag = 0;  // stands for a stream flag the stream does not provide
}

CSessMdm::CSessMdm() = default;

// The link control block destroys the data link before the session, so the
// session never touches the data link here.
CSessMdm::~CSessMdm() {
    delete stream;
    delete[] scriptText;
}

// Points the session and its data link at the stream's progress flags. For a flag the stream
// lacks, the session uses gNoFlag, whose 0 reads as finished, so IdleStep can test the flags
// without checking for null. The data link gets the stream's pointers unchanged, null or not.
void CSessMdm::Attach(CSerIO* s) {
    stream = s;
    writing_ = s->writingFlag ? s->writingFlag : &gNoFlag;
    reading_ = s->readStatus ? s->readStatus : &gNoFlag;
    if (dataLink) {
        dataLink->stream = s;
        dataLink->pollStream = 1;
        dataLink->writingFlag = s->writingFlag;
        dataLink->readStatus = s->readStatus;
    }
}

void CSessMdm::ReadTemplates(const tCfgRec* cfg) {
    // The defaults have to be in place before the texts are applied, since a keyword that is
    // absent leaves its field as it was.
    std::memset(&params, 0, sizeof params);
    params.orig = 1;
    params.autoSpeed = 1;
    params.tone = 1;
    params.modem = 1;
    params.mgto = 66;
    params.msto = 120;
    params.mlto = 3600;
    // A length-prefixed "1". If the modem file makes it empty, Open turns the modem off.
    params.stdSer[0] = 1;
    params.stdSer[1] = '1';
    CfgRecToStruct(cfg, ModemTemplate, &params);
}

// Answering calls ("ORIG" 0) is the user's own choice, made in QVIC.INI
// ([Modem] AnswerCalls=1), never the connection text's alone: otherwise a
// connection file could make the program wait for and take any caller.
bool CSessMdm::AnswerAllowed(int portType, const tCfgRec* cfg, uint32_t flags) {
    // A listening program answers by design; ISDN and the local pipe check
    // their own settings in their streams.
    if (flags || !(portType == 4 || portType == 8 || portType == 9 || portType == 16)) return true;
    // Only ORIG matters in this scratch record. It starts at 1, as in ReadTemplates, so a text
    // that doesn't mention ORIG counts as an outgoing call.
    tMdmParams p{};
    p.orig = 1;
    CfgRecToStruct(cfg, ModemTemplate, &p);
    if (p.orig) return true;
    const char* ini = gpInifile && *gpInifile ? gpInifile : "QVIC.INI";
    if (GetPrivateProfileIntA("Modem", "AnswerCalls", 0, ini) != 0) return true;
    TQprintf("ZOV: Answering calls is not enabled.\n");
    return false;
}

// Creates and initialises the stream, gathers the settings and picks the first state. Nothing is
// sent to the modem here; that begins with the Idle calls. The order of the settings matters:
// defaults and connection texts first, then the strings of a built-in modem, then the modem file
// over both.
int CSessMdm::Open(int portType, const tCfgRec* cfg, uint32_t flags) {
    if (!IsStreamPort(portType)) return kZOVErrBadSetup;
    if (!AnswerAllowed(portType, cfg, flags)) return kZOVErrBadSetup;
    auto it = StreamFactories().find(portType);
    if (it == StreamFactories().end()) return kZOVErrBadSetup;
    CSerIO* s = it->second(portType);
    if (!s) return kZOVErrMemory;
    delete stream;
    // The session takes ownership before Init runs, so a stream whose Init fails is still deleted
    // by the destructor or by the next Open.
    stream = s;
    int rc = s->Init(cfg, flags);
    if (rc) return rc;
    Attach(s);

    ioStep = 0;
    int kind = 0;
    s->Supports(&kind);
    handshake = static_cast<int16_t>(kind);
    ReadTemplates(cfg);
    // This has to follow ReadTemplates, or the default of 1 or a MODEM keyword would turn the
    // modem back on for a line that has none.
    if (IsModemlessPort(portType)) params.modem = 0;
    // A value above 1 is the number of a string list holding the modem's commands, where string i
    // is item i + 1. A missing item becomes an empty string. The value 1 loads no list.
    if (params.modem > 1) {
        for (int i = 0; i < kMdmStrCount; ++i) {
            if (!TQGetIndString(params.str[i], params.modem, static_cast<int16_t>(i + 1), kMdmStrMax)) {
                params.str[i][0] = 0;
            }
        }
    }
    if (cfg && cfg->modemText) {
        KWStrToStruct(cfg->modemText, ModemStrTemplate, &params, true, nullptr);
        if (params.stdSer[0] == 0) params.modem = 0;
    }
    if (cfg && cfg->scriptText) {
        size_t n = std::strlen(cfg->scriptText);
        delete[] scriptText;
        // The session keeps its own copy because the script goes on reading from the text during
        // later Idle calls, when cfg may be gone.
        scriptText = new (std::nothrow) char[n + 1];
        if (!scriptText) return kZOVErrMemory;
        std::memcpy(scriptText, cfg->scriptText, n + 1);
        QVScriptInit(&script, scriptText, kMdmCmdUnknown);
        QVScriptCmd(&script, "DELAY", kMdmCmdDelay);
        QVScriptCmd(&script, "SEND", kMdmCmdSend);
        QVScriptCmd(&script, "WAITFOR", kMdmCmdWaitFor);
        QVScriptCmd(&script, "DISPLAY", kMdmCmdDisplay);
    }
    if (params.modem) {
        state = kMdmReset;
    } else {
        // Without a modem no CARRIER or CONNECT line will ever supply the speeds, so the data link
        // is given class 5 and index 5 (19200) now.
        if (dataLink) dataLink->Adapt(5, 5, 0, mdmTrace);
        state = scriptText ? kMdmScript : kMdmConnReq;
    }
    // Sets ioStep only: the state chosen above is acted on once the pause is over.
    if (params.mDelay) ModemDelay(params.mDelay);
    return 0;
}

// Takes over a stream that is already connected, skipping modem commands, script and connect
// request. The session now owns the stream, and the caller's pointer is cleared so that it isn't
// deleted twice.
int CSessMdm::Open(CSerIO** s, const tCfgRec* cfg) {
    if (!s || !*s) return kZOVErrBadSetup;
    delete stream;
    CSerIO* taken = *s;
    *s = nullptr;
    Attach(taken);
    ioStep = 0;
    state = kMdmConnected;
    ReadTemplates(cfg);
    return 0;
}

// Only starts the closing. With a modem, later Idle calls must still send the hang-up command and
// read its answer; without one, the next Idle call moves the state from kMdmClosed to kMdmIdle.
int CSessMdm::Close() {
    if (stream) {
        if (params.cd) stream->SerControl(3);
        stream->Flush(1, 1);
    }
    ioStep = 0;
    state = params.modem ? kMdmHangUp : kMdmClosed;
    return 0;
}

int CSessMdm::Status(uint32_t* stateWord, tZOVStatus* status) {
    uint32_t word = 0;
    switch (state) {
        case kMdmDial: case kMdmWaitConnect: word = 32; break;
        case kMdmNoDialTone: case kMdmNoAnswer: case kMdmNoCarrier: word = 8; break;
        // ProcessResult adds a pause after BUSY, and the state is reported only when that pause
        // has ended and ioStep is 0 again.
        case kMdmBusy: word = ioStep == 0 ? 8 : 0; break;
        case kMdmConnected: word = ioStep == 0 ? 1 : 0; break;
        case kMdmHangUp: case kMdmClosed: word = 1; break;
        // If the hang-up went unanswered and the modem is being called to attention, the caller
        // still sees the same word as for the hang-up itself.
        case kMdmAttention: word = savedState == kMdmHangUp ? 1 : 0; break;
        default: word = 0; break;
    }
    if (stateWord) *stateWord = word;
    if (status) {
        std::memset(status, 0, sizeof *status);
        status->source = static_cast<int16_t>(state);
        int n = line[0] > 80 ? 80 : line[0];
        status->statusLine[0] = static_cast<unsigned char>(n);
        for (int i = 1; i <= n; ++i) {
            unsigned char c = line[i];
            status->statusLine[i] = (lineSecret && c != '\r' && c != '\n') ? kMdmBullet : c;
        }
        status->linkKind = 1;
    }
    return 0;
}

int CSessMdm::StreamStatus(uint32_t* stateWord, tZOVStatus* status) {
    uint32_t word = 0;
    // The qualified name selects this class's Status whatever the object's real type, so an
    // override that calls StreamStatus can't end up calling itself.
    int rc = CSessMdm::Status(&word, status);
    if (rc) return rc;
    int shown = state;
    switch (state) {
        case kStreamSessClosing:
            word |= 1;
            shown = 0;
            break;
        case kStreamSessListening:
            word |= 0x20;
            word &= ~1u;
            shown = 2;
            break;
        case kStreamSessOpening:
            word &= ~1u;
            shown = 2;
            break;
        case kMdmConnReq:
        case kMdmConnReply:
            shown = 3;
            break;
        default:
            break;
    }
    if (stateWord) *stateWord = word;
    if (status) {
        status->source = static_cast<int16_t>(shown);
        status->linkKind = 0;
    }
    return 0;
}

void CSessMdm::Debug(const char* text) {
    CSessZOV::Debug(text);
    // As the record is mdmTrace, a text without MDMDBG leaves the trace setting unchanged.
    if (text) KWStrToStruct(text, MdmDebugTemplate, &mdmTrace, false, nullptr);
}

// Stores the text length-prefixed and cuts it at kMdmLineMax. It also clears lineSecret, so a
// caller with a secret text must set that flag after this call, as RunScriptCommand does.
void CSessMdm::SetLine(const char* text) {
    int n = 0;
    while (text[n] && n < kMdmLineMax) {
        line[n + 1] = static_cast<unsigned char>(text[n]);
        ++n;
    }
    line[0] = static_cast<unsigned char>(n);
    lineSecret = false;
}

void CSessMdm::SetLine(const unsigned char* pstr) {
    int n = pstr[0] > kMdmLineMax ? kMdmLineMax : pstr[0];
    std::memcpy(line + 1, pstr + 1, n);
    line[0] = static_cast<unsigned char>(n);
    lineSecret = false;
}

// Starts reading a fresh line with the time limit that suits the state. Waiting for an outgoing
// call to connect uses MLTO, waiting for someone to call never expires, and any other answer is
// given MSTO.
void CSessMdm::ReadWaitState() {
    ioStep = 1;
    if (state == kMdmWaitConnect) {
        if (params.orig) {
            stepTimer = TQTimer(static_cast<uint16_t>(params.mlto), 0);
        } else {
            stepTimer = TQTimer(0, 0);
            stepTimer.SetExpiryNever();
        }
    } else {
        stepTimer = TQTimer(static_cast<uint16_t>(params.msto), 0);
    }
}

// When the pause ends ioStep becomes 0 and ActOnState runs for whatever state is then set, so
// callers may change state before or after this call.
void CSessMdm::ModemDelay(int ticks) {
    ioStep = 6;
    stepTimer = TQTimer(static_cast<unsigned long>(ticks < 0 ? 0 : ticks), 0);
    if (mdmTrace) TQprintf("Modem delay: %ld\n", static_cast<long>(ticks));
}

int CSessMdm::Idle() {
    if (!stream) return kZOVErrBadSetup;
    return IdleStep();
}

// Does one step of input or output per call. A command goes through 4 (write), 5 (wait for the
// write), 1 (clear the line), 2 (start a one-byte read) and 3 (take the byte), going back to 2
// until a line is complete. Step 0 decides what comes next, 6 is a pause and 7 the pause within a
// hang-up.
int CSessMdm::IdleStep() {
    switch (ioStep) {
        case 0:
            return ActOnState();
        case 1:
            line[0] = 0;
            lineSecret = false;
            ioStep = 2;
            return 0;
        case 2: {
            uint32_t count = 1;
            // The read may finish only after this function has returned, so the byte has to go
            // into a member and not a local variable.
            int rc = stream->Read(&lastChar, &count);
            if (rc) return rc;
            ioStep = 3;
            return 0;
        }
        case 3: {
            int rc = stream->Idle();
            if (rc) return rc;
            for (;;) {
                int16_t rs = *reading_;
                if (rs == 1) {
                    if (!stepTimer.IsExpired()) return 0;
                    stream->Flush(1, 0);
                    // A modem that ignores its reset or hang-up command gets the attention string
                    // after a pause of MGTO ticks, and an OK to that brings back savedState to
                    // repeat the command. If the attention string times out as well, state is
                    // kMdmAttention and the error below is returned.
                    if (state == kMdmReset || state == kMdmHangUp) {
                        savedState = state;
                        state = kMdmAttention;
                        ModemDelay(params.mgto);
                        return 0;
                    }
                    if (InScript()) {
                        if (mdmTrace) TQprintf("\t$ timeout\n");
                        return kZOVErrWaitForTimeout;
                    }
                    return kZOVErrModemTimeout;
                }
                if (rs != 0) return rs;  // the read failed
                if (InScript()) {
                    // A match leads on to the next script command. Otherwise another byte is read
                    // on the same timer, so the limit covers the whole WAITFOR and not each byte.
                    ioStep = MatchChar(lastChar) ? 0 : 2;
                    return 0;
                }
                unsigned char c = lastChar;
                // A carriage return ends a line, and line feeds are dropped below. For
                // "\r\nOK\r\n" the first return therefore yields an empty line, which counts as
                // result 99 and is passed over, and the second yields "OK".
                if (c == '\r') {
                    if (mdmTrace) {
                        char text[kMdmLineMax + 1];
                        PtoCstrcpy(text, line);
                        TQprintf("Modem response: %s\n", text);
                    }
                    return ProcessResult();
                }
                if (c != 0 && c != '\n' && line[0] < kMdmLineMax) line[++line[0]] = c;
                ioStep = 2;
                // Bytes that have already arrived are taken in this same call, so a line need not
                // cost one Idle call per character. With nothing waiting, ioStep stays 2 and the
                // next call starts the read.
                uint32_t st = kSerInputWaiting, waiting = 0;
                if (stream->Status(&st, &waiting) != 0 || !(st & kSerInputWaiting)) return 0;
                uint32_t count = 1;
                rc = stream->Read(&lastChar, &count);
                if (rc) return rc;
                ioStep = 3;
                if (*reading_ == 1) return 0;
            }
        }
        case 4: {
            stream->Flush(1, 0);
            // The stream may go on reading from line until the write is finished, so step 5 waits
            // for that before step 1 clears the buffer.
            int rc = stream->Write(line + 1, line[0]);
            if (rc) return rc;
            ioStep = 5;
            // Script text is not traced here, since a SEND may carry a password; RunScriptCommand
            // traces a masked copy instead.
            if (!InScript() && mdmTrace) {
                char text[kMdmLineMax + 1];
                PtoCstrcpy(text, line);
                TQprintf("Modem command: %s\n", text);
            }
            return 0;
        }
        case 5: {
            int rc = stream->Idle();
            if (rc) return rc;
            if (*writing_ != 1) {
                // A script reads answers only through WAITFOR, so after a SEND it goes straight
                // on. A modem command has to wait for its result line.
                if (InScript()) {
                    ioStep = 0;
                } else {
                    ReadWaitState();
                }
            }
            return 0;
        }
        case 6:
            if (stepTimer.IsExpired()) ioStep = 0;
            return 0;
        case 7:
            // The second half of a hang-up with DTRHANGUP: ActOnState issued SerControl(1) and
            // left the command in line. After the pause SerControl(0) follows, and step 4 sends
            // the command.
            if (stepTimer.IsExpired()) {
                ioStep = 4;
                return stream->SerControl(0);
            }
            return 0;
        default:
            ioStep = 0;
            return 0;
    }
}

int CSessMdm::ActOnState() {
    switch (state) {
        case kMdmAttention:
            SetLine(params.str[kMdmATT]);
            ioStep = 4;
            return 0;
        case kMdmReset:
            SetLine(params.str[kMdmRESET]);
            ioStep = 4;
            return 0;
        case kMdmInit:
            SetLine(params.str[kMdmINIT]);
            ioStep = 4;
            return 0;
        case kMdmOptions: {
            // Room for exactly the four strings that may be added below, each at its full length;
            // a fifth call of add would need a larger buffer.
            char opts[4 * kMdmStrMax + 1] = {};
            char one[kMdmStrMax + 1];
            auto add = [&](int which, bool on) {
                if (!on) return;
                PtoCstrcpy(one, params.str[which]);
                std::strcat(opts, one);
            };
            // Each option string is added only if its setting is on, and the joined text takes the
            // place of %s in the MDMOPT string.
            add(kMdmHWHS, handshake != 0);
            add(kMdmDTR, params.dtrHangup != 0);
            add(kMdmSPKR, params.spkr != 0);
            add(kMdmCD, params.cd != 0);
            char format[kMdmStrMax + 1];
            PtoCstrcpy(format, params.str[kMdmOPT]);
            char text[kMdmLineMax + 1];
            MdmFormat(text, kMdmLineMax, format, opts);
            SetLine(text);
            ioStep = 4;
            return 0;
        }
        case kMdmDial: {
            char number[kMdmPhoneMax + 1];
            PtoCstrcpy(number, params.str[params.tone ? kMdmTONE : kMdmPULSE]);
            size_t n = std::strlen(number);
            for (int i = 1; i <= params.phone[0] && n < kMdmPhoneMax; ++i) number[n++] = static_cast<char>(params.phone[i]);
            number[n] = 0;
            char format[kMdmStrMax + 1];
            PtoCstrcpy(format, params.str[kMdmDIAL]);
            char text[kMdmLineMax + 1];
            MdmFormat(text, kMdmLineMax, format, number);
            SetLine(text);
            ioStep = 4;
            // The state changes before the command is written, so that ReadWaitState later picks
            // the long MLTO limit for the call and not the short MSTO one.
            state = kMdmWaitConnect;
            return 0;
        }
        case kMdmAnswer:
            SetLine(params.str[kMdmANS]);
            ioStep = 4;
            state = kMdmWaitConnect;
            return 0;
        case kMdmScript:
            return RunScriptCommand();
        case kMdmScriptNext:
            state = kMdmScript;
            return 0;
        case kMdmHangUp:
            SetLine(params.str[kMdmHUP]);
            if (params.dtrHangup) {
                ioStep = 7;
                stepTimer = TQTimer(kMdmPauseTicks, 0);
                return stream->SerControl(1);
            }
            ioStep = 4;
            return 0;
        case kMdmClosed:
            state = kMdmIdle;
            return 0;
        case kMdmConnReq:
            // Only the calling side with a data link sends a connect request. Otherwise the
            // session counts as connected at once.
            if (dataLink && params.orig) {
                state = kMdmConnReply;
                stepTimer = TQTimer(kMdmConnectTicks, 0);
                return SessReq();
            }
            state = kMdmConnected;
            return 0;
        case kMdmConnReply: {
            int received = 0;
            // The limit runs from the request. Its expiry is passed on to SessReply, whose error,
            // if it gives one, ends the wait.
            int rc = SessReply(&received, stepTimer.IsExpired() ? 1 : 0);
            if (rc) return rc;
            if (received) state = kMdmConnected;
            return 0;
        }
        default:
            return 0;
    }
}

int CSessMdm::ProcessResult() {
    char text[kMdmLineMax + 1];
    PtoCstrcpy(text, line);
    // A line starting with A is taken as the modem's echo of an AT command and ignored.
    int result = text[0] == 'A' ? 99 : InterpretModemResult(text);
    // While hanging up, the modem may still be on line and the line carries
    // the far end's last data: only OK, NO CARRIER and ERROR (a numeric one
    // being digits alone) answer the hang-up. Anything else is read past, on
    // the same time-out, instead of being taken for a call coming up.
    if (state == kMdmHangUp || (state == kMdmAttention && savedState == kMdmHangUp)) {
        bool digitsOnly = std::isdigit(static_cast<unsigned char>(text[0])) != 0;
        for (const char* c = text; digitsOnly && *c; ++c) digitsOnly = std::isdigit(static_cast<unsigned char>(*c)) != 0;
        // ReadNumber looks only at the leading digits, so a line such as "4 items" would count as
        // result 4; requiring digits alone keeps it from being read as ERROR.
        bool answers = (result == 0 || result == 3 || result == 4) &&
                       (digitsOnly || !std::isdigit(static_cast<unsigned char>(text[0])));
        if (!answers) {
            ioStep = 1;
            return 0;
        }
    }
    switch (result) {
        case 0:
            switch (state) {
                case kMdmAttention:
                    state = savedState;
                    break;
                case kMdmInit:
                case kMdmOptions:
                    // The options stage is skipped when there is no MDMOPT string. After it, or
                    // without it, an outgoing session dials.
                    if (state == kMdmInit && params.str[kMdmOPT][0]) {
                        state = kMdmOptions;
                    } else if (params.orig) {
                        state = kMdmDial;
                    } else {
                        state = kMdmWaitConnect;
                        // An answering session has no command to send and starts reading for RING
                        // at once. It returns here because the ModemDelay below would overwrite
                        // the ioStep just set.
                        ReadWaitState();
                        return 0;
                    }
                    break;
                case kMdmHangUp:
                    state = kMdmClosed;
                    break;
                default:
                    // Moves to the state with the next higher number, for instance after the
                    // reset, so this depends on how the states are numbered.
                    ++state;
                    break;
            }
            ModemDelay(kMdmPauseTicks);
            return 0;
        case 2:
            // RING leads to the answer command after a short pause, whichever state the call was
            // in, except during a hang-up, where the check above has filtered it out.
            state = kMdmAnswer;
            ModemDelay(kMdmPauseTicks);
            return 0;
        case 3:
            state = kMdmNoCarrier;
            ioStep = 0;
            return 0;
        case 4:
            ioStep = 0;
            return kZOVErrModemError;
        case 6:
            state = kMdmNoDialTone;
            ioStep = 0;
            return 0;
        case 7:
            state = kMdmBusy;
            ModemDelay(kMdmPauseTicks);
            return 0;
        case 8:
            state = kMdmNoAnswer;
            ioStep = 0;
            return 0;
        default:
            break;
    }
    // CONNECT completes the call, while CARRIER only supplies the speed class and the wait goes on
    // with a new timer. "CARRIER 28800" sets class 6, and a following "CONNECT 57600" gives index
    // 8; both then go to the data link. Unknown lines also restart the timer.
    int index = ConnectSpeedIndex(result);
    if (index >= 0) {
        speedIndex = index;
        return CompleteConnection();
    }
    int cls = CarrierSpeedClass(result);
    if (cls >= 0) speedClass = cls;
    ReadWaitState();
    return 0;
}

// Passes the speeds to the data link, sets the port to the speed from the CONNECT line if
// AUTOSPEED is on, and moves on to the script or, without one, the connect request. An error
// leaves the state as it was.
int CSessMdm::CompleteConnection() {
    if (dataLink) dataLink->Adapt(speedClass, speedIndex, params.cdSpeed, mdmTrace);
    if (!stream) return kZOVErrBadSetup;
    if (params.autoSpeed) {
        if (mdmTrace) TQprintf("ZOV: AutoSpeed to %s\n", BaudtoStr(speedIndex));
        int rc = stream->BaudSet(speedIndex);
        if (rc) return rc;
    }
    if (params.cd) {
        int rc = stream->SerControl(2);
        if (rc) return rc;
    }
    if (params.connDelay) {
        ModemDelay(params.connDelay);
    } else {
        ioStep = 0;
    }
    state = scriptText ? kMdmScript : kMdmConnReq;
    return 0;
}

// ---------------------------------------------------------------------------
// Scripts.

void CSessMdm::UpdateScriptStatus(const char* args, bool secret) {
    const char* p = script.pos;
    // Everything after the command word of a SEND line is its payload.
    const char* payload = args;
    while (payload && (*payload == ' ' || *payload == '\t')) ++payload;
    int n = 0;
    if (p) {
        for (; *p && *p != '\r' && *p != '\n' && n < kMdmLineMax; ++p) {
            unsigned char c = static_cast<unsigned char>(*p);
            if (secret && payload && p >= payload) c = kMdmBullet;
            line[++n] = c;
        }
    }
    line[0] = static_cast<unsigned char>(n);
    lineSecret = false;
}

// Runs one command, which picks the ioStep for its own waiting: 4 for SEND, 1 for WAITFOR, 6 for
// DELAY. The state then becomes kMdmScriptNext, and the next command is fetched only after ioStep
// is back at 0.
int CSessMdm::RunScriptCommand() {
    const char* p = nullptr;
    int id = QVExecuteScript(&script, &p);
    UpdateScriptStatus(p, id == kMdmCmdSend);
    char token[kQVScriptMaxToken + 1];
    switch (id) {
        case kMdmCmdSend: {
            p = QVScriptToken(p, token);
            char text[kQVScriptMaxToken + 1];
            SubstituteEscapes(text, token, kQVScriptMaxToken);
            SetLine(text);
            // From here line holds the real text to send, so the flag must be set for Status to
            // mask it. It has to come after SetLine, which clears it.
            lineSecret = true;
            if (mdmTrace) {
                char masked[kQVScriptMaxToken + 1];
                char shown[2 * kQVScriptMaxToken + 1];
                Mask(masked, text, kQVScriptMaxToken);
                CopyWithEscapes(shown, masked, 2 * kQVScriptMaxToken);
                TQprintf("\t$ Send: %s\n", shown);
            }
            ioStep = 4;
            break;
        }
        case kMdmCmdWaitFor:
            StartWaitFor(p);
            break;
        case kMdmCmdDelay:
            p = QVScriptToken(p, token);
            ModemDelay(std::atoi(token));
            break;
        case kMdmCmdDisplay: {
            bool shown = mdmTrace != 0;
            for (;;) {
                p = QVScriptToken(p, token);
                if (!token[0]) break;
                // The option affects only the words after it: with tracing off, "DISPLAY a -d b"
                // prints just b.
                if (std::strcmp(token, "-d") == 0) {
                    shown = true;
                } else if (std::strcmp(token, "-s") == 0) {
                    // accepted, no effect
                } else if (shown) {
                    TQprintf("\t$ %s\n", token);
                }
            }
            break;
        }
        case kMdmCmdUnknown:
            QVScriptToken(p, token);
            TQprintf("ZOV: Script: Unknown command: %s\n", token);
            break;
        case -1:
            // The script has ended. As the state is no longer kMdmScript, the test at the end of
            // the function leaves it alone and the connect request follows.
            state = kMdmConnReq;
            break;
        default:
            break;
    }
    QVEndCommand(&script, p);
    if (state == kMdmScript) state = kMdmScriptNext;
    return 0;
}

// Reads the patterns and options of a WAITFOR and starts the wait. "-c" makes the patterns after
// it case-sensitive, and "-t" with digits sets the time limit in ticks. With no pattern at all
// nothing can match, and the wait ends in kZOVErrWaitForTimeout.
void CSessMdm::StartWaitFor(const char* args) {
    char token[kQVScriptMaxToken + 1];
    bool exact = false;
    waitCount = 0;
    waitTicks = kMdmWaitDefault;
    for (const char* p = args;;) {
        p = QVScriptToken(p, token);
        if (!token[0]) break;
        if (std::strcmp(token, "-c") == 0) {
            exact = true;
            continue;
        }
        if (token[0] == '-' && token[1] == 't' && std::isdigit(static_cast<unsigned char>(token[2]))) {
            waitTicks = std::atoi(token + 2);
            continue;
        }
        // Patterns beyond the table's size are dropped, but the loop goes on because options may
        // still follow.
        if (waitCount >= kMdmWaitPatterns) continue;
        tMdmWait& w = waits[waitCount++];
        int n = 0;
        for (; token[n] && n < kMdmPatternMax; ++n) {
            unsigned char c = static_cast<unsigned char>(token[n]);
            w.pattern[n + 1] = exact ? c : QvAsciiUpper(c);
        }
        w.pattern[0] = static_cast<unsigned char>(n);
        w.pos = 0;
        w.exact = exact ? 1 : 0;
        // Failure table: the length of the longest proper prefix of the pattern
        // that is also a suffix of its first i + 1 characters.
        w.fail[0] = 0;
        // The pattern is stored from index 1, so pattern[k + 1] is the character after a prefix of
        // length k. For "ABAB" the table becomes 0, 0, 1, 2.
        for (int i = 1, k = 0; i < n; ++i) {
            while (k > 0 && w.pattern[i + 1] != w.pattern[k + 1]) k = w.fail[k - 1];
            if (w.pattern[i + 1] == w.pattern[k + 1]) ++k;
            w.fail[i] = static_cast<uint8_t>(k);
        }
        if (mdmTrace) {
            char text[kMdmPatternMax + 1];
            PtoCstrcpy(text, w.pattern);
            TQprintf("\t$ wait for: %s\n", text);
        }
    }
    // Steps into reading directly and not through ReadWaitState, which would set the modem's time
    // limit in place of the script's.
    ioStep = 1;
    stepTimer = TQTimer(static_cast<unsigned long>(waitTicks < 0 ? 0 : waitTicks), 0);
}

// Feeds one byte to every pattern, falling back through the failure table on a mismatch so that no
// earlier byte is needed again. With "ABAC" and input "ABABAC", the second B arrives at k = 3,
// falls back to 1 and matches there, giving 2; A and C then complete the pattern.
bool CSessMdm::MatchChar(unsigned char c) {
    for (int i = 0; i < waitCount; ++i) {
        tMdmWait& w = waits[i];
        int n = w.pattern[0];
        if (n == 0) continue;
        unsigned char cc = w.exact ? c : QvAsciiUpper(c);
        int k = w.pos;
        while (k > 0 && w.pattern[k + 1] != cc) k = w.fail[k - 1];
        if (w.pattern[k + 1] == cc) ++k;
        // A complete match returns at once, so a stored pos is always below n and pattern[k + 1]
        // stays within the pattern. If several patterns end on the same byte, the first one listed
        // is reported.
        if (k == n) {
            if (mdmTrace) {
                char text[kMdmPatternMax + 1];
                PtoCstrcpy(text, w.pattern);
                TQprintf("\t$ Match on %s\n", text);
            }
            for (int j = 0; j < waitCount; ++j) waits[j].pos = 0;
            return true;
        }
        w.pos = k;
    }
    return false;
}
