// The envelope's commands and menus. One table names every command the
// envelope carries out: what the menus offer is read from it, and so is what
// the dispatch runs. A command is offered only where the table says it may
// run, and it runs only then.
#include <algorithm>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "client/clientconn.h"
#include "client/clientobject.h"
#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/objrequests.h"
#include "client/openrequest.h"
#include "client/registries.h"
#include "foundation/menubar.h"
#include "framework/forms/duplist.h"
#include "framework/forms/group.h"
#include "framework/graphics/drawing.h"
#include "framework/windows/app.h"
#include "framework/windows/commands.h"
#include "framework/windows/prefs.h"
#include "framework/windows/win.h"
#include "framework/windows/wind.h"
#include "framework/windows/editor.h"
#include "link/byteorder.h"
#include "objects/addtoaddressbook.h"
#include "objects/envelope.h"
#include "objects/formdoc.h"
#include "objects/namevalidate.h"
#include "objects/resume.h"

namespace {

enum : long {
    kCmdRemoveGroup = 112,
    kCmdDirectory = 162,
    kCmdTryOpenFirst = 227,
    kCmdTryOpenLast = 231,
    kCmdLoginCheck = 249,
    kCmdFinishDrop = 251,
    kCmdEditorClick = 258,
    kCmdAddToAddressBook = 275,
    kCmdAddressBook = 338,
};

// Where a command of the table is offered.
enum tEnvMenu : int {
    // Never on a menu: the form's buttons or the program post it.
    kEnvPosted,
    // On the menus while a name line with text has the focus.
    kEnvNameLine,
    // On a name's user menu (the right-click menu of a name line).
    kEnvUserMenu,
};

// Object type of the form TryOpenIt asks for.
constexpr int kObjTypeForm = 12;
// A box that opens what its text names on a double click.
constexpr uint32_t kAttrOpensOnDoubleClick = 0x1000;
// Form option: boxes never open their text on a double click.
constexpr uint32_t kOptionNoOpenOnDoubleClick = 0x100;
// The form whose plain résumé opens the person's calendar.
constexpr int16_t kCalendarItemForm = 161;
constexpr int16_t kResumeOfPerson = 0;
constexpr int16_t kEnvelopeCommandsResumeCalendar = 9;
// The longest name a résumé, a mail and an address-book entry take.
constexpr size_t kResumeNameMax = 79;
constexpr size_t kMailToNameMax = 127;
constexpr size_t kAddressBookNameMax = 200;
constexpr size_t kOpenNameMax = 255;
// Servers before this version keep the address book apart: it is opened
// first.
constexpr int kOwnAddressBookVersion = 5335;
// The print layout: whether the envelope of a message (type 6) or of a
// document (type 7) prints.
constexpr int kPrintMessage = 6;
constexpr int kPrintDocument = 7;
constexpr int kPrintPlain = 1;
constexpr int16_t kPrefPrintMessageEnvelope = 4508;
constexpr int16_t kPrefPrintDocumentEnvelope = 4528;
constexpr int kSenderLine = 32;

bool TakesResume(int16_t field) {
    return field == kEnvSender || field == kEnvTo || field == kEnvCc || field == kEnvBcc || field == kSenderLine;
}

}  // namespace

struct CEnvelope::tEnvCommand {
    long first, last;
    tEnvMenu menu;
    bool (CEnvelope::*may)(long);
    bool (CEnvelope::*run)(long);
};

