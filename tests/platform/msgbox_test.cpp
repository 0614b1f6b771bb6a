#include <gtest/gtest.h>

#include "platform/msgbox.h"

namespace {
struct MessageBoxes : ::testing::Test {
    void SetUp() override { QvClearRecordedMessageBoxes(); }
    void TearDown() override {
        QvSetMessageBoxPresenter(nullptr);
        QvClearRecordedMessageBoxes();
    }
};

int gPresented = 0;
std::string gPresentedText;
int Presenter(HWND, const char* text, const char*, UINT) {
    ++gPresented;
    gPresentedText = text;
    return IDNO;
}
}  // namespace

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
        EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type), c.answer) << std::hex << c.type;
        EXPECT_EQ(QvMessageBoxDefaultAnswer(c.type), c.answer);
    }
    EXPECT_EQ(QvRecordedMessageBoxes().size(), std::size(cases));
}

TEST_F(MessageBoxes, ScriptedAnswersComeFirstInOrderAndBoxesAreRecorded) {
    QvScriptMessageBoxAnswers({IDNO, IDCANCEL});
    HWND owner = reinterpret_cast<HWND>(0x1234);
    EXPECT_EQ(MessageBoxA(owner, "Save changes?", "Editor", MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "Again?", nullptr, MB_OKCANCEL), IDCANCEL);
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
    gPresented = 0;
    QvSetMessageBoxPresenter(Presenter);
    QvScriptMessageBoxAnswers({IDOK});
    EXPECT_EQ(MessageBoxA(nullptr, "scripted", "c", MB_OKCANCEL), IDOK);
    EXPECT_EQ(gPresented, 0);
    EXPECT_EQ(MessageBoxA(nullptr, "shown", "c", MB_YESNO), IDNO);
    EXPECT_EQ(gPresented, 1);
    EXPECT_EQ(gPresentedText, "shown");
    QvSetMessageBoxPresenter(nullptr);
    EXPECT_EQ(MessageBoxA(nullptr, "headless", "c", MB_YESNO), IDYES);
    EXPECT_EQ(gPresented, 1);
}

TEST_F(MessageBoxes, UnknownButtonSetShowsNothing) {
    EXPECT_EQ(MessageBoxA(nullptr, "x", "y", 0x7), 0);
    EXPECT_EQ(MessageBoxA(nullptr, "x", "y", 0xF | MB_ICONHAND), 0);
    EXPECT_TRUE(QvRecordedMessageBoxes().empty());
}

TEST_F(MessageBoxes, BeepsAreCountedAndClearedWithTheRecord) {
    EXPECT_EQ(QvMessageBeepCount(), 0);
    EXPECT_TRUE(MessageBeep(MB_OK));
    MessageBeep(MB_ICONEXCLAMATION);
    EXPECT_EQ(QvMessageBeepCount(), 2);
    QvScriptMessageBoxAnswers({IDNO});
    QvClearRecordedMessageBoxes();
    EXPECT_EQ(QvMessageBeepCount(), 0);
    EXPECT_EQ(MessageBoxA(nullptr, "x", "y", MB_YESNO), IDYES);  // the script was dropped too
}
