// The program's one sound channel: sampled-sound resources ('snd ' format 1) and
// RIFF WAVE images (type 'WAVE' or a handle holding one) played through wave-out,
// one at a time; a new sound cuts the one before off. Completion arrives as the
// device's MM_WOM_DONE at the frame window, which passes it (and its WM_DESTROY)
// to CSoundChannel::SoundChannelMessage.
//
// Sound data comes from settings documents and the server, so every size in it is
// checked against the data there is: a sampled sound's sample count against its
// handle, a WAVE image's format chunk (16 bytes at least) and its sample chunk,
// found by walking the chunks to "data" (odd sizes padded), against the image.
#pragma once

#include <cstdint>

#include "foundation/handles.h"
#include "foundation/tqtypes.h"
#include "platform/waveout.h"
#include "platform/wintypes.h"

// A sampled-sound header converted to a wave format.
struct tWAVEGen {
    WAVEFORMATEX format;
    uint32_t sampleCount;
};

inline constexpr int kSoundNoMemory = 9001;
// The largest format chunk a WAVE image may carry.
inline constexpr uint32_t kMaxWaveFormatSize = 4096;

class CSoundChannel {
public:
    CSoundChannel() = default;
    ~CSoundChannel() { Stop(); }

    int PlaySoundHandle(const WAVEFORMATEX* format, TQHandle sound, uint32_t length, uint32_t offset, int keep);
    void Stop();
    void FreeResources();
    int IsPlaying() const;
    static void SoundChannelMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    WAVEHDR* mHeader = nullptr;
    TQHandle mSound = 0;
    uint8_t mSavedState = 0;
    int mKeepSound = 0;
    HWAVEOUT mDevice = nullptr;
};

extern CSoundChannel gSoundChannel;

// 0 when the data (size bytes) is an accepted sampled-sound resource and *out is
// filled in, else -1.
int GetMacFormat(const uint8_t* data, uint32_t size, tWAVEGen* out);
// The wave format of the sound in the handle: *format is a new block (TQDisposPtr)
// of *formatSize bytes (at least a whole WAVEFORMATEX), and the samples lie at
// *offset, *length bytes long, inside the handle. 0 or -1.
int GetFormatFromHandle(TQHandle handle, void** format, uint32_t* formatSize, uint32_t* length, uint32_t* offset);
// The sound resource of the id (or of the name when given), 'snd ' before 'WAVE';
// with copy the data is copied into a new handle the channel will own. 0 or -1.
int GetSoundFromResource(int16_t id, ConstStringPtr name, void** format, uint32_t* formatSize, TQHandle* sound,
                         uint32_t* length, uint32_t* offset, int copy);
// A WAVE file (Windows-form path): the format chunk into *format, the "data"
// chunk into a new handle *samples, offset 0. 0 or -1 (also for empty data).
int GetSoundFromFile(const char* path, void** format, uint32_t* formatSize, TQHandle* samples, uint32_t* length,
                     uint32_t* offset);

// 1 when the sound started, else 0.
int PlayRezSound(int16_t id, ConstStringPtr name, int copy);
void TQPlaySound(int16_t id);
void TQPlaySound(int16_t id, int copy);
void TQPlaySoundByName(ConstStringPtr name);
// 0 stops the channel; otherwise plays the handle's sound, which stays the
// caller's. 0, or -1 when there is no device or the data is no sound.
int TQPlaySoundFromHandle(TQHandle handle);
