// Small helpers the crash reporter can use from inside a signal handler: a bounded
// printf-style formatter that needs no heap, locale or lock, reads of memory that
// may not be mapped, the debugger output, and step guards that survive a fault.
#pragma once

#include <csetjmp>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Formats into buf (at most size - 1 characters and a terminator); returns the
// length written. Understands the flags '-' '0' ' ' '+' '#', width and precision
// (numbers or '*'), the length modifiers hh h l ll z j t and the conversions
// d i u x X o c s p %. Anything else is copied as it stands.
size_t TQSafeFormat(char* buf, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
size_t TQSafeVFormat(char* buf, size_t size, const char* format, va_list args);

// Copies n bytes from address src into dst; false (dst untouched beyond what was
// read) when any of them is not readable. Never faults.
bool TQTaskSafeRead(void* dst, uintptr_t src, size_t n);
// True when n bytes at address p can be read.
bool TQTaskIsReadable(uintptr_t p, size_t n);

// The system debugger output: the text goes to standard error, unbuffered.
void TQTaskDebugOut(const char* text);
// Formats (1024 bytes, cut to 1023 characters) and sends to the debugger output.
void TQTaskDebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes all of text to the descriptor with write(2), retrying on EINTR.
void TQTaskWriteAll(int fd, const char* text, size_t n);

// A step guard: while a guard is active, a fault caught by the crash handler jumps
// back to it instead of being reported. Guards nest; the innermost one wins.
struct TQTaskGuard {
    sigjmp_buf jump;
    TQTaskGuard* outer;
    int kind;      // 0: a step of the report writer; 1: a protected call
    int trace;     // protected calls: report through the trace filter
};
extern TQTaskGuard* volatile gTQTaskGuard;

// Runs step(data) under a guard; false when it faulted (then the step was cut short).
bool TQTaskRunGuarded(void (*step)(void*), void* data);

// Nonzero while the crash handler runs on this thread's signal stack.
extern volatile int gTQTaskInSignal;
// Set by the crash handler while it reports a fault inside the C library, where
// the heap's lock may be held: the report then makes no heap calls of its own
// (names stay undecorated).
extern volatile int gTQTaskHeapSuspect;

// The program's INI file (a bare name: it lives in the Windows folder) and the
// section holding the crash reporter's keys.
inline constexpr char kTQTaskIniFile[] = "QVIC.INI";
inline constexpr char kTQTaskIniSection[] = "QVSetup";
