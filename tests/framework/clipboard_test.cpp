// The clipboard object, text scraps and URL files: the format tables, the
// enumeration order, copying and pasting text with its line ends, pictures
// converted on paste, the renderings of a scrap holding a URL, and the file a
// dropped URL becomes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/cfile.h"
#include "foundation/handles.h"
#include "framework/exchange/clipboard.h"
#include "framework/exchange/clipboardscrap.h"
#include "framework/exchange/datatransfer.h"
#include "framework/exchange/urlfile.h"
#include "framework/graphics/dibitmap.h"
#include "framework/graphics/graphicsconv.h"
#include "framework/windows/timer.h"
#include "platform/clipboard.h"
#include "platform/clipboard_ole.h"
#include "platform/paths.h"
#include "tests/support/test_home.h"
#include "tests/support/handle_text.h"

namespace {

using qvtest::HandleBytes;
using qvtest::HandleOf;

// Builds a movable global block holding exactly the bytes of the string, plus the terminator when
// zero is true. Tests pass false to make text that ends only where the block ends. A block handed
// to SetClipboardData passes to the clipboard; in other uses the caller frees it with GlobalFree.
HGLOBAL Block(const std::string& s, bool zero = true) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, s.size() + (zero ? 1 : 0));
    std::memcpy(GlobalLock(h), s.c_str(), s.size() + (zero ? 1 : 0));
    GlobalUnlock(h);
    return h;
}

// The bytes a parcel gives for item 0 in a type ("<6004>" and so on for an error).
std::string Get(CParcel* parcel, int32_t type) {
    // A missing parcel becomes text, so a failed GetParcel shows up as a mismatch in the caller's
    // EXPECT_EQ and not as a crash. The parcel is only read here; disposing of it stays with the
    // caller.
    if (!parcel) return "<no parcel>";
    TQHandle h = TQNewHandle(0);
    int rc = parcel->GetData(0, h, type);
    std::string s = rc == 0 ? HandleBytes(h) : "<" + std::to_string(rc) + ">";
    TQDispose(&h);
    return s;
}

// Reads CF_TEXT straight from the platform, bypassing the clipboard object, so a test sees what
// another program would get. The returned handle belongs to the clipboard and is therefore
// unlocked but not freed.
std::string PlatformText() {
    if (!OpenClipboard(nullptr)) return "<busy>";
    std::string s = "<none>";
    if (HANDLE h = GetClipboardData(CF_TEXT)) {
        s = static_cast<const char*>(GlobalLock(h));
        GlobalUnlock(h);
    }
    // The clipboard has to be closed on the path without text too, or the next OpenClipboard in
    // the same test could find it still open.
    CloseClipboard();
    return s;
}

// A small picture as the clipboard holds bitmaps: BMP data without its file header.
std::string ClipboardDIB() {
    // The pixels are cleared so that each call yields the same bytes; one test compares a pasted
    // bitmap with a fresh call of this function.
    CDIBitmap bitmap(4, 3);
    bitmap.ClearPixels();
    TQHandle bmp = 0;
    EXPECT_EQ(TQGraphicsConvert(&bitmap, &bmp, kTQGraphicsBMP), 0);
    GenerateOrStripPlatformNativeImageHeader(bmp, dtMSWDIB, 0);
    std::string s = HandleBytes(bmp);
    TQDispose(&bmp);
    return s;
}

// Gives each test an emptied clipboard, an initialised transfer layer and a new clipboard object,
// and checks afterwards that no parcel outlived the test.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        QvResetClipboard();
        ASSERT_EQ(DoOleInit(), 0);
        clip = new CParcelClipboard;
        gpClipboard = clip;
        // The baseline is taken after the clipboard object exists, so parcels created by the test
        // itself are the only ones that can change the difference.
        parcels = CParcel::LiveCount();
    }
    void TearDown() override {
        // The object goes before the count is checked, because after SetParcel its data object
        // still holds a live parcel. Deleting a null pointer is harmless if a test has already
        // cleared clip.
        delete clip;
        gpClipboard = nullptr;
        QvResetClipboard();
        EXPECT_EQ(CParcel::LiveCount(), parcels) << "a parcel was left behind";
    }
    // Replaces the whole clipboard with the given formats in the given order; an empty list just
    // empties it. CF_TEXT alone gets a terminating zero, since an extra byte would make a bitmap
    // differ from its source.
    void Put(const std::vector<std::pair<UINT, std::string>>& formats) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        for (auto& [f, bytes] : formats) SetClipboardData(f, Block(bytes, f == CF_TEXT));
        CloseClipboard();
    }
    // The count goes in as the room in the array and comes back as the number of types written.
    // The array is then cut to that number, so the -1 filler is seen only if the call reports more
    // entries than it wrote.
    std::vector<int32_t> Enumerate(int32_t capacity) {
        std::vector<int32_t> types(static_cast<size_t>(capacity), -1);
        int32_t count = capacity;
        EXPECT_EQ(clip->EnumerateAvailableFormats(&count, types.data()), 0);
        types.resize(static_cast<size_t>(count));
        return types;
    }
    CParcelClipboard* clip = nullptr;
    // Live parcels at the end of SetUp, the number TearDown expects to find again.
    int parcels = 0;
};

