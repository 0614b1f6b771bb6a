// The blob field with the extension host: its value shows through the
// extension that matches it best and still reads back byte for byte; data of
// another kind replaces the extension; keys the extension does not take clear
// the field; a pasted bitmap becomes an "Image.bmp" file, and a paste that
// cannot be taken keeps the old value; a picked file becomes the value with
// its name; Copy puts what the extension shows on the clipboard at the
// extension's size, and Cut also clears the field. The extension's pane
// copies its whole picture, or the part a drag selected when the extension
// does not take clicks. A dragged field offers a PICT picture at the
// extension's size and its blob data.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/handles.h"
#include "foundation/property.h"
#include "framework/forms/form.h"
#include "framework/graphics/dibitmap.h"
#include "framework/graphics/pngcodec.h"
#include "framework/windows/wind.h"
#include "objects/blobfield.h"
#include "objects/extension.h"
#include "objects/extensionpane.h"
#include "platform/input.h"
#include "platform/paths.h"
#include "platform/clipboard.h"
#include "platform/globalmem.h"
#include "tests/foundation/program_chain.h"
#include "tests/framework/form_fixtures.h"
#include "tests/framework/fw_fixture.h"
#include "tests/scripting/scripted_input.h"
#include "tests/support/scripted_file_dialogs.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Reads four bytes, low byte first, so 4A 00 00 00 gives 74. Bytes 1 to 3 are widened to unsigned
// before the shift; as plain ints, a top byte of 80 hex or more would be shifted into the sign
// bit. Nothing checks the length, so the caller must know that four bytes are there.
uint32_t Le32(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24); }

// A packed DIB: a header of `headerSize` bytes with the bit count, the
// compression and the used-colour count, then `rest` bytes.
Bytes Dib(uint32_t headerSize, uint16_t bits, uint32_t compression, uint32_t used, size_t rest) {
    // Everything starts as zero, so fields that are not written below, such as width and height,
    // stay 0. The next loop writes four bytes whatever the sizes, so headerSize and rest together
    // must be at least 4.
    Bytes d(headerSize + rest, 0);
    for (int i = 0; i < 4; ++i) d[i] = static_cast<uint8_t>(headerSize >> (8 * i));
    // The 40-byte header and longer ones share these offsets: bit count at 14, compression at 16,
    // used colours at 32. The 12-byte core header has its bit count at 10 and no fields for the
    // other two, so those arguments are dropped for it. One byte is enough for the bit counts used
    // here.
    if (headerSize >= 40) {
        d[14] = static_cast<uint8_t>(bits);
        for (int i = 0; i < 4; ++i) d[16 + i] = static_cast<uint8_t>(compression >> (8 * i));
        for (int i = 0; i < 4; ++i) d[32 + i] = static_cast<uint8_t>(used >> (8 * i));
    } else if (headerSize >= 12) {
        d[10] = static_cast<uint8_t>(bits);
    }
    return d;
}

