// The client connection's login completion and the opening of objects: the
// desktop after login, objects by their ids (request 63), paths (request 68),
// and the client object made for every open reply.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "client/clientconn.h"
#include "client/clientobject.h"
#include "client/conn_codes.h"
#include "client/exploreropener.h"
#include "client/hostorder.h"
#include "client/messagelistwind.h"
#include "client/openrequest.h"
#include "client/qvapp.h"
#include "client/qvurl.h"
#include "client/registries.h"
#include "client/sessiondata.h"
#include "client/sessionstatus.h"
#include "client/transferhooks.h"
#include "client/viewdirector.h"
#include "foundation/debug_out.h"
#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "link/kwparams.h"
#include "platform/winuser.h"

namespace {

constexpr int16_t kObjectNames = 134;  // string list of the names below
constexpr int16_t kNameDesktop = 1;
constexpr int16_t kNameMailbox = 14;
constexpr int kTypeDesktop = 0;
constexpr int kTypeMailbox = 24;
constexpr int kLoginReplyDesktopID = 2;
constexpr int kLoginReplyServerNumber = 42;
constexpr int kReqOpenPath = 68;
constexpr int kPathRecordSize = 236;
constexpr int kPathFieldsRoom = 232;
constexpr int kComponentMax = 31;
constexpr int kPathMax = 2048;
constexpr int kFieldNumber = 40;
constexpr int kFieldKindFlag = 1000;
constexpr int kFieldKind = 1001;
constexpr int kFieldName = 1003;
constexpr int kFieldUserName = 1008;
constexpr int kValueShort = 7;
constexpr int kValueLong = 14;
constexpr int kValueText = 0;
constexpr int kKindValue = 14;
constexpr int32_t kTransportZone = 1;
constexpr int32_t kTransportTCP = 8;

void PutBE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// One packed field: id, length of type and value, type, value (big-endian).
int PackField(uint8_t* out, int room, int id, int type, const uint8_t* value, int length) {
    const int total = 6 + length;
    if (total > room) return -1;
    PutBE16(out, static_cast<uint16_t>(id));
    PutBE16(out + 2, static_cast<uint16_t>(2 + length));
    PutBE16(out + 4, static_cast<uint16_t>(type));
    std::memcpy(out + 6, value, static_cast<size_t>(length));
    return total;
}

int PackText(uint8_t* out, int room, int id, const std::string& text) {
    uint8_t value[256];
    const size_t n = std::min<size_t>(text.size(), 255);
    value[0] = static_cast<uint8_t>(n);
    std::memcpy(value + 1, text.data(), n);
    return PackField(out, room, id, kValueText, value, static_cast<int>(n) + 1);
}

// A component of a path with its escaped "/" and "#" restored.
std::string DecodeSlashes(const std::string& text) {
    std::string name = text;
    DecodeForwardSlashes(name);
    return name;
}

bool IsContainerType(int type) { return CQVObject::IsDir(type) || type == 19; }

CQVClientConnObj* ClientConn(CQVConnObject* conn) { return dynamic_cast<CQVClientConnObj*>(conn); }

// The client class an open record of the message and form types becomes, by
// its form id (16-bit at byte 10); none for other types. A form type 12 is a
// plain form for ids below 128 and otherwise a form of type 22; type 17 is a
// message for id 0 and the server's ids 128-7899; type 22 with Shift held
// opens a bare form as a table.
std::optional<tDocumentClass> DocumentClassFor(int type, int16_t formID, bool shift) {
    if (type == 3 || type == 4 || type == 5) return tDocumentClass::kMessage;
    if (type == 12) type = formID < 128 ? 17 : 22;
    if (type == 17)
        return formID == 0 || (formID >= 128 && formID <= 7899) ? tDocumentClass::kMessage : tDocumentClass::kFormDoc;
    if (type == 22) return shift && formID == 0 ? tDocumentClass::kTableViewer : tDocumentClass::kMessage;
    return std::nullopt;
}

CQVServObject* HookOpenObjectReply(CQVConnObject* conn, tReplyData* record, CQVOpenSendReply* request) {
    CQVClientConnObj* client = ClientConn(conn);
    return client ? client->OpenObjectReply(record, request) : nullptr;
}

void HookCheckOnlyObject(CQVConnObject* conn) {
    if (CQVClientConnObj* client = ClientConn(conn); client && gQVApp) gQVApp->CheckOnlyObject(client);
}

void HookOpenPath(CQVConnObject* conn, const std::string& path, int32_t) {
    CQVClientConnObj* client = ClientConn(conn);
    if (!client) return;
    client->UseURL(path, 0);
    client->OpenQVUrl(nullptr);
}

void HookOpenDesktop(CQVConnObject* conn) {
    if (CQVClientConnObj* client = ClientConn(conn)) client->OpenTheDesktop();
}

}  // namespace

