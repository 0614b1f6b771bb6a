// The text edit pane: CR and CR LF, GetData's bounds, the modification reported
// once, Find, commands (a password pane keeps the clipboard), keys, program
// text, and page rendering.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/sysservices.h"
#include "framework/windows/textedit.h"
#include "framework/windows/textoutstream.h"
#include "platform/clipboard.h"
#include "platform/edit.h"
#include "platform/globalmem.h"
#include "platform/wingdi.h"
#include "tests/framework/fw_fixture.h"
#include "tests/support/clipboard_text.h"

namespace {

class CountingPane : public CEditPane {
public:
    void OnDirty() override { ++dirtyCalls; }
    int dirtyCalls = 0;
};

class StringStream : public CTextOutStream {
public:
    int Write(const unsigned char* text, long length) override {
        out.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
        ++writes;
        return 0;
    }
    std::string out;
    int writes = 0;
};

std::vector<unsigned char> P(const std::string& s) {
    std::vector<unsigned char> p(s.size() + 1);
    p[0] = static_cast<unsigned char>(s.size());
    std::memcpy(p.data() + 1, s.data(), s.size());
    return p;
}

class EditPaneTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        QvResetClipboard();
        win = Window("W");
        // Shown, so that its panes can take the keyboard focus.
        win->Show();
        Drain();
    }
    void TearDown() override {
        QvResetClipboard();
        FrameworkTest::TearDown();
    }

    CountingPane* Make(int multiLine, long attrs = 0, int password = 0, RECT r = {10, 10, 210, 110}) {
        auto* p = new CountingPane;
        p->SetMultiLine(multiLine);
        p->SetPassword(password);
        EXPECT_EQ(p->IEditPane(kEditorViewID, attrs, &r, win, win, 0), 0);
        return p;
    }
    static std::string ControlText(CEditPane* p) {
        std::vector<char> buf(static_cast<size_t>(GetWindowTextLengthA(p->GetWindHnd())) + 1);
        GetWindowTextA(p->GetWindHnd(), buf.data(), static_cast<int>(buf.size()));
        return buf.data();
    }
    static std::string Data(CEditPane* p) {
        std::vector<unsigned char> buf(static_cast<size_t>(p->HowMuchData()) + 1);
        long n = p->GetData(buf.data(), p->HowMuchData());
        return std::string(reinterpret_cast<char*>(buf.data()), static_cast<size_t>(n));
    }
    static void SetText(CEditPane* p, const std::string& s) {
        p->SetData(reinterpret_cast<unsigned char*>(const_cast<char*>(s.data())), static_cast<long>(s.size()));
    }
    static void Type(const char* text) {
        QvInjectText(text);
        Drain();
    }
    static void PutClipboard(const char* text) { ASSERT_TRUE(qvtest::PutClipboardText(text)); }
    static std::string Clipboard() { return qvtest::ClipboardText(); }

    fwtest::CRecordingWin* win = nullptr;
};

TEST_F(EditPaneTest, LoneCrBecomesCrLfInTheControlAndComesBackAsCr) {
    CountingPane* p = Make(1);
    SetText(p, "a\rb");
    EXPECT_EQ(ControlText(p), "a\r\nb");
    EXPECT_EQ(SendMessageA(p->GetWindHnd(), EM_GETLINECOUNT, 0, 0), 2);
    EXPECT_EQ(Data(p), "a\rb");
    SetText(p, "x\r\ny\r");
    EXPECT_EQ(ControlText(p), "x\r\ny\r\n");
    EXPECT_EQ(Data(p), "x\ry\r");
    // A short buffer: max bytes of the control's text less the LFs among them,
    // and the byte after max stays.
    SetText(p, "ab\rcd");
    unsigned char buf[8];
    std::memset(buf, 'X', sizeof buf);
    EXPECT_EQ(p->GetData(buf, 4), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "ab\r");
    EXPECT_EQ(buf[4], 'X');
    // Text put in by the program keeps the first visible line.
    std::string many;
    for (int i = 0; i < 40; ++i) many += "line\r";
    SetText(p, many);
    SendMessageA(p->GetWindHnd(), EM_LINESCROLL, 0, 12);
    SetText(p, many + "more");
    EXPECT_EQ(SendMessageA(p->GetWindHnd(), EM_GETFIRSTVISIBLELINE, 0, 0), 12);
}

