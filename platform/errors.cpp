/*
 * Keeps one error number for each thread and turns errno values and getaddrinfo results into Win32
 * and WinSock numbers. The translators only return a number; storing it is a separate step, which
 * QvSetLastErrorFromErrno combines with the translation for the Win32 case. The Win32 and WinSock
 * accessors work on the same slot, so a store through either pair replaces what the other left
 * there. The text lookup works from the code it is given and reads neither the slot nor errno.
 */
#include "platform/errors.h"

#include <cerrno>
#include <netdb.h>

namespace {
// Each thread starts with its own copy at ERROR_SUCCESS, so the accessors need no lock. The value
// stays until the next store on that thread; reading it does not clear it.
thread_local DWORD tLastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD code) { tLastError = code; }
// The slot holds a DWORD while WinSock numbers are int, hence the casts here and in the setter. A
// number such as 10054 passes through both unchanged.
int WSAGetLastError() { return static_cast<int>(tLastError); }
void WSASetLastError(int code) { tLastError = static_cast<DWORD>(code); }

DWORD QvWin32ErrorFromErrno(int e) {
    switch (e) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    // ENOTDIR and ELOOP mean that the walk along the path failed, so they become "path not found",
    // while ENOENT becomes "file not found" whichever component was missing.
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    // Opening a directory as a file for writing fails with EISDIR; Windows answers that kind of
    // open with access denied, so it shares the code of the permission errors.
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS: return ERROR_WRITE_PROTECT;
    case ENXIO:
    case ENODEV: return ERROR_NOT_READY;
    case ENOMEDIUM: return ERROR_NOT_READY;
    case EBUSY: return ERROR_BUSY;
    // ETXTBSY reports a clash with a program file that is being executed, which corresponds to a
    // sharing violation on Windows.
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EDEADLK: return ERROR_LOCK_VIOLATION;
    case ENOLCK: return ERROR_LOCK_VIOLATION;
    case ENOSPC: return ERROR_DISK_FULL;
    case EDQUOT: return ERROR_DISK_FULL;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EPIPE: return ERROR_BROKEN_PIPE;
    // "Not ready yet" and "started but not finished" both become ERROR_IO_PENDING, so a caller
    // cannot tell EAGAIN from EINPROGRESS by the Win32 code.
    case EAGAIN: return ERROR_IO_PENDING;
    case EINPROGRESS: return ERROR_IO_PENDING;
    case EINTR: return ERROR_OPERATION_ABORTED;
    case ECANCELED: return ERROR_OPERATION_ABORTED;
    case ESPIPE: return ERROR_SEEK_ON_DEVICE;
    case EIO: return ERROR_GEN_FAILURE;
    case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case EFAULT: return ERROR_NOACCESS;
    case ETIMEDOUT: return ERROR_SEM_TIMEOUT;
    case EMLINK: return ERROR_TOO_MANY_LINKS;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ECONNREFUSED: return ERROR_CONNECTION_REFUSED;
    case ECONNRESET: return ERROR_NETNAME_DELETED;
    case ECONNABORTED: return ERROR_CONNECTION_ABORTED;
    case ENETUNREACH: return ERROR_NETWORK_UNREACHABLE;
    case EHOSTUNREACH: return ERROR_HOST_UNREACHABLE;
    case ENOTCONN: return ERROR_PIPE_NOT_CONNECTED;
    case EILSEQ: return ERROR_NO_UNICODE_TRANSLATION;
    // The fallback is the same number that EIO gives, so ERROR_GEN_FAILURE alone does not prove a
    // device error.
    default: return ERROR_GEN_FAILURE;
    }
}

// Works separately from the Win32 table because the same errno can need a different answer for a
// socket: EPIPE gives ERROR_BROKEN_PIPE (109) there but WSAECONNRESET (10054) here.
int QvWinSockErrorFromErrno(int e) {
    switch (e) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EAGAIN:
    // EWOULDBLOCK has the same value as EAGAIN on Linux, so this case covers it too; a separate
    // label for it would be a duplicate case and would not compile there.
    case EINPROGRESS: return WSAEWOULDBLOCK;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET:
    // Writing to a socket whose connection is gone gives EPIPE; it joins ECONNRESET so that
    // callers see one number for a lost connection.
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETOOMANYREFS: return WSAETOOMANYREFS;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ELOOP: return WSAELOOP;
    case ENAMETOOLONG: return WSAENAMETOOLONG;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    case ENOTEMPTY: return WSAENOTEMPTY;
    case EUSERS: return WSAEUSERS;
    case EDQUOT: return WSAEDQUOT;
    case ESTALE: return WSAESTALE;
    case EREMOTE: return WSAEREMOTE;
    default: return WSAEINVAL;
    }
}

