// Registration of the pipe port types with ZOVOpen: 15, a CDLStrm data link over
// the local pipe byte stream with its session, and 0, the in-process pipe.

#include <new>

#include "link/framing.h"
#include "link/modem.h"
#include "link/transports/pipe.h"
#include "link/zov.h"

namespace {

void MakeLocalPipe(int, CDLink** dataLink, CSessZOV** session) {
    *dataLink = new (std::nothrow) CDLStrm;
    *session = new (std::nothrow) CSessPipe;
}

void MakeMemPipe(int, CDLink** dataLink, CSessZOV** session) {
    *dataLink = new (std::nothrow) CDLPipe;
    *session = new (std::nothrow) CSessZOV;
}

CSerIO* MakePipeStream(int) { return CSerPipe::NewCSerPipe(); }

}  // namespace

void ZOVRegisterPipePorts() {
    ZOVRegisterPort(kPipePortType, MakeLocalPipe);
    ZOVRegisterPort(kMemPipePortType, MakeMemPipe);
    MdmRegisterStream(kPipePortType, MakePipeStream);
}
