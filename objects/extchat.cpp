/*
 * Runs a chat through a chat extension: what the server sends about the chat is handed to the
 * extension's instance as parts, and what the extension asks for goes out as requests. An accepted
 * open reply supplies the chat code, which selects the extension, so there is no instance to take
 * parts before that. Data packets, events and texts share one part counter, so the index order is
 * the order of arrival. A failed fork packet ends the object. Disposal removes the instance first
 * and leaves the object itself to SafeDisposeMe.
 */
#include "objects/extchat.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "client/clientconn.h"
#include "client/conn_codes.h"
#include "client/hostorder.h"
#include "client/protocol_shapes.h"
#include "client/registries.h"
#include "client/sendreply.h"
#include "client/enclosingwind.h"
#include "foundation/charsets.h"
#include "link/byteorder.h"
#include "link/zov.h"
#include "objects/chat.h"
#include "objects/chatpicker.h"
#include "objects/chatrecords.h"

namespace {

constexpr int kReplyOpen = 7;
constexpr int kReplyOpenSpecial = 63;
constexpr int kReplyOpenPath = 68;
constexpr int kErrNotAnOpen = 1212;
constexpr int kErrNoExtension = -1;
// Top bit of the length word in a fork packet; the lower 15 bits are the byte count.
constexpr uint16_t kLastPacket = 0x8000;
constexpr uint32_t kLinkConnected = 0x02;
constexpr int kLineMax = 231;
constexpr uint16_t kStatusAsked = 0x20;
// A directory entry whose user has the chat's extension (its name field's
// flag).
constexpr uint32_t kNameHasChatPlugin = 0x20;

// The client connection's directory commands.
constexpr long kCmdDirectory = 162;
constexpr long kCmdUsersOnline = 174;
constexpr int kDataFork = 12;
constexpr int kResourceFork = 13;
constexpr int kBodyText = 6;

}  // namespace

CQVServObject* MakeExtensionChat(CQVConnObject* conn) { return new CCXChat(conn); }

// ---------------------------------------------------------------------------

CCXObject::CCXObject(CQVConnObject* conn) : CQVDirectedObject(conn) {}

CCXObject::~CCXObject() {
    // Set before the instance goes, so that listeners dropped during destruction do not start the
    // base class's last-listener handling on a half-destroyed object.
    fDeleting = true;
    DeleteInstance();
    RemoveMeFromList();
}

void CCXObject::LastListenerRemoved() {
    if (fDeleting) return;
    CQVDirectedObject::LastListenerRemoved();
}

void CCXObject::DisposeOwner() {
    DeleteInstance();
    SafeDisposeMe();
}

int CCXObject::ICCXObject(tReplyData*, int16_t kind) {
    if (!gpCXEngine) return kErrNoExtension;
    // Looks the extension up by fChatCode, so the caller must have stored the code from the reply
    // before this call.
    CCXExt* ext = gpCXEngine->SelectChatExt(fChatCode);
    if (!ext) return kErrNoExtension;
    int32_t error = 0;
    auto* instance = new CCXInstance(ext, kind, this, &error, 0, 0);
    if (error) {
        // The instance already points to this object as its owner, but fInstance is not set yet,
        // so DeleteInstance would not find it. It is detached and deleted here by hand.
        instance->SetOwner(nullptr);
        delete instance;
        ReportAnError(kErrDisplayData, kErrNoPlugin, nullptr);
        return error;
    }
    ICCXOwner(instance, nullptr);
    return 0;
}

int32_t CCXObject::SendPart(int16_t type, const void* bytes, int32_t length, bool last) {
    if (!fInstance) return kCXErrBadData;
    // The index is used up even when the extension then rejects the part, so a later part does not
    // get the same number again.
    const auto index = static_cast<int16_t>(fPartCounter++);
    return fInstance->HandlePart(type, index, bytes, length, last);
}

void CCXObject::PartFailed(int32_t result) {
    // The instance is not deleted here: the failing part came through it, and SafeDisposeMe takes
    // care of the object.
    SafeDisposeMe();
    ReportAnError(kErrDisplayData, TranslateCXError(result), nullptr);
}

