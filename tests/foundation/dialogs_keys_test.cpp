// The generic dialogs worked with the keyboard through the dialog manager: keys
// go into the message queue as a user's would and the dialog's modal run handles
// them (Tab order, Return, Escape, arrows in a radio group, mnemonics).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/dialogs.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "foundation/startup.h"
#include "foundation/tqstrings.h"
#include "platform/button.h"
#include "platform/dialog.h"
#include "platform/input.h"
#include "platform/resources.h"
#include "tests/foundation/dialog_fixture.h"
#include "tests/support/scripted_display.h"

namespace {

using dialogtest::P;

// What the user does while the dialog is up; runs once per dialog.
using Steps = std::function<void(QvModalRun&)>;

void RunSteps(QvModalRun& run, void* ctx) { (*static_cast<Steps*>(ctx))(run); }

// One key pressed and released (with Shift or Alt held), then the queue handled.
void Key(QvModalRun& run, int vk, bool shift = false, bool alt = false) {
    if (shift) QvInjectKey(VK_SHIFT, true);
    if (alt) QvInjectKey(VK_MENU, true);
    QvPumpDialogMessages(run);
    QvInjectKey(vk, true);
    QvPumpDialogMessages(run);
    QvInjectKey(vk, false);
    QvPumpDialogMessages(run);
    if (alt) QvInjectKey(VK_MENU, false);
    if (shift) QvInjectKey(VK_SHIFT, false);
    QvPumpDialogMessages(run);
}

void Type(QvModalRun& run, const char* text) {
    QvInjectText(text);
    QvPumpDialogMessages(run);
}

int FocusId() { return GetFocus() ? GetDlgCtrlID(GetFocus()) : 0; }

// Runs `steps` in the next dialog.
template <typename Base>
class Worked : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        QvResetInput();
    }
    void TearDown() override {
        QvResetInput();
        Base::TearDown();
    }
    void Work(Steps steps) {
        steps_ = std::move(steps);
        TQSetDialogHandler(RunSteps, &steps_);
    }
    Steps steps_;
};

using DialogKeysTest = Worked<dialogtest::DialogsTest>;
using FormKeysTest = Worked<dialogtest::FormDialogTest>;

