// The SDL2 display backend. The tables and text conversions are checked headless;
// the rest runs on a real X display (Xvfb in CI): a window with a menu bar and a
// child is shown, the screen is grabbed with ImageMagick and compared with the
// window surface, and clicks and keys made with XTest (xdotool) must arrive as
// messages.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "platform/display_driver.h"
#include "platform/display_sdl.h"
#include "platform/clipboard.h"
#include "platform/msgbox.h"
#include "platform/nonclient.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"
#include "platform/xclipboard.h"
#include "platform/xdnd.h"
#include "tests/platform/gdi_test_util.h"
#include "tests/platform/win_fixture.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"
#include "tests/support/own_x_server.h"
#include "tests/support/scripted_display.h"
#include "tests/support/test_home.h"

namespace {

// --- Headless parts ------------------------------------------------------------

TEST(DisplaySdlHeadless, HeadlessModeStartsNothing) {
    const char* old = std::getenv("QV_DISPLAY");
    std::string saved = old ? old : "";
    setenv("QV_DISPLAY", "headless", 1);
    const QvDisplayDriver* before = &QvDisplay();
    EXPECT_FALSE(QvDisplayStart());
    EXPECT_FALSE(QvDisplayRunning());
    EXPECT_EQ(&QvDisplay(), before);  // no driver was installed
    QvDisplayStop();                  // harmless when nothing runs
    EXPECT_EQ(&QvDisplay(), before);
    if (old)
        setenv("QV_DISPLAY", saved.c_str(), 1);
    else
        unsetenv("QV_DISPLAY");
}

TEST(DisplaySdlHeadless, KeycodesBecomeVirtualKeys) {
    struct Case {
        int sdl;
        int vk;
    };
    const Case cases[] = {
        {SDLK_a, 'A'},          {SDLK_z, 'Z'},           {SDLK_0, '0'},           {SDLK_9, '9'},
        {SDLK_F1, VK_F1},       {SDLK_F12, VK_F12},      {SDLK_F13, VK_F13},      {SDLK_F24, VK_F24},
        {SDLK_RETURN, VK_RETURN}, {SDLK_KP_ENTER, VK_RETURN}, {SDLK_ESCAPE, VK_ESCAPE}, {SDLK_BACKSPACE, VK_BACK},
        {SDLK_TAB, VK_TAB},     {SDLK_SPACE, VK_SPACE},  {SDLK_DELETE, VK_DELETE}, {SDLK_INSERT, VK_INSERT},
        {SDLK_PAGEUP, VK_PRIOR}, {SDLK_PAGEDOWN, VK_NEXT}, {SDLK_HOME, VK_HOME},   {SDLK_END, VK_END},
        {SDLK_LEFT, VK_LEFT},   {SDLK_UP, VK_UP},        {SDLK_RIGHT, VK_RIGHT},  {SDLK_DOWN, VK_DOWN},
        {SDLK_LSHIFT, VK_LSHIFT}, {SDLK_RSHIFT, VK_RSHIFT}, {SDLK_LCTRL, VK_LCONTROL}, {SDLK_RCTRL, VK_RCONTROL},
        {SDLK_LALT, VK_LMENU},  {SDLK_RALT, VK_RMENU},   {SDLK_CAPSLOCK, VK_CAPITAL}, {SDLK_NUMLOCKCLEAR, VK_NUMLOCK},
        {SDLK_KP_0, VK_NUMPAD0}, {SDLK_KP_1, VK_NUMPAD1}, {SDLK_KP_9, VK_NUMPAD9}, {SDLK_KP_PLUS, VK_ADD},
        {SDLK_KP_MINUS, VK_SUBTRACT}, {SDLK_KP_MULTIPLY, VK_MULTIPLY}, {SDLK_KP_DIVIDE, VK_DIVIDE},
        {SDLK_KP_PERIOD, VK_DECIMAL}, {SDLK_SEMICOLON, VK_OEM_1}, {SDLK_EQUALS, VK_OEM_PLUS},
        {SDLK_COMMA, VK_OEM_COMMA}, {SDLK_MINUS, VK_OEM_MINUS}, {SDLK_PERIOD, VK_OEM_PERIOD},
        {SDLK_SLASH, VK_OEM_2}, {SDLK_BACKQUOTE, VK_OEM_3}, {SDLK_LEFTBRACKET, VK_OEM_4},
        {SDLK_BACKSLASH, VK_OEM_5}, {SDLK_RIGHTBRACKET, VK_OEM_6}, {SDLK_QUOTE, VK_OEM_7},
        {SDLK_APPLICATION, VK_APPS}, {SDLK_PRINTSCREEN, VK_SNAPSHOT}, {SDLK_PAUSE, VK_PAUSE},
        {SDLK_UNKNOWN, 0},      {SDLK_VOLUMEUP, 0},      {0xE9 /* e acute */, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(QvSdlKeycodeToVirtualKey(c.sdl), c.vk) << "SDL keycode " << c.sdl;
}

TEST(DisplaySdlHeadless, MessageBoxButtonSets) {
    struct Case {
        UINT type;
        std::vector<int> answers;
        int defaultAnswer;
        int escapeAnswer;  // 0: Escape does nothing
    };
    const Case cases[] = {
        {MB_OK, {IDOK}, IDOK, IDOK},
        {MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, {IDYES, IDNO}, IDYES, 0},
        {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO, 0},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {IDABORT, IDRETRY, IDIGNORE}, IDRETRY, 0},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDCONTINUE, IDCANCEL},
        // A default button beyond the set falls back to the first.
        {MB_YESNO | MB_DEFBUTTON3, {IDYES, IDNO}, IDYES, 0},
        {MB_OK | MB_DEFBUTTON4, {IDOK}, IDOK, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type);
        std::vector<QvBoxButton> buttons = QvMessageBoxButtons(c.type);
        std::vector<int> answers;
        int defaults = 0, escapes = 0, def = 0, esc = 0;
        for (const QvBoxButton& b : buttons) {
            answers.push_back(b.answer);
            EXPECT_TRUE(b.label && *b.label);
            if (b.isDefault) ++defaults, def = b.answer;
            if (b.isEscape) ++escapes, esc = b.answer;
        }
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(defaults, 1);
        EXPECT_EQ(def, c.defaultAnswer);
        EXPECT_EQ(escapes, c.escapeAnswer ? 1 : 0);
        EXPECT_EQ(esc, c.escapeAnswer);
        // Where Escape answers, closing the box answers the same.
        if (c.escapeAnswer) EXPECT_EQ(QvMessageBoxCancelAnswer(c.type), c.escapeAnswer);
        // Return on the real box answers what the headless box answers.
        EXPECT_EQ(def, QvMessageBoxDefaultAnswer(c.type));
    }
    EXPECT_TRUE(QvMessageBoxButtons(0x7).empty());
}

TEST(DisplaySdlHeadless, ClipboardTextCrossesTheEdge) {
    // System charset (1252) with CR LF inside; UTF-8 with LF on the desktop.
    EXPECT_EQ(QvClipboardTextToDesktop("Caf\xE9\r\nline 2\r\n"), "Caf\xC3\xA9\nline 2\n");
    EXPECT_EQ(QvClipboardTextToDesktop("\x80 5\rx"), "\xE2\x82\xAC 5\rx");  // a lone CR stays
    EXPECT_EQ(QvClipboardTextToDesktop(std::string_view("ab\0cd", 5)), "ab");  // text ends at NUL
    EXPECT_EQ(QvClipboardTextFromDesktop("Caf\xC3\xA9\nline 2\n"), "Caf\xE9\r\nline 2\r\n");
    EXPECT_EQ(QvClipboardTextFromDesktop("a\r\nb\nc"), "a\r\nb\r\nc");  // CR LF is not doubled
    EXPECT_EQ(QvClipboardTextFromDesktop("\n\n"), "\r\n\r\n");
    EXPECT_EQ(QvClipboardTextFromDesktop("\xE2\x82\xAC \xE4\xB8\xAD"), "\x80 ?");  // no 1252 form: '?'
}

class DisplayPngTest : public wintest::WinTest {};

TEST_F(DisplayPngTest, AnyWindowWritesItsOwnRectangle) {
    HWND top = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{50, 40, 290, 220});
    HWND child = Child(top, 7, RECT{10, 20, 70, 50});
    Drain();
    // A recognisable mark in the child, drawn through its own DC.
    HDC dc = GetDC(child);
    HBRUSH brush = CreateSolidBrush(RGB(10, 200, 30));
    RECT mark{5, 5, 20, 12};
    FillRect(dc, &mark, brush);
    DeleteObject(brush);
    ReleaseDC(child, dc);

