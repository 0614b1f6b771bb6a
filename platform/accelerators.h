// Accelerator tables from the module's resources and the MDI system keys.
#pragma once

#include "platform/winuser.h"

// The accelerator table resource `name` of the module (integer or string name),
// as a table of the window layer; null when the module has none by that name or
// it is malformed. Released with DestroyAcceleratorTable.
HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name);

// The MDI keys of a key-down message: Ctrl+F4 closes and Ctrl+F6 (Shift: back)
// moves to the next child of the MDI client, sent to the active child as
// WM_SYSCOMMAND. True when the message was such a key and was turned into the
// command; false for every other message and when there is no MDI client.
BOOL TranslateMDISysAccel(HWND mdiClient, MSG* msg);