int QvWinSockErrorFromGai(int eaiCode) {
    switch (eaiCode) {
    case 0: return 0;
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
#ifdef EAI_NODATA
    // Not every netdb.h defines this constant, so the case is compiled only where it exists. The
    // same holds for EAI_ADDRFAMILY below.
    case EAI_NODATA: return WSANO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return WSANO_DATA;
#endif
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_FAIL: return WSANO_RECOVERY;
    case EAI_FAMILY: return WSAEAFNOSUPPORT;
    case EAI_SOCKTYPE: return WSAESOCKTNOSUPPORT;
    case EAI_SERVICE: return WSATYPE_NOT_FOUND;
    case EAI_MEMORY: return WSAENOBUFS;
    // EAI_SYSTEM means that the real reason is in errno. This function must therefore be called
    // right after getaddrinfo, before another call can change errno. With errno at ECONNREFUSED,
    // for example, the result is WSAECONNREFUSED (10061).
    case EAI_SYSTEM: return QvWinSockErrorFromErrno(errno);
    default: return WSANO_RECOVERY;
    }
}

void QvSetLastErrorFromErrno() {
    // Copied first, so that the translation and the later restore use the same value whatever
    // happens in between. Call this straight after the failing call; if errno is 0, the slot is
    // overwritten with ERROR_SUCCESS.
    int saved = errno;
    SetLastError(QvWin32ErrorFromErrno(saved));
    errno = saved;
}

const char* QvSystemErrorText(DWORD code) {
    struct Text {
        DWORD code;
        const char* text;
    };
    // The codes are plain numbers that must match the constants in the header. When a translator
    // gains a new result, add its text here too, or the lookup falls through to the unknown text.
    static const Text kTexts[] = {
        {0, "The operation completed successfully."},
        {1, "Incorrect function."},
        {2, "The system cannot find the file specified."},
        {3, "The system cannot find the path specified."},
        {4, "The system cannot open the file."},
        {5, "Access is denied."},
        {6, "The handle is invalid."},
        {8, "Not enough memory resources are available to process this command."},
        {14, "Not enough memory resources are available to complete this operation."},
        {17, "The system cannot move the file to a different disk drive."},
        {18, "There are no more files."},
        {19, "The media is write protected."},
        {21, "The device is not ready."},
        {31, "A device attached to the system is not functioning."},
        {32, "The process cannot access the file because it is being used by another process."},
        {33, "The process cannot access the file because another process has locked a portion of the file."},
        {38, "Reached the end of the file."},
        {50, "The request is not supported."},
        {64, "The specified network name is no longer available."},
        {87, "The parameter is incorrect."},
        {109, "The pipe has been ended."},
        {112, "There is not enough space on the disk."},
        {120, "This function is not supported on this system."},
        {121, "The semaphore timeout period has expired."},
        {132, "The file pointer cannot be set on the specified device or file."},
        {145, "The directory is not empty."},
        {170, "The requested resource is in use."},
        {183, "Cannot create a file when that file already exists."},
        {193, "The file is not a valid application."},
        {206, "The filename or extension is too long."},
        {223, "The file size exceeds the limit allowed and cannot be saved."},
        {233, "No process is on the other end of the pipe."},
        {995, "The I/O operation has been aborted because of either a thread exit or an application request."},
        {997, "Overlapped I/O operation is in progress."},
        {998, "Invalid access to memory location."},
        {1113, "No mapping for the Unicode character exists in the target multi-byte code page."},
        {1142, "An attempt was made to create more links on a file than the file system supports."},
        {1225, "The remote computer refused the network connection."},
        {1231, "The network location cannot be reached."},
        {1232, "The network location cannot be reached."},
        {1236, "The network connection was aborted by the local system."},
        {1392, "The file or directory is corrupted and unreadable."},
        {1393, "The disk structure is corrupted and unreadable."},
    };
    // A linear search that stops at the first match, so the ascending order is only for readers
    // and a duplicate entry would never be reached. Code 5 yields "Access is denied."; a WinSock
    // number such as 10054 has no entry and yields the fallback.
    for (const Text& t : kTexts)
        if (t.code == code) return t.text;
    // The result is never null. Here and in the table it points to a string literal, so it stays
    // valid for the whole run and the caller must not free or modify it.
    return "Unknown error.";
}
