/*
 * Runs the table control in a window on the fake clock, drives it with scripted mouse and keyboard
 * input, and reports its state as text. TsvSource turns tab-separated text into the titles and
 * cells the table asks for, and Open builds the window and the table on top of it. Play turns
 * script lines into timed input, which RunInput plays before it dispatches the waiting messages,
 * so each step is settled before the next begins. Open must have succeeded before Play, Export or
 * State is called, since they use the table without checking it.
 */
#include "tests/scripting/scripted_input.h"
#include "tests/harness/table_stage.h"

#include <cctype>
#include <cstring>
#include <sstream>

#include "framework/windows/app.h"
#include "framework/windows/textoutstream.h"
#include "framework/windows/win.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/winuser.h"
#include "tests/harness/harness_env.h"
#include "tests/harness/recording_app.h"

namespace qvharness {

namespace {

// Empty fields are kept, so columns stay in place: two tabs in a row give an empty field between
// them, and an empty line gives one empty field.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return out;
}

// Accepts digits with an optional minus in front. The limit of nine characters keeps the value, at
// most 999999999, within 32 bits; longer digit strings remain text. An empty string and a lone "-"
// are refused.
bool IsNumber(const std::string& s) {
    size_t i = s.size() > 1 && s[0] == '-' ? 1 : 0;
    if (i >= s.size() || s.size() > 9) return false;
    for (; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// Collects what the table exports.
class StringOutStream : public CTextOutStream {
public:
    int Write(const unsigned char* text, long length) override {
        out.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
        return 0;
    }
    std::string out;
};

// The key and the character a typed character makes on a US layout.
int KeyOf(char c) {
    // The virtual key codes of letters and digits equal their upper-case ASCII codes, so "a" gives
    // 65. A result of 0 means that the character cannot be typed, and Play then fails the line.
    const unsigned char u = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
    if (std::isalnum(u)) return u;
    if (c == ' ') return VK_SPACE;
    return 0;
}

// The window that holds the table.
class CTableWindow : public CWin {
public:
    void Draw(RECT* r) override { TQEraseRect(r); }
};

}  // namespace

// ---- The data source ------------------------------------------------------------------

bool TsvSource::Load(const std::string& text, std::string* error) {
    // Both lists are emptied first, so a source can be loaded again without keeping old rows.
    titles.clear();
    rows.clear();
    std::istringstream in(text);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a CRLF ending in place, where it would become part
        // of the last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (first) {
            titles = SplitTabs(line);
            first = false;
            continue;
        }
        if (line.empty()) continue;
        std::vector<std::string> fields = SplitTabs(line);
        // Gives each row exactly one cell per title: short rows are filled with empty cells and
        // surplus fields are cut off. GetCellData checks the column against the titles only and
        // relies on this.
        fields.resize(titles.size());
        rows.push_back(std::move(fields));
    }
    // Only a text with no line at all gets here. A blank first line counts as a title line with
    // one empty title.
    if (first) {
        *error = "the source has no title line";
        return false;
    }
    return true;
}

// Writes the title as a counted string, length first. The length is the smallest of the title's
// size, maximum and 255, and a negative maximum counts as 0. The buffer must have one byte more
// than that, and a column out of range gives an empty title.
void TsvSource::GetColTitle(int32_t column, StringPtr title, int32_t maximum) {
    title[0] = 0;
    if (column < 0 || column >= GetCols()) return;
    const std::string& t = titles[static_cast<size_t>(column)];
    const size_t n = std::min<size_t>(t.size(), static_cast<size_t>(std::max(0, std::min(maximum, 255))));
    std::memcpy(title + 1, t.data(), n);
    title[0] = static_cast<unsigned char>(n);
}

// Returns 1 and leaves data untouched for a cell outside the table, otherwise 0.
int32_t TsvSource::GetCellData(int32_t row, int32_t column, tDSData* data) {
    if (row < 0 || row >= GetRows() || column < 0 || column >= GetCols()) return 1;
    const std::string& cell = rows[static_cast<size_t>(row)][static_cast<size_t>(column)];
    // The kind is chosen cell by cell and not by column: "42" goes out as a number and "4.2" as
    // text. A cell "007" becomes the number 7.
    if (IsNumber(cell)) {
        data->Number(static_cast<int32_t>(std::stol(cell)));
        return 0;
    }
    unsigned char p[256];
    // The length has to fit in one byte, so longer text is cut at 255.
    const size_t n = std::min<size_t>(cell.size(), 255);
    p[0] = static_cast<unsigned char>(n);
    std::memcpy(p + 1, cell.data(), n);
    data->PStr(p);
    return 0;
}

