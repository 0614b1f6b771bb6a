// The LZW GIF writer: a string table of 5003 hashed entries, codes growing from
// the initial size + 1 up to 12 bits, and a clear code when the table is full.
#include <cstring>
#include <new>

#include "framework/graphics/codec_rows.h"
#include "framework/graphics/gifwriter.h"

namespace {

// More slots than there are 12-bit codes, so the search for a free slot cannot meet a full table.
constexpr int kTableSize = 5003;
constexpr int kMaxBits = 12;
constexpr int kMaxCode = (1 << kMaxBits) - 1;

struct Entry {
    uint16_t prefix;
    uint16_t code;  // 0: empty
    uint8_t suffix;
};

struct LzwState {
    Entry* table = nullptr;
    int bits = 0;
    int clear = 0;
    int eof = 0;
    int nextFree = 0;
    // The first code value too large for the current width, 1 << bits.
    int limit = 0;
    // Output: codes packed least significant bit first.
    uint8_t buffer[260] = {};
    int bitPos = 0;
    tGifWriteProc write = nullptr;
    void* writeContext = nullptr;
    int error = 0;
};

// Once a write has failed, its value stays in `error` and nothing more is sent.
void Emit(LzwState& s, const uint8_t* bytes, int count) {
    for (int i = 0; i < count && !s.error; ++i) s.error = s.write(s.writeContext, bytes[i]);
}

// Writes the complete bytes as one sub-block and keeps the partial byte.
void FlushComplete(LzwState& s) {
    const int complete = s.bitPos / 8;
    const uint8_t length = static_cast<uint8_t>(complete);
    Emit(s, &length, 1);
    Emit(s, s.buffer, complete);
    // The partial byte moves to the front and the rest is zeroed, because PutCode only sets bits
    // and never clears them.
    s.buffer[0] = s.buffer[complete];
    std::memset(s.buffer + 1, 0, sizeof s.buffer - 1);
    s.bitPos %= 8;
}

void PutCode(LzwState& s, int code) {
    // Below this limit at most 2031 bits wait, and a 12-bit code brings them to 2043. That is 255
    // whole bytes, so a sub-block length always fits its byte.
    if (s.bitPos / 8 >= 254) FlushComplete(s);
    for (int i = 0; i < s.bits; ++i, ++s.bitPos)
        if (code & (1 << i)) s.buffer[s.bitPos >> 3] |= static_cast<uint8_t>(1 << (s.bitPos & 7));
}

// Code 0 can mark an empty slot because the first code given out is clear + 2. For size 8 that
// gives 9-bit codes, limit 512 and first free code 258. After a mid-stream clear this runs only
// once the clear code has gone out at the old width.
void ResetTable(LzwState& s, int initialCodeSize) {
    std::memset(s.table, 0, sizeof(Entry) * kTableSize);
    s.bits = initialCodeSize + 1;
    s.limit = 1 << s.bits;
    s.nextFree = s.clear + 2;
}

}  // namespace

int16_t Compress_Data(int initialCodeSize, tGifReadProc read, void* readContext, tGifWriteProc write,
                      void* writeContext) {
    if (initialCodeSize == 1) initialCodeSize = 2;
    if (initialCodeSize < 2 || initialCodeSize > 9) return -3;
    LzwState s;
    s.table = new (std::nothrow) Entry[kTableSize];
    if (!s.table) return -2;
    s.write = write;
    s.writeContext = writeContext;
    const uint8_t sizeByte = static_cast<uint8_t>(initialCodeSize);
    Emit(s, &sizeByte, 1);
    s.clear = 1 << initialCodeSize;
    s.eof = s.clear + 1;
    ResetTable(s, initialCodeSize);
    PutCode(s, s.clear);
    int status = 0;
    int prefix = read(readContext);
    // -1 means an empty picture, which still gets its clear and end codes; a lower value aborts.
    if (prefix < -1) status = prefix;
    if (prefix >= 0 && !status) {
        for (;;) {
            const int c = read(readContext);
            if (c < 0) {
                if (c != -1) status = c;
                break;
            }
            if (s.error) break;
            int h = ((c << 5) ^ prefix) % kTableSize;
            int step = 1;
            // The step grows by 2, so the probes lie 1, 4, 9 and so on from the first slot. Both
            // prefix and suffix are compared, since different strings can share a hash.
            while (s.table[h].code && !(s.table[h].prefix == prefix && s.table[h].suffix == c)) {
                h = (h + step) % kTableSize;
                step += 2;
            }
            if (s.table[h].code) {
                // The longer string is already known, so nothing is written and the search goes on
                // from its code.
                prefix = s.table[h].code;
                continue;
            }
            PutCode(s, prefix);
            const int f = s.nextFree;
            // At 4096 the table is full: the string is not stored, and the limit test below sends
            // the clear.
            if (f <= kMaxCode) {
                s.table[h] = Entry{static_cast<uint16_t>(prefix), static_cast<uint16_t>(f), static_cast<uint8_t>(c)};
                ++s.nextFree;
            }
            // The decoder is one string behind. When code 512 is given out here it has just stored
            // 511, so from the next code on both sides use 10 bits.
            if (f == s.limit) {
                if (s.bits < kMaxBits) {
                    ++s.bits;
                    s.limit <<= 1;
                } else {
                    PutCode(s, s.clear);
                    ResetTable(s, initialCodeSize);
                }
            }
            // The pixel that broke the match is not written yet; it starts the next string, also
            // after a clear.
            prefix = c;
        }
        // The last string is still pending when the input ends.
        if (!status) PutCode(s, prefix);
    }
    if (!status) {
        PutCode(s, s.eof);
        // The remaining bits, then the zero-length block.
        if ((s.bitPos + 7) / 8 > 255) FlushComplete(s);
        // Rounds up to take in the partial byte. The end code was just written, so this is at
        // least 1 and cannot pass for the terminator.
        const int bytes = (s.bitPos + 7) / 8;
        const uint8_t length = static_cast<uint8_t>(bytes);
        Emit(s, &length, 1);
        Emit(s, s.buffer, bytes);
        const uint8_t terminator = 0;
        Emit(s, &terminator, 1);
    }
    delete[] s.table;
    // A reader's abort value takes precedence over a write error. After an abort the stream has no
    // end code or terminator.
    if (status) return static_cast<int16_t>(status);
    return static_cast<int16_t>(s.error);
}