// Checks the table row by row, then both lookup directions. The directions are not exact inverses:
// types 5 and 6 both go to CF_TEXT, which comes back as 6, and CF_METAFILEPICT and CF_DIB both
// come back as 10.
TEST_F(ClipboardTest, FormatTablesMapTypesAndFormatsBothWays) {
    const tWinClipFormat* t = clip->FormatTable();
    const UINT formats[] = {clip->ParcelFormat(), clip->PNGFormat(), clip->GIFFormat(), CF_DIB,
                            clip->URLFormat(),    clip->RTFFormat(), CF_METAFILEPICT,   CF_TEXT};
    const int32_t types[] = {13, 24, 23, 10, 15, 12, 10, 6};
    for (int i = 0; i < kWinClipFormatCount; ++i) {
        EXPECT_EQ(t[i].format, formats[i]) << "row " << i + 1;
        EXPECT_EQ(t[i].type, types[i]) << "row " << i + 1;
        // Index 6 is the CF_METAFILEPICT row, the one format here that travels in its own kind of
        // medium instead of a plain global memory block.
        EXPECT_EQ(t[i].tymed, i == 6 ? static_cast<DWORD>(TYMED_MFPICT) : static_cast<DWORD>(TYMED_HGLOBAL));
    }
    char name[100];
    GetClipboardFormatNameA(clip->GIFFormat(), name, sizeof name);
    EXPECT_STREQ(name, "Graphics Interchange Format");
    GetClipboardFormatNameA(clip->PNGFormat(), name, sizeof name);
    EXPECT_STREQ(name, "Portable Network Graphics");

    const std::pair<int32_t, UINT> toFormat[] = {
        {5, CF_TEXT}, {6, CF_TEXT}, {10, CF_DIB}, {12, clip->RTFFormat()}, {13, clip->ParcelFormat()},
        {15, clip->URLFormat()}, {23, clip->GIFFormat()}, {24, clip->PNGFormat()}, {7, 0u}, {1, 0u}, {19, 0u}};
    // Types without a clipboard format, such as 7, 1 and 19, give format 0. In the other direction
    // an unknown format, such as CF_OEMTEXT, gives type 0.
    for (auto [type, format] : toFormat) EXPECT_EQ(clip->DropDataToWinCB(type), format) << type;
    const std::pair<UINT, int32_t> toType[] = {
        {CF_TEXT, 6}, {CF_METAFILEPICT, 10}, {CF_DIB, 10}, {clip->ParcelFormat(), 13}, {clip->RTFFormat(), 12},
        {clip->URLFormat(), 15}, {clip->GIFFormat(), 23}, {clip->PNGFormat(), 24}, {CF_OEMTEXT, 0}, {0, 0}};
    for (auto [format, type] : toType) EXPECT_EQ(clip->WinCBToDropData(format), type) << format;
    // Type 7 counts as an image even though the lookup above gives it no clipboard format of its
    // own.
    for (int32_t image : {10, 7, 24, 23}) EXPECT_TRUE(IsImageFormat(image));
    EXPECT_FALSE(IsImageFormat(6));
}