// ---- The stage --------------------------------------------------------------------------

TableStage::~TableStage() { Close(); }

bool TableStage::Open(TsvSource* source, const TableOptions& options, std::string* error) {
    CRecordingApp* app = OpenStage();
    // Type-ahead is shared by every table of the process and timed on the clock:
    // an earlier stage that typed on the real clock would have this stage's keys
    // (on the fake clock, far behind) added to its search text.
    CVexPane::ClearSearchKey();
    // Set as soon as the stage is open, so that Close also takes it down when a later step fails.
    open_ = true;
    if (app->IApp(0) != 0) {
        *error = "the application did not start";
        return false;
    }
    auto* w = new CTableWindow;
    RECT bounds{60, 60, 60 + options.width, 60 + options.height};
    if (w->IWin("Table", &bounds, 1, kWFCaption | kWFSysMenu | kWFBorder | kWFResizable | kWFTopLevel, nullptr,
                gApp) != 0) {
        *error = "the window was not made";
        return false;
    }
    window = w;
    table = new CVexPane;
    // The table is given the client area that the window really got, not the size asked for in the
    // options.
    RECT client{};
    GetClientRect(w->GetWindHnd(), &client);
    table->SetCols(source->GetCols());
    if (table->IVexPane(&client, w, nullptr, source, options.tableAttrs) != 0) {
        *error = "the table was not made";
        return false;
    }
    table->SetCols(source->GetCols());
    table->RebuildListFromDS();
    w->Show();
    // With the focus on the table, scripted keys reach it without a click first. The Pump that
    // follows gets the first painting done before the caller acts.
    table->BecomeFocus();
    Pump();
    return true;
}

// Can be called more than once: open_ makes a second call, such as the destructor's after an
// explicit Close, do nothing.
void TableStage::Close() {
    if (!open_) return;
    // The window may have been disposed during the test, so it is checked before use. The table
    // was made as its child, so its pointer is only dropped.
    if (window && IsValidView(window)) window->Dispose();
    window = nullptr;
    table = nullptr;
    CloseStage();
    open_ = false;
}

void TableStage::Pump() { DrainMessages(); }

// Turns a point in the table's window into the screen coordinates that scripted mouse input uses.
POINT TableStage::Screen(int x, int y) {
    POINT p{x, y};
    ClientToScreen(table->GetWindHnd(), &p);
    return p;
}

void TableStage::RunInput() {
    RunScriptedInput();
    Pump();
}

// Plays one click at a screen point. Modifier keys go down at 0, the pointer arrives at 5, the
// button goes down at 10 and comes up at 30. The modifiers are released after the button, so they
// hold for the whole click and do not stay down for the next one.
void TableStage::Click(POINT p, bool shift, bool control, bool right) {
    QvInputScriptBegin(1);
    DWORD t = 0;
    if (shift) QvInputScriptKey(t, VK_SHIFT, true);
    if (control) QvInputScriptKey(t, VK_CONTROL, true);
    QvInputScriptMouse(t += 5, p.x, p.y, 0);
    QvInputScriptMouse(t += 5, p.x, p.y, right ? QV_MOUSE_RIGHT : QV_MOUSE_LEFT);
    QvInputScriptMouse(t += 20, p.x, p.y, 0);
    if (control) QvInputScriptKey(t += 5, VK_CONTROL, false);
    if (shift) QvInputScriptKey(t += 5, VK_SHIFT, false);
    RunInput();
}

// Finds a column by its title, then by its position, then by the word "tree". The title comes
// first, so a column titled "2" wins over position 2. Script words end at white space, so a column
// with a space in its title has to be given by number.
bool TableStage::Column(const std::string& word, long* vexCol) {
    for (long k = 0; k < table->GetCols(); ++k) {
        unsigned char title[256] = {0};
        CVexColumn* c = table->GetColumnPtr(k);
        c->GetTitle(title);
        // A column without a title of its own falls back on the source's title, provided that it
        // stands for a source column.
        if (title[0] == 0 && table->GetDataSource() && c->GetDSCol() >= 0)
            table->GetDataSource()->GetColTitle(static_cast<int32_t>(c->GetDSCol()), title, 255);
        if (std::string(reinterpret_cast<char*>(title + 1), title[0]) == word) {
            *vexCol = k;
            return true;
        }
    }
    if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0]))) {
        *vexCol = std::stol(word);
        // *vexCol has been set by now even if the position is past the last column, so it counts
        // only when the result is true.
        return *vexCol < table->GetCols();
    }
    if (word == "tree") {
        *vexCol = table->DSColToVexCol(kColTree);
        return *vexCol >= 0;
    }
    return false;
}

