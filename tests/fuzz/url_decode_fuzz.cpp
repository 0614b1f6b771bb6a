// Fuzz target for URI unescaping: any text, any output size. The decoder must
// stay inside its output (maximum + 1 bytes), end it with a NUL, report the
// count it wrote, refuse names with control characters, and read back what the
// encoder made of the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/urls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte chooses the output size; the rest is the text.
    const int32_t maximum = data[0] * 4;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* ctext = text.c_str();  // the decoders read up to the first NUL
    const size_t textLength = std::strlen(ctext);

    std::vector<char> out(static_cast<size_t>(maximum) + 1, '\x7F');
    const int32_t n = CURLDetector::DecodeURI(ctext, out.data(), maximum);
    if (n < 0 || n > maximum || out[static_cast<size_t>(n)] != '\0') std::abort();
    if (static_cast<size_t>(n) > textLength) std::abort();  // unescaping never lengthens

    std::vector<char> name(static_cast<size_t>(maximum) + 1, '\x7F');
    const int32_t m = CURLDetector::DecodeURIName(ctext, name.data(), maximum);
    if (m == -1) {
        if (name[0] != '\0') std::abort();
    } else {
        if (m < 0 || m > maximum || name[static_cast<size_t>(m)] != '\0') std::abort();
        for (int32_t i = 0; i < m; ++i) {
            const unsigned char c = static_cast<unsigned char>(name[static_cast<size_t>(i)]);
            if (c < 32 || c == 127) std::abort();
        }
    }

    // Escaping then unescaping gives the text back. Left out: a "+" (read as a
    // blank, as in forms) and an escaped slash, which both sides leave escaped.
    if (text.find('+') != std::string::npos || text.find("%2F") != std::string::npos) return 0;
    std::vector<char> escaped(textLength * 3 + 1);
    CURLDetector::EncodeURI(ctext, escaped.data(), static_cast<int32_t>(escaped.size()));
    std::vector<char> back(textLength + 1);
    const int32_t k = CURLDetector::DecodeURI(escaped.data(), back.data(), static_cast<int32_t>(textLength));
    if (k != static_cast<int32_t>(textLength) || std::memcmp(back.data(), ctext, textLength) != 0) std::abort();
    return 0;
}
