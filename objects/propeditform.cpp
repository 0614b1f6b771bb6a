/*
 * Runs the preferences dialog over a preferences object that may disappear while the dialog is
 * open. Every use of that object therefore goes through LiveObject first, and the form carries on
 * without it when the answer is null. FormCreated fits tabs and fields to the mode and the user's
 * rights, DoCommand records a reset and how the form was ended, and the destructor reports that
 * ending to the object. Administrator mode bypasses most of the user's own handling.
 */
#include "objects/propeditform.h"

#include <cstring>

#include "client/clientconn.h"
#include "client/connprefs.h"
#include "client/localprefs.h"
#include "client/registries.h"
#include "foundation/menubar.h"
#include "framework/forms/box.h"
#include "framework/windows/commands.h"
#include "platform/paths.h"

namespace {

constexpr int16_t kTabsMain = 1000;
constexpr int16_t kTabsServer = 4004;
constexpr int32_t kServerTab = 4;
// The login reply's 16-bit word at 30: 0x800 lets the user see the server tab.
constexpr int kLoginReplyTabWord = 30;
constexpr uint16_t kServerTabAllowed = 0x800;
constexpr uint32_t kObjFlagAdminFields = 0x40000;
constexpr uint32_t kObjFlagDeletable = 0x10;
constexpr int16_t kFieldNames[] = {kEnvTo, kEnvCc, kEnvBcc};
constexpr int16_t kFieldScrolling = 10001;
constexpr int16_t kFieldAdminOnly1 = 1005, kFieldAdminOnly2 = 1003;
constexpr long kCmdDelete = 144;
constexpr long kCmdsOffWithServer[] = {kCmdViewFile, 161, 160};

bool IsNameFieldID(int16_t id) {
    for (int16_t f : kFieldNames)
        if (f == id) return true;
    return false;
}

CForm* MakePrefsForm(CConnPrefsServObj* object, bool adminMode) {
    auto* form = new CQVCPropEditForm(object);
    // The mode must be set before FormCreated runs, since that is where it decides which tabs and
    // fields to take away.
    form->SetAdminMode(adminMode);
    return form;
}

}  // namespace

CQVCPropEditForm::CQVCPropEditForm(CConnPrefsServObj* object) : fObject(object), fServObject(object) {}

CQVCPropEditForm::~CQVCPropEditForm() {
    // The flag starts as true and only OK or Apply clears it, so any other way of closing reports
    // a cancel.
    if (CConnPrefsServObj* object = LiveObject()) object->FormClosed(fCloseAsCancelled);
}

CConnPrefsServObj* CQVCPropEditForm::LiveObject() const {
    // The object goes with its connection (the program quitting, the server
    // ending the session) while the dialog may stay open: it is looked for by
    // its address among the live connections' objects, and only touched once
    // found there.
    if (!fObject) return nullptr;
    // Only the stored address is handed to each connection for comparison; fObject is returned
    // once one of them knows it.
    for (CQVConnObject* conn = CQVConnObject::First(); conn; conn = conn->Next())
        if (conn->IsValidCQVServObject(fServObject)) return fObject;
    return nullptr;
}