    std::string path = qvtest::Home() + "/child.png";
    ASSERT_TRUE(QvWriteWindowPng(child, path.c_str()));
    int w = 0, h = 0;
    std::vector<uint32_t> rgba;
    ASSERT_TRUE(gditest::ReadPng(path, w, h, rgba));
    EXPECT_EQ(w, 60);
    EXPECT_EQ(h, 30);
    // Every pixel is the surface pixel at the child's place in its top-level window.
    RECT tr{}, cr{};
    GetWindowRect(top, &tr);
    GetWindowRect(child, &cr);
    QvSurface* s = QvWindowSurface(top);
    const uint32_t* px = QvSurfacePixels(s);
    int stride = QvSurfaceStride(s) / 4;
    int differ = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t p = px[(cr.top - tr.top + y) * stride + (cr.left - tr.left + x)];
            uint32_t q = rgba[static_cast<size_t>(y) * w + x];
            uint32_t want = 0xFF000000u | ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
            if (q != want) ++differ;
        }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(rgba[static_cast<size_t>(6) * w + 6], 0xFF000000u | (30u << 16) | (200u << 8) | 10u);
    EXPECT_EQ(rgba[static_cast<size_t>(20) * w + 40] & 0xFFFFFF, 0xFFFFFFu);  // outside the mark

    // The top-level window writes its whole window, frame included.
    std::string topPath = qvtest::Home() + "/top.png";
    ASSERT_TRUE(QvWriteWindowPng(top, topPath.c_str()));
    ASSERT_TRUE(gditest::ReadPng(topPath, w, h, rgba));
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 180);

    EXPECT_FALSE(QvWriteWindowPng(nullptr, path.c_str()));
    DestroyWindow(child);
    EXPECT_FALSE(QvWriteWindowPng(child, path.c_str()));
    EXPECT_FALSE(QvWriteWindowPng(top, (qvtest::Home() + "/no/such/folder/x.png").c_str()));
}

// --- On a display ------------------------------------------------------------------

constexpr COLORREF kChildFill = RGB(0x20, 0xA0, 0x60);

struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<Seen>& Seen_() {
    static std::vector<Seen> seen;
    return seen;
}

LRESULT RecordProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if ((msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST))
        Seen_().push_back(Seen{hwnd, msg, wParam, lParam});
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

struct DropSeen {
    HWND target = nullptr;
    POINT at{};
    std::vector<std::string> files;
    int calls = 0;
};

void OnDrop(HWND target, POINT at, const std::vector<std::string>& files, void* ctx) {
    auto* d = static_cast<DropSeen*>(ctx);
    d->target = target;
    d->at = at;
    d->files = files;
    ++d->calls;
}

// The start of a helper script: waits for the desktop's window titled `title`
// to be on the screen, with its id in $id; the script ends when none came.
std::string WaitForWindowScript(const std::string& title) {
    return "for i in $(seq 100); do\n"
           "  id=$(xwininfo -root -tree | grep -F '\"" + title + "\"' | awk '{print $1}' | head -n1)\n"
           "  [ -n \"$id\" ] && xwininfo -id \"$id\" | grep -q IsViewable && break\n"
           "  id=\n"
           "  sleep 0.1\n"
           "done\n"
           "[ -z \"$id\" ] && exit 0\n";
}

class DisplaySdlTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = session_.Open({"import", "xdotool", "xwininfo"});
        if (!why.empty()) GTEST_SKIP() << why;
        started_ = true;
        QvResetWindowing();
        Seen_().clear();
        WNDCLASSA wc{};
        wc.lpfnWndProc = RecordProc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
        wc.lpszClassName = "DispTop";
        ASSERT_TRUE(RegisterClassA(&wc));
        fill_ = CreateSolidBrush(kChildFill);
        wc.hbrBackground = fill_;
        wc.lpszClassName = "DispChild";
        ASSERT_TRUE(RegisterClassA(&wc));
        ASSERT_TRUE(QvDisplayStart()) << "the display driver did not start on DISPLAY=" << std::getenv("DISPLAY");
    }

    void TearDown() override {
        if (!started_) return;
        QvSetDropFilesHandler(nullptr, nullptr);
        QvDisplayStop();
        QvResetWindowing();
        if (fill_) DeleteObject(fill_);
    }

    static void Run(int ms) { qvtest::RunMessages(ms); }
    template <typename F>
    static bool RunUntil(F done, int ms) {
        return qvtest::RunMessagesUntil(done, ms);
    }

    // A shown top-level window (360 x 260 at 120, 90) with a child (100 x 70
    // at 40, 30 of its client area), both of the test's classes.
    static HWND ShowTopWithChild(const std::string& title, HMENU bar, HWND* child) {
        HWND top = CreateWindowExA(0, "DispTop", title.c_str(), WS_OVERLAPPEDWINDOW, 120, 90, 360, 260, nullptr, bar,
                                   nullptr, nullptr);
        if (!top) return nullptr;
        *child = CreateWindowExA(0, "DispChild", "", WS_CHILD | WS_VISIBLE, 40, 30, 100, 70, top,
                                 reinterpret_cast<HMENU>(static_cast<uintptr_t>(5)), nullptr, nullptr);
        ShowWindow(top, SW_SHOW);
        UpdateWindow(top);
        return top;
    }

    // The whole screen as 0x00RRGGBB values.
    bool GrabScreen(std::vector<uint32_t>& out, int& w, int& h) { return qvtest::GrabScreen(out, w, h); }

    // Pixels of the window's rectangle on the screen that differ from its surface.
    int ScreenDiffers(HWND top, const std::vector<uint32_t>& screen, int sw) {
        RECT r{};
        GetWindowRect(top, &r);
        QvSurface* s = QvWindowSurface(top);
        const uint32_t* px = QvSurfacePixels(s);
        int stride = QvSurfaceStride(s) / 4;
        int differ = 0;
        for (int y = 0; y < r.bottom - r.top; ++y)
            for (int x = 0; x < r.right - r.left; ++x)
                if ((px[y * stride + x] & 0xFFFFFF) != screen[static_cast<size_t>(r.top + y) * sw + r.left + x]) ++differ;
        return differ;
    }

    static uint32_t Rgb(COLORREF c) { return (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c); }

    static const Seen* Find(UINT msg, HWND hwnd) {
        for (const Seen& s : Seen_())
            if (s.msg == msg && s.hwnd == hwnd) return &s;
        return nullptr;
    }

    // A shown top-level window titled `title` that has the desktop's keyboard;
    // `native` gets its X window's id. Null when it did not come on the screen.
    HWND ShowKeyboardOwner(const char* title, std::string* native) {
        HWND top = CreateWindowExA(0, "DispTop", title, WS_OVERLAPPEDWINDOW, 80, 80, 300, 200, nullptr, nullptr,
                                   nullptr, nullptr);
        if (!top) return nullptr;
        ShowWindow(top, SW_SHOW);
        UpdateWindow(top);
        SetFocus(top);
        Run(300);
        const std::string found = qvtest::CommandOutput("xdotool search --onlyvisible --name '^" + std::string(title) +
                                                        "$' 2>/dev/null");
        if (found.empty()) return nullptr;
        *native = found.substr(0, found.find('\n'));
        if (std::system(("xdotool windowfocus --sync " + *native).c_str()) != 0) return nullptr;
        return top;
    }

    // The desktop's keyboard is back with the X window `native`, waited for a while.
    static void ExpectKeyboardWith(const std::string& native) {
        std::string focus;
        RunUntil([&] {
            focus = qvtest::CommandOutput("xdotool getwindowfocus 2>/dev/null");
            return focus.substr(0, focus.find('\n')) == native;
        }, 3000);
        EXPECT_EQ(focus.substr(0, focus.find('\n')), native) << "the keyboard did not come back to the window";
    }

    // A key typed now reaches `top`.
    static void ExpectTypedKeyReaches(HWND top) {
        Seen_().clear();
        ASSERT_EQ(std::system("xdotool key --delay 20 k"), 0);
        EXPECT_TRUE(RunUntil([&] { return Find(WM_KEYUP, top) != nullptr; }, 3000)) << "the key was lost";
        const Seen* down = Find(WM_KEYDOWN, top);
        ASSERT_NE(down, nullptr);
        EXPECT_EQ(down->wParam, static_cast<WPARAM>('K'));
    }

    qvtest::DisplaySession session_;
    bool started_ = false;
    HBRUSH fill_ = nullptr;
};

