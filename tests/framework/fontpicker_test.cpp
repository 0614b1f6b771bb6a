// The font picker: its list is the system font table, and on a toolbar its edit
// pane posts the typed face to the view that had the focus as a font command
// (4000 + font id, 3999 for a face the table lacks), then discards itself.
#include <gtest/gtest.h>

#include <string>

#include "foundation/tqstrings.h"
#include "framework/forms/fontpicker.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/fontmapper.h"
#include "framework/windows/app.h"
#include "framework/forms/colourfield.h"
#include "tests/foundation/program_chain.h"
#include "tests/framework/fw_fixture.h"

namespace {

using fwtest::Lines;

class FontPickerTest : public fwtest::FrameworkTest {};

// Copies the bytes out while the handle is locked and then gives back the saved lock state. The
// length is the handle's size, as the text needs no terminating zero; a null pointer from the lock
// gives an empty string.
std::string HandleText(TQHandle h) {
    uint8_t state = 0;
    const auto* p = static_cast<const char*>(TQLock(h, &state));
    std::string text(p ? p : "", p ? TQGetHandleSize(h) : 0);
    TQUnLock(h, state);
    return text;
}

TEST_F(FontPickerTest, TheListHoldsEveryFontOfTheSystemTable) {
    ASSERT_NE(gpSystemFontMap, nullptr);
    auto* picker = new CFontPicker;
    RECT r{0, 0, 100, 20};
    picker->IBox(0x800, 7, &r);
    EXPECT_EQ(picker->GetCommand(), kCmdFirstFont);
    TQHandle list = picker->GetEnumHandle();
    ASSERT_NE(list, 0u);
    const std::string text = HandleText(list);
    std::string expected;
    for (int i = 0; i < gpSystemFontMap->Count(); ++i) {
        unsigned char face[256];
        ASSERT_TRUE(gpSystemFontMap->GetFontFaceByIndex(i, face, nullptr, nullptr));
        // Builds the list the picker should hold: faces in table order, with a semicolon after
        // each one, the last included.
        expected.append(reinterpret_cast<char*>(face + 1), face[0]) += ';';
    }
    EXPECT_EQ(text, expected);
    // The length of 6 counts the semicolon. The new entry goes in front and moves the table's
    // faces up by one, so value 0 is now Extra and value 1 is the table's first face.
    EXPECT_EQ(picker->AddExtraFonts("Extra;", 6), 1);
    EXPECT_EQ(HandleText(picker->GetEnumHandle()).substr(0, 6), "Extra;");
    unsigned char label[256];
    EXPECT_EQ(picker->ValueToStr(label), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(label + 1), label[0]), "Extra") << "value 0: the first entry";
    picker->SetLong(1);
    EXPECT_EQ(picker->ValueToStr(label), 1);
    // Putting the semicolon back proves the label is the whole first entry and not just its
    // beginning: a label of Arial is compared with the first six characters, Arial and its
    // semicolon.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(label + 1), label[0]) + ";", expected.substr(0, label[0] + 1u));
    picker->SetLong(100000);
    EXPECT_EQ(picker->ValueToStr(label), 0);
    EXPECT_EQ(label[0], 0) << "no choice: an empty text";
    // Made before the first tool tip is asked for and kept to the end of the test, so it covers
    // the tips of both controls.
    ProgramResourceChain program;
    char tip[64];
    EXPECT_EQ(picker->GetToolTip(tip, sizeof tip), 4);
    EXPECT_STREQ(tip, "Font");
    picker->Dispose();
    auto* colour = new CColourField;
    EXPECT_EQ(colour->GetToolTip(tip, sizeof tip), 5);
    EXPECT_STREQ(tip, "Color");
    // A buffer of 3 holds two characters and the terminating zero, and the result counts the
    // characters alone.
    EXPECT_EQ(colour->GetToolTip(tip, 3), 2) << "cut to the buffer";
    colour->Dispose();
}

// A system table that counts how often the installed families are enumerated.
class CountingFontMapper : public CFontMapper {
public:
    // Counts the call and passes it on, so the table is filled as usual while the test sees when
    // that happened.
    void EnumerateLocalFonts(void* dc) override {
        ++enumerations;
        CFontMapper::EnumerateLocalFonts(dc);
    }
    int enumerations = 0;
};