void RegisterClientConnHooks() {
    OpenRequestHooks().openObjectReply = HookOpenObjectReply;
    OpenRequestHooks().checkOnlyObject = HookCheckOnlyObject;
    ViewDirectorHooks().openPath = HookOpenPath;
    ViewDirectorHooks().openDesktop = HookOpenDesktop;
    ClientObjectViews().makeMessageList = MakeMessageListWindow;
    ClientObjectViews().openItem = OpenItemInNewWindow;
}

// ---------------------------------------------------------------------------
// Login completion.

int CQVClientConnObj::HandleLogin(tReplyData* reply) {
    int result = CQVConnObject::HandleLogin(reply);
    if (result == kStateReenter) return result;
    const int16_t error = HostGet16(reply->bytes + kLoginReplyError);
    if (result == 0 && error == kErrBadLogin) {
        // The server lets this login stand despite the refused password.
        FinishLogin(kErrBadLogin);
        return 0;
    }
    if (result != 0) {
        if (gQVApp) gQVApp->DoHandleLogin(this, result);
        return result;
    }
    // Logged in from here on, so the opens below may be sent.
    SetSessionState(kStateLoggedIn);
    UpdateAdminMenu();
    if (CQVClientConnObj* first = CheckForDuplicateConnObj()) {
        // The same user on the same server: the first connection serves what
        // this login was for, and this one leaves without a logoff notice.
        TQprintf("Using the connection already logged in\n");
        if (!fURL.empty()) {
            first->UseURL(fURL, fURLKind);
            fURL.clear();
            first->OpenQVUrl(nullptr);
        } else {
            first->OpenTheDesktop();
        }
        if (gQVApp) gQVApp->ReusingConnection(this);
        Disconnect(false);
        MarkForDeletion();
        return 0;
    }
    // The session's values arrive as field data of the session object.
    if (!GetConnSessData()) new CQVSessionData(this);
    // The login finishes once the user's preferences are read (or fail).
    fWaitPrefs = 1;
    if (GetPrefsFromServer() != 0) {
        fWaitPrefs = 0;
        FinishLogin(0);
    }
    return 0;
}

CQVClientConnObj* CQVClientConnObj::CheckForDuplicateConnObj() {
    const int32_t number = HostGet32(GetLoginReplyPtr()->bytes + kLoginReplyServerNumber);
    const std::string user = PtoCString(GetUserID());
    for (CQVConnObject* c = CQVConnObject::First(); c; c = c->Next()) {
        auto* other = ClientConn(c);
        if (!other || other == this || other->IsMarkedForDeletion() || other->IsClosed() ||
            other->GetSessionState() != kStateLoggedIn)
            continue;
        if (HostGet32(other->GetLoginReplyPtr()->bytes + kLoginReplyServerNumber) != number) continue;
        if (strcasecmp(PtoCString(other->GetUserID()).c_str(), user.c_str()) != 0) continue;
        return other;
    }
    return nullptr;
}

void CQVClientConnObj::FinishLogin(int result) {
    if (result == 0) {
        if (!fURL.empty())
            OpenQVUrl(nullptr);
        else
            OpenTheDesktop();
    }
    if (result != 0 && result != kErrBadLogin) return;
    // The connection's name: the server, and for the tcp transport nothing
    // more; another transport adds the server after a comma.
    unsigned char server[256];
    ZOVGetKWParm("SERVER", GetSettingsText().c_str(), server, 255);
    std::string serverText = PtoCString(server);
    if (GetConnType() == kTransportZone) {
        unsigned char zone[256];
        ZOVGetKWParm("ZONE", GetSettingsText().c_str(), zone, 255);
        serverText += ":" + PtoCString(zone);
    }
    // The full user name from the session's first, middle and last names;
    // the session's display name, when it has one, names the connection.
    std::string display;
    fFullUserName.clear();
    if (CQVSessionData* session = GetConnSessData()) {
        for (int16_t field : {kSessionFirstName, kSessionMiddleName, kSessionLastName}) {
            std::string part = session->GetText(field);
            if (part.empty()) continue;
            if (!fFullUserName.empty()) fFullUserName += ' ';
            fFullUserName += part;
        }
        display = session->GetText(kSessionDisplayName);
    }
    std::string name = display.empty() ? serverText : display;
    if (GetConnType() != kTransportTCP) name += "," + serverText;
    SetName(name);
    if (result == 0)
        ClientRegistries().appServices.ForEach([this](int, const tAppService* s) {
            if (s->loggedIn) s->loggedIn(this);
        });
    if (result == 0) SendChatPluginCodesToServer();
    if (gQVApp) gQVApp->DoHandleLogin(this, result);
    if (result == 0) CSessionStatus::ConnectionLoggedIn(this);
}

