// What a shell command prints on standard output, for tests that check our
// files with outside tools.
#pragma once

#include <cstdio>
#include <string>

namespace qvtest {

// The command's standard output; *status (when given) receives pclose's status.
inline std::string CommandOutput(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = pclose(p);
    if (status) *status = rc;
    return out;
}

}  // namespace qvtest
