/*
 * Loads libcapi20 at run time and builds the ISDN calls on it in layers. CCAPIDLL checks and
 * counts the use of a function table, the CAPI_ and CAPI20_ functions forward to its one instance,
 * and the TQCapi functions build requests, pack them and put them in the queue. In the other
 * direction TQCapiIdle takes messages from the queue, finds the line by PLCI or NCCI and hands
 * them over, or deals with them itself when no line is found. TQCapiRegister has to succeed before
 * any request, because each one carries the shared gAppID. The connection table holds the
 * identifiers and party numbers of each call, and CDataQ is a linked first-in, first-out queue of
 * data blocks.
 */
#include "link/transports/capi_lib.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/debug_out.h"
#include "foundation/sysservices.h"
#include "link/transports/capi_line.h"

// ---------------------------------------------------------------------------
// The function table.

namespace {

// libcapi20 as loaded on first use: its ten entry points and the message
// converters. The process does not depend on it at load time, so a program
// that never opens an ISDN port never runs anything of it.
struct tCapiLibrary {
    tCapiFunctions entry{};
    unsigned (*cmsg2message)(_cmsg*, unsigned char*) = nullptr;
    unsigned (*message2cmsg)(_cmsg*, unsigned char*) = nullptr;
    unsigned (*cmsgHeader)(_cmsg*, unsigned, _cbyte, _cbyte, _cword, _cdword) = nullptr;
};

// F is deduced from the table field, so the symbol gets that field's function type without a cast
// at the call. The field is written even when the symbol is missing, and is then null.
template <class F>
bool Lookup(void* handle, const char* name, F* out) {
    *out = reinterpret_cast<F>(dlsym(handle, name));
    return *out != nullptr;
}

// The library, or null when it or one of its functions is missing. Looked up
// once; the library stays loaded for the life of the process.
const tCapiLibrary* Library() {
    // The initializer of a static local runs once, so a failure is kept as well: after a null
    // result, later calls return null without trying to load again.
    static const tCapiLibrary* loaded = [] () -> const tCapiLibrary* {
        void* h = CapiOpenLibrary(kCapiLibraryName);
        if (!h) return nullptr;
        static tCapiLibrary lib;
        tCapiFunctions& f = lib.entry;
        // The chain stops at the first missing symbol. The table may then be partly filled, but it
        // is never handed out, because null is returned below.
        bool ok = Lookup(h, "capi20_register", &f.registerAppl) && Lookup(h, "capi20_release", &f.release) &&
                  Lookup(h, "capi20_put_message", &f.putMessage) && Lookup(h, "capi20_get_message", &f.getMessage) &&
                  Lookup(h, "capi20_waitformessage", &f.waitForMessage) &&
                  Lookup(h, "capi20_get_manufacturer", &f.getManufacturer) &&
                  Lookup(h, "capi20_get_version", &f.getVersion) &&
                  Lookup(h, "capi20_get_serial_number", &f.getSerialNumber) &&
                  Lookup(h, "capi20_get_profile", &f.getProfile) && Lookup(h, "capi20_isinstalled", &f.isInstalled) &&
                  Lookup(h, "capi_cmsg2message", &lib.cmsg2message) &&
                  Lookup(h, "capi_message2cmsg", &lib.message2cmsg) &&
                  Lookup(h, "capi_cmsg_header", &lib.cmsgHeader);
        if (!ok) {
            dlclose(h);
            return nullptr;
        }
        return &lib;
    }();
    return loaded;
}

// Null: the library's own entry points.
const tCapiFunctions* gFunctions = nullptr;

}  // namespace

// RTLD_NOW resolves every symbol here, so an unusable library fails at loading and not at a later
// call. RTLD_LOCAL keeps its symbols out of the lookups of other modules. The caller owns the
// handle.
void* CapiOpenLibrary(const char* name) {
    void* h = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!h) TQprintf("CAPI: %s cannot be loaded: %s\n", name, dlerror());
    return h;
}

const tCapiFunctions* CapiLibraryFunctions() {
    const tCapiLibrary* lib = Library();
    return lib ? &lib->entry : nullptr;
}

// Null goes back to the library's own functions. The table is kept by pointer, so it must outlive
// its use, and the old one is returned so that the caller can put it back. Dropping the loaded
// table resets the use count too, so a RELEASE for an application registered through the old table
// returns kCapiNotInstalled until something loads again.
const tCapiFunctions* CapiSetFunctions(const tCapiFunctions* table) {
    const tCapiFunctions* old = gFunctions;
    gFunctions = table;
    // Another library: the one loaded so far is let go.
    if (gFunctions != old) gCapiDLL.UnloadDLL(1);
    return old;
}

// The converters are taken from libcapi20 itself, even while CapiSetFunctions has another table in
// place.
unsigned CapiCmsg2Message(_cmsg* cmsg, unsigned char* msg) {
    const tCapiLibrary* lib = Library();
    return lib ? lib->cmsg2message(cmsg, msg) : kCapiNotInstalled;
}

unsigned CapiMessage2Cmsg(_cmsg* cmsg, unsigned char* msg) {
    const tCapiLibrary* lib = Library();
    return lib ? lib->message2cmsg(cmsg, msg) : kCapiNotInstalled;
}

