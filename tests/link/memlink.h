// An in-memory packet channel and a data link that runs over it, for the data
// link tests and the benchmark. The channel can drop, corrupt, duplicate and
// reorder packets from a seeded generator, so every run is reproducible. The
// link frames like the framed serial link: sync word and checksum kind by header
// form, connect packets scrambled with the shared start value.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "link/byteorder.h"
#include "link/dlink.h"
#include "link/zov.h"
#include "platform/clock.h"

namespace memlink {

struct Faults {
    double drop = 0, corrupt = 0, duplicate = 0, reorder = 0;
};

class Channel {
public:
    explicit Channel(uint32_t seed = 1) : rng(seed) {}
    Faults faults;
    std::deque<std::vector<uint8_t>> queue;
    long sent = 0, dropped = 0, corrupted = 0, duplicated = 0, reordered = 0;
    std::vector<std::vector<uint8_t>> log;  // every packet offered, when logging
    bool logging = false;

    void Send(const uint8_t* p, uint32_t n) {
        ++sent;
        std::vector<uint8_t> pkt(p, p + n);
        if (logging) log.push_back(pkt);
        if (Roll(faults.drop)) {
            ++dropped;
            return;
        }
        if (Roll(faults.corrupt) && n > 0) {
            ++corrupted;
            pkt[rng() % n] ^= static_cast<uint8_t>(1u << (rng() % 8));
        }
        int copies = Roll(faults.duplicate) ? 2 : 1;
        if (copies == 2) ++duplicated;
        for (int i = 0; i < copies; ++i) {
            if (Roll(faults.reorder) && !queue.empty()) {
                ++reordered;
                size_t back = 1 + rng() % std::min<size_t>(queue.size(), 3);
                queue.insert(queue.end() - static_cast<long>(back), pkt);
            } else {
                queue.push_back(pkt);
            }
        }
    }

private:
    bool Roll(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(rng) < p; }
    std::mt19937 rng;
};

class MemLink : public CDLink {
public:
    MemLink(Channel* out, Channel* in) : out_(out), in_(in) { minTimeout = 1; }
    ~MemLink() override { RlsRcvBufs(); }
    // The receive service alone, as the link's own look runs it.
    using CDLink::IdleRx;

    int Init(const tCfgRec*, uint32_t) override {
        ownSeed = txState;
        txState = rxState = kZOVScrambleStart;
        packetSize = maxPayload;
        return 0;
    }
    int Reset() override {
        if (headerLength == 8) {
            ctlHeader[0] = ctlHeader[1] = 0xEA;
            chkSum = CalcCRC4;
            xmitChk = scrambling ? CalcCRC4e : CalcCRC4d;
            rcvCopy = scrambling ? CopyPktCRC : CopyPkt;
        } else {
            ctlHeader[0] = ctlHeader[1] = 0xED;
            chkSum = CalcCS;
            xmitChk = CalcCSe;
            rcvCopy = CopyPkt;
        }
        return 0;
    }
    void PreConnReq() override {
        scrambling = 1;
        Reset();
        txTimeout = 66;
    }
    int GetConnAddr(uint8_t* req) override {
        ZOVPut32(req + 14, ownSeed);
        return 0;
    }
    int ConnReply(uint8_t* reply, int isClient, int resetArg, int traceIt) override {
        CDLink::ConnReply(reply, isClient, resetArg, traceIt);
        if (!isClient) {
            ZOVPut32(reply + 16, ownSeed);
            return 0;
        }
        txState = ownSeed;
        packetSize = maxPayload;
        return ResetTxRx(resetArg);
    }
    int SendPacket(uint8_t* pkt, uint32_t n) override {
        out_->Send(pkt, n);
        return 0;
    }
    int GetPacket(uint8_t** pkt) override {
        *pkt = nullptr;
        if (in_->queue.empty()) return 0;
        uint8_t* buf = TakeBuffer();
        if (!buf) return 0;  // all buffers held: leave the packet queued
        std::vector<uint8_t>& p = in_->queue.front();
        std::memset(buf, 0, kZOVPktBufSize);
        std::memcpy(buf, p.data(), std::min<size_t>(p.size(), kZOVPktBufSize));
        in_->queue.pop_front();
        *pkt = buf;
        return 0;
    }
    void RlsBuf(uint8_t* buf) override {
        for (auto& b : bufs_) {
            if (b.data.get() == buf) b.inUse = false;
        }
    }
    int ReSyncDL() override { return 0; }
    int BuffersInUse() const {
        int n = 0;
        for (auto& b : bufs_) n += b.inUse;
        return n;
    }

