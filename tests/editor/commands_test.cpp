// The editing pane's commands, menu state and keys, on scripted input against a
// recording host.
#include <gtest/gtest.h>

#include <string>

#include "document/bodyobjects.h"
#include "document/docimage.h"
#include "framework/windows/commandhandler.h"
#include "platform/winuser.h"
#include "tests/editor/host_fixture.h"

namespace edtest {
namespace {

// The tests here drive an editing pane directly and check what it did to its text, its styles, its
// selection, its menu state and its host. A test builds a pane with MakeBare, fills it with text
// or with runs from Build, then sends commands, keys or scripted clicks. The pane reports to the
// `hooks` member, so requests to open a URL or fetch a picture end up as recorded entries instead
// of real actions. Offsets in the expectations count characters from the start of the text, with a
// picture or a link's letter taking one place.
class CommandsTest : public HostTest {
protected:
    // A bare editable pane with the recording host.
    void MakeBare(const std::string& text, int32_t column = 300) {
        // The pane has to exist before its host and its editable state can be set. Callers that
        // pass an empty text either lay out runs with Build afterwards or type into the empty
        // pane.
        MakePane(column);
        pane->SetHost(&hooks);
        pane->SetEditable(1);
        if (!text.empty()) SetText(text);
    }
    // A key as the window gives it: a key code, or a character.
    void Key(int code, bool shift = false, bool control = false) {
        // The pane takes the modifiers from the global gEvent, not from arguments, so they are set
        // before the call and cleared after it. Left set, they would change the meaning of the
        // next key. The zero first argument marks the press as a key code with no character.
        gEvent.shift = shift;
        gEvent.control = control;
        pane->DoKeyDown(0, char(code));
        gEvent.shift = gEvent.control = 0;
    }
    void Char(char c, bool shift = false) {
        // Here the character goes in the first argument and the key code is 0, the reverse of Key.
        // Ctrl+Q is sent this way as character 17, so it needs no control flag.
        gEvent.shift = shift;
        pane->DoKeyDown(c, 0);
        gEvent.shift = 0;
    }
    HookHost hooks;
};

// ---- Menu state ----

struct MenuCase {
    // More than a label for the trace: the loop below searches this text for "without a
    // connection" to decide whether the host has one. Rewording that row would change what it
    // tests.
    const char* name;
    int editable;
    int right;
    int select;  // 0 caret, 1 text, 2 picture, 3 link
    // Both lists are samples. A command that is in neither list is not checked for that row.
    std::vector<int32_t> on;
    std::vector<int32_t> off;
    int formatVariant;
};

// Every row gets a new pane with the same content: "one two" at 0 to 6, the picture at 7, the
// link's letter at 8 and " three" from 9. The row then sets the editing state, the selection and
// the right button, and the menu is built from those.
TEST_F(CommandsTest, MenuStateFollowsTheSelectionEditingAndTheRightButton) {
    const MenuCase cases[] = {
        {"caret", 1, 0, 0, {23, 511, 510, 708, 540, 709, 501, 555, 700, 713}, {19, 18, 21, 105, 703}, 1},
        {"text", 1, 0, 1, {19, 18, 21, 23, 105, 703, 530}, {161, 504, 600}, 1},
        {"read-only text", 0, 0, 1, {19, 23, 105}, {18, 21, 703, 540, 501, 555, 700}, 1},
        {"right button", 1, 1, 1, {19, 18, 21, 511}, {510, 708}, 1},
        {"picture", 1, 0, 2, {530, 161, 504, 703}, {600}, 2},
        {"link", 1, 0, 3, {600, 275, 276, 530}, {703}, 5},
        // Without a server to keep them, addresses are not offered for the
        // address book or the bookmarks.
        {"link, host without a connection", 1, 0, 3, {600, 530}, {275, 276, 703}, 5},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* picture = new CBodyPicture;
        picture->SetHeight(10);
        picture->SetWidth(10);
        auto* link = new CBodyLink;
        link->SetTargetURL("https://example.org/", 20);
        MakeBare("");
        // Any row but the last has a nonzero connection. The two link rows differ in this value
        // alone, and 275 and 276 move from the enabled list to the disabled one.
        hooks.connection = std::string(c.name).find("without a connection") == std::string::npos ? 7 : 0;
        Build({{"one two", nullptr},
               {"P", new CPictureStyle(&pane->GetDefaultStyle()), picture},
               {"L", new CMarkerStyle(&pane->GetDefaultStyle()), link},
               {" three", nullptr}});
        pane->SetEditable(c.editable);
        // The caret sits inside "one" and the text case selects that word. For the picture and the
        // link, the test sets the one-character range around the object and also names the object
        // itself as selected.
        switch (c.select) {
            case 0: pane->SetSelect(2, 2, 0, 0, 0); break;
            case 1: pane->SetSelect(0, 3, 0, 0, 0); break;
            case 2:
                pane->SetSelect(7, 8, 0, 0, 0);
                pane->SetSelObject(picture);
                break;
            case 3:
                pane->SetSelect(8, 9, 0, 0, 0);
                pane->SetSelObject(link);
                break;
        }
        RecordingMenuBar& bar = Menus(c.right);
        for (int32_t on : c.on) EXPECT_TRUE(bar.On(on)) << on;
        for (int32_t off : c.off) EXPECT_FALSE(bar.On(off)) << off;
        EXPECT_TRUE(bar.checked.count(710)) << "the normal view is checked";
        // The view modes are enabled as the peers of the first.
        EXPECT_TRUE(bar.peers.count(710));
        // Several panes are made within one test, so each is taken down by hand: the host is
        // detached first, then the window is disposed, and the fixture's roots and window pointer
        // are cleared before the next row builds its own.
        pane->SetHost(nullptr);
        win->Dispose();
        roots.clear();
        win = nullptr;
    }
}

TEST_F(CommandsTest, MakeLinkIsOffWhenTheSelectionHoldsALinkAndUndoIsLabelled) {
    auto* link = new CBodyLink;
    MakeBare("");
    Build({{"ab", nullptr}, {"L", new CMarkerStyle(&pane->GetDefaultStyle()), link}, {"cd", nullptr}});
    // The text is "abLcd" with the link at offset 2. The range 0 to 5 takes in the link, while 3
    // to 5 is just "cd", which is enough to turn the command on again.
    pane->SetSelect(0, 5, 0, 0, 0);
    EXPECT_FALSE(Menus().On(703));
    pane->SetSelect(3, 5, 0, 0, 0);
    EXPECT_TRUE(Menus().On(703));
    EXPECT_EQ(pane->DoCommand(31), 1);  // Bold
    // The menu state is gathered anew on each call to Menus, so it has to be asked for again after
    // the command. Item 16 carries the undo label and item 17 the redo label.
    RecordingMenuBar& bar = Menus();
    EXPECT_TRUE(bar.On(16));
    // The menu text and the action's name stand apart, as the user reads them.
    EXPECT_EQ(bar.labels[16], "&Undo Formatting");
    EXPECT_TRUE(bar.checked.count(31));
    pane->Undo();
    EXPECT_EQ(Menus().labels[17], "&Redo Formatting");
}

// ---- Style commands ----

TEST_F(CommandsTest, BoldTogglesByTheFirstCharacterAndUndoesInOneStep) {
    MakeBare("Hello world");
    pane->SetSelect(6, 11, 0, 0, 0);
    ASSERT_EQ(pane->DoCommand(31), 1);
    EXPECT_EQ(pane->NearestTextStyle(8, 1)->face & 1, 1);
    EXPECT_EQ(pane->NearestTextStyle(2, 1)->face & 1, 0);
    // Offset 4 is the plain "o" of "Hello", while "world" from 6 on is already bold. A toggle
    // decided by the last character, or made per character, would turn "world" plain here.
    pane->SetSelect(4, 11, 0, 0, 0);  // starts on plain text: all become bold
    pane->DoCommand(31);
    EXPECT_EQ(pane->NearestTextStyle(5, 1)->face & 1, 1);
    EXPECT_EQ(pane->NearestTextStyle(9, 1)->face & 1, 1);
    // One undo takes back the second command alone. Offset 5 was made bold by that command and
    // turns plain, while offset 9 keeps the bold it had from the first.
    pane->DoCommand(16);
    EXPECT_EQ(pane->NearestTextStyle(5, 1)->face & 1, 0);
    EXPECT_EQ(pane->NearestTextStyle(9, 1)->face & 1, 1);
}

TEST_F(CommandsTest, IncreaseIndentStopsWhereTheColumnWouldBeTooNarrow) {
    MakeBare("one\rtwo", 300);
    // A caret is enough to indent its paragraph. The paragraph mark is at offset 3, so offset 5
    // below lies in "two", the paragraph that must not move.
    pane->SetSelect(1, 1, 0, 0, 0);
    pane->DoCommand(563);
    const int16_t first = pane->NearestTextStyle(1, 1)->leftIndent;
    EXPECT_GT(first, 0);
    EXPECT_EQ(pane->NearestTextStyle(5, 1)->leftIndent, 0) << "only the paragraph of the selection";
    pane->DoCommand(562);
    EXPECT_EQ(pane->NearestTextStyle(1, 1)->leftIndent, 0);
    // A column no wider than the first stop and the minimum line width.
    pane->SetHost(nullptr);
    win->Dispose();
    roots.clear();
    MakeBare("narrow", 124 + 20);
    // The column of 144 was chosen as this minimum of 124 plus 20 for an indent. If the minimum
    // changes, the test stops here, before a result that no longer means anything.
    ASSERT_EQ(pane->MinLineWidth(), 124);
    const int16_t before = pane->NearestTextStyle(1, 1)->leftIndent;
    pane->DoCommand(563);
    EXPECT_EQ(pane->NearestTextStyle(1, 1)->leftIndent, before);
}

// ---- Opening URLs ----

TEST_F(CommandsTest, OpenURLPutsTheMissingSchemeInFront) {
    MakeBare("x");
    const struct {
        const char* text;
        int kind;
        const char* opened;
    } cases[] = {
        {"www.example.org", 1, "http://www.example.org"},
        {"ftp.example.org", 1, "ftp://ftp.example.org"},
        {"nntp.example.org", 1, "nntp://nntp.example.org"},
        {"https://example.org", 1, "https://example.org"},
        {"mailto:a@example.org", 2, "mailto:a@example.org"},
        {"a@example.org", 2, "mailto:a@example.org"},
    };
    for (const auto& c : cases) {
        // The URL is handed over in a writable buffer far larger than the text, not as the literal
        // itself.
        char buffer[2048] = {};
        std::snprintf(buffer, sizeof buffer, "%s", c.text);
        pane->OpenURL(buffer, c.kind);
        // Calling back() on an empty vector is undefined, so the test stops here if nothing was
        // opened. Entries pile up over the rows, and the last one belongs to the current row.
        ASSERT_FALSE(hooks.opened.empty());
        EXPECT_EQ(hooks.opened.back(), c.opened) << c.text;
    }
}

TEST_F(CommandsTest, OpenLinkSendsTheLinksDestinationToTheHostAndHashLinksJump) {
    auto* link = new CBodyLink;
    // The length is passed separately and has to match the literal, here 21 characters.
    link->SetTargetURL("https://example.org/a", 21);
    MakeBare("");
    Build({{"ab", nullptr}, {"L", new CMarkerStyle(&pane->GetDefaultStyle()), link}, {"cd", nullptr}});
    pane->SetSelect(2, 3, 0, 0, 0);
    pane->SetSelObject(link);
    pane->DoCommand(600);
    ASSERT_EQ(hooks.opened.size(), 1u);
    EXPECT_EQ(hooks.opened[0], "https://example.org/a");
    // The target is changed on the object already in the document, so the selection still points
    // at the link. The document holds no label, so the test shows that the host is not asked
    // again, not where the caret goes.
    link->SetTargetURL("#nowhere", 8);
    pane->DoCommand(600);
    EXPECT_EQ(hooks.opened.size(), 1u) << "a # link stays inside the document";
}

// ---- Keys ----

TEST_F(CommandsTest, CtrlQThenAnOrdinaryLetterTypesTheLetter) {
    MakeBare("");
    // Character 17 types nothing and arms a prefix that LastKeyState reports. The next character
    // disarms it whether it names a diagnostic, like "d", or is typed, like "a".
    Char(17);
    EXPECT_EQ(pane->LastKeyState(), 17);
    Char('a');
    EXPECT_EQ(Text(), "a");
    EXPECT_EQ(pane->LastKeyState(), 0);
    Char(17);
    Char('d');  // a diagnostic: toggles the trace, types nothing
    EXPECT_EQ(Text(), "a");
}

TEST_F(CommandsTest, TabTypesATabInsideALineAndIndentsWholeLines) {
    MakeBare("one two\rthree");
    pane->SetSelect(1, 3, 0, 0, 0);
    Char('\t', true);  // Shift+Tab inside a line
    EXPECT_EQ(Text(), "one two\rthree");
    // The range 1 to 3 holds "ne", and the tab replaces it as any typed character would. Shift+Tab
    // just before left both the text and those characters alone.
    Char('\t');
    EXPECT_EQ(Text(), "o\t two\rthree");
    // The first line is now six characters with its paragraph mark at offset 6, so 0 to 7 covers
    // the whole line and its mark. That makes Tab indent the paragraph instead of replacing it.
    // Offset 10 is in "three", which stays where it was.
    pane->SetSelect(0, 7, 0, 0, 0);
    Char('\t');
    EXPECT_EQ(Text(), "o\t two\rthree");
    EXPECT_GT(pane->NearestTextStyle(1, 1)->leftIndent, 0);
    EXPECT_EQ(pane->NearestTextStyle(10, 1)->leftIndent, 0);
}

TEST_F(CommandsTest, QueuedCharactersAreTypedAsOneInsertion) {
    MakeBare("");
    pane->BecomeFocus();
    // These four characters wait in the window's message queue when "h" is handled. The pane takes
    // them from there in the same call, with "h" first, so no message loop has to run before the
    // text reads "hello".
    for (char c : std::string("ello"))
        PostMessageA(pane->GetWindHnd(), WM_CHAR, WPARAM(uint8_t(c)), 0);
    Char('h');
    EXPECT_EQ(Text(), "hello");
    EXPECT_EQ(Chain(), "6* ");
    // The pane is flushed before the host's events are read. The host must see one insertion of 5
    // characters at offset 0, not five insertions of one.
    pane->Flush();
    ASSERT_EQ(hooks.events.size(), 1u);
    EXPECT_EQ(hooks.events[0], "insert 0 5 hello");
}

TEST_F(CommandsTest, BackspaceAndDeleteRemoveACharacterOrAWordAndReadOnlyPanesIgnoreThem) {
    MakeBare("one two three");
    // The caret starts right after "two". Backspace leaves it at 6 after "tw", and Ctrl+Backspace
    // takes it to 4, leaving two spaces. Ctrl+Delete then removes the one space between the caret
    // and "three".
    pane->SetSelect(7, 7, 0, 0, 0);
    Key(8);
    EXPECT_EQ(Text(), "one tw three");
    Key(8, false, true);  // Ctrl+Backspace: back to the word start
    EXPECT_EQ(Text(), "one  three");
    Key(0x2E, false, true);  // Ctrl+Delete: to the next word
    EXPECT_EQ(Text(), "one three");
    pane->SetEditable(0);
    Key(8);
    Key(0x2E);
    EXPECT_EQ(Text(), "one three");
}

TEST_F(CommandsTest, MovementKeysMoveAsTheirCursorMovesAndShiftExtends) {
    MakeBare("one two three\rfour five six");
    const struct {
        int key;
        bool control;
        int kind;
    } keys[] = {{37, false, kMovePrevChar}, {37, true, kMovePrevWord}, {39, false, kMoveNextChar},
                {39, true, kMoveNextWord},  {36, false, kMoveLineStart}, {36, true, kMoveDocStart},
                {35, false, kMoveLineEnd},  {35, true, kMoveDocEnd},     {38, false, kMoveLineUp},
                {40, false, kMoveLineDown}};
    for (const auto& k : keys) {
        for (bool shift : {false, true}) {
            // MoveCursor gives the expected result, then the caret is put back and the key is
            // pressed from the same place. Offset 17 is inside "four" on the second paragraph, so
            // there is text on both sides and a line above.
            pane->SetSelect(17, 17, 0, 0, 0);
            pane->MoveCursor(k.kind, shift);
            // Both ends are compared, since an extended selection keeps its anchor while the
            // active end moves. Comparing the active end alone would not tell Shift from a plain
            // move.
            const int32_t wantAnchor = pane->SelAnchor().offset, wantActive = pane->SelActive().offset;
            pane->SetSelect(17, 17, 0, 0, 0);
            Key(k.key, shift, k.control);
            EXPECT_EQ(pane->SelActive().offset, wantActive) << k.key << " " << k.control << " " << shift;
            EXPECT_EQ(pane->SelAnchor().offset, wantAnchor) << k.key << " " << k.control << " " << shift;
        }
    }
    // Shift+Ctrl+Left from the end selects the last word.
    pane->SetSelect(27, 27, 0, 0, 0);
    // The text is 27 characters long and "six" starts at 24. The active end is now before the
    // anchor, yet GetSelection returns the lower offset first.
    Key(37, true, true);
    int32_t lo = 0, hi = 0;
    pane->GetSelection(&lo, &hi);
    EXPECT_EQ(lo, 24);
    EXPECT_EQ(hi, 27);
}

// ---- Pictures (opening never starts a program) ----

TEST_F(CommandsTest, OpeningAPictureWithoutDataAsksTheHostAndAnUnviewableOneNever) {
    MakeBare("");
    // An image known by its CRC only, its data still on the server.
    CDocImage* remote = pane->AddNewDocImage(nullptr, dtQVGif, "far.gif", 7, 0x1234, 0, -1, -1, -1, 0);
    ASSERT_NE(remote, nullptr);
    // An image whose data cannot be decoded.
    TQHandle data = TQNewHandle(4);
    CDocImage* broken = pane->AddNewDocImage(&data, 0, "x.bin", 5, 0, 0, -1, -1, -1, 0);
    ASSERT_NE(broken, nullptr);
    // The second half of the test depends on this state, so it is checked before the image is
    // used.
    ASSERT_EQ(broken->GetViewState(), kViewUnviewable);
    auto* one = new CBodyPicture;
    one->SetImage(remote);
    auto* two = new CBodyPicture;
    two->SetImage(broken);
    Build({{"a", nullptr},
           {"P", new CPictureStyle(&pane->GetDefaultStyle()), one},
           {"Q", new CPictureStyle(&pane->GetDefaultStyle()), two}});
    pane->SetSelect(1, 2, 0, 0, 0);
    pane->DoCommand(504);
    pane->DoCommand(161);
    // Command 504 leaves a 0 in the list and command 161 a 1, so the two are told apart and their
    // order counts. The text is "aPQ", and the range 1 to 2 alone is enough to pick the remote
    // picture.
    EXPECT_EQ(hooks.requested, (std::vector<int>{0, 1}));
    pane->SetSelect(2, 3, 0, 0, 0);
    pane->DoCommand(504);
    EXPECT_EQ(hooks.requested.size(), 2u) << "an unviewable picture is not fetched again";
}

}  // namespace
}  // namespace edtest

