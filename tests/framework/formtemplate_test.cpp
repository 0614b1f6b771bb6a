// Form templates: recognising the kind, building the box tree from property
// streams and record files, the window header, fix-ups, the default button,
// and refusing truncated or forged templates.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/debug_out.h"
#include "foundation/handles.h"
#include "framework/forms/box.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/group.h"
#include "framework/graphics/drawing.h"
#include "tests/framework/form_fixtures.h"
#include "tests/support/test_home.h"

using namespace formfixtures;

namespace {

// Holds what the debug sink has caught. The list is a function-local static because the sink is a
// plain function with no fixture to write to. It therefore outlives each test, and SetUp has to
// clear it.
std::vector<std::string>& DebugLines() {
    static std::vector<std::string> lines;
    return lines;
}
// Copies the text into its own string, so a line stays readable after the caller's buffer is gone.
void CollectDebug(const char* text) { DebugLines().emplace_back(text); }

// Gives each test an empty root box, a fixed screen resolution and a debug sink that records its
// lines. The resolution and the sink are process-wide, so both are put back afterwards.
class FormTemplateTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedX = gLogPixelsX;
        savedY = gLogPixelsY;
        // The pixel numbers expected from record files hold at 96 dpi, where a 72-dpi point
        // becomes 96 / 72 = 4/3 pixels. Without this they would follow the machine's own setting.
        gLogPixelsX = 96;
        gLogPixelsY = 96;
        DebugLines().clear();
        previousSink = TQSetDebugSink(CollectDebug);
        pane = new CPaneBox;
        pane->IPaneBox(nullptr, 1);
    }
    void TearDown() override {
        // The tree goes first, while the collecting sink and the 96 dpi setting are still in
        // force.
        pane->Dispose();
        TQSetDebugSink(previousSink);
        gLogPixelsX = savedX;
        gLogPixelsY = savedY;
    }

    // Loads into the fixture's root and disposes the handle before returning. Whatever a test then
    // reads from the tree must not depend on the template's memory. The result is the loader's own
    // code, 0 on success.
    int32_t Load(const Bytes& bytes, tFormTemplateLoad* out = nullptr) {
        TQHandle h = ToHandle(bytes);
        const int32_t result = LoadFormTemplate(h, pane, out);
        TQDispose(&h);
        return result;
    }

    // Turns a tree back into stream bytes. SaveProperties does not finish the stream, so the end
    // record is written here. The handle starts empty, is filled by WriteToHandle, and is disposed
    // once its bytes are copied out.
    static Bytes Save(CPaneBox* root) {
        CPropertyStream stream;
        EXPECT_EQ(root->SaveProperties(&stream), 0);
        stream.WriteEnd();
        TQHandle h = TQNewHandle(0);
        stream.WriteToHandle(h);
        Bytes out = FromHandle(h);
        TQDispose(&h);
        return out;
    }

    // Takes left, top, right, bottom, whereas PropStream::Rect takes top, left, bottom, right. A
    // record written as Rect(2, 10, 10, 30, 50) is thus expected as R(10, 10, 50, 30).
    static RECT R(int left, int top, int right, int bottom) { return RECT{left, top, right, bottom}; }

    CPaneBox* pane = nullptr;
    int savedX = 0, savedY = 0;
    TQDebugSink previousSink = nullptr;
};

// Compares edge by edge, so a failure names the edge that is off.
void ExpectRect(const RECT& got, const RECT& want) {
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
}

