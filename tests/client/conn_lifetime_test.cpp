// How a connection ends: its hooks run while the class that fills them is
// still there, never after; and the value it leaves in a link's user value
// finds nothing once it is gone.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/client/conn_test_support.h"

namespace {

using Log = std::vector<std::string>;

// A client-like connection: it deletes its objects when it ends, and its hooks
// write into state of its own (on the heap, so that a hook run after its
// destructor would touch freed memory).
class OwningConn : public CQVConnObject {
public:
    explicit OwningConn(Log* outside) : outside_(outside) { SetDeleteOnDestroy(true); }
    ~OwningConn() override {
        Close();
        outside_->insert(outside_->end(), own_->begin(), own_->end());
        outside_->push_back("subclass gone");
    }
    void Note(const std::string& what) { own_->push_back(what); }
    void DeletingServerObject(CQVServObject* obj) override;
    void ConnectingState(int state, int, int, int, const char*) override {
        Note("state " + std::to_string(state));
    }

private:
    std::unique_ptr<Log> own_ = std::make_unique<Log>();
    Log* outside_;
};

// A server object that, as the client's objects do, reaches the client
// connection it belongs to from its destructor.
class ClientObject : public CQVServObject {
public:
    ClientObject(OwningConn* conn, int16_t id) : CQVServObject(conn), name(std::to_string(id)) { fObjID = id; }
    ~ClientObject() override {
        if (auto* conn = static_cast<OwningConn*>(GetCQVConnObj())) conn->Note("object " + name);
    }
    const std::string name;
};

void OwningConn::DeletingServerObject(CQVServObject* obj) {
    Note("deleting");
    CQVConnObject::DeletingServerObject(obj);
}

TEST(ConnectionLifetime, EndingRunsTheSubclassHooksBeforeTheSubclassIsGone) {
    Log log;
    auto* conn = new OwningConn(&log);
    new ClientObject(conn, 5);
    new ClientObject(conn, 6);
    ASSERT_EQ(conn->GetNumServObjects(), 2);
    delete conn;
    // Both objects were deleted through the subclass's hook, and everything
    // the hooks wrote was written before the subclass's destructor ended.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "subclass gone");
    EXPECT_EQ(std::count(log.begin(), log.end(), "deleting"), 2);
    for (const char* want : {"object 6", "object 5"})
        EXPECT_NE(std::find(log.begin(), log.end(), want), log.end()) << want;
}

// DeleteMe (the way Idle and ShutDown end connections) closes before it
// deletes, so the same holds there.
TEST(ConnectionLifetime, DeleteMeClosesWhileTheWholeObjectIsThere) {
    Log log;
    auto* conn = new OwningConn(&log);
    new ClientObject(conn, 7);
    CQVConnObject* ref = conn;
    conn->DeleteMe(&ref);
    EXPECT_EQ(ref, nullptr);
    EXPECT_NE(std::find(log.begin(), log.end(), "object 7"), log.end());
    EXPECT_EQ(log.back(), "subclass gone");
}

// A connection deleted without Close still lets go of everything: its objects
// stay without it (or go, when it deletes them), and nothing is called on it.
TEST(ConnectionLifetime, DestructorWithoutCloseCallsNoHook) {
    Log log;
    auto* conn = new clienttest::TestConn;
    auto* kept = new clienttest::LogObject(conn, 9, &log);
    conn->Close();  // TestConn closes in its destructor; a base object does not
    EXPECT_EQ(kept->GetCQVConnObj(), nullptr) << "an object that outlives its connection forgets it";
    delete conn;
    delete kept;

    auto* bare = new CQVConnObject;
    auto* orphan = new clienttest::LogObject(bare, 10, &log);
    delete bare;
    EXPECT_EQ(orphan->GetCQVConnObj(), nullptr);
    delete orphan;
}

TEST(ConnectionLifetime, LinkUserValueFindsOnlyLiveConnections) {
    auto* a = new clienttest::TestConn;
    auto* b = new clienttest::TestConn;
    uint32_t idA = a->GetLinkID(), idB = b->GetLinkID();
    EXPECT_NE(idA, 0u);
    EXPECT_NE(idA, idB);
    EXPECT_EQ(CQVConnObject::FromLinkUserValue(idA), a);
    EXPECT_EQ(CQVConnObject::FromLinkUserValue(idB), b);
    delete a;
    EXPECT_EQ(CQVConnObject::FromLinkUserValue(idA), nullptr) << "a stale value resolves to nothing";
    EXPECT_EQ(CQVConnObject::FromLinkUserValue(idB), b);
    // A connection made afterwards, maybe at the same address, has an id of its own.
    auto* c = new clienttest::TestConn;
    EXPECT_NE(c->GetLinkID(), idA);
    EXPECT_EQ(CQVConnObject::FromLinkUserValue(idA), nullptr);
    EXPECT_EQ(CQVConnObject::FromLinkUserValue(0), nullptr);
    delete b;
    delete c;
}

}  // namespace
