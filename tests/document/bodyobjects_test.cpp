// Body objects: the document text's growth, name texts, tables, document
// properties, and the counting of document images by their holders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "doc_fixture.h"
#include "document/stylemanager.h"

namespace {

// Copies the given name into the buffer first, because FormatNameText reads the picture's name
// from the same buffer it writes to. The size passed may be smaller than the real 64 bytes, to
// show the cut, but must not be larger.
std::string Name(CBodyObject& o, const char* given = "", int32_t size = 64) {
    char buffer[64];
    std::strcpy(buffer, given);
    if (!o.FormatNameText(buffer, size, nullptr)) return "(none)";
    return buffer;
}

TEST(BodyText, InsertsAnywhereGrowsAndDeletes) {
    CBodyText t;
    EXPECT_EQ(t.GetCapacity(), 256);
    std::string big(300, 'z');
    ASSERT_EQ(t.Insert(big.data(), 0, 300), 1);
    // The 300 bytes do not fit in the first 256, and the capacity becomes 300 + 256 = 556. The
    // handle has the size of the capacity, not of the text.
    EXPECT_EQ(t.GetCapacity(), 556);
    EXPECT_EQ(TQGetHandleSize(t.GetTextHandle(nullptr, nullptr)), 556u);

    CBodyText u;
    u.Insert("bc", 0, 2);
    // Offset -1 and an offset past the end both append: "bc" becomes "bcd", then "bcde", and the
    // insert at 0 makes it "abcde".
    u.Insert("d", -1, 1);
    u.Insert("e", 99, 1);
    u.Insert("a", 0, 1);
    char out[16] = {};
    // Asking for 16 bytes gives the 5 that exist; the copy adds no terminator, so out is zeroed
    // beforehand.
    EXPECT_EQ(u.CopyTextBlock(out, 0, 16), 5);
    EXPECT_STREQ(out, "abcde");
    // Removes "bc" and leaves "ade". The next delete would need bytes 2 to 6 of a text of 3, and
    // it must leave the text whole, as the final length of 3 confirms.
    EXPECT_EQ(u.Delete(1, 2), 1);
    EXPECT_EQ(u.Delete(2, 5), 0) << "a range beyond the text is refused";
    std::memset(out, 0, sizeof out);
    u.CopyTextBlock(out, 1, 9);
    EXPECT_STREQ(out, "de");
    EXPECT_EQ(u.CopyTextBlock(nullptr, 0, 1), -1);
    int32_t offset = -1, length = -1;
    u.GetTextHandle(&offset, &length);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(length, 3);
}

TEST(BodyObjects, NameTextsAndStyleClasses) {
    CProgramResources resources;
    CBodyLink link;
    EXPECT_EQ(Name(link), "[Link]");
    link.SetTargetURL("http://x.example/", 17);
    EXPECT_EQ(Name(link), "[ http://x.example/ ]");
    CBodyRule rule;
    EXPECT_EQ(Name(rule), "\r---------------\r");
    CBodyPicture pic;
    EXPECT_EQ(Name(pic, "cat.gif"), "[Image:cat.gif]");
    // The size counts the terminating zero: 8 bytes hold the seven characters of "[Image:" and the
    // zero.
    EXPECT_EQ(Name(pic, "cat.gif", 8), "[Image:") << "cut to the buffer, terminated";
    CBodyPageBreak pb;
    EXPECT_EQ(Name(pb), "\f");
    CBodyDocProps props;
    EXPECT_EQ(Name(props), "(none)");
    CBodyText text;
    EXPECT_EQ(Name(text), "[Text]");

    // Several object classes share one style class, such as 50, 51 and 213 with 210; -1 means that
    // the object has no compatible style class.
    struct {
        int32_t cls, styleCls;
    } classes[] = {{48, 208}, {49, 209}, {50, 210}, {51, 210}, {52, 211}, {53, 218},
                   {54, 218}, {202, -1}, {213, 210}, {214, 212}};
    for (auto c : classes) {
        std::unique_ptr<CBodyObject> o(CStyleManager::NewObjectByClass(c.cls));
        ASSERT_NE(o, nullptr) << c.cls;
        EXPECT_EQ(o->ClassID(), c.cls);
        EXPECT_EQ(o->GetCompatibleStyleClassID(), c.styleCls) << c.cls;
    }
    // Numbers outside a factory's range give null rather than a default object. 218 is the style
    // class reported for 53 and 54, yet NewStyleByClass makes nothing for it.
    EXPECT_EQ(CStyleManager::NewObjectByClass(217), nullptr);
    EXPECT_EQ(CStyleManager::NewStyleByClass(218), nullptr);

    TQPoint box;
    link.GetBoxSize(&box);
    EXPECT_EQ(box.x, 5);
    EXPECT_EQ(box.y, 11);
    // The fields run top, left, bottom, right, so the height is 15 - 10 = 5 and the width 80 - 20
    // = 60.
    tLongRect r{10, 20, 15, 80};
    rule.SetObjRect(&r);
    EXPECT_EQ(rule.GetHeight(), 5);
    EXPECT_EQ(rule.GetWidth(), 60);
}

TEST(BodyObjects, ParamsRoundTripWithTheirOwnNameCopy) {
    tEmbedParams p;
    p.dataType = dtPNG;
    p.height = 3;
    p.width = 4;
    p.attachName = "a.png";
    CBodyPicture pic(&p);
    // Changing the caller's parameters after construction must not reach the picture, which keeps
    // its own copy of the name.
    p.attachName = "changed";
    tEmbedParams q;
    EXPECT_EQ(pic.GetParams(&q), 1);
    EXPECT_EQ(q.attachName.value_or(""), "a.png");
    EXPECT_EQ(q.dataType, dtPNG);
    EXPECT_EQ(pic.IsImage(), 1u);
    EXPECT_EQ(pic.rect.top, -1);
}

TEST(BodyTable, ColumnsAndRows) {
    CBodyTable t;
    ASSERT_EQ(t.AppendColumns(25), 1);
    EXPECT_EQ(t.columns, 25);
    EXPECT_EQ(t.GetColumnCapacity(), 30);
    EXPECT_EQ(t.AppendColumns(0), 0);

    CBodyTable three;
    three.AppendColumns(2);
    // The table has two columns here, so 3 and -1 are both outside it and give an empty width.
    EXPECT_EQ(three.GetColumnWidth(3), tCmpTblWidth{});
    EXPECT_EQ(three.GetColumnWidth(-1), tCmpTblWidth{});
    three.AppendColumns(1);
    for (int c = 0; c < 3; ++c) three.SetColumnWidth(c, tCmpTblWidth{int16_t(10 * (c + 1)), 0});
    // With three columns, deleting two from column 1 would take the last one. Deleting two from
    // column 0 is allowed and leaves the former third column, 30 pixels wide.
    EXPECT_EQ(three.DeleteColumns(1, 2), 0) << "a range reaching the last column is refused";
    ASSERT_EQ(three.DeleteColumns(0, 2), 1);
    EXPECT_EQ(three.columns, 1);
    EXPECT_EQ(three.GetColumnWidth(0).pixels, 30);

    CBodyTable ins;
    ins.AppendColumns(3);
    for (int c = 0; c < 3; ++c) ins.SetColumnWidth(c, tCmpTblWidth{int16_t(c + 1), 0});
    // New columns go after the given one and start with no width: 1, 2, 3 becomes 1, 0, 0, 2, 3.
    ASSERT_EQ(ins.InsertColumns(0, 2), 1);
    EXPECT_EQ(ins.columns, 5);
    int16_t expected[] = {1, 0, 0, 2, 3};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(ins.GetColumnWidth(c).pixels, expected[c]) << c;

    CBodyTable rows;
    rows.AppendRows(3);
    // Rows differ from columns here: removing rows 1 and 2 of three reaches the last row and still
    // succeeds. A count that runs past the end, or an insert after a row that does not exist, is
    // refused.
    EXPECT_EQ(rows.DeleteRows(1, 2), 1) << "rows up to the last may be deleted";
    EXPECT_EQ(rows.rows, 1);
    EXPECT_EQ(rows.DeleteRows(0, 2), 0);
    EXPECT_EQ(rows.InsertRows(5, 1), 0);
    EXPECT_EQ(rows.InsertRows(0, 2), 1);
    EXPECT_EQ(rows.rows, 3);

    CBodyTable w;
    w.AppendColumns(2);
    w.SetColumnWidth(0, {100, 60});
    w.SetColumnWidth(1, {50, 70});
    // The columns add up to 100 + 50 = 150 pixels and 60 + 70 = 130 percent. These sums win over
    // the smaller width passed in, with the percentage held at 100.
    w.SetTableWidth({20, 10});
    EXPECT_EQ(w.tableWidth.pixels, 150);
    EXPECT_EQ(w.tableWidth.percent, 100) << "the column percents count at most 100";
}

TEST(BodyDocProps, CopyOnlyWhatTheMaskSays) {
    CBodyDocProps a, b;
    b.viewMode = 2;
    b.bgFlags = 3;
    b.bgColour = 0x10203000;
    b.margins = RECT{1, 2, 3, 4};
    // Mask 0x10 selects the margins alone. The flags of a then hold 16, the bit for what was
    // copied, and not the 3 of b.
    ASSERT_EQ(a.CopyFromDocProps(&b, 0x10), 1);
    EXPECT_EQ(a.margins.bottom, 4);
    EXPECT_EQ(a.viewMode, 0);
    EXPECT_EQ(a.bgFlags, 16);
    EXPECT_EQ(a.bgColour, kWhiteColourLong);
    EXPECT_EQ(a.CopyFromDocProps(nullptr, 0xFF), 0);
}

// Replaces the cancelling of a transfer with a counter, so a test can see how often the holders
// ask for it.
class CountingImage : public CDocImage {
public:
    int aborts = 0;
    void AbortAttachImage() override { ++aborts; }
};

TEST(BodyObjects, PicturesAndDocumentPropertiesCountImagesWithoutOwningThem) {
    // Lives on the stack outside the inner block, so it outlives its holders; a holder that
    // deleted it would break the test.
    CountingImage image;
    {
        CBodyPicture a, b;
        a.SetImage(&image);
        b.SetImage(&image);
        CBodyDocProps props;
        props.SetBGImage(&image);
        EXPECT_EQ(image.GetRefCount(), 3);
        CBodyDocProps other;
        // Mask 0x8 copies the background image, and the copy counts as a holder of its own: two
        // pictures and two property objects make 4.
        other.CopyFromDocProps(&props, 0x8);
        EXPECT_EQ(image.GetRefCount(), 4);
        a.SetImage(nullptr);
        EXPECT_EQ(image.aborts, 0);
    }
    // Clearing a left three holders; b, props and other drop theirs as the block ends, and only
    // the step to 0 aborts.
    EXPECT_EQ(image.GetRefCount(), 0);
    EXPECT_EQ(image.aborts, 1) << "the last holder cancels the pending transfer once";
}

}  // namespace
