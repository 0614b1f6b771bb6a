// The body's links to the rest of the program: the links and mail addresses
// of its text go to the user's bookmarks and address book, pictures copied
// from another message of the same server are copied there by the server, the
// print layout decides whether the body prints with its envelope, and the
// editor's zoom shows in the message window's zoom control.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "client/connobject.h"
#include "client/enclosingwind.h"
#include "client/hostorder.h"
#include "client/urlrequests.h"
#include "framework/forms/form.h"
#include "framework/windows/prefs.h"
#include "framework/windows/toolbar.h"
#include "objects/addtoaddressbook.h"
#include "objects/body.h"
#include "objects/envelope.h"
#include "objects/message.h"

namespace {

constexpr long kBodyLinksCmdAddToAddressBook = 275;
constexpr long kBodyLinksCmdAddToBookmarks = 276;
constexpr long kCmdAddressBook = 338;
constexpr long kCmdBookmarks = 363;
constexpr int kReqCopyAttachment = 16;
constexpr int16_t kZoomControl = 715;
constexpr uint32_t kAttrEditable = 0x800;
constexpr int16_t kPrefMessageLayout = 4509;
constexpr int16_t kPrefDocumentLayout = 4529;
constexpr int kPrintMessage = 6;
constexpr int kPrintDocument = 7;
// Servers after these versions take the new items' window flags, keep the
// bookmarks and address book the commands open, copy attachments.
constexpr int kNewItemFlagsVersion = 5349;
constexpr int kOwnAddressBookVersion = 5335;
constexpr int kCopyAttachmentVersion = 5609;
// The part of an object request 16 copies from: its attachments.
constexpr int16_t kPartAttachments = 7;

bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (std::tolower(static_cast<unsigned char>(*text)) != *prefix) return false;
    return true;
}

}  // namespace

bool BodyPrintsWith(CGlobalPrefs* prefs, int printType) {
    const int16_t pref = printType == kPrintMessage    ? kPrefMessageLayout
                         : printType == kPrintDocument ? kPrefDocumentLayout
                                                       : 0;
    int32_t value = 1;
    return !prefs || !pref || !prefs->GetLong(pref, 0, &value) || value != 0;
}

void PackAttachmentCopy(uint8_t* record, int16_t sourceID, int16_t targetID, int16_t attachIndex) {
    std::memset(record, 0, 24);
    HostPut16(record, sourceID);
    HostPut16(record + 2, -1);
    HostPut16(record + 4, targetID);
    HostPut16(record + 6, -1);
    HostPut16(record + 14, kPartAttachments);
    HostPut16(record + 20, attachIndex);
    HostPut16(record + 22, -1);
}

long CBody::HostCommand(long command) {
    CDocEditPane* pane = GetPane();
    if (!pane || (command != kBodyLinksCmdAddToAddressBook && command != kBodyLinksCmdAddToBookmarks)) return 0;
    // The pane offers each selected link to AddURLToMenu or AddMailtoToMenu,
    // which read the command to know what the user asked for.
    SetURLCommand(command);
    pane->EnumerateSelectedURLs(1);
    SetURLCommand(0);
    return 1;
}

void CBody::AddURLToMenu(const char* url) {
    if (!url || !*url || !fMessage) return;
    if (URLCommand() == kBodyLinksCmdAddToAddressBook && StartsWithNoCase(url, "mailto:")) {
        AddMailtoToMenu(url);
        return;
    }
    CQVConnObject* conn = fMessage->GetCQVConnObj();
    if (!conn) return;
    const bool older = fServerVersion <= kNewItemFlagsVersion;
    // Older servers put the new item into the folder that is open: the
    // bookmarks are opened first, through the window's commands.
    if (older) CDocEditor::DoCommand(kCmdBookmarks);
    const int16_t form = StartsWithNoCase(url, "zov://") ? kURLFormServer : kURLFormOther;
    new CQVCreateURL(conn, url, nullptr, form, nullptr, false, older ? 0 : 1, older ? 255 : 16);
}

void CBody::AddMailtoToMenu(const char* address) {
    if (!address || !*address || !fMessage) return;
    CQVConnObject* conn = fMessage->GetCQVConnObj();
    if (!conn) return;
    if (fServerVersion < kOwnAddressBookVersion) CDocEditor::DoCommand(kCmdAddressBook);
    const bool newer = fServerVersion > kNewItemFlagsVersion;
    new CAddToAddressBook(conn, address, nullptr, newer ? 1 : 0, newer ? 7 : -1);
}

uint32_t CBody::MyConnectPtr() {
    CQVConnObject* conn = fMessage ? fMessage->GetCQVConnObj() : nullptr;
    return conn ? conn->GetLinkID() : 0;
}

int CBody::CopyAttachmentFromSource(long srcObjId, long, uint32_t connection, long attachIndex) {
    CQVConnObject* conn = fMessage ? fMessage->GetCQVConnObj() : nullptr;
    if (!conn || fServerVersion <= kCopyAttachmentVersion || connection != conn->GetLinkID()) return -1;
    // Only an object still open on this connection can lend its attachment.
    if (srcObjId < 1 || srcObjId > INT16_MAX || !conn->ObjIDToCQVServObject(static_cast<int16_t>(srcObjId))) return -1;
    if (attachIndex < 0 || attachIndex > INT16_MAX) return -1;
    tReqData record{};
    PackAttachmentCopy(record.bytes, static_cast<int16_t>(srcObjId), static_cast<int16_t>(MyObjID()),
                       static_cast<int16_t>(attachIndex));
    return conn->SendZOV(kReqCopyAttachment, &record, false);
}

void CBody::PrintPane(CPrint* job) {
    if (fMessage && fMessage->GetForm()) {
        // The layout the user chose for this window, else the saved one.
        CGlobalPrefs* prefs = GetWind() ? GetWind()->GetPrintingPrefs() : nullptr;
        if (!prefs) prefs = TQGetLocalPrefs();
        if (!BodyPrintsWith(prefs, fMessage->GetForm()->GetPrintType())) return;
    }
    CDocEditor::PrintPane(job);
}

namespace {

// The zoom control of the message window's toolbar or status bar, with the
// form that holds it.
CBox* MessageZoomControl(CMessage* message, CForm** form) {
    CBox* box = message ? message->GetTBControl(kZoomControl) : nullptr;
    *form = box ? box->GetForm() : nullptr;
    return *form ? box : nullptr;
}

}  // namespace

void CBody::UpdateZoomControl(int percent) {
    CForm* form = nullptr;
    if (CBox* box = MessageZoomControl(fMessage, &form)) {
        form->SetLong(box, percent);
        return;
    }
    CDocEditor::UpdateZoomControl(percent);
}

void CBody::EnableScaleControl(int on) {
    CForm* form = nullptr;
    CBox* box = MessageZoomControl(fMessage, &form);
    if (!box) {
        CDocEditor::EnableScaleControl(on);
        return;
    }
    box->SetAttrs(on ? (box->GetAttrs() | kAttrEditable) : (box->GetAttrs() & ~kAttrEditable));
    box->Inval(0);
}
