// Copying, pasting and dropping document content: the types a copy offers and
// what other RTF readers make of it, RTF from another writer pasted in, the
// paste-special list, drags of the selection and drops on links.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "document/docimage.h"
#include "foundation/cfile.h"
#include "framework/exchange/clipboard.h"
#include "platform/clipboard.h"
#include "platform/globalmem.h"
#include "platform/paths.h"
#include "tests/harness/form_harness.h"
#include "tests/editor/edit_fixture.h"
#include "tests/editor/picture_bytes.h"
#include "tests/support/test_home.h"

namespace edtest {
namespace {

// A parcel offering some types, each as a byte or two.
class TypesParcel : public CParcel {
public:
    // The one-byte default does for tests that ask only which types are on offer; tests that paste
    // or drop real content pass their own bytes.
    explicit TypesParcel(std::vector<int32_t> offered, std::string bytes = "x")
        : types(std::move(offered)), data(std::move(bytes)) {}
    // Plays a one-item parcel. A null handle turns the call into a question, answered by the
    // result alone: 0 when the type is offered, 6004 when it isn't, 6005 for an item other than 0.
    // Every offered type yields the same bytes, so a parcel listing two types can't show by its
    // data alone which one was taken.
    int GetData(int32_t item, TQHandle handle, int32_t type) override {
        if (item != 0) return 6005;
        if (std::find(types.begin(), types.end(), type) == types.end()) return 6004;
        if (handle) TQPtrToXHandle(data.data(), handle, uint32_t(data.size()));
        return 0;
    }
    std::vector<int32_t> types;
    std::string data;
};

class ClipboardTest : public EditTest {
protected:
    std::string ParcelData(CParcel* parcel, int32_t type) {
        TQHandle h = TQNewHandle(0);
        std::string s = parcel->GetData(0, h, type) == 0 ? HandleBytes(h) : "<none>";
        TQDispose(&h);
        return s;
    }
    // The folder is made on demand, and calling this again does no harm. Tests share it, so each
    // file written there needs a name that no other test relies on.
    std::string Dir() {
        const auto dir = std::filesystem::path(qvtest::Home()) / "clipboard";
        std::filesystem::create_directories(dir);
        return dir.string();
    }
    // Replaces the whole face of a plain style. The values are bits: 1 reads back as bold and 2 as
    // italic, so 3 would be both.
    CTextStyle* Face(uint16_t face) {
        CTextStyle* s = Plain();
        s->face = face;
        return s;
    }
};

// Copies one document with bold, italic and a link, then checks the copy from both sides: the
// parcel's own types, and its RTF as pandoc and unrtf understand it. The outside readers catch RTF
// that only this program could read.
TEST_F(ClipboardTest, ACopyOffersNativeRtfAndTextThatOtherReadersAgreeOn) {
    MakeEditPane();
    auto* link = new CBodyLink;
    // The second argument is the length of the address in bytes, 23 here, without a terminator. It
    // must change along with the string.
    link->SetTargetURL("http://example.org/page", 23);
    auto* linkText = Plain();
    linkText->attributes = kAttrHyperlinkText;
    // A link takes two runs: the marker run, which carries the link object on its bracketed text,
    // and after it the run with the hyperlink attribute that readers see as the link's words.
    Build({{"plain ", nullptr}, {"bold", Face(1)}, {" and ", nullptr}, {"italic", Face(2)}, {" ", nullptr},
           {"[ http://example.org/page ]", new CMarkerStyle(&pane->GetDefaultStyle()), link},
           {"example", linkText}, {"\r", nullptr}});
    CDocParcel parcel;
    ASSERT_EQ(pane->CopyToParcel(0, int32_t(pane->HowMuchData()), &parcel, kContentWithSource), 1);
    EXPECT_NE(ParcelData(&parcel, dtTQStyledText), "<none>");
    // Plain text keeps the marker's bracketed address as well as the link's words, so both appear
    // side by side.
    EXPECT_EQ(ParcelData(&parcel, dtText), "plain bold and italic [ http://example.org/page ]example\r");
    const std::string rtf = ParcelData(&parcel, dtRTF);
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // test. It stops the test before other programs are handed something that isn't RTF.
    ASSERT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    const std::string file = Dir() + "/copy.rtf";
    // The stream is a temporary that dies at the end of this statement, which flushes and closes
    // the file before pandoc opens it.
    std::ofstream(file, std::ios::binary) << rtf;
    int status = -1;
    const std::string native = CommandOutput("pandoc -f rtf -t native '" + file + "'", &status);
    ASSERT_EQ(status, 0) << native;
    // These strings follow the way pandoc prints its document tree, spaces and quotes included, so
    // they depend on that layout as much as on the RTF.
    EXPECT_NE(native.find("Strong [ Str \"bold\" ]"), std::string::npos) << native;
    EXPECT_NE(native.find("Emph [ Str \"italic\" ]"), std::string::npos) << native;
    EXPECT_NE(native.find("Link"), std::string::npos) << native;
    EXPECT_NE(native.find("[ Str \"example\" ]"), std::string::npos) << native;
    EXPECT_NE(native.find("( \"http://example.org/page\""), std::string::npos) << native;
    // The phrase must come out in one piece, which shows that the changes of face between its
    // words leave nothing in the text.
    const std::string text = CommandOutput("unrtf --text '" + file + "' 2>/dev/null", &status);
    EXPECT_NE(text.find("plain bold and italic"), std::string::npos) << text;
}

TEST_F(ClipboardTest, RtfFromAnotherWriterPastesWithItsTextAndFaces) {
    const std::string md = Dir() + "/in.md";
    std::ofstream(md) << "plain **bold** *italic*\n";
    int status = -1;
    // The -s switch makes pandoc write a complete RTF document with its header instead of a bare
    // fragment.
    const std::string rtf = CommandOutput("pandoc -s -f markdown -t rtf '" + md + "'", &status);
    ASSERT_EQ(status, 0);
    MakeEditPane("x");
    // Selecting the "x" makes the paste a replacement. The single undo at the end must then both
    // remove the pasted text and bring the "x" back.
    pane->SetSelect(0, 1, 0, 0, 0);
    CDocParcel parcel;
    TQHandle h = TQNewHandle(uint32_t(rtf.size()));
    std::memcpy(TQLock(h, nullptr), rtf.data(), rtf.size());
    TQUnLock(h, 0);
    ASSERT_TRUE(parcel.SetData(&h, dtRTF, 1252));
    ASSERT_EQ(pane->PasteDocParcel(&parcel, kActionPaste, nullptr, 1, 0), 1);
    const std::string t = Text();
    ASSERT_EQ(t.rfind("plain bold italic", 0), 0u) << t;
    // Reads the style at an offset within a word. In "plain bold italic", bold starts at 6 and
    // italic at 11, so 7 and 12 lie one character inside them. The mask with 3 looks at the bold
    // and italic bits and ignores the rest of the face.
    auto faceAt = [&](int32_t o) { return static_cast<CTextStyle*>(pane->GetStyleManager().StyleFromOffset(o, 1))->face; };
    EXPECT_EQ(faceAt(0) & 3, 0);
    EXPECT_EQ(faceAt(7) & 3, 1);
    EXPECT_EQ(faceAt(12) & 3, 2);
    pane->Undo();
    EXPECT_EQ(Text(), "x");
}

TEST_F(ClipboardTest, PasteSpecialListsPngBeforeABitmapAndNothingPictorialWithoutThePrivilege) {
    MakeEditPane();
    // The parcel has a bitmap but no PNG, yet PNG is expected at the head of the list: the pane
    // adds it for the bitmap, ahead of the bitmap itself.
    TypesParcel clip({dtMSWDIB, dtText});
    std::vector<int32_t> listed;
    // The cursor starts at 0 and carries the place in the list from call to call; a result of 0
    // ends the list.
    int cursor = 0;
    while (int32_t t = pane->EnumClipFormats(&cursor, &clip)) listed.push_back(t);
    EXPECT_EQ(listed, (std::vector<int32_t>{dtPNG, dtMSWDIB, dtText}));
    EXPECT_EQ(pane->CountEditorFormats(&clip), 3);
    TypesParcel gifToo({dtPNG, dtQVGif});
    EXPECT_EQ(pane->CountEditorFormats(&gifToo), 1);  // GIF never after PNG
    // 3 lacks the bit of value 4 that 7 has. Without it a picture must be refused on all three
    // roads: the list, the test made while dragging, and the drop.
    pane->SetEditPrivs(3);
    TypesParcel bitmap({dtMSWDIB});
    EXPECT_EQ(pane->CountEditorFormats(&bitmap), 0);
    EXPECT_EQ(pane->AcceptableDrag(&bitmap, 0), 0);
    EXPECT_EQ(pane->DragAction(3, 0, TQPoint{20, 10}, &bitmap), 0);
    pane->SetEditPrivs(7);
    EXPECT_EQ(pane->AcceptableDrag(&bitmap, 0), 1);
}

TEST_F(ClipboardTest, ADragMoveBeforeInsideAndAfterItsSourceIsOneUndoStep) {
    struct Case {
        const char* name;
        // An offset in the text as it stands before the move. In the "after" case 14 is the start
        // of "four"; taking out the four characters of "two " shifts that point to 10, so the
        // moved text ends up selected as [10, 14).
        int32_t drop;
        const char* result;
        int32_t selStart, selEnd;
    };
    // The selection is "two " [4, 8) of "one two three four".
    const Case cases[] = {
        {"before", 0, "two one three four", 0, 4},
        {"inside", 6, "one two three four", 4, 9},  // the pasted copy's smart space moves with it
        {"after", 14, "one three two four", 10, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeEditPane("one two three four");
        // The undo is compared against this stream and not just against the text, which asks more
        // of it than getting the same letters back.
        const std::string before = Stream();
        pane->SetSelect(4, 8, 0, 0, 0);
        pane->DragSelectionTo(c.drop, 1);
        EXPECT_EQ(Text(), c.result);
        int32_t lo = 0, hi = 0;
        pane->GetSelection(&lo, &hi);
        EXPECT_EQ(lo, c.selStart);
        EXPECT_EQ(hi, c.selEnd);
        pane->Undo();
        EXPECT_EQ(Stream(), before);
        // With one undo done, nothing may be left to undo. That proves the removal and the
        // insertion were recorded as one step, and it relies on a new pane starting with an empty
        // undo list.
        EXPECT_FALSE(pane->GetUndoer().CanUndo());
        // Each round makes its own window. Clearing the pointer keeps the fixture from holding a
        // window that has been disposed.
        win->Dispose();
        win = nullptr;
    }
}

// Drops a URL on the range [4, 8), which is the word "LINK" after "see ". Only the destination may
// change; the words stay as they were.
TEST_F(ClipboardTest, AUrlDroppedOnALinkChangesItsDestination) {
    MakeEditPane();
    auto* link = new CBodyLink;
    link->SetTargetURL("http://old.example/", 19);
    Build({{"see ", nullptr}, {"LINK", new CMarkerStyle(&pane->GetDefaultStyle()), link}, {" there\r", nullptr}});
    // The length 20 takes in the closing null, as the 19 characters of the address are followed by
    // one. The check below expects the stored destination without it.
    TypesParcel url({dtURL}, std::string("http://new.example/\0", 20));
    ASSERT_EQ(pane->UpdateLinkFromParcel(&url, 4, 8), 1);
    auto* now = static_cast<CBodyLink*>(pane->ObjectFromOffset(4, nullptr, nullptr));
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(*now->targetURL, "http://new.example/");
    EXPECT_EQ(Text(), "see LINK there\r");
    pane->Undo();
    // The object is looked up again because the undo may have put another one in its place; the
    // earlier pointer can't be relied on.
    now = static_cast<CBodyLink*>(pane->ObjectFromOffset(4, nullptr, nullptr));
    EXPECT_EQ(*now->targetURL, "http://old.example/");
}


// Pastes from the program's clipboard, filled as another program fills it.
class ClipboardPasteTest : public ClipboardTest {
protected:
    // The clipboard is emptied before the parcel clipboard is made, so a test starts without
    // formats left by an earlier one. The global only borrows the object; the fixture owns it.
    void SetUp() override {
        ClipboardTest::SetUp();
        QvResetClipboard();
        clip = std::make_unique<CParcelClipboard>();
        gpClipboard = clip.get();
    }
    // Runs the setup backwards. The global is cleared before its object is destroyed, so it
    // doesn't point at freed memory at any time.
    void TearDown() override {
        gpClipboard = nullptr;
        clip.reset();
        QvResetClipboard();
        ClipboardTest::TearDown();
    }
    // Adds one format without emptying the clipboard first, which is why tests that loop reset it
    // between rounds. The bytes go in exactly as given, so a caller with text must include the
    // closing null. An ASSERT that fails here leaves this helper but not the test that called it.
    static void Put(UINT format, const std::string& bytes) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        // SetClipboardData needs a movable block and owns it once it succeeds, so the block isn't
        // freed here.
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
        GlobalUnlock(h);
        EXPECT_NE(SetClipboardData(format, h), nullptr);
        CloseClipboard();
    }
    // A 2 x 2 bitmap of 24 bits (a packed DIB: the info header, then the rows).
    static std::string Bitmap() {
        // A row of two pixels takes 6 bytes and is padded to a multiple of 4, so 8; two rows make
        // the 16 bytes after the 40-byte header. Fields not set below stay zero, among them the
        // compression, which means plain pixels.
        std::string dib(40 + 16, '\0');
        // Copies the number in the machine's own byte order, which fits the header's little-endian
        // fields on a little-endian machine.
        auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&dib[at], &v, 4); };
        put32(0, 40);
        put32(4, 2);
        put32(8, 2);
        // Planes and bits per pixel are 16-bit fields. Setting the low byte is enough because the
        // high byte is already zero.
        dib[12] = 1;   // planes
        dib[14] = 24;  // bits per pixel
        put32(20, 16);
        for (size_t i = 40; i < dib.size(); ++i) dib[i] = char(0x80);
        return dib;
    }
    static std::string ImageBytes(CDocImage* image, int32_t* type) {
        TQHandle h = 0;
        uint32_t fileType = 0;
        if (!image || image->GetData(&h, type, &fileType) != 0 || !h) return "<none>";
        std::string s = HandleBytes(h);
        TQDispose(&h);
        return s;
    }
    std::unique_ptr<CParcelClipboard> clip;
};

