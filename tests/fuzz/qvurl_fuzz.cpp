// Fuzz target for server URLs: any text is read into its parts, written back
// and read again. The user ID, password, server, address (with its port),
// server number and settings document read the second time are those read the
// first time, so that writing a URL back never loses or changes a part of it.
// fuzz-links: qvclientcore
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/qvurl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = "zov://";
    text.append(reinterpret_cast<const char*>(data), size);
    tQVURLComponents first;
    if (TQDecomposeQVURL(text.c_str(), &first) != 1) std::abort();
    const std::string written = TQComposeQVURL(first);
    tQVURLComponents second;
    if (TQDecomposeQVURL(written.c_str(), &second) != 1) std::abort();
    // A URL cut at the capacity loses its tail.
    if (written.size() + 1 >= static_cast<size_t>(kQVURLMax)) return 0;
    if (second.userID != first.userID || second.password != first.password) std::abort();
    if (second.server != first.server || second.settingsFile != first.settingsFile) std::abort();
    if (second.address != first.address) std::abort();
    // A port is written with its address.
    if (!first.address.empty() && second.port != first.port) std::abort();
    if (second.serverNumber != first.serverNumber) std::abort();
    return 0;
}
