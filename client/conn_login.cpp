// Logging in: the login record, the answers sent as field data for object -6,
// the challenge response, the login reply, and new credentials after a refusal.
// Neither the login record nor the password, the digest or the response is
// ever written to a log or a report, and every copy of them is wiped after use.
#include <string.h>  // explicit_bzero

#include <cstdlib>
#include <cstring>
#include <memory>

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
uint16_t BE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t BE32(const uint8_t* p) { return static_cast<uint32_t>(BE16(p)) << 16 | BE16(p + 2); }

// The most a challenge may take up, parts together: 255 bytes of text are all
// that is used; more is kept so that a longer text, or one inside a stream of
// field records, is still read (and cut), never overrun.
constexpr size_t kMaxChallengeBytes = 4096;

// The value (type word and bytes) of the first record of `field` in a stream of
// field records, each in the short form {id, 16-bit length, data} or the long
// form {0, id, 32-bit index, 32-bit length, data}, numbers most significant
// byte first. False when the stream ends inside a record or has no such field.
bool FindStreamField(const std::vector<uint8_t>& d, int field, std::vector<uint8_t>* value) {
    size_t at = 0;
    while (at < d.size()) {
        size_t left = d.size() - at;
        if (left < 4) return false;
        int id = BE16(&d[at]);
        size_t head = 4, length = BE16(&d[at + 2]);
        if (id == 0) {
            if (left < 12) return false;
            id = BE16(&d[at + 2]);
            head = 12;
            length = BE32(&d[at + 8]);
        }
        if (length > left - head) return false;
        if (id == field) {
            value->assign(d.begin() + static_cast<ptrdiff_t>(at + head),
                          d.begin() + static_cast<ptrdiff_t>(at + head + length));
            return true;
        }
        at += head + length;
    }
    return false;
}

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
    explicit_bzero(pw, sizeof pw);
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
    explicit_bzero(block, sizeof block);
    explicit_bzero(pad, sizeof pad);
}

// ---------------------------------------------------------------------------

void CQVConnObject::SendLoginAddress(ConstStringPtr address, bool force) {
    if (!(force && pstreq(address, fLoginAddress))) pstrncpy(fLoginAddress, address, 63);
    int n = fLoginAddress[0];
    if (!n) return;
    constexpr tReq9Layout layout = Req9LayoutOf(kSessionValuesKind);
    tReqData record{};
    uint8_t* r = record.bytes;
    Put16(r, kSessionObjID);
    Put16(r + 2, kSessionValuesKind);
    Put16(r + layout.lengthOffset, static_cast<int16_t>(n + 7));
    uint8_t* f = r + layout.valueOffset;
    PutBE16(f, kLoginAddressField);
    PutBE16(f + 2, n + 3);
    PutBE16(f + 4, kFieldTypeString);
    std::memcpy(f + 6, fLoginAddress, static_cast<size_t>(n) + 1);
    SendZOV(kReqFieldData, &record, true);
}

int CQVConnObject::SendAuthData(std::string* value, int fieldID) {
    if (value->empty()) return 0;
    const tReq9Layout layout = Req9LayoutOf(fieldID);
    tReqData record{};
    uint8_t* r = record.bytes;
    size_t n = value->size();
    size_t room = sizeof record.bytes - layout.valueOffset - 2;
    if (n > room) n = room;
    Put16(r, kChallengeObjID);
    Put16(r + 2, static_cast<int16_t>(fieldID));
    Put16(r + layout.lengthOffset, static_cast<int16_t>(n + 2));
    PutBE16(r + layout.valueOffset, kFieldTypeBinary);
    std::memcpy(r + layout.valueOffset + 2, value->data(), n);
    int rc = SendZOV(kReqFieldData, &record, true);
    explicit_bzero(record.bytes, sizeof record.bytes);
    Wipe(value);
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
    std::memcpy(r + kLoginRecUserID, fUserID, static_cast<size_t>(fUserID[0]) + 1);
    if (fLoginMethod == kLoginPassword)
        std::memcpy(r + kLoginRecPassword, fPassword, static_cast<size_t>(fPassword[0]) + 1);
    Put16(r + kLoginRecVersion, fClientVersion);
    Put16(r + kLoginRecBits, static_cast<int16_t>(fLogBits | kLoginBitAlways));
    Put16(r + kLoginRecCharset, fClientCharset);
    Put16(r + kLoginRecMethod, static_cast<int16_t>(fLoginMethod));
    fState = kStateLoginSent;
    fLoginStarted = Now();
    int rc = fLink ? ZOVSend(fLink, kReqLogin, &record, 0) : kErrBadSetup;
    explicit_bzero(record.bytes, sizeof record.bytes);
    ConnectingState(kStateLoginSent, fLastStatus, fRetriesLeft, -1, nullptr);
    return rc;
}