// One bitmap is offered as four types, since other picture types can be derived from it, and text
// is listed after them as 6. The order is part of the contract: the caller sees the preferred type
// first.
TEST_F(ClipboardTest, ABitmapAndTextEnumerateAs24_23_10_7_6) {
    Put({{CF_DIB, ClipboardDIB()}, {CF_TEXT, "words"}});
    EXPECT_EQ(Enumerate(8), (std::vector<int32_t>{24, 23, 10, 7, 6}));
    Put({{CF_DIB, ClipboardDIB()}});
    // With room for two entries the list is cut after 24 and 23, and the count says 2, not the 4
    // that are available.
    EXPECT_EQ(Enumerate(2), (std::vector<int32_t>{24, 23}));
    // Without an array only the count is wanted; a null count means room for one.
    int32_t count = 8;
    EXPECT_EQ(clip->EnumerateAvailableFormats(&count, nullptr), 0);
    EXPECT_EQ(count, 4);
    int32_t one = -1;
    EXPECT_EQ(clip->EnumerateAvailableFormats(nullptr, &one), 0);
    EXPECT_EQ(one, 24);
    Put({});
    EXPECT_EQ(Enumerate(8), std::vector<int32_t>{});
}

// Follows one text through a copy and two pastes. The CR held by the parcel becomes CR LF on the
// platform clipboard, and the requested type decides whether the paste turns it back.
TEST_F(ClipboardTest, CopiedTextHoldsCRLFAndPastesAsType5WithCR) {
    TQHandle text = HandleOf("a\rb");
    CParcel* parcel = new CTextParcel(&text, nullptr, 0, nullptr);
    // The constructor takes the handle over and zeroes the caller's variable. SetParcel below does
    // the same with the parcel pointer, so neither is disposed of here.
    EXPECT_EQ(text, 0u);
    ASSERT_EQ(clip->SetParcel(&parcel), 0);
    EXPECT_EQ(parcel, nullptr);
    EXPECT_EQ(PlatformText(), "a\r\nb");

    CParcel* pasted = clip->GetParcel(dtText);
    EXPECT_EQ(Get(pasted, dtText), "a\rb");
    // A parcel returned by GetParcel belongs to the caller. Without this call the count in
    // TearDown would be one too high.
    if (pasted) pasted->Dispose();
    pasted = clip->GetParcel(dtPCText);
    EXPECT_EQ(Get(pasted, dtPCText), "a\r\nb");  // byte for byte
    if (pasted) pasted->Dispose();
    EXPECT_TRUE(clip->FormatAvailable(dtText));
    EXPECT_FALSE(clip->FormatAvailable(dtMSWDIB));
}