TEST(FormType, DecidedFromTheFirstBytesInTableOrder) {
    struct Case {
        Bytes bytes;
        tFTFormType want;
    };
    // Near misses sit beside the accepted forms. One changed letter makes a record file unknown,
    // and a first long of zero means alias even when the record-file letters follow. The
    // seven-byte row begins like the stream above it and is still refused, so eight bytes are
    // needed.
    const Case cases[] = {
        {{0x00, 0x00, 0x00, 0x04, 'S', 'R', 'S', '!'}, kFormTypeRecordFile},
        {{0x00, 0x00, 0x00, 0x04, 'S', 'R', 'S', '?'}, kFormTypeUnknown},
        {{0x00, 0x00, 0x00, 0x00, 'S', 'R', 'S', '!'}, kFormTypeAlias},
        {{0x04, 0xFD, 0x02, 0x00, 0x02, 0x05, 0xFA, 0x02}, kFormTypePropStream},
        {{0x03, 0xFA, 0x00, 0x0D, 0, 0, 0, 0}, kFormTypePropStream},
        {{0x04, 0xFD, 0x02, 0x00, 0x02, 0x05, 0xFA}, kFormTypeUnknown},  // 7 bytes
        {{0x04, 0xFC, 0, 0, 0, 0, 0, 0}, kFormTypeUnknown},
        {{0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0}, kFormTypeUnknown},
        {{}, kFormTypeUnknown},
    };
    for (const Case& c : cases) EXPECT_EQ(GetFormType(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.want);
}

TEST_F(FormTemplateTest, PropertyStreamBuildsTheTreeWithEveryBoxProperty) {
    // Set before loading so that a root record which overwrote the attributes would show up in the
    // check below.
    pane->SetAttrs(0x880);
    tFormTemplateLoad load;
    ASSERT_EQ(Load(SampleStreamTemplate(), &load), 0);
    EXPECT_EQ(load.streamVersion, 2);
    EXPECT_EQ(load.defaultButton, 0);
    EXPECT_EQ(pane->GetAttrs(), 0x880u);  // the root's Attrs never apply
    ASSERT_EQ(pane->GetNumChildren(), 3);

    CBox* first = pane->GetNthChild(0);
    EXPECT_EQ(first->ClassID(), 10);
    EXPECT_EQ(first->GetID(), 1000);
    ExpectRect(first->GetBounds(), R(20, 10, 120, 30));
    EXPECT_EQ(first->GetAttrs(), 0x28200u);
    EXPECT_EQ(first->GetCommand(), 57);
    EXPECT_EQ(first->GetTabPos(), 2);

    CBox* group = pane->GetNthChild(1);
    // Stops the test on a plain box, because the cast to CGroup below is valid for groups alone.
    ASSERT_TRUE(group->IsAGroup());
    CGroup* g = static_cast<CGroup*>(group);
    ASSERT_EQ(g->GetNumChildren(), 2);
    EXPECT_EQ(g->GetNthChild(0)->GetID(), 1002);
    EXPECT_EQ(g->GetNthChild(0)->GetOwner(), g);
    CBox* array = g->GetNthChild(1);
    EXPECT_EQ(array->ClassID(), 12);
    EXPECT_EQ(static_cast<CBoxArray*>(array)->GetChildType(), 10);
    EXPECT_EQ(static_cast<CBoxArray*>(array)->VOffset(), 20);
    // Absolute bounds add the owners' corners.
    ExpectRect(g->GetNthChild(0)->GetFullBounds(), R(15, 45, 70, 60));

    EXPECT_EQ(pane->GetNthChild(2)->GetAttrs(), 0x100u);
}

// Compares one save with the next, not with the sample, so the writer may order or encode records
// differently from the template as long as its own output reloads to the same bytes.
TEST_F(FormTemplateTest, SaveThenReloadIsByteStable) {
    ASSERT_EQ(Load(SampleStreamTemplate()), 0);
    const Bytes first = Save(pane);
    CPaneBox* again = new CPaneBox;
    again->IPaneBox(nullptr, 1);
    TQHandle h = ToHandle(first);
    ASSERT_EQ(LoadFormTemplate(h, again, nullptr), 0);
    TQDispose(&h);
    const Bytes second = Save(again);
    EXPECT_EQ(first, second);
    // Two saves that had both lost the children would still be equal; the count rules that out.
    EXPECT_EQ(again->GetNumChildren(), 3);
    again->Dispose();
}

// A child without a list of its own ends where the next class record starts. The ids 5 and 6 must
// vanish with their objects, and the box that is kept must carry its own 7.
TEST_F(FormTemplateTest, ChildrenThatAreNoBoxesAreDiscardedAndLoadingGoesOn) {
    PropStream s;
    s.Class(13).Begin();
    s.Class(1).Int16(1, 5);    // a property object, not a box
    s.Class(200).Int16(1, 6);  // a class nobody registered
    s.Class(10).Int16(1, 7);
    s.End();
    ASSERT_EQ(Load(s.Finish()), 0);
    ASSERT_EQ(pane->GetNumChildren(), 1);
    EXPECT_EQ(pane->GetNthChild(0)->GetID(), 7);
}

TEST_F(FormTemplateTest, OlderTemplatesGetTheFixUpsAndVersion2DoesNot) {
    for (int version : {1, 2}) {
        PropStream s(version);
        // A box array and a plain box get the same rectangle, so any difference after loading
        // comes from the fix-up.
        s.Class(13).Begin().Class(12).Rect(2, 10, 10, 30, 50).Class(10).Rect(2, 10, 10, 30, 50).End();
        CPaneBox* root = new CPaneBox;
        root->IPaneBox(nullptr, 1);
        TQHandle h = ToHandle(s.Finish());
        tFormTemplateLoad load;
        ASSERT_EQ(LoadFormTemplate(h, root, &load), 0);
        TQDispose(&h);
        EXPECT_EQ(load.streamVersion, version);
        // In version 1 the array moves up one pixel with its height kept: top 10 becomes 9 and
        // bottom 30 becomes 29. In version 2 the shift is 0 and the same expectation covers the
        // stored rectangle.
        const int shift = version < 2 ? 1 : 0;
        ExpectRect(root->GetNthChild(0)->GetBounds(), R(10, 10 - shift, 50, 30 - shift));
        ExpectRect(root->GetNthChild(1)->GetBounds(), R(10, 10, 50, 30));  // a plain box has no fix-up
        root->Dispose();
    }
}

TEST_F(FormTemplateTest, AliasAndUnknownTemplatesAreRefusedWithTheirLogLines) {
    EXPECT_EQ(Load({0, 0, 0, 0, 0, 0, 0, 0}), -1);
    EXPECT_EQ(Load({0x04, 0xFD, 2, 0, 2, 0, 0}), -1);
    EXPECT_EQ(pane->GetNumChildren(), 0);
    // Both refusals return -1, so the log text is what tells them apart. The pieces are joined
    // first, since one message may reach the sink in several calls.
    std::string all;
    for (const auto& l : DebugLines()) all += l;
    EXPECT_NE(all.find("CForm::IByHandle form is an Alias\n"), std::string::npos);
    EXPECT_NE(all.find("CForm::IByHandle Unknown form version\n"), std::string::npos);
}

TEST_F(FormTemplateTest, RecordFileConvertsBoxesRowsValuesAndExtraData) {
    tFormTemplateLoad load;
    ASSERT_EQ(Load(SampleRecordTemplate(), &load), 0);
    EXPECT_EQ(load.streamVersion, 0);
    ASSERT_EQ(pane->GetNumChildren(), 2);

    // A repeated row becomes a box array; each field-data record adds a row.
    CBox* first = pane->GetNthChild(0);
    ASSERT_EQ(first->ClassID(), 12);
    CBoxArray* array = static_cast<CBoxArray*>(first);
    EXPECT_EQ(array->GetID(), 2000);
    EXPECT_EQ(array->GetAttrs(), 0x400u);  // selected is cleared
    EXPECT_EQ(array->GetChildType(), 12);
    // 96 / 72 scaling; the array is as tall as its two rows of 24.
    ExpectRect(array->GetBounds(), R(13, 13, 146, 61));
    EXPECT_EQ(array->VOffset(), 24);
    ASSERT_EQ(array->GetNumChildren(), 2);
    // The id and attributes stay with the array; its rows carry 0 for both.
    EXPECT_EQ(array->GetNthChild(0)->GetID(), 0);
    EXPECT_EQ(array->GetNthChild(0)->GetAttrs(), 0u);
    // Row bounds count from the array's corner, so the second row is at 24 and not at 13 + 24 =
    // 37.
    EXPECT_EQ(array->GetNthChild(1)->GetBounds().top, 24);

    CBox* second = pane->GetNthChild(1);
    EXPECT_EQ(second->GetID(), 2001);
    EXPECT_EQ(second->GetAttrs(), 0x800u);  // editable loses protected
    ExpectRect(second->GetBounds(), R(48, 96, 144, 192));
    // The length goes in as the room available and is passed by pointer, so it is set to 4 again
    // before each further call.
    int32_t value = 0, length = 4;
    ASSERT_EQ(second->GetProperty(kBoxPropFontSize, &value, &length, kPropInt32), 0);
    EXPECT_EQ(value, 12);
    length = 4;
    ASSERT_EQ(second->GetProperty(kBoxPropResID, &value, &length, kPropInt32), 0);
    EXPECT_EQ(value, 129);
    auto* extra = static_cast<COtherExtraData*>(second->GetExtraData(80));
    ASSERT_NE(extra, nullptr);
    // The kept data is the bare text, with neither a length byte nor a terminating zero.
    EXPECT_EQ(FromHandle(extra->fData), (Bytes{'O', 'n', 'e'}));
}

TEST_F(FormTemplateTest, RecordFileNumericExtraDataSetsTheRangeProperties) {
    RecFile f;
    const OldBox b = SmallBox(5, 23);
    Bytes content;
    // The content is two 16-bit values, four longs from offset 4 (minimum, maximum, multiplier,
    // increment) and one byte more: 2 + 2 + 16 + 1 = 21 bytes.
    PutBE16(content, 7);
    PutBE16(content, 0xABCD);
    for (uint32_t v : {0u, 100u, 3u, 0xFFFFFFFEu}) PutBE32(content, v);
    content.push_back(0x99);
    f.Box(b).Extra(3, content).EndRecord();
    ASSERT_EQ(Load(f.Data()), 0);
    CBox* box = pane->GetNthChild(0);
    int32_t value = 0, length = 4;
    // A non-zero result here means the property is absent, which differs from a stored minimum of
    // 0.
    EXPECT_NE(box->GetProperty(kBoxPropMin, &value, &length, kPropInt32), 0);  // zero: not set
    struct Want {
        int32_t id;
        int32_t value;
    };
    for (Want w : {Want{kBoxPropMax, 100}, Want{kBoxPropMultiplier, 3}, Want{kBoxPropIncrement, -2}}) {
        length = 4;
        // Cleared so that the value of the previous property cannot pass for this one.
        value = 0;
        ASSERT_EQ(box->GetProperty(w.id, &value, &length, kPropInt32), 0) << w.id;
        EXPECT_EQ(value, w.value);
    }
    // Extra data of old kind 3 is found under 83.
    auto* extra = static_cast<COtherExtraData*>(box->GetExtraData(83));
    ASSERT_NE(extra, nullptr);
    const Bytes data = FromHandle(extra->fData);
    ASSERT_EQ(data.size(), 21u);
    int16_t first = 0;
    int32_t last = 0;
    // The numbers were written big-endian but are read here in the machine's own order, so on a
    // little-endian machine the loader must have swapped them. The last long sits at offset 4 + 3
    // * 4 = 16, and the odd byte at 20 is kept unchanged.
    std::memcpy(&first, data.data(), 2);
    std::memcpy(&last, data.data() + 16, 4);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(last, -2);
    EXPECT_EQ(data[20], 0x99);
}

TEST_F(FormTemplateTest, RecordFileSkipsBoxesOfUnknownTypesAndTheirData) {
    RecFile f;
    OldBox none{};
    // Old type 3 maps to class 0, which means no box. The field data and the text that follow it
    // must be passed over too, without ending the load or landing on the next box.
    none.type = 3;
    OldBox kept{};
    kept.id = 9;
    kept.type = 22;
    kept.bottom = 10;
    kept.right = 10;
    // A field-data record followed by a box record: the box is still made.
    f.Box(none).FieldData(1, 2).Text("lost").Box(kept).FieldData(0, 1).Box(kept).EndRecord();
    ASSERT_EQ(Load(f.Data()), 0);
    ASSERT_EQ(pane->GetNumChildren(), 2);
    EXPECT_EQ(pane->GetNthChild(0)->GetID(), 9);
    EXPECT_EQ(pane->GetNthChild(1)->GetID(), 9);
}

TEST_F(FormTemplateTest, TruncatedAndForgedRecordFilesAreRefused) {
    const OldBox b = SmallBox(1, 22);
    struct Case {
        const char* what;
        Bytes bytes;
        // Boxes finished before the bad record stay in the root; a failed load does not take them
        // back, and the caller disposes them with the root.
        int keptBoxes;
    };
    std::vector<Case> cases;
    // Data() refers into the temporary builder, so the bytes must be copied into the Case within
    // the same statement. The zero-filled bodies are sized just below what their record type
    // needs.
    cases.push_back({"short box", RecFile().Record(2, Bytes(39, 0)).EndRecord().Data(), 0});
    cases.push_back({"short header", RecFile().Record(1, Bytes(67, 0)).EndRecord().Data(), 0});
    cases.push_back({"short field data", RecFile().Box(b).Record(3, Bytes(15, 0)).EndRecord().Data(), 1});
    // There is no end record, so the data runs out where the loader looks for what follows the
    // field data.
    cases.push_back({"ends inside field data", RecFile().Box(b).FieldData(1, 2).Data(), 1});
    // The length byte claims 200 characters and one is there; the font and choice cases below
    // overstate their lengths in the same way.
    cases.push_back({"text longer than its record", RecFile().Box(b).FieldData(1, 2).Record(4, {200, 'a'}).Data(), 1});
    cases.push_back({"font face past the record", RecFile().Record(5, {0, 3, 40, 'a'}).EndRecord().Data(), 0});
    cases.push_back({"short numeric extra data", RecFile().Box(b).Extra(3, Bytes(19, 0)).EndRecord().Data(), 1});
    cases.push_back({"short choice text", RecFile().Box(b).Extra(0, {9, 'x'}).EndRecord().Data(), 1});
    cases.push_back({"extra data without kind", RecFile().Box(b).Record(6, {0, 0, 0}).EndRecord().Data(), 1});
    for (const Case& c : cases) {
        // A root per case keeps the box counts apart.
        CPaneBox* root = new CPaneBox;
        root->IPaneBox(nullptr, 1);
        TQHandle h = ToHandle(c.bytes);
        EXPECT_EQ(LoadFormTemplate(h, root, nullptr), -1) << c.what;
        EXPECT_EQ(root->GetNumChildren(), c.keptBoxes) << c.what;
        TQDispose(&h);
        root->Dispose();
    }
}

TEST_F(FormTemplateTest, TruncatedPropertyStreamsGiveTheReadersError) {
    const Bytes whole = SampleStreamTemplate();
    // Nine bytes are enough for the kind to be recognised, which takes eight, so the error comes
    // from reading the records and differs from the -1 of a refused kind.
    for (size_t cut : {size_t(9), whole.size() / 2, whole.size() - 4}) {
        CPaneBox* root = new CPaneBox;
        root->IPaneBox(nullptr, 1);
        TQHandle h = ToHandle(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
        EXPECT_EQ(LoadFormTemplate(h, root, nullptr), CPropertyStream::kErrDamaged) << cut;
        TQDispose(&h);
        root->Dispose();
    }
}

TEST_F(FormTemplateTest, WindowHeaderFromBothKinds) {
    tFormInfo info{};
    TQHandle h = ToHandle(SampleStreamTemplate());
    ASSERT_EQ(GetFormInfoFromHandle(h, &info), 0);
    TQDispose(&h);
    ExpectRect(info.bounds, R(0, 0, 300, 200));
    EXPECT_EQ(info.split, 40);
    EXPECT_EQ(info.formValue, 7);
    // The title starts with its length byte, and the characters follow from index 1.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info.title + 1), info.title[0]), "Sample");
    EXPECT_EQ(info.frameAttrs, 5);
    EXPECT_EQ(info.formValue88, 3);
    EXPECT_EQ(info.charset, 10000);
    EXPECT_EQ(info.checksum, 0);

    // Only the records before the child list count.
    PropStream bare;
    // The 99 and the rectangle belong to the child box, so neither may turn up in the header.
    bare.Class(13).Begin().Class(10).Int16(24, 99).Rect(2, 1, 1, 5, 5).End();
    h = ToHandle(bare.Finish());
    ASSERT_EQ(GetFormInfoFromHandle(h, &info), 0);
    TQDispose(&h);
    // The same info is passed again without clearing, so these checks also show that the call
    // writes its defaults over the 7, 40 and 5 left by the sample.
    EXPECT_EQ(info.formValue, 0);
    EXPECT_EQ(info.split, -1);
    EXPECT_EQ(info.frameAttrs, 377);
    ExpectRect(info.bounds, R(0, 0, 0, 0));

    h = ToHandle(SampleRecordTemplate());
    ASSERT_EQ(GetFormInfoFromHandle(h, &info), 0);
    TQDispose(&h);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info.title + 1), info.title[0]), "Old form");
    // The checksum keeps the two bytes in file order, unlike the numbers, which are converted.
    // Copying the raw bytes gives the right expectation on either byte order.
    const uint8_t raw[2] = {0x12, 0x34};
    uint16_t asStored;
    std::memcpy(&asStored, raw, 2);
    EXPECT_EQ(info.checksum, asStored);
    EXPECT_EQ(info.formValue, 12);
    // (40,20)-(215-15, 314-14) at 96 dpi, moved to the origin.
    ExpectRect(info.bounds, R(0, 0, 400 - 27, 267 - 53));
    // Each edge is scaled and rounded by itself: 40 points give 53 and 200 give 267, so the height
    // is 214, where scaling 160 points at once would give 213. Half of 214 puts the split at 107.
    EXPECT_EQ(info.split, (267 - 53) * 50 / 100);
    EXPECT_EQ(info.frameAttrs, 377);

    // Forty bytes are a full box body, so the refusal is due to the record type and not to a short
    // length.
    h = ToHandle(RecFile().Record(2, Bytes(40, 0)).Data());
    EXPECT_EQ(GetFormInfoFromHandle(h, &info), -1);  // the second record must be the header
    TQDispose(&h);
    h = ToHandle({0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(GetFormInfoFromHandle(h, &info), -1);
    TQDispose(&h);
}

TEST(FormTemplateHelpers, OldTypesMapToClassIds) {
    // The index is the old type and 0 marks a type without a box class. The record-file tests lean
    // on entries 3, 22 and 23, which give 0, 12 and 13.
    const int16_t want[30] = {17, 34, 32, 0, 33, 16, 27, 28, 23, 24, 25, 26, 18, 14, 21,
                              29, 30, 0,  0, 0,  35, 0,  12, 13, 14, 15, 20, 31, 22, 19};
    for (int t = 0; t < 30; ++t) EXPECT_EQ(MapOldTypeToClassID(t), want[t]) << t;
    // One past the table, then the largest value a record's type byte can hold.
    EXPECT_EQ(MapOldTypeToClassID(30), 0);
    EXPECT_EQ(MapOldTypeToClassID(255), 0);
}

// The caller owns the box it gets and disposes it. Class 1 exists but is no box, so it must give
// null just like an id that is out of range.
TEST(FormTemplateHelpers, NewBoxByClassRefusesNonBoxesAndUnknownIds) {
    for (int32_t id : {10, 11, 12, 13}) {
        CBox* box = NewBoxByClass(id);
        ASSERT_NE(box, nullptr) << id;
        EXPECT_EQ(box->ClassID(), id);
        box->Dispose();
    }
    EXPECT_EQ(NewBoxByClass(1), nullptr);
    EXPECT_EQ(NewBoxByClass(250), nullptr);
    EXPECT_EQ(NewBoxByClass(-1), nullptr);
    EXPECT_EQ(NewBoxByClass(100000), nullptr);
}

}  // namespace

