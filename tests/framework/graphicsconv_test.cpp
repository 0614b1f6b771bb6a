// The format switchboard and the helpers the readers share; malformed inputs
// of every reader; the fuzz targets' seed files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "foundation/handles.h"
#include "framework/graphics/bmpcodec.h"
#include "framework/graphics/codec_rows.h"
#include "framework/graphics/cursorcodec.h"
#include "framework/graphics/graphicsconv.h"
#include "framework/graphics/pcxcodec.h"
#include "framework/graphics/pngcodec.h"
#include "tests/framework/codec_fixtures.h"
#include "tests/support/test_home.h"

using namespace codectest;

// Checks conversion between picture formats, the row and byte-order helpers beneath it, and how
// the readers answer bad input. Tests build a picture or file bytes in memory, pass them through
// TQGraphicsConvert, a reader or a helper, and compare pixels, bytes or result codes. A handle
// that a conversion returns belongs to the test, which frees it with TQDispose. The last test
// compares the generated fuzz seeds with the files in the source tree. The two type maps here are
// not inverses: formats 1 and 2 both give type 23, which maps back to 1.
TEST(GraphicsConvert, FormatAndParcelTypeMaps) {
    const std::pair<int, int> toFormat[] = {{7, 5}, {10, 4}, {23, 1}, {24, 3}, {8, 0}, {0, 0}, {99, 0}};
    for (auto [type, format] : toFormat) EXPECT_EQ(DropDataTypeToTQGraphicsFormat(type), format) << type;
    const std::pair<int, int> toType[] = {{1, 23}, {2, 23}, {3, 24}, {4, 10}, {5, 7}, {7, 8}, {6, 0}, {9, 0}, {10, 0}};
    for (auto [format, type] : toType)
        EXPECT_EQ(TQGraphicsFormatToDropDataType(static_cast<tTQGraphicsFormat>(format)), type) << format;
}

TEST(GraphicsConvert, CodesForMissingReadersAndWriters) {
    CDIBitmap b;
    ToBitmap8(Pattern(8, 8, 4), b);
    TQHandle bmp = Image2Bmp(&b);
    ASSERT_NE(bmp, 0u);
    TQHandle out = 0x1234;
    for (tTQGraphicsFormat target : {kTQGraphicsPICT, kTQGraphicsCicn, kTQGraphicsCursor, kTQGraphicsDCX}) {
        EXPECT_EQ(TQGraphicsConvert(bmp, kTQGraphicsBMP, &out, target, nullptr), kTQErrNoGraphicsWriter) << target;
    }
    EXPECT_EQ(TQGraphicsConvert(bmp, kTQGraphicsDCX, &out, kTQGraphicsPNG, nullptr), kTQErrNoGraphicsReader);
    // Both GIF formats have the GIF reader, which finds no GIF here.
    for (tTQGraphicsFormat source : {kTQGraphicsRleGIF, kTQGraphicsLzwGIF}) {
        // The handle holds a BMP, so the error must be the one for malformed data and not the one
        // for a missing reader.
        EXPECT_EQ(TQGraphicsConvert(bmp, source, &out, kTQGraphicsPNG, nullptr), kTQErrGraphicsMalformed) << source;
    }
    // This number is not a handle obtained from any call here, and the conversion must answer with
    // an error code.
    EXPECT_EQ(TQGraphicsConvert(0x50FFFFFFu, kTQGraphicsBMP, &b), kTQErrGraphicsMemory);
    // A writer that produces nothing answers an error and no handle.
    CDIBitmap full;
    ToBitmap32(Pattern(4, 4, 2), full);
    // A non-zero value goes in, so the 0 expected afterwards must have been stored by the call.
    out = 0x1234;
    // The 32-bit picture makes the PCX writer produce nothing, which is reported with the same
    // code as a format without a writer. The JPEG writer below takes the same picture.
    EXPECT_EQ(TQGraphicsConvert(&full, &out, kTQGraphicsPCX), kTQErrNoGraphicsWriter);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(TQGraphicsConvert(&full, &out, kTQGraphicsJPEG), 0);
    EXPECT_NE(out, 0u);
    TQDispose(&out);
    TQDispose(&bmp);
}

