// The local pipe dispatcher: the per-process slot table, the rendezvous socket
// through which a server hands out pipes, and the client's request for one.

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "foundation/debug_out.h"
#include "foundation/handles.h"
#include "foundation/sysservices.h"
#include "link/transports/pipe.h"
#include "link/zoverrors.h"
#include "platform/eventloop.h"
#include "platform/locations.h"
#include "platform/peercred.h"

// Hands out local pipes between processes of one user. A server listens on a socket in a private
// folder; for an accepted client it claims a slot, makes the memory and two event descriptors, and
// sends them with the pipe's ID over the connection. The client checks and maps that memory into a
// slot of its own table, so the two sides share the pipe but not the slot index. A slot owns its
// descriptors and mapping until ZOVClosePipe releases them. The table sets itself up on first use,
// and it can move in memory when it grows.
TQHandle PipeHandle = 0;
tPipeSlot* PipeRec = nullptr;
uint32_t gNumPipes = 0;
int dbgPipe = 0;
char gServerName[84] = "Quenvar";

namespace {

constexpr int kErrNoId = 1018;
constexpr int kErrBadCounter = 1019;
constexpr int kErrNoPipe = 1075;
constexpr int kErrBadServerId = 1072;
constexpr int kRendezvousTimeoutMs = 5000;

bool bInit = true;
bool gPipeDebugRead = false;
uint32_t gCounter = 0;
int gListenFd = -1;
int gListenId = 0;
std::string gListenPath;

tPipePeerUidFn gPeerUid = nullptr;
tPipeClockFn gClock = nullptr;

void Trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char* fmt, ...) {
    if (!dbgPipe) return;
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    TQprintf("%s", text);
}

unsigned long AddrWord(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p) & 0xFFFFFFFFu); }

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Puts a slot back to empty without closing anything, so its descriptors must be closed or unset
// before. The counter is left as it is; AllocPipe and ZOVOpenPipe set a new one.
void ResetSlot(tPipeSlot& s) {
    s.state = kPipeFree;
    s.view = nullptr;
    s.memFd = s.wakeOwn = s.wakePeer = -1;
    s.serverId = 0;
}

