// The clipboard and drops with other programs on a real X display (Xvfb under
// tools/test): text copied in the client is read by xclip as UTF-8, text xclip
// serves pastes in in the system charset, and a file dropped on a window reaches
// the view under the drop point as a file parcel.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/handles.h"
#include "framework/exchange/clipboard.h"
#include "framework/exchange/clipboardscrap.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/display_sdl.h"
#include "platform/paths.h"
#include "tests/framework/exchange_parcels.h"
#include "tests/framework/fw_fixture.h"
#include "tests/support/display_session.h"
#include "tests/support/test_home.h"

namespace {

using qvharness::CRecordingWin;

// A file that can't be opened gives an empty string, so a missing file shows up as a failed
// comparison.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The two placeholder texts tell a missing parcel from a parcel without data of this type when a
// comparison fails. The parcel is not disposed here, so the caller still has to do it.
std::string Text(CParcel* parcel, int32_t type) {
    if (!parcel) return "<no parcel>";
    TQHandle h = TQNewHandle(0);
    std::string s = "<none>";
    if (parcel->GetData(0, h, type) == 0) {
        uint8_t state = 0;
        // The handle's size gives the length, so zero bytes in the data would be kept and no
        // terminator is needed.
        s.assign(static_cast<char*>(TQLock(h, &state)), TQGetHandleSize(h));
        TQUnLock(h, state);
    }
    TQDispose(&h);
    return s;
}

class DisplayExchange : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        std::string why = session_.Open({"xclip"});
        if (!why.empty()) GTEST_SKIP() << why;
        FrameworkTest::SetUp();
        // The tests wait for other processes, which run in real time, so the clock must be the
        // real one.
        QvClockUseFake(false);
        QvResetClipboard();
        ASSERT_TRUE(QvDisplayStart()) << "the display driver did not start on DISPLAY=" << std::getenv("DISPLAY");
        started_ = true;
        clip_ = new CParcelClipboard;
        gpClipboard = clip_;
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when there is no clipboard or display to
        // close.
        if (!started_) return;
        delete clip_;
        gpClipboard = nullptr;
        QvResetClipboard();
        QvDisplayStop();
        FrameworkTest::TearDown();
    }
    qvtest::DisplaySession session_;
    bool started_ = false;
    // Owned by the fixture; gpClipboard points to the same object while a test runs.
    CParcelClipboard* clip_ = nullptr;
};

TEST_F(DisplayExchange, TextCopiedInTheClientIsReadByAnotherProgramAsUTF8) {
    TQHandle text = 0;
    // In the system charset E9 is é and 80 is the euro sign, and CR ends a line. The reader must
    // get C3 A9, LF and E2 82 AC instead.
    std::string copied = "Caf\xE9\rzwei \x80";
    TQPtrToHandle(copied.data(), &text, static_cast<uint32_t>(copied.size()));
    CParcel* parcel = new CTextParcel(&text, nullptr, 0, nullptr);
    ASSERT_EQ(clip_->SetParcel(&parcel), 0);
    // xclip asks while the program keeps serving the clipboard from its loop.
    std::string out = qvtest::Home() + "/xclip-out";
    std::string done = out + ".done";
    // A marker left by an earlier run would end the wait below at once.
    std::remove(done.c_str());
    // The trailing & matters: a foreground xclip would block this thread, which has to answer its
    // request. The marker appears after xclip ends and holds its exit status.
    std::string cmd = "(timeout 10 xclip -o -selection clipboard > '" + out + "' 2>/dev/null; echo $? > '" + done +
                      "') &";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(qvtest::RunMessagesUntil([&] { return access(done.c_str(), F_OK) == 0; }, 10000))
        << "xclip did not finish";
    // The shell creates the marker before echo writes into it, so the contents get a moment to
    // arrive.
    qvtest::RunMessages(50);
    EXPECT_EQ(ReadAll(done), "0\n");
    EXPECT_EQ(ReadAll(out), "Caf\xC3\xA9\nzwei \xE2\x82\xAC");
}

