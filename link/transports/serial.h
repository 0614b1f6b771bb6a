// The serial-port byte stream (the stream of port type 4, created by the modem
// session). A tty is opened non-blocking and configured through termios; reads
// and writes never wait: Read and Write start a transfer and Idle, called from
// the link's idle processing, moves the rest of it.
//
// Port names. The connection's "PORT" names the port, for example COM1. The INI
// file (QVIC.INI) maps names to devices in its [SerialPorts] section, one key per
// port name (compared without regard to case), the value being the device path:
//
//     [SerialPorts]
//     COM1=/dev/ttyUSB0
//     COM3=/dev/serial/by-id/usb-Modem-if00
//
// A name without a key follows the default rule: COMn is /dev/ttyS(n-1), a
// leading "\\.\" is ignored, and a name that is itself the path of a serial
// terminal is used as it stands. Whatever the name, the device must be a serial
// terminal (/dev/ttyS<n>, ttyUSB<n>, ttyACM<n>, ttyAMA<n>, rfcomm<n>, or a
// pseudo-terminal /dev/pts/<n>); a mapping may lead there through symbolic
// links, the connection text may not. Any other name, and any device that is
// not a terminal, is refused with 1058 before anything is opened; a port that
// another program holds gives 1057.
//
// Errors. A read that fails is reported to the data link through the read
// status (the error number instead of 0 or 1), a write that fails through the
// result of Write or Idle; neither is ever reported as success. System errors
// become link errors: a lost carrier (with carrier checking on) 1061, a device
// that went away 1058, any other failure 1027.
//
// Modem lines. Carrier detect and DSR are read with TIOCMGET, DTR is set with
// TIOCMBIS/TIOCMBIC. A device without modem lines (a pseudo-terminal) answers
// those requests with "not supported": the carrier then counts as present and
// DTR changes are skipped. Linux has no DTR/DSR flow control; handshake types 2
// and 3 hold output while DSR is off instead.
#pragma once

#include <cstdint>

#include "link/kwparams.h"
#include "link/serio.h"

inline constexpr int kSerialPortType = 4;
inline constexpr int kSerDefaultQueue = 9468;  // "BUFSIZE" default
inline constexpr int kSerErrInUse = 1057;      // the port is held by another program
inline constexpr int kSerErrNoPort = 1058;     // the port could not be opened
inline constexpr int kSerErrEventFailed = 1018;
inline constexpr uint32_t kSerWriteTimeoutMs = 5000;  // plus kSerWriteMsPerByte per byte
inline constexpr uint32_t kSerWriteMsPerByte = 8;

// Modem line bits answered by CSerWin::ModemLines (the TIOCM_* values).
inline constexpr int kSerLineDTR = 0x002;
inline constexpr int kSerLineCD = 0x040;
inline constexpr int kSerLineDSR = 0x100;

struct tSerPortParams {
    unsigned char port[20];  // "PORT", length-prefixed, at most 19 characters
    int32_t config;          // "CONFIG": rate code 0-8 or a bit rate
    int16_t hwhs;            // "HWHS": handshake type 0-3
    int16_t xonxoff;         // "XONXOFF"
    int16_t bufSize;         // "BUFSIZE"
};
extern const tKeyWordList SerialPortTemplate[];

// The bit rate of a "CONFIG" value or BaudSet argument: codes 0-8 are the fixed
// rates, other values are bit rates rounded down to a standard one. 0 for a
// rate of 0 or less.
uint32_t SerialRateFor(int rate);

// The device path of a port name (see above); false when the name is refused.
bool SerialDevicePath(const char* portName, char* path, int size);
// The path has the form of a serial terminal's.
bool SerialTerminalPath(const char* path);

class CSerWin : public CSerIO {
public:
    CSerWin();
    ~CSerWin() override;

    int Init(const tCfgRec* cfg, uint32_t flags) override;
    int Read(void* buffer, uint32_t* count) override;
    int Write(const void* buffer, uint32_t count) override;
    void Flush(int input, int output) override;
    int Status(uint32_t* state, uint32_t* count) override;
    int Idle() override;
    int SerControl(int code) override;
    int BaudSet(int rate) override;
    int HandShake(int type, int xonXoff) override;
    int Supports(int* handshakeKind) override;

    int Descriptor() const { return fd_; }
    const char* DevicePath() const { return path_; }
    int32_t CurrentRateCode() const { return rateCode_; }
    uint32_t LineRate() const;  // the bit rate the tty is set to; 0 when unknown
    bool CarrierChecking() const { return carrierCheck_ != 0; }
    const tSerPortParams& Params() const { return params_; }

    static int16_t SerDebug;  // [DEBUG] "Serial"

protected:
    // The modem lines as TIOCM_* bits; -1 with errno set on failure.
    virtual int ModemLines(int* bits);
    // Sets or clears one modem line; -1 with errno set on failure.
    virtual int SetModemLine(int bit, bool on);

private:
    int ResetErrs(uint32_t* inQueue);
    int CheckConnection();
    int MapError(int err);
    int ContinueRead();
    int ContinueWrite();
    bool OutputHeld();

    uint8_t* readCursor_ = nullptr;
    int32_t rateCode_ = 0;
    int16_t readBusy_ = 0;
    int16_t writeBusy_ = 0;
    tSerPortParams params_{};
    char portName_[20] = {};
    char path_[256] = {};
    int fd_ = -1;
    uint32_t readRemain_ = 0;
    uint32_t writeLength_ = 0;
    uint32_t writeDone_ = 0;
    const uint8_t* writeBuf_ = nullptr;
    uint32_t writeDeadline_ = 0;  // GetTickCount value
    int32_t carrierCheck_ = 0;
    int16_t handshake_ = 0;
    bool sendEvents_ = true;
    bool noModemLines_ = false;
    uint32_t icount_[5] = {};  // break, frame, overrun, buffer overrun, parity
};

// Registers the serial stream for port type 4 with the modem session.
void ZOVRegisterSerialStream();
