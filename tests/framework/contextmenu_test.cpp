// The memory menu bar's bit array, context menus composed from what a handler
// enables, pop-up menus with columns, and the colour command map.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/graphics/drawing.h"
#include "framework/graphics/fontmapper.h"
#include "framework/windows/contextmenu.h"
#include "framework/windows/menubarmemory.h"
#include "platform/popupmenu.h"
#include "tests/framework/fw_fixture.h"
#include "tests/support/scripted_display.h"

namespace {

using fwtest::CRecordingWin;
using fwtest::FrameworkTest;

// Commands 0 to 11999 are in range: the last one is accepted, while 12000 and -1 get false from
// EnableCmd.
TEST(MemoryMenuBar, RecordsTwoBitsPerCommandAndIgnoresCommandsOutOfRange) {
    MemoryMenuBar bar(nullptr);
    EXPECT_FALSE(bar.EnableCmd(12000));
    // The query has to check the range too, because an index past the end of the array would read
    // bits that belong to no command.
    EXPECT_FALSE(bar.IsEnabled(12000));
    EXPECT_FALSE(bar.EnableCmd(-1));
    EXPECT_TRUE(bar.EnableCmd(11999));
    EXPECT_TRUE(bar.IsEnabled(11999));
    // 4 .. 7 share a byte: marking and enabling 5 leaves the others alone.
    for (int c : {4, 6, 7}) bar.EnableCmd(c);
    bar.CheckCmd(7);
    // Command 5 is marked without ever being enabled, so the checks below can tell the two bits
    // apart: IsChecked(5) is true while IsEnabled(5) stays false, and command 4 is the reverse
    // case.
    bar.CheckCmd(5);
    bar.DisableCmd(6);
    EXPECT_TRUE(bar.IsChecked(5));
    EXPECT_FALSE(bar.IsEnabled(5));
    EXPECT_TRUE(bar.IsEnabled(4));
    EXPECT_FALSE(bar.IsChecked(4));
    EXPECT_FALSE(bar.IsEnabled(6));
    EXPECT_TRUE(bar.IsEnabled(7));
    EXPECT_TRUE(bar.IsChecked(7));
    // Clearing the mark of 5 must leave the mark of 7, which lies in the same byte, so the change
    // has to be masked to one bit.
    bar.UnCheckCmd(5);
    EXPECT_FALSE(bar.IsChecked(5));
    EXPECT_TRUE(bar.IsChecked(7));
    // Both kinds of bit go: 4 was enabled and 7 was enabled and marked, and afterwards neither
    // answer is true.
    bar.TurnOffAll();
    EXPECT_FALSE(bar.IsEnabled(4));
    EXPECT_FALSE(bar.IsChecked(7));
}

// CheckCmd also remembers the last font command it marked, and 0 means none yet. Marking an
// ordinary command such as 30 leaves that record as it was.
TEST(MemoryMenuBar, MarkingAFontCommandRecordsIt) {
    MemoryMenuBar bar(nullptr);
    EXPECT_EQ(bar.GetMarkedFontCmd(), 0);
    bar.CheckCmd(4012);
    EXPECT_EQ(bar.GetMarkedFontCmd(), 4012);
    bar.CheckCmd(30);
    EXPECT_EQ(bar.GetMarkedFontCmd(), 4012);
    // 3999 lies just below kCmdFirstFont, yet it replaces 4012, so the range that is recorded
    // begins below the first font item.
    bar.CheckCmd(3999);
    EXPECT_EQ(bar.GetMarkedFontCmd(), 3999);
}

// The menu bar gets six known commands, and each test drives the modal pop-up run through a
// handler or a queued answer. Both belong to the platform layer and outlive a single test, so they
// are cleared at each end.
class ContextMenus : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        MakeMenu({20, 21, 22, 30, 31, 32});
        QvClearPopupMenuAnswers();
    }
    void TearDown() override {
        // The handler goes first because its context pointer leads to a local variable of the test
        // or of Compose, which no longer exists here.
        QvSetPopupMenuHandler(nullptr, nullptr);
        QvClearPopupMenuAnswers();
        FrameworkTest::TearDown();
    }

    // The items of the context menu a handler that enables `commands` gets:
    // command ids, "-" for a separator.
    std::vector<std::string> Compose(const std::vector<long>& commands) {
        // The callback is passed as a plain function pointer and cannot capture, so its results
        // travel through the context pointer to this local.
        struct Seen {
            std::vector<std::string> items;
        } seen;
        QvSetPopupMenuHandler(
            [](QvModalRun& run, void* ctx) {
                HMENU m = QvPopupMenuOf(run.window);
                auto* s = static_cast<Seen*>(ctx);
                for (int i = 0; i < GetMenuItemCount(m); ++i) {
                    UINT state = GetMenuState(m, static_cast<UINT>(i), MF_BYPOSITION);
                    // A separator has no command of its own, so its state is tested before its id
                    // is asked for.
                    s->items.push_back((state & MF_SEPARATOR) ? "-" : std::to_string(GetMenuItemID(m, i)));
                }
                // Ending the run with code 0 chooses nothing, so Compose only observes the menu
                // and no command follows.
                run.ended = true;
                run.code = 0;
            },
            &seen);
        builder.commands = commands;
        builder.ICommandHandler(app);
        BuildAndTrackRightMouseMenu(10, 10, &builder);
        return seen.items;
    }

    // Answers the build command by enabling its list on whatever bar gMenuBar points to at that
    // moment. The order of the calls is the order of the items, and the markers 0, 260 and 261 are
    // passed through EnableCmd like commands.
    struct Builder : CCommandHandler {
        std::vector<long> commands;
        // Labels the handler sets after enabling (command, text).
        std::vector<std::pair<long, std::string>> labels;
        long DoCommand(long cmd) override {
            if (cmd == kCmdBuildWindowMenu) {
                for (long c : commands) gMenuBar->EnableCmd(static_cast<int32_t>(c));
                for (const auto& [c, text] : labels) {
                    // A label is a length byte followed by the text, without a closing zero.
                    // "Do&wnload..." gives label[0] = 12 and twelve characters from label[1], and
                    // a text may have at most 255 bytes to fit.
                    unsigned char label[256];
                    label[0] = static_cast<unsigned char>(text.size());
                    std::memcpy(label + 1, text.data(), text.size());
                    gMenuBar->SetMenuLabel(static_cast<int32_t>(c), label);
                }
            }
            // Every command counts as handled, so nothing is passed on to the boss.
            return 1;
        }
    } builder;
};