TEST_F(EditPaneTest, TheFirstModificationIsReportedOnceUntilReset) {
    CountingPane* p = Make(0);
    p->BecomeFocus();
    Drain();
    ASSERT_EQ(GetFocus(), p->GetWindHnd());
    Type("a");
    EXPECT_EQ(p->dirtyCalls, 1);
    Type("bc");
    EXPECT_EQ(p->dirtyCalls, 1);
    EXPECT_TRUE(p->IsDirty());
    p->ResetDirty();
    EXPECT_FALSE(p->IsDirty());
    Type("d");
    EXPECT_EQ(p->dirtyCalls, 2);
    EXPECT_EQ(Data(p), "abcd");

    // Copy is no modification, Paste is.
    p->ResetDirty();
    p->DoCommand(kCmdSelectAll);
    p->DoCommand(kCmdCopy);
    EXPECT_EQ(Clipboard(), "abcd");
    EXPECT_EQ(p->dirtyCalls, 2);
    p->SetSelection(4, 4);
    p->DoCommand(kCmdPaste);
    EXPECT_EQ(Data(p), "abcdabcd");
    EXPECT_EQ(p->dirtyCalls, 3);

    // Program text is not a modification.
    p->ResetDirty();
    unsigned char more[] = "XYZ";
    p->Append(more, 3);
    EXPECT_EQ(Data(p), "abcdabcdXYZ");
    EXPECT_FALSE(p->IsDirty());
    // Replace takes at most 1024 bytes.
    std::string big(1500, 'q');
    p->SetSelection(0, -1);
    p->Replace(reinterpret_cast<unsigned char*>(big.data()), static_cast<long>(big.size()));
    EXPECT_EQ(p->HowMuchData(), 1024);
    EXPECT_EQ(p->dirtyCalls, 3);
    // A read-only pane takes no typing and is not modified.
    p->SetEditable(0);
    Type("z");
    EXPECT_EQ(p->HowMuchData(), 1024);
    EXPECT_FALSE(p->IsDirty());
}

TEST_F(EditPaneTest, ReturnInOneLineIsDroppedUnlessItBreaks) {
    CountingPane* p = Make(0);
    p->BecomeFocus();
    Drain();
    Type("ab\rc");
    EXPECT_EQ(Data(p), "abc");
    CountingPane* m = Make(1, 0, 0, {10, 120, 210, 220});
    m->BecomeFocus();
    Drain();
    Type("ab\rc\t");
    EXPECT_EQ(Data(m), "ab\rc\t");
    // With Return as a break key the key goes to the owner instead.
    static const char breaks[] = {0x0D, 0};
    m->SetBreakKeys(breaks);
    fwtest::Lines().clear();
    Type("\r");
    EXPECT_EQ(Data(m), "ab\rc\t");
    EXPECT_FALSE(fwtest::LinesWith("W DoKeyDown (13, 0)").empty());
}

