// A form document's voice pane: added when a voice attachment arrives (or the
// user inserts voice) on a server that announced voice, placed below the form
// or between two panes, and the attachment commands that go through it.
#include <algorithm>

#include "client/clientconn.h"
#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/enclosingwind.h"
#include "client/hostorder.h"
#include "client/objrequests.h"
#include "client/protocol_shapes.h"
#include "framework/windows/commands.h"
#include "framework/windows/splitbar.h"
#include "objects/envelope.h"
#include "objects/formdoc.h"
#include "objects/voiceattach.h"
#include "objects/voicepane.h"

namespace {

// The login reply's flags word: the server takes voice messages.
constexpr uint16_t kLoginFlagVoice = 0x8;
constexpr long kCmdInsertVoice = 360;
constexpr int kVoiceSplitBarID = 2002;
constexpr int kBar = 4;
// What request 11 deletes: kind 7 an attachment.
constexpr int16_t kPartAttachment = 7;
constexpr uint16_t kItemUnread = 0x80;

int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

// Without a connection the answer is false, so AddVoicePane then refuses as well.
bool CFormDoc::VoiceAllowed() const {
    const CQVConnObject* conn = GetCQVConnObj();
    if (!conn) return false;
    const auto flags = static_cast<uint16_t>(HostGet16(conn->GetLoginReplyPtr()->bytes + kLoginReplyFlags));
    return (flags & kLoginFlagVoice) != 0;
}

// Cuts the pane's strip from the bottom of the form: a form from 0 to 400 and a pane 60 high give
// a form of 0 to 340 and a pane of 340 to 400. Returns -1 when voice is not allowed, window or
// form is missing, or a pane exists already; otherwise the pane's own error or 0.
int CFormDoc::AddVoicePane() {
    CQVEnclosingWind* wind = GetDirectedWind();
    if (!VoiceAllowed() || !wind || !fForm || fVoicePane) return -1;
    RECT form{};
    fForm->GetExteriorRect(&form);
    RECT rect{form.left, form.bottom - CVoicePane::GetHeight(), form.right, form.bottom};
    auto* pane = new CVoicePane;
    if (int e = pane->IVoicePane(&rect, this, wind)) {
        delete pane;
        return e;
    }
    // The form shrinks only after the pane has initialised, so a failed pane leaves the layout as
    // it was.
    form.bottom = rect.top;
    fForm->SetExteriorRect(&form);
    pane->SetSizing(0, 4);
    fVoicePane = pane;
    fOwnItem.SetStatus(fOwnItem.Status() | kStateVoicePane);
    return 0;
}

CSplitBar* CFormDoc::InsertPaneBetween(CWin* pane, CWin* above, CWin* below, CSplitBar* belowBar) {
    CQVEnclosingWind* wind = GetDirectedWind();
    if (!pane || !above || !wind) return nullptr;
    RECT up{}, down{}, mine{}, barBelow{};
    above->GetExteriorRect(&up);
    pane->GetExteriorRect(&mine);
    if (below) below->GetExteriorRect(&down);
    if (belowBar) belowBar->GetExteriorRect(&barBelow);
    // The pane's need n includes the new bar above it; a missing lower pane counts as height 0.
    const int a = Height(up), b = below ? Height(down) : 0, n = Height(mine) + kBar;
    int top = 0, height = 0;
    if (n > a + b) {
        // Too little room for all: with a = 100, b = 60 and n = 204 the pane starts 53 below the
        // top and is 53 high.
        top = up.top + (a + b) / 3;
        height = (a + b) / 3;
    } else if (n < b) {
        // The lower pane alone can give the room, so the upper one keeps its size. The new bar
        // takes the old bar's place, which moves down below the pane.
        top = (belowBar ? barBelow.top : up.bottom) + kBar;
        height = n;
    } else if (b == 0) {
        height = Height(mine);
        top = up.top + a - height;
    } else {
        // The room comes from both neighbours: a = 300, b = 50 and n = 64 put the pane at 143 to
        // 207 from the top.
        top = up.top + (a + b - n) / 2;
        height = n;
    }
    mine = RECT{up.left, top, up.right, top + height};
    RECT bar{up.left, top - kBar, up.right, top};
    auto* split = new CSplitBar;
    // The bar is made before anything is moved, so returning null leaves all the rectangles
    // unchanged.
    if (split->ISplitBar(kVoiceSplitBarID, &bar, wind, above, pane, 0) != 0) {
        delete split;
        return nullptr;
    }
    up.bottom = bar.top;
    above->SetExteriorRect(&up);
    pane->SetExteriorRect(&mine);
    if (belowBar) {
        RECT moved{up.left, mine.bottom, up.right, mine.bottom + kBar};
        belowBar->SetExteriorRect(&moved);
        belowBar->SetSplitPanes(pane, below);
    }
    if (below) {
        // Only the top edge of the lower pane moves; its bottom stays where it was.
        down.top = mine.bottom + (belowBar ? kBar : 0);
        below->SetExteriorRect(&down);
        pane->SetSizing(0, 3);
        above->SetSizing(0, 3);
    }
    return split;
}

void CFormDoc::VoiceAttachmentArrived(int32_t index) {
    if (!IsVoiceAttachment(this, index)) return;
    bool added = false;
    // A pane is added only while the document's data is still coming in.
    if (!fVoicePane && !fAllDataIn) added = AddVoicePane() == 0 && fVoicePane;
    // A pane that already has playing time is left alone, so a second voice attachment does not
    // replace the first.
    if (fVoicePane && (added || fVoicePane->GetTotalTime() == 0))
        fVoicePane->DownloadVoiceAttachment(index, (fOwnItem.Status() & kItemUnread) != 0);
}

// Returns 1 for a command dealt with here. Insert counts as dealt with even when no pane was
// added.
long CFormDoc::DoVoiceCommand(long command) {
    switch (command) {
        case kCmdViewFile:
            return fVoicePane && fForm && fVoicePane->ViewAttachment(fForm) ? 1 : 0;
        case kCmdInsertVoice:
            if (!fVoicePane && IsEditable()) AddVoicePane();
            return 1;
        default:
            return 0;
    }
}

void CFormDoc::DeleteAttachment(int32_t n) {
    if (n < 0 || static_cast<size_t>(n) >= fAttachments.size()) return;
    if (CQVConnObject* conn = GetCQVConnObj()) {
        tReqData record = MakeDeleteRequest(GetObjID(), kPartAttachment, static_cast<uint16_t>(n));
        conn->SendZOV(kReqDeletePart, &record, false);
    }
    // The entry leaves the local list with or without a connection to send the request on.
    RemoveAttachFromList(n);
}