// The message box (template 1) of list 1116: buttons 1004 (Cancel), 1003 (No),
// 1002 (Yes All), 1001 (Yes) from left to right, in that tab order.
TEST_F(DialogKeysTest, MessageBoxTabOrderReturnAndEscape) {
    Str255 name;
    CtoPstrcpy(name, "REPORT.TXT");
    struct Case {
        const char* what;
        std::vector<std::pair<int, bool>> keys;  // key, with Shift
        int focusBeforeReturn;                   // 0: no Return at the end
        int want;
    } cases[] = {
        // The focus starts on the default button, the first (rightmost),
        // which Return then presses; Tab goes on from it to the leftmost.
        {"Return at once", {}, 1001, 1},
        {"Tab once", {{VK_TAB, false}}, 1004, 4},
        {"Tab twice", {{VK_TAB, false}, {VK_TAB, false}}, 1003, 3},
        {"Tab wraps", {{VK_TAB, false}, {VK_TAB, false}, {VK_TAB, false}, {VK_TAB, false}}, 1001, 1},
        {"Shift+Tab goes back", {{VK_TAB, true}}, 1002, 2},
        {"arrows move in the group of buttons", {{VK_TAB, false}, {VK_RIGHT, false}, {VK_RIGHT, false}}, 1002, 2},
        {"Escape closes: the last button", {{VK_ESCAPE, false}}, 0, 4},
    };
    for (const Case& c : cases) {
        int focusSeen = -1;
        std::vector<int> defaults;
        Work([&](QvModalRun& run) {
            for (auto [vk, shift] : c.keys) Key(run, vk, shift);
            if (!c.focusBeforeReturn) return;
            focusSeen = FocusId();
            // The button Return presses is the one drawn as the default.
            LRESULT def = SendMessageA(run.window, DM_GETDEFID, 0, 0);
            defaults.push_back(HIWORD(def) == DC_HASDEFID ? LOWORD(def) : 0);
            for (int id = 1001; id <= 1004; ++id)
                if (SendDlgItemMessageA(run.window, id, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
                    defaults.push_back(id);
            Key(run, VK_RETURN);
        });
        EXPECT_EQ(TQMessageBoxWithParameters(1116, name), c.want) << c.what;
        if (c.focusBeforeReturn) {
            EXPECT_EQ(focusSeen, c.focusBeforeReturn) << c.what;
            // DM_GETDEFID keeps naming the template's default; the frame follows the focus.
            EXPECT_EQ(defaults, (std::vector<int>{1001, c.focusBeforeReturn})) << c.what;
        }
    }
    EXPECT_EQ(ghLastDLog, nullptr);
}

// The text-entry box (template 2) of list 1153: the edit box has the focus with
// the caller's text selected; only buttons 1001 and 1002 are shown.
TEST_F(DialogKeysTest, TextEntryBoxTypesAndAnswers) {
    Str255 text;
    struct Case {
        const char* what;
        std::function<void(QvModalRun&)> steps;
        int want;
        const char* after;
    } cases[] = {
        {"typing replaces the selected text, Return takes it",
         [](QvModalRun& run) {
             Type(run, "alice");
             Key(run, VK_RETURN);
         },
         1, "alice"},
        {"Backspace and more typing",
         [](QvModalRun& run) {
             Key(run, VK_END);
             Key(run, VK_BACK);
             Type(run, "z");
             Key(run, VK_RETURN);
         },
         1, "olez"},
        {"Tab skips the hidden button to Cancel",
         [](QvModalRun& run) {
             Type(run, "ignored");
             Key(run, VK_TAB);
             EXPECT_EQ(FocusId(), 1002);
             Key(run, VK_RETURN);
         },
         2, "olej"},
        {"Shift+Tab wraps to the first button",
         [](QvModalRun& run) {
             Type(run, "bob");
             Key(run, VK_TAB, true);
             EXPECT_EQ(FocusId(), 1001);
             Key(run, VK_SPACE);
         },
         1, "bob"},
        {"Escape keeps the caller's text",
         [](QvModalRun& run) {
             Type(run, "nobody");
             Key(run, VK_ESCAPE);
         },
         2, "olej"},
    };
    for (const Case& c : cases) {
        CtoPstrcpy(text, "olej");
        Work([&](QvModalRun& run) {
            EXPECT_EQ(FocusId(), 1007) << c.what;
            c.steps(run);
        });
        EXPECT_EQ(TQGetStringBox(1153, text, 23), c.want) << c.what;
        EXPECT_EQ(P(text), c.after) << c.what;
    }
}

struct Traffic {
    std::vector<int> hits;
    std::vector<int> gets;  // the radio index each read-back saw
    int radio = 1;
    int check = 0;
};

void TrafficGetSet(HWND dialog, void* data, int set) {
    auto* t = static_cast<Traffic*>(data);
    t->radio = GetSetRadio(dialog, 31, 33, t->radio, set);
    t->check = GetSetCheck(dialog, 20, t->check, set);
    if (!set) t->gets.push_back(t->radio);
}

int TrafficHit(HWND, void* data, int command) {
    static_cast<Traffic*>(data)->hits.push_back(command);
    return command == 7;  // Apply is handled in place
}

// Template 500: "&Name:" label, edits 3 and 10, "&Check" box 20, radio buttons
// "&A" 31, "&B" 32, "C" 33, "OK" 1 (default) and "A&pply" 7.
TEST_F(FormKeysTest, RadioGroupCheckBoxAndMnemonicsReachTheCallbacks) {
    Traffic t;
    std::vector<int> focus;
    Work([&](QvModalRun& run) {
        focus.push_back(FocusId());      // edit 3, the first edit
        Key(run, VK_TAB);                // edit 10
        focus.push_back(FocusId());
        Key(run, VK_TAB);                // the check box
        focus.push_back(FocusId());
        Key(run, VK_SPACE);              // checks it: command 20
        Key(run, VK_TAB);                // the radio group's tab stop
        focus.push_back(FocusId());
        Key(run, VK_DOWN);               // radio 32 is clicked: command 32
        focus.push_back(FocusId());
        Key(run, VK_DOWN);               // 33
        Key(run, VK_DOWN);               // wraps to 31
        focus.push_back(FocusId());
        Key(run, 'B', false, true);      // Alt+B: radio 32
        focus.push_back(FocusId());
        Key(run, 'N', false, true);      // Alt+N: the label gives the focus to edit 3
        focus.push_back(FocusId());
        Key(run, 'P', false, true);      // Alt+P: Apply, consumed by the callback
        EXPECT_FALSE(run.ended);
        Key(run, VK_TAB);                // from edit 3 to edit 10
        Key(run, VK_RETURN);             // the default button, OK
    });
    EXPECT_EQ(SuperDoGenericDialog(500, TrafficGetSet, TrafficHit, &t, 31, 33, 2), 1);
    EXPECT_EQ(focus, (std::vector<int>{3, 10, 20, 31, 32, 31, 32, 3}));
    EXPECT_EQ(t.hits, (std::vector<int>{20, 32, 33, 31, 32, 7, 1}));
    EXPECT_EQ(t.gets, (std::vector<int>{1}));  // read back once, by OK
    EXPECT_EQ(t.radio, 1);
    EXPECT_EQ(t.check, 1);
    const TQRecordedDialog d = TQRecordedDialogs().back();
    EXPECT_TRUE(d.Control(32)->checked);
    EXPECT_FALSE(d.Control(31)->checked);
    EXPECT_FALSE(d.Control(33)->checked);
}

TEST_F(FormKeysTest, PlainLettersActOnButtonsButTypeIntoEdits) {
    Traffic t;
    Work([&](QvModalRun& run) {
        Type(run, "c");                  // into edit 3: it wants characters
        EXPECT_EQ(FocusId(), 3);
        Key(run, VK_TAB);
        Key(run, VK_TAB);                // the check box
        Type(run, "c");                  // its mnemonic: toggles it (command 20)
        Type(run, "b");                  // radio "&B"
        Key(run, VK_ESCAPE);             // IDCANCEL: closed
    });
    EXPECT_EQ(SuperDoGenericDialog(500, TrafficGetSet, TrafficHit, &t, 31, 33, 2), 2);
    EXPECT_EQ(t.hits, (std::vector<int>{20, 32, 2}));
    EXPECT_TRUE(t.gets.empty());  // closing reads nothing back
    const TQRecordedDialog d = TQRecordedDialogs().back();
    EXPECT_EQ(d.Control(3)->text, "c");
    EXPECT_TRUE(d.Control(20)->checked);  // was checked by the set-up (0 -> toggled to 1)
}


// Boxes that show fewer than four buttons hide the others: the focus starts on
// the default button, the first (drawn as the default, pressed by Return:
// "Delete" in "Delete Selected"), never on a hidden one; Tab goes round the
// shown buttons only; Escape and the window's close box answer the last
// button.
TEST_F(DialogKeysTest, BoxesWithFewerButtonsFocusTheirFirstButton) {
    struct Case {
        int16_t list;
        int leftmost;  // the id of the leftmost shown button
        int buttons;   // 1001..1000+buttons are shown
    } cases[] = {
        {1104, 1002, 2},  // "Delete Selected": Cancel, Delete
        {1102, 1002, 2},  // "Open Many": No, Yes
        {1118, 1003, 3},  // "Print": Cancel, Selections, Window
        {620, 1001, 1},   // "Invalid Time Format": OK
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        int focusSeen = -1;
        std::vector<int> framed;
        std::vector<int> tabbed;
        Work([&](QvModalRun& run) {
            focusSeen = FocusId();
            for (int id = 1001; id <= 1004; ++id)
                if (SendDlgItemMessageA(run.window, id, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
                    framed.push_back(id);
            for (int i = 0; i < c.buttons; ++i) {
                Key(run, VK_TAB);
                tabbed.push_back(FocusId());
            }
            Key(run, VK_RETURN);  // the focus is back on the first button
        });
        EXPECT_EQ(TQMessageBoxWithParameters(c.list), 1) << "Return at once";
        EXPECT_EQ(focusSeen, 1001);
        EXPECT_EQ(framed, std::vector<int>{1001}) << "the button Return presses is the one framed";
        std::vector<int> round;
        for (int i = 0; i < c.buttons; ++i) round.push_back(c.leftmost - i);
        EXPECT_EQ(tabbed, round) << "Tab goes round the shown buttons";

        Work([&](QvModalRun& run) { Key(run, VK_ESCAPE); });
        EXPECT_EQ(TQMessageBoxWithParameters(c.list), c.buttons) << "Escape";
        Work([&](QvModalRun& run) {
            PostMessageA(run.window, WM_SYSCOMMAND, SC_CLOSE, 0);
            QvPumpDialogMessages(run);
        });
        EXPECT_EQ(TQMessageBoxWithParameters(c.list), c.buttons) << "the close box";
    }
}

}  // namespace
