// The automation server: one class, ProgID "Quenvar.Protocol.1", through which
// programs that do not speak the URL service hand the running client a URL. Its
// registry entries keep the familiar shape; the calls themselves arrive over the
// same per-user local channel as the URL service (platform/dde.h): service
// "Quenvar.Protocol.1", topic "IProtocol"; a request for item "Initialize" calls
// Initialize, an execute with UTF-16 text (CF_UNICODETEXT) calls Open.
//
// Open converts the wide text to the system charset properly (a character the
// charset cannot spell refuses the URL), checks the URL like every URL handed in,
// and gives it to the application's DropData (type 15). A peer's references never
// end the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dde.h"

struct TQGuid {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
};

extern const TQGuid CLSID_QVProtocol, LIBID_QVProtocol, IID_IProtocol, IID_DProtocol;
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
std::string TQGuidText(const TQGuid& guid);

class COleSrv;

class CAutomation {
public:
    explicit CAutomation(COleSrv* server) : mServer(server) {}
    int16_t Initialize(const char16_t* protocol, const char16_t* url) { return 1; }
    void Open(const char16_t* url, size_t length);

private:
    COleSrv* mServer;
};

class COleSrv {
public:
    static COleSrv* Create();
    unsigned long AddRef() { return ++mRefs; }
    // The last release destroys the server; releases beyond it are ignored.
    unsigned long Release();
    CAutomation* Automation() { return &mAutomation; }

private:
    COleSrv() : mAutomation(this) {}
    unsigned long mRefs = 0;
    CAutomation mAutomation;
};

extern COleSrv* gpOleSrv;

// The automation channel's build version (major << 16 | minor); tests replace it
// (0 restores the built-in one).
void TQSetOleBuildVersion(uint32_t version);
uint32_t OleBuildVersion();

inline constexpr int kOleEFail = static_cast<int>(0x80004005u);
inline constexpr int kOleEOutOfMemory = static_cast<int>(0x8007000Eu);

int SetupOLERegistry();
// 0 when the server answers; E_FAIL for an incompatible version.
int InitOle();
void ExitOle();
