// The installed display driver, the null driver, and the drop handler.
#include "platform/display_driver.h"

#include <cstdio>
#include <string>

#include "platform/msgbox.h"
#include "platform/textconv.h"
#include "platform/winuser.h"

namespace {

// Used for the log line alone; 0, the answer for an unknown box type, reads as "nothing".
const char* AnswerName(int answer) {
    switch (answer) {
        case IDOK: return "OK";
        case IDCANCEL: return "Cancel";
        case IDABORT: return "Abort";
        case IDRETRY: return "Retry";
        case IDIGNORE: return "Ignore";
        case IDYES: return "Yes";
        case IDNO: return "No";
        case IDTRYAGAIN: return "Try Again";
        case IDCONTINUE: return "Continue";
        default: return "nothing";
    }
}

// Gives an empty string for a null window, and at most 255 bytes of a longer title before
// conversion.
std::string WindowTitle(HWND hwnd) {
    char title[256] = {};
    if (hwnd) GetWindowTextA(hwnd, title, sizeof title);
    return QvToUtf8(title);
}

// Returns at once with the cancel answer and logs the question to stderr, so a run without a
// display does not hang. A null text or caption is logged as empty.
int NullMessageBox(HWND, const char* text, const char* caption, UINT type) {
    int answer = QvMessageBoxCancelAnswer(type);
    std::fprintf(stderr, "display: nobody to answer the message box \"%s\" (%s); answered %s\n",
                 QvToUtf8(caption ? caption : "").c_str(), QvToUtf8(text ? text : "").c_str(), AnswerName(answer));
    return answer;
}

// False tells the caller that nobody can answer; closing the dialog is left to it.
bool NullRunDialog(QvModalRun& run) {
    std::fprintf(stderr, "display: nobody to answer the dialog \"%s\"; it takes its Cancel path\n",
                 WindowTitle(run.window).c_str());
    return false;
}

bool NullPopupMenu(QvModalRun&) {
    std::fprintf(stderr, "display: nobody to choose from a pop-up menu; it is dismissed\n");
    return false;
}

// The values are matched to the driver's fields by position, so they must keep the order of
// QvDisplayDriver.
const QvDisplayDriver kNullDriver = {
    "null",
    nullptr,  // windowChanged: nothing is shown
    nullptr,  // idle
    0,
    NullMessageBox,
    NullPopupMenu,
    NullRunDialog,
    nullptr,  // clipboardPut: the program's own clipboard is all there is
    nullptr,  // clipboardGet
    nullptr,  // beep
    nullptr,  // cursorChanged
    false,    // showsWindows
};

// Never null, since installing null selects the null driver; QvDisplay can therefore dereference
// it unchecked.
const QvDisplayDriver* gDriver = &kNullDriver;

QvDropFilesHandler gDropHandler = nullptr;
void* gDropCtx = nullptr;

}  // namespace

const QvDisplayDriver& QvDisplay() { return *gDriver; }

// The pointer is kept, not a copy, so a driver must outlive its time as the installed one. The
// returned previous driver can be passed back to restore it.
const QvDisplayDriver* QvInstallDisplayDriver(const QvDisplayDriver* driver) {
    const QvDisplayDriver* previous = gDriver;
    gDriver = driver ? driver : &kNullDriver;
    return previous;
}

const QvDisplayDriver& QvNullDisplayDriver() { return kNullDriver; }

int QvMessageBoxCancelAnswer(UINT type) {
    // The mask removes icon and default-button flags, so MB_YESNO with an icon still answers IDNO.
    switch (type & MB_TYPEMASK) {
        case MB_OK: return IDOK;
        case MB_OKCANCEL:
        case MB_YESNOCANCEL:
        case MB_RETRYCANCEL:
        case MB_CANCELTRYCONTINUE: return IDCANCEL;
        case MB_YESNO: return IDNO;
        // Retry would ask again for ever and Ignore would go on regardless.
        case MB_ABORTRETRYIGNORE: return IDABORT;
        default: return 0;
    }
}

// One handler at a time: a new one replaces the last, and null turns delivery off. `ctx` is handed
// back as given.
void QvSetDropFilesHandler(QvDropFilesHandler handler, void* ctx) {
    gDropHandler = handler;
    gDropCtx = ctx;
}

// True means that the handler was called, not that it accepted the files.
bool QvDeliverDroppedFiles(HWND target, POINT screen, const std::vector<std::string>& nativePaths) {
    if (!gDropHandler || !target || nativePaths.empty()) return false;
    gDropHandler(target, screen, nativePaths, gDropCtx);
    return true;
}

namespace {
QvDropTextHandler gDropTextHandler = nullptr;
void* gDropTextCtx = nullptr;
}  // namespace

void QvSetDropTextHandler(QvDropTextHandler handler, void* ctx) {
    gDropTextHandler = handler;
    gDropTextCtx = ctx;
}

// Empty text is still delivered, whereas an empty list of files is not.
bool QvDeliverDroppedText(HWND target, POINT screen, const std::string& systemText) {
    if (!gDropTextHandler || !target) return false;
    gDropTextHandler(target, screen, systemText, gDropTextCtx);
    return true;
}
