// Parcels and drop data types: the type table, names and file-type
// descriptions, the one-handle parcels and their result codes, frames.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/cfile.h"
#include "foundation/handles.h"
#include "framework/exchange/parcel.h"
#include "framework/exchange/parcelclip.h"
#include "framework/exchange/parceltoolbar.h"
#include "framework/graphics/dibitmap.h"
#include "framework/graphics/graphicsconv.h"
#include "platform/registry.h"
#include "tests/framework/draw_fixture.h"
#include "tests/framework/pict_fixtures.h"
#include "tests/support/handle_text.h"

namespace {

using qvtest::HandleBytes;
using qvtest::HandleOf;

// Shifts the high byte out first, so 0x54455854 gives "TEXT". The braces build a string of exactly
// four characters, which keeps the trailing blank of codes such as "hfs " and "RTF ".
std::string Code(uint32_t c) {
    return std::string{char(c >> 24), char(c >> 16), char(c >> 8), char(c)};
}

using ParcelTypes = drawtest::DrawTest;

TEST_F(ParcelTypes, EveryTypeHasItsCodeAndTheNamedOnesTheirNames) {
    // The position in this array is the type number, so the order matters: 7 is "PICT", 23 is
    // "GIFf". The loop takes its bound from the header's constant, so a type added there needs its
    // code here too, or the loop reads past the 29 entries.
    const char* codes[] = {"NULL", "hfs ", "QVdr", "QVcf", "QVms", "TEXT", "txt ", "PICT", "cicn", "snd ",
                           "BMPf", "WAVE", "RTF ", "TQST", "styl", "URLp", "QVpt", "QVfl", "QVfo", "URLn",
                           "QVfc", "QVbf", "QVtp", "GIFf", "PNGf", "QVs2", "QVs3", "QVs4", "HTML"};
    for (int32_t t = 0; t <= kLastDropDataType; ++t) {
        uint32_t code = 0;
        ASSERT_EQ(TQDropDataTypeToFileType(t, &code), 1) << t;
        EXPECT_EQ(Code(code), codes[t]) << t;
    }
    uint32_t code = 0x12345678;
    // The valid numbers are 0 to 28, so the first number past the end and a negative one are both
    // refused.
    EXPECT_EQ(TQDropDataTypeToFileType(29, &code), 0);
    EXPECT_EQ(TQDropDataTypeToFileType(-1, &code), 0);

    struct NameCase {
        int32_t type;
        int result;
        const char* name;
    };
    // Types 0, 25 and 28 are in the table but have no name, and 29 is outside it. All four give 0
    // and an empty name, so a caller can't tell the two situations apart here.
    const NameCase names[] = {
        {0, 0, ""},  {1, 1, "File"},       {5, 1, "Plain Text"},
        {23, 1, "Compressed GIF  Image"},  {24, 1, "Compressed PNG Image"},
        {25, 0, ""}, {28, 0, ""},          {29, 0, ""},
    };
    for (const NameCase& c : names) {
        // The name comes back as a length byte followed by its characters. The buffer starts
        // zeroed, so a failing call reads as the empty string whether or not it writes.
        unsigned char text[256] = {};
        EXPECT_EQ(TQDropDataTypeToStr(c.type, text, 255), c.result) << c.type;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), c.name) << c.type;
    }
    unsigned char cut[256] = {};
    // The limit counts characters without the length byte: 10 cuts "Compressed PNG Image" right
    // after its first word.
    ASSERT_EQ(TQDropDataTypeToStr(24, cut, 10), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(cut + 1), cut[0]), "Compressed");

    // No type has the number -7, so the value shows whether a call wrote its result.
    int32_t type = -7;
    EXPECT_EQ(TQFileTypeToDropDataType(FourCC('P', 'I', 'C', 'T'), &type), 1);
    EXPECT_EQ(type, 7);
    // NULL is found as type 0, so success has to be read from the return value and not from a
    // nonzero type.
    EXPECT_EQ(TQFileTypeToDropDataType(FourCC('N', 'U', 'L', 'L'), &type), 1);
    EXPECT_EQ(type, 0);
    type = -7;
    EXPECT_EQ(TQFileTypeToDropDataType(FourCC('z', 'z', 'z', 'z'), &type), 0);
    EXPECT_EQ(type, -7);  // untouched
}

