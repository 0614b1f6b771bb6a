// Packet checksums, scrambling, record packing and byte-order conversion.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/debug_out.h"
#include "link/byteorder.h"
#include "link/checksum.h"
#include "link/records.h"

namespace {

// The debug sink is a plain function without a context argument, so the captured text has to live
// outside the test. Pieces are appended, which lets a search match a message that arrives in
// several calls.
std::string gRecordsTrace;
void CaptureRecordsTrace(const char* text) { gRecordsTrace += text; }

// Installs the capturing sink for one scope. The destructor puts the previous sink back even when
// an ASSERT leaves the test early, so later tests do not write into this string.
struct TraceCapture {
    TraceCapture() {
        gRecordsTrace.clear();
        old = TQSetDebugSink(CaptureRecordsTrace);
    }
    ~TraceCapture() { TQSetDebugSink(old); }
    TQDebugSink old;
};

std::vector<uint8_t> Bytes(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

}  // namespace

TEST(Checksums, KnownValues) {
    auto abc = Bytes("abc");
    // 0x61 + 0x62 + 0x63 = 0x126, a plain byte sum.
    EXPECT_EQ(CalcCS(abc.data(), 3), 0x0126);
    EXPECT_EQ(CalcChkSum(abc.data(), 3), 0x0126);
    uint8_t five[] = {1, 2, 3, 4, 5};
    // Bytes are taken as big-endian 32-bit words and the short last word is padded with zeros:
    // 0x01020304 + 0x05000000 = 0x06020304, then the halves are added, 0x0602 + 0x0304 = 0x0906.
    EXPECT_EQ(CalcCS4(five, 5), 0x0906);
    auto digits = Bytes("123456789");
    // 0x31C3 is the usual check value of the CRC-16 with polynomial 0x1021 and a zero start.
    EXPECT_EQ(CalcCRC4(digits.data(), 9), 0x31C3);
    // Word sum folding carries: 0xFFFFFFFF + 1 wraps to 0, then folds to 0.
    uint8_t ff[] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1};
    // Adding the lost carry back in would give 1, so the zero pins down that the carry out of 32
    // bits is dropped.
    EXPECT_EQ(CalcCS4(ff, 8), 0x0000);
    uint8_t big[] = {0x80, 0x00, 0xFF, 0xFF};
    // The sum is 0x17FFF and the cast leaves 0x7FFF: the carry out of the final 16-bit addition is
    // dropped too.
    EXPECT_EQ(CalcCS4(big, 4), static_cast<uint16_t>(0x8000 + 0xFFFF));
}

