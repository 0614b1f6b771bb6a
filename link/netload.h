// The network libraries of the link layer and the worker through which host-name
// look-ups and dial-up checks run. The socket library is linked with the program,
// so "loading" it always succeeds; the use count is kept so that every user pairs
// its load with an unload, and the debug switches are read at each first load.
#pragma once

#include <cstdint>

#include "task/worker.h"

struct tWinSockFunc {
    int loaded;
    int useCount;
};
struct tWinInetFunc {
    int loaded;
    int useCount;
};
extern tWinSockFunc WinSockFunc;
extern tWinInetFunc WinInetFunc;

// [DEBUG] "LinkFailures" and "LinkTracebacks", read when the socket library loads.
extern int32_t gDebugLinkFailures;
extern int32_t gDebugLinkTracebacks;

int LoadWinSockDLL();  // 1 when available
void UnloadWinSockDLL();
int LoadWinInetDLL();
void UnloadWinInetDLL();

// WinSock error number -> ZOV error number; -1 takes WSAGetLastError. With
// report set (or the LinkFailures switch) the unexpected cases are reported.
int TranslateWinSockError(int error, int report);

// Worker request types of zovWorker.
enum : uint32_t {
    kZOVWorkLookup = 1,        // pParam1: host name; param1 receives the address (network order)
    kZOVWorkConnected = 2,     // _ZOVInternetConnected
    kZOVWorkConnect = 3,       // _ZOVInternetConnect
    kZOVWorkDisconnect = 4,    // _ZOVInternetDisconnect
};
uint32_t zovWorker(tTQWorkerReq* request);

int _ZOVInternetConnected();   // 0 not connected, 1 LAN, 2 modem, 3 proxy, -1 unknown
int _ZOVInternetConnect();     // 1 connected
int _ZOVInternetDisconnect();

// Looks a host name up (IPv4). Stores the address in network byte order (0 when
// unknown) and answers 0, or 1044 when the name cannot be resolved.
int ZOVLookupDNS(const char* hostName, uint32_t* address);
