/*
 * Opens a window for an incoming picture or sound file and turns the collected bytes into
 * something to show or play. IViewer builds the window with its pane or form; AllDataIn later cuts
 * the fork handle in place, first to the bytes received and then down to the part wanted. A
 * picture's handle passes to the pane, while a sound stays in the viewer's resource fork and is
 * played from there each time. Both cuts at the front of a fork go through one shared helper.
 */
#include "objects/pictureviewer.h"

#include <cstring>

#include "client/enclosingwind.h"
#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "framework/exchange/soundchannel.h"
#include "framework/forms/form.h"
#include "objects/envelope.h"
#include "framework/graphics/pictpane.h"
#include "framework/windows/commands.h"
#include "framework/windows/wind.h"
#include "objects/viewerformats.h"

bool DeleteFromHandle(TQHandle handle, uint32_t count) {
    const uint32_t size = handle ? TQGetHandleSize(handle) : 0;
    // A null handle fails even for a count of 0, and a handle that is too short is left as it was.
    if (!handle || size < count) return false;
    uint8_t state = 0;
    auto* p = static_cast<uint8_t*>(TQLock(handle, &state));
    // A null pointer counts as a failed lock only when there are bytes to move; an empty handle
    // may have none.
    if (!p && size) return false;
    // The two ranges overlap unless at least half is removed, so memmove is needed. The handle
    // shrinks only after the rest has moved down and the lock is released.
    if (p) std::memmove(p, p + count, size - count);
    TQUnLock(handle, state);
    TQSetHandleSize(handle, size - count);
    return true;
}

// ---------------------------------------------------------------------------
// Pictures.

int CPictViewer::IViewer(uint16_t kind, int16_t id, const tGenericFileInfo* info, CView* target) {
    if (int e = OpenViewerWindow(kind, id, info, target, true, 101)) return e;
    RECT r = UsableRect();
    auto* pane = new CPictPane;
    const int e = pane->IPictPane(kPaneID, &r, GetWind(), GetWind());
    // The member is set only on success, so AllDataIn finds no pane after a failed start and
    // leaves the data alone.
    if (e == 0) fPane = pane;
    return AdoptPane(pane, e);
}

void CPictViewer::AllDataIn() {
    TQHandle data = GetDataFork();
    if (!data || !fPane) return;
    // The cut to the received length comes first, so that the header check below counts real bytes
    // only. With 10000 bytes received 9488 remain as the picture; with 300 the check fails and the
    // pane gets nothing.
    TQSetHandleSize(data, static_cast<uint32_t>(GetDataPosition()));
    if (!DeleteFromHandle(data, kPictFileHeader)) return;
    fPane->SetPicHdl(TakeDataFork());
    if (CQVEnclosingWind* wind = GetWind()) wind->Zoom(kZoomSmart);
}

void CPictViewer::UpdateMenus() {
    // Copy waits until the whole file has arrived.
    if (gMenuBar && GetReceived() == GetExpected()) gMenuBar->EnableCmd(kCmdCopy);
}

// ---------------------------------------------------------------------------
// Sounds.

namespace {
constexpr int16_t kSoundViewID = 102;
constexpr int kSoundFormViewID = 2004;
constexpr int kErrFileNotFound = 4105;
constexpr int kErrNoMemory = 6001;
}  // namespace

CSndViewer::~CSndViewer() {
    if (fPlaying) TQPlaySoundFromHandle(0);
}

int CSndViewer::IViewer(uint16_t kind, int16_t id, const tGenericFileInfo* info, CView* target) {
    // The window is laid out by the program's form; without it there is no
    // sound window.
    tFormInfo layout{};
    // The form is looked up before the window is opened, so a missing form leaves no window to
    // take down.
    if (CForm::GetFormInfoRec(kProgramFormKind, kSoundFormID, &layout) != 0) return kErrFileNotFound;
    if (int e = OpenViewerWindow(kind, id, info, target, true, kSoundViewID)) return e;
    CQVEnclosingWind* wind = GetWind();
    RECT r = UsableRect();
    auto* form = new CForm;
    if (form->IGetForm(kSoundFormViewID, kWFChildPane, &r, wind, wind, kProgramFormKind, kSoundFormID, nullptr, 0) != 0) {
        delete form;
        DropViewerWindow();
        return kErrNoMemory;
    }
    // From here on the viewer refers to the form; the failure path above deletes it before the
    // member is ever set.
    fForm = form;
    const tGenericFileInfo& file = GetFileInfo();
    fForm->SetLong(kSizeField, static_cast<int32_t>(file.dataLength + file.resourceLength));
    GetDirector()->WindowCreated();
    wind->Show();
    return 0;
}

void CSndViewer::ReleaseDirectedView() { fForm = nullptr; }

// Looks up the first sound in the fork's map, then cuts away what lies before it and after it. For
// a resource of 1000 bytes at offset 300 in a fork of 2000, the first cut leaves 1700 bytes and
// the second 1000.
int CSndViewer::FindSoundInResFork(TQHandle fork) {
    if (!fork) return -1;
    size_t offset = 0, length = 0;
    {
        uint8_t state = 0;
        const auto* p = static_cast<const uint8_t*>(TQLock(fork, &state));
        const int found = p ? FindResourceInFork(p, TQGetHandleSize(fork), kSoundResType, &offset, &length) : -1;
        // The lock ends before the handle is resized below; only the offset and length are carried
        // on, not the pointer.
        TQUnLock(fork, state);
        if (found != 0) return -1;
    }
    if (!DeleteFromHandle(fork, static_cast<uint32_t>(offset))) return -1;
    TQSetHandleSize(fork, static_cast<uint32_t>(length));
    return 0;
}

void CSndViewer::AllDataIn() {
    // A second run would search a fork that has already been cut down to the bare resource and has
    // no map left.
    if (fSoundReady) return;
    TQHandle fork = GetResourceFork();
    if (!fork) return;
    TQSetHandleSize(fork, static_cast<uint32_t>(GetResourcePosition()));
    if (FindSoundInResFork(fork) != 0) return;
    fSoundReady = 1;
    Play();
}

void CSndViewer::Play() {
    if (!fSoundReady) return;
    // The flag is set only if the sound started, and the destructor stops playback only when it is
    // set.
    fPlaying = TQPlaySoundFromHandle(GetResourceFork()) == 0;
}

long CSndViewer::DoCommand(long command) {
    switch (command) {
        // Play counts as taken even while the sound is not ready; Play() then does nothing.
        case kCmdPlay: Play(); return 1;
        case kCmdStop:
            TQPlaySoundFromHandle(0);
            fPlaying = 0;
            return 1;
        default: return 0;
    }
}