// A login that cannot go on: the link is closed and the error goes to the
// connection's owner.
void CQVConnObject::FailLogin(int32_t error) {
    Disconnect(false);
    HandleConnectError(error);
}

// Object data for object -6 that nobody else took: the login challenge. Its
// parts are kept until the one marked last (bit 15 of the length word), and the
// whole challenge is read and answered once.
void CQVConnObject::HandleChallengeData(tReplyData* reply) {
    // After a refusal that allows a second try the server may send a fresh
    // challenge at once, while the user is still typing: it is kept and
    // answered when the new credentials are in. Once they have gone out, a
    // server may still challenge them afresh, and is answered again.
    const bool reentering = fState == kStateReenter;
    const bool reentered = fState == kStateLoginSent && fReentered;
    if (fState != kStateWaitChallenge && !reentering && !reentered) return;
    if (fLoginMethod == kLoginAuth1 || fLoginMethod == kLoginAuth2 || fLoginMethod == kLoginTicket) {
        if (reentering || reentered) return;
        fChallengeParts.clear();
        fChallengeDataType = 0;
        int rc = SendLoginPacket();
        if (rc) FailLogin(rc);
        return;
    }
    if (fChallengeKept) {  // a newer challenge replaces the one kept
        fChallengeKept = false;
        fChallengeParts.clear();
        fChallengeDataType = 0;
    }
    const uint8_t* r = reply->bytes;
    int16_t dataType = Get16(r + kObjDataType);
    if (fChallengeDataType == 0) fChallengeDataType = dataType;
    // The challenge is field 1006 alone or inside a stream of field records,
    // and all its parts are of one form.
    if (dataType != fChallengeDataType ||
        (dataType != kChallengeDataType && dataType != kObjDataFieldStream)) {
        fChallengeParts.clear();
        fChallengeDataType = 0;
        FailLogin(kErrChallengeUnreadable);
        return;
    }
    uint16_t word = static_cast<uint16_t>(Get16(r + kObjDataLength));
    size_t n = word & ~kObjDataLastPart;
    if (n > sizeof reply->bytes - kObjDataBytes) n = sizeof reply->bytes - kObjDataBytes;
    size_t room = kMaxChallengeBytes - fChallengeParts.size();
    fChallengeParts.insert(fChallengeParts.end(), r + kObjDataBytes, r + kObjDataBytes + (n < room ? n : room));
    if (!(word & kObjDataLastPart)) return;
    std::string text;
    int rc = ReadChallenge(&text);
    fChallengeParts.clear();
    fChallengeDataType = 0;
    if (rc) {
        FailLogin(rc);
        return;
    }
    fChallenge = text;
    if (reentering) {
        fChallengeKept = true;
        return;
    }
    AnswerChallenge(fChallenge);
}

