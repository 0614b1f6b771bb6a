/*
 * Runs a Linux serial terminal as a non-blocking byte stream. Init turns the configured port name
 * into a device path, opens and locks it, then sets raw mode, rate and handshake. Read and Write
 * each allow one outstanding transfer on the caller's buffer and move what they can at once; Idle
 * has to be called repeatedly to finish the rest. readBusy_ and writeBusy_ carry the state between
 * these calls, and Flush abandons the transfers.
 */
#include "link/transports/serial.h"

// termios2 (any bit rate through BOTHER) comes from the kernel's headers, which
// cannot be mixed with the C library's <termios.h>; this file uses only these.
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/debug_out.h"
#include "foundation/sysservices.h"
#include "link/modem.h"
#include "link/zov.h"
#include "link/zoverrors.h"
#include "platform/clock.h"
#include "platform/eventloop.h"
#include "platform/profile.h"
#include "platform/winuser.h"

namespace {

constexpr int kErrSetup = kZOVErrBadSetup;  // 1072: bad rate, line settings refused

// Set once the first CSerWin has read the debug setting, so later ones skip the profile lookup.
bool gSerDebugRead = false;

void DoNotify(bool sendEvents) { ZOVNotifyEvent(sendEvents); }

// A device without modem lines answers the line requests with one of these.
bool NoLines(int e) { return e == ENOTTY || e == EINVAL || e == ENOTSUP; }

}  // namespace

// Each row ties a keyword to an offset in tSerPortParams, so a field's type and its kKW kind have
// to change together. PORT's 19 is also the cap Init puts on the copied name.
const tKeyWordList SerialPortTemplate[] = {
    {"PORT", kKWString, offsetof(tSerPortParams, port), 19, 1121},
    {"CONFIG", kKWLong, offsetof(tSerPortParams, config), 0, 1123},
    {"HWHS", kKWShort, offsetof(tSerPortParams, hwhs), 0, 1125},
    {"XONXOFF", kKWShort, offsetof(tSerPortParams, xonxoff), 0, 1129},
    {"BUFSIZE", kKWShort, offsetof(tSerPortParams, bufSize), 0, 1119},
    {"", 0, 0, 0, 0},
};

int16_t CSerWin::SerDebug = 0;

// Codes 0 to 8 index the table, so 7 gives 14400. Larger numbers are rates in bits per second,
// mostly brought down to a standard step: 40000 becomes 38400. Two steps start below their result,
// so 56000 gives 57600 and 110000 gives 115200. Numbers from 9 to 9599 pass unchanged, and a
// negative one gives 0, which BaudSet refuses.
uint32_t SerialRateFor(int rate) {
    static const uint32_t kFixed[9] = {300, 1200, 2400, 4800, 9600, 19200, 38400, 14400, 57600};
    if (rate >= 0 && rate <= 8) return kFixed[rate];
    if (rate <= 0) return 0;
    uint32_t r = static_cast<uint32_t>(rate);
    if (r >= 256000) return 256000;
    if (r >= 128000) return 128000;
    if (r >= 110000) return 115200;
    if (r >= 56000) return 57600;
    if (r >= 38400) return 38400;
    if (r >= 19200) return 19200;
    if (r >= 14400) return 14400;
    if (r >= 9600) return 9600;
    return r;
}

// Accepts a listed prefix followed by one to six decimal digits and nothing more: /dev/ttyS0
// passes, /dev/ttyS and /dev/ttyS0x do not.
bool SerialTerminalPath(const char* path) {
    static const char* const kPrefixes[] = {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM", "/dev/ttyAMA", "/dev/rfcomm",
                                            "/dev/pts/"};
    if (!path) return false;
    for (const char* prefix : kPrefixes) {
        size_t n = std::strlen(prefix);
        if (std::strncmp(path, prefix, n) != 0) continue;
        const char* digits = path + n;
        // No prefix in the list begins another, so the first match can settle the answer.
        if (!*digits || std::strlen(digits) > 6) return false;
        for (const char* d = digits; *d; ++d) {
            if (*d < '0' || *d > '9') return false;
        }
        return true;
    }
    return false;
}

