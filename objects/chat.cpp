/*
 * Runs a chat window: a form with the people list and the typing line above, a transcript below
 * and a split bar between them. RequestMatch builds the window when the server's reply to the open
 * arrives; after that HandleObjData turns participant records into rows and event records into
 * transcript lines. Events name a user only by row number, so the people list has to keep the
 * server's order. What the user types goes out as a request and is not added to the transcript on
 * sending. Most methods test fForm or fTranscript, which are null before the window is built and
 * after it is released.
 */
#include "objects/chat.h"

#include <algorithm>
#include <cstring>

#include "client/clientconn.h"
#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/enclosingwind.h"
#include "client/hostorder.h"
#include "client/openrequest.h"
#include "client/protocol_shapes.h"
#include "client/qvapp.h"
#include "client/registries.h"
#include "editor/doceditpane.h"
#include "foundation/charsets.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "framework/exchange/soundchannel.h"
#include "framework/forms/field.h"
#include "framework/graphics/drawing.h"
#include "framework/windows/app.h"
#include "framework/windows/splitbar.h"
#include "framework/windows/undo.h"
#include "link/byteorder.h"
#include "objects/chatinvite.h"
#include "objects/chatpicker.h"
#include "objects/chatrecords.h"
#include "objects/envelope.h"
#include "objects/extchat.h"
#include "platform/winuser.h"

namespace {

constexpr int kReplyOpen = 7;
constexpr int kReplyAlreadyOpen = 62;
constexpr int kReplyOpenSpecial = 63;
constexpr int kTranscriptViewID = 2;
constexpr int kSplitBarID = 2001;
constexpr int kSplitBarHeight = 4;
// The form gets this share of the usable height; the bar and the transcript share the rest.
constexpr int kSplitPercent = 45;
constexpr int kExtraHeight = 100;
constexpr int kNameMax = 119;
constexpr int kLineMax = 299;
constexpr int kFieldTextMax = 231;
constexpr uint32_t kObjFlagServerForms = 0x40000;
constexpr uint16_t kLoginFlagChatSounds = 0x80;
constexpr int kErrNoFormMemory = 6001;
constexpr int kResumeNameMax = 79;

// The first byte of the string is its length and the text follows without a terminator. Null gives
// an empty string.
std::string Text(ConstStringPtr s) { return s ? std::string(reinterpret_cast<const char*>(s + 1), s[0]) : std::string(); }

// A string that can't be found gives an empty text, so the event line is still written, without
// its wording.
std::string EventText(int item) {
    char text[256] = {0};
    if (!TQGetIndString(text, kChatEventStrings, static_cast<int16_t>(item))) return {};
    return text;
}

}  // namespace

std::string ChatShownText(std::string text) {
    // Line breaks and tabs count as control characters too, so one message can't spread over
    // several lines. The cast matters where char is signed: 0xE9 would be negative there and turn
    // into a space.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text;
}

// The wish is a bit in the flags of the login reply; without a connection there are no sounds.
bool ChatSoundsWanted(CQVConnObject* conn) {
    if (!conn) return false;
    const auto flags = static_cast<uint16_t>(HostGet16(conn->GetLoginReplyPtr()->bytes + kLoginReplyFlags));
    return (flags & kLoginFlagChatSounds) != 0;
}

void PlayChatSound(int16_t id) { TQPlaySound(id); }

// ---------------------------------------------------------------------------
// The form.

void CChatForm::UpdateMenus() {
    // Applies only to a right click. The commands about a user are enabled only when the focus
    // lies in a row that has a name.
    if (gMenuBar && gEvent.rightButton && fChat) {
        if (!fChat->Participant(fChat->ParticipantLine(fFocus)).empty()) {
            gMenuBar->EnableCmd(kCmdChatResume);
            gMenuBar->EnableCmd(kCmdChatCalendar);
            gMenuBar->EnableCmd(0);
        }
        // The program's menus hold no Who's Online item: the form's own menu
        // offers it, as inviting.
        gMenuBar->EnableCmd(kCmdChatInvite);
    }
    CForm::UpdateMenus();
}