TEST_F(DisplaySdlTest, WindowShowsAtItsPlaceAndTakesClicksKeysAndDrops) {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 101, "&Open");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    AppendMenuA(bar, MF_STRING, 102, "&Help");
    HWND child = nullptr;
    HWND top = ShowTopWithChild("Display test", bar, &child);
    ASSERT_TRUE(top);
    ASSERT_TRUE(child);

    // The screen shows the window's surface exactly at the window's place.
    std::vector<uint32_t> screen;
    int sw = 0, sh = 0;
    int differ = -1;
    for (int attempt = 0; attempt < 10 && differ != 0; ++attempt) {
        Run(200);
        ASSERT_TRUE(GrabScreen(screen, sw, sh)) << "import -window root failed";
        differ = ScreenDiffers(top, screen, sw);
    }
    EXPECT_EQ(differ, 0) << "pixels of the window on the screen differ from its surface";

    POINT childCentre{50, 35};
    ClientToScreen(child, &childCentre);
    EXPECT_EQ(screen[static_cast<size_t>(childCentre.y) * sw + childCentre.x], Rgb(kChildFill));
    // The menu bar sits right above the client area, right of its items.
    POINT client{0, 0};
    ClientToScreen(top, &client);
    RECT cr{};
    GetClientRect(top, &cr);
    int barY = client.y - GetSystemMetrics(SM_CYMENU) / 2;
    EXPECT_EQ(screen[static_cast<size_t>(barY) * sw + client.x + cr.right - 8], Rgb(GetSysColor(COLOR_MENU)));
    // The desktop around the window is not painted by us.
    RECT wr{};
    GetWindowRect(top, &wr);
    EXPECT_NE(screen[static_cast<size_t>(wr.bottom + 5) * sw + wr.left + 50], Rgb(GetSysColor(COLOR_WINDOW)));

    // A click made on the display reaches the child, in its client coordinates.
    std::string cmd = "xdotool mousemove " + std::to_string(childCentre.x) + " " + std::to_string(childCentre.y) +
                      " click 1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(RunUntil([&] { return Find(WM_LBUTTONUP, child) != nullptr; }, 5000))
        << "the click did not arrive";
    const Seen* down = Find(WM_LBUTTONDOWN, child);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(GET_X_LPARAM(down->lParam), 50);
    EXPECT_EQ(GET_Y_LPARAM(down->lParam), 35);
    EXPECT_EQ(down->wParam & MK_LBUTTON, static_cast<WPARAM>(MK_LBUTTON));
    EXPECT_EQ(Find(WM_LBUTTONDOWN, top), nullptr);
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, childCentre.x);
    EXPECT_EQ(cursor.y, childCentre.y);

    // A key typed on the display reaches the focus window once, with one character.
    SetFocus(child);
    Seen_().clear();
    ASSERT_EQ(std::system("xdotool key --delay 20 e"), 0);
    ASSERT_TRUE(RunUntil([&] { return Find(WM_KEYUP, child) != nullptr; }, 5000)) << "the key did not arrive";
    int keyDowns = 0, chars = 0;
    for (const Seen& s : Seen_()) {
        if (s.hwnd != child) continue;
        if (s.msg == WM_KEYDOWN && s.wParam == 'E') ++keyDowns;
        if (s.msg == WM_CHAR) {
            ++chars;
            EXPECT_EQ(s.wParam, static_cast<WPARAM>('e'));
        }
    }
    EXPECT_EQ(keyDowns, 1);
    EXPECT_EQ(chars, 1);

    // Files dropped on the display go to the window under the pointer, together.
    DropSeen drop;
    QvSetDropFilesHandler(OnDrop, &drop);
    SDL_Window* native = SDL_GetMouseFocus();
    ASSERT_NE(native, nullptr);
    Uint32 id = SDL_GetWindowID(native);
    SDL_Event e{};
    e.type = SDL_DROPBEGIN;
    e.drop.windowID = id;
    SDL_PushEvent(&e);
    for (const char* name : {"/tmp/one file.txt", "/tmp/caf\xC3\xA9.doc"}) {
        e = SDL_Event{};
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup(name);
        e.drop.windowID = id;
        SDL_PushEvent(&e);
    }
    e = SDL_Event{};
    e.type = SDL_DROPCOMPLETE;
    e.drop.windowID = id;
    SDL_PushEvent(&e);
    QvDisplayFlush();
    EXPECT_EQ(drop.calls, 1);
    EXPECT_EQ(drop.target, child);
    EXPECT_EQ(drop.at.x, childCentre.x);
    EXPECT_EQ(drop.at.y, childCentre.y);
    EXPECT_EQ(drop.files, (std::vector<std::string>{"/tmp/one file.txt", "/tmp/caf\xC3\xA9.doc"}));

    // A window moved by the program moves on the screen.
    SetWindowPos(top, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    differ = -1;
    for (int attempt = 0; attempt < 10 && differ != 0; ++attempt) {
        Run(200);
        ASSERT_TRUE(GrabScreen(screen, sw, sh));
        differ = ScreenDiffers(top, screen, sw);
    }
    EXPECT_EQ(differ, 0) << "the moved window is not at its new place";

    // A message box with no scripted answer is a real box: Return picks its default button.
    // A helper finds the box on the screen by its caption, notes that it was there and
    // presses Return in it; should the key not get through it closes the box, so the
    // test cannot hang.
    std::string caption = "Box " + std::to_string(getpid());
    std::string seenMark = qvtest::Home() + "/box-seen";
    std::string script = qvtest::Home() + "/answer-box.sh";
    {
        std::ofstream f(script);
        f << WaitForWindowScript(caption)
          << "echo seen > '" << seenMark << "'\n"
             "xdotool windowfocus --sync \"$id\" key --delay 50 Return\n"
             "sleep 10\n"
             "xwininfo -id \"$id\" && xdotool windowkill \"$id\"\n";
    }
    ASSERT_EQ(std::system(("timeout 30 sh '" + script + "' >/dev/null 2>&1 &").c_str()), 0);
    EXPECT_EQ(MessageBoxA(top, "Go on?", caption.c_str(), MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(access(seenMark.c_str(), F_OK), 0) << "no message box appeared on the screen";
}

// A compose sequence as the desktop's input method delivers it: the apostrophe
// key it took comes without text, the key that ends the sequence with the
// composed text. Only the composed character is typed; Return, which comes
// without text too, still makes its own.
TEST_F(DisplaySdlTest, AComposedCharacterIsTypedAloneWithoutTheKeysThatComposedIt) {
    HWND child = nullptr;
    HWND top = ShowTopWithChild("Compose test", nullptr, &child);
    ASSERT_TRUE(top);
    ASSERT_TRUE(child);
    Run(300);
    SetFocus(child);
    ASSERT_TRUE(SDL_IsTextInputActive());
    Seen_().clear();
    auto key = [](SDL_Keycode sym, SDL_Scancode code, const char* text) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = code;
        SDL_PushEvent(&e);
        if (text) {
            SDL_Event t{};
            t.type = SDL_TEXTINPUT;
            SDL_strlcpy(t.text.text, text, sizeof t.text.text);
            SDL_PushEvent(&t);
        }
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
    };
    key(SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, nullptr);
    key(SDLK_e, SDL_SCANCODE_E, "\xC3\xA9");
    key(SDLK_RETURN, SDL_SCANCODE_RETURN, nullptr);
    QvDisplayFlush();
    Run(100);
    std::vector<WPARAM> chars;
    for (const Seen& s : Seen_())
        if (s.hwnd == child && s.msg == WM_CHAR) chars.push_back(s.wParam);
    // e with acute in the system charset, then the carriage return.
    EXPECT_EQ(chars, (std::vector<WPARAM>{0xE9, '\r'}));
}

// Text another program puts on the desktop's clipboard (UTF-8, LF) is what the
// program's clipboard answers: system charset, CR LF, owned by no window of ours.
// A window moved by the desktop (a window manager, another program) is where
// the program thinks it is: a click at its new place reaches the child under
// it. The move comes once the program's own reports of its place are past.
// The X desktop's drag and clipboard connections are made once the first window
// is on the screen, not while it is waited for; that window, made before them,
// still names the drag connection's window as the one other programs' drags
// talk to (XdndProxy), as every later window does.
TEST_F(DisplaySdlTest, TheDragAndClipboardLinksComeWithTheFirstWindowWhichTakesDrops) {
    EXPECT_FALSE(QvXdndRunning()) << "the drag link was made before any window showed";
    EXPECT_FALSE(QvXClipboardRunning()) << "the clipboard link was made before any window showed";
    auto proxyOf = [](const std::string& title) {
        const std::string found =
            qvtest::CommandOutput("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
        if (found.empty()) return std::string("<no window>");
        return qvtest::CommandOutput("xprop -id " + found.substr(0, found.find('\n')) + " XdndProxy 2>&1");
    };
    HWND first = CreateWindowExA(0, "DispTop", "Links First", WS_OVERLAPPEDWINDOW, 60, 60, 240, 160, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_TRUE(first);
    ShowWindow(first, SW_SHOW);
    UpdateWindow(first);
    Run(300);
    EXPECT_TRUE(QvXdndRunning());
    EXPECT_TRUE(QvXClipboardRunning());
    const std::string firstProxy = proxyOf("Links First");
    EXPECT_NE(firstProxy.find("window id # 0x"), std::string::npos) << firstProxy;
    HWND second = CreateWindowExA(0, "DispTop", "Links Second", WS_OVERLAPPEDWINDOW, 340, 60, 240, 160, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_TRUE(second);
    ShowWindow(second, SW_SHOW);
    UpdateWindow(second);
    Run(300);
    // Both name the same window: the one connection's.
    EXPECT_EQ(proxyOf("Links Second"), firstProxy);
    DestroyWindow(second);
    DestroyWindow(first);
}

TEST_F(DisplaySdlTest, AWindowMovedByTheDesktopTakesClicksAtItsNewPlace) {
    const std::string title = "Moved " + std::to_string(getpid());
    HWND child = nullptr;
    HWND top = ShowTopWithChild(title, nullptr, &child);
    ASSERT_TRUE(top);
    ASSERT_TRUE(child);
    Run(2500);
    ASSERT_EQ(std::system(("xdotool search --name '^" + title + "$' windowmove 400 300").c_str()), 0);
    RECT wr{};
    EXPECT_TRUE(RunUntil([&] {
        GetWindowRect(top, &wr);
        return wr.left == 400 && wr.top == 300;
    }, 5000)) << "the window stays at " << wr.left << "," << wr.top;
    POINT centre{50, 35};
    ClientToScreen(child, &centre);
    Seen_().clear();
    ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(centre.x) + " " + std::to_string(centre.y) + " click 1")
                              .c_str()),
              0);
    ASSERT_TRUE(RunUntil([&] { return Find(WM_LBUTTONUP, child) != nullptr; }, 5000)) << "the click did not arrive";
    const Seen* down = Find(WM_LBUTTONDOWN, child);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(GET_X_LPARAM(down->lParam), 50);
    EXPECT_EQ(GET_Y_LPARAM(down->lParam), 35);
    DestroyWindow(top);
}

TEST_F(DisplaySdlTest, DesktopTextPastesInInTheSystemCharset) {
    if (!qvtest::HaveTool("xclip")) GTEST_SKIP() << "xclip is needed (tools/bootstrap installs it)";
    std::string file = qvtest::Home() + "/desktop-text";
    std::ofstream(file, std::ios::binary) << "Caf\xC3\xA9\nzwei \xE2\x82\xAC";
    // xclip serves the text from the background until another program takes the
    // clipboard or it has answered a few requests.
    ASSERT_EQ(std::system(("xclip -i -loops 50 -selection clipboard '" + file + "' >/dev/null 2>&1").c_str()), 0);
    // It serves once another program can read the text back.
    ASSERT_EQ(std::system(("for i in $(seq 50); do xclip -o -selection clipboard 2>/dev/null | cmp -s - '" + file +
                           "' && exit 0; sleep 0.1; done; exit 1")
                              .c_str()),
              0)
        << "xclip does not serve the text";
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    ASSERT_TRUE(OpenClipboard(nullptr));
    std::string got = "<none>";
    if (HANDLE h = GetClipboardData(CF_TEXT)) {
        got = static_cast<const char*>(GlobalLock(h));
        GlobalUnlock(h);
    }
    HWND owner = GetClipboardOwner();
    CloseClipboard();
    EXPECT_EQ(got, "Caf\xE9\r\nzwei \x80");
    EXPECT_EQ(owner, nullptr);
    QvResetClipboard();
}

// Starts a helper in the background that waits for a pop-up menu on the
// screen (its X window in $id) and then runs the shell lines `then`; should
// the menu still be open later it clicks far outside it, so the test cannot
// hang. 0 when the helper started.
int ActOnPopupMenu(const std::string& script, const std::string& then) {
    {
        std::ofstream f(script);
        f << WaitForWindowScript("Pop-up menu") << "sleep 0.3\n"
          << then << "sleep 10\n"
                      "xdotool mousemove 1 1 sleep 0.2 click 1\n";
    }
    return std::system(("timeout 30 sh '" + script + "' >/dev/null 2>&1 &").c_str());
}

TEST_F(DisplaySdlTest, PopupMenuShowsOnTheScreenAndTakesAClick) {
    HWND top = CreateWindowExA(0, "DispTop", "Popup owner", WS_OVERLAPPEDWINDOW, 60, 60, 300, 200, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_TRUE(top);
    ShowWindow(top, SW_SHOW);
    UpdateWindow(top);
    Run(200);
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 401, "&Alpha");
    AppendMenuA(menu, MF_STRING | MF_GRAYED, 402, "Beta");
    AppendMenuA(menu, MF_STRING, 403, "Gamma\tCtrl+G");

    // A helper finds the menu on the screen, notes where it is, clicks the greyed
    // middle item (which must not close it) and then the last one. Should the menu
    // still be open later it clicks far outside it, so the test cannot hang.
    std::string geometry = qvtest::Home() + "/popup-geometry";
    std::string script = qvtest::Home() + "/click-popup.sh";
    std::string shot = qvtest::Home() + "/popup-screen.rgb";
    std::remove(geometry.c_str());
    std::remove(shot.c_str());
    // The same menu drawn headless, by the tests' own driver: its pixels are what
    // the screen must show.
    struct Drawn {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
    } drawn;
    const QvDisplayDriver* sdl = QvInstallDisplayDriver(&QvScriptedDisplayDriver());
    QvSetPopupMenuHandler(
        [](QvModalRun& run, void* ctx) {
            auto* d = static_cast<Drawn*>(ctx);
            QvSurface* s = QvWindowSurface(run.window);
            RECT r{};
            GetWindowRect(run.window, &r);
            d->w = r.right - r.left;
            d->h = r.bottom - r.top;
            const uint32_t* px = QvSurfacePixels(s);
            int stride = QvSurfaceStride(s) / 4;
            for (int y = 0; y < d->h; ++y)
                for (int x = 0; x < d->w; ++x) d->pixels.push_back(px[y * stride + x] & 0xFFFFFF);
            run.ended = true;  // dismissed
        },
        &drawn);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 400, 300, 0, top, nullptr), 0);
    QvSetPopupMenuHandler(nullptr, nullptr);
    QvInstallDisplayDriver(sdl);
    ASSERT_GT(drawn.w, 0);
    // The pointer stays off the menu until the helper moves it, so no item is lit.
    std::system("xdotool mousemove 1 1 >/dev/null 2>&1");
    Run(100);
    ASSERT_EQ(ActOnPopupMenu(script,
                             "info=$(xwininfo -id \"$id\")\n"
                             "x=$(echo \"$info\" | awk '/Absolute upper-left X/ {print $4}')\n"
                             "y=$(echo \"$info\" | awk '/Absolute upper-left Y/ {print $4}')\n"
                             "w=$(echo \"$info\" | awk '/Width:/ {print $2}')\n"
                             "h=$(echo \"$info\" | awk '/Height:/ {print $2}')\n"
                             "import -window root -depth 8 'rgb:" + shot + "'\n"
                             "echo \"$x $y $w $h\" > '" + geometry + "'\n"
                             "cx=$((x + w / 2))\n"
                             "xdotool mousemove $cx $((y + h / 2)) sleep 0.2 click 1 sleep 0.5\n"
                             "xdotool mousemove $cx $((y + h * 5 / 6)) sleep 0.2 click 1\n"),
              0);
    UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, 400, 300, 0, top, nullptr));
    EXPECT_EQ(chosen, 403u) << "the click on the last item did not choose it";

    std::ifstream g(geometry);
    int gx = -1, gy = -1, gw = 0, gh = 0;
    ASSERT_TRUE(g >> gx >> gy >> gw >> gh) << "no pop-up menu appeared on the screen";
    EXPECT_EQ(gx, 400);
    EXPECT_EQ(gy, 300);
    EXPECT_EQ(gw, drawn.w);
    EXPECT_EQ(gh, drawn.h);
    // On the screen the menu shows the very pixels drawn headless.
    std::ifstream f(shot, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(sw) * sh * 3) << "no screenshot of the menu";
    int differ = 0;
    for (int y = 0; y < drawn.h; ++y)
        for (int x = 0; x < drawn.w; ++x) {
            size_t at = (static_cast<size_t>(gy + y) * sw + gx + x) * 3;
            uint32_t screen = (uint32_t{bytes[at]} << 16) | (uint32_t{bytes[at + 1]} << 8) | bytes[at + 2];
            if (screen != drawn.pixels[static_cast<size_t>(y) * drawn.w + x]) ++differ;
        }
    EXPECT_EQ(differ, 0) << "the menu on the screen differs from the menu drawn headless";
    DestroyMenu(menu);
}

