// The Win32 last-error slot and the error numbers the lower layers report.
// Failures from POSIX calls are mapped from errno to the Win32 and WinSock numbers
// at the platform edge, so the translation tables written against those numbers
// apply unchanged.
#pragma once

#include "platform/wintypes.h"

// Win32 error codes (values as Windows defines them).
inline constexpr DWORD ERROR_SUCCESS = 0;
// The same value as ERROR_SUCCESS, so either name can be used in a test, but the two cannot both
// be labels in one switch.
inline constexpr DWORD NO_ERROR = 0;
inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
// Given both for EMFILE, the limit of the process, and for ENFILE, the limit of the whole system.
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
// ENOMEM is translated to this number and not to ERROR_OUTOFMEMORY (14), so a test for 14 alone
// misses allocation failures that come from errno.
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_BAD_FORMAT = 11;
inline constexpr DWORD ERROR_INVALID_ACCESS = 12;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_OUTOFMEMORY = 14;
inline constexpr DWORD ERROR_INVALID_DRIVE = 15;
inline constexpr DWORD ERROR_CURRENT_DIRECTORY = 16;
// The result for EXDEV, which a rename gives when source and target lie on different file systems.
// A caller that sees it has to copy and delete instead of renaming.
inline constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
// On Windows this marks the normal end of a directory listing. No errno value is translated to it,
// so code that lists directories has to set it itself.
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_WRITE_PROTECT = 19;
inline constexpr DWORD ERROR_BAD_UNIT = 20;
inline constexpr DWORD ERROR_NOT_READY = 21;
inline constexpr DWORD ERROR_BAD_COMMAND = 22;
inline constexpr DWORD ERROR_CRC = 23;
inline constexpr DWORD ERROR_BAD_LENGTH = 24;
inline constexpr DWORD ERROR_SEEK = 25;
inline constexpr DWORD ERROR_WRITE_FAULT = 29;
inline constexpr DWORD ERROR_READ_FAULT = 30;
// Doubles as the answer for EIO and for any errno without its own case, so it says little about
// the cause.
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_LOCK_VIOLATION = 33;
// A POSIX read reports the end of a file by returning 0 and not through errno, so the errno
// translation never yields this code.
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_BAD_NETPATH = 53;
inline constexpr DWORD ERROR_NETWORK_BUSY = 54;
inline constexpr DWORD ERROR_DEV_NOT_EXIST = 55;
inline constexpr DWORD ERROR_UNEXP_NET_ERR = 59;
inline constexpr DWORD ERROR_NETNAME_DELETED = 64;
inline constexpr DWORD ERROR_NETWORK_ACCESS_DENIED = 65;
inline constexpr DWORD ERROR_BAD_NET_NAME = 67;
// Distinct from ERROR_ALREADY_EXISTS (183), which is what EEXIST becomes. Code that handles
// "exists" after a translated failure must test for 183.
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_CANNOT_MAKE = 82;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_BROKEN_PIPE = 109;
inline constexpr DWORD ERROR_OPEN_FAILED = 110;
inline constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
// ENOSPC and EDQUOT both become this number, so a used-up quota looks like a full disk.
// ERROR_HANDLE_DISK_FULL (39) is a separate code that the translation does not return.
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_CALL_NOT_IMPLEMENTED = 120;
// One of three timeout codes here, beside WAIT_TIMEOUT (258) and ERROR_TIMEOUT (1460). ETIMEDOUT
// gives this one, so the three must not be treated as interchangeable.
inline constexpr DWORD ERROR_SEM_TIMEOUT = 121;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
inline constexpr DWORD ERROR_SEEK_ON_DEVICE = 132;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
inline constexpr DWORD ERROR_PATH_BUSY = 148;
inline constexpr DWORD ERROR_BAD_ARGUMENTS = 160;
inline constexpr DWORD ERROR_BAD_PATHNAME = 161;
inline constexpr DWORD ERROR_BUSY = 170;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
inline constexpr DWORD ERROR_BAD_PIPE = 230;
inline constexpr DWORD ERROR_PIPE_BUSY = 231;
inline constexpr DWORD ERROR_NO_DATA = 232;
// ENOTCONN in the Win32 translation gives this number and not ERROR_NOT_CONNECTED (2250). The
// socket translation gives WSAENOTCONN for the same errno.
inline constexpr DWORD ERROR_PIPE_NOT_CONNECTED = 233;
inline constexpr DWORD ERROR_MORE_DATA = 234;
// Besides being an error code, this is the value that the Win32 wait functions return when the
// time runs out, hence the name without the ERROR_ prefix.
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_INVALID_ADDRESS = 487;
inline constexpr DWORD ERROR_OPERATION_ABORTED = 995;
inline constexpr DWORD ERROR_IO_INCOMPLETE = 996;
// Means that the operation has not finished rather than that it failed. EAGAIN and EINPROGRESS
// both arrive as this code, so check for it before treating a result as fatal.
inline constexpr DWORD ERROR_IO_PENDING = 997;
inline constexpr DWORD ERROR_NOACCESS = 998;
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;
inline constexpr DWORD ERROR_BADKEY = 1010;
inline constexpr DWORD ERROR_CANTOPEN = 1011;
inline constexpr DWORD ERROR_CANTREAD = 1012;
inline constexpr DWORD ERROR_CANTWRITE = 1013;
inline constexpr DWORD ERROR_REGISTRY_CORRUPT = 1015;
inline constexpr DWORD ERROR_KEY_DELETED = 1018;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
inline constexpr DWORD ERROR_TOO_MANY_LINKS = 1142;
inline constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
inline constexpr DWORD ERROR_NOT_FOUND = 1168;
inline constexpr DWORD ERROR_NO_NETWORK = 1222;
inline constexpr DWORD ERROR_CANCELLED = 1223;
inline constexpr DWORD ERROR_CONNECTION_REFUSED = 1225;
inline constexpr DWORD ERROR_GRACEFUL_DISCONNECT = 1226;
inline constexpr DWORD ERROR_ADDRESS_ALREADY_ASSOCIATED = 1227;
// Kept apart from ERROR_HOST_UNREACHABLE so that ENETUNREACH and EHOSTUNREACH stay distinguishable
// by number, although the text lookup words both the same way.
inline constexpr DWORD ERROR_NETWORK_UNREACHABLE = 1231;
inline constexpr DWORD ERROR_HOST_UNREACHABLE = 1232;
inline constexpr DWORD ERROR_CONNECTION_ABORTED = 1236;
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;
inline constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
inline constexpr DWORD ERROR_NO_SYSTEM_RESOURCES = 1450;
inline constexpr DWORD ERROR_TIMEOUT = 1460;
inline constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
inline constexpr DWORD ERROR_NOT_CONNECTED = 2250;

