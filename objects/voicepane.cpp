/*
 * Puts a voice player into a document's pane and links it with the transfers that fetch and send
 * voice attachments. A download is started by index, its bytes enter through FillData, and a
 * finished recording leaves through Save, which starts an upload object. Calls into the player
 * that may draw are bracketed by VoicePrepare and VoiceUnPrepare, which must balance because they
 * nest and share one drawing context. Transfers hold only a weak reference to the pane's fSelf
 * token, so they can outlive the pane.
 */
#include "objects/voicepane.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "client/connobject.h"
#include "client/localprefs.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "framework/forms/form.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/frames.h"
#include "framework/graphics/icons.h"
#include "framework/windows/app.h"
#include "framework/windows/prefs.h"
#include "framework/windows/tooltip.h"
#include "framework/windows/win.h"
#include "framework/windows/wind.h"
#include "objects/envelope.h"
#include "objects/formdoc.h"
#include "objects/voiceattach.h"
#include "objects/voiceheaders.h"

namespace {

// The signal display gets the pane's width less this: 300 leaves 220.
constexpr int32_t kSignalMargin = 80;
// A recording's WAVE header fits in this.
constexpr int32_t kHeaderRoom = 512;
// The document's state word: unread (plays by itself), outgoing, sent.
constexpr uint16_t kStateUnread = 0x80;
constexpr uint16_t kStateOutgoing = 0x08;
constexpr uint16_t kStateSent = 0x20;
// The voice greeting form keeps one recording.
constexpr int16_t kGreetingForm = 71;
constexpr int kFrameLineHeight = 3;

// OKToRecord applies the outgoing and sent states to these document types only.
bool IsMessageType(int type) { return type == 3 || type == 4 || type == 12; }

}  // namespace

// ---------------------------------------------------------------------------
// The player in the pane.

CQVVoicePlayer::CQVVoicePlayer(CVoicePane* pane, bool recordEnabled)
    : CVoicePlayer(false, recordEnabled), fPane(pane), fVolumeAtStart(gVoiceStereoVolume) {}

// The volume is a global that outlives the player, so it is written to the preferences only when
// it differs from its value at construction.
CQVVoicePlayer::~CQVVoicePlayer() {
    if (gVoiceStereoVolume == fVolumeAtStart) return;
    if (CGlobalPrefs* prefs = TQGetLocalPrefs()) {
        prefs->SetLong(kVoiceVolumePref, 0, static_cast<int32_t>(gVoiceStereoVolume));
        CommitLocalPrefs();
    }
}

// The pane is prepared at every level, but the player's context is set only by the outermost call,
// after Prepare and from the pane's GetDC. An inner pair therefore leaves a context set by Draw in
// place. VoiceUnPrepare undoes the steps in reverse order.
void CQVVoicePlayer::VoicePrepare() {
    fPane->Prepare();
    if (fNesting++ == 0) SetDC(fPane->GetDC());
    CVoicePlayer::VoicePrepare();
}

void CQVVoicePlayer::VoiceUnPrepare() {
    CVoicePlayer::VoiceUnPrepare();
    if (fNesting > 0 && --fNesting == 0) SetDC(nullptr);
    fPane->UnPrepare();
}

void CQVVoicePlayer::PostUpdatePlayPositionCommand() { fPane->PostUpdatePlayPositionCommand(); }

bool CQVVoicePlayer::CanRecord() { return fPane->OKToRecord(); }

// Saves under a name made from the current time, while RecordStopped uses the fixed default name.
void CQVVoicePlayer::Save() { fPane->Save(false); }

void CQVVoicePlayer::RecordStopped() { fPane->Save(true); }

