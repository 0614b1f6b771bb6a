// The picture test, opcode lengths, PackBits rows and the picture reader.
#include "framework/graphics/pictimage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/handles.h"
#include "framework/graphics/codec_rows.h"

namespace {

constexpr int kPictError = 4203;
// Applies both to the picture test and to PictBitmapSize, so neither way in leads to a bitmap
// larger than 4096 by 4096.
constexpr int32_t kMaxFrameSide = 4096;
constexpr size_t kPictImageFileHeader = 512;

// Picture coordinates may be negative: 0xFFFE reads as -2.
int16_t SignedWord(const uint8_t* p) { return static_cast<int16_t>(MotorolaShortToPltfrm(p)); }

// The picture stores top, left, bottom, right, while RECT begins with left, so the fields are read
// one by one. The caller makes sure that 8 bytes are there.
RECT RectAt(const uint8_t* p) {
    RECT r;
    r.top = SignedWord(p);
    r.left = SignedWord(p + 2);
    r.bottom = SignedWord(p + 4);
    r.right = SignedWord(p + 6);
    return r;
}

// Fixed data lengths of opcodes 0x00..0x23; -2 marks the ones that carry
// their own length.
constexpr int8_t kLowOpcodeSizes[0x24] = {
    0,  -2, 8, 2, 1, 2, 4, 4, 2, 8, 8, 4, 4, 2, 4, 4,   // 0x00..0x0F
    8,  1,  -2, -2, -2, 2, 2, 0, 0, 0, 6, 6, 0, 6, 0, 6,  // 0x10..0x1F
    8,  4,  6, 2,                                          // 0x20..0x23
};

int64_t Have(const uint8_t* data, const uint8_t* end) { return end - data; }

// Runs the picture test on the locked bytes and unlocks before returning, on failure as well. A
// null frame asks for the test alone.
int WithHandle(TQHandle handle, RECT* frame) {
    if (!handle) return 0;
    uint8_t state;
    const auto* data = static_cast<const uint8_t*>(TQLock(handle, &state));
    if (!data) return 0;
    const int ok = CPictImage::GetMacPictFrameFromData(data, TQGetHandleSize(handle), frame);
    TQUnLock(handle, state);
    return ok;
}

}  // namespace

int CPictImage::GetMacPictFrameFromData(const uint8_t* data, size_t length, RECT* frame) {
    // Twelve bytes cover the size word, the 8-byte frame and the two version bytes read next.
    if (!data || length < 12) return 0;
    // Version 1 has its 0x11 opcode as one byte at offset 10; version 2 has the word 0x0011 there.
    if (!(data[10] == 0x11 || (data[10] == 0x00 && data[11] == 0x11))) return 0;
    // The size field has only 16 bits: a picture of 70000 bytes must store 70000 - 65536 = 4464.
    if (MotorolaShortToPltfrm(data) != (length & 0xFFFF)) return 0;
    const RECT r = RectAt(data + 2);
    // A frame of zero width or height passes here; PictBitmapSize refuses it later.
    if (r.bottom < r.top || r.right < r.left) return 0;
    if (r.bottom - r.top > kMaxFrameSide || r.right - r.left > kMaxFrameSide) return 0;
    if (data[length - 1] != 0xFF) return 0;
    if (frame) *frame = r;
    return 1;
}

int CPictImage::IsDataAMacPict(const uint8_t* data, size_t length) {
    return GetMacPictFrameFromData(data, length, nullptr);
}

int CPictImage::IsHandleAMacPict(TQHandle handle) { return WithHandle(handle, nullptr); }

int CPictImage::GetMacPictFrameFromHandle(TQHandle handle, RECT* frame) { return WithHandle(handle, frame); }

