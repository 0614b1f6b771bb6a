// The voice player: plays a voice message while it is still arriving, records a
// new one from the microphone, and shows the waveform with a moving play cursor,
// a position slider, the times, a volume slider, a level meter and six control
// icons, drawn with plain GDI into whatever drawing context the host gives.
//
// The message is held whole in one growing block in its stored form (ADPCM or
// PCM) and converted to PCM only as the wave-out device asks for more, 8192 bytes
// at a time through two buffers. Recording goes through two wave-in buffers into
// IMA ADPCM. Both devices report to the player's own window, on the main thread.
//
// Hosts embed the player in a rectangle (its window then stays hidden and only
// receives the device messages) or, without one, it is a window of its own with
// a menu to open, play and save voice files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "objects/audioheader.h"
#include "objects/pcmconverter.h"
#include "platform/wavein.h"
#include "platform/waveout.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"

// The wave-out volume of every player: low word left, high word right;
// kVolumeNeverSet until the user moved a volume slider.
extern uint32_t gVoiceStereoVolume;
inline constexpr uint32_t kVolumeNeverSet = 0x10001;

inline constexpr int kVoiceNoMemory = 5000;
inline constexpr int kVoiceCannotPlay = 5009;
inline constexpr int32_t kPlayBufferBytes = 8192;
inline constexpr int32_t kPlayStoreStep = 65536;
inline constexpr int32_t kRecordStoreStep = 40000;

// Data part kinds the player takes.
inline constexpr int kVoicePartData = 12;
inline constexpr int kVoicePartResource = 13;
inline constexpr int kVoicePartEnd = 24;

// The control icons.
enum {
    kIconPlay = 0,
    kIconStop = 1,
    kIconRecord = 2,
    kIconPauseRecord = 3,
    kIconOpen = 4,
    kIconSave = 5,
    kIconPosition = 6,
    kIconVolume = 7,
};

// Stand-alone menu commands.
enum {
    kVoiceCmdClose = 1,
    kVoiceCmdOpen = 3,
    kVoiceCmdSave = 4,
    kVoiceCmdStop = 5,
    kVoiceCmdRecord = 6,
    kVoiceCmdPlay = 7,
    kVoiceCmdToStart = 8,
    kVoiceCmdBack = 9,
    kVoiceCmdForward = 10,
    kVoiceCmdToEnd = 11,
};

// Ticks of the player: GetTickCount / 16.
uint32_t GetTicks();
// "%02ld:%02ld" (minutes, seconds) of ticks of 1/60 s, or with the third field
// "%02ld:%02ld:%02ld" (minutes, seconds, sixtieths).
std::string FormatTimeString(int32_t ticks, bool withThird);
// Bar i of the level meter inside `meter` (bar 1 at the bottom).
RECT GetBarRect(const RECT& meter, int bar);
bool PointIsInRect(POINT p, const RECT& r);

class CVoicePlayer : public CVoiceConverterOwner {
public:
    CVoicePlayer(bool openSaveEnabled, bool recordEnabled);
    ~CVoicePlayer() override;

    // Sets up buffers and the player's window; with a rectangle the player is
    // embedded there, without one it is a window of its own. 0 or -1.
    int IVoicePlayer(bool autoPlay, const RECT* rect, HINSTANCE instance);

    // The host's hooks.
    virtual void VoicePrepare();
    virtual void VoiceUnPrepare();
    virtual void PostUpdatePlayPositionCommand() {}
    virtual bool CanRecord() { return true; }
    virtual void Save();
    virtual void PlayStopped() {}
    virtual void RecordStopped() {}
    virtual bool GotEnoughDataToPlay();
    virtual POINT GetMousePos();
    virtual void EraseWithBackgound(const RECT& r);
    virtual void DrawControlIcon(int index, bool pressed);
    virtual void OpenAFile();
    virtual void ReadAChunk();

