// Byte order of every request and reply code, field by field: a record whose
// bytes all differ is converted to the wire and back, and each number the
// protocol's tables name must come out most significant byte first while every
// other byte stays where it was. The expected records are built here from the
// field lists below, written down from the protocol's tables, not from the
// conversion code.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "link/byteorder.h"
#include "link/records.h"

namespace {

// A field list: "30/2" a 16-bit number at 30, "6/4" a 32-bit one, "s16" a
// length-prefixed string at 16 (left as it is, given an empty string), "F8"
// the file-information record at 8, "M6" the Mac file-information record at 6.
std::string Expand(const std::string& spec) {
    // Rewrites the F and M shorthands as plain entries by adding the record's start to each
    // relative offset; other words pass through. "F8" becomes "10/4 16/2 18/2 20/2 22/2 s24 s48
    // 78/4 82/4 86/4 90/4", and "M6" becomes "6/4 10/4 14/2 48/4 52/4 56/4 60/4". Host and Wire
    // know only the plain forms, so field lists must go through here first.
    std::istringstream in(spec);
    std::string out, w;
    auto add = [&](int at, const char* fields) {
        std::istringstream f(fields);
        std::string x;
        while (f >> x) {
            if (x[0] == 's') {
                out += " s" + std::to_string(at + std::stoi(x.substr(1)));
            } else {
                size_t slash = x.find('/');
                // The tail from the slash on is copied unchanged: only the offset moves, never the
                // width.
                out += " " + std::to_string(at + std::stoi(x.substr(0, slash))) + x.substr(slash);
            }
        }
    };
    while (in >> w) {
        if (w[0] == 'F') {
            add(std::stoi(w.substr(1)), "2/4 8/2 10/2 12/2 14/2 s16 s40 70/4 74/4 78/4 82/4");
        } else if (w[0] == 'M') {
            add(std::stoi(w.substr(1)), "0/4 4/4 8/2 42/4 46/4 50/4 54/4");
        } else {
            out += " " + w;
        }
    }
    return out;
}

// Always the size of the largest record, so that comparing whole records also catches a conversion
// that touches bytes outside the listed fields. As a struct it can be copied and passed by value.
struct Record {
    uint8_t b[kZOVMaxRecord];
};

// The host-order record: every byte differs from its neighbours; strings empty.
Record Host(const std::string& fields) {
    Record r;
    // Because 7 is odd, the pattern modulo 256 repeats only after 256 bytes: it runs 1, 8, 15 and
    // so on, and wraps from 253 at index 36 to 4 at index 37. Reversing a field of two or four
    // bytes therefore always changes it, and a field that was missed shows up.
    for (int i = 0; i < kZOVMaxRecord; ++i) r.b[i] = static_cast<uint8_t>(i * 7 + 1);
    std::istringstream in(fields);
    std::string w;
    while (in >> w) {
        // Only the length byte is cleared; the bytes after it keep their pattern, so a conversion
        // that touches them is noticed.
        if (w[0] == 's') r.b[std::stoi(w.substr(1))] = 0;
    }
    return r;
}

// Builds the expected wire record by reversing each numeric field in place. With Host's pattern,
// "6/4" turns the bytes 43 50 57 64 into 64 57 50 43. The record comes in by value, so the
// caller's host record is left for the comparison after the way back. The entries of a list must
// not overlap, or the shared bytes would be moved twice.
Record Wire(Record r, const std::string& fields) {
    std::istringstream in(fields);
    std::string w;
    while (in >> w) {
        if (w[0] == 's') continue;
        size_t slash = w.find('/');
        int at = std::stoi(w.substr(0, slash));
        int width = std::stoi(w.substr(slash + 1));
        std::reverse(r.b + at, r.b + at + width);
    }
    return r;
}

// Lists the indexes of the differing bytes for a failure message, such as " @6 @7", and is empty
// when the records agree. It stops once the text reaches 200 characters, so a wholly wrong record
// stays readable.
std::string Diff(const Record& got, const Record& want) {
    std::string d;
    for (int i = 0; i < kZOVMaxRecord && d.size() < 200; ++i) {
        if (got.b[i] != want.b[i]) d += " @" + std::to_string(i);
    }
    return d;
}

bool InList(int v, std::initializer_list<int> l) {
    for (int x : l) {
        if (x == v) return true;
    }
    return false;
}

// Requests: the fields of code and subtype (the 16-bit number at 2 for codes 9,
// 10 and 11; the 16-bit number at 0 for codes 64 and 65).
std::string RequestFields(int code, int sub) {
    switch (code) {
        case 4: return "30/2 32/2 36/2 38/2 s0 s16";
        case 7: return "0/2 2/2 4/2";
        case 9: {
            // The subtype at 2 is itself a number in the list, so it is swapped along with the
            // fields it selects. On the way back it arrives in wire order.
            std::string base = "0/2 2/2 4/2 ";
            if (sub == 1 || sub == 2) return base + "8/4 14/2 16/2 18/2 20/2";
            if (sub == 3) return base + "44/2";
            if (sub == 8) return base + "s6";
            if (InList(sub, {15, 16, 48})) return base + "6/2";
            if (sub == 17) return base + "6/2 8/2 10/2 12/2";
            if (sub == 18) return base + "8/2 10/2 12/4 16/2";
            if (sub == 29) return base + "6/4";
            if (InList(sub, {6, 12, 20, 32, 36, 41, 42, 44})) return base + "6/4 10/2";
            // The boundary is tested from both sides: 999 has only the base fields, while 1000 and
            // 1500 add two more.
            if (sub >= 1000) return base + "6/2 8/2";
            return base;
        }
        case 10: {
            std::string base = "0/2 2/2 4/2 ";
            if (sub == 12 || sub == 13) return base + "6/2";
            if (sub == 21) return base + "8/4";
            // Unlike codes 9 and 11, where an unlisted subtype leaves just the base, every other
            // subtype of code 10 carries these two numbers.
            return base + "6/4 10/2";
        }
        case 11: {
            std::string base = "0/2 2/2 ";
            if (sub == 1 || sub == 7) return base + "4/2";
            if (InList(sub, {6, 12, 36})) return base + "4/4 8/2 10/4";
            return base;
        }
        case 12: case 18: case 53: return "0/2";
        case 13: return "26/2 28/2 30/2 32/2 34/2 36/2 38/2 42/2 44/2 46/2 48/2 s2";
        case 15: case 16: case 17: return "0/2 2/2 4/2 6/2 8/2 10/2 12/2 14/2 16/2 18/2 20/2 22/2";
        case 19: case 29: case 55: case 57: case 68: return "0/2 2/2";
        case 20: return "0/2 2/2 4/4 8/4 12/4";
        // The string at 16 sits in the gap of the M6 record, between its number at 14 and its next
        // one at 48.
        case 21: case 27: return "0/2 2/2 4/2 M6 s16";
        case 22: return "0/2 2/2 6/2 8/4";
        case 24: case 25: case 63: return "0/2 2/2 4/2";
        case 26: return "0/2 2/2 4/2 6/4";
        case 30: case 59: return "0/2 2/2 4/2 s10";
        case 34: return "0/2 2/2 4/2 6/2";
        case 41: return "s6";
        case 50: return "29/2";
        case 51: return "10/2 12/2 14/4 18/2";
        case 52: return "42/2 44/2 48/2 50/2";
        case 56: return "34/2";
        case 58: return "0/2 2/2 s4";
        case 61: return "2/2";
        // The selecting number at 0 is not in the list, so it is expected to stay in host order on
        // the wire.
        case 64: case 65: return sub == 21 ? "2/2 4/2 8/4" : "2/2 4/2";
        case 66: return "0/2 2/2 4/4 8/2 10/4 14/2";
        // A code without a list is expected to come through with every byte unchanged.
        default: return "";
    }
}

// Replies: by code and subtype (the byte at 2 for codes 7, 60 and 62; the
// 16-bit number at 2 for code 8; bit 0x80 of byte 6 for codes 30 and 59; the
// object type byte at 10 for codes 63 and 68) and, for code 8, the server version.
std::string ReplyFields(int code, int sub, int version) {
    switch (code) {
        case 4: return "0/2 2/2 4/2 6/4 10/4 14/4 18/2 20/2 22/2 32/2 34/4 38/4 42/4 s46";
        case 5: return "0/2 2/4 6/4 10/4";
        case 7: case 60: case 62: {
            // The selector at 2 is a single byte and so is missing from the list; bytes 2 and 3
            // must stay as they are.
            std::string base = "0/2 4/2 6/2 30/4 34/2 ";
            if (InList(sub, {0, 1, 2, 10, 19, 24, 25, 26, 27, 28})) return base + "8/2 10/2 12/2 14/2 16/2 18/2 24/2";
            if (InList(sub, {3, 4, 5, 12, 16, 17, 22, 29, 31, 32})) return base + "8/2 10/2 12/4 16/2 18/2 20/2 22/2 24/2";
            if (sub == 11) return base + "10/2 12/2 14/4 18/2";
            if (sub == 13) return base + "8/2";
            return base;
        }
        case 8: {
            std::string base = "0/2 2/2 4/2 ";
            if (sub == 1) return base + "10/4 16/2 18/2 20/2 22/2";
            if (sub == 3) return base + "8/4 12/2 14/2";
            // The range runs from 55 to 66 inclusive; the subtype table holds both ends and 67,
            // which falls through to the base fields.
            if (InList(sub, {4, 5, 14, 34}) || (sub >= 55 && sub <= 66)) return base + "8/2";
            if (sub == 7) return base + "10/4 16/2 18/2 20/2 22/2 64/4 68/4 s24";
            if (sub == 11) return base + "10/4";
            if (InList(sub, {19, 29, 30})) return base + "34/4 s10";
            if (sub == 21) return base + "10/4 s14";
            if (sub == 22) return base + "8/2 10/2 s12";
            if (sub == 23) return base + "s8";
            if (sub == 25) return base + "s8 s32";
            if (sub == 26) return base + "10/2 12/2";
            if (sub == 27) return base + "F8";
            if (sub == 33) return base + "10/4 s14 s43 s64 s86";
            // The two records adjoin: the last number of F8 fills bytes 90 to 93 and M94 starts at
            // 94. The string at 104 lies in the gap of M94 between its numbers at 102 and 136.
            if (sub == 43) return base + "F8 M94 s104";
            if (sub == 45) return base + "8/2 10/4";
            if (sub >= 1000 || InList(sub, {6, 12, 13, 20, 32, 35, 36, 41, 42, 44, 47}))
                return version > 2440 ? base + "8/2" : base;
            return base;
        }
        case 9: case 10: case 11: case 15: case 16: case 17: case 24: case 25: case 26: return "0/2 2/2 4/2";
        case 12: return "0/2 2/2";
        case 13: return "0/2 2/2 4/2 6/2";
        case 19: return "0/2 2/2 4/2 6/4 10/4 14/4";
        case 21: case 27: return "0/2 2/2 4/2 6/4";
        case 22: return "0/2 2/2 M8 s18";
        case 30: case 59: return sub ? "0/2 2/2 16/4 20/2 s24" : "0/2 2/2 s9";
        case 38: return "0/2 4/2";
        case 39: return "s0";
        case 41: return "0/2 2/2 6/4 10/4 14/4 18/4";
        case 51: return "0/2 10/2 12/2 14/2 16/4 20/2";
        case 54: return "0/2 2/2 30/4 36/2 38/2 40/2 42/2 98/2";
        case 63: case 68: {
            // From offset 8 on this is the layout of codes 7, 60 and 62 moved up by 8: their 30/4
            // is 38/4 here, and their 12/4 is 20/4. A change to one set of groups probably
            // concerns the other. The type bytes at 10 and 11 are not numbers to swap, so they are
            // not listed.
            std::string base = "0/2 2/2 4/2 6/2 8/2 12/2 14/2 38/4 42/2 ";
            if (InList(sub, {0, 1, 2, 10, 19, 24, 25, 26, 27, 28})) return base + "16/2 18/2 20/2 22/2 24/2 26/2 32/2";
            if (InList(sub, {3, 4, 5, 12, 16, 17, 22, 29, 31, 32})) return base + "16/2 18/2 20/4 24/2 26/2 28/2 30/2 32/2";
            if (sub == 11) return base + "18/2 20/2 22/4 26/2";
            if (sub == 13) return base + "16/2";
            return base;
        }
        // Unlike a request, a reply without a list of its own still has a 16-bit number at 0.
        default: return "0/2";
    }
}

// Holds the subtypes the field lists name, with unlisted neighbours and the edges of their ranges,
// such as 66 and 67 or 999 and 1000. A subtype added to a list needs an entry here to be tested.
const int kSubtypes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                         21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 40, 41, 42, 43,
                         44, 45, 46, 47, 48, 49, 55, 60, 66, 67, 999, 1000, 1500};

}  // namespace

