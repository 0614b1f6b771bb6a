// The text properties dialog: each edited field changes the selection at once;
// Cancel restores it exactly, OK leaves one undo step, "Use Default" applies
// the default style; and the pane keeps one dialog of a kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "editor/propertydialogs.h"
#include "tests/editor/edit_fixture.h"
#include "tests/editor/host_fixture.h"
#include "tests/harness/form_harness.h"
#include "tests/support/handle_text.h"
#include "tests/support/scripted_file_dialogs.h"
#include "tests/support/test_home.h"
#include "document/docimage.h"
#include "platform/paths.h"

#include <filesystem>
#include <fstream>

namespace {

// Opens the property dialogs of an edit pane on a selection or object, edits their fields as a
// user would, and compares the document before, during and after. An edit goes from the form
// through Validate to the pane's styles or objects, where the tests read it back; OK, Cancel or
// Undo then decides what remains. The derived fixtures for links and paragraphs add their own ways
// to open a dialog but share this setup, and with it the order in TearDown: forms first, then the
// pane, then the program resources.
class TextDialog : public edtest::EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        program = std::make_unique<qvharness::ScopedProgramResources>();
    }
    void TearDown() override {
        // Dialogs left open by a failed or unfinished test are closed here, while the pane they
        // act on and the resources their forms came from still exist.
        if (pane) pane->DisposeForms(1);
        EditTest::TearDown();
        program.reset();
    }
    // FormatSelectedObject picks the dialog by what is selected, so this expects a text selection.
    // With another kind of dialog open the cast gives null, which callers check.
    CTextPropFormDlg* Open() {
        EXPECT_EQ(pane->FormatSelectedObject(0), 1);
        return dynamic_cast<CTextPropFormDlg*>(pane->OpenDialog(CDocEditPane::kDialogText));
    }
    // The user edits a field: its value, then the form validates it.
    void Edit(CTextPropFormDlg* dialog, int16_t field, int32_t value) {
        // SetLong by itself just places the value in the box; Validate is the step that makes the
        // dialog apply it to the document. A test that sets a field without validating it relies
        // on a later Validate or command to pick it up.
        CForm* form = dialog->GetForm();
        form->SetLong(field, value);
        form->Validate(form->GetBoxPtr(field));
    }
    // Gives null where the run's style is not a text style, as well as where there is none. The
    // style belongs to the document, so tests look it up again after a change instead of holding
    // on to it.
    const CTextStyle* StyleAt(int32_t offset) {
        return dynamic_cast<const CTextStyle*>(pane->GetStyleManager().StyleFromOffset(offset, 1));
    }
    std::unique_ptr<qvharness::ScopedProgramResources> program;
};

TEST_F(TextDialog, TheFormShowsTheSelectionAndEditsApplyAtOnce) {
    MakeEditPane("plain words here");
    // Offsets 6 up to 11 cover "words": offset 6 is the first changed character, and offset 0
    // stands for the text outside the selection.
    pane->SetSelect(6, 11, 0, 0, 1);
    CTextPropFormDlg* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    CForm* form = dialog->GetForm();
    EXPECT_EQ(form->GetLong(1018), 10);
    EXPECT_EQ(form->GetLong(1000), 0);
    Edit(dialog, 1018, 14);
    Edit(dialog, 1000, 1);
    ASSERT_NE(StyleAt(6), nullptr);
    EXPECT_EQ(StyleAt(6)->size, 14);
    EXPECT_EQ(StyleAt(6)->face & kFaceBold, kFaceBold);
    EXPECT_EQ(StyleAt(0)->size, 10) << "outside the selection nothing changed";
    // Placement: superscript, then subscript, then normal.
    Edit(dialog, 1006, 1);
    // Both placement bits are masked together, so the check also fails if choosing one placement
    // leaves the other's bit set.
    EXPECT_EQ(StyleAt(6)->face & (kFaceSuperscript | kFaceSubscript), kFaceSuperscript);
    Edit(dialog, 1006, 2);
    EXPECT_EQ(StyleAt(6)->face & (kFaceSuperscript | kFaceSubscript), kFaceSubscript);
    Edit(dialog, 1006, 0);
    EXPECT_EQ(StyleAt(6)->face & (kFaceSuperscript | kFaceSubscript), 0);
    EXPECT_EQ(form->GetLong(1000), 1) << "the form follows the working style";
}

TEST_F(TextDialog, CancelRestoresTheTextExactlyAndOkLeavesOneUndoStep) {
    MakeEditPane("plain words here");
    // The snapshot is the stream and not the plain text, because changes of size and face leave
    // the characters as they are and would go unnoticed in Text.
    const std::string before = Stream();
    pane->SetSelect(6, 11, 0, 0, 1);
    CTextPropFormDlg* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Edit(dialog, 1018, 20);
    Edit(dialog, 1001, 1);
    EXPECT_NE(Stream(), before);
    dialog->DoCommand(kCmdPropCancel);
    EXPECT_EQ(pane->OpenDialog(CDocEditPane::kDialogText), nullptr);
    EXPECT_EQ(Stream(), before);
    EXPECT_FALSE(pane->GetUndoer().CanUndo());

    // The second round runs in the same pane and compares with the same snapshot, so it depends on
    // Cancel having left both the document and the undo history as they were.
    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Edit(dialog, 1018, 20);
    Edit(dialog, 1001, 1);
    const std::string after = Stream();
    dialog->DoCommand(kCmdPropOK);
    // The edits were already live, so OK must add no further change; what it settles is that they
    // stay and count as one step.
    EXPECT_EQ(Stream(), after);
    pane->Undo();
    EXPECT_EQ(Stream(), before);
    EXPECT_FALSE(pane->GetUndoer().CanUndo()) << "one step";
}

