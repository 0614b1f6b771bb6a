// Pictures and colour icons through the format switchboard, and the 512-byte
// file header of pictures added and removed.
#include <gtest/gtest.h>

#include "foundation/handles.h"
#include "framework/graphics/graphicsconv.h"
#include "tests/framework/codec_fixtures.h"
#include "tests/framework/pict_fixtures.h"

using picttest::SampleIcons;
using picttest::SamplePictures;

namespace {
// The same number as PICT in the type table that parcel_test.cpp checks.
constexpr int kPictType = 7;
}

TEST(PictConvert, PicturesAndIconsHaveReaders) {
    // Sizes come from the picture's frame: the 8-bit sample holds an image of 20 by 6 in a frame
    // of 32 by 32. The direct sample carries the 512-byte file header, which the reader has to
    // skip. The text-only sample is well formed but has no pixels, and it gives 4203 just like the
    // junk icon.
    struct Case {
        tTQGraphicsFormat format;
        picttest::Bytes data;
        int result, width, height;
    } cases[] = {
        {kTQGraphicsPICT, SamplePictures().at("v2_packbits_8bit"), 0, 32, 32},
        {kTQGraphicsPICT, SamplePictures().at("v2_direct_32"), 0, 12, 4},
        {kTQGraphicsPICT, SamplePictures().at("v2_text_only"), 4203, 0, 0},
        {kTQGraphicsCicn, SampleIcons().at("icon_4bit"), 0, 16, 16},
        {kTQGraphicsCicn, picttest::Bytes(40, 1), 4203, 0, 0},
    };
    for (const Case& c : cases) {
        TQHandle h = codectest::ToHandle(c.data);
        CDIBitmap b;
        EXPECT_EQ(TQGraphicsConvert(h, c.format, &b), c.result) << c.format;
        // A failed conversion promises nothing about the bitmap, so its size is compared only
        // after a success.
        if (c.result == 0) {
            EXPECT_EQ(b.GetWidth(), c.width);
            EXPECT_EQ(b.GetHeight(), c.height);
        }
        TQDispose(&h);
    }
}

TEST(PictConvert, FileHeaderIsAddedAndRemoved) {
    const picttest::Bytes bare = SamplePictures().at("v1_bitsrect");
    TQHandle h = codectest::ToHandle(bare);
    // A last argument of 1 adds the header and 0 removes it. The handle itself is changed in
    // place.
    ASSERT_EQ(GenerateOrStripPlatformNativeImageHeader(h, kPictType, 1), 0);
    picttest::Bytes withHeader = codectest::FromHandle(h);
    ASSERT_EQ(withHeader.size(), bare.size() + 512);
    EXPECT_EQ(picttest::Bytes(withHeader.begin(), withHeader.begin() + 512), picttest::Bytes(512, 0));
    EXPECT_EQ(picttest::Bytes(withHeader.begin() + 512, withHeader.end()), bare);
    // Adding again keeps the one header; removing gives the picture back, twice.
    EXPECT_EQ(GenerateOrStripPlatformNativeImageHeader(h, kPictType, 1), 0);
    EXPECT_EQ(TQGetHandleSize(h), bare.size() + 512);
    EXPECT_EQ(GenerateOrStripPlatformNativeImageHeader(h, kPictType, 0), 0);
    EXPECT_EQ(codectest::FromHandle(h), bare);
    // Stripping a picture that has no header succeeds and changes nothing, so a caller needn't
    // know which form it holds.
    EXPECT_EQ(GenerateOrStripPlatformNativeImageHeader(h, kPictType, 0), 0);
    EXPECT_EQ(codectest::FromHandle(h), bare);
    TQDispose(&h);

    // Data that is no picture either way is left alone.
    const picttest::Bytes junk(600, 0x11);
    TQHandle j = codectest::ToHandle(junk);
    EXPECT_EQ(GenerateOrStripPlatformNativeImageHeader(j, kPictType, 1), -1);
    EXPECT_EQ(GenerateOrStripPlatformNativeImageHeader(j, kPictType, 0), -1);
    EXPECT_EQ(codectest::FromHandle(j), junk);
    TQDispose(&j);
}
