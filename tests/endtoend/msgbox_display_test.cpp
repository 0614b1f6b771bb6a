// The real program on the X display answers its questions from the keyboard
// alone: a message box that opens takes the keys (no click into it first),
// Return presses the button with the focus (the default, the first button:
// Delete in a Delete question), Escape cancels, Tab moves to the next button, and once the
// box is gone the keys are back with the window that asked. The same holds for
// the desktop's own message boxes (the question before a QVML file is
// imported): Return presses the default button.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/menu_keys.h"
#include "tests/endtoend/reference_picture.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

// One message in the mailbox, which its window can delete.
const char kMsgboxDisplayWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=24 name=Mailbox\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
    "folder name=Mailbox rows=1 rect=60,120,300,700\n"
    "message folder=Mailbox row=0 from=\"Ann Lee\" to=\"Demo User\" subject=\"Release plan\" "
    "body=\"Green by Thursday.\" styles=old rect=40,360,400,900 flags=4\n";

// Whether a window titled `title` is on the screen, message boxes included
// (their windows are not the program's, and xdotool's search passes them by).
bool BoxShown(const std::string& title) {
    return !qvtest::CommandOutput("xwininfo -root -tree | grep -F '\"" + title + "\": '").empty();
}

TEST(DisplayMessageBoxKeys, TheDeleteQuestionIsAnsweredByKeysAlone) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    ASSERT_EQ(shown.Start(kMsgboxDisplayWorld), "");
    Geometry list;
    ASSERT_EQ(shown.OpenFirstRow("[1] folder obj=51 \"Mailbox\" opened with 1 row(s)", "Mailbox", &list), "");
    Xdo("mousemove " + Pt(list.x + 120, list.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(shown.peer.WaitFor("\"Release plan\" opened")) << shown.peer.Text();
    ASSERT_FALSE(FindWindow("Release plan").empty()) << shown.client->ErrText();
    Settle(FindWindow("Release plan"));
    const Geometry g = GeometryOf(FindWindow("Release plan"));
    // The pointer rests on the message, away from where the box opens, so the
    // keys cannot reach the box by following the pointer.
    const Geometry body = ObjectViewArea(g);
    const std::string rest = Pt(g.x + 30, body.y + body.h - 8);

    // Delete from the message's right-click menu (Copy, Delete, ...) asks;
    // the box is answered by `keys` alone, typed once it is on the screen.
    // True when the box went away.
    auto ask = [&](const std::string& keys) {
        // On the envelope's Date line (the From and To lines are name lines
        // with the person's menu); D chooses Delete.
        Xdo("mousemove " + Pt(g.x + 150, g.y + kEnvelopeDateY) + " click 3");
        EXPECT_TRUE(WaitMenus(1)) << "no menu came";
        Xdo("key d");
        Xdo("mousemove " + rest);
        if (FindWindow("Delete Document").empty()) return false;
        Settle(FindWindow("Delete Document"));
        Xdo("key --delay 150 " + keys);
        return WaitUntil([] { return !WindowShown("Delete Document"); }, 5000);
    };
    // Escape cancels.
    ASSERT_TRUE(ask("Escape")) << "Escape did not close the box\n" << shown.client->ErrText();
    SettleUnderPointer();
    // Tab moves from Delete, the default, to Cancel, which Return presses.
    ASSERT_TRUE(ask("Tab Return")) << "Tab and Return did not answer the box\n" << shown.client->ErrText();
    SettleUnderPointer();
    EXPECT_EQ(Count(shown.peer.Text(), "row-delete"), 0u) << shown.peer.Text();
    EXPECT_TRUE(WindowShown("Release plan"));
    // Return at once presses Delete, the box's first button and its default:
    // the message is deleted.
    ASSERT_TRUE(ask("Return")) << "Return did not answer the box\n" << shown.client->ErrText();
    EXPECT_TRUE(shown.peer.WaitFor("row-delete obj=51 row=0")) << shown.peer.Text() << shown.client->ErrText();
    EXPECT_TRUE(WaitUntil([] { return !WindowShown("Release plan"); })) << "the window stays";
    EXPECT_EQ(shown.Stop(), "");
}

// File > Import QVML (the File menu's fourth item from the bottom) asks for
// the path in a box of its own, then shows a message box: a file of a kind
// that cannot be imported is refused with an OK box, a message file asks
// whether to create it with Yes (the default) and No. The pointer rests in a
// corner, away from every window, while keys answer the boxes.
TEST(DisplayMessageBoxKeys, TheImportBoxesTakeTheKeysAndGiveThemBack) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    ASSERT_EQ(shown.Start("server version=6200\nuser name=demo password=Secret\nrow type=24 name=Mailbox\n"
                          "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60\n"),
              "");
    auto write = [&](const std::string& name, const std::string& type) {
        std::ofstream(shown.home.Path() + "/" + name, std::ios::binary)
            << "<?xml version=\"1.0\"?>\n<quenvar><qvobject objtype=\"" << type << "\" objname=\"Plan\">"
            << "<subject index=\"0\">Figures for May</subject></qvobject></quenvar>\n";
        return shown.home.Path() + "/" + name;
    };
    // Types the path into the path box and waits for the message box saying `said`.
    auto import = [&](const std::string& path, const std::string& said) {
        if (FindWindow("Import QVML").empty()) return false;
        Settle(FindWindow("Import QVML"));
        Xdo("key ctrl+a type --delay 20 '" + path + "'");
        Xdo("key Return");
        const bool asked = WaitUntil([&] { return shown.client->ErrText().find(said) != std::string::npos; }, 10000);
        Xdo("mousemove 2 2");
        if (asked) SettleDialog();
        return asked;
    };

    ASSERT_TRUE(ChooseByKeys(shown.geometry, 'f', "Up Up Up Up Return"));
    ASSERT_TRUE(import(write("folder.qvml", "oFolder"), "[message box] Import QVML: This file describes"))
        << shown.client->ErrText();
    // Escape answers the OK box.
    ASSERT_TRUE(BoxShown("Import QVML"));
    Xdo("key Escape");
    ASSERT_TRUE(WaitUntil([] { return !BoxShown("Import QVML"); }, 5000)) << "Escape did not close the box";
    // The keys are back with the desktop: its File menu opens by Alt+F, with
    // no click first.
    SettleUnderPointer();
    ASSERT_TRUE(MenuByKeys('f', "Up Up Up Up Return"));
    ASSERT_TRUE(import(write("plan.qvml", "oMessage"), "[message box] Import QVML: Create a new message"))
        << "the keys did not come back to the desktop\n" << shown.client->ErrText();
    EXPECT_EQ(shown.peer.Text().find("create type="), std::string::npos) << "created before the answer";
    // Return alone says Yes.
    Xdo("key Return");
    EXPECT_TRUE(shown.peer.WaitFor("create type=4 ", 15000)) << shown.peer.Text() << shown.client->ErrText();
    // The new message opens in its window and fills before the program ends.
    EXPECT_TRUE(shown.peer.WaitFor("compose-subject obj=", 15000)) << shown.peer.Text();
    SettleUnderPointer();
    EXPECT_EQ(shown.Stop(), "");
}

