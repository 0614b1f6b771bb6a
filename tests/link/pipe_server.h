// The server side of a local pipe for the tests and the benchmark, run in a
// forked child: the library's dispatcher hands out the pipe, and the listening
// data link (CDLStrm over the server's CSerPipe) answers the connect request and
// echoes every record. The child ends with _exit: 0 when the client went away.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "link/byteorder.h"
#include "link/framing.h"
#include "link/session.h"
#include "link/transports/pipe.h"
#include "link/zoverrors.h"
#include "platform/eventloop.h"

namespace pipeserver {

// A peer-user reader that reports another user.
inline bool OtherUser(int, uid_t* uid) {
    *uid = geteuid() + 1;
    return true;
}

inline tCfgRec Cfg(const std::string& text) { return tCfgRec{text.c_str(), nullptr, nullptr, nullptr, nullptr}; }

enum class Mode { Echo, Stall, RefuseClients };

inline void ServerHandshake(CDLStrm& link) {
    uint8_t buf[kZOVMaxRecord];
    for (int spins = 0; spins < 200000; ++spins) {
        int cmd = 0;
        uint32_t len = 0;
        if (link.RcvRaw(&cmd, buf, &len) != 0) _exit(11);
        if (cmd == kZOVConnectCode) {
            // The request and the reply travel most significant byte first; the
            // listening side applies the grant to itself in host order.
            auto be16 = [](const uint8_t* q) { return static_cast<uint16_t>(q[0] << 8 | q[1]); };
            auto put16 = [](uint8_t* q, uint32_t v) { q[0] = static_cast<uint8_t>(v >> 8), q[1] = static_cast<uint8_t>(v); };
            uint8_t reply[22] = {};
            uint8_t flags = buf[8] & 0xC0;
            int size = std::min<int>(be16(buf + 10), link.params.pktSize);
            if (!(flags & 0x40) && size > 255) size = 255;
            int window = std::min<int>(be16(buf + 12), link.params.window);
            uint32_t clientSeed = static_cast<uint32_t>(be16(buf + 14)) << 16 | be16(buf + 16);
            reply[8] = flags;
            put16(reply + 10, size);
            put16(reply + 12, window);
            put16(reply + 14, 2500);
            put16(reply + 16, link.ownSeed >> 16);
            put16(reply + 18, link.ownSeed & 0xFFFF);
            std::memcpy(reply + 20, buf + 18, 2);
            if (link.XmitRaw(kZOVConnectCode, reply, sizeof reply) != 0) _exit(12);
            uint8_t mirror[kZOVMaxRecord] = {};
            mirror[8] = flags;
            ZOVPut16(mirror + 10, static_cast<uint16_t>(size));
            ZOVPut16(mirror + 12, static_cast<uint16_t>(window));
            ZOVPut16(mirror + 14, 2500);
            ZOVPut32(mirror + 16, clientSeed);  // receives with the client's seed
            ZOVPut16(mirror + 20, be16(buf + 18));
            link.ConnReply(mirror, 1, 0, 0);
            return;
        }
        link.Idle();
        usleep(100);
    }
    _exit(13);
}

[[noreturn]] inline void ServerChild(Mode mode, int readyFd) {
    if (mode == Mode::RefuseClients) ZOVSetPipePeerUid(OtherUser);
    if (ZOVInitPipeDispatcher(reinterpret_cast<const unsigned char*>("\x07Quenvar")) != 0) _exit(2);
    // Leave exactly one free slot, so a second client finds the server full.
    int freeSlots = 0;
    for (uint32_t i = 0; i < gNumPipes; ++i) freeSlots += PipeRec[i].state == kPipeFree;
    while (freeSlots-- > 1) FindSlot(kPipeFree, kPipeTaken);
    char r = 'R';
    if (write(readyFd, &r, 1) != 1) _exit(3);
    uint32_t id = 0;
    for (int spins = 0; spins < 20000 && !id; ++spins) {
        QvPollDescriptors(1);
        id = ZOVAcceptPipe();
    }
    if (!id) _exit(mode == Mode::RefuseClients ? 0 : 4);
    std::string text = "ORIG 0\nPIPEID " + std::to_string(id) + "\n";
    tCfgRec cfg = Cfg(text);
    auto* stream = new CSerPipe;
    if (stream->Init(&cfg, 1) != 0) _exit(5);
    CDLStrm link;
    if (link.IDLink(nullptr, &cfg, 0) != 0) _exit(6);
    link.stream = stream;
    link.pollStream = 1;
    link.writingFlag = stream->writingFlag;
    link.readStatus = stream->readStatus;
    link.PreConnReq();
    ServerHandshake(link);
    uint8_t buf[kZOVMaxRecord];
    int quiet = 0;  // polls in a row that moved nothing; the child sleeps only then
    for (;;) {
        QvPollDescriptors(0);  // further clients ask here
        int cmd = 0;
        uint32_t len = 0;
        int rc = link.RcvRaw(&cmd, buf, &len);
        if (rc && rc != kZOVErrNoBuffers) _exit(stream->IsOpen() ? 7 : 0);
        if (cmd) {
            if (mode == Mode::Stall) {
                // Stops polling: the heartbeat of this side ages.
                for (;;) pause();
            }
            int x = link.XmitRaw(cmd, buf, len);
            if (x) _exit(stream->IsOpen() ? 8 : 0);
        }
        if (stream->IsOpen() && stream->PipeStatus(2) != 0) _exit(0);  // the client has gone
        if (!stream->IsOpen()) _exit(0);
        quiet = cmd ? 0 : quiet + 1;
        if (quiet > 2000) usleep(50);
    }
}

}  // namespace pipeserver
