// The priority hint: which (connection, object) pair the server was last told
// about, and when a window coming to the front tells it again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/objprio.h"
#include "foundation/debug_out.h"
#include "tests/client/conn_test_support.h"

namespace {

std::vector<std::string>* gPrioHints = nullptr;

void TakePrioHint(const char* text) {
    const std::string line = text;
    if (gPrioHints && line.rfind("Priority to object ", 0) == 0) gPrioHints->push_back(line);
}

// Two logged-in connections whose objects share ids: the hint names both the
// connection and the object, so the same id on another connection is another
// object and is told.
TEST(ObjectPriorityHint, ThePairOfConnectionAndIdDecidesWhetherTheServerIsTold) {
    clienttest::TestConn first, second;
    first.SetSessionState(kStateLoggedIn);
    second.SetSessionState(kStateLoggedIn);
    std::vector<std::string> log;
    clienttest::LogObject a5(&first, 5, &log), a6(&first, 6, &log), b5(&second, 5, &log), b6(&second, 6, &log),
        a7(&first, 7, &log);
    std::vector<std::string> hints;
    gPrioHints = &hints;
    const TQDebugSink before = TQSetDebugSink(TakePrioHint);
    ResetObjPrio();
    struct Step {
        const char* what;
        CQVServObject* object;
        bool told;
    } steps[] = {
        {"first connection, object 5", &a5, true},
        {"the same pair again", &a5, false},
        {"object 5 of the other connection", &b5, true},
        {"object 6 of the other connection", &b6, true},
        {"object 6 of the first connection", &a6, true},
        {"object 5 of the first connection", &a5, true},
    };
    for (const Step& s : steps) {
        hints.clear();
        CheckForObjPrio(s.object);
        EXPECT_EQ(hints.size(), s.told ? 1u : 0u) << s.what;
    }
    // A window made for an object remembers its pair untold; the next
    // window to the front of another connection is told.
    SetObjPrio(&first, 7);
    hints.clear();
    CheckForObjPrio(&a7);
    EXPECT_TRUE(hints.empty());
    // The connection going forgets its pair: its object is told again.
    ForgetObjPrio(&second);
    CheckForObjPrio(&a7);
    EXPECT_TRUE(hints.empty());
    ForgetObjPrio(&first);
    CheckForObjPrio(&a7);
    EXPECT_EQ(hints.size(), 1u);
    TQSetDebugSink(before);
    gPrioHints = nullptr;
    ResetObjPrio();
}

}  // namespace