TEST(PastedBitmap, TheBmpFileHeaderCountsTheColourTableOfEachKind) {
    struct Row {
        const char* what;
        Bytes dib;
        uint32_t offset;
    };
    // An offset is the 14-byte file header, the DIB's own header and whatever stands before the
    // pixels. With 40-byte headers, 1 bit means 2 colours of 4 bytes, 8 in all, and 4 bits mean 16
    // colours, 64 in all; a used count of 3 cuts the 8-bit table from 1024 to 12. Compression 3
    // adds three 4-byte masks after a 40-byte header, but the 108-byte header already contains
    // them, so nothing is added there.
    const Row rows[] = {
        {"1 bit", Dib(40, 1, 0, 0, 20), 14 + 40 + 8},
        {"4 bits", Dib(40, 4, 0, 0, 100), 14 + 40 + 64},
        {"8 bits", Dib(40, 8, 0, 0, 1100), 14 + 40 + 1024},
        {"8 bits, 3 colours used", Dib(40, 8, 0, 3, 30), 14 + 40 + 12},
        {"16 bits with bit fields", Dib(40, 16, 3, 0, 30), 14 + 40 + 12},
        {"32 bits with bit fields", Dib(40, 32, 3, 0, 30), 14 + 40 + 12},
        {"32 bits plain", Dib(40, 32, 0, 0, 30), 14 + 40},
        {"24 bits", Dib(40, 24, 0, 0, 30), 14 + 40},
        {"16 bits, a longer header", Dib(108, 16, 3, 0, 30), 14 + 108},
        {"core header, 8 bits", Dib(12, 8, 0, 0, 800), 14 + 12 + 1024},
    };
    for (const Row& r : rows) {
        Bytes blob;
        // A failed ASSERT ends the whole test, not just this row: the checks below read through
        // the blob and would run past an empty one.
        ASSERT_TRUE(MakePastedBitmapBlob(r.dib.data(), r.dib.size(), &blob)) << r.what;
        tBlobFile file;
        int32_t at = 0;
        // A result of 1 means the header was read; `at` is then the position in the blob where the
        // file's data begins.
        ASSERT_EQ(ReadBlobHeader(blob.data(), static_cast<int32_t>(blob.size()), &file, &at), 1) << r.what;
        EXPECT_EQ(file.name, "Image.bmp");
        EXPECT_EQ(file.type, FourCC('B', 'M', 'P', 'p'));
        EXPECT_EQ(file.dataLength, r.dib.size() + 14) << r.what;
        const uint8_t* bmp = blob.data() + at;
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
        // In the file header, bytes 2 to 5 hold the file size, 6 to 9 are reserved and 10 to 13
        // give the start of the pixels. The 1-bit row has 60 bytes of DIB, so the size is 74 and
        // the offset 62.
        EXPECT_EQ(Le32(bmp + 2), r.dib.size() + 14) << r.what;
        EXPECT_EQ(Le32(bmp + 6), 0u) << r.what;
        EXPECT_EQ(Le32(bmp + 10), r.offset) << r.what;
        EXPECT_EQ(Bytes(bmp + 14, bmp + 14 + r.dib.size()), r.dib) << r.what;
    }
    // Already a BMP file: taken as it is.
    Bytes file = {'B', 'M', 1, 2, 3, 4, 5, 6};
    Bytes blob;
    ASSERT_TRUE(MakePastedBitmapBlob(file.data(), file.size(), &blob));
    // The blob is the fixed-size blob header followed by the eight bytes unchanged, so whatever
    // follows "BM" is not examined for a valid header here.
    EXPECT_EQ(Bytes(blob.begin() + kBlobHeaderSize, blob.end()), file) << "no second file header";
    // A header that does not fit: nothing is made.
    const Bytes bad[] = {Dib(40, 8, 0, 0, 0), Bytes{3, 0}, Bytes{200, 0, 0, 0, 1, 2, 3}, Bytes{8, 0, 0, 0, 0, 0, 0, 0}};
    for (const Bytes& b : bad) {
        // The 9 is a marker: if it is still there after a refusal, the output was left alone and a
        // caller can keep its old bytes.
        Bytes out = {9};
        const bool made = MakePastedBitmapBlob(b.data(), b.size(), &out);
        // The sizes are 40, 2, 7 and 8, so the length alone picks out the first entry, which is
        // accepted even though no colour table follows its header.
        if (b.size() == 40) {
            EXPECT_TRUE(made) << "a header alone is a bitmap of no pixels";
            continue;
        }
        // The three refusals differ: two bytes cannot hold the four-byte header size, a size of
        // 200 does not fit in seven bytes, and a size of 8 fits but is smaller than the 12-byte
        // core header.
        EXPECT_FALSE(made) << b.size();
        EXPECT_EQ(out, Bytes{9});
    }
}