TRegistry<int, tExplorerOpener>& ExplorerOpeners() {
    static TRegistry<int, tExplorerOpener> openers{"explorer opener"};
    return openers;
}

// The desktop, or in its place the explorer when the session's desktop style
// asks for it; should the explorer not open, the desktop still does.
void CQVClientConnObj::OpenTheDesktop() {
    CQVSessionData* session = GetConnSessData();
    int32_t style = 0;
    if (session && session->GetLong(kSessionDesktopStyle, &style) && style == kDesktopStyleExplorer)
        if (tExplorerOpener open = ExplorerOpeners().Find(0); open && open(this)) return;
    OpenByObjType(kTypeDesktop);
}

int CQVClientConnObj::OpenByObjType(int type) {
    unsigned char name[256] = {0};
    int16_t objID = 0, subID = 0;
    if (type == kTypeDesktop) {
        objID = HostGet16(GetLoginReplyPtr()->bytes + kLoginReplyDesktopID);
        TQGetIndString(name, kObjectNames, kNameDesktop, 255);
    } else if (type == kTypeMailbox) {
        objID = 1;
        subID = 1;
        TQGetIndString(name, kObjectNames, kNameMailbox, 255);
    }
    return OpenObjectRequest(objID, subID, type, name, 0);
}

void CQVClientConnObj::DoAutoOpen(tReplyData* reply) {
    const uint8_t* r = reply->bytes;
    const int16_t type = HostGet16(r + kObjDataType);
    uint16_t charset = 0;
    std::memcpy(&charset, GetLoginReplyPtr()->bytes + kLoginReplyCharset, 2);
    if (charset == 0) charset = static_cast<uint16_t>(kDefaultServerCharset);
    tMLItem item;
    const bool taken = type == kObjDataFatList ? item.InitFromFatListInfo(reply, charset, 1, 1) != 0
                                               : item.InitFromListInfo(r + 8, -1, charset, 1) != 0;
    if (!taken || !(item.Status() & kAutoOpenBit)) return;
    item.fContainerID = HostGet16(r);
    item.fIndex = HostGet16(r + kObjDataIndex);
    auto* request = new CQVOpenSendReply(this);
    request->IOpenSendReply(item.fEntry.objType, item.GetObjName(), nullptr, nullptr, 0, nullptr, kOpenNewWindow, 0);
    if (request->OpenMLItem(item, kReqObjOpen) != 0) delete request;
}

int CQVClientConnObj::OpenObjectRequest(int16_t objID, int16_t subID, int objType, ConstStringPtr name,
                                        int16_t extra) {
    if (!CheckLogin()) return kErrNotConnected;
    uint8_t record[kObjOpenSpecialSize] = {};
    HostPut16(record, objID);
    HostPut16(record + 2, subID);
    HostPut16(record + 4, extra);
    // The name travels length-prefixed at 14 (an object opened by its name).
    constexpr int kNameAt = 14;
    if (name) {
        const int n = std::min<int>(name[0], kObjOpenSpecialSize - kNameAt - 1);
        record[kNameAt] = static_cast<uint8_t>(n);
        std::memcpy(record + kNameAt + 1, name + 1, static_cast<size_t>(n));
    }
    auto* request = new CQVOpenSendReply(this);
    request->IOpenSendReply(objType, name, nullptr, nullptr, 0, nullptr, 0, 0);
    tMLItem item;
    item.fEntry.objType = static_cast<uint8_t>(objType);
    item.fContainerID = objID;
    item.fIndex = subID;
    if (name) item.SetObjName(name);
    request->SetItem(item);
    tReqData copy{};
    std::memcpy(copy.bytes, record, sizeof record);
    const int error = request->SendRequest(kReqObjOpenSpecial, &copy, kReqObjOpen, kReplyObjOpenRefused);
    if (error) delete request;
    return error;
}

// ---------------------------------------------------------------------------
// Paths.

void CQVClientConnObj::UseURL(const std::string& path, int32_t kind) {
    fURL = path.substr(0, kPathMax);
    fURLKind = kind;
}

int PackURLComponent(uint8_t* out, const std::string& component, int room) {
    // The marks of an item id or a user's name are read before the escapes
    // are undone: an escaped "#" is part of a name.
    const std::string name = DecodeSlashes(component).substr(0, kComponentMax);
    if (name.size() > 1 && component[0] == '#') {
        const int32_t number = static_cast<int32_t>(std::strtol(name.c_str() + 1, nullptr, 10));
        uint8_t value[4] = {static_cast<uint8_t>(number >> 24), static_cast<uint8_t>(number >> 16),
                            static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number)};
        return PackField(out, room, kFieldNumber, kValueLong, value, 4);
    }
    if (name.size() > 1 && component[0] == '~') return PackText(out, room, kFieldUserName, name.substr(1));
    return PackText(out, room, kFieldName, name);
}

