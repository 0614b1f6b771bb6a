// The field base and the text fields: the editor rectangle, which keys open the
// editor, Copy and the Edit menu (a password field offers neither Cut nor Copy
// and its editor keeps the clipboard), the editor's text in and out, redraws,
// titled boxes and the path picker.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/forms/field.h"
#include "framework/forms/fieldtext.h"
#include "framework/forms/group.h"
#include "framework/windows/pane.h"
#include "framework/windows/textedit.h"
#include "platform/clipboard.h"
#include "platform/edit.h"
#include "platform/globalmem.h"
#include "tests/support/scripted_file_dialogs.h"
#include "tests/framework/fw_fixture.h"
#include "tqfile/cdiskfile.h"

namespace {

// Tests the fields on a bare pane, without a form around them. SetUp puts a CPaneBox on a
// CountingPane and leaves the pane prepared until TearDown, so a test can measure fonts and create
// editors directly. Add builds a field under that root box; the tests then give it keys, commands
// or an editor and read back its text, its rectangles, the clipboard or the enabled menu commands.
// The clipboard is shared between tests and so is reset before and after each one, the scripted
// dialog answers after it.
class CountingPane : public CPane {
public:
    void InvalRect(RECT* r) override {
        ++invals;
        CPane::InvalRect(r);
    }
    int invals = 0;
};

class FieldTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        QvResetClipboard();
        win = Window("W");
        pane = new CountingPane;
        RECT r{0, 0, 380, 280};
        ASSERT_EQ(pane->IPane(7, kPaneDefaultFlags, &r, win, win), 0);
        win->Show();
        Drain();
        root = new CPaneBox;
        root->IPaneBox(pane, 1);
        // The form prepares its pane around the fields' font work.
        pane->Prepare();
        MakeMenu({kFieldCmdCut, kFieldCmdCopy, kFieldCmdPaste, kFieldCmdClear});
    }
    void TearDown() override {
        pane->UnPrepare();
        root->Dispose();
        QvResetClipboard();
        QvScriptFileDialogAnswers({});
        FrameworkTest::TearDown();
    }

    // IDs run on from 1001 in the order of the calls. The text is set last, after the areas are
    // worked out, and a null text skips SetText altogether.
    template <class T>
    T* Add(uint32_t attrs, RECT bounds = {10, 10, 150, 30}, const char* text = nullptr) {
        auto* f = new T;
        f->IBox(attrs, static_cast<int16_t>(1001 + next++), &bounds);
        root->InsertChild(f, -1, 1);
        f->CalcAreas();
        if (text) f->SetText(text, static_cast<int32_t>(std::strlen(text)));
        return f;
    }
    static void PutClipboard(const char* text) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
        std::memcpy(GlobalLock(h), text, std::strlen(text) + 1);
        GlobalUnlock(h);
        // From here the clipboard owns the block, so it is not freed here.
        SetClipboardData(CF_TEXT, h);
        CloseClipboard();
    }
    static std::string Clipboard() {
        // The markers keep a clipboard that won't open and one without text apart from each other
        // and from an empty string.
        if (!OpenClipboard(nullptr)) return "<busy>";
        HANDLE h = GetClipboardData(CF_TEXT);
        std::string out = h ? std::string(static_cast<const char*>(GlobalLock(h))) : "<none>";
        if (h) GlobalUnlock(h);
        CloseClipboard();
        return out;
    }
    static std::string Text(CBox* f) {
        // One spare byte, so the buffer is never empty and there is room for a terminator; the
        // string is built from the returned count.
        std::vector<char> buf(static_cast<size_t>(f->HowMuchText()) + 1);
        int32_t n = f->GetText(buf.data(), f->HowMuchText());
        return std::string(buf.data(), static_cast<size_t>(n));
    }
    static std::vector<long> Enabled() {
        std::vector<long> on;
        for (long c : {kFieldCmdCut, kFieldCmdCopy, kFieldCmdPaste, kFieldCmdClear})
            if (gMenuBar->IsEnabled(c)) on.push_back(c);
        return on;
    }

    fwtest::CRecordingWin* win = nullptr;
    CountingPane* pane = nullptr;
    CPaneBox* root = nullptr;
    int next = 0;
};

