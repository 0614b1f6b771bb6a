// Runs qvharness as a program, in a fresh private home, and gives its output.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_home.h"

namespace fwtest {

// `qvharness VERB ARGS` with QV_HOME a new folder `homeName` of the test's home:
// the lines it prints on standard output.
inline std::vector<std::string> RunHarnessVerb(const std::string& verb, const std::string& args,
                                               const std::string& homeName) {
    std::string home = qvtest::Home() + "/" + homeName;
    std::string cmd = "rm -rf '" + home + "' && mkdir -p '" + home + "' && QV_HOME='" + home + "' " +
                      std::string(QVHARNESS_PATH) + " " + verb + " " + args + " 2>/dev/null";
    std::vector<std::string> lines;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return lines;
    char buf[1024];
    while (std::fgets(buf, sizeof buf, p)) {
        std::string l(buf);
        while (!l.empty() && l.back() == '\n') l.pop_back();
        lines.push_back(l);
    }
    pclose(p);
    return lines;
}

}  // namespace fwtest
