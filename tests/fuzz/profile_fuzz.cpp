// Fuzz target for INI files: the input is an INI file, read through every
// section and key, then written to with names and values taken from the input.
// A write that is accepted must read back as written, and must not change what
// any other key reads.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/locations.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace {

std::string gFolder, gNative, gWin;

void Prepare() {
    if (!gNative.empty()) return;
    char folder[] = "/tmp/qvfuzz-ini-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    gFolder = folder;
    std::atexit([] { std::filesystem::remove_all(gFolder); });
    setenv("QV_HOME", folder, 0);
    gNative = std::string(folder) + "/fuzz.ini";
    if (!QvPathFromNative(gNative, gWin)) std::abort();
}

std::vector<std::string> List(const char* section) {
    std::vector<char> buf(1 << 16);
    DWORD n = GetPrivateProfileStringA(section, nullptr, "", buf.data(), static_cast<DWORD>(buf.size()), gWin.c_str());
    std::vector<std::string> names;
    for (DWORD at = 0; at < n;) {
        std::string name(buf.data() + at);
        if (name.empty()) break;
        at += static_cast<DWORD>(name.size()) + 1;
        names.push_back(name);
    }
    return names;
}

std::string Get(const std::string& section, const std::string& key) {
    std::vector<char> buf(1 << 16);
    DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "\x01", buf.data(), static_cast<DWORD>(buf.size()),
                                       gWin.c_str());
    return std::string(buf.data(), n);
}

// The next field of the input: up to a 0 byte.
std::string Field(const uint8_t*& p, const uint8_t* end) {
    std::string s;
    while (p < end && *p) s += static_cast<char>(*p++);
    if (p < end) ++p;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    Prepare();
    // The input: section, key, value (0-separated), then the file's text.
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    const std::string section = Field(p, end), key = Field(p, end), value = Field(p, end);
    {
        std::ofstream out(gNative, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(p), end - p);
    }
    struct Pair {
        std::string section, key, value;
    };
    std::vector<Pair> before;
    for (const std::string& s : List(nullptr))
        for (const std::string& k : List(s.c_str())) before.push_back(Pair{s, k, Get(s, k)});

    if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), gWin.c_str())) return 0;
    // Accepted: the value reads back (values are read trimmed and unquoted).
    const std::string got = Get(section, key);
    const bool plain = !value.empty() && value.front() != ' ' && value.back() != ' ' && value.front() != '\t' &&
                       value.back() != '\t' && value.front() != '"' && value.front() != '\'' && value.size() < 60000;
    if (plain && got != value) std::abort();
    // No other key of the file changed (the first of equal names is the one read).
    for (const Pair& b : before) {
        if (strcasecmp(b.section.c_str(), section.c_str()) == 0 && strcasecmp(b.key.c_str(), key.c_str()) == 0) continue;
        if (Get(b.section, b.key) != b.value) std::abort();
    }
    return 0;
}