WNDPROC gOwnerProc = nullptr;
int gOwnerDeactivations = 0;
LRESULT CALLBACK CountDeactivations(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) ++gOwnerDeactivations;
    return CallWindowProcA(gOwnerProc, hwnd, msg, wParam, lParam);
}

// A pop-up menu takes the desktop's keyboard while it is up (Escape closes
// it), yet the window it came from stays the active window throughout (its
// title and toolbar keep their active look); once the menu is gone the
// keyboard is back with that window, and a key typed then reaches it.
TEST_F(DisplaySdlTest, TheKeyboardComesBackAfterAPopUpMenuCloses) {
    std::string id;
    HWND top = ShowKeyboardOwner("Keyboard owner", &id);
    ASSERT_TRUE(top) << "the window is not on the screen with the keyboard";
    gOwnerDeactivations = 0;
    gOwnerProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountDeactivations)));
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 501, "&One");
    AppendMenuA(menu, MF_STRING, 502, "&Two");
    // A helper waits for the menu on the screen and presses Escape in it.
    ASSERT_EQ(ActOnPopupMenu(qvtest::Home() + "/escape-popup.sh", "xdotool key Escape\n"), 0);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 200, 150, 0, top, nullptr), 0) << "Escape chooses nothing";
    DestroyMenu(menu);
    EXPECT_EQ(gOwnerDeactivations, 0) << "the menu made its window inactive";
    EXPECT_EQ(GetActiveWindow(), top);
    ExpectKeyboardWith(id);
    ExpectTypedKeyReaches(top);
}

