// The commands of a message window that act on the message as an item of its
// folder (forward, unsend, approve, the thread, revert) or change what the
// window shows (the Bcc line, the Internet header pane). One table names
// them: the menus offer what it offers and the dispatch runs what it runs.
#include <algorithm>
#include <cstring>
#include <string>

#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/directedobject.h"
#include "client/enclosingwind.h"
#include "client/objectcommandhooks.h"
#include "client/protocol_shapes.h"
#include "editor/doceditpane.h"
#include "foundation/charsets.h"
#include "foundation/dialogs.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "framework/windows/splitbar.h"
#include "objects/envelope.h"
#include "objects/message.h"
#include "objects/voicepane.h"

namespace {

enum : long {
    kCmdOpenItem = 3,
    kCmdSaveNow = 6,
    kCmdRevert = 7,
    kCmdNextInThread = 142,
    kCmdForward = 154,
    kCmdUnsend = 155,
    kCmdShowBcc = 165,
    kCmdApprove = 175,
    kCmdShowInternetHeader = 368,
    kCmdPageScroll = 395,
    kCmdPreviousInThread = 642,
};

// Server features: forwarding, unsending.
constexpr uint32_t kFeatureForward = 0x200000;
constexpr uint32_t kFeatureUnsend = 0x100;
// Object flag: the message may be approved by this user.
constexpr uint32_t kObjFlagMayApprove = 0x80;
// State word: an outgoing message, sent, approved.
constexpr uint16_t kStateOutgoing = 0x8;
constexpr uint16_t kStateSent = 0x20;
constexpr uint16_t kStateApproved = 0x2;
// The reason of a flush the user asked for with Save: as the body's timed
// flush, which keeps the undo chain.
constexpr int kFlushSaving = 3;
// Message box list 1115: before the document is reverted.
constexpr int16_t kRevertBox = 1115;
constexpr int kButtonRevert = 1;
// The close option that drops the changes made since the last save.
constexpr uint32_t kCloseDropping = 1;
// The Internet header pane.
constexpr int kHeaderPaneID = 2009;
constexpr int kHeaderPaneHeight = 120;
// Fields of the item: where the window opens (8025: 6 the body, else a
// field id) and the offset in the body (8026).
constexpr int kFieldJumpTarget = 8025;
constexpr int kFieldJumpOffset = 8026;
constexpr int32_t kJumpToBody = 6;

void SetLabelVariant(long command, int variant) {
    Str255 label = {0};
    if (gMenuBar && TQGetMenuString(label, 255, static_cast<int32_t>(command), static_cast<int16_t>(variant), 0, 'w'))
        gMenuBar->SetMenuLabel(static_cast<int32_t>(command), label);
}

}  // namespace

bool CMessage::sShowInternetHeader = false;

const CMessage::tItemCommand* CMessage::ItemCommands(size_t* count) {
    static const tItemCommand kCommands[] = {
        {kCmdRevert, &CMessage::MayRevert, &CMessage::Revert},
        {kCmdNextInThread, &CMessage::MayFollowThread, &CMessage::FollowThread},
        {kCmdForward, &CMessage::MayForward, &CMessage::Forward},
        {kCmdUnsend, &CMessage::MayUnsend, &CMessage::UnsendCommand},
        {kCmdShowBcc, &CMessage::MayToggleBcc, &CMessage::ToggleBcc},
        {kCmdApprove, &CMessage::MayApprove, &CMessage::Approve},
        {kCmdShowInternetHeader, &CMessage::MayShowInternetHeader, &CMessage::ToggleInternetHeader},
        {kCmdSaveNow, &CMessage::MaySave, &CMessage::SaveNow},
        {kCmdPreviousInThread, &CMessage::MayFollowThread, &CMessage::FollowThread},
    };
    *count = std::size(kCommands);
    return kCommands;
}

bool CMessage::DoItemCommand(long command) {
    size_t count = 0;
    const tItemCommand* commands = ItemCommands(&count);
    for (size_t i = 0; i < count; ++i) {
        if (commands[i].command != command) continue;
        if ((this->*commands[i].offered)()) (this->*commands[i].run)(command);
        return true;
    }
    if (command == kCmdPageScroll) {
        // The folder's preview hands the space key's page turn to the body.
        return fBody && fBody->DoCommand(command) != 0;
    }
    return false;
}

