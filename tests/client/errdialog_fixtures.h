// The message dialog's form ('QVft' 157) as the program ships it, built with
// the form fixture builders from the layout the tests describe.
#pragma once

#include "tests/framework/form_fixtures.h"

namespace errdialogfixtures {

// 'QVft' 157, 360 x 130: the message (1000, several lines) and the button
// (1001, command 4, the default) at the bottom right.
formfixtures::Bytes MessageDialogTemplate();

}  // namespace errdialogfixtures