const CEnvelope::tEnvCommand* CEnvelope::Commands(size_t* count) {
    static const tEnvCommand kCommands[] = {
        {kCmdRemoveGroup, kCmdRemoveGroup, kEnvPosted, &CEnvelope::HasRemovableGroup, &CEnvelope::RemoveGroup},
        {kCmdResume, kCmdResume, kEnvUserMenu, &CEnvelope::HasSelectedName, &CEnvelope::ShowResumeCommand},
        {kCmdDirectory, kCmdDirectory, kEnvPosted, &CEnvelope::MayAlwaysTry, &CEnvelope::DirectoryCommand},
        {kCmdOpenUserDesktop, kCmdOpenUserDesktop, kEnvUserMenu, &CEnvelope::HasSelectedName,
         &CEnvelope::ShowResumeCommand},
        {kCmdTryOpenFirst, kCmdTryOpenLast, kEnvPosted, &CEnvelope::IsLoggedIn, &CEnvelope::TryOpenCommand},
        {kCmdLoginCheck, kCmdLoginCheck, kEnvPosted, &CEnvelope::IsLoggedIn, &CEnvelope::ClaimOnly},
        {kCmdFinishDrop, kCmdFinishDrop, kEnvPosted, &CEnvelope::MayAlwaysTry, &CEnvelope::FinishDrop},
        {kCmdEditorClick, kCmdEditorClick, kEnvPosted, &CEnvelope::IsSecondClickOnName,
         &CEnvelope::DoubleClickOnName},
        {kCmdAddToAddressBook, kCmdAddToAddressBook, kEnvNameLine, &CEnvelope::HasNameLineText,
         &CEnvelope::AddNameToAddressBook},
        {kCmdMoveMLItems, kCmdMoveMLItems, kEnvPosted, &CEnvelope::MayAlwaysTry, &CEnvelope::MoveDroppedItems},
        {kCmdCreateMailTo, kCmdCreateMailTo, kEnvUserMenu, &CEnvelope::HasSelectedName, &CEnvelope::CreateMailTo},
        {kCmdOpenUserCalendar, kCmdInviteUserToChat, kEnvUserMenu, &CEnvelope::HasSelectedName,
         &CEnvelope::ShowResumeCommand},
    };
    *count = std::size(kCommands);
    return kCommands;
}

const CEnvelope::tEnvCommand* CEnvelope::FindCommand(long cmd) {
    size_t count = 0;
    const tEnvCommand* commands = Commands(&count);
    for (size_t i = 0; i < count; ++i)
        if (cmd >= commands[i].first && cmd <= commands[i].last) return &commands[i];
    return nullptr;
}

bool CEnvelope::RunEnvelopeCommand(long cmd) {
    const tEnvCommand* command = FindCommand(cmd);
    if (!command || !(this->*command->may)(cmd)) return false;
    return (this->*command->run)(cmd);
}

// ---------------------------------------------------------------------------
// Menus

bool CEnvelope::FocusedNameLine(int16_t* field, int16_t* line) {
    GetFldIdAndSubFld(GetFocus(), field, line);
    const bool nameField = *field == kEnvSender || IsNameField(*field);
    return nameField && *line >= 0 && NameLine(*field, *line) == GetFocus() && !LineText(*field, *line).empty();
}

int CEnvelope::FocusedUserClass() {
    int32_t icon = 0;
    if (CBox* box = GetFocus(); !box || !box->GetLong(&icon)) icon = 0;
    return static_cast<int>(icon) - kNameClassIconBase;
}

// A name line that holds a name offers Add to Address Book on every menu; its
// right-click menu then shows the person's user menu and nothing else of the
// form's.
void CEnvelope::UpdateMenus() {
    int16_t field = -1, line = -1;
    if (gMenuBar && FocusedNameLine(&field, &line)) {
        size_t count = 0;
        const tEnvCommand* commands = Commands(&count);
        for (size_t i = 0; i < count; ++i)
            for (long c = commands[i].first; c <= commands[i].last; ++c)
                if (commands[i].menu == kEnvNameLine && (this->*commands[i].may)(c))
                    gMenuBar->EnableCmd(static_cast<int32_t>(c));
        if (fBuildingPopup) {
            // The person's user menu, from the server's features and the
            // class the line shows; the envelope's part of the menu ends
            // here.
            gMenuBar->EnableCmd(0);
            CQVConnObject* conn = fObject ? fObject->GetCQVConnObj() : nullptr;
            auto offered = [](long c, void* self) {
                auto* envelope = static_cast<CEnvelope*>(self);
                const tEnvCommand* command = FindCommand(c);
                return command && command->menu == kEnvUserMenu && (envelope->*command->may)(c);
            };
            BuildResumeRightMouseMenu(LoginPrivileges(conn), FocusedUserClass(), offered, this);
            gMenuBar->EnableCmd(0);
            return;
        }
    }
    CForm::UpdateMenus();
}

// ---------------------------------------------------------------------------
// What the commands check

bool CEnvelope::IsLoggedIn(long) { return fObject && LoggedInWithLink(fObject->GetCQVConnObj()); }

bool CEnvelope::HasSelectedName(long) {
    std::string name;
    return IsLoggedIn(0) && GetSelectedNameIndex(&name, kResumeNameMax) >= 0 && !name.empty();
}

bool CEnvelope::HasNameLineText(long) {
    int16_t field = -1, line = -1;
    return fObject && FocusedNameLine(&field, &line);
}