// Tries the SerialPorts profile entry first, then the COMn form, then the name as a literal path.
// Once the arguments are accepted path is emptied, so a later failure leaves an empty string.
bool SerialDevicePath(const char* portName, char* path, int size) {
    if (!portName || !path || size <= 0) return false;
    path[0] = 0;
    const char* name = portName;
    // The Windows device prefix is dropped, so \\.\COM12 is looked up just like COM12.
    if (std::strncmp(name, "\\\\.\\", 4) == 0) name += 4;
    if (!*name) return false;

    char mapped[256] = {};
    const char* ini = gpInifile && *gpInifile ? gpInifile : "QVIC.INI";
    GetPrivateProfileStringA("SerialPorts", name, "", mapped, sizeof mapped, ini);
    char chosen[PATH_MAX] = {};
    if (mapped[0]) {
        // The user's own setting may name a link such as /dev/serial/by-id/...:
        // what counts is the device it leads to.
        char resolved[PATH_MAX];
        std::snprintf(chosen, sizeof chosen, "%s", realpath(mapped, resolved) ? resolved : mapped);
    } else if (strncasecmp(name, "COM", 3) == 0 && name[3] >= '1' && name[3] <= '9') {
        char* end = nullptr;
        long n = std::strtol(name + 3, &end, 10);
        // Text after the number is refused, so COM3A fails here and is not tried as a path.
        if (*end || n < 1 || n > 256) return false;
        // COM ports count from 1 and ttyS devices from 0: COM3 gives /dev/ttyS2.
        std::snprintf(chosen, sizeof chosen, "/dev/ttyS%ld", n - 1);
    } else {
        std::snprintf(chosen, sizeof chosen, "%s", name);  // a device path given in full
    }
    // Only serial terminals: opening another device, even to look at it, can
    // have effects of its own.
    if (!SerialTerminalPath(chosen)) return false;
    if (std::strlen(chosen) + 1 > static_cast<size_t>(size)) return false;
    std::strcpy(path, chosen);
    return true;
}

CSerWin::CSerWin() {
    params_.bufSize = kSerDefaultQueue;
    // These pointers expose the busy fields directly, so progress shows through them without a
    // call.
    readStatus = &readBusy_;
    writingFlag = &writeBusy_;
    if (!gSerDebugRead) {
        gSerDebugRead = true;
        SerDebug = static_cast<int16_t>(TQGetPrivateProfileInt("DEBUG", "Serial", 0));
    }
    sendEvents_ = ZOVEvents != 0;
}

// Exclusive mode belongs to the terminal and not to the descriptor, so it is cleared explicitly
// while fd_ is still open; the flock lock goes with the close.
CSerWin::~CSerWin() {
    if (fd_ >= 0) {
        Flush(1, 1);
        HandShake(0, 0);
        ioctl(fd_, TIOCNXCL);
        close(fd_);
        fd_ = -1;
    }
}

// Errors that mean the device is gone or was never there become kSerErrNoPort; the rest count as a
// failed link.
int CSerWin::MapError(int err) {
    if (err == ENXIO || err == ENODEV || err == EBADF || err == ENOENT) return kSerErrNoPort;
    return kZOVErrLinkFailed;
}

