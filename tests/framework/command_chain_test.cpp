// The command handler chain: routing through the focus handler and the bosses,
// the menu bar's veto, the flag bits of command numbers, the style commands and
// the scroll keys.
#include "tests/framework/fw_fixture.h"

#include "platform/colordialog.h"
#include "platform/display_driver.h"
#include "tests/support/scripted_display.h"

namespace fwtest {
namespace {

// A handler that records what reaches it.
class Handler : public CCommandHandler {
public:
    explicit Handler(std::string name, std::set<long> knows = {}) : name_(std::move(name)), knows_(std::move(knows)) {}
    long DoCommand(long cmd) override {
        qvharness::Record(name_ + " DoCommand " + std::to_string(cmd) + (gEvent.control ? " ctrl" : "") +
                          (gEvent.shift ? " shift" : ""));
        if (knows_.count(cmd)) return 1;
        return CCommandHandler::DoCommand(cmd);
    }
    void UpdateMenus() override {
        ++updates;
        for (long c : knows_) {
            if (gMenuBar) gMenuBar->EnableCmd(static_cast<int32_t>(c));
        }
        CCommandHandler::UpdateMenus();
    }
    void DoStyle(int mask, TQTextStyle* style) override {
        lastMask = mask;
        lastStyle = *style;
    }
    int updates = 0;
    int lastMask = -1;
    TQTextStyle lastStyle{};

private:
    std::string name_;
    std::set<long> knows_;
};

using CommandChain = FrameworkTest;

TEST_F(CommandChain, ACommandTravelsTheBossesUntilOneAnswers) {
    Handler top("top", {900});
    Handler inner("inner");
    top.ICommandHandler(gApp);
    inner.ICommandHandler(&top);
    gGrunt = &inner;
    EXPECT_EQ(DoTheCommand(900), 1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"DoTheCommand 900", "inner DoCommand 900", "top DoCommand 900"}));
    // Nobody knows it: the application ends the chain with 0.
    Lines().clear();
    EXPECT_EQ(DoTheCommand(901), 0);
    EXPECT_EQ(LinesWith("app DoCommand 901").size(), 1u);
    gGrunt = gApp;
}

// A handler up the chain may take a command before any handler carries it
// out: the preflight is asked from the focus handler up through its bosses,
// and a command taken there reaches no DoCommand.
class PreflightHandler : public Handler {
public:
    PreflightHandler(std::string name, std::set<long> takes) : Handler(name), name_(std::move(name)), takes_(std::move(takes)) {}
    int DoCommandPreflight(long cmd) override {
        qvharness::Record(name_ + " preflight " + std::to_string(cmd));
        if (takes_.count(cmd)) return 1;
        return Handler::DoCommandPreflight(cmd);
    }

private:
    std::string name_;
    std::set<long> takes_;
};

TEST_F(CommandChain, ThePreflightIsAskedUpTheBossesAndACommandTakenThereRunsNoFurther) {
    PreflightHandler top("top", {910});
    PreflightHandler middle("middle", {});
    Handler inner("inner", {911});
    top.ICommandHandler(gApp);
    middle.ICommandHandler(&top);
    inner.ICommandHandler(&middle);
    gGrunt = &inner;
    // The lines that hold `part`, in their order.
    auto with = [](const std::string& part) {
        std::vector<std::string> out;
        for (const std::string& l : Lines())
            if (l.find(part) != std::string::npos) out.push_back(l);
        return out;
    };
    EXPECT_EQ(DoTheCommand(910), 1);
    EXPECT_TRUE(with("DoCommand 910").empty()) << "taken by the preflight";
    EXPECT_EQ(with(" preflight 910"), (std::vector<std::string>{"middle preflight 910", "top preflight 910"}));
    // Not taken by any preflight: the command runs from the focus handler.
    Lines().clear();
    EXPECT_EQ(DoTheCommand(911), 1);
    EXPECT_EQ(with(" preflight 911"), (std::vector<std::string>{"middle preflight 911", "top preflight 911"}));
    EXPECT_EQ(with("inner DoCommand 911").size(), 1u);
    gGrunt = gApp;
}

