// Chats run by a chat extension. A chat whose chat code is not 0 is a CCXChat:
// a server object that owns one instance of the chat extension of that code,
// passes it what the server sends about the chat as data parts, and sends what
// the extension produces back to the server. CCXObject holds what every server
// object shown by an extension has: the instance, the part counter and the
// data progress.
#pragma once

#include <cstdint>

#include "client/directedobject.h"
#include "objects/extension.h"

class CQVClientConnObj;

// Request 9 of kind 6: object id at 0, the kind at 2, zeros from 4 to 9, the
// number of bytes at 10 and the bytes from 12.
namespace extchatrecords {
inline constexpr int kSetAttributeRequest = 9;
inline constexpr int16_t kChatDataKind = 6;
inline constexpr int kCount = 10;
inline constexpr int kBytes = 12;
// Data kind of the chat sends an extension asks for.
inline constexpr int16_t kSendKind = 58;
}  // namespace extchatrecords

class CCXObject : public CQVDirectedObject, public CCXOwner {
public:
    explicit CCXObject(CQVConnObject* conn);
    ~CCXObject() override;

    // Data-fork and resource-fork packets go to the instance; the last
    // resource packet ends the data.
    void HandleObjData(tReplyData* reply) override;
    // Kind 8: the chat extension of the object's chat code, without a pane.
    virtual int ICCXObject(tReplyData* reply, int16_t kind);

    // The server's directory on the object's connection: the users online
    // for a kind other than 0, else the whole directory; nothing of the
    // object goes with it.
    void DoDirectory(int16_t kind) override;
    int32_t DoSetBounds(int16_t width, int16_t height) override;
    bool IsaCCXObject() const override { return true; }
    // The instance goes at once, the object at the connection's next idle pass.
    void DisposeOwner() override;
    void LastListenerRemoved() override;

    int32_t PartCounter() const { return fPartCounter; }

protected:
    // Hands one part to the instance with the next index; the part's result.
    int32_t SendPart(int16_t type, const void* bytes, int32_t length, bool last);
    // A failed part: the object goes and the error is shown.
    void PartFailed(int32_t result);

    int32_t fPartCounter = 0;
    int32_t fExpected = 0;
    int32_t fReceived = 0;
    int16_t fChatCode = 0;
    bool fDeleting = false;
};

class CCXChat : public CCXObject {
public:
    explicit CCXChat(CQVConnObject* conn) : CCXObject(conn) {}

    // Accepts the open replies 7, 63 and 68 (else 1212): the object's
    // identity, its chat code and the sound preference, then the extension.
    int RequestMatch(int code, tReplyData* reply, CQVSendReply* sendReply) override;
    // Events (22), texts (23) and body text (6) become parts for the instance.
    void HandleObjData(tReplyData* reply) override;

    // The extension's chat data: request 9 pieces of the link's packet size
    // (flag 0x80) or one request 58 of at most 231 bytes.
    int32_t DoSendData(int16_t kind, const void* bytes, int32_t length, int32_t value1, int32_t value2) override;
    // Asks for the users online who can join a chat of this kind, to pick
    // whom to invite.
    int32_t DoInviteChat() override;
    // A name picked in the directory: invited (request 34 with the entry's
    // ids) when its user has this chat's extension, else error 4062.
    void ReceiveNameFromDirList(int kind, const tMLItem& item);
    // The résumé of the named user, the value as what to show (the résumé
    // options of the client connection).
    void DoResume(ConstStringPtr name, int16_t value) override;

    int16_t ChatCode() const { return fChatCode; }
    bool SoundOn() const { return fSound != 0; }

private:
    int32_t fFirstEvent = 1;
    int32_t fSound = 0;
};

// Registers the maker of chats run by extensions (type 14 with a chat code).
CQVServObject* MakeExtensionChat(CQVConnObject* conn);
