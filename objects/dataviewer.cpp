/*
 * Collects a file that arrives in packets into two growing buffers, one for each fork, and shows
 * its progress in a window. A reply or OpenViewerWindow sets up the sizes and buffers through
 * IViewer; HandleObjData then appends packets until the last resource packet or an end record
 * leads to Completed and AllDataIn. The viewer and its director point at each other, and either
 * may go first, so each teardown path cuts these links before it destroys anything.
 */
#include "objects/dataviewer.h"

#include <algorithm>
#include <cstring>

#include "client/conn_codes.h"
#include "client/enclosingwind.h"
#include "client/hostorder.h"
#include "client/openrequest.h"
#include "foundation/handles.h"
#include "foundation/tqstrings.h"
#include "framework/windows/app.h"
#include "framework/windows/pane.h"

namespace {

// Open replies a viewer made by an open accepts.
constexpr int kViewerOpenReplies[] = {7, 60, 63, 64, 68};
constexpr uint16_t kMacRomanCharset = 10000;
constexpr uint16_t kCountMask = 0x7FFF;
constexpr uint16_t kLastBit = 0x8000;
constexpr int kMaxFileName = 63;

}  // namespace

// Locks the handle for this object's lifetime and keeps its earlier state for the destructor to
// put back. A null handle gives null bytes and size 0. The handle must outlive this object.
CLockedBytes::CLockedBytes(TQHandle handle) : fHandle(handle) {
    fBytes = handle ? static_cast<const uint8_t*>(TQLock(handle, &fState)) : nullptr;
    fSize = fBytes ? TQGetHandleSize(handle) : 0;
}

CLockedBytes::~CLockedBytes() {
    if (fBytes) TQUnLock(fHandle, fState);
}

// ---------------------------------------------------------------------------
// The director.

long CViewerDirector::DoCommand(long command) {
    // A nonzero result means the viewer took the command; 0 passes it on to the base director.
    if (fViewer)
        if (long r = fViewer->DoCommand(command)) return r;
    return CViewDirector::DoCommand(command);
}

void CViewerDirector::UpdateMenus() {
    if (fViewer) fViewer->UpdateMenus();
    CViewDirector::UpdateMenus();
}

void CViewerDirector::ReleaseDirectedView() {
    // The window takes its panes with it: the viewer forgets them first.
    if (CViewer* viewer = fViewer) {
        // Cleared before the calls below, so a command or menu update arriving during the teardown
        // no longer reaches the viewer.
        fViewer = nullptr;
        viewer->ReleaseDirectedView();
        viewer->DirectorGone();
    }
    CViewDirector::ReleaseDirectedView();
}

// ---------------------------------------------------------------------------
// The viewer.

CViewer::CViewer(CQVConnObject* conn) : CQVObject(conn) {}

CViewer::~CViewer() {
    if (CViewerDirector* director = fDirector) {
        // The director outlives this part of the object for a moment (the base
        // tells its listeners that the object closes): it must not call back.
        fDirector = nullptr;
        director->ForgetViewer();
        // In a destructor this reaches CViewer's own version: the derived part is already gone, so
        // a subclass must drop its pane pointers in its own destructor.
        ReleaseDirectedView();
    }
    // A fork handed out by TakeDataFork or TakeResourceFork is zero here, so its new owner's
    // handle is not freed.
    TQDispose(&fResFork);
    TQDispose(&fDataFork);
}

void CViewer::DirectorGone() { fDirector = nullptr; }

CQVEnclosingWind* CViewer::GetWind() const { return fDirector ? fDirector->GetDirectedWind() : nullptr; }

int CViewer::IViewer(uint16_t kind, int16_t id, const tGenericFileInfo* info, CView*) {
    IQVObject(kind, id, 0, kMacRomanCharset);
    if (info) fFileInfo = *info;
    fExpected = fFileInfo.dataLength + fFileInfo.resourceLength;
    fReceived = 0;
    // The flag must be set before this call, as OpenViewerWindow does; without it no buffers exist
    // and packets are only counted.
    if (fBufferFlag) {
        TQDispose(&fResFork);
        TQDispose(&fDataFork);
        // The forks grow as their data comes: the sizes the server announces
        // only bound them.
        fResFork = TQNewHandle(0);
        fDataFork = TQNewHandle(0);
        fResPos = fDataPos = 0;
        if (!fResFork || !fDataFork) return kErrViewNoMemory;
    }
    return 0;
}

