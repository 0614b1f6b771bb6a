// The login window's form ('QVft' 138) as the program ships it, built with the
// form fixture builders from the layout the tests describe.
#pragma once

#include "tests/framework/form_fixtures.h"

namespace loginfixtures {

// 'QVft' 138, "Quenvar Login", 340 x 290:
//   2006  the location (combo box: a document name or URL, recent names)
//   2011  the server of the document (text)
//   1010  the radio group "Log in as": 2009 "Guest" (value 1), 2010
//         "Registered user" (value 2)
//   1101  "User ID:"   1004 the user ID (at most 15)
//   1102  "Password:"  1006 the password (at most 12, masked)
//   1005  "Ticket:"    1011 a login ticket
//   2001  the status picture, 2002 the status text, 2003 its detail
//   1003  "Work Offline" (command 327), 2008 "Save" (command 5),
//   1007  "Cancel" (command 101), 1008 "Connect" (command 330, the default)
formfixtures::Bytes LoginFormTemplate();

}  // namespace loginfixtures
