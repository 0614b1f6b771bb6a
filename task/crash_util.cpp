/*
 * Formats text, probes memory and runs steps that may fault, using only the stack, static state
 * and system calls so that it can work inside a signal handler. Debug text goes from TQSafeVFormat
 * into a stack buffer, then through TQTaskDebugOut and TQTaskWriteAll to standard error. Memory
 * checks go through TQTaskSafeRead, which leaves the access to the kernel and so turns a bad
 * address into a false result. TQTaskRunGuarded links a guard from its own stack frame into
 * gTQTaskGuard, where the crash signal handler looks for the place to jump back to.
 */
#include "task/crash_util.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

TQTaskGuard* volatile gTQTaskGuard = nullptr;
volatile int gTQTaskInSignal = 0;
volatile int gTQTaskHeapSuspect = 0;

namespace {

// Bounded output cursor over the caller's buffer. Put drops what does not fit, so the formatting
// code needs no length checks of its own.
struct Out {
    char* buf;
    size_t size;
    size_t len;
    void Put(char c) {
        // One byte stays reserved for the terminator: with size 4, three characters are stored and
        // the rest are dropped.
        if (len + 1 < size) buf[len++] = c;
    }
    void Repeat(char c, int n) {
        while (n-- > 0) Put(c);
    }
};

// Puts an unsigned number in the given base with the printf rules for flags,
// width and precision; `prefix` is a sign or "0x" put before the digits.
void PutNumber(Out& o, unsigned long long v, unsigned base, bool upper, const char* prefix, int width,
               int precision, bool left, bool zero) {
    // Digits are collected lowest first and put out in reverse. The longest case, a 64-bit value
    // in octal, takes 22 places.
    char digits[32];
    int n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // As in printf, a zero with precision 0 prints no digits at all; without this case the loop
    // below would still produce one "0".
    if (v == 0 && precision == 0) {
        n = 0;
    } else {
        do {
            digits[n++] = set[v % base];
            v /= base;
        } while (v != 0 && n < static_cast<int>(sizeof digits));
    }
    int prefixLen = static_cast<int>(std::strlen(prefix));
    // Precision is the minimum digit count, width the minimum total. For "%6.3d" with 7, n is 1,
    // zeros 2, body 3 and pad 3, giving three blanks and "007".
    int zeros = precision > n ? precision - n : 0;
    int body = prefixLen + zeros + n;
    int pad = width > body ? width - body : 0;
    // Zero padding goes between prefix and digits, so it is added to zeros instead of pad: "%08d"
    // with -42 gives "-0000042". Left alignment or an explicit precision switches it off.
    if (zero && !left && precision < 0) {
        zeros += pad;
        pad = 0;
    }
    if (!left) o.Repeat(' ', pad);
    for (int i = 0; i < prefixLen; ++i) o.Put(prefix[i]);
    o.Repeat('0', zeros);
    while (n > 0) o.Put(digits[--n]);
    if (left) o.Repeat(' ', pad);
}

}  // namespace

