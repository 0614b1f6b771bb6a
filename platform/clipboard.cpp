// The clipboard store: format -> global block, plus the open and owner state.
// Text also crosses to the desktop through the display driver: what the program
// puts under CF_TEXT is handed to the driver when the clipboard is closed, and
// text another program put on the desktop replaces the store when it is opened
// (or asked whether it holds a format).
#include "platform/clipboard.h"

#include <cstring>
#include <map>
#include <string>

#include "platform/display_driver.h"

namespace {

struct Clip {
    bool open = false;
    HWND opener = nullptr;
    HWND owner = nullptr;
    std::map<UINT, HANDLE> data;
    bool changed = false;    // emptied or written since it was opened
    bool onDesktop = false;  // the desktop holds what the program last put there
    std::string desktopText; // that text (system charset)
};

Clip& C() {
    static Clip clip;
    return clip;
}

void FreeAll() {
    for (auto& [format, block] : C().data) GlobalFree(block);
    C().data.clear();
}

// Line ends differ between the desktop and the program; text is the same text
// whatever its line ends.
std::string WithoutCr(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text)
        if (ch != '\r') out += ch;
    return out;
}

std::string TextOf(HANDLE block) {
    std::string text;
    if (!block) return text;
    size_t size = GlobalSize(block);
    const char* p = static_cast<const char*>(GlobalLock(block));
    if (!p) return text;
    text.assign(p, strnlen(p, size));
    GlobalUnlock(block);
    return text;
}

HANDLE BlockOf(const std::string& text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!block) return nullptr;
    char* p = static_cast<char*>(GlobalLock(block));
    if (!p) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    return block;
}

// Takes in text another program put on the desktop since the program last wrote
// there; what the program put stays as it is (with all its formats).
void TakeFromDesktop() {
    auto get = QvDisplay().clipboardGet;
    if (!get) return;
    Clip& c = C();
    std::string text;
    QvDesktopClip got = get(text);
    if (got == QvDesktopClip::kUnknown) return;
    if (got == QvDesktopClip::kText) {
        if (c.onDesktop && WithoutCr(text) == WithoutCr(c.desktopText)) return;
        HANDLE block = BlockOf(text);
        if (!block) return;
        FreeAll();
        c.data[CF_TEXT] = block;
    } else {
        // No text: another program took the clipboard with something else, unless
        // the program itself left it without text.
        if (!c.onDesktop || c.desktopText.empty() || c.data.empty()) return;
        FreeAll();
    }
    c.owner = nullptr;
    c.onDesktop = false;
    c.desktopText.clear();
}

// Puts what the program wrote on the desktop (no text there when it wrote none).
void GiveToDesktop() {
    auto put = QvDisplay().clipboardPut;
    if (!put) return;
    Clip& c = C();
    auto it = c.data.find(CF_TEXT);
    std::string text = it == c.data.end() ? std::string() : TextOf(it->second);
    c.onDesktop = put(text);
    c.desktopText = c.onDesktop ? text : std::string();
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
    Clip& c = C();
    if (c.open) return FALSE;
    c.open = true;
    c.opener = owner;
    c.changed = false;
    TakeFromDesktop();
    return TRUE;
}

BOOL CloseClipboard() {
    Clip& c = C();
    if (!c.open) return FALSE;
    c.open = false;
    c.opener = nullptr;
    if (c.changed) GiveToDesktop();
    c.changed = false;
    return TRUE;
}

BOOL EmptyClipboard() {
    Clip& c = C();
    if (!c.open) return FALSE;
    FreeAll();
    c.owner = c.opener;
    c.changed = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    Clip& c = C();
    if (!c.open || !data) return nullptr;
    auto it = c.data.find(format);
    if (it != c.data.end() && it->second != data) GlobalFree(it->second);
    c.data[format] = data;
    c.changed = true;
    return data;
}

HANDLE GetClipboardData(UINT format) {
    Clip& c = C();
    if (!c.open) return nullptr;
    auto it = c.data.find(format);
    return it == c.data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    if (!C().open) TakeFromDesktop();
    return C().data.count(format) ? TRUE : FALSE;
}

HWND GetClipboardOwner() { return C().owner; }

HWND GetOpenClipboardWindow() { return C().open ? C().opener : nullptr; }

void QvResetClipboard() {
    FreeAll();
    C() = Clip{};
}
