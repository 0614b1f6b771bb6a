/*
 * Pairs serial framing with the CAPI session under one port type, and registers a separate maker
 * for its byte stream. A failed allocation leaves a null pointer.
 */
#include "link/transports/ports_capi.h"

#include <new>

#include "link/framing.h"
#include "link/modem.h"
#include "link/transports/capi_stream.h"
#include "link/zov.h"

namespace {

void MakeCAPI(int, CDLink** dataLink, CSessZOV** session) {
    *dataLink = new (std::nothrow) CDLSerial;
    *session = new (std::nothrow) CSessCAPI;
}

CSerIO* MakeCAPIStream(int) { return new (std::nothrow) CSerCAPI; }

}  // namespace

void ZOVRegisterCAPIPorts() {
    ZOVRegisterPort(kCapiPortType, MakeCAPI);
    MdmRegisterStream(kCapiPortType, MakeCAPIStream);
}
