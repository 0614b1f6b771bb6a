// The form fixture file and the qvharness form verbs: the colour chooser's
// template prints its box tree, the record-file fixture converts to the
// expected tree, and a script of keys on a form leaves the focus and the
// action-hook log it should.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/handles.h"
#include "foundation/rezfmt.h"
#include "platform/locations.h"
#include "tests/framework/form_fixtures.h"
#include "tests/support/test_home.h"
#include "tqfile/cfile.h"

using namespace formfixtures;

namespace {

std::string FixturePath() { return qvtest::SourceDir() + "/tests/resources/forms.rsrc"; }

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Writes the fixture resources into a new resource file at the native path.
void WriteFixtureFile(const std::string& native) {
    ASSERT_TRUE(WriteFixtureResourceFile(native, FormFixtureResources()));
}

struct HarnessRun {
    int status;
    std::string out;
};

HarnessRun Harness(const std::string& args) {
    const std::string cmd = std::string(QVHARNESS_PATH) + " " + args + " 2>/dev/null";
    HarnessRun run{-1, {}};
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

}  // namespace

// The committed fixture file is the generator's output. With
// QV_WRITE_FORM_FIXTURES=1 the test writes it into the source tree.
TEST(FormFixtureFile, HoldsTheGeneratedTemplates) {
    const std::string fresh = qvtest::Home() + "/forms.rsrc";
    WriteFixtureFile(fresh);
    if (std::getenv("QV_WRITE_FORM_FIXTURES") != nullptr) std::filesystem::copy_file(
        fresh, FixturePath(), std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(ReadFile(FixturePath()), ReadFile(fresh))
        << "tests/resources/forms.rsrc differs from the generator (QV_WRITE_FORM_FIXTURES=1 rewrites it)";
}

TEST(FormDumpVerb, PrintsTheColourChooserTree) {
    const HarnessRun run = Harness("form-dump '" + FixturePath() + "' QVft 153");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 20u) << run.out;
    EXPECT_EQ(lines[0], "13 id 0 bounds 0,0,110,85 attrs 0x880");
    EXPECT_EQ(lines[1].rfind("  24 id 1021 bounds 0,0,110,85 ", 0), 0u) << lines[1];
    for (int n = 0; n < 16; ++n) {
        const int left = 4 + (n % 4) * 20;
        const int top = 4 + (n / 4) * 20;
        char want[160];
        std::snprintf(want, sizeof want, "  24 id %d bounds %d,%d,%d,%d attrs 0x28200 tab %d fore 0xFFFFFF00 back 0x%X", 1000 + n,
                      left, top, left + 16, top + 16, n + 2, SwatchColour(n));
        EXPECT_EQ(lines[2 + n], want);
    }
    EXPECT_EQ(lines[18], "  35 id 1020 bounds 86,4,108,22 attrs 0x0 cmd 57 tab 18");
    EXPECT_EQ(lines[19].rfind("  24 id 1016 bounds 88,64,104,80 attrs 0x28300 ", 0), 0u) << lines[19];
    EXPECT_NE(lines[19].find(" hidden"), std::string::npos);
}

TEST(FormDumpVerb, ConvertsTheRecordFileFixture) {
    const HarnessRun run = Harness("form-dump '" + FixturePath() + "' QVft 200");
    ASSERT_EQ(run.status, 0) << run.out;
    // The harness draws at 72 dpi, so points stay as they are; the default
    // button is shrunk by 2 on every side as it is read and grows back by 2
    // as the button takes its bounds, so it keeps the record's rectangle; the
    // repeated row becomes a box array of three rows.
    const std::vector<std::string> want = {
        "13 id 0 bounds 0,0,159,108 attrs 0x880",
        "  23 id 3000 bounds 6,9,150,9 attrs 0x0 tab 1",
        "  24 id 3001 bounds 6,15,60,33 attrs 0x200 tab 2",
        "  26 id 3002 bounds 66,15,96,33 attrs 0x0 tab 3",
        "  12 id 3003 bounds 6,39,96,75 attrs 0x400",
        "    24 id 0 bounds 0,0,90,12 attrs 0x0 tab 4",
        "    24 id 0 bounds 0,12,90,24 attrs 0x0 tab 5",
        "    24 id 0 bounds 0,24,90,36 attrs 0x0 tab 6",
        "  35 id 3004 bounds 99,84,159,108 attrs 0x8800 tab 7",
    };
    EXPECT_EQ(Lines(run.out), want) << run.out;
}

TEST(FormDumpVerb, RefusesAMissingTemplateAndBadArguments) {
    EXPECT_EQ(Harness("form-dump '" + FixturePath() + "' QVft 999").status, 1);
    EXPECT_EQ(Harness("form-dump '" + FixturePath() + "' QV 153").status, 2);
    EXPECT_EQ(Harness("form-dump /nonexistent/forms.rsrc QVft 153").status, 1);
}

TEST(FormRunVerb, TabsReturnAndTheActionLog) {
    const std::string script = qvtest::Home() + "/tab.script";
    {
        std::ofstream out(script);
        out << "# Tab to the first box, on to the second, then Return presses the default button\n"
               "key 9\nkey 9\nkey 13\n";
    }
    const HarnessRun run = Harness("form-run '" + FixturePath() + "' QVft 300 --script '" + script + "' --dump");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<std::string> lines = Lines(run.out);
    // Each key reports itself (7) before the form acts on it; Tab focuses
    // (0); the character of Tab changes nothing; Return presses the default
    // button, which posts its command with its field id; the command runs
    // after the character of Return has been reported.
    ASSERT_GE(lines.size(), 9u) << run.out;
    const std::vector<std::string> log(lines.begin(), lines.begin() + 9);
    const std::vector<std::string> want = {"action 7 box none", "action 0 box 1001", "action 7 box 1001",
                                           "action 7 box 1001", "action 0 box 1002", "action 7 box 1002",
                                           "action 7 box 1002", "action 7 box 1002", "command 100 arg 1010"};
    EXPECT_EQ(log, want) << run.out;
    bool focused = false;
    for (const std::string& l : lines)
        if (l.find("id 1002 ") != std::string::npos) focused = l.find(" focus") != std::string::npos;
    EXPECT_TRUE(focused) << run.out;
}
