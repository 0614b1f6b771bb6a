// ISDN through COMMON-ISDN-API 2.0: access to the CAPI library, the one CAPI
// application of the process, its message pump, the table of connection
// identifiers and the queue of received data blocks.
//
// The CAPI library is libcapi20, loaded with dlopen when a CAPI port is first
// used (never at program start: a fault inside it cannot stop a program that
// does not use ISDN). When it is missing or incomplete, every call answers
// 0x1009 (CAPI not installed). Every call into it goes through a small table of
// functions (tCapiFunctions); the table in use is libcapi20's own unless
// CapiSetFunctions installed another one (the tests put a fake controller there).
// Messages are packed and unpacked with libcapi20's capi_cmsg2message and
// capi_message2cmsg in either case (CapiCmsg2Message, CapiMessage2Cmsg), so what
// goes through the table is always the exact CAPI 2.0 byte layout.
//
// libcapi20 has no message-buffer-size argument in its registration; the size
// is kept in the interface (kCapiMsgBufSize) but not passed on.
#pragma once

#include <sys/time.h>

#include <cstdint>

#include <capiutils.h>

// capiutils.h names the CAPI20_ calls as macros of libcapi20's functions; this
// layer has its own functions of those names, which go through the table.
#undef CAPI20_REGISTER
#undef CAPI20_RELEASE
#undef CAPI20_PUT_MESSAGE
#undef CAPI20_GET_MESSAGE
#undef CAPI20_GET_MANUFACTURER
#undef CAPI20_GET_VERSION
#undef CAPI20_GET_SERIAL_NUMBER
#undef CAPI20_GET_PROFILE
#undef CAPI20_ISINSTALLED

// Result codes of this layer (CAPI info values pass through unchanged).
inline constexpr unsigned kCapiNotInstalled = 0x1009;
inline constexpr unsigned kCapiQueueEmpty = 0x1104;
inline constexpr int kCapiErrNoLine = 1904;        // connect request without a controller
inline constexpr int kCapiErrNoController = 1908;  // CAPI installed but no controller

// Registration parameters of the process's one application.
inline constexpr unsigned kCapiMsgBufSize = 3072;
inline constexpr unsigned kCapiMaxLogicalConnections = 2;
inline constexpr unsigned kCapiMaxB3Blocks = 7;
inline constexpr unsigned kCapiMaxB3BlockLength = 2048;
inline constexpr int kCapiMessagesPerPoll = 6;

// The functions of the CAPI library, in libcapi20's own form.
struct tCapiFunctions {
    unsigned (*registerAppl)(unsigned maxLogicalConnections, unsigned maxB3Blocks, unsigned maxB3BlockLength,
                             unsigned* applId);
    unsigned (*release)(unsigned applId);
    unsigned (*putMessage)(unsigned applId, unsigned char* msg);
    unsigned (*getMessage)(unsigned applId, unsigned char** msg);
    unsigned (*waitForMessage)(unsigned applId, struct timeval* timeout);
    unsigned char* (*getManufacturer)(unsigned controller, unsigned char* buffer);
    unsigned char* (*getVersion)(unsigned controller, unsigned char* buffer);
    unsigned char* (*getSerialNumber)(unsigned controller, unsigned char* buffer);
    unsigned (*getProfile)(unsigned controller, unsigned char* buffer);
    unsigned (*isInstalled)();
};

inline constexpr const char* kCapiLibraryName = "libcapi20.so.3";
// dlopen of a CAPI library by name (null, with a trace line, when it cannot be loaded).
void* CapiOpenLibrary(const char* name);
// libcapi20's table, loading the library on first use; null when it is missing
// or lacks one of the functions this layer uses.
const tCapiFunctions* CapiLibraryFunctions();
// Installs the table used from now on (null: libcapi20's) and unloads the one in
// use; returns the previous one. Not to be called while an application is registered.
const tCapiFunctions* CapiSetFunctions(const tCapiFunctions* table);
// libcapi20's message converters and header fill; 0x1009 without the library.
unsigned CapiCmsg2Message(_cmsg* cmsg, unsigned char* msg);
unsigned CapiMessage2Cmsg(_cmsg* cmsg, unsigned char* msg);
unsigned CapiCmsgHeader(_cmsg* cmsg, unsigned applId, _cbyte command, _cbyte subcommand, _cword number,
                        _cdword controller);

