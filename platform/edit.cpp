// The edit control: its text and selection, line layout, painting, keys, mouse,
// clipboard commands and one level of undo.
#include "platform/edit.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/caret.h"
#include "platform/clipboard.h"
#include "platform/globalmem.h"
#include "platform/scrollbar.h"
#include "platform/wingdi.h"

namespace {

// Stands for "no space seen yet" in LayOut and, passed as its syncAfter, for a limit that no line
// start can pass.
constexpr size_t npos = std::string::npos;

// The state of one control, created at WM_NCCREATE and deleted at WM_NCDESTROY. Positions are byte
// offsets into the text, where a CR LF counts as two bytes. The first line start is 0 even for an
// empty text, so there is at least one line to look up.
struct Edit {
    HWND hwnd = nullptr;
    std::string text;
    // The selection: the anchor stays, the active end (where the caret is) moves.
    size_t anchor = 0;
    // May lie before or after the anchor, depending on which way the selection was made; equal
    // offsets mean nothing is selected. Code that needs them in order asks SelStart and SelEnd.
    size_t caret = 0;
    // Start offset of every shown line; a multi-line control starts a line after
    // each CR LF and, when it wraps, where a long line is cut.
    std::vector<size_t> lines{0};
    int firstLine = 0;
    int xOffset = 0;  // pixels scrolled horizontally
    HFONT font = nullptr;
    int lineHeight = 16;
    int ascent = 13;
    int avgWidth = 7;
    // Pixel widths indexed by byte value, filled by LoadMetrics for the present font. They are
    // stale once the font changes, until it runs again.
    int widths[256] = {};
    int leftMargin = 1;
    int rightMargin = 1;
    // In bytes. ReplaceSelection enforces it; SetText does not, so the text can be longer than the
    // limit.
    size_t limit = static_cast<size_t>(kQvEditDefaultLimit);
    bool modified = false;
    char passwordChar = '*';
    bool hasFocus = false;
    // True while the mouse drags out a selection, from the button press until its release or the
    // loss of the capture.
    bool tracking = false;
    // One level of undo: at `undoPos` the text now holds `undoInserted` bytes
    // where it held `undoRemoved` before the last change.
    bool canUndo = false;
    size_t undoPos = 0;
    size_t undoInserted = 0;
    std::string undoRemoved;
    bool typingRun = false;  // typing goes on extending the undo record
    // Scroll bar state last set, so that unchanged values are not set again.
    int barMax = -1;
    int barPos = -1;
};

// Null before WM_NCCREATE has stored the state and again once WM_NCDESTROY has cleared it, which
// is why EditProc tests the result.
Edit* Of(HWND hwnd) { return reinterpret_cast<Edit*>(GetWindowLongPtrA(hwnd, 0)); }

// Read from the window on each call and not cached, so a style bit changed by EM_SETREADONLY or
// EM_SETPASSWORDCHAR takes effect at once.
DWORD StyleOf(const Edit& e) { return static_cast<DWORD>(GetWindowLongA(e.hwnd, GWL_STYLE)); }
bool Multi(const Edit& e) { return (StyleOf(e) & ES_MULTILINE) != 0; }
// A multi-line control either wraps or scrolls sideways. ES_AUTOHSCROLL selects the second, and
// then a CR LF alone ends a line.
bool Wraps(const Edit& e) { return Multi(e) && !(StyleOf(e) & ES_AUTOHSCROLL); }
// Needs both the style and a non-zero character: with a zero character the text is drawn plainly.
// Copy and Cut test the style alone.
bool Password(const Edit& e) { return (StyleOf(e) & ES_PASSWORD) && e.passwordChar; }
bool ReadOnly(const Edit& e) { return (StyleOf(e) & ES_READONLY) != 0; }

// SendMessageA returns after the parent has handled the command, so the parent's code may read or
// change this control during the call. The control id travels in the low word of wParam and the
// code in the high word.
void Notify(Edit& e, WORD code) {
    HWND parent = GetParent(e.hwnd);
    if (!parent) return;
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(e.hwnd)), code),
                 reinterpret_cast<LPARAM>(e.hwnd));
}

// ---------------------------------------------------------------------------
// Measuring
// ---------------------------------------------------------------------------
void LoadMetrics(Edit& e) {
    // The widths are measured with the control's own font selected in its window's DC, so that
    // they match what Paint draws. The text must be laid out again afterwards when it wraps.
    HDC dc = GetDC(e.hwnd);
    HGDIOBJ old = SelectObject(dc, e.font ? e.font : GetStockObject(SYSTEM_FONT));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // Kept at 1 or more because row computations divide by it; the average width below is a
    // divisor too, by way of the tab width.
    e.lineHeight = std::max<int>(1, tm.tmHeight);
    e.ascent = tm.tmAscent;
    e.avgWidth = std::max<int>(1, tm.tmAveCharWidth);
    for (int c = 0; c < 256; ++c) {
        char ch = static_cast<char>(c);
        SIZE size{};
        // Control bytes get width 0. A tab in a multi-line control has no fixed width, so Advance
        // works it out from the position.
        if (c >= 0x20 && GetTextExtentPoint32A(dc, &ch, 1, &size))
            e.widths[c] = static_cast<int>(size.cx);
        else
            e.widths[c] = 0;
    }
    SelectObject(dc, old);
    ReleaseDC(e.hwnd, dc);
}

int TabWidth(const Edit& e) { return 8 * e.avgWidth; }

// Advance of the byte at `i` when it starts at x (tabs go to the next stop).
int Advance(const Edit& e, size_t i, int x) {
    // Each byte of a masked text takes the width of the mask character, tabs included, so caret
    // positions agree with the row of mask characters DrawRun draws.
    if (Password(e)) return e.widths[static_cast<unsigned char>(e.passwordChar)];
    unsigned char c = static_cast<unsigned char>(e.text[i]);
    if (c == '\t' && Multi(e)) {
        int tab = TabWidth(e);
        // With an average width of 7 a tab stop is 56 pixels. A tab at x = 60 gives (60 / 56 + 1)
        // * 56 - 60 = 52. One exactly on a stop, at x = 56, advances a full 56, so a tab is never
        // zero wide.
        return (x / tab + 1) * tab - x;
    }
    return e.widths[c];
}

// Width of the text from `from` to `to` on one line.
int Measure(const Edit& e, size_t from, size_t to) {
    // x counts from 0 at `from`, so tab stops come out right when `from` is the line's start. To
    // measure from the middle of a line, callers subtract or make sure there is no tab in the
    // range.
    int x = 0;
    for (size_t i = from; i < to; ++i) x += Advance(e, i, x);
    return x;
}

// The area the text is laid out in, in client coordinates: the client rectangle less the side
// margins.
RECT FormatRect(const Edit& e) {
    RECT r{};
    GetClientRect(e.hwnd, &r);
    r.left += e.leftMargin;
    r.right -= e.rightMargin;
    // Margins wider than the window leave an empty area, not a negative one. LayOut takes a width
    // of 0 as no wrapping.
    if (r.right < r.left) r.right = r.left;
    if (!Multi(e)) {
        // A single line is centred vertically when the box is taller than a line.
        int spare = (r.bottom - r.top) - e.lineHeight;
        // A box 24 high with lines of 16 has 8 to spare, so the text starts 4 lower. A box too low
        // for a line keeps its top.
        if (spare > 0) r.top += spare / 2;
    }
    return r;
}

