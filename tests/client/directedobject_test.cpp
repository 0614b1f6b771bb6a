// Closing the window of an object that directs its own view: unsaved changes
// are asked about (a box closed without an answer keeps the window), and the
// last window of a connection closes only when the connection may be broken;
// on a line that asks for confirmation the connection is disconnected instead.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/clientconn.h"
#include "client/directedobject.h"
#include "client/enclosingwind.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "framework/windows/app.h"
#include "platform/resources.h"
#include "tests/framework/fw_fixture.h"
#include "tests/support/scripted_display.h"

namespace {

// A connection whose link status carries the given confirm word.
class LineConn : public CQVClientConnObj {
public:
    int32_t LinkConfirmWord() const override { return confirm; }
    int32_t confirm = 0;
};

class DirectedObjectTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The questions' texts are the program's.
        savedRes_ = gpAppResFile;
        program_ = new CWinResFile;
        ASSERT_EQ(program_->IByInstance(QvProgramInstance()), 0);
        gpAppResFile = program_;
        TQClearRecordedDialogs();
        ClearPostedCommands();
    }
    void TearDown() override {
        TQClearRecordedDialogs();
        TQScriptDialogAnswers({});
        ClearPostedCommands();
        gpAppResFile = savedRes_;
        if (program_) program_->Dispose();
        FrameworkTest::TearDown();
    }
    CResFile* savedRes_ = nullptr;
    CWinResFile* program_ = nullptr;
    // An object of `conn` with a window titled "Budget".
    static CQVDirectedObject* Shown(CQVConnObject* conn, uint32_t flags) {
        auto* obj = new CQVDirectedObject(conn);
        obj->IQVObject(22, 9, flags, 0);
        RECT bounds{40, 40, 440, 300};
        EXPECT_EQ(obj->CreateView(kObjectWindowKind, &bounds, gApp, 7, nullptr, nullptr, 0, -1), 0);
        unsigned char title[] = "\x06" "Budget";
        if (obj->GetDirectedWind()) obj->GetDirectedWind()->SetTitle(title);
        return obj;
    }
    // Whether the last question asked shows the text.
    static bool LastAsked(const std::string& text) {
        const std::vector<TQRecordedDialog> asked = TQRecordedDialogs();
        if (asked.empty()) return false;
        for (const TQRecordedControl& c : asked.back().controls)
            if (c.text == text) return true;
        return false;
    }
    // Answers of the next questions: a button (1001 on), or 2 for a box
    // closed without an answer.
    static void Answer(const std::vector<int>& commands) {
        std::vector<TQDialogAnswer> answers;
        for (int c : commands) answers.push_back({c});
        TQScriptDialogAnswers(answers);
    }
};

TEST_F(DirectedObjectTest, UnsavedChangesAreAskedAboutAndAnUnansweredBoxKeepsTheWindow) {
    LineConn conn;
    CQVDirectedObject* other = Shown(&conn, 0);  // a second window: no question about the connection
    struct {
        uint32_t flags;
        bool changed;
        int answer;
        int canClose;
        size_t asked;
        uint32_t closeOption;  // 7: left as it was
    } cases[] = {
        {kObjFlagAsksToSave, true, 1001, 1, 1, 0},  // Save
        {kObjFlagAsksToSave, true, 1002, 1, 1, 1},  // Don't Save
        {kObjFlagAsksToSave, true, 1003, 0, 1, 7},  // Cancel
        {kObjFlagAsksToSave, true, 2, 0, 1, 7},     // closed without an answer
        {kObjFlagAsksToSave, false, 1001, 1, 0, 7}, // nothing to save
        {0, true, 1001, 1, 0, 7},                   // an object that does not ask
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "answer " << c.answer << " changed " << c.changed);
        TQClearRecordedDialogs();
        CQVDirectedObject* obj = Shown(&conn, c.flags);
        obj->SetChanged(c.changed);
        obj->SetCloseOptions(7);
        Answer({c.answer});
        EXPECT_EQ(obj->CanClose(), c.canClose);
        EXPECT_EQ(obj->GetCloseOptions(), c.closeOption);
        ASSERT_EQ(TQRecordedDialogs().size(), c.asked);
        if (c.asked) EXPECT_TRUE(LastAsked("Save Changes to the Quenvar document \"Budget\"?"));
        delete obj;
    }
    delete other;
    EXPECT_EQ(PostedCommandCount(), 0);
}

TEST_F(DirectedObjectTest, TheLastWindowOfALineThatAsksIsClosedByDisconnecting) {
    struct {
        int32_t confirm;
        int answer;
        int canClose;
        int posted;
    } cases[] = {
        {0, 1001, 1, 0},  // an ordinary link (or none): the window closes
        {1, 1001, 0, 1},  // the user agrees: the line is hung up, the window goes with it
        {1, 1002, 0, 0},  // the user cancels: everything stays
        {1, 2, 0, 0},     // nobody answers: everything stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.confirm);
        TQClearRecordedDialogs();
        ClearPostedCommands();
        LineConn conn;
        conn.SetName("Main Office");
        conn.confirm = c.confirm;
        CQVDirectedObject* obj = Shown(&conn, 0);
        Answer({c.answer});
        EXPECT_EQ(obj->CanClose(), c.canClose);
        EXPECT_EQ(PostedCommandCount(), c.posted);
        if (c.confirm) {
            EXPECT_TRUE(LastAsked("Are you sure you want to disconnect from the Quenvar Server \"Main Office\"?"));
        } else {
            EXPECT_TRUE(TQRecordedDialogs().empty());
        }
        if (c.posted) {
            fwtest::Lines().clear();
            RunPostedCommands();
            EXPECT_EQ(fwtest::LinesWith("app DoCommand 370 arg " + std::to_string(reinterpret_cast<long>(&conn))).size(), 1u);
        }
        delete obj;
    }
}

TEST_F(DirectedObjectTest, TheWindowsCommandsGoToTheObject) {
    LineConn conn;
    CQVDirectedObject* obj = Shown(&conn, 0);
    obj->SetFullPath("Conferences/Sales/Budget", 0);
    CQVEnclosingWind* wind = obj->GetDirectedWind();
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(wind->DoCommand(348), 1);
    EXPECT_EQ(conn.GetPendingURL(), "Conferences/Sales");
    delete obj;
}

}  // namespace
