// The table pane: geometry and hit testing with column borders, scrolling by
// rows and columns, drawing only the rows on the screen, export, the commands,
// saved properties, and what title clicks, border and title drags, type-ahead
// and the arrow keys do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/property.h"
#include "framework/tables/vexpane.h"
#include "framework/windows/textoutstream.h"
#include "tests/framework/fw_fixture.h"
#include "tests/framework/table_fixture.h"
#include "tests/harness/table_stage.h"

namespace {

using tabletest::NumberSource;

// Counts the cells asked for, so that a test sees how much a paint reads.
class CountingSource : public NumberSource {
public:
    using NumberSource::NumberSource;
    // Counts the request first and then lets NumberSource answer it, so the pane gets the same
    // data as from a plain NumberSource.
    int32_t GetCellData(int32_t row, int32_t column, tDSData* data) override {
        ++asked;
        return NumberSource::GetCellData(row, column, data);
    }
    // Grows until a test sets it back to 0. Reads made while the pane is being built count too, so
    // zero it just before the step to be measured.
    long asked = 0;
};

// Keeps the exported text in memory. Write appends by length, so a zero byte would not cut the
// text short, and its result of 0 goes with the 0 that SaveToStream is expected to return.
class StringStream : public CTextOutStream {
public:
    int Write(const unsigned char* text, long length) override {
        out.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
        return 0;
    }
    std::string out;
};

// Texts drawn while the drawing is diverted.
std::vector<std::string>* gDrawn = nullptr;
// Runs parallel to gDrawn: when both are set before drawing starts, entry i of one belongs to
// entry i of the other.
std::vector<TQRGBColour>* gDrawnIn = nullptr;  // the colour of each text drawn
// A plain function, since it is handed over as a callback with no place for a context pointer; the
// targets are therefore globals. It reads gForeColour at the moment of the call, which is the
// colour in force for this text.
void CollectText(const char* text, long length) {
    if (gDrawn) gDrawn->emplace_back(text, static_cast<size_t>(length));
    if (gDrawnIn) gDrawnIn->push_back(gForeColour);
}

class VexPaneTest : public fwtest::FrameworkTest {
protected:
    // The typed search key is static in CVexPane and so shared by all panes. Without clearing it,
    // letters typed in one test could run on into the search of the next.
    void TearDown() override {
        CVexPane::ClearSearchKey();
        fwtest::FrameworkTest::TearDown();
    }

    // Builds the pane in a window of its own and fills its list from the source. The tests do not
    // delete the returned pane. IVexPane is checked with EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    CVexPane* Make(CDataSource* source, int attrs = kTableColTitles, RECT r = {0, 0, 300, 200}) {
        CWin* w = Window("table");
        auto* t = new CVexPane;
        t->SetCols(source->GetCols());
        EXPECT_EQ(t->IVexPane(&r, w, nullptr, source, attrs), 0);
        t->SetCols(source->GetCols());
        t->RebuildListFromDS();
        return t;
    }
    // Lists the data source rows in the order the pane shows them: {1, 2, 0} means that source row
    // 1 stands at the top and row 0 at the bottom.
    static std::vector<long> DS(const CDisplayList* l) {
        std::vector<long> out;
        for (long i = 0; i < l->GetRows(); ++i) out.push_back(l->VexRowToDSRow(i));
        return out;
    }
    // Returns the part that was hit and leaves the column in *col; the row is dropped. Callers
    // start col at -9, which is no column the tests expect, so a value left untouched shows up.
    static int Hit(CVexPane* t, int x, int y, long* col) {
        long row = -9;
        return t->FindCell(TQPoint{x, y}, &row, col, nullptr, nullptr, nullptr);
    }
    // A title click as the mouse gives it (released at once, inside the title).
    static void ClickTitle(CVexPane* t, long vexCol, bool control = false, bool right = false) {
        // The pane reads the modifier keys and the button from the global gEvent, not from
        // arguments. They are cleared again after the click, or the next plain click would still
        // count as a Control or right click.
        gEvent.control = control;
        gEvent.rightButton = right;
        RECT c{};
        // Row -1 stands for the title row. The click lands two pixels inside the left edge of the
        // title, wherever scrolling or column changes have put it.
        t->GetCellBounds(-1, vexCol, &c);
        t->CellClick(TQPoint{c.left + 2, 2}, kPartCell, -1, vexCol, -1, t->VexColToDSCol(vexCol));
        gEvent.control = gEvent.rightButton = 0;
    }
};