// Returns 0 or an error number. If a step after the open and lock checks fails, fd_ stays open
// until the destructor closes it.
int CSerWin::Init(const tCfgRec* cfg, uint32_t flags) {
    int rc = CSerIO::Init(cfg, flags);
    if (rc) return rc;
    CfgRecToStruct(cfg, SerialPortTemplate, &params_);
    // port holds its length in the first byte and the text after it, without relying on a
    // terminator.
    size_t n = params_.port[0] < 19 ? params_.port[0] : 19;
    std::memcpy(portName_, params_.port + 1, n);
    portName_[n] = 0;

    if (!SerialDevicePath(portName_, path_, sizeof path_)) {
        if (SerDebug) TQprintf("ZOV/Serial: [%s] Initialization error %lu\n", portName_, 1058ul);
        return kSerErrNoPort;
    }
    int code = 0;
    // O_NONBLOCK keeps the open from waiting for carrier and later transfers from blocking.
    // O_NOCTTY stops the port from becoming the controlling terminal. O_NOFOLLOW refuses a final
    // symbolic link, which realpath has already resolved for mapped names.
    fd_ = open(path_, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) {
        int e = errno;
        code = e == ENOMEM ? kZOVErrMemory : (e == EACCES || e == EPERM || e == EBUSY) ? kSerErrInUse : kSerErrNoPort;
    } else if (!isatty(fd_)) {
        code = kSerErrNoPort;  // only terminals are serial ports
    } else if (flock(fd_, LOCK_EX | LOCK_NB) != 0 || ioctl(fd_, TIOCEXCL) != 0) {
        // flock keeps out programs that lock the device the same way, while TIOCEXCL makes later
        // opens by ordinary processes fail with EBUSY.
        code = kSerErrInUse;
    }
    if (code) {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        if (SerDebug) TQprintf("ZOV/Serial: [%s] Initialization error %lu\n", portName_, static_cast<unsigned long>(code));
        return code;
    }

    // Raw eight-bit line; a read with nothing waiting answers EAGAIN.
    struct termios2 t {};
    if (ioctl(fd_, TCGETS2, &t) != 0) return kSerErrNoPort;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    // CLOCAL makes the driver ignore carrier, so its loss does not hang up the terminal;
    // CheckConnection watches it instead.
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    // With VMIN at 0 an empty read would return 0, which ContinueRead takes for a hang-up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (ioctl(fd_, TCSETS2, &t) != 0) return kSerErrNoPort;

    rc = BaudSet(params_.config);
    if (rc) return rc;
    Flush(1, 1);
    HandShake(0, 0);
    Flush(1, 1);
    HandShake(params_.hwhs, params_.xonxoff);
    return 0;
}

// Takes a code or a rate as SerialRateFor does. Any transfer in progress is abandoned before the
// change, and rateCode_ keeps the caller's number, updated only on success.
int CSerWin::BaudSet(int rate) {
    uint32_t bps = SerialRateFor(rate);
    if (bps == 0) return kErrSetup;
    struct termios2 t {};
    if (fd_ < 0 || ioctl(fd_, TCGETS2, &t) != 0) return kErrSetup;
    // CBAUD shifted by IBSHIFT is the separate input rate; both fields are cleared and set to
    // BOTHER so that c_ispeed and c_ospeed are used as plain numbers.
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT) | CSIZE | PARENB | CSTOPB);
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT) | CS8 | CLOCAL | CREAD;
    t.c_ispeed = t.c_ospeed = bps;
    Flush(1, 1);
    if (ioctl(fd_, TCSETS2, &t) != 0) return kErrSetup;
    rateCode_ = rate;
    return 0;
}

// Asks the driver, which may have settled on a rate near the requested one; 0 means it could not
// be read.
uint32_t CSerWin::LineRate() const {
    struct termios2 t {};
    if (fd_ < 0 || ioctl(fd_, TCGETS2, &t) != 0) return 0;
    return t.c_ospeed;
}