// Counts whole lines: 100 pixels at 16 a line give 6. The minimum of 1 keeps paging and scrolling
// moving in a very low window.
int VisibleLines(const Edit& e) {
    RECT r = FormatRect(e);
    return std::max(1, static_cast<int>((r.bottom - r.top) / e.lineHeight));
}

// True at the CR of a CR LF pair. A CR or LF by itself is no line end, and neither is a CR that is
// the last byte of the text.
bool IsLineBreakAt(const Edit& e, size_t i) {
    return i + 1 < e.text.size() && e.text[i] == '\r' && e.text[i + 1] == '\n';
}

// The line holding offset `pos` (the later line when a wrapped line ends there).
int LineOf(const Edit& e, size_t pos) {
    auto it = std::upper_bound(e.lines.begin(), e.lines.end(), pos);
    return static_cast<int>(it - e.lines.begin()) - 1;
}

// The end of line `line`, before its CR LF.
size_t LineEnd(const Edit& e, int line) {
    if (line + 1 >= static_cast<int>(e.lines.size())) return e.text.size();
    size_t next = e.lines[static_cast<size_t>(line) + 1];
    if (Multi(e) && next >= 2 && IsLineBreakAt(e, next - 2) && next - 2 >= e.lines[static_cast<size_t>(line)])
        return next - 2;
    // A wrapped line has no separator to leave out: it ends where the next one starts, and the
    // space it was cut after belongs to it.
    return next;
}

