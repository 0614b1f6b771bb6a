// The stage of `qvharness table`: a data source read from tab-separated text, a
// window holding a table pane over it with a column per field, and a player of
// table scripts that turns each line into real mouse and key input on the fake
// clock, placed by the table's own geometry at the time the line runs.
//
// Script lines ("#" starts a comment):
//   click-title COL [control] [right]   a click on the title of a column (its
//                                       title text or its display index)
//   click-row ROW [shift] [control]     a click on the first cell of a display row
//   band FROM TO                        a rubber band from the background of one
//                                       display row to another
//   drag-border COL DX                  the border right of the column dragged by DX
//   drag-title COL TO                   the title dragged onto display column TO
//   type TEXT                           the characters typed 20 ms apart
//   key up|down|home|end|left|right|pagedown|pageup
//   wait MS                             the clock moves on
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/datasource.h"
#include "framework/tables/vexpane.h"

class CWin;

namespace qvharness {

// Rows of text; a field of digits alone (with an optional minus) is a number.
class TsvSource : public CDataSource {
public:
    // The first line holds the column titles. False (with *error) for no lines.
    bool Load(const std::string& text, std::string* error);
    int32_t GetRows() override { return static_cast<int32_t>(rows.size()); }
    int32_t GetCols() override { return static_cast<int32_t>(titles.size()); }
    void GetColTitle(int32_t column, StringPtr title, int32_t maximum) override;
    int32_t GetCellData(int32_t row, int32_t column, tDSData* data) override;

    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> rows;
};

struct TableOptions {
    bool show = false;
    int width = 480;
    int height = 260;
    int tableAttrs = kTableColTitles | kTableVGrid | kTableHGrid;
};

class TableStage {
public:
    ~TableStage();
    // Opens the application object, the window and the table over `source`.
    bool Open(TsvSource* source, const TableOptions& options, std::string* error);
    // Plays the script; false (with *error naming the line) for a line it
    // cannot read.
    bool Play(const std::string& script, std::string* error);
    // The tab-separated export of the table, new lines as "\n".
    std::string Export();
    // The table's state: the sort, the grouping and the columns.
    std::vector<std::string> State();
    // Runs waiting messages.
    void Pump();
    void Close();

    CWin* window = nullptr;
    CVexPane* table = nullptr;

private:
    bool Column(const std::string& word, long* vexCol);
    // Screen point of a point in the table's pane coordinates.
    POINT Screen(int x, int y);
    void Click(POINT p, bool shift, bool control, bool right);
    void RunInput();
    bool open_ = false;
};

}  // namespace qvharness