// Types 1 and 3 turn on RTS/CTS, and xonXoff is independent of the type. Pending output is
// discarded first.
int CSerWin::HandShake(int type, int xonXoff) {
    Flush(0, 1);
    struct termios2 t {};
    if (fd_ < 0 || ioctl(fd_, TCGETS2, &t) != 0) return kErrSetup;
    handshake_ = static_cast<int16_t>(type);
    if (xonXoff) {
        t.c_iflag |= IXON | IXOFF;
    } else {
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    }
    if (type == 1 || type == 3) {
        t.c_cflag |= CRTSCTS;
    } else {
        t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    }
    if (ioctl(fd_, TCSETS2, &t) != 0) return kErrSetup;
    // DTR is raised for every type; types 2 and 3 also hold output while DSR is
    // off (OutputHeld), the nearest Linux has to a DTR/DSR handshake.
    if (SetModemLine(kSerLineDTR, true) != 0 && !NoLines(errno)) return kErrSetup;
    return 0;
}

int CSerWin::Supports(int* handshakeKind) {
    if (handshakeKind) *handshakeKind = handshake_;
    return 0;
}

// Returns the ioctl result, so after a failure the caller can hand errno to NoLines.
int CSerWin::ModemLines(int* bits) { return ioctl(fd_, TIOCMGET, bits); }

// These requests change just the line in the mask, so setting DTR leaves RTS as it was.
int CSerWin::SetModemLine(int bit, bool on) { return ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit); }

// Code 0 raises DTR and 1 drops it; 2 and 3 turn carrier checking on and off. Every code except 4
// discards pending output first, even one that then does nothing else.
int CSerWin::SerControl(int code) {
    if (code == 4) return 0;  // clear XOFF: nothing to do
    Flush(0, 1);
    struct termios2 t {};
    if (fd_ < 0 || ioctl(fd_, TCGETS2, &t) != 0) return kErrSetup;
    switch (code) {
        case 0:
        case 1:
            if (SetModemLine(kSerLineDTR, code == 0) != 0 && !NoLines(errno)) return kErrSetup;
            return 0;
        case 2:
            carrierCheck_ = 1;
            return 0;
        case 3:
            carrierCheck_ = 0;
            return 0;
        default:
            return 0;
    }
}

// For each direction asked for, empties the driver's queue and forgets the caller's buffer. The
// busy field goes to 0, so an abandoned transfer looks finished, and no notification is sent.
void CSerWin::Flush(int input, int output) {
    if (input) {
        if (fd_ >= 0) ioctl(fd_, TCFLSH, TCIFLUSH);
        readBusy_ = 0;
        readCursor_ = nullptr;
        readRemain_ = 0;
    }
    if (output) {
        if (fd_ >= 0) ioctl(fd_, TCFLSH, TCOFLUSH);
        writeBusy_ = 0;
        writeBuf_ = nullptr;
        writeLength_ = writeDone_ = 0;
    }
    ResetErrs(nullptr);
}

// Gives the number of waiting bytes if asked, then compares the driver's running error counters
// with the last ones seen. If the frame count was 2 and is now 3, FRAME is logged when SerDebug is
// on. Line errors are never returned, and storing the new counts keeps them from being logged
// twice.
int CSerWin::ResetErrs(uint32_t* inQueue) {
    if (inQueue) {
        int n = 0;
        if (fd_ < 0 || ioctl(fd_, FIONREAD, &n) != 0) {
            // If the queue cannot be read but the carrier check passes, it counts as empty.
            if (CheckConnection()) return kZOVErrCarrierLost;
            n = 0;
        }
        *inQueue = static_cast<uint32_t>(n);
    }
    struct serial_icounter_struct ic {};
    if (fd_ < 0 || ioctl(fd_, TIOCGICOUNT, &ic) != 0) return 0;  // not a UART: no error counts
    const uint32_t now[5] = {static_cast<uint32_t>(ic.brk), static_cast<uint32_t>(ic.frame),
                             static_cast<uint32_t>(ic.overrun), static_cast<uint32_t>(ic.buf_overrun),
                             static_cast<uint32_t>(ic.parity)};
    static const char* const kNames[5] = {" BREAK", " FRAME", " OVERRUN", " RXFULL", " RXPARITY"};
    bool any = false;
    for (int i = 0; i < 5; ++i) any = any || now[i] != icount_[i];
    if (any && SerDebug) {
        TQprintf("ZOV/Serial: [%s] Detected error(s):", portName_);
        for (int i = 0; i < 5; ++i) {
            if (now[i] != icount_[i]) TQprintf("%s", kNames[i]);
        }
        TQprintf("\n");
    }
    std::memcpy(icount_, now, sizeof icount_);
    return 0;
}

