// Block moves, string comparison, number conversions and the memory estimate.
#include <sys/sysinfo.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "foundation/sysservices.h"
#include "platform/asciitext.h"

void TQBlockMove(const void* source, void* destination, long count) {
    if (count > 0) std::memmove(destination, source, static_cast<size_t>(count));
}

void TQHugeMove(const void* source, void* destination, long count) {
    if (count <= 0) return;
    const unsigned char* s = static_cast<const unsigned char*>(source);
    unsigned char* d = static_cast<unsigned char*>(destination);
    // Overlapping blocks are handled by the direction of the copy. Moving to a higher address runs
    // from the last byte down; running upwards would overwrite source bytes before they were read.
    if (d < s) {
        for (long i = 0; i < count; ++i) d[i] = s[i];
    } else {
        for (long i = count; i-- > 0;) d[i] = s[i];
    }
}

long TQMaxBlock() {
    uint64_t total = 0, available = 0, swapFree = 0;
    bool haveAvailable = false;
    if (FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, f)) {
            uint64_t kb = 0;
            if (std::sscanf(line, "MemTotal: %" SCNu64, &kb) == 1) total = kb * 1024;
            else if (std::sscanf(line, "MemAvailable: %" SCNu64, &kb) == 1) {
                available = kb * 1024;
                haveAvailable = true;
            } else if (std::sscanf(line, "SwapFree: %" SCNu64, &kb) == 1)
                swapFree = kb * 1024;
        }
        std::fclose(f);
    }
    // Without both the total and the available figure, all three values are taken from sysinfo
    // instead, so the two sources are never mixed.
    if (!total || !haveAvailable) {
        struct sysinfo info;
        if (sysinfo(&info) != 0) return 0;
        total = static_cast<uint64_t>(info.totalram) * info.mem_unit;
        available = static_cast<uint64_t>(info.freeram) * info.mem_unit;
        swapFree = static_cast<uint64_t>(info.freeswap) * info.mem_unit;
    }
    uint64_t result = available + swapFree;
    // Free swap can raise the estimate, but not above the installed memory.
    if (result > total) result = total;
    return static_cast<long>(result);
}

// Both strings carry their length in byte 0, with the text from index 1. ASCII case is ignored,
// and when one string is the start of the other the shorter sorts first: "AB" comes before "abc".
int TQCompString(ConstStringPtr a, ConstStringPtr b) {
    int la = a[0], lb = b[0];
    int n = la < lb ? la : lb;
    for (int i = 1; i <= n; ++i) {
        unsigned char ca = QvAsciiUpper(a[i]), cb = QvAsciiUpper(b[i]);
        if (ca != cb) return ca > cb ? 1 : -1;
    }
    if (la == lb) return 0;
    return la > lb ? 1 : -1;
}

int TQApproxCompString(ConstStringPtr a, ConstStringPtr b) { return TQCompString(a, b); }

// Writes a length byte and the digits, with no terminator. A 64-bit long needs up to 20
// characters, so dst must hold 21 bytes.
void TQNumToString(long number, StringPtr dst) {
    char text[32];
    int n = std::snprintf(text, sizeof text, "%ld", number);
    std::memcpy(dst + 1, text, static_cast<size_t>(n));
    dst[0] = static_cast<unsigned char>(n);
}

// Conversion stops at the first character that is not a digit: " -12x" gives -12, and text without
// digits gives 0.
void TQStringToNum(ConstStringPtr text, int32_t* number) {
    int length = text[0];
    int i = 1;
    while (i <= length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i <= length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i <= length && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Holding the value here keeps a long run of digits from overflowing 64 bits. The limit is
        // one above INT32_MAX, so a negative number can still reach INT32_MIN, while a positive
        // one is cut to INT32_MAX below.
        if (value > INT64_C(0x80000000)) value = INT64_C(0x80000000);  // held at the limit below
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    *number = static_cast<int32_t>(value);
}

void TQStringToNum(ConstStringPtr text, long* number) {
    int32_t value;
    TQStringToNum(text, &value);
    *number = value;
}

// Rounds to the nearest whole number, halves away from zero: 7 * 1 / 2 becomes (7 + 1) / 2 = 4,
// and -7 gives -4. A zero denominator or a result outside 32 bits gives -1, which is also a
// possible true result.
int TQMulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    int64_t product = static_cast<int64_t>(number) * numerator;
    bool negative = (product < 0) != (denominator < 0);
    uint64_t magnitude = product < 0 ? static_cast<uint64_t>(-product) : static_cast<uint64_t>(product);
    // Widened before negating, because INT32_MIN has no positive counterpart in 32 bits.
    uint64_t divisor = denominator < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(denominator))
                                       : static_cast<uint64_t>(denominator);
    uint64_t quotient = (magnitude + divisor / 2) / divisor;
    if (quotient == 0) return 0;
    if (!negative && quotient > static_cast<uint64_t>(INT32_MAX)) return -1;
    if (negative && quotient > UINT64_C(0x80000000)) return -1;
    return negative ? static_cast<int>(-static_cast<int64_t>(quotient)) : static_cast<int>(quotient);
}