// Runs the script line by line and stops at the first line it cannot carry out. The effects of the
// lines before it remain.
bool TableStage::Play(const std::string& script, std::string* error) {
    std::istringstream in(script);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb) || verb[0] == '#') continue;
        auto fail = [&](const std::string& why) {
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        std::vector<std::string> rest;
        for (std::string w; words >> w;) rest.push_back(w);
        // Flags are found anywhere after the verb, so their order does not matter.
        auto has = [&](const char* flag) { return std::find(rest.begin(), rest.end(), flag) != rest.end(); };
        if (verb == "click-title" || verb == "drag-border" || verb == "drag-title") {
            long col = -1;
            if (rest.empty() || !Column(rest[0], &col)) return fail("no column " + (rest.empty() ? "" : rest[0]));
            RECT cell{};
            // Row -1 stands for the title row.
            table->GetCellBounds(-1, col, &cell);
            const int y = (cell.top + cell.bottom) / 2;
            if (verb == "click-title") {
                // A column can reach past the pane, so the click goes to the middle of the part
                // inside it. From 100 to 400 in a pane that ends at 300, x is 200.
                const int x = (cell.left + std::min<int>(cell.right, table->GetPaneRect().right)) / 2;
                Click(Screen(x, y), false, has("control"), has("right"));
                continue;
            }
            if (rest.size() < 2) return fail(verb + " COL " + (verb == "drag-border" ? "DX" : "TO"));
            POINT from, to;
            if (verb == "drag-border") {
                // The border to be dragged is the column's right edge. A negative DX moves it to
                // the left.
                from = Screen(cell.right, y);
                to = Screen(cell.right + std::stoi(rest[1]), y);
            } else {
                long target = -1;
                if (!Column(rest[1], &target)) return fail("no column " + rest[1]);
                RECT t{};
                table->GetCellBounds(-1, target, &t);
                from = Screen((cell.left + cell.right) / 2, y);
                // The drop lands 3 pixels inside the left edge of the target column.
                to = Screen(t.left + 3, y);
            }
            QvInputScriptBegin(1);
            QvInputScriptMouse(5, from.x, from.y, 0);
            QvInputScriptMouse(10, from.x, from.y, QV_MOUSE_LEFT);
            // The button is held through a stop halfway, so the table sees movement during the
            // drag and not just a press and a release in two places.
            QvInputScriptMouse(30, (from.x + to.x) / 2, to.y, QV_MOUSE_LEFT);
            QvInputScriptMouse(50, to.x, to.y, QV_MOUSE_LEFT);
            QvInputScriptMouse(70, to.x, to.y, 0);
            RunInput();
        } else if (verb == "band") {
            if (rest.size() < 2) return fail("band FROM TO");
            RECT a{}, b{};
            table->GetCellBounds(std::stol(rest[0]), kColWholeRow, &a);
            table->GetCellBounds(std::stol(rest[1]), kColWholeRow, &b);
            // The drag starts 5 pixels inside the right edge and ends 30 pixels further left, so
            // the pointer moves sideways even when FROM and TO are the same row.
            const int x = table->GetPaneRect().right - 5;
            const POINT from = Screen(x, (a.top + a.bottom) / 2), to = Screen(x - 30, (b.top + b.bottom) / 2);
            QvInputScriptBegin(1);
            QvInputScriptMouse(5, from.x, from.y, 0);
            QvInputScriptMouse(10, from.x, from.y, QV_MOUSE_LEFT);
            QvInputScriptMouse(40, to.x, to.y, QV_MOUSE_LEFT);
            QvInputScriptMouse(60, to.x, to.y, 0);
            RunInput();
        } else if (verb == "click-row") {
            if (rest.empty()) return fail("click-row ROW");
            RECT cell{};
            table->GetCellBounds(std::stol(rest[0]), table->GetLeftCol(), &cell);
            Click(Screen(cell.left + 3, (cell.top + cell.bottom) / 2), has("shift"), has("control"), false);
        } else if (verb == "type") {
            // The text is taken from the raw line, because splitting it into words would lose the
            // spaces. Five characters are skipped, the verb and one separator, so "type ab c"
            // types "ab c".
            const size_t at = line.find("type") + 5;
            const std::string text = at < line.size() ? line.substr(at) : "";
            QvInputScriptBegin(1);
            DWORD t = 0;
            for (char c : text) {
                const int vk = KeyOf(c);
                if (!vk) return fail("cannot type " + std::string(1, c));
                // Each character takes 20 on the script's time scale, with the key down at 10 and
                // up at 20 for the first. Nothing is played until the loop is done, so a character
                // that cannot be typed fails the line before any key is sent.
                QvInputScriptKey(t += 10, vk, true, c);
                QvInputScriptKey(t += 10, vk, false);
            }
            RunInput();
        } else if (verb == "key") {
            static const struct {
                const char* name;
                int vk;
            } keys[] = {{"up", VK_UP},     {"down", VK_DOWN},   {"home", VK_HOME},      {"end", VK_END},
                        {"left", VK_LEFT}, {"right", VK_RIGHT}, {"pagedown", VK_NEXT}, {"pageup", VK_PRIOR}};
            int vk = 0;
            for (const auto& k : keys)
                if (!rest.empty() && rest[0] == k.name) vk = k.vk;
            if (!vk) return fail("key up|down|home|end|left|right|pagedown|pageup");
            // The page keys bypass the scripted keyboard and call the table directly, so only the
            // waiting messages are left to run.
            if (vk == VK_NEXT || vk == VK_PRIOR) {
                // The scroll bar's page commands.
                table->ScrollAction(vk == VK_NEXT ? kCmdPageDown : kCmdPageUp, 0);
                Pump();
                continue;
            }
            QvInputScriptBegin(1);
            QvInputScriptKey(5, vk, true);
            QvInputScriptKey(15, vk, false);
            RunInput();
        } else if (verb == "wait") {
            if (rest.empty()) return fail("wait MS");
            // Moves the fake clock without a real delay. Type-ahead is timed on that clock, so a
            // wait can separate two "type" lines.
            QvClockAdvance(static_cast<unsigned>(std::stoul(rest[0])));
            Pump();
        } else {
            return fail("unknown line " + verb);
        }
    }
    return true;
}

