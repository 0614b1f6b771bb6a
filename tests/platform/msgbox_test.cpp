/*
 * Checks which answer a message box gives when no person presses a button. With no display driver
 * installed the program backs out by itself and logs that. With the scripted driver the answer
 * comes from the script first, then from a presenter if one is set, and last from the box's
 * default button. The script, the presenter and the record of boxes are shared by all tests, so
 * the fixture clears them around each one.
 */
#include <gtest/gtest.h>

#include "platform/display_driver.h"
#include "platform/msgbox.h"
#include "tests/support/scripted_display.h"

namespace {
// The tests' own driver answers from scripts (tests/support); these check it and
// the program's MessageBoxA in front of it.
struct MessageBoxes : ::testing::Test {
    void SetUp() override { QvClearRecordedMessageBoxes(); }
    void TearDown() override {
        // The presenter outlives the test that set it and would go on answering boxes in later
        // tests.
        QvSetMessageBoxPresenter(nullptr);
        QvClearRecordedMessageBoxes();
    }
};

int gPresented = 0;
std::string gPresentedText;
// The presenter is a plain function, so it reports through globals. It answers No because the
// default of a Yes/No box is Yes, which shows that the answer really came from here.
int Presenter(HWND, const char* text, const char*, UINT) {
    ++gPresented;
    gPresentedText = text;
    return IDNO;
}
}  // namespace

// The program without a user: nobody presses the default button for it. Every
// box takes Cancel, or where it has none the answer that backs out, and the log
// says which.
TEST_F(MessageBoxes, WithNobodyToAnswerABoxTakesItsCancelPathAndSaysSo) {
    struct Case {
        UINT type;
        int answer;
        const char* said;
    } cases[] = {
        {MB_OK, IDOK, "answered OK"},
        {MB_OKCANCEL, IDCANCEL, "answered Cancel"},  // default OK: not taken
        {MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL, "answered Cancel"},
        {MB_YESNO, IDNO, "answered No"},  // default Yes: not taken
        {MB_YESNO | MB_DEFBUTTON2, IDNO, "answered No"},
        {MB_RETRYCANCEL, IDCANCEL, "answered Cancel"},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDABORT, "answered Abort"},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCANCEL, "answered Cancel"},
    };
    // Installing a driver returns the one it replaces, which is put back after the loop. The
    // checks in between are all EXPECTs, so a failing one cannot skip that step.
    const QvDisplayDriver* scripted = QvInstallDisplayDriver(nullptr);
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        // The text holds é as the single byte E9, while the log is expected to hold it as the two
        // UTF-8 bytes C3 A9.
        int answer = MessageBoxA(nullptr, "Replace \xE9t\xE9.txt?", "Confirm File Replace", c.type);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer) << std::hex << c.type;
        EXPECT_EQ(QvMessageBoxCancelAnswer(c.type), c.answer) << std::hex << c.type;
        EXPECT_NE(log.find("nobody to answer"), std::string::npos) << log;
        EXPECT_NE(log.find("Confirm File Replace"), std::string::npos) << log;
        EXPECT_NE(log.find("\xC3\xA9t\xC3\xA9.txt"), std::string::npos) << "the log is UTF-8: " << log;
        EXPECT_NE(log.find(c.said), std::string::npos) << log;
    }
    // 7 is no known set of buttons, so no answer can be chosen and the result is 0.
    EXPECT_EQ(MessageBoxA(nullptr, "x", "y", 0x7), 0);
    EXPECT_EQ(QvMessageBoxCancelAnswer(0x7), 0);
    QvInstallDisplayDriver(scripted);
    EXPECT_TRUE(QvRecordedMessageBoxes().empty());  // the test driver saw none of them
}

