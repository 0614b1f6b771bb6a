// Argument checks. A failed check prints the standard assertion line on the
// program's debug output and makes the calling routine answer an error:
//   "Assertion failed: <expression>, file <source>, line <n>\n"
#pragma once

#include "foundation/debug_out.h"

// The error code a routine answers when one of its argument checks fails.
inline constexpr int kTQErrAssertion = 4125;

// Prints the assertion line for a failed check (used by the macros below).
inline void TQAssertionFailed(const char* expression, const char* file, int line) {
    TQprintf("Assertion failed: %s, file %s, line %d\n", expression, file, line);
}

// Checks an argument; when it does not hold, reports it and returns `result`
// from the calling function.
#define TQ_CHECK_ARG(expr, result)                              \
    do {                                                        \
        if (!(expr)) {                                          \
            TQAssertionFailed(#expr, __FILE__, __LINE__);       \
            return (result);                                    \
        }                                                       \
    } while (0)

// The usual form: the calling function answers 4125.
#define TQ_ASSERT_ARG(expr) TQ_CHECK_ARG(expr, kTQErrAssertion)

// For routines without a result: reports and returns.
#define TQ_ASSERT_ARG_VOID(expr)                                \
    do {                                                        \
        if (!(expr)) {                                          \
            TQAssertionFailed(#expr, __FILE__, __LINE__);       \
            return;                                             \
        }                                                       \
    } while (0)