bool PictBitmapSize(const RECT& frame, int32_t* width, int32_t* height) {
    // The sides are 32-bit here, unlike those read from a picture, so the differences are taken in
    // 64 bits.
    const int64_t w = int64_t(frame.right) - frame.left, h = int64_t(frame.bottom) - frame.top;
    if (w <= 0 || h <= 0 || w > kMaxFrameSide || h > kMaxFrameSide) return false;
    *width = int32_t(w);
    *height = int32_t(h);
    return true;
}

// Counts from the byte after the opcode and moves nothing itself. Walk hands the result to Skip,
// which refuses -1 as well as a length beyond the end.
int64_t PictOpcodeDataSize(uint16_t opcode, const uint8_t* data, const uint8_t* end, bool version2) {
    auto word = [&]() -> int64_t { return Have(data, end) < 2 ? -1 : MotorolaShortToPltfrm(data); };
    auto longWord = [&]() -> int64_t { return Have(data, end) < 4 ? -1 : int64_t(MotorolaLongToPltfrm(data)); };
    if (opcode < 0x24) {
        if (opcode == 0x11) return version2 ? 2 : 1;
        if (opcode == 0x01) return word();  // the region's size counts its own word
        if (opcode >= 0x12 && opcode <= 0x14) {
            // Only dithered patterns (type 2) have a known length.
            return word() == 2 ? 16 : -1;
        }
        // The opcodes marked -2 were all answered above, so the marker never leaves this function.
        return kLowOpcodeSizes[opcode];
    }
    if (opcode <= 0x2F) {
        const int64_t n = word();
        // The stored length leaves out its own word: 10 bytes of data make 12 to skip.
        return n < 0 ? -1 : n + 2;
    }
    // In each group of sixteen, the first eight opcodes carry a rectangle and the other eight
    // reuse the last one, so they have no data.
    if (opcode <= 0x5F) return (opcode & 0x0F) < 8 ? 8 : 0;
    // An arc adds two angle words to the rectangle, 8 + 4 bytes; the forms that reuse the
    // rectangle keep just the angles.
    if (opcode <= 0x6F) return (opcode & 0x0F) < 8 ? 12 : 4;
    // Polygon and region sizes count their own word, so nothing is added here.
    if (opcode <= 0x87) return (opcode & 0x0F) < 8 ? word() : 0;
    if (opcode <= 0x8F) return 0;
    if (opcode <= 0xAF) {
        const int64_t n = word();
        return n < 0 ? -1 : n + 2;
    }
    if (opcode <= 0xCF) return 0;
    if (opcode <= 0xFE) {
        const int64_t n = longWord();
        return n < 0 ? -1 : n + 4;
    }
    if (opcode == 0xFF) return 0;
    // The high byte gives the number of data words: 0x0C00 has 2 * 12 = 24 bytes, the header
    // length that ReadHeader steps over.
    if (opcode <= 0x7FFF) return 2 * (opcode >> 8);
    if (opcode <= 0x80FF) return 0;
    const int64_t n = longWord();
    return n < 0 ? -1 : n + 4;
}

// A flag of 0..127 copies the next flag + 1 bytes, -1..-127 repeats one byte 1 - flag times, and
// -128 does nothing. FE AA 02 80 00 2A gives AA AA AA 80 00 2A: the flag FE is -2, so three
// copies, then three literal bytes.
size_t UnPackRow(const uint8_t* data, uint8_t* out, uint8_t* outEnd, const uint8_t* dataEnd) {
    uint8_t* const start = out;
    while (data < dataEnd && out < outEnd) {
        const int8_t flag = static_cast<int8_t>(*data++);
        if (flag >= 0) {
            size_t n = size_t(flag) + 1;
            // Cut to what is left on both sides, so a flag that promises too much neither reads
            // nor writes past an end.
            n = std::min({n, size_t(dataEnd - data), size_t(outEnd - out)});
            std::memcpy(out, data, n);
            out += n;
            data += n;
        } else if (flag != -128) {
            if (data >= dataEnd) break;
            const size_t n = std::min(size_t(1 - flag), size_t(outEnd - out));
            std::memset(out, *data++, n);
            out += n;
        }
    }
    return size_t(out - start);
}