// Each test gets a window with a form holding one blob field, and an engine started on a temporary
// folder that contains the test viewer as a plug-in. Tests drive the field directly and compare
// its value, its instance and the clipboard.
class BlobExtensionTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The form stream below names the field by this class ID, so the class is registered
        // before the form is built.
        CPropertyRoot::RegisterClass(CBlobField::kClassID, ClassRegCBlobField);
        // mkdtemp writes the chosen name over the six X characters, so it needs the string's own
        // writable buffer, and `pattern` holds the real path afterwards.
        std::string pattern = (fs::temp_directory_path() / "qvblob-XXXXXX").string();
        root_ = mkdtemp(pattern.data()) ? pattern : std::string();
        const std::string plugins = root_ + "/Plugins";
        // The umask can take bits away from the mode given to mkdir; the chmod after it sets
        // exactly 0755.
        mkdir(plugins.c_str(), 0755);
        chmod(plugins.c_str(), 0755);
        fs::copy_file(std::string(QV_TEST_PLUGINS) + "/qvtestviewer.so", plugins + "/viewer.so");
        // copy_file carries over the permissions of the built library, so the copy gets a fixed
        // mode that does not depend on the build.
        chmod((plugins + "/viewer.so").c_str(), 0644);
        // The plug-in is already in its folder when the engine is initialised with the root.
        ASSERT_EQ(engine_.ICXEngine({root_}), 0);
        win_ = Window("Blob", RECT{50, 50, 300, 250});
        formfixtures::PropStream s;
        s.Class(13).Rect(2, 0, 0, 120, 200);
        s.Begin();
        // 1200 is the field's ID, the one GetBoxPtr looks up here and in the tests.
        s.Class(CBlobField::kClassID).Int16(1, 1200).Rect(2, 10, 10, 90, 150);
        s.End();
        form_ = new CForm;
        RECT r{0, 0, 200, 120};
        TQHandle h = formfixtures::ToHandle(s.Finish());
        ASSERT_EQ(form_->IByHandle(1001, kWFChildPane, &r, win_, win_, h, 400), 0);
        // The form has finished with the stream once IByHandle returns, and the handle is still
        // the caller's to dispose of.
        TQDispose(&h);
        // The cast gives null if the box is missing or was built as another class, so a stream or
        // registration mistake stops the test here.
        field_ = dynamic_cast<CBlobField*>(form_->GetBoxPtr(1200));
        ASSERT_NE(field_, nullptr);
    }
    void TearDown() override {
        // The framework is torn down before the folder is deleted. The error_code form of
        // remove_all reports a failure instead of throwing out of TearDown.
        FrameworkTest::TearDown();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // Asks for the length, reads that much, then trims to the count GetBinary reports, so a short
    // read shows up as a mismatch and is not hidden by trailing zeros.
    Bytes Value() {
        Bytes out(static_cast<size_t>(field_->HowMuchBinary()));
        out.resize(static_cast<size_t>(field_->GetBinary(out.data(), static_cast<int32_t>(out.size()))));
        return out;
    }
    // Builds a complete field value: the header, then the data. The length goes into the header,
    // so it is set before MakeBlobHeader runs.
    static Bytes Blob(const std::string& name, uint32_t type, const Bytes& data) {
        tBlobFile file;
        file.name = name;
        file.type = type;
        file.dataLength = static_cast<uint32_t>(data.size());
        Bytes b = MakeBlobHeader(file);
        b.insert(b.end(), data.begin(), data.end());
        return b;
    }
    // The blob of a blank PNG picture; empty when none could be made.
    static Bytes PngBlob(int width, int height) {
        CDIBitmap bitmap;
        if (!bitmap.AllocatePixels(width, height, kTQPixel8Bit)) return {};
        bitmap.SetColourCount(2);
        bitmap.ClearPixels();
        TQHandle png = Image2PNG(&bitmap);
        if (!png) return {};
        // The PNG bytes are copied out while the handle is locked. Unlocking restores the state
        // that TQLock saved, and the handle is then disposed of, since the vector has its own
        // copy.
        Bytes pngBytes(TQGetHandleSize(png));
        uint8_t state = 0;
        std::memcpy(pngBytes.data(), TQLock(png, &state), pngBytes.size());
        TQUnLock(png, state);
        TQDispose(&png);
        return Blob("Photo.png", FourCC('P', 'N', 'G', 'f'), pngBytes);
    }
    // An empty name covers both a field without an instance and an instance without an extension.
    std::string ExtensionName() const {
        CCXInstance* i = field_->GetInstance();
        return i && i->GetExt() ? i->GetExt()->MenuName() : std::string();
    }

    // Members are destroyed in reverse order, so the engine goes before the resource chain. The
    // window, form and field are plain pointers that the fixture does not delete itself.
    ProgramResourceChain chain_;
    std::string root_;
    CCXEngine engine_;
    CWin* win_ = nullptr;
    CForm* form_ = nullptr;
    CBlobField* field_ = nullptr;
};