TEST_F(FontPickerTest, APickerMakesItsListWhenTheListIsFirstAskedFor) {
    CFontMapper* const system = gpSystemFontMap;
    CountingFontMapper table;
    ASSERT_EQ(table.SetLocalFontsDeferred(), 1);
    // The swap comes before the pickers are made, so that their lists come from the counting
    // table.
    gpSystemFontMap = &table;
    auto* picker = new CFontPicker;
    RECT r{0, 0, 100, 20};
    picker->IBox(0x800, 7, &r);
    // It has choices before the list is made, as it had with the list made.
    EXPECT_EQ(picker->HasChoices(), 1);
    // Asking whether there are choices must not fill the table; the count rises to 1 only when the
    // list itself is asked for below.
    EXPECT_EQ(table.enumerations, 0);
    const std::string text = HandleText(picker->GetEnumHandle());
    EXPECT_EQ(table.enumerations, 1);
    std::string expected;
    for (int i = 0; i < table.Count(); ++i) {
        unsigned char face[256];
        ASSERT_TRUE(table.GetFontFaceByIndex(i, face, nullptr, nullptr));
        expected.append(reinterpret_cast<char*>(face + 1), face[0]) += ';';
    }
    EXPECT_EQ(text, expected);
    EXPECT_GT(table.Count(), 2);

    // Text put in front of a list not yet made goes in front of the made list.
    auto* second = new CFontPicker;
    second->IBox(0x800, 8, &r);
    EXPECT_EQ(second->AddExtraFonts("Extra;", 6), 1);
    // Adding text early must not stop the list from being made later: the result is the extra
    // entry followed by the full list.
    EXPECT_EQ(HandleText(second->GetEnumHandle()), "Extra;" + expected);
    // The counting table is a local, so the global must stop pointing at it before the test
    // returns.
    gpSystemFontMap = system;
    second->Dispose();
    picker->Dispose();
}

TEST_F(FontPickerTest, LeavingTheToolbarPanePostsTheFontCommandToTheTarget) {
    ASSERT_NE(gpSystemFontMap, nullptr);
    ASSERT_GT(gpSystemFontMap->Count(), 0);
    unsigned char face[256];
    ASSERT_TRUE(gpSystemFontMap->GetFontFaceByIndex(0, face, nullptr, nullptr));
    const int32_t id = gpSystemFontMap->GetFontIDByFace(kFontLocalID, face);
    // An id of -1 would make the first case's command 3999, the same as for an unknown face, and
    // the two cases could not be told apart.
    ASSERT_GE(id, 0);

    auto* win = Window("W");
    auto* target = Pane("doc", win);
    target->answers = {kCmdFirstFont + id, kCmdFirstFont - 1, 255};
    struct Case {
        std::string typed;
        long command;
    } cases[] = {
        {std::string(reinterpret_cast<char*>(face + 1), face[0]), kCmdFirstFont + id},
        {"No Such Face At All", kCmdFirstFont - 1},
    };
    for (const Case& c : cases) {
        auto* edit = new FontEditPane;
        RECT r{0, 0, 120, 20};
        ASSERT_EQ(edit->IFontEditPane(kEditorViewID, target, 0, &r, win, win, 0), 0);
        // SetData takes a mutable pointer and a length, hence the casts. The typed text belongs to
        // the case and outlives the pane.
        edit->SetData(reinterpret_cast<unsigned char*>(const_cast<char*>(c.typed.data())),
                      static_cast<long>(c.typed.size()));
        // Clears what setting up the pane may have logged or posted, so that what is counted next
        // comes from losing the focus.
        Lines().clear();
        ClearPostedCommands();
        edit->LostFocus();
        // Losing the focus only queues the commands. The count is taken before they run, and the
        // target's log is read after.
        ASSERT_EQ(PostedCommandCount(), 2) << c.typed;
        RunPostedCommands();
        bool posted = false;
        // Looks through the whole log, since other lines may stand before or after the command.
        for (const std::string& l : Lines())
            if (l == "doc DoCommand " + std::to_string(c.command) + " arg 0") posted = true;
        EXPECT_TRUE(posted) << c.typed;
        edit->Dispose();
        Drain();
    }
}

}  // namespace