TEST_F(VexPaneTest, RowsLieBelowTheTitleRowOneFontHeightPlusOneApart) {
    // The outer braces list columns and the inner ones rows: column 0 holds 1, 2, 3 and column 1
    // holds 4, 5, 6, giving three rows and two columns.
    NumberSource source{{{1, 2, 3}, {4, 5, 6}}};
    CVexPane* t = Make(&source);
    TQFontInfo info{};
    // The font is measured between Prepare and UnPrepare, the same pair that the other tests put
    // around Draw, so that it is the pane's own font.
    t->Prepare();
    TQGetFontInfo(&info);
    t->UnPrepare();
    EXPECT_EQ(t->GetRowHeight(), info.ascent + info.descent + 1);
    EXPECT_EQ(t->GetTitleHeight(), t->GetRowHeight());
    EXPECT_EQ(t->GetRowTitleWidth(), 0);
    RECT r{};
    t->GetCellBounds(0, 0, &r);
    EXPECT_EQ(r.top, t->GetRowHeight());
    t->GetCellBounds(2, 1, &r);
    // Above row 2 lie the title row and rows 0 and 1, three heights in all. Column 1 starts at 80,
    // the width of column 0.
    EXPECT_EQ(r.top, 3 * t->GetRowHeight());
    EXPECT_EQ(r.left, 80);
    EXPECT_EQ(r.right, 300) << "the last column reaches the right edge";
    t->GetCellBounds(0, 2, &r);
    EXPECT_EQ(r.right - r.left, 0) << "no third column";
}

TEST_F(VexPaneTest, TitleBordersAreHitUpToTwoPixelsRightOfThem) {
    NumberSource source{{{1, 2}, {3, 4}, {5, 6}}};
    CVexPane* t = Make(&source);
    const int title = t->GetTitleHeight() / 2, data = t->GetTitleHeight() + 2;
    const int border = 80;  // between columns 0 and 1
    struct Case {
        int dx, y;
        int part;
        long col;
    } cases[] = {
        {-3, title, kPartCell, 0},          {-2, title, kPartColumnBorder, 0}, {0, title, kPartColumnBorder, 0},
        {2, title, kPartColumnBorder, 0},   {3, title, kPartCell, 1},          {2, data, kPartCell, 1},
        {-1, data, kPartCell, 0},
    };
    // Around the border at 80 the title hits are: x 77 is cell 0, x 78, 80 and 82 are the border,
    // x 83 is cell 1. The border counts as part of the column on its left. In a data row there is
    // no border zone, so x 82 is already cell 1 and x 79 still cell 0.
    for (const Case& c : cases) {
        SCOPED_TRACE("dx " + std::to_string(c.dx) + " y " + std::to_string(c.y));
        long col = -9;
        EXPECT_EQ(Hit(t, border + c.dx, c.y, &col), c.part);
        EXPECT_EQ(col, c.col);
    }
    // Past the last row nothing is hit; in the last column, right of its text
    // is background.
    long col = -9;
    // Title and two rows fill three heights, so ten heights down is well below the last row.
    EXPECT_EQ(Hit(t, 20, t->GetTitleHeight() * 10, &col), kPartNone);
    // Column 2 runs from 160 to the right edge at 300. At x 250 the part is kPartNone, yet the
    // column is still reported; at x 165, five pixels in, the text is hit.
    EXPECT_EQ(Hit(t, 250, data, &col), kPartNone);
    EXPECT_EQ(col, 2);
    EXPECT_EQ(Hit(t, 165, data, &col), kPartCell);
    EXPECT_EQ(col, 2);
}

