// Wave input: the waveIn calls of the voice recorder. Buffers added to an open
// device are filled in turn once it is started; each full buffer (or the one
// being filled when the device stops) is marked WHDR_DONE with its
// dwBytesRecorded, and MM_WIM_DATA is posted to the window named at open
// (CALLBACK_WINDOW), so the program sees recorded data only through its message
// loop.
//
// The recording level is a gain applied to the samples (there is no mixer
// control to set): 0..0xFFFF, the top of the range recording unchanged.
//
// Devices, in order:
// - the source (tests): a 16-bit PCM WAVE file played as the microphone. Every
//   buffer added is filled at once from what is left of it; when it runs out the
//   buffer being filled waits, partly full, for the device to stop.
// - SDL2 audio capture, when the display is not headless and a device opens.
// Without either there is no device (waveInGetNumDevs answers 0).
#pragma once

#include <string>

#include "platform/waveout.h"

struct HWAVEIN__;
using HWAVEIN = HWAVEIN__*;

UINT waveInGetNumDevs();
MMRESULT waveInOpen(HWAVEIN* device, UINT deviceId, const WAVEFORMATEX* format, uintptr_t callback,
                    uintptr_t instance, DWORD flags);
MMRESULT waveInPrepareHeader(HWAVEIN device, WAVEHDR* header, UINT size);
MMRESULT waveInUnprepareHeader(HWAVEIN device, WAVEHDR* header, UINT size);
MMRESULT waveInAddBuffer(HWAVEIN device, WAVEHDR* header, UINT size);
MMRESULT waveInStart(HWAVEIN device);
// Stops recording: the buffer being filled is done with what it holds; the other
// buffers stay queued.
MMRESULT waveInStop(HWAVEIN device);
// Stops recording and returns every queued buffer, done.
MMRESULT waveInReset(HWAVEIN device);
MMRESULT waveInClose(HWAVEIN device);
// The recording level (0..0xFFFF).
MMRESULT QvWaveInSetLevel(HWAVEIN device, DWORD level);
MMRESULT QvWaveInGetLevel(HWAVEIN device, DWORD* level);

// The source device (tests): the WAVE file whose samples are recorded; ""
// switches it off. False when the file is not 16-bit PCM WAVE.
bool QvSetWaveSource(const std::string& nativePath);
// Bytes of the source not yet recorded.
size_t QvWaveSourceLeft();