TEST(ByteOrderVectors, EveryRequestCodeAndSubtype) {
    int checked = 0;
    for (int code = 0; code <= 70; ++code) {
        for (int sub : kSubtypes) {
            bool bySub = code == 9 || code == 10 || code == 11 || code == 64 || code == 65;
            // Codes whose layout does not depend on a subtype run once, with 0.
            if (!bySub && sub != 0) continue;
            std::string fields = Expand(RequestFields(code, sub));
            Record host = Host(fields);
            // The selector goes in after Host, which would overwrite it with the pattern, and
            // before Wire, so that the expected record holds it too.
            if (code == 64 || code == 65) {
                ZOVPut16(host.b, static_cast<uint16_t>(sub));
            } else if (bySub) {
                ZOVPut16(host.b + 2, static_cast<uint16_t>(sub));
            }
            Record want = Wire(host, fields);
            Record rec = host;
            QVConvertRequest(rec.b, code);
            // For requests 0 means towards the wire and 1 from it.
            QVPostConvertRequest(rec.b, code, 0);
            EXPECT_EQ(std::memcmp(rec.b, want.b, kZOVMaxRecord), 0)
                << "request " << code << " subtype " << sub << " to the wire:" << Diff(rec, want);
            // The way back makes the two calls in the opposite order, so that each undoes its
            // counterpart on the state that one left behind.
            QVPostConvertRequest(rec.b, code, 1);
            QVConvertRequest(rec.b, code);
            EXPECT_EQ(std::memcmp(rec.b, host.b, kZOVMaxRecord), 0)
                << "request " << code << " subtype " << sub << " from the wire:" << Diff(rec, host);
            ++checked;
        }
    }
    // Guards against a loop that skips too much: 66 codes run once and 5 run with all 55 subtypes,
    // which makes 341 checks.
    EXPECT_GT(checked, 250);
}