TEST_F(VexPaneTest, ScrollingRightMovesTitlesAndCellsTogetherAndKeepsTheRowTitles) {
    // Five columns of 80 need 400 pixels and the pane is 200 wide, so there is something to
    // scroll. The ASSERT on GetLastLeftCol checks this before the test relies on it.
    NumberSource source{{{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}}};
    CVexPane* t = Make(&source, kTableColTitles | kTableRowTitles, RECT{0, 0, 200, 150});
    const int rtw = t->GetRowTitleWidth();
    ASSERT_GT(rtw, 0);
    ASSERT_GT(t->GetLastLeftCol(), 0);
    RECT title{}, cell{};
    t->GetCellBounds(-1, 1, &title);
    t->GetCellBounds(0, 1, &cell);
    EXPECT_EQ(title.left, rtw + 80);
    EXPECT_EQ(cell.left, rtw + 80);
    // The origin counts columns, not pixels: 1 makes column 1 the leftmost, so its left edge moves
    // from rtw + 80 to rtw.
    t->SetPaneOrigin(1, 0);
    TQPoint o{};
    t->GetPaneOrigin(&o);
    EXPECT_EQ(o.x, 1);
    t->GetCellBounds(-1, 1, &title);
    t->GetCellBounds(0, 1, &cell);
    EXPECT_EQ(title.left, rtw);
    EXPECT_EQ(cell.left, rtw);
    // Column -1 stands for the row title. It keeps its place from 0 to rtw although the columns
    // beside it have scrolled.
    t->GetCellBounds(0, -1, &cell);
    EXPECT_EQ(cell.left, 0);
    EXPECT_EQ(cell.right, rtw);
    long col = -9;
    // Before the scroll this same point lay in column 0, so hit testing has to take the origin
    // into account.
    EXPECT_EQ(Hit(t, rtw + 5, t->GetTitleHeight() + 2, &col), kPartCell);
    EXPECT_EQ(col, 1);
    t->SetPaneOrigin(99, 0);  // clamped to the last left column
    t->GetPaneOrigin(&o);
    EXPECT_EQ(o.x, t->GetLastLeftCol());
}

TEST_F(VexPaneTest, ExportWritesATabAfterEveryCellAndANewLinePerRow) {
    NumberSource source{{{1, 2}, {30, 40}, {500, 600}}};
    CVexPane* t = Make(&source);
    StringStream s;
    EXPECT_EQ(t->SaveToStream(&s), 0);
    // The source is given by columns, the export goes by rows: row 0 takes the first number of
    // each column, 1, 30 and 500. The tab also follows the last cell, just before the line end.
    EXPECT_EQ(s.out, "1\t30\t500\t\r\n2\t40\t600\t\r\n");
    CVexPane empty;
    EXPECT_EQ(empty.SaveToStream(&s), 6001) << "no data source";
}

TEST_F(VexPaneTest, DateCellsOfTheFirstHourShowADash) {
    class Dates : public NumberSource {
    public:
        using NumberSource::NumberSource;
        // Turns the numbers of column 0 into dates, whichever column is asked for. The value 1800
        // is half an hour and so falls in the first hour; 3600 * 24 * 400 is 400 days, which,
        // counted from the start of 1904 with its 366 days, lands in early February 1905.
        int32_t GetCellData(int32_t row, int32_t column, tDSData* data) override {
            data->Date(static_cast<uint32_t>(cols[0][static_cast<size_t>(row)]));
            return 0;
        }
    } source{{{1800, 3600 * 24 * 400}}};
    CVexPane* t = Make(&source);
    t->GetColumnPtr(0)->SetFormat(kColFormatDate);
    std::vector<std::string> drawn;
    gDrawn = &drawn;
    gSaveAsTextProc = CollectText;
    gSaveAsText = 1;
    RECT r{0, 13, 200, 26};
    t->DrawCell(0, 0, &r, 0, 0, 0);
    t->DrawCell(1, 0, &r, 0, 1, 0);
    // The diversion ends before the assertions, because a failing ASSERT returns at once. gDrawn
    // would then be left pointing to a local vector that no longer exists.
    gSaveAsText = 0;
    gDrawn = nullptr;
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0], "-");
    EXPECT_NE(drawn[1], "-");
    EXPECT_NE(drawn[1].find("05"), std::string::npos) << "a date in 1905: " << drawn[1];
}

