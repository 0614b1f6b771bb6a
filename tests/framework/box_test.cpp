// Boxes and groups: properties when complete, fonts up the owner chain, extra
// data, visibility, walking the tree, the default button, admin fields and the
// fix-ups of older templates.
#include <gtest/gtest.h>

#include <vector>

#include "framework/forms/box.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/group.h"
#include "framework/graphics/drawing.h"

namespace {

// A box that reports another class id, for behaviour decided by class.
template <int32_t Id, typename Base = CBox>
class Classed : public Base {
public:
    // The table is static inside the template, so Button and StringField have separate ones. It
    // has one entry, which carries the class id in its last field, and the null name ends it.
    const tPropListItem* GetPropertyTablePtr() const override {
        static const tPropListItem table[] = {{"Classed", kPropCString, 0, 0, Id}, {nullptr, 0, 0, 0, 0}};
        return table;
    }
    // The base is asked as well, so a FixedList still counts as a group.
    bool IsA(int32_t classId) const override { return classId == Id || Base::IsA(classId); }
};
using Button = Classed<35>;
using StringField = Classed<17>;
using CheckBox = Classed<27>;
using TitledBox = Classed<29>;
using FixedList = Classed<37, CGroup>;

// Sets the box up before inserting it and returns it for use in one expression. Index -1 places it
// after the children already there, and the tests on walking and on the default button rely on
// that order.
CBox* Add(CGroup* group, CBox* box, uint32_t attrs, int16_t id, RECT bounds = {10, 10, 50, 30}) {
    box->IBox(attrs, id, &bounds);
    group->InsertChild(box, -1, 1);
    return box;
}

class BoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = new CPaneBox;
        root->IPaneBox(nullptr, 1);
    }
    // The tests never dispose of the boxes they add: taking down the root is what ends the whole
    // tree.
    void TearDown() override { root->Dispose(); }
    CPaneBox* root = nullptr;
};

TEST_F(BoxTest, ColoursWhenPropertiesAreComplete) {
    CBox own, plain, given;
    own.SetAttrs(kBoxOwnColours);
    // Four zero bytes are the int32 value 0, the same as a colour that was never chosen.
    own.SetProperty(kBoxPropForeClr, "\0\0\0\0", 4, kPropInt32);
    own.SetProperty(kBoxPropBackClr, "\0\0\0\0", 4, kPropInt32);
    own.PropertiesAllIn(nullptr, kAllInRecordsEnd);
    // With own colours and both values 0, completing the properties puts in a default background.
    // The third box below shows that one colour other than 0 is enough to keep a background of 0.
    EXPECT_EQ(own.GetBackColour(), 0xA0A000u);
    EXPECT_EQ(own.GetForeColour(), 0u);

    const int32_t red = 0x0000FF;
    plain.SetProperty(kBoxPropForeClr, &red, 4, kPropInt32);
    plain.PropertiesAllIn(nullptr, kAllInRecordsEnd);
    EXPECT_EQ(plain.GetForeColour(), 0u);  // dropped without own colours
    EXPECT_EQ(plain.GetBackColour(), 0u);

    given.SetAttrs(kBoxOwnColours);
    given.SetProperty(kBoxPropForeClr, &red, 4, kPropInt32);
    given.SetProperty(kBoxPropBackClr, "\0\0\0\0", 4, kPropInt32);
    given.PropertiesAllIn(nullptr, kAllInRecordsEnd);
    EXPECT_EQ(given.GetForeColour(), static_cast<COLORREF>(red));
    EXPECT_EQ(given.GetBackColour(), 0u);
}

TEST_F(BoxTest, FontAndSizeClimbTheOwners) {
    CGroup* group = new CGroup;
    Add(root, group, 0, 1, {0, 0, 200, 200});
    CBox* box = Add(group, new CBox, 0, 2);
    // -99 is no result expected here, so a value that was not written cannot pass.
    int16_t font = -99, size = -99;
    box->GetFontAndSize(&font, &size, 1, 1);
    EXPECT_EQ(font, 1);  // font 0 all the way up: the application font
    EXPECT_EQ(size, gDefaultFontSize);

    const int32_t system = -3, twelve = 12, five = 5;
    box->SetProperty(kBoxPropFont, &system, 4, kPropInt32);
    box->GetFontAndSize(&font, &size, 1, 1);
    EXPECT_EQ(font, 0);
    // The box has no size of its own and no owner has one yet, so the size follows from the font.
    EXPECT_EQ(size, 10);  // the system font's default size

    // Font 0 means to ask the owner. Font and size climb separately: the font is found at the
    // group, while the size goes on up to the root.
    box->SetProperty(kBoxPropFont, "\0\0\0\0", 4, kPropInt32);
    group->SetProperty(kBoxPropFont, &five, 4, kPropInt32);
    root->SetProperty(kBoxPropFontSize, &twelve, 4, kPropInt32);
    box->GetFontAndSize(&font, &size, 1, 1);
    EXPECT_EQ(font, 5);
    EXPECT_EQ(size, 12);
}

