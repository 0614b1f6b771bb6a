// The run-length GIF writer and the GIF file around its code stream.
//
// After a clear code the decoder's table is empty; each code read after the
// first adds the previous string plus the first pixel of the current one. A
// run of one pixel value p therefore builds the table p, pp, ppp, ... when the
// writer sends p, then the code being defined (first run code), then the next
// one: code first run code + k - 2 stands for a run of k pixels. The writer
// tracks how many such run codes the decoder holds and picks between literal
// pixels, run codes and a fresh clear by the number of codes each costs.
#include "framework/graphics/gifwriter.h"

#include <cstring>

#include "framework/graphics/codec_rows.h"

namespace {

// An 8-bit copy of a 1-bit picture (pixel values 0 and 1, the same colours), so
// that 1-bit pictures are written with their pixels rather than empty.
bool ExpandBits(const CDIBitmap& src, CDIBitmap& out) {
    if (!out.AllocatePixels(src.GetWidth(), src.GetHeight(), kTQPixel8Bit)) return false;
    out.ClearPixels();
    for (int32_t y = 0; y < src.GetHeight(); ++y) {
        const uint8_t* s = src.GetRowPtr(y);
        uint8_t* d = out.GetRowPtr(y);
        // Bit 7 of a source byte is its leftmost pixel: x = 10 reads byte 1 and shifts it right by
        // 5.
        for (int32_t x = 0; x < src.GetWidth(); ++x) d[x] = (s[x >> 3] >> (7 - (x & 7))) & 1;
    }
    out.SetColourCount(0);
    const _RGBColorTable* t = src.GetColourTable();
    for (int i = 0; i < 2; ++i) out.SetColourEntry(i, t[i].red, t[i].green, t[i].blue);
    // Pixel values are copied unchanged, so the index still names the same colour.
    out.SetTransparentIndex(src.GetTransparentIndex());
    return true;
}


// Integer square root, rounded down, by Newton's iteration. The start value doubles once for every
// two bits of x, so it is not below the root: x = 10 starts at 4, steps to 3 and stays there. The
// early return keeps 0 out of the loop, where r would fall to 0 and divide. The test for r + 1
// ends the swing between two neighbours, as with x = 3, which would go 1, 2, 1 for ever.
unsigned isqrt(unsigned x) {
    if (x < 2) return x;
    unsigned r = 1;
    for (unsigned v = x; v; v >>= 2) r <<= 1;
    for (;;) {
        const unsigned v = ((x / r) + r) / 2;
        if (v == r || v == r + 1) return r;
        r = v;
    }
}

}  // namespace

// The result may point into `copy`, so `copy` has to live as long as the result is used. An 8-bit
// bitmap is handed back itself, which means the writers then move the caller's own pixel cursor.
CDIBitmap* GifPixelsToWrite(CDIBitmap* bitmap, CDIBitmap& copy) {
    if (!bitmap || !bitmap->GetPixels()) return nullptr;
    if (bitmap->GetPixelFormat() == kTQPixel8Bit) return bitmap;
    if (bitmap->GetPixelFormat() == kTQPixel1Bit && ExpandBits(*bitmap, copy)) return &copy;
    return nullptr;
}

int colorstobpp(int colours) {
    if (colours <= 2) return 1;
    if (colours <= 4) return 2;
    if (colours <= 8) return 3;
    if (colours <= 16) return 4;
    if (colours <= 32) return 5;
    if (colours <= 64) return 6;
    if (colours <= 128) return 7;
    if (colours <= 256) return 8;
    return 0;
}

// Results rotate through eight static buffers, so one expression can hold eight of them; the ninth
// call overwrites the first. 32 digits with 7 dots and the end mark take 40 of the 64 characters.
// For example, 18 in 5 digits gives 1.0010.
const char* CRleGif::binformat(unsigned value, int digits) {
    static char buffers[8][64];
    static int next = 0;
    char* out = buffers[next];
    next = (next + 1) % 8;
    if (digits < 0) digits = 0;
    if (digits > 32) digits = 32;
    int at = 0;
    for (int i = digits - 1; i >= 0; --i) {
        out[at++] = ((value >> i) & 1) ? '1' : '0';
        if (i > 0 && i % 4 == 0) out[at++] = '.';
    }
    out[at] = 0;
    return out;
}

