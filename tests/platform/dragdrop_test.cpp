// Drop targets by window, the drag loop driven by scripted input, dropped-file
// blocks and drops from other programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/display_driver.h"
#include "platform/dragdrop.h"
#include "tests/scripting/scripted_input.h"
#include "tests/platform/win_fixture.h"

namespace {

// A drop target that logs its calls and answers a set effect.
class LogTarget : public IDropTarget {
public:
    // The count only records what the code under test does with references. Targets are members of
    // the fixture, so a count falling to zero deletes nothing.
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    // The incoming effect holds what the source allows, and the mask keeps the part this target
    // accepts: copy|move with an answer of move leaves move, and an answer of none leaves zero,
    // which the loop takes as a refusal.
    HRESULT DragEnter(IDataObject* data, DWORD, POINT at, DWORD* effect) override {
        log.push_back("enter " + std::to_string(at.x) + "," + std::to_string(at.y));
        seen = data;
        *effect &= answer;
        return S_OK;
    }
    HRESULT DragOver(DWORD, POINT at, DWORD* effect) override {
        log.push_back("over " + std::to_string(at.x) + "," + std::to_string(at.y));
        *effect &= answer;
        return S_OK;
    }
    HRESULT DragLeave() override {
        log.push_back("leave");
        return S_OK;
    }
    // Besides logging, it pulls the file list out of the data when a CF_HDROP block is offered.
    // With NoData the request fails and files stays empty, so the same target serves both the loop
    // tests and the dropped-file test.
    HRESULT Drop(IDataObject* data, DWORD, POINT at, DWORD* effect) override {
        log.push_back("drop " + std::to_string(at.x) + "," + std::to_string(at.y));
        seen = data;
        if (data) {
            FORMATETC fe{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
            STGMEDIUM m{};
            if (data->GetData(&fe, &m) == S_OK) {
                // The index 0xFFFFFFFF asks for the number of names instead of one name.
                UINT n = DragQueryFileA(m.hGlobal, 0xFFFFFFFFu, nullptr, 0);
                for (UINT i = 0; i < n; ++i) {
                    char path[300];
                    DragQueryFileA(m.hGlobal, i, path, sizeof path);
                    files.push_back(path);
                }
                // A successful GetData leaves the medium with the caller, so it is released here,
                // after every path has been copied into files.
                ReleaseStgMedium(&m);
            }
        }
        *effect &= answer;
        return S_OK;
    }
    // Starts at one for the fixture's own hold, so a registered target reads 2 and a revoked one
    // reads 1 again.
    ULONG refs = 1;
    DWORD answer = DROPEFFECT_COPY;
    std::vector<std::string> log;
    std::vector<std::string> files;
    // Kept without AddRef and meant only for comparing identity: the object may live on a test's
    // stack and be gone once the test body ends.
    IDataObject* seen = nullptr;
};

// A data object that offers no format at all. The loop tests need a valid object to pass around,
// not its content.
class NoData : public IDataObject {
public:
    // Fixed counts are enough, as the object lives on the test's stack and its lifetime does not
    // depend on them.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetData(const FORMATETC*, STGMEDIUM* m) override {
        *m = STGMEDIUM{};
        return DV_E_FORMATETC;
    }
    HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(const FORMATETC*) override { return DV_E_FORMATETC; }
    HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(const FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    // Having no formats is a success with an empty list, not an error. Clearing matters because
    // the caller's vector may already hold entries.
    HRESULT EnumFormatEtc(DWORD, std::vector<FORMATETC>* out) override {
        out->clear();
        return S_OK;
    }
};

// The source decides how a drag ends: Escape gives a cancel, a released left button gives a drop,
// and anything else lets the loop go on.
class Source : public IDropSource {
public:
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override {
        // Tested before the buttons, so Escape cancels even while the left button is down.
        if (escape) return DRAGDROP_S_CANCEL;
        return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

// Input state and drop registrations outlive a single test, so both are reset on the way in and on
// the way out.
class DragDrop : public wintest::WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        QvResetInput();
        QvResetDragDrop();
    }
    void TearDown() override {
        // A failed ASSERT leaves the test body early but TearDown still runs, so a script that was
        // not played to its end is stopped here before the other resets.
        QvInputScriptEnd();
        QvResetDragDrop();
        QvResetInput();
        WinTest::TearDown();
    }
    // Targets outlive the registrations (TearDown revokes them).
    LogTarget target, ta, tb;
};

// A target registered on a top-level window also answers for its child windows, but not for
// another top-level window. The reference count shows that registering holds one reference and
// revoking gives it back.
TEST_F(DragDrop, TargetsBelongToWindowsAndTheirChildren) {
    HWND top = Top();
    HWND child = Child(top, 1, {10, 10, 60, 60});
    EXPECT_EQ(RegisterDragDrop(nullptr, &target), DRAGDROP_E_INVALIDHWND);
    ASSERT_EQ(RegisterDragDrop(top, &target), S_OK);
    EXPECT_EQ(RegisterDragDrop(top, &target), DRAGDROP_E_ALREADYREGISTERED);
    // One from the fixture and one from the registration. The refused second registration must not
    // leave a third.
    EXPECT_EQ(target.refs, 2u);
    EXPECT_EQ(QvDropTargetAt(child), &target);
    EXPECT_EQ(QvDropTargetAt(Top()), nullptr);
    EXPECT_EQ(RevokeDragDrop(top), S_OK);
    EXPECT_EQ(RevokeDragDrop(top), DRAGDROP_E_NOTREGISTERED);
    EXPECT_EQ(target.refs, 1u);
}

// The windows span x 0 to 200 and 300 to 500. The script moves inside the first, jumps to the
// second at 200 ms, moves there at 300 ms and releases at 400 ms without moving, so each target's
// log can be predicted entry by entry.
TEST_F(DragDrop, TheLoopFollowsTheScriptedMouseAcrossTargetsAndDropsWhereTheButtonIsReleased) {
    HWND a = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 200, 200});
    HWND b = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {300, 0, 500, 200});
    RegisterDragDrop(a, &ta);
    RegisterDragDrop(b, &tb);
    tb.answer = DROPEFFECT_MOVE;
    // The button has to be down before the loop starts, because Source answers a drop as soon as
    // it sees no MK_LBUTTON. This position also becomes the first enter at 100,100.
    QvInjectMouse(100, 100, QV_MOUSE_LEFT);
    QvInputScriptBegin(1);
    QvInputScriptMouse(100, 110, 100, QV_MOUSE_LEFT);
    QvInputScriptMouse(200, 400, 100, QV_MOUSE_LEFT);
    QvInputScriptMouse(300, 410, 105, QV_MOUSE_LEFT);
    QvInputScriptMouse(400, 410, 105, 0);
    NoData data;
    Source source;
    // A value none of the expected effects equals, so an effect that was never written shows up.
    DWORD effect = 99;
    EXPECT_EQ(DoDragDrop(&data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect), DRAGDROP_S_DROP);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_MOVE));
    EXPECT_EQ(ta.log, (std::vector<std::string>{"enter 100,100", "over 110,100", "leave"}));
    // The pointer rests for only 100 ms before the release, less than the quarter second after
    // which a resting pointer is reported again, hence a single over.
    EXPECT_EQ(tb.log, (std::vector<std::string>{"enter 400,100", "over 410,105", "drop 410,105"}));
    EXPECT_EQ(tb.seen, &data);
    EXPECT_EQ(ta.refs, 2u);  // the loop gave back every reference it took
    EXPECT_EQ(tb.refs, 2u);
}