TEST_F(ClipboardPasteTest, ABitmapPastedAsAPngBackgroundLeavesTheTextAndUndoesInOneStep) {
    Put(CF_DIB, Bitmap());
    MakeEditPane("ab");
    pane->SetSelect(1, 1, 0, 0, 0);
    // The last argument chooses the place: 1 makes the picture the background, 0 puts it into the
    // text.
    pane->Paste(0, dtPNG, 1);
    CDocImage* image = pane->GetDocProps().bgImage;
    ASSERT_NE(image, nullptr);
    int32_t type = 0;
    // Only a bitmap was put on the clipboard, so the PNG signature shows that a conversion took
    // place on the way.
    EXPECT_EQ(ImageBytes(image, &type).substr(0, 4), "\x89PNG") << "the clipboard renders its bitmap";
    EXPECT_EQ(type, dtPNG);
    EXPECT_EQ(Text(), "ab") << "the text is untouched";
    // The mask requires bits 0x02 and 0x10 to be set and 0x20, 0x40 and 0x80 to be clear. The bits
    // it leaves out may have any value.
    EXPECT_EQ(pane->GetDocProps().bgFlags & 0xF2, 0x12) << "shown, tiled";
    pane->Undo();
    EXPECT_EQ(pane->GetDocProps().bgImage, nullptr) << "one undo step takes the background away";
    EXPECT_EQ(Text(), "ab");
}

