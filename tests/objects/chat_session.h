// A connection of this process to the peer serving a world, logged in as one
// user and in one of the world's chats: for the tests that chat through the
// peer with several users. The peer runs on the real clock in its own process,
// and so does the connection here.
#pragma once

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "client/conn_codes.h"
#include "client/connobject.h"
#include "objects/chat.h"
#include "objects/chatrecords.h"
#include "platform/eventloop.h"
#include "tests/endtoend/client_fixture.h"

namespace chatsession {

// Runs the idle loop until `done`, within `limitMs` of real time.
inline bool Drive(const std::function<bool()>& done, int limitMs = 30000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        CQVConnObject::Idle(3);
        if (done()) return true;
        QvPollDescriptors(1);
    }
    return false;
}

// A new connection to the peer's port, logged in as the user; null when the
// login does not complete. The caller deletes it.
inline cliente2e::RecordingConn* LogIn(int port, const std::string& user, const std::string& password) {
    auto* conn = new cliente2e::RecordingConn;
    conn->IQVConnObject(7008, 1252, 3 | 0x20 | 0x80, [] { QvPollDescriptors(1); }, nullptr);
    const std::string text = "SERVER 127.0.0.1\nTCPREMPORT " + std::to_string(port) + "\n";
    const std::string settings = "USERID " + user + "\nPASSWORD " + password + "\n";
    if (conn->UseConnectionText(kPortTCPStream, text.c_str()) != 0 || conn->UseSettingsText(settings.c_str()) != 0 ||
        conn->Connect(false) != 0 || !Drive([&] { return conn->GetSessionState() == kStateLoggedIn; })) {
        delete conn;
        return nullptr;
    }
    return conn;
}

// The chat joined by its name (request 63) in its window; null when it does
// not open. The caller deletes it.
inline CChat* JoinByName(CQVConnObject* conn, const std::string& name) {
    auto* chat = new CChat(conn);
    uint8_t record[kObjOpenSpecialSize] = {};
    record[chatrecords::kJoinName] = static_cast<uint8_t>(name.size());
    std::memcpy(record + chatrecords::kJoinName + 1, name.data(), name.size());
    if (chat->SendObjOpenSpecial(record) != 0 || !Drive([&] { return chat->GetTranscript() != nullptr; })) {
        delete chat;
        return nullptr;
    }
    return chat;
}

}  // namespace chatsession
