// The chat window's form ('QVft' 129) and the chat invitation's form ('QVft'
// 101), built by the tests' own template builder.
#pragma once

#include "tests/framework/form_fixtures.h"

namespace chatfixtures {

// 'QVft' 129, "Chat": the participants (29, a fixed list), the line to send
// (21), a Send button (command 152, the default) and the sound switch (31).
formfixtures::Bytes ChatFormTemplate();
// 'QVft' 101, "Chat Invitation": the chat's name (1000), the inviting user (5)
// and a Join button (command 100, the default).
formfixtures::Bytes InviteFormTemplate();

}  // namespace chatfixtures