TEST(ByteOrderVectors, EveryReplyCodeAndSubtype) {
    int checked = 0;
    for (int code = 0; code <= 70; ++code) {
        for (int sub : kSubtypes) {
            bool byByte = code == 7 || code == 60 || code == 62;
            bool bySub = byByte || code == 8 || code == 63 || code == 68 || code == 30 || code == 59;
            if (!bySub && sub != 0) continue;
            // For these two codes sub is only a flag, so 0 and 1 cover both layouts.
            if ((code == 30 || code == 59) && sub > 1) continue;
            // The selector is one byte: 999 would be cut to 231 and no longer match the list
            // chosen for it.
            if (byByte && sub > 255) continue;
            for (int version : {2400, 2500}) {
                std::string fields = Expand(ReplyFields(code, sub, version));
                Record host = Host(fields);
                if (byByte) host.b[2] = static_cast<uint8_t>(sub);
                if (code == 8) ZOVPut16(host.b + 2, static_cast<uint16_t>(sub));
                if (code == 63 || code == 68) ZOVPut16(host.b + 10, static_cast<uint16_t>(sub));
                // Bit 0 is set in both values, so only bit 0x80 can tell the two layouts apart.
                if (code == 30 || code == 59) host.b[6] = static_cast<uint8_t>(sub ? 0x81 : 0x01);
                Record want = Wire(host, fields);
                Record rec = host;
                QVConvertReply(rec.b, code);
                // The direction flag runs opposite to that of the requests: here 1 means towards
                // the wire and 0 from it.
                QVPreConvertReply(rec.b, code, 1, version);
                EXPECT_EQ(std::memcmp(rec.b, want.b, kZOVMaxRecord), 0)
                    << "reply " << code << " subtype " << sub << " version " << version
                    << " to the wire:" << Diff(rec, want);
                QVPreConvertReply(rec.b, code, 0, version);
                QVConvertReply(rec.b, code);
                EXPECT_EQ(std::memcmp(rec.b, host.b, kZOVMaxRecord), 0)
                    << "reply " << code << " subtype " << sub << " version " << version
                    << " from the wire:" << Diff(rec, host);
                ++checked;
            }
        }
    }
    // The loops make 776 checks, 388 for each version, so the limit leaves room for changes to the
    // subtype table.
    EXPECT_GT(checked, 300);
}

