// A bare connection to the test server, logged in as demo with the desktop
// open: the fixture the tests of the server's answers share. `Conn` is the
// connection class (one that takes the objects the server opens by itself may
// stand in for the plain one).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/connobject.h"
#include "link/transports/transports.h"
#include "platform/eventloop.h"
#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_opener.h"

namespace appe2e {

template <class Conn = CQVConnObject>
class WorldConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZOVRegisterTransports();
        CQVConnObject::Initialize(10);
        state_ = NewFolder("state") + "/world.state";
    }
    void TearDown() override {
        DropConnection();
        CQVConnObject::ShutDown();
        if (started_) peer_.Stop();
    }
    // The test's own objects on the connection, deleted before it goes.
    virtual void DropObjects() {}
    void DropConnection() {
        DropObjects();
        if (!conn_) return;
        CQVConnObject* conn = conn_;
        conn_ = nullptr;
        conn->DeleteMe(&conn);
    }
    // Runs the connection until `done` holds; false when `ms` passed first.
    bool Pass(const std::function<bool()>& done, int ms = 15000) {
        return WaitUntil(
            [&] {
                CQVConnObject::Idle(3);
                QvPollDescriptors(1);
                return done();
            },
            ms);
    }
    // Starts the server on `world` (again, on the same state, when it ran
    // before) and logs in as demo with the desktop open: the desktop's id.
    int16_t Start(const char* world) {
        DropConnection();
        if (started_) peer_.Stop();
        peer_ = WorldPeer();
        started_ = true;
        peer_.KeepState(state_);
        std::string why;
        EXPECT_TRUE(peer_.Start(world, &why)) << why;
        conn_ = new Conn;
        conn_->IQVConnObject(7008, 1252, 3 | 0x20 | 0x80, [] { QvPollDescriptors(1); }, nullptr);
        const std::string text = "SERVER 127.0.0.1\nTCPREMPORT " + std::to_string(peer_.Port()) + "\n";
        conn_->UseConnectionText(8, text.c_str());
        conn_->UseSettingsText("USERID \"demo\"\nPASSWORD \"Secret\"\n");
        conn_->Connect(false);
        EXPECT_TRUE(Pass([&] { return conn_->GetSessionState() == kStateLoggedIn; })) << peer_.Text();
        int16_t desktop = -1;
        DesktopOpener opener(conn_, &desktop);
        EXPECT_EQ(opener.Open(100), 0);
        EXPECT_TRUE(Pass([&] { return desktop >= 0; })) << peer_.Text();
        return desktop;
    }

    WorldPeer peer_;
    bool started_ = false;
    std::string state_;
    Conn* conn_ = nullptr;
};

}  // namespace appe2e
