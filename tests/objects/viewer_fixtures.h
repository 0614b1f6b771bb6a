// Shared pieces of the viewer tests: object-data packets as the connection
// hands them over, files made by outside tools, and a viewer fed a file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "client/hostorder.h"
#include "link/records.h"
#include "tests/support/command_output.h"
#include "tests/support/test_home.h"

namespace viewtest {

using qvtest::CommandOutput;
using qvtest::Home;

// One object-data record: type, count word (bit 15 the fork's last packet)
// and the bytes, in host order as the connection passes it on.
inline tReplyData Packet(int16_t objID, int16_t type, const std::string& bytes, bool last) {
    tReplyData r{};
    HostPut16(r.bytes, objID);
    HostPut16(r.bytes + 2, type);
    HostPut16(r.bytes + 8, static_cast<int16_t>(bytes.size() | (last ? 0x8000 : 0)));
    std::copy(bytes.begin(), bytes.end(), r.bytes + 10);
    return r;
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file made by a shell command that writes to $OUT; empty when it failed.
inline std::string MadeBy(const std::string& name, const std::string& command) {
    const std::string path = Home() + "/" + name;
    int status = 0;
    CommandOutput("OUT='" + path + "'; " + command + " 2>&1", &status);
    return status == 0 ? ReadAll(path) : std::string();
}

}  // namespace viewtest
