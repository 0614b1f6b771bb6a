/*
 * Turns sound data from a resource, a file or a handle into a wave format block plus the place of
 * its samples, and plays it on one wave-out device. The parsers return offsets, not pointers,
 * because the handle is unlocked again before playing. PlaySoundHandle then keeps the sound locked
 * and its header allocated until Stop, called directly or on the device's done message, resets the
 * device and releases them. The format block is needed only while the device opens, so the play
 * functions free it right after.
 */
#include "framework/exchange/soundchannel.h"

#include <cstring>

#include "foundation/byteorder.h"
#include "foundation/debug_out.h"
#include "foundation/keywords.h"
#include "foundation/reslookup.h"
#include "platform/eventloop.h"
#include "platform/msgbox.h"
#include "platform/winuser.h"
#include "tqfile/cfile.h"

CSoundChannel gSoundChannel;

namespace {

constexpr TQOSType kSndType = FourCC('s', 'n', 'd', ' ');
constexpr TQOSType kWaveType = FourCC('W', 'A', 'V', 'E');
// Samples start here: 20 bytes of resource header and sound command, then a 22-byte sound header.
constexpr uint32_t kSndHeaderSize = 42;
constexpr uint32_t kMaxSoundFile = 64u << 20;

// `what` is used as the format string and must take exactly one int.
void LogDeviceError(MMRESULT err, const char* what) {
    char text[80];
    waveOutGetErrorTextA(err, text, sizeof text);
    TQprintf(what, static_cast<int>(err));
    TQprintf("%s\n", text);
}

// Finds the chunk `id` among the chunks from `pos` to `end`, honouring the pad byte
// after odd sizes. Its data offset and size, or false when it is not there or does
// not fit.
bool FindChunk(const uint8_t* data, uint32_t end, uint32_t pos, const char* id, uint32_t* dataOffset,
               uint32_t* size) {
    // Testing pos against end first keeps the unsigned subtraction from wrapping, and eight bytes
    // must remain for the id and size.
    while (pos <= end && end - pos >= 8) {
        uint32_t chunkSize = GetLE32(data + pos + 4);
        uint32_t body = pos + 8;
        if (chunkSize > end - body) return false;
        if (std::memcmp(data + pos, id, 4) == 0) {
            *dataOffset = body;
            *size = chunkSize;
            return true;
        }
        // A chunk at 12 with size 5 has its body at 20 and the next chunk at 20 + 5 + 1 = 26. The
        // sum is 64-bit so that it cannot wrap; an odd last chunk without its pad byte ends the
        // search.
        uint64_t next = uint64_t{body} + chunkSize + (chunkSize & 1);
        if (next > end) return false;
        pos = static_cast<uint32_t>(next);
    }
    return false;
}

// A RIFF WAVE image in memory: its format chunk and its "data" chunk.
bool ParseWave(const uint8_t* p, uint32_t size, uint32_t* fmtOffset, uint32_t* fmtSize, uint32_t* dataOffset,
               uint32_t* dataSize) {
    if (size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return false;
    if (!FindChunk(p, size, 12, "fmt ", fmtOffset, fmtSize)) return false;
    if (*fmtSize < 16 || *fmtSize > kMaxWaveFormatSize) return false;
    // The search for "data" starts behind the format chunk, so a sample chunk placed before it is
    // not found. The pad byte can push this one past the end, hence the test below.
    uint32_t after = *fmtOffset + *fmtSize + (*fmtSize & 1);
    return after <= size && FindChunk(p, size, after, "data", dataOffset, dataSize);
}

// Copies the format into a zeroed block of at least a whole WAVEFORMATEX, so a 16-byte chunk,
// which ends before cbSize, reads as cbSize 0.
void* NewFormatBlock(const void* source, uint32_t size, uint32_t* blockSize) {
    uint32_t n = size < sizeof(WAVEFORMATEX) ? sizeof(WAVEFORMATEX) : size;
    void* block = TQNewPtr(n + 10);
    if (!block) return nullptr;
    std::memset(block, 0, n + 10);
    std::memcpy(block, source, size);
    *blockSize = n;
    return block;
}

}  // namespace

int GetMacFormat(const uint8_t* d, uint32_t size, tWAVEGen* out) {
    if (!d || !out || size < kSndHeaderSize) return -1;
    if (GetBE16(d) != 1 || GetBE16(d + 2) != 1 || GetBE16(d + 4) != 5 || GetBE16(d + 12) != 0x8051 || d[40] != 0) return -1;
    uint32_t length = GetBE32(d + 24);
    // The size test above guarantees 42 bytes, so the subtraction cannot wrap.
    if (length > size - kSndHeaderSize) return -1;
    // The rate is 16.16 fixed point and the fraction is dropped: 0x56EE8BA3 gives 0x56EE, or 22254
    // Hz.
    uint32_t rate = GetBE32(d + 28) >> 16;
    *out = tWAVEGen{};
    out->format.wFormatTag = WAVE_FORMAT_PCM;
    out->format.nChannels = 1;
    out->format.nSamplesPerSec = rate;
    // One channel of 8 bits makes a sample one byte, so the byte rate equals the sample rate and
    // the sample count is also the length in bytes.
    out->format.nAvgBytesPerSec = rate;
    out->format.nBlockAlign = 1;
    out->format.wBitsPerSample = 8;
    out->format.cbSize = 0;
    out->sampleCount = length;
    return 0;
}

int GetFormatFromHandle(TQHandle handle, void** format, uint32_t* formatSize, uint32_t* length, uint32_t* offset) {
    if (!handle || !format || !formatSize || !length || !offset) return -1;
    uint8_t state = 0;
    auto* p = static_cast<const uint8_t*>(TQLock(handle, &state));
    if (!p) return -1;
    uint32_t size = TQGetHandleSize(handle);
    int result = -1;
    tWAVEGen gen{};
    uint32_t fmtOffset = 0, fmtSize = 0, dataOffset = 0, dataSize = 0;
    if (GetMacFormat(p, size, &gen) == 0) {
        // The format is the first member of tWAVEGen, so the copied block can be used as a
        // WAVEFORMATEX.
        if ((*format = NewFormatBlock(&gen, sizeof gen, formatSize))) {
            *formatSize = 16;
            *offset = kSndHeaderSize;
            *length = gen.sampleCount;
            result = 0;
        }
    } else if (ParseWave(p, size, &fmtOffset, &fmtSize, &dataOffset, &dataSize)) {
        if ((*format = NewFormatBlock(p + fmtOffset, fmtSize, formatSize))) {
            *formatSize = fmtSize;
            *offset = dataOffset;
            *length = dataSize;
            result = 0;
        }
    }
    TQUnLock(handle, state);
    return result;
}

int GetSoundFromResource(int16_t id, ConstStringPtr name, void** format, uint32_t* formatSize, TQHandle* sound,
                         uint32_t* length, uint32_t* offset, int copy) {
    if (!sound) return -1;
    // A 'snd ' resource that is no accepted sampled sound gives way to a 'WAVE'
    // resource of the same id or name.
    for (TQOSType type : {kSndType, kWaveType}) {
        // A name takes precedence, and the id is then ignored.
        TQHandle h = name ? TQGetNamedResource(type, name) : TQGetResource(type, id);
        if (!h) continue;
        if (copy) {
            // Parsing works on the copy, so a rejected one is disposed below while the resource's
            // own handle is left alone. Without copy, *sound is that resource handle and must not
            // be disposed by the channel.
            h = TQCopyHandle(h);
            if (!h) return -1;
        }
        if (GetFormatFromHandle(h, format, formatSize, length, offset) == 0) {
            *sound = h;
            return 0;
        }
        if (copy) TQDispose(&h);
    }
    return -1;
}

int GetSoundFromFile(const char* path, void** format, uint32_t* formatSize, TQHandle* samples, uint32_t* length,
                     uint32_t* offset) {
    if (!path || !format || !formatSize || !samples || !length || !offset) return -1;
    CFile* file = NewDiskFile();
    if (!file) return -1;
    TQHandle image = TQNewHandle(0);
    int result = -1;
    if (image && file->IByPath(path) == 0 && LoadFileIntoHandle(file, image, kMaxSoundFile, false) == 0) {
        uint8_t state = 0;
        auto* p = static_cast<const uint8_t*>(TQLock(image, &state));
        uint32_t fmtOffset = 0, fmtSize = 0, dataOffset = 0, dataSize = 0;
        if (p && ParseWave(p, TQGetHandleSize(image), &fmtOffset, &fmtSize, &dataOffset, &dataSize) && dataSize > 0) {
            TQHandle data = 0;
            // The samples get a handle of their own because the image of the whole file is
            // disposed below.
            if (TQPtrToHandle(p + dataOffset, &data, dataSize) == 0 && data) {
                if ((*format = NewFormatBlock(p + fmtOffset, fmtSize, formatSize))) {
                    *formatSize = fmtSize;
                    *samples = data;
                    *length = dataSize;
                    *offset = 0;
                    result = 0;
                } else {
                    TQDispose(&data);
                }
            }
        }
        TQUnLock(image, state);
    }
    if (image) TQDispose(&image);
    file->Dispose();
    return result;
}

int CSoundChannel::PlaySoundHandle(const WAVEFORMATEX* format, TQHandle sound, uint32_t length, uint32_t offset,
                                   int keep) {
    // Stop must run before mKeepSound changes: it reads the old value to decide whether the
    // previous sound is disposed.
    if (mDevice) Stop();
    mKeepSound = keep;
    // Offset is tested first so that the subtraction cannot wrap. In a 100-byte handle with offset
    // 42, length 58 passes and 59 is refused.
    if (!format || !sound || offset > TQGetHandleSize(sound) || length > TQGetHandleSize(sound) - offset)
        return MMSYSERR_INVALPARAM;
    MMRESULT err = waveOutOpen(&mDevice, WAVE_MAPPER, format, reinterpret_cast<uintptr_t>(ghMainWindow), 0,
                               CALLBACK_WINDOW | WAVE_ALLOWSYNC);
    if (err != MMSYSERR_NOERROR) {
        mDevice = nullptr;
        LogDeviceError(err, "waveOutOpen fails with %d\n");
        return static_cast<int>(err);
    }
    uint8_t state = 0;
    auto* data = static_cast<char*>(TQLock(sound, &state));
    mHeader = data ? static_cast<WAVEHDR*>(TQNewPtr(sizeof(WAVEHDR))) : nullptr;
    if (!mHeader) {
        err = kSoundNoMemory;
        LogDeviceError(err, "waveOutOpen fails with %d\n");
    } else {
        *mHeader = WAVEHDR{};
        mHeader->lpData = data + offset;
        mHeader->dwBufferLength = length;
        mHeader->dwUser = reinterpret_cast<uintptr_t>(this);
        err = waveOutPrepareHeader(mDevice, mHeader, sizeof(WAVEHDR));
        if (err != MMSYSERR_NOERROR) {
            LogDeviceError(err, "waveOutPrepareHeader fails with %d\n");
        } else {
            // The channel records the sound only once its header is prepared and forgets it if the
            // write fails, so after an error the handle is still the caller's.
            mSound = sound;
            mSavedState = state;
            err = waveOutWrite(mDevice, mHeader, sizeof(WAVEHDR));
            if (err == MMSYSERR_NOERROR) return 0;
            LogDeviceError(err, "waveOutWrite fails with %d\n");
            waveOutUnprepareHeader(mDevice, mHeader, sizeof(WAVEHDR));
            mSound = 0;
        }
    }
    // Every failure: the caller's data unlocked (never disposed), nothing left open.
    if (data) TQUnLock(sound, state);
    if (mHeader) TQDisposPtr(mHeader);
    mHeader = nullptr;
    waveOutClose(mDevice);
    mDevice = nullptr;
    return static_cast<int>(err);
}

void CSoundChannel::Stop() {
    if (mDevice) {
        // The reset makes the device give the buffer back; a header still queued cannot be
        // unprepared, nor the device closed.
        waveOutReset(mDevice);
        if (mHeader) waveOutUnprepareHeader(mDevice, mHeader, sizeof(WAVEHDR));
    }
    FreeResources();
}

// Unlocks the sound before disposing it, and clears the fields at the end so that a second call
// does nothing. Call it through Stop while a sound may be playing.
void CSoundChannel::FreeResources() {
    if (mSound) {
        TQUnLock(mSound, mSavedState);
        if (!mKeepSound) TQDispose(&mSound);
    }
    if (mHeader) TQDisposPtr(mHeader);
    if (mDevice) waveOutClose(mDevice);
    mSound = 0;
    mHeader = nullptr;
    mDevice = nullptr;
}

int CSoundChannel::IsPlaying() const { return mHeader && !(mHeader->dwFlags & WHDR_DONE); }

void CSoundChannel::SoundChannelMessage(UINT message, WPARAM, LPARAM) {
    if (message == WM_DESTROY)
        gSoundChannel.Stop();
    else if (message == MM_WOM_DONE && !gSoundChannel.IsPlaying())
        gSoundChannel.Stop();
}

int PlayRezSound(int16_t id, ConstStringPtr name, int copy) {
    if (waveOutGetNumDevs() == 0) return 0;
    void* format = nullptr;
    uint32_t formatSize = 0, length = 0, offset = 0;
    TQHandle sound = 0;
    if (GetSoundFromResource(id, name, &format, &formatSize, &sound, &length, &offset, copy) != 0) return 0;
    // Keep is the opposite of copy: the channel disposes a copy when it finishes but only unlocks
    // a resource handle.
    int err = gSoundChannel.PlaySoundHandle(static_cast<const WAVEFORMATEX*>(format), sound, length, offset, !copy);
    TQDisposPtr(format);
    // A copy the channel could not take is still ours to drop.
    if (err != 0 && copy) TQDispose(&sound);
    return err == 0 ? 1 : 0;
}

void TQPlaySound(int16_t id) { TQPlaySound(id, 0); }

void TQPlaySound(int16_t id, int copy) {
    // The system beep stands in when no sound started, also when there is no device;
    // TQPlaySoundByName stays silent instead.
    if (!PlayRezSound(id, nullptr, copy)) MessageBeep(MB_OK);
}

void TQPlaySoundByName(ConstStringPtr name) {
    if (!name) {
        gSoundChannel.Stop();
        return;
    }
    PlayRezSound(0, name, 0);
}

int TQPlaySoundFromHandle(TQHandle handle) {
    if (!handle) {
        gSoundChannel.Stop();
        return 0;
    }
    if (waveOutGetNumDevs() == 0) return -1;
    void* format = nullptr;
    uint32_t formatSize = 0, length = 0, offset = 0;
    if (GetFormatFromHandle(handle, &format, &formatSize, &length, &offset) != 0) return -1;
    // With keep set the channel never disposes the handle, but it plays straight from its memory,
    // so the caller must keep it until the sound ends or is stopped.
    gSoundChannel.PlaySoundHandle(static_cast<const WAVEFORMATEX*>(format), handle, length, offset, 1);
    TQDisposPtr(format);
    return 0;
}