TEST(GraphicsConvert, ColourBmpBecomesAPalettePng) {
    // 1024 x 768 in 24 bits, many colours: the quantiser reduces it to 256.
    BmpLayout s;
    s.width = 1024;
    s.height = 768;
    s.bits = 24;
    // Red and green are the low bytes of x and y, which gives 65536 different colours. At x = 300,
    // y = 5 the value is 0x2C0529: 300 & 0xFF is 0x2C and (300 ^ 5) & 0xFF is 0x29.
    s.pixel = [](int x, int y) { return static_cast<uint32_t>(((x & 0xFF) << 16) | ((y & 0xFF) << 8) | ((x ^ y) & 0xFF)); };
    TQHandle bmp = ToHandle(MakeBmp(s));
    TQHandle png = 0;
    tTQGraphicsInfo info{};
    ASSERT_EQ(TQGraphicsConvert(bmp, kTQGraphicsBMP, &png, kTQGraphicsPNG, &info), 0);
    EXPECT_EQ(info.width, 1024);
    EXPECT_EQ(info.height, 768);
    // Up to 16 colours would fit in 4 bits, so this bound goes with the bit depth of 8 expected
    // below.
    EXPECT_GT(info.colourCount, 16);
    EXPECT_LE(info.colourCount, 256);
    const Bytes data = FromHandle(png);
    // The signature takes 8 bytes, the chunk length and type 8 and the two dimensions 8, which
    // puts the bit depth at offset 24 and the colour type at 25.
    ASSERT_GT(data.size(), 26u);
    EXPECT_EQ(data[24], 8);  // bit depth
    EXPECT_EQ(data[25], 3);  // palette
    CDIBitmap back;
    ASSERT_EQ(TQGraphicsConvert(png, kTQGraphicsPNG, &back), 0);
    EXPECT_EQ(back.GetColourCount(), info.colourCount);
    // The source handle is untouched and converts again to the same bytes.
    TQHandle again = 0;
    ASSERT_EQ(TQGraphicsConvert(bmp, kTQGraphicsBMP, &again, kTQGraphicsPNG, nullptr), 0);
    EXPECT_EQ(FromHandle(again), data);
    TQDispose(&again);
    TQDispose(&png);
    TQDispose(&bmp);
}

TEST(GraphicsConvert, EveryReaderToEveryWriter) {
    const Rgb rgb = Pattern(23, 9, 12);
    CDIBitmap b;
    ToBitmap8(rgb, b);
    // The three source files are made once from the same bitmap. Each handle serves five
    // conversions and is disposed of after the inner loop.
    const std::pair<tTQGraphicsFormat, TQHandle> sources[] = {
        {kTQGraphicsBMP, Image2Bmp(&b)}, {kTQGraphicsPCX, Image2PCX(&b)}, {kTQGraphicsPNG, Image2PNG(&b)}};
    for (const auto& [format, handle] : sources) {
        if (!handle) continue;
        for (tTQGraphicsFormat target : {kTQGraphicsRleGIF, kTQGraphicsLzwGIF, kTQGraphicsPNG, kTQGraphicsBMP,
                                         kTQGraphicsPCX}) {
            TQHandle out = 0;
            ASSERT_EQ(TQGraphicsConvert(handle, format, &out, target, nullptr), 0) << format << " to " << target;
            // Targets other than GIF are read back and compared pixel for pixel with the source.
            // GIF output goes through the tests' own decoder, and here just its width is checked.
            if (target != kTQGraphicsRleGIF && target != kTQGraphicsLzwGIF) {
                CDIBitmap back;
                ASSERT_EQ(TQGraphicsConvert(out, target, &back), 0);
                EXPECT_EQ(FromBitmap(back).px, rgb.px) << format << " to " << target;
            } else {
                GifFile g;
                ASSERT_TRUE(DecodeGif(FromHandle(out), g));
                EXPECT_EQ(g.width, 23);
            }
            TQDispose(&out);
        }
        // The array is const and TQDispose takes the address of a handle, so it gets a copy.
        TQHandle h = handle;
        TQDispose(&h);
    }
}