// In the icon modes each row's cells stand where the list puts them.
class LaidOutPane : public CVexPane {
public:
    // Puts rows 20 pixels apart and cells 40 wide: row 1, column 1 gets left 40, top 20, right 80,
    // bottom 40. The whole row is 80 wide, which covers the two columns of the test's source.
    int GetDSCellBounds(long dsRow, long dsCol, RECT* r) override {
        const int top = static_cast<int>(dsRow) * 20;
        if (dsCol == kColWholeRow) {
            *r = RECT{0, top, 80, top + 20};
        } else {
            const int left = static_cast<int>(dsCol) * 40;
            *r = RECT{left, top, left + 40, top + 20};
        }
        return 1;
    }
};

TEST_F(VexPaneTest, ARowLeftBySelectionIsDrawnInTheWindowTextColourWhateverDrewBefore) {
    static const long kShown[] = {0, 1, -1};
    for (tDisplayMode mode : {kDisplayTable, kDisplayLargeIcons}) {
        SCOPED_TRACE(mode);
        NumberSource source{{{11, 22, 33}, {44, 55, 66}}};
        // Make creates a plain CVexPane, so its steps are repeated here for the derived class.
        auto* t = new LaidOutPane;
        t->SetCols(source.GetCols());
        RECT bounds{0, 0, 300, 200};
        ASSERT_EQ(t->IVexPane(&bounds, Window("table"), kShown, &source, kTableColTitles), 0);
        t->SetCols(source.GetCols());
        t->RebuildListFromDS();
        t->SetDisplayMode(mode);
        // Row 0 is selected before the drawing is diverted. Moving the selection to row 1 below
        // then takes it away from row 0, and that redraw is collected.
        t->SetCurrentItem(0, 1, 1, 0);
        std::vector<std::string> drawn;
        std::vector<TQRGBColour> colours;
        gDrawn = &drawn;
        gDrawnIn = &colours;
        gSaveAsTextProc = CollectText;
        gSaveAsText = 1;
        // Another drawing (a selected row's text, another pane) left white,
        // before the selection moves and before a paint of the whole pane.
        TQRGBForeColour(TQRGBColour{255, 255, 255, 0});
        t->SetCurrentItem(1, 1, 1, 0);
        // White is set a second time because the drawing just before may have changed the colour,
        // and the full paint has to cope with it on its own.
        TQRGBForeColour(TQRGBColour{255, 255, 255, 0});
        RECT all = t->GetPaneRect();
        t->Prepare();
        t->Draw(&all);
        t->UnPrepare();
        gSaveAsText = 0;
        gDrawn = nullptr;
        gDrawnIn = nullptr;
        const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
        // Keeps the test from passing with nothing compared. Row 0 holds 11 and 44, and these are
        // the texts looked at; row 1 with 22 and 55 is now selected and may have another colour.
        bool sawFirstRow = false;
        for (size_t i = 0; i < drawn.size(); ++i)
            if (drawn[i] == "11" || drawn[i] == "44") {
                sawFirstRow = true;
                EXPECT_EQ(colours[i].red, GetRValue(text)) << drawn[i];
                EXPECT_EQ(colours[i].green, GetGValue(text)) << drawn[i];
                EXPECT_EQ(colours[i].blue, GetBValue(text)) << drawn[i];
            }
        EXPECT_TRUE(sawFirstRow) << "the row that lost the selection was not drawn again";
    }
}

