// The clipboard store: format -> global block, plus the open and owner state.
#include "platform/clipboard.h"

#include <map>

namespace {

struct Clip {
    bool open = false;
    HWND opener = nullptr;
    HWND owner = nullptr;
    std::map<UINT, HANDLE> data;
};

Clip& C() {
    static Clip clip;
    return clip;
}

void FreeAll() {
    for (auto& [format, block] : C().data) GlobalFree(block);
    C().data.clear();
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
    Clip& c = C();
    if (c.open) return FALSE;
    c.open = true;
    c.opener = owner;
    return TRUE;
}

BOOL CloseClipboard() {
    Clip& c = C();
    if (!c.open) return FALSE;
    c.open = false;
    c.opener = nullptr;
    return TRUE;
}

BOOL EmptyClipboard() {
    Clip& c = C();
    if (!c.open) return FALSE;
    FreeAll();
    c.owner = c.opener;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    Clip& c = C();
    if (!c.open || !data) return nullptr;
    auto it = c.data.find(format);
    if (it != c.data.end() && it->second != data) GlobalFree(it->second);
    c.data[format] = data;
    return data;
}

HANDLE GetClipboardData(UINT format) {
    Clip& c = C();
    if (!c.open) return nullptr;
    auto it = c.data.find(format);
    return it == c.data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) { return C().data.count(format) ? TRUE : FALSE; }

HWND GetClipboardOwner() { return C().owner; }

HWND GetOpenClipboardWindow() { return C().open ? C().opener : nullptr; }

void QvResetClipboard() {
    FreeAll();
    C() = Clip{};
}
