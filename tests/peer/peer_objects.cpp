/*
 * Gives the peer script verbs with which it plays the server of opened objects. AddObjectVerbs
 * binds the verbs to one shared Objects instance, which takes client requests from the peer,
 * builds big-endian records and sends them back with the reply bit set. open-reply, serve-rows and
 * take first wait for a request and fail on an unexpected code, while rows, end-of-data and field
 * send at once. No state about an object is kept between verbs, so a script must itself open an
 * object before sending its rows, and send the end of data last.
 */
#include "tests/peer/peer_objects.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/peer/peer_listrecords.h"
#include "tests/peer/peer_records.h"

namespace peer {
namespace {

// Or'ed into a code to mark the message as a reply: object data 8 goes out as 0x88.
constexpr int kReplyBit = 0x80;
constexpr int kObjData = 8;

// An absent key and an empty value both come back as an empty string, so callers that must tell
// them apart ask Has first.
std::string Option(const Step& s, const std::string& key) {
    auto it = s.options.find(key);
    return it == s.options.end() ? std::string() : it->second;
}

// Holds two borrowed pointers and nothing else. A verb returns false when its arguments are too
// few, a request does not come or has the wrong code, or a send fails.
class Objects {
public:
    Objects(Peer* peer, Transcript* out) : peer_(peer), out_(out) {}

    // Reply 7, 60 or 62 (36 bytes): error, type, sub type, object id, a word,
    // the window info whose first two words count the rows to come, flags
    // (32-bit at 30) and the charset at 34. Replies 63 and 68 carry the row
    // (word at 2) and the container (word at 4) of the object opened, and the
    // same 36 bytes from offset 8.
    bool OpenReply(const Step& s) {
        const int reply = static_cast<int>(s.Number("reply", 7));
        const bool withRow = reply == 63 || reply == 68;
        // With reply=62 the request awaited is 7, with reply=63 it is 63, and an explicit request=
        // overrides both.
        const int request = static_cast<int>(s.Number("request", withRow ? reply : 7));
        int cmd = 0;
        std::vector<uint8_t> p;
        if (!peer_->Next(&cmd, &p)) return false;
        // Logged before the code is checked, so that a mismatch still shows in the transcript what
        // the client sent.
        out_->Log("open request %d %s", cmd, Hex(p.data(), p.size()).c_str());
        if (cmd != request) return false;
        std::vector<uint8_t> out(withRow ? 44 : 36);
        // The shared 36 bytes are written through r, so one set of offsets serves both layouts:
        // the object id at r + 4 lands at byte 4 of a short reply and at byte 12 of a long one.
        uint8_t* r = out.data() + (withRow ? 8 : 0);
        PutBe16(out.data(), static_cast<uint16_t>(s.Number("error", 0)));
        if (withRow) {
            PutBe16(out.data() + 2, static_cast<uint16_t>(s.Number("row", 0)));
            PutBe16(out.data() + 4, static_cast<uint16_t>(s.Number("container", 0)));
            // The long form carries the error twice, at byte 0 and again at the head of the shared
            // part.
            PutBe16(r, static_cast<uint16_t>(s.Number("error", 0)));
        }
        r[2] = static_cast<uint8_t>(s.Number("type", 2));
        r[3] = static_cast<uint8_t>(s.Number("sub", 0));
        PutBe16(r + 4, static_cast<uint16_t>(s.Number("id", 0)));
        PutBe16(r + 6, static_cast<uint16_t>(s.Number("code", 0)));
        PutBe16(r + 8, static_cast<uint16_t>(s.Number("rows", 0)));
        PutBe16(r + 10, static_cast<uint16_t>(s.Number("form", 0)));
        PutBe32(r + 30, static_cast<uint32_t>(s.Number("flags", 0)));
        PutBe16(r + 34, static_cast<uint16_t>(s.Number("charset", 0)));
        return peer_->Xmit(reply | kReplyBit, out.data(), static_cast<uint32_t>(out.size()));
    }