// ---------------------------------------------------------------------------
// Bit packing and sub-blocks
// ---------------------------------------------------------------------------
void CRleGif::write_block() {
    const uint8_t length = static_cast<uint8_t>(oblen);
    PutBytes(&length, 1);
    PutBytes(oblock, static_cast<uint32_t>(oblen));
    oblen = 0;
}

void CRleGif::block_out(uint8_t byte) {
    oblock[oblen++] = byte;
    // 255 is the largest length the single count byte can state, so a full block leaves at once.
    if (oblen >= 255) write_block();
}

// Packs codes least significant bit first. At most 7 bits wait between calls and a code has at
// most 12, so 32 bits are enough. Code 256 in 9 bits on an empty buffer sends byte 0 and leaves a
// single 1 bit waiting.
void CRleGif::output(int code) {
    obuf |= static_cast<uint32_t>(code) << obits;
    obits += out_bits;
    while (obits >= 8) {
        block_out(static_cast<uint8_t>(obuf & 0xFF));
        obuf >>= 8;
        obits -= 8;
    }
}

void CRleGif::output_flush() {
    if (obits > 0) block_out(static_cast<uint8_t>(obuf & 0xFF));
    obuf = 0;
    obits = 0;
    // An empty block must not be written here: its zero length would end the image data, and
    // GIFEncode writes that terminator itself.
    if (oblen > 0) write_block();
}

// Brings the writer's view in line with a decoder that has just read a clear code. Except at the
// start of the stream, the clear is sent before this call, because it must still go out at the old
// code width.
void CRleGif::did_clear() {
    out_bits = out_bits_init;
    out_bump = out_bump_init;
    out_clear = out_clear_init;
    out_count = 0;
    rl_table_max = 0;
    just_cleared = true;
}

void CRleGif::output_plain(int code) {
    just_cleared = false;
    output(code);
    ++out_count;
    // The decoder holds one string fewer than the codes read since the clear. With 9-bit codes the
    // 255th code fills its table up to code 511, so the next code takes 10 bits; the following
    // growth is due at 255 + 512 = 767.
    if (out_count >= out_bump) {
        out_bump += 1 << out_bits;
        ++out_bits;
    }
    // Tested after the width has grown, since the decoder reads the clear code at the new width
    // too.
    if (out_count >= out_clear) {
        output(code_clear);
        did_clear();
    }
}

// Run coding raises out_clear to max_ocodes for its duration. Putting the lower limit back may
// find it already passed, and then the clear is due now.
void CRleGif::reset_out_clear() {
    out_clear = out_clear_init;
    if (out_count >= out_clear) {
        output(code_clear);
        did_clear();
    }
}

// ---------------------------------------------------------------------------
// Runs
// ---------------------------------------------------------------------------
int CRleGif::compute_triangle_count(unsigned count, unsigned nrepcodes) const {
    unsigned cost = 0;
    const unsigned perrep = (nrepcodes * (nrepcodes + 1)) / 2;
    while (count >= perrep) {
        cost += nrepcodes;
        count -= perrep;
    }
    if (count > 0) {
        unsigned n = isqrt(count);
        while (n * (n + 1) >= 2 * count) --n;
        while (n * (n + 1) < 2 * count) ++n;
        cost += n;
    }
    return static_cast<int>(cost);
}

// Codes a run while the decoder's table is empty, each code one pixel longer than the last. With
// rl_basecode 258, 12 pixels of value 5 become 5, 258, 259, 260 for 1 + 2 + 3 + 4 pixels, then 258
// again for the last 2.
void CRleGif::rl_flush_fromclear(int count) {
    out_clear = max_ocodes;
    rl_table_pixel = rl_pixel;
    int n = 1;
    while (count > 0) {
        if (n == 1) {
            // rl_table_max is set before the code goes out, in every branch, because output_plain
            // may clear the table and reset it to 0.
            rl_table_max = 1;
            output_plain(rl_pixel);
            --count;
        } else if (count >= n) {
            rl_table_max = n;
            output_plain(rl_basecode + n - 2);
            count -= n;
        } else if (count == 1) {
            ++rl_table_max;
            output_plain(rl_pixel);
            count = 0;
        } else {
            ++rl_table_max;
            output_plain(rl_basecode + count - 2);
            count = 0;
        }
        // A count of 0 means output_plain has just cleared the table, so the run lengths start
        // again from a literal.
        n = out_count == 0 ? 1 : n + 1;
    }
    reset_out_clear();
}