TEST(Checksums, ScramblingKeepsHeaderAndRunsOnAcrossPackets) {
    // Length 8 is a header with no payload, 9 and 11 end in a partial group of one and three
    // bytes, 12 is exactly one group, and 1052 is the 8-byte header plus the largest record of
    // 1044.
    for (uint32_t len : {8u, 9u, 11u, 12u, 40u, 1052u}) {
        // The four spare zero bytes reveal a write past the packet when the last group is short.
        std::vector<uint8_t> pkt(len + 4);
        for (uint32_t i = 0; i < len; ++i) pkt[i] = static_cast<uint8_t>(i * 7 + 1);
        std::vector<uint8_t> orig = pkt;
        uint32_t state = 0x01020304u, start = state;
        uint16_t crc = CalcCRC4e(pkt.data(), len, &state);
        EXPECT_EQ(std::memcmp(pkt.data(), orig.data(), 8), 0) << len;
        EXPECT_EQ(crc, CalcCRC4(pkt.data(), len)) << len;  // checksum covers the scrambled bytes
        // Rounded up, so a partial group counts as a whole one: lengths 9, 11 and 12 each give 1,
        // and length 8 gives 0.
        uint32_t groups = (len - 8 + 3) / 4;
        if (len > 8) {
            EXPECT_NE(std::memcmp(pkt.data() + 8, orig.data() + 8, len - 8), 0) << len;
        }
        EXPECT_EQ(std::memcmp(pkt.data() + len, orig.data() + len, 4), 0) << "bytes after the packet stay";
        uint32_t expectState = start;
        // The state advances one multiply-and-add step per group, however few bytes the group
        // holds. Sender and receiver must agree on this, or the next packet would be descrambled
        // from the wrong state.
        for (uint32_t g = 0; g < groups; ++g) expectState = expectState * kZOVScrambleMul + kZOVScrambleInc;
        EXPECT_EQ(state, expectState) << len;
        // The receiver descrambles with the same start and ends in the same state.
        uint32_t rx = start;
        std::vector<uint8_t> out(len);
        // The header travels unscrambled, so just the part after its 8 bytes is passed. For length
        // 8 that is zero bytes and the state must stay where it started.
        CopyPktCRC(pkt.data() + 8, out.data(), len - 8, &rx);
        EXPECT_EQ(std::memcmp(out.data(), orig.data() + 8, len - 8), 0) << len;
        EXPECT_EQ(rx, state) << len;
    }
    // The same payload twice: scrambled differently, word sum over scrambled bytes.
    uint8_t a[20], b[20];
    for (int i = 0; i < 20; ++i) a[i] = b[i] = static_cast<uint8_t>(i);
    uint32_t state = 99;
    // The state left by the first call feeds the second. Each packet has 12 payload bytes, so b
    // starts three steps further on than a and equal payloads come out different.
    uint16_t sa = CalcCS4e(a, 20, &state);
    uint16_t sb = CalcCS4e(b, 20, &state);
    EXPECT_NE(std::memcmp(a + 8, b + 8, 12), 0);
    EXPECT_EQ(sa, CalcCS4(a, 20));
    EXPECT_EQ(sb, CalcCS4(b, 20));
    // A short final group counts only the bytes inside the packet.
    uint8_t c[11] = {0};
    state = 0xFFFFFFFFu;
    // Three payload bytes remain after the header. The scrambling step yields four, and counting
    // the fourth in the sum would make it disagree with CalcCS4, which sees 11 bytes.
    uint16_t sc = CalcCS4e(c, 11, &state);
    EXPECT_EQ(sc, CalcCS4(c, 11));
}

