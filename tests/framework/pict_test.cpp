// Pictures: the picture test, the row routines, the reader of indexed and
// direct bitmap opcodes (placement through the frame, colour tables, packing),
// malformed pictures refused; and the fuzz seeds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "framework/graphics/pictimage.h"
#include "tests/framework/codec_fixtures.h"
#include "tests/framework/pict_fixtures.h"
#include "tests/support/test_home.h"

using namespace picttest;

namespace {

int Read(const Bytes& data, CDIBitmap& b) {
    return Pict2Image(data.data(), static_cast<uint32_t>(data.size()), &b);
}

Colour TableColour(const CDIBitmap& b, int x, int y) {
    uint8_t index = 0;
    EXPECT_TRUE(b.GetPixel(x, y, index));
    const _RGBColorTable& c = b.GetColourTable()[index];
    return {c.red, c.green, c.blue};
}

bool Same(Colour a, Colour b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// True when `got` is a colour of the 6 x 6 x 6 cube (steps of 51) next to
// `want` in every component.
bool InCube(Colour got, Colour want) {
    for (auto [g, w] : {std::pair{got.red, want.red}, {got.green, want.green}, {got.blue, want.blue}})
        if (g % 51 != 0 || std::abs(int(g) - int(w)) > 26) return false;
    return true;
}

}  // namespace

TEST(PictTest, RecognisesPicturesByHeaderSizeFrameAndEnd) {
    const Bytes good = SamplePictures().at("v2_packbits_8bit");
    RECT frame{};
    ASSERT_TRUE(CPictImage::GetMacPictFrameFromData(good.data(), good.size(), &frame));
    EXPECT_EQ(frame.top, -10);
    EXPECT_EQ(frame.left, -10);
    EXPECT_EQ(frame.bottom, 22);
    EXPECT_EQ(frame.right, 22);
    EXPECT_TRUE(CPictImage::IsDataAMacPict(SamplePictures().at("v1_bitsrect").data(),
                                           SamplePictures().at("v1_bitsrect").size()));

    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
    } cases[] = {
        {"stored size differs", 1, uint8_t(good[1] + 1)},
        {"no version byte", 11, 0x22},
        {"frame upside down", 6, 0x80},      // bottom negative
        {"last byte not 0xFF", good.size() - 1, 0x00},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        bad[c.at] = c.value;
        EXPECT_FALSE(CPictImage::IsDataAMacPict(bad.data(), bad.size())) << c.name;
    }
    // A frame wider than 4096.
    PictWriter wide(0, 0, 10, 4097, false);
    const Bytes w = wide.Finish();
    EXPECT_FALSE(CPictImage::IsDataAMacPict(w.data(), w.size()));
    PictWriter edge(0, 0, 10, 4096, false);
    const Bytes e = edge.Finish();
    EXPECT_TRUE(CPictImage::IsDataAMacPict(e.data(), e.size()));
    // Too short to hold the version bytes.
    const Bytes tiny = {0, 11, 0, 0, 0, 0, 0, 1, 0, 1, 0x11};
    EXPECT_FALSE(CPictImage::IsDataAMacPict(tiny.data(), tiny.size()));
}

TEST(PictRows, PackBitsStopsAtEitherEnd) {
    // Literal 3 bytes, a run of 5, the no-op code, a literal of 1.
    const Bytes coded = {0x02, 1, 2, 3, 0xFC, 9, 0x80, 0x00, 7};
    uint8_t out[16] = {};
    EXPECT_EQ(UnPackRow(coded.data(), out, out + 16, coded.data() + coded.size()), 9u);
    const uint8_t want[] = {1, 2, 3, 9, 9, 9, 9, 9, 7};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], want[i]) << i;
    // The output ends inside the run; the data ends inside the literal.
    uint8_t small[5] = {};
    EXPECT_EQ(UnPackRow(coded.data(), small, small + 5, coded.data() + coded.size()), 5u);
    EXPECT_EQ(UnPackRow(coded.data(), out, out + 16, coded.data() + 2), 1u);
    // A run code whose value byte is missing writes nothing.
    const Bytes runCut = {0xFC};
    EXPECT_EQ(UnPackRow(runCut.data(), out, out + 16, runCut.data() + 1), 0u);

    // Words: literal of 2 words, run of 3 words, a cut literal.
    const Bytes words = {0x01, 0x12, 0x34, 0x56, 0x78, 0xFE, 0xAB, 0xCD, 0x01, 0x11};
    uint8_t wout[16] = {};
    EXPECT_EQ(UnPackWordRow(words.data(), wout, wout + 16, words.data() + words.size()), 10u);
    const uint8_t wwant[] = {0x12, 0x34, 0x56, 0x78, 0xAB, 0xCD, 0xAB, 0xCD, 0xAB, 0xCD};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(wout[i], wwant[i]) << i;
}