// A picture pasted into the text lands where the caret is, as a picture file
// inserted there does, and one undo step takes it out again.
TEST_F(ClipboardPasteTest, ABitmapPastedInlineBecomesAPictureAtTheCaret) {
    // Asking for PNG by name and asking for 0, which names no type, must lead to the same picture.
    for (int32_t asked : {int32_t(dtPNG), int32_t(0)}) {
        Put(CF_DIB, Bitmap());
        MakeEditPane("ab");
        pane->SetSelect(1, 1, 0, 0, 0);
        pane->Paste(0, asked, 0);
        auto* picture = dynamic_cast<CBodyPicture*>(pane->ObjectFromOffset(1, nullptr, nullptr));
        ASSERT_NE(picture, nullptr) << asked;
        int32_t type = 0;
        EXPECT_EQ(ImageBytes(picture->GetImage(), &type).substr(0, 4), "\x89PNG") << asked;
        EXPECT_EQ(pane->GetDocProps().bgImage, nullptr) << asked;
        const std::string text = Text();
        // The picture stands on text of its own, so the text grows beyond "ab". With "a" still
        // first and "b" still last, that text can only lie between them.
        ASSERT_GT(text.size(), 2u) << asked;
        EXPECT_EQ(text.front(), 'a');
        EXPECT_EQ(text.back(), 'b');
        pane->Undo();
        EXPECT_EQ(Text(), "ab") << asked;
        win->Dispose();
        win = nullptr;
        QvResetClipboard();
    }
}