// No usable run codes exist for this pixel, so a clear plus a fresh table competes with plain
// literals. A run of 5 costs 1 + 3 codes and is worth the clear; a run of 4 costs 1 + 3 as well
// and stays literal.
void CRleGif::rl_flush_clearorrep(int count) {
    const int withclear = 1 + compute_triangle_count(static_cast<unsigned>(count), static_cast<unsigned>(max_ocodes));
    if (withclear < count) {
        output(code_clear);
        did_clear();
        rl_flush_fromclear(count);
    } else {
        for (; count > 0; --count) output_plain(rl_pixel);
    }
}

// Reuses the run codes still in the decoder's table; rl_table_max must be at least 2. With
// rl_table_max 5, a run of 23 takes four codes of 5 and one of 3, which beats the 8 codes of a
// clear and a new table.
void CRleGif::rl_flush_withtable(int count) {
    int repmax = count / rl_table_max;
    int leftover = count % rl_table_max;
    int repleft = leftover ? 1 : 0;
    // The table would fill up midway, so only the codes that still fit are used and the rest is
    // costed as a run after the clear.
    if (out_count + repmax + repleft > max_ocodes) {
        repmax = max_ocodes - out_count;
        leftover = count - repmax * rl_table_max;
        repleft = 1 + compute_triangle_count(static_cast<unsigned>(leftover), static_cast<unsigned>(max_ocodes));
    }
    if (1 + compute_triangle_count(static_cast<unsigned>(count), static_cast<unsigned>(max_ocodes)) <
        repmax + repleft) {
        output(code_clear);
        did_clear();
        rl_flush_fromclear(count);
        return;
    }
    out_clear = max_ocodes;
    // repmax never exceeds the codes left before max_ocodes, so a clear can come only with the
    // last of these and rl_table_max holds throughout.
    for (; repmax > 0; --repmax) output_plain(rl_basecode + rl_table_max - 2);
    if (leftover) {
        // If the loop ended in a clear, the old run codes are gone and the rest has to build new
        // ones.
        if (just_cleared)
            rl_flush_fromclear(leftover);
        else if (leftover == 1)
            output_plain(rl_pixel);
        else
            output_plain(rl_basecode + leftover - 2);
    }
    reset_out_clear();
}

void CRleGif::rl_flush() {
    if (rl_count == 1) {
        output_plain(rl_pixel);
        rl_count = 0;
        return;
    }
    if (just_cleared)
        rl_flush_fromclear(rl_count);
    else if (rl_table_max < 2 || rl_table_pixel != rl_pixel)
        rl_flush_clearorrep(rl_count);
    else
        rl_flush_withtable(rl_count);
    rl_count = 0;
}

// The limits follow from the first code width. For 9 bits: clear 256, end 257, first run code 258,
// width growth after 255 codes and max_ocodes 4096 - 259 = 3837, which is reached before the width
// could pass 12 bits.
void CRleGif::compress(int initialBits) {
    obuf = 0;
    obits = 0;
    oblen = 0;
    code_clear = 1 << (initialBits - 1);
    code_eof = code_clear + 1;
    rl_basecode = code_eof + 1;
    out_bump_init = (1 << (initialBits - 1)) - 1;
    // Clearing at 254 codes, one before the growth at 255, keeps literals at 9 bits. Widths up to
    // 3 bits clear after 9 codes instead, having grown once to 4 bits.
    out_clear_init = initialBits <= 3 ? 9 : out_bump_init - 1;
    out_bits_init = initialBits;
    max_ocodes = (1 << 12) - ((1 << (out_bits_init - 1)) + 3);
    did_clear();
    output(code_clear);
    rl_count = 0;
    rl_pixel = -1;
    for (;;) {
        const int c = NextPixel();
        if (c < 0) break;
        // The flush reads rl_pixel and rl_count, so it must come before the new pixel replaces
        // them.
        if (rl_count > 0 && c != rl_pixel) rl_flush();
        if (rl_pixel == c) {
            ++rl_count;
        } else {
            rl_pixel = c;
            rl_count = 1;
        }
    }
    if (rl_count > 0) rl_flush();
    output(code_eof);
    output_flush();
}

