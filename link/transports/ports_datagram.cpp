/*
 * Ties the UDP and IPX port types to makers that allocate a matching data link and session. No
 * byte stream is registered, and a failed allocation leaves that pointer null.
 */
#include "link/transports/ports_datagram.h"

#include <new>

#include "link/transports/ipx.h"
#include "link/transports/udp.h"
#include "link/zov.h"

namespace {

void MakeUDP(int, CDLink** dataLink, CSessZOV** session) {
    *dataLink = new (std::nothrow) CDLUDP;
    *session = new (std::nothrow) CSessUDP;
}

void MakeIPX(int, CDLink** dataLink, CSessZOV** session) {
    *dataLink = new (std::nothrow) CDLIPX;
    *session = new (std::nothrow) CSessIPX;
}

}  // namespace

void ZOVRegisterDatagramPorts() {
    ZOVRegisterPort(kUDPPortType, MakeUDP);
    ZOVRegisterPort(kIPXPortType, MakeIPX);
}
