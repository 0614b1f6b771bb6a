/*
 * Supplies makers for TAPI ports, which get a framed link, a session and a byte stream, and for
 * DDP ports, which get no stream. A failed allocation yields null.
 */
#include "link/transports/ports_tapi.h"

#include <new>

#include "link/framing.h"
#include "link/modem.h"
#include "link/transports/ddp.h"
#include "link/transports/tapi_stream.h"
#include "link/zov.h"

namespace {

void MakeTAPI(int, CDLink** dataLink, CSessZOV** session) {
    *dataLink = new (std::nothrow) CDLSerial;
    *session = new (std::nothrow) CSessTAPI;
}

CSerIO* MakeTAPIStream(int) { return new (std::nothrow) CSerTAPI; }

void MakeDDP(int, CDLink** dataLink, CSessZOV** session) {
    *dataLink = new (std::nothrow) CDLDDP;
    *session = new (std::nothrow) CSessDDP;
}

}  // namespace

void ZOVRegisterTAPIPorts() {
    ZOVRegisterPort(kTAPIPortType, MakeTAPI);
    MdmRegisterStream(kTAPIPortType, MakeTAPIStream);
}

// Both type numbers get the same maker, which ignores its int argument.
void ZOVRegisterDDPPorts() {
    ZOVRegisterPort(kDDPPortType, MakeDDP);
    ZOVRegisterPort(kDDPPortType2, MakeDDP);
}