// Where a line is drawn from, by the alignment.
int LineLeft(const Edit& e, int line, const RECT& fr) {
    DWORD style = StyleOf(e);
    if (!(style & (ES_CENTER | ES_RIGHT))) return fr.left - e.xOffset;
    size_t start = e.lines[static_cast<size_t>(line)];
    int width = Measure(e, start, LineEnd(e, line));
    int room = (fr.right - fr.left) - width;
    // A line wider than the area is placed from the left edge as if left-aligned, so its beginning
    // can be reached. With room 80 left over, a right-aligned line starts 80 in and a centred one
    // 40 in.
    if (room < 0) return fr.left - e.xOffset;
    return fr.left + ((style & ES_RIGHT) ? room : room / 2) - e.xOffset;
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------
// Lays out from `from` (a line start) and appends the starts of the following
// lines to `out`. Stops at the first start after `syncAfter` that `oldStarts`
// (sorted, in the new offsets) holds as well: the lines from there on are
// unchanged. True when it stopped there, false at the end of the text.
bool LayOut(const Edit& e, size_t from, size_t syncAfter, const std::vector<size_t>& oldStarts,
            std::vector<size_t>& out) {
    const std::string& t = e.text;
    // A width of 0 switches the cutting of long lines off, which leaves the CR LF pairs as the
    // line ends.
    int width = Wraps(e) ? static_cast<int>(FormatRect(e).right - FormatRect(e).left) : 0;
    auto synced = [&](size_t start) {
        // Starts up to `syncAfter` may lie in the changed text and prove nothing. From a common
        // start beyond it, the text and so the cuts are the same as before.
        return start > syncAfter && std::binary_search(oldStarts.begin(), oldStarts.end(), start);
    };
    size_t lineStart = from;
    int x = 0;
    size_t lastSpace = npos;
    for (size_t i = from; i < t.size(); ++i) {
        if (IsLineBreakAt(e, i)) {
            lineStart = i + 2;
            out.push_back(lineStart);
            if (synced(lineStart)) return true;
            // Together with the loop's own step this passes both bytes of the CR LF.
            ++i;
            x = 0;
            lastSpace = npos;
            continue;
        }
        int w = Advance(e, i, x);
        // A space does not start a new line but may hang over the right edge, so a wrapped line
        // does not begin with one. Requiring i > lineStart puts at least one byte on each line;
        // without it, a character wider than the area would loop forever.
        if (width > 0 && t[i] != ' ' && x + w > width && i > lineStart) {
            // At 7 pixels a character and a width of 70, "hello world" overflows at the "d" (70 +
            // 7 > 70). The last space is at 5, so the new line starts at 6. A word with no space
            // before it on the line is cut at i itself.
            lineStart = (lastSpace != npos && lastSpace >= lineStart) ? lastSpace + 1 : i;
            out.push_back(lineStart);
            if (synced(lineStart)) return true;
            // The new line is laid out from its own start, so that a line's cuts
            // depend only on the text from there (an edit re-lays out from a line
            // start and stops where the old lines resume).
            x = 0;
            lastSpace = npos;
            // The loop's step then lands on lineStart, so the bytes carried over to the new line
            // are measured again from x = 0.
            i = lineStart - 1;
            continue;
        }
        x += w;
        if (t[i] == ' ') lastSpace = i;
    }
    return false;
}

void LayOutAll(Edit& e) {
    // A single-line control keeps this one line whatever bytes its text holds.
    e.lines.assign(1, 0);
    // No start can exceed npos, so the layout runs to the end of the text.
    if (Multi(e)) LayOut(e, 0, npos, {}, e.lines);
}

// The text changed at `pos`: `removed` bytes became `inserted` bytes.
void LayOutChange(Edit& e, size_t pos, size_t removed, size_t inserted) {
    // To be called after the text was replaced but while `lines` still holds the old starts: both
    // are used here. The cost is then that of the lines near the change, not of the whole text.
    if (!Multi(e)) return;
    // Start where the word holding the change starts (a word longer than a line
    // is cut inside and runs over several), and one line before that: a shorter
    // first word may now fit there. Text before `pos` is as it was.
    int line = LineOf(e, pos);
    auto cutInsideWord = [&](size_t start) {
        // True for a start that follows neither a space nor a CR LF, that is, a cut inside a long
        // word. The bytes looked at lie before the change, so the old start fits the new text.
        return start > 0 && e.text[start - 1] != ' ' && !(start >= 2 && IsLineBreakAt(e, start - 2));
    };
    while (line > 0 && cutInsideWord(e.lines[static_cast<size_t>(line)])) --line;
    if (line > 0) --line;
    size_t from = e.lines[static_cast<size_t>(line)];
    std::vector<size_t> tail;
    for (size_t i = static_cast<size_t>(line) + 1; i < e.lines.size(); ++i) {
        size_t s = e.lines[i];
        // Old starts behind the change move with the text: with 2 bytes replaced by 5, a start at
        // 30 becomes 33. Starts at or inside the replaced range are dropped. Subtracting first
        // cannot wrap below zero, since s is greater than `removed`.
        if (s > pos + removed) tail.push_back(s - removed + inserted);
    }
    std::vector<size_t> fresh;
    bool synced = LayOut(e, from, pos + inserted, tail, fresh);
    // The new list is put together from three parts: the old starts up to the line laid out from,
    // the fresh ones, and the old ones behind the meeting point.
    e.lines.resize(static_cast<size_t>(line) + 1);
    e.lines.insert(e.lines.end(), fresh.begin(), fresh.end());
    if (synced) {
        // When LayOut synced, its last fresh start is also in `tail`. Taking the entries strictly
        // after it avoids listing that line twice.
        auto it = std::upper_bound(tail.begin(), tail.end(), fresh.back());
        e.lines.insert(e.lines.end(), it, tail.end());
    }
}

// ---------------------------------------------------------------------------
// Scrolling and the caret
// ---------------------------------------------------------------------------
void UpdateScrollBar(Edit& e) {
    if (!Multi(e) || !(StyleOf(e) & WS_VSCROLL)) return;
    // The bar stays shown even when all lines fit: a bar that came and went would
    // change the width the lines are wrapped to.
    int max = std::max(1, static_cast<int>(e.lines.size()) - 1);
    // The range ends at the last line's index, matching SetFirstLine, which lets the last line be
    // the top one. The stored -1 makes the first call set the bar.
    if (max != e.barMax) {
        e.barMax = max;
        SetScrollRange(e.hwnd, SB_VERT, 0, max, TRUE);
    }
    if (e.firstLine != e.barPos) {
        e.barPos = e.firstLine;
        SetScrollPos(e.hwnd, SB_VERT, e.firstLine, TRUE);
    }
}

// Client coordinates of the left edge of the byte at `pos`. They lie outside the window when that
// place is scrolled out of view.
POINT PosOf(const Edit& e, size_t pos) {
    RECT fr = FormatRect(e);
    int line = Multi(e) ? LineOf(e, pos) : 0;
    size_t start = e.lines[static_cast<size_t>(line)];
    // An offset on the line's CR LF is measured as the end of the line, since the separator has no
    // place of its own on screen.
    int x = LineLeft(e, line, fr) + Measure(e, start, std::min(pos, LineEnd(e, line)));
    int y = fr.top + (line - e.firstLine) * e.lineHeight;
    return POINT{x, y};
}

void PlaceCaret(Edit& e) {
    // The caret is shared by the thread's windows, so a control without the focus must leave it
    // alone.
    if (!e.hasFocus) return;
    POINT p = PosOf(e, e.caret);
    SetCaretPos(p.x, p.y);
}

void SetFirstLine(Edit& e, int line) {
    int maxFirst = std::max(0, static_cast<int>(e.lines.size()) - 1);
    // The last line may be scrolled up to the top, with empty space below it. Callers can pass any
    // line, negative ones included.
    line = std::clamp(line, 0, maxFirst);
    // Returns with neither a repaint nor a new caret place. A caller that changed something else,
    // such as xOffset, has to do both itself.
    if (line == e.firstLine) return;
    e.firstLine = line;
    InvalidateRect(e.hwnd, nullptr, TRUE);
    UpdateScrollBar(e);
    PlaceCaret(e);
}

void ScrollCaretIntoView(Edit& e) {
    if (Multi(e)) {
        int line = LineOf(e, e.caret);
        int visible = VisibleLines(e);
        if (line < e.firstLine) SetFirstLine(e, line);
        else if (line >= e.firstLine + visible) SetFirstLine(e, line - visible + 1);
    }
    if (!Wraps(e)) {
        RECT fr = FormatRect(e);
        int width = fr.right - fr.left;
        int line = Multi(e) ? LineOf(e, e.caret) : 0;
        size_t start = e.lines[static_cast<size_t>(line)];
        int x = Measure(e, start, e.caret);
        int old = e.xOffset;
        // Leaves a quarter of the width beyond the caret so that typing does not scroll at each
        // character. At width 100 and offset 0, a caret at x = 130 gives 130 - 100 + 25 = 55 and
        // so appears at 75.
        if (x < e.xOffset) e.xOffset = std::max(0, x - width / 4);
        else if (x >= e.xOffset + width) e.xOffset = x - width + width / 4;
        if (e.xOffset != old) InvalidateRect(e.hwnd, nullptr, TRUE);
    }
    UpdateScrollBar(e);
    PlaceCaret(e);
}

// ---------------------------------------------------------------------------
// Offsets and points
// ---------------------------------------------------------------------------
// Keeps an offset inside the text and off the middle of a CR LF.
size_t Snap(const Edit& e, size_t pos) {
    pos = std::min(pos, e.text.size());
    // An offset between the CR and the LF goes back before the CR: in "a", CR LF, "b", offset 2
    // becomes 1. An edit there would split the pair.
    if (Multi(e) && pos > 0 && IsLineBreakAt(e, pos - 1)) --pos;
    return pos;
}

size_t SelStart(const Edit& e) { return std::min(e.anchor, e.caret); }
size_t SelEnd(const Edit& e) { return std::max(e.anchor, e.caret); }

size_t OffsetAt(const Edit& e, int x, int y) {
    RECT fr = FormatRect(e);
    int line = 0;
    if (Multi(e)) {
        int dy = y - static_cast<int>(fr.top);
        // Division rounds towards zero, so points above the area need their own form: dy = -1 to
        // -16 gives row -1 and -17 gives -2 at 16 a line. A drag above the window thus reaches the
        // lines scrolled out over it.
        int row = dy < 0 ? -1 - (-dy - 1) / e.lineHeight : dy / e.lineHeight;
        line = std::clamp(e.firstLine + row, 0, static_cast<int>(e.lines.size()) - 1);
    }
    size_t start = e.lines[static_cast<size_t>(line)];
    size_t end = LineEnd(e, line);
    int left = LineLeft(e, line, fr);
    int cx = left;
    for (size_t i = start; i < end; ++i) {
        int w = Advance(e, i, cx - left);
        // The nearer side of a character wins: for one 8 wide at 20, x = 23 answers the place
        // before it and x = 24 goes on to the next.
        if (x < cx + w / 2) return i;
        cx += w;
    }
    // A wrapped line's end is the next line's start: stay before a cut space.
    if (end > start && end < e.text.size() && !IsLineBreakAt(e, end) && e.text[end - 1] == ' ') return end - 1;
    return end;
}

// Blanks, control bytes and the listed punctuation separate words; bytes from 0x80 up count as
// letters. The first test also keeps out the zero byte, which strchr would find at the string's
// end.
bool IsWordChar(unsigned char c) { return c > ' ' && !std::strchr(".,;:!?\"'()[]{}<>/\\|", c); }

// First passes the separators, line ends included, then the word before them. In "foo, bar" offset
// 5 goes back over the space and comma to 3 and then to 0.
size_t WordLeft(const Edit& e, size_t pos) {
    const std::string& t = e.text;
    while (pos > 0 && !IsWordChar(static_cast<unsigned char>(t[pos - 1]))) --pos;
    while (pos > 0 && IsWordChar(static_cast<unsigned char>(t[pos - 1]))) --pos;
    return pos;
}

// Goes past the word and the separators behind it, to the start of the next word, but does not
// cross a CR LF.
size_t WordRight(const Edit& e, size_t pos) {
    const std::string& t = e.text;
    while (pos < t.size() && IsWordChar(static_cast<unsigned char>(t[pos]))) ++pos;
    while (pos < t.size() && !IsWordChar(static_cast<unsigned char>(t[pos])) && !IsLineBreakAt(e, pos)) ++pos;
    return pos;
}

size_t CharLeft(const Edit& e, size_t pos) {
    if (pos == 0) return 0;
    // A CR LF is one step for the arrow keys and one character for Backspace; CharRight mirrors
    // this for Delete.
    if (Multi(e) && pos >= 2 && IsLineBreakAt(e, pos - 2)) return pos - 2;
    return pos - 1;
}

size_t CharRight(const Edit& e, size_t pos) {
    if (pos >= e.text.size()) return e.text.size();
    if (Multi(e) && IsLineBreakAt(e, pos)) return pos + 2;
    return pos + 1;
}

// ---------------------------------------------------------------------------
// Changing the text
// ---------------------------------------------------------------------------
void SetSel(Edit& e, size_t anchor, size_t caret, bool scroll = true) {
    // Both ends are brought inside the text here, so callers may pass offsets that are too large.
    // Comparing after that makes a request with no effect skip the repaint.
    anchor = Snap(e, anchor);
    caret = Snap(e, caret);
    if (anchor == e.anchor && caret == e.caret) {
        if (scroll) ScrollCaretIntoView(e);
        return;
    }
    e.anchor = anchor;
    e.caret = caret;
    // The next typed character then begins an undo record of its own instead of joining text typed
    // before the move.
    e.typingRun = false;
    InvalidateRect(e.hwnd, nullptr, TRUE);
    if (scroll) ScrollCaretIntoView(e);
    else PlaceCaret(e);
}

// What happens to the undo record: None discards it, Record starts a new one, and Typing extends
// the current one when the new text joins on to it.
enum class Undo { None, Record, Typing };

// Replaces the selection with `insert` (cut to what the limit leaves room
// for); false when nothing could change.
bool ReplaceSelection(Edit& e, std::string insert, Undo undo, bool notify) {
    size_t start = SelStart(e), end = SelEnd(e);
    size_t kept = e.text.size() - (end - start);
    // With a limit of 10, a text of 8 and 3 bytes selected, 5 bytes are kept and 5 more fit. The
    // comparison guards the unsigned subtraction, as the text may already exceed the limit.
    size_t room = e.limit > kept ? e.limit - kept : 0;
    bool cut = false;
    if (insert.size() > room) {
        insert.resize(room);
        // Never keep half a line end.
        if (!insert.empty() && insert.back() == '\r') insert.pop_back();
        cut = true;
    }
    if (cut && notify) Notify(e, EN_MAXTEXT);
    // An empty insertion over a selection still goes on, as that is how deleting works.
    if (insert.empty() && start == end) return false;
    // Typing "a" at offset 5 and then "b" finds 5 + 1 equal to the new start, so the record grows
    // to 2 bytes and one undo takes back both. undoRemoved is left alone, so a selection typed
    // over at the start of the run also comes back.
    if (undo == Undo::Typing && e.canUndo && e.typingRun && start == end && e.undoPos + e.undoInserted == start) {
        e.undoInserted += insert.size();
    } else if (undo != Undo::None) {
        e.canUndo = true;
        e.undoPos = start;
        // Has to be taken before the text is replaced below.
        e.undoRemoved = e.text.substr(start, end - start);
        e.undoInserted = insert.size();
    } else {
        e.canUndo = false;
        e.undoRemoved.clear();
    }
    e.text.replace(start, end - start, insert);
    // Must come between the change of the text and anything that looks up a line, such as the
    // scrolling below.
    LayOutChange(e, start, end - start, insert.size());
    e.anchor = e.caret = start + insert.size();
    e.typingRun = undo == Undo::Typing;
    e.modified = true;
    // Deleting lines can leave the top line behind the end of the list, where it would name no
    // line.
    if (e.firstLine >= static_cast<int>(e.lines.size())) e.firstLine = static_cast<int>(e.lines.size()) - 1;
    InvalidateRect(e.hwnd, nullptr, TRUE);
    ScrollCaretIntoView(e);
    // Sent last, when text, lines, selection and undo record agree again, because the parent may
    // query the control from its handler.
    if (notify) {
        Notify(e, EN_UPDATE);
        Notify(e, EN_CHANGE);
    }
    return true;
}

// Replaces everything and resets selection, scrolling, undo and the modified flag. It applies no
// limit, converts no line ends and sends no notification; WM_SETTEXT does the notifying. A null
// text counts as empty.
void SetText(Edit& e, const char* text) {
    e.text = text ? text : "";
    e.anchor = e.caret = 0;
    e.firstLine = 0;
    e.xOffset = 0;
    e.canUndo = false;
    e.undoRemoved.clear();
    e.typingRun = false;
    e.modified = false;
    LayOutAll(e);
    InvalidateRect(e.hwnd, nullptr, TRUE);
    UpdateScrollBar(e);
    PlaceCaret(e);
}

bool DoUndo(Edit& e) {
    if (!e.canUndo) return false;
    // Both values are held inside the present text, so the replacement below stays in range.
    size_t pos = std::min(e.undoPos, e.text.size());
    size_t len = std::min(e.undoInserted, e.text.size() - pos);
    std::string now = e.text.substr(pos, len);
    std::string back = e.undoRemoved;
    e.text.replace(pos, len, back);
    LayOutChange(e, pos, len, back.size());
    // Undoing again puts the change back.
    e.undoRemoved = now;
    // The record now describes the opposite change. Undoing a typed "XY" removes it and stores
    // "XY" as removed with 0 inserted; a second undo puts it in again. canUndo stays set for that.
    e.undoInserted = back.size();
    e.typingRun = false;
    e.modified = true;
    // The text put back is left selected, with the caret at its end.
    e.anchor = pos;
    e.caret = pos + back.size();
    if (e.firstLine >= static_cast<int>(e.lines.size())) e.firstLine = static_cast<int>(e.lines.size()) - 1;
    InvalidateRect(e.hwnd, nullptr, TRUE);
    ScrollCaretIntoView(e);
    Notify(e, EN_UPDATE);
    Notify(e, EN_CHANGE);
    return true;
}

// ---------------------------------------------------------------------------
// The clipboard
// ---------------------------------------------------------------------------
bool Copy(Edit& e) {
    // A password box never gives its text away.
    if (StyleOf(e) & ES_PASSWORD) return false;
    size_t start = SelStart(e), end = SelEnd(e);
    if (start == end) return false;
    if (!OpenClipboard(e.hwnd)) return false;
    // Emptying makes this window the clipboard's owner before data is set. An empty selection has
    // returned earlier, so it leaves the clipboard's contents alone.
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, end - start + 1);
    bool ok = false;
    if (block) {
        char* p = static_cast<char*>(GlobalLock(block));
        std::memcpy(p, e.text.data() + start, end - start);
        p[end - start] = 0;
        GlobalUnlock(block);
        // On success the clipboard owns the block and it must not be freed here. After a failure
        // it is still ours, hence the GlobalFree.
        ok = SetClipboardData(CF_TEXT, block) != nullptr;
        if (!ok) GlobalFree(block);
    }
    CloseClipboard();
    return ok;
}

