// What the program loads at its start. Libraries that its first window does
// not need are loaded when first used: the program itself (qvclient, started
// with --version, which ends after the libraries are loaded and bound) must not
// load them, and the reader that needs one loads it and works.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <link.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/exchange/htmlrtf.h"

extern char** environ;

namespace {

// The base name of every file the dynamic loader loaded while `argv` ran (its
// LD_DEBUG=files report), or nothing when it could not be run.
std::set<std::string> StartupLoadedFiles(const std::vector<std::string>& argv) {
    std::set<std::string> files;
    char dir[] = "/tmp/qvstartuplibs-XXXXXX";
    if (!mkdtemp(dir)) return files;
    const std::string report = std::string(dir) + "/report.txt";
    std::vector<std::string> env = {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + std::string(dir) + "/ld"};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("LD_DEBUG", 0) != 0) env.push_back(*e);
    std::vector<char*> args, envp;
    std::vector<std::string> argCopy = argv;
    for (std::string& a : argCopy) args.push_back(a.data());
    args.push_back(nullptr);
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc == 0) waitpid(pid, &status, 0);
    // The report goes to <prefix>.<pid>.
    std::ifstream in(std::string(dir) + "/ld." + std::to_string(pid));
    std::string line;
    while (std::getline(in, line)) {
        // "     12345:\tfile=libSDL2-2.0.so.0 [0];  needed by ..." (also for dlopen's).
        const size_t at = line.find("file=");
        if (at == std::string::npos) continue;
        std::string name = line.substr(at + 5);
        name = name.substr(0, name.find_first_of(" ["));
        name = name.substr(name.rfind('/') + 1);
        files.insert(name);
    }
    std::remove((std::string(dir) + "/ld." + std::to_string(pid)).c_str());
    rmdir(dir);
    return files;
}

bool Starts(const std::set<std::string>& files, const std::string& prefix) {
    for (const std::string& f : files)
        if (f.rfind(prefix, 0) == 0) return true;
    return false;
}

// True when a library whose file name starts with `prefix` is loaded in this
// process.
bool LoadedHere(const char* prefix) {
    struct Search {
        const char* prefix;
        bool found;
    } search{prefix, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            std::string name = info->dlpi_name ? info->dlpi_name : "";
            name = name.substr(name.rfind('/') + 1);
            if (name.rfind(s->prefix, 0) == 0) s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

TEST(StartupLibraries, TheProgramLoadsNoLibraryItUsesOnlyLater) {
    const std::set<std::string> files = StartupLoadedFiles({QV_PROGRAM_PATH, "--version"});
    // The report is read: the display library the first window needs is in it.
    ASSERT_TRUE(Starts(files, "libSDL2")) << "no loader report from " << QV_PROGRAM_PATH;
    ASSERT_TRUE(Starts(files, "libfontconfig"));
    // HTML reading (with the Unicode library libxml2 brings), digests and
    // printing load theirs when first used.
    for (const char* later : {"libxml2", "libicuuc", "libicudata", "libcrypto", "libcups"})
        EXPECT_FALSE(Starts(files, later)) << later << " is loaded at every start of the program";
}

TEST(StartupLibraries, HtmlIsReadWithTheParserLoadedAtItsFirstUse) {
    ASSERT_FALSE(LoadedHere("libxml2")) << "the HTML parser was loaded before HTML was read";
    std::string rtf;
    ASSERT_TRUE(HtmlToRtf("<html><body><p>plain <b>bold</b> <i>slanted</i></p></body></html>", &rtf));
    EXPECT_TRUE(LoadedHere("libxml2"));
    EXPECT_NE(rtf.find("\\b bold"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\i slanted"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("plain"), std::string::npos) << rtf;
    // A second reading uses the library loaded by the first.
    std::string again;
    ASSERT_TRUE(HtmlToRtf("<b>x</b>", &again));
    EXPECT_NE(again.find("x"), std::string::npos) << again;
}

}  // namespace