    bool Rows(const Step& s) {
        if (s.args.size() < 2) return false;
        int16_t id = static_cast<int16_t>(std::atoi(s.args[0].c_str()));
        long count = std::atol(s.args[1].c_str());
        long from = s.Number("from", 0);
        std::string prefix = s.Has("name") ? Option(s, "name") : "row";
        ListEntry e;
        e.type = static_cast<uint8_t>(s.Number("type", 4));
        e.status = static_cast<uint16_t>(s.Number("status", 0));
        // A count of zero or less sends nothing and still succeeds.
        for (long i = from; i < from + count; ++i) {
            // One row with an explicit name bears it unchanged. With name=Inbox from=3, a count of
            // 1 gives "Inbox", while a count of 2 gives "Inbox3" and "Inbox4".
            std::string name = count == 1 && s.Has("name") ? prefix : prefix + std::to_string(i);
            std::vector<uint8_t> r =
                EncodeFatListInfo({id, static_cast<int16_t>(i)}, e, {TextField(8010, name)});
            if (!peer_->Xmit(kObjData | kReplyBit, r.data(), static_cast<uint32_t>(r.size()))) return false;
        }
        out_->Log("rows %d sent %ld", id, count);
        return true;
    }

    // Answers each open (request 7) with COUNT fat rows of container ID, each
    // `size` bytes of reply data, then the end of data; `times` opens in all.
    bool ServeRows(const Step& s) {
        if (s.args.size() < 2) return false;
        const auto id = static_cast<int16_t>(std::atoi(s.args[0].c_str()));
        const long count = std::atol(s.args[1].c_str());
        const long times = s.Number("times", 1);
        const auto size = static_cast<size_t>(s.Number("size", 200));
        // The rows are encoded once, before the first request is awaited, so repeated opens get
        // identical bytes and no encoding falls between request and answer.
        std::vector<std::vector<uint8_t>> rows;
        // A negative count must not reach the cast, where it would turn into a huge size and make
        // reserve throw.
        rows.reserve(static_cast<size_t>(std::max(count, 0L)));
        ListEntry e;
        e.type = 4;
        for (long i = 0; i < count; ++i) {
            std::vector<FieldRecord> fields = {TextField(8010, "row" + std::to_string(i))};
            // This first encoding shows how long the row is without filler.
            std::vector<uint8_t> r = EncodeFatListInfo({id, static_cast<int16_t>(i)}, e, fields);
            // A raw field (4 bytes of header, 2 of type) brings the row to its size.
            if (r.size() + 6 < size) {
                // A row of 60 bytes with size=200 gets 200 - 60 - 6 = 134 filler bytes, which with
                // the field's own 6 make 200. Rows already within six bytes of the size, or beyond
                // it, go out as they are.
                fields.push_back(BytesField(1100, std::vector<uint8_t>(size - r.size() - 6, 0x5A)));
                r = EncodeFatListInfo({id, static_cast<int16_t>(i)}, e, fields);
            }
            rows.push_back(std::move(r));
        }
        uint8_t end[10] = {};
        PutBe16(end, static_cast<uint16_t>(id));
        PutBe16(end + 2, 24);
        // The length word is zero with its top bit set, the bit that also marks the last piece of
        // data in the field records.
        PutBe16(end + 8, 0x8000);
        for (long t = 0; t < times; ++t) {
            int cmd = 0;
            std::vector<uint8_t> p;
            if (!peer_->Next(&cmd, &p)) return false;
            // Any other request ends the verb, and since it has been taken from the peer, a later
            // verb will not see it again.
            if (cmd != 7) {
                out_->Log("serve-rows: unexpected %d len=%zu", cmd, p.size());
                return false;
            }
            for (const std::vector<uint8_t>& r : rows)
                if (!peer_->Xmit(kObjData | kReplyBit, r.data(), static_cast<uint32_t>(r.size()))) return false;
            if (!peer_->Xmit(kObjData | kReplyBit, end, sizeof end)) return false;
        }
        out_->Log("served rows %ld times", times);
        return true;
    }