TEST_F(MessageBoxes, UnansweredBoxGivesItsDefaultButton) {
    struct Case {
        UINT type;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_DEFBUTTON2, IDOK},  // default beyond the buttons: the first
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDABORT},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_YESNOCANCEL | MB_ICONQUESTION, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_TASKMODAL, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON2 | MB_ICONEXCLAMATION, IDNO},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_RETRYCANCEL | MB_DEFBUTTON2 | MB_SYSTEMMODAL | MB_SETFOREGROUND | MB_TOPMOST, IDCANCEL},
    };
    for (const Case& c : cases) {
        // Only the button set and the default-button flag decide the answer; icon and modality
        // flags leave it alone. Yes/No/Cancel with the third button as default gives Cancel.
        EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type), c.answer) << std::hex << c.type;
        EXPECT_EQ(QvMessageBoxDefaultAnswer(c.type), c.answer);
    }
    // Each box leaves one entry in the record, including those nobody scripted.
    EXPECT_EQ(QvRecordedMessageBoxes().size(), std::size(cases));
}

TEST_F(MessageBoxes, ScriptedAnswersComeFirstInOrderAndBoxesAreRecorded) {
    QvScriptMessageBoxAnswers({IDNO, IDCANCEL});
    // An invented handle that is only recorded and compared; no such window exists.
    HWND owner = reinterpret_cast<HWND>(0x1234);
    EXPECT_EQ(MessageBoxA(owner, "Save changes?", "Editor", MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "Again?", nullptr, MB_OKCANCEL), IDCANCEL);
    // Two answers were scripted, so this third box falls back on its default, Yes.
    EXPECT_EQ(MessageBoxA(nullptr, "Third", "T", MB_YESNO), IDYES);  // script used up
    const auto& boxes = QvRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].owner, owner);
    EXPECT_EQ(boxes[0].text, "Save changes?");
    EXPECT_EQ(boxes[0].caption, "Editor");
    EXPECT_EQ(boxes[0].type, MB_YESNOCANCEL);
    EXPECT_EQ(boxes[0].answer, IDNO);
    EXPECT_EQ(boxes[1].caption, "Error");  // a null caption shows as "Error"
    EXPECT_EQ(boxes[2].answer, IDYES);
}

TEST_F(MessageBoxes, PresenterAnswersOnlyWhenNothingIsScripted) {
    // The counter is a global and keeps its value between tests, so it starts from zero here.
    gPresented = 0;
    QvSetMessageBoxPresenter(Presenter);
    QvScriptMessageBoxAnswers({IDOK});
    EXPECT_EQ(MessageBoxA(nullptr, "scripted", "c", MB_OKCANCEL), IDOK);
    EXPECT_EQ(gPresented, 0);
    // The single scripted answer is spent, so this box is the first to reach the presenter.
    EXPECT_EQ(MessageBoxA(nullptr, "shown", "c", MB_YESNO), IDNO);
    EXPECT_EQ(gPresented, 1);
    EXPECT_EQ(gPresentedText, "shown");
    QvSetMessageBoxPresenter(nullptr);
    EXPECT_EQ(MessageBoxA(nullptr, "headless", "c", MB_YESNO), IDYES);
    EXPECT_EQ(gPresented, 1);
}

TEST_F(MessageBoxes, UnknownButtonSetShowsNothing) {
    EXPECT_EQ(MessageBoxA(nullptr, "x", "y", 0x7), 0);
    // The low four bits name the button set, so adding an icon flag does not make 0xF valid.
    // Refused boxes are not recorded either.
    EXPECT_EQ(MessageBoxA(nullptr, "x", "y", 0xF | MB_ICONHAND), 0);
    EXPECT_TRUE(QvRecordedMessageBoxes().empty());
}

TEST_F(MessageBoxes, BeepsAreCountedAndClearedWithTheRecord) {
    EXPECT_EQ(QvMessageBeepCount(), 0);
    EXPECT_TRUE(MessageBeep(MB_OK));
    MessageBeep(MB_ICONEXCLAMATION);
    EXPECT_EQ(QvMessageBeepCount(), 2);
    QvScriptMessageBoxAnswers({IDNO});
    // Clears the beep count, the record and any answers not yet used. The box below therefore
    // gives its default, Yes, and not the scripted No.
    QvClearRecordedMessageBoxes();
    EXPECT_EQ(QvMessageBeepCount(), 0);
    EXPECT_EQ(MessageBoxA(nullptr, "x", "y", MB_YESNO), IDYES);  // the script was dropped too
}
