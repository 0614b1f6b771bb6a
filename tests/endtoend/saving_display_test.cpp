// The real program on the X display against the demo world: what a user types
// and styles in a new document or a draft is kept when the window closes with
// Save at once, without waiting for the program's quiet-time flush, and is
// there when the row opens again; a window reopened and left unchanged closes
// without asking.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/demo_desktop.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/menu_keys.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

// A click at (x, y), then Ctrl+A, Ctrl+C: the text the clipboard then holds
// (what it held last when that did not come to hold `part` within ten
// seconds).
std::string CopiedText(int x, int y, const std::string& part) {
    if (std::system(("xdotool mousemove " + Pt(x, y) + " click 1").c_str()) != 0) return {};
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

// Ctrl+W on the window: "Save Changes" comes, Return answers Save, its
// default. Empty when the window went, else what went wrong.
std::string CloseWithSave(const std::string& window, const std::string& title) {
    if (std::system(("xdotool windowfocus --sync " + window + " key ctrl+w").c_str()) != 0) return "xdotool failed";
    std::string box;
    if (!WaitUntil([&] { return !(box = FindWindow("Save Changes")).empty(); }, 15000)) return "closing did not ask";
    Settle(box);
    if (std::system("xdotool key Return") != 0) return "xdotool failed";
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

// A new document: a click into its text, a line typed with its last word bold
// and the window closed with Save at once. Opened again, the text is there
// with its bold word, and the window, left as it came, closes without asking.
TEST(DisplaySaving, ANewDocumentTypedAfterAClickKeepsItsTextAndStylesAndClosesUnaskedOnceUnchanged) {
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
    Xdo("type --delay 20 'Minutes of Monday '");
    Xdo("key ctrl+b");
    Xdo("type --delay 20 'today'");
    ASSERT_EQ(CloseWithSave(window, "New Document"), "") << peer.Text();
    ASSERT_TRUE(WaitUntil([&] { return peer.Text().find("closed bytes=") != std::string::npos; }, 15000))
        << peer.Text();

    // The new row is still the desktop's selected row: Return opens it again.
    Xdo("mousemove " + Pt(d.x + 200, d.y + 8) + " click 1");
    Pause(500);
    Xdo("key Return");
    ASSERT_TRUE(WaitUntil([&] { return !(window = FindWindow("New Document")).empty(); }, 15000)) << peer.Text();
    Settle(window);
    const Geometry w = GeometryOf(window);
    EXPECT_EQ(CopiedText(w.x + w.w / 2, w.y + w.h / 2, "today"), "Minutes of Monday today") << peer.Text();
    // Its styling came back with it: the copy's rich text, read by another
    // program, has the last word bold.
    const std::string styled = qvtest::CommandOutput(
        "timeout 5 xclip -selection clipboard -t text/rtf -o 2>/dev/null | pandoc -f rtf -t markdown 2>/dev/null");
    EXPECT_NE(styled.find("Minutes of Monday **today**"), std::string::npos) << styled << peer.Text();
    EXPECT_EQ(CloseUnasked(window, "New Document"), "") << peer.Text();
    EXPECT_EQ(demo.StopClient(), "");
}

}  // namespace

namespace {

using namespace appe2e;

// The demo user's features (uploads, replies to all, forward, unsend), a
// received message and a draft of the demo's mailbox, and the directory's
// persons.
const char kSavingWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret privileges=0x182001D0\n"
    "row type=24 name=Mailbox\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
    "folder name=Mailbox rows=2 rect=60,120,300,700\n"
    "message folder=Mailbox row=0 from=\"Ann Lee\" to=\"Demo User\" subject=\"Release plan\" "
    "body=\"Release plan for Friday\\nThanks\" styles=old rect=40,360,400,900\n"
    "message folder=Mailbox row=1 draft from=\"Demo User\" to=\"Bo Chen\" subject=\"Notes for the review\" "
    "body=\"Draft notes:\\nfirst point\\nsecond point\" styles=none rect=320,360,640,900\n"
    "person name=\"Ann Lee\" class=5\n"
    "person name=\"Bo Chen\" class=5\n";

// The number of pixels of the colour in the part `g` of the screen.
long PixelsOf(const Geometry& g, const std::string& colour, const std::string& shot) {
    if (std::system(("import -window root '" + shot + "'").c_str()) != 0) return -1;
    const std::string n = qvtest::CommandOutput(
        "convert '" + shot + "' -crop " + std::to_string(g.w) + "x" + std::to_string(g.h) + "+" +
        std::to_string(g.x) + "+" + std::to_string(g.y) + " +repage -fill black +opaque '" + colour +
        "' -fill white -opaque '" + colour + "' -format '%[fx:round(mean*w*h)]' info:");
    return std::atol(n.c_str());
}

// The mailbox's row `row` double-clicked: its window once it settled, or
// empty.
std::string OpenMailboxRow(const Geometry& m, int row, const std::string& title) {
    if (std::system(("xdotool mousemove " + Pt(m.x + 120, m.y + 61 + 13 * row) + " click --repeat 2 --delay 80 1")
                        .c_str()) != 0)
        return {};
    std::string window;
    if (!WaitUntil([&] { return !(window = FindWindow(title)).empty(); }, 15000)) return {};
    Settle(window);
    return window;
}

// A draft: a click into its body after the text, bold, 12 points and red
// chosen from the Format menu, a word typed and the window closed with Save
// at once. Opened again, the word is there in its red; left as it came, the
// draft closes without asking. A word typed then and saved with Ctrl+S is
// kept too, and the window closes without asking.
TEST(DisplaySaving, ADraftTypedAndStyledAfterAClickKeepsTextAndStylesAndClosesUnaskedOnceUnchanged) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "xclip", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kSavingWorld);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    Geometry m;
    why = shown.OpenFirstRow("[1] folder obj=51 \"Mailbox\" opened with 2 row(s)", "Mailbox", &m);
    ASSERT_TRUE(why.empty()) << why;
    const std::string mailbox = FindWindow("Mailbox");
    std::string draft = OpenMailboxRow(m, 1, "Notes for the review");
    ASSERT_FALSE(draft.empty()) << peer.Text();
    Geometry g = GeometryOf(draft);
    Geometry v = ObjectViewArea(g);
    Xdo("mousemove " + Pt(g.x + 250, v.y + v.h - 18) + " click 1");
    SettleUnderPointer();
    Xdo("key ctrl+End Return ctrl+b");
    // Format > Size > 12 and Format > Color > Red: the menu opens on its
    // first item and the arrows pass over the one it has off (Quoted).
    ASSERT_TRUE(MenuByKeys('o', "Down Down Down Down Down Down Down Down Right"));
    SettleUnderPointer();
    Xdo("key Down Down Down Down Down Down Return");
    SettleUnderPointer();
    ASSERT_TRUE(MenuByKeys('o', "Down Down Down Down Down Down Down Down Down Right"));
    SettleUnderPointer();
    // Red is the sixth colour (Black, Gray, Green, Yellow, Orange, Red, ...).
    Xdo("key Down Down Down Down Down Return");
    SettleUnderPointer();
    Xdo("type --delay 40 'Decided'");
    // The caret back at the start: the control bar's colour box shows the
    // first line's black, and the only red is the word's.
    Xdo("key ctrl+Home");
    SettleUnderPointer();
    const std::string home = shown.home.Path();
    const long typedRed = PixelsOf(v, "#FF0000", home + "/typed.png");
    EXPECT_GT(typedRed, 40) << "see " << home << "/typed.png";
    ASSERT_EQ(CloseWithSave(draft, "Notes for the review"), "") << peer.Text();

    draft = OpenMailboxRow(m, 1, "Notes for the review");
    ASSERT_FALSE(draft.empty()) << peer.Text();
    g = GeometryOf(draft);
    v = ObjectViewArea(g);
    const long reopenedRed = PixelsOf(v, "#FF0000", home + "/reopened.png");
    // As much red as when it was typed: bold and 12 points too.
    EXPECT_GT(reopenedRed, typedRed * 8 / 10) << "see " << home << "/reopened.png";
    EXPECT_EQ(CopiedText(g.x + 250, v.y + v.h - 18, "Decided"), "Draft notes:\nfirst point\nsecond point\nDecided")
        << peer.Text();
    EXPECT_EQ(CloseUnasked(draft, "Notes for the review"), "") << peer.Text();

    // Once more: a word typed and Ctrl+S (File > Save) keeps it; the draft
    // then closes without asking and opens again with the word.
    draft = OpenMailboxRow(m, 1, "Notes for the review");
    ASSERT_FALSE(draft.empty()) << peer.Text();
    Xdo("mousemove " + Pt(g.x + 250, v.y + v.h - 18) + " click 1");
    SettleUnderPointer();
    Xdo("key ctrl+End");
    Xdo("type --delay 40 ' today'");
    Xdo("key ctrl+s");
    SettleUnderPointer();
    EXPECT_EQ(CloseUnasked(draft, "Notes for the review"), "") << peer.Text();
    draft = OpenMailboxRow(m, 1, "Notes for the review");
    ASSERT_FALSE(draft.empty()) << peer.Text();
    EXPECT_EQ(CopiedText(g.x + 250, v.y + v.h - 18, "today"), "Draft notes:\nfirst point\nsecond point\nDecided today")
        << peer.Text();
    EXPECT_EQ(shown.Stop(), "");
}

}  // namespace