// A click outside the people list gives line -1 and gets the form's ordinary treatment.
int CChatForm::DblClick(TQPoint where, CBox* box) {
    const int32_t line = fChat ? fChat->ParticipantLine(box) : -1;
    if (line < 0) return CForm::DblClick(where, box);
    fChat->ShowParticipant(line, kResumeOfUser);
    return 1;
}

// Passes the sound box on to the chat as it changes. The result is 1 for all boxes, so no field of
// this form is refused.
int CChatForm::Validate(CBox* box) {
    int32_t value = 0;
    if (box && box->GetID() == kChatSoundField && fChat && GetLong(box, &value)) fChat->SetSoundOn(value != 0);
    return 1;
}

// Break keys belong to the editor and not to the field, so an editor made for the typing line has
// to be given them each time. SelectChatField does the same for the editor it finds.
void CChatForm::CreateEdit() {
    CForm::CreateEdit();
    if (fEditor && fFocus && fFocus->GetID() == kChatLineField) fEditor->SetBreakKeys(FormBreakKeys);
}

// ---------------------------------------------------------------------------
// Opening.

CChat::CChat(CQVConnObject* conn) : CQVObject(conn) {}

CChat::~CChat() {
    // Has to be set first: the chat is its own listener, and leaving the list below can report the
    // last listener gone. LastListenerRemoved then returns at once and doesn't act on an object
    // already being destroyed.
    fDeleting = true;
    // A list of users still open to invite from lets go of the chat.
    if (tChooserForgetter forget = ClientRegistries().forgetChooser.Find(0)) forget(this);
    CChat::ReleaseDirectedView();
    CViewDirector::ReleaseDirectedView();
    RemoveMeFromList();
}

void CChat::LastListenerRemoved() {
    if (fDeleting) return;
    CQVObject::LastListenerRemoved();
}

// The panes go away with the window, so the pointers are cleared before the base class releases
// it. Code that runs meanwhile finds null and not a dead pane.
void CChat::ReleaseDirectedView() {
    fForm = nullptr;
    fTranscript = nullptr;
    fSplitBar = nullptr;
    CViewDirector::ReleaseDirectedView();
}