TEST_F(VexPaneTest, GridCommandsToggleTheAttributes) {
    NumberSource source{{{1}}};
    // Starts with no attributes, so after one command the whole value must equal the single flag,
    // and after the second it must be 0 again. A command that touched another flag would fail too.
    CVexPane* t = Make(&source, 0);
    const struct {
        long cmd;
        int attr;
    } cases[] = {{601, kTableHGrid}, {602, kTableVGrid}, {603, kTableRowTitles}, {604, kTableColTitles}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        EXPECT_EQ(t->DoCommand(c.cmd), 1);
        EXPECT_EQ(t->GetTableAttrs(), c.attr);
        t->DoCommand(c.cmd);
        EXPECT_EQ(t->GetTableAttrs(), 0);
    }
    t->DoCommand(604);
    t->ReCalcLayout();
    EXPECT_EQ(t->GetTitleHeight(), t->GetRowHeight()) << "the title row follows at the next layout";
}

TEST_F(VexPaneTest, PropertiesKeepTheColumnsAndRefuseOtherChildren) {
    NumberSource source{{{1}, {2}}};
    CVexPane* t = Make(&source, kTableColTitles | kTableVGrid);
    t->GetColumnPtr(1)->SetWidth(33);
    // Strings here carry their length in the first byte, 4 for Size. The check below therefore
    // builds its string from back + 1 with back[0] characters.
    const unsigned char title[] = "\x04Size";
    t->GetColumnPtr(1)->SetTitle(title);
    t->SetSortDSCol(1, 1);
    CPropertyStream stream;
    ASSERT_EQ(t->SaveProperties(&stream), 0);
    // The end mark is written before the same stream is read back into an object tree.
    stream.WriteEnd();

    CPropertyRoot* root = nullptr;
    ASSERT_EQ(stream.RestoreObjectTree(&root), 0);
    ASSERT_NE(root, nullptr);
    // Has to hold before the static_cast below, which does no check of its own.
    ASSERT_TRUE(root->IsA(CVexPane::kClassID));
    auto* copy = static_cast<CVexPane*>(root);
    EXPECT_EQ(copy->GetTableAttrs(), kTableColTitles | kTableVGrid);
    ASSERT_EQ(copy->GetCols(), 2);
    EXPECT_EQ(copy->GetColumnPtr(1)->GetWidth(), 33);
    EXPECT_EQ(copy->GetColumnPtr(1)->GetDSCol(), 1);
    unsigned char back[256];
    copy->GetColumnPtr(1)->GetTitle(back);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back + 1), back[0]), "Size");
    // Both start at 0, while the saved values are 1, so a call that filled in nothing would be
    // noticed.
    long sort = 0;
    int descending = 0;
    copy->GetSortDSCol(&sort, &descending);
    EXPECT_EQ(sort, 1);
    EXPECT_EQ(descending, 1);

    CPropertyRoot* other = new CVexPane;
    // A refused child stays with the caller, which is why the test disposes of it itself, as it
    // does of the restored copy.
    EXPECT_EQ(copy->AppendSubObject(&other), kPropErrNoSubObjects);
    other->Dispose();
    copy->Dispose();
}

TEST_F(VexPaneTest, TitleClicksSortAscendingThenDescendingAndHonourTheSortDefault) {
    NumberSource source{{{3, 1, 2}, {9, 7, 8}}};
    CVexPane* t = Make(&source);
    ClickTitle(t, 0);
    // Column 0 holds 3, 1, 2. Ascending, that is source row 1, then 2, then 0; the second click
    // turns the order round to 0, 2, 1.
    EXPECT_EQ(DS(t), (std::vector<long>{1, 2, 0}));
    EXPECT_EQ(t->TitleSortIcon(0), kIconSortAscending);
    EXPECT_EQ(t->TitleSortIcon(1), 0);
    ClickTitle(t, 0);
    EXPECT_EQ(DS(t), (std::vector<long>{0, 2, 1}));
    EXPECT_EQ(t->TitleSortIcon(0), kIconSortDescending);
    ClickTitle(t, 1, false, true);  // a right click changes nothing
    EXPECT_EQ(t->TitleSortIcon(0), kIconSortDescending);

    auto* column = new CVexColumn(1, 50, nullptr, kColFormatText, kJustPlain, kColSortDescending, 0, 0, 0);
    // DeleteColumn hands the removed column back and the caller deletes it. InsertColumn works the
    // other way: it takes the column over and sets the caller's pointer to null.
    delete t->DeleteColumn(1);
    ASSERT_EQ(t->InsertColumn(&column, 1), 0);
    EXPECT_EQ(column, nullptr) << "the table took the column";
    ClickTitle(t, 1);
    EXPECT_EQ(t->TitleSortIcon(1), kIconSortDescending) << "first click of a descending-first column";
    // Column 1 holds 9, 7, 8, so descending gives 0, 2, 1. This is also the order from before the
    // click, so it is the icon that proves the sort has moved to this column.
    EXPECT_EQ(DS(t), (std::vector<long>{0, 2, 1}));
}

