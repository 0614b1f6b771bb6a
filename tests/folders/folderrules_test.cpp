// The folder views' rules as tables of cases: the window information and its
// sort word, the split field, the column-layout blob, which rows a pane shows,
// the icon geometry, subject prefixes, picture names and the open road's
// name tests.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client/collayout.h"
#include "folders/itemcallback.h"
#include "folders/tablerules.h"
#include "folders/winfo.h"

namespace folders {
namespace {

TEST(FolderWinfo, OldSortOrderCodesMapToModeAndColumnAndBack) {
    struct Case {
        int code;
        int16_t mode;
        int32_t column;
    } cases[] = {{1, kModeIcons, 2}, {2, kModeList, 2}, {3, kModeList, 7}, {4, kModeList, 8}, {5, kModeList, 6},
                 {6, kModeList, 9}, {7, kModeSmallIcons, 2}, {0, kModeList, 2}};
    for (const Case& c : cases) {
        const tModeAndColumn mc = OldSortOrderToModeColumn(c.code);
        EXPECT_EQ(mc.mode, c.mode) << c.code;
        EXPECT_EQ(mc.column, c.column) << c.code;
        if (c.code != 0) {
            EXPECT_EQ(CalcOldSortOrder(c.mode, c.column), c.code) << c.code;
        }
    }
    // Column 11 reports as the subject's code; an unknown column as 2.
    EXPECT_EQ(CalcOldSortOrder(kModeList, 11), 4);
    EXPECT_EQ(CalcOldSortOrder(kModeList, 42), 2);
}

TEST(FolderWinfo, TheSortWordPacksBothPanesAndTheSplitShare) {
    // Without a lower list bits 8-10 and 11 repeat the upper list's sort.
    EXPECT_EQ(MakeSortWord({3, 0}, nullptr, false, 100, 100), 0x3300);
    EXPECT_EQ(MakeSortWord({4, 1}, nullptr, false, 100, 100), 0xCC00);
    tPaneSort lower{5, 1};
    // Split 120/80: 120*100/200 + 1 = 61 in the low byte.
    EXPECT_EQ(MakeSortWord({4, 1}, &lower, true, 120, 80), 0xCD00 | 61);
    // Not split, or no height: the low byte stays 0.
    EXPECT_EQ(MakeSortWord({1, 0}, &lower, true, 0, 0) & 0xFF, 0);
    EXPECT_EQ(UpperSort(0xCD3D).order, 4);
    EXPECT_EQ(UpperSort(0xCD3D).descending, 1);
    EXPECT_EQ(LowerSort(0xCD3D).order, 5);
    EXPECT_EQ(LowerSort(0xCD3D).descending, 1);
    EXPECT_EQ(SplitPercentByte(0xCD3D), 0x3D);
}

TEST(FolderWinfo, AWindowOfOneListReadsBackTheSortItWrote) {
    // A folder window of one list (not split, no containers) takes its sort
    // from the lower bits; what it writes on closing must read back the same,
    // ascending or descending, so its order does not turn round.
    for (int order = 1; order <= 7; ++order)
        for (int descending = 0; descending <= 1; ++descending) {
            const uint16_t word = MakeSortWord({order, descending}, nullptr, false, 0, 0);
            EXPECT_EQ(LowerSort(word).order, order) << order << "/" << descending;
            EXPECT_EQ(LowerSort(word).descending, descending) << order << "/" << descending;
            EXPECT_EQ(UpperSort(word).order, order);
            EXPECT_EQ(UpperSort(word).descending, descending);
        }
}

TEST(FolderWinfo, TheRecordKeepsTheSortWordAsItLiesInMemory) {
    uint8_t r[kWinfoRecordSize];
    std::memset(r, 0xEE, sizeof r);
    BuildWinfoRecord(r, 50, RECT{40, 30, 300, 500}, 0x3B01);
    int16_t v;
    std::memcpy(&v, r, 2);
    EXPECT_EQ(v, 50);
    std::memcpy(&v, r + 2, 2);
    EXPECT_EQ(v, 17);
    std::memcpy(&v, r + 6, 2);
    EXPECT_EQ(v, 30);  // top
    std::memcpy(&v, r + 8, 2);
    EXPECT_EQ(v, 40);  // left
    uint16_t word;
    std::memcpy(&word, r + 14, 2);
    EXPECT_EQ(word, 0x3B01);
    for (int i = 16; i < kWinfoRecordSize; ++i) ASSERT_EQ(r[i], 0) << i;
}

TEST(FolderWinfo, SplitHalvesJoinWithTheLowHalfSignExtended) {
    EXPECT_EQ(MakeLongFrom2Shorts(160, 1), 0x00A00001);
    EXPECT_EQ(GetHiShort(0x00A00001), 160);
    EXPECT_EQ(GetLoShort(0x00A00001), 1);
    EXPECT_LT(MakeLongFrom2Shorts(0, -1), 0);
    // The low half is added sign-extended: -1 under 0xFFFF is one less.
    EXPECT_EQ(MakeLongFrom2Shorts(-1, -1), -65537);
}

TEST(FolderWinfo, ToolbarsByObjectTypeAndSubType) {
    struct Case {
        int type, sub;
        bool offline, admin;
        long toolbar;
    } cases[] = {{0, 0, true, true, 662}, {0, 0, false, true, 672}, {0, 0, false, false, 661},
                 {1, 21, false, false, 675}, {1, 0, false, false, 659}, {2, 6, false, false, 663},
                 {2, 20, false, false, 673}, {2, 28, false, false, 675}, {2, 3, false, false, 659},
                 {24, 0, false, false, 660}, {19, 0, false, false, 0}};
    for (const Case& c : cases) EXPECT_EQ(FolderToolbarID(c.type, c.sub, c.offline, c.admin), c.toolbar) << c.type;
}

TEST(FolderColumns, BlobsAreReadOrRefusedByTheirLength) {
    std::vector<tColumnSpec> columns{{1, 1}};
    const uint8_t good[] = {0, 2, 0, 7, 0, 180, 0, 9, 0, 20};
    EXPECT_EQ(ReadColLayout(good, sizeof good, &columns), tBlobRead::kRead);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].column, 7);
    EXPECT_EQ(columns[0].width, 180);
    EXPECT_EQ(columns[1].column, 9);
    // Count 3 in 10 bytes is refused; the columns stay.
    const uint8_t shortBlob[] = {0, 3, 0, 7, 0, 180, 0, 9, 0, 20};
    EXPECT_EQ(ReadColLayout(shortBlob, sizeof shortBlob, &columns), tBlobRead::kRefused);
    EXPECT_EQ(columns.size(), 2u);
    EXPECT_EQ(ReadColLayout(good, 1, &columns), tBlobRead::kIgnored);
    EXPECT_EQ(ReadColLayout(nullptr, 0, &columns), tBlobRead::kIgnored);
    EXPECT_EQ(MakeColLayout(columns), std::vector<uint8_t>(good, good + sizeof good));
    EXPECT_EQ(NativeToMotorola(0x1234), 0x3412);
}