// The pointer rests from 100 ms to 1600 ms. That is 1500 / 250 = 6 repeats plus the one for the
// move, 7 in all, and the bounds allow one more or less for where the ticks fall.
TEST_F(DragDrop, APointerRestingOverATargetIsReportedAFewTimesASecond) {
    HWND a = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 200, 200});
    RegisterDragDrop(a, &ta);
    QvInjectMouse(50, 50, QV_MOUSE_LEFT);
    QvInputScriptBegin(1);
    QvInputScriptMouse(100, 60, 60, QV_MOUSE_LEFT);
    // Held still for a second and a half, then released.
    QvInputScriptMouse(1600, 60, 60, 0);
    NoData data;
    Source source;
    DWORD effect = 99;
    EXPECT_EQ(DoDragDrop(&data, &source, DROPEFFECT_COPY, &effect), DRAGDROP_S_DROP);
    // Matches the whole entry, so the enter at 50,50 and the final drop are not counted.
    const auto overs = std::count(ta.log.begin(), ta.log.end(), std::string("over 60,60"));
    // One for the move, then one each quarter of a second at rest.
    EXPECT_GE(overs, 6);
    EXPECT_LE(overs, 8);
    EXPECT_EQ(ta.log.back(), "drop 60,60");
}

TEST_F(DragDrop, TimersKeepRunningDuringTheDragAndInputStaysWithIt) {
    HWND a = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 200, 200});
    RegisterDragDrop(a, &ta);
    ASSERT_NE(SetTimer(a, 7, 100, nullptr), 0u);
    QvInjectMouse(50, 50, QV_MOUSE_LEFT);
    QvInputScriptBegin(1);
    QvInputScriptMouse(100, 60, 60, QV_MOUSE_LEFT);
    QvInputScriptMouse(1000, 60, 60, 0);
    // Cleared just before the drag, so the counts below leave out what creating the window and
    // setting the timer logged.
    wintest::Log().clear();
    NoData data;
    Source source;
    DWORD effect = 99;
    EXPECT_EQ(DoDragDrop(&data, &source, DROPEFFECT_COPY, &effect), DRAGDROP_S_DROP);
    KillTimer(a, 7);
    int timers = 0, mouse = 0;
    for (const wintest::Rec& r : wintest::Log()) {
        if (r.hwnd == a && r.msg == WM_TIMER && r.wParam == 7) ++timers;
        // Counted for every window, so a mouse message that slipped through to any of them would
        // fail the test.
        if (r.msg >= WM_MOUSEFIRST && r.msg <= WM_MOUSELAST) ++mouse;
    }
    // A second at a tenth of a second each.
    EXPECT_GE(timers, 8);
    EXPECT_LE(timers, 10);
    // The pointer's moves and the release were the drag's, not the window's.
    EXPECT_EQ(mouse, 0);
}

