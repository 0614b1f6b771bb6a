// The enclosing pane and the split bar, headless: an open into a pane takes
// the pane alone (its old director and children go, the window around it
// stays its own director's); the pane hands its commands, menus, activation
// and closing question to its director and, when closed, lets go of the
// director; the split bar tells the director after a click, and a zoomed
// window places its split bar again.

#include <string>

#include "client/clientobject.h"
#include "client/enclosingpane.h"
#include "client/enclosingwind.h"
#include "client/openrequest.h"
#include "client/viewdirector.h"
#include "tests/client/conn_test_support.h"
#include "tests/framework/fw_fixture.h"

namespace {

using clienttest::TestConn;

class PaneDirector : public CViewDirector {
public:
    explicit PaneDirector(int* deleted = nullptr) : deleted_(deleted) {}
    ~PaneDirector() override {
        if (deleted_) ++*deleted_;
    }
    long DoCommand(long command) override {
        commands += std::to_string(command) + " ";
        return command == 500 ? 1 : 0;
    }
    void Activate() override { ++activations; }
    int CanClose() override { return 0; }
    void SplitBarMoved(CSplitBar*) override { ++moves; }
    std::string commands;
    int activations = 0;
    int moves = 0;

private:
    int* deleted_;
};

class EnclosingPaneTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        object = new CQVObject(&conn);
        object->SetObjID(12);
    }
    void TearDown() override {
        delete object;
        FrameworkTest::TearDown();
    }
    PaneDirector* Directed(int* deleted, CDirectedView* target, int16_t viewId) {
        auto* d = new PaneDirector(deleted);
        object->AddListener(d, object);
        CQVOpenSendReply request(&conn);
        request.IOpenSendReply(4, nullptr, target, nullptr, 0, nullptr, 0, 0);
        RECT bounds{40, 40, 440, 300};
        EXPECT_EQ(d->CreateView(kObjectWindowKind, &bounds, gApp, viewId, target ? &request : nullptr, nullptr, 0, -1),
                  0);
        return d;
    }
    TestConn conn;
    CQVObject* object = nullptr;
};

TEST_F(EnclosingPaneTest, AnOpenIntoAPaneTakesThePaneAloneAndItsOldDirectorGoes) {
    int windowDeleted = 0, firstDeleted = 0, secondDeleted = 0;
    PaneDirector* windowDirector = Directed(&windowDeleted, nullptr, 3);
    CQVEnclosingWind* wind = windowDirector->GetDirectedWind();
    ASSERT_NE(wind, nullptr);
    auto* pane = new CQVEnclosingPane(nullptr);
    RECT r{10, 40, 300, 200};
    ASSERT_EQ(pane->IPane(5, &r, wind, wind), 0);
    EXPECT_EQ(pane->GetEnclosingWind(), wind);

    PaneDirector* first = Directed(&firstDeleted, pane, 7);
    EXPECT_EQ(first->GetDirectedPane(), pane);
    EXPECT_EQ(first->GetDirectedWind(), nullptr);
    EXPECT_EQ(first->GetDirectedView(), pane);
    EXPECT_EQ(pane->GetViewDirector(), first);
    EXPECT_EQ(pane->GetID(), 7);
    auto* child = Pane("child", pane);
    ASSERT_TRUE(IsValidView(child));

    PaneDirector* second = Directed(&secondDeleted, pane, 8);
    EXPECT_EQ(firstDeleted, 1);
    EXPECT_FALSE(IsValidView(child));
    EXPECT_EQ(second->GetDirectedPane(), pane);
    EXPECT_EQ(pane->GetViewDirector(), second);
    // The window around the pane is still its own director's.
    EXPECT_EQ(windowDeleted, 0);
    EXPECT_EQ(wind->GetViewDirector(), windowDirector);
    EXPECT_EQ(object->CountListeners(), 2);

    // The pane's commands, activation and closing question go to its director.
    EXPECT_EQ(pane->DoCommand(500), 1);
    pane->DoCommand(501);
    EXPECT_EQ(second->commands, "500 501 ");
    pane->Activate();
    EXPECT_EQ(second->activations, 1);
    EXPECT_EQ(pane->CanClose(), 0);

    // Closing the pane lets go of its director (which leaves the object) and
    // of its children; the pane itself and the window stay.
    Pane("another child", pane);
    pane->Close();
    EXPECT_EQ(secondDeleted, 1);
    EXPECT_EQ(pane->GetViewDirector(), nullptr);
    EXPECT_EQ(pane->GetFirstSubView(), nullptr);
    EXPECT_EQ(object->CountListeners(), 1);
    EXPECT_TRUE(CDirectedView::IsValidDirectedView(pane));
    EXPECT_EQ(pane->CanClose(), 1);
}

