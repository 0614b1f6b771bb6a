// The explorer window that takes the desktop window's place after login when
// the session's desktop style asks for it. The folder views register the one
// opener (key 0); the client core calls it without naming them.
#pragma once

#include "client/registries.h"

class CQVConnObject;

// The session's desktop style that asks for the explorer.
inline constexpr int32_t kDesktopStyleExplorer = 2;

// Opens the explorer over the connection with no start object; false when it
// could not be made.
using tExplorerOpener = bool (*)(CQVConnObject* conn);

// The program's one explorer opener (key 0).
TRegistry<int, tExplorerOpener>& ExplorerOpeners();
