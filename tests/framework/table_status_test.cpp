// The status texts of a table: in a window with a status bar, clicking rows
// shows the count of rows or of selected rows in the bar once the application
// idles; the coordinates of the icon modes go to the same place; a window
// without a status bar shows nothing and keeps working.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/tables/vexpane.h"
#include "framework/windows/statusbar.h"
#include "platform/input.h"
#include "platform/locations.h"
#include "platform/winuser.h"
#include "tests/scripting/scripted_input.h"
#include "tests/framework/table_fixture.h"
#include "tests/harness/harness_env.h"
#include "tests/harness/recording_app.h"
#include "tests/harness/toolbar_app.h"

namespace {

using namespace qvharness;
using tabletest::NumberSource;

class TableStatus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qvharness::ForgetSavedWindowStates());
        stage = std::make_unique<ToolbarStage>();
        std::string error;
        ASSERT_TRUE(stage->Open({}, &error)) << error;
        ASSERT_TRUE(stage->doc->GetStatusBar());
        form = stage->doc->GetStatusBar()->GetForm();
        // The table takes the place of the window's own pane.
        RECT area{};
        stage->doc->pane->GetExteriorRect(&area);
        stage->doc->pane->Dispose();
        stage->doc->pane = nullptr;
        table = new CVexPane;
        table->SetCols(source.GetCols());
        ASSERT_EQ(table->IVexPane(&area, stage->doc, nullptr, &source, kTableColTitles), 0);
        table->SetCols(source.GetCols());
        table->RebuildListFromDS();
        table->BecomeFocus();
        stage->Pump();
    }
    void TearDown() override { stage.reset(); }

    // The application's idle passes, as the main loop runs them between messages,
    // enough for the focus handler's turn.
    void Idle() {
        for (int i = 0; i < 12; ++i) stage->app->Idle();
    }

    // A real click on the first cell of a display row, Control held when asked.
    void ClickRow(long vexRow, bool control) {
        RECT cell{};
        table->GetCellBounds(vexRow, 0, &cell);
        POINT p{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
        ClientToScreen(table->GetWindHnd(), &p);
        QvInputScriptBegin(1);
        DWORD t = 0;
        if (control) QvInputScriptKey(t, VK_CONTROL, true);
        QvInputScriptMouse(t += 5, p.x, p.y, 0);
        QvInputScriptMouse(t += 5, p.x, p.y, QV_MOUSE_LEFT);
        QvInputScriptMouse(t += 20, p.x, p.y, 0);
        if (control) QvInputScriptKey(t += 5, VK_CONTROL, false);
        // Far enough apart that two clicks are never a double click.
        QvInputScriptMouse(t += 1000, p.x, p.y, 0);
        RunScriptedInput();
        stage->Pump();
    }

    NumberSource source{{{30, 10, 20, 40, 50}, {1, 2, 3, 4, 5}}};
    std::unique_ptr<ToolbarStage> stage;
    StatusBarForm* form = nullptr;
    CVexPane* table = nullptr;
};

TEST_F(TableStatus, ClicksShowTheCountsInTheWindowsStatusBar) {
    Idle();
    EXPECT_EQ(form->GetStatusText(), "5 Items.");

    ClickRow(1, false);
    EXPECT_EQ(table->CountRowMapSelections(), 1);
    Idle();
    EXPECT_EQ(form->GetStatusText(), "1 Item selected.");
    EXPECT_EQ(form->GetShownText(), "1 Item selected.");

    ClickRow(3, true);
    EXPECT_EQ(table->CountRowMapSelections(), 2);
    Idle();
    EXPECT_EQ(form->GetStatusText(), "2 Items selected.");

    // Deselecting everything brings back the row count; a single row is "1 Item.".
    table->DoCommand(kCmdDeselectAll);
    Idle();
    EXPECT_EQ(form->GetStatusText(), "5 Items.");
    for (long r = table->GetRows() - 1; r >= 1; --r) table->DeleteRow(r, kUpdateNone);
    Idle();
    EXPECT_EQ(form->GetStatusText(), "1 Item.");
    table->DeleteRow(0, kUpdateNone);
    Idle();
    EXPECT_EQ(form->GetStatusText(), "");
}

TEST_F(TableStatus, CoordinatesGoToTheStatusBarAndANullPointClearsThem) {
    TQPoint pt{12, -3};
    table->StatusDisplayCoordinates(&pt);
    EXPECT_EQ(form->GetStatusText(), "(12, -3)");
    table->StatusDisplayCoordinates(nullptr);
    EXPECT_EQ(form->GetStatusText(), "");
}

TEST_F(TableStatus, AWindowWithoutAStatusBarShowsNothingAndTheTableKeepsWorking) {
    stage->doc->CloseStatusBar(1);
    ASSERT_EQ(stage->doc->GetStatusBar(), nullptr);
    ClickRow(2, false);
    Idle();
    EXPECT_EQ(table->CountRowMapSelections(), 1);
    TQPoint pt{1, 2};
    table->StatusDisplayCoordinates(&pt);
}

}  // namespace