// A menu of the bar opened by its key and dismissed by a click elsewhere in
// the window ends the menu mode at once, however quickly the button came up
// again: the key typed next reaches the window. Before, a click released
// before the bar looked at the button was taken for Escape, the bar stayed
// highlighted waiting for keys, and it took that key (a Ctrl+F4 so typed
// closed nothing).
TEST_F(DisplaySdlTest, AClickOutsideABarMenuOpenedByItsKeyEndsTheMenu) {
    std::string id;
    HWND top = ShowKeyboardOwner("Bar owner", &id);
    ASSERT_TRUE(top) << "the window is not on the screen with the keyboard";
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 601, "&Open");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    SetMenu(top, bar);
    Run(200);
    RECT r{};
    GetWindowRect(top, &r);
    // A helper waits for the menu, clicks low in the window, right of the
    // menu, types k, and ends a bar still waiting for keys with Escape.
    const std::string act = "xdotool mousemove " + std::to_string(r.right - 30) + " " + std::to_string(r.bottom - 20) +
                            " click 1 sleep 0.5 key --delay 20 k sleep 3 key Escape\n";
    Seen_().clear();
    ASSERT_EQ(ActOnPopupMenu(qvtest::Home() + "/click-off-bar-menu.sh", act), 0);
    qvwin::TrackMenuBarKey(top, 'f');
    EXPECT_TRUE(RunUntil([&] { return Find(WM_KEYUP, top) != nullptr; }, 5000)) << "the key typed after the click was lost";
    const Seen* down = Find(WM_KEYDOWN, top);
    ASSERT_NE(down, nullptr) << "the key typed after the click was lost";
    EXPECT_EQ(down->wParam, static_cast<WPARAM>('K'));
    Run(3500);  // the helper's Escape, harmless now
    SetMenu(top, nullptr);
    DestroyMenu(bar);
}

