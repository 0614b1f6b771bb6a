// What the wave-out and wave-in devices share: the rules for their buffer
// headers.
#pragma once

#include "platform/waveout.h"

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
