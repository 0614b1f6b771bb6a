// The connection layer's start makes every transport's port type known to the
// link library, so a port type never answers "not available" for want of a
// registration.
#include <gtest/gtest.h>

#include "link/transports/transports.h"
#include "link/zov.h"

TEST(Transports, EveryPortTypeIsRegisteredOnce) {
    ZOVRegisterTransports();
    ZOVRegisterTransports();  // a second call changes nothing
    for (int port : {0, 1, 4, 5, 6, 8, 9, 15, 16, 18, 19})
        EXPECT_TRUE(ZOVIsPortRegistered(port)) << "port type " << port;
    EXPECT_FALSE(ZOVIsPortRegistered(77));
}
