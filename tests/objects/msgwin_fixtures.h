// The object windows' program forms built by the tests' own template builder:
// the envelope shown when a message's form is found nowhere ('QVft' 95) and
// the form shown while a template comes from the server ('QVft' 155).
#pragma once

#include <vector>

#include "tests/framework/form_fixtures.h"

class CCommandHandler;

namespace msgwinfixtures {

// With a nonzero `style` the template names that window style word.
formfixtures::Bytes FallbackEnvelopeTemplate(int16_t style = 0);
formfixtures::Bytes PlaceholderTemplate();
// 'QVft' 96: a document's form, without fields.
formfixtures::Bytes DocumentTemplate();
// The account form: the user ID (1029) and the password (1031), both
// editable.
formfixtures::Bytes AccountTemplate();

// The commands of a handler's right-click menu as it builds it, in order; a
// separator is 0.
std::vector<long> PopupMenuCommands(CCommandHandler* handler);
// The same menu's commands with those of its submenus (a colour, a size), as
// the right button builds it.
std::vector<long> RightClickMenuCommandsWithin(CCommandHandler* handler);

}  // namespace msgwinfixtures
