/*
 * Keeps use counts for the socket and internet layers, turns socket errors into link errors,
 * resolves host names and tells whether the machine has a network route. No library is actually
 * loaded: a load sets a flag and counts its user, and the matching unload clears the flag when the
 * last user leaves. A name lookup travels as a request through the task dispatcher to the worker
 * function, which leaves the address in the request for the caller to pick up. The worker also
 * serves the connection queries, whose answer is its return value.
 */
#include "link/netload.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

#include "foundation/sysservices.h"
#include "link/zoverrors.h"
#include "platform/errors.h"
#include "task/timers.h"

tWinSockFunc WinSockFunc = {0, 0};
tWinInetFunc WinInetFunc = {0, 0};
int32_t gDebugLinkFailures = 0;
int32_t gDebugLinkTracebacks = 0;

// Only the load that takes the count from zero reads the debug settings; nested loads just add a
// user. Each successful call needs one unload.
int LoadWinSockDLL() {
    if (WinSockFunc.loaded) {
        ++WinSockFunc.useCount;
        return 1;
    }
    // The current values serve as defaults, so a missing entry leaves the switches as they were.
    gDebugLinkFailures = TQGetPrivateProfileInt("DEBUG", "LinkFailures", gDebugLinkFailures);
    gDebugLinkTracebacks = TQGetPrivateProfileInt("DEBUG", "LinkTracebacks", gDebugLinkTracebacks);
    WinSockFunc.loaded = 1;
    WinSockFunc.useCount = 1;
    return 1;
}

void UnloadWinSockDLL() {
    // A surplus unload ends here, which keeps the count from going below zero.
    if (!WinSockFunc.loaded) return;
    if (--WinSockFunc.useCount <= 0) {
        WinSockFunc.useCount = 0;
        WinSockFunc.loaded = 0;
    }
}

int LoadWinInetDLL() {
    if (WinInetFunc.loaded) {
        ++WinInetFunc.useCount;
        return 1;
    }
    WinInetFunc.loaded = 1;
    WinInetFunc.useCount = 1;
    return 1;
}

void UnloadWinInetDLL() {
    if (!WinInetFunc.loaded) return;
    if (--WinInetFunc.useCount <= 0) {
        WinInetFunc.useCount = 0;
        WinInetFunc.loaded = 0;
    }
}

// Passing -1 means "take the last socket error", so call it before another socket call can replace
// that error. `report` only affects tracing, never the code returned.
int TranslateWinSockError(int error, int report) {
    if (error == -1) error = WSAGetLastError();
    switch (error) {
        case WSAEINVAL:
            if (report) TQTaskReport("ZOV/TCP: Unexpected WinSock error (EINVAL).");
            return kZOVErrLinkFailed;
        // This means "try again later", so it maps to the no-buffers code and not to a link
        // failure.
        case WSAEWOULDBLOCK:
            if (gDebugLinkFailures) TQTaskReport("ZOV: *** Translated EWOULDBLOCK to eNoBuffers.");
            return kZOVErrNoBuffers;
        case WSAENOTSOCK:
            if (gDebugLinkFailures && report) TQTaskReport("ZOV/TCP: Unexpected WinSock error (NOTSOCK).");
            return kZOVErrLinkFailed;
        case WSAEADDRINUSE:
            return kZOVErrBadSetup;
        case WSAENETDOWN:
        case WSAENETRESET:
        case WSAECONNABORTED:
        case WSAECONNRESET:
        case WSAENOTCONN:
        case WSAESHUTDOWN:
            if (gDebugLinkFailures && report)
                TQTaskReport("ZOV/TCP: Link failure. WinSock error %lu.", static_cast<unsigned long>(error));
            return kZOVErrLinkFailed;
        case WSAENETUNREACH:
        case WSAETIMEDOUT:
            return kZOVErrUnreachable;
        case WSAENOBUFS:
            if (gDebugLinkFailures) TQTaskReport("ZOV: *** Translated ENOBUFS to eMemory.");
            if (report) TQTaskReport("ZOV/TCP: No WinSock buffers.");
            return kZOVErrMemory;
        default:
            if (gDebugLinkFailures || report)
                TQTaskReport("ZOV/TCP: Unexpected WinSock error %ld.", static_cast<long>(error));
            return kZOVErrLinkFailed;
    }
}

