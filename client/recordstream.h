// A growable in-memory stream of records, written by whoever gathers the
// contents of a new object (the directory list, the markup importer) and read
// by the object creator. The stream never leaves the process: the header is in
// native byte order.
//
// Record: 32-bit ID, 32-bit Index, 32-bit DataType, 32-bit DataLen, then the
// data. The next record begins (DataLen | 3) + 16 bytes after the start of
// this one, so 0-3 data bytes take 19 bytes, 4-7 take 23 and so on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CRecordStream {
public:
    static constexpr int32_t kHeaderSize = 16;
    // The distance from one record's start to the next.
    static constexpr size_t Step(int32_t dataLen) { return static_cast<size_t>(dataLen | 3) + kHeaderSize; }

    // 1, or 0 when memory is short (or the length is negative).
    int WriteRecord(int32_t id, int32_t index, int32_t dataType, int32_t dataLen, const void* data);
    // The record's data, valid until the next write; null at the end or when
    // the stream is bad. A record that runs past what was written makes the
    // stream bad until ResetRead.
    const uint8_t* ReadRecord(int32_t* id, int32_t* index, int32_t* dataType, int32_t* dataLen);
    void ResetRead();
    void ResetWrite() { fWritePos = 0; }
    bool IsBad() const { return fBad; }
    size_t WrittenSize() const { return fWritePos; }
    // The raw bytes written (for those who hand the stream on whole).
    uint8_t* Bytes() { return fData.data(); }

private:
    std::vector<uint8_t> fData;
    size_t fWritePos = 0;
    size_t fReadPos = 0;
    bool fBad = false;
};
