// The viewers in the real program on an X display: files that the peer's
// desktop opens at once end in the viewer their name and type choose, each in
// a window titled by the file, never in the download folder. In the image
// viewer Space shows the picture at its actual size, Shift+Right turns it a
// quarter clockwise and "+" zooms in by 1.25; each step's screenshot matches
// the picture as ImageMagick turns and samples it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/endtoend/app_process.h"
#include "tests/objects/viewer_fixtures.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char kViewerWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n";

// Where in a viewer window the middle of its toolbar's buttons is: the row,
// and the places of Save and Rotate Right.
constexpr int kToolbarRow = 51;
constexpr int kSaveButton = 47;
constexpr int kRotateRightButton = 233;

const uint32_t kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};

struct Image {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// A picture file's pixels as ImageMagick decodes it after `ops`.
Image Decoded(const std::string& file, const std::string& ops) {
    Image img;
    const std::string size =
        viewtest::CommandOutput("convert '" + file + "' " + ops + " -format '%w %h' info:");
    if (std::sscanf(size.c_str(), "%d %d", &img.w, &img.h) != 2) return img;
    const std::string raw = viewtest::CommandOutput("convert '" + file + "' " + ops + " -depth 8 rgb:-");
    if (raw.size() != static_cast<size_t>(img.w) * img.h * 3) return Image{};
    for (size_t i = 0; i < raw.size(); i += 3)
        img.px.push_back(uint32_t(uint8_t(raw[i])) << 16 | uint32_t(uint8_t(raw[i + 1])) << 8 | uint8_t(raw[i + 2]));
    return img;
}

// The screen, and the smallest rectangle holding the picture's pure colours.
Image Screen() {
    Image img;
    const std::string geometry = viewtest::CommandOutput("xdotool getdisplaygeometry");
    if (std::sscanf(geometry.c_str(), "%d %d", &img.w, &img.h) != 2) return img;
    const std::string raw = viewtest::CommandOutput("import -window root -depth 8 rgb:-");
    if (raw.size() != static_cast<size_t>(img.w) * img.h * 3) return Image{};
    for (size_t i = 0; i < raw.size(); i += 3)
        img.px.push_back(uint32_t(uint8_t(raw[i])) << 16 | uint32_t(uint8_t(raw[i + 1])) << 8 | uint8_t(raw[i + 2]));
    return img;
}

Image PictureOnScreen() {
    const Image screen = Screen();
    int left = screen.w, top = screen.h, right = -1, bottom = -1;
    for (int y = 0; y < screen.h; ++y)
        for (int x = 0; x < screen.w; ++x)
            if (std::find(std::begin(kColours), std::end(kColours), screen.at(x, y)) != std::end(kColours)) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    Image crop;
    if (right < 0) return crop;
    crop.w = right - left + 1;
    crop.h = bottom - top + 1;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) crop.px.push_back(screen.at(x, y));
    return crop;
}

// Pixels that differ, counted when the sizes agree; -1 otherwise.
long Differences(const Image& a, const Image& b) {
    if (a.w != b.w || a.h != b.h || a.px.size() != b.px.size()) return -1;
    long n = 0;
    for (size_t i = 0; i < a.px.size(); ++i) n += a.px[i] != b.px[i];
    return n;
}

// Waits until the picture on the screen has the expected size.
Image WaitForPicture(int w, int h) {
    Image shown;
    WaitUntil([&] {
        shown = PictureOnScreen();
        return shown.w == w && shown.h == h;
    }, 15000);
    return shown;
}

// Four coloured quarters, 60 x 40, as a PNG file in the home folder; empty
// when ImageMagick could not make it.
std::string QuartersFile() {
    const std::string file = qvtest::Home() + "/quarters.png";
    const int made = std::system(("convert -size 30x20 xc:'#ff0000' xc:'#00ff00' +append \\( -size 30x20 "
                                  "xc:'#0000ff' xc:'#ffff00' +append \\) -append 'png:" + file + "'")
                                     .c_str());
    return made == 0 ? file : std::string();
}

// The picture once it is fitted to the window, larger than its 60 pixels.
Image WaitForFittedPicture() {
    Image fitted;
    WaitUntil([&] {
        fitted = PictureOnScreen();
        return fitted.w > 60;
    }, 15000);
    return fitted;
}

// The peer serving the files, and the program logged in to it on the display.
struct ViewingSession {
    WorldPeer peer;
    ClientHome home;
    Process client;