unsigned CapiCmsgHeader(_cmsg* cmsg, unsigned applId, _cbyte command, _cbyte subcommand, _cword number,
                        _cdword controller) {
    const tCapiLibrary* lib = Library();
    if (!lib) {
        // The request functions below do not check this result. A zeroed message gives them
        // defined fields to fill in, and the missing library is reported when CapiCmsg2Message
        // packs the message.
        std::memset(cmsg, 0, sizeof *cmsg);
        return kCapiNotInstalled;
    }
    return lib->cmsgHeader(cmsg, applId, command, subcommand, number, controller);
}

// ---------------------------------------------------------------------------
// CCAPIDLL

CCAPIDLL gCapiDLL;

CCAPIDLL::CCAPIDLL() = default;
CCAPIDLL::~CCAPIDLL() { UnloadDLL(1); }

// Takes one use of the function table and picks the table on the first. A table lacking any of its
// ten functions is refused as a whole, so the methods below call through module_ without testing
// single entries. Each successful call needs one UnloadDLL(0).
int CCAPIDLL::LoadDLL() {
    if (loaded_) {
        ++uses_;
        return 1;
    }
    const tCapiFunctions* t = gFunctions ? gFunctions : CapiLibraryFunctions();
    if (!t || !t->registerAppl || !t->release || !t->putMessage || !t->getMessage || !t->waitForMessage ||
        !t->getManufacturer || !t->getVersion || !t->getSerialNumber || !t->getProfile || !t->isInstalled) {
        return 0;
    }
    module_ = t;
    loaded_ = 1;
    uses_ = 1;
    return 1;
}

// Gives back one use. Reaching zero keeps the table in place; only a forced call clears it, and
// the next LoadDLL then chooses again. The shared library itself is not closed here.
void CCAPIDLL::UnloadDLL(int force) {
    if (uses_ > 0) --uses_;
    if (force && loaded_) {
        module_ = nullptr;
        loaded_ = 0;
        uses_ = 0;
    }
}

// The use taken here stays until RELEASE. For example, registering raises the count from 0 to 1, a
// GET_MESSAGE takes it to 2 and back to 1, and RELEASE brings it to 0. On failure the application
// number is set to 0.
unsigned CCAPIDLL::REGISTER(unsigned, unsigned maxLogical, unsigned maxB3Blocks, unsigned maxB3Len,
                            unsigned* applId) {
    if (!LoadDLL()) return kCapiNotInstalled;
    unsigned id = 0;
    unsigned rc = module_->registerAppl(maxLogical, maxB3Blocks, maxB3Len, &id);
    if (applId) *applId = rc == 0 ? id : 0;
    // A registered application holds the library; a failed registration does not.
    if (rc != 0) UnloadDLL(0);
    return rc;
}

unsigned CCAPIDLL::RELEASE(unsigned applId) {
    // Without a use held there is no registration to end, so the library is not loaded just for
    // this call.
    if (uses_ == 0 || !loaded_) return kCapiNotInstalled;
    unsigned rc = module_->release(applId);
    UnloadDLL(0);
    return rc;
}

// Wraps one call in a use of the table. The expression is expanded after LoadDLL, so module_ is
// already set when it is evaluated, and its result is saved before the use is given back.
#define CAPI_CALL(expr)                          \
    do {                                         \
        if (!LoadDLL()) return kCapiNotInstalled; \
        unsigned rc_ = (expr);                   \
        UnloadDLL(0);                            \
        return rc_;                              \
    } while (0)

unsigned CCAPIDLL::PUT_MESSAGE(unsigned applId, unsigned char* msg) { CAPI_CALL(module_->putMessage(applId, msg)); }
unsigned CCAPIDLL::GET_MESSAGE(unsigned applId, unsigned char** msg) { CAPI_CALL(module_->getMessage(applId, msg)); }
// A null timeout makes libcapi20 wait without limit until a message arrives.
unsigned CCAPIDLL::WAIT_FOR_SIGNAL(unsigned applId) { CAPI_CALL(module_->waitForMessage(applId, nullptr)); }
unsigned CCAPIDLL::GET_MANUFACTURER(char* buffer) {
    // The function's own result is dropped by the comma expression, so the caller gets 0 whenever
    // the table could be loaded.
    CAPI_CALL((module_->getManufacturer(0, reinterpret_cast<unsigned char*>(buffer)), 0u));
}
unsigned CCAPIDLL::GET_VERSION(unsigned* capiMajor, unsigned* capiMinor, unsigned* manuMajor, unsigned* manuMinor) {
    if (!LoadDLL()) return kCapiNotInstalled;
    unsigned char v[16] = {};
    // The library function returns a pointer, null on failure, which is turned into an error code
    // here. The buffer starts zeroed, so a failure that writes nothing gives version numbers of 0.
    unsigned rc = module_->getVersion(0, v) ? 0 : kCapiNotInstalled;
    UnloadDLL(0);
    // libcapi20 fills four 32-bit words: CAPI major, minor, manufacturer major, minor.
    uint32_t w[4];
    // Copying the bytes avoids reading the character buffer through a pointer of another type,
    // which could break alignment and aliasing rules.
    std::memcpy(w, v, sizeof w);
    if (capiMajor) *capiMajor = w[0];
    if (capiMinor) *capiMinor = w[1];
    if (manuMajor) *manuMajor = w[2];
    if (manuMinor) *manuMinor = w[3];
    return rc;
}
unsigned CCAPIDLL::GET_SERIAL_NUMBER(char* buffer) {
    CAPI_CALL((module_->getSerialNumber(0, reinterpret_cast<unsigned char*>(buffer)), 0u));
}
unsigned CCAPIDLL::GET_PROFILE(unsigned char* buffer, unsigned controller) {
    CAPI_CALL(module_->getProfile(controller, buffer));
}
unsigned CCAPIDLL::INSTALLED() { CAPI_CALL(module_->isInstalled()); }