// A picture dragged in from another program, offered before its text, goes in
// as a picture where it is dropped; without the insert-images privilege a
// picture alone is refused.
TEST_F(ClipboardPasteTest, ADroppedPictureGoesInAsAPicture) {
    Put(CF_DIB, Bitmap());
    // The parcel clipboard is used to turn the bitmap into a real PNG, which then serves as the
    // dropped data.
    std::unique_ptr<CParcel> rendered(gpClipboard->GetParcel(dtPNG));
    ASSERT_TRUE(rendered);
    const std::string png = ParcelData(rendered.get(), dtPNG);
    ASSERT_EQ(png.substr(0, 4), "\x89PNG");
    // Both types carry the PNG bytes. Had the pane taken the text, those bytes would stand in the
    // document as characters and the search below would find no picture.
    TypesParcel drop({dtPNG, dtText}, png);
    MakeEditPane("ab");
    pane->SetSelect(1, 1, 0, 0, 0);
    ASSERT_EQ(pane->DragAction(3, 0, TQPoint{20, 10}, &drop), 1);
    const std::string text = Text();
    ASSERT_GT(text.size(), 2u);
    CBodyPicture* picture = nullptr;
    // The point of the drop is given in pane coordinates, so the test doesn't assume an offset and
    // searches the text for the first picture.
    for (int32_t at = 0; at < int32_t(text.size()) && !picture; ++at)
        picture = dynamic_cast<CBodyPicture*>(pane->ObjectFromOffset(at, nullptr, nullptr));
    ASSERT_NE(picture, nullptr) << text;
    int32_t type = 0;
    EXPECT_EQ(ImageBytes(picture->GetImage(), &type), png);
    pane->Undo();
    EXPECT_EQ(Text(), "ab");
    pane->SetEditPrivs(3);
    TypesParcel pictureOnly({dtPNG}, png);
    EXPECT_EQ(pane->DragAction(3, 0, TQPoint{20, 10}, &pictureOnly), 0);
    EXPECT_EQ(Text(), "ab");
}

