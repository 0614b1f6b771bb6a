/*
 * Registers the program in the Windows registry as an automation server and answers its callers
 * over DDE. InitOle writes the registry entries, checks the channel version, creates the counted
 * server object and then registers the service name; ExitOle takes down the DDE side first and the
 * server after it. In between, OleCallback receives the transactions, and an execute carrying
 * UTF-16 text goes to CAutomation::Open, which converts and checks the URL before the application
 * gets it. The callback and the set-up code share the DDE instance, the two name handles and
 * gpOleSrv.
 */
#include "framework/exchange/automation.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/debug_out.h"
#include "framework/exchange/urlcheck.h"
#include "framework/exchange/urlprotocol.h"
#include "framework/windows/app.h"
#include "platform/registry.h"

// SetupOLERegistry builds key names from these and deletes nothing, so changing a value leaves the
// entries under the old id behind.
const TQGuid CLSID_QVProtocol = {0x5D3A6C21, 0x8E4F, 0x4B7A, {0x9C, 0x31, 0x27, 0x6E, 0x0B, 0x84, 0xD5, 0x11}};
const TQGuid LIBID_QVProtocol = {0x5D3A6C22, 0x8E4F, 0x4B7A, {0x9C, 0x31, 0x27, 0x6E, 0x0B, 0x84, 0xD5, 0x11}};
const TQGuid IID_IProtocol = {0x5D3A6C23, 0x8E4F, 0x4B7A, {0x9C, 0x31, 0x27, 0x6E, 0x0B, 0x84, 0xD5, 0x11}};
const TQGuid IID_DProtocol = {0x5D3A6C24, 0x8E4F, 0x4B7A, {0x9C, 0x31, 0x27, 0x6E, 0x0B, 0x84, 0xD5, 0x11}};

COleSrv* gpOleSrv = nullptr;

namespace {

// 639 is 0x27F, exactly the lowest minor version InitOle accepts; one less would make start-up
// fail with kOleEFail.
constexpr uint32_t kBuiltInOleVersion = (23u << 16) | 639u;
uint32_t gOleVersion = 0;
DWORD gOleInst = 0;
HSZ gOleService = nullptr;
HSZ gOleTopic = nullptr;

constexpr char kAutomationMarshaller[] = "{00020424-0000-0000-C000-000000000046}";
constexpr char kDispatchMarshaller[] = "{00020420-0000-0000-C000-000000000046}";
constexpr char kIDispatch[] = "{00020400-0000-0000-C000-000000000046}";

std::string QueryString(HSZ h) {
    char buf[256];
    DWORD n = DdeQueryStringA(gOleInst, h, buf, sizeof buf, CP_WINANSI);
    return std::string(buf, n);
}

HDDEDATA OleCallback(UINT type, UINT format, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA data, uintptr_t, uintptr_t) {
    // For a connect, hsz1 is the topic and hsz2 the service. DdeCmpStringHandles gives 0 for equal
    // names, so the answer is nonzero, accepting the conversation, just when both match.
    if (type == XTYP_CONNECT)
        return reinterpret_cast<HDDEDATA>(
            static_cast<uintptr_t>(DdeCmpStringHandles(hsz1, gOleTopic) == 0 && DdeCmpStringHandles(hsz2, gOleService) == 0));
    if (!gpOleSrv) return nullptr;
    if (type == XTYP_REQUEST && QueryString(hsz2) == "Initialize") {
        int16_t r = gpOleSrv->Automation()->Initialize(nullptr, nullptr);
        // The result travels as two bytes, low byte first: Initialize returns 1, so the peer reads
        // 01 00.
        BYTE bytes[2] = {static_cast<BYTE>(r), static_cast<BYTE>(r >> 8)};
        return DdeCreateDataHandle(gOleInst, bytes, 2, 0, hsz2, CF_TEXT, 0);
    }
    if (type == XTYP_EXECUTE && format == CF_UNICODETEXT) {
        DWORD size = DdeGetData(data, nullptr, 0, 0);
        std::vector<BYTE> bytes(size);
        DdeGetData(data, bytes.data(), size, 0);
        // An odd last byte is dropped: 5 bytes give 2 characters, built from bytes 0 to 3.
        std::vector<char16_t> text(size / 2);
        for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        size_t len = 0;
        while (len < text.size() && text[len]) ++len;
        gpOleSrv->AddRef();
        gpOleSrv->Automation()->Open(text.data(), len);
        gpOleSrv->Release();
        // Like a method call: the caller learns it arrived, not what became of it.
        return reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(DDE_FACK));
    }
    return nullptr;
}

// Sets the unnamed (default) value of a key, creating the key when needed. The stored size counts
// the closing NUL, as REG_SZ data requires.
LONG SetDefault(const std::string& key, const std::string& value) {
    HKEY k = nullptr;
    LONG rc = RegCreateKeyA(HKEY_CLASSES_ROOT, key.c_str(), &k);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1));
    RegCloseKey(k);
    return rc;
}

}  // namespace

// The text is 38 characters (32 hex digits, 4 dashes, 2 braces), so with its NUL it fits the 40
// bytes.
std::string TQGuidText(const TQGuid& g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2, g.data3,
                  g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return buf;
}

