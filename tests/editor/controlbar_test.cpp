// The control bar: what the pane shows in it, field edits turned into style
// changes and commands, the field groups by style class, the dirty indicator.
#include <gtest/gtest.h>

#include "editor/controlbar.h"
#include "framework/forms/box.h"
#include "framework/windows/timer.h"
#include "framework/windows/tooltip.h"
#include "platform/clock.h"
#include "tests/editor/host_fixture.h"

namespace edtest {
namespace {

// The tests follow data both ways between the control bar and the pane. A field edit is set and
// then validated, and validation turns it into a style change or a command on the pane. In the
// other direction, moving the selection or changing the text updates the fields and the dirty
// indicator. MakeBar must run first, as it opens the editor and fetches the bar the other helpers
// use.
class ControlBarTest : public HostTest {
protected:
    void MakeBar(const std::string& text) {
        // The editor is asked for both its pane and its edit bar, and the caret ends at the start
        // of the text. Tests that need a range set it afterwards.
        MakeHost(CDocEditor::kInstallPane | CDocEditor::kShowEditBar, nullptr, 520, 240);
        ASSERT_NE(pane, nullptr);
        bar = editor->GetControlBar();
        ASSERT_NE(bar, nullptr);
        editor->SetEditable(1, 0);
        SetText(text);
        pane->SetSelect(0, 0, 0, 0, 0);
    }
    // Edits a field as the user does: the value, then validation.
    int Edit(int16_t id, int32_t value) {
        // The order matters: validation acts on the value the field holds at that moment, so the
        // value has to be in place first.
        bar->SetLong(id, value);
        return bar->Validate(bar->GetBoxPtr(id));
    }
    // Parents count too, so a field inside a hidden group reads as hidden even if its own flag is
    // not set.
    bool Hidden(int16_t id) { return bar->GetBoxPtr(id)->MeOrAnyParentHidden() != 0; }
    std::string BoxText(int16_t id) {
        char text[256] = {};
        // The length goes in as the room in the buffer, 255, and comes back as the length of the
        // text. A negative result is raised to 0, since as a size_t it would become a huge count.
        int32_t n = sizeof text - 1;
        bar->GetText(bar->GetBoxPtr(id), text, &n);
        return std::string(text, size_t(std::max(0, n)));
    }
    CEditControlBar* bar = nullptr;
};

TEST_F(ControlBarTest, AlignmentChoicesAlignTheParagraphsAndOtherValuesChangeNothing) {
    MakeBar("one\rtwo");
    pane->SetSelect(1, 1, 0, 0, 0);
    const struct {
        int32_t value;
        int32_t alignment;
    } cases[] = {{1, 1}, {-1, -1}, {0, 0}, {7, 0}};
    // The rows share one pane, so their order matters. The value 7 comes after 0 and must leave
    // the alignment at 0, though validation still returns 1. Offset 5 lies in "two", whose
    // alignment must stay 0 throughout.
    for (const auto& c : cases) {
        EXPECT_EQ(Edit(CEditControlBar::kAlignBox, c.value), 1);
        EXPECT_EQ(pane->NearestTextStyle(1, 1)->alignment, c.alignment) << c.value;
        EXPECT_EQ(pane->NearestTextStyle(5, 1)->alignment, 0) << "the other paragraph";
        EXPECT_TRUE(pane->IAmFocus()) << "the focus is back in the pane";
    }
}

TEST_F(ControlBarTest, SizeAndColourFieldsStyleTheSelectionAndThePaneShowsTheStyle) {
    MakeBar("Hello world");
    pane->SetSelect(0, 5, 0, 0, 0);
    // The size is entered as text with its length, so Edit, which sets a number, does not fit
    // here.
    bar->SetText(bar->GetBoxPtr(CEditControlBar::kSizeBox), "14", 2);
    EXPECT_EQ(bar->Validate(bar->GetBoxPtr(CEditControlBar::kSizeBox)), 1);
    EXPECT_EQ(pane->NearestTextStyle(2, 1)->size, 14);
    EXPECT_EQ(pane->NearestTextStyle(8, 1)->size, 10);
    // The colour's high bit is set, so it is cast to pass as a signed value. The checks cast back
    // to unsigned and mask off the lowest byte, comparing the upper three bytes.
    EXPECT_EQ(Edit(CEditControlBar::kColourBox, int32_t(0xFF000000u)), 1);
    EXPECT_EQ(pane->NearestTextStyle(2, 1)->foreColour & 0xFFFFFF00u, 0xFF000000u);
    // Moving the caret into the other run shows its style.
    pane->SetSelect(8, 8, 0, 0, 0);
    EXPECT_EQ(bar->GetLong(CEditControlBar::kColourBox), 0);
    pane->SetSelect(2, 2, 0, 0, 0);
    EXPECT_EQ(uint32_t(bar->GetLong(CEditControlBar::kColourBox)) & 0xFFFFFF00u, 0xFF000000u);
    // The colour was the last edit, so one undo returns it to 0.
    pane->Undo();
    EXPECT_EQ(pane->NearestTextStyle(2, 1)->foreColour & 0xFFFFFF00u, 0u);
}

// The font box names the font of the text at the caret: Arial for text of
// no font of its own, else the font the text was given.
TEST_F(ControlBarTest, TheFontBoxNamesTheFontOfTheTextAtTheCaret) {
    MakeBar("Hello world");
    EXPECT_EQ(BoxText(CEditControlBar::kFontBox), "Arial");
    pane->SetSelect(0, 5, 0, 0, 0);
    bar->SetText(bar->GetBoxPtr(CEditControlBar::kFontBox), "Courier New", 11);
    EXPECT_EQ(bar->Validate(bar->GetBoxPtr(CEditControlBar::kFontBox)), 1);
    const struct {
        int32_t caret;
        const char* font;
    } cases[] = {{8, "Arial"}, {2, "Courier New"}, {9, "Arial"}};
    // The carets go to "world", to "Hello" and back to "world". The expected name differs from the
    // row before each time, so a box that failed to follow the caret would be caught.
    for (const auto& c : cases) {
        pane->SetSelect(c.caret, c.caret, 0, 0, 0);
        EXPECT_EQ(BoxText(CEditControlBar::kFontBox), c.font) << c.caret;
    }
}

TEST_F(ControlBarTest, TheInsertBoxRunsItsCommandAndShowsInsertAgain) {
    MakeBar("ab");
    pane->SetSelect(1, 1, 0, 0, 0);
    EXPECT_EQ(BoxText(CEditControlBar::kInsertBox), "Insert...");
    EXPECT_EQ(Edit(CEditControlBar::kInsertBox, 3), 1);  // Horizontal Line
    // The search covers the whole text, so the rule is found wherever the command put it.
    EXPECT_EQ(pane->ContainsBodyObject(kClassBodyRule, 0, int32_t(pane->HowMuchData())), 1);
    EXPECT_EQ(BoxText(CEditControlBar::kInsertBox), "Insert...");
    // Validation returns 1 and the box goes back to its prompt even when the chosen command does
    // nothing in this pane.
    EXPECT_EQ(Edit(CEditControlBar::kInsertBox, 7), 1);  // Signature: not this pane's command
    EXPECT_EQ(BoxText(CEditControlBar::kInsertBox), "Insert...");
}

TEST_F(ControlBarTest, TheFieldGroupFollowsTheStyleClass) {
    MakeBar("ab");
    EXPECT_EQ(bar->StyleClass(), kClassTextStyle);
    for (int16_t id : {1012, 1020, 1021, 1022, 1060}) EXPECT_FALSE(Hidden(id)) << id;
    for (int16_t id : {1061, 1062, 1063, 1064, 1065}) EXPECT_TRUE(Hidden(id)) << id;
    // The class is set directly on the bar, so no picture has to be in the document. The fields of
    // the text group must vanish when those of the picture group appear, and the last lines check
    // the way back.
    bar->SetStyleClass(kClassPictureStyle);
    for (int16_t id : {1061, 1062}) EXPECT_FALSE(Hidden(id)) << id;
    for (int16_t id : {1012, 1020, 1063}) EXPECT_TRUE(Hidden(id)) << id;
    EXPECT_EQ(bar->GetVPos(1061), 3) << "every group shares the visible row";
    bar->SetStyleClass(kClassTextStyle);
    EXPECT_FALSE(Hidden(1020));
    EXPECT_TRUE(Hidden(1061));
}

TEST_F(ControlBarTest, TheDirtyIndicatorAppearsWithTheFirstChangeAndStays) {
    MakeBar("ab");
    CBox* indicator = bar->GetBoxPtr(CEditControlBar::kDirtyBox);
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(Hidden(CEditControlBar::kDirtyBox));
    // Resetting a document without changes must not bring up the indicator. The first typed
    // character does that, and a later reset swaps the icon but leaves the box visible.
    pane->ResetDirty();
    EXPECT_TRUE(Hidden(CEditControlBar::kDirtyBox)) << "clean before any change";
    pane->SetSelect(1, 1, 0, 0, 0);
    Type("x");
    EXPECT_FALSE(Hidden(CEditControlBar::kDirtyBox));
    int32_t icon = 0;
    indicator->GetLong(&icon);
    EXPECT_EQ(icon, CEditControlBar::kUnsavedIcon);
    pane->ResetDirty();
    EXPECT_FALSE(Hidden(CEditControlBar::kDirtyBox));
    indicator->GetLong(&icon);
    EXPECT_EQ(icon, CEditControlBar::kSavedIcon);
    RECT barRect{};
    bar->GetExteriorRect(&barRect);
    // The indicator sits at the right end of the bar. The bar's width comes from its outer
    // rectangle, and the box's right edge must be one less than that width.
    EXPECT_EQ(indicator->GetBounds().right, barRect.right - barRect.left - 1);
}

TEST_F(ControlBarTest, AFieldTellsItsNameWhenTheMouseRestsOnIt) {
    MakeBar("ab");
    auto* tip = new ToolTipWindow;
    ASSERT_EQ(tip->IToolTipWind(), 0);
    // The tip window is reached through this global, so it has to be installed and the tip state
    // reset before any field is pointed at. The window is then selected and activated.
    gpToolTipWind = tip;
    ResetToolTipState();
    win->Select();
    Drain();
    win->Activate();
    const struct {
        int16_t field;
        const char* text;
    } cases[] = {{CEditControlBar::kFontBox, "Font"},
                 {CEditControlBar::kSizeBox, "Size"},
                 {CEditControlBar::kColourBox, "Color"},
                 {CEditControlBar::kAlignBox, "Alignment"},
                 {CEditControlBar::kInsertBox, "Insert Object"}};
    for (const auto& c : cases) {
        const RECT r = bar->GetBoxPtr(c.field)->GetFullBounds();
        TQPoint at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        TQPoint screen = at;
        bar->LocalToGlobal(&screen);
        // The system cursor is placed in screen coordinates, while UpdateCursor gets the same
        // point in the bar's own coordinates. Both have to agree for the mouse to count as resting
        // on the field.
        SetCursorPos(screen.x, screen.y);
        bar->UpdateCursor(at);
        // The clock is advanced by hand, so the test does not really wait: 60 steps of 16 ms make
        // 960 ms. The timers are run after each step so that the tip's delay can expire.
        for (int tick = 0; tick < 60; ++tick) {
            QvClockAdvance(16);
            CTimer::gSanity();
        }
        ASSERT_TRUE(TQToolTipIsUp()) << c.text;
        EXPECT_STREQ(tip->GetShownText(), c.text);
    }
    EXPECT_EQ(bar->TooltipItem(CEditControlBar::kWidthBox), 34);
    EXPECT_EQ(bar->TooltipItem(1), 0) << "a box without a tip";
    pane->SetSelect(1, 1, 0, 0, 0);
    Type("x");
    // The dirty box has no fixed tip. Its item follows the document state, 35 with unsaved changes
    // and 36 after the reset.
    EXPECT_EQ(bar->TooltipItem(CEditControlBar::kDirtyBox), 35) << "Save Changes";
    pane->ResetDirty();
    EXPECT_EQ(bar->TooltipItem(CEditControlBar::kDirtyBox), 36) << "Changes Saved";
    // The global is cleared after the window is disposed, so later tests do not find a pointer to
    // a window that is gone.
    gpToolTipWind->Dispose();
    gpToolTipWind = nullptr;
}

}  // namespace
}  // namespace edtest
