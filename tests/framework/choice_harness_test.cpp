// qvharness choice-run, run as a program: the drop-down of "Low;Medium=5;High"
// pressed, dragged into after 275 ms and released on row 3 gives 6 and "High".
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/framework/choice_fixtures.h"
#include "tests/framework/harness_run.h"
#include "tests/support/test_home.h"

namespace {

// An existing file of the same name is overwritten. The stream is closed when the function
// returns, so the bytes are on disk before the harness program opens the path.
std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = qvtest::Home() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path;
}

// The template is built and written again at each call, under one fixed name, so the tests here
// share no state through it.
std::string Template() {
    const formfixtures::Bytes bytes = choicefixtures::ChoiceFieldsTemplate();
    return WriteFile("choices.form", std::string(bytes.begin(), bytes.end()));
}

TEST(ChoiceRunVerb, ADragIntoTheDropDownChoosesTheThirdRow) {
    // The press starts the clock. The move at 100 ms is too early to count as a press in the list,
    // the one at 300 ms is past the 275 ms limit, and the release then takes row 3.
    const std::string script = WriteFile("drag.script",
                                         "# press on the drop-down, drag into the list after 275 ms, release on row 3\n"
                                         "press-dropdown 2001\n"
                                         "move 100 row 1\n"
                                         "move 300 row 2\n"
                                         "move 350 row 3\n"
                                         "release 400 row 3\n"
                                         "show 2001\n");
    // The paths are put in single quotes so that a space in the home folder does not split an
    // argument.
    EXPECT_EQ(fwtest::RunHarnessVerb("choice-run", "'" + Template() + "' --script '" + script + "'", "drag"),
              (std::vector<std::string>{"field 2001 value 6 text \"High\""}));
}

TEST(ChoiceRunVerb, AReleaseBefore275MsInTheListChoosesNothing) {
    // Move and release both come before 275 ms, so the list never sees a press. The value stays 0
    // and the text stays empty, not "Low", because nothing was chosen.
    const std::string script = WriteFile("quick.script",
                                         "press-dropdown 2001\n"
                                         "move 100 row 3\n"
                                         "release 200 row 3\n"
                                         "show 2001\n");
    EXPECT_EQ(fwtest::RunHarnessVerb("choice-run", "'" + Template() + "' --script '" + script + "'", "quick"),
              (std::vector<std::string>{"field 2001 value 0 text \"\""}));
}

TEST(ChoiceRunVerb, BadScriptsAndTemplatesPlayNothing) {
    // The list has three rows, so row 9 cannot be resolved. The show line prints nothing either:
    // one bad line voids the whole script.
    const std::string bad = WriteFile("bad.script", "press-dropdown 2001\nmove 100 row 9\nshow 2001\n");
    EXPECT_TRUE(fwtest::RunHarnessVerb("choice-run", "'" + Template() + "' --script '" + bad + "'", "bad").empty());
    // Field 2007 is a plain text field of class 17 and has no drop-down to press.
    const std::string notChoice = WriteFile("text.script", "press-dropdown 2007\nshow 2001\n");
    EXPECT_TRUE(
        fwtest::RunHarnessVerb("choice-run", "'" + Template() + "' --script '" + notChoice + "'", "text").empty());
    const std::string show = WriteFile("show.script", "show 2001\n");
    EXPECT_TRUE(fwtest::RunHarnessVerb("choice-run", "/nonexistent.form --script '" + show + "'", "none").empty());
    // The good script with the good template does print, which shows that the empty results above
    // come from refused input and not from a harness that fails to run.
    EXPECT_EQ(fwtest::RunHarnessVerb("choice-run", "'" + Template() + "' --script '" + show + "'", "show"),
              (std::vector<std::string>{"field 2001 value 0 text \"\""}));
}

}  // namespace