TEST_F(EditPaneTest, FindIgnoresCaseAndSelectsTheMatch) {
    CountingPane* p = Make(1);
    SetText(p, "Hello w\xE9rld\rhello again");
    struct Case {
        const char* pattern;
        long flags;
        long selStart, selEnd;  // the selection before
        long found, start, end;
    } cases[] = {
        {"LO W", 0, 0, 0, 1, 3, 7},
        {"W\xC9RLD", 0, 0, 0, 1, 6, 11},
        {"hello", 1, 0, 5, 1, 13, 18},  // from the end of the selection
        {"hello", 0, 0, 5, 1, 0, 5},
        {"againx", 0, 0, 0, 0, -1, -1},  // would run past the end
        {"", 0, 0, 0, 0, -1, -1},
        {"hhello", 0, 0, 0, 0, -1, -1},
        {"lo", 1, 18, 18, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        p->SetSelection(c.selStart, c.selEnd);
        std::vector<unsigned char> pat = P(c.pattern);
        EXPECT_EQ(p->Find(pat.data(), c.flags), c.found);
        long s = 0, e = 0;
        p->GetSelection(&s, &e);
        if (c.found) {
            EXPECT_EQ(s, c.start);
            EXPECT_EQ(e, c.end);
        } else {
            EXPECT_EQ(s, c.selStart);
            EXPECT_EQ(e, c.selEnd);
        }
    }
}

TEST_F(EditPaneTest, PasswordPaneNeverPutsItsTextOnTheClipboard) {
    CountingPane* p = Make(0, 0, 1);
    SetText(p, "hunter2");
    EXPECT_TRUE(GetWindowLongA(p->GetWindHnd(), GWL_STYLE) & ES_PASSWORD);
    PutClipboard("kept");
    p->BecomeFocus();
    Drain();
    p->DoCommand(kCmdSelectAll);
    p->DoCommand(kCmdCopy);
    p->DoCommand(kCmdCut);
    // Ctrl+C and Ctrl+X from the keyboard.
    Type("\x03\x18");
    EXPECT_EQ(Clipboard(), "kept");
    EXPECT_EQ(Data(p), "hunter2");
    EXPECT_EQ(p->dirtyCalls, 0);
    // The menus offer neither Cut nor Copy, but Clear and Select All.
    MakeMenu({kCmdUndo, kCmdCut, kCmdCopy, kCmdPaste, kCmdClear, kCmdSelectAll});
    gMenuBar->TurnOffAll();
    p->UpdateMenus();
    EXPECT_FALSE(gMenuBar->IsEnabled(kCmdCut));
    EXPECT_FALSE(gMenuBar->IsEnabled(kCmdCopy));
    EXPECT_TRUE(gMenuBar->IsEnabled(kCmdClear));
    EXPECT_TRUE(gMenuBar->IsEnabled(kCmdPaste));
    EXPECT_TRUE(gMenuBar->IsEnabled(kCmdSelectAll));
    EXPECT_FALSE(gMenuBar->IsEnabled(kCmdUndo));
    // A plain pane with a selection offers them.
    CountingPane* q = Make(0, 0, 0, {10, 120, 210, 150});
    SetText(q, "open");
    q->SetSelection(0, 2);
    gMenuBar->TurnOffAll();
    q->UpdateMenus();
    EXPECT_TRUE(gMenuBar->IsEnabled(kCmdCut));
    EXPECT_TRUE(gMenuBar->IsEnabled(kCmdCopy));
}

TEST_F(EditPaneTest, SaveToStreamWritesTheControlTextOnce) {
    CountingPane* p = Make(1);
    SetText(p, "one\rtwo");
    StringStream s;
    EXPECT_EQ(p->SaveToStream(&s), 0);
    EXPECT_EQ(s.out, "one\r\ntwo");
    EXPECT_EQ(s.writes, 1);
}

// Flush hands a subclass the whole text when it was modified.
class HookPane : public CEditPane {
public:
    void InsertHook(long offset, unsigned char* text, short length) override {
        log.push_back("insert " + std::to_string(offset) + " " + std::string(reinterpret_cast<char*>(text), length));
    }
    void DeleteHook(long offset, short length) override {
        log.push_back("delete " + std::to_string(offset) + " " + std::to_string(length));
    }
    std::vector<std::string> log;
};

TEST_F(EditPaneTest, FlushReplacesASubclassCopyOnlyWhenModified) {
    auto* p = new HookPane;
    RECT r{10, 10, 210, 110};
    ASSERT_EQ(p->IEditPane(kEditorViewID, 0, &r, win, win, 0), 0);
    SetText(p, "a\rb");
    p->Flush();
    EXPECT_TRUE(p->log.empty());
    p->SetDirty();
    p->Flush();
    EXPECT_EQ(p->log, (std::vector<std::string>{"delete 0 32767", "insert 0 a\r\nb"}));
    EXPECT_TRUE(p->IsDirty());
}

TEST_F(EditPaneTest, RenderPageCutsAtTheLastSpaceThatFitsAndLaysOutFromTheTop) {
    CountingPane* p = Make(1);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, p->GetFont());
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SIZE two{}, three{};
    GetTextExtentPoint32A(dc, "aaa bbb", 7, &two);
    GetTextExtentPoint32A(dc, "aaa bbb ccc", 11, &three);
    const int margin = TQMulDiv(10, GetDeviceCaps(dc, LOGPIXELSX), 72);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    const int h = tm.tmHeight;

    // Wide enough for "aaa bbb", not for the third word: two lines.
    SetText(p, "aaa bbb ccc\rddd");
    RECT page{0, 0, static_cast<int>((two.cx + three.cx) / 2 + 2 * margin), 1000};
    long more = 0;
    EXPECT_EQ(p->RenderPage(&page, 0, &more), 3 * h);
    EXPECT_EQ(more, -1);
    EXPECT_EQ(p->GetRenderedHeight(), 3 * h);
    // A page with room for two lines stops there and says where the next starts.
    RECT first{0, 0, page.right, 2 * h + h / 2};
    EXPECT_EQ(p->RenderPage(&first, 0, &more), 2 * h);
    EXPECT_EQ(more, 2 * h);
    // The next page lays out from the top again and ends the text.
    RECT second{0, 2 * h, page.right, 10 * h};
    EXPECT_EQ(p->RenderPage(&second, 1, &more), 3 * h);
    EXPECT_EQ(more, -1);
    // A word wider than the line is cut inside and loses no characters.
    SetText(p, std::string(200, 'w'));
    RECT narrow{0, 0, 2 * margin + 40, 100000};
    int height = p->RenderPage(&narrow, 0, &more);
    EXPECT_GT(height, 2 * h);
    // No text: 0 and no further page.
    SetText(p, "");
    EXPECT_EQ(p->RenderPage(&page, 1, &more), 0);
    EXPECT_EQ(more, -1);
}

}  // namespace