// The flags work as in UnPackRow but count words: FF 7C 00 gives 7C 00 7C 00. Only whole words are
// written, so an odd last byte of the output stays untouched.
size_t UnPackWordRow(const uint8_t* data, uint8_t* out, uint8_t* outEnd, const uint8_t* dataEnd) {
    uint8_t* const start = out;
    while (data < dataEnd && outEnd - out >= 2) {
        const int8_t flag = static_cast<int8_t>(*data++);
        if (flag >= 0) {
            for (int i = 0; i <= flag && dataEnd - data >= 2 && outEnd - out >= 2; ++i) {
                *out++ = *data++;
                *out++ = *data++;
            }
        } else if (flag != -128) {
            // A repeat whose word is cut off ends the row with what was written so far.
            if (dataEnd - data < 2) break;
            const uint8_t hi = *data++, lo = *data++;
            for (int i = 0; i < 1 - flag && outEnd - out >= 2; ++i) {
                *out++ = hi;
                *out++ = lo;
            }
        }
    }
    return size_t(out - start);
}

// The row must hold width * components bytes. With width 2 and 3 components, R0 R1 G0 G1 B0 B1
// becomes R0 G0 B0 R1 G1 B1.
void NormalizeRow(uint8_t* row, int32_t width, int32_t components) {
    if ((components != 3 && components != 4) || width <= 0) return;
    // With four components the first plane is alpha, which is stepped over and lost.
    const uint8_t* planes = row + (components == 4 ? width : 0);
    // Built in a separate buffer because writing triples in place would overwrite plane bytes not
    // yet read.
    std::vector<uint8_t> rgb(size_t(width) * 3);
    for (int32_t x = 0; x < width; ++x) {
        rgb[size_t(x) * 3] = planes[x];
        rgb[size_t(x) * 3 + 1] = planes[width + x];
        rgb[size_t(x) * 3 + 2] = planes[2 * width + x];
    }
    std::memcpy(row, rgb.data(), rgb.size());
}

void Map16BppTo24Bpp(const uint8_t* in, uint8_t* out, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        const uint16_t v = MotorolaShortToPltfrm(in + 2 * x);
        const int c[3] = {(v >> 10) & 31, (v >> 5) & 31, v & 31};
        // Spreads 0..31 over the full byte range: 31 gives 248 + 7 = 255, 16 gives 128 + 4 = 132.
        for (int k = 0; k < 3; ++k) out[3 * x + k] = static_cast<uint8_t>(c[k] * 8 + c[k] / 4);
    }
}

bool CPictWalker::Skip(int64_t count) {
    // Compares with the bytes left before moving, so the cursor never passes mEnd. Refusing
    // negative counts lets callers pass the -1 of PictOpcodeDataSize straight in.
    if (count < 0 || count > mEnd - mCursor) return false;
    mCursor += count;
    return true;
}

// On failure neither the value nor the cursor changes.
bool CPictWalker::ReadWord(uint16_t& value) {
    if (mEnd - mCursor < 2) return false;
    value = MotorolaShortToPltfrm(mCursor);
    mCursor += 2;
    return true;
}

bool CPictWalker::ReadRowCount(int32_t rowBytes, uint32_t& count) {
    // A row of 250 bytes still has a one-byte count; from 251 on it is a big-endian word.
    if (rowBytes > 250) {
        uint16_t w;
        if (!ReadWord(w)) return false;
        count = w;
    } else {
        if (mCursor >= mEnd) return false;
        count = *mCursor++;
    }
    // Callers rely on this check: after true they may read `count` bytes from the cursor without
    // testing again.
    return count <= uint64_t(mEnd - mCursor);
}

bool CPictWalker::ReadRect(RECT& rect) {
    if (mEnd - mCursor < 8) return false;
    rect = RectAt(mCursor);
    mCursor += 8;
    return true;
}