    // Engine.
    int Play();
    int Record();
    void Stop(bool moveHome);
    void QuickStop() { Stop(true); }
    void Idle();
    void HandleSoundChannelMessage(UINT message, WPARAM wParam, LPARAM lParam);
    int QueueNextBuffer();
    int WriteWaveBuffer(DWORD bytesRecorded);
    void SoundPlay();
    int SoundRecord();
    void SoundStop();
    void ChuckTheLot();
    int GetRecordLevel();
    void SetRecordLevel();
    void SetVolume();
    void SetVolumeThumb();
    void CreateConverter(TQOSType fileType, const char* name, const uint8_t* data, int32_t length);
    void InitSoundHeaderFromTQHeader();
    // A data part: kind 12 data, 13 nothing, 24 end of data. 0 or an error.
    int DoCXHandlePart(int kind, const uint8_t* data, int32_t length);
    void MoveToPixelLocation(int32_t pixel, bool redraw);
    void MoveToDataLocation(int32_t byte, bool redraw);
    void MoveDataLocation(int32_t delta);
    void UpdatePlayPosition();
    // Drops the message held: stops, frees the store and the converter, and
    // clears the positions, the recording and the waveform; with autoPlay the
    // next message plays by itself once enough of it is in.
    void ClearData(bool autoPlay);

    // Display.
    void SetSignalWidth(int32_t width);
    void DrawWindow();
    void DrawInRect(const RECT& r);
    void DrawSignal(int32_t pixel);
    void DrawSignalAtPixelOffset(int32_t n);
    void ClearSignalTrace();
    void DrawSignalTrack(int32_t oldLeft, int32_t newLeft);
    void DrawSlider(bool pressed);
    void DrawVolume(bool pressed);
    void DrawTotalTime();
    void DrawPlayRecordTimer(bool recordingTime);
    void DrawLevelMeter(int level);
    void MoveSliderTo(int which, int32_t coordinate, bool pressed);
    void ReposistionSlider(const RECT& oldThumb, int which);
    int HandleContentClick(POINT p);
    bool TrackControlIcon(int index);
    void TrackSlider(int which);
    bool HandleKeyDown(WPARAM key);
    void SetDC(HDC dc) { fDC = dc; }

    // Window.
    int CreateControlWindow(bool embedded);
    void CloseAWindow(HWND window);
    // One pass of the stand-alone message loop; false once it ended.
    bool Run();
    void HandleCommand(int command);
    void UpdateMenus();
    // Opens a voice file (native path) and starts reading it. 0 or -1.
    int OpenDocument(const std::string& path);
    // Writes the recording as an IMA ADPCM WAVE file. 0 or -1.
    int SaveToFile(const std::string& path);

    // What the host and the tests read.
    HWND Window() const { return fWindow; }
    const tTQAudioHdr& Header() const { return fHeader; }
    tTQAudioHdr& MutableHeader() { return fHeader; }
    CPCMConverter* Converter() const { return fConverter.get(); }
    const uint8_t* Store() const { return fStore.data(); }
    const uint8_t* Waveform() const { return fWaveform; }
    int32_t Received() const { return fReceived; }
    int32_t Total() const { return fTotal; }
    void SetTotal(int32_t total) { fTotal = total; }
    int32_t Position() const { return fPosition; }
    int32_t Recorded() const { return fRecorded; }
    void ClearRecorded() { fRecorded = 0; }
    bool IsPlaying() const { return fPlaying; }
    bool IsRecording() const { return fRecording; }
    bool AllDataIn() const { return fAllDataIn; }
    int BarsLit() const { return fBarsLit; }
    const WAVEFORMATEX& WaveFormat() const { return fFormat; }
    const RECT& WholeRect() const { return fWhole; }
    const RECT& IconRect(int i) const { return fIcons[i]; }
    const RECT& PositionThumb() const { return fThumb; }
    const RECT& VolumeThumb() const { return fVolumeThumb; }
    const RECT& SignalRect() const { return fSignal; }
    int32_t SignalWidth() const { return fSignalWidth; }
    bool IsEmbedded() const { return fEmbedded; }
    bool OpenSaveEnabled() const { return fOpenSave; }
    bool RecordEnabled() const { return fRecordControls; }

