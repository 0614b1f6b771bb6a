// Choosing from a window's menu bar by the keys, as a user without a mouse
// would: the display tests' way into commands that no pop-up menu carries.
#pragma once

#include <poll.h>

#include <cstdlib>
#include <string>

#include "tests/endtoend/window_geometry.h"

namespace appe2e {

// Alt with the menu's letter opens that menu of the window that has the keys,
// and `keys` (for example "Up Return") work inside it once the menu is on the
// screen. False when xdotool failed or no menu came.
inline bool MenuByKeys(char menu, const std::string& keys) {
    if (std::system((std::string("xdotool key alt+") + menu).c_str()) != 0) return false;
    if (!WaitMenus(1)) return false;
    return std::system(("xdotool key " + keys).c_str()) == 0;
}

// The same after a click in the lower middle of a folder window's list, above
// its summary strip (18 pixels) and its bars, gives it the keys.
inline bool ChooseByKeys(const Geometry& window, char menu, const std::string& keys) {
    const Geometry view = FolderViewArea(window);
    const std::string at = std::to_string(window.x + window.w / 2) + " " + std::to_string(view.y + view.h - 18 - 14);
    if (std::system(("xdotool mousemove " + at + " click 1").c_str()) != 0) return false;
    SettleUnderPointer();
    return MenuByKeys(menu, keys);
}

}  // namespace appe2e