void CCXObject::HandleObjData(tReplyData* reply) {
    const uint8_t* r = reply->bytes;
    const int type = HostGet16(r + 2);
    if (type != kDataFork && type != kResourceFork) {
        CQVDirectedObject::HandleObjData(reply);
        return;
    }
    const auto word = static_cast<uint16_t>(HostGet16(r + 8));
    // A word of 0x8010 means 16 bytes in the last packet; 0x8000 is a last packet without bytes.
    const int32_t length = word & 0x7FFF;
    const bool last = (word & kLastPacket) != 0;
    int32_t result = 0;
    if (length) {
        fReceived += length;
        result = SendPart(static_cast<int16_t>(type), r + 10, length, last);
    }
    // The end is announced after the last resource packet, not after the last data-fork packet,
    // and also when that last packet was empty. A failed part suppresses it.
    if (result == 0 && last && type == kResourceFork) result = SendPart(kCXEndOfData, nullptr, 0, false);
    if (result) PartFailed(result);
}

void CCXObject::DoDirectory(int16_t kind) {
    const long command = kind ? kCmdUsersOnline : kCmdDirectory;
    CQVConnObject* conn = GetCQVConnObj();
    // The handler is found through the command registry, so without a registered handler or a
    // connection the request is dropped silently.
    if (tCommandHandler open = ClientRegistries().commands.Find(command); open && conn) open(conn, command);
}

int32_t CCXObject::DoSetBounds(int16_t width, int16_t height) {
    CQVEnclosingWind* wind = GetDirectedWind();
    if (!wind) return kCXErrBadData;
    RECT r{};
    GetWindowRect(wind->GetWindHnd(), &r);
    // MoveWindow sets position and size together; passing back the current left and top leaves the
    // window where it is.
    MoveWindow(wind->GetWindHnd(), r.left, r.top, width, height, TRUE);
    return 0;
}

// ---------------------------------------------------------------------------

int CCXChat::RequestMatch(int code, tReplyData* reply, CQVSendReply* sendReply) {
    if (code != kReplyOpen && code != kReplyOpenSpecial && code != kReplyOpenPath) return kErrNotAnOpen;
    // The base class takes the object's identity first; its error ends the open before the
    // extension is involved.
    if (int e = CQVObject::RequestMatch(code, reply, sendReply)) return e;
    fChatCode = HostGet16(reply->bytes + chatrecords::kOpenExtensionCode);
    fSound = ChatSoundsWanted(GetCQVConnObj()) ? 1 : 0;
    // Armed for the first join event, which HandleObjData lets pass without a sound.
    fFirstEvent = 1;
    // Comes before AddListener, so a chat whose extension is missing or refuses does not become
    // its own listener.
    if (int e = ICCXObject(reply, kCXKindChat)) return e;
    // The chat lives while the extension runs it.
    AddListener(this, this);
    return 0;
}

void CCXChat::HandleObjData(tReplyData* reply) {
    const uint8_t* r = reply->bytes;
    const int type = HostGet16(r + 2);
    switch (type) {
        case kBodyText: {
            // The event points into the reply's own bytes, so the extension can rely on the text
            // only during this call. Body text is passed as event kind 3, with the last-packet bit
            // masked off the length.
            const tCXChatEvent event{3, HostGet16(r + 4), HostGet16(r + 8) & 0x7FFF, r + 10};
            SendPart(kCXChatEventPart, &event, sizeof event, false);
            return;
        }
        case chatrecords::kEventType: {
            const tCXChatEvent event{HostGet16(r + 8), HostGet16(r + 10), r[12], r + 13};
            // The first join only clears the flag; later joins play the sound if the user wants
            // sounds. Leaving does not touch the flag. The extension gets the event in each case.
            if (event.kind == chatrecords::kEventJoined) {
                if (fFirstEvent)
                    fFirstEvent = 0;
                else if (fSound)
                    PlayChatSound(kSoundChatJoin);
            } else if (event.kind == chatrecords::kEventLeft && fSound) {
                PlayChatSound(kSoundChatLeave);
            }
            SendPart(kCXChatEventPart, &event, sizeof event, false);
            return;
        }
        case chatrecords::kParticipantType: {
            const uint8_t* text = r + 8;
            // Text is a length byte followed by characters. The buffer allows three bytes per
            // character plus 8, as translation may lengthen the text: 10 characters get 38 bytes.
            std::vector<char> out(static_cast<size_t>(text[0]) * 3 + 8);
            auto room = static_cast<int32_t>(out.size());
            int32_t n = Translate(text + 1, text[0], GetServerCharset(), out.data(), &room, GetSystemCharset());
            // Keeps a negative or too large result from becoming a part length beyond the buffer.
            n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(out.size()));
            SendPart(kCXChatTextPart, out.data(), n, false);
            return;
        }
        default:
            CCXObject::HandleObjData(reply);
    }
}

