// The common root of the link-layer objects and the byte-stream interface that
// the framed data links and the modem session work on. Transports (TCP, serial
// port, pipes, TAPI and CAPI lines) implement CSerIO.
#pragma once

#include <cstdint>

struct tCfgRec;
struct tQVNetAddr;

// Root of every link-layer object; counts the live ones.
class CDRoot {
public:
    CDRoot();
    virtual ~CDRoot();
    CDRoot(const CDRoot&) = delete;
    CDRoot& operator=(const CDRoot&) = delete;

    static int16_t NObjs;  // number of live link-layer objects
};

// Bits of the state word of CSerIO::Status.
inline constexpr uint32_t kSerCarrier = 4;         // in: ask about carrier; cleared when lost
inline constexpr uint32_t kSerInputWaiting = 0x10;  // in: ask about input; cleared when none
inline constexpr uint32_t kSerWritePending = 0x40;  // in: ask about a pending write

// The byte stream. Its writing flag is 1 while a write is under way; its read
// status is 1 while a read is under way, 0 when it has finished, and any other
// value is the error code of a failed read. The data link and the session copy
// both pointers when they attach the stream.
class CSerIO : public CDRoot {
public:
    CSerIO();
    ~CSerIO() override;

    virtual int Init(const tCfgRec* cfg, uint32_t flags);
    virtual int GetNewConnection(CSerIO** out);
    virtual int Read(void* buffer, uint32_t* count);
    virtual int Write(const void* buffer, uint32_t count);
    virtual int WriteMulti(const void* buffer, uint32_t count, volatile int16_t** busy);
    // WriteMulti of the parts one after another, without putting them
    // together first: the stream has no use of the parts once it answers.
    // kZOVErrUnsupported where the stream has no such write (the caller
    // puts the parts together and uses WriteMulti).
    virtual int WriteGather(const struct iovec* parts, int count, volatile int16_t** busy);
    virtual void Flush(int input, int output);
    virtual int Status(uint32_t* state, uint32_t* count);
    virtual int Idle();
    virtual int SerControl(int code);
    virtual int BaudSet(int speedIndex);
    virtual int HandShake(int a, int b);
    virtual int Supports(int* handshakeKind);
    virtual void NetAddrToStr(const tQVNetAddr* addr, char* text);
    virtual int GetAddrStr(int kind, char* text, int size);
    // Bytes the stream has already taken from the line and not yet read, for
    // a reader that takes whole packets where they lie instead of copying
    // them: their start, and their count in *count (0: none, or a stream
    // without them). They stay where they are until the stream next takes
    // bytes from the line, which it does only in a Read or an Idle that
    // finds none of them left.
    virtual uint8_t* ReadAhead(uint32_t* count);
    // Marks the first n of those bytes read.
    virtual void SkipReadAhead(uint32_t n);
    // Whether a write the line did not take whole wakes the program's loop
    // once the line has room for more (its wait watches the line for it).
    virtual bool WakesWhenWritable() const { return false; }

    volatile int16_t* writingFlag = nullptr;
    volatile int16_t* readStatus = nullptr;
};