// The template fuzz target's seed files are the generator's output. With
// QV_WRITE_FUZZ_SEEDS=1 the test writes them into the source tree.
namespace {

// Pairs of file name and content. The content must come out the same on every run, since it is
// compared byte for byte with the stored files; after a change here the files have to be written
// again.
std::vector<std::pair<std::string, Bytes>> TemplateSeeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    seeds.push_back({"stream_sample", SampleStreamTemplate()});
    seeds.push_back({"record_sample", SampleRecordTemplate()});
    PropStream old(1);
    // The first End closes the list of group 11, the second that of the root. The array is there
    // to take the version 1 fix-up.
    old.Class(13).Begin().Class(12).Rect(2, 10, 10, 30, 50).Class(11).Begin().Class(10).End().End();
    seeds.push_back({"stream_version1_nested", old.Finish()});
    // Spelled out as raw bytes; it opens with 0x03 0xFA, the other beginning that GetFormType
    // takes for a property stream.
    seeds.push_back({"stream_older_variant", Bytes{0x03, 0xFA, 0x00, 0x0D, 0x01, 0xFB, 0x01, 0xFC, 0x01, 0xFF}});
    RecFile f;
    const OldBox b = SmallBox(1, 22);
    // Comes to 2 + 2 + 16 = 20 bytes, the shortest numeric content that is accepted, as 19 are
    // refused.
    Bytes numeric;
    PutBE16(numeric, 1);
    PutBE16(numeric, 0);
    for (uint32_t v : {1u, 2u, 3u, 4u}) PutBE32(numeric, v);
    f.Font(3, "Sans").Box(b).Extra(3, numeric).Extra(4, {0, 0, 0, 9}).Extra(7, {1, 2, 3}).FieldData(1, 2).Text("x");
    seeds.push_back({"record_extras", f.EndRecord().Data()});
    seeds.push_back({"record_truncated_box", RecFile().Record(2, Bytes(39, 0)).Data()});
    seeds.push_back({"alias", Bytes(8, 0)});
    return seeds;
}

