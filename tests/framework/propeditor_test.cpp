// Form dialogs and the property editor: opening from a template (or failing
// without one), placement by form id, OK, Cancel and Esc, the veto of
// GetSetItems; the bit-field mapping, filling and applying fields, Apply/OK
// enablement, reset to the template and rows inserted for indexed properties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/debug_out.h"
#include "foundation/menubar.h"
#include "framework/forms/formdialog.h"
#include "framework/forms/propeditor.h"
#include "framework/windows/app.h"
#include "tests/framework/fw_fixture.h"
#include "tests/framework/prefs_fixtures.h"

using prefsfixtures::CTestValueField;
using prefsfixtures::TemplateModule;

namespace {

// A property object with one declared 32-bit property (2000) and any number
// of others (dynamic); it records PropertiesAllIn.
class CEditedObject : public CPropertyRoot {
public:
    // The first row carries the class name and a null name ends the table. The middle row ties
    // property 2000 to the flags member by its offset, so setting that property writes flags
    // directly. The table is static because its address is handed out and must outlive the call.
    const tPropListItem* GetPropertyTablePtr() const override {
        static const tPropListItem table[] = {
            {"CEditedObject", kPropCString, 0, 0, 240},
            {"Flags", kPropInt32, QV_PROPERTY_OFFSET(CEditedObject, flags), 0, 2000},
            {nullptr, 0, 0, 0, 0},
        };
        return table;
    }
    // Notes the reason before passing the call to the base class, so a test can check both how
    // often the object was told and with what.
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override {
        allIn.push_back(reason);
        return CPropertyRoot::PropertiesAllIn(parent, reason);
    }
    // Answers -12345 when the property cannot be read, which keeps a property that was never
    // stored apart from one that holds 0.
    int32_t Long(int32_t id) {
        int32_t v = 0;
        int32_t n = 4;
        return GetProperty(id, &v, &n, kPropInt32) == 0 ? v : -12345;
    }
    void SetLong(int32_t id, int32_t v) { SetProperty(id, &v, 4, kPropInt32); }
    int32_t flags = 0;
    std::vector<int32_t> allIn;
};

// A dialog whose GetSetItems can refuse OK and records its calls.
class CVetoDialog : public CFormDialog {
public:
    // A nonzero intoForm is the filling call and gets 1. Zero is the call made on OK, and there
    // allowClose decides whether the dialog may go.
    int GetSetItems(int intoForm) override {
        calls.push_back(intoForm);
        return intoForm ? 1 : allowClose;
    }
    std::vector<int> calls;
    int allowClose = 1;
};

// Registers one template, form 500, for the length of each test and cleans up the dialogs that are
// still open at its end.
class FormDialogTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        module = new TemplateModule({{500, prefsfixtures::PropEditTemplate()}});
    }
    void TearDown() override {
        // Many tests close their dialog themselves, so a pointer kept here may name an object that
        // is gone. IsValidView has to be asked before the pointer is used.
        for (CView* v : dialogs)
            if (IsValidView(v)) v->Dispose();
        delete module;
        FrameworkTest::TearDown();
    }
    template <class T>
    T* Track(T* dialog) {
        // Takes the dialog before it is initialised, so it is still disposed when a failing ASSERT
        // ends the test early.
        dialogs.push_back(dialog);
        return dialog;
    }
    CBox* Box(CFormDialog* d, int16_t id, int16_t sub = 0) { return d->GetForm()->GetBoxPtr(id, sub, 1); }
    int32_t Value(CFormDialog* d, int16_t id, int16_t sub = 0) {
        // This value is what comes back when the form has no such box, so a missing field cannot
        // pass for one holding 0.
        int32_t v = -12345;
        CBox* b = Box(d, id, sub);
        if (b != nullptr) b->GetLong(&v);
        return v;
    }

    TemplateModule* module = nullptr;
    std::vector<CView*> dialogs;
};

TEST_F(FormDialogTest, AMissingTemplateInitialisesTheWindowAndAnswersMinusOne) {
    auto* d = Track(new CFormDialog);
    EXPECT_EQ(d->IFormDialog(777, 0, 0), -1);
    EXPECT_TRUE(d->IsCreated());
    // The length byte starts as 0xFF, so the 0 expected below must have been written by GetTitle.
    unsigned char title[256] = {0xFF};
    d->GetTitle(title);
    EXPECT_EQ(title[0], 0);
}