    // CVoiceConverterOwner
    int32_t ConverterTotalData() const override { return fTotal; }
    int16_t ConverterBitsPerSample() const override { return fHeader.bitsPerSample; }
    int16_t ConverterChannels() const override { return fHeader.channels; }
    bool ConverterIsRecording() const override { return fRecording; }
    uint8_t* ConverterWaveform() override { return fWaveform; }
    void ConverterRestartTrace() override { fFed = 0; }
    int32_t& ConverterPeakLevel() override { return fPeakLevel; }
    void ConverterDrawPoint(int32_t n) override { DrawSignalAtPixelOffset(n); }

protected:
    // Colours of ChangeForgroundColor.
    enum { kBlack, kWhite, kRed, kGreen, kBlue, kYellow, kLightGrey };
    void ChangeForgroundColor(int colour);
    void MovePenTo(int x, int y);
    void DrawLineTo(int x, int y);
    void DrawLine(int dx, int dy);
    void EraseARect(const RECT& r);
    void FrameRectInCurrentColor(const RECT& r);
    void PaintRectInCurrentColor(const RECT& r);
    void DrawStringAtPen(const std::string& text);
    int GetWidthOfString(const std::string& text);
    bool Drawable() const { return fDC != nullptr; }
    int32_t PixelOf(int32_t byte) const;
    int32_t WaveformAtPixel(int32_t x) const;
    bool GrowStore(size_t size);
    void FreeStore();
    void EncodeRecorded(const int16_t* samples, int32_t count, bool flush);

    HDC fDC = nullptr;
    HWND fWindow = nullptr;
    bool fEmbedded = true;

private:
    void InitLayout();
    void ResetForNewData();

    tTQAudioHdr fHeader{};
    std::unique_ptr<CPCMConverter> fConverter;
    uint8_t fWaveform[kWaveformPoints] = {};
    int32_t fFed = 0;
    int32_t fReceived = 0;
    int32_t fTotal = 0;
    int32_t fPosition = 0;
    int32_t fRecorded = 0;
    std::vector<uint8_t> fStore;
    bool fHaveStore = false;
    std::vector<int16_t> fRecordBuffer[2];
    std::vector<uint8_t> fPlayBuffer[2];
    WAVEHDR fWaveHeader[2] = {};
    int fNextHeader = 0;
    WAVEFORMATEX fFormat{};
    // Samples of the last record buffer that did not fill a whole block.
    std::vector<int16_t> fCarry;
    HWAVEOUT fWaveOut = nullptr;
    HWAVEIN fWaveIn = nullptr;
    bool fAllDataIn = false;
    bool fPlaying = false;
    bool fRecording = false;
    bool fStopRequest = false;
    bool fDragging = false;
    bool fEndSeen = false;
    bool fAutoPlay = false;
    int32_t fPeakLevel = 0;
    uint32_t fPlayStartTick = 0;
    int32_t fQueuedAtStart = 0;
    int32_t fLastQueuedPosition = 0;
    int32_t fLastDrawnPosition = 0;
    int32_t fCachedEstimate = -1;
    uint32_t fRecordStartTick = 0;
    uint32_t fLastTimerDrawTick = 0;
    int fBarsLit = 0;
    int fMeterPeak = 0;
    uint32_t fMeterPeakExpiry = 0;

    bool fOpenSave;
    bool fRecordControls;
    int32_t fSignalWidth = 256;
    RECT fWhole{}, fSignalFrame{}, fSignal{}, fSliderArea{}, fSliderTrack{}, fThumbHome{}, fThumb{};
    RECT fVolumeArea{}, fVolumeTrack{}, fVolumeHome{}, fVolumeThumb{};
    RECT fMeterFrame{}, fMeter{}, fStartTime{}, fTimer{}, fTotalTime{};
    RECT fIcons[6] = {};
    int fColour = kBlack;
    HPEN fPens[4] = {};
    HBRUSH fGreyBrush = nullptr;
    int fPrepareCount = 0;
    bool fOwnDC = false;
    HACCEL fAccelerators = nullptr;
    bool fLoopRunning = false;

    // The stand-alone window's open file.
    FILE* fFile = nullptr;
    std::string fFileName;
};
