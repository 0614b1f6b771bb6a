// A minimal byte-stream abstraction, a stream over the bytes of a memory handle,
// and the reader of the old record files in which early form templates were
// stored: records of a big-endian 16-bit type and 16-bit length, then the data,
// padded to an even size after the header record.
#pragma once

#include <cstdint>

#include "foundation/resfile.h"
#include "foundation/tqtypes.h"

enum tSeekOptions : int16_t { kSeekFromStart = 0, kSeekFromCurrent = 1, kSeekFromEnd = 2 };

inline constexpr int16_t kStreamErrSeek = 4100;       // a position outside the stream
inline constexpr int16_t kStreamErrReadOnly = 4102;   // the stream cannot be written
inline constexpr int16_t kStreamErrNoMemory = 6001;

class CStream : public CRoot {
public:
    CStream() = default;
    ~CStream() override;
    virtual void IStream() {}
    virtual int16_t Read(void* buffer, int32_t* count) { return 0; }
    virtual int16_t Write(const void* buffer, int32_t count) { return 0; }
    virtual int32_t Sense() { return 0; }
    virtual int32_t Seek(int32_t offset, tSeekOptions option) { return 0; }
    virtual int32_t StreamSize() { return 0; }
    virtual int16_t Close(int16_t flag) { return 0; }

    int16_t LastError() const { return fLastError; }

protected:
    int16_t fLastError = 0;
};

class CHandleStream : public CStream {
public:
    CHandleStream() = default;
    ~CHandleStream() override;

    // Copies the handle's bytes into a handle of the stream's own; 6001 when the
    // source cannot be locked. The caller keeps its handle.
    int16_t IByHandle(TQHandle handle);

    int16_t Read(void* buffer, int32_t* count) override;
    int16_t Write(const void* buffer, int32_t count) override;  // 4102
    int32_t Sense() override { return fPosition; }
    // From the start (0), the current position (1) or the end (2); a target
    // outside 0..size sets 4100 and answers -1 without moving.
    int32_t Seek(int32_t offset, tSeekOptions option) override;
    int32_t StreamSize() override;

private:
    TQHandle fData = 0;
    int32_t fPosition = 0;
};

class CRecordFile : public CRoot {
public:
    static constexpr int32_t kInitialBuffer = 1000;

    CRecordFile();
    ~CRecordFile() override;

    // Reads the header record (type 0) from the start of the stream; 0 and
    // version 3, or -1.
    int16_t IRecordFile(CStream* stream);
    // The next record's data (valid until the next call) with its type and length
    // (without the pad byte); null at the end or on any failure.
    const void* NextRecord(int16_t* type, uint16_t* length);

    int16_t Version() const { return fVersion; }
    int32_t BufferCapacity() const { return fCapacity; }

private:
    CStream* fStream = nullptr;
    int16_t fVersion = 0;
    TQHandle fBuffer = 0;
    int32_t fCapacity = 0;
    uint8_t* fBufferPtr = nullptr;
};
