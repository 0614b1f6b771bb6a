// The run callbacks: each forwards its piece, with the context it was built
// with, to the editing pane; a pane double records what arrives. The style
// manager's walker drives them over a document of three runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc_fixture.h"
#include "document/runcallbacks.h"
#include "document/stylemeasure.h"


namespace {

// One record serves all four callbacks. A callback that passes no remainder is recorded with -1,
// and one that passes no run with nullptr. The contexts are kept as plain addresses for
// comparison.
struct Piece {
    std::string what;
    std::string bytes;
    int32_t remainder;
    CStyleRun* run;
    const void* context1;
    const void* context2;
};

class RecordingDoc : public CTestDoc {
public:
    std::vector<Piece> pieces;
    // The default of -1 can never equal the number of pieces, so the walk is not cut short.
    int finishAfter = -1;  // pieces to take before ending the walk

    void Take(CRunCallback* callback, Piece p) {
        pieces.push_back(std::move(p));
        // The piece is stored before the count is compared, so a value of 1 still records the
        // first piece and ends the walk after it.
        if (int(pieces.size()) == finishAfter) callback->Finish();
    }
    void CopyParcelCallBack(CRunCallback* callback, tRunTransfer* t, CDocParcel* parcel) override {
        EXPECT_EQ(t->pane, this);
        // This callback gets no run, so the style from the transfer takes the first context slot
        // and the parcel the second.
        Take(callback, {"copy", std::string(t->text, size_t(t->length)), -1, nullptr, t->style, parcel});
        transfers.push_back(*t);
    }
    void PointToOffsetCallBack(CRunCallback* callback, const char* bytes, int32_t length, int32_t remainder,
                               CStyleRun* run, tSelectInfo* select, tMeasureParams* measure) override {
        Take(callback, {"point", std::string(bytes, size_t(length)), remainder, run, select, measure});
    }
    void OffsetToPointCallBack(CRunCallback* callback, const char* bytes, int32_t length, int32_t remainder,
                               CStyleRun* run, tSelectInfo* select, tMeasureParams* measure) override {
        Take(callback, {"offset", std::string(bytes, size_t(length)), remainder, run, select, measure});
    }
    void SaveToStreamCallBack(CRunCallback* callback, const char* bytes, int32_t length, CStyleRun* run,
                              CTextOutStream* stream) override {
        Take(callback, {"save", std::string(bytes, size_t(length)), -1, run, stream, nullptr});
    }
    std::vector<tRunTransfer> transfers;
};

class RunCallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        doc.Insert(0, "one two three");
        CTextStyle bold;
        bold.SetFace(kFaceBold, kFaceBold);
        doc.Apply(4, 7, bold);
        // Bold on 4 to 7 divides the 13 bytes into "one ", "two" and " three". The offsets in the
        // tests rely on these lengths.
        ASSERT_EQ(doc.Lengths(), (std::vector<int32_t>{4, 3, 6}));
    }
    RecordingDoc doc;
    // The parcel, the position record and the stream belong to the editor and
    // the framework; the callbacks only carry their addresses, which is all the test looks at.
    alignas(8) char selectRecord[64] = {};
    alignas(8) char parcelObject[64] = {};
    alignas(8) char streamObject[64] = {};
    // The casts give typed addresses to memory that holds no such object, so the pane double must
    // compare these pointers and not use what they point at.
    tSelectInfo* select = reinterpret_cast<tSelectInfo*>(selectRecord);
    CDocParcel* parcel = reinterpret_cast<CDocParcel*>(parcelObject);
    CTextOutStream* stream = reinterpret_cast<CTextOutStream*>(streamObject);
    tMeasureParams measure;
};

TEST_F(RunCallbackTest, EachPieceReachesThePaneWithTheCallbacksContext) {
    CPointToOffsetCallback point(&doc, select, &measure);
    doc.manager.ForEachRun(2, 10, point);
    ASSERT_EQ(doc.pieces.size(), 3u);
    const CStyleRun* first = doc.manager.FirstRun();
    // The range 2 to 10 cuts the outer runs. The first piece starts 2 bytes into a run of 4,
    // leaving 2. The last covers 7 to 10 of a run that ends at 13, so its remainder is 6 although
    // the piece has 3 bytes: the remainder follows the run, not the range.
    const std::vector<std::pair<std::string, int32_t>> want = {{"e ", 2}, {"two", 3}, {" th", 6}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(doc.pieces[i].what, "point");
        EXPECT_EQ(doc.pieces[i].bytes, want[i].first);
        EXPECT_EQ(doc.pieces[i].remainder, want[i].second) << "bytes of the run from the piece on";
        EXPECT_EQ(doc.pieces[i].context1, select);
        EXPECT_EQ(doc.pieces[i].context2, &measure);
    }
    EXPECT_EQ(doc.pieces[0].run, first);
    EXPECT_EQ(doc.pieces[1].run, first->next);

    doc.pieces.clear();
    COffsetToPointCallback offset(&doc, select, &measure);
    // 0 to 13 is the whole text, so the last piece is the complete third run.
    doc.manager.ForEachRun(0, 13, offset);
    ASSERT_EQ(doc.pieces.size(), 3u);
    EXPECT_EQ(doc.pieces[2].what, "offset");
    EXPECT_EQ(doc.pieces[2].bytes, " three");

    doc.pieces.clear();
    CSaveToStreamCallback save(&doc, stream);
    doc.manager.ForEachRun(0, 13, save);
    ASSERT_EQ(doc.pieces.size(), 3u);
    EXPECT_EQ(doc.pieces[1].what, "save");
    EXPECT_EQ(doc.pieces[1].context1, stream);

    // The parcel copy hands over the run's style and object with the piece.
    doc.pieces.clear();
    CCopyParcelCallback copy(&doc, parcel);
    // Starting at 5, one byte into "two", gives "wo" and then the third run, hence two transfers.
    doc.manager.ForEachRun(5, 13, copy);
    ASSERT_EQ(doc.transfers.size(), 2u);
    EXPECT_EQ(std::string(doc.transfers[0].text, size_t(doc.transfers[0].length)), "wo");
    EXPECT_EQ(doc.transfers[0].style, first->next->style);
    // The object is compared with the run's own field, so the check also holds for a run that has
    // no object.
    EXPECT_EQ(doc.transfers[0].object, first->next->object);
    EXPECT_EQ(doc.pieces[0].context2, parcel);
}

TEST_F(RunCallbackTest, FinishingEndsTheWalkAndANullRunIsNotCopied) {
    doc.finishAfter = 1;
    CSaveToStreamCallback save(&doc, stream);
    // The range spans three runs, so a single piece shows that the walker asks the callback before
    // going on.
    doc.manager.ForEachRun(0, 13, save);
    EXPECT_EQ(doc.pieces.size(), 1u) << "no piece after Finish";
    EXPECT_TRUE(save.IsDone());

    doc.pieces.clear();
    doc.finishAfter = -1;
    CCopyParcelCallback copy(&doc, parcel);
    // Called directly, without the walker. The style and object to hand over come from the run, so
    // without a run the pane is not called.
    copy.Call(0, "abc", 3, 3, nullptr);
    EXPECT_TRUE(doc.pieces.empty());
}

}  // namespace
