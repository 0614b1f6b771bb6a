// The connection's server forms and password against the test peer, in this
// process: a form that the settings document holds appears in the New menu
// once logged in, and choosing it asks the server for a new object of that
// form (request 13); the set-up dialog opens on the document; the password
// change dialog sends the old and the new
// password once (request 33), refuses two different new passwords without
// sending anything, and neither password reaches the transcript or the log.
#include <string>

#include <gtest/gtest.h>

#include "client/clientconn.h"
#include "client/connsetup.h"
#include "client/passwordchange.h"
#include "client/settingsfile.h"
#include "foundation/dialogs.h"
#include "foundation/tqstrings.h"
#include "platform/clock.h"
#include "platform/eventloop.h"
#include "tests/client/server_forms_fixture.h"
#include "tests/endtoend/app_process.h"
#include "tests/endtoend/app_stage.h"
#include "tests/endtoend/home_session.h"

namespace {

using namespace appe2e;

std::string FormMenuLabel(long command) {
    unsigned char text[256];
    gMenuBar->GetMenuLabel(static_cast<int32_t>(command), text, 255);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Adds the resources to settings/<name> of this process's home.
void AddToDoc(const std::string& name, const std::vector<serverforms::Resource>& resources) {
    CFile* f = serverforms::SettingsFileNamed(name);
    CSettingsFile doc;
    CFile* handed = f;
    ASSERT_EQ(doc.IByFile(&handed, 0), 0);
    if (handed) handed->Dispose();
    serverforms::AddResources(&doc, resources);
}

std::string FieldText(CForm* form, int16_t id) {
    unsigned char text[256];
    form->GetString(form->GetBoxPtr(id), text, 255);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void SetField(CForm* form, int16_t id, const char* text) {
    unsigned char p[64];
    CtoPstrncpy(p, text, 63);
    form->SetString(form->GetBoxPtr(id), p);
}

TEST(ServerForms, AFormOfTheDocumentMakesANewObjectAndThePasswordChangesOnce) {
    HomeSession session;
    std::string why;
    ASSERT_TRUE(session.Start("server version=5910\nuser name=demo password=Secret desktop=321\n", &why, [] {
        AddToDoc("home.qv",
                 {{FourCC('Q', 'V', 'u', 'f'), 2001, serverforms::FormTemplate("Expense Report", 7), ""}});
    })) << why;
    WorldPeer& peer = session.peer;
    CQVApp* app = session.app;
    auto pass = [&] { session.Pass(); };
    ASSERT_TRUE(WaitUntil(
        [&] {
            pass();
            return app->NumLoggedIn() == 1 && gMenuBar && FormMenuLabel(kCmdFirstServerForm) == "Expense Report";
        },
        30000))
        << peer.Text() << "error " << GlobErrCode;

    EXPECT_EQ(app->DoCommand(kCmdFirstServerForm), 1);
    // Kind 22 (a user-range form), the form id, its value and its title.
    EXPECT_TRUE(WaitUntil([&] {
        pass();
        return peer.Text().find("create kind=22 form=2001 value=7 container=-1 name=Expense Report") !=
               std::string::npos;
    }))
        << peer.Text();

    EXPECT_EQ(app->DoCommand(kCmdChangePassword), 1);
    CChgPassword* dialog = CChgPassword::Current();
    ASSERT_NE(dialog, nullptr);
    CForm* form = dialog->GetForm();
    ASSERT_NE(form, nullptr);
    unsigned char user[64];
    form->GetString(form->GetBoxPtr(1002), user, 63);
    EXPECT_EQ(PtoCString(user), "demo");
    for (int16_t id : {1004, 1006, 1008}) EXPECT_TRUE(form->GetBoxPtr(id)->GetAttrs() & 0x200000) << id;
    // Different repetitions: nothing is sent and the dialog stays.
    SetField(form, 1004, "Secret");
    SetField(form, 1006, "Harbour-42");
    SetField(form, 1008, "Harbour-43");
    GlobErrCode = 0;
    dialog->DoCommand(100);
    EXPECT_EQ(GlobErrCode, kErrPasswordsDiffer);
    EXPECT_EQ(CChgPassword::Current(), dialog);
    SetField(form, 1008, "Harbour-42");
    dialog->DoCommand(100);
    EXPECT_TRUE(WaitUntil([&] {
        pass();
        return peer.Text().find("password user=demo old=right new-length=10 changed") != std::string::npos;
    }))
        << peer.Text();
    EXPECT_EQ(Count(peer.Text(), "password user="), 1u);
    EXPECT_EQ(CChgPassword::Current(), nullptr);

    // The set-up dialog opens on the document the login used, with its user ID
    // and an empty password field (the stored digest never shows), and its
    // Cancel leaves the document alone.
    EXPECT_EQ(app->DoCommand(kCmdServiceSetup), 1);
    CCommSetup* setup = CCommSetup::Current();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(FieldText(setup->GetForm(), 1004), "demo");
    EXPECT_EQ(FieldText(setup->GetForm(), 1006), "");
    EXPECT_EQ(FieldText(setup->GetForm(), 1101), "127.0.0.1");
    setup->DoCommand(101);
    pass();

    EXPECT_TRUE(session.End()) << peer.Text();
    EXPECT_EQ(peer.Stop(), 0);
    for (const std::string& text : {peer.Text(), session.home.Log()}) {
        EXPECT_EQ(text.find("Harbour-4"), std::string::npos);
        EXPECT_EQ(text.find("Secret"), std::string::npos);
    }
}

}  // namespace
