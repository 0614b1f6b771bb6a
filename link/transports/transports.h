// Registers every transport of the link library with ZOVOpen (and the stream
// transports with the modem session). The connection layer calls it once when it
// starts; calling it again changes nothing.
#pragma once

void ZOVRegisterTransports();
