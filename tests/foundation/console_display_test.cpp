// The console's Copy reaches the desktop's clipboard: on a real X display (Xvfb
// under tools/test) text copied in the console is what another program (xclip)
// reads, as UTF-8 with LF line ends.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/console.h"
#include "platform/clipboard.h"
#include "platform/display_sdl.h"
#include "platform/winuser.h"
#include "tests/support/display_session.h"
#include "tests/support/test_home.h"

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

TEST(ConsoleOnTheDesktop, CopiedTextIsWhatAnotherProgramPastes) {
    qvtest::DisplaySession session;
    std::string why = session.Open({"xclip"});
    if (!why.empty()) GTEST_SKIP() << why;
    QvResetWindowing();
    QvResetClipboard();
    ASSERT_TRUE(QvDisplayStart());
    _BufferSize = POINT{80, 400};
    _ScreenSize = POINT{80, 25};
    const char text[] = "Caf\xE9 costs 5 \x80\nsecond line\n";
    WriteBuf(text, static_cast<uint16_t>(sizeof text - 1));
    SendMessageA(CrtWindow, WM_COMMAND, kConCmdSelectAll, 0);
    SendMessageA(CrtWindow, WM_COMMAND, kConCmdCopy, 0);

    // xclip asks this program for the text, which answers from its message loop:
    // the loop runs until xclip has written what it got.
    std::string out = qvtest::Home() + "/pasted";
    std::string done = qvtest::Home() + "/pasted.done";
    std::remove(out.c_str());
    std::remove(done.c_str());
    std::string cmd = "(timeout 20 xclip -o -selection clipboard > '" + out + "' 2>/dev/null; echo $? > '" + done +
                      "') &";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(qvtest::RunMessagesUntil([&] { return Exists(done); }, 20000)) << "xclip did not finish";
    std::ifstream f(out, std::ios::binary);
    std::string pasted((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(pasted, "Caf\xC3\xA9 costs 5 \xE2\x82\xAC\nsecond line\n");

    DoneEasyWin();
    QvDisplayStop();
    QvResetWindowing();
    QvResetClipboard();
}

}  // namespace
