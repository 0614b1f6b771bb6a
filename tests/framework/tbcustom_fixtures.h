// The customise dialog's form ('QVft' 154) as the program ships it, built with
// the form fixture builders from the layout the tests describe.
#pragma once

#include "tests/framework/form_fixtures.h"

namespace tbcustomfixtures {

// Window attributes of the dialog: a top-level window in either mode, with a
// caption, a system menu and a thin border.
inline constexpr int kDialogAttrs = 0x548;

// 'QVft' 154, "Customize Toolbars", 360 x 300:
//   1013  the instructions (text, several lines)
//   1000  the categories (choice pop-up) after the label "Categories:" (1001)
//   1002  the button palette's area, a group "Buttons"
//   1004  the spacer palette's area (rectangle) after the label "Spacer:" (1007)
//   1003  the description of the command under the mouse, in the group
//         "Description" (1005)
//   1006  the "Close" button (command 4)
formfixtures::Bytes CustomizeFormTemplate();

}  // namespace tbcustomfixtures
