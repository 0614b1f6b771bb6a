// The application's current settings document: what a document without keyword
// text or without CONNVIA reads as, sharing a document a connection holds, and
// the login values.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "client/clientconn.h"
#include "client/qvapp.h"
#include "client/settingsfile.h"
#include "foundation/handles.h"
#include "foundation/tqstrings.h"
#include "framework/windows/app.h"
#include "tests/support/test_home.h"
#include "tqfile/cfile.h"

namespace {

constexpr TQOSType kTEXT = 0x54455854;  // 'TEXT'

class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        mkdir((qvtest::Home() + "/settings").c_str(), 0700);
        ClearPostedCommands();
        app = new CQVApp;
        gQVApp = app;
        gpSettingsFile = NewDiskFile();
    }
    void TearDown() override {
        delete app;  // disposes of gpSettingsFile
        ClearPostedCommands();
    }
    // A resource file in "settings" holding the keyword text (none: another
    // resource only).
    void MakeDoc(const char* name, const char* text) {
        CFile* f = NewDiskFile();
        ASSERT_EQ(SpecifyFile(f, kSettingsFolder, name), 0);
        if (text) {
            ASSERT_EQ(CreateDefualtSettingsFile(f, text, kSettingsFileType, kSettingsCreator), 0);
            f->Dispose();
            return;
        }
        auto* rez = new CRezFmt;
        CFile* handed = f;
        ASSERT_EQ(rez->CreateFile(&handed, kSettingsCreator, kSettingsFileType), 0);
        TQHandle h = 0;
        ASSERT_EQ(TQPtrToHandle("x", &h, 1), 0);
        ASSERT_EQ(rez->AddResource(h, kTEXT, 1, reinterpret_cast<ConstStringPtr>("")), 0);
        ASSERT_EQ(rez->Commit(), 0);
        rez->Dispose();
    }
    void Choose(const char* name) { ASSERT_EQ(SpecifyFile(gpSettingsFile, kSettingsFolder, name), 0); }

    CQVApp* app = nullptr;
};

TEST_F(AppSettingsTest, ADocumentWithoutKeywordTextReadsAsAWholeConnviaLineAndAsksForSetUp) {
    MakeDoc("bare.qv", nullptr);
    Choose("bare.qv");
    ASSERT_EQ(app->LoadSettings(), 0);
    EXPECT_EQ(app->GetSettingsText(), "CONNVIA = \"TCP-IP.ZOV\"");
    ASSERT_NE(app->GetSettings(), nullptr);
    // The service set-up is offered to complete it.
    EXPECT_EQ(PostedCommandCount(), 1);
}

TEST_F(AppSettingsTest, ADocumentWithoutConnviaIsNotASettingsDocument) {
    MakeDoc("noconn.qv", "SERVER = \"h\"\rUSERID = \"ann\"\r");
    Choose("noconn.qv");
    EXPECT_EQ(app->LoadSettings(), kErrNotSettingsFile);
    EXPECT_EQ(app->GetSettings(), nullptr);
    EXPECT_EQ(app->GetSettingsText(), "");
    Choose("missing.qv");
    EXPECT_EQ(app->LoadSettings(), kFileNotFound);
}

TEST_F(AppSettingsTest, OpeningTheDocumentAConnectionHoldsReusesIt) {
    MakeDoc("shared.qv", "SERVER = \"h\"\rCONNVIA = \"TCP-IP.ZOV\"\r");
    Choose("shared.qv");
    ASSERT_EQ(app->LoadSettings(), 0);
    CSettingsFile* doc = app->GetSettings();
    auto* conn = new CQVClientConnObj;
    conn->UseSettingsDoc(doc);
    EXPECT_EQ(doc->References(), 2);
    // Loading it again finds the connection's copy instead of opening another.
    app->CloseSettings();
    EXPECT_EQ(doc->References(), 1);
    ASSERT_EQ(app->LoadSettings(), 0);
    EXPECT_EQ(app->GetSettings(), doc);
    EXPECT_EQ(doc->References(), 2);
    conn->DeleteMe(nullptr);
    EXPECT_EQ(doc->References(), 1);
}

TEST_F(AppSettingsTest, LoginValuesReplaceEachOther) {
    struct P {
        unsigned char b[64];
        explicit P(const char* s) { CtoPstrncpy(b, s, 63); }
    };
    auto get = [&] {
        unsigned char u[16], p[16], d[40];
        app->GetUserInfo(u, p, d);
        return PtoCString(u) + "|" + PtoCString(p) + "|" + PtoCString(d);
    };
    app->SetUserInfo(P("ann").b, P("pw").b, nullptr, nullptr);
    EXPECT_EQ(get(), "ann|pw|");
    // A digest without a password clears the password.
    app->SetUserInfo(nullptr, nullptr, P("0123456789abcdef0123456789abcdef").b, nullptr);
    EXPECT_EQ(get(), "ann||0123456789abcdef0123456789abcdef");
    // A new password clears the digest; values are cut to their fields.
    app->SetUserInfo(P("a-very-long-user-id").b, P("a-very-long-password").b, nullptr, nullptr);
    EXPECT_EQ(get(), "a-very-long-use|a-very-long-|");
}

}  // namespace
