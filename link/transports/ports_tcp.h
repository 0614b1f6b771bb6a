// Registration of the TCP port types with ZOVOpen: 8 (CDLStrm over TCP) and 9
// (serial framing over TCP), both with the TCP session and byte stream.
#pragma once

// Registers both port types; calling it again changes nothing. The program's
// start-up (and any test or tool that opens these port types) calls it once.
void ZOVRegisterTCPPorts();
