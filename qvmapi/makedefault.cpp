/*
 * Names this library as the mail client under SOFTWARE, Clients, Mail in the registry store, then
 * sets the desktop's link handlers. MapiMakeDefault reaches RegisterWithDesktop only once the
 * store's changes have ended well. A key that can't be opened or created, or a failed DllPath
 * write, shows the message box instead.
 */
#include "qvmapi/makedefault.h"

#include <cstdlib>
#include <cstring>

#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/shellopen.h"

namespace {

constexpr char kClientName[] = "Quenvar";

void Alarm() { MessageBoxA(nullptr, "Error occurs while making default!", "Alarm", MB_OK); }

// A null valueName sets the key's default value; the size counts the ending zero byte.
LONG SetString(HKEY key, const char* valueName, const std::string& text) {
    return RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

// The desktop's handlers: only for a user's own desktop, never for a private
// home (QV_HOME), and only where the desktop's tool is installed.
void RegisterWithDesktop() {
    const char* home = std::getenv("QV_HOME");
    if (home && *home) return;
    for (const char* scheme : {"mailto", "zov"})
        QvRunProgram("xdg-mime", {"default", "qvclient.desktop", std::string("x-scheme-handler/") + scheme}, 10000);
}

}  // namespace

void MapiMakeDefault(const std::string& libraryPath) {
    HKEY software = nullptr, clients = nullptr, mail = nullptr, ours = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_ALL_ACCESS, &software) != ERROR_SUCCESS) {
        Alarm();
        return;
    }
    // Both keys are opened, not created, so they must exist already. The first failure leaves the
    // later handles null, which the closing loop skips.
    bool ok = RegOpenKeyExA(software, "Clients", 0, KEY_ALL_ACCESS, &clients) == ERROR_SUCCESS &&
              RegOpenKeyExA(clients, "Mail", 0, KEY_ALL_ACCESS, &mail) == ERROR_SUCCESS;
    if (ok) {
        QvRegistryBeginChanges();
        SetString(mail, nullptr, kClientName);
        ok = RegCreateKeyExA(mail, kClientName, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &ours, nullptr) ==
             ERROR_SUCCESS;
        if (ok) {
            SetString(ours, nullptr, kClientName);
            std::string path;
            if (!QvPathFromNative(libraryPath, path)) path = libraryPath;
            ok = SetString(ours, "DllPath", path) == ERROR_SUCCESS;
        }
        // The call stands left of && so that it runs even when ok is already false; swapped, the
        // begun changes would not be ended.
        ok = QvRegistryEndChanges() == ERROR_SUCCESS && ok;
    }
    for (HKEY k : {ours, mail, clients, software})
        if (k) RegCloseKey(k);
    if (!ok) {
        Alarm();
        return;
    }
    RegisterWithDesktop();
}
