// A menu item's own flags, for the code that lays out and copies menus.
#pragma once

#include "platform/winuser.h"

// The item's own flags by position: unlike GetMenuState, a pop-up item gives
// MF_POPUP and its flags without its item count in the high bits (where a count
// of 8 to 15 would read as MF_SEPARATOR and an odd one as MF_OWNERDRAW).
// (UINT)-1 if the item does not exist.
UINT QvMenuItemFlags(HMENU menu, int position);