// WinSock error numbers.
inline constexpr int WSABASEERR = 10000;
// The numbers up to WSAEREMOTE are WSABASEERR plus the classic BSD errno, here 10000 + 4. Linux
// numbers many of these errors differently: ECONNRESET is 104 there but 10054 here. Adding the
// base to errno would therefore give wrong results, and the translation has to go name by name.
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
// Also the fallback for an errno without its own case in the socket translation, so it does not
// always mean that an argument was bad.
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
// The errno translation does not produce this number, even for EINPROGRESS. Code that waits for a
// pending connect must test for WSAEWOULDBLOCK.
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEDESTADDRREQ = 10039;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEPROTOTYPE = 10041;
inline constexpr int WSAENOPROTOOPT = 10042;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAESOCKTNOSUPPORT = 10044;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEPFNOSUPPORT = 10046;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAENETRESET = 10052;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
// Stands for any lack of memory on the socket side: ENOBUFS, ENOMEM and the resolver's EAI_MEMORY
// all become this number.
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETOOMANYREFS = 10059;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAELOOP = 10062;
inline constexpr int WSAENAMETOOLONG = 10063;
inline constexpr int WSAEHOSTDOWN = 10064;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSAENOTEMPTY = 10066;
inline constexpr int WSAEPROCLIM = 10067;
inline constexpr int WSAEUSERS = 10068;
inline constexpr int WSAEDQUOT = 10069;
inline constexpr int WSAESTALE = 10070;
inline constexpr int WSAEREMOTE = 10071;
inline constexpr int WSASYSNOTREADY = 10091;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSAEDISCON = 10101;
// A resolver result, given for EAI_SERVICE, although it lies outside the block of resolver numbers
// that starts at 11001. A range check from 11001 up would miss it.
inline constexpr int WSATYPE_NOT_FOUND = 10109;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;
// An alias with the same value as WSANO_DATA, so a switch can list only one of the two.
inline constexpr int WSANO_ADDRESS = WSANO_DATA;

// The calling thread's last error. WSAGetLastError and WSASetLastError read and
// write the same per-thread slot, as on Windows.
DWORD GetLastError();
// Overwrites the slot unconditionally, also with ERROR_SUCCESS. Read an error before making
// another call that may store its own.
void SetLastError(DWORD code);
int WSAGetLastError();
// Stores into the slot that GetLastError reads, so after WSASetLastError(WSAECONNRESET)
// GetLastError returns 10054 on the same thread.
void WSASetLastError(int code);

// errno -> Win32 error code (file and general calls). 0 gives ERROR_SUCCESS; a
// value without a closer match gives ERROR_GEN_FAILURE.
DWORD QvWin32ErrorFromErrno(int e);
// errno -> WinSock error number (socket calls). EINPROGRESS and EAGAIN give
// WSAEWOULDBLOCK, the answer of a non-blocking connect or receive on Windows.
// 0 gives 0; a value without a closer match gives WSAEINVAL.
int QvWinSockErrorFromErrno(int e);
// getaddrinfo result (EAI_*) -> WinSock resolver error number (WSAHOST_NOT_FOUND...).
int QvWinSockErrorFromGai(int eaiCode);
// SetLastError(QvWin32ErrorFromErrno(errno)); errno is left unchanged.
void QvSetLastErrorFromErrno();
// The system's text of a Win32 error code, as Windows words it, for every code
// this layer reports and a few more; "Unknown error." for any other code.
const char* QvSystemErrorText(DWORD code);
