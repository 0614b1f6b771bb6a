// The GIF reader: pictures that netpbm writes (plain, interlaced, with a
// transparent colour) read back as the picture netpbm started from, our own
// writers' output reads back pixel for pixel, and damaged or oversized files
// are refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "codec_fixtures.h"
#include "foundation/handles.h"
#include "framework/graphics/gifreader.h"
#include "framework/graphics/gifwriter.h"
#include "framework/graphics/graphicsconv.h"

namespace {

using codectest::Bytes;
using codectest::Rgb;

// Runs ppmtogif on a PPM written to a temporary path and returns the bytes it made, or nothing if
// the command fails, which the calling tests turn into a fatal failure. The tests pass GIF bytes
// to GIF2Image, or a handle to TQGraphicsConvert, and compare the CDIBitmap with the source as
// flat RGB, so palette order does not matter. The refusal test cuts or edits one good file in
// memory.
Bytes ByNetpbm(const Rgb& rgb, const std::string& options) {
    const std::string in = codectest::TempPath("gifsource.ppm"), out = codectest::TempPath("made.gif");
    codectest::WriteFile(in, codectest::WritePpm(rgb));
    if (codectest::RunCommand("ppmtogif " + options + " '" + in + "' > '" + out + "' 2>/dev/null") != 0) return {};
    return codectest::ReadFile(out);
}

TEST(GifReader, NetpbmPicturesReadAsTheirSource) {
    const Rgb source = codectest::Pattern(37, 23, 12);
    for (const char* options : {"", "-interlace", "-sort"}) {
        SCOPED_TRACE(options);
        Bytes gif = ByNetpbm(source, options);
        ASSERT_FALSE(gif.empty());
        CDIBitmap bitmap;
        ASSERT_EQ(GIF2Image(gif.data(), uint32_t(gif.size()), &bitmap), 0);
        EXPECT_EQ(bitmap.GetPixelFormat(), kTQPixel8Bit);
        // -1 stands for no transparent colour, and none of the three option strings asks for one.
        EXPECT_EQ(bitmap.GetTransparentIndex(), -1);
        const Rgb got = codectest::FromBitmap(bitmap);
        // The size is checked before the pixels because px is a flat list: 37 by 23 and 23 by 37
        // both give 2553 bytes.
        ASSERT_EQ(got.width, source.width);
        ASSERT_EQ(got.height, source.height);
        EXPECT_EQ(got.px, source.px);
    }
}

TEST(GifReader, TheTransparentColourBecomesTheTransparentIndex) {
    Rgb source = codectest::Pattern(16, 16, 4);
    const uint8_t* first = source.at(0, 0);
    char colour[32];
    std::snprintf(colour, sizeof colour, "rgb:%02x/%02x/%02x", first[0], first[1], first[2]);
    Bytes gif = ByNetpbm(source, std::string("-transparent=") + colour);
    ASSERT_FALSE(gif.empty());
    CDIBitmap bitmap;
    ASSERT_EQ(GIF2Image(gif.data(), uint32_t(gif.size()), &bitmap), 0);
    uint8_t index = 0;
    ASSERT_TRUE(bitmap.GetPixel(0, 0, index));
    // The palette order is ppmtogif's choice, so the expected index is read from pixel (0, 0),
    // whose colour was named transparent.
    EXPECT_EQ(bitmap.GetTransparentIndex(), index);
}

TEST(GifReader, OurWritersOutputReadsBack) {
    const Rgb source = codectest::Pattern(29, 17, 40);
    CDIBitmap bitmap;
    codectest::ToBitmap8(source, bitmap);
    for (tTQGraphicsFormat format : {kTQGraphicsRleGIF, kTQGraphicsLzwGIF}) {
        SCOPED_TRACE(int(format));
        TQHandle out = 0;
        ASSERT_EQ(TQGraphicsConvert(&bitmap, &out, format), 0);
        CDIBitmap back;
        ASSERT_EQ(TQGraphicsConvert(out, format, &back), 0) << "the switchboard reads GIF too";
        EXPECT_EQ(codectest::FromBitmap(back).px, source.px);
        TQDispose(&out);
    }
}

TEST(GifReader, DamagedAndOversizedFilesAreRefused) {
    Bytes gif = ByNetpbm(codectest::Pattern(20, 20, 8), "");
    // With more than 40 bytes, half the file lies beyond 13, so the five cuts differ. They fall
    // before the signature, after it, after the 7-byte screen descriptor, midway and just before
    // the end.
    ASSERT_GT(gif.size(), 40u);
    CDIBitmap bitmap;
    for (size_t cut : {size_t(0), size_t(6), size_t(13), gif.size() / 2, gif.size() - 2}) {
        SCOPED_TRACE(cut);
        Bytes part(gif.begin(), gif.begin() + long(cut));
        EXPECT_EQ(GIF2Image(part.data(), uint32_t(part.size()), &bitmap), kTQErrGraphicsMalformed);
    }
    Bytes notGif = gif;
    notGif[0] = 'J';
    EXPECT_EQ(GIF2Image(notGif.data(), uint32_t(notGif.size()), &bitmap), kTQErrGraphicsMalformed);
    // A logical screen beyond the picture limit, and a frame outside the screen.
    const int64_t saved = gTQPicturePixelLimit;
    // The limit is a global, so it is put back below. The check between is an EXPECT, which
    // carries on after a failure, where an ASSERT would return with the limit still at 100.
    gTQPicturePixelLimit = 100;
    EXPECT_EQ(GIF2Image(gif.data(), uint32_t(gif.size()), &bitmap), kTQErrGraphicsMalformed);
    gTQPicturePixelLimit = saved;
    Bytes narrow = gif;
    narrow[6] = 10;  // screen width 10, the frame still 20 wide
    narrow[7] = 0;
    EXPECT_EQ(GIF2Image(narrow.data(), uint32_t(narrow.size()), &bitmap), kTQErrGraphicsMalformed);
}

}  // namespace
