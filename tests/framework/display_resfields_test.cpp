// A form of icon and picture fields on a real X display (Xvfb under
// tools/test): the icon and the pictures are on the screen as the window's
// own pixels hold them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/resource_chain.h"
#include "foundation/rezfmt.h"
#include "framework/forms/resfield.h"
#include "platform/display_sdl.h"
#include "platform/locations.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "tests/framework/resfields_fixtures.h"
#include "tests/framework/display_form_stage.h"
#include "tests/support/display_session.h"
#include "tests/support/test_home.h"
#include "tqfile/cfile.h"

namespace {

using namespace resfieldtest;

// Builds a form from resources written for the test, shows it on the X display and checks one
// pixel of the icon and two of the picture, both on the grabbed screen and in the window's own
// surface. The resource file is written, opened as a disk file and made the current resource
// source before the form is created. The fixture keeps that source so that ReleaseResources can
// detach it before disposing of it; the pointer stays null when a test is skipped early.
class DisplayResFields : public fwtest::DisplayFormTest {
protected:
    void ReleaseResources() override {
        TQSetCurrentResMem(nullptr);
        if (rez != nullptr) rez->Dispose();
    }

    CRezFmt* rez = nullptr;
};

TEST_F(DisplayResFields, IconAndPictureFieldsShowOnTheScreenAsDrawn) {
    const std::string why = OpenSession({"import"});
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(StartApplication());
    const std::string native = qvtest::Home() + "/display-resfields.rsrc";
    ASSERT_TRUE(formfixtures::WriteFixtureResourceFile(native, ResFieldsResources({})));
    std::string folder;
    ASSERT_TRUE(QvWinFolder(qvtest::Home(), folder));
    CFile* file = NewDiskFile();
    // The file was written through its native path and is opened here through the Windows-style
    // folder that QvWinFolder gave for the same directory.
    ASSERT_EQ(file->IByPath((folder + "\\display-resfields.rsrc").c_str()), 0);
    rez = new CRezFmt;
    ASSERT_EQ(rez->IByFile(&file, 1), 0);
    TQSetCurrentResMem(rez);
    ASSERT_TRUE(StartDisplay()) << "the display driver did not start";

    auto* form = FormFromResources("Pictures", RECT{60, 60, 420, 320}, RECT{0, 0, 320, 220},
                                   FourCC('Q', 'V', 'f', 't'), kTemplateID);
    ASSERT_NE(form, nullptr);
    window->Show();

    const RECT icon = form->GetBoxPtr(kIconFieldID)->GetContentsRect();
    const RECT picture = form->GetBoxPtr(kResourcePictID)->GetContentsRect();
    // Inside the icon (centred in its field) and the two halves of the picture
    // (inside its frame).
    const int ix = (icon.left + icon.right) / 2, iy = (icon.top + icon.bottom) / 2;
    // The 2 steps over the frame and the 3 goes inside the picture: the second point is 5 pixels
    // in from the field's left and top, the third 3 pixels short of the picture's far corner.
    const POINT points[] = {{ix, iy}, {picture.left + 2 + 3, picture.top + 2 + 3},
                            {picture.left + 2 + kPictWidth - 3, picture.top + 2 + kPictHeight - 3}};
    const uint32_t expected[] = {0x00A000u, 0xCC0000u, 0x0000CCu};

    std::vector<uint32_t> screen;
    int sw = 0, sh = 0;
    // A point off the screen gives 0xFFFFFFFF, which no masked 24-bit colour can equal, so it
    // counts as not shown and nothing is read outside the grab.
    auto onScreen = [&](POINT client) {
        ClientToScreen(form->GetWindHnd(), &client);
        return client.x >= 0 && client.y >= 0 && client.x < sw && client.y < sh
                   ? screen[static_cast<size_t>(client.y) * sw + client.x] & 0xFFFFFF
                   : 0xFFFFFFFFu;
    };
    auto surface = [&](POINT client) {
        ClientToScreen(form->GetWindHnd(), &client);
        RECT top;
        GetWindowRect(window->GetWindHnd(), &top);
        QvSurface* s = QvWindowSurface(window->GetWindHnd());
        // The index counts from the window's top left corner, so the window's origin is taken off
        // the screen point. The stride is in bytes; divided by 4 it gives pixels per row.
        return QvSurfacePixels(s)[static_cast<size_t>(client.y - top.top) * (QvSurfaceStride(s) / 4) +
                                  (client.x - top.left)] &
               0xFFFFFF;
    };
    bool shown = false;
    for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
        qvtest::RunMessages(200);
        ASSERT_TRUE(qvtest::GrabScreen(screen, sw, sh)) << "import -window root failed";
        // All three points must match in the same grab; one miss sends the loop round again, up to
        // ten times.
        shown = true;
        for (size_t i = 0; i < 3; ++i)
            if (onScreen(points[i]) != expected[i]) shown = false;
    }
    EXPECT_TRUE(shown) << "the icon and the picture are not on the screen in their colours";
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(surface(points[i]), onScreen(points[i])) << i;
    std::system(("import -window root '" + qvtest::Home() + "/resfields.png' 2>/dev/null").c_str());
}

}  // namespace
