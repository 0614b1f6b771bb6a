// The voice player's engine: feeding data, playing through two wave-out buffers,
// recording through two wave-in buffers, positions, levels and volume.
#include "objects/voiceplayer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "objects/imaadpcm.h"
#include "objects/voiceheaders.h"
#include "platform/clock.h"

// Carries a voice message between one growing store and the wave devices. Arriving parts enter
// through DoCXHandlePart; playback opens the device, queues two buffers and refills one each time
// the device reports it done. Recording runs the other way, from the record buffers through the
// encoder into the same store, and SoundStop then leaves it looking like a message received whole.
// Both directions share the two wave headers and fNextHeader. IVoicePlayer must come first, and
// Idle must be called regularly: it feeds the waveform, restarts playback that ran dry and carries
// out fStopRequest.
uint32_t gVoiceStereoVolume = kVolumeNeverSet;

namespace {

constexpr WAVEFORMATEX kVoiceFormat = {WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};

}  // namespace

// A tick is 16 ms, so one second is about 62 ticks, close to the 1/60 s in which times are shown.
uint32_t GetTicks() { return GetTickCount() / 16; }

CVoicePlayer::CVoicePlayer(bool openSaveEnabled, bool recordEnabled)
    : fOpenSave(openSaveEnabled), fRecordControls(recordEnabled) {
    InitLayout();
    // SetVolume can't produce the never-set mark: it stores the same multiple of 1024, or 0xFFFF,
    // in both halves. Without a volume so far the thumb goes up by half the track, and
    // IVoicePlayer derives the volume from there.
    if (gVoiceStereoVolume == kVolumeNeverSet) {
        int32_t half = (fVolumeTrack.bottom - fVolumeTrack.top) / 2;
        fVolumeThumb.top -= half;
        fVolumeThumb.bottom -= half;
    } else {
        SetVolumeThumb();
    }
}

// The derived part is already gone here, so hooks called while stopping, such as RecordStopped,
// run in this class's own version.
CVoicePlayer::~CVoicePlayer() { ChuckTheLot(); }

