// Dynamic data exchange between programs of the same user: the DDEML calls the
// client's URL service, its automation stand-in and the mail shim use.
//
// A service registered with DdeNameService listens on a Unix-domain socket named
// "dde-<SERVICE>" (the name in upper case) in the user's private runtime folder (QvTempFolder: mode 0700,
// under XDG_RUNTIME_DIR when set). Every connection, on both sides, is checked
// with SO_PEERCRED: a peer running as another user is closed without a word. One
// connection is one conversation. The server side answers from the main loop's
// poll (platform/eventloop.h), so its callback runs on the program thread, inside
// GetMessageA / PeekMessageA, as DDEML calls it from message dispatch.
//
// The server side never waits for a peer: its answers are queued and sent as the
// peer takes them, and a conversation whose answers wait is not read meanwhile,
// so a peer that never reads holds up only itself. When no descriptor is left
// for a new conversation, a listener rests a moment (the connection stays
// queued) instead of waking the loop again and again.
//
// A synchronous client transaction waits for its answer with a time-out; while it
// waits it keeps the program's own descriptors served, so a client and a server in
// one process (tests, a program talking to itself) do not block each other.
//
// Wire frames (little-endian): a 32-bit body length (at most kDdeMaxFrame), then
// the body: one kind byte and its fields.
//   1 connect   u16 service length, service, u16 topic length, topic
//   2 request   u16 format, u16 item length, item
//   3 execute   u16 format, u32 data length, data
//   0x81 connect answer   u8 accepted
//   0x82 request answer   u8 has data, u16 format, u32 length, data
//   0x83 execute answer   u32 result flags (DDE_FACK when processed)
// Names are system-charset text; a frame that breaks these rules ends the
// conversation.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/clipboard.h"  // the clipboard formats DDE data travels in
#include "platform/wintypes.h"

// Opaque handles, defined by the implementation.
struct HSZ__;
struct HCONV__;
struct HDDEDATA__;
using HSZ = HSZ__*;
using HCONV = HCONV__*;
using HDDEDATA = HDDEDATA__*;

using PFNCALLBACK = HDDEDATA (*)(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                 uintptr_t data1, uintptr_t data2);

inline constexpr DWORD APPCLASS_STANDARD = 0x00000000;
inline constexpr DWORD APPCMD_CLIENTONLY = 0x00000010;
inline constexpr int CP_WINANSI = 1004;
inline constexpr int CP_WINUNICODE = 1200;

inline constexpr UINT XCLASS_BOOL = 0x1000;
inline constexpr UINT XCLASS_DATA = 0x2000;
inline constexpr UINT XCLASS_FLAGS = 0x4000;
inline constexpr UINT XCLASS_NOTIFICATION = 0x8000;
inline constexpr UINT XTYPF_NOBLOCK = 0x0002;
inline constexpr UINT XTYP_EXECUTE = 0x0050 | XCLASS_FLAGS;
inline constexpr UINT XTYP_CONNECT = 0x0060 | XCLASS_BOOL | XTYPF_NOBLOCK;
inline constexpr UINT XTYP_CONNECT_CONFIRM = 0x0070 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK;
inline constexpr UINT XTYP_REQUEST = 0x00B0 | XCLASS_DATA;
inline constexpr UINT XTYP_DISCONNECT = 0x00C0 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK;

inline constexpr UINT DNS_REGISTER = 0x0001;
inline constexpr UINT DNS_UNREGISTER = 0x0002;
inline constexpr UINT DDE_FACK = 0x8000;
inline constexpr DWORD TIMEOUT_ASYNC = 0xFFFFFFFF;