tMLItem Row(int type, uint16_t status) {
    tMLItem item;
    item.fEntry.objType = static_cast<uint8_t>(type);
    item.SetStatus(status);
    return item;
}

TEST(FolderRows, WhichPaneShowsWhichRows) {
    struct Case {
        int type;
        uint16_t status;
        int16_t attrs;
        bool showDeleted;
        int folderSub;
        bool shown;
    } cases[] = {
        {1, 0, kPaneShowContainers, false, 0, true},       // a conference in the upper pane
        {1, 0, kPaneShowOthers, false, 0, false},          // not in the lower pane
        {4, 0, kPaneShowOthers, false, 0, true},           // a message in the lower pane
        {4, 0, kPaneShowContainers, false, 0, false},
        {4, kStDeleted, 0x30, false, 0, false},            // deleted rows are hidden
        {4, kStDeleted, 0x30, true, 0, true},              // unless shown
        {4, 0, kPaneShowNonFolders, false, 0, true},       // every non-folder
        {19, 0, kPaneShowNonFolders, false, 0, false},     // a search list is a folder
        {19, 0, kPaneShowOthers, false, 0, true},
        {4, 0, 0, false, 21, true},                        // sub type 21 shows all
        // Mailboxes and the further folder kinds 24-28, model folders (30) and
        // stationery (31, 32) belong to the upper pane; 23, 29 and 33 do not.
        {24, 0, kPaneShowContainers, false, 0, true},
        {24, 0, kPaneShowOthers, false, 0, false},
        {28, 0, kPaneShowContainers, false, 0, true},
        {28, 0, kPaneShowOthers, false, 0, false},
        {28, 0, kPaneShowNonFolders, false, 0, false},     // a folder kind
        {30, 0, kPaneShowContainers, false, 0, true},
        {30, 0, kPaneShowOthers, false, 0, false},
        {30, 0, kPaneShowNonFolders, false, 0, true},      // no folder
        {32, 0, kPaneShowContainers, false, 0, true},
        {32, 0, kPaneShowOthers, false, 0, false},
        {23, 0, kPaneShowContainers, false, 0, false},
        {23, 0, kPaneShowOthers, false, 0, true},
        {29, 0, kPaneShowContainers, false, 0, false},
        {29, 0, kPaneShowOthers, false, 0, true},
        {33, 0, kPaneShowContainers, false, 0, false},
        {33, 0, kPaneShowOthers, false, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AllowMLItem(Row(c.type, c.status), c.attrs, c.showDeleted, c.folderSub), c.shown)
            << c.type << " " << c.attrs;
}

TEST(FolderRows, TheIconTitleAndTheFlagsARowDraws) {
    // A message with an empty subject shows its name and switches to it.
    tMLItem m = Row(4, kStUnread);
    m.SetObjName(reinterpret_cast<ConstStringPtr>("\x04Memo"));
    bool empty = true;
    uint32_t f = PrecalcDisplayFlags(m, &empty);
    EXPECT_FALSE(empty);
    EXPECT_EQ(f & kTitleIsSubject, 0u);
    EXPECT_NE(f & kDrawUnread, 0u);
    EXPECT_NE(f & kPrecomputed, 0u);
    m.fFlags = f;
    EXPECT_EQ(IconTitleText(m)[0], 4);
    struct Case {
        uint16_t status;
        bool unread, attachment;
    } cases[] = {{kStDeleted, true, false}, {kStOutgoing, true, false}, {kStOutgoing | kStFlag20 | kStUnread, false, false},
                 {kStUnread, true, false}, {0, false, false}, {kStAttachment, false, true}};
    for (const Case& c : cases) {
        const uint32_t g = PrecalcDisplayFlags(Row(4, c.status), nullptr);
        EXPECT_EQ((g & kDrawUnread) != 0, c.unread) << c.status;
        EXPECT_EQ((g & kDrawAttachment) != 0, c.attachment) << c.status;
    }
    // A conference shows its name; both texts empty leave the title empty.
    PrecalcDisplayFlags(Row(1, 0), &empty);
    EXPECT_TRUE(empty);
}

TEST(FolderRows, IconsAndTheirSubstitutes) {
    EXPECT_EQ(SubstituteIconID(-2007), 2007);
    EXPECT_EQ(SubstituteIconID(0), 8);
    EXPECT_EQ(SubstituteIconID(300), 300);
    EXPECT_EQ(ObjTypeToIcon(0), 6);
    EXPECT_EQ(ObjTypeToIcon(6), 17044);
    EXPECT_EQ(ObjTypeToIcon(24), 24 + 9260);
}

TEST(FolderRows, IconGeometryInBothIconModes) {
    tRowGeometry g;
    g.x = 100;
    g.y = 50;  // anchor (116, 79)
    g.iconW = 32;
    g.iconH = 32;
    g.titleWidth = 40;
    g.flags = kDrawUnread;
    RECT r;
    struct Case {
        int16_t mode;
        long component;
        RECT want;
    } cases[] = {
        {kModeIcons, 5, {100, 47, 132, 79}},
        {kModeIcons, 14, {95, 79, 137, 95}},
        {kModeIcons, 9, {132, 43, 148, 59}},
        {kModeSmallIcons, 5, {116, 71, 132, 87}},
        // A small icon's title starts right of its unread flag.
        {kModeSmallIcons, 14, {147, 71, 189, 87}},
        {kModeSmallIcons, 9, {133, 67, 145, 79}},
        {kModeIcons, -4, {116, 79, 116, 79}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(IconCellBounds(c.mode, g, 16, c.component, &r)) << c.mode << " " << c.component;
        EXPECT_EQ(r.left, c.want.left) << c.mode << " " << c.component;
        EXPECT_EQ(r.top, c.want.top) << c.mode << " " << c.component;
        EXPECT_EQ(r.right, c.want.right) << c.mode << " " << c.component;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.mode << " " << c.component;
    }
    // Nowhere does the unread flag cover a letter of the title.
    for (int16_t mode : {kModeSmallIcons, kModeIcons}) {
        RECT flag, title;
        ASSERT_TRUE(IconCellBounds(mode, g, 16, 9, &flag));
        ASSERT_TRUE(IconCellBounds(mode, g, 16, 14, &title));
        EXPECT_TRUE(flag.right <= title.left || title.right <= flag.left || flag.bottom <= title.top ||
                    title.bottom <= flag.top)
            << mode;
    }
    // The attachment flag is not shown, list mode has no geometry.
    EXPECT_FALSE(IconCellBounds(kModeIcons, g, 16, 10, &r));
    EXPECT_FALSE(IconCellBounds(kModeList, g, 16, 5, &r));
    // The whole row takes in the unread flag.
    ASSERT_TRUE(IconCellBounds(kModeIcons, g, 16, -2, &r));
    EXPECT_EQ(r.top, 43);
    EXPECT_EQ(r.right, 148);
    EXPECT_EQ(r.bottom, 95);
}

// The icon modes' grid: rows laid out in the order shown, cells wide enough
// for the widest title, so that neighbouring titles never meet; as many to a
// line as the pane holds.
TEST(FolderRows, TheIconGridKeepsTitlesApartInTheOrderShown) {
    for (int16_t mode : {kModeSmallIcons, kModeIcons}) {
        const tIconGrid grid = IconGrid(mode, 150, 32, 32, 16, 600);
        ASSERT_GE(grid.columns, 1) << mode;
        EXPECT_LE(grid.columns * grid.cellW, 600) << mode;
        std::vector<RECT> titles;
        for (long i = 0; i < 2 * grid.columns; ++i) {
            tRowGeometry g;
            g.iconW = g.iconH = mode == kModeIcons ? 32 : 16;
            g.titleWidth = 150;
            IconGridPlace(mode, grid, i, g.iconH, &g);
            RECT t, icon;
            ASSERT_TRUE(IconCellBounds(mode, g, 16, 14, &t));
            ASSERT_TRUE(IconCellBounds(mode, g, 16, 5, &icon));
            EXPECT_GE(icon.left, 0) << mode << " " << i;
            EXPECT_GE(icon.top, 0) << mode << " " << i;
            titles.push_back(t);
        }
        // Left to right, then the next line below.
        EXPECT_LT(titles[0].left, titles[1].left) << mode;
        EXPECT_GT(titles[static_cast<size_t>(grid.columns)].top, titles[0].top) << mode;
        for (size_t a = 0; a < titles.size(); ++a)
            for (size_t b = a + 1; b < titles.size(); ++b) {
                const RECT& p = titles[a];
                const RECT& q = titles[b];
                EXPECT_TRUE(p.right <= q.left || q.right <= p.left || p.bottom <= q.top || q.bottom <= p.top)
                    << mode << ": titles " << a << " and " << b << " meet";
            }
    }
}

TEST(FolderRows, SubjectPrefixesFromTheClassificationBits) {
    EXPECT_EQ(ClassificationPrefix(0x0021), "Registered: Urgent: ");
    EXPECT_EQ(ClassificationPrefix(0x0060), "Junk: ");
    EXPECT_EQ(ClassificationPrefix(0x0008), "Private: ");
    EXPECT_EQ(ClassificationPrefix(0x00E0 | 0x001C), "");  // values 7: no text
    EXPECT_EQ(ClassificationPrefix(0), "");
}

TEST(FolderRows, PictureNamesFromTheServerStayInTheImagesFolder) {
    EXPECT_EQ(DefaultPictureName("Inbox", false, true), "clcInbox");
    EXPECT_EQ(AlternatePictureName("clcInbox"), "clbInbox");
    EXPECT_EQ(DefaultPictureName("Inbox", true, false), "cubInbox");
    for (const char* bad : {"../secret", "/etc/passwd", "a/b", "a\\b", "..", ".", "", "x..y", "c:evil"})
        EXPECT_FALSE(IsSafeImageName(bad)) << bad;
    for (const char* good : {"clcInbox", "Sky.png", ".hidden"}) EXPECT_TRUE(IsSafeImageName(good)) << good;
}

TEST(FolderOpenRoad, RunnableNamesAndFolderTypes) {
    for (const char* name : {"setup.EXE", "run.bat", "x.com", "saver.scr"}) EXPECT_TRUE(IsRunable(name)) << name;
    for (const char* name : {"file.exe.txt", ".exe", "readme", ""}) EXPECT_FALSE(IsRunable(name)) << name;
    EXPECT_FALSE(WillRun(".exe", ".exe"));
    EXPECT_TRUE(WillRun("A.ExE", ".exe"));
    for (int t : {0, 1, 2, 7, 10, 19, 24, 28}) EXPECT_TRUE(IsFolder(t)) << t;
    for (int t : {3, 4, 22, 29, 6}) EXPECT_FALSE(IsFolder(t)) << t;
}

}  // namespace
}  // namespace folders