bool CEnvelope::IsSecondClickOnName(long) {
    // The first click opened the line's editor; the second reaches the form
    // from the editor as a click of its own.
    CBox* focus = GetFocus();
    int16_t field = -1, line = -1;
    GetFldIdAndSubFld(focus, &field, &line);
    const bool confirmed = focus && (focus->GetAttrs() & kAttrOpensOnDoubleClick) && TakesResume(field);
    return confirmed && !gEvent.rightButton && focus == gLastBoxHit && !(GetEditor() && GetEditor()->IsDirty()) &&
           gEvent.when - gMouseUpTime < TQGetDblTime();
}

bool CEnvelope::HasRemovableGroup(long) {
    CGroup* group = GetGroupPtr(static_cast<int16_t>(gCmdArg));
    return group && group->IsA(CDuplicationList::kClassID);
}

// ---------------------------------------------------------------------------
// What the commands do

bool CEnvelope::RemoveGroup(long) {
    // The editable boxes of the group that goes lose their data on the
    // server too.
    struct Gone {
        CEnvelope* envelope;
        std::vector<std::pair<int16_t, int16_t>> fields;
    } gone{this, {}};
    auto collect = [](CBox* box, int16_t fieldId, int32_t groupIndex, void* data) -> int32_t {
        auto* g = static_cast<Gone*>(data);
        if (!box || !(box->GetAttrs() & kBoxEditable)) return 0;
        int16_t field = -1, line = -1;
        GetFldIdAndSubFld(box, &field, &line);
        if (field < 0) field = fieldId;
        if (line < 0) line = static_cast<int16_t>(groupIndex);
        g->fields.emplace_back(field, line);
        return 0;
    };
    if (RemoveExpandingGroup(static_cast<int16_t>(gCmdArg), -1, collect, &gone) < 0) return true;
    AdjustBounds();
    CQVConnObject* conn = fObject ? fObject->GetCQVConnObj() : nullptr;
    if (!LoggedInWithLink(conn)) return true;
    for (const auto& [field, line] : gone.fields) {
        tReqData record = MakeDeleteRequest(static_cast<int16_t>(fObject->GetObjID()), static_cast<int16_t>(field),
                                            static_cast<uint16_t>(line));
        conn->SendZOV(kReqDeletePart, &record, false);
    }
    return true;
}

bool CEnvelope::DoubleClickOnName(long) {
    CBox* focus = GetFocus();
    gLastBoxHit = nullptr;
    CallActionHook(kActionDoubleClick, focus);
    if (IsValidBox(focus)) DblClick(fLastClick, focus);
    return true;
}

bool CEnvelope::ShowResumeCommand(long cmd) { return ShowResumeForForm(CommandToResumeOptions(cmd)); }

bool CEnvelope::TryOpenCommand(long cmd) {
    TryOpenIt(std::string(), static_cast<int16_t>(cmd - kCmdTryOpenFirst));
    return true;
}

bool CEnvelope::AddNameToAddressBook(long) {
    int16_t field = -1, line = -1;
    if (!FocusedNameLine(&field, &line)) return false;
    const std::string name = LineText(field, line).substr(0, kAddressBookNameMax);
    CQVConnObject* conn = fObject->GetCQVConnObj();
    if (!conn) return false;
    // An older server keeps the address book apart: it opens first.
    if (conn->GetServerVersion() < kOwnAddressBookVersion) BossDoCommand(kCmdAddressBook);
    new CAddToAddressBook(conn, nullptr, name.c_str(), 0, -1);
    return true;
}

bool CEnvelope::CreateMailTo(long) {
    std::string name;
    if (GetSelectedNameIndex(&name, kMailToNameMax) < 0 || name.empty()) return false;
    auto make = ClientRegistries().addressedMessage.Find(0);
    CQVConnObject* conn = fObject->GetCQVConnObj();
    if (make && conn) make(conn, std::vector<std::string>{name});
    return true;
}

bool CEnvelope::MoveDroppedItems(long) {
    // Server objects dropped here: their requests go now.
    MoveMLItems(gCmdArg);
    gCmdArg = 0;
    return true;
}

bool CEnvelope::DirectoryCommand(long) { return DirectoryForAddressField(); }

// ---------------------------------------------------------------------------
// Names of the envelope and what they open