// Returns 0 while the line counts as up. With checking on, a failed query is taken as lost carrier
// unless the device simply has no modem lines.
int CSerWin::CheckConnection() {
    if (!carrierCheck_) return 0;
    int bits = 0;
    if (ModemLines(&bits) == 0) {
        if (bits & kSerLineCD) return 0;
        if (SerDebug) TQprintf("ZOV/Serial: [%s] Loss of carrier detected.\n", portName_);
    } else if (NoLines(errno)) {
        return 0;  // no modem lines to watch: the line counts as up
    } else if (SerDebug) {
        TQprintf("ZOV/Serial: [%s] Loss of carrier assumed.\n", portName_);
    }
    return kZOVErrCarrierLost;
}

// If the lines cannot be read output is not held, so a device without DSR can still send.
bool CSerWin::OutputHeld() {
    if (handshake_ != 2 && handshake_ != 3) return false;
    int bits = 0;
    if (ModemLines(&bits) != 0) return false;
    return (bits & kSerLineDSR) == 0;
}

// state is both question and answer: the caller sets the bits it asks about, and those that do not
// hold are cleared. Asking for kSerInputWaiting with 12 bytes queued keeps the bit and sets count
// to 12. Asked together with kSerWritePending, the input count replaces the write count.
int CSerWin::Status(uint32_t* state, uint32_t* count) {
    if (!state) return 0;
    if (*state & kSerCarrier) {
        if (CheckConnection()) *state &= ~kSerCarrier;
    }
    if (*state & kSerWritePending) {
        if (writeBusy_) {
            // This is the length of the whole write, not what is left of it.
            if (count) *count = writeLength_;
        } else {
            *state &= ~kSerWritePending;
            if (count) *count = 0;
        }
    }
    if (*state & kSerInputWaiting) {
        uint32_t inQueue = 0;
        int rc = ResetErrs(&inQueue);
        if (rc) return rc;
        if (count) *count = inQueue;
        if (inQueue == 0) *state &= ~kSerInputWaiting;
    }
    return 0;
}

// Starts a read of exactly *count bytes; buffer must stay valid while readBusy_ is 1. Afterwards
// readBusy_ is 0 for success or an error number, which is also how a closed port is reported, with
// 0 as the result.
int CSerWin::Read(void* buffer, uint32_t* count) {
    if (readBusy_ == 1) {
        TQprintf("ZOV/Serial%s: [%s] Too many async reads issued!\n", buffer == readCursor_ ? "(via Idle)" : "",
                 portName_);
        return kZOVErrUnsupported;
    }
    uint32_t len = count ? *count : 0;
    if (len == 0) return 0;
    if (fd_ < 0) {
        readBusy_ = kSerErrNoPort;
        return 0;
    }
    readCursor_ = static_cast<uint8_t*>(buffer);
    readRemain_ = len;
    readBusy_ = 1;
    return ContinueRead();
}

// Moves what has arrived into the outstanding read. A failure ends the read with
// its error number in the read status (or 1061 as the result when the carrier
// is gone).
int CSerWin::ContinueRead() {
    // Repeats until the request is full or the line is empty. Asked for 10 bytes with 4 waiting,
    // it takes 4, gets EAGAIN and returns with 6 remaining for the next Idle.
    while (readRemain_ > 0) {
        ssize_t n = read(fd_, readCursor_, readRemain_);
        if (n > 0) {
            readCursor_ += n;
            readRemain_ -= static_cast<uint32_t>(n);
            continue;
        }
        int e = n == 0 ? EIO : errno;  // 0: the other side hung up
        if (n < 0 && (e == EAGAIN || e == EWOULDBLOCK || e == EINTR)) return 0;
        readCursor_ = nullptr;
        readRemain_ = 0;
        if (CheckConnection()) {
            readBusy_ = 0;
            return kZOVErrCarrierLost;
        }
        readBusy_ = static_cast<int16_t>(MapError(e));
        if (SerDebug) TQprintf("ZOV/Serial: [%s] Read error %d\n", portName_, readBusy_);
        return 0;
    }
    readBusy_ = 0;
    readCursor_ = nullptr;
    // Sent even when Read completes at once, unlike a write, which is notified only from Idle.
    DoNotify(sendEvents_);
    return 0;
}

