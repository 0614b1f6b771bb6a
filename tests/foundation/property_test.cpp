// Property objects, the class registry and the property stream: byte layouts,
// reading back, object trees through a stream, a file and an old record file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/charsets.h"
#include "foundation/debug_out.h"
#include "foundation/handles.h"
#include "foundation/property.h"
#include "foundation/resource_chain.h"
#include "foundation/streams.h"
#include "platform/resources.h"

namespace {

// Copies the used part of the stream, Length() bytes, out of its locked handle. Capacity() is
// larger (4000 for a new stream), so the handle's own size would be the wrong bound. The result is
// a copy, so a test can index or change it after the unlock.
std::vector<uint8_t> Bytes(const CPropertyStream& s) {
    const uint8_t* p = static_cast<const uint8_t*>(TQLock(s.Handle(), nullptr));
    std::vector<uint8_t> v(p, p + s.Length());
    TQUnLock(s.Handle(), 0);
    return v;
}

// Fills the stream through a temporary handle that is disposed before returning, so the tests read
// the stream with that handle already gone. An ASSERT here leaves only this helper; the calling
// test carries on.
void Load(CPropertyStream& s, const std::vector<uint8_t>& bytes) {
    TQHandle h = 0;
    ASSERT_EQ(TQPtrToHandle(bytes.data(), &h, static_cast<uint32_t>(bytes.size())), 0);
    ASSERT_EQ(s.LoadFromHandle(h), 0);
    TQDispose(&h);
}

std::string Hex(const std::vector<uint8_t>& v) {
    std::string s;
    // Two digits, a space and the terminator fill the four bytes exactly.
    char b[4];
    for (uint8_t c : v) {
        std::snprintf(b, sizeof b, "%02X ", c);
        s += b;
    }
    // Drops the space after the last byte so expected strings can be written without one. The
    // check is needed because pop_back on an empty string is undefined; an empty vector gives an
    // empty string.
    if (!s.empty()) s.pop_back();
    return s;
}

// Captures the program's debug output.
std::string gDebugText;
// Appends rather than replaces, so a test clears gDebugText before it installs this sink and then
// searches the collected text for the message it expects.
void CaptureDebug(const char* text) { gDebugText += text; }

// A test class with members of every kind the base class stores.
class CTestShape : public CPropertyRoot {
public:
    // 230 is 0xE6, which is why class records in the expected byte strings below read "04 FA 02 00
    // E6".
    static constexpr int32_t kClassID = 230;
    // These ids must match the last column of the property table. An id that is not in the table,
    // such as 500 or 1000 in the tests, is kept as a dynamic property instead.
    enum : int32_t { kIdFlag = 2, kIdSmall = 3, kIdBig = 4, kIdBlob = 5, kIdFrame = 6, kIdText = 7, kIdName = 8 };

    // An object owns its children and both handles, so disposing the root frees a whole tree. The
    // same holds for the stack objects in the tests: children that a restore attaches to them are
    // released here.
    ~CTestShape() override {
        for (CPropertyRoot* c : children) c->Dispose();
        if (blob) TQDispose(&blob);
        if (text) TQDispose(&text);
    }
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override { return classId == kClassID || CPropertyRoot::IsA(classId); }
    // Success hands the child over to this object, whose destructor disposes it. The refusal
    // returns before the pointer is stored, so a refused child does not become this object's
    // property.
    int32_t AppendSubObject(CPropertyRoot** child) override {
        if (refuseChildren) return kPropErrNoSubObjects;
        children.push_back(*child);
        return 0;
    }
    // Records the reason of each call before passing it on. The tests expect a child without a
    // list of its own to get 0 only, and a root with one child list to get 0 and then 1.
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override {
        allInCalls.push_back(reason);
        return CPropertyRoot::PropertiesAllIn(parent, reason);
    }
    // The object's own records come first, then its children between a list begin and a list end;
    // each child calls this method in turn, which gives the nesting. Without children no list
    // records are written at all. The end record is left to the caller, because a child writing
    // one would cut off everything after it.
    int32_t SaveProperties(CPropertyStream* stream) override {
        CPropertyRoot::SaveProperties(stream);
        if (!children.empty()) {
            stream->WriteListBegin();
            for (CPropertyRoot* c : children) c->SaveProperties(stream);
            stream->WriteListEnd();
        }
        return 0;
    }

