// Picking whom to invite to a chat: the server is asked for names, and its
// answer opens as a directory list titled "Invite" whose picked names go back
// to the chat (ReceiveNameFromDirList), which invites them.
#pragma once

#include <cstdint>

class CQVObject;

// Request 30 (the directory) or 59 (the users online) with the look-up record;
// the answer opens as a list of that kind (client/registries.h) for the chat.
// 0 when the request went out.
int AskWhomToInvite(CQVObject* chat, int request, const uint8_t* record, int listKind);