int CViewer::RequestMatch(int code, tReplyData* reply, CQVSendReply* sendReply) {
    if (std::find(std::begin(kViewerOpenReplies), std::end(kViewerOpenReplies), code) ==
        std::end(kViewerOpenReplies))
        return kErrViewNoMemory;
    if (auto* request = dynamic_cast<CQVOpenSendReply*>(sendReply)) fOwnItem.CopyFrom(request->GetItem());
    tGenericFileInfo info{};
    if (ConstStringPtr name = fOwnItem.GetObjName()) {
        const int n = std::min<int>(name[0], kMaxFileName);
        info.name[0] = static_cast<unsigned char>(n);
        std::memcpy(info.name + 1, name + 1, static_cast<size_t>(n));
    }
    const uint8_t* r = reply->bytes;
    // Only the data length is taken from the reply. The resource length stays 0, so in a buffered
    // viewer set up this way a resource packet with bytes is refused, while an empty last one
    // still completes the file.
    info.dataLength = static_cast<uint32_t>(HostGet32(r + 12));
    return IViewer(r[2], HostGet16(r + 4), &info, nullptr);
}

// Appends one packet to the data fork (0) or the resource fork. Both limits are tested before
// anything changes, so a refused packet leaves buffer and position as they were. With 1000 bytes
// announced and 900 held, a packet of 200 is refused.
int CViewer::AppendToFork(int fork, const uint8_t* bytes, int32_t count, int last) {
    TQHandle& buffer = fork == 0 ? fDataFork : fResFork;
    int32_t& position = fork == 0 ? fDataPos : fResPos;
    const uint32_t announced = fork == 0 ? fFileInfo.dataLength : fFileInfo.resourceLength;
    // No buffer, because the viewer is unbuffered or the fork was taken: the bytes are dropped
    // without an error.
    if (!buffer) return 0;
    if (count < 0 || static_cast<uint64_t>(position) + static_cast<uint32_t>(count) > announced)
        return kErrViewIncomplete;
    // This limit covers both forks together, in 64 bits so that the sum cannot wrap.
    if (static_cast<uint64_t>(fDataPos) + static_cast<uint64_t>(fResPos) + static_cast<uint32_t>(count) >
        kMaxViewerBytes)
        return kErrViewTooLarge;
    if (count > 0) {
        if (TQPtrAndHandle(bytes, buffer, static_cast<uint32_t>(count)) != 0) return kErrViewNoMemory;
        position += count;
    }
    if (last) TQSetHandleSize(buffer, static_cast<uint32_t>(position));
    return 0;
}

void CViewer::HandleObjData(tReplyData* reply) {
    const uint8_t* r = reply->bytes;
    const int16_t type = HostGet16(r + kObjDataType);
    if (type != kViewBodyText && type != kViewDataFork && type != kViewResourceFork && type != kViewEndOfData) {
        CQVObject::HandleObjData(reply);
        return;
    }
    // After a refused packet the rest of the file is dropped.
    if (fRefusing) return;
    const uint16_t word = static_cast<uint16_t>(HostGet16(r + kObjDataLength));
    // The low 15 bits are the count and the top bit marks the fork's last packet: 0x8064 is 100
    // bytes, last. The count is also held to the room in a record, so a false one cannot read past
    // it.
    const int32_t count = std::min<int32_t>(word & kCountMask, kZOVMaxRecord - kObjDataBytes);
    const int last = (word & kLastBit) != 0;
    int error = 0;
    switch (type) {
        case kViewBodyText:
        case kViewDataFork:
            error = AppendToFork(0, r + kObjDataBytes, count, last);
            if (!error) {
                fReceived += static_cast<uint32_t>(count);
                ShowProgress();
            }
            break;
        case kViewResourceFork:
            error = AppendToFork(1, r + kObjDataBytes, count, last);
            if (error) break;
            fReceived += static_cast<uint32_t>(count);
            // The resource fork's last packet ends the whole file; the data fork's last packet
            // only ends that fork.
            if (last) {
                Completed();
                if (fOpenedByOpen == 0) fObjID = -1;
            } else {
                ShowProgress();
            }
            break;
        case kViewEndOfData:
            Completed();
            break;
    }
    if (error) {
        // The file is larger than announced, larger than a viewer holds, or
        // memory ran out: the object takes no more data, which the user is
        // told once.
        fRefusing = 1;
        if (error == kErrViewTooLarge) {
            Str255 text;
            CtoPstrcpy(text, kViewerTooLargeText);
            ReportAnError(0, kErrViewLowMemory, text);
        } else {
            ReportAnError(0, kErrViewLowMemory, nullptr);
        }
        ProgressOff();
    }
}