// A file that cannot be opened reads as empty. No seed is empty, so a missing file fails the
// comparison.
Bytes ReadSeed(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return {};
    Bytes out;
    // An int and not a byte, so that the byte 0xFF stays distinct from EOF.
    int c;
    while ((c = std::fgetc(file)) != EOF) out.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    return out;
}

TEST(FormTemplateSeeds, CorpusHoldsTheGeneratedSeeds) {
    const std::string dir = qvtest::SourceDir() + "/tests/fuzz/corpus/form_template/";
    // Setting the variable is what counts; its value is not looked at.
    const bool write = std::getenv("QV_WRITE_FUZZ_SEEDS") != nullptr;
    if (write) std::filesystem::create_directories(dir);
    for (const auto& [name, bytes] : TemplateSeeds()) {
        if (write) {
            FILE* file = std::fopen((dir + name).c_str(), "wb");
            ASSERT_NE(file, nullptr);
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            // Closing flushes the buffered bytes, which must happen before ReadSeed opens the same
            // file below.
            std::fclose(file);
        }
        // Also runs after writing, where it confirms that the bytes reached the disk.
        EXPECT_EQ(ReadSeed(dir + name), bytes) << name << " differs from the generator (QV_WRITE_FUZZ_SEEDS=1 rewrites it)";
    }
}

}  // namespace
