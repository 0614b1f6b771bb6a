// The readers the viewers take files apart with: DCX page tables made by
// ImageMagick and damaged ones, resource forks with the sound anywhere in the
// type list and damaged maps, the line-end detection of texts, the picture
// format of file names, and the geometry of turned and scaled pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "objects/imageviewer.h"
#include "objects/imageviewpane.h"
#include "objects/textviewer.h"
#include "objects/viewerformats.h"
#include "tests/objects/viewer_fixtures.h"

namespace {

using namespace viewtest;

// Lends out the string's own bytes, so the pointer holds only while the string lives and isn't
// resized. The length has to be passed beside it, because the forks and page tables here are full
// of zero bytes.
const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Overwrites four bytes in place, lowest byte first, so the string must already reach at + 4. For
// example 0x01020304 is stored as 04 03 02 01.
void PutLE32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

TEST(DCXPageTable, AThreePageFileFromImageMagickHasThreePagesTheLastRunningToTheEnd) {
    const std::string dcx =
        MadeBy("three.dcx", "convert -size 40x30 xc:red -size 20x10 xc:blue -size 7x5 xc:green \"dcx:$OUT\"");
    ASSERT_FALSE(dcx.empty());
    uint32_t offsets[kDCXMaxPages];
    int32_t count = 0;
    ASSERT_EQ(ReadDCXPageTable(U(dcx), dcx.size(), offsets, &count), 0);
    ASSERT_EQ(count, 3);
    size_t start = 0, length = 0;
    // Pages count from 0 here, so 2 is the last page. No offset follows it, and its extent has to
    // come from the file's size instead.
    DCXPageExtent(offsets, count, dcx.size(), 2, &start, &length);
    EXPECT_EQ(start, offsets[2]);
    EXPECT_EQ(start + length, dcx.size());
    DCXPageExtent(offsets, count, dcx.size(), 0, &start, &length);
    EXPECT_EQ(length, offsets[1] - offsets[0]);
    // Index 3 equals the count and names no page. The length must then be 0, so that a caller has
    // nothing to decode.
    DCXPageExtent(offsets, count, dcx.size(), 3, &start, &length);
    EXPECT_EQ(length, 0u);
}

TEST(DCXPageTable, AFullTableOfNonZeroEntriesGives1024Pages) {
    // The signature takes 4 bytes and the table 1024 * 4, so page data start at 4100 and 16 bytes
    // of them make the file 4116 long. Entry i points to 4100 + i % 16, which stays between 4100
    // and 4115. No entry is zero, so the table ends by its size and not by a zero entry.
    std::string dcx(4 + 1024 * 4 + 16, '\0');
    PutLE32(dcx, 0, kDCXSignature);
    for (int i = 0; i < 1024; ++i) PutLE32(dcx, 4 + 4 * size_t(i), 4 + 1024 * 4 + uint32_t(i % 16));
    uint32_t offsets[kDCXMaxPages];
    int32_t count = 0;
    ASSERT_EQ(ReadDCXPageTable(U(dcx), dcx.size(), offsets, &count), 0);
    EXPECT_EQ(count, 1024);
}

TEST(DCXPageTable, DamagedFilesAreRefusedWithoutReadingPastTheirEnd) {
    struct Case {
        const char* what;
        std::vector<uint32_t> words;  // little-endian words from the start
        size_t cut;                   // bytes kept (0: all)
    };
    // Each row breaks one rule. The third file is 16 bytes long, so page offset 12 is good and
    // 4000 is not; one bad entry refuses the whole table. Offset 4 in the fourth row is where the
    // table itself begins. The fifth file has 8 bytes, with no closing zero entry, and names a
    // page at 100.
    const Case cases[] = {
        {"wrong signature", {987654320u, 16, 0, 0xFFFF}, 0},
        {"no page", {kDCXSignature, 0, 0}, 0},
        {"page past the end", {kDCXSignature, 12, 4000, 0}, 0},
        {"page inside the table", {kDCXSignature, 4, 0, 0}, 0},
        {"table cut short, its page past the end", {kDCXSignature, 100}, 0},
        {"signature cut", {kDCXSignature}, 3},
    };
    for (const Case& c : cases) {
        std::string data(c.words.size() * 4, '\0');
        for (size_t i = 0; i < c.words.size(); ++i) PutLE32(data, 4 * i, c.words[i]);
        // Only the last row sets a cut: its 4 bytes become 3, too few for the signature. The cut
        // comes after the words are written, since PutLE32 needs its full four bytes.
        if (c.cut) data.resize(c.cut);
        // Exactly the bytes of the file, so that a read past them shows.
        std::vector<uint8_t> exact(data.begin(), data.end());
        uint32_t offsets[kDCXMaxPages];
        // Starts at -1 so that the 0 expected below proves the reader sets the count on failure
        // too.
        int32_t count = -1;
        EXPECT_EQ(ReadDCXPageTable(exact.data(), exact.size(), offsets, &count), kErrDCXSignature) << c.what;
        EXPECT_EQ(count, 0) << c.what;
    }
}

// A resource fork in the Macintosh layout holding the given resources (type,
// data), one of each type.
std::string MakeFork(const std::vector<std::pair<std::string, std::string>>& resources) {
    // Appends the n low bytes of v, highest first, the byte order of resource forks. Unlike
    // PutLE32 it makes the string grow, so the order of the calls below is the layout: be(map, 28,
    // 2) adds 00 1C.
    auto be = [](std::string& s, uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
    };
    std::string data;
    std::vector<uint32_t> at;
    for (const auto& r : resources) {
        // Notes where the resource's length word begins, counted from the start of the data part
        // and not of the fork. The reference entries store just this number.
        at.push_back(static_cast<uint32_t>(data.size()));
        be(data, static_cast<uint32_t>(r.second.size()), 4);
        data += r.second;
    }
    const uint32_t dataOffset = 256;
    const uint32_t mapOffset = dataOffset + static_cast<uint32_t>(data.size());
    // The 24 zero bytes and the two offset words after them make 28 bytes, which is why the type
    // list is given as starting at 28.
    std::string map(24, '\0');
    be(map, 28, 2);  // type list from the map
    be(map, 0, 2);   // name list
    const size_t n = resources.size();
    // The map stores the number of types less one, so the list of resources must not be empty: 0 -
    // 1 would be written as 0xFFFF.
    be(map, static_cast<uint32_t>(n - 1), 2);
    // Offsets of reference lists count from the type list's start: 2 bytes for the count, then 8
    // for each type. With three types the lists stand at 26, 38 and 50, as each holds one 12-byte
    // entry.
    const uint32_t refs = 2 + 8 * static_cast<uint32_t>(n);
    for (size_t i = 0; i < n; ++i) {
        // A type entry is four characters, the number of its resources less one (0 for one) and
        // the offset of its reference list. A type name shorter than four characters would shift
        // everything behind it.
        map += resources[i].first.substr(0, 4);
        be(map, 0, 2);
        be(map, refs + 12 * static_cast<uint32_t>(i), 2);
    }
    for (size_t i = 0; i < n; ++i) {
        // A reference entry takes 12 bytes: ID, name offset (0xFFFF for no name), one byte of
        // attributes, a three-byte data offset and four bytes left zero.
        be(map, 128 + static_cast<uint32_t>(i), 2);
        be(map, 0xFFFF, 2);
        map += '\0';
        be(map, at[i], 3);
        be(map, 0, 4);
    }
    std::string fork;
    be(fork, dataOffset, 4);
    be(fork, mapOffset, 4);
    be(fork, static_cast<uint32_t>(data.size()), 4);
    be(fork, static_cast<uint32_t>(map.size()), 4);
    // Fills the 16-byte header up to 256, where the header says the data begin. Without this both
    // offsets written above would point too far.
    fork.resize(dataOffset, '\0');
    return fork + data + map;
}

TEST(ResourceFork, TheSoundIsFoundWhereverItStandsInTheTypeList) {
    // The sound stands alone, last of three and in the middle, so a search that looks at just the
    // first or the last type fails one of them.
    for (const auto& order : std::vector<std::vector<std::pair<std::string, std::string>>>{
             {{"snd ", "SOUND-ONE"}},
             {{"STR ", "a string"}, {"ICN#", std::string(128, 'i')}, {"snd ", "SOUND-THREE"}},
             {{"STR ", "x"}, {"snd ", "SOUND-TWO"}, {"vers", "1.0"}}}) {
        const std::string fork = MakeFork(order);
        size_t offset = 0, length = 0;
        ASSERT_EQ(FindResourceInFork(U(fork), fork.size(), kSoundResType, &offset, &length), 0);
        std::string expected;
        for (const auto& r : order)
            if (r.first == "snd ") expected = r.second;
        EXPECT_EQ(fork.substr(offset, length), expected);
    }
    const std::string none = MakeFork({{"STR ", "only text"}});
    size_t offset = 0, length = 0;
    EXPECT_EQ(FindResourceInFork(U(none), none.size(), kSoundResType, &offset, &length), -1);
}

TEST(ResourceFork, DamagedMapsAreRefusedWithoutReadingPastTheEnd) {
    const std::string good = MakeFork({{"STR ", "x"}, {"snd ", "SOUND"}});
    // The map's start: 256, then "x" and "SOUND" with a length word each, 4 + 1 + 4 + 5 = 14
    // bytes, which gives 270. The patches count from here: the type list's offset is at map + 24,
    // and the second type entry begins at map + 30 + 8.
    const uint32_t map = 256 + 4 + 1 + 4 + 5;
    // Works on a fresh copy of the good fork, so each patched case carries a single fault.
    auto patch = [&](size_t at, std::vector<uint8_t> bytes) {
        std::string s = good;
        for (size_t i = 0; i < bytes.size(); ++i) s[at + i] = static_cast<char>(bytes[i]);
        return s;
    };
    struct Case {
        const char* what;
        std::string fork;
    };
    const Case cases[] = {
        {"map offset past the end", patch(4, {0x7F, 0xFF, 0xFF, 0xFF})},
        {"type list past the end", patch(map + 24, {0xFF, 0xF0})},
        {"more types than the map holds", [] {
             std::string s = MakeFork({{"STR ", "x"}});
             // With one resource of one byte the data take 5 bytes and the map starts at 261. The
             // high byte of the type count is at 261 + 28; setting it to 0x7F claims 32513 types.
             s[256 + 5 + 28] = 0x7F;
             return s;
         }()},
        {"reference list past the end", patch(map + 30 + 8 + 6, {0xFF, 0x00})},
        {"data offset past the end", patch(0, {0x00, 0xFF, 0xFF, 0x00})},
        {"resource length past the end", patch(256 + 5, {0x7F, 0x00, 0x00, 0x00})},
        {"cut inside the map", good.substr(0, good.size() - 6)},
        {"shorter than a header", good.substr(0, 12)},
    };
    for (const Case& c : cases) {
        // A copy of exactly the fork's length, so that a memory checker can notice a read beyond
        // its end.
        std::vector<uint8_t> exact(c.fork.begin(), c.fork.end());
        size_t offset = 0, length = 0;
        EXPECT_EQ(FindResourceInFork(exact.data(), exact.size(), kSoundResType, &offset, &length), -1) << c.what;
    }
}

TEST(TextLineEnds, TheFirstLineEndDecidesTheConvention) {
    struct Case {
        std::string text;
        tCharacterSet expected;
    };
    // A CR as the very last byte decides nothing yet, because the LF of a CR LF may come in the
    // next packet. In "\r\r\n" the first CR is followed by another CR, which settles on CR
    // although a CR LF comes later.
    const Case cases[] = {
        {"abc\rdef", kTextCR},   {"abc\r\ndef", kTextCRLF}, {"abc\ndef\r\n", kTextLF},
        {"abc\r", kTextNoLineEnd}, {"no line end", kTextNoLineEnd}, {"\r\r\n", kTextCR},
        {"", kTextNoLineEnd},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetermineCharacterSet(U(c.text), static_cast<int32_t>(c.text.size())), c.expected) << c.text;
}

TEST(TextLineEnds, EveryConventionReachesTheEditorAsOneCRPerLineEvenWhenAPacketSplitsCRLF) {
    struct Case {
        tCharacterSet convention;
        std::vector<std::string> packets;
    };
    const Case cases[] = {
        {kTextCR, {"one\rtwo\r", "three\r"}},
        {kTextCRLF, {"one\r\ntwo\r", "\nthree\r\n"}},
        {kTextLF, {"one\ntwo\n", "three\n"}},
    };
    for (const Case& c : cases) {
        // One flag serves all packets of a text: it tells the next call that a CR ended the last
        // packet. In the CR LF case "two\r" and "\nthree" must give one CR between them, neither
        // two nor none.
        bool pendingCR = false;
        std::string out;
        for (const std::string& p : c.packets)
            out += ConvertTextPacket(U(p), static_cast<int32_t>(p.size()), c.convention, &pendingCR);
        EXPECT_EQ(out, "one\rtwo\rthree\r") << c.convention;
    }
}

TEST(ImageFormats, TheSuffixAfterTheLastPointPicksTheFormatWithoutRegardToCase) {
    struct Case {
        const char* name;
        tTQGraphicsFormat format;
    };
    const Case cases[] = {
        {"a.JPEG", kTQGraphicsJPEG}, {"a.jpeg", kTQGraphicsJPEG}, {"x.jpg", kTQGraphicsJPEG},
        {"b.tar.gif", kTQGraphicsLzwGIF}, {"c.rle", kTQGraphicsRleGIF}, {"noformat", kTQGraphicsNone},
        {"d.Png", kTQGraphicsPNG},  {"e.pcx", kTQGraphicsPCX}, {"f.bmp", kTQGraphicsBMP},
        {"g.pic", kTQGraphicsPICT}, {"g.pict", kTQGraphicsPICT}, {"g.pct", kTQGraphicsPICT},
        {"h.cicn", kTQGraphicsCicn}, {"i.curs", kTQGraphicsCursor}, {"j.DCX", kTQGraphicsDCX},
        {"k.txt", kTQGraphicsNone},  {"ends.", kTQGraphicsNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileNameToFormat(c.name), c.format) << c.name;
        tGenericFileInfo info{};
        // The name in the file information is a length byte followed by the characters, so it goes
        // through the other overload of FileNameToFormat, which must agree with the one for C
        // strings.
        info.name[0] = static_cast<unsigned char>(std::strlen(c.name));
        std::memcpy(info.name + 1, c.name, info.name[0]);
        EXPECT_EQ(FileNameToFormat(info.name), c.format) << c.name;
        // GIF pictures and unknown names get no image viewer.
        CImageViewer* viewer = NewImageViewer(info, nullptr);
        const bool expectViewer =
            c.format != kTQGraphicsNone && c.format != kTQGraphicsLzwGIF && c.format != kTQGraphicsRleGIF;
        EXPECT_EQ(viewer != nullptr, expectViewer) << c.name;
        delete viewer;
    }
    // The cast picks the C string overload, since a bare nullptr would fit both. A null name
    // counts as one without a format.
    EXPECT_EQ(FileNameToFormat(static_cast<const char*>(nullptr)), kTQGraphicsNone);
}

TEST(ImageGeometry, PointsAndRectanglesTurnScaleFitAndCentre) {
    // A 4 x 3 picture.
    struct PointCase {
        int angle;
        TQPoint in, out;
    };
    // The expected values follow one rule with w = 4 and h = 3: 90 degrees gives (w-1-y, x), 180
    // gives (w-1-x, h-1-y) and 270 gives (y, h-1-x). Hence (1,2) goes to (1,1), (2,0) and (2,1).
    // An angle that is no quarter turn, 45, leaves the point alone.
    for (const PointCase& c : {PointCase{90, {1, 2}, {1, 1}}, PointCase{180, {1, 2}, {2, 0}},
                               PointCase{270, {1, 2}, {2, 1}}, PointCase{45, {1, 2}, {1, 2}}}) {
        TQPoint p = c.in;
        RotatePoint(&p, c.angle, 4, 3);
        EXPECT_EQ(p.x, c.out.x) << c.angle;
        EXPECT_EQ(p.y, c.out.y) << c.angle;
    }
    struct RectCase {
        int angle;
        RECT in, out;
    };
    // The rectangles turn as their two corners do under the point rule, put in order again
    // afterwards. At 90 degrees (0,0) goes to (3,0) and (1,2) to (1,1), which makes left 1, top 0,
    // right 3, bottom 1.
    for (const RectCase& c : {RectCase{90, {0, 0, 1, 2}, {1, 0, 3, 1}}, RectCase{180, {0, 0, 1, 2}, {2, 0, 3, 2}},
                              RectCase{270, {0, 0, 1, 2}, {0, 1, 2, 2}}, RectCase{30, {0, 0, 1, 2}, {0, 0, 1, 2}}}) {
        RECT r = c.in;
        RotateRectangle(&r, c.angle, 4, 3);
        EXPECT_EQ(std::vector<LONG>({r.left, r.top, r.right, r.bottom}),
                  std::vector<LONG>({c.out.left, c.out.top, c.out.right, c.out.bottom}))
            << c.angle;
    }
    RECT s{3, 3, 7, 7};
    // Halving gives 1.5 and 3.5: left and top go down to 1, right and bottom up to 4, so the
    // result covers every pixel that is partly touched.
    ScaleRectangle(&s, 0.5);
    EXPECT_EQ(std::vector<LONG>({s.left, s.top, s.right, s.bottom}), std::vector<LONG>({1, 1, 4, 4}));
    // Pictures are shrunk to fit and centred, never enlarged.
    RECT out{};
    // The page is 200 x 100 and the picture 50 x 20, so it keeps its size and the spare room is
    // split: 10 + 75 = 85 and 20 + 40 = 60.
    ASSERT_EQ(FitRectWithinPage(RECT{10, 20, 210, 120}, RECT{0, 0, 50, 20}, &out), 1);
    EXPECT_EQ(std::vector<LONG>({out.left, out.top, out.right, out.bottom}), std::vector<LONG>({85, 60, 135, 80}));
    // 400 x 200 into 100 x 100 needs a quarter of the size, 100 x 50, which leaves 25 above and
    // below.
    ASSERT_EQ(FitRectWithinPage(RECT{0, 0, 100, 100}, RECT{0, 0, 400, 200}, &out), 1);
    EXPECT_EQ(std::vector<LONG>({out.left, out.top, out.right, out.bottom}), std::vector<LONG>({0, 25, 100, 75}));
    // A picture without width has no proportion to keep and is reported with 0.
    EXPECT_EQ(FitRectWithinPage(RECT{0, 0, 100, 100}, RECT{0, 0, 0, 10}, &out), 0);
}

}  // namespace