// For a frame of 0..100 and a target of 10..210, a rectangle from 20 to 50 gets left = 10 + 20 *
// 200 / 100 = 50 and a width of 60, so right = 110. The subclasses here use only the left and top,
// as rows are placed pixel for pixel without scaling.
void CPictWalker::MapDestRect(RECT* rect, const RECT* target) const {
    const int64_t fw = mFrame.right - mFrame.left, fh = mFrame.bottom - mFrame.top;
    const int64_t tw = target->right - target->left, th = target->bottom - target->top;
    // A frame side of 0 leaves the distance unscaled instead of dividing by zero.
    auto scale = [](int64_t v, int64_t num, int64_t den) -> int64_t { return den == 0 ? v : v * num / den; };
    const int64_t w = rect->right - rect->left, h = rect->bottom - rect->top;
    const int64_t left = target->left + scale(rect->left - mFrame.left, tw, fw);
    const int64_t top = target->top + scale(rect->top - mFrame.top, th, fh);
    auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    rect->left = clamp(left);
    rect->top = clamp(top);
    // The right edge is the new left plus the scaled width, so rounding of the position doesn't
    // change the width.
    rect->right = clamp(left + scale(w, tw, fw));
    rect->bottom = clamp(top + scale(h, th, fh));
}

// Leaves the cursor on the first opcode after the header, where Walk starts, and mStart at the
// size word, from which Walk measures alignment.
bool CPictWalker::ReadHeader(const uint8_t* data, const uint8_t* end, bool useSourceRect) {
    mStart = mCursor = data;
    mEnd = end;
    if (!Skip(2) || !ReadRect(mFrame)) return false;
    // Version 2 writes the opcode as a word, so a zero byte comes before 0x11; version 1 has none.
    if (mCursor < mEnd && *mCursor == 0x00) ++mCursor;
    if (mCursor >= mEnd || *mCursor++ != 0x11 || mCursor >= mEnd) return false;
    if (*mCursor == 0x01) {
        mVersion2 = false;
        ++mCursor;
        return true;
    }
    // 0x02 0xFF, the header opcode 0x0C00 and its 24 bytes.
    if (*mCursor != 0x02 || mEnd - mCursor < 4 + 24 || mCursor[1] != 0xFF || mCursor[2] != 0x0C || mCursor[3] != 0x00)
        return false;
    const uint8_t* header = mCursor + 4;
    mCursor += 4 + 24;
    mVersion2 = true;
    // Callers that keep the plain frame accept whatever header version is stored; the checks below
    // matter only to those that want the source rectangle.
    if (!useSourceRect) return true;
    // Header version -1, or -2 whose bytes 12..19 hold the optimal source rectangle.
    if (header[0] != 0xFF || (header[1] != 0xFF && header[1] != 0xFE)) return false;
    // Replaces the frame, so MapDestRect then scales from this rectangle to the target.
    if (header[1] == 0xFE) mFrame = RectAt(header + 12);
    return true;
}