TEST_F(TextDialog, UseDefaultAppliesTheDefaultStyleAndTheDialogIsOneOfAKind) {
    MakeEditPane("plain words here");
    pane->SetSelect(0, 5, 0, 0, 1);
    CTextPropFormDlg* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Edit(dialog, 1018, 30);
    Edit(dialog, 1002, 1);
    // Both the size and the underline were changed first, so the checks show that the whole style
    // is replaced. The dialog stays open and its size field follows the document.
    dialog->DoCommand(kCmdPropUseDefault);
    EXPECT_EQ(StyleAt(0)->size, pane->GetDefaultStyle().size);
    EXPECT_EQ(StyleAt(0)->face & kFaceUnderline, 0);
    EXPECT_EQ(dialog->GetForm()->GetLong(1018), pane->GetDefaultStyle().size);
    // Opening again replaces the open dialog, which puts its change back.
    Edit(dialog, 1018, 30);
    CTextPropFormDlg* second = Open();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(pane->OpenDialog(CDocEditPane::kDialogText), nullptr);
    // The size 30 was never confirmed with OK, so replacing the dialog acts like Cancel. Tests
    // that reopen this dialog must go on with the new pointer; the paste-as dialog, by contrast,
    // returns the same object.
    EXPECT_EQ(StyleAt(0)->size, 10);
    EXPECT_TRUE(pane->ChildFormOpen());
    pane->DisposeForms(1);
    EXPECT_FALSE(pane->ChildFormOpen());
}

}  // namespace

namespace {

// Adds what the dialogs of inserted objects need: putting a link in the text, opening a dialog by
// its kind, and filling text fields. Setup and teardown are those of the text dialog tests.
class LinkDialog : public TextDialog {
protected:
    // A link inserted at `at` the way "Make Link" does (recorded), selected.
    CBodyLink* InsertLink(int32_t at) {
        EXPECT_EQ(pane->InsertBodyObject(kClassBodyLink, at, 1), 1);
        int32_t s = 0, e = 0;
        // The lookup also reports the range the link's text takes up. Selecting that range and
        // naming the object as the selected one makes FormatSelectedObject open the link's dialog
        // instead of the text dialog. The result is null if no link was inserted.
        auto* link = dynamic_cast<CBodyLink*>(pane->ObjectFromOffset(at, &s, &e));
        pane->SetSelect(s, e, 0, 0, 1);
        pane->SetSelObject(link);
        return link;
    }
    // The argument tells the dialog whether its object was just inserted: with 1, Cancel removes
    // the object again; with 0 it belongs to the document already and Cancel leaves it there.
    CEditFormDlg* OpenKind(CDocEditPane::tDialogKind kind, int arg) {
        EXPECT_EQ(pane->FormatSelectedObject(arg), 1);
        return pane->OpenDialog(kind);
    }
    // The text is placed without validating the field; the command sent afterwards, such as OK or
    // Test, reads it from the form.
    void SetText(CEditFormDlg* dialog, int16_t field, const std::string& text) {
        dialog->GetForm()->SetText(field, text.data(), int32_t(text.size()));
    }
};

TEST_F(LinkDialog, OkStoresTheFormWithoutControlCharactersAndShowsTheUrl) {
    MakeEditPane("see here");
    CBodyLink* link = InsertLink(4);
    ASSERT_NE(link, nullptr);
    CEditFormDlg* dialog = OpenKind(CDocEditPane::kDialogLink, 0);
    ASSERT_NE(dialog, nullptr);
    CForm* form = dialog->GetForm();
    EXPECT_EQ(form->GetLong(1004), 1) << "a new link opens a new window";
    SetText(dialog, 1000, "https://example.org/a\r\n");
    SetText(dialog, 1003, "Example");
    form->SetLong(1004, 2);
    form->Validate(form->GetBoxPtr(1004));
    SetText(dialog, 1002, "side");
    form->SetLong(1006, 1);
    dialog->DoCommand(kCmdPropOK);
    int32_t s = 0, e = 0;
    // The link is looked up again after OK, so the checks read what the document now holds, and s
    // and e get the range of its new, longer text.
    link = dynamic_cast<CBodyLink*>(pane->ObjectFromOffset(4, &s, &e));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->targetURL.value_or(""), "https://example.org/a");
    EXPECT_EQ(link->title.value_or(""), "Example");
    EXPECT_EQ(link->targetWind.value_or(""), "side");
    // Choice 2 in field 1004 is stored as 3 in the two low bits, and the checked box 1006 adds 4,
    // which makes 7.
    EXPECT_EQ(link->linkFlags & 7, 3 | 4);
    // The visible text is built from the address and not from the title "Example", and the line
    // break typed after the address is in neither the stored URL nor this text.
    EXPECT_EQ(Text().substr(4, e - s), "[ https://example.org/a ]");
}

TEST_F(LinkDialog, SameWindowClearsTheCloseBoxAndLeavesNoWindowName) {
    MakeEditPane("see here");
    InsertLink(0);
    CEditFormDlg* dialog = OpenKind(CDocEditPane::kDialogLink, 0);
    ASSERT_NE(dialog, nullptr);
    CForm* form = dialog->GetForm();
    // The close box is checked first so that its clearing can be seen: validating choice 0 in
    // field 1004 has to reset it to 0 and disable the window name.
    form->SetLong(1006, 1);
    form->SetLong(1004, 0);
    form->Validate(form->GetBoxPtr(1004));
    EXPECT_EQ(form->GetLong(1006), 0);
    EXPECT_TRUE(form->GetBoxPtr(1002)->GetAttrs() & kBoxProtected);
    SetText(dialog, 1000, "#top");
    dialog->DoCommand(kCmdPropOK);
    int32_t s = 0, e = 0;
    auto* link = dynamic_cast<CBodyLink*>(pane->ObjectFromOffset(0, &s, &e));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->linkFlags & 7, 0);
    // The window name must be absent, not merely an empty string; the optional tells the two
    // apart.
    EXPECT_FALSE(link->targetWind.has_value());
}

