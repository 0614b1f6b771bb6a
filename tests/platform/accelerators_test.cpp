// Accelerator tables loaded from a module's resources, the MDI system keys, and
// the recorded help requests.
#include <gtest/gtest.h>

#include "platform/accelerators.h"
#include "platform/winhelp.h"
#include "tests/platform/win_fixture.h"

// The fixture registers this resource table as a module for a test and removes it afterwards, so
// module_ is a usable handle only inside a test body. One test copies the loaded entries out and
// compares them; the next passes injected key messages to TranslateAcceleratorA and looks for the
// WM_COMMAND that the base fixture recorded. The help test uses no window and clears the shared
// request list before and after itself.
extern const QvResourceTable kQvTestResources;

namespace {

using wintest::WinTest;

class Accelerators : public WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        module_ = QvRegisterResourceModule(&kQvTestResources);
    }
    // Undoes SetUp in reverse: the module goes before the base fixture does.
    void TearDown() override {
        QvUnregisterResourceModule(module_);
        WinTest::TearDown();
    }
    HINSTANCE module_ = nullptr;
};

TEST_F(Accelerators, ATableResourceLoadsWithItsEntriesInOrder) {
    HACCEL table = LoadAcceleratorsA(module_, MAKEINTRESOURCEA(2));
    ASSERT_NE(table, nullptr);
    ACCEL e[8] = {};
    // The array has room for eight entries, and the answer is the number copied, here 3.
    ASSERT_EQ(CopyAcceleratorTableA(table, e, 8), 3);
    // 'O' is 79 and '@' is 64, so the stored key is 15, the character Control+O produces.
    EXPECT_EQ(e[0].key, 'O' - '@');  // "^O": the control character
    EXPECT_EQ(e[0].cmd, 100);
    // Without FVIRTKEY the key is a character code, while the next two entries hold virtual keys.
    EXPECT_EQ(e[0].fVirt, 0);
    EXPECT_EQ(e[1].key, VK_F1);
    EXPECT_EQ(e[1].cmd, 102);
    EXPECT_EQ(e[1].fVirt, FVIRTKEY | FCONTROL);
    EXPECT_EQ(e[2].key, 'Q');
    EXPECT_EQ(e[2].fVirt, FVIRTKEY | FSHIFT);  // the end mark is not a flag
    DestroyAcceleratorTable(table);
    EXPECT_EQ(LoadAcceleratorsA(module_, "NOSUCHTABLE"), nullptr);
    EXPECT_EQ(LoadAcceleratorsA(module_, MAKEINTRESOURCEA(3)), nullptr);
}

TEST_F(Accelerators, ALoadedTableTurnsItsKeyIntoACommand) {
    HACCEL table = LoadAcceleratorsA(module_, MAKEINTRESOURCEA(2));
    ASSERT_NE(table, nullptr);
    HWND w = Top();
    SetFocus(w);
    // Control goes down before F1 because the F1 entry carries FCONTROL and would not match
    // without it.
    QvInjectKey(VK_CONTROL, true);
    QvInjectKey(VK_F1, true);
    MSG m;
    bool translated = false;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        // The F1 press is not dispatched, so the command found below can come only from the
        // translation.
        if (m.message == WM_KEYDOWN && m.wParam == VK_F1) translated = TranslateAcceleratorA(w, table, &m) != 0;
        else DispatchMessageA(&m);
    }
    EXPECT_TRUE(translated);
    const wintest::Rec* cmd = Find(WM_COMMAND, w);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(LOWORD(cmd->wParam), 102);
    // A high word of 1 marks a command from an accelerator; a menu would give 0.
    EXPECT_EQ(HIWORD(cmd->wParam), 1);
    QvInjectKey(VK_F1, false);
    QvInjectKey(VK_CONTROL, false);
    DestroyAcceleratorTable(table);
}

TEST_F(Accelerators, MdiKeysNeedAClientAndControl) {
    MSG m{};
    m.message = WM_KEYDOWN;
    m.wParam = VK_F4;
    EXPECT_FALSE(TranslateMDISysAccel(nullptr, &m));
    HWND client = Top();
    EXPECT_FALSE(TranslateMDISysAccel(client, &m));  // Control is up
}

TEST(WinHelp, RequestsAreRecordedInOrder) {
    QvClearHelpRequests();
    static const char key[] = "";
    EXPECT_TRUE(WinHelpA(nullptr, "C:\\prog\\QVIC.HLP", HELP_PARTIALKEY, reinterpret_cast<ULONG_PTR>(key)));
    EXPECT_TRUE(WinHelpA(nullptr, "C:\\prog\\QVIC.HLP", HELP_CONTEXT, 42));
    ASSERT_EQ(QvHelpRequests().size(), 2u);
    EXPECT_EQ(QvHelpRequests()[0].command, static_cast<UINT>(HELP_PARTIALKEY));
    EXPECT_EQ(QvHelpRequests()[1].data, 42u);
    EXPECT_EQ(QvHelpRequests()[1].file, "C:\\prog\\QVIC.HLP");
    QvClearHelpRequests();
    EXPECT_TRUE(QvHelpRequests().empty());
}

}  // namespace