TEST_F(EnclosingPaneTest, APaneGoingTakesItsDirectorAndADirectorGoingClosesItsPane) {
    int windowDeleted = 0, paneDeleted = 0;
    PaneDirector* windowDirector = Directed(&windowDeleted, nullptr, 3);
    CQVEnclosingWind* wind = windowDirector->GetDirectedWind();
    auto* pane = new CQVEnclosingPane(nullptr);
    RECT r{10, 40, 300, 200};
    ASSERT_EQ(pane->IPane(5, &r, wind, wind), 0);
    PaneDirector* d = Directed(&paneDeleted, pane, 7);
    auto* child = Pane("child", pane);
    d->Destroy();
    EXPECT_EQ(paneDeleted, 1);
    EXPECT_FALSE(IsValidView(child));
    EXPECT_EQ(pane->GetViewDirector(), nullptr);
    // A pane disposed with a director takes the director along.
    PaneDirector* again = Directed(&paneDeleted, pane, 9);
    EXPECT_EQ(again->GetDirectedPane(), pane);
    pane->Dispose();
    EXPECT_EQ(paneDeleted, 2);
    EXPECT_FALSE(CDirectedView::IsValidDirectedView(pane));
    EXPECT_EQ(windowDeleted, 0);
}

TEST_F(EnclosingPaneTest, ThePropertyTablesFindResizableFirstForId77OfAPane) {
    auto firstName = [](const tPropListItem* t, int32_t id) {
        for (; t->name; ++t)
            if (t->id == id && t->kind != kPropCString) return std::string(t->name);
        return std::string();
    };
    CQVEnclosingPane pane(nullptr);
    CQVEnclosingWind wind(nullptr);
    EXPECT_EQ(firstName(pane.GetPropertyTablePtr(), 77), "Resizable");
    EXPECT_EQ(firstName(wind.GetPropertyTablePtr(), 77), "WindowFrameAttrs");
    EXPECT_EQ(firstName(pane.GetPropertyTablePtr(), 1), "WhichView");
    EXPECT_TRUE(pane.IsA(CQVEnclosingPane::kClassID));
    EXPECT_TRUE(pane.IsA(CPane::kClassID));
    EXPECT_FALSE(pane.IsA(CQVEnclosingWind::kClassID));
}

TEST_F(EnclosingPaneTest, TheSplitBarTellsItsDirectorAndAZoomPlacesItAgain) {
    PaneDirector* d = Directed(nullptr, nullptr, 3);
    CQVEnclosingWind* wind = d->GetDirectedWind();
    wind->Show();
    Drain();
    auto* top = Pane("top", wind, RECT{0, 30, 400, 100});
    auto* bottom = Pane("bottom", wind, RECT{0, 104, 400, 250});
    auto* bar = new CQVSplitBar(d);
    RECT barRect{0, 100, 400, 104};
    ASSERT_EQ(bar->ISplitBar(2001, &barRect, wind, top, bottom, 0), 0);
    d->SetSplitBar(bar);
    bar->Click(TQPoint{10, 2});
    EXPECT_EQ(d->moves, 1);
    bar->SetSplit(40);
    const int before = bar->GetSplit();
    wind->Zoom(kZoomMaximize);
    Drain();
    EXPECT_NE(bar->GetSplit(), before);
    // A director that lets go of its view forgets its split bar.
    d->ReleaseDirectedView();
    EXPECT_EQ(d->GetSplitBar(), nullptr);
}

}  // namespace
