// The title-bar menu of an object's window with the program in this process,
// logged in to the test server: a folder opened by the path A/B/C lists its
// title, B, A and "Desktop"; choosing B sends the path A/B to the server
// (request 68), whose folder then opens in a window of its own with that
// path; choosing a path's only component opens it by name alone.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/clientconn.h"
#include "client/clientobject.h"
#include "client/enclosingwind.h"
#include "framework/windows/win.h"
#include "platform/popupmenu.h"
#include "tests/endtoend/home_session.h"
#include "tests/support/scripted_display.h"

namespace {

using namespace appe2e;

const char kTitlebarmenuWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret desktop=321\n"
    "row type=2 name=Projects\n"
    "folder name=Projects rows=1\n"
    "folder name=Reports rows=2\n"
    "folder name=Q3 rows=3 title=\"Third Quarter\"\n";

// The program's object window whose object has the path given.
CQVEnclosingWind* WindowOfPath(const std::string& path) {
    struct Search {
        std::string path;
        CQVEnclosingWind* found = nullptr;
    } s{path};
    EnumWindows(
        [](HWND hwnd, LPARAM p) -> BOOL {
            auto* search = reinterpret_cast<Search*>(p);
            auto* wind = dynamic_cast<CQVEnclosingWind*>(WindowObject(hwnd));
            CViewDirector* d = wind ? wind->GetViewDirector() : nullptr;
            if (d && d->GetObject() && d->GetObject()->GetFullPath() == search->path) {
                search->found = wind;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// Reads the menu while it is up and chooses the entry named `pick` (none
// named: dismisses it).
struct MenuPick {
    std::string pick;
    std::vector<std::string> texts;
};
void PickFromMenu(QvModalRun& run, void* p) {
    auto* c = static_cast<MenuPick*>(p);
    HMENU menu = QvPopupMenuOf(run.window);
    c->texts.clear();
    run.code = 0;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[64] = {};
        GetMenuStringA(menu, GetMenuItemID(menu, i), text, sizeof text, MF_BYCOMMAND);
        c->texts.push_back(text);
        if (c->pick == text) run.code = static_cast<int>(GetMenuItemID(menu, i));
    }
    run.ended = true;
}

TEST(TitleBarMenu, APartOfTheWindowsPathChosenFromItsTitleBarOpensByRequest68) {
    HomeSession session;
    std::string why;
    ASSERT_TRUE(session.Start(kTitlebarmenuWorld, &why)) << why;
    CQVClientConnObj* conn = nullptr;
    ASSERT_TRUE(session.PassUntil([&] { return (conn = LoggedInClient()) != nullptr; })) << session.peer.Text();
    ASSERT_TRUE(session.PassUntil([&] { return session.peer.Text().find("desktop obj=") != std::string::npos; }))
        << session.peer.Text();
    auto saw = [&](const std::string& line) {
        return session.PassUntil([&] { return session.peer.Text().find(line) != std::string::npos; }, 15000);
    };

    // The folder opens by its path, as a link to it would.
    conn->UseURL("Projects/Reports/Q3", 0);
    ASSERT_EQ(conn->OpenQVUrl(nullptr), 0);
    ASSERT_TRUE(saw("path 1003=Projects 1003=Reports 1003=Q3")) << session.peer.Text();
    CQVEnclosingWind* q3 = nullptr;
    ASSERT_TRUE(session.PassUntil([&] { return (q3 = WindowOfPath("Projects/Reports/Q3")) != nullptr; }, 15000))
        << session.peer.Text();

    MenuPick pick;
    QvSetPopupMenuHandler(PickFromMenu, &pick);
    // Dismissed, nothing goes out.
    const size_t before = session.peer.Text().size();
    EXPECT_EQ(q3->HandleCommandTitleBarClick(TQPoint{20, 5}), 0);
    unsigned char title[256] = {};
    q3->GetTitle(title);
    const std::string shown(reinterpret_cast<const char*>(title + 1), title[0]);
    EXPECT_EQ(pick.texts, (std::vector<std::string>{shown, "Reports", "Projects", "Desktop"}));

    // Choosing Reports asks the server for the path up to it.
    pick.pick = "Reports";
    EXPECT_EQ(q3->HandleCommandTitleBarClick(TQPoint{20, 5}), 1);
    ASSERT_TRUE(saw("path 1003=Projects 1003=Reports\n")) << session.peer.Text();
    EXPECT_EQ(session.peer.Text().find("path ", before), session.peer.Text().find("path 1003=Projects 1003=Reports\n"))
        << "no request went out for the dismissed menu\n"
        << session.peer.Text();
    CQVEnclosingWind* reports = nullptr;
    ASSERT_TRUE(session.PassUntil([&] { return (reports = WindowOfPath("Projects/Reports")) != nullptr; }, 15000))
        << session.peer.Text();
    EXPECT_NE(reports, q3);

    // In the new window the menu lists Projects and the desktop; Projects
    // alone goes as its one name.
    pick.pick = "Projects";
    EXPECT_EQ(reports->HandleCommandTitleBarClick(TQPoint{20, 5}), 1);
    EXPECT_EQ(pick.texts.size(), 3u);
    if (pick.texts.size() == 3u) {
        EXPECT_EQ(pick.texts[1], "Projects");
        EXPECT_EQ(pick.texts[2], "Desktop");
    }
    ASSERT_TRUE(saw("path 1003=Projects\n")) << session.peer.Text();
    QvSetPopupMenuHandler(nullptr, nullptr);
    EXPECT_TRUE(session.End()) << session.peer.Text();
    EXPECT_EQ(session.peer.Stop(), 0);
}

}  // namespace
