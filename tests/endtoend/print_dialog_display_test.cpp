// File > Print of a message in the real program on the X display shows the
// print dialog with the print server's printer and "PDF file"; the printer
// chosen by keys gets a job titled with the message's subject, and the PDF it
// got holds the message's text. The print server is the tests' own
// (tools/own_cups, which tools/test starts): without it the test skips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;
namespace fs = std::filesystem;

// The PDF of the job titled `title` that the test printer got, waited for;
// empty when none came.
std::string PrintedJob(const std::string& out, const std::string& title) {
    std::string pdf;
    WaitUntil([&] {
        if (!fs::is_directory(out)) return false;
        for (const auto& e : fs::directory_iterator(out)) {
            if (e.path().extension() != ".title") continue;
            std::ifstream t(e.path());
            std::string line;
            std::getline(t, line);
            fs::path job = e.path();
            job.replace_extension(".pdf");
            if (line == title && fs::exists(job)) pdf = job.string();
        }
        return !pdf.empty();
    }, 30000);
    return pdf;
}

TEST(DisplayPrintDialog, AMessagePrintedToTheSystemPrinterReachesItWithItsText) {
    const char* printer = std::getenv("QV_TEST_PRINTER");
    const char* out = std::getenv("QV_TEST_PRINTER_OUT");
    if (!printer || !out) GTEST_SKIP() << "no print server of the tests' own (tools/own_cups)";
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "pdftotext"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start("server version=5910\n"
                      "user name=demo password=Secret\n"
                      "row type=24 name=Mailbox\n"
                      "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
                      "folder name=Mailbox rows=1 rect=60,120,300,700\n"
                      "message folder=Mailbox row=0 from=\"Ann Lee\" to=\"Demo User\" subject=\"Quarterly figures\" "
                      "body=\"The budget for the third quarter is agreed.\" rect=40,360,640,900\n");
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    const Geometry d = shown.geometry;
    Xdo("mousemove " + Pt(d.x + 80, d.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("\"Mailbox\" opened with 1 row(s)")) << peer.Text();
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("Mailbox").empty(); })) << peer.Text();
    Settle(FindWindow("Mailbox"));
    const Geometry m = GeometryOf(FindWindow("Mailbox"));
    Xdo("mousemove " + Pt(m.x + 120, m.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("Quarterly figures").empty(); })) << peer.Text();
    const std::string message = FindWindow("Quarterly figures");
    Settle(message);
    const Geometry g = GeometryOf(message);
    // The body is there before printing.
    ASSERT_TRUE(WaitSettled(message));
    Xdo("windowfocus --sync " + message);
    Xdo("key ctrl+p");
    const std::string dialog = FindWindow("Print");
    ASSERT_FALSE(dialog.empty()) << shown.client->ErrText();
    Xdo("windowfocus --sync " + dialog);
    Settle(dialog);
    // The printers' list has the keyboard, on "PDF file" below the print
    // server's printer: Up chooses the printer, Return prints.
    Xdo("key Up");
    Settle(dialog);
    Xdo("key Return");
    EXPECT_TRUE(WaitUntil([] { return !WindowShown("Print"); }, 5000));
    const std::string pdf = PrintedJob(out, "Quarterly figures");
    ASSERT_FALSE(pdf.empty()) << shown.client->ErrText();
    const std::string text = qvtest::CommandOutput("pdftotext '" + pdf + "' -");
    EXPECT_NE(text.find("The budget for the third quarter is agreed."), std::string::npos) << text;
    shown.Stop();
}

}  // namespace