// The library object: "loading" takes the table in use; its ten entry points
// must all be present. Uses are counted as for a loaded library.
class CCAPIDLL {
public:
    CCAPIDLL();
    ~CCAPIDLL();

    int LoadDLL();
    void UnloadDLL(int force);

    unsigned REGISTER(unsigned msgBufSize, unsigned maxLogical, unsigned maxB3Blocks, unsigned maxB3Len,
                      unsigned* applId);
    unsigned RELEASE(unsigned applId);
    unsigned PUT_MESSAGE(unsigned applId, unsigned char* msg);
    unsigned GET_MESSAGE(unsigned applId, unsigned char** msg);
    unsigned WAIT_FOR_SIGNAL(unsigned applId);
    unsigned GET_MANUFACTURER(char* buffer);
    unsigned GET_VERSION(unsigned* capiMajor, unsigned* capiMinor, unsigned* manuMajor, unsigned* manuMinor);
    unsigned GET_SERIAL_NUMBER(char* buffer);
    unsigned GET_PROFILE(unsigned char* buffer, unsigned controller);
    unsigned INSTALLED();

    int32_t Loaded() const { return loaded_; }
    int32_t UseCount() const { return uses_; }

private:
    int32_t loaded_ = 0;
    const tCapiFunctions* module_ = nullptr;
    int32_t uses_ = 0;
};
extern CCAPIDLL gCapiDLL;

// The CAPI 2.0 functions of the standard, forwarding to gCapiDLL.
unsigned CAPI_REGISTER(unsigned msgBufSize, unsigned maxLogical, unsigned maxB3Blocks, unsigned maxB3Len,
                       unsigned* applId);
unsigned CAPI_RELEASE(unsigned applId);
unsigned CAPI_PUT_MESSAGE(unsigned applId, unsigned char* msg);
unsigned CAPI_GET_MESSAGE(unsigned applId, unsigned char** msg);
unsigned CAPI_WAIT_FOR_SIGNAL(unsigned applId);
unsigned CAPI_GET_MANUFACTURER(char* buffer);  // 64 bytes
unsigned CAPI_GET_VERSION(unsigned* capiMajor, unsigned* capiMinor, unsigned* manuMajor, unsigned* manuMinor);
unsigned CAPI_GET_SERIAL_NUMBER(char* buffer);  // 8 bytes
unsigned CAPI_GET_PROFILE(unsigned char* buffer, unsigned controller);  // 64 bytes
unsigned CAPI_INSTALLED();

// The CAPI20_ layer.
unsigned CAPI20_ISINSTALLED();  // 1 when installed
uint16_t CAPI20_REGISTER(unsigned msgBufSize, unsigned maxLogical, unsigned maxB3Blocks, unsigned maxB3Len,
                         unsigned* error);
unsigned CAPI20_RELEASE(unsigned applId);
unsigned CAPI20_PUT_MESSAGE(unsigned char* msg, unsigned applId);
unsigned CAPI20_GET_MESSAGE(unsigned applId, unsigned char** msg);
unsigned CAPI20_WAIT_FOR_SIGNAL(unsigned applId);
unsigned CAPI20_GET_PROFILE(unsigned controller, unsigned char* buffer);
char* CAPI20_GET_MANUFACTURER(char* buffer);
char* CAPI20_GET_SERIAL_NUMBER(char* buffer);
unsigned char* CAPI20_GET_VERSION(unsigned char* buffer);  // 4 bytes

int GetNumController();
int GetNumOfSupportedBChannels(int controller);
int GetFreeController();