    int8_t flag = 0;
    int16_t small = 0;
    int32_t big = 0;
    // Zero means no block; the destructor disposes the handle only when it is set.
    TQHandle blob = 0;
    tagRECT frame{};
    TQHandle text = 0;
    // Length byte first, then the characters. The base class refuses to set a member of this kind,
    // which the tests rely on.
    unsigned char name[32] = {};
    std::vector<CPropertyRoot*> children;
    std::vector<int32_t> allInCalls;
    // Makes AppendSubObject refuse, to see what a restore does with the records of a child that
    // found no parent.
    bool refuseChildren = false;
};

// The first row names the class and carries its id in place of a property id; the following rows
// tie each id to a kind and a member offset. Only a pointer is returned, so the row with the null
// name marks the end. The table is static because that pointer is used after the call.
const tPropListItem* CTestShape::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CTestShape", kPropCString, 0, 0, kClassID},
        {"flag", kPropInt8, QV_PROPERTY_OFFSET(CTestShape, flag), 0, kIdFlag},
        {"small", kPropInt16, QV_PROPERTY_OFFSET(CTestShape, small), 0, kIdSmall},
        {"big", kPropInt32, QV_PROPERTY_OFFSET(CTestShape, big), 0, kIdBig},
        {"blob", kPropBlock, QV_PROPERTY_OFFSET(CTestShape, blob), 0, kIdBlob},
        {"frame", kPropRect, QV_PROPERTY_OFFSET(CTestShape, frame), 0, kIdFrame},
        {"text", kPropText, QV_PROPERTY_OFFSET(CTestShape, text), 0, kIdText},
        {"name", kPropPString, QV_PROPERTY_OFFSET(CTestShape, name), 0, kIdName},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

CPropertyRoot* ClassRegCTestShape() { return new CTestShape; }
// Runs during static initialization, so id 230 has its factory before a test restores a tree. The
// variable exists only to make the call happen.
const int gNewCTestShape = CPropertyRoot::RegisterClass(CTestShape::kClassID, ClassRegCTestShape);

// Builds a tree: root with two children, the second with a grandchild.
CTestShape* MakeTree() {
    // The values cover different record forms. 12 fits 16 bits, while 100000 and -70000 do not and
    // need four bytes. The four frame numbers differ, so swapped sides would show up.
    auto* root = new CTestShape;
    root->small = 12;
    root->big = 100000;
    root->frame = {1, 2, 3, 4};
    TQPtrToHandle("hello", &root->text, 5);
    auto* a = new CTestShape;
    a->flag = -3;
    // Contains a zero byte, so the block survives only if its length comes from the handle and not
    // from a terminator.
    const uint8_t blob[] = {0, 1, 2, 255};
    TQPtrToHandle(blob, &a->blob, sizeof blob);
    auto* b = new CTestShape;
    b->big = -70000;
    const char* note = "kept";
    b->SetProperty(1000, note, 4, kPropCString);  // undeclared: dynamic
    auto* c = new CTestShape;
    c->small = -1;
    // From here the grandchild belongs to b, and b and a to the root, so callers dispose only the
    // returned object.
    b->children.push_back(c);
    root->children.push_back(a);
    root->children.push_back(b);
    return root;
}

// Compares the members pair by pair and then descends into the children. Handles are compared by
// size; their contents are covered where the stream round trip compares the saved bytes. Dynamic
// properties and name are not looked at here.
void ExpectSameTree(const CTestShape* x, const CTestShape* y) {
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(x->flag, y->flag);
    EXPECT_EQ(x->small, y->small);
    EXPECT_EQ(x->big, y->big);
    EXPECT_EQ(x->frame.left, y->frame.left);
    EXPECT_EQ(x->frame.top, y->frame.top);
    EXPECT_EQ(x->frame.right, y->frame.right);
    EXPECT_EQ(x->frame.bottom, y->frame.bottom);
    EXPECT_EQ(TQGetHandleSize(x->blob), TQGetHandleSize(y->blob));
    EXPECT_EQ(TQGetHandleSize(x->text), TQGetHandleSize(y->text));
    // Must stop on a mismatch, as the loop below indexes both vectors with one counter.
    ASSERT_EQ(x->children.size(), y->children.size());
    for (size_t i = 0; i < x->children.size(); ++i) {
        // Confirms the class before the downcast in the next line; a plain CPropertyRoot has no
        // children member to compare.
        ASSERT_TRUE(CPropertyRoot::IsInstanceOf(y->children[i], CTestShape::kClassID));
        ExpectSameTree(static_cast<const CTestShape*>(x->children[i]), static_cast<const CTestShape*>(y->children[i]));
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Byte layout of records.

TEST(PropertyStreamFormat, RecordsMatchTheByteVectors) {
    // A record is a length byte, an id, a kind byte and the data, high byte first. The length
    // counts everything after itself: "04 07 02 FF FB" is one id byte, one kind byte and two bytes
    // of -5. Id 300 does not fit one byte, so it is written as 00 followed by four bytes 00 00 01
    // 2C, which brings that length to 8.
    const int16_t v16 = 0x1234;
    // 40000 is 0x9C40, above the signed 16-bit maximum of 32767, so it has to stay at four bytes,
    // while -5 can shrink to two. The value 7 would fit as well but is written with kind 6, which
    // does not narrow.
    const int32_t big = 40000, smallNeg = -5, six = 7;
    const tagRECT rect{1, 2, 3, 4};
    std::string text300(300, 'x');
    struct Case {
        const char* what;
        int32_t id;
        const void* data;
        int32_t length;
        int32_t kind;
        std::string expect;
    } cases[] = {
        {"id 300, 2-byte value", 300, &v16, 2, kPropInt16, "08 00 00 00 01 2C 02 12 34"},
        {"32-bit 40000 stays kind 3", 7, &big, 4, kPropInt32, "06 07 03 00 00 9C 40"},
        {"32-bit -5 narrows to kind 2", 7, &smallNeg, 4, kPropInt32, "04 07 02 FF FB"},
        {"kind 11 narrows too", 7, &smallNeg, 4, kPropLong, "04 07 02 FF FB"},
        {"kind 6 keeps 4 bytes", 7, &six, 4, kPropStream6, "06 07 06 00 00 00 07"},
        {"rectangle top, left, bottom, right", 9, &rect, 16, kPropRect, "0A 09 0C 00 02 00 01 00 04 00 03"},
        {"list begin", kPropIdListBegin, nullptr, 0, kPropNone, "02 FB 00"},
        {"end record", kPropIdEnd, nullptr, 0, kPropNone, "02 FF 00"},
    };
    for (const Case& c : cases) {
        CPropertyStream s;
        ASSERT_EQ(s.WriteProperty(c.id, c.data, c.length, c.kind), 0) << c.what;
        std::vector<uint8_t> all = Bytes(s);
        // Skips the five-byte version record that begins a new stream.
        std::vector<uint8_t> record(all.begin() + 5, all.end());
        EXPECT_EQ(Hex(record), c.expect) << c.what;
    }
    CPropertyStream s;
    ASSERT_EQ(s.WriteProperty(20, text300.data(), 300, kPropCString), 0);
    std::vector<uint8_t> all = Bytes(s);
    // Id, kind and 300 characters make 302 bytes, or 0x12E, too many for a length byte. The byte
    // is then 0 and the length follows in four bytes, 00 00 01 2E, before id 0x14 and kind 8.
    EXPECT_EQ(Hex(std::vector<uint8_t>(all.begin() + 5, all.begin() + 12)), "00 00 00 01 2E 14 08");
    // Five bytes of version record, five of long length and 302 of content give 312.
    EXPECT_EQ(all.size(), 5u + 5 + 302);
}

TEST(PropertyStreamFormat, NewStreamIsTheVersionRecordOnly) {
    CPropertyStream s;
    EXPECT_EQ(Hex(Bytes(s)), "04 FD 02 00 02");
    EXPECT_TRUE(s.IsClear());
    const int8_t one = 1;
    s.WriteProperty(3, &one, 1, kPropInt8);
    EXPECT_FALSE(s.IsClear());
    s.WriteClear();
    EXPECT_EQ(Hex(Bytes(s)), "04 FD 02 00 02");
    // Id 0 cannot be written as a one-byte id, since a zero there announces the four-byte form.
    // Negative ids are refused too.
    EXPECT_EQ(s.WriteProperty(0, &one, 1, kPropInt8), -1);
    EXPECT_EQ(s.WriteProperty(-4, &one, 1, kPropInt8), -1);
    EXPECT_EQ(s.WriteCRCNum(), -1);
    // Still five bytes: the refused calls left no partial record behind.
    EXPECT_EQ(s.Length(), 5u);
}

TEST(PropertyStreamFormat, GrowsInStepsOf4000) {
    CPropertyStream s;
    EXPECT_EQ(s.Capacity(), 4000u);
    std::vector<char> big(5000, 'a');
    // The stream needs 5 + 5 + 5002 = 5012 bytes, more than the first 4000, so one further step to
    // 8000 holds it.
    ASSERT_EQ(s.WriteProperty(9, big.data(), 5000, kPropBlock), 0);
    EXPECT_EQ(s.Capacity(), 8000u);
    EXPECT_EQ(s.Length(), 5u + 5 + 5002);
}

// A stream written by the program, checksum included, against a hand-built vector.
TEST(PropertyStreamFormat, ChecksumRecordMatchesHandBuiltStream) {
    CPropertyStream s;
    const int16_t zero = 0, classId = CTestShape::kClassID, seven = 7;
    // Reserves the place with a zero value. The checksum covers only what follows it, so this
    // record comes first and StoreCRC is called once everything else, the end record included, has
    // been written.
    s.WriteProperty(kPropIdChecksum, &zero, 2, kPropInt16);
    s.WriteProperty(kPropIdClass, &classId, 2, kPropInt16);
    s.WriteProperty(5, &seven, 2, kPropInt16);
    s.WriteEnd();
    ASSERT_EQ(s.StoreCRC(), 0);
    // CRC-16/XMODEM of the bytes after the checksum value through the end record
    // is 0x4A6A; CalcCRC answers it byte-exchanged (0x6A4A), XOR 0x5176 = 0x3B3C,
    // stored high byte first.
    EXPECT_EQ(Hex(Bytes(s)), "04 FD 02 00 02 04 F9 02 3B 3C 04 FA 02 00 E6 04 05 02 00 07 02 FF 00");
    // Calculating again after the value was stored gives the same number, because the stored value
    // lies outside the bytes it covers.
    EXPECT_EQ(s.CalculateCRC(), 0x3B3C);

    // Any change after the checksum record changes the checksum.
    std::vector<uint8_t> bytes = Bytes(s);
    // Bytes 0 to 4 are the version record, 5 to 9 the checksum and 10 to 14 the class; the id 5
    // record takes 15 to 19. Index 19 is therefore the low byte of its value 7.
    bytes[19] = 8;
    CPropertyStream t;
    Load(t, bytes);
    EXPECT_NE(t.CalculateCRC(), 0x3B3C);
}

// ---------------------------------------------------------------------------
// Reading.

namespace {
// One enumerated record. The data is copied so that it can be examined after the enumeration has
// ended.
struct Seen {
    int32_t id, length, kind;
    std::vector<uint8_t> data;
};
// Enumeration callback; `user` must point to a vector of Seen, which is appended to and not
// cleared. A length of zero or less gives an empty copy. The return value asks for the next
// record, so the vector ends up with all that were reported.
int32_t Collect(int32_t id, const void* data, int32_t length, int32_t kind, void* user) {
    auto* v = static_cast<std::vector<Seen>*>(user);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    v->push_back(Seen{id, length, kind, std::vector<uint8_t>(p, p + (length > 0 ? length : 0))});
    return kPropsGoOn;
}
}  // namespace

TEST(PropertyStreamRead, ValuesComeBackInLocalForm) {
    CPropertyStream s;
    const int32_t big = -100000, narrow = 300;
    // The second rectangle uses negative sides and -32768, the lowest value a 16-bit side can
    // hold, to check that the sign survives the way from 32 bits to 16 and back.
    const tagRECT rect{1, 2, 3, 4}, negative{-10, -20, 30000, -32768};
    s.WriteProperty(4, &big, 4, kPropInt32);
    s.WriteProperty(4, &narrow, 4, kPropInt32);
    s.WriteProperty(300, &rect, 16, kPropRect);
    s.WriteProperty(6, &negative, 16, kPropRect);
    const unsigned char ps[] = {3, 'a', 'b', 'c'};
    s.WriteProperty(8, ps, 4, kPropPString);
    std::vector<Seen> seen;
    ASSERT_EQ(s.EnumProperties(Collect, &seen), 0);
    // The five written properties and the version record, which is reported first.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].id, kPropIdVersion);
    int32_t v32;
    std::memcpy(&v32, seen[1].data.data(), 4);
    EXPECT_EQ(v32, -100000);
    EXPECT_EQ(seen[1].kind, kPropInt32);
    // 300 was written as four bytes but narrowed, so it returns as kind 2. FormLong takes the
    // length to read the value at whichever width it has.
    EXPECT_EQ(FormLong(seen[2].data.data(), seen[2].length), 300);
    EXPECT_EQ(seen[2].kind, kPropInt16);
    tagRECT r;
    ASSERT_EQ(seen[3].length, 16);
    EXPECT_EQ(seen[3].id, 300);
    std::memcpy(&r, seen[3].data.data(), 16);
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}), (std::vector<int32_t>{1, 2, 3, 4}));
    std::memcpy(&r, seen[4].data.data(), 16);
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}), (std::vector<int32_t>{-10, -20, 30000, -32768}));
    EXPECT_EQ(seen[5].data, (std::vector<uint8_t>{3, 'a', 'b', 'c'}));
    // There is no end record here; reading stops because the data is used up.
    EXPECT_EQ(s.ReadPosition(), s.Length());
}

