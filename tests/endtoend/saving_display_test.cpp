// The real program on the X display against the demo world: what a user types
// and styles in a new document or a draft is kept when the window closes with
// Save at once, without waiting for the program's quiet-time flush, and is
// there when the row opens again; a window reopened and left unchanged closes
// without asking.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/demo_desktop.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

// Ctrl+A, Ctrl+C in the window's middle: the text the clipboard then holds
// (empty when it did not come within ten seconds or does not hold `part`).
std::string CopiedText(const std::string& window, const std::string& part) {
    const Geometry w = GeometryOf(window);
    if (std::system(("xdotool mousemove " + Pt(w.x + w.w / 2, w.y + w.h / 2) + " click 1").c_str()) != 0) return {};
    Pause(300);
    if (std::system("xdotool key ctrl+a ctrl+c") != 0) return {};
    std::string text;
    WaitUntil(
        [&] {
            text = qvtest::CommandOutput("timeout 5 xclip -selection clipboard -o 2>/dev/null");
            return text.find(part) != std::string::npos;
        },
        10000);
    return text;
}

// Ctrl+W on the window: "Save Changes" comes, Tab Tab Return answers Save
// (after Cancel and Don't Save). Empty when the window went, else what went
// wrong.
std::string CloseWithSave(const std::string& window, const std::string& title) {
    if (std::system(("xdotool windowfocus --sync " + window + " key ctrl+w").c_str()) != 0) return "xdotool failed";
    std::string box;
    if (!WaitUntil([&] { return !(box = FindWindow("Save Changes")).empty(); }, 15000)) return "closing did not ask";
    Settle(box);
    if (std::system("xdotool key Tab Tab Return") != 0) return "xdotool failed";
    if (!WaitUntil([&] { return !WindowShown(title); }, 15000)) return "the window stayed";
    return {};
}

// Ctrl+W on a window the user left as it came: it goes without a question.
// Empty when it went, else what went wrong.
std::string CloseUnasked(const std::string& window, const std::string& title) {
    if (std::system(("xdotool windowfocus --sync " + window + " key ctrl+w").c_str()) != 0) return "xdotool failed";
    if (!WaitUntil([&] { return !WindowShown(title) || !FindWindow("Save Changes").empty(); }, 15000))
        return "the window stayed";
    if (!FindWindow("Save Changes").empty()) {
        const std::string box = FindWindow("Save Changes");
        Settle(box);
        std::system(("xdotool windowfocus --sync " + box + " key Escape").c_str());
        return "an unchanged window asked whether to save";
    }
    return {};
}

// A new document: a click into its text, a line typed and the window closed
// with Save at once. Opened again, the text is there, and the window, left as
// it came, closes without asking.
TEST(DisplaySaving, ANewDocumentTypedAfterAClickKeepsItsTextAndClosesUnaskedOnceUnchanged) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "xclip"});
    if (!why.empty()) GTEST_SKIP() << why;
    DemoDesktop demo;
    WorldPeer& peer = demo.peer;
    const int rows = DemoRows();
    ASSERT_EQ(demo.Start(), "");
    const Geometry d = GeometryOf(demo.desktop);
    const Geometry view = FolderViewArea(d);
    Xdo("mousemove " + Pt(view.x + 150, view.y + view.h - 40) + " click 1");
    Pause(500);
    const auto item = FileNewItem(d, FileNewIndexOf(128));
    ASSERT_GE(item.first, 0) << "File > New did not open";
    Xdo("mousemove " + Pt(item.first, item.second) + " click 1");
    ASSERT_TRUE(peer.WaitFor("create kind=22 form=0 name=New Document in obj=50 row=" + std::to_string(rows)))
        << peer.Text();
    std::string window;
    ASSERT_TRUE(WaitUntil([&] { return !(window = FindWindow("New Document")).empty(); }, 15000));
    Settle(window);
    const Geometry n = GeometryOf(window);
    Xdo("mousemove " + Pt(n.x + n.w / 2, n.y + n.h / 2) + " click 1");
    SettleUnderPointer();
    Xdo("type --delay 20 'Minutes of Monday'");
    ASSERT_EQ(CloseWithSave(window, "New Document"), "") << peer.Text();
    ASSERT_TRUE(WaitUntil([&] { return peer.Text().find("closed bytes=") != std::string::npos; }, 15000))
        << peer.Text();

    // The new row is still the desktop's selected row: Return opens it again.
    Xdo("mousemove " + Pt(d.x + 200, d.y + 8) + " click 1");
    Pause(500);
    Xdo("key Return");
    ASSERT_TRUE(WaitUntil([&] { return !(window = FindWindow("New Document")).empty(); }, 15000)) << peer.Text();
    Settle(window);
    EXPECT_EQ(CopiedText(window, "Monday"), "Minutes of Monday") << peer.Text();
    EXPECT_EQ(CloseUnasked(window, "New Document"), "") << peer.Text();
    EXPECT_EQ(demo.StopClient(), "");
}

}  // namespace