// A message box takes the keyboard when it opens: nobody clicks into it or
// hands it the keys, and the pointer rests away from it, yet Return or Escape
// typed at once answer it. When it is gone the keys are back with the window
// that had them, and a key typed then reaches that window (none typed at the
// box comes out there afterwards).
TEST_F(DisplaySdlTest, AMessageBoxTakesTheKeysAndGivesThemBack) {
    std::string id;
    HWND top = ShowKeyboardOwner("Box owner", &id);
    ASSERT_TRUE(top) << "the window is not on the screen with the keyboard";
    struct Case {
        UINT type;
        const char* keys;
        int answer;
    } cases[] = {
        {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, "Return", IDNO},
        {MB_YESNO | MB_ICONWARNING, "Return", IDYES},
        {MB_OKCANCEL, "Escape", IDCANCEL},
        {MB_OK | MB_ICONERROR, "Escape", IDOK},
    };
    int n = 0;
    Seen_().clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const std::string caption = "Keys box " + std::to_string(++n) + " " + std::to_string(getpid());
        const std::string missed = qvtest::Home() + "/box-missed";
        std::remove(missed.c_str());
        // A helper waits for the box, moves the pointer away and types. Should
        // the keys not get through, it hands the box the keyboard and answers
        // it itself after a while, and says so, so the test cannot hang.
        std::string script = qvtest::Home() + "/keys-box.sh";
        {
            std::ofstream f(script);
            f << WaitForWindowScript(caption)
              << "xdotool mousemove 2 2 sleep 0.5 key " << c.keys << "\n"
                 "sleep 8\n"
                 "xwininfo -id \"$id\" | grep -q IsViewable || exit 0\n"
                 "echo missed > '" << missed << "'\n"
                 "xdotool windowfocus --sync \"$id\" key Return\n";
        }
        ASSERT_EQ(std::system(("timeout 30 sh '" + script + "' >/dev/null 2>&1 &").c_str()), 0);
        EXPECT_EQ(MessageBoxA(top, "Go on?", caption.c_str(), c.type), c.answer);
        EXPECT_NE(access(missed.c_str(), F_OK), 0) << "the keys did not reach the box";
        ExpectKeyboardWith(id);
    }
    Run(300);
    EXPECT_EQ(Find(WM_KEYDOWN, top), nullptr) << "a key typed at a box came out in the window";
    ExpectTypedKeyReaches(top);
}

// Closes the desktop's window titled `title` as a window manager's close button
// does (the WM_DELETE_WINDOW message), once it is on the screen; gives up
// after a few seconds. True when the message went out.
bool CloseLikeAWindowManager(const std::string& title) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
        xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        free(r);
        return a;
    };
    const xcb_atom_t protocols = atom("WM_PROTOCOLS"), remove = atom("WM_DELETE_WINDOW");
    xcb_window_t box = XCB_NONE;
    for (int attempt = 0; attempt < 250 && box == XCB_NONE; ++attempt) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        for (int i = 0; tree && i < xcb_query_tree_children_length(tree) && box == XCB_NONE; ++i) {
            const xcb_window_t w = xcb_query_tree_children(tree)[i];
            xcb_get_property_reply_t* name = xcb_get_property_reply(
                c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            if (name && a && a->map_state == XCB_MAP_STATE_VIEWABLE &&
                std::string(static_cast<const char*>(xcb_get_property_value(name)),
                            xcb_get_property_value_length(name)) == title)
                box = w;
            free(name);
            free(a);
        }
        free(tree);
        if (box == XCB_NONE) usleep(20000);
    }
    // Sent again while the box stays: a box that has not yet begun to read its
    // messages may miss the first.
    for (int sent = 0; box != XCB_NONE && sent < 20; ++sent) {
        usleep(300000);
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, box), nullptr);
        const bool still = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        free(a);
        if (!still) break;
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = box;
        m.type = protocols;
        m.data.data32[0] = remove;
        m.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, box, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
        xcb_flush(c);
    }
    xcb_disconnect(c);
    return box != XCB_NONE;
}