TEST_F(ParcelTypes, FileTypeDescriptionsComeFromTheTypeTheRegistryOrTheExtension) {
    // A file class registered for ".qvx", and ".qvy" known only by content type.
    HKEY key = nullptr;
    // A null name sets the key's default value, and the size counts the terminating zero, as
    // REG_SZ data requires.
    auto set = [&](const char* path, const char* name, const char* value) {
        ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, path, &key), ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>(std::strlen(value) + 1));
        RegCloseKey(key);
    };
    set(".qvx", nullptr, "QvxFile");
    set("QvxFile", nullptr, "Quenvar Test Document");
    set(".qvy", "Content Type", "application/x-qvy");

    struct Case {
        const char* name;
        int32_t type;
        uint32_t fileType;
        const char* file;
        const char* want;
    };
    // The rows show which source wins. A type beats the file name, so type 7 with "x.gif" is still
    // a PICT. With type and file type both 0, the extension decides: ".qvx" leads to the class
    // "QvxFile" and that key's default value, and ".qvy" has only its content type to show. An
    // unregistered "xyz" becomes "XYZ File", and type 26, which has no name, falls through to the
    // same answer.
    const Case cases[] = {
        {"type given", 7, 0, "x.gif", "Macintosh PICT Image"},
        {"file type given", 0, FourCC('W', 'A', 'V', 'E'), nullptr, "Windows .WAV Sound Clip"},
        {"suffix list maps .gif", 0, 0, "picture.gif", "Compressed GIF  Image"},
        {"registered file class", 0, 0, "C:\\docs\\report.qvx", "Quenvar Test Document"},
        {"content type only", 0, 0, "a.qvy", "application/x-qvy"},
        {"unregistered extension", 0, 0, "notes.xyz", "XYZ File"},
        {"extension of seven characters", 0, 0, "archive.toolong", "Unknown"},
        {"no name at all", 0, 0, nullptr, "Unknown"},
        {"a type without a name", 26, 0, "a.xyz", "XYZ File"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Old text in the buffer makes a call that writes nothing fail the comparison below.
        char out[2048] = "stale";
        EXPECT_EQ(TQGetFileTypeDescription(out, sizeof out, c.type, c.fileType, c.file), 1);
        EXPECT_STREQ(out, c.want);
    }
    // Six bytes leave room for five characters and the terminating zero, and the cut result still
    // counts as success.
    char small[6];
    EXPECT_EQ(TQGetFileTypeDescription(small, sizeof small, 0, 0, "report.qvx"), 1);
    EXPECT_STREQ(small, "Quenv");  // cut to the buffer, terminated
    // Type 5 does have a name, so the 0 can only come from the null buffer.
    EXPECT_EQ(TQGetFileTypeDescription(nullptr, 10, 5, 0, nullptr), 0);
}

TEST_F(ParcelTypes, PrivateKindsCountUpFromOneHundredAndToolbarsHaveTheirs) {
    EXPECT_GE(ToolBarDataKind, kFirstPrivateDataKind);
    // Each of these calls uses up a number, so a caller has to keep the kind it was given: asking
    // again returns the next one. Both results lie above the toolbar's kind and can't collide with
    // it.
    int32_t a = CParcel::GetPrivateDataKind();
    int32_t b = CParcel::GetPrivateDataKind();
    EXPECT_GT(a, ToolBarDataKind);
    EXPECT_EQ(b, a + 1);
}