// DoDragDrop's return value tells how the drag ended and the effect tells what was done. A release
// over a refusing target therefore returns DRAGDROP_S_DROP with no effect.
TEST_F(DragDrop, EscapeCancelsAndATargetThatRefusesGetsLeaveNotDrop) {
    HWND a = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 200, 200});
    RegisterDragDrop(a, &ta);
    NoData data;
    Source source;
    DWORD effect = 99;
    // Refused: released over a target that answered no effect.
    ta.answer = DROPEFFECT_NONE;
    QvInjectMouse(50, 50, QV_MOUSE_LEFT);
    QvInputScriptBegin(1);
    QvInputScriptMouse(100, 60, 60, 0);
    EXPECT_EQ(DoDragDrop(&data, &source, DROPEFFECT_COPY, &effect), DRAGDROP_S_DROP);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(ta.log.back(), "leave");
    // Escape while the button is held.
    ta.log.clear();
    ta.answer = DROPEFFECT_COPY;
    QvInjectMouse(50, 50, QV_MOUSE_LEFT);
    QvInputScriptBegin(1);
    QvInputScriptKey(100, VK_ESCAPE, true);
    // Never acted on: Escape at 100 ms has already ended the drag, which is why the log has no
    // entry at 60,60.
    QvInputScriptMouse(200, 60, 60, 0);
    EXPECT_EQ(DoDragDrop(&data, &source, DROPEFFECT_COPY, &effect), DRAGDROP_S_CANCEL);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(ta.log, (std::vector<std::string>{"enter 50,50", "leave"}));
    EXPECT_EQ(DoDragDrop(nullptr, &source, DROPEFFECT_COPY, &effect), E_INVALIDARG);
}

// The program quitting during a drag (its last window closed, a stop signal)
// ends the drag at once as a cancel, while the button is still held, and the
// quit is left for the main loop.
TEST_F(DragDrop, AQuitDuringTheDragCancelsItAndStaysQueued) {
    HWND a = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 200, 200});
    RegisterDragDrop(a, &ta);
    NoData data;
    Source source;
    DWORD effect = 99;
    QvInjectMouse(50, 50, QV_MOUSE_LEFT);
    QvInputScriptBegin(1);
    QvInputScriptMouse(100, 60, 60, QV_MOUSE_LEFT);
    // Set far after the start, so only the quit can end the drag early. Source cancels on Escape
    // alone and none is scripted, so the cancel has to come from the loop itself.
    QvInputScriptMouse(5000, 60, 60, 0);
    PostQuitMessage(3);
    EXPECT_EQ(DoDragDrop(&data, &source, DROPEFFECT_COPY, &effect), DRAGDROP_S_CANCEL);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    // The loop may notice the quit before or after it enters the target, so both logs are
    // accepted. The message after the check is evaluated only on failure, when the log cannot be
    // empty.
    EXPECT_TRUE(ta.log.empty() || ta.log.back() == "leave") << ta.log.back();
    EXPECT_EQ(std::count(ta.log.begin(), ta.log.end(), std::string("drop 60,60")), 0);
    MSG m;
    // An ASSERT, because m is filled only when a message was found. The exit code 3 must have
    // survived the drag.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(m.wParam, 3u);
}

