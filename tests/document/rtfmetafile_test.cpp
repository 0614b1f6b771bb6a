// Windows metafiles from RTF pictures: the check that runs before playback
// (header and records against the data, counts and embedded bitmaps against
// their record, sizes clamped to the picture) and the drawing budget of
// playback. Hostile metafiles are refused or drawn small, never handed to the
// library as they came.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "document/rtfsubdests.h"

namespace {

// A metafile built record by record, 16-bit words little-endian.
class Metafile {
public:
    Metafile& Record(uint16_t function, std::initializer_list<uint16_t> params) {
        return Record(function, std::vector<uint16_t>(params));
    }
    Metafile& Record(uint16_t function, const std::vector<uint16_t>& params) {
        const uint32_t size = uint32_t(3 + params.size());
        words_.push_back(uint16_t(size));
        words_.push_back(uint16_t(size >> 16));
        words_.push_back(function);
        words_.insert(words_.end(), params.begin(), params.end());
        return *this;
    }
    // A window of the given size with its origin at 0, 0.
    Metafile& Window(uint16_t width, uint16_t height) {
        Record(0x020B, {0, 0});
        return Record(0x020C, {height, width});
    }
    Metafile& Pen(uint16_t width) {
        Record(0x02FA, {0, width, 0, 0, 0});  // a solid black pen
        return Record(0x012D, {0});
    }
    Metafile& Line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
        Record(0x0214, {y1, x1});
        return Record(0x0213, {y2, x2});
    }
    // The metafile's bytes: a placeable header when `unitsPerInch` is given,
    // the header with the true sizes unless overridden, the records and the end.
    std::vector<uint8_t> Bytes(uint16_t unitsPerInch = 0, uint16_t placeableSide = 0, uint32_t maxRecord = 0,
                               uint32_t statedSize = 0) const {
        std::vector<uint16_t> all = words_;
        all.insert(all.end(), {3, 0, 0});
        uint32_t largest = 3;
        for (size_t at = 0; at < all.size();) {
            const uint32_t size = all[at] | uint32_t(all[at + 1]) << 16;
            largest = std::max(largest, size);
            at += size;
        }
        const uint32_t total = statedSize ? statedSize : uint32_t(9 + all.size());
        if (!maxRecord) maxRecord = largest;
        std::vector<uint16_t> header = {1, 9, 0x0300, uint16_t(total), uint16_t(total >> 16),
                                        4, uint16_t(maxRecord), uint16_t(maxRecord >> 16), 0};
        std::vector<uint16_t> placeable;
        if (unitsPerInch) {
            placeable = {0xCDD7, 0x9AC6, 0, 0, 0, placeableSide, placeableSide, unitsPerInch, 0, 0};
            uint16_t sum = 0;
            for (uint16_t w : placeable) sum ^= w;
            placeable.push_back(sum);
        }
        std::vector<uint8_t> out;
        for (const auto* part : {&placeable, &header, &all})
            for (uint16_t w : *part) {
                out.push_back(uint8_t(w));
                out.push_back(uint8_t(w >> 8));
            }
        return out;
    }

private:
    std::vector<uint16_t> words_;
};

// A device-independent bitmap header followed by `bitBytes` bytes of rows.
std::vector<uint16_t> Dib(int32_t width, int32_t height, uint16_t bits, uint32_t coloursUsed, size_t bitBytes) {
    std::vector<uint8_t> b(40, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, uint32_t(width));
    put32(8, uint32_t(height));
    b[12] = 1;
    b[14] = uint8_t(bits);
    put32(32, coloursUsed);
    const size_t table = bits <= 8 ? 4 * size_t(coloursUsed ? coloursUsed : 1u << bits) : 0;
    b.resize(b.size() + std::min<size_t>(table, 1024) + bitBytes, 0x55);
    if (b.size() % 2) b.push_back(0);
    std::vector<uint16_t> words;
    for (size_t i = 0; i < b.size(); i += 2) words.push_back(uint16_t(b[i] | b[i + 1] << 8));
    return words;
}

// A stretch-blit of the bitmap onto 50 x 50 at the origin.
Metafile& StretchBlit(Metafile& m, const std::vector<uint16_t>& dib) {
    std::vector<uint16_t> params = {0x0020, 0x00CC, 10, 10, 0, 0, 50, 50, 0, 0};
    params.insert(params.end(), dib.begin(), dib.end());
    return m.Record(0x0B41, params);
}

uint32_t Read32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

bool Play(const std::vector<uint8_t>& m, int32_t* w = nullptr, int32_t* h = nullptr) {
    std::vector<uint8_t> dib;
    int32_t width = 0, height = 0;
    const bool ok = RtfMetafileToDIB(m.data(), m.size(), 8, 0, 0, &dib, &width, &height);
    if (w) *w = width;
    if (h) *h = height;
    return ok;
}

bool CanPlay() {
    Metafile m;
    m.Window(100, 100).Record(0x041B, {80, 80, 10, 10});
    return Play(m.Bytes());
}