void SetTimeouts(int fd) {
    timeval tv{kRendezvousTimeoutMs / 1000, (kRendezvousTimeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool SockAddr(const std::string& path, sockaddr_un* a) {
    *a = sockaddr_un{};
    a->sun_family = AF_UNIX;
    // The path must fit with its terminator, which the copy of size() + 1 bytes includes; a
    // shortened path would name a different socket. An empty path means that no folder was
    // available.
    if (path.empty() || path.size() >= sizeof a->sun_path) return false;
    std::memcpy(a->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A private folder: made 0700 when missing; an existing one must be a real
// directory of this user, and a wider mode is narrowed.
bool PrivateFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st{};
    // lstat does not follow a symbolic link, so a link in the folder's place is refused even if it
    // leads to a directory of this user.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    if ((st.st_mode & 0777) != 0700 && chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Hooks: the peer's user and the heartbeat clock.

void ZOVSetPipePeerUid(tPipePeerUidFn fn) { gPeerUid = fn; }

bool ZOVPipePeerIsOwnUser(int fd) {
    uid_t uid = 0;
    bool known = gPeerUid ? gPeerUid(fd, &uid) : QvSocketPeerUid(fd, &uid);
    return known && uid == geteuid();
}

void ZOVSetPipeClock(tPipeClockFn fn) { gClock = fn; }

uint32_t PipeTickNow() {
    if (gClock) return gClock();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // Milliseconds divided by 16 and cut to 32 bits: 1000 seconds give 62500. The count wraps, so
    // ticks are to be compared by their difference.
    return static_cast<uint32_t>(ms / 16);
}

// ---------------------------------------------------------------------------
// Rendezvous folder.

std::string ZOVPipeFolder() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    // A relative XDG_RUNTIME_DIR is ignored like an unset one, as it would mean different folders
    // in processes with different working directories.
    std::string base = (xdg && *xdg == '/') ? std::string(xdg) : QvTempFolder();
    if (base.empty()) return "";
    std::string folder = base + "/zovpipe";
    return PrivateFolder(folder) ? folder : "";
}

std::string ZOVPipeSocketPath() {
    std::string folder = ZOVPipeFolder();
    return folder.empty() ? "" : folder + "/ZOV-Pipe-0";
}

// ---------------------------------------------------------------------------
// Slot table.

uint32_t MakePipeID(uint32_t counter, uint32_t index) {
    if (index == kPipeNoSlot || (counter & 0xFFFF) == 0) return 0;
    // The counter goes into the high half and the slot index into the low half: counter 3 in slot
    // 5 gives 0x00030005. A counter of 0 is refused, which keeps 0 free as the sign for no pipe.
    return ((counter & 0xFFFF) << 16) | (index & 0xFFFF);
}

uint32_t GetNextCounter() {
    gCounter = (gCounter + 1) & 0xFFFF;
    if (gCounter == 0) gCounter = 1;
    return gCounter;
}

// Empties the slots from first up to end, where 0 stands for the end of the table. Without a table
// it calls ZOVInitPipeTable, which comes back here once the table exists; that is why it returns
// without filling slots itself. Slots in use must lie outside the range, as their descriptors and
// view are forgotten, not released.
void InitPipes(uint32_t first, uint32_t end) {
    if (!gPipeDebugRead) {
        gPipeDebugRead = true;
        dbgPipe = TQGetPrivateProfileInt("DEBUG", "Local", 0);
    }
    if (!PipeRec) {
        ZOVInitPipeTable(kPipeDefaultSlots);
        return;
    }
    if (end == 0 || end > gNumPipes) end = gNumPipes;
    for (uint32_t i = first; i < end; ++i) {
        ResetSlot(PipeRec[i]);
        PipeRec[i].counter = GetNextCounter();
    }
    bInit = false;
}

// Makes the table or enlarges it; a smaller count leaves it as it is. The count stays below 2500,
// the value that stands for no slot.
int ZOVInitPipeTable(uint32_t count) {
    if (count == 0 || count >= kPipeNoSlot) return kZOVErrBadSetup;
    if (!PipeRec) {
        gNumPipes = 0;
        PipeHandle = TQNewHandleClr(count * sizeof(tPipeSlot));
        if (!PipeHandle) return kZOVErrMemory;
        PipeRec = static_cast<tPipeSlot*>(TQLock(PipeHandle, nullptr));
        if (!PipeRec) {
            TQDispose(&PipeHandle);
            return kZOVErrMemory;
        }
        gNumPipes = count;
        InitPipes(0, 0);
        return 0;
    }
    if (gNumPipes >= count) return 0;
    // The block may move when it is resized, so it is unlocked first and PipeRec is fetched again
    // afterwards. References to slots must not be kept across this call.
    TQUnLock(PipeHandle, 0);
    int rc = TQSetHandleSize(PipeHandle, count * sizeof(tPipeSlot));
    PipeRec = static_cast<tPipeSlot*>(TQLock(PipeHandle, nullptr));
    if (rc == 0 && PipeRec) {
        uint32_t old = gNumPipes;
        gNumPipes = count;
        // Just the added slots are initialised, so pipes in use keep their state. The reset would
        // be needed even for zeroed memory, because 0 is a real descriptor and -1 means none.
        InitPipes(old, count);
    }
    return rc;
}

// Finds the lowest slot in the wanted state and changes its state in the same step, so a following
// search does not hand it out again. Without a match, or without a table, the result is gNumPipes,
// which callers test with >=.
uint32_t FindSlot(int32_t wanted, int32_t newState) {
    if (bInit) InitPipes(0, 0);
    for (uint32_t i = 0; i < gNumPipes; ++i) {
        if (PipeRec[i].state == wanted) {
            Trace("QV/Pipe: Allocating slot %lu (%lu -> %lu).\n", static_cast<unsigned long>(i),
                  static_cast<unsigned long>(wanted), static_cast<unsigned long>(newState));
            PipeRec[i].state = newState;
            return i;
        }
    }
    return gNumPipes;
}

// Closes the slot's descriptors but does not unmap the view, so the caller has to do that first;
// afterwards the slot no longer knows the address.
void FreeSlot(uint32_t index) {
    Trace("QV/Pipe: Freeing slot %lu.\n", static_cast<unsigned long>(index));
    if (index == kPipeNoSlot || index >= gNumPipes) return;
    tPipeSlot& s = PipeRec[index];
    if (s.state == kPipeFree) return;
    CloseFd(s.memFd);
    CloseFd(s.wakeOwn);
    CloseFd(s.wakePeer);
    ResetSlot(s);
}

uint32_t FindPipeAddr(const uint8_t* view) {
    // A null view has to be refused here, since free slots hold null and the search would return
    // the first of them.
    if (bInit || !view) return kPipeNoSlot;
    for (uint32_t i = 0; i < gNumPipes; ++i) {
        if (PipeRec[i].view == view) return i;
    }
    return kPipeNoSlot;
}

uint32_t GetPipeIndex(uint32_t id, int check) {
    uint32_t index = id & 0xFFFF;
    if (id == 0 || index >= gNumPipes) return kPipeNoSlot;
    if (check) {
        uint32_t c = PipeRec[index].counter;
        // The counter tells apart the pipes that used the same slot: once slot 5 has gone from
        // counter 3 to counter 4, the ID 0x00030005 no longer matches. Without check, the index
        // alone decides.
        if (c == 0 || c != (id >> 16)) return kPipeNoSlot;
    }
    return index;
}

uint32_t GetPipeCounter(uint32_t id, int check) {
    return GetPipeIndex(id, check) == kPipeNoSlot ? 0 : id >> 16;
}

tPipeArea* ZOVGetClientRxPipe(uint8_t* view) { return reinterpret_cast<tPipeArea*>(view); }
tPipeArea* ZOVGetServerTxPipe(uint8_t* view) { return reinterpret_cast<tPipeArea*>(view); }

tPipeArea* ZOVGetClientTxPipe(uint8_t* view) {
    if (!view) return nullptr;
    uint32_t size = reinterpret_cast<tPipeArea*>(view)->ringSize.load(std::memory_order_acquire);
    // A size of 0 passes: CreatePipeMemory asks for this area while the new memory is still blank,
    // before it writes the sizes.
    if (size > kPipeRingSize) return nullptr;
    // Area 1 is at its fixed place whatever the first area claims: the memory
    // holds two full areas.
    return reinterpret_cast<tPipeArea*>(view + kPipeAreaSize);
}
tPipeArea* ZOVGetServerRxPipe(uint8_t* view) { return ZOVGetClientTxPipe(view); }

// The slot goes on owning the descriptors; the caller may poll and write them but must not close
// them.
void ZOVPipeWakeFds(const uint8_t* view, int* own, int* peer) {
    uint32_t i = FindPipeAddr(view);
    *own = i == kPipeNoSlot ? -1 : PipeRec[i].wakeOwn;
    *peer = i == kPipeNoSlot ? -1 : PipeRec[i].wakePeer;
}

// ---------------------------------------------------------------------------
// Server: creating pipes.

namespace {

// Makes the memory and the event descriptors of a new pipe in slot `index`.
int CreatePipeMemory(uint32_t id) {
    uint32_t index = GetPipeIndex(id, 1);
    if (index == kPipeNoSlot) return kErrNoId;
    uint32_t counter = GetPipeCounter(id, 1);
    if (!counter) return kErrBadCounter;
    char name[32];
    std::snprintf(name, sizeof name, "ZOV-Pipe-%lu", static_cast<unsigned long>(counter));
    Trace("QV/Pipe: Creating new pipe ID=%08lX (\"%s\")\n", static_cast<unsigned long>(id), name);
    int fd = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // The size is set before the seals, since F_SEAL_GROW would make the kernel refuse it.
    // F_SEAL_SHRINK is what UsableMemory asks for on the client's side.
    if (fd >= 0 && (ftruncate(fd, kPipeMemSize) != 0 ||
                    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        TQprintf("QV/Pipe: Could not %s pipe.\n", "create");
        return kErrNoPipe;
    }
    Trace("QV/Pipe: Allocating 2 %lu-byte memory pipe buffers\n", static_cast<unsigned long>(kPipeAreaSize));
    void* mem = mmap(nullptr, kPipeMemSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mem == MAP_FAILED) {
        TQprintf("QV/Pipe: Could not map pipe memory.\n");
        close(fd);
        return kErrNoPipe;
    }
    // Non-blocking, because the woken side reads the counter until a read fails, and a blocking
    // read would stop it there.
    int toClient = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    int toServer = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (toClient < 0 || toServer < 0) {
        if (toClient >= 0) close(toClient);
        if (toServer >= 0) close(toServer);
        munmap(mem, kPipeMemSize);
        close(fd);
        return kErrNoPipe;
    }
    auto* view = static_cast<uint8_t*>(mem);
    std::memset(view, 0, kPipeMemSize);  // a new memfd is zero already; this states it
    uint32_t now = PipeTickNow();
    for (tPipeArea* a : {ZOVGetServerTxPipe(view), ZOVGetServerRxPipe(view)}) {
        a->ringSize.store(kPipeRingSize, std::memory_order_relaxed);
        a->heartbeat.store(now, std::memory_order_relaxed);
    }
    tPipeArea* own = ZOVGetServerRxPipe(view);
    own->mapping.store(static_cast<uint32_t>(fd), std::memory_order_relaxed);
    own->heartbeat.store(now, std::memory_order_release);
    tPipeSlot& s = PipeRec[index];
    s.view = view;
    s.state = kPipeCreated;
    s.memFd = fd;
    s.wakeOwn = toServer;
    s.wakePeer = toClient;
    Trace("QV/Pipe: Pipe open at %08lX.\n", AddrWord(view));
    return 0;
}

// Answers one client on the accepted connection.
void ServeClient(int fd) {
    // Clients are served one after another inside the poll callback, so the timeouts of 5 seconds
    // keep a silent client from holding up the program for good.
    SetTimeouts(fd);
    if (!ZOVPipePeerIsOwnUser(fd)) {
        Trace("QV/Pipe: Refused a client of another user.\n");
        return;
    }
    uint32_t request = 0;
    ssize_t n;
    do {
        n = recv(fd, &request, sizeof request, MSG_WAITALL);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof request)) return;
    uint32_t id = 0;
    if (request == kPipeAllocRequest) {
        Trace("QV/Pipe: WinProc pipe allocation request.\n");
        // Any other request leaves the ID at 0 and is answered with it, without descriptors, which
        // the client takes as a failure.
        id = AllocPipe();
    }
    msghdr msg{};
    iovec iov{&id, sizeof id};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))] = {};
    uint32_t index = GetPipeIndex(id, 1);
    if (id && index != kPipeNoSlot) {
        const tPipeSlot& s = PipeRec[index];
        // The order is part of the protocol: ZOVOpenPipe takes them as memory, own wake and peer
        // wake, so the two event descriptors are swapped against this slot. The kernel duplicates
        // them for the client, and the server keeps its own.
        int fds[3] = {s.memFd, s.wakePeer, s.wakeOwn};  // memory, the client's wake, the server's wake
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof fds);
        std::memcpy(CMSG_DATA(c), fds, sizeof fds);
    }
    do {
        n = sendmsg(fd, &msg, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof id) && id) {
        // The client never got it: the pipe goes back.
        uint8_t* view = PipeRec[index].view;
        ZOVClosePipe(1, &view);
    }
}

void OnRendezvous(int, short, void*) {
    for (;;) {
        // The listening socket is non-blocking, so the loop ends when no connection is left. The
        // accepted socket blocks, which is what gives the timeouts of ServeClient their effect.
        int fd = accept4(gListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        ServeClient(fd);
        close(fd);
    }
}

}  // namespace

uint32_t AllocPipe() {
    uint32_t index = FindSlot(kPipeFree, kPipeTaken);
    if (index >= gNumPipes) return 0;
    // A fresh counter gives the reused slot a new ID. It has to be in the slot before
    // CreatePipeMemory runs, which checks the ID against it.
    uint32_t counter = GetNextCounter();
    PipeRec[index].counter = counter;
    uint32_t id = MakePipeID(counter, index);
    Trace("QV/Pipe: Pipe assigned ID=%08lX.\n", static_cast<unsigned long>(id));
    if (CreatePipeMemory(id) != 0) {
        FreeSlot(index);
        PipeRec[index].state = kPipeFree;
        return 0;
    }
    uint8_t* view = PipeRec[index].view;
    tPipeArea* srx = ZOVGetServerRxPipe(view);
    tPipeArea* stx = ZOVGetServerTxPipe(view);
    srx->magic.store(kPipeMagicServer, std::memory_order_relaxed);
    srx->ringSize.store(kPipeRingSize, std::memory_order_relaxed);
    // The client refuses a pipe whose server area is not attached, and it may look before the
    // server has opened its own stream, so the bit is set already here.
    srx->flags.store(kPipeAttached, std::memory_order_release);
    stx->magic.store(kPipeMagicClient, std::memory_order_relaxed);
    stx->ringSize.store(kPipeRingSize, std::memory_order_release);
    PipeRec[index].state = kPipeCreated;
    return id;
}

int ZOVInitPipeDispatcher(const unsigned char* serverName) {
    // The name is length-prefixed. It is cut to 83 bytes to leave room for the terminator, and
    // null or length 0 gives an empty name.
    int n = serverName ? serverName[0] : 0;
    if (n > 83) n = 83;
    if (n) std::memcpy(gServerName, serverName + 1, n);
    gServerName[n] = 0;
    if (bInit) InitPipes(0, 0);
    if (gListenFd >= 0) return 0;
    std::string path = ZOVPipeSocketPath();
    sockaddr_un a{};
    if (!SockAddr(path, &a)) return kErrNoPipe;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return kErrNoPipe;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // A socket left behind by a server that ended: replaced, unless a
        // server still answers there.
        int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool alive = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (probe >= 0) close(probe);
        struct stat st{};
        // unlink runs after the path has proved to be a socket of this user, so a plain file or
        // another user's entry is left alone.
        if (alive || lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid() ||
            unlink(path.c_str()) != 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            return kErrNoPipe;
        }
    }
    if (listen(fd, 8) != 0) {
        close(fd);
        unlink(path.c_str());
        return kErrNoPipe;
    }
    gListenFd = fd;
    gListenPath = path;
    gListenId = QvAddPollDescriptor(fd, POLLIN, OnRendezvous, nullptr);
    Trace("QV/Pipe: Pipe window (\"%s\") handle is %08lX.\n", path.c_str(), static_cast<unsigned long>(fd));
    return 0;
}