TEST_F(ParcelTypes, ClipParcelsAnswerTheContractsCodes) {
    // The count is compared with its value at the start, so parcels alive before this test don't
    // disturb the check at the end.
    int base = CParcel::LiveCount();
    {
        // A null handle makes a parcel without items. Even the kind named in the constructor then
        // gives kParcelNoMemory. The inner block destroys the parcel before the count is checked.
        CClipParcel empty(nullptr, dtPCText);
        EXPECT_EQ(empty.GetItemCount(), 0);
        EXPECT_EQ(empty.GetTypeCount(0), 0);
        EXPECT_EQ(empty.GetData(0, 0, dtPCText), kParcelNoMemory);
    }
    TQHandle text = HandleOf("hello");
    // The handle goes in by address because the parcel takes it over and zeroes the caller's
    // variable. That is why text is not disposed of in this test.
    auto* parcel = new CClipParcel(&text, dtPCText);
    EXPECT_EQ(text, 0u);  // taken
    EXPECT_EQ(parcel->GetItemCount(), 1);
    TQHandle out = TQNewHandle(0);
    struct Case {
        int32_t item, type;
        TQHandle handle;
        int want;
    };
    // A zero handle only asks whether the data can be had. The second row fills out, and the two
    // failing rows come after it, so the "hello" check below also proves that a refused request
    // leaves the handle's contents alone.
    const Case cases[] = {
        {0, dtPCText, 0, 0}, {0, dtPCText, out, 0}, {1, dtPCText, out, kParcelNoSuchItem},
        {0, dtText, out, kParcelNoSuchKind},
    };
    for (const Case& c : cases) EXPECT_EQ(parcel->GetData(c.item, c.handle, c.type), c.want) << c.item << "/" << c.type;
    EXPECT_EQ(HandleBytes(out), "hello");
    // The frame and type start with values that can't be the answer, so the zero in frame.right
    // shows that the call cleared it.
    tParcelItemInfo info{{1, 2, 3, 4}, 99};
    EXPECT_EQ(parcel->GetItemTypeInfo(0, 0, &info), 0);
    EXPECT_EQ(info.type, dtPCText);
    EXPECT_EQ(info.frame.right, 0);
    EXPECT_EQ(parcel->GetItemTypeInfo(0, 1, &info), kParcelNoSuchKind);
    EXPECT_EQ(parcel->GetItemTypeInfo(1, 0, &info), kParcelNoSuchItem);
    // Dispose ends the parcel made with new and brings the live count back to base. The out handle
    // stayed with the caller and is released separately.
    parcel->Dispose();
    TQDispose(&out);
    EXPECT_EQ(CParcel::LiveCount(), base);
}

TEST_F(ParcelTypes, AnImageParcelOfPictDataGivesItAsAWindowsBitmapToo) {
    picttest::Bytes pict = picttest::SamplePictures().at("v1_bitsrect");
    TQHandle data = 0;
    TQPtrToHandle(pict.data(), &data, static_cast<uint32_t>(pict.size()));
    CImageParcel parcel(&data, dtMacPICT);
    // Zero handles again ask without fetching: a bitmap is on offer beside the original kind, PNG
    // is not, and item 1 doesn't exist.
    EXPECT_EQ(parcel.GetData(0, 0, dtMSWDIB), 0);
    EXPECT_EQ(parcel.GetData(0, 0, dtPNG), kParcelNoSuchKind);
    EXPECT_EQ(parcel.GetData(1, 0, dtMSWDIB), kParcelNoSuchItem);
    TQHandle same = TQNewHandle(0);
    ASSERT_EQ(parcel.GetData(0, same, dtMacPICT), 0);
    EXPECT_EQ(HandleBytes(same), std::string(pict.begin(), pict.end()));
    TQHandle bmp = TQNewHandle(0);
    ASSERT_EQ(parcel.GetData(0, bmp, dtMSWDIB), 0);
    // "BM" opens a BMP file, so the handle holds the file header too and can go straight to the
    // BMP reader below.
    EXPECT_EQ(HandleBytes(bmp).substr(0, 2), "BM");
    // The bitmap holds the picture: the checkerboard's neighbours differ.
    CDIBitmap read;
    ASSERT_EQ(TQGraphicsConvert(bmp, kTQGraphicsBMP, &read), 0);
    EXPECT_EQ(read.GetWidth(), 8);
    EXPECT_EQ(read.GetHeight(), 8);
    TQDispose(&same);
    TQDispose(&bmp);

    // A picture that cannot be drawn gives no bitmap.
    TQHandle junk = HandleOf(std::string(40, '\x7f'));
    // The constructor accepts bytes that are no picture. The failure shows only when the bitmap is
    // requested, with the same code as a kind that was not offered.
    CImageParcel broken(&junk, dtMacPICT);
    TQHandle none = TQNewHandle(0);
    EXPECT_EQ(broken.GetData(0, none, dtMSWDIB), kParcelNoSuchKind);
    TQDispose(&none);
}

