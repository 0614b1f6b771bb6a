/*
 * Appends records to one byte vector and reads them back in the order written, with separate write
 * and read positions. Both sides advance by Step, so they meet at the same record starts. Reading
 * is bounded by the write position, not the vector's size, because ResetWrite leaves the old bytes
 * in place.
 */
#include "client/recordstream.h"

#include <cstring>
#include <new>

int CRecordStream::WriteRecord(int32_t id, int32_t index, int32_t dataType, int32_t dataLen, const void* data) {
    if (dataLen < 0 || (dataLen > 0 && !data)) return 0;
    const size_t step = Step(dataLen);
    if (fData.size() - fWritePos < step) {
        try {
            fData.resize(fWritePos + step);
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    uint8_t* at = fData.data() + fWritePos;
    const int32_t header[4] = {id, index, dataType, dataLen};
    std::memcpy(at, header, sizeof header);
    if (dataLen > 0) std::memcpy(at + kHeaderSize, data, static_cast<size_t>(dataLen));
    // The padding is cleared so that the stream's bytes never carry old data.
    std::memset(at + kHeaderSize + dataLen, 0, step - kHeaderSize - static_cast<size_t>(dataLen));
    // Moved only once the record is complete, so a failed write leaves the stream's contents as
    // they were.
    fWritePos += step;
    return 1;
}

const uint8_t* CRecordStream::ReadRecord(int32_t* id, int32_t* index, int32_t* dataType, int32_t* dataLen) {
    if (fBad || fData.empty()) return nullptr;
    if (fReadPos >= fWritePos || fWritePos - fReadPos < kHeaderSize) return nullptr;
    const uint8_t* at = fData.data() + fReadPos;
    int32_t header[4];
    std::memcpy(header, at, sizeof header);
    if (header[3] < 0 || static_cast<size_t>(header[3]) > fWritePos - fReadPos - kHeaderSize) {
        fBad = true;
        return nullptr;
    }
    if (id) *id = header[0];
    if (index) *index = header[1];
    if (dataType) *dataType = header[2];
    if (dataLen) *dataLen = header[3];
    // Skips the padding too: 5 data bytes advance by (5 | 3) + 16 = 23.
    fReadPos += Step(header[3]);
    return at + kHeaderSize;
}

void CRecordStream::ResetRead() {
    fReadPos = 0;
    fBad = false;
}