TEST_F(VexPaneTest, ControlClicksGroupWithATreeColumnAndUngroup) {
    //                       row: 0  1  2  3  4
    NumberSource source{{{5, 4, 3, 2, 1}, {1, 2, 1, 2, 1}}};
    CVexPane* t = Make(&source);
    // Sorting by column 0 first fixes the order inside the groups that the Control click makes
    // next.
    ClickTitle(t, 0);
    ClickTitle(t, 1, true);
    ASSERT_EQ(t->GetCols(), 3);
    EXPECT_EQ(t->VexColToDSCol(1), kColTree) << "just left of the grouping column";
    EXPECT_EQ(t->GetColumnPtr(1)->GetWidth(), kTreeColumnWidth);
    EXPECT_EQ(t->GetGroupSortDSCol(), 1);
    // Group 1 holds source rows 0, 2 and 4, group 2 rows 1 and 3. Within each, column 0 ascends:
    // 1, 3, 5 are rows 4, 2, 0, and 2, 4 are rows 3, 1. Collapsed, each group keeps its first row,
    // 4 and 3.
    EXPECT_EQ(DS(t), (std::vector<long>{4, 2, 0, 3, 1}));

    ClickTitle(t, 1);  // the tree title: all groups collapse
    EXPECT_EQ(DS(t), (std::vector<long>{4, 3}));
    ClickTitle(t, 1);  // and expand again
    EXPECT_EQ(DS(t), (std::vector<long>{4, 2, 0, 3, 1}));

    ClickTitle(t, 1, true);  // Control on the tree title ungroups
    EXPECT_EQ(t->GetCols(), 2);
    // With the tree column gone, the lookup gives back kColTree itself instead of a position.
    EXPECT_EQ(t->DSColToVexCol(kColTree), kColTree);
    EXPECT_EQ(t->GetGroupSortDSCol(), -1);
    // The sort by column 0 from before the grouping applies again: its values 1 to 5 stand in rows
    // 4 down to 0.
    EXPECT_EQ(DS(t), (std::vector<long>{4, 3, 2, 1, 0}));
}