namespace {

uint32_t LookupHost(const char* name) {
    if (!name || !*name) return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) return 0;
    uint32_t addr = 0;
    for (addrinfo* p = res; p; p = p->ai_next) {
        if (p->ai_family == AF_INET && p->ai_addr) {
            addr = reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
            break;
        }
    }
    freeaddrinfo(res);
    return addr;
}

// A default route in the kernel's IPv4 routing table counts as a LAN connection.
bool HasDefaultRoute() {
    FILE* f = std::fopen("/proc/net/route", "r");
    if (!f) return false;
    char line[256];
    bool found = false;
    std::fgets(line, sizeof line, f);  // header
    while (std::fgets(line, sizeof line, f)) {
        char iface[64];
        unsigned long dest = 1, flags = 0;
        // The gateway column is skipped and not counted, hence 3 conversions. A row "eth0 00000000
        // 0100A8C0 0003" gives dest 0 and flags 3; 3 & 1 is 1, the route is up, and it matches.
        // Presetting dest to 1 keeps an unparsed row from looking like a default route.
        if (std::sscanf(line, "%63s %lx %*x %lx", iface, &dest, &flags) == 3 && dest == 0 && (flags & 1)) {
            found = true;
            break;
        }
    }
    std::fclose(f);
    return found;
}

}  // namespace

int _ZOVInternetConnected() {
    if (!LoadWinInetDLL()) return -1;
    int state = HasDefaultRoute() ? 1 : 0;
    UnloadWinInetDLL();
    return state;
}

// Nothing is dialled: success just means that a default route already exists.
int _ZOVInternetConnect() {
    if (!LoadWinInetDLL()) return 0;
    int ok = HasDefaultRoute() ? 1 : 0;
    UnloadWinInetDLL();
    return ok;
}

int _ZOVInternetDisconnect() {
    if (!LoadWinInetDLL()) return 0;
    UnloadWinInetDLL();
    return 0;  // there is no dial-up connection to hang up
}

// For a lookup the return value is 0 even when the name is not found; the result is in param1,
// where 0 means failure. A -1 from the connection query becomes 0xFFFFFFFF here.
uint32_t zovWorker(tTQWorkerReq* request) {
    switch (request->cmd) {
        case kZOVWorkLookup:
            request->param1 = LookupHost(static_cast<const char*>(request->pParam1));
            return 0;
        case kZOVWorkConnected:
            return static_cast<uint32_t>(_ZOVInternetConnected());
        case kZOVWorkConnect:
            return static_cast<uint32_t>(_ZOVInternetConnect());
        case kZOVWorkDisconnect:
            return static_cast<uint32_t>(_ZOVInternetDisconnect());
        default:
            return 0;
    }
}

int ZOVLookupDNS(const char* hostName, uint32_t* address) {
    uint32_t addr = 0;
    int rc = kZOVErrUnreachable;
    if (LoadWinSockDLL()) {
        tTQWorkerReq req;
        oswInitReq(&req);
        req.cmd = kZOVWorkLookup;
        // The name is passed by pointer, not copied, and the lookup only reads it, so the
        // const_cast changes nothing for the caller.
        req.pParam1 = const_cast<char*>(hostName);
        // A dispatch that succeeds is not enough, since the worker reports an unresolved name only
        // through a zero param1.
        if (oswDispatchIO(&req, zovWorker, 0) == 0 && req.param1 != 0) rc = 0;
        addr = req.param1;
        UnloadWinSockDLL();
    }
    // Written on failure too, so callers should test the return code before using the address.
    if (address) *address = addr;
    return rc;
}
