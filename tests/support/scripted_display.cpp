#include "tests/support/scripted_display.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/popupmenu.h"

namespace {

constexpr UINT kBmGetCheck = 0x00F0;
constexpr UINT kBmSetCheck = 0x00F1;

// The mutex covers the message box, beep and dialog members. It is not recursive, so no test
// callback may be called while it is held.
struct Script {
    std::mutex mutex;
    std::deque<int> boxAnswers;
    std::vector<QvRecordedBox> boxes;
    int beeps = 0;
    QvMessageBoxPresenter presenter = nullptr;
    std::deque<UINT> popupAnswers;
    QvPopupMenuHandler popupHandler = nullptr;
    void* popupCtx = nullptr;
    HMENU lastMenu = nullptr;
    POINT lastMenuAt{0, 0};
    std::deque<TQDialogAnswer> dialogAnswers;
    std::vector<TQRecordedDialog> dialogs;
    TQDialogHandler dialogHandler = nullptr;
    void* dialogCtx = nullptr;
    bool desktop = false;
    bool desktopHasText = false;
    std::string desktopText;
    int desktopPuts = 0;
};

// Being a function-local static, the state is built on first use and is ready even for calls made
// during static initialization.
Script& S() {
    static Script s;
    return s;
}

int ScriptedMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    Script& s = S();
    int answer = 0;
    // A separate flag is needed because 0 can itself be a queued answer.
    bool answered = false;
    QvMessageBoxPresenter presenter = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.boxAnswers.empty()) {
            answer = s.boxAnswers.front();
            s.boxAnswers.pop_front();
            answered = true;
        } else {
            presenter = s.presenter;
        }
    }
    // Called with the mutex released, so a presenter may queue answers or show another box. Such a
    // nested box is recorded before the outer one, since recording follows the answer.
    if (!answered) answer = presenter ? presenter(owner, text, caption, type) : QvMessageBoxDefaultAnswer(type);
    std::lock_guard<std::mutex> lock(s.mutex);
    s.boxes.push_back(QvRecordedBox{owner, text, caption, type, answer});
    return answer;
}

void ScriptedBeep(UINT) {
    std::lock_guard<std::mutex> lock(S().mutex);
    ++S().beeps;
}

bool ScriptedPopupMenu(QvModalRun& run) {
    Script& s = S();
    RECT r{};
    GetWindowRect(run.window, &r);
    // Noted before any answer is taken, so a handler can already ask for the menu it is working.
    s.lastMenu = QvPopupMenuOf(run.window);
    s.lastMenuAt = POINT{r.left, r.top};
    if (!s.popupAnswers.empty()) {
        run.code = static_cast<int>(s.popupAnswers.front());
        run.ended = true;
        s.popupAnswers.pop_front();
        return true;
    }
    // False tells the caller that nobody ended the menu; a queued 0, by contrast, ends the run
    // with code 0.
    if (!s.popupHandler) return false;
    s.popupHandler(run, s.popupCtx);
    return run.ended;
}

std::string ClassOf(HWND hwnd) {
    char name[64];
    int n = GetClassNameA(hwnd, name, sizeof name);
    return std::string(name, static_cast<size_t>(std::max(n, 0)));
}

std::string TextOf(HWND hwnd) {
    char text[1024];
    int n = GetWindowTextA(hwnd, text, sizeof text);
    return std::string(text, static_cast<size_t>(std::max(n, 0)));
}

// Reads live windows, so it must run before the dialog is destroyed. Only direct children are
// listed, in the order GetWindow walks them.
TQRecordedDialog Snapshot(HWND dialog, int templateId, int code) {
    TQRecordedDialog d;
    d.templateId = templateId;
    d.title = TextOf(dialog);
    GetWindowRect(dialog, &d.rect);
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        TQRecordedControl rc;
        rc.id = GetDlgCtrlID(c);
        rc.className = ClassOf(c);
        rc.text = TextOf(c);
        // Tests the control's own style bit, so a control still counts as visible while its dialog
        // is hidden.
        rc.visible = (GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE) != 0;
        rc.checked = SendMessageA(c, kBmGetCheck, 0, 0) != 0;
        rc.rect = RECT{};
        GetWindowRect(c, &rc.rect);
        // Treats the rectangle as two points and moves them from screen to client coordinates:
        // with the client origin at (100, 80), a corner at (110, 100) becomes (10, 20).
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rc.rect), 2);
        d.controls.push_back(rc);
    }
    d.endCode = code;
    return d;
}

