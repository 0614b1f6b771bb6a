// A connection to the test peer for the administrator's windows: the program's
// resources and a stage for their windows, a login with a chosen privilege
// word, and open replies made into objects by their type, as the program's
// connection makes them.
#pragma once

#include <cstdio>
#include <string>

#include "client/openrequest.h"
#include "client/registries.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "platform/resources.h"
#include "tests/endtoend/client_fixture.h"
#include "tests/harness/recording_app.h"
#include "tests/support/scripted_display.h"

namespace folders::admintest {

inline CQVServObject* OpenByType(CQVConnObject* conn, tReplyData* reply, CQVOpenSendReply* request) {
    tObjectMaker make = ClientRegistries().objectTypes.Find(reply->bytes[2]);
    CQVServObject* obj = make ? make(conn, reply) : nullptr;
    if (obj && obj->RequestMatch(7, reply, request) != 0) {
        delete obj;
        return nullptr;
    }
    return obj;
}

class AdminPeerTest : public cliente2e::ClientPeerTest {
protected:
    void SetUp() override {
        ClientPeerTest::SetUp();
        ASSERT_EQ(qvharness::OpenStage()->IApp(0), 0);
        savedRes_ = gpAppResFile;
        program_ = new CWinResFile;
        ASSERT_EQ(program_->IByInstance(QvProgramInstance()), 0);
        gpAppResFile = program_;
        OpenRequestHooks() = {};
        OpenRequestHooks().openObjectReply = OpenByType;
        TQClearRecordedDialogs();
    }
    void TearDown() override {
        TQScriptDialogAnswers({});
        OpenRequestHooks() = {};
        delete conn;  // its objects and their windows go with it
        conn = nullptr;
        gpAppResFile = savedRes_;
        if (program_) program_->Dispose();
        program_ = nullptr;
        qvharness::CloseStage();
        ClientPeerTest::TearDown();
    }
    // Logs in with the privileges; the script goes on with `rest`.
    void Start(uint32_t privileges, const std::string& rest) {
        char login[200];
        std::snprintf(login, sizeof login,
                      "handshake version=5600\nlogin user=ivy method=0\n"
                      "login-reply version=5600 privileges=0x%x site=\"Main Site\"\n",
                      privileges);
        StartPeer(login + rest);
        MakeConn("USERID ivy\nPASSWORD pw\nLEGACYLOGIN 1\n");
        conn->SetLoginTimeout(1u << 30);
        ASSERT_EQ(conn->Connect(false), 0);
        ASSERT_TRUE(Drive([&] { return conn->GetSessionState() == kStateLoggedIn; }, 60000)) << peer.TranscriptText();
    }
    // Lets the connection run a while with nothing to wait for.
    void Settle() {
        for (int i = 0; i < 30; ++i) Drive([] { return true; });
    }

private:
    CResFile* savedRes_ = nullptr;
    CWinResFile* program_ = nullptr;
};

}  // namespace folders::admintest