// The pictures of a pane, in the order of the text.
std::vector<CBodyPicture*> Pictures(CDocEditPane* pane) {
    std::vector<CBodyPicture*> pictures;
    // Follows the linked runs from the first. The class is checked before the cast, which is what
    // makes the static cast valid; runs without an object are passed over.
    for (CStyleRun* r = pane->GetStyleManager().FirstRun(); r; r = r->next)
        if (r->object && r->object->ClassID() == kClassBodyPicture) pictures.push_back(static_cast<CBodyPicture*>(r->object));
    return pictures;
}

// A picture copied out of one document and pasted into another arrives whole:
// its bytes and an attachment name of its own, standing on its name text.
TEST_F(ClipboardPasteTest, APictureCopiedIntoAnotherDocumentArrivesWithItsData) {
    const std::string png = RedPng();
    MakeEditPane("ab");
    pane->SetSelect(1, 1, 0, 0, 0);
    TQHandle data = 0;
    TQPtrToHandle(png.data(), &data, uint32_t(png.size()));
    ASSERT_EQ(pane->InsertImage(&data, dtPNG, 0, 1), 1);
    CDocParcel parcel;
    ASSERT_EQ(pane->CopyToParcel(0, int32_t(pane->HowMuchData()), &parcel, kContentWithSource), 1);
    // The source document goes away before the paste, so the parcel must hold the picture's data
    // itself and not lean on the document it came from.
    win->Dispose();
    win = nullptr;

    MakeEditPane("xy");
    pane->SetSelect(1, 1, 0, 0, 0);
    ASSERT_EQ(pane->PasteDocParcel(&parcel, kActionPaste, nullptr, 1, 0), 1);
    const std::vector<CBodyPicture*> pictures = Pictures(pane);
    ASSERT_EQ(pictures.size(), 1u) << Text();
    int32_t type = 0;
    EXPECT_EQ(ImageBytes(pictures[0]->GetImage(), &type), png);
    EXPECT_EQ(type, dtPNG);
    ASSERT_TRUE(pictures[0]->GetImage()->AttachName());
    EXPECT_FALSE(pictures[0]->GetImage()->AttachName()->empty());
    EXPECT_EQ(pane->ImageCount(), 1);
    TQPoint size{};
    EXPECT_TRUE(pictures[0]->GetImage()->GetSize(&size));
    // The test picture is 3 wide and 2 high; the other tests that use it expect the same size.
    EXPECT_EQ(size.x, 3);
    EXPECT_EQ(size.y, 2);
}

