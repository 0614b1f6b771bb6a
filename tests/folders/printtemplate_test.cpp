// Label sheets of print templates: the measures of the program's sheets and of
// custom labels in page pixels, the place of every label sheet after sheet,
// and the factor that fits a form into a label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "folders/printtemplate.h"
#include "framework/forms/box.h"
#include "framework/forms/form.h"
#include "framework/windows/prefs.h"
#include "tests/folders/folder_window_fixture.h"
#include "tests/foundation/program_chain.h"

using namespace folders;

namespace {

// 300 pixels per inch across, 600 down; the printer cannot print the
// outermost 30 and 40 pixels.
constexpr double kPerInchX = 300, kPerInchY = 600;
constexpr long kBorderX = 30, kBorderY = 40;

TEST(LabelSheet, TheProgramsSheetsInPagePixels) {
    ProgramResourceChain program;
    struct Row {
        int layout;
        int32_t left, gapX, top, gapY, width, height, rows, columns;
    } rows[] = {
        // 2 x 5 labels of 4 x 2 inches: left 230 twips = 47.9 pixels, less the border.
        {2, 47 - 30, 47, 300 - 40, 0, 1200, 1200, 5, 2},
        {3, 206 - 30, 112, 337 - 40, 95, 1012, 1400, 4, 2},
        // Margins of 0 stay 0 inside the border.
        {4, 0, 0, 0, 0, 1275, 1650, 4, 2},
        {7, 75 - 30, 0, 300 - 40, 0, 787, 600, 10, 3},
    };
    for (const Row& r : rows) {
        const tLabelMeasures m =
            LabelMeasures(r.layout, ReadLabelSource(nullptr, r.layout), kPerInchX, kPerInchY, kBorderX, kBorderY);
        EXPECT_FALSE(m.wholeForms) << r.layout;
        EXPECT_EQ(m.leftMargin, r.left) << r.layout;
        EXPECT_EQ(m.horizontalGap, r.gapX) << r.layout;
        EXPECT_EQ(m.topMargin, r.top) << r.layout;
        EXPECT_EQ(m.verticalGap, r.gapY) << r.layout;
        EXPECT_EQ(m.labelWidth, r.width) << r.layout;
        EXPECT_EQ(m.labelHeight, r.height) << r.layout;
        EXPECT_EQ(m.rows, r.rows) << r.layout;
        EXPECT_EQ(m.columns, r.columns) << r.layout;
    }
    for (int layout : {1, 8, -1})
        EXPECT_TRUE(LabelMeasures(layout, ReadLabelSource(nullptr, layout), kPerInchX, kPerInchY, 0, 0).wholeForms)
            << layout;
}

// Custom labels come from the preferences in millimetres; margins smaller than
// the unprintable border start at the border.
TEST(LabelSheet, CustomLabelsInMillimetresStartAtTheBorder) {
    CGlobalPrefs prefs;
    auto text = [&](int16_t id, const std::string& v) {
        prefs.SetString(id, 0, v.data(), static_cast<int32_t>(v.size()));
    };
    text(kPrefLabelLeftMargin, "2");
    text(kPrefLabelTopMargin, "1.5");
    text(kPrefLabelAcrossGap, "3");
    text(kPrefLabelDownGap, "0");
    text(kPrefLabelWidth, "63.5");
    text(kPrefLabelHeight, "38.1");
    prefs.SetLong(kPrefLabelRows, 0, 7);
    prefs.SetLong(kPrefLabelColumns, 0, 3);
    // 10 pixels per millimetre.
    const tLabelMeasures m = LabelMeasures(kLabelLayoutCustom, ReadLabelSource(&prefs, kLabelLayoutCustom), 10, 10,
                                           kBorderX, kBorderY);
    EXPECT_EQ(m.leftMargin, 0);
    EXPECT_EQ(m.topMargin, 0);
    EXPECT_EQ(m.horizontalGap, 30);
    EXPECT_EQ(m.labelWidth, 635);
    EXPECT_EQ(m.labelHeight, 381);
    EXPECT_EQ(m.rows, 7);
    EXPECT_EQ(m.columns, 3);
    // Unset or unreadable measures give empty labels, at least one of them.
    const tLabelMeasures none =
        LabelMeasures(kLabelLayoutCustom, ReadLabelSource(nullptr, kLabelLayoutCustom), 10, 10, 0, 0);
    EXPECT_EQ(none.labelWidth, 0);
    EXPECT_EQ(none.rows, 1);
    EXPECT_EQ(none.columns, 1);
}

// Eleven entries on 2 x 5 labels: ten on the first sheet, left to right and
// down, and the eleventh at the top left of a second page.
TEST(LabelSheet, ElevenLabelsFillOneSheetAndStartASecond) {
    ProgramResourceChain program;
    const tLabelMeasures m = LabelMeasures(2, ReadLabelSource(nullptr, 2), kPerInchX, kPerInchY, kBorderX, kBorderY);
    CLabelSheet sheet(m);
    sheet.Reset();
    const int32_t header = 25;
    std::vector<int> turns;
    for (int i = 0; i < 11; ++i) {
        bool newPage = false;
        const RECT r = sheet.Next(header, &newPage);
        if (newPage) turns.push_back(i);
        const int column = i % 2, row = (i / 2) % 5;
        EXPECT_EQ(r.left, 17 + column * (1200 + 47)) << i;
        EXPECT_EQ(r.top, header + 260 + row * 1200) << i;
        EXPECT_EQ(r.right - r.left, 1200) << i;
        EXPECT_EQ(r.bottom - r.top, 1200) << i;
    }
    EXPECT_EQ(turns, std::vector<int>{10});
    // Reset begins the first sheet again: no page turn.
    sheet.Reset();
    bool newPage = true;
    sheet.Next(header, &newPage);
    EXPECT_FALSE(newPage);
}

// The server's print preferences may name any measures: sizes and gaps whose
// sum passes the 32-bit range, and margins that would push the rectangle past
// it. Every label stays a rectangle with its corners in order.
TEST(LabelSheet, HugeMeasuresFromTheServerGiveOrderedBoundedRectangles) {
    constexpr int32_t kMax = 2147483647;
    struct Case {
        const char* what;
        tLabelMeasures m;
    } cases[] = {
        {"width and gap sum past the range", {false, 3, 3, 0, 0, kMax, kMax, kMax, kMax}},
        {"huge margins", {false, 2, 2, kMax, kMax, 0, 0, 100, 100}},
        {"huge labels below huge margins", {false, 2, 2, kMax, kMax, 10, 10, kMax, kMax}},
        {"negative sizes", {false, 2, 2, 0, 0, -5, -5, -kMax, -kMax}},
    };
    for (const Case& c : cases) {
        CLabelSheet sheet(c.m);
        sheet.Reset();
        for (int i = 0; i < 6; ++i) {
            bool newPage = false;
            const RECT r = sheet.Next(kMax, &newPage);
            EXPECT_LE(r.left, r.right) << c.what << " label " << i;
            EXPECT_LE(r.top, r.bottom) << c.what << " label " << i;
            EXPECT_GE(r.left, 0) << c.what << " label " << i;
            EXPECT_GE(r.top, 0) << c.what << " label " << i;
        }
    }
}

TEST(LabelSheet, AFormIsScaledByTheSideThatFillsTheLabelFirst) {
    struct Row {
        int32_t w, h, labelW, labelH, num, den;
    } rows[] = {
        // Twice as wide as high on a 4 x 2 inch label (1200 x 600): by the width.
        {800, 400, 1200, 600, 1200, 800},
        {900, 400, 1200, 600, 1200, 900},
        // Taller than the label's shape: by the height.
        {400, 400, 1200, 600, 600, 400},
        {0, 400, 1200, 600, 1, 1},
    };
    for (const Row& r : rows) {
        int32_t num = 0, den = 0;
        LabelScale(r.w, r.h, r.labelW, r.labelH, &num, &den);
        EXPECT_EQ(num, r.num) << r.w << "x" << r.h;
        EXPECT_EQ(den, r.den) << r.w << "x" << r.h;
    }
}

// The forms an address entry prints through, loaded from the program.
class EntryPrintForm : public windowtest::FolderWindowTest {
protected:
    CForm* Load(int16_t id) {
        fwtest::CRecordingWin* win = Window("Entry", RECT{50, 50, 750, 550});
        auto* form = new CForm;
        RECT r{0, 0, 680, 480};
        if (form->IGetForm(1001, kWFChildPane, &r, win, win, FourCC('Q', 'V', 'f', 't'), id, nullptr, 0) != 0)
            return nullptr;
        return form;
    }
    static int16_t TextSize(CBox* box) {
        int16_t size = 0;
        box->GetFontAndSize(nullptr, &size, 0, 1);
        return size;
    }
};

TEST_F(EntryPrintForm, BothFormsShowTheEntrysNamesAndTitle) {
    for (int16_t id : {kFormPrintWhole, kFormPrintLabel}) {
        CForm* form = Load(id);
        ASSERT_NE(form, nullptr) << id;
        for (int16_t field : {1006, 1014, 1015}) EXPECT_NE(form->GetBoxPtr(field), nullptr) << id << " " << field;
    }
}

// Scaled by two, every edge and every text size doubles once: a box without
// a text size of its own (the title) follows its form's, and does not double
// twice; scaled back by a half, the form is as it was.
TEST_F(EntryPrintForm, ALabelScaledByTwoDoublesItsEdgesAndTextSizesOnce) {
    CForm* form = Load(kFormPrintLabel);
    ASSERT_NE(form, nullptr);
    CBox* name = form->GetBoxPtr(1006);
    CBox* title = form->GetBoxPtr(1015);
    ASSERT_NE(name, nullptr);
    ASSERT_NE(title, nullptr);
    RECT doc{};
    form->GetDocBounds(&doc);
    const RECT nameBounds = name->GetBounds(), titleBounds = title->GetBounds();
    const int16_t nameSize = TextSize(name), titleSize = TextSize(title);
    ASSERT_NE(nameSize, titleSize) << "the template gives the name a size of its own";

    ScaleForm(form, 2, 1);
    RECT scaled{};
    form->GetDocBounds(&scaled);
    EXPECT_EQ(scaled.right, doc.right * 2);
    EXPECT_EQ(scaled.bottom, doc.bottom * 2);
    for (const auto& [box, before] : {std::pair{name, nameBounds}, std::pair{title, titleBounds}}) {
        const RECT& b = box->GetBounds();
        EXPECT_EQ(b.left, before.left * 2);
        EXPECT_EQ(b.top, before.top * 2);
        EXPECT_EQ(b.right, before.right * 2);
        EXPECT_EQ(b.bottom, before.bottom * 2);
    }
    EXPECT_EQ(TextSize(name), nameSize * 2);
    EXPECT_EQ(TextSize(title), titleSize * 2);

    ScaleForm(form, 1, 2);
    form->GetDocBounds(&scaled);
    EXPECT_EQ(scaled.right, doc.right);
    EXPECT_EQ(name->GetBounds().right, nameBounds.right);
    EXPECT_EQ(TextSize(name), nameSize);
    EXPECT_EQ(TextSize(title), titleSize);
}

}  // namespace
