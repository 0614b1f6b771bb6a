// View directors, headless: an object goes into a new enclosing window titled by
// its field 8000, or into a target window that still exists (the target's
// other children go); the title-bar menu walks up the object's path; a moved
// window stores its placement through the director; the object closing takes
// the director and its window with it.

#include <memory>
#include <string>
#include <vector>

#include "client/clientobject.h"
#include "client/enclosingwind.h"
#include "client/openrequest.h"
#include "client/viewdirector.h"
#include "tests/client/conn_test_support.h"
#include "tests/client/object_test_support.h"
#include "tests/framework/fw_fixture.h"
#include "platform/popupmenu.h"
#include "tests/support/scripted_display.h"

namespace {

using clienttest::TestConn;

class RecordingDirector : public CViewDirector {
public:
    explicit RecordingDirector(int* deleted = nullptr) : deleted_(deleted) {}
    ~RecordingDirector() override {
        if (deleted_) ++*deleted_;
    }
    void PlaceWindowOnServer(const RECT& r) override { placements.push_back(r); }
    std::vector<RECT> placements;

private:
    int* deleted_;
};

std::string Title(CWin* w) {
    unsigned char t[256];
    w->GetTitle(t);
    return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
}

using objtest::TextValue;

class ViewDirectorTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        object = new CQVObject(&conn);
        object->SetObjID(12);
    }
    void TearDown() override {
        delete object;  // the close takes the directors still listening
        ViewDirectorHooks() = {};
        QvClearPopupMenuAnswers();
        FrameworkTest::TearDown();
    }
    RecordingDirector* Directed(int* deleted = nullptr, CQVOpenSendReply* request = nullptr) {
        auto* d = new RecordingDirector(deleted);
        object->AddListener(d, object);
        RECT bounds{40, 40, 440, 300};
        EXPECT_EQ(d->CreateView(kObjectWindowKind, &bounds, gApp, 7, request, nullptr, 0, -1), 0);
        return d;
    }
    TestConn conn;
    CQVObject* object = nullptr;
};

TEST_F(ViewDirectorTest, AnObjectGoesIntoANewEnclosingWindowTitledByItsField8000) {
    RecordingDirector* d = Directed();
    CQVEnclosingWind* w = d->GetDirectedWind();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsA(CQVEnclosingWind::kClassID));
    EXPECT_EQ(w->GetViewDirector(), d);
    EXPECT_EQ(w->GetID(), 7);
    EXPECT_TRUE(CDirectedView::IsValidDirectedView(w));
    std::vector<uint8_t> title = TextValue("Quarterly figures");
    object->HandleFieldData(8000, 0, title.data(), static_cast<int32_t>(title.size()), 0);
    EXPECT_EQ(Title(w), "Quarterly figures");
    std::vector<uint8_t> empty = TextValue("");
    object->HandleFieldData(8000, 0, empty.data(), static_cast<int32_t>(empty.size()), 0);
    EXPECT_EQ(Title(w), "Quarterly figures");  // an empty title changes nothing
}

TEST_F(ViewDirectorTest, AReusedTargetLosesItsOldDirectorAndPanesAndAClosedTargetGivesANewWindow) {
    int firstDeleted = 0;
    RecordingDirector* first = Directed(&firstDeleted);
    CQVEnclosingWind* target = first->GetDirectedWind();
    auto* pane = Pane("old pane", target);
    ASSERT_TRUE(IsValidView(pane));
    CQVOpenSendReply request(&conn);
    request.IOpenSendReply(4, nullptr, static_cast<CDirectedView*>(target), nullptr, 0, nullptr, 0, 0);
    RecordingDirector* second = Directed(nullptr, &request);
    EXPECT_EQ(second->GetDirectedWind(), target);
    EXPECT_EQ(target->GetViewDirector(), second);
    EXPECT_EQ(firstDeleted, 1);
    EXPECT_FALSE(IsValidView(pane));
    EXPECT_EQ(object->CountListeners(), 1);
    // The target window closes; a later open into it gets a window of its own.
    second->Destroy();
    EXPECT_FALSE(CDirectedView::IsValidDirectedView(target));
    CQVOpenSendReply late(&conn);
    late.IOpenSendReply(4, nullptr, static_cast<CDirectedView*>(target), nullptr, 0, nullptr, 0, 0);
    RecordingDirector* third = Directed(nullptr, &late);
    ASSERT_NE(third->GetDirectedWind(), nullptr);
    EXPECT_TRUE(CDirectedView::IsValidDirectedView(third->GetDirectedWind()));
}

