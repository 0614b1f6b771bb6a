#include "objects/chatpicker.h"

#include <cstring>
#include <string>

#include "client/clientobject.h"
#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/enclosingwind.h"
#include "client/hostorder.h"
#include "client/registries.h"
#include "client/sendreply.h"
#include "client/viewdirector.h"
#include "foundation/reslookup.h"

namespace {

// The list of the server's answer: its id after the error word.
constexpr int kReplyListAt = 2;
// String list 134, item 9: the title of the list to pick from.
constexpr int16_t kTitleList = 134;
constexpr int16_t kTitleInvite = 9;

class CInvitePickerReply : public CQVSendReply {
public:
    CInvitePickerReply(CQVConnObject* conn, CQVObject* chat, int listKind)
        : CQVSendReply(conn), fChat(chat), fListKind(listKind) {}
    void HandleReply(int, tReplyData* reply) override {
        CQVConnObject* conn = GetCQVConnObj();
        // The chat may have closed while the server answered.
        if (conn && conn->IsValidCQVServObject(fChat) && HostGet16(reply->bytes) == 0 &&
            HostGet16(reply->bytes + kReplyListAt) != -1)
            if (tDirListOpener open = ClientRegistries().dirListOpen.Find(0))
                Retitle(open(conn, reply, fListKind, fChat, -1, std::string()));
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
    int fListKind;
};

}  // namespace

int AskWhomToInvite(CQVObject* chat, int request, const uint8_t* record, int listKind) {
    CQVConnObject* conn = chat ? chat->GetCQVConnObj() : nullptr;
    if (!conn) return -1;
    auto* reply = new CInvitePickerReply(conn, chat, listKind);
    int error = 0;
    if (request == kReqNameValidate) {
        error = reply->SendNameValidate(record);
    } else {
        tReqData copy{};
        std::memcpy(copy.bytes, record, kNameValidateSize);
        error = reply->SendRequest(request, &copy, 0, 0);
    }
    if (error) delete reply;
    return error;
}
