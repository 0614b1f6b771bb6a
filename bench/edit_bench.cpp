// The edit control at length: a keystroke at the end of a multi-line text and a
// scroll by pages must cost the same in a long text as in a short one. Each
// benchmark runs the work on a control holding N characters beside the same
// work on a control holding 1,000 characters, in the same iterations; "ratio"
// is the short control's time over the long one's, so it stays near 1 when the
// cost does not grow with the length.
//
//   BM_EditTypeAtEnd/N    a character typed at the end and taken back with
//                         Backspace, each followed by the repaint of the control.
//   BM_EditPageScroll/N   Page Down three times, then Page Up three times, each
//                         moving the caret and followed by the repaint; both
//                         controls have the room, so every page moves.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/side_by_side.h"
#include "platform/clock.h"
#include "platform/edit.h"
#include "platform/window_display.h"
#include "platform/winuser.h"

namespace {

constexpr int kReferenceLength = 1000;

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Lines of about 60 characters, each ending in CR LF, up to `length` bytes.
std::string Text(int length) {
    std::string text;
    int line = 0;
    while (static_cast<int>(text.size()) < length) {
        std::string l = "Line " + std::to_string(line++) + " of the text typed into the box, wrapped here";
        text += l.substr(0, static_cast<size_t>(std::min<int>(58, length - static_cast<int>(text.size()))));
        if (static_cast<int>(text.size()) + 2 <= length) text += "\r\n";
        else break;
    }
    return text;
}

struct Stage {
    Stage(int length, int height) {
        setenv("QV_DISPLAY", "headless", 0);
        QvClockUseFake(true);
        QvClockSetFake(1000000);
        QvResetWindowing();
        WNDCLASSA wc{};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = "EditBenchTop";
        RegisterClassA(&wc);
        top = CreateWindowExA(0, "EditBenchTop", "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 900, 500, nullptr,
                              nullptr, nullptr, nullptr);
        const DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL;
        std::string longText = Text(length), shortText = Text(kReferenceLength);
        big = CreateWindowExA(0, "EDIT", longText.c_str(), style, 10, 10, 420, height, top, nullptr, nullptr, nullptr);
        small = CreateWindowExA(0, "EDIT", shortText.c_str(), style, 440, 10, 420, height, top, nullptr, nullptr,
                                nullptr);
        SendMessageA(big, EM_LIMITTEXT, 0, 0);
        for (HWND e : {big, small}) {
            SendMessageA(e, EM_SETSEL, static_cast<WPARAM>(-1), 0);
            SendMessageA(e, WM_KEYDOWN, VK_END, 0);
        }
        SetFocus(big);
        UpdateWindow(top);
    }
    ~Stage() {
        DestroyWindow(top);
        QvResetWindowing();
        QvClockUseFake(false);
    }
    HWND top, big, small;
};

void TypeAndTakeBack(HWND edit) {
    SendMessageA(edit, WM_CHAR, 'x', 1);
    UpdateWindow(edit);
    SendMessageA(edit, WM_CHAR, '\b', 1);
    UpdateWindow(edit);
}

void BM_EditTypeAtEnd(benchmark::State& state) {
    Stage stage(static_cast<int>(state.range(0)), 300);
    qvbench::SideBySide(
        state, 0, [&] { TypeAndTakeBack(stage.big); }, [&] { TypeAndTakeBack(stage.small); });
    state.counters["length"] = static_cast<double>(GetWindowTextLengthA(stage.big));
}
BENCHMARK(BM_EditTypeAtEnd)->Arg(1000)->Arg(30000);

void PageOnce(HWND edit, int* step) {
    SendMessageA(edit, WM_KEYDOWN, (*step % 6) < 3 ? VK_NEXT : VK_PRIOR, 0);
    UpdateWindow(edit);
    ++*step;
}

void BM_EditPageScroll(benchmark::State& state) {
    // Four lines shown, so that even the short text has pages to turn.
    Stage stage(static_cast<int>(state.range(0)), 70);
    for (HWND e : {stage.big, stage.small}) SendMessageA(e, WM_KEYDOWN, VK_HOME, 0);
    SendMessageA(stage.big, EM_SETSEL, 0, 0);
    SendMessageA(stage.small, EM_SETSEL, 0, 0);
    int bigStep = 0, smallStep = 0;
    qvbench::SideBySide(
        state, 0, [&] { PageOnce(stage.big, &bigStep); }, [&] { PageOnce(stage.small, &smallStep); });
}
BENCHMARK(BM_EditPageScroll)->Arg(1000)->Arg(30000);

}  // namespace
