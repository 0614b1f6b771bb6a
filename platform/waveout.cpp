#include "platform/waveout.h"

#include <SDL.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/atomicfile.h"
#include "platform/eventloop.h"
#include "platform/winuser.h"

struct HWAVEOUT__ {
    WAVEFORMATEX format{};
    HWND notify = nullptr;
    bool sink = false;
    SDL_AudioDeviceID sdl = 0;
    WAVEHDR* playing = nullptr;
    int timerFd = -1;
    int pollId = 0;
};

namespace {

// Kept for the life of the process: the sound channel may stop a device while
// static objects are destroyed at exit.
std::set<HWAVEOUT>& Devices() {
    static auto* devices = new std::set<HWAVEOUT>;
    return *devices;
}
bool gSinkChosen = false;
std::string gSinkPath;
bool gSinkHold = false;
int gSinkCount = 0;
bool gSdlAudio = false;

const std::string& SinkPath() {
    if (!gSinkChosen) {
        gSinkChosen = true;
        const char* env = std::getenv("QV_WAVE_SINK");
        gSinkPath = env && *env == '/' ? env : "";
    }
    return gSinkPath;
}

bool Headless() {
    const char* d = std::getenv("QV_DISPLAY");
    return d && std::strcmp(d, "headless") == 0;
}

bool SdlAudio() {
    if (!gSdlAudio && !Headless() && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) gSdlAudio = true;
    return gSdlAudio;
}

bool Live(HWAVEOUT d) { return d && Devices().count(d); }

void Notify(HWAVEOUT d, UINT msg, WAVEHDR* h) {
    PostMessageA(d->notify, msg, reinterpret_cast<WPARAM>(d), reinterpret_cast<LPARAM>(h));
}

// The playing buffer is done: flag, message, device free again.
void Complete(HWAVEOUT d) {
    WAVEHDR* h = d->playing;
    if (!h) return;
    d->playing = nullptr;
    h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    if (d->timerFd >= 0) {
        itimerspec off{};
        timerfd_settime(d->timerFd, 0, &off, nullptr);
    }
    Notify(d, MM_WOM_DONE, h);
}

void Arm(HWAVEOUT d, long ms) {
    itimerspec t{};
    t.it_value.tv_sec = ms / 1000;
    t.it_value.tv_nsec = (ms % 1000) * 1000000L + 1;
    timerfd_settime(d->timerFd, 0, &t, nullptr);
}

void TimerReady(int fd, short, void* ctx) {
    auto* d = static_cast<HWAVEOUT>(ctx);
    uint64_t expirations = 0;
    if (read(fd, &expirations, sizeof expirations) < 0) return;
    if (!Live(d) || !d->playing) return;
    if (SDL_GetQueuedAudioSize(d->sdl) == 0)
        Complete(d);
    else
        Arm(d, 20);
}

void PutLE(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool WriteSinkFile(const WAVEFORMATEX& f, const char* data, DWORD length) {
    std::string out = "RIFF";
    PutLE(out, 36 + length + (length & 1), 4);
    out += "WAVEfmt ";
    PutLE(out, 16, 4);
    PutLE(out, f.wFormatTag, 2);
    PutLE(out, f.nChannels, 2);
    PutLE(out, f.nSamplesPerSec, 4);
    PutLE(out, f.nAvgBytesPerSec, 4);
    PutLE(out, f.nBlockAlign, 2);
    PutLE(out, f.wBitsPerSample, 2);
    out += "data";
    PutLE(out, length, 4);
    out.append(data, length);
    if (length & 1) out += '\0';
    return QvWriteFileAtomic(gSinkPath, out, 0600);
}

}  // namespace

void QvSetWaveSink(const std::string& nativePath, bool hold) {
    gSinkChosen = true;
    gSinkPath = nativePath;
    gSinkHold = hold;
    gSinkCount = 0;
}

bool QvWaveSinkFinish() {
    for (HWAVEOUT d : Devices()) {
        if (d->sink && d->playing) {
            Complete(d);
            return true;
        }
    }
    return false;
}

int QvWaveSinkCount() { return gSinkCount; }

UINT waveOutGetNumDevs() {
    if (!SinkPath().empty()) return 1;
    return SdlAudio() && SDL_GetNumAudioDevices(0) != 0 ? 1 : 0;
}

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* f, uintptr_t callback, uintptr_t,
                     DWORD flags) {
    if (!device || !f) return MMSYSERR_INVALPARAM;
    *device = nullptr;
    if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
    if (f->wFormatTag != WAVE_FORMAT_PCM || f->nChannels < 1 || f->nChannels > 2 ||
        (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) || f->nSamplesPerSec < 1000 ||
        f->nSamplesPerSec > 192000 || f->nBlockAlign != f->nChannels * f->wBitsPerSample / 8)
        return WAVERR_BADFORMAT;
    auto* d = new HWAVEOUT__;
    d->format = *f;
    d->notify = (flags & CALLBACK_WINDOW) ? reinterpret_cast<HWND>(callback) : nullptr;
    if (!SinkPath().empty()) {
        d->sink = true;
    } else {
        if (!SdlAudio()) {
            delete d;
            return MMSYSERR_NODRIVER;
        }
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(f->nSamplesPerSec);
        want.format = f->wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
        want.channels = static_cast<Uint8>(f->nChannels);
        want.samples = 1024;
        d->sdl = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        d->timerFd = d->sdl ? timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK) : -1;
        if (d->timerFd >= 0) d->pollId = QvAddPollDescriptor(d->timerFd, POLLIN, TimerReady, d);
        if (!d->sdl || d->timerFd < 0 || d->pollId <= 0) {
            if (d->sdl) SDL_CloseAudioDevice(d->sdl);
            if (d->timerFd >= 0) close(d->timerFd);
            delete d;
            return MMSYSERR_ERROR;
        }
    }
    Devices().insert(d);
    *device = d;
    Notify(d, MM_WOM_OPEN, nullptr);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT d, WAVEHDR* h, UINT size) {
    if (!Live(d)) return MMSYSERR_INVALHANDLE;
    if (!h || size < sizeof(WAVEHDR) || !h->lpData) return MMSYSERR_INVALPARAM;
    h->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT d, WAVEHDR* h, UINT size) {
    if (!Live(d)) return MMSYSERR_INVALHANDLE;
    if (!h || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    h->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT d, WAVEHDR* h, UINT size) {
    if (!Live(d)) return MMSYSERR_INVALHANDLE;
    if (!h || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (!(h->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (d->playing) return WAVERR_STILLPLAYING;
    h->dwFlags = (h->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    d->playing = h;
    if (d->sink) {
        if (!WriteSinkFile(d->format, h->lpData, h->dwBufferLength)) {
            d->playing = nullptr;
            h->dwFlags &= ~WHDR_INQUEUE;
            return MMSYSERR_ERROR;
        }
        ++gSinkCount;
        if (!gSinkHold) Complete(d);
        return MMSYSERR_NOERROR;
    }
    if (SDL_QueueAudio(d->sdl, h->lpData, h->dwBufferLength) != 0) {
        d->playing = nullptr;
        h->dwFlags &= ~WHDR_INQUEUE;
        return MMSYSERR_ERROR;
    }
    SDL_PauseAudioDevice(d->sdl, 0);
    long ms = d->format.nAvgBytesPerSec ? static_cast<long>(uint64_t{h->dwBufferLength} * 1000 / d->format.nAvgBytesPerSec) : 0;
    Arm(d, ms + 10);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT d) {
    if (!Live(d)) return MMSYSERR_INVALHANDLE;
    if (d->sdl) SDL_ClearQueuedAudio(d->sdl);
    Complete(d);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT d) {
    if (!Live(d)) return MMSYSERR_INVALHANDLE;
    if (d->playing) return WAVERR_STILLPLAYING;
    Devices().erase(d);
    if (d->pollId > 0) QvRemovePollDescriptor(d->pollId);
    if (d->timerFd >= 0) close(d->timerFd);
    if (d->sdl) SDL_CloseAudioDevice(d->sdl);
    Notify(d, MM_WOM_CLOSE, nullptr);
    delete d;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetErrorTextA(MMRESULT error, char* text, UINT size) {
    if (!text || size == 0) return MMSYSERR_INVALPARAM;
    const char* t = "An unknown error occurred.";
    switch (error) {
    case MMSYSERR_NOERROR: t = "The command was carried out."; break;
    case MMSYSERR_ERROR: t = "The sound device reported an error."; break;
    case MMSYSERR_BADDEVICEID: t = "The device number is out of range."; break;
    case MMSYSERR_INVALHANDLE: t = "The device handle is not valid."; break;
    case MMSYSERR_NODRIVER: t = "There is no sound device."; break;
    case MMSYSERR_NOMEM: t = "There is not enough memory."; break;
    case MMSYSERR_INVALPARAM: t = "A parameter is not valid."; break;
    case WAVERR_BADFORMAT: t = "The sound format is not supported."; break;
    case WAVERR_STILLPLAYING: t = "The device is still playing."; break;
    case WAVERR_UNPREPARED: t = "The buffer is not prepared."; break;
    default: break;
    }
    std::snprintf(text, size, "%s", t);
    return MMSYSERR_NOERROR;
}
