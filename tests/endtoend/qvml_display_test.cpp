// The real program on the X display importing QVML files the way a user does:
// File > Import QVML, the file's path typed into the box that asks for it. A
// file whose document type declares entities (one that would read a local
// file, one that expands a billion times) brings "Unable to interpret file
// data." and nothing is created on the server; a good file shows what it
// will create and creates it once the user agrees.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/menu_keys.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char* kQvmlDisplayWorld =
    "server version=6200\nuser name=demo password=Secret\n"
    "row type=24 name=Mailbox\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60\n";

class DisplayQvml : public ::testing::Test {
protected:
    // Writes `xml` to a file of the home and imports it through File >
    // Import QVML (the File menu's fourth item from the bottom, reached by
    // Up from its top), typing the path into the box. Empty, else what went
    // wrong.
    std::string Import(const std::string& fileName, const std::string& xml) {
        const std::string path = shown.home.Path() + "/" + fileName;
        std::ofstream(path, std::ios::binary) << xml;
        if (!ChooseByKeys(shown.geometry, 'f', "Up Up Up Up Return")) return "xdotool failed";
        const std::string box = FindWindow("Import QVML");
        if (box.empty()) return "no path box\n" + shown.client->ErrText();
        Settle(box);
        if (std::system(("xdotool key ctrl+a type --delay 20 '" + path + "'").c_str()) != 0 ||
            std::system("xdotool key Return") != 0)
            return "xdotool failed";
        return {};
    }
    // Whether a message box with `text` was shown, waiting a while for it.
    bool Shown(const std::string& text) {
        return WaitUntil([&] { return shown.client->ErrText().find(text) != std::string::npos; }, 10000);
    }
    void TearDown() override {
        const std::string why = shown.Stop();
        EXPECT_TRUE(why.empty()) << why;
    }

    qvtest::DisplaySession display;
    ShownDesktop shown;
};

TEST_F(DisplayQvml, FilesDeclaringEntitiesAreRefusedWithAMessageAndCreateNothing) {
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    why = shown.Start(kQvmlDisplayWorld);
    ASSERT_TRUE(why.empty()) << why;
    const std::string object = "<quenvar><qvobject objtype=\"oMessage\" objname=\"Plan\"><subject index=\"0\">";
    struct Case {
        const char* file;
        std::string xml;
    };
    const Case cases[] = {
        {"external.qvml", "<?xml version=\"1.0\"?>\n<!DOCTYPE q [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n" +
                              object + "&x;</subject></qvobject></quenvar>\n"},
        {"laughs.qvml",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE q [<!ENTITY a \"lol\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
         "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
         "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
         "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"><!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>\n" +
             object + "&i;</subject></qvobject></quenvar>\n"},
    };
    size_t boxes = 0;
    for (const Case& c : cases) {
        why = Import(c.file, c.xml);
        ASSERT_TRUE(why.empty()) << c.file << ": " << why;
        // Each file's own refusal box: the text of the one before is already in
        // the program's output, so the boxes are counted.
        const auto Boxes = [&] {
            const std::string err = shown.client->ErrText();
            size_t count = 0;
            for (size_t at = err.find("[message box]"); at != std::string::npos; at = err.find("[message box]", at + 1))
                ++count;
            return count;
        };
        ++boxes;
        ASSERT_TRUE(WaitUntil([&] { return Boxes() >= boxes; }, 10000)) << c.file << "\n" << shown.client->ErrText();
        ASSERT_TRUE(Shown("Unable to interpret file data.")) << c.file << "\n" << shown.client->ErrText();
        // The refusal is the only box: nothing asked to create anything.
        const std::string err = shown.client->ErrText();
        EXPECT_EQ(Boxes(), boxes) << c.file << "\n" << err;
        EXPECT_EQ(err.find("Create a new"), std::string::npos) << c.file;
        // Its OK button, below the message, the file's name and the error
        // number.
        const std::string box = SettleDialog();
        ASSERT_EQ(std::system(("xdotool mousemove " + MessageBoxButton(box, 0, 1) + " click 1").c_str()), 0);
        SettleUnderPointer();
    }
    EXPECT_EQ(shown.peer.Text().find("create type="), std::string::npos) << shown.peer.Text();
}

TEST_F(DisplayQvml, AGoodFileShowsWhatItWillCreateAndCreatesItOnceAgreed) {
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    why = shown.Start(kQvmlDisplayWorld);
    ASSERT_TRUE(why.empty()) << why;
    why = Import("plan.qvml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE QUENVAR SYSTEM \"quenvar.dtd\">\n"
                 "<quenvar><qvobject objtype=\"oMessage\" objname=\"Plan\">\n"
                 "<subject index=\"0\">Figures for May</subject>\n"
                 "<body index=\"0\">The figures are in.</body>\n"
                 "</qvobject></quenvar>\n");
    ASSERT_TRUE(why.empty()) << why;
    ASSERT_TRUE(Shown("[message box] Import QVML: Create a new message \"Plan\" with 2 field values from this file?"))
        << shown.client->ErrText();
    // Nothing is created before the answer.
    const std::string box = SettleDialog(kNothingMoreMs);
    EXPECT_EQ(shown.peer.Text().find("create type="), std::string::npos) << shown.peer.Text();
    // Its Yes button, the left one of Yes and No.
    ASSERT_EQ(std::system(("xdotool mousemove " + MessageBoxButton(box, 0, 2) + " click 1").c_str()), 0);
    EXPECT_TRUE(shown.peer.WaitFor("create type=4 ", 15000)) << shown.peer.Text() << shown.client->ErrText();
}

}  // namespace
