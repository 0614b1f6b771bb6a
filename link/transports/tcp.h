// The TCP byte stream of the link library (CSerWTCP) and the session that opens
// and closes it (CSessWTCP), with an optional SOCKS4 proxy between the client and
// the server. Port type 8 puts a CDLStrm data link on the stream, port type 9 a
// CDLSerial data link (serial framing over TCP).
//
// The stream never blocks: the socket is non-blocking, every wait is a zero-time
// poll, and work that could not be done at once is finished by later Idle calls.
// Writes never raise SIGPIPE. A non-blocking connect is complete when the socket
// is writable and SO_ERROR is 0; a refused connect is an error.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/modem.h"
#include "link/serio.h"

inline constexpr int kZOVErrNoSocket = 1075;  // no network socket could be opened

// The stream's keyword-configured parameters.
struct tTCPPortParms {
    int16_t localPort;   // "TCPLOCPORT" (listen port)
    int16_t remotePort;  // "TCPREMPORT", default 510
    uint32_t serverAddr; // resolved by Init, network byte order
    int16_t txWindow;    // "TCPTXWIN", default 8 (accepted, not used)
    int16_t pad0;
    int32_t rxBuf;       // "TCPRXBUF" (SO_RCVBUF), default 30000
    int16_t listen;      // "TCPLISTEN"
    unsigned char server[101];     // "SERVER": name or dotted address (length-prefixed)
    unsigned char pad1;
    int32_t proxyPort;   // "PROXYPORT", used as 16 bits
    unsigned char proxyAddr[101];  // "PROXYADDR": SOCKS4 proxy, dotted IPv4 (length-prefixed)
};
extern const tKeyWordList TCPPortTemplate[];

// Status codes of TCPStatus.
enum { tsConnect = 0, tsError = 1, tsClose = 2 };

// Control codes of SerControl that only the TCP stream knows.
enum { kTCPKeepAlive = 128, kTCPNoDelay = 129, kTCPLinger = 130, kTCPShutdownSend = 131 };

class CSerWTCP : public CSerIO {
public:
    CSerWTCP();
    ~CSerWTCP() override;

    int Init(const tCfgRec* cfg, uint32_t flags) override;
    int GetNewConnection(CSerIO** out) override;
    int Read(void* buffer, uint32_t* count) override;
    int Write(const void* buffer, uint32_t count) override;
    int WriteMulti(const void* buffer, uint32_t count, volatile int16_t** busy) override;
    int WriteGather(const struct iovec* parts, int count, volatile int16_t** busy) override;
    // A write left waiting arms the loop's watch for room (Arm).
    bool WakesWhenWritable() const override { return true; }
    void Flush(int input, int output) override;
    int Status(uint32_t* state, uint32_t* count) override;
    int Idle() override;
    int SerControl(int code) override;
    void NetAddrToStr(const tQVNetAddr* addr, char* text) override;
    int GetAddrStr(int kind, char* text, int size) override;

    // Adopts an accepted socket with the listener's options (listener may be null:
    // the default options).
    int Init(const CSerWTCP* listener, int socket);
    int ReadAvail(void* buffer, uint32_t* count);
    uint8_t* ReadAhead(uint32_t* count) override;
    void SkipReadAhead(uint32_t n) override;
    virtual int Close(int keep);
    virtual int TCPStatus(int code);
    virtual int GetTCPCharCount(long* count);
    virtual int ReadTCP(void* buffer, uint32_t* count, int flag);
    virtual int WriteTCP(const void* buffer, uint32_t count, volatile int16_t** busy, int flag);
    static CSerWTCP* NewCSerWTCP();

    // For a caller that watches the socket itself: it has been reported
    // readable (the event loop's watch tells the stream on its own).
    void NoteReadable() { mayRead_ = true; }
    bool MayRead() const { return mayRead_; }
    // Bytes taken from the socket and not yet read: a wait for the socket would
    // not show them.
    bool HasReadAhead() const { return aheadPos_ < aheadLen_; }

    void RemoteIP(unsigned char* pstr, int max);
    void LocalIP(unsigned char* pstr, int max);

    tTCPPortParms parms{};
    int32_t startupResult = 0;
    int sock = -1;
    sockaddr_in sin{};
    volatile int16_t writePending = 0;
    volatile int16_t readPending = 0;
    volatile int16_t doneFlag = 0;  // handed out for a write that is already complete
    uint32_t readLeft = 0;
    uint8_t* readPos = nullptr;
    int32_t peerClosed = 0;
    int16_t connectPending = 0, connected = 0, proxy = 0, requestSent = 0, replyReceived = 0;
    uint32_t proxyAddr = 0;  // network order
    uint16_t proxyPort = 0;
    uint8_t socksReply[8] = {};

private:
    int InitNewSocket(const tTCPPortParms& p);
    void Arm();
    void Disarm();
    static void OnReadable(int fd, short revents, void* ctx);
    int SendSome(const uint8_t* data, size_t n, size_t* sent);
    // Whether a receive is worth a call now: the socket was reported readable,
    // or it was found empty long enough ago that a caller who watches nothing
    // still gets its bytes.
    bool ReadWorthwhile();
    void Drained();

    bool loaded_ = false;
    // A download takes what the socket holds, a quarter megabyte at most, in
    // one receive; its packets are then read from this memory.
    static constexpr uint32_t kReadAhead = 256 * 1024;
    std::vector<uint8_t> ahead_;  // bytes taken from the socket and not yet read
    uint32_t aheadPos_ = 0, aheadLen_ = 0;
    std::vector<uint8_t> pendWrite_;  // the part of the writes the socket has not taken yet
    size_t pendOff_ = 0;
    int armId_ = 0;
    short armEvents_ = 0;
    bool mayRead_ = true;       // not found empty since it was last reported readable
    int64_t drainedAtUs_ = 0;   // monotonic time it was found empty
    int64_t lookedAtUs_ = -1;   // monotonic time Status last looked at the socket
};

// Session states of the TCP session (besides those of the modem session).
enum : int32_t {
    kTCPClosing = kStreamSessClosing,
    kTCPConnecting = kStreamSessOpening,
    kTCPListening = kStreamSessListening,
    kTCPCloseReq = 23
};

class CSessWTCP : public CSessMdm {
public:
    CSessWTCP();
    ~CSessWTCP() override;

    int Open(int portType, const tCfgRec* cfg, uint32_t flags) override;
    using CSessMdm::Open;
    int Close() override;
    int Status(uint32_t* state, tZOVStatus* status) override;
    int Idle() override;
    void Debug(const char* text) override;

    CSerWTCP* Tcp() const { return static_cast<CSerWTCP*>(stream); }
};

// SOCKS4: writes the 9-byte CONNECT request and starts the read of the 8-byte reply.
int ZOVSendSOCKS4Request(unsigned long serverAddr, unsigned short serverPort, uint8_t* reply, CSerIO* stream);
// 1010 while the reply is awaited, 0 when granted (reply byte 1 = 90), else 1011.
int ZOVWaitSOCKS4Reply(const uint8_t* reply, CSerIO* stream);
// The dotted address of a length-prefixed text in network order (missing and
// non-numeric parts count as 0; each part keeps its low 8 bits).
uint32_t ZOVProxyIPLong(const unsigned char* text);

extern "C" {
int ZOVInternetConnected();
int ZOVInternetConnect();
int ZOVInternetDisconnect();
}
