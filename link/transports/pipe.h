// Local pipes: the link protocol between a client and a server process on the
// same machine, through two rings in shared memory.
//
// The dispatcher (pipe_dispatch.cpp) keeps a table of pipe slots per process and
// sets pipes up. A server listens on a Unix-domain socket named ZOV-Pipe-0 in a
// private (0700) folder of the user: $XDG_RUNTIME_DIR/zovpipe, or the program's
// private temporary folder when XDG_RUNTIME_DIR is unset. A client connects,
// both sides check that the other runs as the same user (SO_PEERCRED), and the
// server answers the request with the new pipe's ID and, as SCM_RIGHTS, the
// anonymous shared memory of the pipe (a sealed memfd that no name reaches) and
// the two event descriptors through which each side wakes the other.
//
// The byte stream (CSerPipe, pipe.cpp) moves bytes through the rings; its
// session (CSessPipe) opens and closes it; port type 15 puts a CDLStrm data link
// on it. Port type 0 is an in-process pipe (CDLPipe) that takes its packets
// straight from another data link's transmit pool.
//
// Everything read from the peer's side of the memory is checked before use: ring
// indexes against the ring size, the magics of both areas. The index words are
// atomics written with release and read with acquire order, so the bytes of the
// ring are in place before the peer sees the index move.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/tqtypes.h"
#include "link/dlink.h"
#include "link/kwparams.h"
#include "link/modem.h"
#include "link/serio.h"
#include "link/zov.h"

// ---------------------------------------------------------------------------
// Shared memory of one pipe.

inline constexpr int kPipePortType = 15;     // CDLStrm over CSerPipe
inline constexpr int kMemPipePortType = 0;   // CDLPipe, in one process
inline constexpr uint32_t kPipeRingSize = 65536;
inline constexpr uint32_t kPipeAreaHeader = 36;
inline constexpr uint32_t kPipeAreaSize = kPipeAreaHeader + kPipeRingSize;  // 65572
inline constexpr uint32_t kPipeMemSize = 2 * kPipeAreaSize;                 // 131144
inline constexpr uint32_t kPipeMagicServer = FourCC('P', 'i', 'p', 'S');    // area 1, read by the server
inline constexpr uint32_t kPipeMagicClient = FourCC('P', 'i', 'p', 'C');    // area 0, read by the client
inline constexpr uint32_t kPipeAttached = 0x01;
inline constexpr uint32_t kPipeClosed = 0x02;
inline constexpr uint32_t kPipeHeartbeatTicks = 3600;  // 57.6 seconds
inline constexpr uint16_t kPipeNoSlot = 2500;          // "no such slot" of the lookups
inline constexpr uint32_t kPipeDefaultSlots = 32;
inline constexpr uint32_t kPipeAllocRequest = 1;       // the allocation request of the rendezvous

// One direction of a pipe: written by its writer (ring and write index) and by
// its reader (everything else).
struct tPipeArea {
    std::atomic<uint32_t> magic;       // kPipeMagicServer / kPipeMagicClient; 0 after the server closed
    std::atomic<uint32_t> flags;       // kPipeAttached, kPipeClosed
    std::atomic<uint32_t> result;      // the reader's closing result
    std::atomic<uint32_t> ringSize;    // kPipeRingSize
    std::atomic<uint32_t> readIndex;   // advanced by the reader
    std::atomic<uint32_t> writeIndex;  // advanced by the writer
    std::atomic<uint32_t> heartbeat;   // the reader's last tick
    std::atomic<uint32_t> notify;      // nonzero: the reader wants to be woken
    std::atomic<uint32_t> mapping;     // the reader's descriptor of the memory (information only)
    uint8_t ring[kPipeRingSize];
};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "pipe words are shared between processes");
static_assert(sizeof(std::atomic<uint32_t>) == 4, "pipe words are 32-bit");
static_assert(offsetof(tPipeArea, flags) == 4 && offsetof(tPipeArea, result) == 8 &&
                  offsetof(tPipeArea, ringSize) == 12 && offsetof(tPipeArea, readIndex) == 16 &&
                  offsetof(tPipeArea, writeIndex) == 20 && offsetof(tPipeArea, heartbeat) == 24 &&
                  offsetof(tPipeArea, notify) == 28 && offsetof(tPipeArea, mapping) == 32 &&
                  offsetof(tPipeArea, ring) == 36 && sizeof(tPipeArea) == kPipeAreaSize,
              "pipe area layout");