void CAutomation::Open(const char16_t* url, size_t length) {
    std::string text;
    // At most 255 UTF-16 units are accepted. A null url, a longer one or a failed conversion ends
    // here without a log line.
    if (!url || length >= 256 || !TQWideToSystem(url, length, text)) return;
    if (!TQURLMayBeHandedIn(text)) {
        TQprintf("Refused URL %s\n", TQRedactURL(text).c_str());
        return;
    }
    TQprintf("The URL is %s\n", TQRedactURL(text).c_str());
    if (gApp) gApp->DropData(15, text.data(), static_cast<long>(text.size()), 0, 0);
}

COleSrv* COleSrv::Create() {
    auto* s = new (std::nothrow) COleSrv;
    if (!s) return nullptr;
    s->AddRef();
    return s;
}

unsigned long COleSrv::Release() {
    if (mRefs == 0) return 0;
    if (--mRefs > 0) return mRefs;
    // Cleared before the delete, so the global does not point at a destroyed server.
    if (gpOleSrv == this) gpOleSrv = nullptr;
    delete this;
    return 0;
}

void TQSetOleBuildVersion(uint32_t version) { gOleVersion = version; }

uint32_t OleBuildVersion() { return gOleVersion ? gOleVersion : kBuiltInOleVersion; }

int SetupOLERegistry() {
    std::string exe = TQProgramPathForRegistry();
    std::string server = exe + " /Automation";
    std::string clsid = TQGuidText(CLSID_QVProtocol), libid = TQGuidText(LIBID_QVProtocol);
    std::string iidP = TQGuidText(IID_IProtocol), iidD = TQGuidText(IID_DProtocol);
    const std::pair<std::string, std::string> rows[] = {
        {"Quenvar.Protocol", "Quenvar Automation Object"},
        {"Quenvar.Protocol\\Clsid", clsid},
        {"Quenvar.Protocol.1", "Quenvar.Protocol.1"},
        {"Quenvar.Protocol.1\\Clsid", clsid},
        {"CLSID\\" + clsid, "Quenvar.Protocol.1"},
        {"CLSID\\" + clsid + "\\ProgID", "Quenvar.Protocol.1"},
        {"CLSID\\" + clsid + "\\VersionIndependentProgID", "Quenvar.Protocol"},
        {"CLSID\\" + clsid + "\\LocalServer", server},
        {"CLSID\\" + clsid + "\\LocalServer32", server},
        {"TypeLib\\" + libid + "\\1.0", "Quenvar Protocol Automation Type Library"},
        {"TypeLib\\" + libid + "\\1.0\\409\\win16", exe},
        {"TypeLib\\" + libid + "\\1.0\\409\\win32", exe},
        {"Interface\\" + iidP, "IProtocol"},
        {"Interface\\" + iidP + "\\ProxyStubClsid", kAutomationMarshaller},
        {"Interface\\" + iidP + "\\ProxyStubClsid32", kAutomationMarshaller},
        {"Interface\\" + iidP + "\\BaseInterface", kIDispatch},
        {"Interface\\" + iidD, "DProtocol"},
        {"Interface\\" + iidD + "\\ProxyStubClsid", kDispatchMarshaller},
        {"Interface\\" + iidD + "\\ProxyStubClsid32", kDispatchMarshaller},
        {"Interface\\" + iidD + "\\NumMethod", "7"},
        {"Interface\\" + iidD + "\\BaseInterface", kIDispatch},
    };
    // All the entries go to the registry file in one write.
    QvRegistryChangeSet changes;
    // The first failure ends the loop and becomes the result; the rows after it are not written.
    for (const auto& [key, value] : rows)
        if (LONG rc = SetDefault(key, value); rc != ERROR_SUCCESS) return rc;
    return changes.End();
}

int InitOle() {
    if (SetupOLERegistry() != 0) TQprintf("InitOle can not write in SetupOLERegistry\n");
    uint32_t version = OleBuildVersion();
    // Checked before the server or the DDE instance is created, so this return has nothing to
    // undo.
    if ((version >> 16) != 23 || (version & 0xFFFF) < 0x27F) {
        TQprintf("Error: Incompatible OLE libraries\n");
        return kOleEFail;
    }
    // A repeated call rewrites the registry entries but keeps the running server.
    if (gpOleSrv) return 0;
    gpOleSrv = COleSrv::Create();
    if (!gpOleSrv) return kOleEOutOfMemory;
    if (DdeInitializeA(&gOleInst, OleCallback, APPCLASS_STANDARD, 0) != DMLERR_NO_ERROR) {
        ExitOle();
        return kOleEFail;
    }
    // Both handles must exist before the service name is registered, because OleCallback compares
    // incoming connects with them.
    gOleService = DdeCreateStringHandleA(gOleInst, "Quenvar.Protocol.1", CP_WINANSI);
    gOleTopic = DdeCreateStringHandleA(gOleInst, "IProtocol", CP_WINANSI);
    if (!DdeNameService(gOleInst, gOleService, nullptr, DNS_REGISTER)) {
        ExitOle();
        return kOleEFail;
    }
    return 0;
}

void ExitOle() {
    // DDE ends before the server is released, so no callback can arrive for a destroyed server.
    // DdeUninitialize also frees the string handles, which is why they are just cleared.
    if (gOleInst) {
        DdeUninitialize(gOleInst);
        gOleInst = 0;
        gOleService = gOleTopic = nullptr;
    }
    if (gpOleSrv) gpOleSrv->Release();
    gpOleSrv = nullptr;
}
