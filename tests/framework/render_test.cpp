// The harness's render verb: the frame sheet written as a PNG and read back.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_home.h"

namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    uint32_t At(int x, int y) const {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return (uint32_t(p[0]) << 16) | (p[1] << 8) | p[2];
    }
};

bool ReadPng(const std::string& path, Image* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr) != 0;
}

TEST(HarnessRender, FrameSheetShowsStylesFocusRectanglesAndText) {
    const std::string out = qvtest::Home() + "/frames.png";
    std::remove(out.c_str());
    const std::string cmd = std::string(QVHARNESS_PATH) + " render --frames --out '" + out + "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    Image png;
    ASSERT_TRUE(ReadPng(out, &png));
    EXPECT_EQ(png.width, 640);
    EXPECT_EQ(png.height, 480);
    // Style 3, raised, at (325, 30) - (415, 65): face inside, shadow at its outer corner.
    EXPECT_EQ(png.At(370, 47), 0xC0C0C0u);
    EXPECT_EQ(png.At(414, 64), 0x808080u);
    EXPECT_EQ(png.At(325, 30), 0xFFFFFFu);
    EXPECT_EQ(png.At(326, 31), 0xFFFFFFu);
    // Flat style 6 at (10, 250): a frame in the window text colour, erased inside.
    EXPECT_EQ(png.At(10, 250), 0x000000u);
    EXPECT_EQ(png.At(30, 265), 0xFFFFFFu);
    // The exclusive-or focus rectangle on white: dots.
    EXPECT_EQ(png.At(10, 330), 0x000000u);
    EXPECT_EQ(png.At(11, 330), 0xFFFFFFu);
    // Text was drawn in the text box.
    int ink = 0;
    for (int y = 380; y < 420; ++y)
        for (int x = 10; x < 420; ++x) ink += png.At(x, y) != 0xFFFFFFu;
    EXPECT_GT(ink, 500);

    EXPECT_NE(std::system((std::string(QVHARNESS_PATH) + " render --out x.png 2>/dev/null").c_str()), 0);
}

}  // namespace
