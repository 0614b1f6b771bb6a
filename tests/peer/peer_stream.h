// The transports whose connect request and reply are records of the data link
// itself (TCP and the local pipe): the framed link over a byte stream.
#pragma once

#include <string>
#include <vector>

#include "link/framing.h"
#include "tests/peer/peer_transport.h"

namespace peer {

class StreamTransport : public PeerTransport {
public:
    ~StreamTransport() override;

    CDLink* Link() override { return link_; }
    uint32_t OwnSeed() override { return link_->ownSeed; }
    int PollRequest(std::vector<uint8_t>* payload) override;
    bool SendReply(const uint8_t wire[22]) override;

protected:
    // Makes the framed link (CDLSerial for port type 9, else CDLStrm) over the
    // stream; the connect packets travel in the form the client uses before
    // the grant.
    bool MakeLink(CSerIO* stream, int portType, const std::string& text, volatile int16_t* writing,
                  volatile int16_t* reading);

    CDLSerial* link_ = nullptr;
};

}  // namespace peer