TEST_F(ViewDirectorTest, TheTitleBarMenuWalksUpThePathAndOpensThePartChosen) {
    static std::vector<std::string> opened;
    opened.clear();
    ViewDirectorHooks().openPath = [](CQVConnObject*, const std::string& path, int32_t) { opened.push_back(path); };
    ViewDirectorHooks().openDesktop = [](CQVConnObject*) { opened.push_back("desktop"); };
    object->SetFullPath("A/B/C", 0);
    RecordingDirector* d = Directed();
    unsigned char title[] = "\x0c" "C the report";
    d->GetDirectedWind()->SetTitle(title);
    // Reads the menu while it is up and picks the entry at `pick` (-1: dismiss).
    struct Pick {
        int pick = -1;
        std::vector<std::string> texts;
    } ctx;
    QvSetPopupMenuHandler(
        [](QvModalRun& run, void* p) {
            auto* c = static_cast<Pick*>(p);
            HMENU menu = QvPopupMenuOf(run.window);
            c->texts.clear();
            for (int i = 0; i < GetMenuItemCount(menu); ++i) {
                char text[64] = {};
                GetMenuStringA(menu, GetMenuItemID(menu, i), text, sizeof text, MF_BYCOMMAND);
                c->texts.push_back(text);
            }
            run.code = c->pick < 0 ? 0 : static_cast<int>(GetMenuItemID(menu, c->pick));
            run.ended = true;
        },
        &ctx);
    EXPECT_EQ(d->HandleCommandTitleBarClick(10, 10), 0);
    EXPECT_EQ(ctx.texts, (std::vector<std::string>{"C the report", "B", "A", "Desktop"}));
    // Choosing B opens A/B; choosing the desktop opens the desktop; the title nothing.
    ctx.pick = 1;
    EXPECT_EQ(d->HandleCommandTitleBarClick(10, 10), 1);
    ctx.pick = 3;
    EXPECT_EQ(d->HandleCommandTitleBarClick(10, 10), 1);
    ctx.pick = 0;
    EXPECT_EQ(d->HandleCommandTitleBarClick(10, 10), 0);
    QvSetPopupMenuHandler(nullptr, nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{"A/B", "desktop"}));
}

TEST_F(ViewDirectorTest, AMovedWindowStoresItsPlacementThroughTheDirector) {
    RecordingDirector* d = Directed();
    CQVEnclosingWind* w = d->GetDirectedWind();
    w->Show();
    Drain();
    d->placements.clear();
    d->SetNeedsFlush(false);
    MoveWindow(w->GetWindHnd(), 60, 70, 400, 260, TRUE);
    Drain();
    ASSERT_FALSE(d->placements.empty());
    RECT expected;
    w->GetPlacementRect(&expected);
    EXPECT_EQ(d->placements.back().left, expected.left);
    EXPECT_EQ(d->placements.back().top, expected.top);
    EXPECT_TRUE(d->GetNeedsFlush());
}

TEST_F(ViewDirectorTest, TheObjectClosingTakesTheDirectorAndItsWindow) {
    int deleted = 0;
    RecordingDirector* d = Directed(&deleted);
    CQVEnclosingWind* w = d->GetDirectedWind();
    delete object;
    object = nullptr;
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(CDirectedView::IsValidDirectedView(w));
    // And the window closing takes its director, which leaves the object.
    object = new CQVObject(&conn);
    int second = 0;
    RecordingDirector* d2 = Directed(&second);
    d2->GetDirectedWind()->Dispose();
    EXPECT_EQ(second, 1);
    EXPECT_EQ(object->CountListeners(), 0);
}

TEST_F(ViewDirectorTest, TheURLHistoryKeepsTheNewestFirstAndLogsWithoutUserInformation) {
    CURLHistory history;
    std::string log;
    static std::string* sink;
    sink = &log;
    TQDebugSink old = TQSetDebugSink([](const char* t) { *sink += t; });
    history.NewURL("zov://host/A");
    history.NewURL("zov://ann:pw@host/B");
    TQSetDebugSink(old);
    EXPECT_STREQ(history.GetNthUrl(0), "zov://ann:pw@host/B");
    EXPECT_STREQ(history.GetNthUrl(1), "zov://host/A");
    EXPECT_EQ(history.GetNthUrl(2), nullptr);
    EXPECT_EQ(log, "URL History:\nzov://host/A\nURL History:\nzov://host/B\nzov://host/A\n");
}

}  // namespace