TEST_F(LinkDialog, CancellingTheDialogOfANewLinkRemovesItWithItsInsertion) {
    MakeEditPane("see here");
    // Taken before the link is inserted, since Cancel has to take back the insertion as well as
    // the edits made in the dialog.
    const std::string before = Stream();
    InsertLink(4);
    CEditFormDlg* dialog = OpenKind(CDocEditPane::kDialogLink, 1);
    ASSERT_NE(dialog, nullptr);
    SetText(dialog, 1000, "https://example.org/");
    dialog->DoCommand(kCmdPropCancel);
    EXPECT_EQ(pane->OpenDialog(CDocEditPane::kDialogLink), nullptr);
    EXPECT_EQ(Text(), "see here");
    EXPECT_EQ(Stream(), before);
    EXPECT_FALSE(pane->GetUndoer().CanRedo()) << "the insertion is not offered for redo";
}

TEST_F(LinkDialog, AMarkerTakesItsNameOnOkAndCancelOfANewOneRemovesIt) {
    MakeEditPane("text");
    ASSERT_EQ(pane->InsertBodyObject(kClassBodyLabel, 4, 1), 1);
    int32_t s = 0, e = 0;
    CBodyObject* marker = pane->ObjectFromOffset(4, &s, &e);
    ASSERT_NE(marker, nullptr);
    pane->SetSelect(s, e, 0, 0, 1);
    pane->SetSelObject(marker);
    // Opened with 0, as for a marker that is already part of the document; the second half of the
    // test opens a fresh one with 1 to see Cancel remove it.
    CEditFormDlg* dialog = OpenKind(CDocEditPane::kDialogMarker, 0);
    ASSERT_NE(dialog, nullptr);
    SetText(dialog, 1000, "chapter-2");
    dialog->DoCommand(kCmdPropOK);
    auto* label = dynamic_cast<CBodyLabel*>(pane->ObjectFromOffset(4, &s, &e));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->labelName.value_or(""), "chapter-2");

    ASSERT_EQ(pane->InsertBodyObject(kClassBodyLabel, 0, 1), 1);
    // From here s and e hold the range of the fresh marker at the start, no longer that of
    // "chapter-2". The last check needs this range: after Cancel the text must be shorter by
    // exactly e - s characters.
    CBodyObject* fresh = pane->ObjectFromOffset(0, &s, &e);
    pane->SetSelect(s, e, 0, 0, 1);
    pane->SetSelObject(fresh);
    const std::string withOne = Text();
    dialog = OpenKind(CDocEditPane::kDialogMarker, 1);
    ASSERT_NE(dialog, nullptr);
    dialog->DoCommand(kCmdPropCancel);
    EXPECT_EQ(Text().size() + (e - s), withOne.size());
}

}  // namespace

namespace {

// Works on the property record alone, without a pane or a form. The edits build on each other:
// each one starts from the height, width and zoom the previous one left.
TEST(ImageProperties, SizesKeepTheNaturalProportionWhenAsked) {
    tImageFormProperties p;
    p.naturalHeight = 100;
    p.naturalWidth = 50;
    p.height = 100;
    p.width = 50;
    p.keepAspect = 1;
    // The width follows from the natural 100 x 50: 30 * 50 / 100 = 15. A zoom of 1000 is the value
    // for a size that matches none of the listed ones.
    p.EditHeight(30);
    EXPECT_EQ(p.width, 15);
    EXPECT_EQ(p.zoom, 1000) << "no listed view size gives 30 x 15";
    // The other direction: 25 * 100 / 50 = 50 for the height. Half the natural size is a listed
    // view size, so the zoom becomes 50.
    p.EditWidth(25);
    EXPECT_EQ(p.height, 50);
    EXPECT_EQ(p.zoom, 50);
    p.keepAspect = 0;
    p.EditHeight(70);
    EXPECT_EQ(p.width, 25) << "free proportions";
    EXPECT_FALSE(p.SameAspect());
    // The height of 70 is kept and the width is derived from it, 70 * 50 / 100 = 35; the old width
    // of 25 is dropped.
    p.EditKeepAspect(1);
    EXPECT_EQ(p.width, 35) << "keep-aspect on recomputes the width from the height";
    p.EditViewSize(200);
    EXPECT_EQ(p.height, 200);
    EXPECT_EQ(p.width, 100);
    // Tiny results stay at least one pixel, large ones at most 2000.
    p.EditHeight(1);
    EXPECT_EQ(p.width, 1);
    // The width is cut from 5000 to 2000, and the height that belongs to it, 4000, is cut to 2000
    // as well. At the limit the result is therefore square and no longer in the natural
    // proportion.
    p.EditWidth(5000);
    EXPECT_EQ(p.width, 2000);
    EXPECT_EQ(p.height, 2000);
    // The size returns to the natural height of 100 at zoom 100, although the calls before had
    // left it at the upper limit.
    p.Defaults();
    EXPECT_EQ(p.alignment, 5);
    EXPECT_EQ(p.spacing, 5);
    EXPECT_EQ(p.height, 100);
    EXPECT_EQ(p.zoom, 100);
}

}  // namespace