// Compares two times in ticks, so the download rate has to be in bytes per tick. With 80000 bytes
// in total, 20000 received, 66 played per tick and 400 arriving per tick, the rest needs 150 ticks
// and the data in hand lasts 303, so play can start; at 100 per tick it needs 600 and must wait.
// An unknown total or rate also means waiting, unless everything is here.
bool CQVVoicePlayer::GotEnoughDataToPlay() {
    const int32_t total = Total(), received = Received();
    if (total <= 0) return false;
    if (received >= total) return true;
    const int32_t perTick = Converter() ? Converter()->GetSndBytesPerThousandTicks() / 1000 : 0;
    const int32_t rate = fPane->GetDownloadRate();
    if (perTick <= 0 || rate <= 0) return false;
    // The rest arrives before what is here has played.
    return (total - received) / rate < received / perTick;
}

POINT CQVVoicePlayer::GetMousePos() {
    TQPoint p{0, 0};
    fPane->GetMousePos(&p);
    return POINT{p.x, p.y};
}

void CQVVoicePlayer::EraseWithBackgound(const RECT& r) {
    RECT box = r;
    DrawFramedBox(&box, kFrameFillOnly, 1, g3DLook, 0);
}

void CQVVoicePlayer::DrawControlIcon(int index, bool pressed) {
    // Each control takes ten ids, with the pressed form one above the normal: index 3 pressed is
    // kVoiceIconBase + 31.
    const auto id = static_cast<int16_t>(kVoiceIconBase + 10 * index + (pressed ? 1 : 0));
    RECT size{};
    // Without the colour icon the player's own button is drawn.
    if (!Drawable() || !TQGetResourceIconRect(&size, id)) {
        CVoicePlayer::DrawControlIcon(index, pressed);
        return;
    }
    RECT r = index == kIconPosition ? PositionThumb() : index == kIconVolume ? VolumeThumb() : IconRect(index);
    TQDrawIcon(&r, id, 0);
}

int CQVVoicePlayer::IconFromPoint(POINT p, RECT* rect) {
    // The thumbs are tested first, so they win over a button they overlap. Record and pause, like
    // play and stop, are listed by the current state, so only the one in force can be hit. `rect`
    // is written only on a hit.
    const int icons[] = {kIconPosition, kIconVolume, kIconOpen, kIconSave,
                         IsRecording() ? kIconPauseRecord : kIconRecord, IsPlaying() ? kIconStop : kIconPlay};
    for (int i : icons) {
        const RECT& r = i == kIconPosition ? PositionThumb() : i == kIconVolume ? VolumeThumb() : IconRect(i);
        if (PointIsInRect(p, r)) {
            if (rect) *rect = r;
            return i;
        }
    }
    return -1;
}

// Presents the recording as one WAVE file, a header followed by the stored bytes, without building
// it in memory. The call for offset 0 must come first, as it writes the header and sets
// dataOffset, which later calls subtract. With a 60-byte header and room for 512, the first call
// returns the header and 452 stored bytes, and offset 512 then continues at stored byte 452. The
// exact end gives 0; an offset past it or inside the header gives -1.
int32_t CQVVoicePlayer::GetDataFromOffset(uint8_t* buffer, int32_t capacity, int32_t offset) {
    if (!Store() || Received() <= 0 || offset < 0) return -1;
    tTQAudioHdr& header = MutableHeader();
    if (offset == 0) {
        int32_t length = capacity;
        if (WriteWaveHeaderIntoBuffer(&header, buffer, &length) != 0) return 0;
        header.dataOffset = length;
        const int32_t n = std::min(capacity - length, Received());
        std::memcpy(buffer + length, Store(), static_cast<size_t>(n));
        return length + n;
    }
    const int32_t end = header.dataOffset + Received();
    if (offset > end || offset < header.dataOffset) return -1;
    const int32_t n = std::min(capacity, end - offset);
    std::memcpy(buffer, Store() + (offset - header.dataOffset), static_cast<size_t>(n));
    return n;
}

// `size` is that of the whole file, so the header's part is taken off. A result of zero or less
// keeps the earlier total.
void CQVVoicePlayer::SetTotalData(int32_t size) {
    const int32_t total = size - Header().dataOffset;
    if (total > 0) SetTotal(total);
    DrawTotalTime();
}