    void Start(const std::string& files) {
        std::string why;
        ASSERT_TRUE(peer.Start(std::string(kViewerWorld) + files, &why)) << why;
        ASSERT_TRUE(home.Make(peer.Port()));
        ASSERT_TRUE(home.WriteDoc("test.qv", AutoLoginDoc("demo", "Secret")));
        ASSERT_TRUE(client.Start({BinaryDir() + "/bin/qvclient", home.Doc("test.qv")},
                                 {"QV_HOME=" + home.Path(), "QV_DISPLAY=sdl"}, home.Path() + "/client.out",
                                 home.Path() + "/client.err"));
    }
    ~ViewingSession() {
        client.Signal(SIGTERM);
        client.Wait();
        peer.Stop();
    }
    // The X window titled `name`; empty when none came within the time. The
    // first one waits for the program to start and log in as well, which on a
    // loaded machine under the sanitizers takes a good part of that time.
    std::string Window(const std::string& name) const {
        std::string id;
        WaitUntil([&] {
            id = viewtest::CommandOutput("xdotool search --name '^" + name + "$' 2>/dev/null | head -1");
            return !id.empty();
        }, 60000);
        if (!id.empty()) id.erase(id.find_last_not_of('\n') + 1);
        return id;
    }
    std::string Log() const { return peer.Text() + ReadFile(home.Path() + "/client.err"); }
};

// The quarters picture sent by the peer and opened at once: its file and its
// window.
void OpenQuarters(ViewingSession& viewing, std::string* file, std::string* id) {
    *file = QuartersFile();
    ASSERT_FALSE(file->empty());
    ASSERT_NO_FATAL_FAILURE(viewing.Start("file name=quarters.png from=" + *file + " auto-open=1\n"));
    *id = viewing.Window("quarters.png");
    ASSERT_FALSE(id->empty()) << viewing.Log();
}

TEST(DisplayImageViewer, KeysShowThePictureAtActualSizeTurnedAndZoomed) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"import", "xdotool", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    ViewingSession viewing;
    std::string file, id;
    ASSERT_NO_FATAL_FAILURE(OpenQuarters(viewing, &file, &id));
    auto keys = [&](const std::string& k) {
        return std::system(("xdotool windowfocus --sync " + id + " key --delay 80 " + k + " >/dev/null 2>&1").c_str());
    };

    // Fitted to the window when all data is in: larger than the picture, in
    // its proportions.
    const Image fitted = WaitForFittedPicture();
    ASSERT_GT(fitted.w, 60) << "no fitted picture on the screen\n" << viewing.Log();
    EXPECT_NEAR(double(fitted.w) / fitted.h, 1.5, 0.05);

    ASSERT_EQ(keys("space"), 0);
    Image shown = WaitForPicture(60, 40);
    EXPECT_EQ(Differences(shown, Decoded(file, "")), 0);

    ASSERT_EQ(keys("shift+Right"), 0);
    shown = WaitForPicture(40, 60);
    EXPECT_EQ(Differences(shown, Decoded(file, "-rotate 90")), 0);

    ASSERT_EQ(keys("plus"), 0);
    shown = WaitForPicture(50, 75);
    const Image sampled = Decoded(file, "-rotate 90 -sample 50x75!");
    const long off = Differences(shown, sampled);
    ASSERT_GE(off, 0) << shown.w << "x" << shown.h;
    // Only where two colours meet may the scaling of the two differ.
    EXPECT_LE(off, (50 + 75) * 2);
}

