/*
 * Gives the test script five verbs that play the server side of a session: login, its reply, a
 * challenge, a run of plain requests and the logoff. One Core object stands behind all five, so
 * the field data gathered while waiting for a login record can be checked against the expected
 * response when that record comes. A verb returns false when the peer has no further request to
 * give, a reply cannot be sent or the client did not do what the step expects; the transcript
 * tells most of these cases apart.
 */
#include "tests/peer/peer_core.h"

#include <cstdlib>
#include <memory>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/protocol_shapes.h"
#include "tests/peer/peer_records.h"

namespace peer {
namespace {

constexpr int kReplyBit = 0x80;

// Request 4 on the wire: user ID and password as length-prefixed strings in
// 16-byte places (bytes 30-31 carry the number 13), then client version,
// login bits (in the client's own byte order), client charset and method.
struct LoginRecord {
    std::string user, password;
    int version = 0, bits = 0, charset = 0, method = 0;
};

// Reads a length byte and the text after it. A length above room is cut to room, so room + 1 bytes
// must be readable at p.
std::string PString(const uint8_t* p, int room) {
    int n = p[0] < room ? p[0] : room;
    return std::string(reinterpret_cast<const char*>(p + 1), static_cast<size_t>(n));
}

bool DecodeLogin(const std::vector<uint8_t>& p, LoginRecord* out) {
    // The offsets below rely on exactly 40 bytes. The user takes bytes 0 to 15 (length byte and 15
    // characters), the password bytes 16 to 29 (length byte and 13), and Login itself checks the
    // number at 30.
    if (p.size() != 40) return false;
    out->user = PString(p.data(), 15);
    out->password = PString(p.data() + 16, 13);
    out->version = static_cast<int16_t>(Be16(&p[32]));
    // Low byte first, unlike the neighbouring numbers: bytes 01 02 give 0x0201.
    out->bits = p[34] | p[35] << 8;
    out->charset = static_cast<int16_t>(Be16(&p[36]));
    out->method = static_cast<int16_t>(Be16(&p[38]));
    return true;
}

// One field of request 9.
struct FieldRecord {
    int obj = 0, subtype = 0, field = 0, type = 0;
    std::vector<uint8_t> value;
};

// Splits request 9 into object, field, type and value. The shared layout table says where the
// length and the value lie for this subtype; a shape it marks as kOwn is refused, and so is a
// record whose size differs from what its length calls for.
bool DecodeFieldData(const std::vector<uint8_t>& p, FieldRecord* out) {
    if (p.size() < 4) return false;
    out->obj = static_cast<int16_t>(Be16(&p[0]));
    out->subtype = Be16(&p[2]);
    tReq9Layout l = Req9LayoutOf(out->subtype);
    if (l.shape == tReq9Shape::kOwn || p.size() < static_cast<size_t>(l.valueOffset) + 2) return false;
    int length = Be16(&p[l.lengthOffset]);
    if (p.size() != static_cast<size_t>(Req9WireLength(l, length))) return false;
    const uint8_t* v = &p[l.valueOffset];
    if (out->subtype >= 1000) {
        // One value: its type word, then the bytes.
        if (length < 2) return false;
        // Here the subtype is itself the field number, and the length covers type and value: a
        // length of 7 leaves 5 value bytes.
        out->field = out->subtype;
        out->type = Be16(v);
        out->value.assign(v + 2, v + length);
        return true;
    }
    // A packed field: id, length of type and value, type, value.
    if (length < 6) return false;
    out->field = Be16(v);
    int n = Be16(v + 2);
    // n counts the type word and the value but not the id or itself, hence the 4. A value of 5
    // bytes has n = 7 and needs a length of at least 11; it is then taken from v + 6 up to v + 11.
    if (n < 2 || n + 4 > length) return false;
    out->type = Be16(v + 4);
    out->value.assign(v + 6, v + 4 + n);
    if (out->type == 0 && !out->value.empty()) out->value.erase(out->value.begin());  // the length byte
    return true;
}

// Keeps one character for each byte, so the length of a binary value still shows in the
// transcript.
std::string Printable(const std::vector<uint8_t>& v) {
    std::string s;
    for (uint8_t c : v) s += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
    return s;
}

// An absent key and an empty value both give an empty string; callers that must tell them apart
// ask Has first.
std::string Option(const Step& s, const std::string& key) {
    auto it = s.options.find(key);
    return it == s.options.end() ? std::string() : it->second;
}

class Core {
public:
    Core(Peer* peer, Transcript* out) : peer_(peer), out_(out) {}