TEST_F(BoxTest, ExtraDataNewestOfAKindFirstAndOwnedByTheBox) {
    CBox* box = Add(root, new CBox, 0, 1);
    box->SetExtraData(80, "old", 3);
    box->SetExtraData(84, "\1\0\0\0", 4);
    box->SetExtraData(80, "newer", 5);
    // Two blocks have kind 80, and the length 5 tells "newer" from "old". The block of kind 84 set
    // between them does not disturb the search.
    auto* block = static_cast<COtherExtraData*>(box->GetExtraData(80));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->Size(), 5u);
    EXPECT_EQ(box->GetExtraData(84)->fKind, 84);
    EXPECT_EQ(box->GetExtraData(85), nullptr);
}

TEST_F(BoxTest, VisibilityProtectionAndEditability) {
    CGroup* group = new CGroup;
    Add(root, group, kBoxProtected | kBoxEditable, 1, {0, 0, 100, 100});
    CBox* box = Add(group, new CBox, kBoxEditable, 2);
    // ShowHide answers the state before the call, 1 for visible. Hiding the group twice further
    // down therefore gives 1 and then 0, and showing it again gives 0.
    EXPECT_EQ(box->ShowHide(1), 1);  // visible already
    EXPECT_EQ(box->GetAttrs() & kBoxHidden, 0u);
    EXPECT_TRUE(box->IsProtected());  // from its owner
    EXPECT_FALSE(Add(root, new CBox, 0, 3)->IsProtected());  // not from the pane box
    root->SetEditable(0);
    // The box keeps its own editable attribute while the root is switched off, so switching the
    // root on again is enough to restore it.
    EXPECT_FALSE(box->IsEditable());
    root->SetEditable(1);
    EXPECT_TRUE(box->IsEditable());

    EXPECT_EQ(group->ShowHide(0), 1);
    EXPECT_EQ(group->ShowHide(0), 0);
    // The box's own hidden attribute is not set; the answer comes from its owner.
    EXPECT_TRUE(box->MeOrAnyParentHidden());
    EXPECT_EQ(group->ShowHide(1), 0);
    EXPECT_FALSE(box->MeOrAnyParentHidden());
}

TEST_F(BoxTest, DefaultButtonIsTheFirstMarkedAndCountsOnlyWhenVisible) {
    CGroup* hiddenGroup = new CGroup;
    // It stands first and has the mark, but its class is not that of a button, so the search
    // passes over it.
    Add(root, new CBox, kBoxDefaultButton, 5);  // not a button
    Add(root, hiddenGroup, 0, 6, {0, 0, 100, 100});
    CBox* inHidden = Add(hiddenGroup, new Button, kBoxDefaultButton, 7);
    Add(root, new Button, kBoxDefaultButton, 8);
    EXPECT_EQ(FindDefaultButton(root), 7);
    hiddenGroup->ShowHide(0);
    // The search stops at the first marked button and looks at visibility afterwards; it does not
    // go on to button 8. Taking the mark off button 7 makes 8 the first, although the group stays
    // hidden.
    EXPECT_EQ(FindDefaultButton(root), 0);  // the first is hidden: none
    inHidden->SetAttrs(0);
    EXPECT_EQ(FindDefaultButton(root), 8);
}

TEST_F(BoxTest, AdminFieldsBecomeEditableAndVisible) {
    CBox* admin = Add(root, new CBox, kBoxAdminOnly | kBoxProtected | kBoxHidden, 1);
    CBox* other = Add(root, new CBox, kBoxProtected | kBoxHidden, 2);
    EnableAdminFields(root, 0);
    EXPECT_EQ(admin->GetAttrs(), kBoxAdminOnly | kBoxProtected | kBoxHidden);
    EnableAdminFields(root, 1);
    // Protection and hiding are removed and editing is added, while the admin mark itself stays.
    EXPECT_EQ(admin->GetAttrs(), kBoxAdminOnly | kBoxEditable);
    EXPECT_EQ(other->GetAttrs(), kBoxProtected | kBoxHidden);
}

