/*
 * Opens and closes an SDL device, a timer and its poll registration as one unit. Opening takes
 * them in that order, each only if the one before succeeded; closing skips what was not opened, so
 * it also cleans up after a partial open.
 */
#include "platform/wave_internal.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

bool QvOpenSdlWave(const WAVEFORMATEX& f, bool capture, QvPollReady ready, void* ctx, QvSdlWave* out) {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(f.nSamplesPerSec);
    want.format = f.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(f.nChannels);
    want.samples = 1024;
    out->sdl = SDL_OpenAudioDevice(nullptr, capture ? 1 : 0, &want, nullptr, 0);
    out->timerFd = out->sdl ? timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK) : -1;
    if (out->timerFd >= 0) out->pollId = QvAddPollDescriptor(out->timerFd, POLLIN, ready, ctx);
    if (out->sdl && out->timerFd >= 0 && out->pollId > 0) return true;
    QvCloseSdlWave(out);
    return false;
}

void QvCloseSdlWave(QvSdlWave* w) {
    // Unregistered before the descriptor is closed, so the loop does not poll a closed or reused
    // number.
    if (w->pollId > 0) QvRemovePollDescriptor(w->pollId);
    if (w->timerFd >= 0) close(w->timerFd);
    if (w->sdl) SDL_CloseAudioDevice(w->sdl);
    *w = QvSdlWave{};
}