// The length in ticks, or 0 while there is no converter to tell the rate. ViewAttachment reads 0
// as nothing loaded.
int32_t CQVVoicePlayer::GetTotalTime() const {
    const int32_t perTick = Converter() ? Converter()->GetSndBytesPerThousandTicks() / 1000 : 0;
    return perTick > 0 ? Total() / perTick : 0;
}

unsigned long CVoiceTimer::Slice() {
    fPane->DoCommand(kCmdVoiceIdle);
    return 2;
}

// ---------------------------------------------------------------------------
// The pane.

CVoicePane::CVoicePane() = default;

// The token is emptied first, so a transfer still holding it finds no pane. A running download is
// also detached before it is handed over for disposal, which may leave it alive for a while.
CVoicePane::~CVoicePane() {
    *fSelf = nullptr;
    if (fDownload) {
        fDownload->Detach();
        fDownload->SafeDisposeMe();
        fDownload = nullptr;
    }
    fPlayer.reset();
}

// Returns 0, kVoiceErrNoMemory when the player cannot be allocated, -1 when the player fails to
// start, or the error from IPane. Without a document the player neither records nor plays by
// itself.
int CVoicePane::IVoicePane(RECT* rect, CFormDoc* document, CView* parent) {
    fDocument = document;
    fPlayer.reset(new (std::nothrow) CQVVoicePlayer(this, document && document->IsEditable()));
    if (!fPlayer) return kVoiceErrNoMemory;
    const bool autoPlay = document && (document->GetOwnItem().Status() & kStateUnread) != 0;
    // The player draws in the pane's own coordinates.
    RECT inPane{0, 0, rect->right - rect->left, rect->bottom - rect->top};
    if (fPlayer->IVoicePlayer(autoPlay, &inPane, nullptr) != 0) return -1;
    if (int e = IPane(kVoicePaneID, kWFChildPane, rect, parent, parent)) return e;
    SetSizing(0, 3);
    return 0;
}

void CVoicePane::Draw(RECT* r) {
    if (!fPlayer) return;
    RECT visible = mPaneRect;
    fPlayer->VoicePrepare();
    // A paint may draw through an off-screen bitmap of its own.
    fPlayer->SetDC(GetDC());
    fPlayer->DrawInRect(visible);
    fPlayer->VoiceUnPrepare();
    // The line goes on after the player has drawn, or it would be painted over. It is skipped when
    // the update begins below its three rows; a null `r` counts as the whole pane.
    if (GetVSizing() == 4 && (!r || r->top < visible.top + kFrameLineHeight)) {
        RECT line{visible.left, visible.top, visible.right, visible.top + kFrameLineHeight};
        DrawFramedBox(&line, kFrameSunken, 0, g3DLook, 0);
    }
}

void CVoicePane::AdjustBounds() {
    CPane::AdjustBounds();
    if (!fPlayer) return;
    fPlayer->VoicePrepare();
    fPlayer->SetSignalWidth(mPaneRect.right - mPaneRect.left - kSignalMargin);
    fPlayer->VoiceUnPrepare();
}

void CVoicePane::AdjustSize(int dx, int dy) {
    CPane::AdjustSize(dx, dy);
    Inval();
}

void CVoicePane::GetDocBounds(RECT* r) {
    const RECT whole = fPlayer ? fPlayer->GetMainWindRect() : RECT{};
    *r = RECT{0, 0, 1, whole.bottom - whole.top - 10};
}

void CVoicePane::Click(TQPoint where) {
    if (TQToolTipIsUp()) TQSetToolTip(this, nullptr, nullptr, 0, 0, 0);
    if (CWind* wind = GetWind()) wind->Select();
    if (!fPlayer) return;
    fPlayer->VoicePrepare();
    fPlayer->HandleContentClick(POINT{where.x, where.y});
    fPlayer->VoiceUnPrepare();
}