namespace {

int ReadByte(void* context) {
    uint8_t v = 0;
    return static_cast<CDIBitmap*>(context)->NextPixel(v) ? v : -1;
}

// Turns the 1 or 0 of PutBytes into the 0 or -1 that Compress_Data expects.
int WriteByte(void* context, uint8_t byte) { return static_cast<CImageWriter*>(context)->PutBytes(&byte, 1) ? 0 : -1; }

}  // namespace

int GenerateGIF(CDIBitmap* bitmap, CImageWriter* writer) {
    // Nothing to write also answers 0; the handle form below tells this case by the byte count.
    if (!bitmap || !writer || !bitmap->GetPixels()) return 0;
    CDIBitmap copy;
    bitmap = GifPixelsToWrite(bitmap, copy);
    if (!bitmap) return 0;
    // All 256 colour entries are written whatever the picture uses, which matches the code size of
    // 8 given to Compress_Data. The flag byte comes to 0xF7.
    const int b = 8;
    uint8_t head[13];
    std::memcpy(head, "GIF89a", 6);
    PutLE16(head + 6, bitmap->GetWidth());
    PutLE16(head + 8, bitmap->GetHeight());
    head[10] = static_cast<uint8_t>(0x80 | ((b - 1) << 4) | (b - 1));
    head[11] = 0;
    head[12] = 0;
    writer->PutBytes(head, sizeof head);
    const _RGBColorTable* table = bitmap->GetColourTable();
    for (int i = 0; i < (1 << b); ++i) {
        const uint8_t entry[3] = {table[i].red, table[i].green, table[i].blue};
        writer->PutBytes(entry, 3);
    }
    // Only a picture that has a transparent colour says so.
    const int transparent = bitmap->GetTransparentIndex();
    if (transparent >= 0 && transparent <= 255) {
        const uint8_t control[8] = {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, static_cast<uint8_t>(transparent), 0x00};
        writer->PutBytes(control, sizeof control);
    }
    uint8_t descriptor[10] = {0x2C, 0, 0, 0, 0};
    PutLE16(descriptor + 5, bitmap->GetWidth());
    PutLE16(descriptor + 7, bitmap->GetHeight());
    descriptor[9] = 0;
    writer->PutBytes(descriptor, sizeof descriptor);
    // Compress_Data pulls pixels from the cursor's position, so it must stand at the first pixel.
    // The second reset leaves the caller's bitmap rewound.
    bitmap->ResetNextPixel();
    Compress_Data(8, ReadByte, bitmap, WriteByte, writer);
    bitmap->ResetNextPixel();
    const uint8_t trailer = 0x3B;
    writer->PutBytes(&trailer, 1);
    return 0;
}

TQHandle GenerateGIF(CDIBitmap* bitmap) {
    int error = 0;
    CImageWriter writer(&error);
    if (error) return 0;
    GenerateGIF(bitmap, &writer);
    if (writer.BytesWritten() == 0) return 0;
    return writer.GetAndDetachHandle();
}