bool Paste(Edit& e) {
    if (ReadOnly(e)) return false;
    if (!OpenClipboard(e.hwnd)) return false;
    HANDLE block = GetClipboardData(CF_TEXT);
    // The second format is a fallback; its bytes are taken as they are, without conversion.
    if (!block) block = GetClipboardData(CF_OEMTEXT);
    std::string text;
    if (block) {
        const char* p = static_cast<const char*>(GlobalLock(block));
        if (p) {
            size_t size = GlobalSize(block);
            // Stops at the first zero byte but reads no further than the block, which need not be
            // terminated. The copy is made before CloseClipboard because the block belongs to the
            // clipboard.
            text.assign(p, strnlen(p, size));
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    if (!block) return false;
    std::string in;
    if (Multi(e)) {
        // Lone CRs and LFs become the control's CR LF.
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c == '\r') {
                in += "\r\n";
                // A CR LF already in the text is taken as one line end, so it is not doubled.
                if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            } else if (c == '\n') {
                in += "\r\n";
            } else {
                in += c;
            }
        }
    } else {
        // One line: the text up to its first line end.
        in = text.substr(0, text.find_first_of("\r\n"));
    }
    // If nothing is left to insert, for example when a single-line control is given text that
    // begins with a line end, a selection is still deleted.
    return ReplaceSelection(e, in, Undo::Record, true);
}

