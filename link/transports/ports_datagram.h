// Registration of the datagram port types with ZOVOpen: 19 (UDP) and 5 (IPX).
#pragma once

// Registers both port types; calling it again changes nothing. The program's
// start-up (and any test that opens these port types) calls it once.
void ZOVRegisterDatagramPorts();