// Builds the window once the server has agreed to the open. An error of the base class is passed
// on, and other reply codes, among them the one for a chat already open, return 0 without a
// window.
int CChat::RequestMatch(int code, tReplyData* reply, CQVSendReply* openRequest) {
    if (int e = CQVObject::RequestMatch(code, reply, openRequest)) return e;
    if (code == kReplyAlreadyOpen) return 0;
    if (code != kReplyOpen && code != kReplyOpenSpecial) return 0;
    auto* open = dynamic_cast<CQVOpenSendReply*>(openRequest);
    // The chat listens to itself from here on; its destructor takes it off the list.
    AddListener(this, this);

    std::string title = Text(fOwnItem.GetSubject());
    // The title is the subject, else the object's name, else the title of the form.
    if (title.empty()) title = Text(fOwnItem.GetObjName());
    tFormInfo info{};
    const bool haveInfo = CForm::GetFormInfoRec(kProgramFormKind, kChatFormID, &info) == 0;
    RECT rect{60, 60, 460, 460};
    if (haveInfo) {
        const int w = info.bounds.right - info.bounds.left;
        const int h = info.bounds.bottom - info.bounds.top + kExtraHeight;
        const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        // Centres the window on the screen: with a width of 400 on a screen of 1920, it runs from
        // 760 to 1160.
        rect = RECT{(sw - w) / 2, (sh - h) / 2, (sw - w) / 2 + w, (sh - h) / 2 + h};
        if (title.empty()) title = Text(info.title);
    }
    // The title's length has to fit in the first byte, so it is cut at 255 bytes.
    unsigned char pTitle[256] = {static_cast<unsigned char>(std::min<size_t>(title.size(), 255))};
    std::memcpy(pTitle + 1, title.data(), pTitle[0]);
    if (int e = CreateView(kObjectWindowKind, &rect, gApp, static_cast<int16_t>(kChatFormID + 10000), open, pTitle, 0,
                           0))
        return e;
    // The cast above gives null when the open came from another kind of request; the window is
    // made all the same.
    if (open) open->SetOpenedDirector(static_cast<CViewDirector*>(this));
    CQVEnclosingWind* wind = GetDirectedWind();
    if (!wind) return kErrNoFormMemory;
    if (fOwnItem.fIconID) wind->SetWindowIcon(fOwnItem.fIconID);

    RECT usable{};
    wind->GetUseableRect(&usable);
    // A usable height of 0 to 400 puts the split at 180, the bar at 180 to 184 and the transcript
    // from 184 down.
    const LONG split = usable.top + (usable.bottom - usable.top) * kSplitPercent / 100;
    RECT upper = usable, bar = usable, lower = usable;
    upper.bottom = split;
    bar.top = split;
    bar.bottom = split + kSplitBarHeight;
    // In a very low window the bar could reach past the bottom; the limit keeps the transcript's
    // height from going negative.
    lower.top = std::min<LONG>(bar.bottom, usable.bottom);

    auto* form = new CChatForm(this);
    if (form->IGetForm(kChatFormViewID, kWFChildPane | kWFHScroll | kWFVScroll, &upper, wind, wind, kProgramFormKind,
                       kChatFormID, nullptr, (fObjFlags & kObjFlagServerForms) ? 1 : 0) != 0) {
        // fForm isn't set yet, so nothing else refers to the form that is deleted here.
        delete form;
        return kErrNoFormMemory;
    }
    fForm = form;
    fForm->SetSizing(0, 3);
    fSound = ChatSoundsWanted(GetCQVConnObj()) ? 1 : 0;
    fForm->SetLong(kChatSoundField, fSound);
    // Participants are added after this, so the first row of the template has to go, or it would
    // shift the row numbers that events refer to.
    fForm->DelSubField(kChatPeopleField, 0);

    auto* pane = new CDocEditPane;
    if (pane->IDocEditPane(kTranscriptViewID, &lower, wind, wind) != 0) {
        delete pane;
        return kErrNoFormMemory;
    }
    fTranscript = pane;
    fTranscript->SetSizing(0, 0);
    fTranscript->SetEditable(0);

    auto* splitBar = new CSplitBar;
    // A chat works without its split bar, so a failure here doesn't stop the opening; fSplitBar
    // stays null.
    if (splitBar->ISplitBar(kSplitBarID, &bar, wind, fForm, fTranscript, 0) != 0)
        delete splitBar;
    else
        fSplitBar = splitBar;

    fKeepPosition = 0;
    // The first join event after opening makes no sound; TakeEvent clears this flag when it
    // arrives.
    fSkipJoinSound = 1;
    wind->SetCurrentSubView(fForm);
    WindowCreated();
    SelectChatField();
    wind->Show();
    return 0;
}

bool CChat::SelectChatField() {
    if (!fForm) return false;
    fForm->SelectField(kChatLineField, 0);
    CEditor* editor = fForm->GetEditor();
    if (editor) editor->SetBreakKeys(FormBreakKeys);
    return editor != nullptr;
}

// The best size is the form's own width with the heights of form, bar and transcript added up.
// Without both panes there is no answer and the result is 0.
int CChat::GetStdRect(RECT* r) {
    if (!fForm || !fTranscript) return 0;
    RECT doc{};
    fForm->GetDocBounds(&doc);
    RECT best{};
    fTranscript->GetOptimalPaneRect(&best);
    *r = RECT{0, 0, doc.right - doc.left + 4,
              (doc.bottom - doc.top) + kSplitBarHeight + (best.bottom - best.top)};
    return 1;
}

// ---------------------------------------------------------------------------
// Object data.