bool Cut(Edit& e) {
    if (ReadOnly(e) || (StyleOf(e) & ES_PASSWORD)) return false;
    // The text is deleted after a successful copy; if the clipboard cannot be opened, it stays.
    if (!Copy(e)) return false;
    return ReplaceSelection(e, std::string(), Undo::Record, true);
}

// Unlike Cut this works in a password box as well, since nothing reaches the clipboard.
bool Clear(Edit& e) {
    if (ReadOnly(e) || SelStart(e) == SelEnd(e)) return false;
    return ReplaceSelection(e, std::string(), Undo::Record, true);
}

// ---------------------------------------------------------------------------
// Keys and mouse
// ---------------------------------------------------------------------------
bool KeyIsDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// Without `extend` both ends go to the new place, which drops the selection. With it the anchor
// stays.
void MoveCaret(Edit& e, size_t to, bool extend) { SetSel(e, extend ? e.anchor : to, to); }

// Takes the column from the caret's x at each move and keeps no wanted column between moves: after
// a short line, the end of that line counts.
size_t VerticalMove(const Edit& e, int lines) {
    int line = LineOf(e, e.caret);
    int target = std::clamp(line + lines, 0, static_cast<int>(e.lines.size()) - 1);
    POINT p = PosOf(e, e.caret);
    RECT fr = FormatRect(e);
    // The y is built so that OffsetAt finds exactly the target row again, also for rows above the
    // top line.
    return OffsetAt(e, p.x, fr.top + (target - e.firstLine) * e.lineHeight);
}

void KeyDown(Edit& e, int vk) {
    bool shift = KeyIsDown(VK_SHIFT), ctrl = KeyIsDown(VK_CONTROL);
    bool multi = Multi(e);
    switch (vk) {
        case VK_LEFT:
            // A plain arrow on a selection goes to its edge without a further step. With Ctrl the
            // caret moves by a word from where it is.
            if (!shift && SelStart(e) != SelEnd(e) && !ctrl) MoveCaret(e, SelStart(e), false);
            else MoveCaret(e, ctrl ? WordLeft(e, e.caret) : CharLeft(e, e.caret), shift);
            break;
        case VK_RIGHT:
            if (!shift && SelStart(e) != SelEnd(e) && !ctrl) MoveCaret(e, SelEnd(e), false);
            else MoveCaret(e, ctrl ? WordRight(e, e.caret) : CharRight(e, e.caret), shift);
            break;
        case VK_UP:
            if (multi) MoveCaret(e, VerticalMove(e, -1), shift);
            else MoveCaret(e, CharLeft(e, e.caret), shift);
            break;
        case VK_DOWN:
            if (multi) MoveCaret(e, VerticalMove(e, 1), shift);
            else MoveCaret(e, CharRight(e, e.caret), shift);
            break;
        case VK_HOME:
            // In a multi-line control Home means the start of the shown line, which may be a
            // wrapped part of a longer one. Ctrl, or a single line, goes to the start of the text.
            MoveCaret(e, (ctrl || !multi) ? 0 : e.lines[static_cast<size_t>(LineOf(e, e.caret))], shift);
            break;
        case VK_END:
            MoveCaret(e, (ctrl || !multi) ? e.text.size() : LineEnd(e, LineOf(e, e.caret)), shift);
            break;
        case VK_PRIOR:
        case VK_NEXT:
            if (multi) {
                // One line less than a page, so that a line of the old view remains in sight: with
                // 6 visible lines the step is 5.
                int page = std::max(1, VisibleLines(e) - 1) * (vk == VK_PRIOR ? -1 : 1);
                size_t to = VerticalMove(e, page);
                // The view moves by the same step as the caret, which so keeps its row on screen
                // unless an end of the text is reached.
                SetFirstLine(e, e.firstLine + page);
                MoveCaret(e, to, shift);
            }
            break;
        case VK_DELETE:
            if (shift) {
                Cut(e);
            } else if (!ReadOnly(e)) {
                // Stretches an empty selection over the next character, so that ReplaceSelection
                // deletes it. At the end of the text it stays empty and nothing happens.
                if (SelStart(e) == SelEnd(e)) e.caret = CharRight(e, e.caret);
                ReplaceSelection(e, std::string(), Undo::Record, true);
            }
            break;
        case VK_INSERT:
            if (ctrl) Copy(e);
            else if (shift) Paste(e);
            break;
        default: break;
    }
}

void Char(Edit& e, unsigned char ch) {
    // The Ctrl letters arrive as control codes. They are handled before the read-only test so that
    // selecting all and copying work in a read-only control; Paste and Cut make that test
    // themselves.
    switch (ch) {
        case 0x01: SetSel(e, 0, e.text.size()); return;  // Ctrl+A
        case 0x03: Copy(e); return;                       // Ctrl+C
        case 0x16: Paste(e); return;                      // Ctrl+V
        case 0x18: Cut(e); return;                        // Ctrl+X
        case 0x1A: DoUndo(e); return;                     // Ctrl+Z
        default: break;
    }
    if (ReadOnly(e)) return;
    if (ch == '\b') {
        if (SelStart(e) == SelEnd(e)) {
            if (e.caret == 0) return;
            // Selects the character before the caret for the deletion below; a CR LF goes as a
            // whole.
            e.anchor = CharLeft(e, e.caret);
        }
        // Recorded as a change of its own, which also ends a typing run.
        ReplaceSelection(e, std::string(), Undo::Record, true);
        return;
    }
    std::string insert;
    if (ch == '\r' || ch == '\n') {
        if (!Multi(e)) return;
        // Enter stores the two-byte line end that the layout recognises, whichever code arrived.
        insert = "\r\n";
    } else if (ch == '\t') {
        if (!Multi(e)) return;
        insert = "\t";
    } else if (ch < 0x20 || ch == 0x7F) {
        return;
    } else {
        DWORD style = StyleOf(e);
        if (style & ES_UPPERCASE) ch = static_cast<unsigned char>(std::toupper(ch));
        else if (style & ES_LOWERCASE) ch = static_cast<unsigned char>(std::tolower(ch));
        insert.assign(1, static_cast<char>(ch));
    }
    // Line ends and tabs go through here too, so they can join a typing run and be undone with it.
    ReplaceSelection(e, insert, Undo::Typing, true);
}

