// `qvharness editdoc`: a document file shown in an editing pane, its lines
// listed and a picture of its window written, for plain text, the native
// stream and RTF.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/editor/editor_fixture.h"
#include "tests/harness/docfixtures.h"
#include "tests/support/test_home.h"

namespace {

struct HarnessRun {
    int status = -1;
    std::string out;
};

// The arguments pass through the shell, so callers put single quotes round paths and round text
// with spaces. Standard error is dropped, which keeps messages out of the output that the tests
// compare exactly.
HarnessRun Harness(const std::string& args) {
    HarnessRun r;
    r.out = edtest::CommandOutput(std::string(QVHARNESS_PATH) + " editdoc " + args + " 2>/dev/null", &r.status);
    return r;
}

// The stream is a temporary that is closed, and so flushed, at the end of its statement, before
// the path goes back to the caller. Binary mode keeps returns and native bytes unchanged.
std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = qvtest::Home() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::vector<std::string> LinesStarting(const std::string& out, const std::string& prefix) {
    std::vector<std::string> v;
    std::istringstream in(out);
    std::string l;
    while (std::getline(in, l))
        if (l.rfind(prefix, 0) == 0) v.push_back(l);
    return v;
}

const char kText[] = "A first paragraph that is long enough to be wrapped in a narrow window.\nAnd a second one.\n";

TEST(EditDocVerb, PlainTextAndItsNativeStreamLayOutAlike) {
    const std::string text = Write("doc.txt", kText);
    std::string cr(kText);
    // Each newline is exchanged for one return, so offsets and the length stay the same and
    // cr.size() can be checked against the output.
    for (char& c : cr)
        if (c == '\n') c = '\r';
    std::vector<uint8_t> stream;
    ASSERT_TRUE(qvharness::PlainTextToNative(std::vector<uint8_t>(cr.begin(), cr.end()), &stream));
    const std::string native = Write("doc.qvd", std::string(stream.begin(), stream.end()));
    const std::string png = qvtest::Home() + "/doc.png";
    // A picture left by an earlier run would satisfy the checks at the end even if this run wrote
    // none.
    std::remove(png.c_str());
    const HarnessRun a = Harness("'" + text + "' --width 240 --lines --select 2 7 --screenshot '" + png + "'");
    const HarnessRun b = Harness("'" + native + "' --type native --width 240 --lines --select 2 7");
    ASSERT_EQ(a.status, 0) << a.out;
    ASSERT_EQ(b.status, 0) << b.out;
    // The runs differ in path, type and screenshot option, so none of these may show up in the
    // printed output.
    EXPECT_EQ(a.out, b.out);
    const auto lines = LinesStarting(a.out, "line ");
    // The first paragraph wraps at least once in a narrow window; the text ends
    // with a return, so an empty last line follows the second paragraph.
    ASSERT_GE(lines.size(), 4u) << a.out;
    EXPECT_EQ(lines.front().rfind("line 0 TLBR 6 2 ", 0), 0u) << lines.front();
    EXPECT_NE(lines.back().find("line " + std::to_string(cr.size()) + " "), std::string::npos) << lines.back();
    EXPECT_EQ(LinesStarting(a.out, "text ").at(0).rfind("text " + std::to_string(cr.size()) + " ", 0), 0u);
    EXPECT_EQ(LinesStarting(a.out, "caret 7 line 0 ").size(), 1u) << a.out;
    std::ifstream in(png, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A PNG file has "PNG" in bytes 1 to 3 of its signature; the size is checked first because
    // substr needs those bytes to be there.
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
}

TEST(EditDocVerb, RtfIsReadIntoThePaneAndScaledAndShownInPageView) {
    const std::string rtf = Write("doc.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Plain {\\b bold} text\\par Next}");
    const HarnessRun a = Harness("'" + rtf + "' --lines");
    ASSERT_EQ(a.status, 0) << a.out;
    // Twenty counts characters after the RTF is read: "Plain bold text" is 15, the paragraph
    // return 1 and "Next" 4. Control words and the space that ends each are not text.
    EXPECT_EQ(LinesStarting(a.out, "text 20 scale 100 mode 0").size(), 1u) << a.out;
    EXPECT_EQ(LinesStarting(a.out, "line ").size(), 2u) << a.out;
    const HarnessRun b = Harness("'" + rtf + "' --lines --mode 1 --scale 200");
    ASSERT_EQ(b.status, 0) << b.out;
    EXPECT_EQ(LinesStarting(b.out, "text 20 scale 200 mode 1").size(), 1u) << b.out;
    // Page layout starts the first line below its 12-pixel padding.
    EXPECT_EQ(LinesStarting(b.out, "line 0 TLBR 12 ").size(), 1u) << b.out;
    EXPECT_NE(Harness("'" + qvtest::Home() + "/missing.txt' --lines").status, 0);
    EXPECT_NE(Harness("'" + rtf + "' --type pdf").status, 0);
}

}  // namespace

namespace {

TEST(EditDocVerb, ScriptedEditsTypeMoveUndoAndStoreStyles) {
    const std::string file = Write("edit.txt", "one two three four");
    const std::string prefix = qvtest::Home() + "/edit-styles";
    // The caret starts at the end, 18, and typing makes 23 bytes. Selection 4 to 8 is "two ",
    // which moves to 14, in front of "four"; the first --text prints that and the second prints
    // the text after one undo. Bold then goes on "one".
    const HarnessRun r = Harness("'" + file + "' --select 18 18 --keys ' five' --flush --select 4 8 --move 14 --text" +
                                 " --undo 1 --text --select 0 3 --bold --styles '" + prefix + "'");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(LinesStarting(r.out, "text "),
              (std::vector<std::string>{"text one three two four five", "text one two three four five"}));
    // The typing is reported once, as one insertion of five bytes.
    EXPECT_EQ(LinesStarting(r.out, "host insert 18 "), (std::vector<std::string>{"host insert 18 5"}));
    std::ifstream compact(prefix + ".32", std::ios::binary), native(prefix + ".42", std::ios::binary);
    const std::string c((std::istreambuf_iterator<char>(compact)), {}), n((std::istreambuf_iterator<char>(native)), {});
    ASSERT_GE(c.size(), 10u);
    EXPECT_EQ(uint8_t(c[7]), 2);  // two runs: the bold word and the rest
    EXPECT_FALSE(n.empty());
}

}  // namespace
