// The voice pane of a message or form document: a voice player embedded in a
// 118-pixel pane of the document's window, kept running by a timer. A voice
// attachment of the document downloads into it and plays while it arrives; a
// recording made in it is uploaded to the document as a new WAVE attachment.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/windows/pane.h"
#include "framework/windows/timer.h"
#include "objects/voiceplayer.h"

class CForm;
class CFormDoc;
class CVoiceAttach;
class CVoicePane;

inline constexpr int kVoicePaneHeight = 118;
inline constexpr int kVoicePaneID = 999;
// The pane's commands: run the player, and move the play position.
inline constexpr long kCmdVoiceIdle = 337;
inline constexpr long kCmdVoicePosition = 359;
// The tooltips of the controls (list 238, control index + 1).
inline constexpr int16_t kVoiceTipsList = 238;
// The cursor over a control.
inline constexpr int16_t kVoiceControlCursor = 132;
// The colour icons of the controls: 3000 + 10 * index, + 1 pressed.
inline constexpr int16_t kVoiceIconBase = 3000;
// The preference that keeps the voice volume on this machine.
inline constexpr int16_t kVoiceVolumePref = 10103;

// The player as the pane hosts it: it draws into the pane, asks the pane
// whether it may record, and hands a finished recording to the pane.
class CQVVoicePlayer : public CVoicePlayer {
public:
    CQVVoicePlayer(CVoicePane* pane, bool recordEnabled);
    // Keeps a changed volume as local preference 10103.
    ~CQVVoicePlayer() override;

    void VoicePrepare() override;
    void VoiceUnPrepare() override;
    void PostUpdatePlayPositionCommand() override;
    bool CanRecord() override;
    void Save() override;
    void RecordStopped() override;
    bool GotEnoughDataToPlay() override;
    POINT GetMousePos() override;
    void EraseWithBackgound(const RECT& r) override;
    void DrawControlIcon(int index, bool pressed) override;

    // The control under the point (6 position, 7 volume, 4, 5, the record
    // icon, the play icon), whether or not it is enabled; -1 elsewhere.
    int IconFromPoint(POINT p, RECT* rect);
    // Pieces of the recording as a WAVE file: the header at offset 0, then
    // the store. The bytes written; -1 past the end or without data.
    int32_t GetDataFromOffset(uint8_t* buffer, int32_t capacity, int32_t offset);
    void Clear(bool autoPlay) { ClearData(autoPlay); }
    void SetTotalData(int32_t size);
    // Ticks of 1/60 s the message lasts; 0 without converter or rate.
    int32_t GetTotalTime() const;
    RECT GetMainWindRect() const { return WholeRect(); }

private:
    CVoicePane* fPane;
    uint32_t fVolumeAtStart;
    int fNesting = 0;
};

// Runs the pane's player every 2 ticks.
class CVoiceTimer : public CTimer {
public:
    explicit CVoiceTimer(CVoicePane* pane) : fPane(pane) {}

protected:
    unsigned long Slice() override;

private:
    CVoicePane* fPane;
};

class CVoicePane : public CPane {
public:
    CVoicePane();
    ~CVoicePane() override;

    static int GetHeight() { return kVoicePaneHeight; }
    // Creates the player in the rectangle and the pane as child 999 of the
    // parent. 0, 6001 without memory, or the player's -1.
    int IVoicePane(RECT* rect, CFormDoc* document, CView* parent);

    void Draw(RECT* r) override;
    void AdjustBounds() override;
    void AdjustSize(int dx, int dy) override;
    void GetDocBounds(RECT* r) override;
    void Click(TQPoint where) override;
    void UpdateCursor(TQPoint where) override;
    long Idle() override;
    long DoCommand(long command) override;

    // Downloads attachment `index` into the player; 1 when it started.
    int DownloadVoiceAttachment(int32_t index, bool autoPlay);
    // Plays the attachment selected in the form's attachment list (the first
    // when none is); 1 when it started downloading. 0 (declined) for the
    // attachment the pane holds already: its play button plays it, and View
    // File then fetches it as a file and opens it.
    int ViewAttachment(CForm* form);
    // A data part for the player: data (length > 0) or the end (0). 0 or the
    // player's error.
    int FillData(const uint8_t* data, int32_t length);
    void SetTotalData(int32_t bytes);
    void Clear(bool autoPlay);
    int32_t GetDataFromOffset(uint8_t* buffer, int32_t capacity, int32_t offset);
    // Uploads the recording: "VoiceMsg.wav" with the flag, else a name made of
    // the time.
    void Save(bool defaultName);
    bool OKToRecord();
    void QuickStop();
    int32_t GetTotalTime() const;
    void PostUpdatePlayPositionCommand();

    CQVVoicePlayer* GetPlayer() const { return fPlayer.get(); }
    CFormDoc* GetDocument() const { return fDocument; }
    CVoiceAttach* GetDownload() const { return fDownload; }
    bool IsUploading() const { return fUploading; }
    int32_t GetDownloadRate() const { return fDownloadRate; }

    // What the transfer objects tell the pane.
    void SetDownloadRate(int32_t bytesPerTick) { fDownloadRate = bytesPerTick; }
    void DownloadGone(CVoiceAttach* download) {
        if (fDownload == download) fDownload = nullptr;
    }
    void SetUploading() { fUploading = true; }
    void UploadGone() { fUploading = false; }

private:
    int32_t fDownloadRate = 0;
    bool fUploading = false;
    int32_t fHeldIndex = -1;  // the attachment last downloaded into the player
    CVoiceAttach* fDownload = nullptr;
    CFormDoc* fDocument = nullptr;
    std::unique_ptr<CQVVoicePlayer> fPlayer;
    CVoiceTimer fTimer{this};
    int32_t fUpdatesPosted = 0;
    // Lets the transfer objects know whether the pane still exists.
    std::shared_ptr<CVoicePane*> fSelf = std::make_shared<CVoicePane*>(this);
};
