// A fake clock for a data link that talks to another process: time stands
// still while the link makes progress (packets taken in or acknowledged), and
// once it has made none for a number of looks it jumps to the moment the link's
// next retransmission falls due. Lost packets are then sent again at once,
// whatever the time-outs have grown to, while a peer that is merely slow (busy
// or not scheduled) sees few needless retransmissions. Repeated packets are
// not progress: a peer that keeps resending cannot hold the clock still.
//
// Both ends can share one clock through a word in a file that both map: a jump
// by either moves the time of both, as real time would, so neither end runs
// ahead into its give-up time while the other has not yet had its turn.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "link/dlink.h"
#include "platform/clock.h"
#include "task/timers.h"

class QuietClock {
public:
    // shared: the clock word shared with the other end, or null for this
    // process's own fake clock.
    explicit QuietClock(std::atomic<uint32_t>* shared = nullptr, unsigned jumpAfterLooks = 20)
        : shared_(shared), jumpAfter_(jumpAfterLooks) {
        Sync();
    }

    // Maps the clock word of the file (made, holding start, when create is set);
    // null when it cannot.
    static std::atomic<uint32_t>* MapShared(const std::string& path, bool create, uint32_t start = 1000000) {
        int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT | O_TRUNC : 0), 0600);
        if (fd < 0) return nullptr;
        void* p = MAP_FAILED;
        if (!create || ftruncate(fd, 4096) == 0) {
            p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        }
        close(fd);
        if (p == MAP_FAILED) return nullptr;
        auto* word = static_cast<std::atomic<uint32_t>*>(p);
        if (create) word->store(start);
        return word;
    }

    // Called after each wait for input.
    void Look(const CDLink& link) {
        Sync();
        long progress = static_cast<long>(link.cntReceived) + link.cntAcked;
        if (progress != progress_) {
            progress_ = progress;
            quiet_ = 0;
            return;
        }
        if (++quiet_ < jumpAfter_) return;
        quiet_ = 0;
        // The earliest time-out among the packets sent and not acknowledged.
        uint32_t now = TQTaskRoughTickCount(0);
        uint32_t wait = 0;
        bool any = false;
        for (int i = 0; i < link.tx.n; ++i) {
            const tTxSlot& s = link.tx.slots[i];
            if (s.state != kTxSent) continue;
            uint32_t due = s.lastSent + link.txTimeout + 1;
            uint32_t left = static_cast<int32_t>(due - now) > 0 ? due - now : 0;
            if (!any || left < wait) wait = left;
            any = true;
        }
        if (!any) {
            // Nothing outstanding: one tick, for the link's other timers.
            Advance(17);
            return;
        }
        // Time-outs are looked at when the link has something to send, or else
        // when its status timer runs out: the jump goes to the later of the two.
        uint32_t ms = (wait + 1) * 100 / 6 + 1;
        const TQTimer& st = link.statusTimer;
        if (st.expiryLen != TQTimer::kNever) {
            uint32_t gone = TQTimer::GetNativeTickCount(st.rough) - st.expiryBase;
            if (gone < st.expiryLen && st.expiryLen - gone + 1 > ms) ms = st.expiryLen - gone + 1;
        }
        Advance(ms);
    }

private:
    void Sync() {
        if (shared_) QvClockSetFake(shared_->load(std::memory_order_acquire));
    }
    void Advance(uint32_t ms) {
        if (!shared_) {
            QvClockAdvance(ms);
            return;
        }
        shared_->fetch_add(ms, std::memory_order_acq_rel);
        Sync();
    }

    std::atomic<uint32_t>* shared_;
    unsigned jumpAfter_;
    unsigned quiet_ = 0;
    long progress_ = -1;
};