TEST_F(FieldTest, EditorRectangleFromTheContentAndTheFontHeight) {
    CStringField probe;
    // The cases are sized from the font's height, so they hold for whatever font is in use; it
    // must exceed 4 so that h - 3 still leaves a usable content height.
    const int h = probe.SelectFieldFont();
    ASSERT_GT(h, 4);
    // Bounds top 10; the content is inset by 2 on every side.
    struct Case {
        const char* name;
        uint32_t attrs;
        int contentHeight;
        // Take h = 16 and "two taller": the content runs from 12 to 30, and the deltas 1 and -1
        // give an editor from 13 to 29, exactly one line. For "one short" the content is 12 to 27
        // and the editor 11 to 27, again 16 high, reaching one pixel above the content.
        RECT want;  // relative to the content rect (left, top, right, bottom deltas)
    } cases[] = {
        {"two taller", 0, h + 2, {1, 1, 0, -1}},
        {"three taller", 0, h + 3, {1, 1, 0, -1}},
        {"exact", 0, h, {1, 0, 0, 0}},
        {"one short", 0, h - 1, {1, -1, 0, 0}},
        {"three short", 0, h - 3, {1, -1, 0, 1}},
        {"right aligned", kBoxRightAligned, h + 2, {0, 1, -1, -1}},
        {"multi-line", kBoxMultiLine, h + 20, {1, 0, 0, 0}},
        {"text at top", kBoxTextAtTop, h + 20, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 4 makes up for the inset of 2 at top and bottom, so the content gets exactly
        // contentHeight, as the ASSERT below confirms.
        RECT bounds{10, 10, 150, 10 + c.contentHeight + 4};
        auto* f = Add<CStringField>(c.attrs | kBoxEditable, bounds);
        const RECT& in = f->GetContentsRect();
        ASSERT_EQ(in.bottom - in.top, c.contentHeight);
        RECT r;
        f->GetEditorBounds(&r);
        EXPECT_EQ(r.left - in.left, c.want.left);
        EXPECT_EQ(r.top - in.top, c.want.top);
        EXPECT_EQ(r.right - in.right, c.want.right);
        EXPECT_EQ(r.bottom - in.bottom, c.want.bottom);
    }
    // Text at the bottom: one line high at the bottom.
    auto* b = Add<CStringField>(kBoxTextAtBottom, {10, 10, 150, 10 + 3 * h});
    RECT r;
    b->GetEditorBounds(&r);
    EXPECT_EQ(r.bottom, b->GetContentsRect().bottom);
    EXPECT_EQ(r.top, r.bottom - h);
}

TEST_F(FieldTest, WhichKeysOpenTheEditor) {
    auto* plain = Add<CStringField>(kBoxEditable);
    auto* readOnly = Add<CStringField>(0);
    auto* prot = Add<CStringField>(kBoxEditable | kBoxProtected);
    auto* selectable = Add<CStringField>(kBoxEditable | kBoxSelectable);
    EXPECT_EQ(plain->StartEditor('a', 0), 1);
    EXPECT_EQ(plain->StartEditor(' ', 0), 1);
    EXPECT_EQ(readOnly->StartEditor('a', 0), 0);
    EXPECT_EQ(prot->StartEditor('a', 0), 0);
    // On a selectable field the space bar does not start an edit, while a letter does; the plain
    // field above takes both.
    EXPECT_EQ(selectable->StartEditor(' ', 0), 0);
    EXPECT_EQ(selectable->StartEditor('a', 0), 1);
}

TEST_F(FieldTest, CopyAndTheEditMenuKeepAPasswordOffTheClipboard) {
    auto* plain = Add<CStringField>(kBoxEditable, {10, 10, 150, 30}, "visible");
    auto* secret = Add<CStringField>(kBoxEditable | kBoxPassword, {10, 40, 150, 60}, "hunter2");
    auto* empty = Add<CStringField>(kBoxEditable, {10, 70, 150, 90});
    auto* fixed = Add<CStringField>(0, {10, 100, 150, 120}, "fixed");
    PutClipboard("kept");
    EXPECT_EQ(secret->DoCommand(kFieldCmdCopy), 0);  // not handled
    // 1 means the command is dealt with, even though the field has no text; the clipboard check
    // that follows shows that the old content was not replaced by an empty one.
    EXPECT_EQ(empty->DoCommand(kFieldCmdCopy), 1);   // handled, nothing copied
    EXPECT_EQ(Clipboard(), "kept");
    EXPECT_EQ(plain->DoCommand(kFieldCmdCut), 0);  // the form does Cut through the editor
    EXPECT_EQ(plain->DoCommand(kFieldCmdCopy), 1);
    EXPECT_EQ(Clipboard(), "visible");
    EXPECT_EQ(Text(plain), "visible");  // the field keeps its own text

    // Cleared before each UpdateMenus, so that commands enabled for the previous field do not
    // count for the next.
    gMenuBar->TurnOffAll();
    plain->UpdateMenus();
    EXPECT_EQ(Enabled(), (std::vector<long>{kFieldCmdCut, kFieldCmdCopy, kFieldCmdPaste, kFieldCmdClear}));
    gMenuBar->TurnOffAll();
    secret->UpdateMenus();
    // Paste and Clear stay available because neither gives the password away.
    EXPECT_EQ(Enabled(), (std::vector<long>{kFieldCmdPaste, kFieldCmdClear}));
    gMenuBar->TurnOffAll();
    empty->UpdateMenus();
    EXPECT_EQ(Enabled(), (std::vector<long>{kFieldCmdPaste}));
    gMenuBar->TurnOffAll();
    fixed->UpdateMenus();
    // Not editable, so the only command left is the one that changes nothing in the field.
    EXPECT_EQ(Enabled(), (std::vector<long>{kFieldCmdCopy}));
}

TEST_F(FieldTest, PasswordEditorRefusesCtrlCAndCtrlX) {
    auto* secret = Add<CStringField>(kBoxEditable | kBoxPassword, {10, 40, 150, 60}, "hunter2");
    CEditor* editor = secret->CreateEditor();
    ASSERT_NE(editor, nullptr);
    auto* pane = static_cast<CEditPane*>(editor);
    EXPECT_TRUE(GetWindowLongA(pane->GetWindHnd(), GWL_STYLE) & ES_PASSWORD);
    PutClipboard("kept");
    pane->BecomeFocus();
    Drain();
    ASSERT_EQ(GetFocus(), pane->GetWindHnd());
    // 0 to -1 selects the whole text; with nothing selected the clipboard would stay as it was
    // anyway and the test would prove nothing.
    pane->SetSelection(0, -1);
    QvInjectText("\x03");
    Drain();
    QvInjectText("\x18");
    Drain();
    EXPECT_EQ(Clipboard(), "kept");
    EXPECT_EQ(secret->GetDataFromEditor(editor), 0);
    // Still complete, so the refused Ctrl+X did not delete the selection either.
    EXPECT_EQ(Text(secret), "hunter2");
    editor->Dispose();
}

TEST_F(FieldTest, EditorTakesTheTextAndGivesItBackWithCrOnlyLineEnds) {
    auto* f = Add<CStringField>(kBoxEditable | kBoxMultiLine, {10, 10, 200, 100}, "Hello\rWorld");
    f->SetMaxChars(40);
    CEditor* editor = f->CreateEditor();
    ASSERT_NE(editor, nullptr);
    auto* pane = static_cast<CEditPane*>(editor);
    HWND hwnd = pane->GetWindHnd();
    EXPECT_TRUE(pane->IsMultiLine());
    EXPECT_EQ(SendMessageA(hwnd, EM_GETLIMITTEXT, 0, 0), 40);
    EXPECT_EQ(pane->GetHSizing(), 1);
    EXPECT_EQ(pane->GetVSizing(), 3);
    char buf[64] = {0};
    GetWindowTextA(hwnd, buf, sizeof buf);
    EXPECT_STREQ(buf, "Hello\r\nWorld");
    // Typing a new line and more in the editor.
    pane->BecomeFocus();
    Drain();
    // The edit control holds CR LF, so the end of the text is at 5 + 2 + 5 = 12, one more than the
    // field's own 11 characters.
    pane->SetSelection(12, 12);
    QvInjectText("\r!");
    Drain();
    EXPECT_EQ(f->GetDataFromEditor(editor), 0);
    // The typed return is a CR LF pair in the control and a single CR in the field.
    EXPECT_EQ(Text(f), "Hello\rWorld\r!");
    editor->Dispose();

    // A single-line field's editor is single-line and its text stays one line.
    auto* s = Add<CStringField>(kBoxEditable, {10, 110, 200, 130}, "one");
    CEditor* e2 = s->CreateEditor();
    ASSERT_NE(e2, nullptr);
    EXPECT_FALSE(static_cast<CEditPane*>(e2)->IsMultiLine());
    e2->Dispose();
}

TEST_F(FieldTest, SettingTheSameTextRedrawsOnceAndOptimalSizes) {
    auto* f = Add<CStringField>(kBoxEditable);
    // Adding the field may already have invalidated the pane; only the SetText calls below are to
    // be counted.
    pane->invals = 0;
    EXPECT_EQ(f->SetText("abc", 3), 3);
    EXPECT_EQ(f->SetText("abc", 3), 3);
    EXPECT_EQ(pane->invals, 1);
    EXPECT_EQ(f->SetText("abd", 3), 3);
    EXPECT_EQ(pane->invals, 2);
    int32_t id = 0, kind = 0;
    f->GetPrimaryProperty(&id, &kind);
    EXPECT_EQ(id, kFieldPropData);
    EXPECT_EQ(kind, kPropText);

    auto* empty = Add<CStringField>(kBoxEditable);
    // Filled with nonzero values, so the zeros checked below must have been written by the call.
    RECT r{5, 6, 7, 8};
    EXPECT_TRUE(empty->GetOptimalSize(&r, 4, 4));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 0);
    EXPECT_EQ(r.bottom, 0);
    RECT g{5, 6, 0, 0};
    EXPECT_TRUE(f->GetOptimalSize(&g, 4, 2));
    EXPECT_EQ(g.left, 5);
    // The right edge lies past left plus the extra width of 4, so the text's own width was added;
    // the height is one font line plus the extra 2.
    EXPECT_GT(g.right, 5 + 4);
    EXPECT_EQ(g.bottom - g.top - 2, f->SelectFieldFont());

    // Owner-drawn data are bytes, not text.
    auto* od = Add<COwnerDraw>(0);
    EXPECT_EQ(od->SetText("x", 1), 0);
    // The leading zero byte shows that the length argument counts: read as a C string these data
    // would be empty.
    EXPECT_EQ(od->SetBinary("\0\1\2", 3), 3);
    EXPECT_EQ(od->HowMuchText(), 0);
    EXPECT_EQ(od->HowMuchBinary(), 3);
    od->GetPrimaryProperty(&id, &kind);
    EXPECT_EQ(id, kFieldPropBinary);
    EXPECT_EQ(kind, kPropBlock);
}