TEST(PictRows, SixteenBitPixelsAndPlanes) {
    // 0x7FFF: all components 31 -> 255; 0x8421: top bit ignored, each component 1 -> 8.
    const uint8_t in[] = {0x7F, 0xFF, 0x84, 0x21, 0x00, 0x10};
    uint8_t out[9];
    Map16BppTo24Bpp(in, out, 3);
    const uint8_t want[] = {255, 255, 255, 8, 8, 8, 0, 0, 16 * 8 + 4};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], want[i]) << i;

    uint8_t four[] = {9, 9, 1, 2, 3, 4, 5, 6};  // alpha, red, green, blue planes of 2 pixels
    NormalizeRow(four, 2, 4);
    const uint8_t rgb[] = {1, 3, 5, 2, 4, 6};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(four[i], rgb[i]) << i;
    uint8_t five[] = {1, 2, 3, 4, 5};
    NormalizeRow(five, 1, 5);  // not a plane layout: left alone
    EXPECT_EQ(five[0], 1);
    EXPECT_EQ(five[4], 5);
}

TEST(PictRead, Version1BitsRectIsWhiteAndBlack) {
    CDIBitmap b;
    ASSERT_EQ(Read(SamplePictures().at("v1_bitsrect"), b), 0);
    ASSERT_EQ(b.GetWidth(), 8);
    ASSERT_EQ(b.GetHeight(), 8);
    EXPECT_EQ(b.GetPixelFormat(), kTQPixel8Bit);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const Colour want = ((x + y) & 1) ? Colour{0, 0, 0} : Colour{255, 255, 255};
            EXPECT_TRUE(Same(TableColour(b, x, y), want)) << x << "," << y;
        }
}

TEST(PictRead, IndexedImagesLandAtTheirFrameCoordinates) {
    // Frame (-10, -10, 22, 22); images of 1, 2, 4 and 8 bits, packed and raw,
    // at several destinations, some partly outside the frame.
    const std::vector<Colour> palette = {{255, 255, 255}, {255, 0, 0}, {0, 128, 0}, {0, 0, 200},
                                         {10, 20, 30},    {40, 50, 60}, {70, 80, 90}, {1, 2, 3}};
    struct Case {
        int bits, width, height, top, left;
        uint16_t opcode;
    } cases[] = {
        {8, 20, 6, -10, -10, 0x98}, {4, 17, 5, 0, 3, 0x98}, {2, 9, 4, -12, 15, 0x99},
        {1, 40, 3, 5, -15, 0x98},   {8, 6, 6, 18, 18, 0x90}, {8, 300, 2, -10, -10, 0x98},
    };
    for (const Case& c : cases) {
        PictWriter w(-10, -10, 22, 22, true);
        IndexedImage im;
        im.bits = c.bits;
        im.width = c.width;
        im.height = c.height;
        im.destTop = c.top;
        im.destLeft = c.left;
        im.opcode = c.opcode;
        const int colours = std::min(1 << c.bits, int(palette.size()));
        im.table.assign(palette.begin(), palette.begin() + colours);
        for (int i = 0; i < c.width * c.height; ++i) im.pixels.push_back(uint8_t((i * 7 + i / c.width) % colours));
        WriteIndexed(w, im);
        CDIBitmap b;
        ASSERT_EQ(Read(w.Finish(), b), 0) << c.bits << " bits at " << c.top << "," << c.left;
        ASSERT_EQ(b.GetWidth(), 32);
        ASSERT_EQ(b.GetHeight(), 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const int sx = x - (c.left + 10), sy = y - (c.top + 10);
                uint8_t index;
                b.GetPixel(x, y, index);
                if (sx < 0 || sy < 0 || sx >= c.width || sy >= c.height) {
                    EXPECT_EQ(index, 0) << "outside the image at " << x << "," << y;
                    continue;
                }
                const uint8_t v = im.pixels[size_t(sy * c.width + sx)];
                ASSERT_TRUE(Same(TableColour(b, x, y), palette[v]))
                    << c.bits << " bits: pixel " << x << "," << y << " want value " << int(v);
            }
    }
}

