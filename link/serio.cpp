/*
 * Supplies the live-object count and the default behaviour of a byte stream, so that a transport
 * overrides only what it can do. Reads, writes, status and address queries answer
 * kZOVErrUnsupported, while set-up and control calls do nothing and answer 0.
 */
#include "link/serio.h"

#include "link/zoverrors.h"

int16_t CDRoot::NObjs = 0;

CDRoot::CDRoot() { ++NObjs; }
CDRoot::~CDRoot() { --NObjs; }

CSerIO::CSerIO() = default;
CSerIO::~CSerIO() = default;

int CSerIO::Init(const tCfgRec*, uint32_t) { return 0; }
// The answer is 0 even though there is no connection, so callers must look at *out.
int CSerIO::GetNewConnection(CSerIO** out) {
    if (out) *out = nullptr;
    return 0;
}
int CSerIO::Read(void*, uint32_t*) { return kZOVErrUnsupported; }
int CSerIO::Write(const void*, uint32_t) { return kZOVErrUnsupported; }
int CSerIO::WriteMulti(const void*, uint32_t, volatile int16_t**) { return kZOVErrUnsupported; }
int CSerIO::WriteGather(const struct iovec*, int, volatile int16_t**) { return kZOVErrUnsupported; }
void CSerIO::Flush(int, int) {}
int CSerIO::Status(uint32_t*, uint32_t*) { return kZOVErrUnsupported; }
int CSerIO::Idle() { return 0; }
int CSerIO::SerControl(int) { return 0; }
int CSerIO::BaudSet(int) { return 0; }
int CSerIO::HandShake(int, int) { return 0; }
int CSerIO::Supports(int* handshakeKind) {
    if (handshakeKind) *handshakeKind = 0;
    return 0;
}
void CSerIO::NetAddrToStr(const tQVNetAddr*, char* text) {
    if (text) text[0] = 0;
}
int CSerIO::GetAddrStr(int, char* text, int size) {
    if (text && size > 0) text[0] = 0;
    return kZOVErrUnsupported;
}

// A null start with count 0 sends the reader back to Read.
uint8_t* CSerIO::ReadAhead(uint32_t* count) {
    *count = 0;
    return nullptr;
}

void CSerIO::SkipReadAhead(uint32_t) {}