void ZOVEndPipeDispatcher() {
    // Polling stops before the descriptor is closed, as its number could be given out again. Pipes
    // already handed out live on.
    if (gListenId > 0) QvRemovePollDescriptor(gListenId);
    gListenId = 0;
    if (gListenFd >= 0) {
        close(gListenFd);
        unlink(gListenPath.c_str());
    }
    gListenFd = -1;
    gListenPath.clear();
}

uint32_t ZOVAcceptPipe() {
    // Moving the slot to kPipeOpen makes an allocated pipe come out once. Among several, the
    // lowest slot comes first, which need not be the oldest pipe.
    uint32_t index = FindSlot(kPipeCreated, kPipeOpen);
    if (index >= gNumPipes) return 0;
    return MakePipeID(PipeRec[index].counter, index);
}

// Creates nothing: AllocPipe has already made the memory, and this looks it up by ID. On a bad ID
// *view is left untouched.
int ZOVCreatePipe(const char*, uint32_t pipeId, uint8_t** view) {
    if (bInit) InitPipes(0, 0);
    uint32_t index = GetPipeIndex(pipeId, 1);
    if (index == kPipeNoSlot || !PipeRec[index].view) {
        Trace("QV/Pipe: Create pipe failed - bad ID.\n");
        return kErrBadServerId;
    }
    *view = PipeRec[index].view;
    Trace("QV/Pipe: Create pipe returned %08lX.\n", AddrWord(*view));
    return 0;
}