size_t TQSafeVFormat(char* buf, size_t size, const char* format, va_list args) {
    Out o{buf, size, 0};
    // With no room even for a terminator, buf is not touched, so it may be null here.
    if (size == 0) return 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            o.Put(*p);
            continue;
        }
        // Kept so that a directive that is not understood can be copied from its percent sign
        // onward.
        const char* start = p;
        ++p;
        bool left = false, zero = false, space = false, plus = false, alt = false;
        for (;; ++p) {
            if (*p == '-') left = true;
            else if (*p == '0') zero = true;
            else if (*p == ' ') space = true;
            else if (*p == '+') plus = true;
            else if (*p == '#') alt = true;
            else break;
        }
        int width = 0;
        if (*p == '*') {
            width = va_arg(args, int);
            // A negative '*' width means left alignment with the absolute value, so -8 acts like
            // "%-8".
            if (width < 0) {
                left = true;
                width = -width;
            }
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        }
        // -1 means no precision was given, which differs from 0: only -1 permits zero padding, and
        // 0 suppresses the digits of a zero value.
        int precision = -1;
        if (*p == '.') {
            ++p;
            precision = 0;
            if (*p == '*') {
                precision = va_arg(args, int);
                if (precision < 0) precision = -1;
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
            }
        }
        int length = 0;  // 0 int, 1 long, 2 long long, -1 short, -2 char, 3 size_t/intmax/ptrdiff
        for (;; ++p) {
            // A second 'l' or 'h' moves on from the first: "ll" goes 0, 1, 2 and "hh" goes 0, -1,
            // -2. The result picks the va_arg type, which must match what the caller passed or the
            // later arguments are misread.
            if (*p == 'l') length = length == 1 ? 2 : 1;
            else if (*p == 'h') length = length == -1 ? -2 : -1;
            else if (*p == 'z' || *p == 'j' || *p == 't') length = 3;
            else break;
        }
        char conv = *p;
        switch (conv) {
            case 'd':
            case 'i': {
                long long v;
                if (length == 1) v = va_arg(args, long);
                else if (length == 2) v = va_arg(args, long long);
                else if (length == 3) v = static_cast<long long>(va_arg(args, ptrdiff_t));
                else v = va_arg(args, int);
                // Types narrower than int arrive promoted to int, so they are fetched as int and
                // cut back here: 300 under "%hhd" prints as 44.
                if (length == -1) v = static_cast<short>(v);
                if (length == -2) v = static_cast<signed char>(v);
                // Negation is done in unsigned arithmetic because the lowest long long has no
                // positive counterpart; its magnitude still comes out right.
                unsigned long long mag = v < 0 ? 0ull - static_cast<unsigned long long>(v)
                                               : static_cast<unsigned long long>(v);
                const char* sign = v < 0 ? "-" : plus ? "+" : space ? " " : "";
                PutNumber(o, mag, 10, false, sign, width, precision, left, zero);
                break;
            }
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                unsigned long long v;
                if (length == 1) v = va_arg(args, unsigned long);
                else if (length == 2) v = va_arg(args, unsigned long long);
                else if (length == 3) v = va_arg(args, size_t);
                else v = va_arg(args, unsigned int);
                if (length == -1) v = static_cast<unsigned short>(v);
                if (length == -2) v = static_cast<unsigned char>(v);
                unsigned base = conv == 'u' ? 10 : conv == 'o' ? 8 : 16;
                const char* prefix = "";
                if (alt && v != 0 && conv == 'x') prefix = "0x";
                if (alt && v != 0 && conv == 'X') prefix = "0X";
                if (alt && conv == 'o') prefix = "0";
                PutNumber(o, v, base, conv == 'X', prefix, width, precision, left, zero);
                break;
            }
            case 'p': {
                uintptr_t v = reinterpret_cast<uintptr_t>(va_arg(args, void*));
                // The '0' flag is not passed on, so wide pointers are padded with blanks. A null
                // pointer prints as "0x0".
                PutNumber(o, v, 16, false, "0x", width, precision, left, false);
                break;
            }
            case 'c': {
                char c = static_cast<char>(va_arg(args, int));
                if (!left) o.Repeat(' ', width - 1);
                o.Put(c);
                if (left) o.Repeat(' ', width - 1);
                break;
            }
            case 's': {
                const char* s = va_arg(args, const char*);
                if (!s) s = "(null)";
                // Precision limits the characters taken and width pads the result: "%5.3s" with
                // "abcdef" gives two blanks and "abc".
                size_t n = 0;
                while (s[n] && (precision < 0 || n < static_cast<size_t>(precision))) ++n;
                int pad = width > static_cast<int>(n) ? width - static_cast<int>(n) : 0;
                if (!left) o.Repeat(' ', pad);
                for (size_t i = 0; i < n; ++i) o.Put(s[i]);
                if (left) o.Repeat(' ', pad);
                break;
            }
            case '%':
                o.Put('%');
                break;
            default:
                // Not understood: copy the directive as written and go on.
                for (const char* q = start; q <= p && *q; ++q) o.Put(*q);
                // The format ended inside a directive. Stepping back lets the loop's own ++p land
                // on the terminator again instead of passing it, so "50%" comes out unchanged.
                if (!*p) --p;
                break;
        }
    }
    // Put keeps len at size - 1 or below, so the terminator fits even after a cut. The returned
    // length counts what was stored, not what the full text would have needed.
    buf[o.len] = '\0';
    return o.len;
}

size_t TQSafeFormat(char* buf, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    size_t n = TQSafeVFormat(buf, size, format, args);
    va_end(args);
    return n;
}