std::string CChat::FromServer(const uint8_t* bytes, int32_t length) {
    if (length <= 0) return {};
    // Text can grow when its character set changes, so the buffer has twice the length and 8 bytes
    // more: 10 bytes get room for 28. The returned length is held within the buffer before the
    // string is cut to it.
    std::string out(static_cast<size_t>(length) * 2 + 8, '\0');
    auto room = static_cast<int32_t>(out.size());
    const int32_t n = Translate(bytes, length, GetServerCharset(), out.data(), &room, GetSystemCharset());
    out.resize(static_cast<size_t>(std::clamp(n, 0, static_cast<int32_t>(out.size()))));
    return ChatShownText(std::move(out));
}

// The record's type is the 16-bit value at offset 2. TakeEvent and TakeParticipant use the panes
// without testing them, so the tests here have to stay; a record without its panes goes to the
// base class.
void CChat::HandleObjData(tReplyData* reply) {
    const int16_t type = HostGet16(reply->bytes + 2);
    if (type == chatrecords::kEventType && fForm && fTranscript) {
        TakeEvent(reply->bytes);
        return;
    }
    if (type == chatrecords::kParticipantType && fForm) {
        TakeParticipant(reply->bytes);
        return;
    }
    CQVObject::HandleObjData(reply);
}

// Gives an empty string for a negative line, a missing row or a missing form. Callers take that as
// no such user and needn't check the line themselves.
std::string CChat::Participant(int32_t line) const {
    if (!fForm || line < 0 || line > INT16_MAX) return {};
    CGroup* list = fForm->GetGroupPtr(kChatPeopleField);
    CBox* box = list ? list->GetNthChild(line) : nullptr;
    if (!box) return {};
    char text[256] = {0};
    int32_t length = sizeof text - 1;
    if (!fForm->GetText(box, text, &length)) return {};
    return std::string(text, static_cast<size_t>(std::clamp<int32_t>(length, 0, sizeof text - 1)));
}

int32_t CChat::ParticipantLine(const CBox* box) const {
    CGroup* list = fForm ? fForm->GetGroupPtr(kChatPeopleField) : nullptr;
    if (!list || !box) return -1;
    // The focus may be a box deep inside a row, so the search climbs through the owners up to the
    // direct child of the list, whose index is the line.
    for (const CBox* b = box; b; b = b->GetOwner())
        if (b->GetOwner() == list) return list->IndexOf(b);
    return -1;
}

void CChat::ShowParticipant(int32_t line, int16_t option) {
    // Cut at 79 bytes, so that the name and its length byte fit the 80 bytes of pName.
    const std::string name = Participant(line).substr(0, kResumeNameMax);
    auto* conn = dynamic_cast<CQVClientConnObj*>(GetCQVConnObj());
    if (name.empty() || !conn) return;
    unsigned char pName[kResumeNameMax + 1] = {static_cast<unsigned char>(name.size())};
    std::memcpy(pName + 1, name.data(), name.size());
    conn->ShowResume(GetObjID(), static_cast<int16_t>(line), pName, false, option);
}

void CChat::AskWhomToInvite() {
    CQVConnObject* conn = GetCQVConnObj();
    // An invitation needs a logged-in session; in any other state the command does nothing.
    if (!conn || conn->GetSessionState() != kStateLoggedIn) return;
    const int32_t line = fForm ? ParticipantLine(fForm->GetFocus()) : -1;
    // The program's own chat asks for every kind of name, with no chat code.
    ::AskWhomToInvite(this, 0, static_cast<int16_t>(std::max(line, 0)), 0);
}

void CChat::TakeParticipant(const uint8_t* record) {
    const uint8_t* name = record + chatrecords::kParticipantName;
    const std::string text = FromServer(name + 1, name[0]);
    // Position -1 puts the row at the end, so rows stand in the order the records arrive.
    CBox* row = fForm->InsertSubField(kChatPeopleField, -1, text.data(), static_cast<int32_t>(text.size()));
    // A double click on the line reaches the form (the user's résumé).
    if (row) row->SetAttrs(row->GetAttrs() | kBoxDoubleClickCommand);
}