#undef CAPI_CALL

unsigned CAPI_REGISTER(unsigned msgBufSize, unsigned maxLogical, unsigned maxB3Blocks, unsigned maxB3Len,
                       unsigned* applId) {
    return gCapiDLL.REGISTER(msgBufSize, maxLogical, maxB3Blocks, maxB3Len, applId);
}
unsigned CAPI_RELEASE(unsigned applId) { return gCapiDLL.RELEASE(applId); }
unsigned CAPI_PUT_MESSAGE(unsigned applId, unsigned char* msg) { return gCapiDLL.PUT_MESSAGE(applId, msg); }
unsigned CAPI_GET_MESSAGE(unsigned applId, unsigned char** msg) { return gCapiDLL.GET_MESSAGE(applId, msg); }
unsigned CAPI_WAIT_FOR_SIGNAL(unsigned applId) { return gCapiDLL.WAIT_FOR_SIGNAL(applId); }
unsigned CAPI_GET_MANUFACTURER(char* buffer) { return gCapiDLL.GET_MANUFACTURER(buffer); }
unsigned CAPI_GET_VERSION(unsigned* a, unsigned* b, unsigned* c, unsigned* d) {
    return gCapiDLL.GET_VERSION(a, b, c, d);
}
unsigned CAPI_GET_SERIAL_NUMBER(char* buffer) { return gCapiDLL.GET_SERIAL_NUMBER(buffer); }
unsigned CAPI_GET_PROFILE(unsigned char* buffer, unsigned controller) {
    return gCapiDLL.GET_PROFILE(buffer, controller);
}
unsigned CAPI_INSTALLED() { return gCapiDLL.INSTALLED(); }

// ---------------------------------------------------------------------------
// The CAPI20_ layer.

unsigned CAPI20_ISINSTALLED() { return CAPI_INSTALLED() == 0 ? 1 : 0; }

// Returns the application number, or 0 on failure, with the reason in *error. The number is
// narrowed to 16 bits, the width in which the rest of the code keeps it.
uint16_t CAPI20_REGISTER(unsigned msgBufSize, unsigned maxLogical, unsigned maxB3Blocks, unsigned maxB3Len,
                         unsigned* error) {
    unsigned id = 0;
    unsigned rc = CAPI_REGISTER(msgBufSize, maxLogical, maxB3Blocks, maxB3Len, &id);
    if (error) *error = rc;
    return static_cast<uint16_t>(rc == 0 ? id : 0);
}
unsigned CAPI20_RELEASE(unsigned applId) { return CAPI_RELEASE(applId); }
// This layer takes the message before the application number, while the CAPI_ function below it
// takes them the other way round. GET_PROFILE swaps its arguments too.
unsigned CAPI20_PUT_MESSAGE(unsigned char* msg, unsigned applId) { return CAPI_PUT_MESSAGE(applId, msg); }
unsigned CAPI20_GET_MESSAGE(unsigned applId, unsigned char** msg) { return CAPI_GET_MESSAGE(applId, msg); }
unsigned CAPI20_WAIT_FOR_SIGNAL(unsigned applId) { return CAPI_WAIT_FOR_SIGNAL(applId); }
unsigned CAPI20_GET_PROFILE(unsigned controller, unsigned char* buffer) {
    return CAPI_GET_PROFILE(buffer, controller);
}
char* CAPI20_GET_MANUFACTURER(char* buffer) {
    CAPI_GET_MANUFACTURER(buffer);
    return buffer;
}
char* CAPI20_GET_SERIAL_NUMBER(char* buffer) {
    CAPI_GET_SERIAL_NUMBER(buffer);
    return buffer;
}
unsigned char* CAPI20_GET_VERSION(unsigned char* buffer) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    CAPI_GET_VERSION(&a, &b, &c, &d);
    buffer[0] = static_cast<unsigned char>(a);
    buffer[1] = static_cast<unsigned char>(b);
    buffer[2] = static_cast<unsigned char>(c);
    buffer[3] = static_cast<unsigned char>(d);
    return buffer;
}

// Controller 0 asks for the number of controllers, which comes back in the first two bytes, low
// byte first: 2 and 0 mean two. The zeroed buffer makes a call that fails without writing count as
// no controller.
int GetNumController() {
    unsigned char profile[64] = {};
    CAPI20_GET_PROFILE(0, profile);
    return profile[0] | (profile[1] << 8);
}

int GetNumOfSupportedBChannels(int controller) {
    unsigned char profile[64] = {};
    CAPI20_GET_PROFILE(static_cast<unsigned>(controller), profile);
    // The B channel count follows in bytes 2 and 3, again low byte first, so 30 and 0 give 30.
    return profile[2] | (profile[3] << 8);
}