TEST(GraphicsConvert, ByteOrderAndRowExpansion) {
    const uint8_t packed[] = {0xA5, 0x80};
    uint8_t row[16] = {};
    std::memcpy(row, packed, 2);
    // The expansion is done in place: the packed bits lie at the start of a row that must have
    // room for one byte per pixel. 0xA5 is 1010 0101, and the ninth and tenth pixels are the top
    // two bits of 0x80.
    Map1BppTo8pp(row, 10);
    EXPECT_EQ(Bytes(row, row + 10), (Bytes{1, 0, 1, 0, 0, 1, 0, 1, 1, 0}));
    const uint8_t twos[] = {0x1B, 0xC0};
    std::memcpy(row, twos, 2);
    // The leftmost pixel is in the top bits: 0x1B is 00 01 10 11, or 0, 1, 2, 3, and the fifth
    // pixel is the top pair of 0xC0.
    Map2BppTo8pp(row, 5);
    EXPECT_EQ(Bytes(row, row + 5), (Bytes{0, 1, 2, 3, 3}));
    const uint8_t nibbles[] = {0x12, 0xF0};
    std::memcpy(row, nibbles, 2);
    // An odd count ends on a high nibble, so the low nibble of 0xF0 yields no pixel.
    Map4BppTo8pp(row, 3);
    EXPECT_EQ(Bytes(row, row + 3), (Bytes{1, 2, 15}));

    const uint8_t mac[] = {0xFF, 0xF6, 0xFF, 0xF6, 0x00, 0x5A, 0x00, 0x5A};
    RECT r{};
    // Four signed big-endian shorts in the order top, left, bottom, right: FF F6 is -10 and 00 5A
    // is 90.
    ReadMacRect(mac, &r);
    EXPECT_EQ((std::vector<long>{r.top, r.left, r.bottom, r.right}), (std::vector<long>{-10, -10, 90, 90}));
    // The last argument is the end of the data. Seven bytes cannot hold the eight of a rectangle,
    // so the whole result is zero and no side is partly read. The short and long readers below
    // also give 0 when the end comes too soon.
    ReadMacRect(mac, &r, mac + 7);
    EXPECT_EQ((std::vector<long>{r.top, r.left, r.bottom, r.right}), (std::vector<long>{0, 0, 0, 0}));
    EXPECT_EQ(MotorolaShortToPltfrm(mac + 4), 0x5A);
    EXPECT_EQ(MotorolaShortToPltfrm(mac + 7, mac + 8), 0);
    EXPECT_EQ(MotorolaLongToPltfrm(mac + 4), 0x005A005Au);
    EXPECT_EQ(MotorolaLongToPltfrm(mac + 5, mac + 8), 0u);
    EXPECT_EQ(PltfrmToMotorolaShort(0x1234), 0x3412);
    // The Windows form is little-endian and starts with left, not top, hence the different order
    // in the comparison.
    const uint8_t win[] = {0xF6, 0xFF, 5, 0, 0x5A, 0, 0x5A, 0};
    ReadWinRect(win, &r);
    EXPECT_EQ((std::vector<long>{r.left, r.top, r.right, r.bottom}), (std::vector<long>{-10, 5, 90, 90}));
}

TEST(GraphicsConvert, ChannelMasksOfAnyWidthAreWellDefined) {
    EXPECT_EQ(GetRightShiftCount(0), -1);
    EXPECT_EQ(GetRightShiftCount(0x03E0), 5);
    // The shift brings a channel to eight bits: five bits need 3 to the left, and sixteen need 8
    // to the right, written as -8.
    EXPECT_EQ(GetLeftShiftCount(0x001F), 3);
    EXPECT_EQ(GetLeftShiftCount(0xFFFF), -8);
    struct Case {
        uint32_t pixel, mask;
        uint8_t value;
    } cases[] = {{0x7FFF, 0x7C00, 248}, {0x7FFF, 0, 0}, {0xFFFF, 0xFFFF, 255}, {0x8000, 0xFFFF0000u, 0},
                 {0x00FF, 0x00FF, 255}, {0x0100, 0x0100, 128}, {0x1234, 0x0FF0, 0x23}};
    // The masked bits move down to bit 0 and are then scaled to eight bits. 0x7FFF with 0x7C00
    // gives 31, and 31 << 3 is 248; a one-bit channel gives 1 << 7 = 128; 0x1234 with 0x0FF0 gives
    // 0x23 unchanged.
    for (const Case& c : cases) EXPECT_EQ(MaskedComponent(c.pixel, c.mask), c.value) << std::hex << c.mask;
    uint8_t row[8] = {0xFF, 0x7F, 0x00, 0x00};
    // The 8 counts output bytes, so two pixels are widened in place. Without masks the 5-5-5
    // layout applies: the bytes FF 7F are 0x7FFF, 31 in each channel, which becomes 248. The
    // fourth byte of a pixel is 0.
    Map16BppTo32Bpp(row, 8, nullptr);
    EXPECT_EQ(Bytes(row, row + 8), (Bytes{248, 248, 248, 0, 0, 0, 0, 0}));
    uint8_t rgb[12] = {1, 2, 3, 4, 5, 6};
    Map24BppTo32Bpp(rgb, 8);
    EXPECT_EQ(Bytes(rgb, rgb + 8), (Bytes{1, 2, 3, 0, 4, 5, 6, 0}));
}