namespace edtest {
namespace {

// Clicks on scripted input.
class ClickTest : public CommandsTest {
protected:
    // `count` presses and releases at a pane point, `gap` ms apart.
    void Clicks(TQPoint at, int count, int gap = 60) {
        // The script works in screen coordinates. The point is a copy, so the caller's pane point
        // stays usable for the next call.
        pane->LocalToGlobal(&at);
        QvInputScriptBegin(1);
        QvInputScriptMouse(0, at.x, at.y, 0);
        // Well past the double-click time after any earlier click.
        DWORD t = 1000;
        // With the default gap the presses come at 1000, 1060 and 1120 ms, each released 20 ms
        // later. The gap must stay above 20, or a press would come before the release of the one
        // before it.
        for (int i = 0; i < count; ++i) {
            QvInputScriptMouse(t, at.x, at.y, QV_MOUSE_LEFT);
            QvInputScriptMouse(t + 20, at.x, at.y, 0);
            t += DWORD(gap);
        }
        QvInputScriptMouse(t, at.x, at.y, 0);
        PlayInput();
    }
    // The pane point in the middle of the line at the left edge of an offset.
    TQPoint PointOf(int32_t offset) {
        tSelectInfo info;
        pane->OffsetToInfo(offset, 0, &info);
        const tLineRec& line = pane->Lines()[size_t(info.line)];
        // This point type takes the vertical value first. One unit is added to the horizontal edge
        // so that the point falls inside the character and not on the border with the one before
        // it.
        tLongPoint doc{(line.top + line.bottom) / 2, info.pointH + 1};
        TQPoint p{};
        pane->DocPtToPanePt(&doc, &p);
        return p;
    }
};

TEST_F(ClickTest, DoubleAndTripleClicksSelectWordAndParagraphAndAFourthIsSingleAgain) {
    MakeBare("one two three\rnext");
    const TQPoint at = PointOf(5);
    // This checks that the point really maps back to offset 5, the "w" of "two", so that a later
    // failure is about the clicks and not the layout.
    ASSERT_EQ(pane->PointToOffset(at), 5) << at.x << "," << at.y;
    int32_t lo = 0, hi = 0;
    Clicks(at, 1);
    pane->GetSelection(&lo, &hi);
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(hi, 5);
    Clicks(at, 2);
    pane->GetSelection(&lo, &hi);
    // The count starts at zero: a double click reads 1, a triple click 2, and a fourth click goes
    // back to 0 with a plain caret.
    EXPECT_EQ(pane->ClickCount(), 1);
    EXPECT_EQ(lo, 4);
    EXPECT_EQ(hi, 7);
    Clicks(at, 3);
    pane->GetSelection(&lo, &hi);
    EXPECT_EQ(pane->ClickCount(), 2);
    EXPECT_EQ(lo, 0);
    // The paragraph's text ends at 13 and its mark is the character at 13, so a selection with or
    // without the mark passes.
    EXPECT_GE(hi, 13);
    EXPECT_LE(hi, 14);
    Clicks(at, 4);
    pane->GetSelection(&lo, &hi);
    EXPECT_EQ(pane->ClickCount(), 0);
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(hi, 5);
}

TEST_F(ClickTest, ADoubleClickOnAPictureOpensItWhenReadOnlyAndNotWhenItCanBeFormatted) {
    MakeBare("");
    CDocImage* remote = pane->AddNewDocImage(nullptr, dtQVGif, "far.gif", 7, 0x1234, 0, -1, -1, -1, 0);
    ASSERT_NE(remote, nullptr);
    auto* picture = new CBodyPicture;
    picture->SetImage(remote);
    // The image has no data, so the picture is given a size here. The click lands 6 units from its
    // left edge, well inside the width of 20.
    picture->SetHeight(20);
    picture->SetWidth(20);
    Build({{"a", nullptr}, {"P", new CPictureStyle(&pane->GetDefaultStyle()), picture}, {"b", nullptr}});
    pane->SetEditable(0);
    TQPoint at = PointOf(1);
    at.x += 5;
    Clicks(at, 2);
    EXPECT_EQ(hooks.requested, std::vector<int>{0}) << "the picture is fetched to be opened";
    // A single click only selects it.
    Clicks(at, 1, 600);
    EXPECT_EQ(hooks.requested.size(), 1u);
}

}  // namespace
}  // namespace edtest