namespace {

// A pipe used to probe memory when process_vm_readv is not allowed: write(2) of an
// unreadable address fails with EFAULT instead of faulting.
int gProbePipe[2] = {-1, -1};

// Copies by writing the source into the pipe and reading it back into dst, so the kernel alone
// touches src. The pipe is made on first use and kept open for later calls.
bool ReadThroughPipe(void* dst, uintptr_t src, size_t n) {
    if (gProbePipe[0] < 0) {
        if (::pipe2(gProbePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            gProbePipe[0] = gProbePipe[1] = -1;
            return false;
        }
    }
    auto* out = static_cast<char*>(dst);
    while (n > 0) {
        // Each chunk is read back before the next is written, so the pipe does not fill up. A
        // write may stop short at an unreadable page; the next round then starts there and fails.
        size_t chunk = n > 4096 ? 4096 : n;
        ssize_t w = ::write(gProbePipe[1], reinterpret_cast<const void*>(src), chunk);
        if (w <= 0) return false;
        ssize_t r = ::read(gProbePipe[0], out, static_cast<size_t>(w));
        if (r != w) return false;
        out += w;
        src += static_cast<uintptr_t>(w);
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

bool TQTaskSafeRead(void* dst, uintptr_t src, size_t n) {
    if (n == 0) return true;
    // Rejects ranges that wrap past the top of the address space: src 0xFFFFFFFFFFFFFFFC with n 8
    // sums to 4, which is below src.
    if (src + n < src) return false;
    struct iovec local {dst, n};
    struct iovec remote {reinterpret_cast<void*>(src), n};
    int saved = errno;
    // The process reads its own memory through the kernel, so an unmapped address comes back as an
    // error or a short count, not as a signal.
    ssize_t got = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
    bool ok;
    if (got == static_cast<ssize_t>(n)) {
        ok = true;
    } else if (got < 0 && (errno == ENOSYS || errno == EPERM)) {
        // Only a missing or forbidden system call leads here. Other errors, such as EFAULT, mean
        // that the address itself is bad, and a second attempt would not help.
        ok = ReadThroughPipe(dst, src, n);
    } else {
        ok = false;
    }
    errno = saved;
    return ok;
}

// Reads the range piece by piece into a scratch buffer and discards it: 100 bytes are checked as
// 64 and then 36. An empty range counts as readable.
bool TQTaskIsReadable(uintptr_t p, size_t n) {
    unsigned char probe[64];
    while (n > 0) {
        size_t chunk = n > sizeof probe ? sizeof probe : n;
        if (!TQTaskSafeRead(probe, p, chunk)) return false;
        p += chunk;
        n -= chunk;
    }
    return true;
}

// Continues after short writes. Errors other than EINTR end it without notice, so callers cannot
// tell that text was lost.
void TQTaskWriteAll(int fd, const char* text, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, text, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text += w;
        n -= static_cast<size_t>(w);
    }
}

void TQTaskDebugOut(const char* text) {
    // Interrupted code may be about to look at errno, so debug output leaves it as it was.
    int saved = errno;
    TQTaskWriteAll(STDERR_FILENO, text, std::strlen(text));
    errno = saved;
}

void TQTaskDebugPrintf(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    TQSafeVFormat(line, sizeof line, format, args);
    va_end(args);
    TQTaskDebugOut(line);
}

// On a fault the signal handler jumps back into this frame, and the rest of the step does not run.
// Whatever the step had opened or changed stays that way, so the caller must clean up after false.
bool TQTaskRunGuarded(void (*step)(void*), void* data) {
    TQTaskGuard guard;
    guard.outer = gTQTaskGuard;
    guard.kind = 0;
    guard.trace = 0;
    // The nonzero second argument saves the signal mask, so the jump out of the handler restores
    // it too. guard.outer is set before this point and not changed after it, which keeps it valid
    // after the jump.
    if (sigsetjmp(guard.jump, 1) != 0) {
        gTQTaskGuard = guard.outer;
        return false;
    }
    // Linked only once the jump buffer is filled; otherwise a fault in between would jump through
    // an unset buffer.
    gTQTaskGuard = &guard;
    step(data);
    gTQTaskGuard = guard.outer;
    return true;
}
