// The information form of a URL item over a real connection to the peer's
// world: the item opens with the information option (request 63, option 4)
// and the form comes as an object of its own (request 19, reply 60); the form
// shows the item's text, kind and parts; switching the kind, editing a part
// and "Apply" write the item's field 8012 (never with a password) and the
// title; without the modify right the form takes no edits.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/clientconn.h"
#include "client/conn_codes.h"
#include "client/hostorder.h"
#include "client/servobject.h"
#include "foundation/handles.h"
#include "framework/exchange/parcel.h"
#include "framework/exchange/parceltypes.h"
#include "objects/urlgetinfo.h"
#include "link/transports/ports_tcp.h"
#include "platform/display_driver.h"
#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_opener.h"
#include "tests/foundation/program_chain.h"
#include "tests/harness/recording_app.h"
#include "tests/objects/chat_session.h"

namespace {

using chatsession::Drive;

const char kWorld[] =
    "server version=5910\n"
    "user name=ann password=apple desktop=100\n"
    "row type=1 name=Notes\n"
    "row type=17 name=\"Mail link\" status=0x200\n"
    "row type=17 name=\"Web page\" status=0x200\n"
    "url name=\"Mail link\" address=zov://ann@srv,%233/Mailbox/%234711\n"
    "url name=\"Web page\" address=http://quenvar.example/ readonly=1\n";

using appe2e::DesktopOpener;

// A dragged link: its URL text and, when given, its name.
class LinkParcel : public CParcel {
public:
    LinkParcel(std::string url, std::string name) : url_(std::move(url)), name_(std::move(name)) {}
    int GetData(int32_t item, TQHandle handle, int32_t type) override {
        if (item != 0) return 6005;
        const std::string* text = type == dtURL ? &url_ : type == dtURLName && !name_.empty() ? &name_ : nullptr;
        if (!text) return 6004;
        if (!handle) return 0;
        return TQPtrToXHandle(text->data(), handle, static_cast<uint32_t>(text->size())) == 0 ? 0 : 6001;
    }

private:
    std::string url_, name_;
};

class URLInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZOVRegisterTCPPorts();
        CQVConnObject::Initialize(10);
        old_ = QvInstallDisplayDriver(&QvNullDisplayDriver());
        ASSERT_EQ(qvharness::OpenStage()->IApp(0), 0);
        std::string why;
        ASSERT_TRUE(peer.Start(kWorld, &why)) << why;
        conn = chatsession::LogIn(peer.Port(), "ann", "apple");
        ASSERT_NE(conn, nullptr) << peer.Text();
        opener.reset(new DesktopOpener(conn, &desktop));
        ASSERT_EQ(opener->Open(100), 0);
        ASSERT_TRUE(Drive([&] { return desktop > 0 && Has("desktop obj="); })) << peer.Text();
    }
    void TearDown() override {
        opener.reset();
        if (conn) {
            conn->Disconnect(false);
            delete conn;
        }
        qvharness::CloseStage();
        QvInstallDisplayDriver(old_);
        peer.Stop();
    }
    bool Has(const std::string& text) { return peer.Text().find(text) != std::string::npos; }
    // The information form of desktop row `row`, once its data are in.
    CURLGetInfoFormDoc* Open(int16_t row) {
        auto* doc = new CURLGetInfoFormDoc(conn);
        EXPECT_EQ(doc->IURLGetInfoFormDoc(desktop, row), 0);
        EXPECT_TRUE(Drive([&] { return doc->IsFormReady() && doc->GetInfoEnvelope(); })) << peer.Text();
        return doc;
    }
    static std::string Text(CForm* form, int16_t field) {
        char text[2100] = {};
        int32_t length = sizeof text - 1;
        if (!form->GetText(form->GetBoxPtr(field), text, &length)) return "<none>";
        return std::string(text, static_cast<size_t>(length));
    }
    // Sets a field's text and validates it as the user's completion of an
    // edit would.
    static void Complete(CURLGetInfoEnvelope* e, int16_t field, const std::string& text) {
        e->SetText(field, text.data(), static_cast<int32_t>(text.size()));
        e->SetDirtyFlag(1);
        e->Validate(e->GetBoxPtr(field));
        e->SetDirtyFlag(0);
    }
    static void ChooseKind(CURLGetInfoEnvelope* e, int16_t kind) {
        e->SetLong(kURLInfoKind, kind);
        e->Validate(e->GetBoxPtr(kURLInfoKind));
    }
    // The last text the peer took for the item as field 8012.
    std::string LastItemText() {
        const std::string t = peer.Text();
        const size_t at = t.rfind(" text=");
        if (at == std::string::npos) return "";
        return t.substr(at + 6, t.find('\n', at) - at - 6);
    }

    appe2e::WorldPeer peer;
    cliente2e::RecordingConn* conn = nullptr;
    int16_t desktop = -1;
    std::unique_ptr<DesktopOpener> opener;
    const QvDisplayDriver* old_ = nullptr;
    ProgramResourceChain resources_;
};

