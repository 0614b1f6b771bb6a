// Editor transactions: many intermediate changes kept as one undo step, or
// put back exactly.
#include <gtest/gtest.h>

#include "editor/docupdatecontrol.h"
#include "tests/editor/edit_fixture.h"

namespace edtest {
namespace {

using TransactionTest = EditTest;

TEST_F(TransactionTest, ARangeWhoseEndIsBeforeItsStartIsRefused) {
    MakeEditPane("some text");
    CDocUpdateControl t(pane);
    // A refused range does not use the transaction up: the same object then accepts 2 to 5. Once
    // it has started, the same valid range is refused.
    int32_t from = 5, to = 2;
    EXPECT_EQ(t.InitTransaction(&from, &to), 0);
    from = 2;
    to = 5;
    EXPECT_EQ(t.InitTransaction(&from, &to), 1);
    EXPECT_EQ(t.InitTransaction(&from, &to), 0);  // never twice
}

TEST_F(TransactionTest, SeveralStyleUpdatesCommitAsOneStep) {
    MakeEditPane("one two three\rsecond paragraph\r");
    const std::string before = Stream();
    pane->SetSelect(4, 7, 0, 0, 0);
    CDocUpdateControl t(pane);
    // Without a range the transaction works on the selection, here the word at 4 to 7.
    ASSERT_EQ(t.InitTransaction(nullptr, nullptr), 1);
    // Each update replaces the one before, so only 30 remains; 10 and 20 must not become steps of
    // their own.
    for (int16_t indent : {10, 20, 30}) {
        CTextStyle s(&pane->GetDefaultStyle());
        s.leftIndent = indent;
        const tStyleModeSet modes{0, 0, 0x80, 0};
        ASSERT_EQ(t.UpdateStyle(&s, &modes, 1), 1);
    }
    EXPECT_EQ(pane->GetStyleManager().StyleFromOffset(5, 1)->leftIndent, 30);
    EXPECT_EQ(t.CommitTransaction(1), 1);
    EXPECT_EQ(Chain(), "8- 7* ");
    const std::string after = Stream();
    // One undo has to pass both entries of the chain and all three updates.
    pane->Undo();
    EXPECT_EQ(Stream(), before);
    pane->Redo();
    EXPECT_EQ(Stream(), after);
}

TEST_F(TransactionTest, CancelOverAFiftyThousandByteSelectionBringsBackTheExactTextAndStyles) {
    MakeEditPane();
    std::string big;
    for (int i = 0; big.size() < 50000; ++i) big += "line " + std::to_string(i) + " of the long selection\r";
    auto* bold = Plain();
    bold->face = 1;
    auto* big12 = Plain(12);
    Build({{"head ", nullptr}, {big.substr(0, 20000), bold}, {big.substr(20000), big12}, {"tail", nullptr}});
    const std::string before = Stream();
    // The range starts after the 5 bytes of "head " and ends before "tail", so it covers two runs
    // of different styles.
    const int32_t from = 5, to = int32_t(5 + big.size());
    {
        CDocUpdateControl t(pane);
        int32_t f = from, e = to;
        ASSERT_EQ(t.InitTransaction(&f, &e), 1);
        CTextStyle s(&pane->GetDefaultStyle());
        s.face = 2;
        s.size = 20;
        const tStyleModeSet modes{0, 0x0A, 0, 0};
        ASSERT_EQ(t.UpdateStyle(&s, &modes, 0), 1);
        ASSERT_NE(Stream(), before);
        // A reset puts the document back but leaves the transaction open, as the next update
        // shows.
        t.ResetTransaction();
        EXPECT_EQ(Stream(), before);
        ASSERT_EQ(t.UpdateStyle(&s, &modes, 0), 1);
    }  // destroyed without a commit: put back
    EXPECT_EQ(Stream(), before);
    // A cancelled transaction leaves no undo step behind.
    EXPECT_EQ(Chain(), "");
}

TEST_F(TransactionTest, APictureSnapshotIsTakenAndALinkRecordIsRefused) {
    MakeEditPane();
    auto* picture = new CBodyPicture;
    picture->SetHeight(101);
    picture->SetWidth(40);
    Build({{"a", nullptr}, {"P", new CPictureStyle(&pane->GetDefaultStyle()), picture}, {"b", nullptr}});
    CDocUpdateControl t(pane);
    // The range covers just the byte of the picture, and so the transaction takes a snapshot of
    // the object.
    int32_t f = 1, e = 2;
    ASSERT_EQ(t.InitTransaction(&f, &e), 1);
    EXPECT_EQ(t.ObjectClass(), kClassBodyPicture);
    ASSERT_NE(t.ObjectSnapshot(), nullptr);
    ASSERT_NE(t.ObjectSnapshot()->picture, nullptr);
    EXPECT_EQ(t.ObjectSnapshot()->picture->height, 101);
    auto link = std::make_unique<tBodyObjectPropsUndo>();
    link->SetObjectClassID(kClassBodyLink);
    // The range holds a picture, so a record of the link class is turned down.
    EXPECT_EQ(t.UpdateObject(&link, 1), 0);
    auto zoom = std::make_unique<tBodyObjectPropsUndo>();
    // The class has to be set before the fields are written, since nothing else here provides the
    // picture part of the record.
    zoom->SetObjectClassID(kClassBodyPicture);
    zoom->picture->height = 50;
    zoom->picture->width = 20;
    EXPECT_EQ(t.UpdateObject(&zoom, 1), 1);
    EXPECT_EQ(pane->ObjectFromOffset(1, nullptr, nullptr)->height, 50);
    EXPECT_EQ(t.CommitTransaction(1), 1);
    pane->Undo();
    // One undo brings back the height from before the transaction, 101, and not just the text.
    EXPECT_EQ(pane->ObjectFromOffset(1, nullptr, nullptr)->height, 101);
}

}  // namespace
}  // namespace edtest
