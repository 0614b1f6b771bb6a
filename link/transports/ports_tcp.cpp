/*
 * Offers TCP under two port types that differ in framing: CDLStrm for one, CDLSerial for the
 * other. Session and byte stream are the same.
 */
#include "link/transports/ports_tcp.h"

#include <new>

#include "link/framing.h"
#include "link/modem.h"
#include "link/transports/tcp.h"
#include "link/zov.h"

namespace {

void MakeTCPStream(int, CDLink** dataLink, CSessZOV** session) {
    *dataLink = new (std::nothrow) CDLStrm;
    *session = new (std::nothrow) CSessWTCP;
}

void MakeTCPSerial(int, CDLink** dataLink, CSessZOV** session) {
    *dataLink = new (std::nothrow) CDLSerial;
    *session = new (std::nothrow) CSessWTCP;
}

CSerIO* MakeTCPByteStream(int) { return CSerWTCP::NewCSerWTCP(); }

}  // namespace

void ZOVRegisterTCPPorts() {
    ZOVRegisterPort(kPortTCPStream, MakeTCPStream);
    ZOVRegisterPort(kPortTCPSerial, MakeTCPSerial);
    // Streams are registered per port type, so each framing needs its own entry.
    MdmRegisterStream(kPortTCPStream, MakeTCPByteStream);
    MdmRegisterStream(kPortTCPSerial, MakeTCPByteStream);
}
