// Purgeable images: decoding on demand, the file header cut from PICT data,
// purging and rebuilding, renderings by type, the viewer window; and the
// picture and image panes that show them.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "framework/graphics/graphicsconv.h"
#include "framework/graphics/image.h"
#include "framework/graphics/imagepane.h"
#include "framework/graphics/pictimage.h"
#include "framework/graphics/pictpane.h"
#include "framework/graphics/purgeableimage.h"
#include "framework/windows/wind.h"
#include "platform/resources.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "tests/framework/codec_fixtures.h"
#include "tests/framework/fw_fixture.h"
#include "tests/framework/pict_fixtures.h"

using codectest::Bytes;
using codectest::FromHandle;
using codectest::ToHandle;

namespace {

constexpr TQOSType kPICT = FourCC('P', 'I', 'C', 'T');
constexpr TQOSType kBMPf = FourCC('B', 'M', 'P', 'f');

// A 40 x 30 picture: left half red, right half white, its frame at (10, 20).
Bytes Picture() {
    picttest::PictWriter w(10, 20, 40, 60, true);
    picttest::IndexedImage im;
    im.width = 40;
    im.height = 30;
    im.destTop = 10;
    im.destLeft = 20;
    im.table = {{255, 255, 255}, {200, 0, 0}};
    for (int i = 0; i < 40 * 30; ++i) im.pixels.push_back(uint8_t(i % 40 < 20));
    picttest::WriteIndexed(w, im);
    return w.Finish();
}

Bytes Bmp() {
    codectest::BmpLayout layout;
    layout.width = 6;
    layout.height = 4;
    layout.bits = 8;
    layout.palette = {0x0000FF, 0x00FF00};
    layout.pixel = [](int x, int) { return uint32_t(x % 2); };
    return codectest::MakeBmp(layout);
}

class PurgeableTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The program's own resources hold 'PICT' 999.
        saved_ = gpAppResFile;
        res_ = new CWinResFile;
        ASSERT_EQ(res_->IByInstance(QvProgramInstance()), 0);
        gpAppResFile = res_;
    }
    void TearDown() override {
        gpAppResFile = saved_;
        res_->Dispose();
        FrameworkTest::TearDown();
    }

    CResFile* saved_ = nullptr;
    CWinResFile* res_ = nullptr;
};

// The pixel at a client point of a window (0x00RRGGBB).
uint32_t SurfacePx(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    HWND top = hwnd;
    while (GetParent(top)) top = GetParent(top);
    RECT tr;
    GetWindowRect(top, &tr);
    QvSurface* s = QvWindowSurface(top);
    return QvSurfacePixels(s)[size_t(p.y - tr.top) * size_t(QvSurfaceStride(s) / 4) + size_t(p.x - tr.left)] &
           0xFFFFFF;
}

}  // namespace

TEST_F(PurgeableTest, PictFileHeaderIsCutWhenFirstDecoded) {
    Bytes file(512, 0);
    const Bytes pict = Picture();
    file.insert(file.end(), pict.begin(), pict.end());
    TQHandle h = ToHandle(file);
    CPurgeableImage image;
    ASSERT_EQ(image.IPurgeableImage(&h, kPICT, reinterpret_cast<ConstStringPtr>("\x08pic.pict")), 0);
    EXPECT_EQ(h, 0u);  // the image owns the data now
    EXPECT_EQ(FromHandle(image.GetData()), pict);
    RECT b;
    image.GetBounds(&b);
    EXPECT_EQ(b.right, 40);
    EXPECT_EQ(b.bottom, 30);

    // Data that is no picture: the caller keeps its handle and the image is reset.
    TQHandle junk = ToHandle(Bytes(600, 7));
    EXPECT_NE(image.IPurgeableImage(&junk, kPICT, nullptr), 0);
    EXPECT_NE(junk, 0u);
    EXPECT_EQ(image.GetData(), 0u);
    image.GetBounds(&b);
    EXPECT_EQ(b.right, 0);
    TQDispose(&junk);
}