namespace {

TEST_F(TextDialog, TheImageDialogResizesLiveKeepingTheProportionAndCancelRestores) {
    MakeEditPane();
    auto* picture = new CBodyPicture;
    picture->SetHeight(100);
    picture->SetWidth(50);
    // The document is three runs of one character, so the picture lies at offset 1 and its range
    // is 1 to 2. It has a size but no image data; the dialog takes 100 x 50 as its natural size.
    Build({{"a", nullptr}, {"P", new CPictureStyle(&pane->GetDefaultStyle()), picture}, {"b", nullptr}});
    pane->SetSelect(1, 2, 0, 0, 1);
    pane->SetSelObject(picture);
    ASSERT_EQ(pane->FormatSelectedObject(0), 1);
    auto* dialog = dynamic_cast<CImagePropFormDlg*>(pane->OpenDialog(CDocEditPane::kDialogImage));
    ASSERT_NE(dialog, nullptr);
    CForm* form = dialog->GetForm();
    EXPECT_EQ(form->GetLong(1006), 100) << "natural size";
    EXPECT_EQ(form->GetLong(1007), 1);
    // Only the height is edited; the width becomes 30 * 50 / 100 = 15 in the document and in the
    // form, because the proportion is kept from the start.
    Edit(dialog, 1002, 30);
    EXPECT_EQ(pane->ObjectFromOffset(1, nullptr, nullptr)->height, 30);
    EXPECT_EQ(pane->ObjectFromOffset(1, nullptr, nullptr)->width, 15);
    EXPECT_EQ(form->GetLong(1003), 15) << "the form follows";
    dialog->DoCommand(kCmdPropCancel);
    EXPECT_EQ(pane->ObjectFromOffset(1, nullptr, nullptr)->height, 100);
    EXPECT_EQ(pane->ObjectFromOffset(1, nullptr, nullptr)->width, 50);
}

// The picture in the document and the bytes of its image ("" for none).
struct Shown {
    // Points into the document and is not owned here. It stays null if there is no picture, and
    // has to be fetched again after a step that may replace the picture.
    CBodyPicture* picture = nullptr;
    std::string image;
    // Stays -1 when no picture run with a picture style was found, so it cannot be taken for the
    // alignment 1 that the tests set.
    int32_t alignment = -1;
};
// Walks the style runs from the first and skips those without a picture object. With several
// pictures the last one would win; the documents here hold one.
Shown PictureOf(CDocEditPane* pane) {
    Shown out;
    for (CStyleRun* r = pane->GetStyleManager().FirstRun(); r; r = r->next) {
        if (!r->object || r->object->ClassID() != kClassBodyPicture) continue;
        out.picture = static_cast<CBodyPicture*>(r->object);
        if (CDocImage* image = out.picture->GetImage()) {
            TQHandle data = 0;
            int32_t type = 0;
            uint32_t fileType = 0;
            // Set before the read, so an image whose data cannot be read shows as "?" and is not
            // mistaken for a picture without an image, which leaves the string empty.
            out.image = "?";
            if (image->GetData(&data, &type, &fileType) == 0) out.image = qvtest::HandleBytes(data);
            TQDispose(&data);
        }
        if (auto* style = dynamic_cast<CPictureStyle*>(r->style)) out.alignment = style->pictAlign;
    }
    return out;
}

TEST_F(TextDialog, ReplaceSwapsThePictureKeepingTheFormsAlignmentAndAllReplacementsAreOneStep) {
    qvharness::ScopedProgramResources program;
    const auto dir = std::filesystem::path(qvtest::Home()) / "replace";
    std::filesystem::create_directories(dir);
    // The contents are plain words instead of image data, so a search for "first" or "second" in
    // the stored bytes tells which file the picture came from.
    std::ofstream(dir / "first.png", std::ios::binary) << "first picture";
    std::ofstream(dir / "second.png", std::ios::binary) << "second picture";
    auto winPath = [&](const char* name) {
        std::string path;
        EXPECT_TRUE(QvPathFromNative((dir / name).string(), path));
        return path;
    };
    // Each ending starts from a new pane with the same picture of 100 x 50 without an image;
    // nothing carries over from the Cancel round to the OK round.
    auto open = [&] {
        MakeEditPane();
        auto* picture = new CBodyPicture;
        picture->SetHeight(100);
        picture->SetWidth(50);
        Build({{"a", nullptr}, {"P", new CPictureStyle(&pane->GetDefaultStyle()), picture}, {"b", nullptr}});
        pane->SetSelect(1, 2, 0, 0, 1);
        pane->SetSelObject(picture);
        EXPECT_EQ(pane->FormatSelectedObject(0), 1);
        return dynamic_cast<CImagePropFormDlg*>(pane->OpenDialog(CDocEditPane::kDialogImage));
    };
    // The state both endings must return to: no image bytes, the old size, and the three
    // characters "a", "P" and "b", so a replacement has neither added nor lost a character.
    auto backToStart = [&] {
        const Shown now = PictureOf(pane);
        ASSERT_NE(now.picture, nullptr);
        EXPECT_EQ(now.image, "");
        EXPECT_EQ(now.picture->height, 100);
        EXPECT_EQ(now.picture->width, 50);
        EXPECT_EQ(Text().size(), 3u);
    };

    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        CImagePropFormDlg* dialog = open();
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->GetForm()->GetBoxPtr(1013)->MeOrAnyParentHidden()) << "Replace is offered";
        Edit(dialog, 1000, 1);  // Left

        // An empty answer stands for the user leaving the file dialog without a choice.
        QvScriptFileDialogAnswers({""});
        dialog->DoCommand(kCmdChooseImage);
        EXPECT_EQ(dialog->Replacements(), 0) << "nothing picked, nothing replaced";
        EXPECT_EQ(PictureOf(pane).image, "");

        QvScriptFileDialogAnswers({winPath("first.png")});
        dialog->DoCommand(kCmdChooseImage);
        // The picture is looked up anew after each replacement, because the object known before
        // may no longer be the one in the document.
        Shown now = PictureOf(pane);
        EXPECT_NE(now.image.find("first"), std::string::npos);
        EXPECT_EQ(now.alignment, 1) << "the form's alignment goes to the new picture";
        EXPECT_EQ(dialog->GetForm()->GetLong(1000), 1);

        QvScriptFileDialogAnswers({winPath("second.png")});
        dialog->DoCommand(kCmdChooseImage);
        now = PictureOf(pane);
        EXPECT_NE(now.image.find("second"), std::string::npos);
        EXPECT_EQ(now.alignment, 1);
        EXPECT_EQ(dialog->Replacements(), 2);