int CQVClientConnObj::OpenQVUrl(const char* targetName) {
    if (!CheckLogin() || fURL.empty()) return kErrNotConnected;
    std::string path = fURL;
    // A "#" past the start of the last component begins a location inside
    // the object: the server is asked for the object only.
    const size_t lastStart = path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1;
    if (size_t hash = path.find('#', lastStart); hash != std::string::npos && hash > lastStart) path.resize(hash);
    tReqData record{};
    uint8_t* fields = record.bytes + 4;
    int used = 0;
    if (fURLKind) {
        const uint8_t one[2] = {0, 1};
        const uint8_t kind[2] = {0, kKindValue};
        used += PackField(fields + used, kPathFieldsRoom - used, kFieldKindFlag, kValueShort, one, 2);
        used += PackField(fields + used, kPathFieldsRoom - used, kFieldKind, kValueShort, kind, 2);
    }
    std::string last;
    for (size_t at = 0; at < path.size();) {
        size_t slash = path.find('/', at);
        std::string component = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (component.empty()) break;  // a trailing "/" ends the path
        const int n = PackURLComponent(fields + used, component, kPathFieldsRoom - used);
        if (n < 0) break;
        used += n;
        last = component;
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    HostPut16(record.bytes, static_cast<int16_t>(used));
    HostPut16(record.bytes + 2, 1);
    unsigned char name[256];
    CtoPstrncpy(name, DecodeSlashes(last).c_str(), 255);
    auto* request = new CQVOpenSendReply(this);
    const int32_t server = static_cast<int32_t>(HostGet32(GetLoginReplyPtr()->bytes + kLoginReplyServerNumber));
    request->IOpenSendReply(0, name, nullptr, fURL.c_str(), 0, targetName, 0, server);
    fURL.clear();
    const int error = request->SendRequest(kReqOpenPath, &record, kReqObjOpen, kReplyObjOpenRefused);
    if (error) delete request;
    return error;
}

// ---------------------------------------------------------------------------
// Open replies.

CQVServObject* CQVClientConnObj::OpenObjectReply(tReplyData* reply, CQVOpenSendReply* endpoint) {
    const int type = reply->bytes[2];
    CQVServObject* obj = nullptr;
    constexpr int kOpenFormID = 10;
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const std::optional<tDocumentClass> document = DocumentClassFor(type, HostGet16(reply->bytes + kOpenFormID), shift);
    tObjectMaker documentMaker = document ? ClientRegistries().documentClasses.Find(*document) : nullptr;
    if (IsContainerType(type)) {
        obj = new CQVObject(this);
    } else if (documentMaker) {
        obj = documentMaker(this, reply);
    } else if (tObjectMaker make = ClientRegistries().objectTypes.Find(static_cast<uint8_t>(type))) {
        obj = make(this, reply);
    } else {
        TQprintf("Unimplemented ObjType %d\n", type);
        return nullptr;
    }
    if (!obj) return nullptr;
    if (obj->RequestMatch(kReqObjOpen, reply, endpoint) != 0) {
        delete obj;
        return nullptr;
    }
    if (fMinDecremented) {
        ++fMinOpenObjects;
        fMinDecremented = 0;
    }
    return obj;
}

void CQVClientConnObj::HandleOpenUnsolicited(tReplyData* reply) { OpenObjectReply(reply, nullptr); }

void CQVClientConnObj::DoUnsolicitedDownload(tReplyData* reply) {
    if (auto take = TransferHooks().unsolicitedDownload; take && take(this, reply)) return;
    CQVConnObject::DoUnsolicitedDownload(reply);
}

void CQVClientConnObj::HandleNewNotify(tReplyData* reply) {
    constexpr int kNoticeName = 4;
    constexpr int kNoticeNameRoom = 26;
    unsigned char name[kNoticeNameRoom + 1] = {0};
    const uint8_t* text = reply->bytes + kNoticeName;
    const int n = std::min<int>(text[0], kNoticeNameRoom - 1);
    name[0] = static_cast<unsigned char>(n);
    std::memcpy(name + 1, text + 1, static_cast<size_t>(n));
    for (int32_t id = 0; id <= GetMaxObjID(); ++id) {
        CQVServObject* obj = ObjIDToCQVServObject(static_cast<int16_t>(id));
        if (!CQVObject::IsClientObject(obj)) continue;
        auto* container = static_cast<CQVObject*>(obj);
        const int type = container->GetObjType();
        if (type <= 2 || type == 10 || type == 19 || type == kTypeMailbox) container->SetItemStatus(0, name, -3, 1, 0);
    }
}

void CQVClientConnObj::DecrementMinimumOpenObjects() {
    if (fMinDecremented) return;
    --fMinOpenObjects;
    fMinDecremented = 1;
}
