// Picking whom to invite to a chat: the server is asked for the users online
// for the chat, and its answer opens as a list titled "Invite" whose picked
// names go back to the chat (ReceiveNameFromDirList), which invites them.
#pragma once

#include <cstdint>

class CQVObject;

// Request 59 for the chat (the record in objects/chatrecords.h): the kind of
// names wanted, the chat's line and its chat code. The answer opens as the
// users online for a requester, with the kind of names as the list's field.
// 0 when the request went out.
int AskWhomToInvite(CQVObject* chat, int16_t nameKind, int16_t line, int16_t chatCode);
