/*
 * Runs the connect handshake over a framed link: MakeLink must come first, since PollRequest and
 * SendReply use link_ unchecked, and request and reply travel under the same record code.
 */
#include "tests/peer/peer_stream.h"

#include "link/serio.h"
#include "link/zoverrors.h"
#include "tests/peer/peer_records.h"

namespace peer {

// TcpTransport deletes the link before its stream and nulls link_, so this delete then does
// nothing.
StreamTransport::~StreamTransport() { delete link_; }

int StreamTransport::PollRequest(std::vector<uint8_t>* payload) {
    int cmd = 0;
    uint8_t buf[kZOVMaxRecord];
    uint32_t len = 0;
    int rc = link_->RcvRaw(&cmd, buf, &len);
    // Running out of buffers is not fatal: with no record taken, cmd stays 0 and the caller gets
    // 0, to poll again.
    if (rc && rc != kZOVErrNoBuffers) {
        log->Log("link error %d", rc);
        return -1;
    }
    if (!cmd) return 0;
    if (cmd != kConnectCode) {
        log->Log("unexpected %d len=%u before the connect request", cmd, len);
        return -1;
    }
    payload->assign(buf, buf + len);
    return 1;
}

bool StreamTransport::SendReply(const uint8_t wire[22]) {
    int rc = link_->XmitRaw(kConnectCode, wire, 22);
    if (rc) log->Log("link error %d", rc);
    return rc == 0;
}

bool StreamTransport::MakeLink(CSerIO* stream, int portType, const std::string& text, volatile int16_t* writing,
                               volatile int16_t* reading) {
    link_ = portType == kPortTCPSerial ? new CDLSerial : new CDLStrm;
    tCfgRec cfg{text.c_str(), nullptr, nullptr, nullptr, nullptr};
    int rc = link_->IDLink(nullptr, &cfg, 0);
    // After a failure link_ stays set, without a stream, until the destructor frees it.
    if (rc) {
        log->Log("link error %d", rc);
        return false;
    }
    link_->stream = stream;
    link_->pollStream = 1;
    link_->writingFlag = writing;
    link_->readStatus = reading;
    link_->PreConnReq();
    log->Log("listening-side link port-type=%d window=%d", portType, link_->params.window);
    return true;
}

}  // namespace peer