// The open replies 63 and 68 carry the object type in byte 10 and its sub type
// in byte 11: the sub type does not change which members are converted.
TEST(ByteOrderVectors, OpenRepliesConvertByTypeWhateverTheSubType) {
    struct Case {
        uint8_t type, subType;
    };
    // The pairs would expose a conversion that looks at the wrong byte or at both. Type 11 with
    // sub type 1 must use the list of 11; reading byte 11 would pick the group of 1, and reading
    // both as one number, 267, would pick no group.
    const Case cases[] = {{2, 7}, {0, 1}, {19, 28}, {4, 3}, {22, 21}, {11, 1}, {13, 255}, {6, 2}};
    for (int code : {63, 68}) {
        for (const Case& c : cases) {
            std::string fields = Expand(ReplyFields(code, c.type, 2500));
            Record host = Host(fields);
            // Both bytes are set before Wire copies the record; being in no list, they must come
            // through unchanged.
            host.b[10] = c.type;
            host.b[11] = c.subType;
            Record want = Wire(host, fields);
            Record rec = host;
            QVConvertReply(rec.b, code);
            QVPreConvertReply(rec.b, code, 1, 2500);
            EXPECT_EQ(std::memcmp(rec.b, want.b, kZOVMaxRecord), 0)
                << "reply " << code << " type " << int(c.type) << " sub type " << int(c.subType)
                << " to the wire:" << Diff(rec, want);
            QVPreConvertReply(rec.b, code, 0, 2500);
            QVConvertReply(rec.b, code);
            EXPECT_EQ(std::memcmp(rec.b, host.b, kZOVMaxRecord), 0)
                << "reply " << code << " type " << int(c.type) << " sub type " << int(c.subType)
                << " from the wire:" << Diff(rec, host);
        }
    }
}