TEST_F(BoxTest, FixUpsByClass) {
    struct Case {
        const char* what;
        CBox* box;
        uint32_t attrs;
        RECT want;
    };
    FixedList* list = new FixedList;
    // The list has to be in the tree before its own case runs, and it serves below as the owner of
    // a string field. The loop therefore does not add it a second time.
    Add(root, list, 0, 99, {0, 0, 300, 300});
    const RECT b{10, 10, 50, 30};
    std::vector<Case> cases = {
        {"fixed list moves up", list, 0, {0, -1, 300, 299}},
        {"box array moves up", new CBoxArray, 0, {10, 9, 50, 29}},
        {"string field grows by 2", new StringField, 0, {8, 8, 52, 32}},
        {"default grows by 1", new StringField, kBoxDefaultButton, {9, 9, 51, 31}},
        {"editable keeps its bounds", new StringField, kBoxEditable, b},
        {"check box down 2 then grows by 3", new CheckBox, 0, {7, 9, 53, 35}},
        {"titled box grows by 3", new TitledBox, 0, {7, 7, 53, 33}},
        {"plain box unchanged", new CBox, 0, b},
    };
    for (Case& c : cases) {
        if (c.box != list) Add(root, c.box, c.attrs, 1, b);
        // For the check box, 10, 10, 50, 30 moved down by 2 is 10, 12, 50, 32, and growing by 3 on
        // all sides gives 7, 9, 53, 35.
        c.box->FixUp();
        const RECT& got = c.box->GetBounds();
        EXPECT_EQ(got.left, c.want.left) << c.what;
        EXPECT_EQ(got.top, c.want.top) << c.what;
        EXPECT_EQ(got.right, c.want.right) << c.what;
        EXPECT_EQ(got.bottom, c.want.bottom) << c.what;
    }
    // The same class and bounds directly under the root would have ended with left 8.
    CBox* inList = Add(list, new StringField, 0, 3, b);
    inList->FixUp();
    EXPECT_EQ(inList->GetBounds().left, 10);  // none inside a fixed list
}

// Records the ids in the order of the calls and keeps the walk from going below box 3. This works
// only if the walk calls it for box 3 at all.
int32_t CountIds(CBox* box, void* user) {
    static_cast<std::vector<int>*>(user)->push_back(box->GetID());
    return box->GetID() == 3 ? kForEachSkipChildren : kForEachGoOn;
}

TEST_F(BoxTest, WalkingTheTreeByOperation) {
    CGroup* a = new CGroup;
    CGroup* b = new CGroup;
    Add(root, a, 0, 1, {0, 0, 100, 100});
    Add(a, new CBox, kBoxSelected, 2);
    Add(root, b, kBoxHidden, 3, {0, 0, 100, 100});
    Add(b, new CBox, kBoxMarked | kBoxSelected, 4);
    Add(root, new CBox, kBoxMarked, 5);
    struct Case {
        int32_t op;
        std::vector<int> ids;
    };
    // Box 4 lies below 3 and is still found by the selected and marked walks: 3 does not match
    // there, so the callback never gets to skip its children. The visible walk leaves 4 out
    // although it is not hidden itself, because its owner is. The flat walks stay with the root's
    // direct children.
    const Case cases[] = {
        {kForEachAll, {1, 2, 3, 5}},  // the callback does not descend into 3
        {kForEachSelected, {2, 4}},
        {kForEachMarked, {4, 5}},
        {kForEachAllFlat, {1, 3, 5}},
        {kForEachMarkedFlat, {5}},
        {kForEachVisible, {1, 2, 5}},
    };
    for (const Case& c : cases) {
        std::vector<int> ids;
        const int32_t count = root->ForEachChild(-1, c.op, CountIds, &ids);
        EXPECT_EQ(ids, c.ids) << c.op;
        // The result counts the boxes the callback was called for, including box 3.
        EXPECT_EQ(count, static_cast<int32_t>(c.ids.size())) << c.op;
    }
    std::vector<int> ids;
    // No callback is needed just to count. With none to skip children, the walk also reaches box 4
    // below box 3.
    EXPECT_EQ(root->ForEachChild(4, kForEachAll, nullptr, &ids), 1);  // by field id
}

TEST_F(BoxTest, GroupsGrowToFitAndInsertSpaceMovesWhatLiesBelow) {
    CGroup* group = new CGroup;
    Add(root, group, 0, 1, {10, 10, 20, 20});
    Add(group, new CBox, 0, 2, {0, 0, 40, 15});
    CBox* lower = Add(group, new CBox, 0, 3, {0, 30, 40, 45});
    // Children's bounds are relative to the group, so 10 + 40 = 50 here and 10 + 45 = 55 below.
    EXPECT_EQ(group->GetBounds().right, 50);
    EXPECT_EQ(group->GetBounds().bottom, 55);
    group->InsertSpace(0, 0, 20, 10);
    // The lower box moves from 30 to 40 by the last argument, and the group's bottom goes from 55
    // to 65 with it.
    EXPECT_EQ(lower->GetBounds().top, 40);
    EXPECT_EQ(group->GetBounds().bottom, 65);
    EXPECT_EQ(root->GetBounds().bottom, 65);  // the owner recomputes its extent
    // Its own top of 40 plus the group's 10.
    EXPECT_EQ(lower->GetFullBounds().top, 50);
}

}  // namespace