// ---------------------------------------------------------------------------
// The dispatcher's slot table.

enum : int32_t { kPipeFree = 0, kPipeTaken = 1, kPipeCreated = 2, kPipeOpen = 3 };

struct tPipeSlot {
    int32_t state;
    uint32_t counter;    // 16-bit counter of the slot's pipe
    uint8_t* view;       // the mapped memory, or null
    int memFd;           // the memory's descriptor (-1: none)
    int wakeOwn;         // event descriptor this side is woken through (-1: none)
    int wakePeer;        // event descriptor that wakes the other side (-1: none)
    uint32_t serverId;   // client slots: the ID the server gave the pipe
};

extern TQHandle PipeHandle;
extern tPipeSlot* PipeRec;
extern uint32_t gNumPipes;
extern int dbgPipe;                 // [DEBUG] "Local"
extern char gServerName[84];

uint32_t MakePipeID(uint32_t counter, uint32_t index);  // 0 for index 2500 or counter 0
uint32_t GetNextCounter();                              // 1-65535, wrapping, never 0
int ZOVInitPipeTable(uint32_t count);
void InitPipes(uint32_t first, uint32_t end);
uint32_t FindSlot(int32_t wanted, int32_t newState);  // gNumPipes when none
void FreeSlot(uint32_t index);
uint32_t FindPipeAddr(const uint8_t* view);           // 2500 when no slot holds it
uint32_t GetPipeIndex(uint32_t id, int check);
uint32_t GetPipeCounter(uint32_t id, int check);

tPipeArea* ZOVGetClientRxPipe(uint8_t* view);
tPipeArea* ZOVGetServerTxPipe(uint8_t* view);
tPipeArea* ZOVGetClientTxPipe(uint8_t* view);
tPipeArea* ZOVGetServerRxPipe(uint8_t* view);

// Client: finds the server, asks it for a pipe and maps the pipe's memory. The
// out ID names the local slot (its index and counter).
int ZOVOpenPipe(const char* serverName, uint32_t* pipeId, uint8_t** view);
// Server: starts listening for clients (0, or 1075 when the rendezvous socket
// cannot be made or another server already listens there).
int ZOVInitPipeDispatcher(const unsigned char* serverName);
// Server: stops listening and removes the rendezvous socket.
void ZOVEndPipeDispatcher();
// Server: the ID of the first pipe allocated on a client's request (state 2),
// which becomes accepted; 0 when there is none.
uint32_t ZOVAcceptPipe();
// Server: the view of an allocated pipe (1072 for a bad ID).
int ZOVCreatePipe(const char* serverName, uint32_t pipeId, uint8_t** view);
// Releases this side's hold on a pipe (freeFlag: the server's side) and clears *view.
void ZOVClosePipe(int freeFlag, uint8_t** view);
void ZOVAbortPipe(uint32_t pipeId, uint32_t result);
// Server: allocates one pipe as for a client's request: its ID, or 0.
uint32_t AllocPipe();

// The event descriptors of the pipe that holds `view` (-1 when unknown).
void ZOVPipeWakeFds(const uint8_t* view, int* own, int* peer);

// The folder of the rendezvous socket, made on demand (mode 0700, owned by the
// user); empty when it cannot be made safely.
std::string ZOVPipeFolder();
// The rendezvous socket's path: the folder and "ZOV-Pipe-0".
std::string ZOVPipeSocketPath();

// The user of the process at the other end of a connected Unix-domain socket.
// Every check of a peer goes through this function; tests replace it (null
// restores the SO_PEERCRED reader). Answers false when it cannot tell.
using tPipePeerUidFn = bool (*)(int fd, uid_t* uid);
void ZOVSetPipePeerUid(tPipePeerUidFn fn);
bool ZOVPipePeerIsOwnUser(int fd);

// The heartbeat clock, in 16-millisecond ticks. It must mean the same in both
// processes, so it is the system-wide monotonic clock; tests may replace it
// (null restores it).
using tPipeClockFn = uint32_t (*)();
void ZOVSetPipeClock(tPipeClockFn fn);
uint32_t PipeTickNow();

// Ring arithmetic on one area: the bytes waiting (-1 when an index is beyond
// the ring: a corrupt area; 0 for an area without a valid magic) and the free
// space (-1 when corrupt).
long PipeWaiting(const tPipeArea* area);
long PipeFree(const tPipeArea* area);
bool PipeMagicValid(const tPipeArea* area);

