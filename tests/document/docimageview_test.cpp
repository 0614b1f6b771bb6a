// A decodable document image opens its picture in the viewer window of the
// framework, which shows the picture's pixels; the window closes with the image.
#include <gtest/gtest.h>

#include <string>

#include "document/docimage.h"
#include "foundation/handles.h"
#include "framework/graphics/dibitmap.h"
#include "framework/graphics/graphicsconv.h"
#include "framework/graphics/pngcodec.h"
#include "framework/graphics/purgeableimage.h"
#include "framework/windows/app.h"
#include "framework/windows/win.h"
#include "tests/framework/pane_fixture.h"

namespace {

constexpr int kW = 40, kH = 30;

// Left half dark red, right half dark blue, both colours of the program palette.
void TwoColours(CDIBitmap& b) {
    ASSERT_NE(b.AllocatePixels(kW, kH, kTQPixel8Bit), 0);
    b.SetColourCount(2);
    b.SetColourEntry(0, 204, 0, 0);
    b.SetColourEntry(1, 0, 0, 204);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) b.SetPixel(x, y, uint8_t(x < kW / 2 ? 0 : 1));
}

// The top-level windows titled `title`.
std::vector<HWND> WindowsTitled(const std::string& title) {
    struct Search {
        std::string title;
        std::vector<HWND> found;
    } search{title, {}};
    // The viewer may sit in the application's frame, so children are searched too.
    static const WNDENUMPROC check = [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        char text[256] = {};
        GetWindowTextA(hwnd, text, sizeof text);
        if (s->title == text) s->found.push_back(hwnd);
        return TRUE;
    };
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            check(hwnd, param);
            EnumChildWindows(hwnd, check, param);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

class DocImageViewTest : public fwtest::PaneTest {
protected:
    void SetUp() override {
        PaneTest::SetUp();
        saved = SetDocImageDecoder(DecodeWithPictureCodecs);
    }
    void TearDown() override {
        SetDocImageDecoder(saved);
        PaneTest::TearDown();
    }
    tDocImageDecoder saved = nullptr;
};

}  // namespace

TEST_F(DocImageViewTest, ADecodablePictureOpensInTheViewerWindow) {
    CDIBitmap picture;
    TwoColours(picture);
    // PNG data goes to the viewer as a bitmap made from it, PICT data as it is.
    struct Case {
        const char* name;
        int32_t type;
        tTQGraphicsFormat format;
    } const cases[] = {{"drawing.png", dtPNG, kTQGraphicsPNG}, {"drawing.pict", dtMacPICT, kTQGraphicsPICT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQHandle data = 0;
        if (c.format == kTQGraphicsPICT) {
            // A Mac picture as the program makes one: a bitmap rendered by an image.
            TQHandle bmp = 0;
            ASSERT_EQ(TQGraphicsConvert(&picture, &bmp, kTQGraphicsBMP), 0);
            CPurgeableImage maker;
            ASSERT_EQ(maker.IPurgeableImage(&bmp, dtMSWDIB), 0);
            ASSERT_EQ(maker.RenderToMacPicture(&data), 0);
        } else {
            ASSERT_EQ(TQGraphicsConvert(&picture, &data, c.format), 0);
        }
        auto* image = new CDocImage;
        image->SetAttachName(c.name, int32_t(std::string(c.name).size()), 0);
        ASSERT_EQ(image->SetData(&data, c.type, nullptr), 0);
        ASSERT_EQ(image->GetViewState(), kViewReadyToView);

        ASSERT_EQ(image->View(), 0);
        Drain();
        std::vector<HWND> viewers = WindowsTitled(c.name);
        ASSERT_EQ(viewers.size(), 1u) << "one window, titled with the attachment name";
        CWin* viewer = WindowObject(viewers[0]);
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(Pixel(viewer, 2, 2), 0xCC0000u);
        EXPECT_EQ(Pixel(viewer, kW - 3, kH - 3), 0x0000CCu);
        // Viewing again brings the same window forward.
        EXPECT_EQ(image->View(), 0);
        EXPECT_EQ(WindowsTitled(c.name), viewers);

        // The window goes with the image, through the command queue.
        delete image;
        RunPostedCommands();
        Drain();
        EXPECT_TRUE(WindowsTitled(c.name).empty());
    }
}