void CVoicePane::UpdateCursor(TQPoint where) {
    RECT r{};
    const int icon = fPlayer ? fPlayer->IconFromPoint(POINT{where.x, where.y}, &r) : -1;
    if (icon < 0) {
        CPane::UpdateCursor(where);
        return;
    }
    TQSetCursor(kVoiceControlCursor);
    if (TQStillDown()) return;
    char tip[256] = {0};
    // The string list counts from 1 and the icons from 0.
    if (TQGetIndString(tip, kVoiceTipsList, static_cast<int16_t>(icon + 1)))
        TQEasyToolTip(this, &r, tip, static_cast<long>(std::strlen(tip)), r.left + 8, r.top + 6, 1);
}

long CVoicePane::Idle() {
    DoCommand(kCmdVoiceIdle);
    return CPane::Idle();
}

long CVoicePane::DoCommand(long command) {
    // The count drops before the player idles, so that pass can already post the next update. Idle
    // commands from the timer or from Idle leave the count alone.
    if (command == kCmdVoicePosition && fUpdatesPosted > 0) --fUpdatesPosted;
    if (command != kCmdVoiceIdle && command != kCmdVoicePosition) return CPane::DoCommand(command);
    if (fPlayer) {
        fPlayer->VoicePrepare();
        fPlayer->Idle();
        fPlayer->VoiceUnPrepare();
    }
    return 1;
}

void CVoicePane::PostUpdatePlayPositionCommand() {
    // At most one position command waits in the queue, however often the player asks; DoCommand
    // opens the way for the next.
    if (fUpdatesPosted > 0 || !gApp) return;
    ++fUpdatesPosted;
    gApp->PostCommandToView(this, kCmdVoicePosition, 0);
}

// Returns 1 when a transfer object was created and 0 when nothing was started. A running upload
// blocks it, because Clear would empty the player that holds the recording being sent.
int CVoicePane::DownloadVoiceAttachment(int32_t index, bool autoPlay) {
    if (index < 0 || fUploading || !fPlayer || !IsVoiceAttachment(fDocument, index)) return 0;
    CQVConnObject* conn = fDocument->GetCQVConnObj();
    if (!conn) return 0;
    fPlayer->VoicePrepare();
    fPlayer->Clear(autoPlay);
    if (fDownload) {
        // The running download ends; its late data no longer reach the pane.
        fDownload->Detach();
        fDownload->SafeDisposeMe();
        fDownload = nullptr;
    }
    // The transfer gets the token rather than a plain pane pointer. fDownload and fHeldIndex are
    // set before the request goes out.
    auto* download = new (std::nothrow) CVoiceAttach(conn, fSelf);
    if (download) {
        fDownload = download;
        fHeldIndex = index;
        download->DownLoad(fDocument->GetObjID(), static_cast<int16_t>(index));
    }
    // The speed of the previous download must not count towards the decision to start playing this
    // one.
    fDownloadRate = 0;
    fPlayer->VoiceUnPrepare();
    return download ? 1 : 0;
}

int CVoicePane::ViewAttachment(CForm* form) {
    if (fUploading || !form) return 0;
    int16_t field = -1, line = -1;
    form->GetPosition(&field, &line);
    // When the selection is not on an attachment line, the first attachment is selected and used.
    if (field != kEnvAttachments || line < 0) {
        line = 0;
        form->SelectField(kEnvAttachments, 0);
    }
    CBox* box = form->GetBoxPtr(kEnvAttachments, line);
    int32_t index = -1;
    if (!box || !box->GetLong(&index)) return 0;
    // An attachment already held with some playing time is not fetched again, and 0 is returned as
    // nothing was started.
    if (index == fHeldIndex && GetTotalTime() > 0) return 0;
    return DownloadVoiceAttachment(index, true);
}

