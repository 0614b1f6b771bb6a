// Marking a block of the debug console with the keyboard or the mouse, and
// copying it to the clipboard.
#include "foundation/console_internal.h"

#include <algorithm>
#include <cstring>

#include "platform/clipboard.h"
#include "platform/globalmem.h"

namespace qvcon {

namespace {

// Marks a rectangle of cells and copies it as text. BlockStart and BlockEnd are corners on cell
// boundaries, the larger coordinate being exclusive; the end may lie on either side of the start,
// so code that needs an order sorts them. Keyboard marking starts empty and moves through
// MarkScroll, mouse marking through MouseDown and MouseMove, and EndMarking leaves either mode,
// copying first if asked.
void CopyTextToClipboard() {
    int x0 = std::min(BlockStart.x, BlockEnd.x), x1 = std::max(BlockStart.x, BlockEnd.x);
    int y0 = std::min(BlockStart.y, BlockEnd.y), y1 = std::max(BlockStart.y, BlockEnd.y);
    x1 = std::min(x1, BufW());
    y1 = std::min(y1, BufH());
    int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return;
    // Room for full rows, each with its CR and LF, and one terminator: 3 rows of 10 cells need 12
    // * 3 + 1 = 37 bytes. Trimmed rows use less, hence the shrinking below.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(w + 2) * h + 1);
    if (!block) return;
    char* p = static_cast<char*>(GlobalLock(block));
    if (!p) {
        GlobalFree(block);
        return;
    }
    char* out = p;
    for (int y = y0; y < y1; ++y) {
        const char* row = Row(y);
        int n = w;
        while (n > 0 && row[x0 + n - 1] == ' ') --n;
        std::memcpy(out, row + x0, n);
        out += n;
        *out++ = '\r';
        *out++ = '\n';
    }
    *out++ = '\0';
    size_t used = static_cast<size_t>(out - p);
    GlobalUnlock(block);
    // A failed shrink leaves the first block valid, so it is used as it is.
    if (HGLOBAL shrunk = GlobalReAlloc(block, used, GMEM_MOVEABLE)) block = shrunk;
    if (OpenClipboard(CrtWindow)) {
        EmptyClipboard();
        // Once SetClipboardData succeeds the system owns the block; it is freed here only on
        // failure.
        if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
        CloseClipboard();
    } else {
        GlobalFree(block);
    }
}

// A corner may lie one past the last column or line, because block ends are exclusive.
POINT ClampCorner(POINT p) {
    return POINT{Clamp(p.x, 0, BufW()), Clamp(p.y, 0, LastLine + 1)};
}

POINT CellAt(LPARAM lParam) {
    int px = GET_X_LPARAM(lParam), py = GET_Y_LPARAM(lParam);
    // Plain division rounds towards zero and would put pixel -1 in cell 0. With 8-pixel cells this
    // gives -(8 / 8) = -1, so a pointer left of or above the window lands outside.
    auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    return POINT{_Origin.x + floorDiv(px, CharSize.x), _Origin.y + floorDiv(py, CharSize.y)};
}

}  // namespace

bool BlockEmpty() { return BlockStart.x == BlockEnd.x || BlockStart.y == BlockEnd.y; }

void EndMarking(bool copy) {
    // The copy comes first, while the block is still as marked; with MarkMode cleared, the caret
    // then returns to the text cursor.
    if (copy) CopyTextToClipboard();
    MarkMode = 0;
    MouseMarkMode = 0;
    if (MouseCapture) {
        MouseCapture = 0;
        ReleaseCapture();
    }
    RepaintAll();
    ShowConCaret();
}

void MarkScroll(int bar, int action, POINT growth, bool shift) {
    POINT old = BlockEnd;
    bool wasEmpty = BlockEmpty();
    POINT end = BlockEnd;
    if (bar == 0)
        end.x = GetNewPos(end.x, ClientSize.x / 2, Range.x + ClientSize.x, action, 0);
    else
        end.y = GetNewPos(end.y, ClientSize.y, Range.y + ClientSize.y, action, 0);
    // Without Shift the empty block moves like a cursor, and an old block is repainted to lose its
    // inversion.
    if (!shift) {
        end = ClampCorner(end);
        if (end.x != old.x || end.y != old.y) {
            if (!wasEmpty) RepaintBlock(BlockStart, old);
            BlockStart = BlockEnd = end;
        }
    } else {
        if (wasEmpty) {
            end.x += growth.x;
            end.y += growth.y;
        }
        // The block never collapses: landing on the start goes one further, away
        // from the side the end came from.
        if (bar == 0 && end.x == BlockStart.x) end.x += old.x > BlockStart.x ? -1 : 1;
        if (bar == 1 && end.y == BlockStart.y) end.y += old.y > BlockStart.y ? -1 : 1;
        BlockEnd = ClampCorner(end);
        // The strip between the old and the new end, across the block.
        POINT a = bar == 0 ? POINT{old.x, BlockStart.y} : POINT{BlockStart.x, old.y};
        POINT b = bar == 0 ? POINT{BlockEnd.x, BlockEnd.y} : POINT{BlockEnd.x, BlockEnd.y};
        if (bar == 0) {
            a.y = std::min(BlockStart.y, std::min(old.y, BlockEnd.y));
            b.y = std::max(BlockStart.y, std::max(old.y, BlockEnd.y));
        } else {
            a.x = std::min(BlockStart.x, std::min(old.x, BlockEnd.x));
            b.x = std::max(BlockStart.x, std::max(old.x, BlockEnd.x));
        }
        RepaintBlock(a, b);
    }
    // Bring the end into view on the axis where it left it.
    POINT to = _Origin;
    // The test allows the end to sit exactly on the far edge, as it is exclusive; ScrollTo limits
    // the new origin.
    if (BlockEnd.x < _Origin.x || BlockEnd.x > _Origin.x + ClientSize.x) to.x = BlockEnd.x;
    if (BlockEnd.y < _Origin.y || BlockEnd.y > _Origin.y + ClientSize.y) to.y = BlockEnd.y;
    if (to.x != _Origin.x || to.y != _Origin.y) ScrollTo(to.x, to.y);
    if (BlockEmpty())
        ShowConCaret();
    else
        HideConCaret();
}

void StartKeyboardMarking() {
    MarkMode = 1;
    MouseMarkMode = 0;
    BlockStart = BlockEnd = _Origin;
    ShowConCaret();
}

void MouseDown(WPARAM keys, LPARAM lParam) {
    MouseMarkMode = 1;
    MouseCapture = 1;
    SetCapture(CrtWindow);
    POINT cell = CellAt(lParam);
    if (keys & MK_SHIFT) {
        BlockEnd = ClampCorner(cell);
        RepaintAll();
    } else {
        if (!BlockEmpty()) RepaintBlock(BlockStart, BlockEnd);
        // ClampCorner would accept the line after the last, but a new block has to start on a
        // written one.
        cell.y = std::min(cell.y, static_cast<LONG>(LastLine));
        BlockStart = BlockEnd = ClampCorner(cell);
    }
    HideConCaret();
}

void MouseMove(LPARAM lParam) {
    POINT cell = CellAt(lParam);
    int px = GET_X_LPARAM(lParam), py = GET_Y_LPARAM(lParam);
    // Right of the start's left edge the cell under the pointer belongs to the block, so the end
    // goes one further. With 8-pixel cells, origin 0 and start column 5, pixel 50 is in cell 6 and
    // the end becomes 7.
    if (px > (BlockStart.x - _Origin.x) * CharSize.x) ++cell.x;
    if (py > (BlockStart.y - _Origin.y) * CharSize.y) ++cell.y;
    int dx = 0, dy = 0;
    // A pointer just outside scrolls by one cell; more than 5 columns out it scrolls by 8, and
    // more than 3 lines out by a whole page.
    if (cell.x < _Origin.x) dx = _Origin.x - cell.x > 5 ? -8 : -1;
    if (cell.x > _Origin.x + ClientSize.x) dx = cell.x - (_Origin.x + ClientSize.x) > 5 ? 8 : 1;
    if (cell.y < _Origin.y) dy = _Origin.y - cell.y > 3 ? -ClientSize.y : -1;
    if (cell.y > _Origin.y + ClientSize.y) dy = cell.y - (_Origin.y + ClientSize.y) > 3 ? ClientSize.y : 1;
    if (dx || dy) ScrollTo(_Origin.x + dx, _Origin.y + dy);
    POINT c = ClampCorner(cell);
    if (c.x != BlockEnd.x || c.y != BlockEnd.y) {
        BlockEnd = c;
        RepaintAll();
    }
}

}  // namespace qvcon