TEST_F(VexPaneTest, TypeAheadFindsTheFirstRowStartingWithTheTypedLetters) {
    qvharness::TsvSource source;
    std::string error;
    // The first line gives the column names; the rows below count from 0, so bob is 0, ABE 1, abba
    // 2, Ab 3 and zed 4. The current rows expected below are these source positions.
    ASSERT_TRUE(source.Load("Name\tAge\nbob\t1\nABE\t2\nabba\t3\nAb\t4\nzed\t5\n", &error));
    CVexPane* t = Make(&source);
    t->SetSortDSCol(0, 0);
    // The time is passed in, so the test needs no waiting. Keys two ticks apart belong to one
    // search; a gap one tick longer than the double-click time starts another.
    long now = 1000;
    t->DoKeySearch('a', now);
    t->DoKeySearch('b', now += 2);
    EXPECT_EQ(t->GetCurrentRow(), 3) << "an exact match wins over the first prefix";
    t->DoKeySearch('b', now += 2);
    EXPECT_EQ(t->GetCurrentRow(), 2) << "abb: the first row that starts with it";
    EXPECT_EQ(t->CountRowMapSelections(), 1);
    t->DoKeySearch('z', now += TQGetDblTime() + 1);
    EXPECT_EQ(t->GetCurrentRow(), 4) << "a pause starts a new search";
    // These keys follow the z without a pause, so z stays the first character and the later ones
    // run into the limit. Byte 0 of the key is its length.
    for (int i = 0; i < 25; ++i) t->DoKeySearch('q', now += 1);
    EXPECT_EQ(CVexPane::SearchKey()[0], kSearchKeyMax) << "characters past the 19th are ignored";
    EXPECT_EQ(t->SearchForString(reinterpret_cast<const unsigned char*>("\x01x"), 0), -1);
    // A row starting with z does exist; here it is the column -1 that makes the search fail.
    EXPECT_EQ(t->SearchForString(reinterpret_cast<const unsigned char*>("\x01z"), -1), -1);

    int matched = 0;
    // The literals are split after the length byte because a and b are hex digits: written in one
    // piece, they would be read as part of the escape. Case is ignored. The result places the
    // pattern relative to the text, and matched counts the equal leading characters: ab against AC
    // agrees in 1 and comes before it, ab against A comes after it.
    const struct {
        const char* pattern;
        const char* text;
        tPMRetCod result;
        int matched;
    } cases[] = {{"\x02" "ab", "\x03" "ABC", kPMPrefix, 2}, {"\x02" "ab", "\x02" "AB", kPMEqual, 2},
                 {"\x02" "ab", "\x02" "AC", kPMBefore, 1}, {"\x02" "ab", "\x01" "A", kPMAfter, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + 1);
        EXPECT_EQ(PPartMatch(reinterpret_cast<const unsigned char*>(c.pattern),
                             reinterpret_cast<const unsigned char*>(c.text), &matched),
                  c.result);
        EXPECT_EQ(matched, c.matched);
    }
}

TEST_F(VexPaneTest, ArrowKeysMoveTheCurrentRowWithinTheTable) {
    NumberSource source{{{1, 2, 3}}};
    CVexPane* t = Make(&source);
    t->DoKeyDown(0, VK_UP);
    EXPECT_EQ(t->GetCurrentRow(), 0) << "Up without a current row";
    t->DoKeyDown(0, VK_END);
    EXPECT_EQ(t->GetCurrentRow(), 2);
    t->DoKeyDown(0, VK_DOWN);
    EXPECT_EQ(t->GetCurrentRow(), 2) << "Down on the last row";
    // With Shift down, Up extends the selection from the anchor: row 2 stays the anchor, row 1
    // becomes current, and both are selected. Shift is global state and is let go right after the
    // key.
    gEvent.shift = 1;
    t->DoKeyDown(0, VK_UP);
    gEvent.shift = 0;
    EXPECT_EQ(t->GetCurrentRow(), 1);
    EXPECT_EQ(t->GetAnchorRow(), 2);
    EXPECT_EQ(t->CountRowMapSelections(), 2);
}

TEST_F(VexPaneTest, APaintAndAPageScrollReadOnlyTheRowsOnTheScreen) {
    // The same screen of a short and of a long table asks for the same cells.
    long asked[2] = {0, 0};
    const int32_t sizes[2] = {1000, 100000};
    for (int k = 0; k < 2; ++k) {
        std::vector<int32_t> values(static_cast<size_t>(sizes[k]));
        for (int32_t i = 0; i < sizes[k]; ++i) values[static_cast<size_t>(i)] = i;
        CountingSource source{{values, values}};
        CVexPane* t = Make(&source);
        t->SetPaneOrigin(0, 500);
        t->AdjustScroll();
        ASSERT_EQ(t->GetTopRow(), 500);
        // Building the list and moving to row 500 may read cells as well; counting starts here so
        // that just the page scroll and the paint are measured.
        source.asked = 0;
        t->ScrollAction(kCmdPageDown, 0);
        RECT all = t->GetPaneRect();
        t->Prepare();
        t->Draw(&all);
        t->UnPrepare();
        asked[k] = source.asked;
        EXPECT_GT(t->GetTopRow(), 500);
        // Disposes of the last entry in roots while source, local to this pass, still exists, and
        // takes it off the list so that it is not disposed of again.
        roots.back()->Dispose();
        roots.pop_back();
    }
    // Two counts of 0 would also be equal, so some reading must have taken place. The limit of 200
    // is far below the 2000 cells of the short table and rules out reading either table whole.
    EXPECT_GT(asked[0], 0);
    EXPECT_EQ(asked[0], asked[1]);
    EXPECT_LT(asked[1], 200);
}

