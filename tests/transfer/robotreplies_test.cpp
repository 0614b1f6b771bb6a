// How the robots' server objects read the server's answers: the read-only
// warnings 1084 and 1094 count as success, any other error as failure.
#include <gtest/gtest.h>

#include "client/hostorder.h"
#include "tests/transfer/xfr_test_support.h"
#include "transfer/robotmanager.h"

namespace {

using namespace xfrtest;

// The manager the uploads report to; its status callback does nothing, so the test sees just what
// RequestMatch returns and the state it leaves.
class QuietRobot : public CRobotManager {
public:
    using CRobotManager::CRobotManager;
    int RobotStatus(CRoboticSerObj*, int, const std::string&) override { return 0; }
};

class RobotReplies : public PeerTransferTest {};

TEST_F(RobotReplies, ReadOnlyWarningsCountAsSuccess) {
    ASSERT_NO_FATAL_FAILURE(LogIn(std::string(kWorldHead)));
    QuietRobot robot(conn);
    struct Case {
        int16_t error;
        int32_t state;  // 2 succeeded, 0 failed
    } cases[] = {{0, 2}, {1084, 2}, {1094, 2}, {1107, 0}, {1212, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // The loop never deletes the upload itself. It has the robot close its monitored objects
        // and runs until the count is zero, so each case starts with none left.
        auto* upload = new CUploadObj(conn, &robot, nullptr, 100, 1);
        tReplyData reply{};
        HostPut16(reply.bytes, c.error);
        HostPut16(reply.bytes + 2, 60);
        const int e = upload->RequestMatch(21, &reply, nullptr);
        EXPECT_EQ(upload->GetState(), c.state);
        // A warning is swallowed: 1084 gives state 2 and returns 0, while 1107 gives state 0 and
        // comes back as 1107.
        EXPECT_EQ(e, c.state == 2 ? 0 : c.error);
        robot.CloseMonitoredObjects();
        Drive([&] { return robot.CountMonitoredObjects() == 0; }, 5000);
    }
}

}  // namespace
