// PNG and JPEG through the libraries: what our writers produce (checked by
// pngcheck, ImageMagick and djpeg) and what we read from files they make.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/handles.h"
#include "framework/graphics/jpegcodec.h"
#include "framework/graphics/pngcodec.h"
#include "tests/framework/codec_fixtures.h"

using namespace codectest;

namespace {

// The bytes are copied out before the handle is disposed, so callers need not deal with its
// ownership.
Bytes WritePng(CDIBitmap& b) {
    TQHandle h = Image2PNG(&b);
    Bytes out = FromHandle(h);
    TQDispose(&h);
    return out;
}

int ReadPng(const Bytes& data, CDIBitmap& b) { return PNG2Image(data.data(), static_cast<uint32_t>(data.size()), &b); }

// The text is filled on success as well as on refusal; pass message to look at it. A refused
// picture comes back as empty bytes.
Bytes WriteJpeg(CDIBitmap& b, int quality, std::string* message = nullptr) {
    char text[80] = "";
    TQHandle h = Image2JPEG(&b, quality, text, sizeof text, 1);
    if (message) *message = text;
    Bytes out = FromHandle(h);
    TQDispose(&h);
    return out;
}

int ReadJpeg(const Bytes& data, CDIBitmap& b, std::string* message = nullptr) {
    char text[80] = "";
    const int r = JPEG2Image(data.data(), static_cast<uint32_t>(data.size()), &b, text, sizeof text);
    if (message) *message = text;
    return r;
}

// The IHDR bit depth and colour type of PNG data.
std::pair<int, int> PngKind(const Bytes& png) { return {png.at(24), png.at(25)}; }

// Entries of the PLTE chunk (0 when none).
size_t PaletteEntries(const Bytes& png) {
    // A PNG starts with an 8-byte signature, followed by chunks of length, type, data and
    // checksum. The loop condition keeps the 8 bytes of length and type inside the data.
    for (size_t at = 8; at + 8 <= png.size();) {
        const uint32_t length = (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
        if (std::string(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8) == "PLTE")
            return length / 3;
        // 12 is the length field, the type and the checksum, 4 bytes each; the length counts the
        // data only. IHDR has 13 bytes of data, so the second chunk starts at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    return 0;
}

// Runs convert on the picture; `format` (such as "PNG32:") prefixes the output.
std::string MakeWith(const std::string& name, const Rgb& source, const std::string& options,
                     const std::string& format = "") {
    // In the command, options stands unquoted so that it can hold several arguments, while format
    // is joined to the output name within the same quotes.
    const std::string ppm = TempPath(name + ".ppm"), out = TempPath(name);
    WriteFile(ppm, WritePpm(source));
    // ASSERT cannot be used in a function that returns a value, hence EXPECT. A failed command is
    // reported, and the path is returned all the same.
    EXPECT_EQ(RunCommand("convert '" + ppm + "' " + options + " '" + format + out + "' 2>&1"), 0) << options;
    return out;
}

// The average absolute difference per sample, on the 0 to 255 scale. b must hold at least as many
// samples as a, and a must not be empty.
double MeanError(const Rgb& a, const Rgb& b) {
    double sum = 0;
    for (size_t i = 0; i < a.px.size(); ++i) sum += std::abs(a.px[i] - b.px[i]);
    return sum / static_cast<double>(a.px.size());
}

// A smooth colour picture (JPEG's kind of picture).
Rgb Smooth(int w, int h) {
    Rgb rgb;
    rgb.width = w;
    rgb.height = h;
    rgb.px.resize(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rgb.at(x, y);
            // Sine and cosine give 28 to 228 here, so the cast cannot wrap.
            p[0] = static_cast<uint8_t>(128 + 100 * std::sin(x / 9.0));
            p[1] = static_cast<uint8_t>(128 + 100 * std::cos(y / 7.0));
            // The ramp would jump from 255 to 0 where x + y reaches 256. The largest picture used
            // here, 97 by 45, gets to 140, so it stays smooth.
            p[2] = static_cast<uint8_t>((x + y) % 256);
        }
    return rgb;
}

}  // namespace

// The depth is the smallest of 1, 2, 4 and 8 bits that can index all the colours: 16 still fit in
// 4 bits, 17 need 8. Colour type 3 is a palette picture.
TEST(PngCodec, DepthFollowsTheColourCount) {
    struct Case {
        int colours;
        int depth;
    } cases[] = {{2, 1}, {3, 2}, {16, 4}, {17, 8}, {256, 8}};
    for (const Case& c : cases) {
        const Rgb rgb = Pattern(64, 32, c.colours);
        CDIBitmap b;
        ToBitmap8(rgb, b);
        const Bytes png = WritePng(b);
        ASSERT_GT(png.size(), 33u);
        EXPECT_EQ(PngKind(png), std::make_pair(c.depth, 3)) << c.colours;
        EXPECT_EQ(PaletteEntries(png), static_cast<size_t>(c.colours));
        CDIBitmap back;
        ASSERT_EQ(ReadPng(png, back), 0);
        EXPECT_EQ(FromBitmap(back).px, rgb.px) << c.colours;
    }
    CDIBitmap full;
    ToBitmap32(Pattern(4, 4, 3), full);
    EXPECT_EQ(Image2PNG(&full), 0u);
}

TEST(PngCodec, OneBitPicturesKeepTheirRows) {
    CDIBitmap mono;
    // 70 one-bit pixels take 8 whole bytes and 6 bits of a ninth, so the unused bits at the end of
    // a row must not turn into pixels.
    mono.AllocatePixels(70, 3, kTQPixel1Bit);
    mono.ClearPixels();
    // Only row 1 gets set pixels, in columns 0, 7 and so on to 63, so a shifted or swapped row
    // would show.
    for (int x = 0; x < 70; x += 7) mono.SetPixel(x, 1, 1);
    mono.SetColourCount(0);
    mono.SetColourEntry(0, 255, 255, 255);
    mono.SetColourEntry(1, 0, 0, 128);
    const Bytes png = WritePng(mono);
    EXPECT_EQ(PngKind(png), std::make_pair(1, 3));
    CDIBitmap back;
    ASSERT_EQ(ReadPng(png, back), 0);
    EXPECT_EQ(FromBitmap(back).px, FromBitmap(mono).px);
}

TEST(PngCodec, DamagedDataFailsInsideTheLibrary) {
    CDIBitmap b;
    ToBitmap8(Pattern(40, 40, 30), b);
    const Bytes png = WritePng(b);
    CDIBitmap back;
    // The cuts leave nothing, the signature alone, part of the IHDR chunk (which ends at 33), half
    // the file, and a file that lacks the 12-byte IEND chunk and the last checksum byte of the
    // chunk before it.
    for (size_t cut : {size_t(0), size_t(8), size_t(30), png.size() / 2, png.size() - 13})
        EXPECT_EQ(ReadPng(Bytes(png.begin(), png.begin() + static_cast<long>(cut)), back), -1) << cut;
    Bytes bad = png;
    // Bytes 37 to 40 are the type of the second chunk. The change turns its last letter into a
    // character that is no letter, and the chunk's checksum no longer fits either.
    bad[40] ^= 0x55;
    EXPECT_EQ(ReadPng(bad, back), -1);
    // Dimensions beyond the limits are refused before any pixels are made.
    Bytes huge = png;
    huge[16] = 0, huge[17] = 0, huge[18] = 0x80, huge[19] = 0;  // width 32768
    EXPECT_NE(ReadPng(huge, back), 0);
}

TEST(PngCodec, PngcheckAndImageMagickAgreeWithOurFiles) {
    REQUIRE_TOOL("pngcheck");
    REQUIRE_TOOL("compare");
    // These counts give depths 1, 4 and 8. With 57 pixels a row ends within a byte at the first
    // two, after 57 and 228 bits.
    for (int colours : {2, 12, 200}) {
        const Rgb rgb = Pattern(57, 23, colours);
        CDIBitmap b;
        ToBitmap8(rgb, b);
        const std::string png = TempPath("ours.png"), ppm = TempPath("ours_png_source.ppm");
        WriteFile(png, WritePng(b));
        WriteFile(ppm, WritePpm(rgb));
        std::string text;
        EXPECT_EQ(RunCommand("pngcheck -v '" + png + "' 2>&1", &text), 0) << text;
        EXPECT_NE(text.find("palette"), std::string::npos) << text;
        EXPECT_NE(text.find(std::to_string(colours) + " palette entr"), std::string::npos) << text;
        // The AE metric is the number of differing pixels. compare prints it to stderr, hence the
        // redirection, and a count that starts with 0 is 0.
        EXPECT_EQ(RunCommand("compare -metric AE '" + png + "' '" + ppm + "' null: 2>&1", &text), 0) << text;
        EXPECT_EQ(text.substr(0, 1), "0") << text;
    }
}

TEST(PngCodec, ReadsImageMagickFiles) {
    REQUIRE_TOOL("convert");
    const Rgb rgb = Pattern(29, 11, 40);
    const std::string plain = "-define png:exclude-chunks=bKGD,gAMA,cHRM";
    {
        // Grey at depth 4: a 16-entry ramp, values from the file.
        Rgb grey = rgb;
        // Steps 0 to 15 times 17 spread over 0 to 255, so each value fits a 4-bit grey exactly: 1
        // becomes 17 and 15 becomes 255.
        for (size_t i = 0; i < grey.px.size(); i += 3) grey.px[i] = grey.px[i + 1] = grey.px[i + 2] = static_cast<uint8_t>((i / 3 % 16) * 17);
        const std::string f = MakeWith("grey4.png", grey, "-colorspace Gray -define png:color-type=0 -define png:bit-depth=4 " + plain);
        CDIBitmap b;
        ASSERT_EQ(ReadPng(ReadFile(f), b), 0);
        EXPECT_EQ(b.GetPixelFormat(), kTQPixel8Bit);
        EXPECT_EQ(b.GetColourCount(), 16);
        EXPECT_EQ(b.GetColourTable()[15].red, 255);
        EXPECT_EQ(b.GetColourTable()[1].red, 17);
        EXPECT_EQ(FromBitmap(b).px, grey.px);
    }
    // Each string ends with the format prefix, to which the output name is joined: first 16-bit
    // samples, then interlaced 8-bit ones.
    for (const char* options : {"PNG48:", "-interlace PNG PNG24:"}) {
        const std::string f = MakeWith(std::string("rgb") + (options[0] == 'P' ? "16" : "il") + ".png", rgb, "");
        const std::string out = TempPath("converted.png");
        ASSERT_EQ(RunCommand("convert '" + f + "' " + plain + " " + options + out + " 2>&1"), 0);
        CDIBitmap b;
        ASSERT_EQ(ReadPng(ReadFile(out), b), 0) << options;
        EXPECT_EQ(b.GetPixelFormat(), kTQPixel32Bit);
        // Widening 8 bits to 16 turns v into 257 * v, whose high byte is v again, so the picture
        // must come back exactly.
        EXPECT_EQ(FromBitmap(b).px, rgb.px) << options;
        EXPECT_EQ(b.GetRowPtr(0)[3], 255) << options;
    }
    {
        // RGBA without a background colour: composited over black, filler 255.
        const std::string f = MakeWith("rgba.png", rgb, "-alpha set -channel A -fx 'i/w' +channel " + plain, "PNG32:");
        CDIBitmap b;
        ASSERT_EQ(ReadPng(ReadFile(f), b), 0);
        ASSERT_EQ(b.GetPixelFormat(), kTQPixel32Bit);
        const Rgb got = FromBitmap(b);
        for (int y = 0; y < rgb.height; ++y)
            for (int x = 0; x < rgb.width; ++x) {
                EXPECT_EQ(b.GetRowPtr(y)[x * 4 + 3], 255);
                // Alpha is the column divided by the width, rounded to 8 bits: column 14 of 29
                // gives 123 / 255, and a sample of 200 becomes about 96.5. The tolerance allows
                // for rounding on both sides.
                const double alpha = std::round(255.0 * x / rgb.width) / 255.0;
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(got.at(x, y)[i], rgb.at(x, y)[i] * alpha, 1.5) << x << "," << y;
            }
        // With a white background colour the same picture is composited over white.
        const std::string w = MakeWith("rgba_bkgd.png", rgb,
                                       "-alpha set -channel A -fx 'i/w' +channel -background white "
                                       "-define png:exclude-chunks=gAMA,cHRM", "PNG32:");
        CDIBitmap white;
        ASSERT_EQ(ReadPng(ReadFile(w), white), 0);
        const Rgb over = FromBitmap(white);
        // Column 0 has alpha 0, so only the background shows there. bKGD is not among the excluded
        // chunks this time, so the white reaches the file.
        EXPECT_NEAR(over.at(0, 0)[0], 255, 1.5);
    }
}

TEST(JpegCodec, QualityIsHeldBetween25And100) {
    CDIBitmap b;
    ToBitmap32(Smooth(48, 32), b);
    // Equal bytes show that 10 is raised to 25 and 150 lowered to 100; the third check shows that
    // quality has an effect between those ends.
    EXPECT_EQ(WriteJpeg(b, 10), WriteJpeg(b, 25));
    EXPECT_EQ(WriteJpeg(b, 150), WriteJpeg(b, 100));
    EXPECT_NE(WriteJpeg(b, 25), WriteJpeg(b, 100));
    std::string message;
    EXPECT_FALSE(WriteJpeg(b, 80, &message).empty());
    EXPECT_EQ(message, "Successful");
    CDIBitmap eight;
    ToBitmap8(Pattern(8, 8, 3), eight);
    EXPECT_TRUE(WriteJpeg(eight, 80, &message).empty());
    EXPECT_EQ(message, "Only save the RGB color mode Image to JPEG");
}

TEST(JpegCodec, RoundTripStaysClose) {
    const Rgb rgb = Smooth(97, 45);
    CDIBitmap b, back;
    ToBitmap32(rgb, b);
    std::string message;
    ASSERT_EQ(ReadJpeg(WriteJpeg(b, 90), back, &message), 0);
    EXPECT_EQ(message, "Successful");
    ASSERT_EQ(back.GetPixelFormat(), kTQPixel32Bit);
    // Neither 97 nor 45 is a multiple of the 8-pixel JPEG block, so the partly filled blocks at
    // the right and bottom edges count too.
    EXPECT_LT(MeanError(FromBitmap(back), rgb), 3.0);
}

TEST(JpegCodec, DamagedAndTruncatedStreams) {
    CDIBitmap b, back;
    ToBitmap32(Smooth(64, 64), b);
    const Bytes jpeg = WriteJpeg(b, 75);
    std::string message;
    EXPECT_EQ(ReadJpeg(Bytes{}, back, &message), -1);
    EXPECT_FALSE(message.empty());
    EXPECT_NE(ReadJpeg(Bytes(jpeg.begin(), jpeg.begin() + 100), back), 0);  // header cut
    // Cut in the middle of the scan: the rows that arrived decode, the rest is
    // filled in, and the call ends.
    ASSERT_EQ(ReadJpeg(Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() * 2 / 3)), back), 0);
    EXPECT_EQ(back.GetHeight(), 64);
    const Rgb got = FromBitmap(back), source = Smooth(64, 64);
    double sum = 0;
    // 64 * 8 * 3 samples are the first eight rows, the height of one block.
    for (size_t i = 0; i < 64 * 8 * 3; ++i) sum += std::abs(got.px[i] - source.px[i]);
    EXPECT_LT(sum / (64 * 8 * 3), 4.0);  // the first rows arrived whole
}

