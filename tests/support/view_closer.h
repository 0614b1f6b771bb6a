// A hidden window that disposes a view when its posted message arrives: the
// program closing a window from its messages (the server closing the object,
// the program told to quit) while a print job lets the messages run.
#pragma once

#include "framework/windows/view.h"
#include "platform/winuser.h"

namespace qvtest {

class ViewCloser {
public:
    ViewCloser() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = kClass;
        RegisterClassA(&wc);
        fWindow = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }
    ~ViewCloser() {
        if (fWindow) DestroyWindow(fWindow);
    }
    ViewCloser(const ViewCloser&) = delete;
    ViewCloser& operator=(const ViewCloser&) = delete;

    HWND Window() const { return fWindow; }
    // The view is disposed when the program's messages run next (if it is
    // still there then).
    void PostClose(CView* view) const { PostMessageA(fWindow, kCloseMsg, 0, reinterpret_cast<LPARAM>(view)); }

private:
    static constexpr char kClass[] = "QvTestViewCloser";
    static constexpr UINT kCloseMsg = WM_USER + 71;
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg != kCloseMsg) return DefWindowProcA(hwnd, msg, wParam, lParam);
        auto* view = reinterpret_cast<CView*>(lParam);
        if (IsValidView(view)) view->Dispose();
        return 0;
    }
    HWND fWindow = nullptr;
};

}  // namespace qvtest