// The data is not copied, so buffer must stay unchanged until writeBusy_ returns to 0. A result of
// 0 can mean finished or still pending; writeBusy_ tells which.
int CSerWin::Write(const void* buffer, uint32_t count) {
    if (writeBusy_) {
        TQprintf("ZOV/Serial: [%s] Too many async writes issued!\n", portName_);
        return kZOVErrUnsupported;
    }
    if (count == 0) return 0;
    if (fd_ < 0) return kSerErrNoPort;
    writeBuf_ = static_cast<const uint8_t*>(buffer);
    writeLength_ = count;
    writeDone_ = 0;
    // The time allowed grows with the length and covers the whole write; partial progress does not
    // extend it.
    writeDeadline_ = GetTickCount() + kSerWriteTimeoutMs + kSerWriteMsPerByte * count;
    writeBusy_ = 1;
    int rc = ContinueWrite();
    if (rc == 0 && !writeBusy_) return 0;  // complete at once: no notification
    return rc;
}

// Finished means the driver has accepted all the bytes, not that they have left the line. A full
// queue and a held line both fall through to the deadline check, so a DSR that stays off ends in a
// timeout.
int CSerWin::ContinueWrite() {
    while (writeDone_ < writeLength_) {
        if (OutputHeld()) break;
        ssize_t n = write(fd_, writeBuf_ + writeDone_, writeLength_ - writeDone_);
        if (n > 0) {
            writeDone_ += static_cast<uint32_t>(n);
            continue;
        }
        int e = n == 0 ? EAGAIN : errno;
        if (e == EAGAIN || e == EWOULDBLOCK || e == EINTR) break;
        writeBusy_ = 0;
        writeBuf_ = nullptr;
        if (CheckConnection()) return kZOVErrCarrierLost;
        int code = MapError(e);
        if (SerDebug) TQprintf("ZOV/Serial: [%s] Write error %d\n", portName_, code);
        return code;
    }
    if (writeDone_ >= writeLength_) {
        writeBusy_ = 0;
        writeBuf_ = nullptr;
        return 0;
    }
    // The signed difference works across a wrap of the tick counter: now 0xFFFFFFF0 against a
    // deadline of 0x10 gives -32, not yet due.
    if (static_cast<int32_t>(GetTickCount() - writeDeadline_) > 0) {
        // The line has not taken the data in time: the write failed.
        writeBusy_ = 0;
        writeBuf_ = nullptr;
        if (SerDebug) TQprintf("ZOV/Serial: [%s] Write timed out\n", portName_);
        return kZOVErrLinkFailed;
    }
    return 0;
}

// Nothing else resumes a pending transfer. The write goes first, and if it fails its error is
// returned before the read is tried.
int CSerWin::Idle() {
    if (writeBusy_) {
        int rc = ContinueWrite();
        if (rc) return rc;
        if (!writeBusy_) DoNotify(sendEvents_);
    }
    if (readBusy_ != 1) return 0;
    return ContinueRead();
}

namespace {
CSerIO* MakeSerial(int) { return new (std::nothrow) CSerWin; }
}  // namespace

// Registers just the byte stream; the port type itself is not registered here.
void ZOVRegisterSerialStream() { MdmRegisterStream(kSerialPortType, MakeSerial); }