    uint32_t ownSeed = 0;

private:
    uint8_t* TakeBuffer() {
        for (auto& b : bufs_) {
            if (!b.inUse) {
                b.inUse = true;
                return b.data.get();
            }
        }
        if (bufs_.size() >= 80) return nullptr;
        bufs_.push_back({std::make_unique<uint8_t[]>(kZOVPktBufSize), true});
        return bufs_.back().data.get();
    }
    struct Buf {
        std::unique_ptr<uint8_t[]> data;
        bool inUse;
    };
    std::vector<Buf> bufs_;
    Channel* out_;
    Channel* in_;
};

// A client and a listening link joined by two channels.
struct Pair {
    Channel up{11}, down{29};  // client -> server, server -> client
    MemLink client{&up, &down};
    MemLink server{&down, &up};

    int Open(const char* clientText, const char* serverText) {
        tCfgRec cc{clientText, nullptr, nullptr, nullptr, nullptr};
        tCfgRec sc{serverText, nullptr, nullptr, nullptr, nullptr};
        int rc = client.IDLink(nullptr, &cc, 0);
        if (rc) return rc;
        return server.IDLink(nullptr, &sc, 0);
    }

    // One step of both links; the fake clock moves by one tick.
    void Step() {
        client.Idle();
        server.Idle();
        QvClockAdvance(16);
    }

    // The connect handshake: the client's session sends request 51 and applies
    // the reply; the listening side answers with its grant and applies the same
    // grant to itself.
    bool Connect(int serverVersion = 2500, int maxSteps = 20000) {
        CSessZOV session;
        session.ISessZOV(&client);
        server.PreConnReq();
        if (session.SessReq()) return false;
        bool accepted = false, connected = false;
        uint8_t rec[kZOVMaxRecord];
        for (int i = 0; i < maxSteps && !connected; ++i) {
            Step();
            int code = 0, isReply = 0;
            if (!accepted && server.RcvPacket(&code, rec, &isReply) == 0 && code == 51) {
                accepted = true;
                uint8_t reply[kZOVMaxRecord] = {};
                reply[8] = static_cast<uint8_t>(rec[8] & ((server.params.zov2 ? 0x40 : 0) |
                                                          (server.params.encrypt ? 0x80 : 0)));
                ZOVPut16(reply + 10, ZOVGet16(rec + 10));
                ZOVPut16(reply + 12, ZOVGet16(rec + 12));
                ZOVPut16(reply + 14, static_cast<uint16_t>(serverVersion));
                ZOVPut16(reply + 20, ZOVGet16(rec + 18));
                server.ConnReply(reply, 0, 0, 0);
                if (server.XmitPacket(51, 22, reply, nullptr, nullptr, 1, 0)) return false;
                uint8_t mirror[kZOVMaxRecord];
                std::memcpy(mirror, reply, sizeof mirror);
                ZOVPut32(mirror + 16, ZOVGet32(rec + 14));
                server.ConnReply(mirror, 1, 0, 0);
                server.SetClientVersion(2500);
            }
            int received = 0;
            if (session.SessReply(&received, 0)) return false;
            connected = received != 0;
        }
        return connected;
    }
};

}  // namespace memlink