    // Takes requests until a login record arrives. Field data coming before it are stored for
    // Check; any other request ends the step as a failure.
    bool Login(const Step& s) {
        for (;;) {
            int cmd = 0;
            std::vector<uint8_t> p;
            if (!peer_->Next(&cmd, &p)) return false;
            if (cmd == 9) {
                FieldRecord f;
                if (!DecodeFieldData(p, &f)) {
                    out_->Log("field data malformed: %s", Hex(p.data(), p.size()).c_str());
                    return false;
                }
                out_->Log("field obj=%d id=%d type=%d value=%s", f.obj, f.field, f.type, Printable(f.value).c_str());
                fields_.push_back(f);
                continue;
            }
            if (cmd != 4) {
                out_->Log("unexpected %d during the login", cmd);
                return false;
            }
            LoginRecord l;
            // DecodeLogin must run first: it proves the 40 bytes that make reading p[30] valid.
            if (!DecodeLogin(p, &l) || Be16(&p[30]) != 13) {
                out_->Log("login record malformed: len=%zu", p.size());
                return false;
            }
            // An empty password string is not proof that none was sent. All 14 bytes of its place
            // must be zero, so text left behind a zero length byte is still reported as sent.
            bool passwordSent = !l.password.empty() || std::memcmp(&p[16], std::string(14, '\0').data(), 14) != 0;
            out_->Log("login user=%s method=%d client=%d charset=%d bits=%04x password=%s", l.user.c_str(), l.method,
                      l.version, l.charset, l.bits, passwordSent ? "sent" : "none");
            return Check(s, l);
        }
    }

    bool LoginReply(const Step& s) {
        std::string site = s.Has("site") ? Option(s, "site") : "Test Site";
        // With 23 characters the length below is 55 + 23 = 78, exactly the size of r; a longer
        // name would send bytes past its end.
        if (site.size() > 23) site.resize(23);
        uint8_t r[78] = {};
        PutBe16(r, static_cast<uint16_t>(s.Number("error", 0)));
        PutBe16(r + 2, static_cast<uint16_t>(s.Number("desktop", 100)));
        PutBe32(r + 14, 0);
        PutBe16(r + 18, static_cast<uint16_t>(s.Number("stand", 0)));
        PutBe16(r + 22, static_cast<uint16_t>(s.Number("version", 5910)));
        // Flags and privileges travel in the client's own byte order.
        uint16_t flags = static_cast<uint16_t>(s.Number("flags", 0));
        r[kLoginReplyFlags] = static_cast<uint8_t>(flags);
        r[kLoginReplyFlags + 1] = static_cast<uint8_t>(flags >> 8);
        uint32_t privileges = static_cast<uint32_t>(s.Number("privileges", 0));
        for (int i = 0; i < 4; ++i) r[kLoginReplyPrivileges + i] = static_cast<uint8_t>(privileges >> (8 * i));
        PutBe16(r + 32, static_cast<uint16_t>(s.Number("charset", 1252)));
        // The server's date and time (seconds since 1904), when given.
        PutBe32(r + 34, static_cast<uint32_t>(s.Number("time", 0)));
        PutBe32(r + 42, static_cast<uint32_t>(s.Number("server", 1)));
        r[46] = static_cast<uint8_t>(site.size());
        std::memcpy(r + 47, site.data(), site.size());
        // The record is cut after the part the site name needs, so a shorter name gives a shorter
        // reply.
        uint32_t length = 55 + static_cast<uint32_t>(site.size());
        out_->Log("login-reply error=%ld version=%ld flags=%x len=%u", s.Number("error", 0),
                  s.Number("version", 5910), flags, length);
        return peer_->Xmit(4 | kReplyBit, r, length);
    }

