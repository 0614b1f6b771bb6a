// Raw record queuing and taking for a listening side that builds and decodes its
// own records: the window, framing, checksums and scrambling stay the data
// link's, the payload bytes are the caller's.

#include <cstring>
#include <optional>

#include "foundation/debug_out.h"
#include "link/dlink.h"
#include "link/zoverrors.h"

int CDLink::XmitRaw(int command, const uint8_t* payload, uint32_t length, bool more) {
    if (length > static_cast<uint32_t>(kZOVMaxRecord) || (headerLength == 7 && length > 255)) return kZOVErrTooLarge;
    // Started at the first wait: a free slot costs no look at the clock.
    std::optional<TQTimer> giveUp;
    while (!tx.failed && tx.slots[tx.nextSeq & tx.mask].state != kTxFree) {
        if (!giveUp) giveUp.emplace(kZOVGiveUpTicks, 1);
        int rc = Idle();
        if (rc) return rc;
        if (giveUp->IsExpired()) tx.failed = 1;
    }
    if (tx.failed) return kZOVErrLinkFailed;
    tTxSlot& slot = tx.slots[tx.nextSeq & tx.mask];
    uint8_t* h = slot.pkt;
    if (length) std::memcpy(h + headerLength, payload, length);
    slot.state = kTxQueued;
    txService = 1;
    slot.resends = 0;
    --freeSlots;
    h[3] = static_cast<uint8_t>(command);
    if (headerLength == 8) {
        h[6] = static_cast<uint8_t>(length >> 8);
        h[7] = static_cast<uint8_t>(length);
    } else {
        h[6] = static_cast<uint8_t>(length);
    }
    slot.firstSent = slot.lastSent = Now();
    h[2] = static_cast<uint8_t>(tx.nextSeq);
    slot.length = headerLength + length;
    h[0] = ctlHeader[0];
    h[1] = ctlHeader[1];
    h[4] = h[5] = 0;
    uint16_t sum = xmitChk(h, slot.length, &txState);
    h[4] = static_cast<uint8_t>(sum >> 8);
    h[5] = static_cast<uint8_t>(sum);
    tx.nextSeq = (tx.nextSeq + 1) % tx.modulus;
    if (more && tx.slots[tx.nextSeq & tx.mask].state == kTxFree) return 0;
    return Idle();
}

int CDLink::RcvRaw(int* command, uint8_t* payload, uint32_t* length) {
    *command = 0;
    *length = 0;
    // While the acknowledgements of a run being taken are held, the next
    // packet of the run, already here, is handed over without a look at the
    // line: the look would find nothing new, as the sender waits for those
    // acknowledgements, and costs a read of the socket per packet. The hold's
    // time limit still ends the run.
    const bool inRun = ArrivedNeedsNoLook() || (ackHeld_ && rx.slots[rx.nextExpected & rx.mask].state == kRxReceived &&
                                                 NowMs() - ackHeldSinceMs_ < kZOVAckHoldMs);
    if (!inRun) {
        int rc = Idle();
        if (rc) return rc;
    }
    tRxSlot& slot = rx.slots[rx.nextExpected & rx.mask];
    if (slot.state != kRxReceived) return 0;
    rcvCopy(slot.buf + headerLength, payload, slot.length, &rxState);
    *length = slot.length;
    *command = slot.buf[3];
    slot.state = kRxTaken;
    txService = 1;
    rx.nextExpected = (rx.nextExpected + 1) % rx.modulus;
    return 0;
}
