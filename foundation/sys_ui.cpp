// Message boxes, the beep, keyboard state, the mouse cursor and debugger output.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/sysservices.h"
#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "platform/msgbox.h"
#include "platform/resources.h"
#include "platform/winuser.h"

namespace {

// The program's title: item 1 of string list 161, found along the resource chain
// so that a language file's title wins over the program's own.
constexpr int16_t kTitleList = 161;
constexpr int16_t kTitleItem = 1;

int ToRetCode(int answer) {
    switch (answer) {
        case IDCANCEL: return kMBRetCancel;
        case IDYES: return kMBRetYes;
        case IDNO: return kMBRetNo;
        default: return kMBRetOk;
    }
}

}  // namespace

int TQMessageBox(const char* text, const char* caption, int style) {
    UINT type;
    switch (style) {
        case kMBOk: type = MB_OK; break;
        case kMBOkCancel: type = MB_OKCANCEL; break;
        case kMBYesNo: type = MB_YESNO; break;
        case kMBYesNoCancel: type = MB_YESNOCANCEL; break;
        default: return 0;
    }
    return ToRetCode(MessageBoxA(nullptr, text, caption, type | MB_TASKMODAL));
}

int TQMessageBox(ConstStringPtr text, ConstStringPtr caption, int style) {
    char ctext[256];
    char ccaption[256];
    PtoCstrcpy(ctext, text);
    if (caption) {
        PtoCstrcpy(ccaption, caption);
    } else if (!TQGetIndString(ccaption, kTitleList, kTitleItem, static_cast<int16_t>(sizeof ccaption - 1))) {
        ccaption[0] = 0;
    }
    return TQMessageBox(ctext, ccaption, style);
}

void TQBeep() { MessageBeep(MB_OK); }

bool TQKeyIsDown(int virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

bool TQAbortInQueue() { return TQKeyIsDown(VK_CANCEL); }

void TQSetCursor(int cursorNumber) {
    HCURSOR cursor;
    switch (cursorNumber) {
        case 1: cursor = LoadCursorA(nullptr, IDC_IBEAM); break;
        case 2:
        case 3: cursor = LoadCursorA(nullptr, IDC_CROSS); break;
        case 4: cursor = LoadCursorA(nullptr, IDC_WAIT); break;
        case 137: cursor = LoadCursorA(nullptr, IDC_ARROW); break;
        default:
            cursor = LoadCursorA(QvProgramInstance(), MAKEINTRESOURCEA(static_cast<unsigned>(cursorNumber)));
            // The program's own cursors that it carries no picture of take the
            // nearest system shape.
            if (!cursor && cursorNumber == 132) cursor = LoadCursorA(nullptr, IDC_HAND);
            if (!cursor && (cursorNumber == 141 || cursorNumber == 142)) cursor = LoadCursorA(nullptr, IDC_SIZEWE);
            if (!cursor && cursorNumber == 143) cursor = LoadCursorA(nullptr, IDC_ARROW);
            break;
    }
    if (!cursor) cursor = LoadCursorA(nullptr, IDC_ICON);
    SetCursor(cursor);
}

void TQDebuggerOutput(const char* text) {
    const char* on = std::getenv("QV_DEBUGGER_OUTPUT");
    if (!on || !*on || std::strcmp(on, "0") == 0) return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void TQDebugStr(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The message is not followed by a halt: with no debugger attached that
    // would end the program.
    TQDebuggerOutput(text);
}
