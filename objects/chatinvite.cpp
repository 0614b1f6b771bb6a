/*
 * Carries an invitation from the open reply to the join. The extension code in the reply decides
 * whether it is accepted; a later data record fills the form's two fields and fChatName; the join
 * command then opens the chat by that name and code. fDataIn links the last two steps: until the
 * record has come, the join command does nothing.
 */
#include "objects/chatinvite.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "client/clientconn.h"
#include "client/hostorder.h"
#include "foundation/charsets.h"
#include "objects/chat.h"
#include "objects/chatrecords.h"
#include "objects/envelope.h"
#include "objects/extension.h"

namespace {

constexpr int kReplyOpen = 7;
constexpr int kErrRefused = -1;

// Extension codes the program can join: its own chat (0), and the codes of
// the installed chat extensions.
bool KnownChatCode(int16_t code) { return code == 0 || (gpCXEngine && gpCXEngine->ValidExtCode(code)); }

}  // namespace

int CInviteChat::RequestMatch(int code, tReplyData* reply, CQVSendReply* openRequest) {
    if (code == kReplyOpen) {
        fCode = HostGet16(reply->bytes + chatrecords::kOpenExtensionCode);
        // The check comes before the sound and the form, so a refused invitation stays silent.
        if (!KnownChatCode(fCode)) return kErrRefused;
        if (ChatSoundsWanted(GetCQVConnObj())) PlayChatSound(kSoundChatInvite);
        // The invitation shows as its own form whatever the reply names.
        HostPut16(reply->bytes + 10, kInviteFormID);
        if (fOwnItem.fIconID == 0) fOwnItem.fIconID = kInviteIcon;
    }
    return CFormDoc::RequestMatch(code, reply, openRequest);
}

void CInviteChat::HandleObjData(tReplyData* reply) {
    const uint8_t* r = reply->bytes;
    if (HostGet16(r + 2) != chatrecords::kInvitationType || !fForm) {
        CFormDoc::HandleObjData(reply);
        return;
    }
    auto take = [&](int at, int max) {
        const uint8_t* p = r + at;
        // The length byte is cut to the field's room: a chat name claiming 40 bytes gives 23, read
        // at 9 to 31, and stops short of the user's length byte at 32.
        const int n = std::min<int>(p[0], max);
        std::string out(static_cast<size_t>(n) * 2 + 8, '\0');
        auto room = static_cast<int32_t>(out.size());
        const int32_t got = Translate(p + 1, n, GetServerCharset(), out.data(), &room, GetSystemCharset());
        out.resize(static_cast<size_t>(std::clamp<int32_t>(got, 0, static_cast<int32_t>(out.size()))));
        return ChatShownText(std::move(out));
    };
    const std::string chat = take(chatrecords::kInvitationChatName, chatrecords::kInvitationChatNameMax);
    const std::string user = take(chatrecords::kInvitationUser, chatrecords::kInvitationUserMax);
    // Conversion may lengthen the name (23 bytes have room for 54), so it is cut again: 23 bytes
    // and the length byte just fill fChatName.
    const size_t kept = std::min<size_t>(chat.size(), chatrecords::kInvitationChatNameMax);
    fChatName[0] = static_cast<unsigned char>(kept);
    std::memcpy(fChatName + 1, chat.data(), kept);
    fForm->SetText(kInviteChatField, chat.data(), static_cast<int32_t>(kept));
    fForm->SetText(kInviteUserField, user.data(), static_cast<int32_t>(user.size()));
    fDataIn = 1;
}

long CInviteChat::DoCommand(long command) {
    if (command != kCmdJoinChat) return CFormDoc::DoCommand(command);
    if (!fDataIn) return 1;
    // The chat is opened with its code: a chat of an extension comes back as
    // one the extension runs.
    if (KnownChatCode(fCode))
        if (auto* conn = dynamic_cast<CQVClientConnObj*>(GetCQVConnObj()))
            conn->OpenObjectRequest(0, 0, chatrecords::kChatObjectType, fChatName, fCode);
    // The invitation closes after a join command even when no open request was sent.
    SafeDisposeMe();
    return 1;
}
