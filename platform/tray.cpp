// The recorded task tray.
#include "platform/tray.h"

#include <algorithm>
#include <cstring>

namespace {

std::vector<QvTrayIcon>& Tray() {
    static std::vector<QvTrayIcon> icons;
    return icons;
}

std::vector<QvTrayIcon>::iterator Find(HWND owner, UINT id) {
    auto& t = Tray();
    return std::find_if(t.begin(), t.end(), [&](const QvTrayIcon& i) { return i.owner == owner && i.id == id; });
}

// Copies just the fields whose NIF_ bit is set, so a modify with NIF_TIP alone keeps the earlier
// icon and message. The flags add up: an add with NIF_ICON (2) and then a modify with NIF_TIP (4)
// leave 6.
void Apply(QvTrayIcon& icon, const NOTIFYICONDATAA& d) {
    icon.size = d.cbSize;
    icon.flags |= d.uFlags;
    if (d.uFlags & NIF_MESSAGE) icon.callbackMessage = d.uCallbackMessage;
    if (d.uFlags & NIF_ICON) icon.icon = d.hIcon;
    // strnlen stops at the 64 bytes of szTip, so a tip that fills the array without a terminating
    // zero is still read within bounds.
    if (d.uFlags & NIF_TIP) icon.tip.assign(d.szTip, strnlen(d.szTip, sizeof d.szTip));
}

}  // namespace

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data) {
    if (!data || !IsWindow(data->hWnd)) return FALSE;
    auto it = Find(data->hWnd, data->uID);
    switch (message) {
        case NIM_ADD: {
            if (it != Tray().end()) return FALSE;
            // Starts with no flags, message, icon or tip, so that Apply records exactly what this
            // add names.
            QvTrayIcon icon{data->hWnd, data->uID, 0, 0, nullptr, std::string(), data->cbSize};
            Apply(icon, *data);
            Tray().push_back(icon);
            return TRUE;
        }
        case NIM_MODIFY:
            if (it == Tray().end()) return FALSE;
            Apply(*it, *data);
            return TRUE;
        case NIM_DELETE:
            if (it == Tray().end()) return FALSE;
            Tray().erase(it);
            return TRUE;
        default: return FALSE;
    }
}

std::vector<QvTrayIcon> QvTrayIcons() {
    auto& t = Tray();
    // Icons of windows that are gone went with them.
    t.erase(std::remove_if(t.begin(), t.end(), [](const QvTrayIcon& i) { return !IsWindow(i.owner); }), t.end());
    return t;
}

bool QvTrayClick(HWND owner, UINT id, UINT mouseMessage) {
    auto it = Find(owner, id);
    if (it == Tray().end() || !IsWindow(owner) || !(it->flags & NIF_MESSAGE)) return false;
    // The icon's id goes as wParam and the mouse message as lParam. The iterator is not used after
    // the send, because the window procedure may add or delete icons and so invalidate it.
    SendMessageA(owner, it->callbackMessage, id, static_cast<LPARAM>(mouseMessage));
    return true;
}

void QvResetTray() { Tray().clear(); }
