// The logoff notice's form ('QVft' 98) as the program ships it, built with the
// form fixture builders from the layout the tests describe.
#pragma once

#include "tests/framework/form_fixtures.h"

namespace logofffixtures {

// 'QVft' 98, "Logged Off", 340 x 180: the notice (1001), the time of the
// logoff (1013, a date with its time), the three values of the server's
// logoff reply (1014-1016, numbers) after their labels, and the buttons 1002
// (command 1, labelled with the quit command's text) and "OK" (1003,
// command 4, the default).
formfixtures::Bytes LogoffNoticeTemplate();

}  // namespace logofffixtures
