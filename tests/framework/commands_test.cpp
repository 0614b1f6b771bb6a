// The shared command numbers (framework/windows/commands.h) against the
// program's resources: a command the header quotes a label for has exactly that
// label in the menus' string lists (string 12800 + n - 1), and a command below
// the font and size ranges that the header gives no label has none there either.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "platform/resources.h"
#include "tests/support/test_home.h"

namespace {

constexpr unsigned kFirstLabelString = 12800;
// From here on numbers are ranges (sizes, fonts, point sizes) whose items are
// built at run time; string 12800 + n - 1 belongs to other lists there.
constexpr long kFirstRangeCommand = 460;

struct HeaderCommand {
    long number;
    bool labelled;
    std::string label;
};

std::map<std::string, HeaderCommand> HeaderCommands() {
    std::ifstream in(qvtest::SourceDir() + "/framework/windows/commands.h");
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    const std::regex entry(R"re(^\s*(kCmd\w+) = (\d+),[ \t]*(?://[ \t]*"(.*)")?[ \t]*$)re", std::regex::multiline);
    std::map<std::string, HeaderCommand> out;
    for (std::sregex_iterator it(source.begin(), source.end(), entry), end; it != end; ++it)
        out[(*it)[1]] = HeaderCommand{std::stol((*it)[2]), (*it)[3].matched, (*it)[3]};
    return out;
}

std::string ResourceLabel(long command) {
    char buffer[256];
    const int n = LoadStringA(QvProgramInstance(), static_cast<UINT>(kFirstLabelString + command - 1), buffer,
                              sizeof buffer);
    return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

TEST(CommandNumbers, TheHeaderAndTheMenuLabelsAgree) {
    const std::map<std::string, HeaderCommand> commands = HeaderCommands();
    int labelled = 0;
    for (const auto& [name, command] : commands) {
        if (command.labelled) {
            ++labelled;
            EXPECT_EQ(ResourceLabel(command.number), command.label) << name << " = " << command.number;
        } else if (command.number < kFirstRangeCommand) {
            EXPECT_EQ(ResourceLabel(command.number), "")
                << name << " = " << command.number << " has a menu label the header does not quote";
        }
    }
    // The header was read: it names the window commands the menus label.
    EXPECT_TRUE(commands.count("kCmdClose") && commands.at("kCmdClose").labelled);
    EXPECT_GT(labelled, 0);
}

// Each number has one name: a second name for a number would let two files
// disagree about what the number means.
TEST(CommandNumbers, EveryNumberHasOneName) {
    std::map<long, std::string> seen;
    for (const auto& [name, command] : HeaderCommands()) {
        auto [it, added] = seen.emplace(command.number, name);
        EXPECT_TRUE(added) << name << " and " << it->second << " are both " << command.number;
    }
}

}  // namespace