// Sends the command straight to the dialog as a click notification (code 0) and returns once it
// has been handled. The control itself is not consulted, so a disabled button, or an id without a
// control, still yields the command.
void Press(HWND dialog, int id) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Each answer may leave the dialog open (a command without a control); the next
// one is taken then. With no answer left, the default button is pressed.
bool ScriptedRunDialog(QvModalRun& run) {
    Script& s = S();
    HWND dialog = run.window;
    TQDialogHandler handler = nullptr;
    void* ctx = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // The handler is considered only if the queue is empty when the dialog starts; queued
        // answers that run out midway lead to the default button instead.
        if (s.dialogAnswers.empty()) {
            handler = s.dialogHandler;
            ctx = s.dialogCtx;
        }
    }
    if (handler) {
        handler(run, ctx);
        // A dialog the handler has already destroyed can no longer be read and leaves no record.
        if (IsWindow(dialog)) {
            TQRecordedDialog d = Snapshot(dialog, run.id, run.ended ? run.code : 2);
            std::lock_guard<std::mutex> lock(s.mutex);
            s.dialogs.push_back(std::move(d));
        }
        return run.ended;
    }
    // The limit of 64 rounds stops a script whose commands never end the dialog. Answers not used
    // when the dialog ends stay queued for the next one.
    for (int guard = 0; guard < 64 && !run.ended && IsWindow(dialog); ++guard) {
        TQDialogAnswer a{0};
        bool have = false;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            if (!s.dialogAnswers.empty()) {
                a = s.dialogAnswers.front();
                s.dialogAnswers.pop_front();
                have = true;
            }
        }
        if (!have) {
            // Pressed once only: the loop stops even if this leaves the dialog open.
            Press(dialog, 1001);
            break;
        }
        // Texts and checks go in before the command, so the dialog's command code reads the new
        // values.
        for (const auto& [id, text] : a.texts) SetWindowTextA(GetDlgItem(dialog, id), text.c_str());
        for (const auto& [id, check] : a.checks) SendMessageA(GetDlgItem(dialog, id), kBmSetCheck, check, 0);
        if (a.command == kTQDialogEscapeKey)
            SendMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
        else
            Press(dialog, a.command);
    }
    // Not ended: the dialog's owner closes it with 2.
    if (IsWindow(dialog)) {
        TQRecordedDialog d = Snapshot(dialog, run.id, run.ended ? run.code : 2);
        std::lock_guard<std::mutex> lock(s.mutex);
        s.dialogs.push_back(std::move(d));
    }
    return true;
}

bool FakePut(std::string_view text) {
    Script& s = S();
    if (!s.desktop) return false;
    // Putting an empty string leaves the desktop without text, yet it still counts as a put.
    s.desktopHasText = !text.empty();
    s.desktopText = std::string(text);
    ++s.desktopPuts;
    return true;
}

// The caller's string is written only when the result is kText.
QvDesktopClip FakeGet(std::string& text) {
    Script& s = S();
    if (!s.desktop) return QvDesktopClip::kUnknown;
    if (!s.desktopHasText) return QvDesktopClip::kNoText;
    text = s.desktopText;
    return QvDesktopClip::kText;
}

// The entries are positional, so their order must follow the fields of QvDisplayDriver.
const QvDisplayDriver kScripted = {
    "scripted",
    nullptr,
    nullptr,
    0,
    ScriptedMessageBox,
    ScriptedPopupMenu,
    ScriptedRunDialog,
    FakePut,
    FakeGet,
    ScriptedBeep,
    nullptr,
};

}  // namespace

void QvInstallScriptedDisplay() { QvInstallDisplayDriver(&kScripted); }
const QvDisplayDriver& QvScriptedDisplayDriver() { return kScripted; }

// Adds to the answers already waiting, unlike TQScriptDialogAnswers, which replaces them.
void QvScriptMessageBoxAnswers(std::vector<int> answers) {
    std::lock_guard<std::mutex> lock(S().mutex);
    for (int a : answers) S().boxAnswers.push_back(a);
}

std::vector<QvRecordedBox> QvRecordedMessageBoxes() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().boxes;
}

// The presenter stays set; passing null to QvSetMessageBoxPresenter removes it.
void QvClearRecordedMessageBoxes() {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().boxes.clear();
    S().boxAnswers.clear();
    S().beeps = 0;
}

int QvMessageBeepCount() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().beeps;
}

void QvSetMessageBoxPresenter(QvMessageBoxPresenter presenter) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().presenter = presenter;
}

void QvQueuePopupMenuAnswer(UINT commandId) { S().popupAnswers.push_back(commandId); }
// Forgets the last menu as well, but keeps the handler.
void QvClearPopupMenuAnswers() {
    S().popupAnswers.clear();
    S().lastMenu = nullptr;
    S().lastMenuAt = POINT{0, 0};
}

void QvSetPopupMenuHandler(QvPopupMenuHandler handler, void* ctx) {
    S().popupHandler = handler;
    S().popupCtx = ctx;
}

HMENU QvLastTrackedPopupMenu(POINT* where) {
    if (where) *where = S().lastMenuAt;
    return S().lastMenu;
}

// Gives the first control with the id, or null. The pointer is into this record, so a copy
// returned by TQRecordedDialogs must be kept for as long as the pointer is used.
const TQRecordedControl* TQRecordedDialog::Control(int id) const {
    for (const auto& c : controls)
        if (c.id == id) return &c;
    return nullptr;
}

void TQScriptDialogAnswers(std::vector<TQDialogAnswer> answers) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().dialogAnswers.assign(answers.begin(), answers.end());
}

void TQSetDialogHandler(TQDialogHandler handler, void* ctx) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().dialogHandler = handler;
    S().dialogCtx = ctx;
}

std::vector<TQRecordedDialog> TQRecordedDialogs() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().dialogs;
}

// Leaves the dialog handler in place.
void TQClearRecordedDialogs() {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().dialogs.clear();
    S().dialogAnswers.clear();
}

// Switching either way empties the text and the put count, so set the text after switching on.
void QvFakeDesktopClipboard(bool on) {
    Script& s = S();
    s.desktop = on;
    s.desktopHasText = false;
    s.desktopText.clear();
    s.desktopPuts = 0;
}

// Not counted as a put. Unlike a put, true with an empty string stands for a desktop that holds
// empty text.
void QvSetFakeDesktopText(bool hasText, const std::string& text) {
    S().desktopHasText = hasText;
    S().desktopText = hasText ? text : std::string();
}

// The string is overwritten even when the result is false.
bool QvFakeDesktopText(std::string& text) {
    text = S().desktopText;
    return S().desktopHasText;
}

int QvFakeDesktopPuts() { return S().desktopPuts; }