TEST_F(DisplayExchange, TextAnotherProgramPutsOnTheClipboardPastesInTheSystemCharset) {
    std::string file = qvtest::Home() + "/desktop-text";
    // The literal is split before the e because a hex escape would take it as another digit.
    std::ofstream(file, std::ios::binary) << "Gr\xC3\xBC\xC3\x9F" "e\nzwei \xE2\x82\xAC";
    ASSERT_EQ(std::system(("xclip -i -loops 50 -selection clipboard '" + file + "' >/dev/null 2>&1").c_str()), 0);
    // Polls for about five seconds until the clipboard gives back the same bytes, so the pastes
    // below don't run before xclip owns it.
    ASSERT_EQ(std::system(("for i in $(seq 50); do xclip -o -selection clipboard 2>/dev/null | cmp -s - '" + file +
                           "' && exit 0; sleep 0.1; done; exit 1")
                              .c_str()),
              0)
        << "xclip does not serve the text";
    EXPECT_TRUE(clip_->FormatAvailable(dtText));
    CParcel* pasted = clip_->GetParcel(dtText);
    // The same text is asked for as two types: dtText ends its line with CR, dtPCText with CR LF.
    // In both, C3 BC becomes FC, C3 9F becomes DF and the euro sign 80.
    EXPECT_EQ(Text(pasted, dtText), "Gr\xFC\xDF" "e\rzwei \x80");
    if (pasted) pasted->Dispose();
    pasted = clip_->GetParcel(dtPCText);
    EXPECT_EQ(Text(pasted, dtPCText), "Gr\xFC\xDF" "e\r\nzwei \x80");
    if (pasted) pasted->Dispose();
}

TEST_F(DisplayExchange, AFileDroppedFromOutsideReachesTheViewAsAFileParcel) {
    CRecordingWin* win = Window("Drop", RECT{150, 150, 450, 350});
    auto* pane = new fwtest::DropPane("pane");
    RECT r{20, 20, 220, 170};
    ASSERT_EQ(pane->IWin("pane", &r, 2, kWFChildPane, win, win), 0);
    ShowWindow(win->GetWindHnd(), SW_SHOW);
    ShowWindow(pane->GetWindHnd(), SW_SHOW);
    CallRegisterDragDrop(win->GetWindHnd());
    qvtest::RunMessages(300);
    // The window goes where the desktop's pointer is, so that the drop lands on
    // the pane (a drop goes to the window under the pointer).
    int gx = 0, gy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    // The middle of the pane, which is 200 by 150. With the pointer at 400,300 and this point at
    // 280,200 on the screen, the window moves by 120,100.
    POINT centre{100, 75};
    ClientToScreen(pane->GetWindHnd(), &centre);
    RECT wr{};
    GetWindowRect(win->GetWindHnd(), &wr);
    SetWindowPos(win->GetWindHnd(), HWND_TOP, wr.left + gx - centre.x, wr.top + gy - centre.y, 0, 0, SWP_NOSIZE);
    qvtest::RunMessages(300);
    ASSERT_EQ(WindowFromPoint(POINT{gx, gy}), pane->GetWindHnd());

    std::string native = qvtest::Home() + "/dropped report.txt";
    std::ofstream(native) << "report";
    std::string path;
    // The view reports the file in the program's own path form, so the native path is converted
    // for the comparison at the end.
    ASSERT_TRUE(QvPathFromNative(native, path));
    Uint32 id = 0;  // the window under the pointer takes it
    SDL_Event e{};
    e.type = SDL_DROPBEGIN;
    e.drop.windowID = id;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_DROPFILE;
    // SDL leaves the file name for the receiver of the event to free, so it must come from SDL's
    // allocator.
    e.drop.file = SDL_strdup(native.c_str());
    e.drop.windowID = id;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_DROPCOMPLETE;
    e.drop.windowID = id;
    SDL_PushEvent(&e);
    QvDisplayFlush();
    // No messages are run after the flush, so the whole drop must be done by now, with one enter
    // and one drop.
    ASSERT_EQ(pane->log.size(), 2u);
    EXPECT_EQ(pane->log[0].substr(0, 5), "enter");
    EXPECT_EQ(pane->log[1].substr(0, 4), "drop");
    EXPECT_EQ(pane->droppedFile, path);
    CallRevokeDragDrop(win->GetWindHnd());
}

}  // namespace
