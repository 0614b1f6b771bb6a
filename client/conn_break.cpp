// Whether the user agrees to break a connection: lines that cost while they
// are up (a modem or ISDN line, whose link status asks for confirmation) ask
// first.
#include <cstring>

#include "client/clientconn.h"
#include "foundation/dialogs.h"
#include "foundation/tqstrings.h"
#include "link/dlink.h"
#include "link/zov.h"

namespace {

// Message box: "Are you sure you want to disconnect from the Quenvar Server
// "^0"?" with Disconnect and Cancel.
constexpr int16_t kDisconnectBox = 1110;
constexpr int kButtonDisconnect = 1;
// The link status record's confirmation word.
constexpr size_t kConfirmWordOffset = 129;

}  // namespace

int32_t CQVClientConnObj::LinkConfirmWord() const {
    tLinkCB* link = GetLCB();
    if (!link) return 0;
    uint32_t state = 0;
    tZOVStatus status{};
    if (ZOVStatus(link, &state, &status) != 0) return 0;
    int32_t word = 0;
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(&status) + kConfirmWordOffset, sizeof word);
    return word;
}

bool CQVClientConnObj::OKtoBreakConnection() {
    if (LinkConfirmWord() == 0) return true;
    unsigned char site[256];
    CtoPstrncpy(site, GetName().c_str(), 255);
    return TQMessageBoxWithParameters(kDisconnectBox, site) == kButtonDisconnect;
}