// In the first case the second 0 yields no separator. In the second, 260 starts a stretch that
// nothing ends, so 31 and 32 are lost. In the third, 261 ends the stretch after 31, 32 is taken
// again, and the repeated 30 is dropped.
TEST_F(ContextMenus, ComposeFromWhatTheHandlerEnables) {
    struct Case {
        std::vector<long> enabled;
        std::vector<std::string> items;
    } cases[] = {
        {{20, 0, 21, 0, 22}, {"20", "-", "21", "22"}},  // one separator only
        {{30, 260, 31, 32}, {"30"}},                     // skipped to the end
        {{30, 260, 31, 261, 32, 30}, {"30", "32"}},      // skipped stretch; no duplicate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items.size());
        EXPECT_EQ(Compose(c.enabled), c.items);
    }
}

// A handler that picks one of its command's labels sees it in the context
// menu too; a label for a command the menu lacks adds nothing.
TEST_F(ContextMenus, TheLabelTheHandlerChoosesIsTheItemsText) {
    std::vector<std::string> texts;
    QvSetPopupMenuHandler(
        [](QvModalRun& run, void* ctx) {
            HMENU m = QvPopupMenuOf(run.window);
            auto* out = static_cast<std::vector<std::string>*>(ctx);
            for (int i = 0; i < GetMenuItemCount(m); ++i) {
                // The buffer starts as zeros, so an item without text is recorded as an empty
                // string.
                char text[256] = {};
                GetMenuStringA(m, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
                out->push_back(text);
            }
            run.ended = true;
            run.code = 0;
        },
        &texts);
    builder.commands = {20, 21};
    // 31 exists in the menu bar made by SetUp but is not enabled here. The count of two below
    // shows that its label did not bring it into the context menu.
    builder.labels = {{21, "Do&wnload..."}, {31, "Not here"}};
    builder.ICommandHandler(app);
    BuildAndTrackRightMouseMenu(10, 10, &builder);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "Do&wnload...");
}