TEST_F(PurgeableTest, PurgingRebuildsFromDataOrReloadsResources) {
    CPurgeableImage file, resource;
    const Bytes bmp = Bmp();
    ASSERT_EQ(file.IPurgeableImage(bmp.data(), long(bmp.size()), kBMPf, nullptr), 0);
    ASSERT_EQ(resource.IPurgeableImage(int16_t(999), kPICT), 0);
    ASSERT_NE(resource.GetData(), 0u);
    RECT before;
    resource.GetBounds(&before);
    EXPECT_GT(before.right, 0);

    CPurgeableImage::PurgeImages();
    EXPECT_EQ(file.GetImage(), nullptr);
    EXPECT_EQ(resource.GetImage(), nullptr);
    EXPECT_EQ(FromHandle(file.GetData()), bmp);  // a file image keeps its data
    EXPECT_EQ(resource.GetData(), 0u);           // a resource image lets it go

    RECT after;
    resource.GetBounds(&after);  // rebuilds
    EXPECT_NE(resource.GetData(), 0u);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
    file.GetBounds(&after);
    EXPECT_EQ(after.right, 6);

    CPurgeableImage missing;
    EXPECT_NE(missing.IPurgeableImage(int16_t(998), kPICT), 0);
    EXPECT_NE(missing.IPurgeableImage(reinterpret_cast<ConstStringPtr>("\x00"), kPICT), 0);
}

TEST_F(PurgeableTest, RenderingByTypeHandsOverOrConverts) {
    const Bytes bmp = Bmp(), pict = Picture();
    CPurgeableImage bmpImage, pictImage;
    ASSERT_EQ(bmpImage.IPurgeableImage(bmp.data(), long(bmp.size()), 10), 0);
    ASSERT_EQ(pictImage.IPurgeableImage(pict.data(), long(pict.size()), 7), 0);

    // To 'GIFf': a run-length GIF of the same picture.
    TQHandle gif = 0;
    ASSERT_EQ(bmpImage.RenderToType(&gif, 23), 0);
    codectest::GifFile g;
    ASSERT_TRUE(codectest::DecodeGif(FromHandle(gif), g));
    EXPECT_EQ(g.width, 6);
    EXPECT_EQ(g.height, 4);
    TQDispose(&gif);

    // To 'PICT': no writer converts to it, but PICT data is handed over as it is.
    TQHandle out = 0;
    EXPECT_EQ(bmpImage.RenderToType(&out, 7), kTQErrNoGraphicsWriter);
    EXPECT_EQ(out, 0u);
    TQHandle existing = TQNewHandle(3);
    EXPECT_EQ(pictImage.RenderToType(&existing, 7), 0);
    EXPECT_EQ(FromHandle(existing), pict);
    TQDispose(&existing);
    EXPECT_EQ(pictImage.RenderToType(nullptr, 7), -1);
    EXPECT_EQ(pictImage.RenderToType(&out, 3), -1);  // no format for text

    // BMP data is handed over; a PICT image renders a BMP file.
    TQHandle file = 0;
    ASSERT_EQ(bmpImage.RenderToWindowsbmp(&file), 0);
    EXPECT_EQ(FromHandle(file), bmp);
    TQDispose(&file);
    ASSERT_EQ(pictImage.RenderToWindowsbmp(&file), 0);
    CDIBitmap decoded;
    const Bytes rendered = FromHandle(file);
    ASSERT_EQ(TQGraphicsConvert(file, kTQGraphicsBMP, &decoded), 0);
    EXPECT_EQ(decoded.GetWidth(), 40);
    TQDispose(&file);
    // And a BMP image renders a PICT.
    TQHandle picture = 0;
    ASSERT_EQ(bmpImage.RenderToMacPicture(&picture), 0);
    EXPECT_TRUE(CPictImage::IsHandleAMacPict(picture));
    TQDispose(&picture);
    EXPECT_EQ(bmpImage.RenderToUnixPixmap(&picture), -1);
}

