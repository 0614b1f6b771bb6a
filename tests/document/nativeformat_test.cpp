// The native styled-text stream: the bytes of plain text converted by the tool,
// the overlay as older readers see it, what the reader keeps and drops, an
// independent reader (tests/tools/nativedoc.py) agreeing with ours on the fixture
// corpus and on damaged copies of it, and write -> read -> write stability.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "document/docexchange.h"
#include "foundation/byteorder.h"
#include "foundation/charsets.h"
#include "foundation/handles.h"
#include "tests/document/doc_fixture.h"
#include "tests/harness/docfixtures.h"
#include "tests/support/test_home.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(const std::string& hex) {
    Bytes out;
    std::string digits;
    for (char c : hex)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    *status = pclose(p);
    return out;
}

std::string TempPath(const std::string& name) { return qvtest::Home() + "/" + name; }

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, Bytes> Fixtures() {
    std::map<std::string, Bytes> out;
    for (auto& f : qvharness::MakeDocFixtures()) out[f.name] = f.stream;
    return out;
}

// Reads a stream and writes it again (charset 1252, with text).
bool Reread(const Bytes& in, Bytes* out) {
    CDocExchange x;
    if (!x.ImportTQContent(in.data(), in.size(), 1252)) return false;
    out->clear();
    return x.ExportTQContent(out, 1252, true) == 1;
}

// "Hello", CR, LF, "world" as plain text: one reduced text style with the plain
// tab list, its full form (without a tab list) in the overlay under index 0, one
// run over the 11 bytes left after the LF is dropped.
const char kSampleHex[] =
    // header: version 1, counts 0 0 0 0, runs 1, styles 1, bins 1, bin length 6,
    // text 11, reserved, no source information, no document properties
    "0001 00000000 00000000 00000000 00000000 00000001 00000001 00000001 00000006 0000000b 0000"
    " ffffffff ffffffff"
    // style 0: class 208, the reduced copy, tab list in bin 0
    " 000000d0 00000000 ffffffff ffff ffff 0000 000a 000a 00000000 ffffff00 0000 0000 0000 0000"
    " 00000000 0000 ffffffff 000a 0001 03de 0005 0005 0001"
    // run 0: 11 bytes, style 0, no object
    " 0000000b 00000000 ffffffff"
    // bin 0: the tab list [36]
    " 00000002 0024"
    // text
    " 48656c6c6f 0d 776f726c64"
    // overlay: 1 style, 0 objects; style under index 0, no tab list
    " 00000001 00000000 00000000"
    " 000000d0 00000000 ffffffff ffff ffff 0000 000a 000a 00000000 ffffff00 0000 0000 0000 0000"
    " ffffffff 0000 ffffffff 000a 0001 03de 0005 0005 0001";

