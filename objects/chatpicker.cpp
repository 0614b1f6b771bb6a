#include "objects/chatpicker.h"

#include <string>

#include "client/clientobject.h"
#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/enclosingwind.h"
#include "client/hostorder.h"
#include "client/registries.h"
#include "client/sendreply.h"
#include "client/viewdirector.h"
#include "foundation/byteorder.h"
#include "foundation/reslookup.h"
#include "objects/chatrecords.h"

namespace {

// The list of the server's answer: its id after the error word.
constexpr int kReplyListAt = 2;
// The users online picked from for a requester.
constexpr int kDirListOnlineForRequester = 2;
// String list 134, item 9: the title of the list to pick from.
constexpr int16_t kTitleList = 134;
constexpr int16_t kTitleInvite = 9;

class CInvitePickerReply : public CQVSendReply {
public:
    CInvitePickerReply(CQVConnObject* conn, CQVObject* chat, int16_t nameKind)
        : CQVSendReply(conn), fChat(chat), fNameKind(nameKind) {}
    void HandleReply(int, tReplyData* reply) override {
        CQVConnObject* conn = GetCQVConnObj();
        // The chat may have closed while the server answered.
        if (conn && conn->IsValidCQVServObject(fChat) && HostGet16(reply->bytes) == 0 &&
            HostGet16(reply->bytes + kReplyListAt) != -1)
            if (tDirListOpener open = ClientRegistries().dirListOpen.Find(0))
                Retitle(open(conn, reply, kDirListOnlineForRequester, fChat, fNameKind, std::string()));
        SetDispose();
    }

private:
    static void Retitle(CQVObject* list) {
        auto* director = dynamic_cast<CViewDirector*>(list);
        CQVEnclosingWind* wind = director ? director->GetDirectedWind() : nullptr;
        unsigned char title[256] = {0};
        if (wind && TQGetIndString(title, kTitleList, kTitleInvite, 255)) wind->SetTitle(title);
    }

    CQVObject* fChat;
    int16_t fNameKind;
};

}  // namespace

int AskWhomToInvite(CQVObject* chat, int16_t nameKind, int16_t line, int16_t chatCode) {
    CQVConnObject* conn = chat ? chat->GetCQVConnObj() : nullptr;
    if (!conn) return -1;
    tReqData record{};
    uint8_t* r = record.bytes;
    HostPut16(r, chat->GetObjID());
    HostPut16(r + chatrecords::kOnlineNameKind, nameKind);
    HostPut16(r + chatrecords::kOnlineLine, line);
    r[chatrecords::kOnlineMode] = chatrecords::kOnlineForObject;
    r[chatrecords::kOnlineNames] = chatrecords::kOnlineEveryName;
    // The link turns only the first three words into the wire's order.
    PutBE16(r + chatrecords::kOnlineChatCode, static_cast<uint16_t>(chatCode));
    auto* reply = new CInvitePickerReply(conn, chat, nameKind);
    const int error = reply->SendRequest(chatrecords::kOnlineRequest, &record, 0, 0);
    if (error) delete reply;
    return error;
}
