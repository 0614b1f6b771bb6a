// What the wave-out and wave-in devices share: the rules for their buffer
// headers, and their SDL2 device with the timer that looks at it from the main
// loop.
#pragma once

#include <SDL.h>

#include "platform/eventloop.h"
#include "platform/waveout.h"

struct QvSdlWave {
    SDL_AudioDeviceID sdl = 0;
    int timerFd = -1;
    int pollId = 0;
};
// Opens the SDL2 device for the format (capture or playback) and a timer whose
// expiries call `ready` with `ctx` on the main loop; false, with nothing left
// open, when any part fails.
bool QvOpenSdlWave(const WAVEFORMATEX& format, bool capture, QvPollReady ready, void* ctx, QvSdlWave* out);
void QvCloseSdlWave(QvSdlWave* wave);

inline MMRESULT QvPrepareWaveHeader(WAVEHDR* h, UINT size) {
    if (!h || size < sizeof(WAVEHDR) || !h->lpData) return MMSYSERR_INVALPARAM;
    h->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

inline MMRESULT QvUnprepareWaveHeader(WAVEHDR* h, UINT size) {
    if (!h || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    h->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}
