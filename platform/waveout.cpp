/*
 * Plays PCM buffers through an SDL device or into a sink, a WAVE file that is rewritten with all
 * the device has played. waveOutWrite scales the samples, hands them over and queues the header.
 * For SDL a one-shot timer runs TimerReady, which compares what SDL still holds with queuedBytes
 * to find the finished buffers; Complete then marks them and posts MM_WOM_DONE. Sink buffers
 * complete at once, or when asked if the sink holds them. The queue and queuedBytes must change
 * together, and a device closes only with an empty queue.
 */
#include "platform/waveout.h"

#include <SDL.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>

#include "platform/atomicfile.h"
#include "platform/eventloop.h"
#include "platform/wave_internal.h"
#include "platform/winuser.h"

struct HWAVEOUT__ {
    WAVEFORMATEX format{};
    HWND notify = nullptr;
    bool sink = false;
    QvSdlWave wave;
    // Written and not yet done, the one playing first.
    std::deque<WAVEHDR*> queue;
    // Bytes of the queued buffers handed to SDL.
    uint64_t queuedBytes = 0;
    // The sink's record: every sample this device played.
    std::string played;
    // Left channel in the low word, right in the high word; 0xFFFF plays the
    // samples unchanged.
    DWORD volume = 0xFFFFFFFF;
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
// While set, written buffers stay queued until QvWaveSinkFinish or waveOutReset completes them.
bool gSinkHold = false;
int gSinkCount = 0;
// Gathers the samples of all sink devices since the last QvSetWaveSink, whereas a device's own
// `played` goes into the file.
std::string gSinkPlayed;
bool gSdlAudio = false;

// The environment is read once, on first use, and only if QvSetWaveSink has not chosen already. A
// value that is not an absolute path counts as no sink.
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
    // Headless never plays, whatever an earlier mode started.
    if (Headless()) return false;
    if (!gSdlAudio && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) gSdlAudio = true;
    return gSdlAudio;
}

bool Live(HWAVEOUT d) { return d && Devices().count(d); }

void Notify(HWAVEOUT d, UINT msg, WAVEHDR* h) {
    PostMessageA(d->notify, msg, reinterpret_cast<WPARAM>(d), reinterpret_cast<LPARAM>(h));
}

// The playing buffer is done: flag, message, the next one plays.
void Complete(HWAVEOUT d) {
    if (d->queue.empty()) return;
    WAVEHDR* h = d->queue.front();
    d->queue.pop_front();
    // The minimum keeps the unsigned count from wrapping below zero.
    d->queuedBytes -= std::min<uint64_t>(d->queuedBytes, h->dwBufferLength);
    h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    // With nothing left to wait for, the timer is switched off.
    if (d->wave.timerFd >= 0 && d->queue.empty()) {
        itimerspec off{};
        timerfd_settime(d->wave.timerFd, 0, &off, nullptr);
    }
    Notify(d, MM_WOM_DONE, h);
}

void Arm(HWAVEOUT d, long ms) {
    itimerspec t{};
    t.it_value.tv_sec = ms / 1000;
    // An all-zero time would disarm the timer, so 1 ns is added for the case of 0 ms. 1500 ms
    // becomes 1 s and 500000001 ns. The interval stays zero, so it fires once.
    t.it_value.tv_nsec = (ms % 1000) * 1000000L + 1;
    timerfd_settime(d->wave.timerFd, 0, &t, nullptr);
}

// With buffers of 1000 and 500 bytes queued, queuedBytes is 1500: the first is done once SDL holds
// 500 bytes or fewer, the second once it holds none. One expiry may complete several buffers.
void TimerReady(int fd, short, void* ctx) {
    auto* d = static_cast<HWAVEOUT>(ctx);
    uint64_t expirations = 0;
    if (read(fd, &expirations, sizeof expirations) < 0) return;
    if (!Live(d)) return;
    // SDL still holds the bytes of the buffers after the first until the first
    // has played out.
    while (!d->queue.empty() &&
           SDL_GetQueuedAudioSize(d->wave.sdl) <= d->queuedBytes - d->queue.front()->dwBufferLength)
        Complete(d);
    // The first wait was an estimate, so a buffer still playing is looked at again every 20 ms.
    if (!d->queue.empty()) Arm(d, 20);
}