TEST_F(FieldTest, TitledBoxIsNeverEditedAndPathPickerKeepsItsButton) {
    auto* t = Add<CTitledBox>(kBoxEditable | kFieldFramedEntry);
    t->PropertiesAllIn(nullptr, kAllInRecordsEnd);
    EXPECT_TRUE(t->IsProtected());
    EXPECT_FALSE(t->IsEditable());
    EXPECT_FALSE(t->GetAttrs() & kFieldFramedEntry);
    EXPECT_EQ(t->GetContentsRect().left, t->GetFullBounds().left);  // no inset

    auto* p = Add<CPathPicker>(kBoxEditable, {10, 10, 200, 30}, "C:\\old.txt");
    p->PropertiesAllIn(nullptr, kAllInRecordsEnd);
    EXPECT_TRUE(p->GetAttrs() & kFieldFramedEntry);
    const RECT& in = p->GetContentsRect();
    EXPECT_EQ(p->GetButtonRect().left, in.right);
    EXPECT_EQ(p->GetButtonRect().right - p->GetButtonRect().left, kPathPickerButtonWidth);
    // Before any click and on the text: the text editor.
    CEditor* e = p->CreateEditor();
    ASSERT_NE(e, nullptr);
    e->Dispose();
    // On the button: the open dialog, no editor; the chosen path becomes the text.
    p->Click(TQPoint{static_cast<int>(in.right + 5), static_cast<int>(in.top + 2)});
    QvClearRecordedFileDialogs();
    QvScriptFileDialogAnswers({"C:\\tmp\\chosen.txt"});
    EXPECT_EQ(p->CreateEditor(), nullptr);
    ASSERT_EQ(QvRecordedFileDialogs().size(), 1u);
    EXPECT_EQ(QvRecordedFileDialogs()[0].title, "Browse");
    EXPECT_EQ(Text(p), "C:\\tmp\\chosen.txt");
    // A cancelled dialog changes nothing.
    QvScriptFileDialogAnswers({""});
    EXPECT_EQ(p->CreateEditor(), nullptr);
    EXPECT_EQ(Text(p), "C:\\tmp\\chosen.txt");
}

}  // namespace
