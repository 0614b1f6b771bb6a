// Fuzz target for the edit control: any sequence of typing, keys, selections,
// pastes, cuts and undos leaves a text whose line ends are whole CR LF pairs, a
// selection inside the text, a length within the limit, and the same lines as a
// control given that text afresh (the layout after each edit is only partly
// redone, so it must agree with a full layout).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/edit.h"
#include "platform/globalmem.h"
#include "platform/window_display.h"
#include "platform/winuser.h"

namespace {

LRESULT CALLBACK TopProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Gives the character index at which each line starts, so comparing two of these lists compares
// where the lines break, not what they say.
std::vector<LRESULT> Lines(HWND e) {
    std::vector<LRESULT> out;
    const LRESULT n = SendMessageA(e, EM_GETLINECOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) out.push_back(SendMessageA(e, EM_LINEINDEX, static_cast<WPARAM>(i), 0));
    return out;
}

// The extra element holds the terminating zero, and the returned string ends at the first zero
// byte.
std::string Text(HWND e) {
    std::vector<char> buf(static_cast<size_t>(GetWindowTextLengthA(e)) + 1);
    GetWindowTextA(e, buf.data(), static_cast<int>(buf.size()));
    return std::string(buf.data());
}

void PutClipboard(const std::string& text) {
    if (!OpenClipboard(nullptr)) return;
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(h), text.c_str(), text.size() + 1);
    GlobalUnlock(h);
    // Once SetClipboardData succeeds the system owns the memory, so it is freed here only when the
    // call fails.
    if (!SetClipboardData(CF_TEXT, h)) GlobalFree(h);
    CloseClipboard();
}

// The key step picks an entry with arg % 9, so that divisor must change along with the length of
// this list.
const int kKeys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_HOME, VK_END, VK_PRIOR, VK_NEXT, VK_DELETE};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static bool ready = false;
    if (!ready) {
        setenv("QV_DISPLAY", "headless", 0);
        QvClockUseFake(true);
        ready = true;
    }
    // Windows and clipboard start afresh for each input, so a result depends on that input alone;
    // the window class is therefore registered again below.
    QvResetWindowing();
    QvResetClipboard();
    WNDCLASSA wc{};
    wc.lpfnWndProc = TopProc;
    wc.lpszClassName = "FuzzEditTop";
    RegisterClassA(&wc);
    HWND top = CreateWindowExA(0, "FuzzEditTop", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
    // The first byte picks the kind of box.
    const uint8_t kind = size ? data[0] : 0;
    DWORD style = WS_CHILD | WS_VISIBLE;
    if (kind & 1) style |= ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL;
    if (kind & 2) style |= ES_AUTOHSCROLL;
    if (kind & 4) style |= ES_CENTER;
    if (kind & 8) style |= ES_PASSWORD;
    // The high four bits give widths from 40 to 220. A kind of 0x35, for example, makes a centred
    // multi-line box 40 + 3 * 12 = 76 wide.
    const int width = 40 + (kind >> 4) * 12;
    HWND e = CreateWindowExA(0, "EDIT", "", style, 5, 5, width, 120, top, nullptr, nullptr, nullptr);
    if (!e) std::abort();
    const size_t limit = 200;
    SendMessageA(e, EM_LIMITTEXT, limit, 0);
    // Each step takes two bytes, an operation and its argument; a last byte without a partner is
    // ignored.
    for (size_t i = 1; i + 1 < size; i += 2) {
        const uint8_t op = data[i], arg = data[i + 1];
        switch (op % 8) {
            case 0:
            case 1:
            case 2: SendMessageA(e, WM_CHAR, arg, 1); break;
            case 3: SendMessageA(e, WM_KEYDOWN, static_cast<WPARAM>(kKeys[arg % 9]), 1); break;
            case 4: {
                const size_t n = Text(e).size() + 1;
                // Both ends fall between 0 and the text length, in either order: with 9 characters
                // n is 10, and an arg of 13 selects from 3 to 91 % 10 = 1.
                SendMessageA(e, EM_SETSEL, arg % n, (arg * 7u) % n);
                break;
            }
            case 5: {
                // A paste of the next few input bytes.
                const size_t take = std::min<size_t>(arg % 12, size - (i + 2));
                std::string piece(reinterpret_cast<const char*>(data + i + 2), take);
                // CF_TEXT ends at its first zero byte, so the piece is cut there too.
                piece.resize(std::strlen(piece.c_str()));
                PutClipboard(piece);
                SendMessageA(e, WM_PASTE, 0, 0);
                // Skips the pasted bytes, which would otherwise be run as operations as well. The
                // full take is skipped even if the piece was cut shorter.
                i += take;
                break;
            }
            case 6: SendMessageA(e, (arg & 1) ? WM_CUT : WM_CLEAR, 0, 0); break;
            case 7: SendMessageA(e, EM_UNDO, 0, 0); break;
        }
    }
    const std::string text = Text(e);
    if (text.size() > limit) std::abort();
    DWORD s = 0, t = 0;
    SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&t));
    if (s > t || t > text.size()) std::abort();
    if (style & ES_MULTILINE) {
        for (size_t k = 0; k < text.size(); ++k) {
            if (text[k] == '\r' && (k + 1 >= text.size() || text[k + 1] != '\n')) std::abort();
            if (text[k] == '\n' && (k == 0 || text[k - 1] != '\r')) std::abort();
        }
    }
    // Style and width must match those of the edited box, since line breaks depend on both.
    HWND fresh = CreateWindowExA(0, "EDIT", text.c_str(), style, 5, 5, width, 120, top, nullptr, nullptr, nullptr);
    if (Lines(e) != Lines(fresh)) std::abort();
    // Destroying the parent also destroys both edit controls, its children.
    DestroyWindow(top);
    QvResetClipboard();
    return 0;
}