TEST_F(CommandChain, FlagBitsInvertControlAndShiftAndOnlyTheLow24BitsNameTheCommand) {
    Handler h("h", {5});
    gGrunt = &h;
    struct Case {
        uint32_t number;
        const char* seen;
    } cases[] = {
        {5, "h DoCommand 5"},
        {0x80000005u, "h DoCommand 5 ctrl"},
        {0x40000005u, "h DoCommand 5 shift"},
        {0xC0000005u, "h DoCommand 5 ctrl shift"},
        {0x0F000005u, "h DoCommand 5"},  // bits 24-27 are no flags
    };
    for (const Case& c : cases) {
        Lines().clear();
        DoTheCommand(static_cast<long>(static_cast<int32_t>(c.number)));
        EXPECT_EQ(LinesWith("h "), std::vector<std::string>{c.seen}) << std::hex << c.number;
    }
    // With Control really down, bit 31 turns it off for the handlers.
    QvInjectKey(VK_CONTROL, true);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    Lines().clear();
    DoTheCommand(static_cast<long>(static_cast<int32_t>(0x80000005u)));
    EXPECT_EQ(LinesWith("h "), std::vector<std::string>{"h DoCommand 5"});
    QvInjectKey(VK_CONTROL, false);
    gGrunt = gApp;
}

TEST_F(CommandChain, ADisabledMenuItemVetoesItsCommandAndACommandWithoutItemRuns) {
    MakeMenu({910, 911});
    Handler h("h", {910});  // enables 910 only
    gGrunt = &h;
    EXPECT_EQ(DoTheCommand(910), 1);
    EXPECT_EQ(DoTheCommand(911), 0);  // item exists, nobody enables it
    EXPECT_EQ(DoTheCommand(912), 0);  // no item: counts as enabled, nobody answers
    EXPECT_EQ(LinesWith("h DoCommand"), (std::vector<std::string>{"h DoCommand 910", "h DoCommand 912"}));
    gGrunt = gApp;
}

TEST_F(CommandChain, MenuCommandsRebuildTheMenusButPostedCommandsFindThemUpToDate) {
    MakeMenu({920});
    Handler h("h", {920});
    gGrunt = &h;
    DoTheCommand(920);
    EXPECT_EQ(h.updates, 1);
    DoTheCommand(920);
    EXPECT_EQ(h.updates, 2);  // every dispatched command marks the menus stale
    gApp->PostCommand(920, 1);
    gApp->Idle();
    // The ring brought them up to date once; DoTheCommand did not again.
    EXPECT_EQ(h.updates, 3);
    EXPECT_EQ(gMenusUpToDate, 0);
    gGrunt = gApp;
}

TEST_F(CommandChain, WithoutAFocusHandlerNothingRuns) {
    gGrunt = nullptr;
    EXPECT_EQ(DoTheCommand(kCmdQuit), 0);
    EXPECT_TRUE(LinesWith("app").empty());
    gGrunt = gApp;
}

TEST_F(CommandChain, DoCommandNoRecurseLeavesTheBossOut) {
    Handler boss("boss", {930});
    Handler h("h");
    h.ICommandHandler(&boss);
    EXPECT_EQ(h.DoCommandNoRecurse(930), 0);
    EXPECT_EQ(h.GetBoss(), &boss);
    EXPECT_TRUE(LinesWith("boss").empty());
    EXPECT_EQ(h.DoCommand(930), 1);
}

