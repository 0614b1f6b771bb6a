// The status bar of a folder window in the headless program: its text counts
// the selected rows and the unread ones, and keeps the unread count when the
// contents table's idle pass reports a sort or a new selection.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/enclosingwind.h"
#include "folders/messagelisttable.h"
#include "folders/tablerules.h"
#include "framework/windows/statusbar.h"
#include "tests/folders/folder_window_fixture.h"
#include "tests/harness/toolbar_app.h"

namespace folders {
namespace {

using namespace windowtest;

TEST_F(FolderWindowTest, TheStatusBarKeepsTheUnreadCountThroughASortAndANewSelection) {
    // An application that gives windows their status bars.
    auto stage = std::make_unique<qvharness::ToolbarStage>();
    std::string error;
    ASSERT_TRUE(stage->Open({}, &error)) << error;
    // A folder of four messages sorted by date, two of them unread.
    Open(2, 0, 0, 4, 0x0200);
    Row(0, 4, 400, "Delta");
    Row(1, 4, 300, "Alpha");
    Row(2, 4, 200, "Charlie");
    Row(3, 4, 100, "Bravo");
    for (int row : {1, 2}) {
        tMLItem* item = object->GetListData()->GetMLItemPtr(row);
        ASSERT_NE(item, nullptr);
        item->SetStatus(item->Status() | kStUnread);
    }
    End();
    CMessageListTable* table = Upper();
    ASSERT_NE(table, nullptr);
    CQVEnclosingWind* wind = gMade->GetDirectedWind();
    ASSERT_NE(wind, nullptr);
    ASSERT_NE(wind->GetStatusBar(), nullptr);
    StatusBarForm* bar = wind->GetStatusBar()->GetForm();
    ASSERT_NE(bar, nullptr);
    auto text = [&] { return bar->GetStatusText(); };
    // Once every row came, and after the idle pass that follows.
    EXPECT_EQ(text(), "4 Items. 2 Unread");
    table->Idle();
    EXPECT_EQ(text(), "4 Items. 2 Unread") << "after the idle pass";
    // Sorted by name: the rows' order changes, the counts do not.
    table->SetSortDSCol(kColName, 0);
    table->SortRowMap();
    EXPECT_EQ(table->VexRowToDSRow(0), 1) << "not sorted by name";
    table->Idle();
    EXPECT_EQ(text(), "4 Items. 2 Unread") << "after the sort";
    // A row selected.
    table->SetCurrentItem(2, 1, 1, 0);
    table->Idle();
    EXPECT_EQ(text(), "1 Item selected. 2 Unread") << "after the selection";
    delete object;
    object = nullptr;
}

}  // namespace
}  // namespace folders
