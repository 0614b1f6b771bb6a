/*
 * Lets a test run code that may end its process in a forked child and then look at what was left
 * behind. RunInChild hands back the wait status, and ReadFile and SplitLines can turn the child's
 * error file into lines to check. ProgramPath and Addr2LineFunction together give a second opinion
 * on symbol lookups in the running program.
 */
#include "tests/task/crash_support.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/profile.h"

namespace crashtest {

int RunInChild(const std::function<void()>& body, const std::string& errPath) {
    // Text still buffered at the fork would be copied into the child and could be written twice.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        if (!errPath.empty()) {
            int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0) {
                dup2(fd, 2);
                close(fd);
            }
        }
        body();
        _exit(0);
    }
    // Stays -1 when fork fails, as there is then no child to wait for.
    int status = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    return status;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without "\n" still counts, while a final "\n" adds no empty line: "a\n\nb\n"
        // gives "a", "", "b".
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string ProgramPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink writes no terminator, so the length must come from n; a failure gives "".
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string Addr2LineFunction(const std::string& module, unsigned long offset) {
    char cmd[8192];
    std::snprintf(cmd, sizeof cmd, "addr2line -f -C -e '%s' 0x%lx 2>/dev/null", module.c_str(), offset);
    FILE* p = popen(cmd, "r");
    if (!p) return "";
    char line[4096] = "";
    if (!fgets(line, sizeof line, p)) line[0] = '\0';
    pclose(p);
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

void SetSetupKey(const char* key, const char* value) {
    WritePrivateProfileStringA("QVSetup", key, value, "QVIC.INI");
}

}  // namespace crashtest
