// The picture and icon generator.
#include "tests/framework/pict_fixtures.h"

#include <algorithm>

namespace picttest {

// Starts the picture with a zero size word, which Finish fills in later, then the frame and the
// version mark. Drawing opcodes are added after that, and Finish comes last.
PictWriter::PictWriter(int top, int left, int bottom, int right, bool version2) : mVersion2(version2) {
    Word(0);
    Rect(top, left, bottom, right);
    if (version2) {
        Word(0x0011);
        Word(0x02FF);
        // The header opcode is followed by 24 bytes of data: the 4-byte version and 20 zeros.
        Word(0x0C00);
        Word(0xFFFF);  // header version -1
        Word(0xFFFF);
        for (int i = 0; i < 20; ++i) Byte(0);
    } else {
        // Version 1 uses one-byte opcodes, so its version mark is just these two bytes.
        Byte(0x11);
        Byte(0x01);
    }
}

// Writes the high byte first whatever the host's byte order, as the picture format requires. Long
// and Rect are built on it.
void PictWriter::Word(uint16_t v) {
    Byte(static_cast<uint8_t>(v >> 8));
    Byte(static_cast<uint8_t>(v));
}

void PictWriter::Long(uint32_t v) {
    Word(static_cast<uint16_t>(v >> 16));
    Word(static_cast<uint16_t>(v));
}

// The order is top, left, bottom, right. Negative coordinates pass through the cast as two's
// complement, so -10 is stored as FFF6.
void PictWriter::Rect(int top, int left, int bottom, int right) {
    for (int v : {top, left, bottom, right}) Word(static_cast<uint16_t>(v));
}

void PictWriter::Op(uint16_t opcode) {
    if (mVersion2) {
        // Version 2 opcodes must start at an even offset, so a zero byte fills the gap after data
        // of odd length, such as packed rows. The offset counts from the size word, which is why
        // the file header may only be added at the end.
        if (mData.size() & 1) Byte(0);
        Word(opcode);
    } else {
        Byte(static_cast<uint8_t>(opcode));
    }
}

Bytes PictWriter::Finish(bool fileHeader) {
    Op(0xFF);
    // The end opcode has gone into mData itself, so a second call to Finish would add another one.
    // The size and the file header go only into this copy.
    Bytes out = mData;
    // The size field holds the low 16 bits of the length. It is set before the 512 zero bytes are
    // put in front, so it counts the picture alone.
    out[0] = static_cast<uint8_t>(out.size() >> 8);
    out[1] = static_cast<uint8_t>(out.size());
    if (fileHeader) out.insert(out.begin(), 512, 0);
    return out;
}

// Codes a row as runs and literal stretches. For 5 5 5 5 1 2 the run of four gives FD 05, since
// 257 - 4 is 253, and the remaining two bytes give 01 01 02.
Bytes PackBits(const Bytes& row) {
    Bytes out;
    size_t i = 0;
    while (i < row.size()) {
        size_t run = 1;
        while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
        // A run of two would save nothing, so it stays in the literals. The longest run, 128,
        // gives 129, which keeps clear of 128, the count byte PackBits reserves for no operation.
        if (run >= 3) {
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        size_t start = i, n = 0;
        while (i < row.size() && n < 128) {
            // A literal stretch ends where a run of three begins. That can't happen on its first
            // byte, because the search above would have found the run, so n is at least 1 and the
            // outer loop always moves on.
            if (i + 2 < row.size() && row[i] == row[i + 1] && row[i] == row[i + 2]) break;
            ++i;
            ++n;
        }
        out.push_back(static_cast<uint8_t>(n - 1));
        out.insert(out.end(), row.begin() + long(start), row.begin() + long(i));
    }
    return out;
}

namespace {

// Packs pixel values with the leftmost in the highest bits: at 4 bits, 1 and 2 become 0x12. Each
// value must fit in its bits, or it spills into the neighbour. Bytes past the last pixel stay zero
// as padding.
Bytes PackedRow(const std::vector<uint8_t>& values, int bits, int rowBytes) {
    Bytes row(size_t(rowBytes), 0);
    // Returning here also avoids a division by zero, since perByte would be 0 for more than 8
    // bits.
    if (bits > 8) return row;  // pixel sizes the indexed opcodes do not carry: zeros
    const int perByte = 8 / bits;
    for (size_t x = 0; x < values.size(); ++x)
        row[x / size_t(perByte)] |= uint8_t(values[x] << (8 - bits * int(x % size_t(perByte) + 1)));
    return row;
}

void WriteRowData(PictWriter& w, const Bytes& row, int rowBytes, bool packed) {
    if (!packed) {
        w.Append(row);
        return;
    }
    const Bytes coded = PackBits(row);
    // The width of the count depends on the unpacked row length, which a reader knows from the
    // header, and not on the coded size. A row of 250 bytes without runs codes to 252, which still
    // fits in one byte.
    if (rowBytes > 250)
        w.Word(static_cast<uint16_t>(coded.size()));
    else
        w.Byte(static_cast<uint8_t>(coded.size()));
    w.Append(coded);
}

// Both image writers call this straight after the row length and bounds, which are the first
// fields of the same record.
void WritePixMapRecord(PictWriter& w, int packType, int pixelSize, int components, int componentSize) {
    w.Word(0);                   // version
    w.Word(uint16_t(packType));
    w.Long(0);                   // pack size
    // A fixed-point number with 16 bits after the point: 0x48 is 72.
    w.Long(0x00480000);          // 72 dpi
    w.Long(0x00480000);
    w.Word(components == 1 ? 0 : 16);  // pixel type
    w.Word(uint16_t(pixelSize));
    w.Word(uint16_t(components));
    w.Word(uint16_t(componentSize));
    w.Long(0);                   // plane bytes
    w.Long(0);                   // table handle
    w.Long(0);                   // reserved
}

}  // namespace

void WriteIndexed(PictWriter& w, const IndexedImage& image) {
    // An image without a colour table is written as a plain bitmap, with no pixel map record and
    // no table.
    const bool pixMap = !image.table.empty();
    int rowBytes = (image.width * image.bits + 7) / 8;
    // Rows take an even number of bytes: 8 one-bit pixels need 1 byte and are given 2.
    rowBytes += rowBytes & 1;
    w.Op(image.opcode);
    // The top bit of the row length tells a reader that a pixel map record follows instead of a
    // plain bitmap.
    w.Word(uint16_t(rowBytes | (pixMap ? 0x8000 : 0)));
    w.Rect(0, 0, image.height, image.width);
    if (pixMap) {
        WritePixMapRecord(w, 0, image.bits, 1, image.bits);
        // A tableEntries of zero or more overrides the real size, so a picture can claim a longer
        // table. The loop then repeats the given colours in turn to fill it.
        const int entries = image.tableEntries >= 0 ? image.tableEntries : int(image.table.size());
        w.Long(0);        // seed
        w.Word(0x8000);   // flags
        w.Word(uint16_t(entries - 1));
        for (int i = 0; i < entries; ++i) {
            const Colour c = image.table[size_t(i) % image.table.size()];
            w.Word(uint16_t(i));
            // Multiplying by 257 copies the byte into both halves of the word, so 255 becomes FFFF
            // and 128 becomes 8080.
            w.Word(uint16_t(c.red * 257));
            w.Word(uint16_t(c.green * 257));
            w.Word(uint16_t(c.blue * 257));
        }
    }
    w.Rect(0, 0, image.height, image.width);
    // The destination has the same size as the source, so the image is only moved, not scaled.
    w.Rect(image.destTop, image.destLeft, image.destTop + image.height, image.destLeft + image.width);
    w.Word(0);  // copy mode
    if (image.opcode == 0x91 || image.opcode == 0x99) {
        // The 10 bytes are this size word itself and the 8 bytes of the rectangle.
        w.Word(10);  // a rectangular region: size and bounds
        w.Rect(0, 0, image.height, image.width);
    }
    // Rows shorter than 8 bytes are stored raw even under a packing opcode. Opcodes 0x90 and 0x91
    // are raw at any length.
    const bool packed = rowBytes >= 8 && image.opcode != 0x90 && image.opcode != 0x91;
    for (int y = 0; y < image.height; ++y) {
        std::vector<uint8_t> values(image.pixels.begin() + long(y) * image.width,
                                    image.pixels.begin() + long(y + 1) * image.width);
        WriteRowData(w, PackedRow(values, image.bits, rowBytes), rowBytes, packed);
    }
}

void WriteDirect(PictWriter& w, const DirectImage& image) {
    // Pack type 3 has 16-bit pixels. The others declare 4 bytes a pixel even when only three
    // components are stored.
    const int rowBytes = image.packType == 3 ? image.width * 2 : image.width * 4;
    w.Op(image.opcode);
    // Direct opcodes have this long word in front of the row length, which WriteIndexed doesn't
    // write.
    w.Long(0x000000FF);
    w.Word(uint16_t(rowBytes | 0x8000));
    w.Rect(0, 0, image.height, image.width);
    WritePixMapRecord(w, image.packType, image.packType == 3 ? 16 : 32, image.components,
                      image.packType == 3 ? 5 : 8);
    w.Rect(0, 0, image.height, image.width);
    w.Rect(image.destTop, image.destLeft, image.destTop + image.height, image.destLeft + image.width);
    w.Word(0);
    if (image.opcode == 0x9B) {
        w.Word(10);
        w.Rect(0, 0, image.height, image.width);
    }
    for (int y = 0; y < image.height; ++y) {
        const Colour* row = &image.pixels[size_t(y) * size_t(image.width)];
        if (image.packType == 3) {
            // PackBits on words: literal runs of up to 128 pixels.
            Bytes coded;
            for (int x = 0; x < image.width; x += 128) {
                // A row of 300 pixels is split into stretches of 128, 128 and 44. The count byte
                // holds the number of pixels less one, not of bytes.
                const int n = std::min(128, image.width - x);
                coded.push_back(uint8_t(n - 1));
                for (int i = x; i < x + n; ++i) {
                    // Keeps the top five bits of each colour, red highest: pure red becomes 7C00.
                    const uint16_t v = uint16_t((row[i].red >> 3) << 10 | (row[i].green >> 3) << 5 | row[i].blue >> 3);
                    coded.push_back(uint8_t(v >> 8));
                    coded.push_back(uint8_t(v));
                }
            }
            if (rowBytes > 250) w.Word(uint16_t(coded.size())); else w.Byte(uint8_t(coded.size()));
            w.Append(coded);
        } else {
            // The row is stored by component, all reds, then all greens, then all blues. With four
            // components an extra plane of zeros comes first.
            Bytes planes;
            if (image.components == 4) planes.insert(planes.end(), size_t(image.width), 0);
            for (int x = 0; x < image.width; ++x) planes.push_back(row[x].red);
            for (int x = 0; x < image.width; ++x) planes.push_back(row[x].green);
            for (int x = 0; x < image.width; ++x) planes.push_back(row[x].blue);
            WriteRowData(w, planes, rowBytes, rowBytes >= 8);
        }
    }
}

// Lays out the fixed records first, for the pixel map, the mask and the one-bit image, then their
// data in the order mask, one-bit image, colour table, pixels. The mask's row length is worked out
// separately because it has one bit per pixel.
Bytes MakeIcon(const Icon& icon) {
    Bytes out;
    auto word = [&](uint16_t v) { out.push_back(uint8_t(v >> 8)); out.push_back(uint8_t(v)); };
    auto lng = [&](uint32_t v) { word(uint16_t(v >> 16)); word(uint16_t(v)); };
    auto rect = [&]() { word(0); word(0); word(uint16_t(icon.height)); word(uint16_t(icon.width)); };
    int rowBytes = (icon.width * icon.bits + 7) / 8;
    rowBytes += rowBytes & 1;
    int maskRowBytes = (icon.width + 7) / 8;
    maskRowBytes += maskRowBytes & 1;
    lng(0);
    word(uint16_t(rowBytes | 0x8000));
    rect();
    word(0);
    word(0);
    lng(0);
    lng(0x00480000);
    lng(0x00480000);
    word(0);
    word(uint16_t(icon.bits));
    word(1);
    word(uint16_t(icon.bits));
    lng(0);
    lng(0);
    lng(0);
    lng(0);  // mask base
    word(uint16_t(maskRowBytes));
    rect();
    lng(0);  // one-bit image base
    word(uint16_t(maskRowBytes));
    rect();
    lng(0);
    // The mask's rows are written twice, first as the mask and then again as the one-bit image.
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 0; y < icon.height; ++y) {
            std::vector<uint8_t> v(icon.mask.begin() + long(y) * icon.width,
                                   icon.mask.begin() + long(y + 1) * icon.width);
            const Bytes row = PackedRow(v, 1, maskRowBytes);
            out.insert(out.end(), row.begin(), row.end());
        }
    lng(0);
    word(0);
    // The value -2 stands for "use the real count". Anything else is stored as given, so an icon
    // can state a table length that differs from the entries written below.
    word(uint16_t(icon.storedLastEntry != -2 ? icon.storedLastEntry : int(icon.table.size()) - 1));
    for (size_t i = 0; i < icon.table.size(); ++i) {
        // Without explicit values the entries are numbered in order. If values are given, there
        // must be one for each colour.
        word(icon.values.empty() ? uint16_t(i) : icon.values[i]);
        word(uint16_t(icon.table[i].red * 257));
        word(uint16_t(icon.table[i].green * 257));
        word(uint16_t(icon.table[i].blue * 257));
    }
    for (int y = 0; y < icon.height; ++y) {
        std::vector<uint8_t> v(icon.pixels.begin() + long(y) * icon.width,
                               icon.pixels.begin() + long(y + 1) * icon.width);
        const Bytes row = PackedRow(v, icon.bits, rowBytes);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Tests look the samples up with at(), which throws on an unknown name, so a renamed key has to be
// changed there too.
std::map<std::string, Bytes> SamplePictures() {
    std::map<std::string, Bytes> out;
    {
        PictWriter w(0, 0, 8, 8, false);
        IndexedImage im;
        im.width = im.height = 8;
        im.bits = 1;
        im.opcode = 0x90;
        // Adding row and column gives a checkerboard that starts with 0. There is no colour table,
        // so this becomes a plain bitmap.
        for (int i = 0; i < 64; ++i) im.pixels.push_back(uint8_t((i / 8 + i % 8) & 1));
        WriteIndexed(w, im);
        out["v1_bitsrect"] = w.Finish();
    }
    {
        // The frame runs from -10 to 22, which makes 32 by 32. The image covers only its top left
        // corner and tests negative coordinates.
        PictWriter w(-10, -10, 22, 22, true);
        IndexedImage im;
        im.width = 20;
        im.height = 6;
        im.destTop = im.destLeft = -10;
        im.table = {{255, 255, 255}, {255, 0, 0}, {0, 128, 0}, {0, 0, 200}};
        // Three of every seven pixels are set to 1, which gives PackBits runs to code among the
        // changing values. All indices stay within the four colours.
        for (int i = 0; i < im.width * im.height; ++i) im.pixels.push_back(uint8_t(i % 7 < 4 ? i % 4 : 1));
        WriteIndexed(w, im);
        out["v2_packbits_8bit"] = w.Finish();
    }
    {
        PictWriter w(0, 0, 4, 12, true);
        DirectImage im;
        im.width = 12;
        im.height = 4;
        im.components = 4;
        // Over 48 pixels no component wraps around: red ends at 235, green at 208 and blue at 141.
        for (int i = 0; i < 48; ++i) im.pixels.push_back({uint8_t(i * 5), uint8_t(255 - i), uint8_t(i * 3)});
        WriteDirect(w, im);
        out["v2_direct_32"] = w.Finish(true);
    }
    {
        PictWriter w(0, 0, 10, 10, true);
        w.Op(0x20);  // line
        w.Rect(0, 0, 9, 9);
        w.Op(0x28);  // long text
        w.Long(0x00050005);
        w.Byte(3);
        w.Append({'a', 'b', 'c'});
        // The comment states its own length of 4, so a reader can step over data whose meaning it
        // doesn't know.
        w.Op(0xA1);  // long comment
        w.Word(100);
        w.Word(4);
        w.Long(0xDEADBEEF);
        out["v2_text_only"] = w.Finish();
    }
    return out;
}

std::map<std::string, Bytes> SampleIcons() {
    std::map<std::string, Bytes> out;
    Icon icon;
    icon.width = icon.height = 16;
    icon.bits = 4;
    icon.table = {{0, 0, 0}, {255, 0, 0}, {192, 192, 192}, {255, 255, 255}};
    for (int i = 0; i < 256; ++i) {
        icon.pixels.push_back(uint8_t(i % 4));
        // The mask is clear only in the leftmost column, where i is a multiple of 16.
        icon.mask.push_back(uint8_t(i % 16 != 0));
    }
    out["icon_4bit"] = MakeIcon(icon);
    icon.bits = 1;
    icon.table = {{255, 255, 255}, {0, 0, 0}};
    // The same icon is used again with one bit per pixel. Indices 2 and 3 have to be reduced
    // first, or PackedRow would set bits of neighbouring pixels.
    for (auto& p : icon.pixels) p &= 1;
    out["icon_1bit"] = MakeIcon(icon);
    return out;
}

std::map<std::string, std::map<std::string, Bytes>> PictSeedCorpora() {
    std::map<std::string, std::map<std::string, Bytes>> seeds;
    for (auto& [name, bytes] : SamplePictures()) {
        seeds["pict"][name] = bytes;
        // The cut copy keeps the first two thirds, so its data stops early while the size word
        // still states the full length. Icons are given whole only.
        Bytes cut(bytes.begin(), bytes.begin() + long(bytes.size() * 2 / 3));
        seeds["pict"][name + "_cut"] = cut;
    }
    for (auto& [name, bytes] : SampleIcons()) seeds["cicn"][name] = bytes;
    return seeds;
}

}  // namespace picttest