TEST_F(CommandChain, DestroyingTheFocusHandlerLeavesTheFocusAtItsBoss) {
    Handler boss("boss");
    boss.ICommandHandler(gApp);
    {
        Handler h("h");
        h.ICommandHandler(&boss);
        gGrunt = &h;
    }
    EXPECT_EQ(gGrunt, &boss);
    {
        Handler orphan("orphan");
        gGrunt = &orphan;
    }
    EXPECT_EQ(gGrunt, gApp);
}

TEST_F(CommandChain, StyleCommandsChangeTheStyleWithTheirMask) {
    MakeMenu({460, 461, 462, 463, 464, 465, 466, 467, 468, 469, 470});
    Handler h("h");
    gGrunt = &h;
    struct Case {
        long cmd;
        int mask;
        int face;
        int size;
    } cases[] = {
        {30, 2, 0, -99},     {31, 0x22, 1, -99},   {32, 0x22, 2, -99},  {33, 0x22, 4, -99},
        {34, 0x22, 8, -99},  {36, 0x22, 0x20, -99}, {54, 0x10, -1, -1}, {55, 0x10, -1, 1},
        {463, 4, -1, 12},    {470, 4, -1, 72},     {5009, 4, -1, 9},    {5998, 4, -1, 998},
    };
    for (const Case& c : cases) {
        h.lastMask = -1;
        EXPECT_EQ(h.DoCommand(c.cmd), 1) << c.cmd;
        EXPECT_EQ(h.lastMask, c.mask) << c.cmd;
        if (c.face >= 0) {
            EXPECT_EQ(h.lastStyle.face, c.face) << c.cmd;
        }
        if (c.size != -99) {
            EXPECT_EQ(h.lastStyle.size, c.size) << c.cmd;
        }
    }
    // Colour by argument: the long colour form.
    gCmdArg = static_cast<long>(0x12345600);
    h.DoCommand(76);
    gCmdArg = 0;
    EXPECT_EQ(h.lastMask, 8);
    EXPECT_EQ(h.lastStyle.colour.red, 0x12);
    EXPECT_EQ(h.lastStyle.colour.green, 0x34);
    EXPECT_EQ(h.lastStyle.colour.blue, 0x56);
    // 5000 and 5999 are no sizes.
    h.lastMask = -1;
    h.DoCommand(5000);
    h.DoCommand(5999);
    EXPECT_EQ(h.lastMask, -1);
    gGrunt = gApp;
}

// What the user does in the size dialog: the size shown, then a size typed
// over it and OK, or Cancel.
struct SizeDialogWork {
    std::string typed;  // empty: Cancel
    std::string caption;
    std::string shown;
};