TEST_F(FormDialogTest, OpensTitledWithTheFormAsPaneAndReopensWhereTheUserLeftIt) {
    auto* d = Track(new CFormDialog);
    ASSERT_EQ(d->IFormDialog(500, 3, 4), 0);
    unsigned char title[256] = {0};
    d->GetTitle(title);
    // The title is a length-prefixed string: byte 0 holds the length and the text starts at byte
    // 1.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "Edit");
    ASSERT_NE(d->GetForm(), nullptr);
    EXPECT_EQ(d->GetForm()->GetID(), kFormDialogFormViewID);
    EXPECT_EQ(d->GetForm()->GetParent(), d);
    // Form 500 gives the dialog the id 1500, and the saved placement is looked up under that same
    // number below.
    EXPECT_EQ(d->GetID(), 1500);
    long zone = 0, dst = 0;
    d->GetTimeZonePrefs(&zone, &dst);
    EXPECT_EQ(zone, 3);
    EXPECT_EQ(dst, 4);

    // The user moves and stretches it; the next one opens there at the template's size.
    RECT first;
    d->GetExteriorRect(&first);
    RECT firstPlacement;
    d->GetPlacementRect(&firstPlacement);
    // Shifts the window by 37 and 21 and also makes it 50 wider and 40 higher, so a kept position
    // and a kept size can be told apart.
    RECT moved{first.left + 37, first.top + 21, first.right + 37 + 50, first.bottom + 21 + 40};
    d->SetExteriorRect(&moved);
    Drain();
    RECT saved;
    ASSERT_TRUE(CWind::LookupPlacement(1500, &saved, nullptr));
    d->DoCommand(kCmdDialogCancel);
    EXPECT_FALSE(IsValidView(d));

    auto* again = Track(new CFormDialog);
    ASSERT_EQ(again->IFormDialog(500, 0, 0), 0);
    RECT second;
    again->GetPlacementRect(&second);
    EXPECT_EQ(second.left, saved.left);
    EXPECT_EQ(second.top, saved.top);
    EXPECT_EQ(second.right - second.left, firstPlacement.right - firstPlacement.left) << "the template's size";
    EXPECT_EQ(second.bottom - second.top, firstPlacement.bottom - firstPlacement.top);
    // Proves that the stretching reached the saved placement; without a difference here the two
    // size checks above would say nothing.
    EXPECT_NE(second.right - second.left, saved.right - saved.left) << "not the stretched size";
}

TEST_F(FormDialogTest, OKClosesUnlessGetSetItemsRefusesAndEscapeCancelsThroughCommand101) {
    auto* d = Track(new CVetoDialog);
    ASSERT_EQ(d->IFormDialog(500, 0, 0), 0);
    EXPECT_EQ(d->calls, std::vector<int>({1}));

    // OK asks GetSetItems(0) and is refused. DoCommand still answers 1, as the command was handled
    // even though the dialog stays.
    d->allowClose = 0;
    EXPECT_EQ(d->DoCommand(kCmdDialogOK), 1);
    EXPECT_TRUE(IsValidView(d)) << "a refusing GetSetItems keeps the dialog open";
    EXPECT_EQ(d->calls, std::vector<int>({1, 0}));

    // allowClose is still 0, so the close that follows shows that cancelling is not held up by the
    // veto.
    d->DoKeyDown(27, 27);
    EXPECT_TRUE(IsValidView(d)) << "Esc posts the command; it does not close at once";
    RunPostedCommands();
    EXPECT_FALSE(IsValidView(d));

    auto* ok = Track(new CVetoDialog);
    ASSERT_EQ(ok->IFormDialog(500, 0, 0), 0);
    ok->DoCommand(kCmdDialogOK);
    EXPECT_FALSE(IsValidView(ok));
}

