// Wave output: the waveOut calls of the sound channel and the voice player.
// Buffers written queue up and play one after the other; when one is done the
// device sets WHDR_DONE in its header and posts MM_WOM_DONE to the window named at
// open (CALLBACK_WINDOW), so the program sees completion only through its message
// loop.
//
// Devices, in order:
// - the sink (tests, or QV_WAVE_SINK naming a file): every buffer written is
//   added to a complete RIFF WAVE file at the sink's path, holding exactly the
//   samples the device played since it opened. By default a buffer is done at
//   once; a held sink keeps each playing until QvWaveSinkFinish.
// - SDL2 audio, when the display is not headless and an audio device opens.
// Without either there is no device (waveOutGetNumDevs answers 0).
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"

struct HWAVEOUT__;
using HWAVEOUT = HWAVEOUT__*;
using MMRESULT = UINT;

#pragma pack(push, 2)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)

struct WAVEHDR {
    char* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    uintptr_t dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    uintptr_t reserved;
};

inline constexpr WORD WAVE_FORMAT_PCM = 1;
inline constexpr UINT WAVE_MAPPER = static_cast<UINT>(-1);
inline constexpr DWORD CALLBACK_WINDOW = 0x00010000;
inline constexpr DWORD WAVE_ALLOWSYNC = 0x0002;
inline constexpr DWORD WHDR_DONE = 0x00000001;
inline constexpr DWORD WHDR_PREPARED = 0x00000002;
inline constexpr DWORD WHDR_INQUEUE = 0x00000010;

inline constexpr UINT MM_WOM_OPEN = 0x3BB;
inline constexpr UINT MM_WOM_CLOSE = 0x3BC;
inline constexpr UINT MM_WOM_DONE = 0x3BD;
inline constexpr UINT MM_WIM_OPEN = 0x3BE;
inline constexpr UINT MM_WIM_CLOSE = 0x3BF;
inline constexpr UINT MM_WIM_DATA = 0x3C0;
inline constexpr UINT MM_MOM_OPEN = 0x3C7;
inline constexpr UINT MM_MOM_CLOSE = 0x3C8;
inline constexpr UINT MM_MOM_DONE = 0x3C9;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;

UINT waveOutGetNumDevs();
MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, uintptr_t callback,
                     uintptr_t instance, DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size);
// Stops playing: queued buffers are marked done (and their MM_WOM_DONE posted).
MMRESULT waveOutReset(HWAVEOUT device);
MMRESULT waveOutClose(HWAVEOUT device);
// The volume of buffers written from now on: left channel in the low word, right
// in the high word (mono plays the left), 0xFFFF unchanged.
MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);
MMRESULT waveOutGetErrorTextA(MMRESULT error, char* text, UINT size);

// The sink device (tests): "" switches it off. A held sink keeps each buffer
// playing until QvWaveSinkFinish.
void QvSetWaveSink(const std::string& nativePath, bool hold = false);
// Finishes the buffer a held sink is playing (done flag, MM_WOM_DONE); false when
// none plays.
bool QvWaveSinkFinish();
// Buffers the sink has played since it was set.
int QvWaveSinkCount();
// The samples the sink has played since it was set, on every device.
const std::string& QvWaveSinkPlayed();