TEST_F(URLInfoTest, TheFormShowsTheItemsTextKindAndPartsAndItsTitle) {
    CURLGetInfoFormDoc* doc = Open(1);
    EXPECT_TRUE(Has("url-info item obj=")) << peer.Text();
    EXPECT_TRUE(Has("url-info form obj=")) << peer.Text();
    // The item is opened before the form is asked for.
    EXPECT_LT(peer.Text().find("url-info item"), peer.Text().find("url-info form"));
    CURLGetInfoEnvelope* e = doc->GetInfoEnvelope();
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->IsReadOnly());
    EXPECT_EQ(Text(e, kURLInfoText), "zov://ann@srv,%233/Mailbox/%234711");
    EXPECT_EQ(e->GetKind(), kURLKindServerUser);
    EXPECT_EQ(e->GetLong(kURLInfoKind), kURLKindServerUser);
    EXPECT_EQ(Text(e, kURLInfoServer), "srv");
    EXPECT_EQ(e->GetLong(kURLInfoNumber), 3);
    // The path shows its item id as "#" and the id.
    EXPECT_EQ(Text(e, kURLInfoPath), "Mailbox/#4711");
    EXPECT_EQ(Text(e, kURLInfoUserID), "ann");
    EXPECT_EQ(Text(e, kURLInfoTitle), "Mail link");
    // The form is shown as the form of object type 69 in a window of its own.
    EXPECT_EQ(doc->GetFormID(), 69);
    ASSERT_NE(doc->GetDirectedWind(), nullptr);
    // Closing the form closes the item on the server too.
    delete doc;
    EXPECT_TRUE(Drive([&] { return Has("url-item closed obj="); })) << peer.Text();
}

TEST_F(URLInfoTest, KindsAndPartsRewriteTheItemWithoutEverStoringAPassword) {
    CURLGetInfoFormDoc* doc = Open(1);
    CURLGetInfoEnvelope* e = doc->GetInfoEnvelope();
    ASSERT_NE(e, nullptr);
    e->SetText(kURLInfoPassword, "pw", 2);

    // Without the user the URL loses its user part; user and password are kept.
    ChooseKind(e, kURLKindServer);
    ASSERT_TRUE(Drive([&] { return Has("text=zov://srv"); })) << peer.Text();
    EXPECT_EQ(LastItemText().find("ann"), std::string::npos) << peer.Text();
    EXPECT_TRUE(doc->GetInfoURL()->IsChanged());

    // Back to the kind with user: the user ID and password come back into
    // their fields, and the URL holds the user ID only.
    ChooseKind(e, kURLKindServerUser);
    EXPECT_EQ(Text(e, kURLInfoUserID), "ann");
    EXPECT_EQ(Text(e, kURLInfoPassword), "pw");
    ASSERT_TRUE(Drive([&] { return LastItemText().rfind("zov://ann@srv", 0) == 0; })) << peer.Text();
    EXPECT_EQ(peer.Text().find(":pw@"), std::string::npos) << peer.Text();

    // A part edited: the URL is made again from the parts.
    Complete(e, kURLInfoServer, "other");
    ASSERT_TRUE(Drive([&] { return LastItemText().rfind("zov://ann@other", 0) == 0; })) << peer.Text();
    EXPECT_NE(LastItemText().find("Mailbox"), std::string::npos);
    // Clearing the user ID drops the user part and the user fields.
    Complete(e, kURLInfoUserID, "");
    ASSERT_TRUE(Drive([&] { return LastItemText().rfind("zov://other", 0) == 0; })) << peer.Text();
    EXPECT_EQ(e->GetKind(), kURLKindServer);

    // Another scheme: a server URL becomes "http://"; the parts are not used.
    ChooseKind(e, kURLKindOther);
    ASSERT_TRUE(Drive([&] { return LastItemText() == "http://"; })) << peer.Text();
    Complete(e, kURLInfoServer, "ignored");
    EXPECT_EQ(Text(e, kURLInfoText), "http://");
    // Back to a server URL: the last one comes back.
    ChooseKind(e, kURLKindServer);
    ASSERT_TRUE(Drive([&] { return LastItemText().rfind("zov://other", 0) == 0; })) << peer.Text();

    // The text validated without an edit is not written again.
    const size_t writes = peer.Text().size();
    e->Validate(e->GetBoxPtr(kURLInfoText));
    EXPECT_FALSE(Drive([&] { return peer.Text().size() != writes; }, 500)) << peer.Text();
    // A typed text goes to the item as it is, and the kind follows it.
    Complete(e, kURLInfoText, "https://quenvar.example/a");
    ASSERT_TRUE(Drive([&] { return LastItemText() == "https://quenvar.example/a"; })) << peer.Text();
    EXPECT_EQ(e->GetKind(), kURLKindOther);

    // Apply sends the text to the item and the title to the form's object.
    Complete(e, kURLInfoTitle, "Renamed");
    e->DoCommand(CURLGetInfoEnvelope::kCmdApply);
    EXPECT_TRUE(Drive([&] { return Has("id=1017"); })) << peer.Text();
    EXPECT_TRUE(doc->IsChangedLocally());
    delete doc;
}