// Returns the first controller with more B channels than table entries, counting from 1. With two
// channels, one connection leaves it free and two do not. The result -1 is what TQCapiConnect
// refuses with kCapiErrNoLine.
int GetFreeController() {
    int n = GetNumController();
    for (int c = 1; c <= n; ++c) {
        if (GetNumOfSupportedBChannels(c) > GetNumberOfConnections(c)) return c;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Registration and requests.

unsigned char EmptyStruct[1] = {0};

namespace {

// Level 0 is silent, 1 logs errors and odd messages, and above 1 logs each indication as well.
int gDebug = 0;
int gDebugRead = 0;
int gDebugValue = 0;
// Counts the users of the one shared registration; gAppID and gNumControllers are handed to later
// users while it is above zero.
int nRefs = 0;
uint16_t gNumControllers = 0;
uint16_t gAppID = 0;
_cmsg CMSG;

// Packed messages are short; DATA_B3 data travels by pointer.
constexpr size_t kMsgBuf = 2048;

// Gives a missing number as an empty CAPI structure, whose single length byte is 0. The const is
// cast away only because the message fields are not const.
_cstruct Struct(const unsigned char* s) { return const_cast<_cstruct>(s ? s : EmptyStruct); }

}  // namespace

// The first successful call registers with CAPI, and later ones only raise nRefs and get the same
// application number. The count goes up at the very end, so a failed attempt leaves it at 0 and
// the next call starts afresh.
int TQCapiRegister(uint16_t* applId, uint16_t* numControllers) {
    // The setting is read from the profile once per process; later registrations reuse the stored
    // value.
    if (!gDebugRead) {
        gDebugRead = 1;
        gDebugValue = TQGetPrivateProfileInt("DEBUG", "_TQTAPI", 0);
    }
    gDebug = gDebugValue;
    if (nRefs > 0) {
        if (applId) *applId = gAppID;
        if (numControllers) *numControllers = gNumControllers;
        ++nRefs;
        return 0;
    }
    if (numControllers) *numControllers = 0;
    if (!CAPI20_ISINSTALLED()) return static_cast<int>(kCapiNotInstalled);
    gNumControllers = static_cast<uint16_t>(GetNumController());
    if (numControllers) *numControllers = gNumControllers;
    if (gNumControllers == 0) return kCapiErrNoController;
    unsigned err = 0;
    gAppID = CAPI20_REGISTER(kCapiMsgBufSize, kCapiMaxLogicalConnections, kCapiMaxB3Blocks, kCapiMaxB3BlockLength,
                             &err);
    if (applId) *applId = gAppID;
    // An application number of 0 counts as failure even if no error was given, and
    // kCapiNotInstalled then stands in, so that 0 is returned only on success.
    if (gAppID == 0) return static_cast<int>(err ? err : kCapiNotInstalled);
    ++nRefs;
    return 0;
}

// Only the last user ends the registration with CAPI; earlier calls just lower the count. With no
// registration open the call does nothing and returns 0.
int TQCapiRelease() {
    if (nRefs == 1) {
        unsigned rc = CAPI20_RELEASE(gAppID);
        if (rc) return static_cast<int>(rc);
        gAppID = 0;
    }
    if (nRefs > 0) --nRefs;
    return 0;
}

int TQCapiRegistrations() { return nRefs; }

unsigned TQCapiGetProfile(int controller, unsigned char* buffer) {
    return CAPI20_GET_PROFILE(static_cast<unsigned>(controller), buffer);
}

// The buffer must hold 64 bytes. It is cleared first and closed with a zero last, so the text ends
// even if all 64 bytes were filled.
void TQCapiGetManufacturer(int, char* buffer) {
    std::memset(buffer, 0, 64);
    CAPI20_GET_MANUFACTURER(buffer);
    buffer[63] = 0;
}

// Packs the message and queues it. The application number is read from the message, so
// CapiCmsgHeader has to come first, and it must come before the fields are set because it clears
// the structure.
unsigned TQCapiPutCmsg(_cmsg* msg) {
    unsigned char buf[kMsgBuf];
    std::memset(buf, 0, sizeof buf);
    unsigned rc = CapiCmsg2Message(msg, buf);
    if (rc) return rc;
    return CAPI20_PUT_MESSAGE(buf, msg->ApplId);
}

// Turns a mask of services into one service number, the index of its lowest set bit: 0x10010 gives
// 4, and bit 16 is ignored. An empty mask gives 0, the same as a mask with bit 0 set.
int TQCapiCIPValue(uint32_t cipMask) {
    for (int bit = 0; bit < 32; ++bit) {
        if (cipMask & (1u << bit)) return bit;
    }
    return 0;
}

unsigned TQCapiListen(int controller, uint32_t infoMask, uint32_t cipMask) {
    _cmsg m;
    // The last argument is the address of the message. It is a controller here, and a PLCI or an
    // NCCI in the requests that concern an existing call.
    CapiCmsgHeader(&m, gAppID, CAPI_LISTEN, CAPI_REQ, 0, static_cast<_cdword>(controller));
    m.InfoMask = infoMask;
    m.CIPmask = cipMask;
    return TQCapiPutCmsg(&m);
}

unsigned TQCapiConnect(int controller, const unsigned char* called, const unsigned char* calling, uint32_t cipMask,
                       int b1, int b2, int b3) {
    if (controller == -1) return kCapiErrNoLine;
    _cmsg m;
    CapiCmsgHeader(&m, gAppID, CAPI_CONNECT, CAPI_REQ, 1, static_cast<_cdword>(controller));
    m.CIPValue = static_cast<_cword>(TQCapiCIPValue(cipMask));
    m.CalledPartyNumber = Struct(called);
    m.CallingPartyNumber = Struct(calling);
    m.B1protocol = static_cast<_cword>(b1);
    m.B2protocol = static_cast<_cword>(b2);
    m.B3protocol = static_cast<_cword>(b3);
    m.B1configuration = EmptyStruct;
    m.B2configuration = EmptyStruct;
    m.B3configuration = EmptyStruct;
    return TQCapiPutCmsg(&m);
}

// Answers an incoming call by its PLCI. In CAPI a reject value of 0 accepts the call with the
// given protocols, and other values refuse or ignore it.
unsigned TQCapiAnswerCall(CTQCapiLine*, uint32_t plci, int reject, int b1, int b2, int b3) {
    _cmsg m;
    CapiCmsgHeader(&m, gAppID, CAPI_CONNECT, CAPI_RESP, 0, plci);
    m.Reject = static_cast<_cword>(reject);
    m.B1protocol = static_cast<_cword>(b1);
    m.B2protocol = static_cast<_cword>(b2);
    m.B3protocol = static_cast<_cword>(b3);
    return TQCapiPutCmsg(&m);
}

// The message carries only a pointer to the data. The length goes into a 16-bit field, so a block
// must stay below 65536 bytes. CAPI returns the handle in the confirmation, which lets the sender
// tell which block it concerns.
unsigned TQCapiSendData(uint32_t ncci, const void* data, int length, int dataHandle) {
    _cmsg m;
    CapiCmsgHeader(&m, gAppID, CAPI_DATA_B3, CAPI_REQ, 0, ncci);
    m.Data = static_cast<unsigned char*>(const_cast<void*>(data));
    m.DataLength = static_cast<_cword>(length);
    m.DataHandle = static_cast<_cword>(dataHandle);
    m.Flags = 0;
    return TQCapiPutCmsg(&m);
}

unsigned TQCapiDisconnectB3(uint32_t ncci) {
    _cmsg m;
    CapiCmsgHeader(&m, gAppID, CAPI_DISCONNECT_B3, CAPI_REQ, 0, ncci);
    m.NCPI = EmptyStruct;
    return TQCapiPutCmsg(&m);
}

unsigned TQCapiDisconnect(CTQCapiLine*, uint32_t plci) {
    _cmsg m;
    CapiCmsgHeader(&m, gAppID, CAPI_DISCONNECT, CAPI_REQ, 0, plci);
    return TQCapiPutCmsg(&m);
}

// ---------------------------------------------------------------------------
// The message pump.

namespace {

unsigned GetCmsg(_cmsg* msg, unsigned applId) {
    unsigned char* raw = nullptr;
    unsigned rc = CAPI20_GET_MESSAGE(applId, &raw);
    if (rc) return rc;
    // Success without a message is treated as an empty queue, so the poll ends quietly.
    if (!raw) return kCapiQueueEmpty;
    return CapiMessage2Cmsg(msg, raw);
}

// Finds the line an indication belongs to. Commands without a case, such as CAPI_INFO and
// CAPI_FACILITY, give null and are answered by TQCapiDefIndication.
CTQCapiLine* IndicationToLine(_cmsg* m) {
    switch (m->Command) {
        case CAPI_CONNECT:
        case CAPI_CONNECT_ACTIVE:
        case CAPI_DISCONNECT:
            return TQCapiFindConnectionByPLCI(m->adr.adrPLCI, 0);
        case CAPI_CONNECT_B3:
            // The NCCI is new at this point, so the search uses the PLCI held in its low 16 bits:
            // NCCI 0x00010203 belongs to PLCI 0x0203.
            return TQCapiFindConnectionByPLCI(m->adr.adrNCCI & 0xFFFF, 0);
        case CAPI_CONNECT_B3_ACTIVE:
        case CAPI_DISCONNECT_B3:
        case CAPI_DATA_B3:
            return TQCapiFindConnectionByNCCI(m->adr.adrNCCI);
        default:
            if (gDebug) TQprintf("TQCapi: Indication on unknown connection.\n");
            return nullptr;
    }
}

// Answers an indication that no line takes. Every indication gets its
// response, so CAPI releases what it holds for it.
void TQCapiDefIndication(_cmsg* ind) {
    _cmsg r;
    // The address field is a union, so adrController carries a PLCI or NCCI over just as well. The
    // message number is repeated so that CAPI can match the response to its indication.
    CapiCmsgHeader(&r, gAppID, ind->Command, CAPI_RESP, ind->Messagenumber, ind->adr.adrController);
    switch (ind->Command) {
        case CAPI_CONNECT:
            r.Reject = 2;  // normal call clearing
            break;
        case CAPI_CONNECT_B3:
            r.Reject = 2;
            r.NCPI = EmptyStruct;
            break;
        case CAPI_DISCONNECT:
            if (gDebug) TQprintf("TQCapi: DISCONNECT for unknown connection!\n");
            break;
        case CAPI_DATA_B3:
            // The handle tells CAPI which received block is done with, so that its buffer can be
            // used again.
            r.DataHandle = ind->DataHandle;
            break;
        case CAPI_FACILITY:
            r.FacilitySelector = ind->FacilitySelector;
            r.FacilityResponseParameters = EmptyStruct;
            break;
        case CAPI_MANUFACTURER:
            r.ManuID = ind->ManuID;
            r.Class = ind->Class;
            r.Function = ind->Function;
            r.ManuData = EmptyStruct;
            break;
        case CAPI_INFO:
        case CAPI_CONNECT_ACTIVE:
        case CAPI_CONNECT_B3_ACTIVE:
        case CAPI_DISCONNECT_B3:
        case CAPI_RESET_B3:
        case CAPI_CONNECT_B3_T90_ACTIVE:
            break;
        default:
            if (gDebug)
                TQprintf("Error: Indication (%02lXh) not handled in function TQCapiDefResponse.\n",
                         static_cast<unsigned long>(ind->Command));
            return;
    }
    TQCapiPutCmsg(&r);
}

void HandleIndication(_cmsg* m) {
    CTQCapiLine* line = IndicationToLine(m);
    if (gDebug > 1)
        TQprintf("TQCapi: Indication %04lX (Info=%04lX).\n", static_cast<unsigned long>(m->Command),
                 static_cast<unsigned long>(m->Info));
    if (line) {
        line->Indication(m);
    } else {
        TQCapiDefIndication(m);
    }
}

CTQCapiLine* ConfirmationToLine(_cmsg* m) {
    switch (m->Command) {
        case CAPI_CONNECT:
        case CAPI_DISCONNECT:
            return TQCapiFindConnectionByPLCI(m->adr.adrPLCI, 0);
        case CAPI_CONNECT_B3:
            // As with the indication, the PLCI is cut out of the new NCCI.
            return TQCapiFindConnectionByPLCI(m->adr.adrNCCI & 0xFFFF, 0);
        case CAPI_DISCONNECT_B3:
        case CAPI_DATA_B3:
            return TQCapiFindConnectionByNCCI(m->adr.adrNCCI);
        case CAPI_ALERT:
        case CAPI_LISTEN:
            return nullptr;
        default:
            if (gDebug) TQprintf("TQCapi: Confirmation for unknown operation.\n");
            return nullptr;
    }
}

// Only writes to the log, as a confirmation needs no answer. Info values below 0x100 are passed
// over, since CAPI uses that range for notices about requests it has accepted.
void TQCapiDefConfirmation(_cmsg* m) {
    if (!gDebug || m->Info < 0x100) return;
    unsigned long info = m->Info;
    switch (m->Command) {
        case CAPI_ALERT: TQprintf("TQCapi: Error %08lX in ALERT_CONF in function HandleConfirmation.\n", info); break;
        case CAPI_CONNECT: TQprintf("TQCapi: CONNECT on unknown connection.\n"); break;
        case CAPI_DISCONNECT:
            TQprintf("TQCapi: Invalid PLCI error in DISCONNECT_CONF in function HandleConfirmation.\n");
            break;
        case CAPI_LISTEN: TQprintf("TQCapi: Error %08lX in LISTEN_CONF in function HandleConfirmation.\n", info); break;
        case CAPI_INFO: TQprintf("TQCapi: Error %08lX in INFO_CONF in function HandleConfirmation.\n", info); break;
        case CAPI_CONNECT_B3:
            TQprintf("TQCapi: Invalid PLCI error in CONNECT_B3_CONF in function HandleConfirmation.\n");
            break;
        case CAPI_DISCONNECT_B3:
            TQprintf("TQCapi: Invalid NCCI error in DISCONNECT_B3_CONF in function HandleConfirmation.\n");
            break;
        default: break;
    }
}

void HandleConfirmation(_cmsg* m) {
    CTQCapiLine* line = ConfirmationToLine(m);
    if (gDebug && m->Info)
        TQprintf("TQCapi: Return code %04lX on request %04lX.\n", static_cast<unsigned long>(m->Info),
                 static_cast<unsigned long>(m->Command));
    if (line) {
        line->Confirmation(m);
    } else {
        TQCapiDefConfirmation(m);
    }
}

}  // namespace

// Handles at most kCapiMessagesPerPoll messages, so a busy queue cannot hold the caller for good;
// the rest wait for the next call. An empty queue, an error or an unknown subcommand ends the poll
// early.
void TQCapiIdle() {
    for (int i = 0; i < kCapiMessagesPerPoll; ++i) {
        // Every pass reuses this one structure, so a line that needs a field later has to copy it
        // while handling the message.
        std::memset(&CMSG, 0, sizeof CMSG);
        unsigned rc = GetCmsg(&CMSG, gAppID);
        if (rc) {
            if (rc != kCapiQueueEmpty && gDebug)
                TQprintf("TQCapi: CAPI_GET_CMSG returns error %08lX\n.", static_cast<unsigned long>(rc));
            return;
        }
        if (CMSG.Subcommand == CAPI_CONF) {
            HandleConfirmation(&CMSG);
        } else if (CMSG.Subcommand == CAPI_IND) {
            HandleIndication(&CMSG);
        } else {
            if (gDebug) TQprintf("TQCapi: Unknown subcommand in function TQCapiIdle.\n");
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Connection table.

namespace {

// One call. The value -1 means no PLCI, NCCI or controller yet. The two number pointers are either
// EmptyStruct or an allocation owned by the entry; before InitConnectionIDHandling they are null.
struct tConnection {
    int32_t inUse;
    int32_t plci;
    int32_t ncci;
    int32_t controller;
    int32_t state;
    int32_t initiator;
    unsigned char* called;
    unsigned char* calling;
};
tConnection C[kCapiConnections];

bool Valid(int i) { return i >= 0 && i < kCapiConnections; }

// Copies a length-prefixed structure and adds a closing zero: length 4 takes 6 bytes, for the
// length, the contents and the zero. Missing, empty or failed copies all give EmptyStruct.
unsigned char* CopyStruct(const unsigned char* s) {
    if (!s || s[0] == 0) return EmptyStruct;
    auto* out = new (std::nothrow) unsigned char[s[0] + 2];
    if (!out) return EmptyStruct;
    std::memcpy(out, s, s[0] + 1);
    out[s[0] + 1] = 0;
    return out;
}

// Extracts the digits after skip leading type bytes. Length 4 with skip 1 leaves three digits, and
// a structure with nothing after those bytes gives an empty string. The length byte allows up to
// 254 digits, so the caller's buffer needs room for 255 bytes.
void StructDigits(const unsigned char* s, int skip, char* digits) {
    digits[0] = 0;
    if (!s || s[0] <= skip) return;
    int n = s[0] - skip;
    std::memcpy(digits, s + 1 + skip, n);
    digits[n] = 0;
}

}  // namespace

void FreeNumberStruct(unsigned char** s) {
    if (!s) return;
    // EmptyStruct is a shared static array and must never reach delete. Resetting the pointer to
    // it makes a second call harmless.
    if (*s && *s != EmptyStruct) delete[] *s;
    *s = EmptyStruct;
}

void InitConnectionIDHandling() {
    for (auto& c : C) {
        if (c.inUse) {
            FreeNumberStruct(&c.called);
            FreeNumberStruct(&c.calling);
        }
        c = tConnection{0, -1, -1, -1, 0, 0, EmptyStruct, EmptyStruct};
    }
}

int AllocConnection() {
    for (int i = 0; i < kCapiConnections; ++i) {
        if (!C[i].inUse) {
            // The number pointers can be overwritten without a leak, because FreeConnection has
            // already released them and left EmptyStruct.
            C[i] = tConnection{1, -1, -1, -1, 0, 0, EmptyStruct, EmptyStruct};
            return i;
        }
    }
    return -1;
}

void FreeConnection(int i) {
    if (!Valid(i)) return;
    // The PLCI and NCCI stay in the entry, but the lookups skip it once inUse is 0, and
    // AllocConnection resets them.
    C[i].inUse = 0;
    FreeNumberStruct(&C[i].called);
    FreeNumberStruct(&C[i].calling);
}

void SetConnectionPLCI(int i, int32_t plci) {
    if (!Valid(i)) return;
    C[i].plci = plci;
    // The low byte of a PLCI is its controller, so 0x0203 belongs to controller 3. Clearing the
    // PLCI with -1 clears the controller too.
    C[i].controller = plci == -1 ? -1 : (plci & 0xFF);
}
int32_t GetConnectionPLCI(int i) { return Valid(i) ? C[i].plci : -1; }
void SetConnectionNCCI(int i, int32_t ncci) {
    if (Valid(i)) C[i].ncci = ncci;
}
int32_t GetConnectionNCCI(int i) { return Valid(i) ? C[i].ncci : -1; }
int32_t GetController(int i) { return Valid(i) ? C[i].controller : -1; }
int32_t GetState(int i) { return Valid(i) ? C[i].state : -1; }
void SetState(int i, int32_t state) {
    if (Valid(i)) C[i].state = state;
}
void SetConnectionInitiator(int i, int32_t initiator) {
    if (Valid(i)) C[i].initiator = initiator;
}
int32_t GetConnectionInitiator(int i) { return Valid(i) ? C[i].initiator : 0; }

// Searching for -1 finds the first used entry that has no PLCI yet.
int GetConnectionByPLCI(int32_t plci) {
    for (int i = 0; i < kCapiConnections; ++i)
        if (C[i].inUse && C[i].plci == plci) return i;
    return -1;
}
int GetConnectionByNCCI(int32_t ncci) {
    for (int i = 0; i < kCapiConnections; ++i)
        if (C[i].inUse && C[i].ncci == ncci) return i;
    return -1;
}
// Entries without a PLCI have controller -1 and so do not count towards any real controller.
int GetNumberOfConnections(int controller) {
    int n = 0;
    for (auto& c : C)
        if (c.inUse && c.controller == controller) ++n;
    return n;
}

// Builds the CAPI structure from plain digits: "123" becomes 4, 0x80, the three digits and a
// closing zero that the length leaves out. A null or empty string, or a failed allocation, leaves
// EmptyStruct in place.
void SetCalledPartyNumber(int i, const char* digits) {
    if (!Valid(i)) return;
    FreeNumberStruct(&C[i].called);
    if (!digits || !*digits) return;
    size_t n = std::strlen(digits);
    // Keeps the length byte at 254 or less, since CAPI reserves 255 to announce a longer length
    // field.
    if (n > 253) n = 253;
    auto* s = new (std::nothrow) unsigned char[n + 3];
    if (!s) return;
    s[0] = static_cast<unsigned char>(n + 1);
    s[1] = 0x80;
    std::memcpy(s + 2, digits, n);
    s[n + 2] = 0;
    C[i].called = s;
}

void SetCallingPartyNumber(int i, const char* digits) {
    if (!Valid(i)) return;
    FreeNumberStruct(&C[i].calling);
    if (!digits || !*digits) return;
    size_t n = std::strlen(digits);
    // The calling number has two leading bytes instead of one, so it can take one digit less
    // before the length reaches 254.
    if (n > 252) n = 252;
    auto* s = new (std::nothrow) unsigned char[n + 4];
    if (!s) return;
    s[0] = static_cast<unsigned char>(n + 2);
    s[1] = 0x00;
    s[2] = 0x80;
    std::memcpy(s + 3, digits, n);
    s[n + 3] = 0;
    C[i].calling = s;
}

void SetCalledPartyNumberStruct(int i, const unsigned char* s) {
    if (!Valid(i)) return;
    // The old structure is freed before the copy, so s must not be the pointer that the getter
    // returned for this same entry.
    FreeNumberStruct(&C[i].called);
    C[i].called = CopyStruct(s);
}
void SetCallingPartyNumberStruct(int i, const unsigned char* s) {
    if (!Valid(i)) return;
    FreeNumberStruct(&C[i].calling);
    C[i].calling = CopyStruct(s);
}
void GetCalledPartyNumber(int i, char* digits) { StructDigits(Valid(i) ? C[i].called : nullptr, 1, digits); }
void GetCallingPartyNumber(int i, char* digits) { StructDigits(Valid(i) ? C[i].calling : nullptr, 2, digits); }
// The structure still belongs to the table, and the pointer is good only until the number is set
// again or the entry is freed.
const unsigned char* GetCalledPartyNumberStruct(int i) {
    return Valid(i) && C[i].called ? C[i].called : EmptyStruct;
}
const unsigned char* GetCallingPartyNumberStruct(int i) {
    return Valid(i) && C[i].calling ? C[i].calling : EmptyStruct;
}

// ---------------------------------------------------------------------------
// CDataQ

CDataQ::~CDataQ() { DiscardAll(); }

// Appends a block and returns 1, or 0 when memory runs out, with the queue unchanged. With
// kDataQCopy the bytes are stored behind the node in the same allocation, so one free releases
// both. Otherwise only the pointer is kept, and the caller's data must stay valid until the node
// is removed.
int CDataQ::Put(const void* data, uint32_t length, uint32_t flags) {
    Node* n;
    if (flags & kDataQCopy) {
        auto* raw = static_cast<uint8_t*>(std::malloc(sizeof(Node) + length));
        if (!raw) return 0;
        n = reinterpret_cast<Node*>(raw);
        if (length) std::memcpy(raw + sizeof(Node), data, length);
        n->data = raw + sizeof(Node);
    } else {
        n = static_cast<Node*>(std::malloc(sizeof(Node)));
        if (!n) return 0;
        n->data = static_cast<const uint8_t*>(data);
    }
    n->next = nullptr;
    n->length = length;
    n->flags = flags;
    if (tail_) {
        tail_->next = n;
    } else {
        head_ = n;
    }
    tail_ = n;
    ++count_;
    bytes_ += length;
    return 1;
}

// On entry *length is the room in dst, on return the full length of the block. With room for 10
// and a block of 25, 10 bytes are copied and 25 is reported. A null length copies the whole block.
int CDataQ::Peek(void* dst, uint32_t* length, uint32_t* flags) {
    if (!head_) {
        if (length) *length = 0;
        return 0;
    }
    if (dst) {
        uint32_t want = length ? *length : head_->length;
        uint32_t n = head_->length >= want ? want : head_->length;
        if (n) std::memcpy(dst, head_->data, n);
    }
    if (length) *length = head_->length;
    if (flags) *flags = head_->flags;
    return 1;
}

// Removes the block even if dst was too small for it, so the caller should compare the returned
// length with its room.
int CDataQ::Get(void* dst, uint32_t* length, uint32_t* flags) {
    if (!Peek(dst, length, flags)) return 0;
    RemoveHead();
    return 1;
}

// Hands out the stored pointer without copying. For a copied block it is valid only until
// RemoveHead frees the node.
int CDataQ::Peek(const uint8_t** data, uint32_t* length, uint32_t* flags) {
    if (!head_) {
        if (data) *data = nullptr;
        return 0;
    }
    if (data) *data = head_->data;
    if (length) *length = head_->length;
    if (flags) *flags = head_->flags;
    return 1;
}

void CDataQ::RemoveHead() {
    Node* n = head_;
    if (!n) return;
    head_ = n->next;
    // When the last node goes, tail_ must be cleared as well, or the next Put would link its node
    // to freed memory.
    if (!head_) tail_ = nullptr;
    --count_;
    bytes_ -= n->length;
    std::free(n);
}

void CDataQ::DiscardAll() {
    while (head_) RemoveHead();
}