// The flag changes just the trace text. A null or unknown view is ignored, so a second call on the
// cleared pointer does nothing.
void ZOVClosePipe(int freeFlag, uint8_t** view) {
    uint8_t* v = view ? *view : nullptr;
    Trace("QV/Pipe: %s pipe at %08lX.\n", freeFlag ? "Freeing" : "Closing", AddrWord(v));
    if (view) *view = nullptr;
    uint32_t index = FindPipeAddr(v);
    if (!v || index == kPipeNoSlot) return;
    // The descriptor closed is the slot's own, never a number read from the
    // shared memory, which the other process can write.
    munmap(v, kPipeMemSize);
    PipeRec[index].view = nullptr;
    FreeSlot(index);
}

// Ends a pipe from the server's side without a stream. The closed state goes into the area that
// the client writes to, where its next PipeStatus(2) finds it. No CSerPipe of this process may
// still be using the view, since the memory is unmapped here.
void ZOVAbortPipe(uint32_t pipeId, uint32_t result) {
    uint32_t index = GetPipeIndex(pipeId, 1);
    if (index == kPipeNoSlot || !PipeRec[index].view) return;
    Trace("QV/Pipe: Abort pipe ID=%08lX, rc=%lu.\n", static_cast<unsigned long>(pipeId),
          static_cast<unsigned long>(result));
    uint8_t* view = PipeRec[index].view;
    tPipeArea* a = ZOVGetServerRxPipe(view);
    a->result.store(result, std::memory_order_relaxed);
    a->flags.store((a->flags.load(std::memory_order_relaxed) & ~kPipeAttached) | kPipeClosed,
                   std::memory_order_release);
    ZOVClosePipe(1, &view);
}