// Registration and requests.
int TQCapiRegister(uint16_t* applId, uint16_t* numControllers);
int TQCapiRelease();
int TQCapiRegistrations();  // registrations not yet released
unsigned TQCapiGetProfile(int controller, unsigned char* buffer);
void TQCapiGetManufacturer(int controller, char* buffer);  // 64 bytes
unsigned TQCapiListen(int controller, uint32_t infoMask, uint32_t cipMask);
unsigned TQCapiConnect(int controller, const unsigned char* called, const unsigned char* calling, uint32_t cipMask,
                       int b1, int b2, int b3);
class CTQCapiLine;
unsigned TQCapiAnswerCall(CTQCapiLine* line, uint32_t plci, int reject, int b1, int b2, int b3);
unsigned TQCapiSendData(uint32_t ncci, const void* data, int length, int dataHandle);
unsigned TQCapiDisconnectB3(uint32_t ncci);
unsigned TQCapiDisconnect(CTQCapiLine* line, uint32_t plci);
// Sends a message built in a _cmsg (packed with capi_cmsg2message).
unsigned TQCapiPutCmsg(_cmsg* msg);
// The lowest bit set in a CIP mask (0 for none).
int TQCapiCIPValue(uint32_t cipMask);
// The message pump: at most 6 messages per call.
void TQCapiIdle();

// The shared empty CAPI structure.
extern unsigned char EmptyStruct[1];

// Connection table.
inline constexpr int kCapiConnections = 8;
enum tConnectionState : int32_t {
    Disconnected = 0, D_ConnectPending, D_Connected, B_ConnectPending, Connected, B_DisconnectPending,
    D_DisconnectPending
};
void InitConnectionIDHandling();
int AllocConnection();
void FreeConnection(int index);
void SetConnectionPLCI(int index, int32_t plci);
int32_t GetConnectionPLCI(int index);
void SetConnectionNCCI(int index, int32_t ncci);
int32_t GetConnectionNCCI(int index);
int32_t GetController(int index);
int32_t GetState(int index);
void SetState(int index, int32_t state);
void SetConnectionInitiator(int index, int32_t initiator);
int32_t GetConnectionInitiator(int index);
int GetConnectionByPLCI(int32_t plci);
int GetConnectionByNCCI(int32_t ncci);
int GetNumberOfConnections(int controller);
void SetCalledPartyNumber(int index, const char* digits);
void SetCallingPartyNumber(int index, const char* digits);
void SetCalledPartyNumberStruct(int index, const unsigned char* structure);
void SetCallingPartyNumberStruct(int index, const unsigned char* structure);
void GetCalledPartyNumber(int index, char* digits);   // at least 256 bytes
void GetCallingPartyNumber(int index, char* digits);  // at least 256 bytes
const unsigned char* GetCalledPartyNumberStruct(int index);
const unsigned char* GetCallingPartyNumberStruct(int index);
void FreeNumberStruct(unsigned char** structure);

// The queue of received data blocks.
inline constexpr uint32_t kDataQCopy = 0x1000000;
class CDataQ {
public:
    CDataQ() = default;
    ~CDataQ();
    CDataQ(const CDataQ&) = delete;
    CDataQ& operator=(const CDataQ&) = delete;

    int Put(const void* data, uint32_t length, uint32_t flags);
    int Peek(void* dst, uint32_t* length, uint32_t* flags);
    int Get(void* dst, uint32_t* length, uint32_t* flags);
    // Hands out the head block without copying; the pointer stays valid until
    // the block is removed.
    int Peek(const uint8_t** data, uint32_t* length, uint32_t* flags);
    uint32_t GetBytes() const { return bytes_; }
    uint32_t GetCount() const { return count_; }
    bool IsEmpty() const { return head_ == nullptr; }
    void DiscardAll();

private:
    struct Node {
        Node* next;
        uint32_t length;
        uint32_t flags;
        const uint8_t* data;
    };
    void RemoveHead();

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    uint32_t count_ = 0;
    uint32_t bytes_ = 0;
};