void PutLE(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool WriteSinkFile(const WAVEFORMATEX& f, const char* data, DWORD length) {
    std::string out = "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36, plus the samples and their pad byte. 5 bytes of samples give
    // 42.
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

// The buffer's samples at the device's volume.
std::string AtVolume(HWAVEOUT d, const WAVEHDR* h) {
    // Scaling works on a copy, so the program's buffer keeps its samples.
    std::string out(h->lpData, h->dwBufferLength);
    if (d->volume == 0xFFFFFFFF) return out;
    const uint32_t gain[2] = {d->volume & 0xFFFF, d->volume >> 16};
    if (d->format.wBitsPerSample == 16) {
        for (size_t i = 0; i + 1 < out.size(); i += 2) {
            int16_t s;
            std::memcpy(&s, out.data() + i, 2);
            // i / 2 is the sample's number, and its remainder by the channel count picks the gain:
            // in stereo, byte 6 is sample 3, the right channel. Mono uses the left gain
            // throughout.
            s = static_cast<int16_t>(int64_t{s} * gain[(i / 2) % d->format.nChannels % 2] / 0xFFFF);
            std::memcpy(out.data() + i, &s, 2);
        }
    } else {
        for (size_t i = 0; i < out.size(); ++i) {
            // 8-bit samples are unsigned with silence at 128, so they are scaled around that
            // point: 28 is -100, which at gain 0x8000 becomes -50 and is stored as 78.
            int v = static_cast<uint8_t>(out[i]) - 128;
            out[i] = static_cast<char>(128 + v * static_cast<int64_t>(gain[i % d->format.nChannels % 2]) / 0xFFFF);
        }
    }
    return out;
}

}  // namespace

// Starts a fresh record. An empty path makes devices opened later use SDL.
void QvSetWaveSink(const std::string& nativePath, bool hold) {
    gSinkChosen = true;
    gSinkPath = nativePath;
    gSinkHold = hold;
    gSinkCount = 0;
    gSinkPlayed.clear();
}

const std::string& QvWaveSinkPlayed() { return gSinkPlayed; }

// Completes one held buffer per call, the oldest of the first sink device that has any, so a
// caller can step through them. False means that none was waiting.
bool QvWaveSinkFinish() {
    for (HWAVEOUT d : Devices()) {
        if (d->sink && !d->queue.empty()) {
            Complete(d);
            return true;
        }
    }
    return false;
}

int QvWaveSinkCount() { return gSinkCount; }

UINT waveOutGetNumDevs() {
    if (!SinkPath().empty()) return 1;
    // SDL answers -1 when it cannot list the devices, though the default one may still open, so
    // only 0 counts as none.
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
        // The callback gets `d` as its context; TimerReady ignores it until it is in Devices().
        if (!QvOpenSdlWave(*f, false, TimerReady, d, &d->wave)) {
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
    return Live(d) ? QvPrepareWaveHeader(h, size) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT d, WAVEHDR* h, UINT size) {
    return Live(d) ? QvUnprepareWaveHeader(h, size) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutWrite(HWAVEOUT d, WAVEHDR* h, UINT size) {
    if (!Live(d)) return MMSYSERR_INVALHANDLE;
    if (!h || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (!(h->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    // The volume is applied now, so a later change affects only buffers written after it.
    const std::string samples = AtVolume(d, h);
    if (d->sink) {
        d->played += samples;
        if (!WriteSinkFile(d->format, d->played.data(), static_cast<DWORD>(d->played.size()))) {
            // Takes the samples back out, so the next write does not put a buffer reported as
            // failed into the file. The header is still unqueued at this point.
            d->played.resize(d->played.size() - samples.size());
            return MMSYSERR_ERROR;
        }
        gSinkPlayed += samples;
        ++gSinkCount;
        h->dwFlags = (h->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        d->queue.push_back(h);
        d->queuedBytes += h->dwBufferLength;
        if (!gSinkHold) Complete(d);
        return MMSYSERR_NOERROR;
    }
    // On failure the header is untouched and the program may write it again.
    if (SDL_QueueAudio(d->wave.sdl, samples.data(), static_cast<Uint32>(samples.size())) != 0) return MMSYSERR_ERROR;
    h->dwFlags = (h->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    d->queue.push_back(h);
    d->queuedBytes += h->dwBufferLength;
    SDL_PauseAudioDevice(d->wave.sdl, 0);
    // With other buffers ahead the timer is already running, so only the first one arms it.
    if (d->queue.size() == 1) {
        // The buffer's playing time: 44100 bytes at 88200 bytes a second give 500 ms, and the
        // first look comes at 510. If the format gives a rate of 0, it comes after 10 ms.
        long ms = d->format.nAvgBytesPerSec ? static_cast<long>(uint64_t{h->dwBufferLength} * 1000 / d->format.nAvgBytesPerSec) : 0;
        Arm(d, ms + 10);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT d) {
    if (!Live(d)) return MMSYSERR_INVALHANDLE;
    // SDL's bytes are dropped first, so the sound stops and both counts reach zero together.
    if (d->wave.sdl) SDL_ClearQueuedAudio(d->wave.sdl);
    while (!d->queue.empty()) Complete(d);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT d) {
    if (!Live(d)) return MMSYSERR_INVALHANDLE;
    if (!d->queue.empty()) return WAVERR_STILLPLAYING;
    Devices().erase(d);
    // Ends the timer's callbacks, whose context is `d`, before `d` is deleted.
    QvCloseSdlWave(&d->wave);
    Notify(d, MM_WOM_CLOSE, nullptr);
    delete d;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT d, DWORD volume) {
    if (!Live(d)) return MMSYSERR_INVALHANDLE;
    d->volume = volume;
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
    // Cuts a text that is too long and still ends it with a zero, which is why a size of 0 is
    // refused above.
    std::snprintf(text, size, "%s", t);
    return MMSYSERR_NOERROR;
}
