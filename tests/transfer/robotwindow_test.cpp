// The robots' File Transfer window, headless: the form the program ships,
// the log pane that opens below the form with the first entry (the window
// grows, the form keeps its size), the cancel button that becomes "Close",
// and closing, which the robot may hold off while it waits for the server.
#include <gtest/gtest.h>

#include <string>

#include "framework/forms/form.h"
#include "framework/windows/commands.h"
#include "tests/foundation/program_chain.h"
#include "tests/framework/fw_fixture.h"
#include "transfer/robotwindow.h"

namespace {

class RobotWindow : public fwtest::FrameworkTest {
protected:
    CRobotWindow* Open() {
        CRobotWindow::tCallbacks callbacks;
        callbacks.onClose = [this] {
            ++closes;
            return mayClose;
        };
        callbacks.onOpenFolder = [this] { ++opens; };
        callbacks.onGone = [this] { ++gone; };
        auto* w = new CRobotWindow(std::move(callbacks), nullptr);
        EXPECT_EQ(w->IRobotWindow(), 0);
        return w;
    }
    static RECT Outer(CWin* w) {
        RECT r{0, 0, 0, 0};
        GetWindowRect(w->GetWindHnd(), &r);
        return r;
    }

    ProgramResourceChain chain_;
    bool mayClose = true;
    int closes = 0;
    int opens = 0;
    int gone = 0;
};

TEST_F(RobotWindow, TheShippedFormHasEveryFieldTheRobotsFill) {
    CRobotWindow* w = Open();
    EXPECT_EQ(fwtest::TitleOf(w), "File Transfer");
    CForm* form = w->GetForm();
    ASSERT_NE(form, nullptr);
    for (int16_t id : {kRobotCancelField, kRobotStatusField, kRobotGaugeField, kRobotFolderLabelField,
                       kRobotFolderField, kRobotCloseWhenDoneField, kRobotCountedField, kRobotDoneField,
                       kRobotRateField, kRobotItemField, kRobotTotalField, kRobotMovedField, kRobotPercentField,
                       kRobotRemainingField})
        EXPECT_NE(form->GetBoxPtr(id), nullptr) << id;
    EXPECT_EQ(w->GetFieldText(kRobotFolderLabelField), "Folder:");
    EXPECT_EQ(w->GetFieldText(kRobotCancelField), "Cancel");
    w->SetFieldText(kRobotItemField, "report.txt");
    EXPECT_EQ(w->GetFieldText(kRobotItemField), "report.txt");
    w->ShowFinished();
    EXPECT_EQ(w->GetFieldText(kRobotCancelField), "Close");
    EXPECT_FALSE(w->CloseWhenFinished());
    form->SetLong(kRobotCloseWhenDoneField, 1);
    EXPECT_TRUE(w->CloseWhenFinished());
    w->Dispose();
    EXPECT_EQ(gone, 1);
}

TEST_F(RobotWindow, TheLogOpensBelowTheFormWithTheFirstEntry) {
    CRobotWindow* w = Open();
    EXPECT_FALSE(w->HasLog());
    EXPECT_EQ(w->LogText(), "");
    const RECT before = Outer(w);
    RECT formBefore{};
    w->GetForm()->GetUseableRect(&formBefore);

    w->AppendLog("The file already exists.", "/tmp/x/Sub Could not create directory\r");
    ASSERT_TRUE(w->HasLog());
    const RECT after = Outer(w);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top + kRobotLogHeight);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    RECT formAfter{};
    w->GetForm()->GetUseableRect(&formAfter);
    EXPECT_EQ(formAfter.bottom - formAfter.top, formBefore.bottom - formBefore.top);
    // Each entry on its own line: the error's text, then the message; a
    // message without an error stands alone. Lines end with CR.
    w->AppendLog("", " - memo\nlast");
    const std::string log = w->LogText();
    EXPECT_NE(log.find("The file already exists. /tmp/x/Sub Could not create directory"), std::string::npos) << log;
    EXPECT_NE(log.find(" - memo"), std::string::npos) << log;
    EXPECT_LT(log.find("directory"), log.find(" - memo")) << log;
    EXPECT_NE(log.find("last"), std::string::npos) << log;
    EXPECT_EQ(log.find('\n'), log.find("\r\n") == std::string::npos ? std::string::npos : log.find("\r\n") + 1)
        << "no line feed without its carriage return";
    // A second entry does not grow the window again.
    const RECT again = Outer(w);
    EXPECT_EQ(again.bottom - again.top, after.bottom - after.top);
    w->Dispose();
}

TEST_F(RobotWindow, ClosingAsksTheRobotWhichMayHoldTheWindowOpen) {
    // Command 0 stands for the window's close box.
    struct Case {
        long command;
        bool mayClose;
    } const cases[] = {{kCmdClose, false}, {kCmdDialogCancel, false}, {0, false},
                       {kCmdClose, true},  {kCmdDialogCancel, true},  {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + (c.mayClose ? " may close" : " held"));
        closes = gone = 0;
        mayClose = c.mayClose;
        CRobotWindow* w = Open();
        if (c.command)
            EXPECT_EQ(w->DoCommand(c.command), 1);
        else
            w->Close();
        EXPECT_EQ(closes, 1);
        if (!c.mayClose) {
            // The robot waits for the server: the window stays.
            EXPECT_TRUE(IsValidView(w));
            w->Dispose();
        }
        EXPECT_EQ(gone, 1);
    }
}

TEST_F(RobotWindow, OpenFolderIsTheRobotsAndADetachedWindowCallsNothing) {
    CRobotWindow* w = Open();
    EXPECT_EQ(w->DoCommand(kCmdRobotOpenFolder), 1);
    EXPECT_EQ(opens, 1);
    w->Detach();
    EXPECT_EQ(w->DoCommand(kCmdRobotOpenFolder), 1);
    EXPECT_EQ(opens, 1);
    w->DoCommand(kCmdClose);
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(gone, 0);
}

}  // namespace