// RTF brings its pictures without text of their own: each goes in as a picture
// on its name text, between the text around it, by every road RTF comes in.
TEST_F(ClipboardPasteTest, PicturesInRtfArriveBetweenTheirText) {
    std::string dib;
    // Writes each byte as two hex digits, high half first, so 0x80 becomes "80" and the 56 bytes
    // become 112 digits. The loop variable is unsigned because a negative char would index outside
    // the digits.
    for (unsigned char b : Bitmap()) {
        static const char digits[] = "0123456789abcdef";
        dib += digits[b >> 4];
        dib += digits[b & 15];
    }
    // The space after the height only ends that control word, while the one after the closing
    // brace is text. That is why " def" is expected with its space.
    const std::string rtf = "{\\rtf1 abc{\\pict\\dibitmap0\\picw2\\pich2 " + dib + "} def}";
    for (const char* road : {"pasted", "put on the clipboard"}) {
        SCOPED_TRACE(road);
        MakeEditPane();
        if (std::string(road) == "pasted") {
            CDocParcel parcel;
            TQHandle h = 0;
            TQPtrToHandle(rtf.data(), &h, uint32_t(rtf.size()));
            ASSERT_TRUE(parcel.SetData(&h, dtRTF, 1252));
            ASSERT_EQ(pane->PasteDocParcel(&parcel, kActionPaste, nullptr, 1, 0), 1);
        } else {
            Put(RegisterClipboardFormatA("Rich Text Format"), rtf);
            pane->Paste(0, dtRTF, 0);
        }
        const std::vector<CBodyPicture*> pictures = Pictures(pane);
        ASSERT_EQ(pictures.size(), 1u) << Text();
        const std::string text = Text();
        EXPECT_EQ(text.substr(0, 3), "abc");
        // "abc" and " def" make 7 characters; anything beyond that is the text the picture stands
        // on.
        EXPECT_GT(text.size(), 7u) << "the picture stands on text of its own";
        EXPECT_EQ(text.substr(text.size() - 4), " def");
        int32_t type = 0;
        // Two hex digits stand for one byte, so half the digits is the size the picture's data
        // must have. Only the size is compared here.
        EXPECT_EQ(ImageBytes(pictures[0]->GetImage(), &type).size(), dib.size() / 2);
        TQPoint size{};
        EXPECT_TRUE(pictures[0]->GetImage()->GetSize(&size));
        EXPECT_EQ(size.x, 2) << "the picture can be shown";
        pane->Undo();
        EXPECT_EQ(Text(), "");
        win->Dispose();
        win = nullptr;
        QvResetClipboard();
    }
}

// A document pandoc wrote, with accented letters, typographic quotes and a
// PNG, inserted as a file: all of it arrives.
TEST_F(ClipboardPasteTest, AnRtfFileFromPandocOpensWithItsPictureAndItsAccents) {
    qvharness::ScopedProgramResources program;
    const std::string dir = Dir();
    // Both temporary streams close at the end of their statements, so the picture and the markdown
    // are complete on disk before pandoc runs.
    std::ofstream(dir + "/red.png", std::ios::binary) << RedPng();
    std::ofstream(dir + "/doc.md") << "caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D ![](red.png) end\n";
    int status = -1;
    // Pandoc runs inside the folder because the markdown names the picture by a relative path. Its
    // error output is merged into the result so that a failure explains itself.
    const std::string out =
        CommandOutput("cd '" + dir + "' && pandoc -s -f markdown -t rtf doc.md -o doc.rtf 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    std::string path;
    ASSERT_TRUE(QvPathFromNative(dir + "/doc.rtf", path));
    MakeEditPane();
    CFile* file = CFile::NewDiskFile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->IByPath(path.c_str()), 0);
    // This form of InsertImage takes a file, and here it brings in a whole RTF document, text and
    // picture together. The test disposes the file object afterwards.
    EXPECT_EQ(pane->InsertImage(file, 0, 1), 1);
    file->Dispose();
    const std::string text = Text();
    // The markdown was written in UTF-8, but the pane's text has one byte per character: the
    // accented letter arrives as 0xE9 and the quotes as 0x93 and 0x94.
    EXPECT_NE(text.find("caf\xE9 \x93quoted\x94 "), std::string::npos) << text;
    EXPECT_NE(text.find(" end"), std::string::npos) << text;
    const std::vector<CBodyPicture*> pictures = Pictures(pane);
    ASSERT_EQ(pictures.size(), 1u) << text;
    int32_t type = 0;
    EXPECT_EQ(ImageBytes(pictures[0]->GetImage(), &type), RedPng());
    TQPoint size{};
    EXPECT_TRUE(pictures[0]->GetImage()->GetSize(&size));
    EXPECT_EQ(size.x, 3);
    EXPECT_EQ(size.y, 2);
}

