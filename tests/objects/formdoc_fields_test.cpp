// Field data a form document takes beyond plain values, on forms built by the
// tests' template builder and kept in a settings document: the toolbar
// buttons a form's lines of fields 13300 to 13304 define, the line count of
// a fixed list, a selection the server asks for, picture data of the old
// picture forms, a form the server sends whole, and the settings form's path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/clientconn.h"
#include "client/enclosingwind.h"
#include "client/hostorder.h"
#include "client/settingsfile.h"
#include "foundation/charsets.h"
#include "foundation/resource_chain.h"
#include "framework/forms/button.h"
#include "framework/forms/fixedlist.h"
#include "framework/windows/editor.h"
#include "framework/windows/toolbar.h"
#include "framework/windows/toolbarform.h"
#include "objects/blobfield.h"
#include "objects/envelope.h"
#include "objects/formdoc.h"
#include "tests/client/server_forms_fixture.h"
#include "tests/foundation/program_chain.h"
#include "tests/framework/form_fixtures.h"
#include "tests/framework/fw_fixture.h"

namespace {

using formfixtures::Bytes;
using formfixtures::PropStream;

constexpr int kTextClass = 17;
constexpr int kLongClass = 20;
constexpr int kFixedListClass = 37;
constexpr int kBlobClass = 36;
constexpr int kTextKind = 13;
constexpr int32_t kEditable = 0x800;

constexpr int16_t kListField = 60;
constexpr int16_t kEditField = 61;
constexpr int16_t kBlobField = 62;
constexpr int16_t kFormOfLists = 2;
// The toolbar of an editable text object's window.
constexpr int16_t kEditableTextToolbar = 668;

// A fixed list of rows of the class, 18 pixels apart.
void List(PropStream& s, int id, int rowClass, int top) {
    s.Class(kFixedListClass).Int16(1, id).Rect(2, top, 10, top + 40, 300).Int16(4, rowClass).Int16(8, 18);
    s.Begin();
    s.End();
}

// The dynamic button lines, a fixed list and an editable text field.
Bytes ListsTemplate() {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 400, 520).PString(25, "Lists");
    s.Begin();
    List(s, kFieldButtonCommand, kLongClass, 0);
    List(s, kFieldButtonTitle, kTextClass, 50);
    List(s, kFieldButtonURL, kTextClass, 100);
    List(s, kFieldButtonIcon, kLongClass, 150);
    List(s, kFieldButtonText, kTextClass, 200);
    List(s, kListField, kTextClass, 250);
    s.Class(kTextClass).Int16(1, kEditField).Rect(2, 300, 10, 318, 300).Int32(3, kEditable);
    s.End();
    return s.Finish();
}

// A form with a blob field only.
Bytes PictureTemplate() {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 200, 300).PString(25, "Picture");
    s.Begin();
    s.Class(kBlobClass).Int16(1, kBlobField).Rect(2, 10, 10, 150, 250);
    s.End();
    return s.Finish();
}

// The settings form: the path field.
Bytes PathTemplate() {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 60, 520).PString(25, "Settings");
    s.Begin();
    s.Class(kTextClass).Int16(1, kFieldSettingsPath).Rect(2, 10, 10, 28, 510);
    s.End();
    return s.Finish();
}

// The text object's toolbar ('QVtb' 668): a bar at the top holding no button.
Bytes EmptyToolbarTemplate() {
    PropStream s;
    s.Int16(29, 6).Int16(31, 4);
    s.Class(13).PString(25, "Text");
    s.Begin();
    s.End();
    return s.Finish();
}

// A field value as the link hands it on: the kind, then the bytes.
std::vector<uint8_t> Value(int16_t kind, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> v(2);
    HostPut16(v.data(), kind);
    v.insert(v.end(), bytes.begin(), bytes.end());
    return v;
}
std::vector<uint8_t> Text(const std::string& s) { return Value(100, {s.begin(), s.end()}); }
std::vector<uint8_t> Long(int16_t kind, int32_t n) {
    std::vector<uint8_t> b(4);
    HostPut32(b.data(), n);
    return Value(kind, b);
}

class FormFieldDataTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        TQInitTranslators();
        settings_ = serverforms::MakeSettingsDoc(
            "fields.qv", "GUEST = 0\r",
            {{kProgramFormKind, kFormOfLists, ListsTemplate(), ""},
             {kServerFormKind, kLegacyReplacementFormID, PictureTemplate(), ""},
             {kServerFormKind, 300, PictureTemplate(), ""},
             {kProgramFormKind, kSettingsPathFormID, PathTemplate(), ""},
             {FourCC('Q', 'V', 't', 'b'), kEditableTextToolbar, EmptyToolbarTemplate(), ""}});
        client_ = new CQVClientConnObj;
        client_->UseSettingsDoc(settings_);
    }
    void TearDown() override {
        delete doc_;
        doc_ = nullptr;
        client_->DeleteMe(nullptr);
        TQSetCurrentResMem(nullptr);
        FrameworkTest::TearDown();
    }
    // Opens object 45 of the type with the form; the flags 0x20 make it
    // editable.
    void Open(int16_t type, int16_t formId, uint32_t flags = 0) {
        doc_ = new CFormDoc(client_);
        tReplyData open{};
        open.bytes[2] = static_cast<uint8_t>(type);
        const int16_t id = 45;
        std::memcpy(open.bytes + 4, &id, 2);
        std::memcpy(open.bytes + 10, &formId, 2);
        std::memcpy(open.bytes + 30, &flags, 4);
        ASSERT_EQ(doc_->RequestMatch(7, &open, nullptr), 0);
        ASSERT_NE(doc_->GetForm(), nullptr);
    }
    void Field(int16_t field, int16_t index, const std::vector<uint8_t>& value) {
        doc_->HandleFieldData(field, index, value.data(), static_cast<int32_t>(value.size()), 0);
    }
    void EndOfData() {
        tReplyData r{};
        const int16_t id = 45, type = kODEndOfData;
        std::memcpy(r.bytes, &id, 2);
        std::memcpy(r.bytes + 2, &type, 2);
        doc_->HandleObjData(&r);
    }
    CForm* Form() { return doc_->GetForm(); }

    ProgramResourceChain resources_;
    CSettingsFile* settings_ = nullptr;
    CQVClientConnObj* client_ = nullptr;
    CFormDoc* doc_ = nullptr;
};

// The program's application carries the toolbars of object windows.
class FormToolbarTest : public FormFieldDataTest {
protected:
    void SetUp() override {
        FormFieldDataTest::SetUp();
        recording_ = gApp;
        gApp = new ToolBarApp;
    }
    void TearDown() override {
        delete doc_;
        doc_ = nullptr;
        gApp->Dispose();
        gApp = recording_;
        FormFieldDataTest::TearDown();
    }
    CApp* recording_ = nullptr;
};

struct ShownButton {
    long command;
    int16_t icon;
    std::string caption;
    std::string tooltip;
    bool operator==(const ShownButton&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ShownButton& b) {
    return out << "{" << b.command << ", " << b.icon << ", \"" << b.caption << "\", \"" << b.tooltip << "\"}";
}

std::vector<ShownButton> DynamicButtons(CQVEnclosingWind* wind) {
    std::vector<ShownButton> out;
    ToolBar* bar = wind ? wind->GetToolbar() : nullptr;
    ToolBarForm* form = bar ? bar->GetView() : nullptr;
    TBFormBox* root = form ? form->GetRoot() : nullptr;
    if (!root) return out;
    for (int32_t i = 0; i < root->GetNumChildren(); ++i) {
        CBox* box = root->GetNthChild(i);
        if (!box->IsA(kDynamicButtonClass)) continue;
        auto* button = dynamic_cast<CButton*>(box);
        out.push_back({box->GetCommand(), button ? button->GetResourceID() : int16_t{-1}, form->Caption(box),
                       form->Tooltip(box)});
    }
    return out;
}

// Each line of field 13301 that has a title or a command and an icon or an
// address makes a button at the end of data, with icon 390 when it names
// none; a command that acts on the whole program is refused. Another end of
// data replaces the buttons rather than adding to them.
TEST_F(FormToolbarTest, TheFormsButtonLinesBecomeToolbarButtonsAtTheEndOfData) {
    Open(5, kFormOfLists, 0x20);
    ASSERT_NE(doc_->GetDirectedWind()->GetToolbar(), nullptr) << "a text object's window has a toolbar";
    struct Line {
        int32_t command;
        std::string title, address;
        int32_t icon;
        std::string tooltip;
    } const lines[] = {
        {390, "Help", "https://example.org/help", 0, "Open the help"},  // icon 390
        {0, "", "", 0, "nothing to show"},                              // no icon, no address
        {0, "Go", "", 501, "Go on"},                                    // a title, no command
        {1, "Quit", "", 502, "quits the program"},                      // the program's own command
        {0, "", "https://example.org", 503, "no title, no command"},
    };
    for (int16_t i = 0; i < static_cast<int16_t>(std::size(lines)); ++i) {
        Field(kFieldButtonCommand, i, Long(14, lines[i].command));
        Field(kFieldButtonTitle, i, Text(lines[i].title));
        Field(kFieldButtonURL, i, Text(lines[i].address));
        Field(kFieldButtonIcon, i, Long(14, lines[i].icon));
        Field(kFieldButtonText, i, Text(lines[i].tooltip));
    }
    EXPECT_TRUE(DynamicButtons(doc_->GetDirectedWind()).empty()) << "nothing before the end of data";
    EndOfData();
    const std::vector<ShownButton> expected = {{390, 390, "Help", "Open the help"}, {0, 501, "Go", "Go on"}};
    EXPECT_EQ(DynamicButtons(doc_->GetDirectedWind()), expected);
    EXPECT_TRUE(doc_->HasDynamicButtons());
    EndOfData();
    EXPECT_EQ(DynamicButtons(doc_->GetDirectedWind()), expected);
}

TEST_F(FormToolbarTest, AFormWithoutButtonLinesAddsNone) {
    Open(5, kFormOfLists, 0x20);
    ASSERT_NE(doc_->GetDirectedWind()->GetToolbar(), nullptr);
    EndOfData();
    EXPECT_TRUE(DynamicButtons(doc_->GetDirectedWind()).empty());
    EXPECT_FALSE(doc_->HasDynamicButtons());
}

// Kind 113 sets the number of lines of a fixed list; a negative number
// changes nothing.
TEST_F(FormFieldDataTest, AFixedListTakesTheLineCountTheServerSends) {
    Open(5, kFormOfLists);
    auto* list = static_cast<CFixedList*>(Form()->GetGroupPtr(kListField));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetNumChildren(), 0);
    struct Step {
        int32_t count;
        int32_t lines;
    } const steps[] = {{3, 3}, {-1, 3}, {1, 1}, {0, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.count);
        Field(kListField, 0, Long(113, s.count));
        EXPECT_EQ(list->GetNumChildren(), s.lines);
    }
}

