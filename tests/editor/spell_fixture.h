// Spelling tests: the user's tools folder of the test's home, emptied for each
// test, and the main lexicon made from the system's English dictionary by the
// build's own tool.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "editor/spellcheck.h"

namespace spelltest {

inline std::string Tools() { return std::string(getenv("QV_HOME")) + "/tools"; }

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Made once per run.
inline const std::string& EnglishLexicon() {
    static const std::string bytes = [] {
        std::string out = std::string(getenv("QV_HOME")) + "/en_us.qvc.made";
        std::string command = "python3 '" + std::string(getenv("QV_SOURCE_DIR")) +
                              "/tools/make_main_lexicon.py' /usr/share/hunspell/en_US.aff "
                              "/usr/share/hunspell/en_US.dic '" + out + "'";
        EXPECT_EQ(system(command.c_str()), 0);
        return ReadFile(out);
    }();
    return bytes;
}

inline void FreshTools() {
    std::error_code ec;
    std::filesystem::remove_all(Tools(), ec);
    std::filesystem::create_directories(Tools());
}

// An empty tools folder holding the English main lexicon. The next editing
// pane looks for the tools folder again (the first one of a process decides
// whether the spelling command is offered).
inline void ToolsWithEnglish() {
    FreshTools();
    WriteFile(Tools() + "/en_us.qvc", EnglishLexicon());
    CSpellChecker::LexInitDone = 0;
}

}  // namespace spelltest