// Reads one indexed image, from its row width to its last row, and passes each row to the subclass
// as one byte per pixel. 0 means the image can't be decoded and makes Walk fail; 1 is also the
// answer when the row data ends early, so the rows already passed on remain.
int CPictWalker::DecodeTypeAImage(uint16_t opcode) {
    uint16_t rowWord;
    RECT bounds;
    if (!ReadWord(rowWord) || !ReadRect(bounds)) return 0;
    const bool pixMap = (rowWord & 0x8000) != 0;
    // The top two bits are flags: 0x8050 is a pixel map with rows of 80 bytes.
    const int32_t rowBytes = rowWord & 0x3FFF;
    int32_t pixelSize = 1;
    _RGBColorTable table[256] = {};
    int32_t entries = 2;
    if (pixMap) {
        // The rest of the pixel map record: the pixel size sits 18 bytes in.
        if (mEnd - mCursor < 36 + 8) return 0;
        pixelSize = MotorolaShortToPltfrm(mCursor + 18);
        mCursor += 36;
        // The table stores its count less one: 255 means 256 entries, and -1 gives an empty table,
        // which is accepted.
        entries = int32_t(SignedWord(mCursor + 6)) + 1;
        mCursor += 8;
        if (entries < 0 || int64_t(entries) * 8 > mEnd - mCursor) return 0;
        for (int32_t i = 0; i < entries && i < 256; ++i) {
            const uint8_t* e = mCursor + 8 * i;
            // Each entry is four words: an index, which is ignored as entries are taken in order,
            // then red, green and blue, of which the high byte is kept.
            table[i] = {e[2], e[4], e[6]};
        }
        // Moves past all entries, including those beyond 256 that were not stored, or the
        // rectangles below would be read from the wrong place.
        mCursor += 8 * entries;
    } else {
        // A plain bitmap has 0 as white and 1 as black; the black comes from the zeroed table.
        table[0] = {255, 255, 255};
    }
    // Besides ruling out other depths, this keeps zero away from the divisions by pixelSize below.
    if (pixelSize != 1 && pixelSize != 2 && pixelSize != 4 && pixelSize != 8) return 0;
    RECT source, dest;
    uint16_t mode;
    if (!ReadRect(source) || !ReadRect(dest) || !ReadWord(mode)) return 0;
    if (opcode == 0x91 || opcode == 0x99) {
        // The region's size counts its own word, so the skip starts at the size field. The region
        // itself isn't applied.
        if (mEnd - mCursor < 2 || !Skip(MotorolaShortToPltfrm(mCursor))) return 0;
    }
    MapDestRect(&dest, &mTarget);
    // Set before BeginIndexed because CPictDrawer reads both there to choose its colours.
    mPixelSize = pixelSize;
    mPixMap = pixMap;
    BeginIndexed(table, std::min(entries, 256), entries > 256);

    const int64_t width64 = int64_t(bounds.right) - bounds.left;
    const int64_t rows64 = int64_t(bounds.bottom) - bounds.top;
    // An image without area has no rows to read and counts as decoded.
    if (width64 <= 0 || rows64 <= 0) return 1;
    // A row never shows more pixels than its bytes hold.
    const int32_t width = static_cast<int32_t>(std::min<int64_t>(width64, int64_t(rowBytes) * 8 / pixelSize));
    // Rows under 8 bytes are stored unpacked, even under the packed opcodes 0x98 and 0x99.
    const bool packed = rowBytes >= 8 && opcode != 0x90 && opcode != 0x91;
    std::vector<uint8_t> rowBuffer(size_t(rowBytes) + 1);
    std::vector<uint8_t> pixels(size_t(std::max(width, 1)));
    for (int64_t r = 0; r < rows64; ++r) {
        // Cleared for each row, so a row that unpacks short ends in zeros and not in pixels of the
        // row above.
        std::fill(rowBuffer.begin(), rowBuffer.end(), 0);
        if (packed) {
            uint32_t count;
            if (!ReadRowCount(rowBytes, count)) return 1;  // a cut-off image stops here
            UnPackRow(mCursor, rowBuffer.data(), rowBuffer.data() + rowBytes, mCursor + count);
            // Moves by the stored count, not by what unpacking used, so a malformed row doesn't
            // shift the start of the next.
            mCursor += count;
        } else {
            if (rowBytes > mEnd - mCursor) return 1;
            std::memcpy(rowBuffer.data(), mCursor, size_t(rowBytes));
            mCursor += rowBytes;
        }
        const int perByte = 8 / pixelSize;
        const int mask = (1 << pixelSize) - 1;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t byte = rowBuffer[size_t(x / perByte)];
            // The leftmost pixel is in the high bits. At 2 bits, x = 5 is the second pixel of byte
            // 1: shift = 8 - 2 * 2 = 4.
            const int shift = 8 - pixelSize * (x % perByte + 1);
            pixels[size_t(x)] = static_cast<uint8_t>((byte >> shift) & mask);
        }
        IndexedRow(pixels.data(), width, dest, r);
    }
    return 1;
}

