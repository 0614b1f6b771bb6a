// Fixture generator of the picture (PICT) and colour icon tests: builds the
// opcode streams and icon records from the byte layouts with its own code,
// the malformed variants, and the seed inputs of the two fuzz targets.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace picttest {

using Bytes = std::vector<uint8_t>;

struct Colour {
    uint8_t red, green, blue;
};

// A picture being written: header, opcodes, and the end opcode added by Finish.
class PictWriter {
public:
    PictWriter(int top, int left, int bottom, int right, bool version2);
    void Byte(uint8_t v) { mData.push_back(v); }
    void Word(uint16_t v);
    void Long(uint32_t v);
    void Rect(int top, int left, int bottom, int right);
    void Append(const Bytes& bytes) { mData.insert(mData.end(), bytes.begin(), bytes.end()); }
    // An opcode: one byte in version 1, an aligned word in version 2.
    void Op(uint16_t opcode);
    // The end opcode and the stored size; `fileHeader` puts 512 zero bytes first.
    Bytes Finish(bool fileHeader = false);

private:
    bool mVersion2;
    Bytes mData;
};

// PackBits on bytes (runs of three or more become repeat codes).
Bytes PackBits(const Bytes& row);

// Indexed image rows: pixel (x, y) values, `bits` per pixel.
struct IndexedImage {
    int width = 0, height = 0, bits = 8;
    std::vector<uint8_t> pixels;        // one value per pixel, rows top to bottom
    std::vector<Colour> table;          // empty for a plain 1-bit BitMap
    int tableEntries = -1;              // stored count when not table.size()
    int destTop = 0, destLeft = 0;      // destination in frame coordinates
    uint16_t opcode = 0x98;             // 0x90, 0x91, 0x98 or 0x99
};
void WriteIndexed(PictWriter& w, const IndexedImage& image);

// Direct image: red, green, blue per pixel; pack type 4 (32-bit planes with
// `components` 3 or 4) or 3 (16-bit words).
struct DirectImage {
    int width = 0, height = 0;
    std::vector<Colour> pixels;
    int packType = 4;
    int components = 3;
    int destTop = 0, destLeft = 0;
    uint16_t opcode = 0x9A;
};
void WriteDirect(PictWriter& w, const DirectImage& image);

// A colour icon record.
struct Icon {
    int width = 0, height = 0, bits = 4;
    std::vector<uint8_t> pixels;   // one value per pixel
    std::vector<uint8_t> mask;     // one 0/1 per pixel (1 opaque)
    std::vector<Colour> table;
    std::vector<uint16_t> values;  // pixel value of each entry (default: its position)
    int storedLastEntry = -2;      // written size - 1 when not table.size() - 1
};
Bytes MakeIcon(const Icon& icon);

// A small valid picture of each kind, and broken ones.
std::map<std::string, Bytes> SamplePictures();
std::map<std::string, Bytes> SampleIcons();

// Seed inputs of the fuzz targets: target name -> file name -> bytes.
std::map<std::string, std::map<std::string, Bytes>> PictSeedCorpora();

}  // namespace picttest