TEST(PictRead, LargeTablesMapThroughTheCube) {
    PictWriter w(0, 0, 2, 4, true);
    IndexedImage im;
    im.width = 4;
    im.height = 2;
    im.table = {{255, 0, 0}, {0, 255, 0}, {10, 10, 240}, {100, 150, 200}};
    im.tableEntries = 300;  // entries repeat the four colours
    im.pixels = {0, 1, 2, 3, 7, 6, 5, 4};
    WriteIndexed(w, im);
    CDIBitmap b;
    ASSERT_EQ(Read(w.Finish(), b), 0);
    EXPECT_EQ(b.GetColourCount(), 217);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y) {
            const Colour src = im.table[im.pixels[size_t(y * 4 + x)] % 4];
            EXPECT_TRUE(InCube(TableColour(b, x, y), src)) << x << "," << y;
        }
}

TEST(PictRead, DirectImagesUseTheCube) {
    struct Case {
        int packType, components, width;
        uint16_t opcode;
        bool fileHeader;
    } cases[] = {{4, 3, 12, 0x9A, false}, {4, 4, 70, 0x9B, true}, {3, 3, 9, 0x9A, false}, {4, 3, 1, 0x9A, false}};
    for (const Case& c : cases) {
        PictWriter w(0, 0, 3, c.width, true);
        DirectImage im;
        im.width = c.width;
        im.height = 3;
        im.packType = c.packType;
        im.components = c.components;
        im.opcode = c.opcode;
        for (int i = 0; i < c.width * 3; ++i)
            im.pixels.push_back({uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 5 + 100)});
        WriteDirect(w, im);
        CDIBitmap b;
        ASSERT_EQ(Read(w.Finish(c.fileHeader), b), 0) << c.packType << "/" << c.components;
        EXPECT_EQ(b.GetColourCount(), 217);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < c.width; ++x) {
                Colour src = im.pixels[size_t(y * c.width + x)];
                if (c.packType == 3) {
                    auto five = [](uint8_t v) { return uint8_t((v >> 3) * 8 + (v >> 3) / 4); };
                    src = {five(src.red), five(src.green), five(src.blue)};
                }
                ASSERT_TRUE(InCube(TableColour(b, x, y), src)) << c.packType << ": " << x << "," << y;
            }
    }
}

TEST(PictRead, PicturesWithoutBitmapsOrBrokenAreRefused) {
    CDIBitmap b;
    EXPECT_EQ(Read(SamplePictures().at("v2_text_only"), b), 4203);

    // Every cut of a good picture either still reads or is refused, never more.
    for (const auto& [name, good] : SamplePictures()) {
        for (size_t n = 0; n < good.size(); ++n) {
            CDIBitmap cut;
            const Bytes part(good.begin(), good.begin() + long(n));
            const int r = Read(part, cut);
            EXPECT_TRUE(r == 0 || r == 4203) << name << " cut at " << n;
        }
    }

    auto v2 = [](auto body) {
        PictWriter w(0, 0, 4, 4, true);
        body(w);
        return w.Finish();
    };
    struct Case {
        const char* name;
        Bytes data;
    } cases[] = {
        {"full pixel pattern", v2([](PictWriter& w) { w.Op(0x12); w.Word(1); w.Append(Bytes(40, 0)); })},
        {"comment longer than the data", v2([](PictWriter& w) { w.Op(0xA1); w.Word(1); w.Word(500); })},
        {"long opcode past the end", v2([](PictWriter& w) { w.Op(0x8200); w.Long(0x7FFFFFF0); })},
        {"region past the end", v2([](PictWriter& w) { w.Op(0x01); w.Word(0xFFF0); })},
        {"indexed 16-bit pixels", v2([](PictWriter& w) {
             IndexedImage im;
             im.width = im.height = 2;
             im.bits = 16;
             im.table = {{0, 0, 0}};
             im.pixels = {0, 0, 0, 0};
             WriteIndexed(w, im);
         })},
        {"direct with two components", v2([](PictWriter& w) {
             DirectImage im;
             im.width = im.height = 2;
             im.components = 2;
             im.pixels.assign(4, Colour{1, 2, 3});
             WriteDirect(w, im);
         })},
    };
    for (const Case& c : cases) {
        CDIBitmap bad;
        EXPECT_EQ(Read(c.data, bad), 4203) << c.name;
    }
    // Header errors: unknown version, version 2 without its header opcode, empty frame.
    Bytes version = SamplePictures().at("v1_bitsrect");
    version[11] = 0x03;
    EXPECT_EQ(Read(version, b), 4203);
    Bytes header = SamplePictures().at("v2_packbits_8bit");
    header[14] = 0x0D;
    EXPECT_EQ(Read(header, b), 4203);
    PictWriter empty(5, 5, 5, 9, false);
    EXPECT_EQ(Read(empty.Finish(), b), 4203);
}