namespace {

using namespace appe2e;

// File > Message in the window at `g`: the pointer on the submenu's item (the
// one below Print Layout), Right opens it with its first enabled command
// chosen, then `keys`.
void MessageMenu(const Geometry& g, const std::string& keys) {
    Xdo("mousemove " + Pt(g.x + 21, g.y + 32) + " click 1");
    EXPECT_TRUE(WaitMenus(1)) << "no menu came";
    Xdo("mousemove " + Pt(g.x + 51, g.y + 350));
    SettleUnderPointer();
    Xdo("key Right");
    SettleUnderPointer();
    Xdo("key " + keys);
}

// The number of windows on the screen titled `title`.
int WindowsTitled(const std::string& title) {
    const std::string list =
        qvtest::CommandOutput("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
    int n = 0;
    for (char c : list) n += c == '\n';
    return n;
}

// The program's window on top of all others (its id as xdotool gives it), or
// empty.
std::string TopWindow() {
    // The root's children from the top down; the first with a title.
    std::istringstream lines(qvtest::CommandOutput("xwininfo -root -children 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("0x");
        if (at == std::string::npos || line.find(" \"", at) == std::string::npos) continue;
        return std::to_string(std::stoul(line.substr(at), nullptr, 16));
    }
    return {};
}

// Whether the toolbar button whose middle is at (x, y) on the screen is drawn
// enabled: a disabled one is embossed in the face's grey, its shadow and
// white alone, an enabled one shows its picture's colours.
bool ButtonShownEnabled(int x, int y) {
    const std::string colours = qvtest::CommandOutput(
        "import -window root png:- 2>/dev/null | convert png:- -crop 16x16+" + std::to_string(x - 8) + "+" +
        std::to_string(y - 8) + " +repage -format %c histogram:info:- 2>/dev/null");
    std::istringstream lines(colours);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find('#');
        if (at == std::string::npos) continue;
        const std::string colour = line.substr(at, 7);
        if (colour != "#C0C0C0" && colour != "#808080" && colour != "#FFFFFF") return true;
    }
    return false;
}

// Brings `window` to the front and clicks its toolbar button at (x, y) once
// the window is on top and the button is offered, as a user waits for a
// greyed button: the window's menus and buttons are brought up to date only
// once it is the active one.
void ClickOfferedButton(const std::string& window, int x, int y) {
    Xdo("windowfocus --sync " + window);
    EXPECT_TRUE(WaitUntil([&] { return TopWindow() == window && ButtonShownEnabled(x, y); }, 15000))
        << "the button stays greyed, or the window behind another";
    Xdo("mousemove " + Pt(x, y) + " click 1");
}

// Forward from the message's File > Message menu, from its toolbar and from
// the mailbox's toolbar: each time a "Fwd: ..." message opens in a window of
// its own.
TEST(DisplaySaving, ForwardOpensItsNewMessageFromTheMenuAndBothToolbars) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kSavingWorld);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    Geometry m;
    why = shown.OpenFirstRow("[1] folder obj=51 \"Mailbox\" opened with 2 row(s)", "Mailbox", &m);
    ASSERT_TRUE(why.empty()) << why;
    const std::string mailbox = FindWindow("Mailbox");
    const std::string received = OpenMailboxRow(m, 0, "Release plan");
    ASSERT_FALSE(received.empty()) << peer.Text();
    const Geometry r = GeometryOf(received);
    const char* kForwarded = "Fwd: Release plan";
    const struct {
        const char* where;
        std::function<void()> choose;
    } places[] = {
        {"File > Message > Forward", [&] {
             Xdo("windowfocus --sync " + received);
             MessageMenu(r, "Down Down Return");
         }},
        {"the message's toolbar",
         [&] { ClickOfferedButton(received, ToolbarButtonMiddleX(r, 3, 1), ObjectToolbarMiddleY(r)); }},
        {"the mailbox's toolbar", [&] {
             Xdo("windowfocus --sync " + mailbox);
             Xdo("mousemove " + Pt(m.x + 120, m.y + 61) + " click 1");
             ClickOfferedButton(mailbox, ToolbarButtonMiddleX(m, 2, 0), FolderToolbarMiddleY(m));
         }},
    };
    int opened = 0;
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        place.choose();
        ++opened;
        EXPECT_TRUE(WaitUntil([&] { return WindowsTitled(kForwarded) == opened; }, 15000))
            << WindowsTitled(kForwarded) << " window(s) titled " << kForwarded << "\n"
            << peer.Text();
        opened = WindowsTitled(kForwarded);
        SettleUnderPointer();
    }
    EXPECT_EQ(Count(peer.Text(), "draft made for request 24"), 3u) << peer.Text();
    EXPECT_EQ(shown.Stop(), "");
}

