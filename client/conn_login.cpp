// Logging in: the login record, the answers sent as field data for object -6,
// the challenge response, the login reply, and new credentials after a refusal.
// Neither the login record nor the password, the digest or the response is
// ever written to a log or a report.
#include <cstdlib>
#include <cstring>

#include "client/connobject.h"
#include "client/protocol_shapes.h"
#include "client/md5auth.h"
#include "foundation/digests.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"

namespace {

uint32_t Now() { return static_cast<uint32_t>(TQTickCount()); }

int16_t Get16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void Put16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }
void PutBE16(uint8_t* p, int v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// The most a challenge may take up, parts together: its type word and 255
// bytes are all that is used; a little more is kept so that a longer text is
// still answered (cut), never overrun.
constexpr size_t kMaxChallengeBytes = 2 + 1034;

}  // namespace

void CMD5AuthServObject::HandleFieldData(int fieldID, int32_t, const uint8_t* value, int32_t length, int) {
    if (fieldID != kChallengeField || !value || length < 2) return;
    int32_t n = length - 2;
    if (n > 255) n = 255;
    std::memcpy(fChallenge, value + 2, static_cast<size_t>(n));
    fChallenge[n] = 0;
}

void MD5User(ConstStringPtr userID, ConstStringPtr password, StringPtr digest) {
    MD5 md5;
    md5.Update(userID + 1, userID[0]);
    unsigned char pw[14];
    pstrncpy(pw, password, 12);
    pUppercase(pw);
    md5.Update(pw + 1, pw[0]);
    std::memset(pw, 0, sizeof pw);
    CtoPstrncpy(digest, md5.Final(), 32);
}

void CRAM_MD5_Compute(const char* key, const char* challenge, char* out) {
    uint8_t block[64] = {};
    size_t keyLength = std::strlen(key);
    if (keyLength > sizeof block) keyLength = sizeof block;
    std::memcpy(block, key, keyLength);
    uint8_t pad[64];
    for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x36;
    MD5 inner;
    inner.Update(pad, sizeof pad);
    inner.Update(challenge, static_cast<uint32_t>(std::strlen(challenge)));
    inner.Final();
    for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x5C;
    MD5 outer;
    outer.Update(pad, sizeof pad);
    outer.Update(inner.Digest(), 16);
    std::memcpy(out, outer.Final(), 32);
    out[32] = 0;
    std::memset(block, 0, sizeof block);
    std::memset(pad, 0, sizeof pad);
}

// ---------------------------------------------------------------------------

void CQVConnObject::SendLoginAddress(ConstStringPtr address, bool force) {
    if (!(force && pstreq(address, fLoginAddress))) pstrncpy(fLoginAddress, address, 63);
    int n = fLoginAddress[0];
    if (!n) return;
    constexpr int kKind = 20;
    constexpr tReq9Layout layout = Req9LayoutOf(kKind);
    tReqData record{};
    uint8_t* r = record.bytes;
    Put16(r, kSessionObjID);
    Put16(r + 2, kKind);
    Put16(r + layout.lengthOffset, static_cast<int16_t>(n + 7));
    uint8_t* f = r + layout.valueOffset;
    PutBE16(f, kLoginAddressField);
    PutBE16(f + 2, n + 3);
    PutBE16(f + 4, kFieldTypeString);
    std::memcpy(f + 6, fLoginAddress, static_cast<size_t>(n) + 1);
    SendZOV(kReqFieldData, &record, true);
}

int CQVConnObject::SendAuthData(char** stringRef, int fieldID) {
    if (!*stringRef) return 0;
    const tReq9Layout layout = Req9LayoutOf(fieldID);
    tReqData record{};
    uint8_t* r = record.bytes;
    size_t n = std::strlen(*stringRef);
    size_t room = sizeof record.bytes - layout.valueOffset - 2;
    if (n > room) n = room;
    Put16(r, kChallengeObjID);
    Put16(r + 2, static_cast<int16_t>(fieldID));
    Put16(r + layout.lengthOffset, static_cast<int16_t>(n + 2));
    PutBE16(r + layout.valueOffset, kFieldTypeBinary);
    std::memcpy(r + layout.valueOffset + 2, *stringRef, n);
    int rc = SendZOV(kReqFieldData, &record, true);
    std::memset(*stringRef, 0, std::strlen(*stringRef));
    std::memset(record.bytes, 0, sizeof record.bytes);
    std::free(*stringRef);
    *stringRef = nullptr;
    return rc;
}

int CQVConnObject::SendLoginPacket() {
    // A password in the clear goes only to a server the settings name as one
    // that may have it.
    if (fLoginMethod == kLoginPassword && !fAllowClearPassword) return kErrClearPasswordRefused;
    SendLoginAddress(fLoginAddress, true);
    if (fLoginMethod != kLoginPassword) {
        SendAuthData(&fAuthString1, kAuthField1);
        SendAuthData(&fAuthString2, kAuthField2);
        SendAuthData(&fTicket, kTicketField);
    }
    tReqData record{};
    uint8_t* r = record.bytes;
    std::memcpy(r, fUserID, static_cast<size_t>(fUserID[0]) + 1);
    if (fLoginMethod == kLoginPassword) std::memcpy(r + 16, fPassword, static_cast<size_t>(fPassword[0]) + 1);
    Put16(r + 32, fClientVersion);
    Put16(r + 34, static_cast<int16_t>(fLogBits | 0x20));
    Put16(r + 36, fClientCharset);
    Put16(r + 38, static_cast<int16_t>(fLoginMethod));
    fState = kStateLoginSent;
    fLoginStarted = Now();
    int rc = fLink ? ZOVSend(fLink, kReqLogin, &record, 0) : kErrBadSetup;
    std::memset(record.bytes, 0, sizeof record.bytes);
    ConnectingState(kStateLoginSent, fLastStatus, fRetriesLeft, -1, nullptr);
    return rc;
}