// With no handler passed, the menu is built for gGrunt. The handler's link to its boss is cut
// while it answers the build command, and it must be back, along with the real menu bar, when the
// call returns.
TEST_F(ContextMenus, TheChosenCommandRunsThroughTheChainWithTheBossRestored) {
    struct Handler : CCommandHandler {
        std::vector<long> ran;
        // The starting value is neither null nor app, so finding null later proves that the build
        // command really arrived with the link cut.
        CCommandHandler* bossDuringBuild = this;
        void UpdateMenus() override {
            gMenuBar->EnableCmd(20);
            gMenuBar->EnableCmd(21);
        }
        long DoCommand(long cmd) override {
            if (cmd == kCmdBuildWindowMenu) {
                bossDuringBuild = GetBoss();
                gMenuBar->EnableCmd(20);
                gMenuBar->EnableCmd(21);
            } else {
                // Only commands other than the build command are recorded, so the list shows
                // exactly what the choice caused to run.
                ran.push_back(cmd);
            }
            return 1;
        }
    } handler;
    handler.ICommandHandler(app);
    CMenuBar* real = gMenuBar;
    // gGrunt now points to a local object, so it has to be set back to app before the test
    // returns.
    gGrunt = &handler;
    // One answer is queued, and the first menu uses it up. The second call below finds none and
    // counts as dismissed.
    QvQueuePopupMenuAnswer(21);
    BuildAndTrackRightMouseMenu(5, 5, nullptr);
    EXPECT_EQ(handler.bossDuringBuild, nullptr);  // only the handler answered
    EXPECT_EQ(handler.GetBoss(), app);
    EXPECT_EQ(gMenuBar, real);
    EXPECT_FALSE(CApp::RightMouseMenuDisplayed);
    EXPECT_EQ(handler.ran, (std::vector<long>{21}));
    // Dismissed: nothing runs.
    handler.ran.clear();
    BuildAndTrackRightMouseMenu(5, 5, nullptr);
    EXPECT_TRUE(handler.ran.empty());
    gGrunt = app;
}

// A command run while the menu is up (the quit of a stop signal, posted and
// run by the frame's timer) goes through the whole chain: the handler whose
// menu is up passes it on to its boss, which carries it out.
TEST_F(ContextMenus, ACommandRunWhileTheMenuIsUpReachesTheHandlersBoss) {
    // Records whatever reaches it, including a build command if one were passed up, so the exact
    // comparison at the end also proves that the build stayed with the handler.
    struct Boss : CCommandHandler {
        std::vector<long> ran;
        long DoCommand(long cmd) override {
            ran.push_back(cmd);
            return 1;
        }
    } boss;
    boss.ICommandHandler(app);
    struct Handler : CCommandHandler {
        long DoCommand(long cmd) override {
            // The base class hands the command on to the boss. With the link still cut, as it is
            // during the build, 77 would end here and boss.ran would stay empty.
            if (cmd != kCmdBuildWindowMenu) return CCommandHandler::DoCommand(cmd);
            gMenuBar->EnableCmd(21);
            return 1;
        }
    } handler;
    handler.ICommandHandler(&boss);
    gGrunt = &handler;
    QvSetPopupMenuHandler(
        [](QvModalRun& run, void*) {
            // This runs inside the modal loop, before the menu call has returned, so the boss link
            // must be restored before the menu goes up and not merely afterwards.
            DoTheCommand(77);
            run.ended = true;
        },
        nullptr);
    BuildAndTrackRightMouseMenu(5, 5, nullptr);
    EXPECT_EQ(boss.ran, (std::vector<long>{77}));
    EXPECT_EQ(handler.GetBoss(), &boss);
    gGrunt = app;
}