void CRleGif::GIFEncode(int width, int height, int interlace, int background, int transparent, int bitsPerPixel,
                        const _RGBColorTable* colours) {
    if (bitsPerPixel < 1) bitsPerPixel = 1;
    if (bitsPerPixel > 8) bitsPerPixel = 8;
    const int colourCount = 1 << bitsPerPixel;
    // Two colours still use code size 2, the smallest GIF allows; compress starts one bit wider,
    // to make room for the clear and end codes.
    const int codeSize = bitsPerPixel < 2 ? 2 : bitsPerPixel;
    PutBytes(transparent < 0 ? "GIF87a" : "GIF89a", 6);
    uint8_t screen[7];
    PutLE16(screen, static_cast<uint32_t>(width));
    PutLE16(screen + 2, static_cast<uint32_t>(height));
    screen[4] = static_cast<uint8_t>(0x80 | ((bitsPerPixel - 1) << 4) | (bitsPerPixel - 1));
    screen[5] = static_cast<uint8_t>(background);
    screen[6] = 0;
    PutBytes(screen, sizeof screen);
    // Reads 1 << bitsPerPixel entries, so `colours` must hold that many even if the picture uses
    // fewer.
    for (int i = 0; i < colourCount; ++i) {
        const uint8_t entry[3] = {colours[i].red, colours[i].green, colours[i].blue};
        PutBytes(entry, 3);
    }
    if (transparent >= 0) {
        const uint8_t control[8] = {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, static_cast<uint8_t>(transparent), 0x00};
        PutBytes(control, sizeof control);
    }
    uint8_t descriptor[10] = {0x2C, 0, 0, 0, 0};
    PutLE16(descriptor + 5, static_cast<uint32_t>(width));
    PutLE16(descriptor + 7, static_cast<uint32_t>(height));
    // This only sets the flag. NextPixel has to deliver the rows in interlaced order itself.
    descriptor[9] = interlace ? 0x40 : 0x00;
    PutBytes(descriptor, sizeof descriptor);
    const uint8_t size = static_cast<uint8_t>(codeSize);
    PutBytes(&size, 1);
    compress(codeSize + 1);
    const uint8_t trailer[2] = {0x00, 0x3B};
    PutBytes(trailer, 2);
}

// ---------------------------------------------------------------------------
// Over a bitmap
// ---------------------------------------------------------------------------
int CImg2Gif::NextPixel() {
    uint8_t v = 0;
    return mBitmap->NextPixel(v) ? v : -1;
}

void CImg2Gif::PutBytes(const void* bytes, uint32_t length) {
    // The first failure sticks and later bytes are dropped. The coder runs on to the end, and the
    // caller asks Failed() afterwards.
    if (!mFailed && !mWriter->PutBytes(bytes, length)) mFailed = true;
}

int GenerateRleGIF(CDIBitmap* bitmap, CImageWriter* writer) {
    CDIBitmap copy;
    CDIBitmap* pixels = GifPixelsToWrite(bitmap, copy);
    if (!pixels || !writer) return -1;
    pixels->Normalize();
    // The coder reads from wherever the pixel cursor stands, so it is rewound first, and again
    // afterwards because the bitmap may be the caller's.
    pixels->ResetNextPixel();
    CImg2Gif gif(pixels, writer);
    const int transparent = pixels->GetTransparentIndex();
    gif.GIFEncode(pixels->GetWidth(), pixels->GetHeight(), 0, transparent, transparent,
                  colorstobpp(pixels->GetColourCount()), pixels->GetColourTable());
    pixels->ResetNextPixel();
    return gif.Failed() ? -1 : 0;
}

TQHandle GenerateRleGIF(CDIBitmap* bitmap) {
    int error = 0;
    CImageWriter writer(&error);
    if (error || GenerateRleGIF(bitmap, &writer) != 0) return 0;
    return writer.GetAndDetachHandle();
}
