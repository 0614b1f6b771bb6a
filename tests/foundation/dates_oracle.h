// Runs small Python scripts as outside oracles for the date, calendar and digest
// tests: the script and its input are written under the test's private home folder,
// and the script's standard output comes back as lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_home.h"

namespace oracle {

inline std::string WriteFile(const std::string& name, const std::string& contents) {
    std::string path = qvtest::Home() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return path;
}

// Runs `python3 script args...` and returns its output lines; fails the test when
// the interpreter cannot be started or the script fails.
inline std::vector<std::string> RunPython(const std::string& scriptName, const std::string& script,
                                          const std::vector<std::string>& args) {
    std::string scriptPath = WriteFile(scriptName, script);
    std::string command = "python3 '" + scriptPath + "'";
    for (const auto& a : args) command += " '" + a + "'";
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot start " << command;
        return lines;
    }
    std::string all;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) all.append(chunk, n);
    int status = pclose(pipe);
    EXPECT_EQ(status, 0) << "python3 failed: " << command << "\n" << all;
    std::istringstream in(all);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

}  // namespace oracle
