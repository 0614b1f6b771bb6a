// A connection without a link for the queue and dispatch tests: it can be put
// in any session state, and it records what it reports and which of its hooks
// ran. Endpoints and server objects that record what reaches them.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "client/connobject.h"
#include "foundation/tqstrings.h"

namespace clienttest {

// Each override only records, and none calls the base version, so a test sees that a hook ran
// without the base handling behind it. Entries in hooks keep the order of the calls.
class TestConn : public CQVConnObject {
public:
    // Close has to run here: once this destructor is done, virtual calls no longer reach the
    // overrides below. The recording vectors are still alive during this body.
    ~TestConn() override { Close(); }
    void ReportAnError(int, int32_t code, const unsigned char* text) override {
        reported.push_back(code);
        // Pushed together with the code, so texts[i] belongs to reported[i].
        texts.push_back(PtoCString(text));
    }
    void HandleLogoff(tReplyData*) override { ++logoffs; }
    void HandleOpenUnsolicited(tReplyData*) override { hooks.push_back("open"); }
    void DoUnsolicitedDownload(tReplyData*) override { hooks.push_back("download"); }
    void DoAutoOpen(tReplyData*) override { hooks.push_back("autoopen"); }
    void HandleUnsolicitedObjData(tReplyData*) override { hooks.push_back("objdata"); }
    void HandleWarnLogoff(tReplyData*) override { hooks.push_back("warn"); }
    void HandleNewNotify(tReplyData*) override { hooks.push_back("newmail"); }
    void HandleObjCloseReply(int16_t id, int32_t error) override {
        hooks.push_back("closed " + std::to_string(id) + " " + std::to_string(error));
    }

    std::vector<int32_t> reported;
    std::vector<std::string> texts;
    std::vector<std::string> hooks;
    int logoffs = 0;
};

// Writes what reaches it into a shared log, "<name>:<code>:<first word at 4>".
class LogEndpoint : public CQVSendReply {
public:
    // The log is borrowed and must outlive the endpoint, because the destructor still writes to
    // it.
    LogEndpoint(CQVConnObject* conn, std::string name, std::vector<std::string>* log, bool oneShot = false)
        : CQVSendReply(conn), name_(std::move(name)), log_(log), oneShot_(oneShot) {}
    ~LogEndpoint() override { log_->push_back(name_ + ":deleted"); }
    void HandleReply(int code, tReplyData* reply) override {
        int16_t tag;
        // Copies the third word, w2 of Reply: code 3 with Reply(1, 2, 7) logs "<name>:3:7".
        std::memcpy(&tag, reply->bytes + 4, 2);
        log_->push_back(name_ + ":" + std::to_string(code) + ":" + std::to_string(tag));
        if (oneShot_) SetDispose();
    }
    void RequestFail(int code, tReplyData* reply) override {
        int16_t error;
        // A failure carries its error in the first word instead: code 3 with Reply(-5) logs
        // "<name>:fail 3 -5".
        std::memcpy(&error, reply->bytes, 2);
        log_->push_back(name_ + ":fail " + std::to_string(code) + " " + std::to_string(error));
        if (oneShot_) SetDispose();
    }

private:
    std::string name_;
    std::vector<std::string>* log_;
    bool oneShot_;
};

class LogObject : public CQVServObject {
public:
    LogObject(CQVConnObject* conn, int16_t id, std::vector<std::string>* log) : CQVServObject(conn), log_(log) {
        fObjID = id;
    }
    // The id is read when the call arrives, so a later change of fObjID shows in the log.
    void HandleObjData(tReplyData*) override { log_->push_back("objdata " + std::to_string(fObjID)); }
    void HandleReply(int code, tReplyData*) override {
        log_->push_back("reply " + std::to_string(code) + " to " + std::to_string(fObjID));
    }
    void HandleRequest(int code, tReqData*) override {
        log_->push_back("request " + std::to_string(code) + " to " + std::to_string(fObjID));
    }

private:
    std::vector<std::string>* log_;
};

// Places the words at offsets 0, 2 and 4 in host byte order, just as LogEndpoint copies them back
// out.
inline tReplyData Reply(int16_t w0, int16_t w1 = 0, int16_t w2 = 0) {
    tReplyData r{};
    std::memcpy(r.bytes, &w0, 2);
    std::memcpy(r.bytes + 2, &w1, 2);
    std::memcpy(r.bytes + 4, &w2, 2);
    return r;
}

}  // namespace clienttest