// Whatever the writer accepts, the reader reads back: every kind with data of every
// length from 0 to 9 bytes, each in a stream of its own and all in one stream.
TEST(PropertyStreamRead, WriterAndReaderAgreeOnEveryKindAndLength) {
    CPropertyStream all;
    int written = 0;
    for (int32_t kind = 0; kind <= 13; ++kind) {
        for (int32_t length = 0; length <= 9; ++length) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", length " + std::to_string(length));
            // The first byte doubles as a string prefix: length 4 gives 3, 'a', 'b', 'c', a
            // well-formed string of kind 7. With length 0 there is no room even for the prefix.
            uint8_t data[16] = {uint8_t(length > 0 ? length - 1 : 0), 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'};
            CPropertyStream one;
            const int32_t result = one.WriteProperty(600, data, length, kind);
            // The writer may refuse a combination; what counts is that nothing it accepts is
            // unreadable. The shared stream must then accept the same data as the single one.
            if (result != 0) continue;
            ASSERT_EQ(all.WriteProperty(600, data, length, kind), 0);
            ++written;
            std::vector<Seen> seen;
            ASSERT_EQ(one.EnumProperties(Collect, &seen), 0);
            ASSERT_EQ(seen.size(), 2u);
            EXPECT_EQ(seen[1].id, 600);
            // Only these kinds are expected back byte for byte. Others may change form on the way,
            // as a 32-bit integer that returns as kind 2 with two bytes does.
            if (kind == kPropInt8 || kind == kPropBlock || kind == kPropPString ||
                kind == kPropNone || kind == 10) {
                EXPECT_EQ(seen[1].kind, kind);
                EXPECT_EQ(seen[1].data, std::vector<uint8_t>(data, data + length));
            }
        }
    }
    // There are 14 kinds times 10 lengths, 140 combinations. Without this floor a writer that
    // refused nearly everything would pass.
    EXPECT_GT(written, 80);
    std::vector<Seen> seen;
    ASSERT_EQ(all.EnumProperties(Collect, &seen), 0);
    // The shared stream has a single version record, hence one more than the properties written.
    EXPECT_EQ(static_cast<int>(seen.size()), written + 1);
    // A one-byte integer is one byte; a string's prefix must fit in it.
    const uint8_t two[2] = {1, 2};
    EXPECT_NE(all.WriteProperty(601, two, 2, kPropInt8), 0);
    // The prefix promises five characters but only one follows.
    const uint8_t bad[2] = {5, 'x'};
    EXPECT_NE(all.WriteProperty(601, bad, 2, kPropPString), 0);
    // Enumerates once more after the refused writes, to show that they left the stream readable.
    EXPECT_EQ(all.EnumProperties(Collect, &seen), 0);
}