// AllDataIn runs while the gauge is still on; the count is then set to the expected size, whatever
// really arrived.
void CViewer::Completed() {
    AllDataIn();
    fReceived = fExpected;
    ProgressOff();
}

void CViewer::ShowProgress() {
    if (CQVEnclosingWind* wind = GetWind()) {
        int16_t done = 0, total = 0;
        ScaleProgress(fReceived, fExpected, &done, &total);
        wind->SetFillIndicator(done, total);
    }
}

void ScaleProgress(uint64_t received, uint64_t expected, int16_t* done, int16_t* total) {
    // The gauge counts in 16-bit units of 256 bytes, larger ones where the
    // larger of the two sizes needs them, so no size wraps the gauge around.
    const uint64_t top = std::max(received, expected);
    // Both values use one shift, which keeps their ratio. For 16 MB, shifts 8 and 9 give 65536 and
    // 32768, both above 32767, so 10 is used: the total is 16384 and half the file shows as 8192.
    int shift = 8;
    while ((top >> shift) > static_cast<uint64_t>(INT16_MAX)) ++shift;
    *done = static_cast<int16_t>(received >> shift);
    *total = static_cast<int16_t>(expected >> shift);
}

void CViewer::ProgressOff() {
    if (CQVEnclosingWind* wind = GetWind()) {
        wind->SetFillIndicator(0, 0);
        wind->SetFillEnable(0);
    }
}

int CViewer::CreateViewerWindow(int16_t viewId, long toolbarId, long statusBarId) {
    auto* director = new CViewerDirector(this);
    RECT bounds = kViewerDefaultBounds;
    // fDirector is set only once the window exists, so a failure here leaves the viewer without a
    // director and the new one is deleted on the spot.
    if (int e = director->CreateView(kObjectWindowKind, &bounds, gApp, viewId, nullptr, fFileInfo.name, 0,
                                     toolbarId)) {
        director->ForgetViewer();
        delete director;
        return e;
    }
    fDirector = director;
    AddListener(director, this);
    if (CQVEnclosingWind* wind = GetWind()) {
        // The gauge of a status bar shows the progress from here on.
        if (statusBarId) wind->SetStatusBarID(statusBarId, 1);
        wind->SetFillEnable(1);
    }
    return 0;
}

int CViewer::OpenViewerWindow(uint16_t kind, int16_t id, const tGenericFileInfo* info, CView* target,
                              bool buffered, int16_t viewId, long toolbarId, long statusBarId) {
    // Set ahead of IViewer, which reads it to decide whether to make the fork buffers.
    fBufferFlag = buffered ? 1 : 0;
    if (int e = CViewer::IViewer(kind, id, info, target)) return e;
    return CreateViewerWindow(viewId, toolbarId, statusBarId);
}

// Closes the window from the viewer's side. Both links are cut before Destroy, so the director's
// teardown does not come back into the viewer. Without a director it does nothing.
void CViewer::DropViewerWindow() {
    if (CViewerDirector* director = fDirector) {
        fDirector = nullptr;
        director->ForgetViewer();
        director->Destroy();
    }
}

// Takes over the pane a subclass has just initialised. On an error the pane is deleted and the
// window dropped, so the caller must not use the pane again; otherwise the window is shown only
// now, with its pane in place. Needs a window made by CreateViewerWindow.
int CViewer::AdoptPane(CPane* pane, int initError) {
    if (initError) {
        delete pane;
        DropViewerWindow();
        return initError;
    }
    pane->SetSizing(kSizeStretch, kSizeStretch);
    fDirector->WindowCreated();
    if (CQVEnclosingWind* wind = GetWind()) wind->Show();
    return 0;
}

// Without a window the rectangle is empty.
RECT CViewer::UsableRect() const {
    RECT r{0, 0, 0, 0};
    if (CQVEnclosingWind* wind = GetWind()) wind->GetUseableRect(&r);
    return r;
}

// Ownership passes to the caller, who must dispose of the handle. Call it once the fork is
// complete: data packets that come later are no longer stored.
TQHandle CViewer::TakeDataFork() {
    TQHandle h = fDataFork;
    fDataFork = 0;
    return h;
}

TQHandle CViewer::TakeResourceFork() {
    TQHandle h = fResFork;
    fResFork = 0;
    return h;
}