// Border and title drags, played as mouse input on the harness's stage.
class VexPaneDragTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(source.Load("A\tB\tC\n1\t2\t3\n", &error));
        ASSERT_TRUE(stage.Open(&source, qvharness::TableOptions{}, &error)) << error;
    }
    // Lists the source columns from left to right as the table shows them now, so {1, 0, 2} means
    // B, A, C.
    std::vector<long> Order() {
        std::vector<long> out;
        for (long k = 0; k < stage.table->GetCols(); ++k) out.push_back(stage.table->VexColToDSCol(k));
        return out;
    }
    qvharness::TsvSource source;
    // Declared after source on purpose of order: members are destroyed in reverse, so the stage
    // goes first and the source it was opened with outlives it.
    qvharness::TableStage stage;
};

TEST_F(VexPaneDragTest, ABorderDraggedLeftOfTheColumnLeavesItOnePixelWide) {
    std::string error;
    ASSERT_TRUE(stage.Play("drag-border A 30\n", &error)) << error;
    // The column starts 80 wide and the drag adds 30. For B, 80 - 500 would be negative, and the
    // width stops at 1.
    EXPECT_EQ(stage.table->GetColumnPtr(0)->GetWidth(), 110);
    ASSERT_TRUE(stage.Play("drag-border B -500\n", &error)) << error;
    EXPECT_EQ(stage.table->GetColumnPtr(1)->GetWidth(), 1);
}

TEST_F(VexPaneDragTest, ATitleDroppedOnItsRightNeighbourStaysAndFurtherMoves) {
    std::string error;
    // A dropped title goes in front of its target. A is already in front of B, so nothing changes;
    // dropped on C it passes B and gives B, A, C; C dropped on A then gives B, C, A.
    ASSERT_TRUE(stage.Play("drag-title A B\n", &error)) << error;
    EXPECT_EQ(Order(), (std::vector<long>{0, 1, 2}));
    ASSERT_TRUE(stage.Play("drag-title A C\n", &error)) << error;
    EXPECT_EQ(Order(), (std::vector<long>{1, 0, 2}));
    ASSERT_TRUE(stage.Play("drag-title C A\n", &error)) << error;
    EXPECT_EQ(Order(), (std::vector<long>{1, 2, 0})) << "before the target it was dropped on";
}

TEST_F(VexPaneDragTest, ARubberBandSelectsTheRowsItCrosses) {
    std::string error;
    ASSERT_TRUE(source.Load("A\tB\n1\t2\n3\t4\n5\t6\n7\t8\n", &error)) << error;
    // The stage was opened with a single row. The list has to be rebuilt after the new load before
    // the band can cross rows 1 to 3.
    stage.table->RebuildListFromDS();
    // The band starts at row 3 and is drawn upwards to row 1. The rows between are selected
    // whatever the direction, while the anchor stays at the start and the current row is the end.
    ASSERT_TRUE(stage.Play("band 3 1\n", &error)) << error;
    std::vector<long> selected;
    for (long r = 0; r < stage.table->GetRows(); ++r)
        if (stage.table->GetSetSelection(r, 0, 0)) selected.push_back(r);
    EXPECT_EQ(selected, (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(stage.table->GetCurrentRow(), 1) << "the band ended above its start";
    EXPECT_EQ(stage.table->GetAnchorRow(), 3);
}

}  // namespace