TEST(JpegCodec, ReadsCjpegAndImageMagickFiles) {
    REQUIRE_TOOL("cjpeg");
    REQUIRE_TOOL("djpeg");
    const Rgb rgb = Smooth(83, 41);
    const std::string ppm = TempPath("jpeg_source.ppm");
    WriteFile(ppm, WritePpm(rgb));
    for (const char* options : {"", "-grayscale", "-progressive", "-grayscale -progressive"}) {
        const std::string jpg = TempPath("cjpeg.jpg"), decoded = TempPath("djpeg.pnm");
        ASSERT_EQ(RunCommand("cjpeg -quality 85 " + std::string(options) + " '" + ppm + "' > '" + jpg + "'"), 0);
        ASSERT_EQ(RunCommand("djpeg -pnm '" + jpg + "' > '" + decoded + "'"), 0);
        CDIBitmap b;
        ASSERT_EQ(ReadJpeg(ReadFile(jpg), b), 0) << options;
        const bool grey = std::string(options).find("grayscale") != std::string::npos;
        EXPECT_EQ(b.GetPixelFormat(), grey ? kTQPixel8Bit : kTQPixel32Bit) << options;
        if (grey) {
            EXPECT_TRUE(b.IsGrey());
            EXPECT_EQ(b.GetColourCount(), 256);
        }
        // The same library decodes the same samples: exactly what djpeg gives.
        Rgb reference;
        ASSERT_TRUE(ReadPnm(ReadFile(decoded), reference));
        EXPECT_EQ(FromBitmap(b).px, reference.px) << options;
        if (!grey) EXPECT_LT(MeanError(FromBitmap(b), rgb), 3.0) << options;
    }
    // Only this part needs ImageMagick, so the cjpeg checks above run without it. CMYK has four
    // components, neither grey nor RGB, and the message must name that count.
    if (HaveTool("convert")) {
        const std::string cmyk = MakeWith("cmyk.jpg", rgb, "-colorspace CMYK");
        CDIBitmap b;
        std::string message;
        EXPECT_EQ(ReadJpeg(ReadFile(cmyk), b, &message), -1);
        EXPECT_NE(message.find("output_components = 4"), std::string::npos) << message;
    }
}

TEST(JpegCodec, DjpegReadsOurFiles) {
    REQUIRE_TOOL("djpeg");
    const Rgb rgb = Smooth(70, 30);
    CDIBitmap b;
    ToBitmap32(rgb, b);
    const std::string jpg = TempPath("ours.jpg"), decoded = TempPath("ours_jpg.pnm");
    WriteFile(jpg, WriteJpeg(b, 80));
    ASSERT_EQ(RunCommand("djpeg -pnm '" + jpg + "' > '" + decoded + "'"), 0);
    Rgb got;
    ASSERT_TRUE(ReadPnm(ReadFile(decoded), got));
    ASSERT_EQ(got.width, 70);
    EXPECT_LT(MeanError(got, rgb), 4.0);
    if (HaveTool("identify")) {
        std::string quality;
        ASSERT_EQ(RunCommand("identify -format %Q '" + jpg + "'", &quality), 0);
        // identify works the quality out from the quantization tables in the file, so 80 shows
        // that the setting reached the encoder.
        EXPECT_EQ(quality, "80");
    }
}
