// Helpers shared by the crash-report tests: running code in a forked child, reading
// files, and asking binutils' addr2line what a module offset is.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace crashtest {

// Runs body in a forked child whose standard error goes to errPath (when not
// empty); the child ends with _exit(0) if body returns. Answers the wait status.
int RunInChild(const std::function<void()>& body, const std::string& errPath = "");

std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
std::vector<std::string> SplitLines(const std::string& text);  // at "\n", CR kept

// The running executable.
std::string ProgramPath();
// The function name `addr2line -f -e module offset` gives ("" when it fails).
std::string Addr2LineFunction(const std::string& module, unsigned long offset);

// Sets or (value null) removes a [QVSetup] key of the program's INI file.
void SetSetupKey(const char* key, const char* value);

}  // namespace crashtest
