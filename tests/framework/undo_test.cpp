// The undo chain: groups replay as one, the history keeps 20 groups, a new
// action drops the redo tail, and the names of actions come from list 625.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "framework/windows/undo.h"
#include "platform/resources.h"
#include "tests/framework/fw_fixture.h"

namespace {

// Records the calls it gets and moves along the chain as a client must.
class LogUndoer : public CUndoer {
public:
    // The actions go while the log they write to still exists.
    ~LogUndoer() override { DisposeActions(1); }
    void UndoAction(tActionID id, CAction* action) override {
        calls.push_back("U" + std::to_string(id));
        FinalizeUndo();
    }
    void RedoAction(tActionID id, CAction* action) override {
        calls.push_back("R" + std::to_string(id));
        FinalizeRedo();
    }
    // Records an action; `joinGroup` makes it part of the current group.
    CAction* Record(tActionID id, bool joinGroup = false) {
        if (joinGroup) GetCurrentAction()->SetEndOfLink(0);
        auto* a = new CountedAction(id, GetCurrentAction(), this, &deleted);
        NewAction(a);
        return a;
    }
    // The ids along the chain after the base action.
    std::vector<tActionID> Chain() const {
        std::vector<tActionID> ids;
        for (CAction* a = GetBaseAction()->GetNextAction(); a; a = a->GetNextAction()) ids.push_back(a->GetActionID());
        return ids;
    }
    struct CountedAction : CAction {
        CountedAction(tActionID id, CAction* prev, CUndoer* u, std::vector<tActionID>* log)
            : CAction(id, prev, u), log(log) {}
        ~CountedAction() override { log->push_back(GetActionID()); }
        std::vector<tActionID>* log;
    };
    std::vector<std::string> calls;
    std::vector<tActionID> deleted;
};

std::string Name(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// The names of actions come from the program's own strings.
class UndoTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        saved_ = gpAppResFile;
        program_ = new CWinResFile;
        ASSERT_EQ(program_->IByInstance(QvProgramInstance()), 0);
        gpAppResFile = program_;
    }
    void TearDown() override {
        gpAppResFile = saved_;
        program_->Dispose();
        FrameworkTest::TearDown();
    }
    CResFile* saved_ = nullptr;
    CWinResFile* program_ = nullptr;
};

TEST_F(UndoTest, ANewUndoerHasNothingToUndoOrRedo) {
    LogUndoer u;
    EXPECT_FALSE(u.CanUndo());
    EXPECT_FALSE(u.CanRedo());
    EXPECT_EQ(u.GetPreviousActionID(), 0);
    EXPECT_EQ(u.GetNextActionID(), 0);
    u.StartUndo();  // the base action reverses nothing past itself
    u.StartRedo();
    EXPECT_EQ(u.GetCurrentAction(), u.GetBaseAction());
}

TEST_F(UndoTest, RecordingAfterUndoDropsTheRedoTail) {
    LogUndoer u;
    CAction* a = u.Record(kActionTyping);
    u.Record(kActionCut);
    u.Record(kActionPaste);
    u.StartUndo();
    u.StartUndo();
    EXPECT_EQ(u.GetCurrentAction(), a);
    EXPECT_TRUE(u.CanRedo());
    EXPECT_EQ(u.GetNextActionID(), kActionCut);
    u.Record(kActionClear);
    EXPECT_EQ(u.Chain(), (std::vector<tActionID>{kActionTyping, kActionClear}));
    EXPECT_EQ(u.deleted, (std::vector<tActionID>{kActionCut, kActionPaste}));  // oldest first
    EXPECT_FALSE(u.CanRedo());
    EXPECT_EQ(u.GetPreviousActionID(), kActionTyping);
}

TEST_F(UndoTest, AGroupUndoesNewestFirstAndRedoesOldestFirst) {
    LogUndoer u;
    CAction* before = u.Record(kActionTyping);
    u.Record(kActionCut);
    u.Record(kActionPaste, true);
    u.Record(kActionReplace, true);
    u.StartUndo();
    EXPECT_EQ(u.calls, (std::vector<std::string>{"U13", "U5", "U4"}));
    EXPECT_EQ(u.GetCurrentAction(), before);
    Str255 name;
    u.GetRedoName(name);
    EXPECT_EQ(Name(name), "Replace");  // the group's last action
    u.calls.clear();
    u.StartRedo();
    EXPECT_EQ(u.calls, (std::vector<std::string>{"R4", "R5", "R13"}));
    EXPECT_FALSE(u.CanRedo());
    EXPECT_TRUE(u.CanUndo());
    // Undo past the first group stops at the base action.
    u.StartUndo();
    u.StartUndo();
    u.StartUndo();
    EXPECT_EQ(u.GetCurrentAction(), u.GetBaseAction());
    EXPECT_FALSE(u.CanUndo());
}

TEST_F(UndoTest, TheHistoryKeepsTwentyGroupsAndDropsTheOldestWhole) {
    LogUndoer u;
    // The first group has three actions; 19 single-action groups follow.
    u.Record(kActionCut);
    u.Record(kActionCut, true);
    u.Record(kActionCut, true);
    CAction* second = u.Record(kActionPaste);
    for (int i = 0; i < 18; ++i) u.Record(kActionTyping);
    EXPECT_EQ(u.Chain().size(), 22u);
    EXPECT_TRUE(u.deleted.empty());
    u.Record(kActionClear);  // the 21st group
    EXPECT_EQ(u.deleted, (std::vector<tActionID>{kActionCut, kActionCut, kActionCut}));
    EXPECT_EQ(u.Chain().size(), 20u);
    EXPECT_EQ(u.GetBaseAction()->GetNextAction(), second);
    EXPECT_EQ(second->GetPreviousAction(), u.GetBaseAction());
    // Every remaining group undoes back to the base action, none further.
    int undos = 0;
    while (u.CanUndo()) {
        u.StartUndo();
        ++undos;
    }
    EXPECT_EQ(undos, 20);
}

TEST_F(UndoTest, DescriptorsAndDisposal) {
    Str255 text;
    const std::vector<std::pair<tActionID, std::string>> names{
        {kActionBase, "Undo "}, {2, "Redo "}, {kActionTyping, "Typing"}, {kActionDragDrop, "Drag & Drop"},
        {kActionLayoutFormatDel, "Layout Format(del)"}};
    for (const auto& [id, want] : names) {
        CAction a(id, nullptr, nullptr);
        a.GetDescriptor(text);
        EXPECT_EQ(Name(text), want) << id;
    }
    auto* u = new LogUndoer;
    std::vector<tActionID>* log = &u->deleted;
    u->Record(kActionCut);
    u->Record(kActionPaste);
    u->DisposeActions(0);
    EXPECT_EQ(*log, (std::vector<tActionID>{kActionPaste, kActionCut}));  // newest first
    EXPECT_EQ(u->GetCurrentAction(), u->GetBaseAction());
    EXPECT_EQ(u->GetBaseAction()->GetNextAction(), nullptr);
    u->DisposeActions(1);
    EXPECT_EQ(u->GetBaseAction(), nullptr);
    EXPECT_EQ(u->GetCurrentAction(), nullptr);
    EXPECT_FALSE(u->CanUndo());
    EXPECT_FALSE(u->CanRedo());
    delete u;  // nothing left to free twice
}

}  // namespace