        if (!ok) {
            dialog->DoCommand(kCmdPropCancel);
            backToStart();
            EXPECT_FALSE(pane->GetUndoer().CanRedo()) << "a cancelled replacement cannot be redone";
            continue;
        }
        dialog->DoCommand(kCmdPropOK);
        EXPECT_NE(PictureOf(pane).image.find("second"), std::string::npos);
        // Undoing never shows the first replacement: the replacements are one step.
        for (int i = 0; i < 3 && PictureOf(pane).image != ""; ++i) {
            pane->Undo();
            EXPECT_EQ(PictureOf(pane).image.find("first"), std::string::npos);
        }
        backToStart();
    }
}

TEST_F(TextDialog, ReplaceIsHiddenWhereNoPictureMayBeInserted) {
    MakeEditPane();
    auto* picture = new CBodyPicture;
    Build({{"a", nullptr}, {"P", new CPictureStyle(&pane->GetDefaultStyle()), picture}});
    pane->SetEditPrivs(3);  // editable, pictures viewable, none insertable
    pane->SetSelect(1, 2, 0, 0, 1);
    pane->SetSelObject(picture);
    ASSERT_EQ(pane->FormatSelectedObject(0), 1);
    auto* dialog = dynamic_cast<CImagePropFormDlg*>(pane->OpenDialog(CDocEditPane::kDialogImage));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->GetForm()->GetBoxPtr(1013)->MeOrAnyParentHidden());
    // The list of recorded file dialogs is emptied first, so it shows just what the next command
    // does. The command is sent straight to the dialog, which has to refuse it by itself and not
    // merely hide the button.
    QvClearRecordedFileDialogs();
    dialog->DoCommand(kCmdChooseImage);
    EXPECT_TRUE(QvRecordedFileDialogs().empty()) << "nothing is asked";
    EXPECT_EQ(dialog->Replacements(), 0);
}

}  // namespace

namespace {

TEST_F(TextDialog, TheMarkerListShowsEveryMarkerAndActsOnTheSelectedRow) {
    MakeEditPane("one two three");
    // The later marker is inserted first, and the one at offset 0 then moves it along. The rows
    // must still come in the order of the text: "start" first, then the marker without a name,
    // shown as "untitled".
    ASSERT_EQ(pane->InsertBodyObject(kClassBodyLabel, 8, 1), 1);
    ASSERT_EQ(pane->InsertBodyObject(kClassBodyLabel, 0, 1), 1);
    int32_t s = 0, e = 0;
    auto* first = dynamic_cast<CBodyLabel*>(pane->ObjectFromOffset(0, &s, &e));
    ASSERT_NE(first, nullptr);
    first->labelName = "start";
    ASSERT_EQ(pane->ListMarkers(0), 1);
    auto* list = dynamic_cast<CMarkerListFormDlg*>(pane->OpenDialog(CDocEditPane::kDialogMarkerList));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Items().size(), 2u);
    EXPECT_EQ(CMarkerListFormDlg::RowText(list->Items()[0].object), "start");
    EXPECT_EQ(CMarkerListFormDlg::RowText(list->Items()[1].object), "untitled");
    CForm* form = list->GetForm();
    // Without a selected row the buttons do nothing.
    EXPECT_TRUE(form->GetBoxPtr(1001)->GetAttrs() & kBoxProtected);
    list->DoCommand(704);
    // The second row selected: Show selects its marker.
    CGroup* rows = form->GetGroupPtr(1000);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->GetNumChildren(), 2);
    // Selecting the row from code does not pass through the dialog, so UpdateButtons is called by
    // hand to enable the buttons.
    rows->GetNthChild(1)->SetSelect(1);
    list->UpdateButtons();
    EXPECT_FALSE(form->GetBoxPtr(1001)->GetAttrs() & kBoxProtected);
    list->DoCommand(704);
    int32_t a = 0, b = 0;
    pane->GetSelection(&a, &b);
    // The item keeps the marker's range in the text, and Show must select exactly that range, here
    // the one of the second marker.
    EXPECT_EQ(a, list->Items()[1].start);
    EXPECT_EQ(b, list->Items()[1].end);
    // Rename opens the marker's dialog; its OK refreshes the list.
    list->DoCommand(530);
    CEditFormDlg* marker = pane->OpenDialog(CDocEditPane::kDialogMarker);
    ASSERT_NE(marker, nullptr);
    marker->GetForm()->SetText(1000, "end", 3);
    marker->DoCommand(kCmdPropOK);
    // The items are read again through the list after the rename; a reference kept from before the
    // refresh could be stale.
    ASSERT_EQ(list->Items().size(), 2u);
    EXPECT_EQ(CMarkerListFormDlg::RowText(list->Items()[1].object), "end");
}

}  // namespace

namespace {

TEST_F(TextDialog, TheRuleDialogChangesTheRuleLiveAndCancelPutsItBack) {
    MakeEditPane();
    Build({{"a", nullptr}, {"-", new CRuleStyle, new CBodyRule}, {"b", nullptr}});
    pane->SetSelect(1, 2, 0, 0, 1);
    pane->SetSelObject(pane->ObjectFromOffset(1, nullptr, nullptr));
    ASSERT_EQ(pane->FormatSelectedObject(0), 1);
    auto* dialog = dynamic_cast<CTextPropFormDlg*>(pane->OpenDialog(CDocEditPane::kDialogRule));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetForm()->GetLong(1000), 1);
    Edit(dialog, 1000, 5);
    Edit(dialog, 1001, 500);
    // Fetched after both edits, and again after Cancel, since each change may put another style
    // object at this offset. Fields 1000 and 1001 are the height and width, which return from 5
    // and 500 to 1 and 990.
    auto* rule = dynamic_cast<const CRuleStyle*>(pane->GetStyleManager().StyleFromOffset(1, 1));
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->ruleHeight, 5);
    EXPECT_EQ(rule->ruleWidth, 500);
    dialog->DoCommand(kCmdPropCancel);
    rule = dynamic_cast<const CRuleStyle*>(pane->GetStyleManager().StyleFromOffset(1, 1));
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->ruleHeight, 1);
    EXPECT_EQ(rule->ruleWidth, 990);
}

