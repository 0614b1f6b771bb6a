// Pictures in the pane: equal pictures share one document image, different
// ones with the same file name get unique names, zooming the selected picture,
// and the background placement rules.
#include <gtest/gtest.h>

#include "document/docimage.h"
#include "editor/docupdatecontrol.h"
#include <filesystem>
#include <fstream>

#include "platform/filedialog.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "tests/editor/edit_fixture.h"
#include "tests/harness/form_harness.h"
#include "tests/support/scripted_display.h"
#include "tests/support/scripted_file_dialogs.h"
#include "tests/support/test_home.h"

namespace edtest {
namespace {

// Adds one helper to the edit fixture: the image calls take picture data by the address of a
// handle, so a test needs its literal bytes in that form.
class ImagesTest : public EditTest {
protected:
    // The size comes from the string, not from a terminator, so a zero byte inside the data counts
    // as part of the picture.
    TQHandle Bytes(const std::string& b) {
        TQHandle h = 0;
        TQPtrToHandle(b.data(), &h, uint32_t(b.size()));
        return h;
    }
};

// The caret sits between "a" and "b". Sharing concerns the image only: each insertion still gets
// its own picture in the text and its own undo step.
TEST_F(ImagesTest, TheSamePictureInsertedTwiceSharesOneImage) {
    MakeEditPane("ab");
    pane->SetSelect(1, 1, 0, 0, 0);
    TQHandle first = Bytes("not really a picture, but bytes");
    ASSERT_EQ(pane->InsertImage(&first, dtPNG, 0, 1), 1);
    // Made afresh from equal bytes, so it is the contents that have to match.
    TQHandle second = Bytes("not really a picture, but bytes");
    ASSERT_EQ(pane->InsertImage(&second, dtPNG, 0, 1), 1);
    EXPECT_EQ(pane->ImageCount(), 1);
    int pictures = 0;
    CDocImage* shared = nullptr;
    // The image count alone would not prove that both pictures use that image, so the runs are
    // walked and each picture's image is compared with the first one found.
    for (CStyleRun* r = pane->GetStyleManager().FirstRun(); r; r = r->next)
        if (r->object && r->object->ClassID() == kClassBodyPicture) {
            ++pictures;
            CDocImage* image = static_cast<CBodyPicture*>(r->object)->GetImage();
            if (!shared) shared = image;
            EXPECT_EQ(image, shared);
        }
    EXPECT_EQ(pictures, 2);
    // Two separate entries of kind 15, which is why two undos are needed to get back to "ab".
    EXPECT_EQ(Chain(), "15 15* ");
    pane->Undo();
    pane->Undo();
    EXPECT_EQ(Text(), "ab");
}

// The names are only required to differ; how the second one is made unique is left open. The 9
// passed with each name is the length of "photo.png".
TEST_F(ImagesTest, DifferentPicturesWithOneFileNameGetUniqueNames) {
    MakeEditPane();
    TQHandle a = Bytes("first picture's bytes"), b = Bytes("second picture's bytes");
    CDocImage* one = pane->AddNewDocImage(&a, dtPNG, "photo.png", 9, 0, 0, -1, -1, -1, 0);
    CDocImage* two = pane->AddNewDocImage(&b, dtPNG, "photo.png", 9, 0, 0, -1, -1, -1, 0);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_NE(one, two);
    EXPECT_EQ(pane->ImageCount(), 2);
    // Both names must exist before the next line dereferences them, so a missing one stops the
    // test here.
    ASSERT_TRUE(one->AttachName() && two->AttachName());
    EXPECT_NE(*one->AttachName(), *two->AttachName());
    // Deletion takes out just the image it is given: the count falls from 2 to 1, and the pane
    // then denies knowing the deleted pointer.
    EXPECT_EQ(pane->DeleteImage(two), 1);
    EXPECT_EQ(pane->ImageCount(), 1);
    EXPECT_FALSE(pane->IsValidImage(two));
}

// Half of 101 is 50.5 and the half pixel is dropped, giving 50; the width of 60 halves evenly to
// 30.
TEST_F(ImagesTest, ZoomingToHalfOfA101PixelPictureGivesHeight50AndUndoes) {
    MakeEditPane();
    auto* picture = new CBodyPicture;
    picture->SetHeight(101);
    picture->SetWidth(60);
    // The text is "aPb", so the picture stands at offset 1 and the selection 1 to 2 covers exactly
    // it.
    Build({{"a", nullptr}, {"P", new CPictureStyle(&pane->GetDefaultStyle()), picture}, {"b", nullptr}});
    pane->SetSelect(1, 2, 0, 0, 0);
    pane->SetSelObject(picture);
    // A zoom of 1000 is refused with 0, and the 50 that follows still yields half of the starting
    // height.
    EXPECT_EQ(pane->ZoomSelectedImage(1000), 0);
    ASSERT_EQ(pane->ZoomSelectedImage(50), 1);
    // The object is looked up again by offset, so the check holds whether a zoom or an undo
    // changes the picture itself or puts another in its place.
    EXPECT_EQ(pane->ObjectFromOffset(1, nullptr, nullptr)->height, 50);
    EXPECT_EQ(pane->ObjectFromOffset(1, nullptr, nullptr)->width, 30);
    pane->Undo();
    EXPECT_EQ(pane->ObjectFromOffset(1, nullptr, nullptr)->height, 101);
}

// A request is settled against the modes already set. Asking for 0x60 over 0x80 leaves no
// placement usable in this view, so 0x80 stays; asking for 0x83 over 0x10 brings a usable one,
// which replaces 0x10 and keeps the low bits 0x03.
TEST_F(ImagesTest, BackgroundPlacementKeepsOneBitAndNoCentreInTheNormalView) {
    MakeEditPane("x");
    struct Case {
        uint16_t current, asked, result;
    };
    const Case cases[] = {
        {0x10, 0x30, 0x10},  // tile wins over centre
        {0x80, 0x60, 0x80},  // centre and stretch in view mode 0: top left stays
        {0x10, 0x40, 0x10},  // stretch in view mode 0: tile stays
        {0x10, 0x83, 0x83},  // colour and picture bits kept
    };
    for (const Case& c : cases) {
        // The first call sets the state the second one may fall back on. One pane serves all the
        // cases, so each must set its own start.
        pane->SetBackgroundModes(c.current);
        pane->SetBackgroundModes(c.asked);
        EXPECT_EQ(pane->GetBackgroundModes(), c.result) << std::hex << c.current << " " << c.asked;
    }
    // The same 0x20 that gives way in the normal view is accepted alone in page view.
    pane->SetViewMode(kViewPage);
    pane->SetBackgroundModes(0x20);
    EXPECT_EQ(pane->GetBackgroundModes(), 0x20);
}


// A host that notes which images the pane asks it to fetch.
class FetchingHost : public RecordingHost {
public:
    // Notes the request and delivers nothing. An image without a name is noted as "(none)", so an
    // unexpected request shows up in the comparison and no null name is dereferenced.
    int RequestAttachmentByName(CDocImage* image, int forSave) override {
        asked.push_back(image && image->AttachName() ? *image->AttachName() : "(none)");
        return 0;
    }
    std::vector<std::string> asked;
};

// A fetch needs three things at once: images shown, an image not yet initialized, and an arrived
// name equal to the image's whole name. The first case meets them all, and each later one breaks a
// single condition.
TEST_F(ImagesTest, AnArrivedAttachmentIsFetchedOnlyForAnImageWaitingForItsDataWhileImagesShow) {
    struct Case {
        const char* name;
        int imagesShown;
        int32_t viewState;
        const unsigned char* arrived;
        std::vector<std::string> asked;
    };
    // An image whose data has not come has no type, so its name keeps no suffix.
    static const unsigned char kPhoto[] = "\x05photo";
    // The first byte is the name's length. A hex escape takes in all hex digits after it, so a
    // name starting with a to f would have to be split from its length byte.
    static const unsigned char kOther[] = "\x05other";
    // Four of the five bytes agree, so a comparison over the arrived length alone would wrongly
    // match "photo".
    static const unsigned char kPrefix[] = "\x04phot";
    const Case cases[] = {
        {"waiting", 1, kViewUnInitialized, kPhoto, {"photo"}},
        {"images hidden", 0, kViewUnInitialized, kPhoto, {}},
        {"already downloading", 1, kViewDownloading, kPhoto, {}},
        {"another name", 1, kViewUnInitialized, kOther, {}},
        {"a prefix of the name", 1, kViewUnInitialized, kPrefix, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeEditPane();
        FetchingHost fetching;
        pane->SetHost(&fetching);
        // The null data handle makes an image known by name only, which is the one an arriving
        // attachment can complete.
        CDocImage* image = pane->AddNewDocImage(nullptr, dtPNG, "photo", 5, 0x1234, 0, -1, -1, -1, 0);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(*image->AttachName(), "photo");
        image->SetViewState(c.viewState);
        pane->EnableImages(c.imagesShown);
        // The result is 0 in every case, so only the host's list tells a fetch from none.
        EXPECT_EQ(pane->NewEmbeddedAttachment(0, c.arrived), 0);
        EXPECT_EQ(fetching.asked, c.asked);
        // The fetching host dies with this pass of the loop, so the fixture's host goes back
        // before the window is disposed of.
        pane->SetHost(&host);
        win->Dispose();
        win = nullptr;
    }
}


TEST_F(ImagesTest, AFileChosenInTheOpenDialogComesInAsAPictureOrAsText) {
    // The program's table of file suffixes tells the kinds apart.
    qvharness::ScopedProgramResources program;
    const auto dir = std::filesystem::path(qvtest::Home()) / "insert";
    std::filesystem::create_directories(dir);
    const std::string pictureBytes = "the bytes of a picture";
    // Each temporary stream closes at the end of its statement, so the file is complete before the
    // pane reads it. Binary mode keeps the bytes exact for the later comparison.
    std::ofstream(dir / "photo.png", std::ios::binary) << pictureBytes;
    std::ofstream(dir / "notes.txt", std::ios::binary) << "typed notes";
    // Turns a name in the test folder into the path form the scripted dialog answers with. The
    // file need not exist: "gone.png" has to convert too.
    auto winPath = [&](const char* name) {
        std::string path;
        EXPECT_TRUE(QvPathFromNative((dir / name).string(), path));
        return path;
    };
    struct Case {
        const char* name;
        std::string answer;  // empty: Cancel
        int result;
        int images;
        const char* text;  // the text afterwards, or null when a picture came in
    };
    const Case cases[] = {
        {"a picture file", winPath("photo.png"), 1, 1, nullptr},
        {"a text file", winPath("notes.txt"), 1, 0, "atyped notes"},
        {"cancelled", "", 0, 0, "a"},
        {"a file that is not there", winPath("gone.png"), 0, 0, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeEditPane("a");
        pane->SetSelect(1, 1, 0, 0, 0);
        QvClearRecordedFileDialogs();
        QvScriptFileDialogAnswers({c.answer});
        // With no file given, the pane asks the user. The cast picks the overload that takes a
        // file.
        EXPECT_EQ(pane->InsertImage(static_cast<CFile*>(nullptr), 0, 1), c.result);
        EXPECT_EQ(QvRecordedFileDialogs().size(), 1u) << "the user picks the file";
        EXPECT_EQ(pane->ImageCount(), c.images);
        if (c.text) {
            EXPECT_EQ(Text(), c.text);
        } else {
            CBodyPicture* picture = nullptr;
            for (CStyleRun* r = pane->GetStyleManager().FirstRun(); r; r = r->next)
                if (r->object && r->object->ClassID() == kClassBodyPicture) picture = static_cast<CBodyPicture*>(r->object);
            ASSERT_NE(picture, nullptr);
            TQHandle data = 0;
            int32_t type = 0;
            uint32_t fileType = 0;
            // The handle filled in here is the test's to dispose of, after its bytes have been
            // compared.
            ASSERT_EQ(picture->GetImage()->GetData(&data, &type, &fileType), 0);
            EXPECT_EQ(HandleBytes(data), pictureBytes);
            EXPECT_EQ(type, dtPNG) << "the kind comes from the name's suffix";
            TQDispose(&data);
            ASSERT_TRUE(picture->GetImage()->AttachName());
            EXPECT_EQ(*picture->GetImage()->AttachName(), "photo.png") << "attached under the file's own name";
        }
        // Where nothing came in there is no step to undo.
        if (c.result) {
            pane->Undo();
            EXPECT_EQ(Text(), "a") << "one undo step";
        }
        win->Dispose();
        win = nullptr;
    }
}


// The program's own open dialog, titled "Insert Image", takes the file's path
// typed into its name field: a path of this system or one in the Windows form;
// Cancel, an empty name or a file that is not there inserts nothing.
TEST_F(ImagesTest, TheOpenDialogTakesThePictureFilesTypedPath) {
    qvharness::ScopedProgramResources program;
    const auto dir = std::filesystem::path(qvtest::Home()) / "typed";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "photo.png", std::ios::binary) << "picture bytes";
    std::ofstream(dir / "notes.txt", std::ios::binary) << "typed notes";
    std::string winNotes;
    ASSERT_TRUE(QvPathFromNative((dir / "notes.txt").string(), winNotes));
    // Taking the presenter away makes the program's own dialog appear. The call returns the
    // previous presenter, which the guard below puts back even when an assertion leaves the test
    // early.
    QvFileDialogPresenter presenter = QvSetFileDialogPresenter(nullptr);
    struct Restore {
        QvFileDialogPresenter p;
        ~Restore() { QvSetFileDialogPresenter(p); }
    } restore{presenter};
    struct Case {
        const char* name;
        TQDialogAnswer answer;
        int result, images;
        const char* text;
    };
    // The cancelled case types a path that exists, so the button alone decides it. The text is
    // compared only for cases that bring in no picture.
    const Case cases[] = {
        {"a path of this system", {IDOK, {{kQvFileNameID, (dir / "photo.png").string()}}}, 1, 1, "a"},
        {"a Windows path", {IDOK, {{kQvFileNameID, winNotes}}}, 1, 0, "atyped notes"},
        {"cancelled", {IDCANCEL, {{kQvFileNameID, (dir / "photo.png").string()}}}, 0, 0, "a"},
        {"nothing typed", {IDOK, {{kQvFileNameID, ""}}}, 0, 0, "a"},
        {"no such file", {IDOK, {{kQvFileNameID, (dir / "gone.png").string()}}}, 0, 0, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeEditPane("a");
        pane->SetSelect(1, 1, 0, 0, 0);
        QvClearRecordedFileDialogs();
        TQScriptDialogAnswers({c.answer});
        EXPECT_EQ(pane->InsertImage(static_cast<CFile*>(nullptr), 0, 1), c.result);
        // Nothing may reach the scripted file dialogs here; the question has to appear among the
        // recorded program dialogs.
        EXPECT_TRUE(QvRecordedFileDialogs().empty());
        ASSERT_FALSE(TQRecordedDialogs().empty());
        EXPECT_EQ(TQRecordedDialogs().back().templateId, kQvFileDialogID);
        EXPECT_EQ(TQRecordedDialogs().back().title, "Insert Image");
        EXPECT_EQ(pane->ImageCount(), c.images);
        if (c.images == 0) EXPECT_EQ(Text(), c.text);
        win->Dispose();
        win = nullptr;
    }
}
}  // namespace
}  // namespace edtest
