// The UDP data link on loopback: buffer pool limits, addresses and texts,
// keywords, and send failures.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "link/transports/udp.h"
#include "link/zoverrors.h"
#include "platform/eventloop.h"

namespace {

// Asks the kernel which port the socket really got, which is how a test that opened with port 0
// learns where to send. The address starts zeroed, so a failed lookup gives 0.
int BoundPort(int sock) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(sock, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

// Only the configuration text is filled in; the other four fields stay null. The tests that
// receive pass 1 for listen, the client tests pass 0.
int Open(CDLUDP& link, const char* text, uint32_t listen) {
    tCfgRec cfg{text, nullptr, nullptr, nullptr, nullptr};
    return link.IDLink(nullptr, &cfg, listen);
}

// Nothing is released while the 36 packets are read, so the 37th read meets an empty pool with
// four datagrams still queued in the socket.
TEST(UdpLink, FortyDatagramsFillThirtySixBuffers) {
    CDLUDP link;
    ASSERT_EQ(Open(link, "TCPLOCPORT 0", 1), 0);
    int port = BoundPort(link.Socket());
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The first byte carries the index, so the reading side can tell which datagram landed in
    // which buffer.
    for (int i = 0; i < 40; ++i) {
        uint8_t d[20] = {};
        d[0] = static_cast<uint8_t>(i);
        ASSERT_EQ(sendto(s, d, sizeof d, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 20);
    }
    pollfd p{link.Socket(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);

    // The buffers stay with the test until RlsBuf gives one back; reading without releasing is
    // what drains the pool.
    std::vector<uint8_t*> held;
    for (int i = 0; i < 36; ++i) {
        uint8_t* pkt = nullptr;
        ASSERT_EQ(link.GetPacket(&pkt), 0);
        ASSERT_NE(pkt, nullptr) << i;
        EXPECT_EQ(pkt[0], i);  // in arrival order
        int len = 0;
        uint8_t sender[20];
        ASSERT_TRUE(link.PacketInfo(pkt, sender, &len));
        EXPECT_EQ(len, 20);
        held.push_back(pkt);
    }
    int before = link.readErrors;
    // Starts as a non-null junk pointer, so the null seen afterwards must have been written by
    // GetPacket.
    uint8_t* none = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(link.GetPacket(&none), 0);
    EXPECT_EQ(none, nullptr);
    // Running out of buffers is not a failure of the call: it returns 0 with a null packet, and
    // only the counter and the last receive error tell of it.
    EXPECT_EQ(link.readErrors, before + 1);
    EXPECT_EQ(link.RxErrors().last, kZOVErrNoBuffers);

    // The released buffer is the next one used, and the waiting datagram lands in it.
    link.RlsBuf(held[17]);
    uint8_t* next = nullptr;
    ASSERT_EQ(link.GetPacket(&next), 0);
    EXPECT_EQ(next, held[17]);
    // Indexes 0 to 35 were handed out before, so getting 36 here shows that the read without a
    // free buffer left the datagram in the socket.
    EXPECT_EQ(next[0], 36);
    // A pointer that is not one of the pool's is ignored.
    uint8_t foreign[8];
    link.RlsBuf(foreign);
    EXPECT_FALSE(link.PacketInfo(foreign, nullptr, nullptr));
    close(s);
}

// One byte over the limit is enough: the datagram is taken off the socket and recorded as a bad
// packet, while the caller just sees that there is no packet.
TEST(UdpLink, OversizedDatagramIsNotAPacket) {
    CDLUDP link;
    ASSERT_EQ(Open(link, "TCPLOCPORT 0", 1), 0);
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(BoundPort(link.Socket())));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<uint8_t> big(kUDPMaxDatagram + 1, 0xAA);
    ASSERT_GT(sendto(s, big.data(), big.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    pollfd p{link.Socket(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    uint8_t* pkt = nullptr;
    EXPECT_EQ(link.GetPacket(&pkt), 0);
    EXPECT_EQ(pkt, nullptr);
    EXPECT_EQ(link.RxErrors().last, kZOVErrBadPacket);
    close(s);
}

// Datagrams waiting together are read together: each is handed out in the
// order it arrived with its own sender (another host's among them), and one
// too long to be a packet is dropped without taking the rest with it.
TEST(UdpLink, DatagramsReadTogetherKeepTheirOrderAndSenders) {
    CDLUDP link;
    ASSERT_EQ(Open(link, "TCPLOCPORT 0", 1), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(BoundPort(link.Socket())));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const char* hosts[2] = {"127.0.0.1", "127.0.0.2"};
    int senders[2];
    sockaddr_in from[2];
    for (int h = 0; h < 2; ++h) {
        senders[h] = socket(AF_INET, SOCK_DGRAM, 0);
        from[h] = sockaddr_in{};
        from[h].sin_family = AF_INET;
        inet_pton(AF_INET, hosts[h], &from[h].sin_addr);
        ASSERT_EQ(bind(senders[h], reinterpret_cast<sockaddr*>(&from[h]), sizeof from[h]), 0) << hosts[h];
        // The bind asked for port 0, so the real port has to be read back before this address can
        // serve as the expected sender.
        from[h].sin_port = htons(static_cast<uint16_t>(BoundPort(senders[h])));
    }
    // Sender of each datagram, by index; the one marked -1 is too long.
    const int order[] = {0, 1, 1, 0, -1, 1, 0, 0, 1};
    for (int i = 0; i < static_cast<int>(std::size(order)); ++i) {
        // Length and content both identify the datagram: number 5, for example, is 15 bytes long
        // and filled with 5. The long one is number 4.
        std::vector<uint8_t> d(order[i] < 0 ? kUDPMaxDatagram + 1 : 10 + i, static_cast<uint8_t>(i));
        int h = order[i] < 0 ? 0 : order[i];
        ASSERT_EQ(sendto(senders[h], d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(d.size()));
    }
    // Loopback queues each datagram within its sendto.
    pollfd p{link.Socket(), POLLIN, 0};
    // One wait therefore serves the whole loop below, which does not poll again.
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    for (int i = 0; i < static_cast<int>(std::size(order)); ++i) {
        // The dropped datagram does not show up as an empty read: the GetPacket call after number
        // 3 must give number 5 straight away.
        if (order[i] < 0) continue;
        SCOPED_TRACE(i);
        uint8_t* pkt = nullptr;
        ASSERT_EQ(link.GetPacket(&pkt), 0);
        ASSERT_NE(pkt, nullptr);
        EXPECT_EQ(pkt[0], i);
        int length = 0;
        uint8_t sender[20];
        ASSERT_TRUE(link.PacketInfo(pkt, sender, &length));
        EXPECT_EQ(length, 10 + i);
        // The first 8 bytes of a sockaddr_in are family, port and IP address; the padding behind
        // them is left out of the comparison.
        EXPECT_EQ(std::memcmp(sender, &from[order[i]], 8), 0) << "sender " << hosts[order[i]];
        tQVNetAddr last{};
        link.GetSender(&last);
        // GetSender has to describe the packet just handed out, even though datagrams from the
        // other host may already have been read along with it.
        EXPECT_EQ(std::memcmp(last.addr, sender, 20), 0);
        link.RlsBuf(pkt);
    }
    EXPECT_EQ(link.RxErrors().count, 1);
    EXPECT_EQ(link.RxErrors().last, kZOVErrBadPacket);
    uint8_t* none = nullptr;
    EXPECT_EQ(link.GetPacket(&none), 0);
    EXPECT_EQ(none, nullptr);
    for (int h : senders) close(h);
}

// The expected texts also show the default remote port, 810, wherever TCPREMPORT is absent. A
// client without SERVER has no destination, so the open fails.
TEST(UdpLink, ServerNamesAndKeywords) {
    struct Case {
        const char* text;
        int rc;
        const char* dest;  // destination text (kind 3), when opened
    } cases[] = {
        {"SERVER 127.0.0.1", 0, "127.0.0.1:810"},
        {"SERVER 127.0.0.1 TCPREMPORT 4000", 0, "127.0.0.1:4000"},
        {"SERVER localhost TCPREMPORT 5", 0, "127.0.0.1:5"},
        {"SERVER 1.2.3", 0, "1.2.0.3:810"},  // starts with a digit: never looked up by name
        // The short dotted forms of the classic address parser.
        {"SERVER 10.1 TCPREMPORT 7", 0, "10.0.0.1:7"},
        {"SERVER 127.1", 0, "127.0.0.1:810"},
        {"SERVER 0x7f.1", 0, "127.0.0.1:810"},
        {"TCPREMPORT 99", kZOVErrBadSetup, nullptr},
        // Server-only keywords do nothing for a client.
        {"SERVER 127.0.0.1 TCPSOCKET 0 SESSION 1", 0, "127.0.0.1:810"},
    };
    for (auto& c : cases) {
        // A new link for each case, so that no setting carries over from the text before.
        CDLUDP link;
        EXPECT_EQ(Open(link, c.text, 0), c.rc) << c.text;
        if (c.rc) continue;
        EXPECT_NE(link.Socket(), 0) << c.text;  // never the adopted descriptor
        if (c.dest) {
            char text[81];
            EXPECT_EQ(link.GetAddrStr(3, text, sizeof text), 0);
            EXPECT_STREQ(text, c.dest) << c.text;
        }
    }
}

// The full text has 14 characters, so a buffer of 14 is one short for the terminator and 15 is
// just enough. Kind 3 includes the port, kind 2 leaves it out.
TEST(UdpLink, AddressTextsFitOrAreEmpty) {
    CDLUDP link;
    ASSERT_EQ(Open(link, "SERVER 127.0.0.1 TCPREMPORT 4000", 0), 0);
    const std::string full = "127.0.0.1:4000";
    char text[81];
    // Filled with a visible character so that the empty string after the failure proves a
    // terminator was written.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(link.GetAddrStr(3, text, static_cast<int>(full.size())), kZOVErrAddrText);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(link.GetAddrStr(3, text, static_cast<int>(full.size()) + 1), 0);
    EXPECT_EQ(full, text);
    EXPECT_EQ(link.GetAddrStr(2, text, sizeof text), 0);
    EXPECT_STREQ(text, "127.0.0.1");
    EXPECT_EQ(link.GetAddrStr(7, text, sizeof text), kZOVErrUnsupported);
    EXPECT_STREQ(text, "");

    // RemoteIP gives a counted string: the length in the first byte, the text after it. When nine
    // characters do not fit, the length is set to 0 along with the error.
    unsigned char lp[32];
    EXPECT_EQ(link.RemoteIP(lp, 31), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(lp + 1), lp[0]), "127.0.0.1");
    EXPECT_EQ(link.RemoteIP(lp, 5), kZOVErrAddrText);
    EXPECT_EQ(lp[0], 0);

    char addr[81];
    // With a null address the text is that of the link's own destination.
    link.NetAddrToStr(nullptr, addr);
    EXPECT_STREQ(addr, "127.0.0.1:4000");
}

TEST(UdpLink, ConnectAddressAndHeaderId) {
    CDLUDP link;
    ASSERT_EQ(Open(link, "SERVER 10.1.2.3", 0), 0);  // nothing is sent in this test
    uint8_t req[kZOVMaxRecord] = {};
    link.GetConnAddr(req);
    uint32_t v;
    std::memcpy(&v, req, 4);
    EXPECT_EQ(v, 0x0A010203u);  // the first dotted part most significant
    EXPECT_EQ(req[4] | req[5] | req[6] | req[7], 0);

    // The identifier must survive Reset, after which the control header holds it high byte first.
    link.SetConnectionId(0xBEEF);
    link.Reset();
    EXPECT_EQ(link.ctlHeader[0], 0xBE);
    EXPECT_EQ(link.ctlHeader[1], 0xEF);
    link.PreConnReq();
    EXPECT_EQ(link.headerLength, 7);
    EXPECT_EQ(link.txTimeout, kUDPActiveTO);
}

// The only trace of the refusal is in TxErrors, so a caller that looks at the return value alone
// sees success.
TEST(UdpLink, RefusedSendIsCountedNotReturned) {
    CDLUDP link;
    // Broadcast without SO_BROADCAST: the kernel refuses it before anything leaves.
    ASSERT_EQ(Open(link, "SERVER 255.255.255.255", 0), 0);
    uint8_t pkt[8] = {};
    EXPECT_EQ(link.SendPacket(pkt, sizeof pkt), 0);
    EXPECT_EQ(link.TxErrors().count, 1);
    EXPECT_NE(link.TxErrors().last, 0);
}

TEST(UdpLink, SenderRecordAndDestination) {
    CDLUDP a, b;
    ASSERT_EQ(Open(a, "TCPLOCPORT 0", 1), 0);
    ASSERT_EQ(Open(b, "TCPLOCPORT 0", 1), 0);
    // The 20 address bytes are a 16-byte sockaddr_in followed by a 32-bit integer, set to -1 here.
    tQVNetAddr to{};
    to.kind = kUDPAddrKind;
    to.length = kUDPAddrLength;
    to.connId = 7;
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<uint16_t>(BoundPort(b.Socket())));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::memcpy(to.addr, &sin, 16);
    int32_t none = -1;
    std::memcpy(to.addr + 16, &none, 4);
    a.SetDestAddr(&to);
    // SetDestAddr takes over the connection identifier from the record as well as the address.
    EXPECT_EQ(a.ConnectionId(), 7);
    uint8_t pkt[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(a.SendPacket(pkt, sizeof pkt), 0);
    pollfd p{b.Socket(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    uint8_t* got = nullptr;
    ASSERT_EQ(b.GetPacket(&got), 0);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::memcmp(got, pkt, sizeof pkt), 0);
    tQVNetAddr from{};
    b.GetSender(&from);
    EXPECT_EQ(from.kind, kUDPAddrKind);
    EXPECT_EQ(from.length, kUDPAddrLength);
    sockaddr_in fs;
    std::memcpy(&fs, from.addr, 16);
    // The link sends from the same socket it is bound with, so the receiver sees that port as the
    // source and can answer to it.
    EXPECT_EQ(ntohs(fs.sin_port), BoundPort(a.Socket()));
    int32_t rs;
    std::memcpy(&rs, from.addr + 16, 4);
    // The receiving side fills the trailing integer with -1 itself; it is not part of the
    // datagram, which held only the ten packet bytes.
    EXPECT_EQ(rs, -1);
    b.RlsBuf(got);
}

}  // namespace

// The event loop watches the link's socket: a datagram arriving wakes a wait
// on it, and a read that finds the socket empty watches it again.
TEST(UdpLink, ArrivalWakesTheEventLoopAndAnEmptyReadWatchesAgain) {
    CDLUDP link;
    ASSERT_EQ(Open(link, "TCPLOCPORT 0", 1), 0);
    ASSERT_TRUE(link.Watched());
    EXPECT_EQ(QvPollDescriptors(0), 0);  // nothing has arrived
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(BoundPort(link.Socket())));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint8_t d[20] = {7};
    // The second round proves that the watch set again by the empty read really wakes the loop.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(sendto(s, d, sizeof d, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 20);
        EXPECT_EQ(QvPollDescriptors(5000), 1);  // woken by the arrival, not by the time-out
        EXPECT_FALSE(link.Watched()) << "a socket waiting to be read does not keep waking the loop";
        // The datagram is still unread here, yet the poll reports nothing, because the wake-up
        // ended the watch.
        EXPECT_EQ(QvPollDescriptors(0), 0);
        uint8_t* pkt = nullptr;
        ASSERT_EQ(link.GetPacket(&pkt), 0);
        ASSERT_NE(pkt, nullptr);
        EXPECT_EQ(pkt[0], 7);
        link.RlsBuf(pkt);
        // This read finds the socket empty, and that is what puts the watch back; without it the
        // next arrival would go unnoticed by the loop.
        ASSERT_EQ(link.GetPacket(&pkt), 0);
        EXPECT_EQ(pkt, nullptr);
        EXPECT_TRUE(link.Watched());
    }
    close(s);
}
