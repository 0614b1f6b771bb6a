// Handle streams and the old record-file reader.
#include "foundation/streams.h"

#include <cstring>

#include "foundation/byteorder.h"
#include "foundation/handles.h"

CStream::~CStream() = default;

CHandleStream::~CHandleStream() {
    if (fData != 0) TQDispose(&fData);
}

int16_t CHandleStream::IByHandle(TQHandle handle) {
    const void* p = TQLock(handle, nullptr);
    if (p == nullptr) return kStreamErrNoMemory;
    // The old data goes only once the new source is locked, so a failed lock leaves the stream's
    // bytes and position as they were.
    if (fData != 0) TQDispose(&fData);
    const int16_t err = TQPtrToHandle(p, &fData, TQGetHandleSize(handle));
    TQUnLock(handle, 0);
    fPosition = 0;
    return err;
}

int32_t CHandleStream::StreamSize() { return fData != 0 ? static_cast<int32_t>(TQGetHandleSize(fData)) : 0; }

int16_t CHandleStream::Read(void* buffer, int32_t* count) {
    const int32_t size = StreamSize();
    int32_t n = *count;
    if (n < 0) n = 0;
    // A read past the end is cut short, not refused: with 10 bytes and position 8, a request for 4
    // yields 2. The result is still 0, so callers must compare the count, as NextRecord does.
    if (n > size - fPosition) n = size - fPosition;
    if (n > 0) {
        const uint8_t* p = static_cast<const uint8_t*>(TQLock(fData, nullptr));
        if (p == nullptr) {
            n = 0;
        } else {
            std::memcpy(buffer, p + fPosition, static_cast<size_t>(n));
            TQUnLock(fData, 0);
        }
    }
    fPosition += n;
    *count = n;
    fLastError = 0;
    return 0;
}

int16_t CHandleStream::Write(const void*, int32_t) { return kStreamErrReadOnly; }

int32_t CHandleStream::Seek(int32_t offset, tSeekOptions option) {
    // The sums are made in 64 bits so that a large offset cannot wrap around into the valid range.
    // A target equal to the size is allowed; the next read then gives 0 bytes.
    const int64_t size = StreamSize();
    int64_t target = offset;
    if (option == kSeekFromEnd) target = size + offset;
    else if (option == kSeekFromCurrent) target = static_cast<int64_t>(fPosition) + offset;
    if (target < 0 || target > size) {
        fLastError = kStreamErrSeek;
        return -1;
    }
    fPosition = static_cast<int32_t>(target);
    fLastError = 0;
    return fPosition;
}

// ---------------------------------------------------------------------------

CRecordFile::CRecordFile() {
    fBuffer = TQNewHandle(kInitialBuffer);
    if (fBuffer != 0) {
        fCapacity = kInitialBuffer;
        // The buffer stays locked for the object's whole life, apart from a resize, which keeps
        // fBufferPtr usable between calls.
        fBufferPtr = static_cast<uint8_t*>(TQLock(fBuffer, nullptr));
    }
}

CRecordFile::~CRecordFile() {
    if (fBuffer != 0) {
        TQUnLock(fBuffer, 0);
        TQDispose(&fBuffer);
    }
}

int16_t CRecordFile::IRecordFile(CStream* stream) {
    fStream = stream;
    fVersion = 0;
    if (stream == nullptr || stream->Seek(0, kSeekFromStart) != 0) return -1;
    int16_t type = 0;
    uint16_t length = 0;
    // The header record is never padded: it is read before the version is set.
    if (NextRecord(&type, &length) == nullptr || type != 0) return -1;
    fVersion = 3;
    return 0;
}

const void* CRecordFile::NextRecord(int16_t* type, uint16_t* length) {
    if (fStream == nullptr || fBufferPtr == nullptr) return nullptr;
    uint8_t header[4];
    int32_t count = 4;
    if (fStream->Read(header, &count) != 0 || count < 4) return nullptr;
    *type = static_cast<int16_t>(GetBE16(header));
    *length = GetBE16(header + 2);
    int32_t size = *length;
    // The pad byte is read with the data but not reported: a length of 5 reads 6 bytes while the
    // caller still sees 5, and the next header starts in the right place.
    if (fVersion >= 3 && (size & 1) != 0) ++size;
    if (size > fCapacity) {
        // Resizing may move the block, so it is unlocked first and the pointer fetched again, even
        // when the resize failed. fCapacity changes only on success, so a later large record tries
        // again.
        TQUnLock(fBuffer, 0);
        const int16_t err = TQSetHandleSize(fBuffer, static_cast<uint32_t>(size));
        fBufferPtr = static_cast<uint8_t*>(TQLock(fBuffer, nullptr));
        if (err != 0 || fBufferPtr == nullptr) return nullptr;
        fCapacity = size;
    }
    count = size;
    if (fStream->Read(fBufferPtr, &count) != 0 || count < size) return nullptr;
    return fBufferPtr;
}