// ---------------------------------------------------------------------------
// Client: asking the server for a pipe.

namespace {

// Receives the answer: the ID and the three descriptors (closed again unless
// all three came).
bool ReceiveAnswer(int fd, uint32_t* id, int fds[3]) {
    fds[0] = fds[1] = fds[2] = -1;
    msghdr msg{};
    iovec iov{id, sizeof *id};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = recvmsg(fd, &msg, MSG_WAITALL | MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    int got = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int f;
            std::memcpy(&f, CMSG_DATA(c) + i * sizeof(int), sizeof f);
            if (got < 3) {
                fds[got++] = f;
            } else {
                // A descriptor beyond the third is already open in this process and has to be
                // closed, or it would leak.
                close(f);
            }
        }
    }
    bool ok = n == static_cast<ssize_t>(sizeof *id) && !(msg.msg_flags & MSG_CTRUNC) && got == 3 && *id != 0;
    if (!ok) {
        for (int i = 0; i < 3; ++i) CloseFd(fds[i]);
    }
    return ok;
}

// The memory must be exactly one pipe's size and sealed against shrinking, so
// the other process cannot pull pages from under the mapping.
bool UsableMemory(int fd) {
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(kPipeMemSize)) return false;
    int seals = fcntl(fd, F_GET_SEALS);
    return seals >= 0 && (seals & F_SEAL_SHRINK);
}

}  // namespace