// A picture file has a 512-byte header whose first word is 0; a bare picture
// may have a size word of 0 too. Which one the data is follows from what parses:
// a bare picture with a size word of 0 reads from its start, and a picture after
// a file header (zeros, or anything else that is no picture) from past it.
TEST(PictRead, AFileHeaderIsSkippedOnlyWhenThePictureDoesNotParseWithoutIt) {
    for (const auto& [name, good] : SamplePictures()) {
        CDIBitmap want;
        // Bare pictures only (some samples are in their file form already).
        if (good.size() < 2 || (good[0] == 0 && good[1] == 0) || Read(good, want) != 0) continue;
        SCOPED_TRACE(name);
        Bytes sizeZero = good;
        sizeZero[0] = sizeZero[1] = 0;
        Bytes junk(512, 0);
        for (size_t i = 2; i < junk.size(); ++i) junk[i] = uint8_t(i * 7);
        auto after = [](Bytes header, const Bytes& picture) {
            header.insert(header.end(), picture.begin(), picture.end());
            return header;
        };
        const Bytes cases[] = {sizeZero, after(Bytes(512, 0), good), after(Bytes(512, 0), sizeZero),
                               after(junk, sizeZero)};
        for (size_t k = 0; k < std::size(cases); ++k) {
            const Bytes& data = cases[k];
            CDIBitmap got;
            ASSERT_EQ(Read(data, got), 0) << "case " << k;
            ASSERT_EQ(got.GetWidth(), want.GetWidth());
            ASSERT_EQ(got.GetHeight(), want.GetHeight());
            for (int y = 0; y < want.GetHeight(); ++y)
                for (int x = 0; x < want.GetWidth(); ++x)
                    ASSERT_TRUE(Same(TableColour(got, x, y), TableColour(want, x, y))) << x << "," << y;
        }
    }
}

TEST(PictRead, CutImageRowsKeepWhatWasRead) {
    // A picture cut inside its pixel rows keeps the rows before the cut.
    PictWriter w(0, 0, 4, 16, true);
    IndexedImage im;
    im.width = 16;
    im.height = 4;
    im.table = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}};
    for (int i = 0; i < 64; ++i) im.pixels.push_back(uint8_t(1 + (i % 16 + i / 16) % 2));  // literal rows
    WriteIndexed(w, im);
    Bytes data = w.Finish();
    data.resize(data.size() - 6);  // the end opcode and part of the last row
    CDIBitmap b;
    ASSERT_EQ(Read(data, b), 0);
    EXPECT_TRUE(Same(TableColour(b, 3, 0), {255, 0, 0}));
    EXPECT_TRUE(Same(TableColour(b, 2, 2), {0, 0, 0}));
    EXPECT_TRUE(Same(TableColour(b, 3, 2), {255, 0, 0}));
    EXPECT_TRUE(Same(TableColour(b, 3, 3), {255, 255, 255}));  // never read: the cleared index 0
}

// The fuzz targets' seeds are the generator's output; QV_WRITE_FUZZ_SEEDS=1
// writes them into the source tree.
TEST(PictFuzzSeeds, CorporaHoldTheGeneratedSeeds) {
    const std::string root = qvtest::SourceDir() + "/tests/fuzz/corpus/";
    const bool write = std::getenv("QV_WRITE_FUZZ_SEEDS") != nullptr;
    for (const auto& [target, files] : PictSeedCorpora()) {
        ASSERT_FALSE(files.empty()) << target;
        if (write) std::filesystem::create_directories(root + target);
        for (const auto& [name, bytes] : files) {
            const std::string path = root + target + "/" + name;
            if (write) codectest::WriteFile(path, bytes);
            EXPECT_EQ(codectest::ReadFile(path), bytes) << path << " differs from the generator";
        }
    }
}