TEST_F(BlobExtensionTest, TheValueShowsThroughItsExtensionAndStillReadsBackWhole) {
    // In the viewer's data, "TPX" stands at byte 1, then the width and the height as two bytes
    // each, low byte first: 30, 0 and 20, 0 mean 30 by 20.
    const Bytes picture = Blob("Sketch", FourCC('T', 'P', 'X', 'f'), {'x', 'T', 'P', 'X', 30, 0, 20, 0, 9, 9, 9});
    // The value goes in through SetExtraData here, while the other tests use SetBinary; both must
    // end with a matching extension chosen.
    field_->SetExtraData(122, picture.data(), static_cast<int32_t>(picture.size()));
    EXPECT_EQ(ExtensionName(), "Test Viewer");
    EXPECT_EQ(Value(), picture) << "byte for byte, header and all";
    int16_t w = 0, h = 0;
    EXPECT_EQ(engine_.DoGetBounds(field_->GetInstance(), &w, &h), 0);
    EXPECT_EQ(w, 30);

    // A PNG picture: another extension takes over.
    const Bytes next = PngBlob(3, 2);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(field_->SetBinary(next.data(), static_cast<int32_t>(next.size())), static_cast<int32_t>(next.size()));
    EXPECT_EQ(ExtensionName(), "Internal PNG Viewer");
    EXPECT_EQ(Value(), next);

    // Backspace, which the PNG viewer does not take, clears the field.
    field_->DoKeyDown(8, 8);
    EXPECT_EQ(field_->HowMuchBinary(), 0);
    EXPECT_EQ(field_->GetInstance(), nullptr);
}

TEST_F(BlobExtensionTest, APasteThatCannotBeTakenKeepsTheOldValue) {
    const Bytes picture = Blob("Sketch", FourCC('T', 'P', 'X', 'f'), {'x', 'T', 'P', 'X', 5, 0, 5, 0, 1, 2, 3});
    field_->SetBinary(picture.data(), static_cast<int32_t>(picture.size()));
    // Two bytes are too few even for the header size at the start of a DIB.
    const Bytes broken = {7, 0};
    EXPECT_EQ(field_->PasteBitmap(broken.data(), broken.size()), 0);
    EXPECT_EQ(Value(), picture) << "the old value stays";
    EXPECT_EQ(ExtensionName(), "Test Viewer");

    const Bytes dib = Dib(40, 24, 0, 0, 12);
    // PasteBitmap returns 1 when it took the bitmap and 0 when it refused. This one is a 40-byte
    // header with 24 bits and no colour table, 52 bytes in all.
    EXPECT_EQ(field_->PasteBitmap(dib.data(), dib.size()), 1);
    tBlobFile file;
    int32_t at = 0;
    const Bytes value = Value();
    ASSERT_EQ(ReadBlobHeader(value.data(), static_cast<int32_t>(value.size()), &file, &at), 1);
    EXPECT_EQ(file.name, "Image.bmp");
    EXPECT_EQ(field_->GetInstance(), nullptr) << "no extension shows a BMP file";
}

TEST_F(BlobExtensionTest, AKillFromTheExtensionLeavesTheFieldInItsForm) {
    const Bytes picture = Blob("Sketch", FourCC('T', 'P', 'X', 'f'), {'x', 'T', 'P', 'X', 5, 0, 5, 0, 1, 2, 3});
    field_->SetBinary(picture.data(), static_cast<int32_t>(picture.size()));
    ASSERT_NE(field_->GetInstance(), nullptr);
    // The test viewer answers a click with its callbacks, a kill among them.
    field_->Click(TQPoint{20, 20});
    // The click leaves the owner waiting in the engine's queue, and Idle works through it. Code
    // that clicks an extension must therefore expect the instance to be gone after the next Idle.
    EXPECT_EQ(engine_.QueuedOwners(), 1u);
    engine_.Idle();
    EXPECT_EQ(field_->GetInstance(), nullptr);
    EXPECT_EQ(form_->GetBoxPtr(1200), field_) << "the field stays";
    // Losing the extension is not the same as clearing the field: the data outlives the instance
    // that showed it.
    EXPECT_EQ(Value(), picture);
}