// On -1 whatever was created so far stays in the members, and ChuckTheLot releases it.
int CVoicePlayer::IVoicePlayer(bool autoPlay, const RECT* rect, HINSTANCE) {
    fPens[kBlack] = CreatePen(PS_INSIDEFRAME, 1, RGB(0, 0, 0));
    fPens[kWhite] = CreatePen(PS_INSIDEFRAME, 1, RGB(255, 255, 255));
    fPens[kRed] = CreatePen(PS_INSIDEFRAME, 1, RGB(255, 0, 0));
    fPens[kGreen] = CreatePen(PS_INSIDEFRAME, 1, RGB(0, 255, 0));
    fGreyBrush = CreateSolidBrush(RGB(192, 192, 192));
    fFormat = kVoiceFormat;
    fAutoPlay = autoPlay;
    try {
        for (auto& b : fPlayBuffer) b.assign(kPlayBufferBytes, 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (rect) SetSignalWidth(rect->right - rect->left - 80);
    if (CreateControlWindow(rect != nullptr) != 0) return -1;
    // No device is open yet, so this only turns the thumb's place into gVoiceStereoVolume; players
    // created later take their thumb from it.
    SetVolume();
    return 0;
}

// Only ever enlarges, and keeps the contents, also when memory runs out. Growing may move the
// block, so no pointer into fStore may be kept across a call.
bool CVoicePlayer::GrowStore(size_t size) {
    try {
        if (fStore.size() < size) fStore.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    fHaveStore = true;
    return true;
}

void CVoicePlayer::FreeStore() {
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(fStore);
    fHaveStore = false;
}

void CVoicePlayer::ClearData(bool autoPlay) {
    // Stopping comes first: ending a recording still encodes into the store through the converter
    // and sets fReceived, fTotal and fAllDataIn, which are reset below.
    Stop(true);
    FreeStore();
    fAllDataIn = false;
    fPosition = fFed = fTotal = fReceived = fRecorded = 0;
    fCarry.clear();
    std::memset(fWaveform, 0, sizeof fWaveform);
    fConverter.reset();
    fAutoPlay = autoPlay;
    RECT old = fThumb;
    fThumb = fThumbHome;
    ReposistionSlider(old, kIconPosition);
    DrawSignal(-1);
    DrawTotalTime();
}

// Enough is the whole message when its size is known, or more than 65536 bytes; a total of 0 means
// the size is unknown.
bool CVoicePlayer::GotEnoughDataToPlay() { return (fTotal > 0 && fReceived >= fTotal) || fReceived > 65536; }

void CVoicePlayer::CreateConverter(TQOSType fileType, const char* name, const uint8_t* data, int32_t length) {
    fConverter.reset();
    fConverter = CreateVoiceConverter(this, fileType, name, data, length, &fHeader);
}

void CVoicePlayer::InitSoundHeaderFromTQHeader() {
    fFormat.wFormatTag = static_cast<WORD>(fHeader.formatTag);
    fFormat.nChannels = static_cast<WORD>(fHeader.channels);
    fFormat.wBitsPerSample = static_cast<WORD>(fHeader.bitsPerSample);
    fFormat.nSamplesPerSec = static_cast<DWORD>(fHeader.sampleRate);
    int align = fHeader.blockAlign;
    // An alignment above 2 is replaced by that of one PCM frame: 16 bits and 2 channels give 16 /
    // 8 * 2 = 4, which at 22050 samples a second makes 88200 bytes a second.
    if (align > 2) align = fHeader.bitsPerSample / 8 * fHeader.channels;
    fFormat.nBlockAlign = static_cast<WORD>(align);
    fFormat.nAvgBytesPerSec = static_cast<DWORD>(align) * fFormat.nSamplesPerSec;
    fFormat.cbSize = 0;
}

// The first data part of a message must begin with its header, since the converter is created from
// it. Empty parts are ignored, and an end part only marks the data complete; the next data part
// then opens a new message.
int CVoicePlayer::DoCXHandlePart(int kind, const uint8_t* data, int32_t length) {
    if (kind == kVoicePartEnd) {
        fAllDataIn = true;
        return 0;
    }
    if (kind == kVoicePartResource) return 0;
    if (kind != kVoicePartData) return kVoiceCannotPlay;
    if (length <= 0 || !data) return 0;
    if (fAllDataIn) {
        // A new message begins.
        Stop(true);
        // fTotal stays as it is, because the size a host has set for the new message is needed
        // below when the header names none.
        FreeStore();
        fConverter.reset();
        fReceived = 0;
        fAllDataIn = false;
    }
    if (!fHaveStore && !GrowStore(kPlayStoreStep)) return kVoiceNoMemory;
    // The sum is taken in 64 bits so that it can't overflow, and the limit keeps fReceived plus a
    // growth step within int32_t.
    if (int64_t{fReceived} + length > 0x3FFFFFFF) return kVoiceNoMemory;
    // Growth leaves a full step spare: 60000 bytes held plus 8000 new ones exceed 65536, so the
    // store becomes 68000 + 65536 = 133536 bytes.
    if (static_cast<size_t>(fReceived) + static_cast<size_t>(length) > fStore.size() &&
        !GrowStore(static_cast<size_t>(fReceived) + static_cast<size_t>(length) + kPlayStoreStep))
        return kVoiceNoMemory;
    if (!fConverter) {
        CreateConverter(0, "", data, length);
        if (!fConverter) return kVoiceCannotPlay;
        InitSoundHeaderFromTQHeader();
        // The size in the header wins. Otherwise the header's length comes off the total set
        // before: 10000 with data at offset 60 leaves 9940.
        fTotal = fHeader.dataSize > 0 ? fHeader.dataSize : std::max(0, fTotal - fHeader.dataOffset);
        // Header bytes are not stored, so offset 0 of the store is the first byte of sound and
        // fPosition needs no correction.
        int32_t skip = std::min(std::max(0, fHeader.dataOffset), length);
        data += skip;
        length -= skip;
        fAllDataIn = false;
        fPosition = 0;
        fFed = 0;
    }
    std::memcpy(fStore.data() + fReceived, data, static_cast<size_t>(length));
    fReceived += length;
    if (fAutoPlay && !fPlaying && GotEnoughDataToPlay()) {
        // Cleared before playing, so that later parts of the same message don't start it again.
        fAutoPlay = false;
        Play();
        if (!fPlaying) return kVoiceCannotPlay;
    }
    return 0;
}

int CVoicePlayer::Play() {
    fStopRequest = false;
    // A thumb short of the track's last 2 pixels plays on from where it stands; one at the end
    // starts over from fThumbHome.left.
    int32_t pixel = fThumb.right < fSliderTrack.right - 2 ? fThumb.left - fThumbHome.left : fThumbHome.left;
    MoveToPixelLocation(pixel, true);
    SoundPlay();
    // SoundPlay returns nothing; fPlaying tells whether the device opened.
    if (!fPlaying) return -1;
    DrawControlIcon(kIconStop, false);
    SetVolume();
    fPlayStartTick = GetTicks();
    fLastDrawnPosition = 0;
    return 0;
}

void CVoicePlayer::SoundPlay() {
    if (!fConverter) return;
    const DWORD flags = CALLBACK_WINDOW | WAVE_ALLOWSYNC;
    MMRESULT r = waveOutOpen(&fWaveOut, WAVE_MAPPER, &fFormat, reinterpret_cast<uintptr_t>(fWindow), 0, flags);
    if (r != MMSYSERR_NOERROR) {
        // Closes any device this player still holds before the single second try.
        SoundStop();
        r = waveOutOpen(&fWaveOut, WAVE_MAPPER, &fFormat, reinterpret_cast<uintptr_t>(fWindow), 0, flags);
        if (r != MMSYSERR_NOERROR) {
            fWaveOut = nullptr;
            return;
        }
    }
    for (int i = 0; i < 2; ++i) {
        fWaveHeader[i] = WAVEHDR{};
        fWaveHeader[i].lpData = reinterpret_cast<char*>(fPlayBuffer[i].data());
        fWaveHeader[i].dwBufferLength = kPlayBufferBytes;
        waveOutPrepareHeader(fWaveOut, &fWaveHeader[i], sizeof(WAVEHDR));
    }
    waveOutSetVolume(fWaveOut, gVoiceStereoVolume);
    SetVolumeThumb();
    DrawVolume(false);
    // Must be set before the queueing below, since QueueNextBuffer does nothing while fPlaying is
    // false.
    fPlaying = true;
    fEndSeen = false;
    fNextHeader = 0;
    int32_t before = fPosition;
    QueueNextBuffer();
    QueueNextBuffer();
    // Stored bytes that are queued but not yet heard; UpdatePlayPosition subtracts them from
    // fPosition to estimate what is sounding.
    fQueuedAtStart = fPosition - before;
}

// Converts the next stretch of the store into the buffer whose turn it is and hands it to the
// device. 0 means carry on, also when there was nothing to queue; the callers stop playback on
// anything else.
int CVoicePlayer::QueueNextBuffer() {
    if (!fPlaying || !fWaveOut || !fConverter) return 0;
    WAVEHDR& h = fWaveHeader[fNextHeader];
    if (h.dwFlags & WHDR_INQUEUE) return 0;
    // Bytes beyond fTotal are not sound and stay unplayed: with 10000 received and a total of
    // 9940, playing ends at 9940.
    int32_t available = std::max(0, (fTotal > 0 ? std::min(fReceived, fTotal) : fReceived) - fPosition);
    int32_t pcmSize = available > 0 ? fConverter->HowMuchPCMData(available) : 0;
    if (pcmSize > 0) {
        int32_t capacity = std::min(kPlayBufferBytes, pcmSize);
        // Both counts go in as limits and come back as results: stored bytes used and PCM bytes
        // made. fPosition moves by the first, the device gets the second.
        int32_t used = available;
        int err = fConverter->ConvertToPCM(fStore.data() + fPosition, &used, reinterpret_cast<uint8_t*>(h.lpData), &capacity);
        if (err) return err;
        if (capacity > 0) {
            h.dwBufferLength = static_cast<DWORD>(capacity);
            fPosition += used;
            // Plain assignment also drops the done flag left from the buffer's last round.
            h.dwFlags = WHDR_PREPARED;
            MMRESULT r = waveOutWrite(fWaveOut, &h, sizeof(WAVEHDR));
            fNextHeader ^= 1;
            fEndSeen = false;
            return static_cast<int>(r);
        }
    }
    h.dwBufferLength = 0;
    h.dwFlags |= WHDR_PREPARED;
    fNextHeader ^= 1;
    // The first empty turn only sets fEndSeen, because the other buffer may still be sounding. The
    // second one, with all data in, ends playback. While data is still arriving, or the user
    // drags, it returns 0 and Idle takes over.
    if (!fDragging && fAllDataIn && fEndSeen) {
        fStopRequest = true;
        return -1;
    }
    fEndSeen = true;
    return 0;
}

void CVoicePlayer::HandleSoundChannelMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == MM_WOM_DONE) {
        // A message can still be waiting in the window's queue after its device was closed;
        // comparing handles drops it.
        if (!fWaveOut || reinterpret_cast<HWAVEOUT>(wParam) != fWaveOut) return;
        if (QueueNextBuffer() != 0) Stop(true);
    } else if (message == MM_WIM_DATA) {
        if (!fWaveIn || reinterpret_cast<HWAVEIN>(wParam) != fWaveIn || !fRecording) return;
        auto* h = reinterpret_cast<WAVEHDR*>(lParam);
        if (h != &fWaveHeader[0] && h != &fWaveHeader[1]) return;
        // Takes the buffer the device actually returned, so that WriteWaveBuffer encodes and
        // requeues that one.
        fNextHeader = h == &fWaveHeader[1] ? 1 : 0;
        if (WriteWaveBuffer(h->dwBytesRecorded) != 0) Stop(true);
    }
}

// Encodes whole blocks only and keeps the rest in fCarry for the next call. If a block held 64
// samples, 150 would make 2 blocks and carry 22; with flush, 42 zeros would fill a third. If the
// store can't grow, the blocks that don't fit stay in fCarry.
void CVoicePlayer::EncodeRecorded(const int16_t* samples, int32_t count, bool flush) {
    if (!fConverter) return;
    if (count > 0) fCarry.insert(fCarry.end(), samples, samples + count);
    // The last samples of a recording fill their block with silence rather
    // than being left out.
    if (flush && fCarry.size() % kImaSamplesPerBlock)
        fCarry.resize((fCarry.size() / kImaSamplesPerBlock + 1) * kImaSamplesPerBlock, 0);
    int32_t room = static_cast<int32_t>(fStore.size()) - fRecorded;
    int32_t blocksRoom = room / kImaBlockAlign;
    int32_t blocks = std::min(static_cast<int32_t>(fCarry.size() / kImaSamplesPerBlock), blocksRoom);
    if (blocks < static_cast<int32_t>(fCarry.size() / kImaSamplesPerBlock) &&
        GrowStore(static_cast<size_t>(fRecorded) + (fCarry.size() / kImaSamplesPerBlock + 1) * kImaBlockAlign + kRecordStoreStep))
        blocks = static_cast<int32_t>(fCarry.size() / kImaSamplesPerBlock);
    int32_t bytes = blocks * kImaBlockAlign;
    fConverter->ConvertFromPCM(fCarry.data(), blocks * kImaSamplesPerBlock, fStore.data() + fRecorded, &bytes);
    // Counts what the converter really wrote, so samples it did not encode remain carried.
    size_t consumed = static_cast<size_t>(bytes / kImaBlockAlign) * kImaSamplesPerBlock;
    fCarry.erase(fCarry.begin(), fCarry.begin() + static_cast<long>(consumed));
    fRecorded += bytes;
    fTotal = fRecorded;
}

int CVoicePlayer::WriteWaveBuffer(DWORD bytesRecorded) {
    WAVEHDR& h = fWaveHeader[fNextHeader];
    EncodeRecorded(fRecordBuffer[fNextHeader].data(), static_cast<int32_t>(bytesRecorded / 2), false);
    // Keeps at least 32768 bytes free ahead of the next buffer.
    if (fStore.size() - static_cast<size_t>(fRecorded) < 32768 && !GrowStore(fStore.size() + kRecordStoreStep))
        return kVoiceNoMemory;
    if (fWaveIn) {
        waveInAddBuffer(fWaveIn, &h, sizeof(WAVEHDR));
        fNextHeader ^= 1;
    }
    return 0;
}

int CVoicePlayer::Record() {
    fStopRequest = false;
    std::memset(fWaveform, 0, sizeof fWaveform);
    fAllDataIn = false;
    // SoundRecord copies fTotal into the new header, so it has to be 0 by then.
    fPosition = fFed = fTotal = fReceived = fRecorded = 0;
    fCarry.clear();
    RECT old = fThumb;
    fThumb = fThumbHome;
    ReposistionSlider(old, kIconPosition);
    DrawSignal(-1);
    DrawControlIcon(kIconRecord, true);
    int err = SoundRecord();
    if (err) {
        Stop(true);
        DrawControlIcon(kIconRecord, false);
        return err;
    }
    SetRecordLevel();
    DrawControlIcon(kIconPauseRecord, false);
    fRecordStartTick = GetTicks();
    fLastTimerDrawTick = fRecordStartTick;
    DrawLevelMeter(0);
    DrawPlayRecordTimer(true);
    return 0;
}

int CVoicePlayer::SoundRecord() {
    FreeStore();
    if (!GrowStore(kRecordStoreStep)) return -1;
    fHeader = tTQAudioHdr{0, kAudioFormatIMAADPCM, 1, kImaBlockAlign, 16, 8000, 0, 0, fTotal};
    // The device records what the header declares, whatever a file loaded
    // before set the format to.
    fFormat = kVoiceFormat;
    // At most one second, 16000 bytes, cut to a multiple of kImaSamplesPerBlock. Adding 1 here and
    // clearing the lowest bit below makes the length even: 15655 would become 15656, while 15000
    // would stay 15000. Halving gives the matching sample count.
    size_t size = fFormat.nAvgBytesPerSec / kImaSamplesPerBlock * kImaSamplesPerBlock + 1;
    size_t samples = size / 2;
    try {
        for (auto& b : fRecordBuffer)
            if (b.size() < samples) b.assign(samples, 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const DWORD flags = CALLBACK_WINDOW;
    MMRESULT r = waveInOpen(&fWaveIn, WAVE_MAPPER, &fFormat, reinterpret_cast<uintptr_t>(fWindow), 0, flags);
    if (r != MMSYSERR_NOERROR) {
        SoundStop();
        r = waveInOpen(&fWaveIn, WAVE_MAPPER, &fFormat, reinterpret_cast<uintptr_t>(fWindow), 0, flags);
        if (r != MMSYSERR_NOERROR) {
            fWaveIn = nullptr;
            return static_cast<int>(r);
        }
    }
    fConverter = std::make_unique<CMSImaAdpcm>(this);
    // The level holds from the first sample on.
    SetRecordLevel();
    for (int i = 0; i < 2; ++i) {
        fWaveHeader[i] = WAVEHDR{};
        fWaveHeader[i].lpData = reinterpret_cast<char*>(fRecordBuffer[i].data());
        fWaveHeader[i].dwBufferLength = static_cast<DWORD>(size & ~size_t{1});
        waveInPrepareHeader(fWaveIn, &fWaveHeader[i], sizeof(WAVEHDR));
    }
    fNextHeader = 0;
    waveInAddBuffer(fWaveIn, &fWaveHeader[0], sizeof(WAVEHDR));
    // Set before the device starts, because returned buffers are ignored while fRecording is
    // false.
    fRecording = true;
    waveInStart(fWaveIn);
    waveInAddBuffer(fWaveIn, &fWaveHeader[1], sizeof(WAVEHDR));
    return 0;
}

// Does nothing when idle, so it may be called at any time. The device is stopped before the flags
// change and the host's hooks come last, when PlayStopped or RecordStopped finds the player at
// rest.
void CVoicePlayer::Stop(bool moveHome) {
    if (fPlaying) {
        SoundStop();
        DrawControlIcon(kIconPlay, false);
        fPlaying = false;
        fStopRequest = false;
        if (moveHome) MoveToPixelLocation(fThumbHome.left, true);
        PlayStopped();
        DrawLevelMeter(0);
    }
    if (fRecording) {
        SoundStop();
        DrawControlIcon(kIconRecord, false);
        fRecording = false;
        if (fConverter) fConverter->ResetTrace();
        // While recording, fFed counts waveform points; from here on it counts stored bytes. At 0
        // it makes Idle build the waveform anew from the finished recording.
        fFed = 0;
        ClearSignalTrace();
        DrawLevelMeter(0);
        RecordStopped();
    }
}

void CVoicePlayer::SoundStop() {
    if (fWaveOut) {
        // Reset makes the device give back its queued buffers; headers still queued could not be
        // unprepared.
        waveOutReset(fWaveOut);
        for (auto& h : fWaveHeader) waveOutUnprepareHeader(fWaveOut, &h, sizeof(WAVEHDR));
        waveOutClose(fWaveOut);
        fWaveOut = nullptr;
    }
    if (fWaveIn) {
        waveInStop(fWaveIn);
        waveInReset(fWaveIn);
        // Every buffer the device returned and the player has not taken yet,
        // the older first.
        for (int k = 0; k < 2; ++k) {
            // fNextHeader is the buffer due next and so the older: with 1 the order is 1, then 0.
            // The other way round the sound would be swapped.
            int i = fNextHeader ^ k;
            WAVEHDR& h = fWaveHeader[i];
            if (h.dwBytesRecorded > 0) EncodeRecorded(fRecordBuffer[i].data(), static_cast<int32_t>(h.dwBytesRecorded / 2), false);
            h.dwBytesRecorded = 0;
        }
        // Only after both buffers, so that the silence filling the last block lands at the very
        // end.
        EncodeRecorded(nullptr, 0, true);
        for (auto& h : fWaveHeader) waveInUnprepareHeader(fWaveIn, &h, sizeof(WAVEHDR));
        waveInClose(fWaveIn);
        fWaveIn = nullptr;
        if (fConverter) {
            fConverter->Init(nullptr, 0, 0, &fHeader);
            fFormat.wFormatTag = WAVE_FORMAT_PCM;
            fFormat.nChannels = static_cast<WORD>(fHeader.channels);
            fFormat.nSamplesPerSec = static_cast<DWORD>(fHeader.sampleRate);
            fFormat.nBlockAlign = static_cast<WORD>(fHeader.blockAlign);
            fFormat.wBitsPerSample = static_cast<WORD>(fHeader.bitsPerSample);
            fFormat.nAvgBytesPerSec = static_cast<DWORD>(fHeader.blockAlign) * fFormat.nSamplesPerSec;
        }
        // The recording now counts as a message that arrived whole, which lets the play path use
        // it unchanged.
        fReceived = fTotal;
        fAllDataIn = true;
        DrawTotalTime();
    }
    for (auto& h : fWaveHeader) {
        h.lpData = nullptr;
        h.dwBufferLength = 0;
    }
}

void CVoicePlayer::ChuckTheLot() {
    // Has to precede the freeing below, as ending a recording still reads the record buffers and
    // writes to the store.
    Stop(true);
    if (fWaveOut) {
        waveOutReset(fWaveOut);
        waveOutClose(fWaveOut);
        fWaveOut = nullptr;
    }
    for (auto& b : fRecordBuffer) std::vector<int16_t>().swap(b);
    for (auto& b : fPlayBuffer) std::vector<uint8_t>().swap(b);
    if (fFile) {
        std::fclose(fFile);
        fFile = nullptr;
    }
    FreeStore();
    for (HPEN& p : fPens) {
        if (p) DeleteObject(p);
        p = nullptr;
    }
    if (fGreyBrush) DeleteObject(fGreyBrush);
    fGreyBrush = nullptr;
    if (fWindow) {
        HWND w = fWindow;
        // DestroyWindow sends messages to the window procedure while it runs, so fWindow and the
        // window's own long at offset 0 are cleared beforehand.
        fWindow = nullptr;
        SetWindowLongPtrA(w, 0, 0);
        DestroyWindow(w);
    }
}

void CVoicePlayer::Idle() {
    uint32_t now = GetTicks();
    if (fRecording) {
        DrawLevelMeter(GetRecordLevel());
        if (now - fLastTimerDrawTick >= 6) {
            DrawPlayRecordTimer(true);
            fLastTimerDrawTick = now;
        }
    }
    if (!fAllDataIn) ReadAChunk();
    if (fFed < fTotal && fFed < fReceived && fConverter) {
        int32_t align = std::max(1, fConverter->StoredBlockAlign());
        // Goes back to the start of the block holding fFed, so a block that was incomplete last
        // time is read again whole: 1000 with an alignment of 256 gives 768.
        int32_t start = fFed / align * align;
        int32_t end = std::min(fReceived, fTotal);
        fConverter->FindSignalArrayFromChunk(fStore.data() + start, end - start, fFed == 0);
        fFed = end;
    }
    if (fRecording && fConverter) {
        if (fFed == 0) ClearSignalTrace();
        for (int32_t k = fFed; k < fConverter->Points(); ++k) DrawSignalAtPixelOffset(k + 1);
        fFed = fConverter->Points();
    }
    if (fPlaying && fWaveOut) {
        // Playback that ran dry before all the data was in starts again as soon
        // as more has come; once all is in and played, it ends.
        bool inFlight = (fWaveHeader[0].dwFlags & WHDR_INQUEUE) || (fWaveHeader[1].dwFlags & WHDR_INQUEUE);
        // With neither buffer at the device no done message will come, so playback can only be
        // resumed or ended from here.
        if (!inFlight && fEndSeen) {
            int32_t available = (fTotal > 0 ? std::min(fReceived, fTotal) : fReceived) - fPosition;
            if (available > 0 && fConverter->HowMuchPCMData(available) > 0) {
                int r = QueueNextBuffer();
                if (r == 0) r = QueueNextBuffer();
                if (r != 0) Stop(true);
            } else if (fAllDataIn && !fDragging) {
                fStopRequest = true;
            }
        }
        if (fPlaying) UpdatePlayPosition();
    }
    if (fStopRequest) {
        Stop(true);
        DrawControlIcon(kIconPlay, false);
        fStopRequest = false;
    }
}

int32_t CVoicePlayer::PixelOf(int32_t byte) const {
    int32_t width = fSignal.right - fSignal.left;
    if (fTotal <= 0 || width <= 0) return 0;
    // Large totals use whole bytes per pixel: 200000 over 256 pixels is 781, so byte 100000 falls
    // on pixel 128. MoveToPixelLocation splits at the same total, which keeps the two conversions
    // matched.
    if (fTotal > 99999) {
        int32_t per = fTotal / width;
        return per ? byte / per : 0;
    }
    return static_cast<int32_t>(int64_t{byte} * width / fTotal);
}

// Estimates the byte being heard: the position less what was queued at the start, plus the time
// since the position last changed. At 12288 with 4096 queued the base is 8192; 10 ticks at 64000
// bytes per thousand ticks add 640, giving 8832.
void CVoicePlayer::UpdatePlayPosition() {
    int32_t width = fSignal.right - fSignal.left;
    if (width >= fTotal) return;
    int32_t d;
    if (fPosition == fTotal) {
        // Computed once and kept, because fLastQueuedPosition is set to fTotal further down in
        // this same call and a fresh result would jump ahead.
        if (fCachedEstimate < 0) fCachedEstimate = fLastQueuedPosition - fQueuedAtStart / 2;
        d = fCachedEstimate;
    } else {
        fCachedEstimate = -1;
        d = fPosition - fQueuedAtStart;
    }
    uint32_t now = GetTicks();
    if (fPosition == fLastQueuedPosition) {
        int64_t rate = fConverter ? fConverter->GetSndBytesPerThousandTicks() : 0;
        d += static_cast<int32_t>(std::min<int64_t>(int64_t{now - fPlayStartTick} * rate / 1000, fTotal));
    } else {
        fPlayStartTick = now;
        fLastQueuedPosition = fPosition;
    }
    // The slider only moves forward during playback; the Move methods reset fLastDrawnPosition to
    // 0 so that a jump back shows.
    if (d > fLastDrawnPosition) {
        MoveSliderTo(kIconPosition, fThumbHome.left + PixelOf(d), false);
        fLastDrawnPosition = d;
    }
}

void CVoicePlayer::MoveToPixelLocation(int32_t p, bool redraw) {
    if (p < 0) p = 0;
    int32_t width = fSignal.right - fSignal.left;
    int64_t position = 0;
    if (width > 0) {
        if (fTotal > 99999)
            position = int64_t{p} * (fTotal / width);
        else
            position = int64_t{p} * fTotal / width;
    }
    position = std::min<int64_t>(position, fTotal);
    int32_t align = fConverter ? std::max(1, fConverter->StoredBlockAlign()) : std::max<int32_t>(1, fHeader.blockAlign);
    // Rounded down to a stored block, since decoding has to begin at a block's start.
    fPosition = static_cast<int32_t>(position / align * align);
    fLastDrawnPosition = 0;
    // Keeps the difference of the two from going negative in UpdatePlayPosition.
    fQueuedAtStart = std::min(fQueuedAtStart, fPosition);
    MoveSliderTo(kIconPosition, p, redraw);
}

void CVoicePlayer::MoveToDataLocation(int32_t b, bool redraw) {
    int32_t align = fConverter ? std::max(1, fConverter->StoredBlockAlign()) : 1;
    if (b >= fTotal) {
        // The end is taken exactly, without rounding to a block, so that nothing is left to play.
        fPosition = fTotal;
        MoveSliderTo(kIconPosition, fSliderTrack.right, redraw);
    } else {
        fPosition = std::max(0, b) / align * align;
        MoveSliderTo(kIconPosition, PixelOf(fPosition), redraw);
    }
    fLastDrawnPosition = 0;
    fQueuedAtStart = std::min(fQueuedAtStart, fPosition);
}

void CVoicePlayer::MoveDataLocation(int32_t delta) { MoveToDataLocation(std::max(0, fPosition + delta), true); }

int CVoicePlayer::GetRecordLevel() {
    // A 16-bit peak becomes 0 to 255: 32767 >> 7 is 255, and 32768 would give 256, hence the
    // limit. Clearing the peak makes each reading cover the time since the one before.
    int level = std::min(fPeakLevel >> 7, 255);
    fPeakLevel = 0;
    return level;
}

namespace {

uint32_t VolumeFromThumb(const RECT& track, const RECT& thumb) {
    // Each pixel above track.top + 64 adds 1024: 32 pixels give 32768, and 64 give 65536, which is
    // held to 0xFFFF. Lower positions give 0.
    int32_t v = (track.top + 64 - thumb.top) * 1024;
    if (v < 0) v = 0;
    return v > 0xFFFE ? 0xFFFF : static_cast<uint32_t>(v);
}

}  // namespace

void CVoicePlayer::SetVolume() {
    uint32_t v = VolumeFromThumb(fVolumeTrack, fVolumeThumb);
    // Both channels get the same value: 0x8000 becomes 0x80008000.
    gVoiceStereoVolume = v | v << 16;
    if (fWaveOut) waveOutSetVolume(fWaveOut, gVoiceStereoVolume);
}

void CVoicePlayer::SetVolumeThumb() {
    int32_t height = fVolumeThumb.bottom - fVolumeThumb.top;
    // The reverse of VolumeFromThumb, read from the low word: 0x8000 >> 10 is 32, so the thumb's
    // top lies 32 pixels above the zero position.
    fVolumeThumb.top = fVolumeTrack.top + 64 - static_cast<int32_t>((gVoiceStereoVolume >> 10) & 63);
    fVolumeThumb.bottom = fVolumeThumb.top + height;
}

// The volume slider doubles as the recording level, and has an effect here only while a wave-in
// device is open.
void CVoicePlayer::SetRecordLevel() {
    if (fWaveIn) QvWaveInSetLevel(fWaveIn, VolumeFromThumb(fVolumeTrack, fVolumeThumb));
}