// The window of the menu closes while the menu is up: the chosen command
// runs nowhere, and nothing touches the handler that is gone.
TEST_F(ContextMenus, AHandlerDestroyedWhileItsMenuIsUpGetsNothingMore) {
    // The record lives outside the handler, so it can still be read after the handler is deleted.
    struct Handler : CCommandHandler {
        std::vector<long>* ran = nullptr;
        long DoCommand(long cmd) override {
            if (cmd == kCmdBuildWindowMenu) gMenuBar->EnableCmd(21);
            else ran->push_back(cmd);
            return 1;
        }
    };
    struct Stage {
        Handler* handler;
        std::vector<long> ran;
    } stage{new Handler, {}};
    stage.handler->ran = &stage.ran;
    stage.handler->ICommandHandler(app);
    QvSetPopupMenuHandler(
        [](QvModalRun& run, void* ctx) {
            auto* s = static_cast<Stage*>(ctx);
            // The caller of this callback still holds its own copy of the pointer. Setting the
            // stage's pointer to null does not reach that copy, so the menu code has to notice the
            // deletion by other means.
            delete s->handler;
            s->handler = nullptr;
            // A real item is chosen, so an empty record at the end means that the command was
            // dropped, not that there was none to run.
            run.code = 21;
            run.ended = true;
        },
        &stage);
    CMenuBar* real = gMenuBar;
    BuildAndTrackRightMouseMenu(5, 5, stage.handler);
    EXPECT_EQ(stage.handler, nullptr);
    EXPECT_TRUE(stage.ran.empty());
    // The real menu bar and the display flag must be put back on this path as well, although the
    // handler is gone.
    EXPECT_EQ(gMenuBar, real);
    EXPECT_FALSE(CApp::RightMouseMenuDisplayed);
}

// A column holds 24 items, so thirty items give one break, at position 24, and the second column
// has six. TrackPopup takes the position to check and returns the chosen position, both counted
// from 0, with -1 for none.
TEST_F(ContextMenus, APopupMenuOfThirtyItemsHasTwoColumnsAndAnswersPositions) {
    int error = -1;
    CPopupMenu menu(&error);
    ASSERT_EQ(error, 0);
    for (int i = 1; i <= 30; ++i) {
        std::string s = "Item " + std::to_string(i);
        unsigned char p[32];
        p[0] = static_cast<unsigned char>(s.size());
        std::memcpy(p + 1, s.data(), s.size());
        menu.AppendItem(p);
    }
    HMENU m = menu.GetMenu();
    int breaks = 0;
    for (int i = 0; i < GetMenuItemCount(m); ++i)
        if (GetMenuState(m, static_cast<UINT>(i), MF_BYPOSITION) & MF_MENUBREAK) {
            ++breaks;
            EXPECT_EQ(i, 24);
        }
    EXPECT_EQ(breaks, 1);
    struct Seen {
        bool firstChecked = false;
    } seen;
    QvSetPopupMenuHandler(
        [](QvModalRun& run, void* ctx) {
            HMENU shown = QvPopupMenuOf(run.window);
            // The check mark is read while the menu is up, since it comes from the third argument
            // of TrackPopup.
            static_cast<Seen*>(ctx)->firstChecked = GetMenuState(shown, 0, MF_BYPOSITION) & MF_CHECKED;
            run.ended = true;
            // The run answers with an item id, which TrackPopup turns back into position 25. The
            // id is read from the menu, so the test does not depend on how ids are numbered.
            run.code = static_cast<int>(GetMenuItemID(shown, 25));  // the 26th item
        },
        &seen);
    EXPECT_EQ(menu.TrackPopup(10, 10, 0), 25);
    EXPECT_TRUE(seen.firstChecked);
    unsigned char label[256];
    menu.GetLabel(25, label);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(label + 1), label[0]), "Item 26");
    // Without a handler or a queued answer the next run ends as dismissed.
    QvSetPopupMenuHandler(nullptr, nullptr);
    EXPECT_EQ(menu.TrackPopup(10, 10, -1), -1);  // dismissed
}