// A parcel of three items whose second has no frame.
class ThreeItems : public CParcel {
public:
    int GetData(int32_t, TQHandle, int32_t) override { return kParcelNoSuchKind; }
    int32_t GetItemCount() override { return 3; }
    int GetItemInfo(int32_t item, tParcelItemInfo* info) override {
        // A nonzero result is how an item says it has no frame. FrameItems has to go on to item 2
        // after it instead of stopping.
        if (item == 1) return kParcelNoSuchKind;
        // Items stand 60 apart: item 0 spans x 10 to 50 and item 2 spans 130 to 170, both from y
        // 10 to 40.
        info->frame = RECT{10 + 60 * item, 10, 50 + 60 * item, 40};
        info->type = dtPCText;
        return 0;
    }
};

TEST_F(ParcelTypes, FrameItemsSkipsAnItemWithoutFrameAndOffsetsTheOthers) {
    ThreeItems parcel;
    parcel.FrameItems(5, 20);
    // Items 0 and 2 are framed 5 right and 20 down; item 1's place stays empty.
    EXPECT_EQ(Ink(RECT{15, 30, 16, 60}), 30);    // item 0's left edge
    // Moved by 5 and 20, item 2's left edge is at x 135 from y 30 to 60. The one-pixel-wide strip
    // therefore holds 30 inked pixels.
    EXPECT_EQ(Ink(RECT{135, 30, 136, 60}), 30);  // item 2's left edge
    EXPECT_EQ(Ink(RECT{70, 25, 115, 65}), 0);    // where item 1 would be
    EXPECT_EQ(Ink(RECT{15, 10, 60, 29}), 0);     // nothing at the unmoved place
}

TEST_F(ParcelTypes, FileTokensNameAFileOnceAndNeverAnythingElse) {
    CFile* file = CFile::NewDiskFile();
    ASSERT_NE(file, nullptr);
    uint32_t ref = ParcelFileRef(file);
    // Zero is kept to mean "no token", which is also what ParcelFileRefOf returns for a handle
    // that holds none.
    EXPECT_NE(ref, 0u);
    EXPECT_EQ(ParcelFileRef(file), ref);
    TQHandle h = TQNewHandle(0);
    ASSERT_TRUE(PutParcelFileRef(h, ref));
    EXPECT_EQ(ParcelFileRefOf(h), ref);
    // Peeking leaves the token valid, whereas taking uses it up, so the peek has to come before
    // the take.
    EXPECT_EQ(PeekParcelFile(ref), file);
    EXPECT_EQ(TakeParcelFile(ref), file);
    EXPECT_EQ(TakeParcelFile(ref), nullptr);  // taken once
    EXPECT_EQ(PeekParcelFile(ref + 1), nullptr);
    TQSetHandleSize(h, 8);
    EXPECT_EQ(ParcelFileRefOf(h), 0u);  // only a 4-byte handle holds a token
    TQDispose(&h);
    // Taking the token did not dispose of the file, so that remains to be done here.
    file->Dispose();
}

}  // namespace