void CMessage::UpdateItemMenus() {
    if (!gMenuBar) return;
    size_t count = 0;
    const tItemCommand* commands = ItemCommands(&count);
    for (size_t i = 0; i < count; ++i)
        if ((this->*commands[i].offered)()) gMenuBar->EnableCmd(static_cast<int32_t>(commands[i].command));
    // The labels say what the commands will do.
    if (MayToggleBcc()) SetLabelVariant(kCmdShowBcc, fBccShown ? 1 : 0);
    if (MayShowInternetHeader()) SetLabelVariant(kCmdShowInternetHeader, fHeaderPane ? 1 : 0);
}

bool CMessage::IsOutgoing() const { return (fOwnItem.Status() & kStateOutgoing) != 0 || fWrittenHere; }

bool CMessage::IsSent() const { return (fOwnItem.Status() & kStateSent) != 0; }

bool CMessage::IsMessageKind() const {
    const int16_t type = GetObjType();
    return type == 3 || type == 4 || type == 12;
}

bool CMessage::MayRevert() const {
    const int16_t type = GetObjType();
    const bool dirty = IsChangedLocally() || (fBody && fBody->GetPane() && fBody->GetPane()->IsDirty()) ||
                       (fForm && fForm->IsDirty());
    if (!dirty || !LoggedIn(GetCQVConnObj())) return false;
    return type == 22 || type == 17 || (IsOutgoing() && !IsSent());
}

// The thread is offered in every message window, one being written too: it
// leads to the messages around the one this answers.
bool CMessage::MayFollowThread() const { return LoggedIn(GetCQVConnObj()); }

bool CMessage::MayForward() const {
    CQVConnObject* conn = GetCQVConnObj();
    return LoggedIn(conn) && IsMessageKind() && (LoginPrivileges(conn) & kFeatureForward) && !IsEditable();
}

bool CMessage::MayUnsend() const {
    CQVConnObject* conn = GetCQVConnObj();
    return LoggedIn(conn) && IsOutgoing() && IsSent() && (LoginPrivileges(conn) & kFeatureUnsend) && !IsSendWaiting();
}

bool CMessage::MayToggleBcc() const {
    return LoggedIn(GetCQVConnObj()) && fForm && fForm->GetBoxPtr(kEnvBcc) && IsEditable();
}

bool CMessage::MayApprove() const { return LoggedIn(GetCQVConnObj()) && (fObjFlags & kObjFlagMayApprove); }

bool CMessage::MayShowInternetHeader() const { return fHeaderPane || !GetInternetHeader().empty(); }

bool CMessage::MaySave() const { return LoggedIn(GetCQVConnObj()) && IsEditable() && !IsSent(); }

void CMessage::SaveNow(long) {
    // The quiet-time flush, now: the undo chain stays.
    FlushToServerEar(kFlushSaving);
    ClearChanged();
    if (fForm) fForm->SetDirtyFlag(0);
}

void CMessage::Revert(long) {
    Str255 title = {0};
    CQVEnclosingWind* wind = GetDirectedWind();
    if (wind) wind->GetTitle(title);
    if (TQMessageBoxWithParameters(kRevertBox, title) != kButtonRevert) return;
    // The saved version comes from the server again; the changes here go.
    tMLItem row;
    row.CopyFrom(fOwnItem);
    row.fOpenID = 0;
    // Whether the folder it came from is open, asked before this message's
    // own id goes with its closing.
    CQVServObject* folder = row.fContainerID > 0 ? GetCQVConnObj()->ObjIDToCQVServObject(row.fContainerID) : nullptr;
    const bool fromFolder = folder && folder != this;
    // The server drops what was changed since the last save.
    SetCloseOptions(kCloseDropping);
    CloseObjectOnServer();
    auto reopen = ObjectCommandHooks().itemCommand;
    if (fBody && fBody->GetPane()) fBody->GetPane()->ResetDirty();
    ClearChanged();
    if (fForm) fForm->SetDirtyFlag(0);
    // The saved version opens into this window, which the message opened
    // there takes over: until then this one keeps the window, and it goes
    // once the window is no longer its own (DoSafeDelete).
    if (reopen && fromFolder && wind) {
        fHandingOverWindow = true;
        if (reopen(this, kCmdOpenItem, row, static_cast<CDirectedView*>(wind))) return;
        fHandingOverWindow = false;
    }
    SafeDisposeMe();
}

