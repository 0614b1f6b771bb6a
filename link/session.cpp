// The connect handshake of the base session.

#include "link/session.h"

#include <cstring>

#include "link/byteorder.h"
#include "link/dlink.h"
#include "link/zov.h"
#include "link/zoverrors.h"

int CSessZOV::SessReq() {
    if (!dataLink) return kZOVErrLinkFailed;
    uint8_t rec[kZOVMaxRecord];
    std::memset(rec, 0, sizeof rec);
    const tDLParams& p = dataLink->params;
    ZOVPut16(rec + kConnReqWindow, static_cast<uint16_t>(p.window));
    ZOVPut16(rec + kConnReqPktSize, static_cast<uint16_t>(p.pktSize));
    // Scrambling is asked for only together with the 8-byte header: with the
    // 7-byte header the stream links could not descramble what arrives.
    uint8_t flags = 0;
    if (p.zov2) {
        flags |= kConnFlagHeader8;
        if (p.encrypt) flags |= kConnFlagScramble;
    }
    rec[kConnReqFlags] = flags;
    ZOVPut16(rec + kConnReqLinkPkt, static_cast<uint16_t>(p.linkPktSize));
    dataLink->PreConnReq();
    dataLink->GetConnAddr(rec);
    return dataLink->XmitPacket(kZOVConnectCode, -1, rec, nullptr, nullptr, 0, 0);
}

int CSessZOV::SessReply(int* received, int timedOut) {
    if (received) *received = 0;
    if (timedOut) return kZOVErrLinkFailed;
    if (!dataLink) return kZOVErrLinkFailed;
    uint8_t rec[kZOVMaxRecord];
    int code = 0, isReply = 0;
    int rc = dataLink->RcvPacket(&code, rec, &isReply);
    if (rc) return rc;
    if (code != kZOVConnectCode) return 0;  // nothing, or another packet (dropped)
    // Sent without the reply bit, the record arrives as it was on the wire; with
    // it, the data link has already unpacked it as a reply.
    if (!isReply) QVConvertReply(rec, kZOVConnectCode);
    int result = ZOVGet16(rec + kConnRepResult);
    if (result) return result;
    dataLink->ConnReply(rec, 1, 0, traceFlag);
    if (received) *received = 1;
    return 0;
}