int ZOVOpenPipe(const char* serverName, uint32_t* pipeId, uint8_t** view) {
    *pipeId = 0;
    *view = nullptr;
    if (bInit) InitPipes(0, 0);
    const char* name = serverName ? serverName : "";
    std::string path = ZOVPipeSocketPath();
    sockaddr_un a{};
    int fd = -1;
    if (SockAddr(path, &a)) fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) close(fd);
        Trace("QV/Pipe: Could not find server \"%s\" (1044).\n", name);
        return kZOVErrUnreachable;
    }
    if (!ZOVPipePeerIsOwnUser(fd)) {
        close(fd);
        Trace("QV/Pipe: Server \"%s\" runs as another user; refused (1044).\n", name);
        return kZOVErrUnreachable;
    }
    Trace("QV/Pipe: Found server \"%s\" (%08lX).\n", name, static_cast<unsigned long>(fd));
    SetTimeouts(fd);

    // The slot is claimed before the request goes out, so a full table does not make the server
    // allocate a pipe in vain.
    uint32_t index = FindSlot(kPipeFree, kPipeTaken);
    if (index >= gNumPipes) {
        close(fd);
        return kErrNoPipe;
    }
    uint32_t request = kPipeAllocRequest;
    uint32_t id = 0;
    int fds[3] = {-1, -1, -1};
    bool answered = send(fd, &request, sizeof request, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof request) &&
                    ReceiveAnswer(fd, &id, fds);
    close(fd);
    Trace("QV/Pipe: Server returned ID=%08lX.\n", static_cast<unsigned long>(id));
    if (!answered) {
        FreeSlot(index);
        return kErrNoId;
    }
    tPipeSlot& s = PipeRec[index];
    // From here on the slot owns the descriptors, and FreeSlot closes them on the failures below.
    s.memFd = fds[0];
    s.wakeOwn = fds[1];
    s.wakePeer = fds[2];
    s.serverId = id;
    // The server's counter is combined with the local index: server ID 0x00070002 in local slot 0
    // becomes 0x00070000 here, and GetPipeIndex accepts that ID in this process.
    s.counter = id >> 16;
    Trace("QV/Pipe: Open existing pipe ID=%08lX (\"%s\")\n", static_cast<unsigned long>(id), name);
    if (!UsableMemory(s.memFd)) {
        TQprintf("QV/Pipe: Could not %s pipe.\n", "open existing");
        FreeSlot(index);
        return kZOVErrUnreachable;
    }
    void* mem = mmap(nullptr, kPipeMemSize, PROT_READ | PROT_WRITE, MAP_SHARED, s.memFd, 0);
    if (mem == MAP_FAILED) {
        TQprintf("QV/Pipe: Could not map pipe memory.\n");
        FreeSlot(index);
        return kErrNoPipe;
    }
    s.view = static_cast<uint8_t*>(mem);
    s.state = kPipeOpen;
    tPipeArea* own = ZOVGetClientRxPipe(s.view);
    own->mapping.store(static_cast<uint32_t>(s.memFd), std::memory_order_relaxed);
    own->heartbeat.store(PipeTickNow(), std::memory_order_release);
    *pipeId = MakePipeID(s.counter, index);
    *view = s.view;
    Trace("QV/Pipe: Pipe open at %08lX.\n", AddrWord(s.view));
    return 0;
}
