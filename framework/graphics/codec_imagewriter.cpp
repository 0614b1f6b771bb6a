// The growing output buffer of the picture writers.
#include "foundation/handles.h"
#include "framework/graphics/graphicsconv.h"

#include <cstring>

namespace {
// Collects encoded bytes in a locked, growable handle that ends up with the caller: PutBytes
// appends and enlarges it, and GetAndDetachHandle trims it to the written size and leaves the
// writer without one.
constexpr uint32_t kFirstBlock = 1024;
constexpr uint32_t kGrowStep = 1024;
}  // namespace

CImageWriter::CImageWriter(int* error) {
    mHandle = TQNewHandle(kFirstBlock);
    if (mHandle) mData = static_cast<uint8_t*>(TQLock(mHandle, &mLockState));
    if (!mData) {
        TQDispose(&mHandle);
        if (error) *error = -1;
        return;
    }
    mCapacity = kFirstBlock;
    if (error) *error = 0;
}

CImageWriter::~CImageWriter() {
    if (mHandle) {
        TQUnLock(mHandle, mLockState);
        TQDispose(&mHandle);
    }
}

int CImageWriter::PutBytes(const void* bytes, uint32_t length) {
    if (!mHandle) return 0;
    if (static_cast<uint64_t>(mWritten) + length > mCapacity) {
        // Asks for a spare step beyond the need: at capacity 1024 with 1000 written, 100 more
        // bytes request 1024 + 100 + 1024 = 2148.
        const uint64_t wanted = static_cast<uint64_t>(mCapacity) + length + kGrowStep;
        if (wanted > UINT32_MAX) return 0;
        TQUnLock(mHandle, mLockState);
        mData = nullptr;
        const bool grown = TQSetHandleSize(mHandle, static_cast<uint32_t>(wanted)) == 0;
        // The resize ran unlocked, so the data pointer must be fetched again, even when the resize
        // failed.
        mData = static_cast<uint8_t*>(TQLock(mHandle, &mLockState));
        if (!mData) {
            TQDispose(&mHandle);
            return 0;
        }
        if (!grown) return 0;
        mCapacity = TQGetHandleSize(mHandle);
    }
    if (length) std::memcpy(mData + mWritten, bytes, length);
    mWritten += length;
    return 1;
}

TQHandle CImageWriter::GetAndDetachHandle() {
    if (!mHandle) return 0;
    TQUnLock(mHandle, mLockState);
    mData = nullptr;
    TQSetHandleSize(mHandle, mWritten);
    const TQHandle h = mHandle;
    // Later PutBytes calls now answer 0, and the destructor releases nothing.
    mHandle = 0;
    return h;
}
