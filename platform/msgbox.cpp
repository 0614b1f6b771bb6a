#include "platform/msgbox.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display_driver.h"
#include "platform/eventloop.h"
#include "platform/modaldepth.h"
#include "platform/textconv.h"

namespace {

// The answers of a box's buttons, left to right; empty for an unknown type.
std::vector<int> ButtonAnswers(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OK: return {IDOK};
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default: return {};
    }
}

}  // namespace

int QvMessageBoxDefaultAnswer(UINT type) {
    std::vector<int> answers = ButtonAnswers(type);
    if (answers.empty()) return 0;
    size_t index = (type & MB_DEFMASK) >> 8;
    // A default beyond the last button falls back to the first, as Windows does.
    return index < answers.size() ? answers[index] : answers[0];
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (ButtonAnswers(type).empty()) return 0;
    std::string textS = text ? text : "";
    std::string captionS = caption ? caption : "Error";
    if (std::getenv("QV_TRACE_BOXES")) {
        std::fprintf(stderr, "[message box] %s: %s\n", QvToUtf8(captionS).c_str(), QvToUtf8(textS).c_str());
    }
    // The program is ending on a stop signal: nobody is asked.
    if (QvStopRequested()) return QvMessageBoxCancelAnswer(type);
    auto show = QvDisplay().messageBox;
    if (!show) show = QvNullDisplayDriver().messageBox;
    QvModalScope modal;
    return show(owner, textS.c_str(), captionS.c_str(), type);
}

BOOL MessageBeep(UINT type) {
    if (auto beep = QvDisplay().beep) beep(type);
    return TRUE;
}