TEST_F(PurgeableTest, DestroyingAnImageClosesItsViewerThroughTheQueue) {
    auto* image = new CPurgeableImage;
    const Bytes pict = Picture();
    ASSERT_EQ(image->IPurgeableImage(pict.data(), long(pict.size()), kPICT,
                                     reinterpret_cast<ConstStringPtr>("\x0bviewer.pict")),
              0);
    ASSERT_EQ(image->View(), 0);
    CWind* viewer = image->GetViewer();
    ASSERT_NE(viewer, nullptr);
    unsigned char title[256] = {};
    viewer->GetTitle(title);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "viewer.pict");
    // A second View brings the same window forward.
    EXPECT_EQ(image->View(), 0);
    EXPECT_EQ(image->GetViewer(), viewer);
    Drain();
    // The viewer's pane draws the picture.
    EXPECT_EQ(SurfacePx(viewer->GetWindHnd(), 0, 0) & 0xFFFFFF, 0xC80000u);

    delete image;
    EXPECT_TRUE(IsValidView(viewer));  // closed later, by the posted command
    EXPECT_EQ(PostedCommandCount(), 1);
    RunPostedCommands();
    EXPECT_FALSE(IsValidView(viewer));
}

TEST_F(PurgeableTest, PictPaneShowsItsPictureAtTheOrigin) {
    auto* win = Window("P");
    auto* pane = new CPictPane;
    RECT r{0, 0, 200, 100};
    ASSERT_EQ(pane->IPictPane(3, &r, win, win), 0);
    RECT doc;
    pane->GetDocBounds(&doc);
    EXPECT_EQ(doc.right, 200);  // the pane rect until a picture is set
    pane->SetPicHdl(ToHandle(Picture()));
    pane->GetDocBounds(&doc);
    EXPECT_EQ(doc.left, 0);
    EXPECT_EQ(doc.top, 0);
    EXPECT_EQ(doc.right, 40);
    EXPECT_EQ(doc.bottom, 30);
    win->Show();
    Drain();
    EXPECT_EQ(SurfacePx(win->GetWindHnd(), 5, 5), 0xC80000u);
    EXPECT_EQ(SurfacePx(win->GetWindHnd(), 30, 5), 0xFFFFFFu);

    // A rendered picture is drawn instead.
    auto* picture = new CPicture;
    TQHandle h = ToHandle(Picture());
    ASSERT_EQ(picture->IPictFromMacPicture(h), 0);
    TQDispose(&h);
    RECT pb;
    picture->GetBounds(&pb);
    EXPECT_EQ(pb.right, 40);
    pane->SetPicture(picture);
    Drain();
    EXPECT_EQ(SurfacePx(win->GetWindHnd(), 5, 5), 0xC80000u);
    EXPECT_EQ(CPicture::ResourcePictureExists(999), 0);  // no settings document
    CPicture fromRes;
    EXPECT_EQ(fromRes.IPictFromResource(999), 0);
    EXPECT_EQ(fromRes.IPictFromResource(998), -1);
}

TEST_F(PurgeableTest, ImagePanesDrawAndTileTheirImages) {
    auto* win = Window("I");
    auto* pane = new CImagePane;
    RECT r{0, 0, 100, 80};
    ASSERT_EQ(pane->IPane(4, &r, win, win), 0);
    RECT doc{1, 2, 3, 4};
    pane->GetDocBounds(&doc);
    EXPECT_EQ(doc.right, 3);  // not written without an image
    const Bytes bmp = Bmp();
    EXPECT_EQ(pane->SetImage(bmp.data(), 10, kBMPf, nullptr), -1);  // cut short
    ASSERT_EQ(pane->SetImage(bmp.data(), long(bmp.size()), kBMPf, nullptr), 0);
    pane->GetDocBounds(&doc);
    EXPECT_EQ(doc.right, 6);
    EXPECT_EQ(doc.bottom, 4);
    win->Show();
    Drain();
    EXPECT_EQ(SurfacePx(win->GetWindHnd(), 0, 0), 0x0000FFu);
    EXPECT_EQ(SurfacePx(win->GetWindHnd(), 1, 0), 0x00FF00u);

    auto* image = new CPurgeableImage;
    ASSERT_EQ(image->IPurgeableImage(bmp.data(), long(bmp.size()), kBMPf, nullptr), 0);
    auto* tiled = new CTiledImagePane(&image);
    EXPECT_EQ(image, nullptr);
    RECT t{0, 100, 30, 120};
    ASSERT_EQ(tiled->IPane(5, &t, win, win), 0);
    tiled->Show();
    Drain();
    for (int x = 0; x < 30; ++x)
        for (int y = 100; y < 120; y += 7)
            EXPECT_EQ(SurfacePx(win->GetWindHnd(), x, y), x % 2 ? 0x00FF00u : 0x0000FFu) << x << "," << y;
}