void WorkSizeDialog(QvModalRun& run, void* ctx) {
    auto* w = static_cast<SizeDialogWork*>(ctx);
    char text[64] = {};
    GetWindowTextA(run.window, text, sizeof text);
    w->caption = text;
    HWND edit = GetDlgItem(run.window, 3);
    if (!edit) return;
    GetWindowTextA(edit, text, sizeof text);
    w->shown = text;
    if (w->typed.empty()) {
        SendMessageA(run.window, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    SetWindowTextA(edit, w->typed.c_str());
    SendMessageA(run.window, WM_COMMAND, IDOK, 0);
}

// "Other..." (56) asks for a size, showing the current one; a size of 1 to
// 999 is carried out as a size command, Cancel or another number changes
// nothing. Both answer that the command was taken.
TEST_F(CommandChain, OtherSizeAsksForTheSizeAndSetsWhatTheUserTypes) {
    Handler h("h");
    gGrunt = &h;
    struct Case {
        std::string typed;
        int mask;
        int size;
    } const cases[] = {{"17", 4, 17}, {"", -1, 0}, {"1200", -1, 0}, {"0", -1, 0}, {"998", 4, 998}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CCommandHandler::gStyleRecord.size = 11;
        SizeDialogWork work{c.typed, "", ""};
        TQSetDialogHandler(WorkSizeDialog, &work);
        h.lastMask = -1;
        EXPECT_EQ(h.DoCommand(56), 1);
        TQSetDialogHandler(nullptr, nullptr);
        EXPECT_EQ(work.caption, "Other Size");
        EXPECT_EQ(work.shown, "11");
        EXPECT_EQ(h.lastMask, c.mask);
        if (c.mask != -1) {
            EXPECT_EQ(h.lastStyle.size, c.size);
        }
    }
    gGrunt = gApp;
}

// "Other Color..." (57) asks for a colour, starting from the current one; a
// colour chosen is the new colour, a cancelled choice changes nothing.
TEST_F(CommandChain, OtherColourAsksForTheColourAndSetsTheOneChosen) {
    Handler h("h");
    gGrunt = &h;
    CCommandHandler::gStyleRecord.colour = TQRGBColour{10, 20, 30, 0};
    QvSetColorDialogAnswer(false, 0);
    h.lastMask = -1;
    EXPECT_EQ(h.DoCommand(57), 1);
    EXPECT_EQ(h.lastMask, -1);
    EXPECT_EQ(QvLastColorDialogStart(), RGB(10, 20, 30));
    QvSetColorDialogAnswer(true, RGB(200, 100, 50));
    EXPECT_EQ(h.DoCommand(57), 1);
    EXPECT_EQ(h.lastMask, 8);
    EXPECT_EQ(h.lastStyle.colour.red, 200);
    EXPECT_EQ(h.lastStyle.colour.green, 100);
    EXPECT_EQ(h.lastStyle.colour.blue, 50);
    QvClearColorDialogAnswer();
    CCommandHandler::gStyleRecord.colour = TQRGBColour{0, 0, 0, 0};
    gGrunt = gApp;
}

TEST_F(CommandChain, UpdateStyleMenusChecksTheSizeItemOrOther) {
    MakeMenu({30, 31, 32, 54, 55, 56, 57, 460, 461, 462, 463, 464, 465, 466, 467, 468, 469, 470, 4000, 4001});
    CCommandHandler h;
    HMENU bar = gMenuBar->GetMenuHandle();
    auto checked = [&](UINT cmd) { return (GetMenuState(bar, cmd, MF_BYCOMMAND) & MF_CHECKED) != 0; };
    TQTextStyle s{1, kFaceBold, 12, {0, 0, 0, 0}};
    h.UpdateStyleMenus(s);
    EXPECT_TRUE(checked(463));
    EXPECT_FALSE(checked(56));
    EXPECT_TRUE(checked(31));
    EXPECT_TRUE(checked(4001));
    EXPECT_EQ(CCommandHandler::GetFontSize(), 12);
    gMenuBar->TurnOffAll();
    s.size = 11;
    s.face = 0;
    h.UpdateStyleMenus(s);
    EXPECT_TRUE(checked(56));
    EXPECT_TRUE(checked(30));
    EXPECT_FALSE(checked(463));
}

TEST_F(CommandChain, PageKeysBecomeScrollCommandsAndControlMakesThemHorizontal) {
    Handler h("h", {86, 87, 88, 89, 94, 95, 96, 97});
    struct Case {
        int vk;
        int control;
        long cmd;
    } cases[] = {{VK_PRIOR, 0, 86}, {VK_NEXT, 0, 87}, {VK_HOME, 0, 88}, {VK_END, 0, 89},
                 {VK_PRIOR, 1, 94}, {VK_NEXT, 1, 95}, {VK_HOME, 1, 96}, {VK_END, 1, 97}};
    for (const Case& c : cases) {
        Lines().clear();
        gEvent.control = c.control;
        h.DoKeyDown(0, static_cast<char>(c.vk));
        ASSERT_EQ(Lines().size(), 1u);
        EXPECT_EQ(Lines()[0].rfind("h DoCommand " + std::to_string(c.cmd), 0), 0u) << Lines()[0];
    }
    gEvent.control = 0;
}

}  // namespace
}  // namespace fwtest