// PackReq derives the payload length from the code, the subtype at offset 2 and, for some
// requests, a count stored in the record. The record is filled in host order and the payload comes
// out in wire order.
TEST(Records, RequestPackingVectors) {
    TraceCapture tc;
    tReqData r{};
    uint8_t payload[kZOVMaxRecord];
    uint32_t len = 0;
    // Code 9 subtype 1: strings of 3 and 5 characters compacted from 22.
    ZOVPut16(r.bytes + 2, 1);
    // Strings carry their length in the first byte. The literal is split because a, b and c are
    // hex digits and would otherwise be read as part of the escape.
    std::memcpy(r.bytes + 22, "\x03" "abc", 4);
    std::memcpy(r.bytes + 46, "\x05" "hello", 6);
    ASSERT_EQ(PackReq(9, &r, payload, &len), 0);
    // 22 fixed bytes + 4 + 6: the second string moves up from offset 46 to 26, directly behind the
    // first.
    EXPECT_EQ(len, 32u);
    EXPECT_EQ(payload[26], 5);
    EXPECT_EQ(std::memcmp(payload + 27, "hello", 5), 0);
    EXPECT_EQ(ZOVGet16(r.bytes + 2), 1) << "the caller's record is not converted";
    tReqData back{};
    UnpackReq(9, payload, &back, len);
    // Unpacking spreads the strings out again to their fixed slots at 22 and 46.
    EXPECT_EQ(std::memcmp(back.bytes + 22, "\x03" "abc", 4), 0);
    EXPECT_EQ(std::memcmp(back.bytes + 46, "\x05" "hello", 6), 0);
    EXPECT_EQ(ZOVGet16(back.bytes + 2), 1);

    // Code 68 whose first number is 1100: too large, not sent.
    std::memset(&r, 0, sizeof r);
    ZOVPut16(r.bytes, 1100);
    // 1100 + 4 = 1104 exceeds the limit of 1044. The length is reset to 0, so the value left by
    // the previous call cannot be mistaken for a size to send.
    EXPECT_EQ(PackReq(68, &r, payload, &len), kZOVErrTooLarge);
    EXPECT_EQ(len, 0u);
    EXPECT_NE(gRecordsTrace.find("ZOV: PACKET TOO LARGE [68,1104]\n"), std::string::npos);

    // Each row stores one 16-bit value at offset `at` and gives the expected length. Where the
    // value is a count it is added to a fixed part: 9/6 gives 12 + 30 = 42, 9/1000 gives 10 + 50 =
    // 60. In 10/12 the top bit of 0x8005 is not part of the count, so the length is 8 + 5 = 13.
    struct Case {
        int code, sub;
        uint16_t at, value;
        uint32_t expect;
    } cases[] = {
        {4, 0, 0, 0, 40},       {9, 3, 0, 0, 46},        {9, 6, 10, 30, 42},     {9, 8, 6, 9, 0},
        {9, 15, 0, 0, 8},       {9, 17, 0, 0, 16},       {9, 29, 0, 0, 10},      {9, 2, 0, 0, 412},
        {9, 1000, 8, 50, 60},   {10, 6, 10, 7, 19},      {10, 12, 6, 0x8005, 13}, {10, 1, 0, 0, 244},
        {10, 1001, 10, 3, 15},  {20, 0, 0, 0, 32},       {50, 0, 0, 0, 225},     {68, 0, 0, 100, 104},
        {12, 0, 0, 0, 4},       {51, 0, 0, 0, 20},       {70, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::memset(&r, 0, sizeof r);
        ZOVPut16(r.bytes + 2, static_cast<uint16_t>(c.sub));
        ZOVPut16(r.bytes + c.at, c.value);
        // This subtype has its count in the single byte at 6, so it is written directly and does
        // not depend on the host's byte order. The length is 7 + 9 = 16, which replaces the 0 in
        // the table row.
        if (c.code == 9 && c.sub == 8) r.bytes[6] = 9;
        uint32_t expect = c.code == 9 && c.sub == 8 ? 16 : c.expect;
        ASSERT_EQ(PackReq(c.code, &r, payload, &len), 0) << c.code << "/" << c.sub;
        EXPECT_EQ(len, expect) << c.code << "/" << c.sub;
    }
    // Code 4 and 50 write the number 13 (big-endian on the wire).
    std::memset(&r, 0, sizeof r);
    // The record was just cleared, so the 13 can come from nowhere but PackReq itself. For code 50
    // it sits at the odd offset 29.
    PackReq(4, &r, payload, &len);
    EXPECT_EQ(payload[30], 0);
    EXPECT_EQ(payload[31], 13);
    PackReq(50, &r, payload, &len);
    EXPECT_EQ(payload[29], 0);
    EXPECT_EQ(payload[30], 13);
}

TEST(Records, ReplyPackingAndUnpacking) {
    tReplyData r{}, back{};
    uint8_t payload[kZOVMaxRecord];
    uint32_t len = 0;
    // Code 8 subtype 7: the two 32-bit numbers at 64 and 68 are converted.
    ZOVPut16(r.bytes + 2, 7);
    ZOVPut32(r.bytes + 64, 0x11223344u);
    ZOVPut32(r.bytes + 68, 0xA1B2C3D4u);
    ASSERT_EQ(PackReply(8, &r, payload, -1, &len, 2500), 0);
    EXPECT_EQ(len, 132u);
    EXPECT_EQ(payload[64], 0x11);
    EXPECT_EQ(payload[67], 0x44);
    EXPECT_EQ(payload[68], 0xA1);
    EXPECT_EQ(payload[2], 0);
    EXPECT_EQ(payload[3], 7);
    UnpackReply(8, payload, &back, len, 2500);
    EXPECT_EQ(ZOVGet32(back.bytes + 64), 0x11223344u);
    EXPECT_EQ(ZOVGet32(back.bytes + 68), 0xA1B2C3D4u);

    // Count subtypes: the old form for old clients and old servers.
    struct Case {
        // PackReply picks the form by the client's version and UnpackReply by the server's. Each
        // row pairs two versions that lead to the same form, as otherwise the count would be
        // misread.
        int clientVersion, serverVersion;
    } cases[] = {{2500, 2500}, {2300, 2400}};
    for (const Case& c : cases) {
        std::memset(&r, 0, sizeof r);
        ZOVPut16(r.bytes + 2, 12);
        // The top bit is a flag and the low bits are the count of 20. The new form sends the bytes
        // 0x80, 20 and the old form 1, 20, so both have the length 10 + 20 = 30, and unpacking
        // must give the same word back.
        ZOVPut16(r.bytes + 8, 0x8000 | 20);
        ASSERT_EQ(PackReply(8, &r, payload, -1, &len, c.clientVersion), 0);
        EXPECT_EQ(len, 30u);
        if (c.clientVersion < 2400) {
            EXPECT_EQ(payload[8], 1);   // flag
            EXPECT_EQ(payload[9], 20);  // count
        } else {
            EXPECT_EQ(payload[8], 0x80);
            EXPECT_EQ(payload[9], 20);
        }
        UnpackReply(8, payload, &back, len, c.serverVersion);
        EXPECT_EQ(ZOVGet16(back.bytes + 8), 0x8000 | 20) << c.clientVersion;
    }

    // Compacted strings of subtype 11 round-trip, and overlong ones stay in their slots.
    std::memset(&r, 0, sizeof r);
    ZOVPut16(r.bytes + 2, 11);
    std::memcpy(r.bytes + 14, "\x02" "ab", 3);
    std::memcpy(r.bytes + 43, "\x01" "c", 2);
    // An empty string still takes up its length byte in the packed form.
    std::memcpy(r.bytes + 64, "\x00", 1);
    std::memcpy(r.bytes + 86, "\x03" "xyz", 4);
    ASSERT_EQ(PackReply(8, &r, payload, -1, &len, 2500), 0);
    // 14 fixed bytes and four length bytes make 18, and the strings hold 2 + 1 + 0 + 3 = 6
    // characters.
    EXPECT_EQ(len, 18u + 6u);
    UnpackReply(8, payload, &back, len, 2500);
    EXPECT_EQ(std::memcmp(back.bytes + 14, "\x02" "ab", 3), 0);
    EXPECT_EQ(std::memcmp(back.bytes + 43, "\x01" "c", 2), 0);
    EXPECT_EQ(back.bytes[64], 0);
    EXPECT_EQ(std::memcmp(back.bytes + 86, "\x03" "xyz", 4), 0);
    // A hostile payload: the first string claims 200 characters.
    payload[14] = 200;
    UnpackReply(8, payload, &back, len, 2500);
    // The slot runs from 14 to 42: one length byte and 28 characters. With 24 bytes received, 9
    // remain after the length byte, so the second bound below is the tighter one here.
    EXPECT_LE(back.bytes[14], 28) << "bounded by the slot before offset 43";
    EXPECT_LE(back.bytes[14], len - 15) << "bounded by what arrived";

    // The connect reply arriving as a 22-byte request packet stays raw.
    uint8_t raw[22];
    for (int i = 0; i < 22; ++i) raw[i] = static_cast<uint8_t>(i + 1);
    tReqData req{};
    // A code 51 request packs to 20 bytes, so 22 marks the reply. Its fields lie elsewhere, with
    // the 32-bit number at 16 instead of 14, and converting it as a request would swap the wrong
    // bytes. The caller runs QVConvertReply on it afterwards.
    UnpackReq(51, raw, &req, 22);
    EXPECT_EQ(std::memcmp(req.bytes, raw, 22), 0);
    QVConvertReply(req.bytes, 51);
    EXPECT_EQ(ZOVGet16(req.bytes + 10), 0x0B0C);
    EXPECT_EQ(ZOVGet32(req.bytes + 16), 0x11121314u);
}

TEST(Records, NameRecords) {
    uint8_t buf[600];
    // With no flags set the record is the short form: two bytes, then the name with its length
    // byte.
    tQVNameInfo info{0, 0, 0, 0, 0};
    const unsigned char name[] = "\x05" "Alice";
    uint8_t* end = PackName(&info, name, nullptr, buf);
    EXPECT_EQ(end - buf, 2 + 6);
    EXPECT_EQ(std::memcmp(buf + 2, name, 6), 0);

    uint8_t extra[30];
    for (int i = 0; i < 30; ++i) extra[i] = static_cast<uint8_t>(i);
    info = {kQVNameFull, 0x01020304u, 0xC0A80001u, 30, 7};
    end = PackName(&info, name, extra, buf);
    // The full form has 14 fixed bytes, then the name, then the extra bytes.
    EXPECT_EQ(end - buf, 14 + 6 + 30);
    EXPECT_EQ(buf[6], 0xC0);  // address most significant first
    EXPECT_EQ(buf[10], 0);
    EXPECT_EQ(buf[11], 30);  // extra length most significant first

    tQVName got{};
    uint8_t room[10];
    // The room for extra bytes is smaller than the 30 in the record. 10 are copied and extraLen is
    // lowered to match, but the returned position must still pass all 30, or the next record would
    // be read from the middle of this one.
    const uint8_t* next = UnpackFatName(&got, buf, end, room, 10);
    EXPECT_EQ(next, end) << "position after all 30 extra bytes";
    EXPECT_EQ(uint16_t{got.info.extraLen}, 10);
    EXPECT_EQ(std::memcmp(room, extra, 10), 0);
    EXPECT_EQ(uint32_t{got.info.address}, 0xC0A80001u);
    EXPECT_EQ(uint32_t{got.info.id}, 0x01020304u);
    EXPECT_EQ(uint16_t{got.info.type}, 7);
    EXPECT_EQ(std::memcmp(got.name, name, 6), 0);

    // A 250-character name is cut to 200; the rest is skipped.
    uint8_t longRec[2 + 251];
    longRec[0] = longRec[1] = 0;
    longRec[2] = 250;
    std::memset(longRec + 3, 'n', 250);
    next = UnpackName(&got, longRec, longRec + sizeof longRec);
    EXPECT_EQ(next, longRec + sizeof longRec);
    EXPECT_EQ(got.name[0], 200);
    // A record that runs past the data is refused.
    EXPECT_EQ(UnpackName(&got, longRec, longRec + 100), nullptr);
}

// Converting a record out and back restores every number, for every code and
// every subtype the tables name; and the conversion does change the record.
TEST(ByteOrder, ConvertingTwiceIsTheIdentity) {
    // The fixed seed makes a failure repeat with the same bytes.
    std::mt19937 rng(42);
    const int subtypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                            24, 25, 26, 27, 29, 30, 31, 32, 33, 34, 35, 36, 41, 42, 43, 44, 45, 47, 48, 55, 60, 66,
                            999, 1000, 1234};
    int changedRequests = 0, changedReplies = 0;
    for (int code = 0; code < 80; ++code) {
        for (int sub : subtypes) {
            for (int variant = 0; variant < 2; ++variant) {
                uint8_t orig[kZOVMaxRecord], rec[kZOVMaxRecord];
                for (auto& b : orig) b = static_cast<uint8_t>(rng());
                ZOVPut16(orig + 2, static_cast<uint16_t>(sub));  // the subtype, host order
                ZOVPut16(orig + 10, static_cast<uint16_t>(sub % 40));
                // Some conversions depend on the record's contents as well as its code: reply 30
                // chooses its fields by bit 0x80 of byte 6. The two variants cover it set and
                // clear, and these writes come after the random fill so that it cannot overwrite
                // them.
                orig[6] = variant ? 0x80 : 0x00;
                ZOVPut16(orig, variant ? 21 : 3);

                std::memcpy(rec, orig, sizeof rec);
                QVConvertRequest(rec, code);
                QVPostConvertRequest(rec, code, 0);
                bool changed = std::memcmp(rec, orig, sizeof rec) != 0;
                // Undoing runs in reverse order. The second pass had put the subtype into wire
                // order, and it must be readable again before QVConvertRequest looks at the
                // record. The last argument gives the direction, 0 going out and 1 coming back.
                QVPostConvertRequest(rec, code, 1);
                QVConvertRequest(rec, code);
                ASSERT_EQ(std::memcmp(rec, orig, sizeof rec), 0) << "request " << code << "/" << sub;
                changedRequests += changed;

                for (int version : {2400, 2500}) {
                    std::memcpy(rec, orig, sizeof rec);
                    QVConvertReply(rec, code);
                    // The direction argument has the opposite sense from the request side: 1 going
                    // out, 0 coming back.
                    QVPreConvertReply(rec, code, 1, version);
                    changed = std::memcmp(rec, orig, sizeof rec) != 0;
                    QVPreConvertReply(rec, code, 0, version);
                    QVConvertReply(rec, code);
                    ASSERT_EQ(std::memcmp(rec, orig, sizeof rec), 0) << "reply " << code << "/" << sub;
                    changedReplies += changed;
                }
            }
        }
    }
    EXPECT_GT(changedRequests, 0);
    EXPECT_GT(changedReplies, 0);
}