TEST_F(URLInfoTest, WithoutTheModifyRightTheFormOnlyShows) {
    CURLGetInfoFormDoc* doc = Open(2);
    EXPECT_TRUE(Has("read-only")) << peer.Text();
    CURLGetInfoEnvelope* e = doc->GetInfoEnvelope();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->IsReadOnly());
    EXPECT_EQ(Text(e, kURLInfoText), "http://quenvar.example/");
    EXPECT_EQ(e->GetKind(), kURLKindOther);
    Complete(e, kURLInfoText, "http://elsewhere.example/");
    ChooseKind(e, kURLKindServer);
    e->DoCommand(CURLGetInfoEnvelope::kCmdApply);
    // A round trip that the peer answers shows that nothing was sent before it.
    auto* again = Open(1);
    EXPECT_FALSE(Has(" text=")) << peer.Text();
    EXPECT_FALSE(doc->GetInfoURL()->IsChanged());
    delete again;
    delete doc;
}

TEST_F(URLInfoTest, ADroppedLinkBecomesTheURLAndItsNameTheTitleUnlessReadOnly) {
    CURLGetInfoFormDoc* doc = Open(1);
    CURLGetInfoEnvelope* e = doc->GetInfoEnvelope();
    ASSERT_NE(e, nullptr);
    LinkParcel link("http://quenvar.example/news", "News");
    const TQPoint at{20, 20};
    EXPECT_EQ(e->DragAction(kDragEnter, 0, at, &link), kDragResultCopy);
    EXPECT_TRUE(e->IsDropAreaHilited());
    EXPECT_EQ(e->DragAction(kDragDrop, 0, at, &link), kDragResultCopy);
    EXPECT_FALSE(e->IsDropAreaHilited());
    EXPECT_EQ(Text(e, kURLInfoText), "http://quenvar.example/news");
    EXPECT_EQ(Text(e, kURLInfoTitle), "News");
    EXPECT_EQ(e->GetKind(), kURLKindOther);
    // Data without a URL is not taken.
    class TextOnly : public CParcel {
        int GetData(int32_t, TQHandle, int32_t) override { return 6004; }
    } text;
    EXPECT_NE(e->DragAction(kDragEnter, 0, at, &text), kDragResultCopy);
    EXPECT_FALSE(e->IsDropAreaHilited());
    delete doc;

    // A read-only form takes no drop.
    CURLGetInfoFormDoc* readOnly = Open(2);
    CURLGetInfoEnvelope* r = readOnly->GetInfoEnvelope();
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r->DragAction(kDragEnter, 0, at, &link), kDragResultCopy);
    EXPECT_EQ(r->DragAction(kDragDrop, 0, at, &link), 0);
    EXPECT_EQ(Text(r, kURLInfoText), "http://quenvar.example/");
    delete readOnly;
}

}  // namespace