// Turns an event into one transcript line: the user's name, then the wording for the event, then
// for a chat line the text itself.
void CChat::TakeEvent(const uint8_t* record) {
    const int32_t line = HostGet16(record + 4);
    const int code = HostGet16(record + chatrecords::kEventCode);
    // Only the kinds of event the program knows make a line.
    if (code != chatrecords::kEventLine && code != chatrecords::kEventJoined && code != chatrecords::kEventLeft) return;
    // The name has to be read before the switch, since a leaving user's row is deleted there.
    const std::string name = Participant(line).substr(0, kNameMax);
    // The wording for event code n is string n + 1.
    std::string rest = EventText(code + 1);
    switch (code) {
        case chatrecords::kEventLine: {
            const uint8_t* text = record + chatrecords::kEventText;
            rest += FromServer(text + 1, text[0]);
            if (fSound) PlayChatSound(kSoundChatLine);
            break;
        }
        case chatrecords::kEventJoined:
            if (fSkipJoinSound)
                fSkipJoinSound = 0;
            else if (fSound)
                PlayChatSound(kSoundChatJoin);
            break;
        case chatrecords::kEventLeft:
            if (fSound) PlayChatSound(kSoundChatLeave);
            // The rows below move up by one, and the line numbers of later events count from the
            // shortened list.
            fForm->DelSubField(kChatPeopleField, static_cast<int16_t>(line));
            break;
        default:
            break;
    }
    // The line holds at most 299 bytes after the name.
    if (rest.size() > kLineMax) rest.resize(kLineMax);
    // The carriage return is added after the cut, so even a line cut to 299 bytes still ends
    // properly.
    AppendLine(name, rest + '\r');
}

void CChat::AppendLine(const std::string& name, const std::string& rest) {
    // Old text is dropped from the front in one larger piece. This has to happen before the start
    // offset is taken, which would otherwise point past the shortened text.
    if (fTranscript->HowMuchData() > kTranscriptCap) {
        fTranscript->DeleteText(0, kTranscriptDrop, kActionNone, 1);
    }
    const auto start = static_cast<int32_t>(fTranscript->HowMuchData());
    fTranscript->InsertPlain(start, name.data(), static_cast<int32_t>(name.size()));
    // With 500 bytes in the transcript and a name of 4, the rest begins at 504; the bold and the
    // links are both set off from this offset.
    const auto restAt = static_cast<int32_t>(start + name.size());
    fTranscript->InsertPlain(restAt, rest.data(), static_cast<int32_t>(rest.size()));
    if (!name.empty()) {
        // The name in the style found there with bold added.
        int32_t lo = 0, hi = 0;
        // Styles apply to the selection, so the user's own selection is saved, replaced by the
        // name and put back afterwards.
        fTranscript->GetSelection(&lo, &hi);
        fTranscript->SetSelect(start, restAt, 0, 0, 0);
        TQTextStyle bold{};
        bold.face = kFaceBold;
        fTranscript->DoStyle(kStyleFace, &bold);
        fTranscript->SetSelect(lo, hi, 0, 0, 0);
    }
    fTranscript->StylizeURLs(restAt, static_cast<int32_t>(rest.size()));
    // Moves the selection to the end and scrolls there, unless the reading position is to be kept.
    if (!fKeepPosition) {
        const auto end = static_cast<int32_t>(fTranscript->HowMuchData());
        fTranscript->SetSelect(end, end, 0, 0, 1);
        fTranscript->ShiftIntoView(nullptr, 1);
    }
}

std::string CChat::TranscriptText() const {
    if (!fTranscript) return {};
    std::string text(static_cast<size_t>(fTranscript->HowMuchData()), '\0');
    const int32_t n = fTranscript->GetTextAtOffset(0, text.data(), static_cast<int32_t>(text.size()));
    text.resize(static_cast<size_t>(std::clamp<int32_t>(n, 0, static_cast<int32_t>(text.size()))));
    return text;
}

// ---------------------------------------------------------------------------
// Commands.