// A draft edited, then File > Message > Revert to Saved answered with Revert:
// the saved version comes back into the same window (its title kept, the
// word typed gone, no second window), the program goes on, and the window
// then closes without asking.
TEST(DisplaySaving, RevertBringsTheSavedDraftBackIntoItsOwnWindow) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "xclip"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kSavingWorld);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    Geometry m;
    why = shown.OpenFirstRow("[1] folder obj=51 \"Mailbox\" opened with 2 row(s)", "Mailbox", &m);
    ASSERT_TRUE(why.empty()) << why;
    const char* kTitle = "Notes for the review";
    const std::string draft = OpenMailboxRow(m, 1, kTitle);
    ASSERT_FALSE(draft.empty()) << peer.Text();
    const Geometry g = GeometryOf(draft);
    const Geometry v = ObjectViewArea(g);
    Xdo("mousemove " + Pt(g.x + 250, v.y + v.h - 18) + " click 1");
    SettleUnderPointer();
    Xdo("key ctrl+End");
    Xdo("type --delay 40 ' scrapped'");
    // The server has the word (its nine bytes, in one insert or more):
    // Revert must drop it there too.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string t = peer.Text();
            const std::regex insert("insert obj=52 kind=6 offset=\\d+ count=(\\d+)");
            int bytes = 0;
            for (auto it = std::sregex_iterator(t.begin(), t.end(), insert); it != std::sregex_iterator(); ++it)
                bytes += std::stoi((*it)[1]);
            return bytes == 9;
        },
        15000))
        << peer.Text();
    SettleUnderPointer();
    // Revert is the first item of File > Message once the draft has changes.
    MessageMenu(g, "Return");
    std::string box;
    ASSERT_TRUE(WaitUntil([&] { return !(box = FindWindow("Revert Document")).empty(); }, 15000))
        << "Revert did not ask\n" << shown.client->ErrText();
    Settle(box);
    // Revert is the box's first button, which has the focus.
    Xdo("key Return");
    ASSERT_TRUE(WaitUntil([&] { return Count(peer.Text(), "\"Notes for the review\" opened") == 2; }, 15000))
        << peer.Text() << shown.client->ErrText();
    EXPECT_TRUE(WaitUntil([] { return !WindowShown("Revert Document"); }, 5000));
    SettleUnderPointer();
    // The same window, alone with its title.
    EXPECT_EQ(WindowsTitled(kTitle), 1);
    EXPECT_EQ(FindWindow(kTitle), draft);
    EXPECT_EQ(CopiedText(g.x + 250, v.y + v.h - 18, "second point"), "Draft notes:\nfirst point\nsecond point")
        << peer.Text();
    // Unchanged since, the window closes without asking.
    EXPECT_EQ(CloseUnasked(draft, kTitle), "") << peer.Text();
    EXPECT_EQ(shown.Stop(), "");
}

}  // namespace

