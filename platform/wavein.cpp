/*
 * Records sound into the buffers a program queues. Samples come from a WAVE file held in memory,
 * or from an SDL capture device that CaptureReady empties when a timer expires. Both paths go
 * through Fill, which applies the level, and Complete, which hands a buffer back and posts
 * MM_WIM_DATA. Open devices are listed in Devices(), and the waveIn calls that take a handle
 * refuse one that is not there. A buffer must be prepared before it is added, and the queue must
 * be empty before the device closes.
 */
#include "platform/wavein.h"

#include <SDL.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/eventloop.h"
#include "platform/wave_internal.h"
#include "platform/winuser.h"

struct HWAVEIN__ {
    WAVEFORMATEX format{};
    HWND notify = nullptr;
    bool source = false;
    bool started = false;
    DWORD level = 0xFFFF;
    // The program owns these headers. The front one is being filled, and its dwBytesRecorded tells
    // how far.
    std::deque<WAVEHDR*> queue;
    QvSdlWave wave;
};

namespace {

std::set<HWAVEIN>& Devices() {
    // Allocated and not freed, so the set is still usable while static objects are destroyed at
    // exit.
    static auto* devices = new std::set<HWAVEIN>;
    return *devices;
}

// The file played as the microphone. The position `at` belongs to the source and not to a device,
// so a device opened later goes on where the last one stopped.
struct Source {
    bool set = false;
    WAVEFORMATEX format{};
    std::string samples;
    size_t at = 0;
};
Source gSource;
bool gSdlCapture = false;
// Set by QvSetWaveSource too, so a source chosen or switched off by a call is not replaced from
// the environment later.
bool gSourceChosen = false;

// Compares the pointer without following it, so a handle that has been closed can be tested.
bool Live(HWAVEIN d) { return d && Devices().count(d); }

bool Headless() {
    const char* d = std::getenv("QV_DISPLAY");
    return d && std::strcmp(d, "headless") == 0;
}

bool SdlCapture() {
    // Headless never plays, whatever an earlier mode started.
    if (Headless()) return false;
    // Only success is remembered; after a failure the next call tries again.
    if (!gSdlCapture && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) gSdlCapture = true;
    return gSdlCapture;
}

// Reads a little-endian number from its top byte down: 44 AC 00 00 (hex) gives 0xAC44, which is
// 44100. The caller makes sure that the bytes exist.
uint32_t LE(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
    return v;
}

// The buffer at the head is done: flag, message.
void Complete(HWAVEIN d) {
    if (d->queue.empty()) return;
    WAVEHDR* h = d->queue.front();
    d->queue.pop_front();
    h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    PostMessageA(d->notify, MM_WIM_DATA, reinterpret_cast<WPARAM>(d), reinterpret_cast<LPARAM>(h));
}

// Puts samples into the queued buffers at the recording level; full buffers are
// done. Returns the bytes taken.
size_t Fill(HWAVEIN d, const char* data, size_t length) {
    size_t taken = 0;
    // Works in whole 16-bit samples, so a last odd byte is not taken. Adding to `taken` instead of
    // subtracting from `length` keeps a length of 0 from wrapping.
    while (taken + 1 < length && !d->queue.empty()) {
        WAVEHDR* h = d->queue.front();
        // The front buffer has room for at least one sample here: waveInAddBuffer refuses fewer
        // than 2 bytes, and a buffer with less than 2 left is completed below. Without that the
        // loop would not advance. A buffer of 5 bytes takes 4 and is done.
        size_t room = (h->dwBufferLength - h->dwBytesRecorded) & ~size_t{1};
        size_t n = std::min(room, (length - taken) & ~size_t{1});
        char* out = h->lpData + h->dwBytesRecorded;
        for (size_t i = 0; i < n; i += 2) {
            int16_t s;
            std::memcpy(&s, data + taken + i, 2);
            // A sample of 1000 at level 0x8000 becomes 500. The 64-bit product keeps the sign,
            // which multiplying by an unsigned DWORD in 32 bits would lose.
            int32_t v = static_cast<int32_t>(int64_t{s} * d->level / 0xFFFF);
            s = static_cast<int16_t>(std::clamp(v, -32768, 32767));
            std::memcpy(out + i, &s, 2);
        }
        h->dwBytesRecorded += static_cast<DWORD>(n);
        taken += n;
        if (h->dwBufferLength - h->dwBytesRecorded < 2) Complete(d);
    }
    return taken;
}

// Runs after a start and after each added buffer, so the program may do the two in either order.
void FillFromSource(HWAVEIN d) {
    if (!d->started || !d->source) return;
    gSource.at += Fill(d, gSource.samples.data() + gSource.at, gSource.samples.size() - gSource.at);
}

void CaptureReady(int fd, short, void* ctx) {
    auto* d = static_cast<HWAVEIN>(ctx);
    uint64_t expirations = 0;
    // Reading the count clears the timer's readiness; otherwise the poll would report it again at
    // once.
    if (read(fd, &expirations, sizeof expirations) < 0) return;
    if (!Live(d) || !d->started) return;
    char chunk[4096];
    while (!d->queue.empty()) {
        WAVEHDR* h = d->queue.front();
        // Asks SDL for no more than the front buffer can still take, since bytes that Fill could
        // not place would be lost. A buffer of 10000 bytes is filled by pieces of 4096, 4096 and
        // 1808 when SDL has that much.
        size_t want = std::min<size_t>(sizeof chunk, h->dwBufferLength - h->dwBytesRecorded) & ~size_t{1};
        Uint32 got = want ? SDL_DequeueAudio(d->wave.sdl, chunk, static_cast<Uint32>(want)) : 0;
        if (got == 0) break;
        Fill(d, chunk, got);
    }
}

// Leaves the queue alone; waveInStop and waveInReset decide which buffers go back. A device fed by
// the file has neither an SDL device nor a timer, hence the checks.
void Stop(HWAVEIN d) {
    d->started = false;
    if (d->wave.sdl) SDL_PauseAudioDevice(d->wave.sdl, 1);
    if (d->wave.timerFd >= 0) {
        itimerspec off{};
        timerfd_settime(d->wave.timerFd, 0, &off, nullptr);
    }
}

}  // namespace