TEST(RtfMetafileCheck, HeaderAndRecordsAreCheckedAgainstTheData) {
    Metafile good;
    good.Window(100, 50).Record(0x041B, {40, 80, 10, 10});
    Metafile polygon;
    polygon.Window(100, 100).Record(0x0324, {3, 0, 0, 10, 0, 10, 10});
    Metafile longPolygon;
    longPolygon.Window(100, 100).Record(0x0324, {400, 0, 0, 10, 0, 10, 10});
    Metafile longText;
    longText.Window(100, 100).Record(0x0521, {200, 0x6968, 0, 0});
    Metafile fittingDib;
    StretchBlit(fittingDib.Window(100, 100), Dib(4, 4, 24, 0, 4 * 12));
    // The embedded bitmap that asked for 10.4 GB: 60000 x 60000 at 24 bits, 8 bytes of rows.
    Metafile hugeDib;
    StretchBlit(hugeDib.Window(100, 100), Dib(60000, 60000, 24, 0, 8));
    Metafile shortDib;
    StretchBlit(shortDib.Window(100, 100), Dib(64, 64, 8, 0, 100));
    Metafile manyColours;
    StretchBlit(manyColours.Window(100, 100), Dib(4, 4, 8, 100000, 16));

    std::vector<uint8_t> cut = good.Bytes();
    cut.resize(cut.size() - 8);  // the last record runs past the data
    std::vector<uint8_t> tiny = good.Bytes();
    tiny[18] = 2;  // a record of fewer than three words
    std::vector<uint8_t> noEnd = good.Bytes();
    noEnd.resize(noEnd.size() - 6);
    std::vector<uint8_t> shortHeader = good.Bytes();
    shortHeader.resize(10);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool accepted;
    } cases[] = {
        {"a good metafile", good.Bytes(), true},
        {"a good placeable metafile", good.Bytes(1440, 100), true},
        {"a header stating more words than there are", good.Bytes(0, 0, 0, 1000), false},
        {"a record running past the data", cut, false},
        {"a record shorter than its own header", tiny, false},
        {"no end record", noEnd, false},
        {"a polygon whose points fit", polygon.Bytes(), true},
        {"a polygon of more points than its record", longPolygon.Bytes(), false},
        {"text longer than its record", longText.Bytes(), false},
        {"an embedded bitmap that fits", fittingDib.Bytes(), true},
        {"an embedded bitmap of 60000 x 60000", hugeDib.Bytes(), false},
        {"an embedded bitmap with rows missing", shortDib.Bytes(), false},
        {"an embedded bitmap with 100000 colours at 8 bits", manyColours.Bytes(), false},
        {"a header too short", shortHeader, false},
    };
    for (Case& c : cases) {
        std::vector<uint8_t> copy = c.bytes;
        EXPECT_EQ(CheckRtfMetafile(&copy), c.accepted) << c.name;
        // What the check refuses is never played.
        if (!c.accepted) EXPECT_FALSE(Play(c.bytes)) << c.name;
    }
}

TEST(RtfMetafileCheck, TheLargestRecordSizeComesFromTheRecords) {
    Metafile m;
    m.Window(100, 100).Record(0x041B, {80, 80, 10, 10});
    // The header that asked the library for a 4 GiB record buffer.
    std::vector<uint8_t> bytes = m.Bytes(0, 0, 0x7FFFFFFF);
    ASSERT_TRUE(CheckRtfMetafile(&bytes));
    EXPECT_EQ(Read32(bytes, 12), 7u);  // the rectangle's seven words
    if (!CanPlay()) GTEST_SKIP() << "no Windows metafile playback in this build (libwmf missing)";
    int32_t w = 0, h = 0;
    EXPECT_TRUE(Play(m.Bytes(0, 0, 0x7FFFFFFF), &w, &h));
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
}

TEST(RtfMetafileCheck, PenWidthsAndFontSizesAreClampedToThePicture) {
    Metafile m;
    m.Window(100, 100).Pen(0xFFFF).Line(10, 10, 90, 90);
    m.Record(0x02FB, {0x9000, 0x7000, 0, 0, 400, 0, 0, 0, 0x6141, 0});  // a font -28672 high, 28672 wide
    std::vector<uint8_t> bytes = m.Bytes();
    ASSERT_TRUE(CheckRtfMetafile(&bytes));
    const size_t pen = 18 + 2 * (5 + 5) + 6;  // the pen record's parameters
    EXPECT_EQ(bytes[pen + 2] | bytes[pen + 3] << 8, 100);
    const size_t font = pen + 10 + 8 + 10 + 10 + 6;  // after the pen, its selection and the line
    EXPECT_EQ(int16_t(bytes[font] | bytes[font + 1] << 8), -100);
    EXPECT_EQ(int16_t(bytes[font + 2] | bytes[font + 3] << 8), 100);

    if (!CanPlay()) GTEST_SKIP() << "no Windows metafile playback in this build (libwmf missing)";
    // The same line with a pen as wide as the window: the picture is no larger.
    Metafile thick;
    thick.Window(100, 100).Pen(100).Line(10, 10, 90, 90);
    int32_t w = 0, h = 0, expectedW = 0, expectedH = 0;
    ASSERT_TRUE(Play(thick.Bytes(), &expectedW, &expectedH));
    ASSERT_TRUE(Play(m.Bytes(), &w, &h));
    EXPECT_EQ(w, expectedW);
    EXPECT_EQ(h, expectedH);
}

TEST(RtfMetafilePlayback, DrawingPastTheBudgetIsRefused) {
    if (!CanPlay()) GTEST_SKIP() << "no Windows metafile playback in this build (libwmf missing)";
    // 1000 units at 96 to the inch: 1000 pixels a side. Each line of a pen of
    // about 90 pixels draws about 1300 x 90 x 90 pixels; a few fit the budget.
    auto lines = [](int count) {
        Metafile m;
        m.Window(1000, 1000).Pen(100);
        for (int i = 0; i < count; ++i) m.Line(0, uint16_t(i * 20), 1000, uint16_t(1000 - i * 20));
        return m.Bytes(96, 1000);
    };
    int32_t w = 0, h = 0;
    EXPECT_TRUE(Play(lines(3), &w, &h));
    EXPECT_GT(w, 900);
    EXPECT_FALSE(Play(lines(40)));
}

}  // namespace