// The text of the whole challenge in fChallengeParts. It comes as one field
// (data type 1006: the value's type word and bytes) or inside a stream of
// field records (data type 20) as field 1006. Its value is raw bytes (types
// 122, 101, 118), text without a length byte (100, 80) or a length-prefixed
// text (0), whose length byte is not part of the challenge. Text is taken as
// it comes: the server's charset is not known before the login reply. Any
// other form answers 4096.
int CQVConnObject::ReadChallenge(std::string* text) const {
    std::vector<uint8_t> value;
    if (fChallengeDataType == kChallengeDataType) {
        value = fChallengeParts;
    } else if (fChallengeDataType != kObjDataFieldStream ||
               !FindStreamField(fChallengeParts, kChallengeField, &value)) {
        return kErrChallengeUnreadable;
    }
    if (value.size() < 2) return kErrChallengeUnreadable;
    const uint8_t* p = value.data() + 2;
    size_t n = value.size() - 2;
    switch (static_cast<int16_t>(BE16(value.data()))) {
        case kFieldTypeBinary:
        case kFieldTypeRaw101:
        case kFieldTypeRaw118:
        case kFieldTypeText:
        case kFieldTypeText80:
            text->assign(reinterpret_cast<const char*>(p), n);
            return 0;
        case kFieldTypeString:
            if (n < 1 || p[0] > n - 1) return kErrChallengeUnreadable;
            text->assign(reinterpret_cast<const char*>(p + 1), p[0]);
            return 0;
        default:
            return kErrChallengeUnreadable;
    }
}

// Answers the challenge with the HMAC-MD5 keyed by the user's digest and sends
// the login record with it.
int CQVConnObject::AnswerChallenge(const std::string& challenge) {
    fChallengeKept = false;
    // The challenge object takes the text as a field value: its type word,
    // then the bytes.
    std::vector<uint8_t> field(2 + challenge.size());
    Put16(field.data(), kFieldTypeText);
    std::memcpy(field.data() + 2, challenge.data(), challenge.size());
    auto auth = std::make_unique<CMD5AuthServObject>(this);
    auth->HandleFieldData(kChallengeField, 0, field.data(), static_cast<int32_t>(field.size()), 1);
    if (!fDigest[0]) MD5User(fUserID, fPassword, fDigest);
    char key[33];
    PtoCstrncpy(key, fDigest, 32);
    char response[33];
    CRAM_MD5_Compute(key, auth->Challenge(), response);
    auth.reset();
    Wipe(&fAuthString2);
    fAuthString2.assign(response, 32);
    explicit_bzero(key, sizeof key);
    explicit_bzero(response, sizeof response);
    fLoginMethod = kLoginChallenge;
    int rc = SendLoginPacket();
    if (rc) FailLogin(rc);
    return rc;
}

int CQVConnObject::HandleLogin(tReplyData* reply) {
    const uint8_t* r = reply->bytes;
    // A refused server leaves the connection disconnected: the error goes back
    // to the login-reply path, which disconnects and reports it.
    if (Get16(r + kLoginReplyVersion) < kFirstSupportedServer) return kErrServerTooOld;
    int16_t error = Get16(r + kLoginReplyError);
    if (error == kErrBadLogin) {
        if (Get16(r + kLoginReplyStands) != 0) return 0;  // the login stands
        if (static_cast<uint16_t>(Get16(r + kLoginReplyFlags)) & kLoginFlagReenter) {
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
    unsigned long local = 0;
    TQGetDateTime(&local);
    fLocalLoginTime = static_cast<uint32_t>(local);
    std::memcpy(fLoginReply.bytes, reply->bytes, sizeof fLoginReply.bytes);
    if (Get16(fLoginReply.bytes + kLoginReplyCharset) == 0)
        Put16(fLoginReply.bytes + kLoginReplyCharset, kDefaultServerCharset);
    int result = HandleLogin(reply);
    if (result == 0) {
        fState = kStateLoggedIn;
        fReentered = false;
        return;
    }
    if (result == kStateReenter) return;
    int16_t error = Get16(reply->bytes + kLoginReplyError);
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
        SetPassword(password);
        SetDigest(reinterpret_cast<const unsigned char*>(""));
    }
    fLoginStarted = Now();
    fReentered = true;
    bool challengeServer = fLoginMethod == kLoginChallenge || ZOVGetServerVersion(fLink) > kLastClearPasswordServer;
    if (challengeServer && !fChallenge.empty()) {
        // The login record goes again at once, with the answer to the
        // freshest challenge: one sent with the refusal, else the one this
        // login began with. A fresh challenge after it is answered too.
        return AnswerChallenge(fChallenge);
    }
    int rc = SendLoginPacket();
    if (rc) FailLogin(rc);
    return rc;
}
