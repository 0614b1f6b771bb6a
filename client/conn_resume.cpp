// Résumés: request 52 opens the user information the server keeps for a user
// (or the user's home page, calendar, information form, preferences or
// desktop) in a window named after the user.
#include <algorithm>
#include <cstring>

#include "client/clientconn.h"
#include "client/conn_codes.h"
#include "client/hostorder.h"
#include "client/openrequest.h"
#include "foundation/reslookup.h"
#include "link/records.h"

namespace {

constexpr int kReqResume = 52;
constexpr int16_t kResumeTitles = 144;
constexpr int kObjIDAt = 42;
constexpr int kSubIDAt = 44;
constexpr int kKindAt = 48;
constexpr int16_t kOwnResumeObject = 3;
constexpr uint32_t kPrivilegeAdmin = 0x80;
// Set in the request's row for a named request of a user who is no
// administrator.
constexpr uint32_t kNamedUserRequest = 0x4;

// The item of list 144 that begins the window's title.
int16_t TitleItem(bool named, bool isConference, int16_t kind) {
    if (!named) return 3;  // "My Résumé "
    if (isConference) return 1;
    switch (kind) {
        case 1: return 4;
        case 3: return 2;
        case 4: return 5;
        case 6: return 7;
        case 9: return 6;
        default: return 0;
    }
}

}  // namespace

int16_t CommandToResumeOptions(long command) {
    switch (command) {
        case 150: return 3;
        case 206: return 6;
        case 377: return 9;
        case 378: return 4;
        case 379: return 1;
        case 380: return 2;
        case 381: return 8;
        case 382: return 7;
        default: return 0;
    }
}

int CQVClientConnObj::ShowResume(int16_t objID, int16_t subID, ConstStringPtr name, bool isConference, int16_t kind) {
    if (!CheckLogin()) return kErrNotConnected;
    const bool named = name && name[0] > 0;
    unsigned char title[256] = {0};
    if (const int16_t item = TitleItem(named, isConference, kind)) TQGetIndString(title, kResumeTitles, item, 255);
    if (named) {
        const int n = std::min<int>(name[0], 255 - title[0]);
        std::memcpy(title + 1 + title[0], name + 1, static_cast<size_t>(n));
        title[0] = static_cast<unsigned char>(title[0] + n);
    }
    tReqData record{};
    HostPut16(record.bytes + kObjIDAt, named ? objID : kOwnResumeObject);
    HostPut16(record.bytes + kSubIDAt, subID);
    HostPut16(record.bytes + kKindAt, kind);
    auto* request = new CQVOpenSendReply(this);
    request->IOpenSendReply(0, title, nullptr, nullptr, 0, nullptr, kOpenNewWindow, 0);
    tMLItem item;
    item.fContainerID = objID;
    item.fIndex = subID;
    item.SetObjName(title);
    if (named && !(GetPrivileges() & kPrivilegeAdmin)) item.fFlags |= kNamedUserRequest;
    request->SetItem(item);
    const int error = request->SendRequest(kReqResume, &record, kReqObjOpen, kReplyObjOpenRefused);
    if (error) delete request;
    return error;
}