void CMessage::DoSafeDelete() {
    if (fHandingOverWindow) SafeDisposeMe();
}

void CMessage::FollowThread(long command) {
    FlushToServerEar(1);
    if (auto hook = ObjectCommandHooks().itemCommand) hook(this, command, fOwnItem, GetDirectedWind());
}

void CMessage::Forward(long command) {
    FlushToServerEar(0);
    if (auto hook = ObjectCommandHooks().itemCommand) hook(this, command, fOwnItem, GetDirectedWind());
}

void CMessage::UnsendCommand(long) { Unsend(); }

bool CMessage::Unsend() {
    if (!MayUnsend()) return false;
    FlushToServerEar(0);
    fOwnItem.SetStatus(fOwnItem.Status() & ~kStateSent);
    MessageFormStatus();
    SendItem(true);
    if (fForm) {
        fForm->SetMode(kFormNormal);
        fForm->SetEditable(1);
        ShowNameField(fForm, kEnvTo, kEnvToLabel);
        ShowNameField(fForm, kEnvCc, kEnvCcLabel);
        if (CBox* bcc = fForm->GetBoxPtr(kEnvBcc); bcc && fForm->CountLines(kEnvBcc) == 0) {
            static const unsigned char kNoText[1] = {0};
            fForm->InsertSubField(kEnvBcc, 0, kNoText);
        }
        fForm->AdjustBounds();
        fForm->Inval();
    }
    fObjFlags |= kObjFlagEditable;
    if (fBody && fBody->GetPane()) {
        fBody->SetEditable(1, 1);
        fBody->GetPane()->Inval();
    }
    return true;
}

void CMessage::ToggleBcc(long) {
    if (!fForm) return;
    fBccShown = !fBccShown;
    fForm->ShowHideField(kEnvBccLabel, fBccShown ? 1 : 0);
    fForm->ShowHideField(kEnvBcc, fBccShown ? 1 : 0);
    if (fBccShown && fForm->CountLines(kEnvBcc) == 0) {
        static const unsigned char kNoText[1] = {0};
        fForm->InsertSubField(kEnvBcc, 0, kNoText);
    }
    fForm->AdjustBounds();
    fForm->Inval();
}

void CMessage::Approve(long command) {
    if (auto hook = ObjectCommandHooks().itemCommand) hook(this, command, fOwnItem, nullptr);
    fOwnItem.SetStatus(fOwnItem.Status() ^ kStateApproved);
    if (fForm) fForm->SetApproveButtons((fOwnItem.Status() & kStateApproved) == 0);
}

void CMessage::ToggleInternetHeader(long) { DoShowInternetHeader(); }

void CMessage::DoShowInternetHeader() {
    CQVEnclosingWind* wind = GetDirectedWind();
    if (!wind || !fForm) return;
    CWin* below = fVoicePane ? static_cast<CWin*>(fVoicePane) : static_cast<CWin*>(fBody);
    CSplitBar* belowBar = fVoicePane ? fVoiceSplitBar : fSplitBar;
    if (fHeaderPane) {
        sShowInternetHeader = false;
        // The header's room goes back to the envelope above it.
        RECT up{}, pane{};
        fForm->GetExteriorRect(&up);
        fHeaderPane->GetExteriorRect(&pane);
        up.bottom = pane.bottom;
        delete fHeaderBar;
        fHeaderBar = nullptr;
        fHeaderPane->Dispose();
        fHeaderPane = nullptr;
        fForm->SetExteriorRect(&up);
        if (belowBar) belowBar->SetSplitPanes(fForm, below);
        if (fBody) wind->SetCurrentSubView(fBody);
        wind->Inval();
        return;
    }
    const std::string& header = GetInternetHeader();
    if (header.empty()) return;
    sShowInternetHeader = true;
    RECT usable{};
    wind->GetUseableRect(&usable);
    RECT rect{usable.left, usable.top, usable.right, usable.top + kHeaderPaneHeight};
    auto* pane = new CDocEditPane;
    if (pane->IDocEditPane(kHeaderPaneID, &rect, wind, wind) != 0) {
        delete pane;
        return;
    }
    CSplitBar* bar = InsertPaneBetween(pane, fForm, below, belowBar);
    if (!bar) {
        pane->Dispose();
        return;
    }
    fHeaderPane = pane;
    fHeaderBar = bar;
    // The header as the server kept it, line ends as the editor has them.
    std::string text;
    text.reserve(header.size());
    for (size_t i = 0; i < header.size(); ++i) {
        if (header[i] == '\n' && i > 0 && header[i - 1] == '\r') continue;
        text.push_back(header[i] == '\n' ? '\r' : header[i]);
    }
    pane->InsertPlain(0, text.data(), static_cast<int32_t>(text.size()));
    pane->StylizeURLs(0, static_cast<int32_t>(pane->HowMuchData()));
    pane->SetEditable(0);
    pane->SetSelect(0, 0, 0, 0, 0);
    wind->Inval();
}