// The window's View Image toolbar works with the mouse: its rotate-right
// button turns the picture a quarter clockwise, and its Save button asks for
// the path (there is no desktop save dialog) and writes the bytes the server
// sent, unchanged.
TEST(DisplayImageViewer, ToolbarButtonsTurnThePictureAndSaveWritesTheReceivedBytes) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"import", "xdotool", "convert", "sha256sum"});
    if (!why.empty()) GTEST_SKIP() << why;
    ViewingSession viewing;
    std::string file, id;
    ASSERT_NO_FATAL_FAILURE(OpenQuarters(viewing, &file, &id));
    const Image fitted = WaitForFittedPicture();
    ASSERT_GT(fitted.w, 60) << "no fitted picture on the screen\n" << viewing.Log();
    const Geometry g = GeometryOf(id);
    // At its actual size first (Space), so that the turned picture shows whole.
    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + id + " key space >/dev/null 2>&1").c_str()), 0);
    WaitForPicture(60, 40);
    // The buttons stand 24 pixels apart from the bar's left; rotate right is
    // the eleventh, after two spacers, and Save the second.
    auto click = [&](int x) {
        return std::system(("xdotool mousemove " + std::to_string(g.x + x) + " " + std::to_string(g.y + kToolbarRow) +
                            " click 1 >/dev/null 2>&1")
                               .c_str());
    };
    ASSERT_EQ(click(kRotateRightButton), 0);
    const Image turned = WaitForPicture(40, 60);
    EXPECT_EQ(Differences(turned, Decoded(file, "-rotate 90")), 0) << "a quarter turn clockwise";

    const std::string saved = qvtest::Home() + "/saved-quarters.png";
    std::remove(saved.c_str());
    ASSERT_EQ(click(kSaveButton), 0);
    const std::string box = FindWindow("Save File");
    ASSERT_FALSE(box.empty()) << viewing.Log();
    // The box offers the file's name in the home folder; the path typed over it.
    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + box + " key --delay 60 ctrl+a BackSpace type --delay 20 '" +
                           saved + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + box + " key Return >/dev/null 2>&1").c_str()), 0);
    ASSERT_TRUE(WaitUntil([&] { return access(saved.c_str(), F_OK) == 0; }, 15000)) << viewing.Log();
    auto sha = [](const std::string& path) { return viewtest::CommandOutput("sha256sum < '" + path + "'"); };
    EXPECT_TRUE(WaitUntil([&] { return sha(saved) == sha(file); }, 5000)) << "the saved file is the sent file";
}

TEST(DisplayViewers, OpenedFilesEndInTheirViewersAndNotInTheDownloadFolder) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string dir = qvtest::Home();
    ASSERT_EQ(std::system(("printf 'one\\r\\ntwo\\r\\n' > '" + dir + "/notes.txt' && "
                           "convert -size 40x30 xc:red -size 20x10 xc:blue -size 7x5 xc:green 'dcx:" + dir +
                           "/pages.dcx' && convert -size 30x20 xc:green 'jpeg:" + dir +
                           "/photo.jpg' && convert -size 12x9 xc:red 'pict:" + dir + "/drawing'")
                              .c_str()),
              0);
    ViewingSession viewing;
    ASSERT_NO_FATAL_FAILURE(viewing.Start("file name=notes.txt type=TEXT from=" + dir + "/notes.txt auto-open=1\n"
                                          "file name=pages.dcx from=" + dir + "/pages.dcx auto-open=1\n"
                                          "file name=photo.jpg from=" + dir + "/photo.jpg auto-open=1\n"
                                          "file name=drawing type=PICT from=" + dir + "/drawing auto-open=1\n"));
    for (const char* name : {"notes.txt", "pages.dcx", "photo.jpg", "drawing"}) {
        EXPECT_FALSE(viewing.Window(name).empty()) << name << "\n" << viewing.Log();
        // The empty file the download made before a viewer took the data is
        // gone once the viewer has it.
        const std::string left = viewing.home.Path() + "/tmp/qvctemp/" + name;
        EXPECT_TRUE(appe2e::WaitUntil([&] { return access(left.c_str(), F_OK) != 0; }, 10000)) << name;
    }
}

TEST(DisplayViewers, AFileRowOpenedInTheDesktopWindowShowsInItsViewer) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string dir = qvtest::Home();
    ASSERT_EQ(std::system(("convert -size 30x20 xc:green 'png:" + dir + "/row.png'").c_str()), 0);
    ViewingSession viewing;
    ASSERT_NO_FATAL_FAILURE(viewing.Start("file name=row.png from=" + dir + "/row.png\n"));
    ASSERT_TRUE(viewing.peer.WaitFor("desktop obj=")) << viewing.Log();
    std::string desktop;
    ASSERT_TRUE(WaitUntil([&] {
        desktop = viewtest::CommandOutput("xdotool search --name 'Desktop' 2>/dev/null | head -1");
        return !desktop.empty();
    }, 15000)) << viewing.Log();
    desktop.erase(desktop.find_last_not_of('\n') + 1);
    // A click in the table gives it the keys; the one row becomes current and
    // Return opens it.
    ASSERT_EQ(std::system(("eval $(xdotool getwindowgeometry --shell " + desktop +
                           "); xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1 sleep 0.3 "
                           "key --delay 100 Home Down Return >/dev/null 2>&1")
                              .c_str()),
              0);
    EXPECT_FALSE(viewing.Window("row.png").empty()) << viewing.Log();
    EXPECT_NE(access((viewing.home.Path() + "/tmp/qvctemp/row.png").c_str(), F_OK), 0);
}

}  // namespace