    // Builds the challenge value, wraps it in the form the step asks for and sends it for object
    // -6 in one or two records. The options can override type, field number and data type, to try
    // the client on variants.
    bool Challenge(const Step& s) {
        if (s.args.empty()) return false;
        const std::string& text = s.args[0];
        // The value: its type word, then the text (type 0: after a length byte).
        int type = static_cast<int>(s.Number("type", kChallengeValueType));
        std::vector<uint8_t> value(2);
        PutBe16(value.data(), static_cast<uint16_t>(type));
        if (type == 0) value.push_back(static_cast<uint8_t>(text.size()));
        value.insert(value.end(), text.begin(), text.end());
        // The data: the value alone (data type 1006), or a stream of field
        // records (data type 20) in which an index record comes first and the
        // challenge is field 1006 in the short or the long form.
        std::string form = s.Has("form") ? Option(s, "form") : "value";
        int field = static_cast<int>(s.Number("field", kChallengeDataType));
        std::vector<uint8_t> data;
        int dataType = kChallengeDataType;
        if (form == "value") {
            data = value;
        } else if (form == "stream" || form == "long") {
            dataType = 20;
            const uint8_t index[] = {0, 50, 0, 6, 0, 14, 0, 0, 0, 1};
            data.assign(index, index + sizeof index);
            uint8_t head[12] = {};
            // The short head is id and 16-bit length, 4 bytes. The long head starts with a zero
            // word, then has the id, a 32-bit 1 and a 32-bit length, 12 bytes.
            size_t headSize = 4;
            if (form == "stream") {
                PutBe16(head, static_cast<uint16_t>(field));
                PutBe16(head + 2, static_cast<uint16_t>(value.size()));
            } else {
                PutBe16(head + 2, static_cast<uint16_t>(field));
                PutBe32(head + 4, 1);
                PutBe32(head + 8, static_cast<uint32_t>(value.size()));
                headSize = 12;
            }
            data.insert(data.end(), head, head + headSize);
            data.insert(data.end(), value.begin(), value.end());
        } else {
            out_->Log("challenge: unknown form %s", form.c_str());
            return false;
        }
        dataType = static_cast<int>(s.Number("datatype", dataType));
        size_t split = static_cast<size_t>(s.Number("split", 0));
        // A split at or past the end would leave the second record empty, so it counts as no
        // split. With 7 bytes of data, split=3 gives the ranges 0 to 3 and 3 to 7.
        if (split >= data.size()) split = 0;
        std::vector<std::pair<size_t, size_t>> parts;
        if (split) {
            parts = {{0, split}, {split, data.size()}};
        } else {
            parts = {{0, data.size()}};
        }
        for (size_t i = 0; i < parts.size(); ++i) {
            size_t n = parts[i].second - parts[i].first;
            std::vector<uint8_t> r(10 + n);
            PutBe16(&r[0], static_cast<uint16_t>(-6));
            PutBe16(&r[2], static_cast<uint16_t>(dataType));
            PutBe16(&r[4], 0);
            bool last = i + 1 == parts.size();
            // Size and end mark share one word. Only the final record carries the mark, which
            // tells the client that the data are complete.
            PutBe16(&r[8], static_cast<uint16_t>(n | (last ? kObjDataLastPart : 0)));
            std::memcpy(&r[10], &data[parts[i].first], n);
            if (!peer_->Xmit(8 | kReplyBit, r.data(), static_cast<uint32_t>(r.size()))) return false;
        }
        if (form == "value" && dataType == kChallengeDataType && type == kChallengeValueType) {
            out_->Log("challenge sent in %zu record(s)", parts.size());
        } else {
            out_->Log("challenge sent in %zu record(s) form=%s datatype=%d type=%d", parts.size(), form.c_str(),
                      dataType, type);
        }
        return true;
    }