// An object's dynamic property of kind 1 and another length no longer takes the
// rest of the tree with it when saved and read back.
TEST(PropertyTree, OddDynamicPropertyDoesNotLoseTheTree) {
    CTestShape o;
    const int16_t wide = 7;
    // The object accepts two bytes labelled kind 1, a combination the stream writer refuses. Only
    // property 701 is looked for in the copy, to show that the records after the odd one still
    // arrive.
    ASSERT_EQ(o.SetProperty(700, &wide, 2, kPropInt8), 0);
    ASSERT_EQ(o.SetProperty(701, "keep", 4, kPropCString), 0);
    CPropertyStream s;
    o.SaveProperties(&s);
    CPropertyRoot* back = nullptr;
    ASSERT_EQ(s.RestoreObjectTree(&back), 0);
    ASSERT_NE(back, nullptr);
    char text[8] = {};
    // Goes in as the size of the buffer.
    int32_t length = sizeof text;
    EXPECT_EQ(back->GetProperty(701, text, &length, kPropCString), 0);
    EXPECT_EQ(std::string(text, 4), "keep");
    back->Dispose();
}

TEST(PropertyStreamRead, EndRecordAndStoppingSetTheReadPosition) {
    CPropertyStream s;
    const int16_t one = 1;
    s.WriteProperty(5, &one, 2, kPropInt16);  // record at 5..9, data at 8
    s.WriteEnd();                             // at 10..12
    s.WriteProperty(6, &one, 2, kPropInt16);  // never reached
    std::vector<Seen> seen;
    ASSERT_EQ(s.EnumProperties(Collect, &seen), 0);
    EXPECT_EQ(seen.size(), 2u);
    // 5 bytes of version record, 5 of the first property and 3 of the end record.
    EXPECT_EQ(s.ReadPosition(), 13u);  // just after the end record's kind byte
    // Returns 1 for id 5 and 0 otherwise. Zero lets the enumeration go on, which is how it gets
    // past the version record, and the nonzero answer stops it without making the result an error.
    auto stopAt5 = [](int32_t id, const void*, int32_t, int32_t, void*) -> int32_t { return id == 5; };
    ASSERT_EQ(s.EnumProperties(stopAt5, nullptr), 0);
    // The record starts at 5; its length, id and kind take one byte each, so the data starts at 8.
    EXPECT_EQ(s.ReadPosition(), 8u);  // start of the stopping record's data
}

TEST(PropertyStreamRead, OlderVariantHasNoKindBytes) {
    // 03 FA: class record (length 3, id 250, two bytes), then id 5 with 2 bytes.
    CPropertyStream s;
    // Length 3 covers the id and two data bytes, leaving no room for a kind. The reader then
    // reports kind 0, and the bytes are handed over as stored: 12 34 stays 12 34.
    Load(s, {0x03, 0xFA, 0x00, 0xE6, 0x03, 0x05, 0x12, 0x34});
    std::vector<Seen> seen;
    ASSERT_EQ(s.EnumProperties(Collect, &seen), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].id, 250);
    EXPECT_EQ(seen[0].kind, 0);
    EXPECT_EQ(seen[1].data, (std::vector<uint8_t>{0x12, 0x34}));
    EXPECT_EQ(seen[1].kind, 0);
    // The class id is read as the big-endian number it is.
    CPropertyRoot* root = nullptr;
    // 00 E6 must be read as 230. Taken in the opposite byte order it would be 58880, and no
    // CTestShape would be made.
    ASSERT_EQ(s.RestoreObjectTree(&root), 0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->ClassID(), CTestShape::kClassID);
    root->Dispose();
}

