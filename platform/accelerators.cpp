/*
 * Turns an accelerator resource into a table handle, and Ctrl+F4 and Ctrl+F6 key-downs into MDI
 * system commands. The loader decodes fixed-size entries into ACCEL records and creates the table
 * only after it has met the entry marked as last. The translator keeps no state: it reads the
 * modifiers from the keyboard, asks the MDI client for its active child and sends the command
 * there.
 */
#include "platform/accelerators.h"

#include <cstdint>
#include <vector>

namespace {

// Compiled layout: 8-byte entries (flags, key, command, padding; 16-bit
// little-endian), the last with flag 0x80.
constexpr size_t kEntrySize = 8;
constexpr uint16_t kLastEntry = 0x80;

uint16_t LE16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name) {
    HRSRC res = FindResourceA(instance, name, RT_ACCELERATOR);
    if (!res) return nullptr;
    const auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(instance, res)));
    DWORD size = SizeofResource(instance, res);
    if (!data || size < kEntrySize) return nullptr;
    std::vector<ACCEL> entries;
    bool ended = false;
    // Stops after the marked entry or before a partial one: 20 bytes without a mark give two
    // entries, and then null.
    for (size_t at = 0; at + kEntrySize <= size && !ended; at += kEntrySize) {
        uint16_t flags = LE16(data + at);
        ACCEL a{};
        a.fVirt = static_cast<BYTE>(flags & 0x7F);
        a.key = LE16(data + at + 2);
        a.cmd = LE16(data + at + 4);
        entries.push_back(a);
        ended = (flags & kLastEntry) != 0;
    }
    if (!ended) return nullptr;
    return CreateAcceleratorTableA(entries.data(), static_cast<int>(entries.size()));
}

BOOL TranslateMDISysAccel(HWND mdiClient, MSG* msg) {
    if (!mdiClient || !msg || !IsWindow(mdiClient)) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
    if (!(GetKeyState(VK_CONTROL) & 0x8000)) return FALSE;
    UINT command;
    LPARAM param = 0;
    if (msg->wParam == VK_F4) {
        command = SC_CLOSE;
    } else if (msg->wParam == VK_F6) {
        command = (GetKeyState(VK_SHIFT) & 0x8000) ? SC_PREVWINDOW : SC_NEXTWINDOW;
        param = VK_F6;
    } else {
        return FALSE;
    }
    HWND active = reinterpret_cast<HWND>(SendMessageA(mdiClient, WM_MDIGETACTIVE, 0, 0));
    // Without an enabled active child the key counts as not handled, so the caller can still pass
    // the message on.
    if (!active || !IsWindow(active) || !IsWindowEnabled(active)) return FALSE;
    SendMessageA(active, WM_SYSCOMMAND, command, param);
    return TRUE;
}
