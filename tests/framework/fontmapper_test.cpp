// The font table (faces to local and document ids), the table of installed fonts
// and the property stream that maps a stream's font ids to local ones.
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/property.h"
#include "framework/graphics/fontmapper.h"
#include "framework/graphics/fontpropertystream.h"
#include "tests/framework/draw_fixture.h"

namespace drawtest {
namespace {

// The string is length-prefixed: byte 0 holds the count and the text starts at byte 1. The count
// alone ends the text, so no terminating zero is needed.
std::string Face(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Turns a C literal into a length-prefixed argument. The conversion returns a pointer into this
// object, so a temporary PStr serves for the call it is written in and the pointer must not be
// kept longer.
struct PStr {
    unsigned char bytes[256];
    explicit PStr(const char* s) {
        // Text must be at most 255 bytes. The copy takes its size from the stored count byte, so
        // it stays inside the array.
        bytes[0] = static_cast<unsigned char>(std::strlen(s));
        std::memcpy(bytes + 1, s, bytes[0]);
    }
    operator ConstStringPtr() const { return bytes; }
};

TEST(FontMapper, AddsUpdatesAndLooksUpEntries) {
    CFontMapper m;
    EXPECT_EQ(m.Capacity(), 75);
    // The arguments after the face are document id, local id, charset and family, as the lookups
    // below show: Courier is found as document id 9, local id 4 and charset 238.
    EXPECT_EQ(m.AddFont(PStr("Arial"), 7, 1, 0, 0x22), 1);
    EXPECT_EQ(m.AddFont(PStr("Courier"), 9, 4, 238, 0x31), 1);
    // The same face (any case) updates its entry.
    EXPECT_EQ(m.AddFont(PStr("ARIAL"), 8, 2, 204, 0x12), 1);
    // Three adds give two entries, because the third one changed the entry at index 0 in place.
    EXPECT_EQ(m.Count(), 2);
    EXPECT_EQ(m.GetFontIndexByFace(PStr("arial")), 0);
    EXPECT_EQ(m.GetFontIDByFace(kFontLocalID, PStr("arial")), 2);
    EXPECT_EQ(m.GetFontIDByFace(kFontDocID, PStr("Courier")), 9);
    EXPECT_EQ(m.GetFontIDByFace(kFontDocID, PStr("Times")), -1);
    EXPECT_EQ(m.GetLocalID(9), 4);
    EXPECT_EQ(m.GetDocID(2), 8);
    // An unknown id gives -1 here, but an unknown id asked for its charset gives 0 below. A
    // charset of 0 therefore does not tell whether the id exists; Arial was first added with
    // charset 0 itself.
    EXPECT_EQ(m.GetLocalID(99), -1);
    EXPECT_EQ(m.GetCharSetByID(kFontLocalID, 4), 238);
    EXPECT_EQ(m.GetCharSetByID(kFontLocalID, 77), 0);
    // One length byte and up to 31 characters, the longest face the table keeps.
    unsigned char face[32];
    uint8_t family = 0, charset = 0;
    ASSERT_EQ(m.GetFontFace(kFontDocID, 8, face, &family, &charset), 1);
    // The update took over the new spelling and ids as well: document id 7 is now 8 and the face
    // reads in capitals.
    EXPECT_EQ(Face(face), "ARIAL");
    EXPECT_EQ(family, 0x12);
    EXPECT_EQ(charset, 204);
    // With two entries, index 2 is one past the last and reports 0. The family and charset
    // pointers may be null when the caller does not want them.
    EXPECT_EQ(m.GetFontFaceByIndex(2, face, nullptr, nullptr), 0);

    // A face longer than 31 characters keeps 31.
    m.AddFont(PStr("An Extremely Long Font Face Name That Goes On"), 1, 50, 0, 0);
    ASSERT_EQ(m.GetFontFace(kFontLocalID, 50, face, nullptr, nullptr), 1);
    EXPECT_EQ(face[0], 31);
}

TEST(FontMapper, GrowsPastItsFirstCapacityAndSortsByName) {
    CFontMapper m;
    // Names run down while ids run up, so sorting has to reverse the whole table: i = 0 adds Face
    // 099 with ids 0 and 3, i = 99 adds Face 000 with ids 99 and 102.
    for (int i = 0; i < 100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Face %03d", 99 - i);
        ASSERT_EQ(m.AddFont(PStr(name), i, i + 3, 0, 0), 1);
    }
    EXPECT_EQ(m.Count(), 100);
    // 100 entries are more than the 75 a new table has room for, so the table must have grown
    // without losing entries.
    EXPECT_GE(m.Capacity(), 100);
    m.SortByName();
    unsigned char face[32];
    m.GetFontFaceByIndex(0, face, nullptr, nullptr);
    EXPECT_EQ(Face(face), "Face 000");
    EXPECT_EQ(m.GetFontIDByIndex(kFontLocalID, 0), 99 + 3);  // ids stay with their faces
    // Document id 0 belongs to Face 099, which sorting moved to the end; lookup by id still finds
    // it.
    EXPECT_EQ(m.GetLocalID(0), 3);

    // The callback captures nothing, so its count and last face travel through the user pointer.
    struct Seen {
        int n = 0;
        std::string last;
    } seen;
    m.EnumerateFonts(
        [](ConstStringPtr f, int32_t, int32_t, uint8_t, void* user) {
            auto* s = static_cast<Seen*>(user);
            s->last = Face(f);
            // A result other than 0 ends the enumeration. The third call returns 1, so the count
            // stays at 3 although 97 entries are left.
            return ++s->n == 3 ? 1 : 0;
        },
        &seen);
    EXPECT_EQ(seen.n, 3);
    EXPECT_EQ(seen.last, "Face 002");
}

class SystemFonts : public DrawTest {};

TEST_F(SystemFonts, TableHoldsTheDefaultFacesAndTheInstalledFamilies) {
    CFontMapper* sys = gpSystemFontMap;
    ASSERT_NE(sys, nullptr);
    unsigned char face[32];
    ASSERT_EQ(sys->GetFontFace(kFontLocalID, 0, face, nullptr, nullptr), 1);
    EXPECT_EQ(Face(face), "MS Sans Serif");
    ASSERT_EQ(sys->GetFontFace(kFontLocalID, 1, face, nullptr, nullptr), 1);
    EXPECT_EQ(Face(face), "Arial");
    EXPECT_EQ(sys->GetDocID(1), 1);
    EXPECT_EQ(sys->GetFontIndexByID(kFontLocalID, 2), -1);  // id 2 stays free
    EXPECT_EQ(sys->GetFontIndexByFace(PStr("arial")), sys->GetFontIndexByFace(PStr("Arial")));
    // Needs Liberation Sans installed where the tests run. A missing face would give -1 and the
    // defaults have ids 0 and 1, so more than 2 means an enumerated family.
    EXPECT_EQ(sys->GetFontIDByFace(kFontLocalID, PStr("Liberation Sans")) > 2, true);

    // Sorted by name, every face once, each id once; enumerated families have no
    // document id.
    std::set<std::string> faces;
    std::set<int32_t> ids;
    std::string previous;
    for (int i = 0; i < sys->Count(); ++i) {
        sys->GetFontFaceByIndex(i, face, nullptr, nullptr);
        std::string f = Face(face);
        // insert reports false in second when the value was already there, which is how a repeated
        // face or id shows up.
        EXPECT_TRUE(faces.insert(f).second) << f;
        int32_t id = sys->GetFontIDByIndex(kFontLocalID, i);
        EXPECT_TRUE(ids.insert(id).second) << id;
        // Ids 0 and 1 are the defaults, and Arial has document id 1, so the check for -1 starts
        // above them.
        if (id > 1) EXPECT_EQ(sys->GetFontIDByIndex(kFontDocID, i), -1) << f;
        // The first entry has no predecessor to compare with. From index 1 on, a result of 0 or
        // less means the previous face does not sort after this one.
        if (i) EXPECT_LE(TQApproxCompString(PStr(previous.c_str()), face), 0) << f;
        previous = f;
    }
}

TEST_F(SystemFonts, EnumeratedFamiliesTakeIdsFromThree) {
    CFontMapper m;
    // This fills the table but leaves it unsorted, which the index checks below depend on; sorting
    // would separate index from id.
    ASSERT_EQ(m.SetLocalFonts(), 1);
    ASSERT_GT(m.Count(), 2);
    // Before sorting the entries are in the order they were added.
    EXPECT_EQ(m.GetFontIDByIndex(kFontLocalID, 0), 0);
    EXPECT_EQ(m.GetFontIDByIndex(kFontLocalID, 1), 1);
    EXPECT_EQ(m.GetFontIDByIndex(kFontLocalID, 2), 3);
    // Id 2 is skipped, so from index 2 on the id is the index plus one. Five entries would have
    // ids 0, 1, 3, 4 and 5, and the last index, 4, holds id 5, the count.
    EXPECT_EQ(m.GetFontIDByIndex(kFontLocalID, m.Count() - 1), m.Count());
}

// A stream declaring fonts (18 then 17) and one object using them (15).
int32_t ReadBoxFont(FontPropertyStream& s, int16_t declaredNumber, const char* face, int16_t boxFont) {
    const int16_t cls = 240;
    s.WriteProperty(kPropIdClass, &cls, 2, kPropInt16);
    // A null face leaves the declaration out, so the box then names a font number the stream never
    // declared.
    if (face) {
        s.WriteProperty(18, &declaredNumber, 2, kPropInt16);
        // The length passed leaves out the terminating zero.
        s.WriteProperty(17, face, static_cast<int32_t>(std::strlen(face)), kPropCString);
    }
    s.WriteProperty(15, &boxFont, 2, kPropInt16);
    CPropertyRoot* root = nullptr;
    EXPECT_EQ(s.RestoreObjectTree(&root), 0);
    // No case expects -1000, so a failed restore cannot pass for -1, the answer for a font that is
    // not installed.
    if (!root) return -1000;
    // The font was written as 16 bits and is asked for as 32, so the length gives the size of the
    // four-byte buffer.
    int32_t value = 0, length = 4;
    EXPECT_EQ(root->GetProperty(15, &value, &length, kPropInt32), 0);
    root->Dispose();
    return value;
}

TEST_F(SystemFonts, StreamMapsDeclaredFontsToLocalIds) {
    // Looked up at run time, because the id depends on which families are installed.
    const int32_t liberation = gpSystemFontMap->GetFontIDByFace(kFontLocalID, PStr("Liberation Serif"));
    ASSERT_GT(liberation, 2);
    struct Case {
        int16_t declared;
        const char* face;
        int16_t boxFont;
        int32_t local;
    };
    const Case cases[] = {
        {5, "Liberation Serif", 5, liberation},  // declared and installed
        {5, "Liberation Serif", 1, 1},           // 0 and 1 pass unchanged
        {5, "Liberation Serif", 0, 0},
        {5, "No Such Face", 5, -1},              // declared, not installed here
        {5, "Liberation Serif", 7, -1},          // never declared
    };
    for (const Case& c : cases) {
        // A new stream for each case keeps one case's declaration from answering for the next.
        FontPropertyStream s;
        EXPECT_EQ(ReadBoxFont(s, c.declared, c.face, c.boxFont), c.local) << c.face << " " << c.boxFont;
        // The stream remembers the declared number even when the face is not installed or the box
        // uses another number.
        EXPECT_EQ(s.LastFontFaceId(), c.declared);
    }
    FontPropertyStream s;
    ReadBoxFont(s, 12, "Liberation Serif", 12);
    ASSERT_NE(s.FontMapper(), nullptr);
    // The stream's own table also maps back, from the local id to the number 12 the stream
    // declared.
    EXPECT_EQ(s.FontMapper()->GetDocID(liberation), 12);
    // The stream was written without a charset, so the one found under its document id must come
    // from the system table's entry for the same face.
    EXPECT_EQ(s.FontMapper()->GetCharSetByID(kFontDocID, 12),
              gpSystemFontMap->GetCharSetByID(kFontLocalID, liberation));
}

namespace deferred {

// Counts how often the installed families are enumerated.
class CountingMapper : public CFontMapper {
public:
    // Relies on the base class making its enumeration through this virtual call. It must pass the
    // call on, or the table would hold no installed families.
    void EnumerateLocalFonts(void* dc) override {
        ++enumerations;
        CFontMapper::EnumerateLocalFonts(dc);
    }
    int enumerations = 0;
};

struct Entry {
    std::string face;
    int32_t localID, docID;
    uint8_t family, charset;
    // Compares all five members, so comparing two vectors of entries checks order, ids and
    // charsets at once.
    bool operator==(const Entry&) const = default;
};

// Reads through the table's own accessors, so calling it on a deferred table fills that table.
// Check an enumeration count of 0 before calling this.
std::vector<Entry> Entries(const CFontMapper& m) {
    std::vector<Entry> out;
    for (int i = 0; i < m.Count(); ++i) {
        unsigned char face[32];
        Entry e{};
        m.GetFontFaceByIndex(i, face, &e.family, &e.charset);
        e.face = Face(face);
        e.localID = m.GetFontIDByIndex(kFontLocalID, i);
        e.docID = m.GetFontIDByIndex(kFontDocID, i);
        out.push_back(e);
    }
    return out;
}

}  // namespace deferred

TEST_F(SystemFonts, DeferredTableAnswersTheDefaultsAloneAndIsTheSameTableOnceRead) {
    using deferred::CountingMapper;
    CountingMapper eager;
    ASSERT_EQ(eager.SetLocalFonts(), 1);
    // SetLocalFonts leaves entries in the order they were added. The deferred table is expected to
    // come out sorted by itself, so the eager one is sorted here to match.
    eager.SortByName();
    const std::vector<deferred::Entry> expected = deferred::Entries(eager);
    // More than the two defaults must be there, or the comparison would prove nothing about
    // enumerated families.
    ASSERT_GT(expected.size(), 2u);

    // The defaults' faces and charsets are there without enumerating.
    CountingMapper lazy;
    ASSERT_EQ(lazy.SetLocalFontsDeferred(), 1);
    unsigned char face[32];
    uint8_t charset = 0;
    // Face and charset asked for by local id 0 or 1 are the reads a deferred table answers without
    // filling itself.
    for (int32_t id : {0, 1}) {
        ASSERT_EQ(lazy.GetFontFace(kFontLocalID, id, face, nullptr, &charset), 1) << id;
        unsigned char want[32];
        uint8_t wantCharset = 0;
        ASSERT_EQ(eager.GetFontFace(kFontLocalID, id, want, nullptr, &wantCharset), 1);
        EXPECT_EQ(Face(face), Face(want));
        EXPECT_EQ(charset, wantCharset);
        EXPECT_EQ(lazy.GetCharSetByID(kFontLocalID, id), wantCharset);
    }
    // Has to come before any other kind of read on lazy, since that would enumerate.
    EXPECT_EQ(lazy.enumerations, 0);
    EXPECT_EQ(eager.enumerations, 1);

    // Every other read fills the table first, once, with the eager table's
    // entries in its order and ids.
    const int32_t liberation = eager.GetFontIDByFace(kFontLocalID, PStr("Liberation Serif"));
    ASSERT_GT(liberation, 2);
    struct Read {
        const char* what;
        std::function<void(const CFontMapper&)> read;
    };
    // Each read takes a const table, so filling has to work through const methods. The index of id
    // 1 belongs here although Arial is a default: its place is known only once the installed
    // families are sorted around it.
    const std::vector<Read> reads = {
        {"count", [](const CFontMapper& m) { EXPECT_EQ(m.Count(), static_cast<int>(m.Count())); }},
        {"face by index", [](const CFontMapper& m) { unsigned char f[32]; EXPECT_EQ(m.GetFontFaceByIndex(0, f, nullptr, nullptr), 1); }},
        {"id by face", [&](const CFontMapper& m) { EXPECT_EQ(m.GetFontIDByFace(kFontLocalID, PStr("Liberation Serif")), liberation); }},
        {"face of an enumerated id", [&](const CFontMapper& m) { unsigned char f[32]; EXPECT_EQ(m.GetFontFace(kFontLocalID, liberation, f, nullptr, nullptr), 1); EXPECT_EQ(Face(f), "Liberation Serif"); }},
        {"document id", [](const CFontMapper& m) { EXPECT_EQ(m.GetDocID(1), 1); }},
        {"index of id 1", [&](const CFontMapper& m) { EXPECT_EQ(m.GetFontIndexByID(kFontLocalID, 1), eager.GetFontIndexByID(kFontLocalID, 1)); }},
        {"enumeration", [](const CFontMapper& m) { int n = 0; m.EnumerateFonts([](ConstStringPtr, int32_t, int32_t, uint8_t, void* u) { ++*static_cast<int*>(u); return 0; }, &n); EXPECT_GT(n, 2); }},
    };
    for (const Read& r : reads) {
        // A new table for each read, so that this read and no earlier one causes the filling.
        CountingMapper m;
        ASSERT_EQ(m.SetLocalFontsDeferred(), 1);
        r.read(m);
        EXPECT_EQ(m.enumerations, 1) << r.what;
        EXPECT_EQ(deferred::Entries(m), expected) << r.what;
        // Entries made many more reads since the last count, and none of them may enumerate again.
        EXPECT_EQ(m.enumerations, 1) << r.what;
    }

    // A face added later comes after the installed families, as it would.
    CountingMapper added;
    ASSERT_EQ(added.SetLocalFontsDeferred(), 1);
    ASSERT_EQ(added.AddFont(PStr("Zz Document Face"), 5, 900, 0, 0), 1);
    EXPECT_EQ(added.enumerations, 1);
    // The new face is appended, not sorted in. If ten entries were expected, indexes 0 to 9 are
    // theirs and the added face has index 10.
    EXPECT_EQ(added.GetFontIndexByFace(PStr("Zz Document Face")), static_cast<int>(expected.size()));
}

}  // namespace
}  // namespace drawtest