// The colour map is shared by the whole program, so the test saves it, empties it so that the
// defaults are filled in, and copies it back at the end. The checks are all non-fatal, so the copy
// back is reached even when one fails.
TEST(ColourMenu, TheNineColoursMapBothWays) {
    uint32_t saved[9];
    std::memcpy(saved, gRGBColourCmdMap, sizeof saved);
    std::memset(gRGBColourCmdMap, 0, sizeof gRGBColourCmdMap);
    FillDefaultColourMap();
    struct Case {
        long cmd;
        TQRGBColour colour;
    } cases[] = {
        {451, {0, 0, 0, 0}},       {452, {128, 128, 128, 0}}, {453, {0, 128, 0, 0}},
        {454, {255, 255, 0, 0}},   {455, {255, 128, 0, 0}},   {456, {255, 0, 0, 0}},
        {457, {255, 0, 255, 0}},   {458, {0, 0, 255, 0}},     {459, {128, 64, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd);
        EXPECT_EQ(RGBToColourCmd(c.colour), c.cmd);
        TQRGBColour back = CmdToColour(c.cmd);
        EXPECT_EQ(back.red, c.colour.red);
        EXPECT_EQ(back.green, c.colour.green);
        EXPECT_EQ(back.blue, c.colour.blue);
    }
    // A colour missing from the map gives command 0. A command outside 451 to 459 falls back to
    // the first entry, which is black at this point.
    EXPECT_EQ(RGBToColourCmd(TQRGBColour{1, 2, 3, 0}), 0);
    EXPECT_EQ(CmdToColour(600).red, 0);  // entry 0
    // A map the menu descriptions filled stays as they gave it.
    gRGBColourCmdMap[0] = 0x12345600;
    FillDefaultColourMap();
    EXPECT_EQ(gRGBColourCmdMap[0], 0x12345600u);
    std::memcpy(gRGBColourCmdMap, saved, sizeof saved);
}

}  // namespace

namespace {

// BuildFontMenu replaces the placeholder item of command 4000 with one item per system font. Each
// command is 4000 plus the font's id, not its index, so the ids are looked up for every row.
TEST_F(ContextMenus, TheFontMenuListsTheSystemFontsInTableOrder) {
    ASSERT_TRUE(gpSystemFontMap);
    // Order can only be tested with at least two fonts.
    ASSERT_GE(gpSystemFontMap->Count(), 2);
    MakeMenu({20, kCmdFirstFont, 21});
    BuildFontMenu(gMenuBar);
    HMENU sub = nullptr;
    const int first = gpSystemFontMap->GetFontIDByIndex(kFontLocalID, 0);
    // LocateCommand returns the position and stores in sub the menu that holds the command. The
    // reads below must use that menu.
    const int pos = LocateCommand(gMenuBar->GetMenuHandle(), kCmdFirstFont + first, &sub);
    ASSERT_GE(pos, 0);
    EXPECT_EQ(pos, 1);  // the item of command 4000 became the first font
    for (int i = 0; i < gpSystemFontMap->Count(); ++i) {
        SCOPED_TRACE(i);
        unsigned char face[256] = {0};
        ASSERT_TRUE(gpSystemFontMap->GetFontFaceByIndex(i, face, nullptr, nullptr));
        EXPECT_EQ(static_cast<int>(GetMenuItemID(sub, pos + i)),
                  kCmdFirstFont + gpSystemFontMap->GetFontIDByIndex(kFontLocalID, i));
        char text[256] = {};
        GetMenuStringA(sub, static_cast<UINT>(pos + i), text, sizeof text, MF_BYPOSITION);
        // Finding the face name at position 0 is a test for a prefix, so the item's text may go on
        // after the name.
        EXPECT_EQ(std::string(text).rfind(std::string(reinterpret_cast<char*>(face + 1), face[0]), 0), 0u);
    }
    // The item after the fonts is still 21.
    EXPECT_EQ(GetMenuItemID(sub, pos + gpSystemFontMap->Count()), 21u);
}

}  // namespace
