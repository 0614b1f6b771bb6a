// An invitation to a chat: a small form naming the chat and the user who
// invites, from which the user joins the chat: the program's own chat
// (extension code 0) or one of an installed chat extension; a code no
// installed extension knows refuses the invitation.
#pragma once

#include <cstdint>

#include "objects/formdoc.h"

// The invitation's form and fields: the chat's name and the inviting user.
inline constexpr int16_t kInviteFormID = 101;
inline constexpr int16_t kInviteChatField = 1000;
inline constexpr int16_t kInviteUserField = 5;
// The command of the form's join button.
inline constexpr long kCmdJoinChat = 100;
// The icon a row of an invitation gets when it has none.
inline constexpr int16_t kInviteIcon = 150;

class CInviteChat : public CFormDoc {
public:
    explicit CInviteChat(CQVConnObject* conn) : CFormDoc(conn) {}

    int RequestMatch(int code, tReplyData* reply, CQVSendReply* openRequest) override;
    void HandleObjData(tReplyData* reply) override;
    long DoCommand(long command) override;

    // The chat's name (length-prefixed) and extension code.
    const unsigned char* GetChatName() const { return fChatName; }
    int16_t GetExtensionCode() const { return fCode; }
    bool DataArrived() const { return fDataIn != 0; }

private:
    unsigned char fChatName[24] = {0};
    int16_t fCode = 0;
    int32_t fDataIn = 0;
};