bool QvSetWaveSource(const std::string& nativePath) {
    gSourceChosen = true;
    // The old source goes first, so a file that is refused leaves no source at all.
    gSource = Source{};
    if (nativePath.empty()) return true;
    std::ifstream in(nativePath, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0) return false;
    bool fmt = false;
    for (size_t p = 12; p + 8 <= file.size();) {
        uint32_t size = LE(file, p + 4, 4);
        // A chunk that claims more than the file holds is cut to what is there, which keeps the
        // reads below inside the file.
        if (size > file.size() - p - 8) size = static_cast<uint32_t>(file.size() - p - 8);
        if (file.compare(p, 4, "fmt ") == 0 && size >= 16) {
            gSource.format = WAVEFORMATEX{static_cast<WORD>(LE(file, p + 8, 2)), static_cast<WORD>(LE(file, p + 10, 2)),
                                          LE(file, p + 12, 4), LE(file, p + 16, 4), static_cast<WORD>(LE(file, p + 20, 2)),
                                          static_cast<WORD>(LE(file, p + 22, 2)), 0};
            fmt = true;
        } else if (file.compare(p, 4, "data") == 0 && fmt) {
            if (gSource.format.wFormatTag != WAVE_FORMAT_PCM || gSource.format.wBitsPerSample != 16) return false;
            gSource.samples = file.substr(p + 8, size & ~1u);
            gSource.set = true;
            return true;
        }
        // Chunk bodies are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        p += 8 + size + (size & 1);
    }
    return false;
}

size_t QvWaveSourceLeft() { return gSource.set ? gSource.samples.size() - gSource.at : 0; }

namespace {

// QV_WAVE_SOURCE names a 16-bit PCM WAVE file recorded in place of a
// microphone; read once, before the first device is asked for.
void ChooseSource() {
    if (gSourceChosen) return;
    gSourceChosen = true;
    const char* env = std::getenv("QV_WAVE_SOURCE");
    if (!gSource.set && env && *env == '/') QvSetWaveSource(env);
}

}  // namespace

UINT waveInGetNumDevs() {
    ChooseSource();
    if (gSource.set) return 1;
    return SdlCapture() && SDL_GetNumAudioDevices(1) > 0 ? 1 : 0;
}