TEST_F(ClipboardPasteTest, ATextTypeAskedAsBackgroundPastesAsText) {
    // The length 7 includes the closing null after the six letters.
    Put(CF_TEXT, std::string("pasted", 7));
    MakeEditPane("x");
    pane->SetSelect(1, 1, 0, 0, 0);
    pane->Paste(0, dtText, 1);
    // The request for a background has no effect on a text type. The space after "x" isn't in the
    // pasted data; the paste puts it between the two words.
    EXPECT_EQ(Text(), "x pasted");
    EXPECT_EQ(pane->GetDocProps().bgImage, nullptr);
}

// The clipboard holds plain text alone, and the styled type is asked for by name. The paste must
// fall back on the plain text instead of doing nothing.
TEST_F(ClipboardPasteTest, OldStyledTextTakesTheClipboardsPlainText) {
    Put(CF_TEXT, std::string("plain words", 12));
    MakeEditPane();
    pane->Paste(0, dtMacStylText, 0);
    EXPECT_EQ(Text(), "plain words");
    pane->Undo();
    EXPECT_EQ(Text(), "");
}

}  // namespace
}  // namespace edtest

namespace edtest {
namespace {

// A picture as a data: URI, as browsers and pandoc write it into HTML.
std::string HtmlDataUri(const std::string& png) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out = "data:image/png;base64,";
    // Packs three bytes into 24 bits and writes them as four digits of 6 bits. The first bytes of
    // a PNG, 0x89 0x50 0x4E, split into 34, 21, 1 and 14, which gives "iVBO".
    for (size_t i = 0; i < png.size(); i += 3) {
        // The cast to an unsigned byte keeps a value such as 0x89 from being sign-extended over
        // the higher bits.
        uint32_t v = uint32_t(uint8_t(png[i])) << 16;
        if (i + 1 < png.size()) v |= uint32_t(uint8_t(png[i + 1])) << 8;
        if (i + 2 < png.size()) v |= uint8_t(png[i + 2]);
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        // Padding fills the last group: one byte left over gives two digits and "==", two bytes
        // give three digits and one "=".
        out += i + 1 < png.size() ? kDigits[(v >> 6) & 63] : '=';
        out += i + 2 < png.size() ? kDigits[v & 63] : '=';
    }
    return out;
}

}  // namespace

