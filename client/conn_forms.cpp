// The connection's server forms: the form map built from the resource chain
// with this connection's settings document current, the New menus made from
// it, and new objects created from a chosen form.
#include <algorithm>
#include <cstring>

#include "client/clientconn.h"
#include "client/hostorder.h"
#include "client/settingsfile.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/resource_chain.h"
#include "foundation/tqstrings.h"
#include "framework/forms/formtemplate.h"

namespace {

// Turns form templates into menu items and a chosen item into a request for a new object.
// RebuildVariableMenus fills fFormMap from the resources, and UpdateVariableMenus builds the menus
// from that map, so the map has to be current first. A menu command goes back through the same map
// to a form id, and NewFormByID reads that form's template and sends the create request. Reading
// templates switches the current resource file to the settings document for a moment and then
// restores it.
constexpr int kReqCreateObject = 13;
constexpr int kNewFormRecordSize = 1044;
constexpr int kNewFormNameMax = 23;
constexpr long kCmdServiceSetupItem = 193;
constexpr long kCmdServerFormsAnchor = 474;
constexpr int kKindNewForm = 12;
constexpr int kKindUserForm = 22;
constexpr int kKindStationery = 31;
constexpr long kFirstStationeryCmd = 8000, kLastStationeryCmd = 8999;
constexpr long kFirstUserFormCmd = 11100, kLastUserFormCmd = 11199;
constexpr char kSetupItemSuffix[] = " Setup...";

CQVClientConnObj* spLastUpdated = nullptr;

// The form kind a form id's template is kept under.
TQOSType FormKindOf(int16_t formID) {
    // Both ends belong to the server forms: 128 and 7899 give kFormKindServer, 127 and 7900 give
    // kFormKindProgram.
    return formID >= 128 && formID <= 7899 ? kFormKindServer : kFormKindProgram;
}

// Answers -1 when the template is not found, else the parser's result, with 0 for success. The
// handle is released either way, so callers own only the filled info.
int ReadFormInfo(TQOSType kind, int16_t formID, tFormInfo* info) {
    TQHandle handle = TQGetResource(kind, formID);
    if (!handle) return -1;
    const int e = GetFormInfoFromHandle(handle, info);
    TQReleaseResource(&handle);
    return e;
}

}  // namespace

CQVClientConnObj* CQVClientConnObj::LastUpdatedConnection() {
    // The stored pointer is not cleared here when its connection goes away, so it is checked
    // before it is handed out.
    return spLastUpdated && CQVConnObject::IsValidConObj(spLastUpdated) ? spLastUpdated : nullptr;
}

void CQVClientConnObj::RebuildVariableMenus() {
    CResFile* previous = GetCurrentResFile();
    if (fSettingsDoc) fSettingsDoc->MakeCurrent();
    fFormMap.ReBuildMapFromResources();
    TQSetCurrentResFile(previous);
    UpdateVariableMenus();
}

void CQVClientConnObj::UpdateVariableMenus() {
    fFormMap.BuildFormMenuFromMap(kFormMenuServerForms, kFormKindServer);
    fFormMap.BuildFormMenuFromMap(kFormMenuUserForms, kFormKindServer);
    fFormMap.BuildFormMenuFromMap(kFormMenuStationery, kFormKindStationery);
    // Recorded before the menu bar check, so the connection counts as last updated even without a
    // menu bar.
    spLastUpdated = this;
    if (!gMenuBar) return;
    // Without a server form the item keeps the menu description's text.
    if (fFormMap.CmdToFormID(kFormMenuUserForms) < 0) {
        unsigned char label[256];
        if (TQGetMenuString(label, 255, kCmdServerFormsAnchor, 0, 0, 0)) gMenuBar->SetMenuLabel(kFormMenuUserForms, label);
    }
    if (fSettingsDoc) {
        unsigned char name[256] = {};
        if (fSettingsDoc->GetFileName(name) == 0 && name[0]) {
            std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
            // A document named "Mail" gives the label "Mail Setup...", 4 + 9 = 13 bytes.
            text += kSetupItemSuffix;
            unsigned char label[256];
            CtoPstrncpy(label, text.c_str(), 255);
            gMenuBar->SetMenuLabel(kCmdServiceSetupItem, label);
        }
    }
}

int CQVClientConnObj::NewFormByCmd(long command, bool stationery, int16_t containerID, const int16_t* position,
                                   const uint8_t* windowInfo) {
    const int32_t formID = fFormMap.CmdToFormID(static_cast<int32_t>(command));
    if (formID < 0) return -1;
    int kind = kKindNewForm;
    // The user form range is tested first and wins over the stationery flag: command 11105 gives
    // kind 22 even with stationery set, 8000 gives 31 without it, and 1000 without it gives 12.
    if (command >= kFirstUserFormCmd && command <= kLastUserFormCmd)
        kind = kKindUserForm;
    else if (stationery || (command >= kFirstStationeryCmd && command <= kLastStationeryCmd))
        kind = kKindStationery;
    return NewFormByID(static_cast<int16_t>(formID), kind, 0, containerID, position, windowInfo);
}

int CQVClientConnObj::NewFormByID(int16_t formID, int kind, int16_t value, int16_t containerID,
                                  const int16_t* position, const uint8_t* windowInfo) {
    CResFile* previous = GetCurrentResFile();
    if (fSettingsDoc) fSettingsDoc->MakeCurrent();
    tFormInfo info{};
    int e = ReadFormInfo(FormKindOf(formID), formID, &info);
    // Stationery may have its template under its own resource kind, tried only after the kind
    // derived from the id has failed.
    if (e != 0 && kind == kKindStationery) e = ReadFormInfo(kFormKindStationery, formID, &info);
    TQSetCurrentResFile(previous);
    tReqData record{};
    static_assert(kNewFormRecordSize <= sizeof record.bytes);
    uint8_t* r = record.bytes;
    r[0] = static_cast<uint8_t>(kind);
    // A template that cannot be read does not stop the request: it goes out with an empty name and
    // the caller's value. A title of 30 bytes is cut to 23, filling bytes 3 to 25, and a non-zero
    // formValue replaces the caller's value.
    if (e == 0) {
        // The link translates the name into the server's charset.
        const int n = std::min<int>(info.title[0], kNewFormNameMax);
        r[2] = static_cast<uint8_t>(n);
        std::memcpy(r + 3, info.title + 1, static_cast<size_t>(n));
        if (info.formValue != 0) value = info.formValue;
    }
    HostPut16(r + 28, formID);
    HostPut16(r + 30, value);
    if (windowInfo) std::memcpy(r + 32, windowInfo, 10);
    if (position) {
        // The two coordinates go out in reverse order: position[1] at 42, position[0] at 44.
        HostPut16(r + 42, position[1]);
        HostPut16(r + 44, position[0]);
    }
    // Zero or a negative id, such as the -1 callers pass for no container, leaves both the flag
    // and the id zero.
    if (containerID > 0) {
        HostPut16(r + 46, 1);
        HostPut16(r + 48, containerID);
    }
    return SendZOV(kReqCreateObject, &record, false);
}