int16_t CEnvelope::GetSelectedNameIndex(std::string* name, size_t max) {
    if (name) name->clear();
    int16_t field = -1, line = -1;
    CBox* focus = GetFocus();
    GetFldIdAndSubFld(focus, &field, &line);
    if (!focus || line < 0 || NameLine(field, line) != focus) return -1;
    const int16_t to = CountValidatedNames(kEnvTo);
    const int16_t cc = CountValidatedNames(kEnvCc);
    const int16_t senders = std::max<int16_t>(CountLines(kEnvSender), 1);
    int16_t index = -1;
    if (field == kEnvSender) {
        index = line == 0 ? 0 : static_cast<int16_t>(to + cc + senders - line);
    } else if (IsValidated(focus)) {
        const int16_t position = SubFldToServerIndex(field, line, false);
        if (position < 0) return -1;
        if (field == kEnvTo) index = static_cast<int16_t>(position + 1);
        else if (field == kEnvCc) index = static_cast<int16_t>(to + position + 1);
        else if (field == kEnvBcc || field == kSenderLine) index = static_cast<int16_t>(to + cc + senders + position);
    }
    if (index < 0) return -1;
    if (name) *name = LineText(field, line).substr(0, max);
    return index;
}

bool CEnvelope::ShowResumeForForm(int16_t option) {
    std::string name;
    const int16_t index = GetSelectedNameIndex(&name, kResumeNameMax);
    if (index < 0 || name.empty() || !fObject) return false;
    if (option == kResumeOfPerson && fLoadedID == kCalendarItemForm) option = kEnvelopeCommandsResumeCalendar;
    auto* conn = dynamic_cast<CQVClientConnObj*>(fObject->GetCQVConnObj());
    if (!conn) return false;
    unsigned char pname[kResumeNameMax + 1] = {static_cast<unsigned char>(name.size())};
    std::memcpy(pname + 1, name.data(), name.size());
    conn->ShowResume(fObject->GetObjID(), index, pname, false, option);
    return true;
}

void CEnvelope::TryOpenIt(const std::string& name, int16_t line) {
    CQVConnObject* conn = fObject ? fObject->GetCQVConnObj() : nullptr;
    if (!LoggedInWithLink(conn)) return;
    const std::string text = name.substr(0, kOpenNameMax);
    unsigned char pname[kOpenNameMax + 1] = {static_cast<unsigned char>(text.size())};
    std::memcpy(pname + 1, text.data(), text.size());
    auto* request = new CQVOpenSendReply(conn);
    request->IOpenSendReply(kObjTypeForm, pname, nullptr, nullptr, 0, nullptr, kOpenNewWindow, 0);
    tMLItem item;
    item.SetSubject(pname);
    request->SetItem(item);
    if (request->SendObjOpen(fObject->GetObjID(), line, 0) != 0) delete request;
}

int CEnvelope::DblClick(TQPoint where, CBox* box) {
    int16_t field = -1, line = -1;
    GetFldIdAndSubFld(box, &field, &line);
    if (field < 0 && box) field = box->GetID();
    if (TakesResume(field)) return ShowResumeForForm(kResumeOfPerson) ? 1 : 0;
    if (field == kEnvAttachments) {
        if (gApp) gApp->PostCommandToView(this, kCmdViewFile, 0);
        return 1;
    }
    if (box && (box->GetAttrs() & kAttrOpensOnDoubleClick) && !(fOptions & kOptionNoOpenOnDoubleClick)) {
        char text[kOpenNameMax + 1] = {};
        int32_t length = kOpenNameMax;
        if (!GetText(box, text, &length)) length = 0;
        TryOpenIt(std::string(text, static_cast<size_t>(std::clamp<int32_t>(length, 0, kOpenNameMax))),
                  std::max<int16_t>(line, 0));
        return 1;
    }
    return CForm::DblClick(where, box);
}

// ---------------------------------------------------------------------------
// Printing

int CEnvelope::RenderPage(RECT* page, int draw, long* end) {
    if (fPrintType == kPrintMessage || fPrintType == kPrintDocument) {
        // The layout the user chose for this window, else the saved one.
        CGlobalPrefs* prefs = GetWind() ? GetWind()->GetPrintingPrefs() : nullptr;
        if (!prefs) prefs = TQGetLocalPrefs();
        int32_t prints = 1;
        const int16_t pref = fPrintType == kPrintMessage ? kPrefPrintMessageEnvelope : kPrefPrintDocumentEnvelope;
        if (prefs && prefs->GetLong(pref, 0, &prints) && prints == 0) {
            if (end) *end = -1;
            return -1;
        }
    }
    const int bottom = CForm::RenderPage(page, draw, end);
    if (draw && fPrintType != kPrintPlain) {
        // A line across the page under the envelope parts it from the body.
        const RECT rule{page->left, bottom, page->right, bottom + 1};
        TQPaintRect(&rule);
    }
    return bottom + 2;
}