TEST_F(DragDrop, DroppedFileBlocksAreReadOnlyWithinTheirSize) {
    HGLOBAL drop = QvMakeDropFiles({"C:\\tmp\\one.txt", "C:\\two"}, POINT{3, 4});
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
    char path[8];
    // The path has 14 characters, while a buffer of 8 takes 7 and the terminator, so the copy
    // stops after "C:\tmp\". The return value is how a caller learns that it was cut.
    EXPECT_EQ(DragQueryFileA(drop, 0, path, sizeof path), 14u);  // full length, cut copy
    EXPECT_STREQ(path, "C:\\tmp\\");
    EXPECT_EQ(DragQueryFileA(drop, 1, path, sizeof path), 6u);
    EXPECT_STREQ(path, "C:\\two");
    // Valid indexes are 0 and 1. An index equal to the count yields no name.
    EXPECT_EQ(DragQueryFileA(drop, 2, path, sizeof path), 0u);
    GlobalFree(drop);

    // A forged block: the names' offset past the end, and a name without its end.
    struct Forged {
        const char* name;
        std::vector<uint8_t> bytes;
        UINT count;
    };
    std::vector<uint8_t> header = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> unterminated = header;
    // Walking the string's characters leaves out its terminating zero, so the block ends right
    // after the last letter.
    for (char c : std::string("C:\\no-end")) unterminated.push_back(static_cast<uint8_t>(c));
    std::vector<uint8_t> farOffset = header;
    // Only the offset changes. The block keeps its twenty bytes, so the names would start far
    // outside it.
    farOffset[0] = 0xF0;
    farOffset[1] = 0xFF;
    const Forged cases[] = {
        {"short block", {1, 2, 3}, 0},
        {"offset past the end", farOffset, 0},
        {"name without its end", unterminated, 0},
    };
    for (const Forged& c : cases) {
        SCOPED_TRACE(c.name);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, c.bytes.size());
        // A moveable block has an address only while it is locked, so it is filled between lock
        // and unlock and then passed on as a handle.
        std::memcpy(GlobalLock(block), c.bytes.data(), c.bytes.size());
        GlobalUnlock(block);
        // A name with no end inside the block is not counted at all, rather than being returned
        // cut short.
        EXPECT_EQ(DragQueryFileA(block, 0xFFFFFFFFu, nullptr, 0), c.count);
        EXPECT_EQ(DragQueryFileA(block, 0, path, sizeof path), 0u);
        GlobalFree(block);
    }
}

// The target sits on the parent while the drops are aimed at the child, so delivery has to find it
// through the parent chain. No drag loop runs, so a drop is just an enter followed by a drop or a
// leave.
TEST_F(DragDrop, FilesAndTextDroppedByAnotherProgramReachTheTargetUnderThePoint) {
    HWND top = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 200, 200});
    HWND child = Child(top, 1, {10, 10, 100, 100});
    RegisterDragDrop(top, &target);
    // Before the layer is started drops go nowhere.
    EXPECT_FALSE(QvDeliverDroppedFiles(child, POINT{20, 30}, {"/tmp/a.txt"}));
    ASSERT_EQ(OleInitialize(nullptr), S_OK);
    // Paths arrive in the host's form as UTF-8 and reach the target as drive paths in the system
    // charset: the two bytes C3 A9 become the single byte E9.
    EXPECT_TRUE(QvDeliverDroppedFiles(child, POINT{20, 30}, {"/tmp/a.txt", "/tmp/caf\xC3\xA9.doc"}));
    // One enter and one drop, so the delivery tried before OleInitialize left no trace. The point
    // is passed on as given.
    EXPECT_EQ(target.log, (std::vector<std::string>{"enter 20,30", "drop 20,30"}));
    EXPECT_EQ(target.files, (std::vector<std::string>{"C:\\tmp\\a.txt", "C:\\tmp\\caf\xE9.doc"}));
    EXPECT_EQ(target.refs, 2u);
    // A target that refuses gets leave.
    target.log.clear();
    target.answer = DROPEFFECT_NONE;
    // True although the target refuses: the result says that a target was found, not that it took
    // the data.
    EXPECT_TRUE(QvDeliverDroppedText(child, POINT{5, 6}, "some text"));
    EXPECT_EQ(target.log, (std::vector<std::string>{"enter 5,6", "leave"}));
}

}  // namespace