void SelectWordAt(Edit& e, size_t pos) {
    // Finding a word would show where the blanks of a hidden text are, so the whole text is
    // selected.
    if (Password(e)) {
        SetSel(e, 0, e.text.size());
        return;
    }
    const std::string& t = e.text;
    // Grows both ways from the offset. In "one two", offset 1 gives 0 to 3, and the space moves
    // the end to 4.
    size_t a = pos, b = pos;
    while (a > 0 && IsWordChar(static_cast<unsigned char>(t[a - 1]))) --a;
    while (b < t.size() && IsWordChar(static_cast<unsigned char>(t[b]))) ++b;
    // Spaces after a word belong to it.
    while (b < t.size() && t[b] == ' ') ++b;
    SetSel(e, a, b);
}

// ---------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------
// Draws bytes [from, to) of a line whose left edge is `left`; tabs jump.
void DrawRun(const Edit& e, HDC dc, int left, int y, size_t lineStart, size_t from, size_t to) {
    if (from >= to) return;
    // Measured from the line's start even for a later piece, so that tabs before it count and the
    // pieces of a line meet exactly.
    int x = left + Measure(e, lineStart, from);
    if (Password(e)) {
        std::string stars(to - from, e.passwordChar);
        TextOutA(dc, x, y, stars.data(), static_cast<int>(stars.size()));
        return;
    }
    size_t i = from;
    while (i < to) {
        size_t j = i;
        while (j < to && !(e.text[j] == '\t' && Multi(e))) ++j;
        // The text is drawn in pieces between the tabs; a tab itself draws nothing.
        if (j > i) TextOutA(dc, x, y, e.text.data() + i, static_cast<int>(j - i));
        x += Measure(e, i, j);  // no tab inside
        // The width of a tab depends on its distance from the line's start, so the place after it
        // is measured from there again.
        if (j < to) x = left + Measure(e, lineStart, j + 1);
        i = j + 1;
    }
}