int32_t CCXChat::DoSendData(int16_t kind, const void* bytes, int32_t length, int32_t, int32_t) {
    auto* conn = GetCQVConnObj();
    // Rejects empty data, other kinds and servers older than extension chats before the link is
    // touched.
    if (length <= 0 || !bytes || kind != extchatrecords::kSendKind || !conn ||
        conn->GetServerVersion() < kFirstExtensionChatServer)
        return kCXErrBadData;
    tLinkCB* link = conn->GetLCB();
    uint32_t state = 0;
    if (!link || ZOVStatus(link, &state, nullptr) != 0 || !(state & kLinkConnected)) return kCXErrBadData;
    const auto* data = static_cast<const uint8_t*>(bytes);
    // The extension's own flag decides the format: raw data in numbered-length pieces, or a single
    // chat line.
    if (fInstance && fInstance->GetExt() && (fInstance->GetExt()->Descriptor().flags & kCXFlagChatPieces)) {
        // A piece must leave room for the 12 bytes of header within the largest record. The lower
        // bound of 1 keeps the loop advancing even if the link reports a packet size of 0.
        const int32_t piece =
            std::clamp<int32_t>(ZOVPacketSize(link), 1, kZOVMaxRecord - extchatrecords::kBytes);
        const bool fits = length <= piece;
        // With a piece size of 500, 1200 bytes go out as 500, 500 and 200.
        for (int32_t at = 0; at < length; at += piece) {
            const int32_t n = std::min(piece, length - at);
            tReqData record{};
            uint8_t* p = record.bytes;
            HostPut16(p, GetObjID());
            HostPut16(p + 2, extchatrecords::kChatDataKind);
            HostPut16(p + extchatrecords::kCount, static_cast<int16_t>(n));
            std::memcpy(p + extchatrecords::kBytes, data + at, static_cast<size_t>(n));
            if (conn->SendZOV(extchatrecords::kSetAttributeRequest, &record, false) != 0)
                return fits ? kCXErrBadData : 0;
        }
        return 0;
    }
    tReqData record{};
    uint8_t* p = record.bytes;
    ZOVPut16(p, static_cast<uint16_t>(GetObjID()));
    ZOVPut16(p + 2, 0);
    // One length byte precedes the line, and only the first 231 bytes are sent: of 300 bytes the
    // last 69 are left out.
    const int32_t n = std::min(length, kLineMax);
    p[chatrecords::kLineText] = static_cast<uint8_t>(n);
    std::memcpy(p + chatrecords::kLineText + 1, data, static_cast<size_t>(n));
    return conn->SendZOV(chatrecords::kLineRequest, &record, false) == 0 ? 0 : kCXErrBadData;
}

int32_t CCXChat::DoInviteChat() {
    // The object is marked as asking, and the server is asked for the users
    // online who can take part: participants of this chat's kind.
    fOwnItem.SetStatus(static_cast<uint16_t>(fOwnItem.Status() | kStatusAsked));
    // Returns without waiting for an answer; the invitation itself is sent by
    // ReceiveNameFromDirList.
    AskWhomToInvite(this, chatrecords::kOnlineParticipantKind, 0, fChatCode);
    return 0;
}

void CCXChat::ReceiveNameFromDirList(int, const tMLItem& item) {
    CQVConnObject* conn = GetCQVConnObj();
    if (!conn) return;
    // Only a user who has this chat's extension can take part.
    if (!(item.fODNameFld & kNameHasChatPlugin)) {
        ReportAnError(0, kErrNoSuchChatPlugin, nullptr);
        return;
    }
    tReqData record{};
    // The entry is named by its container id and its index in that container, each as 16 bits.
    ZOVPut16(record.bytes, static_cast<uint16_t>(item.fContainerID));
    ZOVPut16(record.bytes + 2, static_cast<uint16_t>(item.fIndex));
    conn->SendZOV(chatrecords::kInviteRequest, &record, false);
}

void CCXChat::DoResume(ConstStringPtr name, int16_t value) {
    fOwnItem.SetStatus(static_cast<uint16_t>(fOwnItem.Status() | kStatusAsked));
    // The name starts with its length byte, so a first byte of 0 is an empty name and nothing is
    // asked.
    if (!name || name[0] == 0) return;
    // ShowResume belongs to the client connection class; on another kind of connection the request
    // is ignored.
    if (auto* conn = dynamic_cast<CQVClientConnObj*>(GetCQVConnObj()))
        conn->ShowResume(GetObjID(), -1, name, false, value);
}