TEST_F(TextDialog, TheMarginsDialogSetsAllFourMarginsAndOkIsOneUndoStep) {
    MakeEditPane("text");
    ASSERT_EQ(pane->FormatDocProps(0), 1);
    EXPECT_EQ(pane->FormatDocProps(0), 1) << "not opened twice";
    auto* dialog = dynamic_cast<CTextPropFormDlg*>(pane->OpenDialog(CDocEditPane::kDialogDocProps));
    ASSERT_NE(dialog, nullptr);
    // The right margin is only placed in the form here. Validating the left margin next applies
    // both, so one validated field brings in the other's value: 40 on the left, 30 on the right,
    // and the top stays 0.
    dialog->GetForm()->SetLong(1003, 30);
    Edit(dialog, 1001, 40);
    RECT m = pane->GetDocProps().margins;
    EXPECT_EQ(m.left, 40);
    EXPECT_EQ(m.right, 30);
    EXPECT_EQ(m.top, 0);
    Edit(dialog, 1010, int32_t(0x11223300));
    EXPECT_EQ(pane->GetDocProps().bgColour, 0x11223300u);
    dialog->DoCommand(kCmdPropOK);
    // A single Undo has to bring back the margins of 10 and the white background, though they were
    // changed by separate edits.
    pane->Undo();
    m = pane->GetDocProps().margins;
    EXPECT_EQ(m.left, 10);
    EXPECT_EQ(m.right, 10);
    EXPECT_EQ(pane->GetDocProps().bgColour, uint32_t(kWhiteColourLong));
}

// The background dialog's "Choose..." reads a picture file chosen by the user
// as the background image, shown by its name and length, live through the
// dialog: Cancel puts the old background back and OK keeps one undo step.
// "Open..." on a picture the program cannot decode only offers to save it.
TEST_F(TextDialog, TheBackgroundDialogChoosesAPictureFileAndOpensOnlyWhatItCanShow) {
    const auto dir = std::filesystem::path(qvtest::Home()) / "backgrounds";
    std::filesystem::create_directories(dir);
    // The file is named as a PNG but holds 31 bytes of plain text. Choosing it still works and
    // gives the type dtPNG, the bytes are kept unchanged, and the length field reads "31 bytes";
    // only opening depends on decoding.
    const std::string bytes = "not a picture anyone can decode";
    std::ofstream(dir / "paper.png", std::ios::binary) << bytes;
    std::string path;
    ASSERT_TRUE(QvPathFromNative((dir / "paper.png").string(), path));
    MakeEditPane("text");
    // The argument 1 opens the background form where 0 opens the margins. Both are kept under the
    // same dialog kind, so the lookup is the same.
    auto open = [&] {
        EXPECT_EQ(pane->FormatDocProps(1), 1);
        return dynamic_cast<CTextPropFormDlg*>(pane->OpenDialog(CDocEditPane::kDialogDocProps));
    };
    auto shown = [](CTextPropFormDlg* dialog, int16_t field) {
        char text[300] = {};
        // The length goes in as the room in the buffer, 299 with one byte kept for the end, and
        // comes back as the length of the text. A negative result is treated as empty below.
        int32_t n = sizeof text - 1;
        dialog->GetForm()->GetText(dialog->GetForm()->GetBoxPtr(field), text, &n);
        return std::string(text, size_t(std::max<int32_t>(n, 0)));
    };

    CTextPropFormDlg* dialog = open();
    ASSERT_NE(dialog, nullptr);
    QvClearRecordedFileDialogs();
    QvScriptFileDialogAnswers({""});
    EXPECT_EQ(dialog->DoCommand(kCmdChooseImage), 1);
    EXPECT_EQ(QvRecordedFileDialogs().size(), 1u) << "the user picks the file";
    EXPECT_EQ(pane->GetDocProps().bgImage, nullptr) << "cancelled: nothing changes";

    QvScriptFileDialogAnswers({path});
    EXPECT_EQ(dialog->DoCommand(kCmdChooseImage), 1);
    CDocImage* image = pane->GetDocProps().bgImage;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(shown(dialog, 1007), image->AttachName().value_or("?"));
    EXPECT_NE(shown(dialog, 1007).find("paper"), std::string::npos);
    EXPECT_EQ(shown(dialog, 1008), std::to_string(bytes.size()) + " bytes");
    TQHandle data = 0;
    int32_t type = 0;
    uint32_t fileType = 0;
    ASSERT_EQ(image->GetData(&data, &type, &fileType), 0);
    EXPECT_EQ(HandleBytes(data), bytes);
    EXPECT_EQ(type, dtPNG);
    // GetData hands out a handle that the caller has to dispose of, once the bytes have been
    // compared.
    TQDispose(&data);

    // The picture cannot be decoded: "Open..." asks where to save it and
    // starts nothing.
    QvClearRecordedFileDialogs();
    EXPECT_EQ(dialog->DoCommand(kCmdOpenImage), 1);
    ASSERT_EQ(QvRecordedFileDialogs().size(), 1u);
    EXPECT_EQ(QvRecordedFileDialogs()[0].pick, pickSave);

    dialog->DoCommand(kCmdPropCancel);
    EXPECT_EQ(pane->GetDocProps().bgImage, nullptr) << "Cancel puts the old background back";

    dialog = open();
    ASSERT_NE(dialog, nullptr);
    QvScriptFileDialogAnswers({path});
    dialog->DoCommand(kCmdChooseImage);
    dialog->DoCommand(kCmdPropOK);
    EXPECT_NE(pane->GetDocProps().bgImage, nullptr) << "OK keeps it";
    pane->Undo();
    EXPECT_EQ(pane->GetDocProps().bgImage, nullptr) << "in one undo step";
}

}  // namespace