MMRESULT waveInOpen(HWAVEIN* device, UINT deviceId, const WAVEFORMATEX* f, uintptr_t callback, uintptr_t,
                    DWORD flags) {
    if (!device || !f) return MMSYSERR_INVALPARAM;
    *device = nullptr;
    if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
    if (f->wFormatTag != WAVE_FORMAT_PCM || f->wBitsPerSample != 16 || f->nChannels < 1 || f->nChannels > 2 ||
        f->nSamplesPerSec < 1000 || f->nSamplesPerSec > 192000 || f->nBlockAlign != f->nChannels * 2)
        return WAVERR_BADFORMAT;
    ChooseSource();
    auto* d = new HWAVEIN__;
    d->format = *f;
    d->notify = (flags & CALLBACK_WINDOW) ? reinterpret_cast<HWND>(callback) : nullptr;
    if (gSource.set) {
        // The file's samples are not converted, so the device must be opened with the file's own
        // rate and channel count.
        if (gSource.format.nSamplesPerSec != f->nSamplesPerSec || gSource.format.nChannels != f->nChannels) {
            delete d;
            return WAVERR_BADFORMAT;
        }
        d->source = true;
    } else {
        if (!SdlCapture()) {
            delete d;
            return MMSYSERR_NODRIVER;
        }
        if (!QvOpenSdlWave(*f, true, CaptureReady, d, &d->wave)) {
            delete d;
            return MMSYSERR_ERROR;
        }
    }
    Devices().insert(d);
    *device = d;
    PostMessageA(d->notify, MM_WIM_OPEN, reinterpret_cast<WPARAM>(d), 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN d, WAVEHDR* h, UINT size) {
    return Live(d) ? QvPrepareWaveHeader(h, size) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInUnprepareHeader(HWAVEIN d, WAVEHDR* h, UINT size) {
    return Live(d) ? QvUnprepareWaveHeader(h, size) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInAddBuffer(HWAVEIN d, WAVEHDR* h, UINT size) {
    if (!Live(d)) return MMSYSERR_INVALHANDLE;
    if (!h || size < sizeof(WAVEHDR) || h->dwBufferLength < 2) return MMSYSERR_INVALPARAM;
    if (!(h->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    // A header that is already queued must not enter the queue a second time.
    if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    h->dwFlags = (h->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    h->dwBytesRecorded = 0;
    d->queue.push_back(h);
    FillFromSource(d);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN d) {
    if (!Live(d)) return MMSYSERR_INVALHANDLE;
    // Set before FillFromSource, which does nothing for a device that is not started.
    d->started = true;
    if (d->wave.sdl) {
        SDL_PauseAudioDevice(d->wave.sdl, 0);
        itimerspec t{};
        // Looks every 20 ms; at 44100 Hz, 16-bit mono, that is about 1764 bytes each time.
        t.it_value.tv_nsec = 20000000L;
        t.it_interval.tv_nsec = 20000000L;
        timerfd_settime(d->wave.timerFd, 0, &t, nullptr);
    }
    FillFromSource(d);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStop(HWAVEIN d) {
    if (!Live(d)) return MMSYSERR_INVALHANDLE;
    // Read before Stop clears it. A front buffer with nothing recorded stays queued like the
    // others.
    bool wasStarted = d->started;
    Stop(d);
    if (wasStarted && !d->queue.empty() && d->queue.front()->dwBytesRecorded > 0) Complete(d);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN d) {
    if (!Live(d)) return MMSYSERR_INVALHANDLE;
    // Every buffer then goes back in the order added, those not reached with dwBytesRecorded 0.
    Stop(d);
    while (!d->queue.empty()) Complete(d);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN d) {
    if (!Live(d)) return MMSYSERR_INVALHANDLE;
    if (!d->queue.empty()) return WAVERR_STILLPLAYING;
    Devices().erase(d);
    QvCloseSdlWave(&d->wave);
    // The device is freed before the window reads this message, so the handle in it only tells
    // which device closed.
    PostMessageA(d->notify, MM_WIM_CLOSE, reinterpret_cast<WPARAM>(d), 0);
    delete d;
    return MMSYSERR_NOERROR;
}

MMRESULT QvWaveInSetLevel(HWAVEIN d, DWORD level) {
    if (!Live(d)) return MMSYSERR_INVALHANDLE;
    d->level = std::min<DWORD>(level, 0xFFFF);
    return MMSYSERR_NOERROR;
}

MMRESULT QvWaveInGetLevel(HWAVEIN d, DWORD* level) {
    if (!Live(d)) return MMSYSERR_INVALHANDLE;
    if (!level) return MMSYSERR_INVALPARAM;
    *level = d->level;
    return MMSYSERR_NOERROR;
}
