// The verbs of qvharness. Each verb registers itself from its own source file,
// so adding a verb touches no shared dispatch code:
//
//   QVHARNESS_VERB("table", "qvharness table --source ROWS.tsv [--script FILE] ...",
//                  RunTableVerb);
//
// A verb's function gets the whole command line (argv[1] is the verb) and
// answers the process's exit code.
#pragma once

#include <string>
#include <vector>

namespace qvharness {

using VerbFunction = int (*)(int argc, char** argv);

struct Verb {
    std::string name;
    std::string usage;  // one or more lines, each starting "qvharness NAME"
    VerbFunction run;
};

// Registers a verb; answers true so that it can initialise a static.
bool RegisterVerb(const char* name, const char* usage, VerbFunction run);

// The verbs registered, in name order.
std::vector<Verb> Verbs();

// The verb called `name`, or nullptr.
const Verb* FindVerb(const std::string& name);

// Reads a whole file into `out`; false when it cannot be opened.
bool ReadFile(const std::string& path, std::string* out);

// Starts the platform headless, with the program's resources and the tests'
// pinned fonts, so that what is measured or drawn is the same on every machine.
void StartHeadless();

}  // namespace qvharness

#define QVHARNESS_VERB_CONCAT2(a, b) a##b
#define QVHARNESS_VERB_CONCAT(a, b) QVHARNESS_VERB_CONCAT2(a, b)
#define QVHARNESS_VERB(name, usage, function)                                     \
    [[maybe_unused]] static const bool QVHARNESS_VERB_CONCAT(qvharnessVerb_, __LINE__) = \
        ::qvharness::RegisterVerb(name, usage, function)
