/*
 * Places every offset at the origin by default, and diverts the keys listed in mBreakKeys to the
 * command handler.
 */
#include "framework/windows/editor.h"

#include <cstring>

int CEditor::OffsetToPoint(long, TQPoint* where) {
    if (where) *where = TQPoint{0, 0};
    return 1;
}

int CEditor::BreakKey(char ch, char key) {
    if (!mBreakKeys) return 0;
    const char c = ch ? ch : key;
    if (!c || !std::strchr(mBreakKeys, c)) return 0;
    CCommandHandler::DoKeyDown(ch, key);
    return 1;
}
