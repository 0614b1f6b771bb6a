// The text fields' drawing: a string field draws its frame on the bounds and
// its text inside the content; a right-floating string ends at the content's
// right edge.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/forms/fieldtext.h"
#include "framework/forms/group.h"
#include "framework/graphics/drawing.h"
#include "tests/framework/draw_fixture.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

class FieldDrawTest : public drawtest::DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        MakeTarget(240, 60);
        owner = new CGroup;
        RECT all{0, 0, 240, 60};
        owner->IBox(kBoxEditable, 1, &all);
        saved3D = g3DLook;
        g3DLook = 1;
    }
    void TearDown() override {
        g3DLook = saved3D;
        owner->Dispose();
        DrawTest::TearDown();
    }
    template <class T>
    T* Add(uint32_t attrs, RECT bounds, const char* text) {
        auto* f = new T;
        f->IBox(attrs, 1001, &bounds);
        owner->InsertChild(f, -1, 1);
        f->CalcAreas();
        f->SetText(text, static_cast<int32_t>(std::strlen(text)));
        return f;
    }
    // Ink outside the rectangle r (within the target).
    int InkOutside(RECT r) const { return Ink(RECT{0, 0, width_, height_}) - Ink(r); }
    // The rightmost column with ink other than the fill inside r.
    int LastInkColumn(RECT r, COLORREF fill) const {
        for (int x = r.right - 1; x >= r.left; --x)
            for (int y = r.top; y < r.bottom; ++y)
                if (Px(x, y) != fill) return x;
        return -1;
    }
    CGroup* owner = nullptr;
    int saved3D = 0;
};

TEST_F(FieldDrawTest, StringFieldDrawsItsFrameAndItsTextInsideIt) {
    const RECT bounds{20, 10, 200, 40};
    auto* field = Add<CStringField>(kBoxEditable, bounds, "Hello");
    field->Draw(kDrawAll);
    const RECT content = field->GetContentsRect();
    // An editable field is framed sunken on its bounds; nothing is drawn
    // outside them.
    EXPECT_NE(Px(bounds.left, (bounds.top + bounds.bottom) / 2), kWhite);
    EXPECT_NE(Px((bounds.left + bounds.right) / 2, bounds.top), kWhite);
    EXPECT_EQ(InkOutside(bounds), 0);

    // The text's ink lies inside the content and starts near its left edge.
    const COLORREF fill = Px(content.right - 2, content.top + 1);
    const int text = Count(fill, content);
    const int area = (content.right - content.left) * (content.bottom - content.top);
    EXPECT_GT(area - text, 20) << "no text drawn";
    EXPECT_LT(LastInkColumn(content, fill), content.left + TQTextWidth("Hello", 5) + 4);

    // Without text, the content is the fill alone.
    Clear(kWhite);
    field->SetText("", 0);
    field->Draw(kDrawAll);
    EXPECT_EQ(Count(fill, content), area);
}

TEST_F(FieldDrawTest, RightFloatingStringEndsAtTheContentsRightEdge) {
    auto* field = Add<CFloatRightString>(0, RECT{20, 10, 200, 40}, "Total");
    field->SetFont();
    field->Draw(kDrawContents);
    const RECT content = field->GetContentsRect();
    const COLORREF fill = Px(content.left + 1, content.top + 1);
    const int last = LastInkColumn(content, fill);
    EXPECT_GE(last, content.right - 4);
    EXPECT_LT(last, content.right);
    // It starts one text width from that edge.
    int first = -1;
    for (int x = content.left; x < content.right && first < 0; ++x)
        for (int y = content.top; y < content.bottom; ++y)
            if (Px(x, y) != fill) {
                first = x;
                break;
            }
    EXPECT_NEAR(first, content.right - TQTextWidth("Total", 5), 3);
}

TEST_F(FieldDrawTest, TitledBoxPutsItsTitleInAGapOfTheFrame) {
    const RECT bounds{20, 5, 220, 55};
    auto* box = Add<CTitledBox>(0, bounds, "Group");
    box->PropertiesAllIn(nullptr, kAllInRecordsEnd);
    box->Draw(kDrawAll);
    const int line = box->SelectFieldFont();
    const int width = TQTextWidth("Group", 5);
    // The title's ink lies in its rectangle at the top left; the frame's top
    // runs half a line down, right of the title.
    const RECT title{bounds.left + 5, bounds.top, bounds.left + 10 + width, bounds.top + line};
    EXPECT_GT(Ink(title), 10);
    EXPECT_GT(Ink(RECT{title.right + 2, bounds.top + line / 2 - 1, bounds.right - 2, bounds.top + line / 2 + 2}), 0);
    // Nothing above the frame's line right of the title, nor outside the bounds.
    EXPECT_EQ(Ink(RECT{title.right + 2, bounds.top, bounds.right, bounds.top + line / 2 - 1}), 0);
    EXPECT_EQ(InkOutside(bounds), 0);
}

TEST_F(FieldDrawTest, PathPickerDrawsItsButtonWithAnEllipsis) {
    auto* picker = Add<CPathPicker>(kBoxEditable, RECT{20, 10, 220, 40}, "");
    picker->PropertiesAllIn(nullptr, kAllInRecordsEnd);
    picker->CalcAreas();
    picker->Draw(kDrawAll);
    const RECT button = picker->GetButtonRect();
    const COLORREF face = Px(button.left + 2, button.top + 2);
    // The dots are drawn in the button, in a colour other than its face.
    const int area = (button.right - button.left - 4) * (button.bottom - button.top - 4);
    EXPECT_GT(area - Count(face, RECT{button.left + 2, button.top + 2, button.right - 2, button.bottom - 2}), 0);
}

}  // namespace