// Kind 115 selects a box and all of its text; kind 124 the range its two
// numbers give.
TEST_F(FormFieldDataTest, TheServerSelectsABoxAndAllOrARangeOfItsText) {
    Open(5, kFormOfLists, 0x20);
    const std::string text = "Hello there world";
    Field(kEditField, 0, Text(text));
    std::vector<uint8_t> range(8);
    HostPut32(range.data(), 6);
    HostPut32(range.data() + 4, 11);
    struct Case {
        const char* what;
        std::vector<uint8_t> value;
        long start, end;
    } const cases[] = {{"a range", Value(124, range), 6, 11},
                       {"the whole text", Value(115, {}), 0, static_cast<long>(text.size())}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Form()->SelectField(kListField, 0);  // the focus elsewhere first
        Field(kEditField, 0, c.value);
        EXPECT_EQ(Form()->GetFocus(), Form()->GetBoxPtr(kEditField));
        ASSERT_NE(Form()->GetEditor(), nullptr);
        long start = -1, end = -1;
        Form()->GetEditor()->GetSelection(&start, &end);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
}

// The old picture form (server form 140, shown with 136) sends a bare
// picture: its blob field takes it as a 'PICT' file whose data fork is the
// picture after a 512-byte header. Other forms' blob fields take the data
// as they come.
TEST_F(FormFieldDataTest, AnOldPictureFormsPictureBecomesAPictFile) {
    const std::vector<uint8_t> picture = {0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00, 'p', 'i', 'c'};
    struct Case {
        const char* what;
        int16_t form;
        bool legacy;
    } const cases[] = {{"the old form", kLegacyFormID, true}, {"another form", 300, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(12, c.form);
        EXPECT_EQ(doc_->IsLegacyForm(), c.legacy);
        EXPECT_EQ(doc_->GetFormID(), c.legacy ? kLegacyReplacementFormID : c.form);
        Field(kBlobField, 0, Value(122, picture));
        auto* blob = dynamic_cast<CBlobField*>(Form()->GetBoxPtr(kBlobField));
        ASSERT_NE(blob, nullptr);
        std::vector<uint8_t> data(static_cast<size_t>(blob->HowMuchBinary()));
        blob->GetBinary(data.data(), static_cast<int32_t>(data.size()));
        if (!c.legacy) {
            EXPECT_EQ(data, picture);
        } else {
            tBlobFile file;
            int32_t at = 0;
            ASSERT_EQ(ReadBlobHeader(data.data(), static_cast<int32_t>(data.size()), &file, &at), 1);
            EXPECT_EQ(file.type, FourCC('P', 'I', 'C', 'T'));
            EXPECT_EQ(file.dataLength, picture.size() + 512);
            ASSERT_EQ(data.size(), static_cast<size_t>(at) + 512 + picture.size());
            EXPECT_EQ(std::vector<uint8_t>(data.begin() + at, data.begin() + at + 512), std::vector<uint8_t>(512, 0));
            EXPECT_EQ(std::vector<uint8_t>(data.begin() + at + 512, data.end()), picture);
        }
        delete doc_;
        doc_ = nullptr;
    }
}

// Field 8008 of kind 118 is a whole form: it replaces the one shown, and its
// buttons may not act on the whole program.
TEST_F(FormFieldDataTest, AFormTheServerSendsWholeReplacesTheOneShown) {
    Open(5, kFormOfLists);
    ASSERT_NE(Form()->GetBoxPtr(kEditField), nullptr);
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 100, 300).PString(25, "Sent");
    s.Begin();
    s.Class(kTextClass).Int16(1, 77).Rect(2, 10, 10, 28, 290).Raw(9, kTextKind, {'s', 'e', 'n', 't'});
    s.End();
    const Bytes sent = s.Finish();
    Field(kFieldTemplate, 0, Value(118, sent));
    EXPECT_EQ(Form()->GetBoxPtr(kEditField), nullptr);
    ASSERT_NE(Form()->GetBoxPtr(77), nullptr);
    EXPECT_EQ(fwtest::BoxText(Form(), 77), "sent");
    EXPECT_TRUE(Form()->IsServerTemplate());
}

// The settings form (90) shows the path of the settings document in field
// 1000 once the data are in.
TEST_F(FormFieldDataTest, TheSettingsFormShowsTheSettingsDocumentsPath) {
    Open(12, kSettingsPathFormID);
    EXPECT_EQ(fwtest::BoxText(Form(), kFieldSettingsPath), "");
    EndOfData();
    EXPECT_EQ(fwtest::BoxText(Form(), kFieldSettingsPath), serverforms::SettingsPath("fields.qv"));
}

}  // namespace