void CMessage::AllDataArrived(int32_t filled) {
    CQVEnclosingWind* wind = GetDirectedWind();
    // A received message shows its links as links.
    if (fBody && !IsEditable()) fBody->StylizeURLs();
    // Where the window opens: the body at an offset, or a field.
    const int32_t target = fOwnItem.GetMLLong(kFieldJumpTarget);
    int32_t start = 0, end = 0;
    if (target != 0 && wind) {
        if (target == kJumpToBody && fBody && fBody->GetPane()) {
            CBodyPane* pane = fBody->GetPane();
            const auto length = static_cast<int32_t>(pane->HowMuchData());
            start = end = std::clamp<int32_t>(fOwnItem.GetMLLong(kFieldJumpOffset), 0, length);
            // A point or a short range becomes the word around it.
            pane->FindWordBreak(&start, 1, 0, 1);
            pane->FindWordBreak(&end, 0, 0, 1);
            wind->SetCurrentSubView(fBody);
        } else if (fForm) {
            wind->SetCurrentSubView(fForm);
            fForm->SelectField(static_cast<int16_t>(target));
        }
    }
    if (!fQuotation && fBody && fBody->GetPane()) fBody->GetPane()->SetSelection(start, end);
    // A new message written here takes the character set in use.
    if (IsEditable() && target == 0 && !fQuotation && filled == 0) {
        const uint16_t current = GetCurrentCharset();
        uint16_t charset = 0;
        std::memcpy(&charset, fStatusRecord + kStatusCharsetAt, 2);
        // A message the server sent no status record for has charset 0 in
        // it: that too differs, so the server learns the charset in use.
        if (current != 0 && charset != current) {
            std::memcpy(fStatusRecord + kStatusCharsetAt, &current, 2);
            SendStatusRecord();
        }
    }
    if (sShowInternetHeader && !fHeaderPane) DoShowInternetHeader();
}

void ShowNameField(CEnvelope* envelope, int16_t field, int16_t label) {
    if (!envelope) return;
    envelope->ShowHideField(label, 1);
    envelope->ShowHideField(field, 1);
    if (envelope->GetBoxPtr(field) && envelope->CountLines(field) == 0) {
        static const unsigned char kNoText[1] = {0};
        envelope->InsertSubField(field, 0, kNoText);
    }
}

int32_t StripLineFeeds(char* bytes, int32_t length) {
    if (!bytes || length <= 0) return 0;
    char* end = std::remove(bytes, bytes + length, '\n');
    return static_cast<int32_t>(end - bytes);
}

int CMessage::CanClose() {
    CBodyPane* pane = fBody ? fBody->GetPane() : nullptr;
    if (pane && pane->IsDirty()) MarkChanged();
    // The body marks the message changed when it sends the user's edits, the
    // envelope when a field is completed; a field still being edited counts
    // too. A message opened and left as it came closes without a question,
    // and so does one that holds no subject and no text (addresses alone are
    // not asked about).
    const bool changed = IsChangedLocally() || (fForm && fForm->IsDirty());
    const bool written = (pane && pane->HowMuchData() > 0) || (fForm && !fForm->LineText(kEnvSubject, 0).empty());
    if (IsEditable() && !IsSent() && changed && written && !fAsked) {
        if (!AskToSaveChanges(this, GetDirectedWind())) return 0;
        fAsked = true;
    }
    const int close = CFormDoc::CanClose();
    // A window that stays open asks again next time.
    if (!close) fAsked = false;
    return close;
}