TEST(GraphicsConvert, ImageWriterGrowsAndDetaches) {
    // Starts at 1 so that the 0 checked next must come from the constructor.
    int error = 1;
    CImageWriter writer(&error);
    ASSERT_EQ(error, 0);
    Bytes expected;
    for (int i = 0; i < 300; ++i) {
        // Chunk sizes run from 0 to 498 bytes. The first is empty, and PutBytes must answer 1 for
        // that too.
        Bytes chunk(static_cast<size_t>(i * 7 % 500), static_cast<uint8_t>(i));
        ASSERT_EQ(writer.PutBytes(chunk.data(), static_cast<uint32_t>(chunk.size())), 1);
        expected.insert(expected.end(), chunk.begin(), chunk.end());
    }
    TQHandle h = writer.GetAndDetachHandle();
    EXPECT_EQ(FromHandle(h), expected);
    // Detaching hands the block to the test, which disposes of it below. From then on the writer
    // has no handle to give and refuses more bytes with 0.
    EXPECT_EQ(writer.GetAndDetachHandle(), 0u);
    EXPECT_EQ(writer.PutBytes("x", 1), 0);
    TQDispose(&h);
}

TEST(MalformedPictures, EveryReaderAnswersAnErrorOrAPicture) {
    // One reader with its inputs and the error codes it may answer. The input's name decides the
    // expectation: a name starting with ok_ must decode to a picture, and other names must give
    // one of the listed errors.
    struct Family {
        const char* name;
        std::map<std::string, Bytes> inputs;
        int (*read)(const uint8_t*, uint32_t, CDIBitmap*);
        std::set<int> errors;
    } families[] = {
        {"bmp", MalformedBmp(), BMP2Image, {4203}},
        {"pcx", MalformedPcx(), PCX2Image, {-1, 4203}},
        {"cursor", MalformedCursor(), Cursor2Image, {4203}},
    };
    for (const Family& f : families) {
        for (const auto& [name, bytes] : f.inputs) {
            // A new bitmap for each input, so a width left by an earlier picture cannot satisfy
            // the check.
            CDIBitmap b;
            const int result = f.read(bytes.data(), static_cast<uint32_t>(bytes.size()), &b);
            if (name.rfind("ok_", 0) == 0) {
                EXPECT_EQ(result, 0) << f.name << " " << name;
                EXPECT_GT(b.GetWidth(), 0) << f.name << " " << name;
            } else {
                EXPECT_TRUE(f.errors.count(result)) << f.name << " " << name << " gave " << result;
            }
        }
    }
    // Specific answers.
    const auto bmp = MalformedBmp();
    CDIBitmap b;
    EXPECT_EQ(BMP2Image(bmp.at("width_huge").data(), static_cast<uint32_t>(bmp.at("width_huge").size()), &b), 4203);
    const auto pcx = MalformedPcx();
    EXPECT_EQ(PCX2Image(pcx.at("huge").data(), static_cast<uint32_t>(pcx.at("huge").size()), &b), 4203);
    // 128 bytes is just the PCX header, and the wrong manufacturer byte is expected to give -1,
    // where the oversized picture above gives 4203.
    EXPECT_EQ(PCX2Image(pcx.at("bad_manufacturer").data(), 128, &b), -1);
}