TEST(ByteOrder, FieldsByCode) {
    // Request 51 (connect request): 10/2, 12/2, 14/4, 18/2 most significant first.
    uint8_t r[kZOVMaxRecord] = {};
    ZOVPut16(r + 10, 0x0400);
    ZOVPut16(r + 12, 0x0020);
    ZOVPut32(r + 14, 0xCAFEBABEu);
    ZOVPut16(r + 18, 0x00C8);
    r[8] = 0xC0;
    QVConvertRequest(r, 51);
    // The comparison starts at offset 8, so the two single bytes in front of the first number are
    // checked to stay unswapped.
    const uint8_t wire[] = {0xC0, 0, 0x04, 0x00, 0x00, 0x20, 0xCA, 0xFE, 0xBA, 0xBE, 0x00, 0xC8};
    EXPECT_EQ(std::memcmp(r + 8, wire, sizeof wire), 0);
    EXPECT_EQ(r[9], 0);

    // Request 9 subtype 6 packed: the subtype, 6/4 and 10/2 converted after the length is read.
    uint8_t q[kZOVMaxRecord] = {};
    ZOVPut16(q + 2, 6);
    ZOVPut32(q + 6, 0x01020304u);
    ZOVPut16(q + 10, 0x0506);
    QVConvertRequest(q, 9);
    EXPECT_EQ(ZOVGet16(q + 2), 6) << "the subtype stays readable for the length";
    QVPostConvertRequest(q, 9, 0);
    // Starts at offset 2. Bytes 4 and 5 belong to no converted field and stay zero.
    const uint8_t wire9[] = {0x00, 0x06, 0, 0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    EXPECT_EQ(std::memcmp(q + 2, wire9, sizeof wire9), 0);

    // Reply 30 with bit 0x80 of byte 6: 16/4 and 20/2 instead of the short form.
    uint8_t p[kZOVMaxRecord] = {};
    // The flag is a single byte, so it reads the same before and after conversion and can select
    // the fields in both directions.
    p[6] = 0x80;
    ZOVPut32(p + 16, 0x0A0B0C0Du);
    ZOVPut16(p + 20, 0x0E0F);
    QVConvertReply(p, 30);
    QVPreConvertReply(p, 30, 1, 2500);
    EXPECT_EQ(p[16], 0x0A);
    EXPECT_EQ(p[20], 0x0E);
    // An unknown reply code converts only its result.
    uint8_t u[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    QVConvertReply(u, 99);
    const uint8_t wantU[] = {2, 1, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(std::memcmp(u, wantU, 8), 0);
}
