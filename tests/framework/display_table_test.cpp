// The table on a real X display: what the screen shows of the sorted, grouped
// and searched people table is what the window drew, and the program's
// screenshot of it is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/display_sdl.h"
#include "platform/window_display.h"
#include "platform/wingdi.h"
#include "tests/harness/table_stage.h"
#include "tests/support/display_session.h"
#include "tests/support/test_home.h"

namespace {

// Plays a sort, group and search script on a table of people and compares chosen pixels of the
// window's surface with a grab of the X screen; a second test runs the harness program and reads
// the size from the PNG it writes. Both tests use the same source and script files. In the first,
// the data is loaded, the stage opened and the script played before the display driver starts.
// Grabbed pixels are 0xRRGGBB while a COLORREF keeps red in its low byte, so system colours are
// converted before they are compared.
uint32_t TableRgb(COLORREF c) { return (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c); }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Source() { return qvtest::SourceDir() + "/tests/resources/tables/people.tsv"; }
std::string Script() { return qvtest::SourceDir() + "/tests/harness/scripts/sort-group.script"; }

class DisplayTable : public ::testing::Test {
protected:
    // The stage goes first, so that its window is taken down while the display driver still runs.
    // The flag stays false when a test was skipped or the driver did not start, and then there is
    // no driver to stop.
    void TearDown() override {
        stage.reset();
        if (started) QvDisplayStop();
    }
    qvtest::DisplaySession session_;
    qvharness::TsvSource source;
    std::unique_ptr<qvharness::TableStage> stage;
    bool started = false;
};

TEST_F(DisplayTable, TheScreenShowsWhatTheTableDrew) {
    const std::string why = session_.Open({"import"});
    if (!why.empty()) GTEST_SKIP() << why;
    std::string error;
    ASSERT_TRUE(source.Load(ReadFile(Source()), &error)) << error;
    stage = std::make_unique<qvharness::TableStage>();
    qvharness::TableOptions options;
    options.show = true;
    ASSERT_TRUE(stage->Open(&source, options, &error)) << error;
    ASSERT_TRUE(stage->Play(ReadFile(Script()), &error)) << error;
    // The switch to the real clock waits until the script has been played, so that time runs by
    // itself while the loop below waits for the screen.
    QvClockUseFake(false);
    ASSERT_TRUE(QvDisplayStart()) << "the display driver did not start on DISPLAY=" << std::getenv("DISPLAY");
    started = true;
    const HWND hwnd = stage->window->GetWindHnd();
    stage->table->Inval();

    // Chosen points, in the table's client coordinates: a title, the selected
    // row (Abe, display row 1) and a plain row's background.
    CVexPane* t = stage->table;
    RECT title{}, selected{}, plain{};
    // Row -1 is the title row; rows from 0 up are display rows, so the selected row 1 is the
    // second one below the title.
    t->GetCellBounds(-1, 0, &title);
    t->GetCellBounds(1, 2, &selected);
    t->GetCellBounds(3, 3, &plain);
    struct Point {
        const char* what;
        POINT at;
    } points[] = {
        {"title", {title.left + 20, title.bottom - 1}},
        {"selected row", {selected.right - 3, selected.top + 2}},
        {"plain row", {plain.right - 3, plain.top + 2}},
        {"below the rows", {t->GetPaneRect().right - 5, t->GetPaneRect().bottom - 5}},
    };
    QvSurface* surface = QvWindowSurface(hwnd);
    ASSERT_NE(surface, nullptr);
    RECT window{};
    GetWindowRect(hwnd, &window);
    std::vector<uint32_t> screen;
    int sw = 0, sh = 0;
    int differ = -1;
    std::string report;
    for (int attempt = 0; attempt < 10 && differ != 0; ++attempt) {
        qvtest::RunMessages(200);
        stage->Pump();
        ASSERT_TRUE(qvtest::GrabScreen(screen, sw, sh)) << "import -window root failed";
        // The pixels and the stride are asked for again on each pass, after the messages have run,
        // because the window may have drawn in between.
        const uint32_t* px = QvSurfacePixels(surface);
        const int stride = QvSurfaceStride(surface) / 4;
        differ = 0;
        // Count and report start afresh on each pass, so a failure names the points that differed
        // in the last grab, not those of earlier ones.
        report.clear();
        for (const Point& p : points) {
            POINT s = p.at;
            ClientToScreen(t->GetWindHnd(), &s);
            // The surface starts at the window's outer corner. With the window at (40, 30), a
            // screen point (100, 80) is pixel (60, 50) of the surface.
            const int wx = s.x - window.left, wy = s.y - window.top;
            ASSERT_TRUE(s.x >= 0 && s.y >= 0 && s.x < sw && s.y < sh) << p.what;
            // The top byte of the surface's pixel is masked off, as it is no part of the colour;
            // the screen's pixel is compared as GrabScreen gives it.
            const uint32_t drawn = px[wy * stride + wx] & 0xFFFFFF;
            const uint32_t shown = screen[static_cast<size_t>(s.y) * sw + s.x];
            if (drawn != shown) {
                ++differ;
                report += std::string(p.what) + " ";
            }
        }
    }
    EXPECT_EQ(differ, 0) << "the screen differs from the window at: " << report;
    // The points are the colours a person expects there.
    auto at = [&](const Point& p) {
        // This reads the last grab without a bounds check; the loop above has already asserted
        // that each point lies on the screen.
        POINT s = p.at;
        ClientToScreen(t->GetWindHnd(), &s);
        return screen[static_cast<size_t>(s.y) * sw + s.x];
    };
    EXPECT_EQ(at(points[1]), TableRgb(GetSysColor(COLOR_HIGHLIGHT))) << "the row type-ahead found is selected";
    EXPECT_EQ(at(points[2]), TableRgb(GetSysColor(COLOR_WINDOW)));
    EXPECT_NE(at(points[0]), TableRgb(GetSysColor(COLOR_WINDOW))) << "the title button's lower edge";
    std::system(("import -window root '" + qvtest::Home() + "/table.png' 2>/dev/null").c_str());
}

TEST_F(DisplayTable, TheProgramWritesAScreenshotOfTheShownTable) {
    const std::string why = session_.Open({"import"});
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string png = qvtest::Home() + "/table-shot.png";
    // An image left by an earlier run would otherwise pass for the one this run should write.
    std::remove(png.c_str());
    const std::string cmd = std::string(QVHARNESS_PATH) + " table --source '" + Source() + "' --script '" + Script() +
                            "' --show --wait 200 --screenshot '" + png + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string bytes = ReadFile(png);
    // A PNG has an 8-byte signature, then a 4-byte length and the 4-byte type of its header chunk,
    // so the width is at bytes 16 to 19 and the height at 20 to 23.
    ASSERT_GT(bytes.size(), 24u);
    // Byte 0 of the signature is not a letter, so the name starts at byte 1.
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    // PNG numbers have their high byte first: 00 00 01 F4 gives 1 x 256 + 244 = 500. The casts to
    // unsigned char keep bytes of 0x80 and above from being sign-extended into the other bits.
    const auto be32 = [&](size_t at) {
        return (uint32_t{static_cast<unsigned char>(bytes[at])} << 24) |
               (uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16) |
               (uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8) | static_cast<unsigned char>(bytes[at + 3]);
    };
    EXPECT_GE(be32(16), 480u) << "the window with its frame";
    EXPECT_LT(be32(16), 520u);
}

}  // namespace