    // Sends the same ten bytes that close ServeRows, for scripts that send their rows with the
    // rows verb.
    bool EndOfData(const Step& s) {
        if (s.args.empty()) return false;
        uint8_t r[10] = {};
        PutBe16(r, static_cast<uint16_t>(std::atoi(s.args[0].c_str())));
        PutBe16(r + 2, 24);
        PutBe16(r + 8, 0x8000);
        return peer_->Xmit(kObjData | kReplyBit, r, sizeof r);
    }

    bool Field(const Step& s) {
        if (s.args.size() < 2) return false;
        FieldRecord f;
        int16_t field = static_cast<int16_t>(std::atoi(s.args[1].c_str()));
        if (s.Has("text")) {
            f = TextField(field, Option(s, "text"));
        } else if (s.Has("short")) {
            f = ShortField(field, static_cast<int16_t>(s.Number("short", 0)));
        } else {
            // Reached also when no value option is given, which sends a long of 0. When several
            // are given, text wins over short and short over long.
            f = LongField(field, static_cast<int32_t>(s.Number("long", 0)));
        }
        std::vector<uint8_t> fields = EncodeFields({f});
        // One field: the record's data is the value (type word and bytes)
        // without the field id and length.
        std::vector<uint8_t> r(10);
        PutBe16(&r[0], static_cast<uint16_t>(std::atoi(s.args[0].c_str())));
        PutBe16(&r[2], static_cast<uint16_t>(field));
        PutBe16(&r[4], static_cast<uint16_t>(s.Number("index", 0)));
        // The length leaves out the four bytes of field id and length. A short has a type word and
        // two value bytes, so the word is 4 | 0x8000 = 0x8004. The value must stay below 0x8000
        // bytes or its length would run into the flag bit.
        PutBe16(&r[8], static_cast<uint16_t>((fields.size() - 4) | 0x8000));
        r.insert(r.end(), fields.begin() + 4, fields.end());
        return peer_->Xmit(kObjData | kReplyBit, r.data(), static_cast<uint32_t>(r.size()));
    }

    bool Take(const Step& s) {
        if (s.args.empty()) return false;
        int code = std::atoi(s.args[0].c_str());
        long count = s.Number("count", 1);
        // Requests are taken one by one and the first with another code stops the verb, already
        // logged. A count of zero takes nothing and succeeds.
        for (long k = 0; k < count; ++k) {
            int cmd = 0;
            std::vector<uint8_t> p;
            if (!peer_->Next(&cmd, &p)) return false;
            out_->Log("take %d %s", cmd, Hex(p.data(), p.size()).c_str());
            if (cmd != code) return false;
        }
        return true;
    }

private:
    Peer* peer_;
    Transcript* out_;
};

}  // namespace

void AddObjectVerbs(Peer* peer, Transcript* out) {
    // The lambdas share ownership, so the instance lives as long as a registered verb does. The
    // peer and transcript are not owned and must outlive the last verb call.
    auto objects = std::make_shared<Objects>(peer, out);
    peer->AddVerb("open-reply", [objects](const Step& s) { return objects->OpenReply(s); });
    peer->AddVerb("rows", [objects](const Step& s) { return objects->Rows(s); });
    peer->AddVerb("serve-rows", [objects](const Step& s) { return objects->ServeRows(s); });
    peer->AddVerb("end-of-data", [objects](const Step& s) { return objects->EndOfData(s); });
    peer->AddVerb("field", [objects](const Step& s) { return objects->Field(s); });
    peer->AddVerb("take", [objects](const Step& s) { return objects->Take(s); });
}

}  // namespace peer