// A length of zero or less marks the end of the data, and the player gets the end part instead of
// an empty data part.
int CVoicePane::FillData(const uint8_t* data, int32_t length) {
    if (!fPlayer) return kVoiceCannotPlay;
    fPlayer->VoicePrepare();
    const int e = length > 0 ? fPlayer->DoCXHandlePart(kVoicePartData, data, length)
                             : fPlayer->DoCXHandlePart(kVoicePartEnd, nullptr, 0);
    fPlayer->VoiceUnPrepare();
    return e;
}

void CVoicePane::SetTotalData(int32_t bytes) {
    if (!fPlayer) return;
    fPlayer->VoicePrepare();
    fPlayer->SetTotalData(bytes);
    fPlayer->VoiceUnPrepare();
}

void CVoicePane::Clear(bool autoPlay) {
    if (!fPlayer) return;
    fPlayer->VoicePrepare();
    fPlayer->Clear(autoPlay);
    fPlayer->VoiceUnPrepare();
}

int32_t CVoicePane::GetDataFromOffset(uint8_t* buffer, int32_t capacity, int32_t offset) {
    return fPlayer ? fPlayer->GetDataFromOffset(buffer, capacity, offset) : -1;
}

void CVoicePane::Save(bool defaultName) {
    // ClearRecorded at the end works with the Recorded test here: once an upload has begun,
    // another Save without new recording does nothing.
    if (!fPlayer || !fDocument || fPlayer->Recorded() == 0 || fPlayer->Total() <= 0) return;
    std::string name = "VoiceMsg.wav";
    if (!defaultName) {
        unsigned long now = 0;
        TQGetDateTime(&now);
        name = std::to_string(static_cast<long>(now)) + ".wav";
    }
    tTQAudioHdr& header = fPlayer->MutableHeader();
    // Recordings are mono IMA ADPCM at 8000 samples a second in 256-byte blocks; the 16 bits
    // describe the decoded form and are written to the file as 4.
    header = tTQAudioHdr{0, kAudioFormatIMAADPCM, 1, 256, 16, 8000, 0, 0, fPlayer->Total()};
    uint8_t buffer[kHeaderRoom];
    int32_t length = sizeof buffer;
    // This header is written only to learn its length, which counts in the upload's size: 10000
    // recorded bytes are announced as 10060. GetDataFromOffset writes it again for offset 0.
    if (WriteWaveHeaderIntoBuffer(&header, buffer, &length) != 0) return;
    CQVConnObject* conn = fDocument->GetCQVConnObj();
    if (!conn) return;
    auto* upload = new (std::nothrow) CVoiceAttach(conn, fSelf);
    if (!upload) return;
    // The old greeting goes only after the upload object exists, so a failed allocation does not
    // lose it. With no attachments `last` is -1, which is no voice attachment.
    if (fDocument->GetFormID() == kGreetingForm) {
        const auto last = static_cast<int32_t>(fDocument->GetAttachments().size()) - 1;
        if (IsVoiceAttachment(fDocument, last)) fDocument->DeleteAttachment(last);
    }
    upload->UpLoad(fDocument->GetObjID(), -1, fPlayer->Total() + length, name);
    fPlayer->ClearRecorded();
}

// A message takes a recording only while it is outgoing and not yet sent: state 0x08 allows it,
// 0x28 does not. Other document types, or no document, always allow it.
bool CVoicePane::OKToRecord() {
    if (!fDocument || !IsMessageType(fDocument->GetObjType())) return true;
    const uint16_t state = fDocument->GetOwnItem().Status();
    return (state & kStateOutgoing) && !(state & kStateSent);
}

void CVoicePane::QuickStop() {
    if (!fPlayer) return;
    fPlayer->VoicePrepare();
    fPlayer->QuickStop();
    fPlayer->VoiceUnPrepare();
}

int32_t CVoicePane::GetTotalTime() const { return fPlayer ? fPlayer->GetTotalTime() : 0; }
