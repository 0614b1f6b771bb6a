// Buttons, check boxes and radio buttons on their own: where a button puts its
// icon and caption, the default-button mirror, the icon through SetLong and
// extra data, captions left out of saved toolbar templates, the application
// commands a server form may not post, the check-box and radio layouts, the
// check box's text export, and the radio group's values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/menudesc.h"
#include "framework/forms/button.h"
#include "framework/forms/checkbox.h"
#include "framework/forms/radio.h"
#include "framework/windows/textoutstream.h"
#include "tests/framework/fw_fixture.h"
#include "tests/harness/form_harness.h"

namespace {

struct Placement {
    RECT content;
    int iw, ih, tw, th, position;
    RECT icon, caption;
};

std::string Show(const RECT& r) {
    return std::to_string(r.left) + ".." + std::to_string(r.right) + " x " + std::to_string(r.top) + ".." +
           std::to_string(r.bottom);
}

TEST(ButtonPlacement, IconAndCaptionGoWhereTheRulesPutThem) {
    const RECT none{0, 0, 0, 0};
    const Placement cases[] = {
        // Stacked when it fits.
        {{0, 0, 100, 40}, 16, 16, 30, 12, 1, {42, 4, 58, 20}, {35, 23, 65, 35}},
        // The stack of 31 does not fit 30: side by side.
        {{0, 0, 100, 30}, 16, 16, 30, 12, 1, {25, 7, 41, 23}, {44, 9, 74, 21}},
        // Side by side because the button says so.
        {{0, 0, 100, 40}, 16, 16, 30, 12, 0, {25, 12, 41, 28}, {44, 14, 74, 26}},
        // Side by side without room for both: the icon at the left, the caption
        // in what is left.
        {{0, 0, 40, 30}, 16, 16, 30, 12, 0, {1, 7, 17, 23}, {20, 9, 39, 21}},
        // Not even the icon fits.
        {{0, 0, 10, 30}, 16, 16, 30, 12, 0, {1, 7, 9, 23}, none},
        // Caption one pixel wider than the content: starts at the left edge.
        {{0, 0, 30, 20}, 0, 0, 31, 12, 1, none, {0, 4, 31, 16}},
        // Two pixels wider: one pixel inside both edges.
        {{0, 0, 30, 20}, 0, 0, 32, 12, 1, none, {1, 4, 29, 16}},
        // Icon only, as wide as the content: one pixel inside the edges.
        {{10, 10, 26, 50}, 16, 16, 0, 0, 1, {11, 22, 25, 38}, none},
        // Too narrow for anything; nothing at all.
        {{0, 0, 3, 30}, 16, 16, 30, 12, 1, none, none},
        {{0, 0, 100, 40}, 0, 0, 0, 0, 1, none, none},
    };
    for (const Placement& c : cases) {
        RECT icon{-1, -1, -1, -1}, caption{-1, -1, -1, -1};
        GetTextAndIconPlacement(c.content, c.iw, c.ih, c.tw, c.th, c.position, &icon, &caption);
        const std::string where = Show(c.content) + " icon " + std::to_string(c.iw) + "x" + std::to_string(c.ih) +
                                  " caption " + std::to_string(c.tw) + "x" + std::to_string(c.th);
        EXPECT_EQ(Show(icon), Show(c.icon)) << where;
        EXPECT_EQ(Show(caption), Show(c.caption)) << where;
    }
}

TEST(ButtonCommands, TheWholeProgramsCommandsAreTold) {
    for (long c : {1L, 8L, 134L, 149L, 330L, 345L, 450L, 651L, 670L, 7000L, 7099L})
        EXPECT_TRUE(IsApplicationCommand(c)) << c;
    for (long c : {0L, 2L, 19L, 100L, 251L, 277L, 278L, 605L, 6999L, 7100L})
        EXPECT_FALSE(IsApplicationCommand(c)) << c;
}

class ButtonBoxTest : public fwtest::FrameworkTest {
protected:
    template <typename T>
    T* Make(RECT bounds, uint32_t attrs = 0, int16_t id = 1) {
        auto* box = new T;
        box->IBox(attrs, id, &bounds);
        boxes.push_back(box);
        return box;
    }
    void TearDown() override {
        for (CBox* b : boxes) b->Dispose();
        boxes.clear();
        FrameworkTest::TearDown();
    }
    std::vector<CBox*> boxes;
    qvharness::ScopedProgramResources program;
};

TEST_F(ButtonBoxTest, TheDefaultButtonPropertyMirrorsItsAttributeBit) {
    CButton* b = Make<CButton>(RECT{10, 10, 80, 34});
    const int32_t withDefault = kBoxDefaultButton | kBoxEditable;
    b->SetProperty(kBoxPropAttrs, &withDefault, 4, kPropInt32);
    EXPECT_EQ(b->GetDefaultBtn(), 1);
    const int16_t off = 0;
    b->SetProperty(kButtonPropDefaultBtn, &off, 2, kPropInt16);
    EXPECT_EQ(b->GetAttrs(), static_cast<uint32_t>(kBoxEditable));
    const int16_t on = 1;
    b->SetProperty(kButtonPropDefaultBtn, &on, 2, kPropInt16);
    EXPECT_EQ(b->GetAttrs(), static_cast<uint32_t>(kBoxEditable | kBoxDefaultButton));

    // A default button made by IBox grows by 2 on every side.
    RECT r{10, 10, 80, 34};
    CButton* d = Make<CButton>(r, kBoxDefaultButton);
    EXPECT_EQ(Show(d->GetBounds()), Show(RECT{8, 8, 82, 36}));
    EXPECT_EQ(d->GetDefaultBtn(), 1);
}

TEST_F(ButtonBoxTest, TheIconComesFromSetLongAndExtraDataAndTheCommandFromExtraData) {
    CButton* b = Make<CButton>(RECT{10, 10, 80, 34});
    int32_t value = 99;
    EXPECT_EQ(b->GetLong(&value), 0);  // a button has no value
    EXPECT_EQ(b->SetLong(0x12345), 1);
    EXPECT_EQ(b->GetResourceID(), 0x2345);

    const uint8_t one = 7;
    b->SetExtraData(kExtraButtonCommand, &one, 1);
    EXPECT_EQ(b->GetCommand(), 7);
    const int16_t minus = -3;
    b->SetExtraData(kExtraButtonCommand, &minus, 2);
    EXPECT_EQ(b->GetCommand(), -3);
    const uint8_t three[3] = {1, 2, 3};
    b->SetExtraData(kExtraButtonCommand, three, 3);  // no integer of that length
    EXPECT_EQ(b->GetCommand(), -3);

    std::vector<uint8_t> record(20, 0);
    record[18] = 0x3A;
    record[19] = 0x99;
    b->SetExtraData(kExtraButtonIcon, record.data(), static_cast<int32_t>(record.size()));
    EXPECT_EQ(b->GetResourceID(), 0x3A99);
    EXPECT_NE(b->GetExtraData(kExtraButtonIcon), nullptr);
}

TEST_F(ButtonBoxTest, TheTooltipIsTheOwnTextCutTo49ElseTheCaption) {
    CButton* b = Make<CButton>(RECT{10, 10, 80, 34});
    b->SetText("Save", 4);
    char tip[80];
    EXPECT_EQ(b->GetToolTip(tip, sizeof tip), 4);
    EXPECT_STREQ(tip, "Save");
    const std::string longTip(60, 'x');
    b->SetToolTip(longTip.c_str());
    EXPECT_EQ(b->GetToolTip(tip, sizeof tip), kButtonToolTipMax);
    EXPECT_EQ(std::string(tip), std::string(kButtonToolTipMax, 'x'));
    EXPECT_EQ(b->GetToolTip(tip, 10), 9);
    EXPECT_STREQ(tip, "xxxxxxxxx");
}

// The bytes a box writes into a property stream.
std::string Saved(CBox* box) {
    CPropertyStream stream;
    box->SaveProperties(&stream);
    TQHandle h = TQNewHandle(0);
    stream.WriteToHandle(h);
    std::string bytes(TQGetHandleSize(h), '\0');
    uint32_t n = static_cast<uint32_t>(bytes.size());
    TQHandleToPtr(h, bytes.data(), &n);
    TQDispose(&h);
    return bytes;
}

TEST_F(ButtonBoxTest, AToolbarButtonIsSavedWithoutItsCaptionWhileAcceleratorsAreLoaded) {
    CButton* b = Make<CButton>(RECT{10, 10, 80, 34});
    b->SetText("Caption", 7);
    auto* url = Make<URLButton>(RECT{10, 40, 80, 64});
    url->SetText("Link", 4);
    url->SetURL("https://example.com/", 20);
    b->SetOnToolbar(1);
    url->SetOnToolbar(1);
    const int32_t saved = gAccelTable.count;
    gAccelTable.count = 0;
    EXPECT_NE(Saved(b).find("Caption"), std::string::npos);
    gAccelTable.count = 1;
    EXPECT_EQ(Saved(b).find("Caption"), std::string::npos);
    const std::string link = Saved(url);
    EXPECT_NE(link.find("Link"), std::string::npos);
    EXPECT_NE(link.find("https://example.com/"), std::string::npos);
    // Off the toolbar the caption stays.
    b->SetOnToolbar(0);
    EXPECT_NE(Saved(b).find("Caption"), std::string::npos);
    gAccelTable.count = saved;
    EXPECT_EQ(b->GetText(nullptr, 0), 0);  // the caption is still the button's
    char text[16];
    EXPECT_EQ(b->GetText(text, 16), 7);
}

TEST_F(ButtonBoxTest, TheSubclassesStartWithTheirCommandsAndTheirCaptionRights) {
    auto* url = Make<URLButton>(RECT{0, 0, 10, 10});
    auto* open = Make<OpenFormButton>(RECT{0, 0, 10, 10});
    auto* dynamic = new CDynamicTBButton(1234, 42, 0);
    boxes.push_back(dynamic);
    EXPECT_EQ(url->GetCommand(), kCmdURLButton);
    EXPECT_EQ(url->GetCanDisplayText(), 1);
    EXPECT_EQ(open->GetCommand(), kCmdOpenNewForm);
    EXPECT_EQ(open->GetCanDisplayText(), 0);
    EXPECT_EQ(dynamic->GetResourceID(), 1234);
    EXPECT_EQ(dynamic->GetCommand(), 42);
    EXPECT_EQ(dynamic->GetCanDisplayText(), 1);
    for (int32_t id : {35, 44, 46, 96, 98}) {
        CPropertyRoot* made = CPropertyRoot::NewRegisteredClass(id);
        ASSERT_NE(made, nullptr) << id;
        EXPECT_TRUE(made->IsA(CButton::kClassID)) << id;
        EXPECT_EQ(made->ClassID(), id);
        made->Dispose();
    }
}

TEST_F(ButtonBoxTest, CheckBoxAndRadioMarksSitWhereTheLayoutPutsThem) {
    CCheckBox* tall = Make<CCheckBox>(RECT{0, 0, 100, 20});
    EXPECT_EQ(Show(tall->GetBoxRect()), Show(RECT{0, 3, 15, 18}));
    EXPECT_EQ(tall->GetContentsRect().left, 18);
    // The mark (the size of icon 15000) is centred in the box.
    const RECT& mark = tall->GetMarkRect();
    EXPECT_EQ(mark.right - mark.left, 9);
    EXPECT_EQ(mark.left, 3);
    EXPECT_EQ(mark.top, 6);

    CCheckBox* low = Make<CCheckBox>(RECT{0, 0, 100, 10});
    EXPECT_EQ(Show(low->GetBoxRect()), Show(RECT{0, 0, 10, 10}));
    CCheckBox* top = Make<CCheckBox>(RECT{0, 0, 100, 40}, kBoxMultiLine);
    EXPECT_EQ(top->GetBoxRect().top, 2);

    CRadioButton* radio = Make<CRadioButton>(RECT{0, 0, 100, 20});
    EXPECT_EQ(Show(radio->GetMarkRect()), Show(RECT{0, 4, 12, 16}));
}

TEST_F(ButtonBoxTest, ACheckBoxStateOutOfRangeIsClearedOnceItsPropertiesAreIn) {
    CCheckBox* box = Make<CCheckBox>(RECT{0, 0, 100, 20});
    const int16_t two = 2;
    box->SetProperty(kCheckPropOldState, &two, 2, kPropInt16);  // the older id of the state
    EXPECT_EQ(box->GetState(), 2);
    box->PropertiesAllIn(nullptr, kAllInChildrenFollow);
    EXPECT_EQ(box->GetState(), 2);
    box->PropertiesAllIn(nullptr, kAllInRecordsEnd);
    EXPECT_EQ(box->GetState(), 0);
    int32_t v = -1;
    EXPECT_EQ(box->SetLong(0), 0);  // unchanged
    EXPECT_EQ(box->SetLong(1), 1);
    EXPECT_EQ(box->GetLong(&v), 1);
    EXPECT_EQ(v, 1);
}

class StringOut : public CTextOutStream {
public:
    int Write(const unsigned char* text, long length) override {
        out.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
        return fail;
    }
    std::string out;
    int fail = 0;
};

TEST_F(ButtonBoxTest, ACheckBoxExportsItsStateBeforeItsCaption) {
    CCheckBox* box = Make<CCheckBox>(RECT{0, 0, 100, 20});
    box->SetText("Urgent", 6);
    const int16_t four = 4;
    box->SetProperty(kCheckPropNumberOfStates, &four, 2, kPropInt16);
    const std::pair<int16_t, std::string> cases[] = {
        {0, "[ ] Urgent"}, {1, "[x] Urgent"}, {2, "[-] Urgent"}, {3, "[?] Urgent"}};
    for (const auto& [state, want] : cases) {
        box->SetProperty(kCheckPropState, &state, 2, kPropInt16);
        StringOut out;
        EXPECT_EQ(box->SaveToStream(&out), 0);
        EXPECT_EQ(out.out, want);
    }
    // An error of the first write ends the export.
    StringOut failing;
    failing.fail = 4107;
    EXPECT_EQ(box->SaveToStream(&failing), 4107);
    EXPECT_EQ(failing.out, "[?] ");
}

TEST_F(ButtonBoxTest, ARadioGroupAnswersTheValueOfTheButtonThatIsOn) {
    auto* group = new CRadioGroup;
    RECT gb{0, 0, 200, 120};
    group->IBox(0, 50, &gb);
    boxes.push_back(group);
    std::vector<CRadioButton*> radios;
    for (int n = 0; n < 3; ++n) {
        auto* r = new CRadioButton;
        RECT b{5, 10 + 25 * n, 150, 30 + 25 * n};
        r->IBox(kBoxEditable, static_cast<int16_t>(51 + n), &b);
        const int32_t value = n + 1;
        r->SetProperty(kRadioPropValue, &value, 4, kPropInt32);
        group->InsertChild(r, -1, 0);
        radios.push_back(r);
    }
    int32_t v = -1;
    EXPECT_EQ(group->GetLong(&v), 0);  // none on: nothing answered
    EXPECT_EQ(v, -1);
    EXPECT_EQ(group->SetLong(2), 1);
    EXPECT_EQ(group->GetLong(&v), 1);
    EXPECT_EQ(v, 2);
    group->SetLong(3);
    EXPECT_EQ(radios[1]->GetState(), 0);
    EXPECT_EQ(radios[2]->GetState(), 1);
    group->SetLong(7);
    for (CRadioButton* r : radios) EXPECT_EQ(r->GetState(), 0);
    EXPECT_EQ(group->GetLong(&v), 0);

    // A complete button whose value is taken gets the largest value plus one.
    auto* fourth = new CRadioButton;
    RECT b{5, 90, 150, 110};
    fourth->IBox(kBoxEditable, 54, &b);
    const int32_t taken = 2;
    fourth->SetProperty(kRadioPropValue, &taken, 4, kPropInt32);
    fourth->PropertiesAllIn(nullptr, kAllInRecordsEnd);
    group->InsertChild(fourth, -1, 0);
    EXPECT_EQ(fourth->GetValue(), 4);

    // An unset one in a group without radio buttons gets 0.
    auto* empty = new CRadioGroup;
    empty->IBox(0, 60, &gb);
    boxes.push_back(empty);
    auto* lone = new CRadioButton;
    lone->IBox(0, 61, &b);
    lone->PropertiesAllIn(nullptr, kAllInRecordsEnd);
    lone->SetValue(kRadioValueUnset);
    empty->InsertChild(lone, -1, 0);
    EXPECT_EQ(lone->GetValue(), 0);
}

TEST_F(ButtonBoxTest, ARadioButtonWithoutAValueTakesItsFieldIdOnOldTemplates) {
    auto* radio = Make<CRadioButton>(RECT{0, 0, 100, 20}, 0, 77);
    EXPECT_EQ(radio->GetValue(), kRadioValueUnset);
    radio->PropertiesAllIn(nullptr, kAllInRecordsEnd);
    EXPECT_EQ(radio->GetValue(), 77);
    // The older state id takes 16- and 32-bit values as on or off.
    const int32_t five = 5;
    radio->SetProperty(kCheckPropOldState, &five, 4, kPropInt32);
    EXPECT_EQ(radio->GetState(), 1);
    const int16_t zero = 0;
    radio->SetProperty(kCheckPropOldState, &zero, 2, kPropInt16);
    EXPECT_EQ(radio->GetState(), 0);
}

}  // namespace