TEST(MalformedPictures, ZeroAndWideMasksDecode) {
    const auto bmp = MalformedBmp();
    CDIBitmap zero, wide;
    ASSERT_EQ(BMP2Image(bmp.at("ok_zero_masks").data(), static_cast<uint32_t>(bmp.at("ok_zero_masks").size()), &zero), 0);
    // Zero masks take the 5-5-5 defaults: 0x7FFF is white less the low bits.
    EXPECT_EQ(FromBitmap(zero).px[0], 248);
    ASSERT_EQ(BMP2Image(bmp.at("ok_wide_masks").data(), static_cast<uint32_t>(bmp.at("ok_wide_masks").size()), &wide), 0);
    const Rgb w = FromBitmap(wide);
    EXPECT_EQ(w.at(0, 0)[0], 0);    // red mask above the 16 bits of the pixel
    EXPECT_EQ(w.at(0, 0)[1], 0x7F);  // green: the top 8 of 16 bits of 0x7FFF
}

TEST(Cursor, ImageAndMaskMakeTheCursorPixels) {
    uint16_t image[16], mask[16];
    for (int i = 0; i < 16; ++i) image[i] = 0, mask[i] = 0;
    image[0] = 0xC000;  // two image bits
    mask[0] = 0x8000;   // only the first masked in
    image[15] = 0x0001;
    mask[15] = 0xFFFF;
    const Bytes data = MakeCursor(image, mask);
    CDIBitmap b;
    ASSERT_EQ(Cursor2Image(data.data(), static_cast<uint32_t>(data.size()), &b), 0);
    ASSERT_EQ(b.GetWidth(), 16);
    // A pixel is 1 where both the image and the mask bit are set, with the top bit leftmost. In
    // row 0 the second pixel has its image bit but no mask bit, so it is 0. In row 15 the mask is
    // full and the image has just its lowest bit, so pixel 15 alone is set.
    EXPECT_EQ(b.GetRowPtr(0)[0], 1);
    EXPECT_EQ(b.GetRowPtr(0)[1], 0);
    EXPECT_EQ(b.GetRowPtr(15)[15], 1);
    EXPECT_EQ(b.GetRowPtr(15)[14], 0);
    EXPECT_EQ(b.GetTransparentIndex(), 0);
    EXPECT_EQ(b.GetColourTable()[0].red, 192);
    EXPECT_EQ(b.GetColourTable()[1].red, 0);
    EXPECT_EQ(b.GetColourCount(), 2);
    // Sixteen rows of two bytes for the image and as many for the mask take 64 bytes, so 63 cannot
    // hold both.
    EXPECT_EQ(Cursor2Image(data.data(), 63, &b), 4203);
}

// The fuzz targets' seed files are the generator's output. With
// QV_WRITE_FUZZ_SEEDS=1 the test writes them into the source tree.
TEST(FuzzSeeds, CorporaHoldTheGeneratedSeeds) {
    const std::string root = qvtest::SourceDir() + "/tests/fuzz/corpus/";
    // The variable counts as set whatever its value, so 0 or an empty value also turns writing on.
    const bool write = std::getenv("QV_WRITE_FUZZ_SEEDS") != nullptr;
    for (const auto& [target, files] : SeedCorpora()) {
        ASSERT_FALSE(files.empty()) << target;
        if (write) std::filesystem::create_directories(root + target);
        for (const auto& [name, bytes] : files) {
            const std::string path = root + target + "/" + name;
            // Writing comes before the checks below, so a run that writes the seeds also reads
            // them back and compares them.
            if (write) WriteFile(path, bytes);
            // Seeds made through libpng and libjpeg may differ by library build; they need only be there.
            const bool library = target == "png" || target == "jpeg" || name.rfind("png_", 0) == 0 ||
                                 name.rfind("jpeg_", 0) == 0;
            if (library)
                EXPECT_FALSE(ReadFile(path).empty()) << path << " is missing (QV_WRITE_FUZZ_SEEDS=1 writes it)";
            else
                EXPECT_EQ(ReadFile(path), bytes) << path << " differs from the generator (QV_WRITE_FUZZ_SEEDS=1 rewrites it)";
        }
    }
}