// Object data for object -6 that nobody else took: the login challenge. Its
// parts are kept until the one marked last (bit 15 of the length word), and the
// whole text is answered once.
void CQVConnObject::HandleChallengeData(tReplyData* reply) {
    // After a refusal that allows a second try the server sends a fresh
    // challenge at once, while the user is still typing: it is kept and
    // answered when the new credentials are in.
    const bool reentering = fState == kStateReenter;
    if (fState != kStateWaitChallenge && !reentering) return;  // only while a login waits for it
    if (fLoginMethod == kLoginAuth1 || fLoginMethod == kLoginAuth2 || fLoginMethod == kLoginTicket) {
        if (reentering) return;
        fChallengeParts.clear();
        int rc = SendLoginPacket();
        if (rc) {
            Disconnect(false);
            HandleConnectError(rc);
        }
        return;
    }
    if (fChallengeKept) {  // a newer challenge replaces the one kept
        fChallengeParts.clear();
        fChallengeKept = false;
    }
    uint16_t word = static_cast<uint16_t>(Get16(reply->bytes + 8));
    size_t n = word & ~kObjDataLastPart;
    if (n > sizeof reply->bytes - 10) n = sizeof reply->bytes - 10;
    size_t room = kMaxChallengeBytes - fChallengeParts.size();
    fChallengeParts.insert(fChallengeParts.end(), reply->bytes + 10, reply->bytes + 10 + (n < room ? n : room));
    if (!(word & kObjDataLastPart)) return;
    fChallengeType = static_cast<uint16_t>(Get16(reply->bytes + 4));
    if (reentering) {
        fChallengeKept = true;
        return;
    }
    AnswerChallenge();
}

// Answers the whole challenge in fChallengeParts with the HMAC-MD5 keyed by the
// user's digest.
void CQVConnObject::AnswerChallenge() {
    fChallengeKept = false;
    std::free(fAuthString2);
    fAuthString2 = static_cast<char*>(std::calloc(33, 1));
    if (!fAuthString2) {
        fChallengeParts.clear();
        Disconnect(false);
        HandleConnectError(kErrNoMemory);
        return;
    }
    auto* auth = new CMD5AuthServObject(this);
    auth->HandleFieldData(kChallengeField, fChallengeType, fChallengeParts.data(),
                          static_cast<int32_t>(fChallengeParts.size()), 1);
    fChallengeParts.clear();
    if (!fDigest[0]) MD5User(fUserID, fPassword, fDigest);
    char key[33];
    PtoCstrncpy(key, fDigest, 32);
    CRAM_MD5_Compute(key, auth->Challenge(), fAuthString2);
    std::memset(key, 0, sizeof key);
    delete auth;
    fLoginMethod = kLoginChallenge;
    int rc = SendLoginPacket();
    if (rc) {
        Disconnect(false);
        HandleConnectError(rc);
    }
}

int CQVConnObject::HandleLogin(tReplyData* reply) {
    const uint8_t* r = reply->bytes;
    // A refused server leaves the connection disconnected: the error goes back
    // to the login-reply path, which disconnects and reports it.
    if (Get16(r + 22) < kFirstSupportedServer) return kErrServerTooOld;
    int16_t error = Get16(r);
    if (error == kErrBadLogin) {
        if (Get16(r + 18) != 0) return 0;  // the login stands
        if (static_cast<uint16_t>(Get16(r + kLoginReplyFlags)) & 0x10) {
            fState = kStateReenter;
            unsigned char empty[1] = {0};
            ReportAnError(0, error, empty);
            return kStateReenter;
        }
    }
    return error;
}

void CQVConnObject::HandleLoginReply(tReplyData* reply) {
    if (fState != kStateLoginSent) return;  // no login is waiting for it
    fConnectTime = Now();
    std::memcpy(fLoginReply.bytes, reply->bytes, sizeof fLoginReply.bytes);
    if (Get16(fLoginReply.bytes + 32) == 0) Put16(fLoginReply.bytes + 32, 10000);
    int result = HandleLogin(reply);
    if (result == 0) {
        fState = kStateLoggedIn;
        return;
    }
    if (result == kStateReenter) return;
    int16_t error = Get16(reply->bytes);
    if (error == 0) error = static_cast<int16_t>(result);
    Disconnect(false);
    if (error == kErrNotConnected) fState = kStateNone;
    unsigned char empty[1] = {0};
    ReportAnError(0, error, empty);
}

int CQVConnObject::ReenterCredentials(ConstStringPtr userID, ConstStringPtr password) {
    if (fState != kStateReenter || !fLink) {
        TQBeep();
        return kErrNotConnected;
    }
    pstrncpy(fUserID, userID, 15);
    // A typed password replaces the digest; the stored digest serves only
    // when no password was typed.
    if (password[0]) {
        pstrncpy(fPassword, password, 13);
        fDigest[0] = 0;
    }
    fLoginStarted = Now();
    if (fLoginMethod == kLoginChallenge || ZOVGetServerVersion(fLink) > kLastClearPasswordServer) {
        // The server sent a fresh challenge with its refusal: it is answered
        // with the new digest.
        fLoginMethod = kLoginPassword;
        fState = kStateWaitChallenge;
        if (fChallengeKept) AnswerChallenge();
        return 0;
    }
    int rc = SendLoginPacket();
    if (rc) {
        Disconnect(false);
        HandleConnectError(rc);
    }
    return rc;
}