namespace {

// The paragraph layout is opened by command 511 instead of by the selected object. The helpers
// read the tab stops from both sides, the rows of the form's list and the style in the document,
// so tests can see that the two agree.
class ParagraphDialog : public TextDialog {
protected:
    CTextPropFormDlg* OpenParagraphs() {
        EXPECT_EQ(pane->DoCommand(511), 1);
        return dynamic_cast<CTextPropFormDlg*>(pane->OpenDialog(CDocEditPane::kDialogParagraphs));
    }
    // Returns the row texts in the order of the list, and nothing when the form has no such list.
    // The rows are the explicit stops; the default interval has its own field, 1010, and no row.
    std::vector<std::string> TabRows(CTextPropFormDlg* dialog) {
        std::vector<std::string> rows;
        CGroup* list = dialog->GetForm()->GetGroupPtr(1011);
        if (!list) return rows;
        for (int32_t i = 0; i < list->GetNumChildren(); ++i) {
            char text[32] = {};
            int32_t n = sizeof text - 1;
            dialog->GetForm()->GetText(list->GetNthChild(i), text, &n);
            rows.emplace_back(text, size_t(std::max<int32_t>(n, 0)));
        }
        return rows;
    }
    // The first entry is the default interval and the explicit stops follow it, so {36, 50, 100}
    // means every 36 points plus stops at 50 and 100. tabCount includes the interval.
    std::vector<int16_t> Tabs(int32_t offset) {
        const CStyle* style = StyleAt(offset);
        if (!style) return {};
        return std::vector<int16_t>(style->tabs.begin(), style->tabs.begin() + style->tabCount);
    }
};

TEST_F(ParagraphDialog, EditsChangeTheSelectedParagraphsLiveAndOkIsOneUndoStep) {
    MakeEditPane("first para\rsecond para");
    const std::string before = Stream();
    // Only two characters of the first paragraph are selected, yet its layout changes from offset
    // 0 on. The second paragraph starts at 11, after ten characters and the return, so offset 13
    // lies inside it.
    pane->SetSelect(2, 4, 0, 0, 1);
    CTextPropFormDlg* dialog = OpenParagraphs();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(pane->DoCommand(511), 1);
    EXPECT_EQ(pane->OpenDialog(CDocEditPane::kDialogParagraphs), dialog) << "not opened twice";
    CForm* form = dialog->GetForm();
    EXPECT_EQ(form->GetLong(1014), 0);
    EXPECT_EQ(form->GetLong(1024), 100);
    EXPECT_EQ(form->GetLong(1010), 36);
    EXPECT_TRUE(TabRows(dialog).empty());

    Edit(dialog, 1006, 20);
    Edit(dialog, 1008, 10);  // where the first line starts
    Edit(dialog, 1014, -1);
    Edit(dialog, 1024, 150);
    Edit(dialog, 1015, 6);
    Edit(dialog, 1007, 700);  // beyond the range
    const CStyle* first = StyleAt(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->leftIndent, 20);
    // The form holds the position of the first line, the style its distance from the left side: 10
    // - 20 = -10. The form keeps showing 10.
    EXPECT_EQ(first->firstIndent, -10) << "kept from the left side";
    EXPECT_EQ(first->alignment, -1);
    EXPECT_EQ(first->lineSpacing, 150);
    EXPECT_EQ(first->paraSpacing, 6);
    // The 700 typed into field 1007 is cut to the upper limit of 500.
    EXPECT_EQ(first->rightIndent, 500);
    EXPECT_EQ(form->GetLong(1008), 10);
    const CStyle* second = StyleAt(13);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->leftIndent, 0) << "the other paragraph keeps its layout";
    EXPECT_EQ(second->alignment, 0);

    dialog->DoCommand(kCmdPropOK);
    EXPECT_EQ(pane->OpenDialog(CDocEditPane::kDialogParagraphs), nullptr);
    pane->Undo();
    EXPECT_EQ(Stream(), before);
    EXPECT_FALSE(pane->GetUndoer().CanUndo()) << "one step";
}

TEST_F(ParagraphDialog, TabsAreAddedClearedAndTheSidesMoveToTheStops) {
    MakeEditPane("some text");
    const std::string before = Stream();
    CTextPropFormDlg* dialog = OpenParagraphs();
    ASSERT_NE(dialog, nullptr);
    CForm* form = dialog->GetForm();
    for (int32_t stop : {100, 50}) {
        form->SetLong(1023, stop);
        dialog->DoCommand(553);
    }
    // The stops were entered as 100 and then 50 but are kept in ascending order; the interval of
    // 36 stays in front.
    EXPECT_EQ(Tabs(0), (std::vector<int16_t>{36, 50, 100}));
    EXPECT_EQ(TabRows(dialog), (std::vector<std::string>{"50", "100"}));
    Edit(dialog, 1010, 40);
    EXPECT_EQ(Tabs(0), (std::vector<int16_t>{40, 50, 100}));

    // Left side and first line to the stop after and before: the explicit
    // stops 50 and 100 and every 40 points.
    const struct {
        long command;
        int16_t left, first;
    } moves[] = {{563, 50, 0}, {563, 100, 0}, {562, 80, 0}, {567, 80, 20},
                 {566, 80, 0},  {562, 50, 0},  {562, 40, 0}};
    for (const auto& m : moves) {
        // Each move starts where the last one ended, so the rows must stay in this order. Forward,
        // an explicit stop wins over the 40-point grid: 0 goes to 50, then 100. Backward, the
        // nearest lower stop of either sort is taken: 100 goes to 80, later to 50 and 40. The
        // first line counts from the left side: at 80 it moves on to 100, stored as 20, and back
        // to 0.
        dialog->DoCommand(m.command);
        ASSERT_NE(StyleAt(0), nullptr);
        EXPECT_EQ(StyleAt(0)->leftIndent, m.left) << m.command;
        EXPECT_EQ(StyleAt(0)->firstIndent, m.first) << m.command;
    }
    // The right edge of the text column goes to a stop.
    const int32_t width = pane->GetLayoutRect().right - pane->GetLayoutRect().left;
    ASSERT_GT(width, 100);
    dialog->DoCommand(564);
    // The last stop before the edge is the larger of 100 and the last multiple of 40 below the
    // width. The width - 1 keeps a stop exactly on the edge from counting: a width of 280 gives
    // 240 and an indent of 40. The assertion above makes sure that 100 lies inside the column.
    const int32_t stopBefore = std::max(100, 40 * ((width - 1) / 40));
    EXPECT_EQ(StyleAt(0)->rightIndent, std::clamp(width - stopBefore, 0, 500));

    // The selected rows go.
    CGroup* rows = form->GetGroupPtr(1011);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->GetNumChildren(), 2);
    // Row 0 is the stop at 50. The interval is not a row, so it remains as the first entry when
    // the stop goes.
    rows->GetNthChild(0)->SetSelect(1);
    dialog->DoCommand(554);
    EXPECT_EQ(Tabs(0), (std::vector<int16_t>{40, 100}));
    EXPECT_EQ(TabRows(dialog), std::vector<std::string>{"100"});

    dialog->DoCommand(kCmdPropCancel);
    EXPECT_EQ(Stream(), before);
}