TEST(NativeStream, ToolConvertsPlainTextToTheSampleBytesAndDumpsThem) {
    const std::string in = TempPath("sample.txt"), out = TempPath("sample.qvst");
    WriteFile(in, Bytes{'H', 'e', 'l', 'l', 'o', '\r', '\n', 'w', 'o', 'r', 'l', 'd'});
    int status = -1;
    RunCommand(std::string(QVHARNESS_PATH) + " doc convert '" + in + "' '" + out + "'", &status);
    ASSERT_EQ(status, 0);
    const Bytes expected = FromHex(kSampleHex);
    ASSERT_EQ(expected.size(), 48u + 60 + 12 + 6 + 11 + 8 + 64);
    EXPECT_EQ(ReadFile(out), expected);

    const std::string dump = RunCommand(std::string(QVHARNESS_PATH) + " doc dump '" + out + "'", &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(dump.find("00000000  00010000000000000000000000000000\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("run 0 start=0 length=11 style=0 object=-1 text=48656c6c6f0d776f726c64\n"),
              std::string::npos)
        << dump;
}

TEST(NativeStream, WrittenWithoutTextTheOverlayFollowsTheBinBlock) {
    CDocExchange x;
    const Bytes sample = FromHex(kSampleHex);
    ASSERT_EQ(x.ImportTQContent(sample.data(), sample.size(), 1252), 1);
    Bytes out;
    ASSERT_EQ(x.ExportTQContent(&out, 1252, false), 1);
    ASSERT_EQ(out.size(), sample.size() - 11);
    EXPECT_EQ(GetBE32(&out[34]), 0u);
    // Everything up to the text is the same; the overlay comes right after the bin block.
    EXPECT_TRUE(std::equal(out.begin() + 38, out.begin() + 126, sample.begin() + 38));
    EXPECT_TRUE(std::equal(out.begin() + 126, out.end(), sample.begin() + 137));
    // Read back, the style-only stream still has its run.
    CDocExchange y;
    ASSERT_EQ(y.ImportTQContent(out.data(), out.size(), 1252), 1);
    tCmpRunRec run;
    ASSERT_TRUE(y.GetRun(0, &run));
    EXPECT_EQ(run.length, 11);
}

TEST(NativeStream, AStreamMustBeLongerThanItsHeader) {
    Bytes zeros(48, 0);
    CDocExchange x;
    EXPECT_EQ(x.ImportTQContent(zeros.data(), zeros.size(), 1252), 0);
    zeros.push_back(0);
    EXPECT_EQ(x.ImportTQContent(zeros.data(), zeros.size(), 1252), 1);
    tCmpHeader h;
    x.GetHeader(&h);
    EXPECT_EQ(h.runCount + h.styleCount + h.objectCount + h.binCount + h.textLength, 0);
    // Nothing to write back: no runs and no document properties.
    Bytes out;
    EXPECT_EQ(x.ExportTQContent(&out, 1252, true), 0);
    EXPECT_EQ(x.ExportTQContent(TQHandle(0), 1252, true), 0);
}

// Revisions and number specs of a stream are carried, so that the styles'
// indexes into them stay valid and the stream writes back as it came, but they
// are never handed out: content read from a stream has neither.
TEST(NativeStream, RevisionsAndNumberSpecsAreCarriedButNotHandedOut) {
    const Bytes stream = Fixtures().at("revisions");
    const tCmpHeader written = DecodeCmpHeader(stream.data());
    ASSERT_EQ(written.revisionCount, 1);
    ASSERT_EQ(written.numSpecCount, 1);

    CDocExchange x;
    ASSERT_EQ(x.ImportTQContent(stream.data(), stream.size(), 1252), 1);
    tCmpHeader h;
    x.GetHeader(&h);
    EXPECT_EQ(h.revisionCount, 1);
    EXPECT_EQ(h.numSpecCount, 1);
    tCmpRevRec rev;
    EXPECT_EQ(x.GetRevision(0, &rev), 0);
    tCmpNumSpecInfo info;
    EXPECT_EQ(x.GetNumSpecInfo(0, &info), 0);
    Bytes again;
    ASSERT_EQ(x.ExportTQContent(&again, 1252, true), 1);
    EXPECT_EQ(again, stream);
    tCmpStylRec style;
    ASSERT_TRUE(x.GetStyle(0, &style));
    EXPECT_EQ(style.revIndex, 0);
    EXPECT_EQ(style.numSpecIndex, 0);
    // The run is still readable; it just has no revision or numbering.
    CRunContainer c;
    int32_t start = -1;
    ASSERT_EQ(x.GetStyleRun(0, &c, &start, 1252), 1);
    EXPECT_EQ(c.present & (kRunHasRevision | kRunHasNumSpec), 0);
    int32_t n = 0;
    const char* text = c.GetTextRef(&n);
    EXPECT_EQ(std::string(text, size_t(n)), "revised and numbered\r");
}

// Objects and styles that older readers do not know: the base table holds a
// placeholder, the overlay the full record.
TEST(NativeStream, OverlayHidesNewerRecordsFromOlderReaders) {
    const auto fixtures = Fixtures();
    {
        const Bytes& s = fixtures.at("objects");
        // The first object is a hyperlink; in the base table it is a rule.
        EXPECT_EQ(DecodeCmpObject(s.data() + kCmpHeaderSize).classID, 52);
        CDocExchange x;
        ASSERT_EQ(x.ImportTQContent(s.data(), s.size(), 1252), 1);
        tCmpObjRec o;
        ASSERT_TRUE(x.GetObject(0, &o));
        EXPECT_EQ(o.classID, 50);
        EXPECT_EQ(o.dataType, 15);
    }
    {
        const Bytes& s = fixtures.at("styles");
        const tCmpHeader h = DecodeCmpHeader(s.data());
        const size_t stylesAt = kCmpHeaderSize + size_t(h.objectCount) * kCmpObjRecSize +
                                size_t(h.fontCount) * kCmpFontRecSize + size_t(h.revisionCount) * kCmpRevRecSize +
                                size_t(h.numSpecCount) * kCmpNumSpecSize;
        // Style 2 is italic with strike-through: the base record has lost the strike bit.
        const tCmpStylRec base = DecodeCmpStyle(s.data() + stylesAt + 2 * kCmpStylRecSize);
        EXPECT_EQ(base.face, 0x2);
        CDocExchange x;
        ASSERT_EQ(x.ImportTQContent(s.data(), s.size(), 1252), 1);
        tCmpStylRec full;
        ASSERT_TRUE(x.GetStyle(2, &full));
        EXPECT_EQ(full.face, 0x12);
        // The named heading style keeps everything in the overlay; its base copy is plain.
        const tCmpStylRec heading = DecodeCmpStyle(s.data() + stylesAt + 3 * kCmpStylRecSize);
        EXPECT_EQ(heading.nameIndex, -1);
        EXPECT_EQ(heading.alignment, 0);
        EXPECT_EQ(heading.attributes, 0x2u);
        ASSERT_TRUE(x.GetStyle(3, &full));
        EXPECT_EQ(full.attributes, 0x402u);
        EXPECT_EQ(full.alignment, 1);
        std::string name;
        ASSERT_TRUE(x.StringPtrFromBin(full.nameIndex, &name));
        EXPECT_EQ(name, "Heading 1");
    }
}

TEST(NativeStream, TableColumnsReadBackWhateverTheirCount) {
    const auto fixtures = Fixtures();
    for (int columns : {1, 3, 300}) {
        SCOPED_TRACE(columns);
        const Bytes& s = fixtures.at("table" + std::to_string(columns));
        CDocExchange x;
        ASSERT_EQ(x.ImportTQContent(s.data(), s.size(), 1252), 1);
        CRunContainer c;
        int32_t start;
        ASSERT_EQ(x.GetStyleRun(0, &c, &start, 1252), 1);
        int32_t n = 0;
        const uint8_t* data = static_cast<const uint8_t*>(c.GetObjDataRef(&n));
        tCmpTableData table;
        ASSERT_TRUE(DecodeCmpTableData(data, size_t(n), &table));
        ASSERT_EQ(table.columns.size(), size_t(columns));
        EXPECT_EQ(table.columns.back().pixels, 10 + columns - 1);
        EXPECT_EQ(table.columns.back().percent, (columns - 1) % 100);
    }
}

// Finds the data of the first table object in a stream (as written): its offset,
// or 0 when the stream has none. Every count and length is checked against the
// stream, so that a stream that is not as written gives 0 instead of a read
// outside it.
size_t TableDataOffset(const Bytes& s) {
    if (s.size() < kCmpHeaderSize) return 0;
    const tCmpHeader h = DecodeCmpHeader(s.data());
    const int32_t counts[] = {h.objectCount, h.fontCount, h.revisionCount, h.numSpecCount, h.styleCount, h.runCount,
                              h.binLength, h.textLength};
    for (int32_t n : counts)
        if (n < 0) return 0;
    const uint64_t binAt = kCmpHeaderSize + uint64_t(h.objectCount) * kCmpObjRecSize +
                           uint64_t(h.fontCount) * kCmpFontRecSize + uint64_t(h.revisionCount) * kCmpRevRecSize +
                           uint64_t(h.numSpecCount) * kCmpNumSpecSize + uint64_t(h.styleCount) * kCmpStylRecSize +
                           uint64_t(h.runCount) * kCmpRunRecSize;
    const uint64_t binEnd = binAt + uint64_t(h.binLength);
    // The table is an overlay object: find it there.
    const uint64_t overlayAt = binEnd + uint64_t(h.textLength);
    if (overlayAt + kCmpOverlayHeaderSize > s.size()) return 0;
    const tCmpOverlayHeader oh = DecodeCmpOverlayHeader(s.data() + overlayAt);
    if (oh.objectCount < 0 || overlayAt + kCmpOverlayHeaderSize + uint64_t(oh.objectCount) * 38 > s.size()) return 0;
    for (int32_t i = 0; i < oh.objectCount; ++i) {
        const tCmpObjRec o = DecodeCmpObject(s.data() + overlayAt + 8 + size_t(i) * 38 + 4);
        if (o.classID != 53) continue;
        if (o.dataIndex < 0) return 0;
        uint64_t at = binAt;
        for (int32_t k = 0; k <= o.dataIndex; ++k) {
            if (at + 4 > binEnd) return 0;
            const uint64_t length = GetBE32(&s[size_t(at)]);
            if (at + 4 + length > binEnd) return 0;
            if (k == o.dataIndex) return size_t(at + 4);
            at += 4 + length;
        }
    }
    return 0;
}

// The helper finds the table's data and nothing outside the stream.
TEST(NativeStream, TheTableFinderStaysInsideTheStream) {
    const Bytes good = Fixtures().at("table3");
    const size_t at = TableDataOffset(good);
    ASSERT_GT(at, 0u);
    ASSERT_LE(at + 8, good.size());
    EXPECT_EQ(GetBE16(&good[at + 2]), 3u);
    const tCmpHeader h = DecodeCmpHeader(good.data());
    struct Case {
        const char* what;
        size_t offset;  // a 32-bit field of the header to forge
        uint32_t value;
    } cases[] = {
        {"bin block past the end", 30, 0x7FFFFFF0},
        {"text past the end", 34, uint32_t(h.textLength) + 100000},
        {"negative count", 2, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        Bytes forged = good;
        PutBE32(&forged[c.offset], c.value);
        EXPECT_EQ(TableDataOffset(forged), 0u) << c.what;
    }
    EXPECT_EQ(TableDataOffset(Bytes(good.begin(), good.begin() + 40)), 0u);
    EXPECT_EQ(TableDataOffset(Bytes(good.begin(), good.begin() + long(at))), 0u) << "cut inside the bin block";
}

TEST(NativeStream, ATableWhoseColumnCountRunsPastItsDataIsRefused) {
    const Bytes good = Fixtures().at("table3");
    const size_t at = TableDataOffset(good);
    ASSERT_GT(at, 0u);
    ASSERT_EQ(GetBE16(&good[at + 2]), 3u);
    for (uint16_t count : {uint16_t(4), uint16_t(300), uint16_t(0xFFFF)}) {
        SCOPED_TRACE(count);
        Bytes forged = good;
        PutBE16(&forged[at + 2], count);
        CDocExchange x;
        EXPECT_EQ(x.ImportTQContent(forged.data(), forged.size(), 1252), 0);
        tCmpHeader h;
        x.GetHeader(&h);
        EXPECT_EQ(h.runCount + h.objectCount + h.styleCount, 0);
    }
    Bytes fewer = good;
    PutBE16(&fewer[at + 2], 2);  // fewer columns than the data holds is fine
    CDocExchange x;
    EXPECT_EQ(x.ImportTQContent(fewer.data(), fewer.size(), 1252), 1);
}

TEST(NativeStream, ShortSectionsAreLeftEmptyAndTheReaderGoesOn) {
    const Bytes s = Fixtures().at("plain");
    const tCmpHeader h = DecodeCmpHeader(s.data());
    const size_t textAt = kCmpHeaderSize + 60 + 12 + 6;
    struct Case {
        size_t keep;
        int result;
        int32_t styles, runs, bins, text;  // -1: not looked at
    } cases[] = {
        // Inside the style table: no styles; what follows is read from where the
        // styles would have been, and the run found there names a style the
        // stream does not have: refused.
        {kCmpHeaderSize + 30, 0, 0, 0, 0, 0},
        // Inside the text: the run covers text that is not there: refused.
        {textAt + 10, 0, 0, 0, 0, 0},
        {textAt + size_t(h.textLength), 1, 1, 1, 1, h.textLength},      // no overlay
        {textAt + size_t(h.textLength) + 8, 1, 1, 1, 1, h.textLength},  // only the overlay header
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        CDocExchange x;
        ASSERT_EQ(x.ImportTQContent(s.data(), c.keep, 1252), c.result);
        tCmpHeader got;
        x.GetHeader(&got);
        EXPECT_EQ(got.styleCount, c.styles);
        if (c.runs >= 0) EXPECT_EQ(got.runCount, c.runs);
        if (c.bins >= 0) EXPECT_EQ(got.binCount, c.bins);
        EXPECT_EQ(got.textLength, c.text);
        EXPECT_EQ(x.GetOverlayHeader().styleCount, 0);
        // The style without its overlay is the reduced copy with the plain tab list.
        tCmpStylRec st;
        if (c.styles == 1 && x.GetStyle(0, &st)) EXPECT_GE(st.tabListIndex, 0);
    }
}

// Runs must fit the stream they come in: each names a style and an object of
// its tables or none, has a length of 0 or more, and together they tile the
// text. A stream whose runs do not is refused whole, before anything reads its
// runs.
TEST(NativeStream, RunsThatDoNotFitTheTextOrTheTablesAreRefused) {
    const Bytes s = Fixtures().at("plain");
    const tCmpHeader h = DecodeCmpHeader(s.data());
    ASSERT_EQ(h.runCount, 1);
    ASSERT_EQ(h.objectCount, 0);
    const size_t runAt = kCmpHeaderSize + size_t(h.styleCount) * kCmpStylRecSize;
    ASSERT_EQ(GetBE32(&s[runAt]), uint32_t(h.textLength));
    struct Case {
        const char* what;
        size_t field;  // 0 length, 4 style, 8 object
        uint32_t value;
    } cases[] = {
        {"longer than the text", 0, uint32_t(h.textLength) + 1},
        {"shorter than the text", 0, uint32_t(h.textLength) - 1},
        {"negative length", 0, 0xFFFFFFFF},
        {"the largest length", 0, 0x7FFFFFFF},
        {"style past the table", 4, uint32_t(h.styleCount)},
        {"style below none", 4, 0xFFFFFFFE},
        {"object of an empty table", 8, 0},
        {"object below none", 8, 0x80000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes forged = s;
        PutBE32(&forged[runAt + c.field], c.value);
        CDocExchange x;
        EXPECT_EQ(x.ImportTQContent(forged.data(), forged.size(), 1252), 0);
        tCmpHeader got;
        x.GetHeader(&got);
        EXPECT_EQ(got.runCount + got.styleCount + got.textLength, 0);
    }
    // Written without text, the runs describe a text kept elsewhere: any length
    // that fits is taken.
    CDocExchange x;
    ASSERT_EQ(x.ImportTQContent(s.data(), s.size(), 1252), 1);
    Bytes styleOnly;
    ASSERT_EQ(x.ExportTQContent(&styleOnly, 1252, false), 1);
    PutBE32(&styleOnly[runAt], 0x7FFFFFFF);
    CDocExchange y;
    EXPECT_EQ(y.ImportTQContent(styleOnly.data(), styleOnly.size(), 1252), 1);
    PutBE32(&styleOnly[runAt], 0xFFFFFFFF);
    EXPECT_EQ(y.ImportTQContent(styleOnly.data(), styleOnly.size(), 1252), 0);
}

TEST(NativeStream, AShortDocumentPropertiesRecordIsDropped) {
    CDocExchange x;
    tCmpRunRec run{0, -1, -1};
    x.AddRun(run);
    const uint8_t shortProps[10] = {};
    const int32_t index = x.PtrToBin(shortProps, sizeof shortProps);
    Bytes s;
    ASSERT_EQ(x.ExportTQContent(&s, 1252, true), 1);
    PutBE32(&s[44], uint32_t(index));
    CDocExchange y;
    ASSERT_EQ(y.ImportTQContent(s.data(), s.size(), 1252), 1);
    tCmpHeader h;
    y.GetHeader(&h);
    EXPECT_EQ(h.docPropsIndex, -1);
    tCmpDocPropRec props;
    EXPECT_EQ(y.GetDocProps(&props), 0);

    const Bytes withProps = Fixtures().at("docprops");
    ASSERT_EQ(y.ImportTQContent(withProps.data(), withProps.size(), 1252), 1);
    ASSERT_EQ(y.GetDocProps(&props), 1);
    EXPECT_EQ(props.viewMode, 1);
    EXPECT_EQ(props.backColour, 0x10203000u);
}

TEST(NativeStream, WriteReadWriteIsByteStableForTheCorpus) {
    for (const auto& [name, stream] : Fixtures()) {
        SCOPED_TRACE(name);
        Bytes first, second;
        ASSERT_TRUE(Reread(stream, &first));
        ASSERT_TRUE(Reread(first, &second));
        EXPECT_EQ(first, stream);
        EXPECT_EQ(second, first);
    }
}

// Damaged copies: every prefix and bytes flipped at many places. Neither reader
// reads outside the data; both agree on what they find; whatever ours accepts
// writes back stably.
TEST(NativeStream, IndependentReaderAgreesOnTheCorpusAndOnDamagedCopies) {
    std::vector<std::pair<std::string, Bytes>> cases;
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (const auto& [name, stream] : Fixtures()) {
        cases.push_back({name, stream});
        for (size_t keep = 40; keep < stream.size(); keep += 23) cases.push_back({name + "-cut" + std::to_string(keep), Bytes(stream.begin(), stream.begin() + keep)});
        for (int k = 0; k < 12; ++k) {
            Bytes forged = stream;
            const size_t at = (next() >> 8) % forged.size();
            forged[at] = uint8_t(next() >> 16);
            if (k % 3 == 0 && at + 1 < forged.size()) forged[at + 1] = 0xFF;
            cases.push_back({name + "-flip" + std::to_string(k), forged});
        }
    }
    std::string files;
    std::string ours;
    int accepted = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string path = TempPath("case" + std::to_string(i) + ".qvst");
        WriteFile(path, cases[i].second);
        files += " '" + path + "'";
        std::string listing;
        const bool ok = qvharness::ListNativeStream(cases[i].second, &listing);
        ours += "== " + path + "\n" + listing;
        if (ok) {
            ++accepted;
            Bytes first, second;
            ASSERT_TRUE(Reread(cases[i].second, &first) || first.empty()) << cases[i].first;
            if (!first.empty()) {
                ASSERT_TRUE(Reread(first, &second)) << cases[i].first;
                EXPECT_EQ(first, second) << cases[i].first;
            }
        }
    }
    EXPECT_GT(accepted, int(cases.size() / 2));
    EXPECT_LT(accepted, int(cases.size()));
    int status = -1;
    const std::string theirs =
        RunCommand("python3 '" + qvtest::SourceDir() + "/tests/tools/nativedoc.py'" + files + " 2>&1", &status);
    ASSERT_FALSE(theirs.empty()) << "python3 is needed";
    // Compare case by case for a readable failure.
    auto split = [](const std::string& all) {
        std::map<std::string, std::string> out;
        size_t at = 0;
        std::string key;
        while (at < all.size()) {
            size_t end = all.find('\n', at);
            if (end == std::string::npos) end = all.size();
            const std::string line = all.substr(at, end - at);
            if (line.rfind("== ", 0) == 0)
                key = line.substr(3);
            else
                out[key] += line + "\n";
            at = end + 1;
        }
        return out;
    };
    const auto a = split(ours), b = split(theirs);
    ASSERT_EQ(a.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string path = TempPath("case" + std::to_string(i) + ".qvst");
        auto it = b.find(path);
        ASSERT_NE(it, b.end()) << cases[i].first << "\n" << theirs.substr(0, 2000);
        EXPECT_EQ(a.at(path), it->second) << cases[i].first;
    }
}

// Strings that are text go to the target charset on writing; names of fonts do not.
class NativeStreamCharsets : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(TQInitTranslators(), 0); }
    void TearDown() override { TQDestroyTranslators(); }
    CProgramResources resources;
};

TEST_F(NativeStreamCharsets, TextAndStyleNamesAreTranslatedOnWriting) {
    CDocExchange x;
    x.SetContentCharset(1252);
    CRunContainer c;
    const char text[] = "caf\xE9";
    c.length = 4;
    c.SetTextRef(text, 4);
    tCmpStylRec style = CmpDefaultTextStyle();
    c.SetStyle(style);
    c.SetStyleNameRef("R\xE9sum\xE9");
    tCmpFontRec font;
    c.SetFont(font);
    c.SetFontNameRef("Fa\xE7" "ade");
    ASSERT_EQ(x.AppendStyleRun(&c), 1);
    Bytes mac;
    ASSERT_EQ(x.ExportTQContent(&mac, 10000, true), 1);

    CDocExchange y;
    ASSERT_EQ(y.ImportTQContent(mac.data(), mac.size(), 10000), 1);
    int32_t n = 0;
    const uint8_t* t = y.GetTextPtr(&n);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(t[3], 0x8E);  // e-acute in Mac Roman
    tCmpStylRec st;
    ASSERT_TRUE(y.GetStyle(0, &st));
    std::string name;
    ASSERT_TRUE(y.StringPtrFromBin(st.nameIndex, &name));
    EXPECT_EQ(name, "R\x8Esum\x8E");
    tCmpFontRec f;
    ASSERT_TRUE(y.GetFont(st.fontIndex, &f));
    ASSERT_TRUE(y.StringPtrFromBin(f.nameIndex, &name));
    EXPECT_EQ(name, "Fa\xE7" "ade");
    // Reading a run back into 1252 translates the text and the name again.
    CRunContainer back;
    int32_t start;
    ASSERT_EQ(y.GetStyleRun(0, &back, &start, 1252), 1);
    EXPECT_EQ(std::string(back.GetTextRef(&n), 4), text);
    EXPECT_STREQ(back.GetStyleNameRef(), "R\xE9sum\xE9");
}

}  // namespace

