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
#include "foundation/resource_chain.h"
#include "framework/graphics/print.h"
#include "framework/windows/prefs.h"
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

// The print banners follow the object's printing kind: eight preferences
// from the kind's first field, the header's four places then the footer's;
// message banners are off once field 4568 reaches 2; other kinds have none.
TEST_F(ViewDirectorTest, PrintBannersComeFromThePreferencesOfTheObjectsPrintingKind) {
    RecordingDirector* d = Directed();
    CQVEnclosingWind* w = d->GetDirectedWind();
    tBannerInfo header, footer;
    header.type[0] = footer.type[3] = 99;
    // Without printing preferences and a client connection both stay as they are.
    d->GetHeaderFooterInfo(&header, &footer);
    EXPECT_EQ(header.type[0], 99);
    EXPECT_EQ(footer.type[3], 99);
    CGlobalPrefs prefs;
    for (int16_t f = 4500; f < 4588; ++f) ASSERT_EQ(prefs.SetLong(f, 0, f - 4490), 1);
    w->SetPrintingPrefs(&prefs);
    struct Case {
        uint8_t subType;
        int32_t messageSetting;
        int32_t firstHeader;  // the first header place; 0 no banners
    };
    const Case cases[] = {
        {0, 0, 10},    // lists: 4500
        {1, 0, 10},
        {21, 0, 50},   // documents: 4540
        {28, 0, 50},
        {7, 1, 70},    // messages: 4560 while 4568 is below 2
        {7, 2, 0},
        {9, 0, 0},     // anything else
    };
    for (const Case& c : cases) {
        object->OwnItem().fEntry.subType = c.subType;
        ASSERT_EQ(prefs.SetLong(4568, 0, c.messageSetting), 1);
        header = footer = tBannerInfo{};
        header.type[1] = footer.type[2] = 99;
        d->GetHeaderFooterInfo(&header, &footer);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(header.type[i], c.firstHeader ? c.firstHeader + i : 0) << "sub type " << int(c.subType);
            EXPECT_EQ(footer.type[i], c.firstHeader ? c.firstHeader + 4 + i : 0) << "sub type " << int(c.subType);
        }
    }
    // After printing the window lets go of its printing preferences.
    w->PostPrintActions(nullptr);
    EXPECT_EQ(w->GetPrintingPrefs(), nullptr);
}

// Makes its own resource files current while the view draws.
class SettingsDirector : public RecordingDirector {
public:
    void PrepareSettingsFile() override {
        TQSetCurrentResFile(&settings);
        TQSetCurrentResRFFile(&updates);
    }
    CWinResFile settings, updates;
};

TEST_F(ViewDirectorTest, DrawingRunsWithTheDirectorsSettingsFileAndGivesTheOldFilesBack) {
    auto* d = new SettingsDirector;
    object->AddListener(d, object);
    RECT bounds{40, 40, 440, 300};
    ASSERT_EQ(d->CreateView(kObjectWindowKind, &bounds, gApp, 7, nullptr, nullptr, 0, -1), 0);
    CResFile* const oldFile = GetCurrentResFile();
    CResFile* const oldUpdates = GetCurrentResRFFile();
    CWinResFile before, beforeUpdates;
    TQSetCurrentResFile(&before);
    TQSetCurrentResRFFile(&beforeUpdates);
    CQVEnclosingWind* w = d->GetDirectedWind();
    w->Prepare();
    EXPECT_EQ(GetCurrentResFile(), &d->settings);
    EXPECT_EQ(GetCurrentResRFFile(), &d->updates);
    w->UnPrepare();
    EXPECT_EQ(GetCurrentResFile(), &before);
    EXPECT_EQ(GetCurrentResRFFile(), &beforeUpdates);
    TQSetCurrentResFile(oldFile);
    TQSetCurrentResRFFile(oldUpdates);
}

// A drop on the object's window forgets the window the object came from; the
// other phases of a drag leave it.
TEST_F(ViewDirectorTest, ADropForgetsTheSourceWindow) {
    RecordingDirector* d = Directed();
    int source = 0;
    for (int action : {0, 1, 2}) {
        object->SetSourceWindow(&source);
        EXPECT_EQ(d->DragAction(action, 0, nullptr), 4);
        EXPECT_EQ(object->GetSourceWindow(), &source);
    }
    EXPECT_EQ(d->GetDirectedWind()->DragAction(kDragDrop, 0, TQPoint{0, 0}, nullptr), 4);
    EXPECT_EQ(object->GetSourceWindow(), nullptr);
}

}  // namespace
