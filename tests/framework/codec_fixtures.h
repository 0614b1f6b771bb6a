// Fixture generator and helpers of the picture codec tests. The generator
// builds BMP, PCX and cursor data from the byte layouts with its own code (it
// shares nothing with the readers it feeds), the malformed variants of each,
// and the seed inputs of the codec fuzz targets.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/tqtypes.h"
#include "framework/graphics/dibitmap.h"

namespace codectest {

using Bytes = std::vector<uint8_t>;

// An RGB picture, rows top to bottom, three bytes per pixel.
struct Rgb {
    int width = 0;
    int height = 0;
    Bytes px;
    uint8_t* at(int x, int y) { return &px[(static_cast<size_t>(y) * width + x) * 3]; }
    const uint8_t* at(int x, int y) const { return &px[(static_cast<size_t>(y) * width + x) * 3]; }
};

// A picture with `colours` distinct colours in a pattern of stripes and blocks.
Rgb Pattern(int width, int height, int colours);
// The RGB picture a bitmap shows (8-bit through its table, 32-bit directly,
// 1-bit through table entries 0 and 1).
Rgb FromBitmap(const CDIBitmap& bitmap);
// Makes an 8-bit bitmap of a picture of at most 256 colours.
void ToBitmap8(const Rgb& rgb, CDIBitmap& bitmap);
// Makes a 32-bit bitmap (alpha 0).
void ToBitmap32(const Rgb& rgb, CDIBitmap& bitmap);

// Netpbm files (P6; P5 read as grey).
Bytes WritePpm(const Rgb& rgb);
bool ReadPnm(const Bytes& data, Rgb& out);

// BMP data built from the layout.
struct BmpLayout {
    int width = 1;
    int height = 1;
    int bits = 8;
    bool fileHeader = true;
    bool coreHeader = false;  // 12-byte OS/2 header with 3-byte entries
    bool topDown = false;
    uint32_t compression = 0;
    uint32_t masks[3] = {0, 0, 0};  // written when compression is 3
    std::vector<uint32_t> palette;  // 0xRRGGBB
    uint32_t coloursUsed = 0;
    // Stored value of pixel (x, y): an index, or 16/24/32-bit pixel value.
    std::function<uint32_t(int, int)> pixel;
};
Bytes MakeBmp(const BmpLayout& layout);

// PCX data: header fields and the already laid-out line bytes of every row
// (planes x bytes per line each), run-length coded here.
struct PcxLayout {
    uint8_t version = 5;
    uint8_t bitsPerPixel = 8;
    uint8_t planes = 1;
    int width = 1;
    int height = 1;
    int bytesPerLine = 0;  // 0: from width and bits
    uint8_t headerPalette[48] = {};
    std::vector<Bytes> lines;
    bool trailingPalette = false;
    uint8_t palette[768] = {};
};
Bytes MakePcx(const PcxLayout& layout);

// A 'CURS' resource: 16 image rows, 16 mask rows, hot spot.
Bytes MakeCursor(const uint16_t image[16], const uint16_t mask[16]);

// Malformed and boundary inputs of one reader family, by name.
std::map<std::string, Bytes> MalformedBmp();
std::map<std::string, Bytes> MalformedPcx();
std::map<std::string, Bytes> MalformedCursor();
// Seed inputs of the fuzz targets: target name -> file name -> bytes.
std::map<std::string, std::map<std::string, Bytes>> SeedCorpora();

// Handles.
TQHandle ToHandle(const Bytes& bytes);
Bytes FromHandle(TQHandle handle);

// Files and outside tools.
std::string TempPath(const std::string& name);
void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);
// True when the program is on the PATH.
bool HaveTool(const std::string& name);
// Runs a shell command line; its exit status, and its standard output in *out.
int RunCommand(const std::string& command, std::string* out = nullptr);

}  // namespace codectest

// Skips the test with a clear message when an outside tool is missing.
#define REQUIRE_TOOL(name)                                                                            \
    do {                                                                                              \
        if (!codectest::HaveTool(name))                                                               \
            GTEST_SKIP() << "'" << (name) << "' is not installed (tools/bootstrap installs it)";    \
    } while (0)

namespace codectest {

// What a GIF file holds, read by the tests' own decoder.
struct GifFile {
    std::string version;
    int width = 0;
    int height = 0;
    uint8_t packed = 0;
    uint8_t background = 0;
    std::vector<uint32_t> palette;  // 0xRRGGBB
    int transparent = -1;           // from a graphic control extension
    int codeSize = 0;
    std::vector<int> codes;         // every code of the image data, clear and end included
    std::vector<int> blockLengths;  // data sub-block lengths, the terminator excluded
    Bytes pixels;                   // width x height indices
};
// Decodes the first image of a GIF; false (with a reason) for a broken stream.
bool DecodeGif(const Bytes& data, GifFile& out, std::string* why = nullptr);

}  // namespace codectest