// Reads one direct-colour image and passes each row on as red, green, blue triples, whether it was
// stored as 16-bit words or as colour planes. Its return values mean the same as those of
// DecodeTypeAImage.
int CPictWalker::DecodeTypeBImage(uint16_t opcode) {
    if (!Skip(4)) return 0;  // the base address
    uint16_t rowWord;
    RECT bounds;
    if (!ReadWord(rowWord) || !ReadRect(bounds)) return 0;
    if (mEnd - mCursor < 36) return 0;
    const uint16_t packType = MotorolaShortToPltfrm(mCursor + 2);
    const uint16_t components = MotorolaShortToPltfrm(mCursor + 20);
    mCursor += 36;
    const int32_t rowBytes = rowWord & 0x3FFF;
    RECT source, dest;
    uint16_t mode;
    if (!ReadRect(source) || !ReadRect(dest) || !ReadWord(mode)) return 0;
    if (opcode == 0x9B) {
        if (mEnd - mCursor < 2 || !Skip(MotorolaShortToPltfrm(mCursor))) return 0;
    }
    BeginDirect();
    if (components != 3 && components != 4) return 0;
    MapDestRect(&dest, &mTarget);
    const int64_t rows = std::max<int64_t>(0, int64_t(bounds.bottom) - bounds.top);
    const int64_t boundsWidth = std::max<int64_t>(0, int64_t(bounds.right) - bounds.left);
    if (packType == 1) return Skip(int64_t(rowBytes) * rows) ? 1 : 0;
    if (packType != 3 && packType != 4) return 0;
    // For pack type 4, rowBytes counts 4 bytes a pixel even when only 3 components are stored: 400
    // gives 100 pixels, but planeBytes is then 300.
    const int32_t perRow = packType == 3 ? rowBytes / 2 : rowBytes / 4;
    const int32_t width = static_cast<int32_t>(std::min<int64_t>(perRow, boundsWidth));
    // Room for every plane of the widest row, and for the triples made from it.
    std::vector<uint8_t> row(size_t(perRow) * 4 + 4);
    std::vector<uint8_t> rgb(size_t(perRow) * 3 + 3);
    const size_t planeBytes = size_t(perRow) * components;
    for (int64_t r = 0; r < rows; ++r) {
        std::fill(row.begin(), row.end(), 0);
        uint32_t count = packType == 3 ? uint32_t(rowBytes) : uint32_t(planeBytes);
        // Short rows have no count of their own and keep the preset one, which is checked here;
        // for longer rows ReadRowCount replaces it and does the check.
        if (rowBytes < 8 ? count > uint64_t(mEnd - mCursor) : !ReadRowCount(rowBytes, count)) return 1;
        if (rowBytes < 8) {
            std::memcpy(row.data(), mCursor, std::min<size_t>(count, row.size()));
        } else if (packType == 3) {
            UnPackWordRow(mCursor, row.data(), row.data() + size_t(perRow) * 2, mCursor + count);
        } else {
            UnPackRow(mCursor, row.data(), row.data() + planeBytes, mCursor + count);
        }
        mCursor += count;
        if (packType == 3) {
            // Converts the whole stored row; only `width` pixels of it are passed on below.
            Map16BppTo24Bpp(row.data(), rgb.data(), perRow);
        } else {
            // The planes lie perRow bytes apart, so the narrower `width` would take green and blue
            // from the wrong places.
            NormalizeRow(row.data(), perRow, components);
            std::memcpy(rgb.data(), row.data(), size_t(perRow) * 3);
        }
        DirectRow(rgb.data(), width, dest, r);
    }
    return 1;
}