// A box closed without a button (the close button a window manager draws)
// answers as Escape would: Cancel where the box has one, No on a Yes/No box,
// OK on a lone OK, Abort on Abort/Retry/Ignore. Never its default button.
TEST_F(DisplaySdlTest, AMessageBoxClosedWithoutAnAnswerTakesItsCancelAnswer) {
    struct Case {
        UINT type;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDCANCEL},
        {MB_YESNO, IDNO},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL, IDCANCEL},
        {MB_RETRYCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDABORT},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCANCEL},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type);
        const std::string caption = "Closed box " + std::to_string(++n) + " " + std::to_string(getpid());
        // The closer is a process: SDL may fork to show the box, and a thread
        // of ours busy at that moment could leave the box's process stuck.
        const pid_t closer = fork();
        if (closer == 0) _exit(CloseLikeAWindowManager(caption) ? 0 : 1);
        ASSERT_GT(closer, 0);
        const int answer = MessageBoxA(nullptr, "Go on?", caption.c_str(), c.type);
        int status = -1;
        waitpid(closer, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no box came on the screen";
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(answer, QvMessageBoxCancelAnswer(c.type));
    }
}

// The display tests' window on a screen of 8 bits a pixel, whose visuals (a
// colour map's, or true colour of 3, 3 and 2 bits) SDL cannot draw in: every
// pixel of the window shows on the screen in the nearest colour the screen
// has. Before, SDL made no renderer there and every window stayed empty.
class DisplaySdlDepth8Test : public DisplaySdlTest {
protected:
    void SetUp() override {
        const char* old = std::getenv("DISPLAY");
        if (!old || !*old) GTEST_SKIP() << "no X display (DISPLAY is not set)";
        saved_ = old;
        const std::string display = server_.Start(8);
        if (display.empty()) GTEST_SKIP() << "Xvfb is needed (tools/bootstrap installs it)";
        setenv("DISPLAY", display.c_str(), 1);
        DisplaySdlTest::SetUp();
    }
    void TearDown() override {
        DisplaySdlTest::TearDown();
        if (!saved_.empty()) setenv("DISPLAY", saved_.c_str(), 1);
    }

    // Pixels of the window's rectangle whose colour on the screen is further
    // from the surface's than a colour of 8 bits can be (a channel more than
    // `most` off).
    static int FarFromSurface(HWND top, const std::vector<uint32_t>& screen, int sw, int most,
                              std::string* first = nullptr) {
        RECT r{};
        GetWindowRect(top, &r);
        QvSurface* s = QvWindowSurface(top);
        const uint32_t* px = QvSurfacePixels(s);
        const int stride = QvSurfaceStride(s) / 4;
        int far = 0;
        for (int y = 0; y < r.bottom - r.top; ++y)
            for (int x = 0; x < r.right - r.left; ++x) {
                const uint32_t want = px[y * stride + x], got = screen[static_cast<size_t>(r.top + y) * sw + r.left + x];
                for (int shift : {16, 8, 0})
                    if (std::abs(static_cast<int>((want >> shift) & 0xFF) - static_cast<int>((got >> shift) & 0xFF)) >
                        most) {
                        if (first && far == 0) {
                            char text[96];
                            std::snprintf(text, sizeof text, "first at (%d, %d): %06X shown as %06X", x, y,
                                          static_cast<unsigned>(want & 0xFFFFFF), static_cast<unsigned>(got));
                            *first = text;
                        }
                        ++far;
                        break;
                    }
            }
        return far;
    }

    qvtest::OwnXServer server_;
    std::string saved_;
};

TEST_F(DisplaySdlDepth8Test, AWindowShowsItsPixelsInTheScreensNearestColours) {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 101, "&Open");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    HWND child = nullptr;
    HWND top = ShowTopWithChild("Eight bits", bar, &child);
    ASSERT_TRUE(top);
    std::vector<uint32_t> screen;
    int sw = 0, sh = 0;
    // Less than a step of a cube of six levels a channel (51): the nearest
    // colour may trade a little more in one channel for less in the others.
    constexpr int kMost = 40;
    int far = -1;
    std::string first;
    for (int attempt = 0; attempt < 10 && far != 0; ++attempt) {
        Run(200);
        ASSERT_TRUE(GrabScreen(screen, sw, sh)) << "import -window root failed";
        far = FarFromSurface(top, screen, sw, kMost, &first);
    }
    EXPECT_EQ(far, 0) << "pixels of the window on the screen are not its surface's; " << first;
    // The faces, the window's background and black show in their own colours.
    POINT client{0, 0};
    ClientToScreen(top, &client);
    RECT cr{};
    GetClientRect(top, &cr);
    const int barY = client.y - GetSystemMetrics(SM_CYMENU) / 2;
    EXPECT_EQ(screen[static_cast<size_t>(barY) * sw + client.x + cr.right - 8], Rgb(GetSysColor(COLOR_MENU)));
    EXPECT_EQ(screen[static_cast<size_t>(client.y + cr.bottom - 5) * sw + client.x + cr.right - 5],
              Rgb(GetSysColor(COLOR_WINDOW)));

    // Covered by another window and uncovered again, it shows again.
    HWND cover = CreateWindowExA(0, "DispTop", "Cover", WS_OVERLAPPEDWINDOW, 150, 120, 200, 150, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(cover);
    ShowWindow(cover, SW_SHOW);
    UpdateWindow(cover);
    Run(400);
    DestroyWindow(cover);
    far = -1;
    for (int attempt = 0; attempt < 10 && far != 0; ++attempt) {
        Run(200);
        ASSERT_TRUE(GrabScreen(screen, sw, sh));
        far = FarFromSurface(top, screen, sw, kMost, &first);
    }
    EXPECT_EQ(far, 0) << "the part another window covered is not shown again; " << first;
}

}  // namespace