namespace {

// The older compact style block that may start a stored style field, and bin
// blocks counted record by record.
TEST(NativeStream, CompactStyleBlockLengthAndBinRecordCounts) {
    // Head: one font name, two 3-byte entries, two variable entries (the first
    // wide: top bit of its second byte set).
    const Bytes block = FromHex("0000 0000 01 00 0002 0002  05 417269616c  010203 040506  0180ffffffff 010203");
    Bytes withTail = block;
    withTail.insert(withTail.end(), {9, 9, 9, 9, 9});
    struct Case {
        Bytes data;
        size_t expected;
    } cases[] = {
        {block, 10 + 6 + 6 + 6 + 3},
        {withTail, 10 + 6 + 6 + 6 + 3},
        {Bytes(block.begin(), block.begin() + 20), 20},  // counting stops at the end
        {Bytes(block.begin(), block.begin() + 4), 4},
    };
    for (const Case& c : cases) EXPECT_EQ(CmpStyleDataLen(c.data.data(), c.data.size()), c.expected);
    EXPECT_EQ(CmpStyleDataLen(nullptr, 0), 0u);

    const Bytes bins = FromHex("00000002 0024  00000000  00000003 616263  00000009 00");
    EXPECT_EQ(BinRecCount(bins.data(), bins.size()), 3);  // the last record runs past the end
    EXPECT_EQ(BinRecCount(nullptr, 0), -1);
    CCmpBinBlock b;
    ASSERT_TRUE(b.Assign(bins.data(), bins.size()));
    EXPECT_EQ(b.Count(), 3);
    EXPECT_EQ(b.Length(), bins.size());
    size_t n = 0;
    EXPECT_EQ(b.Get(3, &n), nullptr);
    std::string s;
    ASSERT_TRUE(b.CopyString(2, &s));
    EXPECT_EQ(s, "abc");  // no terminator stored, none needed
}

}  // namespace
