// CAPI lines: one logical ISDN connection over a CAPI 2.0 controller. A line
// places a call (or accepts one), brings up the D-channel and B3 connections,
// passes data blocks both ways and clears the connection, driven by the
// indications and confirmations the message pump hands to it.
//
// Every indication is answered, so CAPI never holds a connection or a data
// block on our account. Incoming calls are answered only while the line
// accepts calls and only from the caller numbers it was given.
#pragma once

#include <cstdint>

#include "link/transports/capi_lib.h"

// Wrapper error codes.
enum tTQCapiError : int {
    ceMemory = 1901,
    ceNotFound = 1902,
    ceAlreadyOpen = 1903,
    ceNoLine = 1904,
    ceNoCall = 1905,
    ceNotSupported = 1906,
    ceParameter = 1990,
    ceProgramError = 1991,
    ceUserCancel = 1999,
};

using tCapiLineState = tConnectionState;

inline constexpr int kCapiNumberMax = 80;
inline constexpr int kCapiCallerIDMax = 31;
inline constexpr int kCapiAllowedMax = 255;
inline constexpr uint32_t kCapiListenInfoMask = 0x1FFF03FF;
inline constexpr uint32_t kCapiCIPMaskData = 4;  // CIP value 2, unrestricted digital information

class CTQCapiLine;

class CTQCapiSystem {
public:
    CTQCapiSystem();
    ~CTQCapiSystem();
    CTQCapiSystem(const CTQCapiSystem&) = delete;
    CTQCapiSystem& operator=(const CTQCapiSystem&) = delete;

    int Init();
    int GetLineCount();
    uint16_t GetAppID() const { return appID_; }
    bool IsRegistered() const { return registered_ != 0; }
    static int IsDebug();
    static void SetDebug(int level);
    // Calls proc for each controller that initialises; a nonzero answer stops.
    using tEnumProc = int (*)(CTQCapiLine* line, int count, void* user);
    int EnumLines(tEnumProc proc, void* user);

private:
    int32_t registered_ = 0;
    int16_t numControllers_ = 0;
    uint16_t appID_ = 0;
};

class CTQCapiLine {
public:
    CTQCapiLine();
    ~CTQCapiLine();
    CTQCapiLine(const CTQCapiLine&) = delete;
    CTQCapiLine& operator=(const CTQCapiLine&) = delete;

    int Init(int controller);
    int Init(const char* name, int lineNumber);
    int Init(const CTQCapiLine& other);
    int Init1(int controller);

    void SetBProtocols(int b1, int b2, int b3);
    // The caller numbers whose calls this line may answer, separated by commas
    // or semicolons; only the digits of each count. Empty admits nobody.
    void SetAllowedCallers(const char* list);
    bool CallerAllowed(const char* callerID) const;

    int AcceptCalls(int on);
    int PlaceCall(const char* number, void* window);
    int Close();
    unsigned AnswerCall(int reject);

    int Read(void* dst, uint32_t size, volatile int16_t* busy);
    int Write(const void* data, uint32_t size, volatile int16_t* busy);
    void DataAvailable(const void* data, uint32_t length);
    void WriteComplete(int dataHandle, int result);
    void GetCount(uint16_t* readable, uint16_t* writing);
    int Idle();

    int GetName(char* text) const;
    const char* GetName() const { return name_; }
    int GetCallerID(char* text, int size) const;
    int32_t GetController() const { return controller_; }
    int32_t GetPLCI() const { return plci_; }
    int32_t GetNCCI() const { return ncci_; }
    int GetChannels(uint16_t* channels) const;
    tCapiLineState GetState(int32_t* accepting = nullptr, int32_t* closing = nullptr) const;
    CTQCapiSystem& GetCAPI() { return capi_; }
    uint16_t LastReason() const { return reason_; }
    // Set when a call ended or was refused before the line was closed: the
    // byte stream then stops waiting for it.
    bool CallEnded() const { return callEnded_ != 0; }
    const char* Number() const { return number_; }

    static const char* GetStateName(int state);
    void StateChange(tCapiLineState state);

    void Indication(_cmsg* msg);
    void Confirmation(_cmsg* msg);

private:
    int ReadStep();
    void Respond(_cmsg* ind, int reject);

    CTQCapiSystem capi_;
    int32_t closing_ = 0;
    int32_t accepting_ = 0;
    tCapiLineState state_ = Disconnected;
    int32_t activeSide_ = 0;
    uint16_t reason_ = 0;
    int32_t controller_ = -1;
    int32_t plci_ = -1;
    int32_t ncci_ = -1;
    CDataQ queue_;
    uint32_t consumed_ = 0;
    int16_t readPending_ = 0;
    uint32_t readWanted_ = 0;
    volatile int16_t* readBusy_ = &readPending_;
    uint8_t* readDst_ = nullptr;
    int16_t writePending_ = 0;
    uint32_t writeSize_ = 0;
    volatile int16_t* writeBusy_ = &writePending_;
    int16_t lineNumber_ = 0;
    char name_[64] = {};
    int16_t b1_ = 0, b2_ = 0, b3_ = 0;
    char number_[kCapiNumberMax + 1] = {};
    unsigned char called_[kCapiNumberMax + 3] = {};
    unsigned char profile_[64] = {};
    char callerID_[kCapiCallerIDMax + 1] = {};
    char allowed_[kCapiAllowedMax + 1] = {};
    int32_t callEnded_ = 0;
};

// The list of active lines.
int AddLine(CTQCapiLine* line);
int DelLine(CTQCapiLine* line);
CTQCapiLine* TQCapiFindConnectionByPLCI(uint32_t plci, int flag);
CTQCapiLine* TQCapiFindConnectionByNCCI(uint32_t ncci);
int TQCapiLineCount();

// The printable part of a calling party number (at most 31 characters).
void FilterCallerID(char* text, const unsigned char* calling);
// Shows the wrapper codes' message box; other codes show nothing.
void TQCapiError(int code);
int TQCapiMessageBox(const char* text, unsigned type, const char* caption = "TQCapi Error");