namespace {

using namespace appe2e;

// A reply comes addressed to the author as a checked name of the directory:
// once its text is typed, File > Send sends it to her without the name typed
// again.
TEST(DisplaySaving, AReplyIsSentToItsAuthorWithoutRetypingTheName) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kSavingWorld);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    Geometry m;
    why = shown.OpenFirstRow("[1] folder obj=51 \"Mailbox\" opened with 2 row(s)", "Mailbox", &m);
    ASSERT_TRUE(why.empty()) << why;
    const std::string received = OpenMailboxRow(m, 0, "Release plan");
    ASSERT_FALSE(received.empty()) << peer.Text();
    Xdo("windowfocus --sync " + received);
    MessageMenu(GeometryOf(received), "Down Return");
    std::string reply;
    ASSERT_TRUE(WaitUntil([&] { return !(reply = FindWindow("Re: Release plan")).empty(); }, 15000)) << peer.Text();
    Settle(reply);
    const Geometry g = GeometryOf(reply);
    const Geometry v = ObjectViewArea(g);
    Xdo("mousemove " + Pt(g.x + 250, v.y + v.h - 30) + " click 1");
    SettleUnderPointer();
    Xdo("type --delay 40 'Agreed.'");
    SettleUnderPointer();
    std::system(("import -window root '" + shown.home.Path() + "/reply.png'").c_str());
    // File > Send.
    Xdo("windowfocus --sync " + reply);
    Xdo("mousemove " + Pt(g.x + 21, g.y + 32) + " click 1");
    EXPECT_TRUE(WaitMenus(1)) << "no menu came";
    Xdo("mousemove " + Pt(g.x + 36, g.y + 72) + " click 1");
    EXPECT_TRUE(WaitUntil([&] { return peer.Text().find("] sent obj=") != std::string::npos; }, 15000))
        << "see " << shown.home.Path() << "/reply.png\n"
        << peer.Text();
    EXPECT_NE(peer.Text().find("to=[Ann Lee] cc=[] bcc=[] subject=\"Re: Release plan\" body=\"Agreed.\""),
              std::string::npos)
        << peer.Text();
    EXPECT_EQ(shown.Stop(), "");
}

}  // namespace