// HTML another program put on the clipboard (a browser's copy) pastes with its
// looks: the faces, the font's colour, size and face from tags and from style
// attributes, paragraphs and line breaks, entities in the document's
// character set, links, and pictures of data: URIs; the head, scripts and
// styles leave nothing.
TEST_F(ClipboardPasteTest, HtmlOfAnotherProgramPastesWithItsLooks) {
    // What one word must look like after the paste. The "any" values leave a property unchecked,
    // so a case tests only what its HTML sets.
    struct Look {
        const char* word;
        int face;  // the face bits the word's style has (bold 1, italic 2, underline 4)
        int size;  // 0: any
        uint32_t colour;  // 0xRRGGBB; ~0u: any
        const char* font;  // null: any
    };
    struct Case {
        const char* what;
        std::string html;
        std::string text;
        std::vector<Look> looks;
    };
    // The expected values follow HTML's rules: font size 5 becomes 18 points and size 2 becomes
    // 10, navy is 0x000080, and the first family of a list is the one used. Face bits add up, so
    // italic with underline is 6. Characters are expected as single bytes, the euro sign as 0x80.
    const Case cases[] = {
        {"faces",
         "<html><head><title>T</title><style>p{}</style></head><body><p>plain <b>bold</b> <i>it</i> "
         "<u>under</u> <strong><em>both</em></strong></p><script>var x;</script></body></html>",
         "plain bold it under both",
         {{"plain", 0, 0, ~0u, nullptr}, {"bold", 1, 0, ~0u, nullptr}, {"it", 2, 0, ~0u, nullptr},
          {"under", 4, 0, ~0u, nullptr}, {"both", 3, 0, ~0u, nullptr}}},
        {"font tags",
         "<font color=\"#ff0000\" size=\"5\" face=\"Courier New, monospace\">red</font> "
         "<font color=navy size=2>small</font>",
         "red small",
         {{"red", 0, 18, 0xFF0000, "Courier New"}, {"small", 0, 10, 0x000080, nullptr}}},
        {"style attributes",
         "<span style=\"color: rgb(0, 128, 0); font-size: 14pt; font-weight: bold; font-family: 'Liberation "
         "Sans'\">green</span> <span style=\"font-style:italic;text-decoration:underline\">slanted</span>",
         "green slanted",
         {{"green", 1, 14, 0x008000, "Liberation Sans"}, {"slanted", 6, 0, ~0u, nullptr}}},
        {"paragraphs and breaks", "<p>one</p>\n<p>two<br>three</p><div>four</div>", "one\rtwo\rthree\rfour", {}},
        {"white space collapsed", "<p>  a \n\t b  </p>", "a b", {}},
        {"entities in the document's characters", "caf&eacute; &ldquo;q&rdquo; 5&nbsp;&euro;",
         "caf\xE9 \x93q\x94 5\xA0\x80", {}},
        {"headings", "<h1>Title</h1><p>body</p>", "Title\rbody", {{"Title", 1, 24, ~0u, nullptr}, {"body", 0, 0, ~0u, nullptr}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeEditPane();
        // The HTML is put on the clipboard with a closing null, which must not show up in the
        // pasted text.
        Put(RegisterClipboardFormatA("text/html"), c.html + std::string(1, '\0'));
        pane->Paste();
        // Returns at the end are stripped before comparing, so a case doesn't depend on whether
        // the last paragraph leaves one.
        std::string text = Text();
        while (!text.empty() && text.back() == '\r') text.pop_back();
        EXPECT_EQ(text, c.text);
        for (const Look& l : c.looks) {
            // Finds the first occurrence, so a word listed in a case must not appear earlier in
            // that case's text.
            const size_t at = text.find(l.word);
            ASSERT_NE(at, std::string::npos) << l.word;
            // One past the start lies inside the word and not on the border with the run before
            // it. This needs words of at least two letters, as "it" has.
            CTextStyle* s = pane->NearestTextStyle(int32_t(at) + 1, 1);
            ASSERT_NE(s, nullptr) << l.word;
            // The three bits must match exactly, so a face that spills over from a neighbouring
            // word fails as well as one that is missing.
            EXPECT_EQ(s->face & 7, l.face) << l.word;
            if (l.size) EXPECT_EQ(s->size, l.size) << l.word;
            // A colour fills only the low 24 bits, so a value with all bits set can't be mistaken
            // for a real one.
            if (l.colour != ~0u) {
                const TQRGBColour rgb = s->GetForeColour();
                EXPECT_EQ((uint32_t(rgb.red) << 16) | (uint32_t(rgb.green) << 8) | rgb.blue, l.colour) << l.word;
            }
            if (l.font) {
                ASSERT_TRUE(s->font && s->font->name) << l.word;
                EXPECT_EQ(*s->font->name, l.font) << l.word;
            }
        }
        win->Dispose();
        win = nullptr;
        QvResetClipboard();
    }

    // A link and a picture of a data: URI between the words; a picture of
    // another source is left out.
    MakeEditPane();
    // Two pictures are offered, one carried in the HTML itself and one named by an address. The
    // checks expect a single picture and no trace of the second one's name in the text.
    Put(RegisterClipboardFormatA("text/html"),
        "<p>see <a href=\"http://example.com/a\">the site</a> <img src=\"" + HtmlDataUri(RedPng()) +
            "\"> <img src=\"http://example.com/b.png\"> end</p>" + std::string(1, '\0'));
    pane->Paste();
    const std::string text = Text();
    EXPECT_EQ(text.substr(0, 4), "see ") << text;
    // The link's address appears in the text itself because the marker in front of the link's
    // words spells it out.
    EXPECT_NE(text.find("http://example.com/a"), std::string::npos) << text;
    EXPECT_EQ(text.find("b.png"), std::string::npos) << text;
    const std::vector<CBodyPicture*> pictures = Pictures(pane);
    ASSERT_EQ(pictures.size(), 1u) << text;
    TQPoint size{};
    EXPECT_TRUE(pictures[0]->GetImage()->GetSize(&size));
    EXPECT_EQ(size.x, 3);
    EXPECT_EQ(size.y, 2);
}

}  // namespace edtest