TEST_F(ClipboardTest, PastingTextConvertsEveryLineEndAndStopsAtTheFirstZero) {
    struct Case {
        const char* name;
        std::string clipboard;
        std::string asText;  // type 5
        std::string asPC;    // type 6
    };
    const Case cases[] = {
        {"pairs become CR", "one\r\ntwo\r\n", "one\rtwo\r", "one\r\ntwo\r\n"},
        {"lone LF becomes CR", "x\ny", "x\ry", "x\ny"},
        {"zero ends it", std::string("cut\0here", 8), "cut", "cut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // The block is made without a terminator, so the first two cases end at the block's size
        // and the third at its embedded zero.
        SetClipboardData(CF_TEXT, Block(c.clipboard, false));
        CloseClipboard();
        CParcel* p = clip->GetParcel(dtText);
        EXPECT_EQ(Get(p, dtText), c.asText);
        if (p) p->Dispose();
        p = clip->GetParcel(dtPCText);
        EXPECT_EQ(Get(p, dtPCText), c.asPC);
        if (p) p->Dispose();
    }
    // A long text (well past 32 KiB) converts whole.
    std::string big;
    // 20000 lines of 6 bytes make 120000 bytes. Each CR LF shrinks by one byte, so 100000 bytes
    // are expected after the paste as type 5.
    for (int i = 0; i < 20000; ++i) big += "line\r\n";
    Put({{CF_TEXT, big}});
    CParcel* p = clip->GetParcel(dtText);
    std::string got = Get(p, dtText);
    if (p) p->Dispose();
    EXPECT_EQ(got.size(), big.size() - 20000);
    EXPECT_EQ(got.substr(0, 10), "line\rline\r");
}

TEST_F(ClipboardTest, PICTIsNeverPastedAndGIFAndPNGAreMadeFromTheBitmap) {
    Put({{CF_DIB, ClipboardDIB()}});
    // The null result must agree with FormatAvailable on the next line; a caller that asks first
    // must not be promised a type that the paste then refuses.
    EXPECT_EQ(clip->GetParcel(dtMacPICT), nullptr);
    EXPECT_FALSE(clip->FormatAvailable(dtMacPICT));
    EXPECT_TRUE(clip->FormatAvailable(dtPNG));
    EXPECT_TRUE(clip->FormatAvailable(dtQVGif));
    CParcel* png = clip->GetParcel(dtPNG);
    // Only the signatures are compared for PNG and GIF, which shows that an encoder ran without
    // tying the test to its exact output. The bitmap below needs no conversion and is compared
    // byte for byte.
    EXPECT_EQ(Get(png, dtPNG).substr(0, 4), "\x89PNG");
    if (png) png->Dispose();
    CParcel* gif = clip->GetParcel(dtQVGif);
    EXPECT_EQ(Get(gif, dtQVGif).substr(0, 3), "GIF");
    if (gif) gif->Dispose();
    CParcel* dib = clip->GetParcel(dtMSWDIB);
    EXPECT_EQ(Get(dib, dtMSWDIB), ClipboardDIB());
    if (dib) dib->Dispose();
    Put({{CF_TEXT, "no picture"}});
    // Text on the clipboard cannot supply a picture, so there is nothing to convert and the result
    // is null.
    EXPECT_EQ(clip->GetParcel(dtPNG), nullptr);
}

TEST_F(ClipboardTest, TheDataStaysOnTheClipboardWhenTheClipboardObjectGoes) {
    TQHandle text = HandleOf("kept");
    CParcel* parcel = new CTextParcel(&text, nullptr, 0, nullptr);
    ASSERT_EQ(clip->SetParcel(&parcel), 0);
    EXPECT_EQ(CParcel::LiveCount(), parcels + 1);  // the data object holds it
    // Deleting the object must release the parcel and yet leave the text readable, so the data has
    // to be on the platform clipboard independently of the parcel by then.
    delete clip;
    clip = nullptr;
    EXPECT_EQ(CParcel::LiveCount(), parcels);
    EXPECT_EQ(PlatformText(), "kept");
    // A new object is created for the last check, and so that TearDown again has one to delete.
    clip = new CParcelClipboard;
    CParcel* none = nullptr;
    EXPECT_EQ(clip->SetParcel(&none), -1);
}

// With the transfer layer marked as not initialised, each call must report failure through its
// return value: -1, null or false.
TEST_F(ClipboardTest, WithoutDataTransferTheClipboardFailsSoftly) {
    gOleInited = 0;
    TQHandle text = HandleOf("x");
    CParcel* parcel = new CTextParcel(&text, nullptr, 0, nullptr);
    EXPECT_EQ(clip->SetParcel(&parcel), -1);
    // The parcel is taken over even when SetParcel fails, so the caller must not dispose of it
    // again. TearDown's count shows that it was released.
    EXPECT_EQ(parcel, nullptr);
    EXPECT_EQ(clip->GetParcel(dtText), nullptr);
    EXPECT_FALSE(clip->FormatAvailable(dtText));
    int32_t count = 4;
    EXPECT_EQ(clip->EnumerateAvailableFormats(&count, nullptr), -1);
    // The checks above are EXPECTs, which do not leave the test on failure, so this line is
    // reached and later code finds the flag set again.
    gOleInited = 1;
}

// Every line end (CR LF, a lone CR, a lone LF) becomes one CR LF or one CR,
// also in text longer than 64 KB and where a CR LF straddles 65535 bytes.
TEST(ClipboardLineEnds, EveryLineEndBecomesOneOfTheTargetKind) {
    // The CR sits at offset 65534 and its LF at 65535, so a conversion working in blocks of 65535
    // bytes would see the pair split. It must still count as one line end, not two.
    const std::string longText = std::string(65534, 'x') + "\r\ny\rz";
    struct Case {
        std::string in;
        bool toCRLF;
        std::string out;
    } cases[] = {
        {"a\r\nb\rc\nd", true, "a\r\nb\r\nc\r\nd"},
        {"a\r\nb\rc\nd", false, "a\rb\rc\rd"},
        {"\n\n\r", true, "\r\n\r\n\r\n"},
        {std::string("a\0\nb", 4), false, std::string("a\0\rb", 4)},
        {"", true, ""},
        {longText, false, std::string(65534, 'x') + "\ry\rz"},
        {longText, true, longText.substr(0, 65537) + "\r\nz"},
        {std::string(70000, '\n'), true, [] {
             std::string s;
             for (int i = 0; i < 70000; ++i) s += "\r\n";
             return s;
         }()},
    };
    // The handle is converted in place and may shrink or grow: 70000 lone LFs become 140000 bytes.
    // The case with an embedded zero shows that, unlike pasting, this step runs on past a zero
    // byte.
    for (const Case& c : cases) {
        TQHandle h = HandleOf(c.in);
        ASSERT_TRUE(ConvertLineEnds(h, c.toCRLF));
        EXPECT_EQ(HandleBytes(h), c.out) << c.in.size() << " bytes to " << (c.toCRLF ? "CR LF" : "CR");
        TQDispose(&h);
    }
}

TEST(HandleToTQHand, TextStopsAtZeroOrAtTheBlocksEndAndOtherTypesTakeItAll) {
    // The three-byte block has no zero, so the copy must stop at the block's size.
    HGLOBAL unterminated = Block("abc", false);
    TQHandle h = HandleToTQHand(unterminated, dtText);
    EXPECT_EQ(HandleBytes(h), "abc");
    TQDispose(&h);
    HGLOBAL withZero = Block(std::string("ab\0cd", 5), false);
    // For these five types the text ends at the zero, so the five bytes give "ab". The bitmap type
    // below keeps all five, since a zero is ordinary data in a picture.
    for (int32_t t : {5, 6, 12, 15, 19}) {
        h = HandleToTQHand(withZero, t);
        EXPECT_EQ(HandleBytes(h), "ab") << t;
        TQDispose(&h);
    }
    h = HandleToTQHand(withZero, dtMSWDIB);
    EXPECT_EQ(HandleBytes(h), std::string("ab\0cd", 5));
    TQDispose(&h);
    // HandleToTQHand copies and leaves the source alone, which is why one block can serve several
    // calls and is freed only here.
    GlobalFree(unterminated);
    GlobalFree(withZero);
}

// ---- Text scraps ----

std::string Part(CTextScrap& scrap, int32_t type, int* ok = nullptr) {
    // Renders into a new empty handle. A refusal gives "<false>", which tells it apart from a type
    // that renders as no bytes; ok passes on the raw result.
    TQHandle h = TQNewHandle(0);
    int r = scrap.RenderPart(h, type);
    if (ok) *ok = r;
    std::string s = r ? HandleBytes(h) : "<false>";
    TQDispose(&h);
    return s;
}

// Returns a new scrap that the caller owns. The text handle is not disposed of here, because the
// scrap takes it when SetPartData returns 0.
CPlainTextScrap* PlainScrap(const std::string& text) {
    auto* scrap = new CPlainTextScrap;
    TQHandle h = HandleOf(text);
    EXPECT_EQ(scrap->SetPartData(&h, dtPCText), 0);
    return scrap;
}

TEST(TextScraps, AScrapHoldingOneURLGivesItsNameAFileRecordAndShortcutContents) {
    std::unique_ptr<CPlainTextScrap> scrap(PlainScrap("http://www.example.com/dir/page.html"));
    EXPECT_EQ(Part(*scrap, dtURL), "http://www.example.com/dir/page.html");
    EXPECT_EQ(Part(*scrap, dtURLName), "page.html");
    std::string record = Part(*scrap, dtGenericFileInfo);
    // The record is 4 bytes of type, 4 of creator, 2 zero bytes, then a name with a length byte at
    // offset 10. For page.html the length is 9 plus 4 for ".URL", which is 13 or 0x0d.
    ASSERT_EQ(record.size(), 90u);
    uint32_t type = 0, creator = 0;
    std::memcpy(&type, record.data(), 4);
    std::memcpy(&creator, record.data() + 4, 4);
    EXPECT_EQ(type, FourCC('U', 'R', 'L', ' '));
    EXPECT_EQ(creator, FourCC('Q', 'V', 'i', 'c'));
    EXPECT_EQ(record.substr(8, 2), std::string(2, '\0'));
    EXPECT_EQ(record.substr(10, 1 + 13), "\x0dpage.html.URL");
    EXPECT_EQ(Part(*scrap, dtFileContents),
              "[InternetShortcut]\r\nURL=http://www.example.com/dir/page.html");
    // A handle of 0 only asks whether the type can be rendered; nothing is written.
    EXPECT_TRUE(scrap->RenderPart(0, dtCreateCFile));
    // A name too long for a file name gives an empty one.
    std::unique_ptr<CPlainTextScrap> longName(PlainScrap("http://example.com/" + std::string(62, 'n')));
    // The 62 letters and ".URL" make 66 characters. The name is then left out whole rather than
    // shortened, while the record itself is still produced.
    EXPECT_EQ(Part(*longName, dtGenericFileInfo).substr(10, 1), std::string(1, '\0'));
}

TEST(TextScraps, TextThatIsNotExactlyOneURLHasOnlyTheTextTypes) {
    std::unique_ptr<CPlainTextScrap> scrap(PlainScrap("http://a.example.com http://b.example.com"));
    for (int32_t type : {15, 19, 2, 3}) {
        // Starts at -1 so that the check for 0 proves that the result was set by the call.
        int ok = -1;
        Part(*scrap, type, &ok);
        EXPECT_EQ(ok, 0) << type;
        EXPECT_FALSE(scrap->RenderPart(0, type)) << type;
    }
    EXPECT_EQ(Part(*scrap, dtText), "http://a.example.com http://b.example.com");
    EXPECT_EQ(Part(*scrap, dtPCText), "http://a.example.com http://b.example.com");
    EXPECT_EQ(Part(*scrap, dtFileContents), "http://a.example.com http://b.example.com");  // bare text
    EXPECT_EQ(Part(*scrap, dtMacPICT), "<false>");
    std::unique_ptr<CPlainTextScrap> mail(PlainScrap("ann@example.com"));
    // A lone mail address counts as one URL and is rendered as typed, without a mailto: prefix.
    EXPECT_EQ(Part(*mail, dtURL), "ann@example.com");
    CPlainTextScrap empty;
    EXPECT_FALSE(empty.RenderPart(0, dtText));
}

TEST(TextScraps, PlainScrapsTakeTextTypesOnlyAndStyledScrapsKeepTheirRuns) {
    CPlainTextScrap plain;
    TQHandle other = HandleOf("x");
    EXPECT_EQ(plain.SetPartData(&other, dtRTF), 1);
    EXPECT_NE(other, 0u);  // refused: the caller keeps it
    TQDispose(&other);
    TQTextStyle bold{4, 1, 12, {}};
    // A plain scrap gathers its text into a single run. The two pieces below therefore count as
    // one run, and the 9 given as the second font is dropped in favour of the first run's 4.
    EXPECT_EQ(plain.AppendRun("", 0, bold), 0);
    EXPECT_EQ(plain.AppendRun("ab", 2, bold), 1);
    EXPECT_EQ(plain.AppendRun("\ncd", 3, TQTextStyle{9, 0, 9, {}}), 1);
    EXPECT_EQ(plain.RunCount(), 1);
    TQHandle run = 0;
    TQTextStyle style{};
    EXPECT_EQ(plain.RenderStyleRun(0, &run, &style), 0);
    EXPECT_EQ(HandleBytes(run), "ab\ncd");
    EXPECT_EQ(style.fontID, 4);  // the first run's style
    TQDispose(&run);
    EXPECT_EQ(plain.RenderStyleRun(1, &run, &style), -1);
    // The LF stored in the run is rewritten for each type: CR for dtText, CR LF for dtPCText.
    EXPECT_EQ(Part(plain, dtText), "ab\rcd");
    EXPECT_EQ(Part(plain, dtPCText), "ab\r\ncd");

    CStyledTextScrap styled;
    EXPECT_EQ(styled.ScrapType(), dtTQStyledText);
    // A styled scrap returns the index of the new run: 0, 1, 2. The empty run takes an index too,
    // while null text with a length is refused and adds nothing.
    EXPECT_EQ(styled.AppendRun("one ", 4, bold), 0);
    EXPECT_EQ(styled.AppendRun("", 0, bold), 1);  // an empty run
    EXPECT_EQ(styled.AppendRun("two", 3, TQTextStyle{7, 2, 10, {}}), 2);
    EXPECT_EQ(styled.AppendRun(nullptr, 3, bold), -1);
    EXPECT_EQ(styled.RunCount(), 3);
    std::vector<std::string> runs;
    int32_t index = 0;
    do {
        // The result is the index to ask for next, 0 after the last run, or negative on error. The
        // assertion has to stop the loop on an error, since a negative value would never end it.
        index = styled.RenderStyleRun(index, &run, &style);
        ASSERT_GE(index, 0);
        runs.push_back(HandleBytes(run) + "/" + std::to_string(style.fontID));
        TQDispose(&run);
    } while (index != 0);
    EXPECT_EQ(runs, (std::vector<std::string>{"one /4", "two/7"}));  // the empty run skipped
    EXPECT_EQ(styled.RenderStyleRun(3, &run, &style), -1);
    EXPECT_EQ(run, 0u);
    EXPECT_EQ(Part(styled, dtText), "one two");
    EXPECT_EQ(Part(styled, dtPCText), "<false>");
    // Three runs at 16 bytes each make 48, so the empty run keeps its entry here even though
    // rendering skips it. The 15-byte table refused below is one byte short of a single entry.
    EXPECT_EQ(Part(styled, dtTQStyledText).size(), 48u);
    // Every run goes into another scrap.
    CPlainTextScrap copy;
    EXPECT_EQ(styled.RenderAllRuns(&copy), 1);
    EXPECT_EQ(Part(copy, dtText), "one two");
    // A run table of less than one entry is refused.
    TQHandle shortTable = HandleOf(std::string(15, '\0'));
    EXPECT_EQ(styled.SetPartData(&shortTable, dtTQStyledText), 1);
    TQDispose(&shortTable);
}

TEST(TextScraps, TheTextParcelPassesRequestsToItsScrap) {
    RECT frame{1, 2, 3, 4};
    TQHandle text = HandleOf("plain");
    CTextParcel parcel(&text, nullptr, dtRTF, &frame);
    EXPECT_EQ(Get(&parcel, dtPCText), "plain");
    EXPECT_EQ(Get(&parcel, dtRTF), "<6004>");
    TQHandle h = TQNewHandle(0);
    EXPECT_EQ(parcel.GetData(1, h, dtPCText), kParcelNoSuchItem);
    TQDispose(&h);
    tParcelItemInfo info{};
    EXPECT_EQ(parcel.GetItemInfo(0, &info), 0);
    // The scrap decides the reported type, so this stays dtPCText although dtRTF was passed to the
    // constructor. The frame, by contrast, comes back as given.
    EXPECT_EQ(info.type, dtPCText);
    EXPECT_EQ(info.frame.bottom, 4);
    EXPECT_EQ(parcel.GetItemInfo(1, &info), kParcelNoSuchItem);
    CTextParcel styled(new CStyledTextScrap, nullptr);
    EXPECT_EQ(styled.GetItemInfo(0, &info), 0);
    EXPECT_EQ(info.type, dtTQStyledText);
    TQHandle none = 0;
    // A parcel built from a null handle is still usable, but has no text to give and answers 6004.
    CTextParcel empty(&none, nullptr, 0, nullptr);
    EXPECT_EQ(Get(&empty, dtPCText), "<6004>");
}

// ---- URL files ----

TEST(URLFiles, NamesPartsAndShortcutContents) {
    struct NameCase {
        const char* url;
        const char* name;
    };
    const NameCase names[] = {
        {"http://example.com/dir/page.html", "page.html"},
        {"http://example.com/dir/", "dir"},
        {"mailto:ann@example.com", "ann@example.com"},
        {"plain", "plain"},
        {"plain/", "plain/"},
        {"", ""},
    };
    for (const NameCase& c : names) {
        TQHandle h = TQNewHandle(0);
        // The name is what follows the last slash, after one trailing slash is ignored: "dir/"
        // gives "dir". A mail address loses its mailto:, and "plain/" stays whole because no slash
        // comes before the final one.
        EXPECT_EQ(PutUrlNameIntoHandle(c.url, static_cast<int32_t>(std::strlen(c.url)), h), 0);
        EXPECT_EQ(HandleBytes(h), c.name) << c.url;
        TQDispose(&h);
    }
    struct PartCase {
        int32_t type;
        const char* text;
        int rc;
        const char* part;
    };
    const PartCase parts[] = {
        {15, "http://x.org/\rThe X", 0, "http://x.org/"}, {19, "http://x.org/\rThe X", 0, "The X"},
        {15, "no return", 6004, ""},                       {19, "http://x.org/\r", 6004, ""},
        {15, "\rname", 6004, ""},                          {5, "a\rb", 6004, ""},
    };
    for (const PartCase& c : parts) {
        TQHandle h = TQNewHandle(0);
        // The text is a URL and a name with a CR between them. Type 15 wants the first part and 19
        // the second; a missing CR, an empty part or another type gives 6004.
        EXPECT_EQ(PutUrlPartIntoHandle(c.type, c.text, static_cast<int32_t>(std::strlen(c.text)), h), c.rc) << c.text;
        if (c.rc == 0) EXPECT_EQ(HandleBytes(h), c.part);
        TQDispose(&h);
    }
    TQHandle h = TQNewHandle(0);
    EXPECT_EQ(PutUrlPartIntoHandle(15, nullptr, 3, h), 6004);
    TQDispose(&h);

    TQHandle url = HandleOf("http://x.org/");
    EXPECT_EQ(PrependURLFileInfo(url), 0);
    EXPECT_EQ(HandleBytes(url), "[InternetShortcut]\r\nURL=http://x.org/");
    // The URL has 13 bytes. The section line takes 18, its CR LF 2 and "URL=" 4, which makes the
    // 24 added in front.
    EXPECT_EQ(TQGetHandleSize(url), 13u + 24u);
    TQDispose(&url);
    TQHandle empty = TQNewHandle(0);
    EXPECT_EQ(PrependURLFileInfo(empty), -1);
    TQDispose(&empty);
    // A line end or NUL inside the URL would add keys of its own to the file.
    for (std::string bad : {std::string("http://x.org/\r\nIconFile=evil"), std::string("http://x.org/\nA=b"),
                            std::string("http://x.org/\0x", 15)}) {
        TQHandle b = HandleOf(bad);
        EXPECT_EQ(PrependURLFileInfo(b), -1);
        EXPECT_EQ(HandleBytes(b), bad);  // untouched
        TQDispose(&b);
    }
}

TEST(URLFiles, SchemePrefixRules) {
    struct Case {
        const char* text;
        const char* scheme;
    };
    const Case cases[] = {
        {"www.example.com", "http://"},       {"ftp.example.com", "ftp://"},
        {"nntp.example.com", "nntp://"},      {"ann@example.com", "mailto:"},
        {"mailto:ann@example.com", ""},       {"zov://ann@server/x", ""},
        {"http://ann@example.com/", "mailto:"}, {"http://example.com/", ""},
        {"gopher.example.com", ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(AutoURLScheme(c.text, static_cast<uint32_t>(std::strlen(c.text))), c.scheme) << c.text;
}

TEST(URLFiles, ADroppedURLIsWrittenIntoTheReceiversFileOnTheNextTimerPass) {
    std::string native = qvtest::Home() + "/dropped.url";
    // A file left by an earlier run would spoil the check below that the file is still empty.
    std::remove(native.c_str());
    std::string path;
    ASSERT_TRUE(QvPathFromNative(native, path));
    CFile* file = CFile::NewDiskFile();
    ASSERT_EQ(file->IByPath(path.c_str()), 0);
    ASSERT_EQ(file->Create(), 0);
    std::unique_ptr<CPlainTextScrap> scrap(PlainScrap("www.example.com/start"));
    TQHandle ref = TQNewHandle(0);
    ASSERT_TRUE(PutParcelFileRef(ref, ParcelFileRef(file)));
    // Eight bytes are not the size of a file reference, so the scrap must refuse the handle and
    // leave it as it was.
    TQHandle wrongSize = TQNewHandle(8);
    EXPECT_FALSE(scrap->RenderPart(wrongSize, dtCreateCFile));
    EXPECT_EQ(TQGetHandleSize(wrongSize), 8u);
    TQDispose(&wrongSize);
    ASSERT_TRUE(scrap->RenderPart(ref, dtCreateCFile));
    // The reference handle goes before the timer pass, so the pending write must have kept what it
    // needs from it.
    TQDispose(&ref);
    std::ifstream before(native, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(before), {}), "");  // nothing yet
    CTimer::gSanity();
    std::ifstream after(native, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), "http://www.example.com/start");
}

}  // namespace
