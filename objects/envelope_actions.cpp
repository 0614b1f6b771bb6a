// What the user does on a form, reported to the server as form actions when
// the form's options ask for them: focus changes, clicks and keystrokes on the
// server's own fields. A password box's keystrokes never leave the program,
// and traces never carry the characters typed.
#include <cstdint>
#include <cstring>

#include "client/clientobject.h"
#include "client/conn_codes.h"
#include "client/connobject.h"
#include "foundation/debug_out.h"
#include "framework/forms/field.h"
#include "framework/windows/wind.h"
#include "objects/envelope.h"

namespace {

constexpr const char* const kActionNames[] = {
    "KeyboardGotFocus", "MouseGotFocus", "WindowGotFocus", "CodeGotFocus", "WindowLostFocus",
    "SingleClick",      "DoubleClick",   "faKeystroke",    "FormGotFocus", "FormLostFocus",
    "FormSingleClick",  "FormDoubleClick", ""};
constexpr int16_t kLastAction = 12;

bool TakesNames(int16_t field) { return CEnvelope::IsNameField(field) || (field >= 45 && field <= 54); }

}  // namespace

bool CEnvelope::ReportsAction(CBox* box, int16_t action, int16_t field) {
    switch (action) {
        case kActionFocusByTab:
        case kActionFocusByClick:
        case kActionFormGotFocus:
        case kActionFocusByProgram:
        case kActionFormLostFocus:
            // A name line taking or losing the focus gives up the default
            // button, whatever the options say.
            if (TakesNames(field)) SetDefaultBtn(0, 0);
            return (fOptions & kOptionReportFocus) != 0;
        case kActionClick:
        case kActionClickEmpty:
        case kActionDoubleClickEmpty:
            return (fOptions & kOptionReportClicks) != 0;
        case kActionDoubleClick:
            return (fOptions & kOptionReportClicks) != 0 && !(box && box->IsA(kFixedListClassID));
        case kActionKey:
            // What is typed into a password box is nobody else's business.
            return (fOptions & kOptionReportKeys) != 0 && !(box && (box->GetAttrs() & kBoxPassword) != 0);
        case kActionTabChosen:
            return true;
        default:
            return false;
    }
}

void CEnvelope::FormActionHook(CBox* box, tFormActionInfo* info) {
    if (!info || !GetWind() || !fObject || fObject->GetObjID() == -1) return;
    const int16_t action = info->action;
    if (action < 0 || action > kLastAction) return;
    // The target: the box's field and line; the form itself is field 8009,
    // line 0 (line -1 when there is no box at all).
    int16_t field = kFormActionField, line = -1;
    if (box == GetPaneBox()) {
        line = 0;
    } else if (box) {
        GetFldIdAndSubFld(box, &field, &line);
        if (field < 0) field = box->GetID();
    }
    if (!ReportsAction(box, action, field)) return;
    if (action <= kActionFormLostFocus) {
        if (box)
            TQprintf("FocusHasChanged:pBox:%lx ID:%d\n", reinterpret_cast<unsigned long>(box),
                     static_cast<int>(box->GetID()));
        else
            TQprintf("FocusHasChanged(NULL)\n");
    }
    // The trace names the key but never the character.
    TQprintf("Action:%s MouseX:%d MouseY:%d VirtKey:%d Char:%d ShiftState:%d When:%ld\n", kActionNames[action],
             static_cast<int>(info->x), static_cast<int>(info->y), 0, 0, static_cast<int>(info->modifiers),
             static_cast<long>(info->ticks));
    if (field < 1000) return;
    CQVConnObject* conn = fObject->GetCQVConnObj();
    if (!conn || conn->GetSessionState() != kStateLoggedIn || !conn->GetLCB()) return;
    // Six 16-bit members and the time, in host order: the object puts them in
    // the server's order.
    uint8_t data[16];
    const int16_t members[] = {action, info->x, info->y, info->modifiers, info->character, info->key};
    std::memcpy(data, members, sizeof members);
    std::memcpy(data + sizeof members, &info->ticks, 4);
    fObject->SendFieldDataToServer(field, line, data, sizeof data, kFDRect117);
}