std::string TableStage::Export() {
    StringOutStream s;
    table->SaveToStream(&s);
    std::string out;
    for (size_t i = 0; i < s.out.size(); ++i) {
        // Drops a carriage return only in front of a line feed, so CRLF becomes LF and a lone
        // carriage return stays in the text.
        if (s.out[i] == '\r' && i + 1 < s.out.size() && s.out[i + 1] == '\n') continue;
        out += s.out[i];
    }
    return out;
}

// Describes the sort, the grouping, each column and the current and top rows, one line apiece in a
// fixed order, so that two states can be compared as text.
std::vector<std::string> TableStage::State() {
    std::vector<std::string> out;
    long sort = 0;
    int descending = 0;
    table->GetSortDSCol(&sort, &descending);
    std::string line = "sort ";
    // The cast brings the long down to 32 unsigned bits, so that sign extension cannot make it
    // differ from the constant.
    if (static_cast<uint32_t>(sort) == kNoSortColumn)
        line += "none";
    else
        line += std::to_string(sort) + (descending ? " descending" : " ascending");
    out.push_back(line);
    out.push_back("group " + std::to_string(table->GetGroupSortDSCol()));
    for (long k = 0; k < table->GetCols(); ++k) {
        CVexColumn* c = table->GetColumnPtr(k);
        std::string l = "column " + std::to_string(k) + " ds " + std::to_string(c->GetDSCol()) + " width " +
                        std::to_string(c->GetWidth());
        // The icon is named only when it is not 0, so columns without one have a shorter line.
        if (const int16_t icon = table->TitleSortIcon(k)) l += " icon " + std::to_string(icon);
        out.push_back(l);
    }
    out.push_back("current " + std::to_string(table->GetCurrentRow()) + " top " + std::to_string(table->GetTopRow()));
    return out;
}

}  // namespace qvharness