TEST(PropertyStreamRead, CharsetRecordSwitchesTheStreamCharset) {
    CPropertyStream s;
    EXPECT_EQ(s.SystemCharset(), 1252);
    EXPECT_EQ(s.StreamCharset(), 10000);
    const int32_t cp932 = 932;
    s.WriteProperty(kPropIdCharset, &cp932, 4, kPropInt32);
    // Works without a callback: the records that concern the stream itself are still acted upon
    // while it is read through.
    ASSERT_EQ(s.EnumProperties(nullptr, nullptr), 0);
    EXPECT_EQ(s.StreamCharset(), 932);
}

// Every damaged stream gives an error and nothing is read outside the data.
TEST(PropertyStreamRead, DamagedStreamsAreRefused) {
    // Each entry breaks one rule. In the first, the length byte promises four bytes and three
    // follow; in the sixth, a whole record is followed by one that promises five bytes and has
    // one.
    const std::vector<std::vector<uint8_t>> damaged = {
        {0x04, 0xFD, 0x02, 0x00},                          // data runs past the end
        {0x00, 0x00, 0x00},                                // 4-byte length cut short
        {0x00, 0x00, 0x00, 0x01, 0x00, 0x05},              // long length past the end
        {0x01, 0x05},                                      // length smaller than id and kind
        {0x03, 0x00, 0x00, 0x00},                          // 4-byte id cut short
        {0x04, 0x05, 0x02, 0x00, 0x01, 0x05, 0x02},        // second record cut short
        {0x05, 0x05, 0x02, 0x00, 0x01, 0x02},              // kind 2 with 3 bytes
        {0x05, 0x05, 0x03, 0x00, 0x01},                    // kind 3 with 2 bytes
        {0x05, 0x05, 0x07, 0x09, 0x41},                    // length byte says 9, 1 character
        {0x04, 0x05, 0x0C, 0x00, 0x01},                    // rectangle of 2 bytes
        {0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},        // id 0
    };
    for (const auto& bytes : damaged) {
        CPropertyStream s;
        Load(s, bytes);
        std::vector<Seen> seen;
        EXPECT_EQ(s.EnumProperties(Collect, &seen), CPropertyStream::kErrDamaged) << Hex(bytes);
        CPropertyRoot* root = nullptr;
        EXPECT_NE(s.RestoreObjectTree(&root), 0) << Hex(bytes);
        // The root pointer stays null after an error, so the caller has no half-built tree to
        // dispose.
        EXPECT_EQ(root, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Property objects.

TEST(PropertyRoot, DynamicPropertiesKeepWhatTheyAreGiven) {
    CTestShape o;
    const char* text = "abc";
    // Id 500 is not in the class's table, so the object keeps the bytes with the given kind and
    // length. The length 3 leaves out the terminator.
    ASSERT_EQ(o.SetProperty(500, text, 3, kPropCString), 0);
    int32_t size = 0, kind = 0;
    ASSERT_EQ(o.GetPropertyInfo(500, &size, &kind), 0);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(kind, kPropCString);
    const int16_t v = -2;
    ASSERT_EQ(o.SetProperty(500, &v, 2, kPropInt16), 0);  // replaced
    ASSERT_EQ(o.GetPropertyInfo(500, &size, &kind), 0);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(kind, kPropInt16);
    int32_t wide = 0, length = 4;
    // The two stored bytes are widened with their sign, so -2 arrives as -2 and not as 65534, and
    // the length reports the four bytes delivered.
    ASSERT_EQ(o.GetProperty(500, &wide, &length, kPropInt32), 0);  // 16-bit asked as 32-bit
    EXPECT_EQ(wide, -2);
    EXPECT_EQ(length, 4);
    // Zero is taken as it is and not as a request to measure the string. The declared block member
    // below differs: with kind 0 and length 0 it takes the text up to its terminator.
    ASSERT_EQ(o.SetProperty(501, text, 0, kPropCString), 0);  // length used unchanged
    ASSERT_EQ(o.GetPropertyInfo(501, &size, &kind), 0);
    EXPECT_EQ(size, 0);
    char buf[8];
    length = 8;
    // The id exists but holds an integer, which is not turned into a string; an unknown id gives a
    // different error.
    EXPECT_EQ(o.GetProperty(500, buf, &length, kPropCString), kPropErrKindNotHandled);
    EXPECT_EQ(o.GetProperty(999, buf, &length, kPropCString), kPropErrNoSuchProperty);
}

TEST(PropertyRoot, DeclaredMembersTruncateAndExtend) {
    CTestShape o;
    const int32_t v = 70000;
    ASSERT_EQ(o.SetProperty(CTestShape::kIdSmall, &v, 4, kPropInt32), 0);
    // 70000 is 0x11170. The 16-bit member keeps the low half, 0x1170, which is 4464, and no error
    // is reported.
    EXPECT_EQ(o.small, static_cast<int16_t>(70000 & 0xFFFF));
    int32_t out = 0, length = 4;
    ASSERT_EQ(o.GetProperty(CTestShape::kIdSmall, &out, &length, kPropInt32), 0);
    EXPECT_EQ(out, static_cast<int16_t>(4464));
    // A length of 0 asks only for the size; the answer is the member's two bytes, not the four of
    // the requested kind.
    length = 0;
    ASSERT_EQ(o.GetProperty(CTestShape::kIdSmall, &out, &length, kPropInt32), 0);
    EXPECT_EQ(length, 2);  // size only

    // Blocks: kind 0 takes a C string; a shorter buffer gets a prefix.
    ASSERT_EQ(o.SetProperty(CTestShape::kIdBlob, "abcdef", 0, kPropNone), 0);
    char buf[4] = {};
    // Three of the six stored bytes are delivered, without a terminator, so the string below is
    // built with an explicit length.
    length = 3;
    ASSERT_EQ(o.GetProperty(CTestShape::kIdBlob, buf, &length, kPropBlock), 0);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_EQ(o.SetProperty(CTestShape::kIdBlob, &v, 4, kPropInt32), kPropErrKindNotHandled);

    // The base class stores no strings and reads no rectangles.
    gDebugText.clear();
    // Installing a sink returns the previous one, which is put back before the collected text is
    // examined, so later tests do not write into gDebugText.
    TQDebugSink old = TQSetDebugSink(CaptureDebug);
    const unsigned char ps[] = {2, 'h', 'i'};
    EXPECT_EQ(o.SetProperty(CTestShape::kIdName, ps, 3, kPropPString), kPropErrKindNotHandled);
    tagRECT r{};
    length = 16;
    EXPECT_EQ(o.GetProperty(CTestShape::kIdFrame, &r, &length, kPropRect), kPropErrKindNotHandled);
    TQSetDebugSink(old);
    EXPECT_NE(gDebugText.find("CPropertyRoot::SetProperty PString dest not yet handled\n"), std::string::npos);
    EXPECT_NE(gDebugText.find("CPropertyRoot::GetProperty source data type not yet handled\n"), std::string::npos);
    // Setting a rectangle member works although reading it through GetProperty is refused.
    const tagRECT set{5, 6, 7, 8};
    ASSERT_EQ(o.SetProperty(CTestShape::kIdFrame, &set, 16, kPropRect), 0);
    EXPECT_EQ(o.frame.bottom, 8);
}

TEST(PropertyRoot, FreshObjectSavesClassAndRectangleOnly) {
    CTestShape o;
    CPropertyStream s;
    s.WriteClear();
    o.SaveProperties(&s);
    // After the version come the class record and the frame as eight zero bytes. Zero integers,
    // null handles and the empty name leave no record, while a rectangle is written even when all
    // its sides are zero.
    EXPECT_EQ(Hex(Bytes(s)), "04 FD 02 00 02 04 FA 02 00 E6 0A 06 0C 00 00 00 00 00 00 00 00");
}

TEST(PropertyRoot, RegistryAndInstanceChecks) {
    // Captures nothing, so it converts to the plain function pointer the registry takes. It makes
    // a base object, which tells it apart from the factory registered for CTestShape.
    auto factory = []() -> CPropertyRoot* { return new CPropertyRoot; };
    EXPECT_EQ(CPropertyRoot::RegisterClass(259, factory), -1);
    EXPECT_EQ(CPropertyRoot::RegisterClass(-1, factory), -1);
    EXPECT_EQ(CPropertyRoot::NewRegisteredClass(259), nullptr);
    EXPECT_EQ(CPropertyRoot::NewRegisteredClass(231), nullptr);  // never registered
    // A taken id stays with its first class; an empty factory is refused.
    EXPECT_EQ(CPropertyRoot::RegisterClass(CTestShape::kClassID, factory), -1);
    EXPECT_EQ(CPropertyRoot::RegisterClass(231, nullptr), -1);
    EXPECT_EQ(CPropertyRoot::NewRegisteredClass(231), nullptr);
    // The refused registration must not have replaced the first factory: the object made here
    // still reports 230.
    CPropertyRoot* made = CPropertyRoot::NewRegisteredClass(CTestShape::kClassID);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ClassID(), CTestShape::kClassID);
    EXPECT_EQ(CPropertyRoot::IsInstanceOf(made, CTestShape::kClassID), 1);
    EXPECT_EQ(CPropertyRoot::IsInstanceOf(made, 17), 0);
    made->Dispose();
    EXPECT_EQ(std::string(CPropertyRoot().ClassName()), "CPropertyRoot");
}

TEST(PropertyRoot, CopyPropertyFromAnotherObject) {
    CTestShape a, b;
    TQPtrToHandle("copied text", &a.text, 11);
    // The arguments are the source id, the destination id and the source object. Text of one
    // object thus becomes the block of another, 11 bytes without a terminator.
    ASSERT_EQ(b.CopyPropertyFrom(CTestShape::kIdText, CTestShape::kIdBlob, &a), 0);
    EXPECT_EQ(TQGetHandleSize(b.blob), 11u);
    std::vector<char> large(2000, 'z');
    a.SetProperty(700, large.data(), 2000, kPropBlock);
    ASSERT_EQ(b.CopyPropertyFrom(700, 701, &a), 0);  // through a temporary block
    int32_t size = 0, kind = 0;
    ASSERT_EQ(b.GetPropertyInfo(701, &size, &kind), 0);
    EXPECT_EQ(size, 2000);
}

// ---------------------------------------------------------------------------
// Object trees.

TEST(PropertyTree, RoundTripsThroughAStream) {
    CTestShape* tree = MakeTree();
    CPropertyStream s;
    tree->SaveProperties(&s);
    s.WriteEnd();
    CPropertyRoot* back = nullptr;
    ASSERT_EQ(s.RestoreObjectTree(&back), 0);
    ASSERT_TRUE(CPropertyRoot::IsInstanceOf(back, CTestShape::kClassID));
    ExpectSameTree(tree, static_cast<CTestShape*>(back));
    // The undeclared property travelled as a dynamic property.
    auto* b = static_cast<CTestShape*>(static_cast<CTestShape*>(back)->children[1]);
    char note[8] = {};
    int32_t length = 8;
    ASSERT_EQ(b->GetProperty(1000, note, &length, kPropCString), 0);
    EXPECT_EQ(std::string(note, static_cast<size_t>(length)), "kept");
    // Saving the copy gives the same bytes.
    CPropertyStream again;
    back->SaveProperties(&again);
    again.WriteEnd();
    // Equal bytes also prove what ExpectSameTree leaves out, such as the contents of the handles.
    EXPECT_TRUE(s.Equal(&again));
    // Each child heard that its records ended.
    auto* a = static_cast<CTestShape*>(static_cast<CTestShape*>(back)->children[0]);
    EXPECT_EQ(a->allInCalls, (std::vector<int32_t>{0}));
    back->Dispose();
    tree->Dispose();
}

// A template as stored: kind-4 records of two bytes hold a big-endian 16-bit
// value, others raw bytes. Reading it and saving what was read gives the same
// bytes, however often it is done, and the value reads the same each time.
TEST(PropertyTree, StoredKind4RecordsSurviveLoadAndSave) {
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        // Checked only for the five-byte records, which are length, id, kind and two data bytes.
        // The value given with the three raw bytes is not used.
        int16_t value;  // for two bytes
    } cases[] = {
        {"0x1234", {0x04, 0x28, 0x04, 0x12, 0x34}, 0x1234},
        {"-2", {0x04, 0x28, 0x04, 0xFF, 0xFE}, -2},
        {"three raw bytes", {0x05, 0x28, 0x04, 0x01, 0x02, 0x03}, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> stored = {0x04, 0xFD, 0x02, 0x00, 0x02,   // version 2
                                       0x04, 0xFA, 0x02, 0x00, 0x01};  // class 1, a plain object
        stored.insert(stored.end(), c.record.begin(), c.record.end());  // id 40, kind 4
        stored.insert(stored.end(), {0x02, 0xFF, 0x00});                // end
        std::vector<uint8_t> bytes = stored;
        // The output of one round is the input of the next, and each is compared with the
        // original. If only one of loading and saving exchanged the bytes, 12 34 would come out as
        // 34 12.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            CPropertyStream s;
            Load(s, bytes);
            CPropertyRoot* back = nullptr;
            ASSERT_EQ(s.RestoreObjectTree(&back), 0);
            ASSERT_NE(back, nullptr);
            if (c.record.size() == 5) {
                int16_t value = 0;
                int32_t length = 2;
                // Class 1 declares no id 40, so the value is held as a dynamic property; it is
                // asked for in the kind it was stored with and arrives in local byte order.
                ASSERT_EQ(back->GetProperty(40, &value, &length, 4), 0);
                EXPECT_EQ(value, c.value);
            }
            CPropertyStream again;
            back->SaveProperties(&again);
            again.WriteEnd();
            back->Dispose();
            bytes = Bytes(again);
            EXPECT_EQ(Hex(bytes), Hex(stored));
        }
    }
    // A 16-bit value written as kind 4 is stored as the reader takes it.
    CPropertyStream s;
    const int16_t v = 0x1234;
    ASSERT_EQ(s.WriteProperty(7, &v, 2, 4), 0);
    EXPECT_EQ(Hex(Bytes(s)), "04 FD 02 00 02 04 07 04 12 34");
}

TEST(PropertyTree, RoundTripsThroughAFile) {
    CTestShape* tree = MakeTree();
    CPropertyStream s;
    tree->SaveProperties(&s);
    // Starts empty; its size after WriteToHandle is the number of bytes to put in the file.
    TQHandle h = TQNewHandle(0);
    ASSERT_EQ(s.WriteToHandle(h), 0);
    std::string path = std::string(std::getenv("QV_HOME") ? std::getenv("QV_HOME") : "/tmp") + "/tree.qvp";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const void* p = TQLock(h, nullptr);
    ASSERT_EQ(std::fwrite(p, 1, TQGetHandleSize(h), f), TQGetHandleSize(h));
    TQUnLock(h, 0);
    std::fclose(f);
    TQDispose(&h);

    f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Sized well above what the small tree needs, then cut to the count fread returned, so that no
    // trailing zeros reach the stream.
    std::vector<uint8_t> bytes(100000);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    std::remove(path.c_str());
    CPropertyStream read;
    Load(read, bytes);
    EXPECT_TRUE(read.Equal(&s));
    CPropertyRoot* back = nullptr;
    ASSERT_EQ(read.RestoreObjectTree(&back), 0);
    ExpectSameTree(tree, static_cast<CTestShape*>(back));
    back->Dispose();
    tree->Dispose();
}

// The old record files carried templates as records of a 16-bit type and length;
// here the stream travels in records of at most 200 bytes after the header.
TEST(PropertyTree, RoundTripsThroughAnOldRecordFile) {
    CTestShape* tree = MakeTree();
    CPropertyStream s;
    tree->SaveProperties(&s);
    std::vector<uint8_t> streamBytes = Bytes(s);
    std::vector<uint8_t> file = {0x00, 0x00, 0x00, 0x03, 'Q', 'V', 'T'};  // header, never padded
    // 199 is odd, so a full piece would need a pad byte. The length field gives the data size
    // without it: 199 is written as 00 C7 and 200 bytes follow.
    for (size_t at = 0; at < streamBytes.size(); at += 199) {
        const size_t n = std::min<size_t>(199, streamBytes.size() - at);
        file.push_back(0x00);
        file.push_back(0x01);
        file.push_back(static_cast<uint8_t>(n >> 8));
        file.push_back(static_cast<uint8_t>(n));
        file.insert(file.end(), streamBytes.begin() + static_cast<long>(at), streamBytes.begin() + static_cast<long>(at + n));
        if (n & 1) file.push_back(0xEE);  // pad byte
    }
    TQHandle h = 0;
    ASSERT_EQ(TQPtrToHandle(file.data(), &h, static_cast<uint32_t>(file.size())), 0);
    CHandleStream hs;
    ASSERT_EQ(hs.IByHandle(h), 0);
    TQDispose(&h);
    CRecordFile rf;
    ASSERT_EQ(rf.IRecordFile(&hs), 0);
    std::vector<uint8_t> collected;
    int16_t type;
    uint16_t length;
    // NextRecord returns null when no record is left. The data is appended before the next call,
    // and the comparison after the loop shows that neither the length fields nor the 0xEE pad
    // bytes are delivered as data.
    while (const void* data = rf.NextRecord(&type, &length)) {
        EXPECT_EQ(type, 1);
        const uint8_t* b = static_cast<const uint8_t*>(data);
        collected.insert(collected.end(), b, b + length);
    }
    EXPECT_EQ(collected, streamBytes);
    CPropertyStream read;
    Load(read, collected);
    CPropertyRoot* back = nullptr;
    ASSERT_EQ(read.RestoreObjectTree(&back), 0);
    ExpectSameTree(tree, static_cast<CTestShape*>(back));
    back->Dispose();
    tree->Dispose();
}

TEST(PropertyTree, GivenRootTakesTheRecordsAndDepthZeroStops) {
    CPropertyStream s;
    const int16_t cls = CTestShape::kClassID, v = 44, w = 55;
    s.WriteProperty(kPropIdClass, &cls, 2, kPropInt16);
    s.WriteProperty(CTestShape::kIdSmall, &v, 2, kPropInt16);
    s.WriteListBegin();
    s.WriteProperty(kPropIdClass, &cls, 2, kPropInt16);
    s.WriteListEnd();
    s.WriteProperty(CTestShape::kIdSmall, &w, 2, kPropInt16);  // after depth 0: not read
    CTestShape given;
    // A root that is not null takes the outermost records itself instead of an object made from
    // the class record, and the pointer comes back unchanged.
    CPropertyRoot* root = &given;
    ASSERT_EQ(s.RestoreObjectTree(&root), 0);
    EXPECT_EQ(root, &given);
    // 44 and not 55: the list end brings the depth back to zero, which finishes the tree before
    // the second value.
    EXPECT_EQ(given.small, 44);
    EXPECT_EQ(given.children.size(), 1u);
    EXPECT_EQ(given.allInCalls, (std::vector<int32_t>{0, 1}));
}

TEST(PropertyTree, RefusedChildIsDroppedWithItsRecords) {
    CPropertyStream s;
    const int16_t cls = CTestShape::kClassID, v = 9;
    s.WriteProperty(kPropIdClass, &cls, 2, kPropInt16);
    s.WriteListBegin();
    s.WriteProperty(kPropIdClass, &cls, 2, kPropInt16);
    // Meant for the refused child. If its records fell through to the parent, small would be 9
    // there.
    s.WriteProperty(CTestShape::kIdSmall, &v, 2, kPropInt16);
    s.WriteListEnd();
    CTestShape given;
    given.refuseChildren = true;
    CPropertyRoot* root = &given;
    ASSERT_EQ(s.RestoreObjectTree(&root), 0);
    EXPECT_TRUE(given.children.empty());
    EXPECT_EQ(given.small, 0);
}

TEST(PropertyTree, NestingBeyondNineLevelsIsFlattenedWithAWarning) {
    CPropertyStream s;
    const int16_t cls = CTestShape::kClassID;
    // Eleven objects, each opening a list for the next one, go deeper than the restore keeps track
    // of. It still succeeds, with a warning on the debug output.
    for (int level = 0; level < 11; ++level) {
        s.WriteProperty(kPropIdClass, &cls, 2, kPropInt16);
        s.WriteListBegin();
    }
    for (int level = 0; level < 11; ++level) s.WriteListEnd();
    gDebugText.clear();
    TQDebugSink old = TQSetDebugSink(CaptureDebug);
    CPropertyRoot* root = nullptr;
    ASSERT_EQ(s.RestoreObjectTree(&root), 0);
    TQSetDebugSink(old);
    EXPECT_NE(gDebugText.find("Warning: propListBegin property stack overflow\n"), std::string::npos);
    int depth = 0;
    // Follows the last child at each level and counts the objects on the way. Eleven class records
    // give a depth of 10, so the innermost object was attached higher than it was written.
    for (CPropertyRoot* o = root; o != nullptr;) {
        auto* shape = static_cast<CTestShape*>(o);
        ++depth;
        o = shape->children.empty() ? nullptr : shape->children.back();
    }
    EXPECT_EQ(depth, 10);
    root->Dispose();
}

TEST(PropertyTree, UnknownClassIdGivesAPlainRoot) {
    CPropertyStream s;
    // No factory is registered for 240. The object becomes a plain CPropertyRoot, and the property
    // it does not know is kept as a dynamic one, so the data is still there to read.
    const int16_t cls = 240;
    const int32_t v = 123456;
    s.WriteProperty(kPropIdClass, &cls, 2, kPropInt16);
    s.WriteProperty(77, &v, 4, kPropInt32);
    CPropertyRoot* root = nullptr;
    ASSERT_EQ(s.RestoreObjectTree(&root), 0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->ClassID(), CPropertyRoot::kClassID);
    int32_t out = 0, length = 4;
    EXPECT_EQ(root->GetProperty(77, &out, &length, kPropInt32), 0);
    EXPECT_EQ(out, 123456);
    root->Dispose();
}

// ---------------------------------------------------------------------------
// Text charsets, with the program's translators in place.

class PropertyStreamCharsets : public ::testing::Test {
protected:
    // The program's resource file has to be in the chain before the translators are initialized,
    // as they are the program's own. A failed ASSERT here skips the test body, but TearDown still
    // runs.
    void SetUp() override {
        savedApp_ = gpAppResFile;
        app_ = new CWinResFile;
        ASSERT_EQ(app_->IByInstance(QvProgramInstance()), 0);
        gpAppResFile = app_;
        ASSERT_EQ(TQInitTranslators(), 0);
    }
    // Undoes SetUp backwards. The old chain is restored before the file is disposed, so
    // gpAppResFile does not point to a released object.
    void TearDown() override {
        TQDestroyTranslators();
        gpAppResFile = savedApp_;
        if (app_) app_->Dispose();
    }
    CResFile* savedApp_ = nullptr;
    CWinResFile* app_ = nullptr;
};

TEST_F(PropertyStreamCharsets, TextIsStoredInMacRomanAndReadBackUnchanged) {
    CPropertyStream s;
    ASSERT_EQ(s.StreamCharset(), 10000);
    const char text[] = "caf\xE9";                    // 1252
    const unsigned char ps[] = {4, 'c', 'a', 'f', 0xE9};
    s.WriteProperty(20, text, 4, kPropCString);
    s.WriteProperty(21, ps, 5, kPropPString);
    std::vector<uint8_t> all = Bytes(s);
    // The character 0xE9 becomes 0x8E in both records. One byte stays one byte, so the string's
    // prefix remains 4 and the record lengths are 6 and 7, the latter counting the prefix.
    EXPECT_EQ(Hex(std::vector<uint8_t>(all.begin() + 5, all.end())),
              "06 14 08 63 61 66 8E 07 15 07 04 63 61 66 8E");  // 0x8E is e-acute in Mac Roman
    std::vector<Seen> seen;
    ASSERT_EQ(s.EnumProperties(Collect, &seen), 0);
    ASSERT_EQ(seen.size(), 3u);
    // Reading converts back to the system charset, so the caller gets 0xE9 again and sees nothing
    // of the stored form.
    EXPECT_EQ(seen[1].data, (std::vector<uint8_t>{'c', 'a', 'f', 0xE9}));
    EXPECT_EQ(seen[2].data, (std::vector<uint8_t>{4, 'c', 'a', 'f', 0xE9}));
}
