// The SOCKS4 proxy's answer to a connect request: only "request granted" (90)
// lets the link go on; every other code a proxy may send (91 refused, 92 and
// 93 for an identd it cannot reach or that disagrees, or any byte at all) is
// the SOCKS refusal; a reply still being read asks to wait.
#include <gtest/gtest.h>

#include <cstdint>

#include "link/serio.h"
#include "link/transports/tcp.h"
#include "link/zoverrors.h"

namespace {

TEST(Socks4Reply, OnlyTheGrantedCodeConnects) {
    CSerIO stream;
    struct Case {
        uint8_t code;
        int result;
    } cases[] = {{90, 0},
                 {91, kZOVErrSocksRefused},
                 {92, kZOVErrSocksRefused},
                 {93, kZOVErrSocksRefused},
                 {0, kZOVErrSocksRefused},
                 {89, kZOVErrSocksRefused},
                 {255, kZOVErrSocksRefused}};
    for (const Case& c : cases) {
        const uint8_t reply[8] = {0, c.code, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(ZOVWaitSOCKS4Reply(reply, &stream), c.result) << int{c.code};
    }
    // The reply has not all come yet: whatever its bytes say so far, wait.
    volatile int16_t reading = 1;
    stream.readStatus = &reading;
    const uint8_t granted[8] = {0, 90};
    EXPECT_EQ(ZOVWaitSOCKS4Reply(granted, &stream), kZOVErrSocksWait);
    reading = 0;
    EXPECT_EQ(ZOVWaitSOCKS4Reply(granted, &stream), 0);
    stream.readStatus = nullptr;
}

}  // namespace
