/*
 * Checks how errno values and getaddrinfo results turn into Win32 and WinSock error numbers, and
 * how the last error is kept and worded. The first tests walk tables of pairs through the two
 * errno converters, then ask the resolver converter for single results. The later ones work on
 * state: the calling thread's last error, which the Win32 and WinSock calls share, and errno
 * itself. Each of those sets its value first and reads it back on the same thread.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <netdb.h>
#include <thread>

#include "platform/errors.h"

// Several errno values may share one code, so the mapping cannot be turned round: EMFILE and
// ENFILE both give ERROR_TOO_MANY_OPEN_FILES.
TEST(Errors, ErrnoMapsToWin32Codes) {
    struct Case {
        int e;
        DWORD win32;
    } cases[] = {
        {0, ERROR_SUCCESS},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
        {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {EBADF, ERROR_INVALID_HANDLE},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {EROFS, ERROR_WRITE_PROTECT},
        {ENXIO, ERROR_NOT_READY},
        {ETXTBSY, ERROR_SHARING_VIOLATION},
        {EDEADLK, ERROR_LOCK_VIOLATION},
        {ENOSPC, ERROR_DISK_FULL},
        {EDQUOT, ERROR_DISK_FULL},
        {EEXIST, ERROR_ALREADY_EXISTS},
        {EINVAL, ERROR_INVALID_PARAMETER},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
        {EXDEV, ERROR_NOT_SAME_DEVICE},
        {EPIPE, ERROR_BROKEN_PIPE},
        {EAGAIN, ERROR_IO_PENDING},
        {EFBIG, ERROR_FILE_TOO_LARGE},
        {ESPIPE, ERROR_SEEK_ON_DEVICE},
        {EIO, ERROR_GEN_FAILURE},
        {ENOSYS, ERROR_CALL_NOT_IMPLEMENTED},
        {EILSEQ, ERROR_NO_UNICODE_TRANSLATION},
        {EPROTO, ERROR_GEN_FAILURE},  // no closer match
    };
    for (const Case& c : cases) EXPECT_EQ(QvWin32ErrorFromErrno(c.e), c.win32) << "errno " << c.e;
}

// The same errno can mean something else here than in the Win32 table: EPIPE gives 10054, a reset
// connection, not ERROR_BROKEN_PIPE.
TEST(Errors, ErrnoMapsToWinSockNumbers) {
    struct Case {
        int e;
        int wsa;
    } cases[] = {
        {0, 0},
        {EINPROGRESS, 10035},  // a non-blocking connect under way answers WSAEWOULDBLOCK
        {EAGAIN, 10035},
        {EWOULDBLOCK, 10035},
        {EALREADY, 10037},
        {ENOTSOCK, 10038},
        {EINVAL, 10022},
        {EINTR, 10004},
        {EMSGSIZE, 10040},
        {ENOPROTOOPT, 10042},
        {EAFNOSUPPORT, 10047},
        {EADDRINUSE, 10048},
        {EADDRNOTAVAIL, 10049},
        {ENETDOWN, 10050},
        {ENETUNREACH, 10051},
        {ENETRESET, 10052},
        {ECONNABORTED, 10053},
        {ECONNRESET, 10054},
        {EPIPE, 10054},
        {ENOBUFS, 10055},
        {EISCONN, 10056},
        {ENOTCONN, 10057},
        {ESHUTDOWN, 10058},
        {ETIMEDOUT, 10060},
        {ECONNREFUSED, 10061},
        {EHOSTDOWN, 10064},
        {EHOSTUNREACH, 10065},
        {EPROTO, 10022},  // no closer match
    };
    // A failed EXPECT does not stop the loop, so one run names every wrong row by its errno.
    for (const Case& c : cases) EXPECT_EQ(QvWinSockErrorFromErrno(c.e), c.wsa) << "errno " << c.e;
}

TEST(Errors, ResolverResultsMapToWinSockNumbers) {
    EXPECT_EQ(QvWinSockErrorFromGai(0), 0);
    EXPECT_EQ(QvWinSockErrorFromGai(EAI_NONAME), 11001);
    EXPECT_EQ(QvWinSockErrorFromGai(EAI_AGAIN), 11002);
    EXPECT_EQ(QvWinSockErrorFromGai(EAI_FAIL), 11003);
    EXPECT_EQ(QvWinSockErrorFromGai(EAI_MEMORY), WSAENOBUFS);
    // EAI_SYSTEM only says that the cause is in errno, so errno has to be set right before the
    // call.
    errno = ECONNREFUSED;
    EXPECT_EQ(QvWinSockErrorFromGai(EAI_SYSTEM), WSAECONNREFUSED);
}

TEST(Errors, LastErrorIsPerThreadAndSharedWithWinSock) {
    SetLastError(ERROR_ACCESS_DENIED);
    // Neither thread sets this number, so the check for ERROR_SUCCESS passes only if the new
    // thread really read its own fresh value.
    DWORD seenByOther = 12345;
    std::thread other([&] {
        seenByOther = GetLastError();
        SetLastError(ERROR_DISK_FULL);
    });
    // Joining first makes seenByOther safe to read and ensures the other thread's ERROR_DISK_FULL
    // was already set when this thread's value is checked.
    other.join();
    EXPECT_EQ(seenByOther, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    WSASetLastError(WSAECONNRESET);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAECONNRESET));
    SetLastError(ERROR_IO_PENDING);
    EXPECT_EQ(WSAGetLastError(), 997);
}

TEST(Errors, SetLastErrorFromErrnoKeepsErrno) {
    errno = ENOENT;
    QvSetLastErrorFromErrno();
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(errno, ENOENT);
}

// Every code this layer can report has the system's words for it; an error
// report that says "Unknown error." for a broken pipe tells the user nothing.
TEST(Errors, EveryReportedCodeHasItsSystemText) {
    for (int e = 1; e < 134; ++e) {
        const DWORD code = QvWin32ErrorFromErrno(e);
        EXPECT_STRNE(QvSystemErrorText(code), "Unknown error.") << "errno " << e << " gives " << code;
    }
    EXPECT_STREQ(QvSystemErrorText(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified.");
    EXPECT_STREQ(QvSystemErrorText(ERROR_BROKEN_PIPE), "The pipe has been ended.");
    EXPECT_STREQ(QvSystemErrorText(1392), "The file or directory is corrupted and unreadable.");
    // Pins the fallback wording: if it changed, the loop above would compare with a text that is
    // never returned and pass for any code.
    EXPECT_STREQ(QvSystemErrorText(4242), "Unknown error.");
}