inline constexpr UINT DMLERR_NO_ERROR = 0;
inline constexpr UINT DMLERR_BUSY = 0x4001;
inline constexpr UINT DMLERR_DLL_NOT_INITIALIZED = 0x4003;
inline constexpr UINT DMLERR_INVALIDPARAMETER = 0x4006;
inline constexpr UINT DMLERR_NO_CONV_ESTABLISHED = 0x400A;
inline constexpr UINT DMLERR_NOTPROCESSED = 0x4009;
inline constexpr UINT DMLERR_REQUEST_TIMEOUT = 0x400D;
inline constexpr UINT DMLERR_SYS_ERROR = 0x400F;
inline constexpr UINT DMLERR_MEMORY_ERROR = 0x4008;

// The largest frame body either side accepts.
inline constexpr uint32_t kDdeMaxFrame = 8192;

UINT DdeInitializeA(DWORD* instance, PFNCALLBACK callback, DWORD command, DWORD reserved);
BOOL DdeUninitialize(DWORD instance);
UINT DdeGetLastError(DWORD instance);

HSZ DdeCreateStringHandleA(DWORD instance, LPCSTR text, int codePage);
BOOL DdeFreeStringHandle(DWORD instance, HSZ hsz);
// Copies the text (at most max - 1 bytes and a zero); with a null buffer the length.
DWORD DdeQueryStringA(DWORD instance, HSZ hsz, LPSTR buffer, DWORD max, int codePage);
// 0 when both name the same text (compared without regard to case), else -1 or 1.
int DdeCmpStringHandles(HSZ a, HSZ b);

// DNS_REGISTER: starts listening for the service; 0 when another program already
// serves it or the socket cannot be made. DNS_UNREGISTER: stops (a null service
// stops every service of the instance).
HDDEDATA DdeNameService(DWORD instance, HSZ service, HSZ reserved, UINT command);

// Null when no conversation could be made: DdeGetLastError tells
// DMLERR_REQUEST_TIMEOUT when a server of the service is there but did not
// answer in time (it may be busy), DMLERR_NO_CONV_ESTABLISHED otherwise.
HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, void* context);
// The same at the service's socket in the user's own folder (see
// QvDdeUserServicePath): a program of the user whatever its QV_HOME.
HCONV DdeConnectUser(DWORD instance, HSZ service, HSZ topic);
BOOL DdeDisconnect(HCONV conv);
// XTYP_REQUEST answers a data handle the caller frees; XTYP_EXECUTE answers
// (HDDEDATA)1 when the server processed the data. Null on failure, with *result
// (when given) and DdeGetLastError telling why.
HDDEDATA DdeClientTransaction(const BYTE* data, DWORD length, HCONV conv, HSZ item, UINT format, UINT type,
                              DWORD timeoutMs, DWORD* result);

HDDEDATA DdeCreateDataHandle(DWORD instance, const BYTE* source, DWORD length, DWORD offset, HSZ item,
                             UINT format, UINT command);
// Copies at most max bytes from offset; with a null buffer the data's size.
DWORD DdeGetData(HDDEDATA data, BYTE* buffer, DWORD max, DWORD offset);
BOOL DdeFreeDataHandle(HDDEDATA data);

// Serves the services' listeners and conversations of this process, and nothing
// else of the main loop, for at most `timeoutMs` (0: what is ready now). For a
// modal run that does not go through the main loop (a message box the desktop
// shows), so that other programs are still answered while it is up. Returns the
// number of descriptors served.
int QvDdeServe(int timeoutMs);

// The socket path of a service, the same for any case of its name ("" when the folder cannot be made or the name
// holds anything but letters, digits, '.', '_' and '-').
std::string QvDdeServicePath(const char* service);
// The socket of the service in the user's own folder (QvUserTempFolder), where
// a server also listens when its QV_HOME puts its own socket elsewhere and no
// other program serves the name there.
std::string QvDdeUserServicePath(const char* service);

// The user of the process at the other end of a connected socket. Every peer check
// goes through it; tests replace it (null restores the SO_PEERCRED reader).
using QvDdePeerUidFn = bool (*)(int fd, uid_t* uid);
void QvSetDdePeerUid(QvDdePeerUidFn fn);