// Dispatches on each opcode: bitmaps go to the decoders and everything else is skipped by its
// length, so a wrong length would make data bytes read as opcodes. Needs a successful ReadHeader
// and mTarget set first.
int CPictWalker::Walk(bool drawAnyDirectRegion) {
    int images = 0;
    while (mCursor < mEnd) {
        uint16_t opcode;
        if (mVersion2) {
            // Version 2 opcodes start at even offsets from the start of the picture, so odd-length
            // data is followed by a pad byte. The offset counts, not the memory address.
            if ((mCursor - mStart) & 1) ++mCursor;
            if (!ReadWord(opcode)) break;
        } else {
            opcode = *mCursor++;
        }
        // The end opcode and running out of data finish the walk alike; neither is an error.
        if (opcode == 0xFF) break;
        bool ok = true;
        switch (opcode) {
        case 0x00:
        case 0x1E: break;
        case 0x1F: ok = Skip(6); break;
        case 0x28:
        case 0x29:
        case 0x2A:
        case 0x2B: {
            // Text opcodes have a position of 4, 2 or 1 bytes, then a length byte and the
            // characters: 0x29 with 5 characters skips 1, then 1 + 5.
            const int64_t lead = opcode == 0x28 ? 4 : (opcode == 0x2B ? 2 : 1);
            ok = Skip(lead) && mCursor < mEnd && Skip(1 + int64_t(*mCursor));
            break;
        }
        case 0x90:
        case 0x91:
        case 0x98:
        case 0x99:
            ++images;
            ok = DecodeTypeAImage(opcode) != 0;
            break;
        case 0x9A:
        case 0x9B:
            ++images;
            // CPictDrawer::Draw passes true, so it decodes each 0x9B; Convert passes false and
            // decodes a direct image only when its first long word is 0xFF.
            if ((opcode == 0x9B && drawAnyDirectRegion) || (mEnd - mCursor >= 4 && MotorolaLongToPltfrm(mCursor) == 0xFF))
                ok = DecodeTypeBImage(opcode) != 0;
            else
                ok = Skip(PictOpcodeDataSize(opcode, mCursor, mEnd, mVersion2));
            break;
        case 0xA0: ok = Skip(2); break;
        // The comment's kind word comes first, then a length word that doesn't count itself: a
        // length of 10 skips 2, then 12.
        case 0xA1: ok = Skip(2) && mEnd - mCursor >= 2 && Skip(2 + int64_t(MotorolaShortToPltfrm(mCursor))); break;
        default: ok = Skip(PictOpcodeDataSize(opcode, mCursor, mEnd, mVersion2)); break;
        }
        if (!ok) return -1;
    }
    return images;
}

// With 256 entries or fewer the bitmap takes over the picture's table and IndexedRow copies values
// unchanged. A larger table switches the bitmap to the rainbow table, and mMap then translates
// each value.
void CPictInterp::BeginIndexed(const _RGBColorTable* table, int32_t entries, bool large) {
    mMapping = large;
    if (large) {
        // Too many colours for the table: each maps to its nearest cube colour.
        mBitmap->InitColourTableToRainbow();
        for (int i = 0; i < 256; ++i) mMap[i] = CDIBitmap::LocateRainbowColour(table[i]);
        return;
    }
    mBitmap->SetColourCount(entries);
    for (int32_t i = 0; i < entries; ++i) mBitmap->SetColourEntry(i, table[i].red, table[i].green, table[i].blue);
}

void CPictInterp::IndexedRow(const uint8_t* values, int32_t width, const RECT& dest, int64_t row) {
    if (!mMapping) {
        CopyRow(values, width, dest, row);
        return;
    }
    std::vector<uint8_t> mapped(size_t(std::max(width, 0)));
    for (int32_t x = 0; x < width; ++x) mapped[size_t(x)] = mMap[values[x]];
    CopyRow(mapped.data(), width, dest, row);
}