// The bitmap on the clipboard (a packed DIB), or none.
Bytes ClipboardBitmap() {
    Bytes out;
    if (!OpenClipboard(nullptr)) return out;
    if (HANDLE h = GetClipboardData(CF_DIB)) {
        const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
        // The handle still belongs to the clipboard, so the bytes are copied before it is closed
        // and the handle is not freed. GlobalSize may be larger than the size asked for, so the
        // tests read the header and do not compare exact lengths.
        if (p) out.assign(p, p + GlobalSize(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
}

// A failed ASSERT leaves only this helper, and the calling test goes on. Tests empty the clipboard
// before a copy so that an earlier picture cannot pass for the new one.
void EmptyTheClipboard() {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
}

TEST_F(BlobExtensionTest, CopyPutsWhatTheExtensionShowsOnTheClipboardAndCutAlsoClears) {
    EmptyTheClipboard();
    // Without an extension there is nothing to copy.
    EXPECT_EQ(field_->DoCommand(19), 1);
    // Command 19 is Copy. It reports 1 even with nothing to copy, so the result alone does not
    // tell whether the clipboard changed.
    EXPECT_TRUE(ClipboardBitmap().empty());

    // The test viewer shows 30 x 20 points inside a larger box.
    const Bytes picture = Blob("Sketch", FourCC('T', 'P', 'X', 'f'), {'x', 'T', 'P', 'X', 30, 0, 20, 0, 9, 9, 9});
    field_->SetBinary(picture.data(), static_cast<int32_t>(picture.size()));
    ASSERT_NE(field_->GetInstance(), nullptr);
    EXPECT_EQ(field_->DoCommand(19), 1);
    Bytes dib = ClipboardBitmap();
    ASSERT_GE(dib.size(), 40u);
    EXPECT_EQ(static_cast<int32_t>(Le32(&dib[4])), 30);
    const auto height = static_cast<int32_t>(Le32(&dib[8]));
    // A DIB's height is signed, and a negative one means the rows run from the top down. Either
    // order is accepted, so -20 counts as 20.
    EXPECT_EQ(height < 0 ? -height : height, 20);
    EXPECT_EQ(Value(), picture) << "Copy leaves the value";

    EmptyTheClipboard();
    // Command 18 is Cut; the clipboard must hold the picture even though the field's value and
    // instance are gone afterwards.
    EXPECT_EQ(field_->DoCommand(18), 1);
    EXPECT_FALSE(ClipboardBitmap().empty());
    EXPECT_EQ(field_->HowMuchBinary(), 0);
    EXPECT_EQ(field_->GetInstance(), nullptr);
}

TEST_F(BlobExtensionTest, ThePaneCopiesItsPictureOrTheDraggedPartOfIt) {
    const Bytes picture = PngBlob(60, 40);
    ASSERT_FALSE(picture.empty());
    field_->SetBinary(picture.data(), static_cast<int32_t>(picture.size()));
    ASSERT_EQ(ExtensionName(), "Internal PNG Viewer");
    auto* win = Window("Image", RECT{60, 60, 360, 300});
    auto* pane = new CCXBlobPane;
    RECT r{0, 0, 200, 150};
    // The pane shows the field's own instance instead of making a second one.
    ASSERT_EQ(pane->ICCXPane(1, &r, win, win, field_->GetInstance()), 0);
    // Gives the width and height of the bitmap on the clipboard, or -1 and -1 when there is none,
    // which no expected size can match.
    auto size = [] {
        const Bytes dib = ClipboardBitmap();
        if (dib.size() < 40) return std::pair<int32_t, int32_t>{-1, -1};
        const auto h = static_cast<int32_t>(Le32(&dib[8]));
        return std::pair<int32_t, int32_t>{static_cast<int32_t>(Le32(&dib[4])), h < 0 ? -h : h};
    };

    EmptyTheClipboard();
    EXPECT_EQ(pane->DoCommand(19), 1);
    EXPECT_EQ(size(), (std::pair<int32_t, int32_t>{60, 40})) << "the whole picture";

    // The PNG viewer takes no clicks: a drag selects a part.
    TQPoint anchor{5, 5};
    TQPoint g = anchor;
    // The script takes screen positions while Click takes a point inside the pane, so both forms
    // of the anchor are kept.
    pane->LocalToGlobal(&g);
    QvInputScriptBegin(1);
    QvInputScriptMouse(0, g.x, g.y, QV_MOUSE_LEFT);
    // The drag runs from 5, 5 to 25, 15 in the pane, well inside the 60 by 40 picture, so the
    // selection is 20 by 10 with nothing cut off.
    QvInputScriptMouse(5, g.x + 20, g.y + 10, QV_MOUSE_LEFT);
    QvInputScriptMouse(10, g.x + 20, g.y + 10, 0);
    // Polls until the scripted press is seen, because Click is called directly and follows a
    // button that is already down. The limit of ten keeps a script that never presses from hanging
    // the test.
    for (int i = 0; i < 10 && !TQButton(); ++i) {
    }
    pane->Click(anchor);
    QvInputScriptEnd();
    EmptyTheClipboard();
    EXPECT_EQ(pane->DoCommand(19), 1);
    EXPECT_EQ(size(), (std::pair<int32_t, int32_t>{20, 10})) << "the selected part";
    // The instance is the field's, so the pane lets go of it before the fixture is torn down.
    pane->SetInstance(nullptr);
}

TEST_F(BlobExtensionTest, ThePictureOpensInItsOwnWindowWhichNewDataCloses) {
    const Bytes picture = PngBlob(60, 40);
    field_->SetBinary(picture.data(), static_cast<int32_t>(picture.size()));
    ASSERT_NE(field_->GetInstance(), nullptr);
    field_->ShowPopupWindow();
    CWind* window = field_->GetPopupWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(fwtest::TitleOf(window), "Blob : Image");
    auto* pane = dynamic_cast<CCXBlobPane*>(window->GetFirstSubView());
    ASSERT_NE(pane, nullptr);
    // The popup shares the field's instance, which is why replacing the data has to close the
    // window.
    EXPECT_EQ(pane->GetInstance(), field_->GetInstance());
    field_->ShowPopupWindow();
    EXPECT_EQ(field_->GetPopupWindow(), window) << "one window, brought to the front";

    // Closed by the user: the field forgets it.
    window->Close();
    EXPECT_EQ(field_->GetPopupWindow(), nullptr);

    // New data closes it: the old picture is gone.
    field_->ShowPopupWindow();
    // Makes sure the window is open again; otherwise the null after the paste would prove nothing.
    ASSERT_NE(field_->GetPopupWindow(), nullptr);
    const Bytes dib = Dib(40, 24, 0, 0, 12);
    EXPECT_EQ(field_->PasteBitmap(dib.data(), dib.size()), 1);
    EXPECT_EQ(field_->GetPopupWindow(), nullptr);

    // Open when the form goes: the window goes first.
    field_->SetBinary(picture.data(), static_cast<int32_t>(picture.size()));
    field_->ShowPopupWindow();
    window = field_->GetPopupWindow();
    ASSERT_NE(window, nullptr);
    // The form and its field go with the window, so none of these pointers may be followed
    // afterwards. IsValidView is only asked whether the old pointer value is still a live view.
    win_->Dispose();
    EXPECT_FALSE(IsValidView(window));
}

TEST_F(BlobExtensionTest, TheDragParcelOffersAPictPictureAndTheBlobData) {
    const Bytes picture = PngBlob(60, 40);
    field_->SetBinary(picture.data(), static_cast<int32_t>(picture.size()));
    ASSERT_NE(field_->GetInstance(), nullptr);
    CBlobFieldParcel parcel(RECT{10, 10, 90, 150}, field_);
    tParcelItemInfo info{};
    ASSERT_EQ(parcel.GetItemInfo(0, &info), 0);
    EXPECT_EQ(info.type, 7);
    // RECT is in the order left, top, right, bottom, so the third number of the parcel's frame,
    // 90, is its right edge.
    EXPECT_EQ(info.frame.right, 90);

    struct Case {
        int32_t item, type;
        int result;
    } const refused[] = {{1, 7, 6005}, {0, 5, 6004}, {0, 1, 6004}};
    // Item 0 is the only one used with success: asking for item 1 gives 6005, while types 5 and 1
    // on item 0 give 6004.
    for (const Case& c : refused) EXPECT_EQ(parcel.GetData(c.item, 0, c.type), c.result) << c.item << "/" << c.type;
    EXPECT_EQ(parcel.GetData(0, 0, 7), 0) << "a zero handle only tests";

    // Fetches one type into a fresh empty handle and returns its bytes. A refusal gives an empty
    // result, and the handle is disposed of either way.
    auto take = [&](int32_t type) {
        TQHandle h = TQNewHandle(0);
        Bytes out;
        if (parcel.GetData(0, h, type) == 0) {
            uint8_t state = 0;
            const auto* p = static_cast<const uint8_t*>(TQLock(h, &state));
            out.assign(p, p + TQGetHandleSize(h));
            TQUnLock(h, state);
        }
        TQDispose(&h);
        return out;
    };
    EXPECT_EQ(take(21), picture) << "the blob data, byte for byte";
    // A PICT: its size word, then its frame (top, left, bottom, right).
    const Bytes pict = take(7);
    ASSERT_GE(pict.size(), 10u);
    // PICT numbers are high byte first. Bytes 6 and 7 are the bottom and 8 and 9 the right edge,
    // so the frame has the picture's size of 60 by 40 and not that of the field.
    EXPECT_EQ((pict[6] << 8) | pict[7], 40);
    EXPECT_EQ((pict[8] << 8) | pict[9], 60);

    // Without an extension there is no picture, but the data is still offered.
    field_->DeleteInstance();
    EXPECT_TRUE(take(7).empty());
    EXPECT_EQ(take(21), picture);
}

TEST_F(BlobExtensionTest, AttachTakesThePickedFileWithItsNameAndACancelKeepsTheValue) {
    const Bytes before = Blob("Old", FourCC('T', 'P', 'X', 'f'), {'x', 'T', 'P', 'X', 5, 0, 5, 0, 1});
    field_->SetBinary(before.data(), static_cast<int32_t>(before.size()));
    const Bytes contents = {'y', 'T', 'P', 'X', 12, 0, 8, 0, 5, 5, 5};
    const std::string path = root_ + "/Sketch.tpx";
    {
        // The file is closed before AttachFile runs, so its buffered bytes are on disk by then.
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(contents.data(), 1, contents.size(), f);
        fclose(f);
    }
    std::string win;
    // The file dialog answers with the platform form of a path, so the native one is converted
    // first.
    ASSERT_TRUE(QvPathFromNative(path, win));
    // Cancel, and a file that went away since it was picked, keep the value.
    constexpr int kAnyError = -1;
    struct Case {
        std::string answer;
        int error;
    } const cases[] = {{"", kFileCanceled}, {win + ".gone", kAnyError}, {win, 0}};
    // The successful pick comes last because it replaces the value; the rows before it compare
    // with `before`, which must still be in the field.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        QvScriptFileDialogAnswers({c.answer});
        const int e = field_->AttachFile();
        if (c.error != 0) {
            if (c.error == kAnyError)
                EXPECT_NE(e, 0);
            else
                EXPECT_EQ(e, c.error);
            EXPECT_EQ(Value(), before);
            continue;
        }
        ASSERT_EQ(e, 0);
        tBlobFile file;
        int32_t at = 0;
        const Bytes value = Value();
        ASSERT_EQ(ReadBlobHeader(value.data(), static_cast<int32_t>(value.size()), &file, &at), 1);
        // The name is the last part of the picked path, without its folder.
        EXPECT_EQ(file.name, "Sketch.tpx");
        EXPECT_EQ(file.dataLength, contents.size());
        EXPECT_EQ(Bytes(value.begin() + at, value.end()), contents);
        EXPECT_EQ(ExtensionName(), "Test Viewer");
        int16_t w = 0, h = 0;
        EXPECT_EQ(engine_.DoGetBounds(field_->GetInstance(), &w, &h), 0);
        // The width comes from bytes 4 and 5 of the picked file, 12 and 0, so the viewer is
        // showing the new data and not the old 5 by 5 picture.
        EXPECT_EQ(w, 12);
    }
}

}  // namespace