TEST(PropEditBits, BitFieldsReadAndWriteOnlyTheirBits) {
    struct Case {
        int32_t value, shift, count, get;
    };
    // The arguments are value, shift and count. A field at the top of a negative value comes back
    // without its sign: -1 from bit 28 for 4 bits is 0xF. A count running past the word is cut to
    // the bits left, so 40 bits from bit 4 give the upper 28, 0x0FFFFFFF. No bits, or a shift of
    // 32, reads as 0.
    const Case cases[] = {
        {0b1000, 3, 1, 1},   {0b0111, 3, 1, 0},    {0x00AB0000, 16, 8, 0xAB}, {-1, 28, 4, 0xF},
        {-1, 0, 32, -1},     {-1, 4, 40, 0x0FFFFFFF}, {0x1234, 0, 0, 0},      {0x1234, 32, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPropEditDlg::GetBitFieldFromLong(c.value, c.shift, c.count), c.get)
            << c.value << " shift " << c.shift << " count " << c.count;

    // Here the new bits come second, before shift and count. Setting bit 3 turns 0b10110 into
    // 0b11110, and the next line undoes it.
    EXPECT_EQ(CPropEditDlg::SetBitFieldInLong(0b10110, 1, 3, 1), 0b11110);
    EXPECT_EQ(CPropEditDlg::SetBitFieldInLong(0b11110, 0, 3, 1), 0b10110);
    // Four bits of 0xFF go in at bit 8, replacing the digit 6 with F. The other four must be
    // dropped, or they would overwrite the 5 above it.
    EXPECT_EQ(CPropEditDlg::SetBitFieldInLong(0x12345678, 0xFF, 8, 4), 0x12345F78) << "only the field's bits";
    // A full-width field needs care, since shifting a 32-bit value by 32 to build its mask is
    // undefined in C++.
    EXPECT_EQ(CPropEditDlg::SetBitFieldInLong(0x12345678, 0xCAFEBABE, 0, 32), static_cast<int32_t>(0xCAFEBABE));
    EXPECT_EQ(CPropEditDlg::SetBitFieldInLong(0x12345678, 1, 0, 0), 0x12345678) << "a field of no bits changes nothing";
    EXPECT_EQ(CPropEditDlg::SetBitFieldInLong(0x12345678, 1, 32, 1), 0x12345678);
    EXPECT_EQ(CPropEditDlg::SetBitFieldInLong(0x12345678, 1, 255, 255), 0x12345678);
}

TEST(PropEditBits, TheRelatedPropertyOfABoxNamesTheIdAndTheBitField) {
    struct Case {
        uint32_t related;
        int answer;
        int32_t id, count, shift;
    };
    // The id sits in the upper 16 bits, the bit count in bits 8 to 15 and the shift in the low 8.
    // A count and shift of -1 stand for the whole property. The 40 bits from bit 4 are handed on
    // uncut, because reading the field does the cutting.
    const Case cases[] = {
        {(2000u << 16) | (1 << 8) | 3, 1, 2000, 1, 3},
        {(2000u << 16), 1, 2000, -1, -1},             // the whole property
        {(2000u << 16) | (32 << 8), 1, 2000, -1, -1},  // 32 bits from bit 0: the whole word
        {(2000u << 16) | (40 << 8) | 4, 1, 2000, 40, 4},
        {(2000u << 16) | 5, 0, 0, -1, -1},             // no bits at bit 5: refused
        {(2000u << 16) | (1 << 8) | 32, 0, 0, -1, -1},  // past the word: refused
    };
    for (const Case& c : cases) {
        CBox box;
        const int32_t r = static_cast<int32_t>(c.related);
        box.SetProperty(kBoxPropRelatedProperty, &r, 4, kPropInt32);
        // sub, count and shift start at values no case expects, so each must be written even when
        // the answer is 0.
        int32_t id = 0, sub = 9, count = 0, shift = 0;
        EXPECT_EQ(CPropEditDlg::GetRelatedPropertyFromBox(&box, &id, &sub, &count, &shift), c.answer) << std::hex
                                                                                                     << c.related;
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(sub, 0);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(shift, c.shift);
    }
    // With no related property set, the box's own id names the property, and the whole of it.
    CBox plain;
    plain.IBox(kBoxEditable, 1234, nullptr);
    int32_t id = 0, sub = 9, count = 0, shift = 0;
    EXPECT_EQ(CPropEditDlg::GetRelatedPropertyFromBox(&plain, &id, &sub, &count, &shift), 1);
    EXPECT_EQ(id, 1234);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(shift, -1);
}

TEST_F(FormDialogTest, ACheckTiedToBitThreeShowsItAndOKChangesOnlyThatBit) {
    CEditedObject object;
    object.flags = 0b10110;  // bit 3 clear
    object.SetLong(2001, 42);
    auto* d = Track(new CPropEditDlg);
    ASSERT_EQ(d->IPropEditDlg(&object, 500, nullptr), 0);
    EXPECT_EQ(Value(d, 1), 0);
    EXPECT_EQ(Value(d, 2001), 42) << "a field tied by its id shows the object's value";
    // 99 is the template's own value, left alone by the filling.
    EXPECT_EQ(Value(d, 2003), 99) << "a field that is not editable takes no part";

    d->GetForm()->SetLong(Box(d, 1), 1);
    d->DoCommand(kCmdDialogOK);
    EXPECT_FALSE(IsValidView(d));
    EXPECT_EQ(object.flags, 0b11110);
    EXPECT_EQ(object.Long(2001), 42);
    // One OK tells the object once, after however many fields were stored.
    EXPECT_EQ(object.allIn, std::vector<int32_t>({2}));
    EXPECT_EQ(object.Long(2003), -12345) << "nothing is stored for a field that takes no part";

    // Bit 3 is set among many others. Clearing it through the check must leave 0x7FFFFFF0, with
    // every other bit as it was.
    object.flags = 0x7FFFFFF8 | 0b1000;
    auto* again = Track(new CPropEditDlg);
    ASSERT_EQ(again->IPropEditDlg(&object, 500, nullptr), 0);
    EXPECT_EQ(Value(again, 1), 1);
    again->GetForm()->SetLong(Box(again, 1), 0);
    again->DoCommand(kCmdDialogApply);
    EXPECT_TRUE(IsValidView(again)) << "Apply stores and keeps the dialog";
    EXPECT_EQ(object.flags, 0x7FFFFFF0);
}

TEST_F(FormDialogTest, ApplyAndOKAreEnabledOnlyOnceAFieldIsEdited) {
    MakeMenu({1, 4, 99, 100, 101, 105});
    CEditedObject object;
    auto* d = Track(new CPropEditDlg);
    ASSERT_EQ(d->IPropEditDlg(&object, 500, nullptr), 0);
    // Everything is turned off first, so a command counts as enabled only if this UpdateMenus call
    // turned it on.
    auto enabled = [&]() {
        gMenuBar->TurnOffAll();
        d->UpdateMenus();
        std::vector<long> on;
        for (long c : {1L, 4L, 99L, 100L, 101L, 105L})
            if (gMenuBar->IsEnabled(c)) on.push_back(c);
        return on;
    };
    EXPECT_EQ(enabled(), std::vector<long>({1, 4, 101, 105}));

    CForm* form = d->GetForm();
    form->SelectField(Box(d, 2002));
    // The key goes to the field's editor if selecting the field opened one, otherwise to the form.
    // Either way the change arrives as typing.
    if (form->GetEditor() == nullptr) form->HandleKey('x', 'X');
    else form->GetEditor()->DoKeyDown('x', 'X');
    EXPECT_EQ(enabled(), std::vector<long>({1, 4, 99, 100, 101, 105}));
}

TEST_F(FormDialogTest, ResetShowsTheTemplateValuesAndOKThenStoresThem) {
    CEditedObject object;
    object.SetLong(2001, 1000);
    auto* d = Track(new CPropEditDlg);
    ASSERT_EQ(d->IPropEditDlg(&object, 500, nullptr), 0);
    // Makes sure the object's 1000 was really on show, so the 7 seen after the reset can only come
    // from the reset.
    ASSERT_EQ(Value(d, 2001), 1000);
    d->DoCommand(kCmdDialogReset);
    EXPECT_TRUE(IsValidView(d));
    EXPECT_EQ(Value(d, 2001), 7) << "the template's value, not the object's";
    EXPECT_EQ(object.Long(2001), 1000) << "nothing is stored before OK";
    d->DoCommand(kCmdDialogOK);
    EXPECT_EQ(object.Long(2001), 7);
}

TEST_F(FormDialogTest, AnIndexedPropertyWithoutItsRowGetsANewRowFilled) {
    CEditedObject object;
    // The index goes in the upper 16 bits of the property id, so this stores 77 as entry 1 of
    // property 2100. Entry 0 is left unset on purpose.
    object.SetLong(2100 | (1 << 16), 77);
    auto* d = Track(new CPropEditDlg);
    ASSERT_EQ(d->IPropEditDlg(&object, 500, nullptr), 0);
    CGroup* rows = d->GetForm()->GetGroupPtr(2100);
    ASSERT_NE(rows, nullptr);
    // The template's row is entry 0 and the inserted one is entry 1. With nothing stored for entry
    // 0, its row goes on showing the template's 5.
    EXPECT_EQ(rows->GetNumChildren(), 2);
    EXPECT_EQ(Value(d, 2100, 0), 5) << "the template's row keeps its value";
    EXPECT_EQ(Value(d, 2100, 1), 77);
}

}  // namespace