void CQVCPropEditForm::FormCreated() {
    CEnvelope::FormCreated();
    CConnPrefsServObj* object = LiveObject();
    if (object) {
        const uint8_t* reply = object->GetClientConn()->GetLoginReplyPtr()->bytes;
        // The word is put together low byte first, so the bit tested sits in the second byte:
        // bytes 0x00 and 0x08 give 0x0800 and keep the server tab.
        const uint16_t word = static_cast<uint16_t>(reply[kLoginReplyTabWord] | reply[kLoginReplyTabWord + 1] << 8);
        if (!(word & kServerTabAllowed)) DisableTabGroup(kTabsServer, kServerTab, 0);
    }
    // Administrator mode stops here, so the download field is not filled in and no field is
    // selected.
    if (fAdminMode) {
        for (int32_t tab = 0; tab <= 3; ++tab) DisableTabGroup(kTabsMain, tab, 0);
        ShowHideField(kFieldAdminOnly1, 0);
        ShowHideField(kFieldAdminOnly2, 0);
        return;
    }
    if (!SelectFirstEditable(0, nullptr)) SelectField(kEnvSubject);
    if (CBox* download = GetBoxPtr(kPrefDownloadFolder)) {
        unsigned char text[256] = {0};
        GetString(download, text, 255);
        // The text is a Pascal string: byte 0 holds the length and the characters start at byte 1,
        // which limits the folder to 255 bytes.
        std::string folder(reinterpret_cast<const char*>(text + 1), text[0]);
        if (folder.empty()) folder = HomeDownloadFolder();
        // The folder is shown as a path of this system, as the user knows it.
        std::string native;
        // A path that already starts with a slash is left as it is, and a failed conversion keeps
        // the folder as it was.
        if (!folder.empty() && folder[0] != '/' && QvPathToNative(folder.c_str(), native)) folder = native;
        if (folder != std::string(reinterpret_cast<const char*>(text + 1), text[0]))
            SetText(download, folder.data(), static_cast<int32_t>(folder.size()));
    }
    ShowHideField(kFieldScrolling, 0);
    // This covers both a form opened on the local preferences alone and one whose object has gone
    // in the meantime.
    if (!object) {
        for (int32_t tab : {1, 3, 4, 5}) DisableTabGroup(kTabsMain, tab, 0);
        ShowHideField(kEnvTo, 0);
    }
}

long CQVCPropEditForm::DoCommand(long cmd) {
    if (fAdminMode) return CEnvelope::DoCommand(cmd);
    switch (cmd) {
        case kCmdDialogReset: {
            // The base form resets first; the administrator fields are enabled after it, so that
            // its reset cannot undo that. The server hears nothing yet: the request is only
            // remembered until OK or Apply.
            const long result = CEnvelope::DoCommand(cmd);
            if (CConnPrefsServObj* object = LiveObject(); object && (object->GetObjFlags() & kObjFlagAdminFields)) {
                EnableField(kFieldAdminOnly1);
                EnableField(kFieldAdminOnly2);
            }
            fResetRequested = true;
            return result;
        }
        case kCmdDialogApply:
        case kCmdDialogOK:
            // Both flags are settled and the reset is sent before the base form handles the
            // command, and no member is touched after that call. Apply clears the cancelled state
            // for good: a later Cancel still reports a close that was not cancelled.
            fCloseAsCancelled = false;
            if (fResetRequested)
                if (CConnPrefsServObj* object = LiveObject()) object->SendResetToDefault();
            // The request is dropped even when the object has gone, so a second Apply does not
            // send the reset again.
            fResetRequested = false;
            return CEnvelope::DoCommand(cmd);
        default:
            return CEnvelope::DoCommand(cmd);
    }
}

void CQVCPropEditForm::UpdateMenus() {
    CEnvelope::UpdateMenus();
    if (!gMenuBar) return;
    if (CConnPrefsServObj* object = LiveObject()) {
        if (object->GetObjFlags() & kObjFlagDeletable) gMenuBar->EnableCmd(kCmdDelete);
        for (long c : kCmdsOffWithServer) gMenuBar->DisableCmd(c);
    }
}

int CQVCPropEditForm::Validate(CBox* box) {
    if (fAdminMode || !box) return CForm::Validate(box);
    int16_t field = -1, line = -1;
    // A box inside a group is known by its group's field ID; a negative answer falls back to the
    // box's own ID.
    GetFldIdAndSubFld(box, &field, &line);
    if (field < 0) field = box->GetID();
    // Only the To, Cc and Bcc fields get the envelope's validation. The others mark the form as
    // changed and go straight to CForm, past CEnvelope.
    if (IsNameFieldID(field)) return CEnvelope::Validate(box);
    SetDirty();
    return CForm::Validate(box);
}

bool RegisterPrefsForm() { return ClientRegistries().prefsForms.Register(0, MakePrefsForm); }
