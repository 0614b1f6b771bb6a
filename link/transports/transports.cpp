#include "link/transports/transports.h"

#include "link/transports/pipe.h"
#include "link/transports/ports_capi.h"
#include "link/transports/ports_datagram.h"
#include "link/transports/ports_tapi.h"
#include "link/transports/ports_tcp.h"
#include "link/transports/serial.h"

void ZOVRegisterTransports() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    ZOVRegisterTCPPorts();       // 8 stream, 9 serial framing over TCP
    ZOVRegisterDatagramPorts();  // 19 UDP, 5 IPX
    ZOVRegisterSerialStream();   // 4 serial port with a modem
    ZOVRegisterPipePorts();      // 15 local pipe, 0 in-process pipe
    ZOVRegisterDDPPorts();       // 1 and 6 AppleTalk
    ZOVRegisterTAPIPorts();      // 16 TAPI line
    ZOVRegisterCAPIPorts();      // 18 ISDN CAPI
}