TEST_F(ParagraphDialog, SaveAsDefaultWritesTheParagraphPreferencesAndUseDefaultAppliesThem) {
    MakeEditPane("some text");
    CGlobalPrefs prefs;
    pane->SetPrefs(&prefs);
    CTextPropFormDlg* dialog = OpenParagraphs();
    ASSERT_NE(dialog, nullptr);
    Edit(dialog, 1006, 24);
    Edit(dialog, 1014, 1);
    dialog->GetForm()->SetLong(1023, 90);
    dialog->DoCommand(553);
    dialog->DoCommand(kCmdPropSaveDefault);
    EXPECT_EQ(pane->GetDefaultStyle().leftIndent, 24);
    EXPECT_EQ(pane->GetDefaultStyle().alignment, 1);
    int32_t v = 0;
    EXPECT_TRUE(prefs.GetLong(2123, 0, &v));
    EXPECT_EQ(v, 24);
    EXPECT_TRUE(prefs.GetLong(2120, 0, &v));
    EXPECT_EQ(v, 1);
    // Two entries of two bytes each: the default interval and the stop at 90.
    EXPECT_EQ(prefs.GetBinaryLen(2126, 0), 4) << "the interval and one stop";

    // Moves the paragraph away from the saved 24, so that Use Default has something to change and
    // the result cannot be left over from the first edit.
    Edit(dialog, 1006, 60);
    dialog->DoCommand(kCmdPropUseDefault);
    EXPECT_EQ(StyleAt(0)->leftIndent, 24);
    EXPECT_EQ(dialog->GetForm()->GetLong(1006), 24);
    dialog->DoCommand(kCmdPropCancel);
    // The preferences are a local object, so the pane must let go of them before the test returns
    // and they are destroyed.
    pane->SetPrefs(nullptr);
}

// "Test" in the link dialog and "Open..." in the link list open through the
// host; "#" addresses jump inside the document.
TEST_F(LinkDialog, TestAndTheLinkListOpenTheLinkThroughTheHost) {
    MakeEditPane("see here and there");
    edtest::HookHost hooks;
    pane->SetHost(&hooks);
    InsertLink(4);
    CEditFormDlg* dialog = OpenKind(CDocEditPane::kDialogLink, 0);
    ASSERT_NE(dialog, nullptr);
    SetText(dialog, 1000, "https://example.org/t");
    // Test opens the address as it stands in the form, before anything is stored in the link. The
    // dialog was opened with 0, so the Cancel that follows keeps the link with its old address.
    dialog->DoCommand(600);
    EXPECT_EQ(hooks.opened, std::vector<std::string>{"https://example.org/t"});
    dialog->DoCommand(kCmdPropCancel);
    int32_t s = 0, e = 0;
    auto* link = dynamic_cast<CBodyLink*>(pane->ObjectFromOffset(4, &s, &e));
    ASSERT_NE(link, nullptr);
    EXPECT_NE(link->targetURL.value_or(""), "https://example.org/t") << "Test does not keep the form";

    link->targetURL = "https://example.org/listed";
    // The argument 1 lists the links, where 0 lists the markers. The address was set on the object
    // beforehand.
    ASSERT_EQ(pane->ListMarkers(1), 1);
    auto* list = dynamic_cast<CMarkerListFormDlg*>(pane->OpenDialog(CDocEditPane::kDialogLinkList));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Items().size(), 1u);
    list->GetForm()->GetGroupPtr(1000)->GetNthChild(0)->SetSelect(1);
    list->UpdateButtons();
    list->DoCommand(600);
    EXPECT_EQ(hooks.opened.back(), "https://example.org/listed");

    // A jump inside the document opens nothing and keeps the selection.
    link->targetURL = "#nowhere";
    // A selection away from the link, so that a jump which moved it would show. The list is still
    // open from before the address changed, and its command must use the link's new address.
    pane->SetSelect(1, 2, 0, 0, 1);
    hooks.opened.clear();
    list->DoCommand(600);
    EXPECT_TRUE(hooks.opened.empty());
    int32_t a = 0, b = 0;
    pane->GetSelection(&a, &b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    // The open list is closed before the host changes, and the fixture's own host is put back
    // before the local one is destroyed at the end of the test.
    pane->DisposeForms(1);
    pane->SetHost(&host);
}

}  // namespace