void Paint(Edit& e) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(e.hwnd, &ps);
    if (!dc) return;
    bool grey = ReadOnly(e) || !IsWindowEnabled(e.hwnd);
    HWND parent = GetParent(e.hwnd);
    // Set before the parent is asked for a brush, so that its handler can replace these colours on
    // the same DC.
    SetTextColor(dc, GetSysColor(IsWindowEnabled(e.hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    SetBkColor(dc, GetSysColor(grey ? COLOR_BTNFACE : COLOR_WINDOW));
    HBRUSH brush = nullptr;
    // A read-only or disabled control asks as static text, others as an edit. A parent that
    // returns no brush gets the system colour.
    if (parent)
        brush = reinterpret_cast<HBRUSH>(SendMessageA(parent, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                                      reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(e.hwnd)));
    if (!brush) brush = GetSysColorBrush(grey ? COLOR_BTNFACE : COLOR_WINDOW);
    RECT client{};
    GetClientRect(e.hwnd, &client);
    FillRect(dc, &client, brush);
    HGDIOBJ oldFont = SelectObject(dc, e.font ? e.font : GetStockObject(SYSTEM_FONT));
    SetBkMode(dc, TRANSPARENT);
    RECT fr = FormatRect(e);
    // Clips at the side margins, where sideways scrolled text would run over, but leaves the full
    // height for a partly visible last line.
    IntersectClipRect(dc, fr.left, client.top, fr.right, client.bottom);
    // Read back after the parent had its say, because drawing a selection changes the colour and
    // has to restore it.
    COLORREF textColor = GetTextColor(dc);
    size_t selS = SelStart(e), selE = SelEnd(e);
    bool showSel = selS != selE && (e.hasFocus || (StyleOf(e) & ES_NOHIDESEL));
    // One more than the whole lines, for the one cut off at the bottom edge.
    int count = Multi(e) ? VisibleLines(e) + 1 : 1;
    for (int k = 0; k < count; ++k) {
        int line = e.firstLine + k;
        if (line >= static_cast<int>(e.lines.size())) break;
        int y = fr.top + k * e.lineHeight;
        size_t start = e.lines[static_cast<size_t>(line)];
        size_t end = LineEnd(e, line);
        int left = LineLeft(e, line, fr);
        if (!showSel || selE <= start || selS >= end) {
            DrawRun(e, dc, left, y, start, start, end);
            continue;
        }
        // The line is drawn in three pieces: before, inside and behind the selection. For a line
        // from 10 to 20 and a selection from 15 to 30 they are 10 to 15, 15 to 20 and an empty
        // one, which DrawRun skips.
        size_t a = std::max(selS, start), b = std::min(selE, end);
        DrawRun(e, dc, left, y, start, start, a);
        RECT hi{left + Measure(e, start, a), y, left + Measure(e, start, b), y + e.lineHeight};
        FillRect(dc, &hi, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        DrawRun(e, dc, left, y, start, a, b);
        SetTextColor(dc, textColor);
        DrawRun(e, dc, left, y, start, b, end);
    }
    SelectObject(dc, oldFont);
    EndPaint(e.hwnd, &ps);
}

// ---------------------------------------------------------------------------
// The window procedure
// ---------------------------------------------------------------------------
LRESULT Scroll(Edit& e, int code, int thumb) {
    // The answer is the number of lines really moved, negative for upwards. It is 0 at either end
    // of the text, and then WM_VSCROLL sends no notification.
    int before = e.firstLine;
    int page = std::max(1, VisibleLines(e) - 1);
    switch (code) {
        case SB_LINEUP: SetFirstLine(e, e.firstLine - 1); break;
        case SB_LINEDOWN: SetFirstLine(e, e.firstLine + 1); break;
        case SB_PAGEUP: SetFirstLine(e, e.firstLine - page); break;
        case SB_PAGEDOWN: SetFirstLine(e, e.firstLine + page); break;
        case SB_TOP: SetFirstLine(e, 0); break;
        case SB_BOTTOM: SetFirstLine(e, static_cast<int>(e.lines.size()) - 1); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: SetFirstLine(e, thumb); break;
        default: break;
    }
    return e.firstLine - before;
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Edit* ep = Of(hwnd);
    if (msg == WM_NCCREATE) {
        auto owned = std::make_unique<Edit>();
        owned->hwnd = hwnd;
        // From here the window's extra slot holds the state, and WM_NCDESTROY deletes it.
        Edit* e = owned.release();
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(e));
        // Comes before SetText because laying out the text needs the widths and the line height.
        LoadMetrics(*e);
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // The name may be a resource number instead of a pointer and must not be read as a string
        // then.
        SetText(*e, cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName) ? cs->lpszName : "");
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    if (!ep) return DefWindowProcA(hwnd, msg, wParam, lParam);
    Edit& e = *ep;
    switch (msg) {
        case WM_NCDESTROY:
            // The slot is cleared before the state is deleted, so a message arriving later finds
            // null and gets the default handling.
            SetWindowLongPtrA(hwnd, 0, 0);
            delete ep;
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        case WM_SETTEXT:
            SetText(e, reinterpret_cast<const char*>(lParam));
            // A multi-line control changes its text silently here; a single-line one tells its
            // parent.
            if (!Multi(e)) {
                Notify(e, EN_UPDATE);
                Notify(e, EN_CHANGE);
            }
            return TRUE;
        case WM_GETTEXT: {
            if (!lParam || wParam == 0) return 0;
            // The size given includes the final zero: a buffer of 5 receives at most 4 bytes. A
            // size of 0 has returned above, so the subtraction cannot wrap.
            size_t n = std::min(e.text.size(), static_cast<size_t>(wParam) - 1);
            char* out = reinterpret_cast<char*>(lParam);
            std::memcpy(out, e.text.data(), n);
            out[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(e.text.size());
        case WM_SETFONT:
            e.font = reinterpret_cast<HFONT>(wParam);
            LoadMetrics(e);
            // The new widths move the cuts of wrapped lines, so none of the old starts can be
            // kept.
            LayOutAll(e);
            e.firstLine = std::min(e.firstLine, static_cast<int>(e.lines.size()) - 1);
            if (e.hasFocus) {
                // The caret is as high as a line, so a new font needs a new caret.
                CreateCaret(hwnd, nullptr, 1, e.lineHeight);
                ShowCaret(hwnd);
            }
            ScrollCaretIntoView(e);
            if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(e.font);
        case WM_SIZE:
            // The line starts depend on the width when the text wraps and not otherwise.
            if (Wraps(e)) LayOutAll(e);
            e.firstLine = std::min(e.firstLine, static_cast<int>(e.lines.size()) - 1);
            InvalidateRect(hwnd, nullptr, TRUE);
            ScrollCaretIntoView(e);
            return 0;
        case WM_PAINT: Paint(e); return 0;
        case WM_ERASEBKGND: return 1;  // painting fills the background
        case WM_SETFOCUS:
            // Set before PlaceCaret, which does nothing without the focus.
            e.hasFocus = true;
            CreateCaret(hwnd, nullptr, 1, e.lineHeight);
            PlaceCaret(e);
            ShowCaret(hwnd);
            InvalidateRect(hwnd, nullptr, TRUE);
            Notify(e, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            e.hasFocus = false;
            e.typingRun = false;
            DestroyCaret();
            InvalidateRect(hwnd, nullptr, TRUE);
            Notify(e, EN_KILLFOCUS);
            return 0;
        case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
        case WM_GETDLGCODE: {
            LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            // Makes a dialog leave Enter and Tab to a multi-line control instead of using them
            // itself.
            if (Multi(e)) code |= DLGC_WANTALLKEYS;
            return code;
        }
        case WM_KEYDOWN: KeyDown(e, static_cast<int>(wParam)); return 0;
        case WM_CHAR: Char(e, static_cast<unsigned char>(wParam)); return 0;
        case WM_LBUTTONDOWN: {
            if (GetFocus() != hwnd) SetFocus(hwnd);
            size_t pos = OffsetAt(e, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            // With Shift the click extends the selection from the old anchor.
            SetSel(e, (wParam & MK_SHIFT) ? e.anchor : pos, pos);
            e.tracking = true;
            // Keeps the mouse messages coming when the pointer leaves the window, so that a drag
            // can go on and scroll.
            SetCapture(hwnd);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (e.tracking && GetCapture() == hwnd) {
                size_t pos = OffsetAt(e, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
                SetSel(e, e.anchor, pos);
            }
            return 0;
        case WM_LBUTTONUP:
            if (e.tracking) {
                // Cleared first, because releasing the capture brings a WM_CAPTURECHANGED into
                // this procedure.
                e.tracking = false;
                if (GetCapture() == hwnd) ReleaseCapture();
            }
            return 0;
        case WM_CAPTURECHANGED: e.tracking = false; return 0;
        case WM_LBUTTONDBLCLK:
            SelectWordAt(e, OffsetAt(e, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
            return 0;
        case WM_VSCROLL:
            if (Multi(e) && Scroll(e, LOWORD(wParam), static_cast<short>(HIWORD(wParam))) != 0) Notify(e, EN_VSCROLL);
            return 0;
        case WM_MOUSEWHEEL:
            if (Multi(e)) {
                // A notch is 120 and moves three lines: a delta of -240 gives -2 and so 6 lines
                // down. Less than a whole notch gives 0 and is ignored.
                int notches = static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA;
                if (notches) {
                    SetFirstLine(e, e.firstLine - 3 * notches);
                    Notify(e, EN_VSCROLL);
                }
            }
            return 0;
        case WM_COPY: Copy(e); return 0;
        case WM_CUT: Cut(e); return 0;
        case WM_PASTE: Paste(e); return 0;
        case WM_CLEAR: Clear(e); return 0;
        case WM_UNDO:
        case EM_UNDO: return DoUndo(e) ? TRUE : FALSE;
        case EM_CANUNDO: return e.canUndo ? TRUE : FALSE;
        case EM_EMPTYUNDOBUFFER:
            e.canUndo = false;
            e.undoRemoved.clear();
            return 0;
        case EM_GETSEL: {
            DWORD s = static_cast<DWORD>(SelStart(e)), t = static_cast<DWORD>(SelEnd(e));
            if (wParam) *reinterpret_cast<DWORD*>(wParam) = s;
            if (lParam) *reinterpret_cast<DWORD*>(lParam) = t;
            // The packed answer has 16 bits an end, so larger offsets show as 0xFFFF. The pointers
            // receive the full values.
            return MAKELONG(static_cast<WORD>(std::min<DWORD>(s, 0xFFFF)), static_cast<WORD>(std::min<DWORD>(t, 0xFFFF)));
        }
        case EM_SETSEL: {
            // Narrowed to int first so that a -1 from the caller stays negative. A start of 0 with
            // an end of -1 selects the whole text.
            long s = static_cast<long>(static_cast<int>(wParam)), t = static_cast<long>(static_cast<int>(lParam));
            if (s < 0) {
                SetSel(e, e.caret, e.caret);  // no selection; the caret stays
                return 0;
            }
            size_t end = t < 0 ? e.text.size() : static_cast<size_t>(t);
            SetSel(e, static_cast<size_t>(s), end);
            return 0;
        }
        case EM_REPLACESEL: {
            const char* text = reinterpret_cast<const char*>(lParam);
            // The read-only style is not tested, so the program can still change such a control. A
            // null text deletes the selection, and a zero wParam discards the undo record.
            ReplaceSelection(e, text ? text : "", wParam ? Undo::Record : Undo::None, true);
            return 0;
        }
        case EM_GETMODIFY: return e.modified ? TRUE : FALSE;
        case EM_SETMODIFY: e.modified = wParam != 0; return 0;
        case EM_SETREADONLY: {
            LONG style = GetWindowLongA(hwnd, GWL_STYLE);
            SetWindowLongA(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~static_cast<LONG>(ES_READONLY)));
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case EM_LIMITTEXT:
            // Zero asks for the largest limit. Text already longer is left as it is.
            e.limit = wParam ? static_cast<size_t>(wParam) : static_cast<size_t>(kQvEditMaxLimit);
            return 0;
        case EM_GETLIMITTEXT: return static_cast<LRESULT>(e.limit);
        case EM_GETLINECOUNT: return static_cast<LRESULT>(e.lines.size());
        case EM_GETFIRSTVISIBLELINE: return Multi(e) ? e.firstLine : 0;
        case EM_LINEINDEX: {
            int line = static_cast<int>(wParam);
            // A negative number stands for the line with the caret.
            if (line < 0) line = LineOf(e, e.caret);
            if (line >= static_cast<int>(e.lines.size())) return -1;
            return static_cast<LRESULT>(e.lines[static_cast<size_t>(line)]);
        }
        case EM_LINEFROMCHAR: {
            long pos = static_cast<long>(static_cast<int>(wParam));
            return LineOf(e, pos < 0 ? e.caret : std::min(static_cast<size_t>(pos), e.text.size()));
        }
        case EM_LINELENGTH: {
            long pos = static_cast<long>(static_cast<int>(wParam));
            if (pos < 0) {
                // The unselected bytes on the lines the selection touches.
                int a = LineOf(e, SelStart(e)), b = LineOf(e, SelEnd(e));
                // With bytes 2 to 5 of "hello world" selected this is 2 before plus 6 behind, so
                // 8.
                return static_cast<LRESULT>((SelStart(e) - e.lines[static_cast<size_t>(a)]) +
                                            (LineEnd(e, b) - SelEnd(e)));
            }
            int line = LineOf(e, std::min(static_cast<size_t>(pos), e.text.size()));
            return static_cast<LRESULT>(LineEnd(e, line) - e.lines[static_cast<size_t>(line)]);
        }
        case EM_GETLINE: {
            int line = static_cast<int>(wParam);
            char* out = reinterpret_cast<char*>(lParam);
            if (!out || line < 0 || line >= static_cast<int>(e.lines.size())) return 0;
            WORD max = 0;
            // The caller passes the buffer's size in its first two bytes, so it has to be read
            // before the text overwrites it. Copying bytewise asks for no alignment.
            std::memcpy(&max, out, sizeof(max));
            size_t start = e.lines[static_cast<size_t>(line)];
            size_t n = std::min<size_t>(LineEnd(e, line) - start, max);
            std::memcpy(out, e.text.data() + start, n);
            // No final zero is written; the caller goes by the count.
            return static_cast<LRESULT>(n);
        }
        case EM_LINESCROLL:
            if (!Multi(e)) return FALSE;
            if (wParam && !Wraps(e)) {
                e.xOffset = std::max(0, e.xOffset + static_cast<int>(wParam) * e.avgWidth);
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            SetFirstLine(e, e.firstLine + static_cast<int>(lParam));
            // SetFirstLine returns early when the top line stays, so a purely sideways scroll
            // needs this to move the caret.
            PlaceCaret(e);
            return TRUE;
        case EM_SCROLL: {
            if (!Multi(e)) return FALSE;
            // Passing the present top line makes the thumb codes do nothing, as this message
            // carries no position.
            LRESULT moved = Scroll(e, static_cast<int>(wParam), e.firstLine);
            return MAKELONG(static_cast<WORD>(static_cast<short>(moved)), TRUE);
        }
        case EM_SCROLLCARET: ScrollCaretIntoView(e); return TRUE;
        case EM_SETMARGINS:
            // EC_USEFONTINFO has both margin bits set, so it reaches both lines and sets each
            // margin to 1, the initial value.
            if (wParam & EC_LEFTMARGIN) e.leftMargin = wParam == EC_USEFONTINFO ? 1 : LOWORD(lParam);
            if (wParam & EC_RIGHTMARGIN) e.rightMargin = wParam == EC_USEFONTINFO ? 1 : HIWORD(lParam);
            // Margins narrow the area the lines are wrapped to.
            if (Wraps(e)) LayOutAll(e);
            InvalidateRect(hwnd, nullptr, TRUE);
            PlaceCaret(e);
            return 0;
        case EM_GETMARGINS: return MAKELONG(static_cast<WORD>(e.leftMargin), static_cast<WORD>(e.rightMargin));
        case EM_SETPASSWORDCHAR: {
            e.passwordChar = static_cast<char>(wParam);
            LONG style = GetWindowLongA(hwnd, GWL_STYLE);
            // A zero character takes the style away as well, so the text is shown plainly and may
            // be copied again.
            SetWindowLongA(hwnd, GWL_STYLE, wParam ? (style | ES_PASSWORD) : (style & ~static_cast<LONG>(ES_PASSWORD)));
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        case EM_GETPASSWORDCHAR: return (StyleOf(e) & ES_PASSWORD) ? static_cast<unsigned char>(e.passwordChar) : 0;
        case EM_GETRECT: {
            if (lParam) *reinterpret_cast<RECT*>(lParam) = FormatRect(e);
            return 0;
        }
        case EM_POSFROMCHAR: {
            size_t pos = static_cast<size_t>(wParam);
            // The offset just behind the last byte is allowed: it is where the caret stands at the
            // end.
            if (pos > e.text.size()) return -1;
            POINT p = PosOf(e, pos);
            // The casts by way of short keep the sign bits of places scrolled out to the left or
            // top.
            return MAKELONG(static_cast<WORD>(static_cast<short>(p.x)), static_cast<WORD>(static_cast<short>(p.y)));
        }
        case EM_CHARFROMPOS: {
            size_t pos = OffsetAt(e, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return MAKELONG(static_cast<WORD>(std::min<size_t>(pos, 0xFFFF)), static_cast<WORD>(LineOf(e, pos)));
        }
        case EM_GETHANDLE: return 0;  // the text is read with WM_GETTEXT
        default: break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

namespace qvwin {

bool RegisterEditClass(LPCSTR className) {
    if (!className || IS_INTRESOURCE(className)) return false;
    std::string upper;
    // Class names compare without regard to case, so the name is raised to capitals before it is
    // matched.
    for (const char* c = className; *c; ++c) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    if (upper != kQvEditClass) return false;
    WNDCLASSA existing{};
    // A repeated call finds the class in place and succeeds without registering it again.
    if (GetClassInfoA(nullptr, kQvEditClass, &existing)) return true;
    WNDCLASSA wc{};
    // Without CS_DBLCLKS no WM_LBUTTONDBLCLK would arrive, and a double click could not select a
    // word.
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = EditProc;
    // Room for one pointer, the slot at index 0 where Of finds the state.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hCursor = LoadCursorA(nullptr, IDC_IBEAM);
    wc.lpszClassName = kQvEditClass;
    return RegisterClassA(&wc) != 0;
}

}  // namespace qvwin