namespace {

// Each dynamic button opens the address of its own line of 13302: the
// button's command carries the button's id, and the id is the line.
TEST_F(FormToolbarTest, EachDynamicButtonOpensTheAddressOfItsOwnLine) {
    Open(5, kFormOfLists, 0x20);
    const std::string addresses[] = {"#first", "#second", "#third"};
    for (int16_t i = 0; i < 3; ++i) {
        Field(kFieldButtonCommand, i, Long(14, 390));
        Field(kFieldButtonTitle, i, Text("Go " + std::to_string(i)));
        Field(kFieldButtonURL, i, Text(addresses[i]));
        Field(kFieldButtonIcon, i, Long(14, 0));
        Field(kFieldButtonText, i, Text(""));
    }
    EndOfData();
    ToolBarForm* bar = doc_->GetDirectedWind()->GetToolbar()->GetView();
    TBFormBox* root = bar->GetRoot();
    ASSERT_NE(root, nullptr);
    std::vector<CBox*> buttons;
    for (int32_t i = 0; i < root->GetNumChildren(); ++i)
        if (root->GetNthChild(i)->IsA(kDynamicButtonClass)) buttons.push_back(root->GetNthChild(i));
    ASSERT_EQ(buttons.size(), 3u);
    // The last first, so that no address is left over from the one before.
    for (int i = 2; i >= 0; --i) {
        SCOPED_TRACE(i);
        CBox* button = buttons[static_cast<size_t>(i)];
        ASSERT_EQ(button->GetCommand(), 390);
        gCmdArg = button->GetID();
        EXPECT_EQ(doc_->DoCommand(button->GetCommand()), 1);
        gCmdArg = 0;
        const std::string path = doc_->GetFullPath();
        ASSERT_GE(path.size(), addresses[i].size()) << path;
        EXPECT_EQ(path.substr(path.size() - addresses[i].size()), addresses[i]) << path;
    }
    // An argument that names no line of the buttons opens nothing.
    const std::string before = doc_->GetFullPath();
    for (long arg : {-1L, 10L}) {
        gCmdArg = arg;
        EXPECT_EQ(doc_->DoCommand(390), 1);
        EXPECT_EQ(doc_->GetFullPath(), before) << arg;
    }
    gCmdArg = 0;
}

}  // namespace