    bool Serve(const Step& s) {
        if (s.args.empty()) return false;
        // The step accepts these codes in any order and any mix; count limits the requests in
        // total, not for each code.
        std::set<int> codes;
        std::stringstream list(s.args[0]);
        std::string c;
        while (std::getline(list, c, ',')) codes.insert(std::atoi(c.c_str()));
        long count = s.Number("count", 1);
        size_t size = static_cast<size_t>(s.Number("size", 36));
        // The reply pattern starts at byte 36, so a smaller record has no room for the fixed part;
        // sizes above 1044 are cut.
        if (size < 36) size = 36;
        if (size > 1044) size = 1044;
        bool quiet = s.Has("quiet");
        for (long k = 0; k < count; ++k) {
            int cmd = 0;
            std::vector<uint8_t> p;
            if (!peer_->Next(&cmd, &p)) return false;
            if (!codes.count(cmd) || p.size() < 4) {
                out_->Log("serve: unexpected %d len=%zu", cmd, p.size());
                return false;
            }
            if (!quiet) out_->Log("request %d %s", cmd, Hex(p.data(), p.size()).c_str());
            std::vector<uint8_t> r(size);
            // The first four bytes stay zero, which is the error 0, and the request's first two
            // numbers follow. The size test above makes sure those numbers exist.
            std::memcpy(&r[4], &p[0], 4);
            // Each padding byte holds the low byte of its own offset (byte 300 holds 44), so
            // shifted or lost data can be seen.
            for (size_t j = 36; j < size; ++j) r[j] = static_cast<uint8_t>(j);
            if (!peer_->Xmit(cmd | kReplyBit, r.data(), static_cast<uint32_t>(r.size()))) return false;
        }
        out_->Log("served %ld", count);
        return true;
    }

    bool Logoff(const Step&) {
        int cmd = 0;
        std::vector<uint8_t> p;
        if (!peer_->Next(&cmd, &p)) return false;
        out_->Log("recv %d len=%zu", cmd, p.size());
        // The request is logged before this test, so the transcript shows what came in place of
        // the logoff.
        if (cmd != 5) return false;
        uint8_t r[14] = {};
        PutBe32(r + 2, 60);
        if (!peer_->Xmit(5 | kReplyBit, r, sizeof r)) return false;
        out_->Log("logoff answered");
        return true;
    }

private:
    // Compares the login with the options the step gives; an option left out is not checked. It
    // goes on after a mismatch, so one run logs all that differ.
    bool Check(const Step& s, const LoginRecord& l) {
        bool ok = true;
        if (s.Has("user") && l.user != Option(s, "user")) {
            out_->Log("wrong user");
            ok = false;
        }
        if (s.Has("method") && l.method != s.Number("method", 0)) {
            out_->Log("wrong method");
            ok = false;
        }
        if (l.method == 0 && s.Has("password") && l.password != Option(s, "password")) {
            out_->Log("wrong password");
            ok = false;
        }
        // This holds whatever the step says: with a method other than 0 the password place must
        // not carry a password.
        if (l.method != 0 && !l.password.empty()) {
            out_->Log("password sent with method %d", l.method);
            ok = false;
        }
        if (s.Has("response")) {
            const FieldRecord* answer = nullptr;
            // The loop does not stop at a match, so the last answer sent counts when the client
            // sent several.
            for (const FieldRecord& f : fields_)
                if (f.obj == -6 && f.field == 1002) answer = &f;
            std::string want = Option(s, "response");
            if (!answer || answer->type != 122 ||
                std::string(answer->value.begin(), answer->value.end()) != want) {
                out_->Log("wrong response");
                ok = false;
            } else {
                out_->Log("response ok");
            }
        }
        // An answer belongs to one login; left in place, it could satisfy the check of a later
        // one.
        fields_.clear();
        return ok;
    }

    Peer* peer_;
    Transcript* out_;
    std::vector<FieldRecord> fields_;
};

}  // namespace

void AddCoreVerbs(Peer* peer, Transcript* out) {
    // Each verb holds a share of the Core, which therefore lives as long as any of them. Peer and
    // transcript are plain pointers and must outlive the verbs.
    auto core = std::make_shared<Core>(peer, out);
    peer->AddVerb("login", [core](const Step& s) { return core->Login(s); });
    peer->AddVerb("login-reply", [core](const Step& s) { return core->LoginReply(s); });
    peer->AddVerb("challenge", [core](const Step& s) { return core->Challenge(s); });
    peer->AddVerb("serve", [core](const Step& s) { return core->Serve(s); });
    peer->AddVerb("logoff", [core](const Step& s) { return core->Logoff(s); });
}

}  // namespace peer
