// Registration with ZOVOpen of the TAPI port type 16 (framed serial link over
// the TAPI byte stream, TAPI session) and the AppleTalk port types 1 and 6.
#pragma once

// Each registers its port types; calling it again changes nothing. The
// program's start-up (and any test that opens these port types) calls them.
void ZOVRegisterTAPIPorts();
void ZOVRegisterDDPPorts();
