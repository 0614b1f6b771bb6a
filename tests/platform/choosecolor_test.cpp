// The colour dialog answered by the tests' scripted display driver: the start
// colour in the three boxes, the typed parts taken on OK, a part out of range
// refused with a beep, Cancel and a dialog nobody answers leave the colour.
#include <gtest/gtest.h>

#include "platform/choosecolor.h"
#include "platform/colordialog.h"
#include "tests/support/scripted_display.h"

namespace {

// A test scripts the answers, calls ChooseColorA with a structure from Start, and then compares
// rgbResult with what the display driver recorded. Script and records are shared by the whole
// process, so SetUp clears the old records and TearDown also empties the script, which keeps one
// test's answers from reaching the next.
class ColourDialog : public ::testing::Test {
protected:
    void SetUp() override {
        QvClearColorDialogAnswer();
        TQClearRecordedDialogs();
        QvClearRecordedMessageBoxes();
    }
    void TearDown() override {
        TQScriptDialogAnswers({});
        TQClearRecordedDialogs();
        QvClearColorDialogAnswer();
    }
    // CC_RGBINIT makes the dialog start from rgbResult; without the flag the given colour would
    // not be used as the start.
    static CHOOSECOLORA Start(COLORREF colour) {
        CHOOSECOLORA cc{};
        cc.lStructSize = sizeof cc;
        cc.rgbResult = colour;
        cc.Flags = CC_RGBINIT;
        return cc;
    }
};

TEST_F(ColourDialog, TheScriptedAnswerIsTaken) {
    // One answer holds the button to press and the text typed into controls by id. 255 is the
    // highest value a part can have and must still be accepted.
    TQScriptDialogAnswers({{IDOK, {{kQvColourRedID, "1"}, {kQvColourGreenID, "2"}, {kQvColourBlueID, "255"}}}});
    CHOOSECOLORA cc = Start(RGB(10, 20, 30));
    ASSERT_TRUE(ChooseColorA(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(1, 2, 255));
    const std::vector<TQRecordedDialog> dialogs = TQRecordedDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].templateId, kQvColourDialogID);
    EXPECT_EQ(dialogs[0].title, "Color");
    EXPECT_EQ(QvColorDialogCount(), 1);
    EXPECT_EQ(QvLastColorDialogStart(), RGB(10, 20, 30));
}

TEST_F(ColourDialog, TheBoxesShowTheStartColour) {
    // Cancel with nothing typed leaves the boxes as the dialog filled them, so the record shows
    // the start colour.
    TQScriptDialogAnswers({{IDCANCEL}});
    CHOOSECOLORA cc = Start(RGB(10, 20, 30));
    EXPECT_FALSE(ChooseColorA(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(10, 20, 30));
    const std::vector<TQRecordedDialog> dialogs = TQRecordedDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    const TQRecordedControl* red = dialogs[0].Control(kQvColourRedID);
    const TQRecordedControl* blue = dialogs[0].Control(kQvColourBlueID);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(red->text, "10");
    EXPECT_EQ(blue->text, "30");
}

TEST_F(ColourDialog, APartOutOfRangeBeepsAndKeepsTheDialog) {
    // The beeps are compared as a difference, so those of earlier tests do not matter.
    const int beeps = QvMessageBeepCount();
    // 300 is above 255 and "x" is not a number, so both OK answers are refused and the dialog
    // stays up for the next one. The final Cancel closes it, after two beeps.
    TQScriptDialogAnswers({{IDOK, {{kQvColourRedID, "300"}}}, {IDOK, {{kQvColourRedID, "x"}}}, {IDCANCEL}});
    CHOOSECOLORA cc = Start(RGB(10, 20, 30));
    EXPECT_FALSE(ChooseColorA(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(10, 20, 30));
    EXPECT_EQ(QvMessageBeepCount(), beeps + 2);
}

TEST_F(ColourDialog, NobodyAnsweringCancels) {
    // With no script set, the call has to come back as cancelled instead of waiting.
    CHOOSECOLORA cc = Start(RGB(10, 20, 30));
    EXPECT_FALSE(ChooseColorA(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(10, 20, 30));
}

}  // namespace
