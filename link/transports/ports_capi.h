// Registration of the ISDN CAPI port type 18 with ZOVOpen: a serial-framed data
// link with the CAPI session, whose modem part makes the CAPI byte stream.
#pragma once

// Registers the port type and its byte stream; calling it again changes nothing.
void ZOVRegisterCAPIPorts();