// ---------------------------------------------------------------------------
// The byte stream.

struct tPipePortParms {
    int32_t pipeId;             // "PIPEID" (server streams only)
    int16_t orig;               // "ORIG": 1 client, 0 the server's stream of an allocated pipe
    unsigned char server[32];   // "SERVER": at most 31 characters, length-prefixed
    uint8_t pad[2];
};
static_assert(sizeof(tPipePortParms) == 40, "the pipe's parameter record is 40 bytes");
extern const tKeyWordList PipePortTemplate[];

class CSerPipe : public CSerIO {
public:
    CSerPipe();
    ~CSerPipe() override;

    int Init(const tCfgRec* cfg, uint32_t flags) override;
    int Read(void* buffer, uint32_t* count) override;
    int Write(const void* buffer, uint32_t count) override;
    int WriteMulti(const void* buffer, uint32_t count, volatile int16_t** busy) override;
    void Flush(int input, int output) override;
    int Status(uint32_t* state, uint32_t* count) override;
    int Idle() override;
    int SerControl(int code) override;
    void NetAddrToStr(const tQVNetAddr* addr, char* text) override;

    // 0 server not there (1044) / attached; 1 waiting (kind 1); liveness (kind 2);
    // close wait (kind 3). See pipe.cpp.
    int PipeStatus(int kind);
    // Closes this side; keep leaves the memory mapped for the close wait.
    int Close(int keep);
    int ClosePipe(uint32_t result);
    int OpenPipe(int server);

    bool IsOpen() const { return rx != nullptr; }
    // The descriptor the server writes to when it has sent (-1 when not open);
    // it only fires while this side's receive area asks for notice.
    int WakeFd() const { return wakeOwn_; }
    static CSerPipe* NewCSerPipe();

    tPipePortParms parms{};
    char serverName[32] = {};
    tPipeArea* rx = nullptr;  // own receive area
    tPipeArea* tx = nullptr;  // own transmit area
    int32_t closed = 1;
    uint32_t readLen = 0;
    uint8_t* readDst = nullptr;
    uint32_t writeLen = 0;
    const uint8_t* writeSrc = nullptr;
    volatile int16_t writePending = 0;
    volatile int16_t readPending = 0;
    volatile int16_t zeroFlag = 0;  // handed out for a write already done
    int32_t rcClose = -1;           // this stream's close result (-1: not closed yet)

private:
    int WritePipe(const void* buffer, uint32_t count, volatile int16_t** busy);
    void CopyIn(const uint8_t* src, uint32_t count);
    void WakePeer();
    void Arm();
    void Disarm();
    static void OnWake(int fd, short revents, void* ctx);

    uint8_t* view_ = nullptr;
    int wakeOwn_ = -1;
    int wakePeer_ = -1;
    int armId_ = 0;
};

// Session states of the pipe session (besides those of the modem session).
enum : int32_t {
    kPipeSessClosing = kStreamSessClosing,
    kPipeSessOpening = kStreamSessOpening,
    kPipeSessListening = kStreamSessListening,
    kPipeSessCloseReq = 23
};

class CSessPipe : public CSessMdm {
public:
    CSessPipe();
    ~CSessPipe() override;

    int Open(int portType, const tCfgRec* cfg, uint32_t flags) override;
    using CSessMdm::Open;
    int Close() override;
    int Status(uint32_t* state, tZOVStatus* status) override;
    int Idle() override;
    void Debug(const char* text) override;

    CSerPipe* Pipe() const { return static_cast<CSerPipe*>(stream); }
};

// The in-process pipe: packets are taken by reference from the peer data link's
// transmit pool and handed back by freeing the peer's slot.
class CDLPipe : public CDLink {
public:
    CDLPipe();
    ~CDLPipe() override;

    int Idle() override;
    void ConnectPipe(CDLink* peer, int serverVersion);

    tTxPool* peerTx = nullptr;
    int32_t* peerFree = nullptr;
    int32_t takeIndex = 0;
    int32_t giveIndex = 0;
};

// Registers port types 15 (local pipe) and 0 (in-process pipe) with ZOVOpen and
// the pipe byte stream with the modem session; calling it again changes nothing.
void ZOVRegisterPipePorts();