// A message box looks like the program's other windows: a title bar with its
// caption in the active title colour, the dialog face around its text, and
// its text and button in the program's ink; it is named after its caption.
TEST(DisplayMessageBoxLook, ABoxHasATitleBarAndTheDialogFace) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool", "convert", "import"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    ASSERT_EQ(shown.Start("server version=6200\nuser name=demo password=Secret\nrow type=24 name=Mailbox\n"
                          "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60\n"),
              "");
    const std::string path = shown.home.Path() + "/folder.qvml";
    std::ofstream(path, std::ios::binary)
        << "<?xml version=\"1.0\"?>\n<quenvar><qvobject objtype=\"oFolder\" objname=\"Plan\">"
        << "<subject index=\"0\">Figures for May</subject></qvobject></quenvar>\n";
    ASSERT_TRUE(ChooseByKeys(shown.geometry, 'f', "Up Up Up Up Return"));
    ASSERT_FALSE(FindWindow("Import QVML").empty());
    Settle(FindWindow("Import QVML"));
    Xdo("key ctrl+a type --delay 20 '" + path + "'");
    Xdo("key Return");
    ASSERT_TRUE(WaitUntil([&] {
        return shown.client->ErrText().find("[message box] Import QVML: This file describes") != std::string::npos;
    }, 10000)) << shown.client->ErrText();
    Xdo("mousemove 2 2");
    const std::string box = SettleDialog();
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(qvtest::CommandOutput("xdotool getwindowname " + box), "Import QVML\n");
    const Picture p = PictureOf(box, shown.home.Path() + "/box.png");
    ASSERT_GT(p.w, 100);
    ASSERT_EQ(p.rgb.size(), static_cast<size_t>(p.w) * p.h * 3);
    // The title bar's middle row, right of the title (which is at its left),
    // before the close button.
    EXPECT_EQ(p.At(p.w / 2 + 40, 11), "0,0,128") << "no title bar";
    // The title: drawn pixels in the title bar right of its menu button.
    int title = 0;
    for (int x = 24; x < 120; ++x)
        for (int y = 5; y < 18; ++y) title += p.At(x, y) != "0,0,128";
    EXPECT_GT(title, 20) << "no title in the title bar";
    // The face: between the frame and the text, and below the button.
    EXPECT_EQ(p.At(8, 30), "192,192,192");
    EXPECT_EQ(p.At(8, p.h - 8), "192,192,192");
    // The text in black on its first lines.
    int ink = 0;
    for (int x = 17; x < p.w - 17; ++x)
        for (int y = 30; y < 60; ++y) ink += p.At(x, y) == "0,0,0";
    EXPECT_GT(ink, 30) << "no text";
    Xdo("key Escape");
    EXPECT_TRUE(WaitUntil([] { return !BoxShown("Import QVML"); }, 5000)) << "Escape did not close the box";
    SettleUnderPointer();
    EXPECT_EQ(shown.Stop(), "");
}

}  // namespace