void CChat::SendLine() {
    if (!fForm) return;
    // Brings text still in the editor into the field; reading the box first could miss what was
    // just typed.
    fForm->FldComplete();
    CBox* box = fForm->GetBoxPtr(kChatLineField, 0);
    if (!box) return;
    char text[kFieldTextMax + 1] = {0};
    int32_t length = kFieldTextMax;
    // An empty line sends nothing.
    if (!fForm->GetText(box, text, &length) || length <= 0) return;
    length = std::min(length, kFieldTextMax);
    uint8_t wire[kFieldTextMax * 2] = {0};
    // This is the limit of the request record, qualified to tell it from the 299 of a transcript
    // line. The translated text can be longer than the typed one, so the limit applies after
    // translation.
    int32_t room = chatrecords::kLineMax;
    int32_t n = Translate(text, length, static_cast<uint16_t>(fForm->GetCharset(box)), wire, &room, GetServerCharset());
    n = std::clamp(n, 0, chatrecords::kLineMax);
    CQVConnObject* conn = GetCQVConnObj();
    if (conn) {
        tReqData record{};
        uint8_t* r = record.bytes;
        ZOVPut16(r, static_cast<uint16_t>(GetObjID()));
        ZOVPut16(r + 2, 0);
        // The text goes out with its length in one byte before it, after the object's ID and a 0
        // of 16 bits each.
        r[chatrecords::kLineText] = static_cast<uint8_t>(n);
        std::memcpy(r + chatrecords::kLineText + 1, wire, static_cast<size_t>(n));
        conn->SendZOV(chatrecords::kLineRequest, &record, false);
    }
    fForm->SetText(box, "", 0);
}

long CChat::DoCommand(long command) {
    switch (command) {
        case kCmdChatSend:
            SendLine();
            // The typing line is selected again after sending or inviting, so the user can type on
            // without clicking.
            SelectChatField();
            return 1;
        case kCmdChatInvite:
            AskWhomToInvite();
            SelectChatField();
            return 1;
        case kCmdChatResume:
        case kCmdChatCalendar:
            // With the focus outside the people list the line is -1, and ShowParticipant does
            // nothing.
            if (fForm) ShowParticipant(ParticipantLine(fForm->GetFocus()),
                                       command == kCmdChatResume ? kResumeCommand : kResumeCalendar);
            return 1;
        default:
            break;
    }
    return CViewDirector::DoCommand(command);
}

void CChat::UpdateMenus() {
    if (gMenuBar) {
        gMenuBar->EnableCmd(kCmdChatSend);
        gMenuBar->EnableCmd(kCmdChatInvite);
    }
    CViewDirector::UpdateMenus();
}

// Called with a name picked from the list of users. The container's ID and the index within it
// identify the user to the server; the name itself isn't sent.
void CChat::ReceiveNameFromDirList(int, const tMLItem& item) {
    CQVConnObject* conn = GetCQVConnObj();
    if (!conn) return;
    tReqData record{};
    ZOVPut16(record.bytes, static_cast<uint16_t>(item.fContainerID));
    ZOVPut16(record.bytes + 2, static_cast<uint16_t>(item.fIndex));
    conn->SendZOV(chatrecords::kInviteRequest, &record, false);
}

// ---------------------------------------------------------------------------
// Registration.

namespace {

// A chat carried by an extension (a code other than 0) is run by that
// extension, not shown in the program's own window.
CQVServObject* MakeChat(CQVConnObject* conn, const tReplyData* reply) {
    if (HostGet16(reply->bytes + chatrecords::kOpenExtensionCode) != 0) return MakeExtensionChat(conn);
    return new CChat(conn);
}

CQVServObject* MakeInvitation(CQVConnObject* conn, const tReplyData*) { return new CInviteChat(conn); }

}  // namespace

bool RegisterChatObjects() {
    bool ok = ClientRegistries().objectTypes.Register(chatrecords::kChatObjectType, MakeChat);
    // The call stands before && ok, so the invitation type is registered even when the chat type
    // has failed.
    ok = ClientRegistries().objectTypes.Register(chatrecords::kInvitationObjectType, MakeInvitation) && ok;
    return ok;
}
