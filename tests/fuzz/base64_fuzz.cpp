// Fuzz target for base64: decoding any text never writes past the size the
// counting pass gives, and encoding any data decodes back to it, in both
// alphabets, with and without line breaks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    const auto* text = reinterpret_cast<const char*>(data);
    const int32_t length = static_cast<int32_t>(size);

    // Any text: the count first, then a decode into exactly that room (the
    // sanitizer sees a write past it).
    for (int variant = 0; variant < 2; ++variant) {
        const int32_t needed = variant ? TQDecodeBase64NoSlashes(text, length, nullptr)
                                       : TQDecodeBase64(text, length, nullptr);
        if (needed < 0 || needed > length) std::abort();
        std::vector<uint8_t> out(static_cast<size_t>(needed) + 1);
        const int32_t got = variant ? TQDecodeBase64NoSlashes(text, length, out.data() + 1)
                                    : TQDecodeBase64(text, length, out.data() + 1);
        if (got != needed) std::abort();
    }

    // Any data: encode, decode, compare.
    const int32_t room = TQEncodeBase64(data, length, nullptr, "\r\n");
    std::vector<char> encoded(static_cast<size_t>(room) + 1);
    const int32_t written = TQEncodeBase64(data, length, encoded.data(), "\r\n");
    if (written < 0 || written > room) std::abort();
    std::vector<uint8_t> decoded(size + 1);
    if (TQDecodeBase64(encoded.data(), written, decoded.data()) != length) std::abort();
    if (size && std::memcmp(decoded.data(), data, size) != 0) std::abort();

    std::vector<char> dashed(static_cast<size_t>(TQEncodeBase64(data, length, nullptr, nullptr)) + 1);
    const int32_t dashedLength = TQEncodeBase64NoSlashes(data, length, dashed.data());
    if (std::memchr(dashed.data(), '/', static_cast<size_t>(dashedLength)) != nullptr) std::abort();
    if (TQDecodeBase64NoSlashes(dashed.data(), dashedLength, decoded.data()) != length) std::abort();
    if (size && std::memcmp(decoded.data(), data, size) != 0) std::abort();
    return 0;
}