// Direct pixels are reduced to the rainbow table set here, so this must come before the first
// DirectRow.
void CPictInterp::BeginDirect() { mBitmap->InitColourTableToRainbow(); }

void CPictInterp::DirectRow(const uint8_t* rgb, int32_t width, const RECT& dest, int64_t row) {
    std::vector<uint8_t> pixels(size_t(std::max(width, 0)));
    for (int32_t x = 0; x < width; ++x)
        pixels[size_t(x)] = CDIBitmap::LocateRainbowColour({rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]});
    CopyRow(pixels.data(), width, dest, row);
}

void CPictInterp::CopyRow(const uint8_t* pixels, int32_t width, const RECT& dest, int64_t row) {
    const int64_t y = int64_t(dest.top) + row;
    // Rows above or below the bitmap are dropped; the pixel loop does the same at the left and
    // right, since an image may reach outside the frame.
    if (y < 0 || y >= mBitmap->GetHeight()) return;
    uint8_t* out = mBitmap->GetRowPtr(static_cast<int32_t>(y));
    const int64_t bw = mBitmap->GetWidth();
    for (int32_t x = 0; x < width; ++x) {
        const int64_t dx = int64_t(dest.left) + x;
        if (dx >= 0 && dx < bw) out[dx] = pixels[x];
    }
}

namespace {

// Walks a picture's opcodes without drawing anything.
class CPictCheck : public CPictWalker {
public:
    // Whether the data holds a picture header and an opcode stream that reads
    // to its end with at least one image, as the reader needs.
    bool Parses(const uint8_t* data, const uint8_t* end) { return ReadHeader(data, end, false) && Walk(false) > 0; }

private:
    // The check overrides only the output: the walker still unpacks each row, so cut-off or
    // undecodable data is met just as in Convert.
    void BeginIndexed(const _RGBColorTable*, int32_t, bool) override {}
    void IndexedRow(const uint8_t*, int32_t, const RECT&, int64_t) override {}
    void BeginDirect() override {}
    void DirectRow(const uint8_t*, int32_t, const RECT&, int64_t) override {}
};

}  // namespace

int CPictInterp::Convert(const uint8_t* data, size_t length, CDIBitmap* bitmap) {
    if (!data || !bitmap) return kPictError;
    const uint8_t* const end = data + length;
    // A picture file starts with a 512-byte header whose first word is 0, and so
    // does a bare picture whose size word is 0 (pictures over 64 KB, and what
    // many writers put there): the data is bare when it parses as a picture
    // from its start, else it is taken from past the header.
    if (length >= 2 && data[0] == 0 && data[1] == 0 && !CPictCheck().Parses(data, end)) {
        if (length < kPictImageFileHeader) return kPictError;
        data += kPictImageFileHeader;
    }
    mBitmap = bitmap;
    // The check ran on a temporary object, so the header has to be read again to set this reader's
    // frame and cursor.
    if (!ReadHeader(data, end, false)) return kPictError;
    int32_t width = 0, height = 0;
    if (!PictBitmapSize(mFrame, &width, &height) || !bitmap->AllocatePixels(width, height, kTQPixel8Bit))
        return kPictError;
    // Only bitmap opcodes write pixels, so parts of the frame that no image covers keep this
    // cleared value.
    bitmap->ClearPixels();
    // Moves the frame's corner to (0, 0): with a frame from 50 to 150, an image at 60 lands in
    // column 10.
    mTarget = RECT{0, 0, bitmap->GetWidth(), bitmap->GetHeight()};
    // A picture without images is an error here, while CPictDrawer::Draw accepts one.
    return Walk(false) > 0 ? 0 : kPictError;
}

int Pict2Image(const uint8_t* data, uint32_t length, CDIBitmap* bitmap) {
    CPictInterp interp;
    return interp.Convert(data, length, bitmap);
}
