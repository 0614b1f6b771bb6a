// The button classes: properties, presses, auto-repeat and the actions. The
// placement of icon and caption and the drawing are in button_draw.cpp.
#include "framework/forms/button.h"

#include <algorithm>
#include <cstring>

#include "foundation/debug_out.h"
#include "foundation/menudesc.h"
#include "foundation/sysservices.h"
#include "framework/exchange/urlprotocol.h"
#include "framework/forms/form.h"
#include "framework/graphics/icons.h"
#include "framework/windows/app.h"
#include "platform/winuser.h"

// Turns clicks and key presses on a button into an action, and keeps a button's stored settings in
// step with its attribute bits. A click goes through Click to DoButton, the virtual step that
// subclasses replace, while a button with AutoRepeat set acts from ButtonStillDown as it is held.
// Commands leave through PostButtonCommand, which hands them to the application, or
// RunButtonCommand, which calls the form directly; both refuse whole-program commands to a form
// built from a server template. The default-button state is held twice, in DefaultBtn and in an
// attribute bit, so code that changes one has to consider the other.
CPropertyRoot* ClassRegCButton() { return new CButton; }
CPropertyRoot* ClassRegURLButton() { return new URLButton; }
CPropertyRoot* ClassRegOpenFormButton() { return new OpenFormButton; }
CPropertyRoot* ClassRegCDuplicationButton() { return new CDuplicationButton; }
CPropertyRoot* ClassRegCDynamicTBButton() { return new CDynamicTBButton; }
CPropertyRoot* ClassRegCToolbarSpacer() { return new CToolbarSpacer; }

// The rows of a button's table after the box's: the string field's, then the
// button's own.
#define QV_BUTTON_ROWS(Class)                                                                             \
    {"h", kPropText, QV_PROPERTY_OFFSET(Class, h), 0, kFieldPropData},                                    \
    {"MaxChars", kPropInt32, QV_PROPERTY_OFFSET(Class, MaxChars), 0, kFieldPropMaxChars},                 \
    {"ResourceID", kPropInt16, QV_PROPERTY_OFFSET(Class, ResourceID), 0, kButtonPropResourceID},          \
    {"HelpID", kPropInt32, QV_PROPERTY_OFFSET(Class, HelpID), 0, kButtonPropHelpID},                      \
    {"AutoRepeat", kPropInt16, QV_PROPERTY_OFFSET(Class, AutoRepeat), 0, kButtonPropAutoRepeat},          \
    {"DefaultBtn", kPropInt16, QV_PROPERTY_OFFSET(Class, DefaultBtn), 0, kButtonPropDefaultBtn},          \
    {"BtnTextPosition", kPropInt16, QV_PROPERTY_OFFSET(Class, BtnTextPosition), 0,                        \
     kButtonPropBtnTextPosition},                                                                         \
    {"CanDisplayText", kPropInt16, QV_PROPERTY_OFFSET(Class, CanDisplayText), 0, kButtonPropCanDisplayText},

namespace {

// Commands that act on the whole program: quitting, the printer set-up, the
// preference forms, settings documents, logins and connections, the look of
// every form, and the toolbars of every window.
constexpr long kApplicationCommands[] = {
    1,                            // quit
    3, 325, 326,                  // open a settings document
    8,                            // printer set-up
    134, 149,                     // the print-layout and personal preference forms
    191, 193,                     // the session list, the service set-up
    267,                          // rebuild the application menus
    281, 282, 283, 287,           // login window, settings reload, logoff warning, background images
    327, 330, 341, 342, 345, 370, 371,  // connect, disconnect, bring every window forward
    401,                          // close the viewers marked for disposal
    450,                          // the 3-D look of every form
    645, 646, 647, 648,           // dock every window's toolbar
    650, 651, 652, 653, 654, 655, 656, 657, 658, 659, 660, 661, 662,  // show, hide, reload toolbars and status bars
    670, 675, 676,                // customise toolbars, refresh the frame's bars, drag a toolbar
};
// Both ends belong to the range: 7000 and 7099 count as application commands, while 7100 falls
// through to the list and is not found there.
constexpr long kConnectionFileFirst = 7000, kConnectionFileLast = 7099;  // edit a connection file

}  // namespace

// Decides by number alone, without looking at the button or form; the callers combine it with
// IsServerTemplate. A new command that reaches beyond its own form has to be added to the list, or
// buttons of server forms will be able to issue it.
bool IsApplicationCommand(long command) {
    if (command >= kConnectionFileFirst && command <= kConnectionFileLast) return true;
    return std::find(std::begin(kApplicationCommands), std::end(kApplicationCommands), command) !=
           std::end(kApplicationCommands);
}

// ---------------------------------------------------------------------------
// CButton
// ---------------------------------------------------------------------------
CButton::CButton() = default;

// Each class builds its own table because the offsets are worked out for the class named in the
// macro. The first row carries the class name and id rather than a field, and the row with a null
// name ends the table. The table is static, so the returned pointer stays valid after the call.
const tPropListItem* CButton::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CButton", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CButton)
        QV_BUTTON_ROWS(CButton)
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

// Accepts the class's own id and then asks the base, so a check for an ancestor's id also
// succeeds: a URLButton asked for 35 fails on its own 44 and matches here.
bool CButton::IsA(int32_t classId) const { return classId == kClassID || CStringField::IsA(classId); }

// The base call comes first because the code after it reads the members as they stand once the new
// value is in. Setting DefaultBtn then updates the attribute bit, and setting the attributes
// updates DefaultBtn to exactly 0 or 1.
int32_t CButton::SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) {
    const int32_t result = CStringField::SetProperty(id, data, length, kind);
    if (id == kButtonPropDefaultBtn) {
        if (DefaultBtn != 0) fAttributes |= kBoxDefaultButton;
        else fAttributes &= ~static_cast<uint32_t>(kBoxDefaultButton);
    } else if (id == kBoxPropAttrs) {
        DefaultBtn = (fAttributes & kBoxDefaultButton) != 0 ? 1 : 0;
    }
    return result;
}

int32_t CButton::SaveProperties(CPropertyStream* stream) {
    // A toolbar sets its buttons' captions from their commands at run time; while
    // the accelerators are loaded those captions are not the template's.
    if ((fState & kBoxStateOnToolbar) == 0 || gAccelTable.count < 1) return CStringField::SaveProperties(stream);
    // The caption handle is set aside, not disposed of, so the base saves the button without a
    // caption. It has to be put back before returning, or the button would lose its caption and
    // the handle its owner.
    const TQHandle caption = h;
    h = 0;
    const int32_t result = CStringField::SaveProperties(stream);
    h = caption;
    return result;
}

// Reconciles the two default-button settings once the records have ended, when both have their
// loaded values. Either one being set is enough to set the other; neither is cleared here.
int32_t CButton::PropertiesAllIn(CPropertyRoot* parent, int32_t reason) {
    const int32_t result = CStringField::PropertiesAllIn(parent, reason);
    if (reason == kAllInRecordsEnd) {
        if ((fAttributes & kBoxDefaultButton) != 0) DefaultBtn = 1;
        else if (DefaultBtn != 0) fAttributes |= kBoxDefaultButton;
    }
    return result;
}

// Makes room around a default button by growing a copy of the bounds 2 units on each side, so the
// caller's rectangle is untouched: 10, 10, 90, 30 becomes 8, 8, 92, 32. The sums are done in 64
// bits so they cannot overflow before ClampCoord sees them. Null bounds count as an all-zero
// rectangle.
int32_t CButton::IBox(uint32_t attributes, int16_t fieldId, const RECT* bounds) {
    RECT r = bounds != nullptr ? *bounds : RECT{};
    if ((attributes & kBoxDefaultButton) != 0) {
        r.left = ClampCoord(int64_t{r.left} - 2);
        r.top = ClampCoord(int64_t{r.top} - 2);
        r.right = ClampCoord(int64_t{r.right} + 2);
        r.bottom = ClampCoord(int64_t{r.bottom} + 2);
        DefaultBtn = 1;
    }
    return CStringField::IBox(attributes, fieldId, &r);
}

int CButton::SetLong(int32_t value) {
    // The high half of the value is dropped and the low half is read as signed: 0x00010005 gives
    // icon 5, and 0xFFFF gives -1.
    const auto icon = static_cast<int16_t>(value & 0xFFFF);
    if (icon != ResourceID) {
        ResourceID = icon;
        Inval(kDrawAll);
    }
    return 1;
}

// Null or empty text clears the button's own tooltip, after which GetToolTip falls back to the
// caption. Longer text is cut at 49 bytes, leaving the last byte of the array for the terminator.
void CButton::SetToolTip(const char* text) {
    if (text == nullptr) text = "";
    const size_t n = std::min<size_t>(std::strlen(text), kButtonToolTipMax);
    std::memcpy(fToolTip, text, n);
    fToolTip[n] = 0;
}

// The result is always terminated once the buffer is accepted, and the count leaves the terminator
// out. A size of 1 therefore gives an empty string and 0.
int32_t CButton::GetToolTip(char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return 0;
    if (fToolTip[0] != 0) {
        const int32_t n = std::min<int32_t>(static_cast<int32_t>(std::strlen(fToolTip)), size - 1);
        std::memcpy(buffer, fToolTip, static_cast<size_t>(n));
        buffer[n] = 0;
        return n;
    }
    // The clamp keeps the terminator inside the buffer whatever count GetText returns, including a
    // negative one.
    const int32_t n = std::clamp<int32_t>(GetText(buffer, size - 1), 0, size - 1);
    buffer[n] = 0;
    return n;
}

// Takes the command and icon records itself and passes other kinds to the string field. A negative
// length, or a null pointer with a positive length, is dropped before anything is read.
void CButton::SetExtraData(int16_t kind, const void* bytes, int32_t length) {
    if (length < 0 || (length > 0 && bytes == nullptr)) return;
    if (kind == kExtraButtonCommand) {
        // Other lengths leave the current command as it was, and the record is not passed on to
        // the base.
        if (length == 1 || length == 2 || length == 4) fCommand = FormLong(bytes, length);
        return;
    }
    if (kind == kExtraButtonIcon) {
        // The record is kept as stored: big-endian.
        if (length >= 20) {
            // The icon id is in bytes 18 and 19, high byte first, so at least 20 bytes are needed:
            // 0x01 followed by 0x2C gives 300. A shorter record leaves ResourceID alone but still
            // goes to the box below.
            const auto* p = static_cast<const uint8_t*>(bytes);
            ResourceID = static_cast<int16_t>((p[18] << 8) | p[19]);
            fMissingIconAsked = false;
        }
        CBox::SetExtraData(kind, bytes, length);
        return;
    }
    CStringField::SetExtraData(kind, bytes, length);
}

// Names the icon, not the caption, as the button's main property. The kind has to agree with the
// ResourceID row in the property table. Either pointer may be null.
void CButton::GetPrimaryProperty(int32_t* id, int32_t* kind) {
    if (id != nullptr) *id = kButtonPropResourceID;
    if (kind != nullptr) *kind = kPropInt16;
}

void CButton::Click(TQPoint) {
    if (gEvent.rightButton) return;
    if (AutoRepeat != 0) {
        // Making the first firing due now lets ButtonStillDown act on its first call with the
        // pointer inside, without waiting out a gap. The result of TrackButton is ignored because
        // the firings happen during the hold; running DoButton on release would add one more.
        fNextFiring = TQTickCount();
        fRepeatInterval = kAutoRepeatFirstGap;
        TrackButton();
        return;
    }
    // An ordinary button acts only when TrackButton reports a completed press.
    if (TrackButton()) DoButton();
}

// Only space and Return (13) press the button. It is drawn down, held for 10 ticks and drawn up
// again before the action runs, so nothing here touches the button after DoButton. An auto-repeat
// button acts once per key press, since this path does not use the repeat timing.
void CButton::DoKeyDown(int16_t character, int16_t key) {
    if (character != ' ' && key != 13) return;
    DrawButton(1);
    TQWait(kButtonKeyPressTicks);
    DrawButton(0);
    DoButton();
}

// Gives a toolbar button the default-button look when the cursor is updated over it. Protected
// buttons are left alone, and a button that already has the bit returns early, which avoids
// redrawing it on every call. DefaultBtn is not changed, so this is a matter of appearance only.
void CButton::UpdateCursor(TQPoint where) {
    CStringField::UpdateCursor(where);
    if ((fState & kBoxStateOnToolbar) == 0 || (fAttributes & (kBoxProtected | kBoxDefaultButton)) != 0) return;
    fAttributes |= kBoxDefaultButton;
    DrawImmediate(kDrawAll);
}

// Fires a held auto-repeat button whenever the next firing is due. It acts directly on fCommand
// instead of calling DoButton, so a subclass's own action is not used while repeating.
void CButton::ButtonStillDown(int inside) {
    if (AutoRepeat == 0) return;
    CForm* form = GetForm();
    if (form == nullptr) return;
    if (!inside) {
        // Leaving the button puts the gap back to 30 ticks but keeps the due time, so coming back
        // after that time fires at once and then starts again slowly.
        fRepeatInterval = kAutoRepeatFirstGap;
        return;
    }
    const long now = TQTickCount();
    if (now - fNextFiring < 0) return;
    fNextFiring = now + fRepeatInterval;
    // The gap just used is shortened for next time. From 30 the gaps run 30, 26, 22, 18, 14, 10, 6
    // and then stay at 4; the test against 8 stops the subtraction from going below 4.
    fRepeatInterval = fRepeatInterval >= 8 ? fRepeatInterval - kAutoRepeatStep : kAutoRepeatShortestGap;
    if (fCommand != 0) RunButtonCommand(fCommand);
    else form->ForceValidate(this);
}

// A button with no form skips the server-template test, so its command is still posted.
// PostCommand reports success as 0, which is turned round here so that 1 means posted.
int CButton::PostButtonCommand(long command, long argument) {
    CForm* form = GetForm();
    if (form != nullptr && form->IsServerTemplate() && IsApplicationCommand(command)) {
        TQprintf("A button of a server form may not post command %ld\n", command);
        return 0;
    }
    if (gApp == nullptr) return 0;
    return gApp->PostCommand(command, argument) == 0;
}

int CButton::RunButtonCommand(long command) {
    CForm* form = GetForm();
    if (form == nullptr) return 0;
    if (form->IsServerTemplate() && IsApplicationCommand(command)) {
        TQprintf("A button of a server form may not run command %ld\n", command);
        return 0;
    }
    // DoCommand reads no argument from its parameters, so the field id is passed in the global
    // gCmdArg. The old value is restored afterwards because this can run inside another command
    // that is still using its own.
    const long saved = gCmdArg;
    gCmdArg = fID;
    form->DoCommand(command);
    gCmdArg = saved;
    return 1;
}

void CButton::DoButton() {
    // Help has to be tested before the general case, since its command is also non-zero and would
    // otherwise be posted with the field id instead of opening HelpID.
    if (fCommand == kCmdButtonHelp) {
        if (gApp != nullptr) gApp->ShowHelpContext(static_cast<unsigned long>(HelpID));
        return;
    }
    if (fCommand != 0) {
        PostButtonCommand(fCommand, fID);
        return;
    }
    // With no command set, the press goes to the form, with this button as the trigger; without a
    // form nothing happens.
    if (CForm* form = GetForm()) form->ForceValidate(this);
}

// ---------------------------------------------------------------------------
// URLButton
// ---------------------------------------------------------------------------
URLButton::URLButton() {
    fCommand = kCmdURLButton;
    CanDisplayText = 1;
}

URLButton::~URLButton() {
    // The button owns the URL handle, which SetURL creates on first use.
    if (hURL != 0) TQDispose(&hURL);
}

const tPropListItem* URLButton::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"URLButton", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(URLButton)
        QV_BUTTON_ROWS(URLButton)
        {"hURL", kPropText, QV_PROPERTY_OFFSET(URLButton, hURL), 0, kURLButtonPropURL},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool URLButton::IsA(int32_t classId) const { return classId == kClassID || CButton::IsA(classId); }

// Goes straight to the box, passing over the step in CButton that leaves out the caption of a
// toolbar button.
int32_t URLButton::SaveProperties(CPropertyStream* stream) { return CBox::SaveProperties(stream); }

int32_t URLButton::GetURL(char* buffer, int32_t size) const {
    if (buffer == nullptr || size <= 0 || hURL == 0) return 0;
    // The count n goes in as the most that may be copied and is returned as TQHandleToPtr leaves
    // it. No terminator is added, so callers that need a C string must keep a byte for it.
    uint32_t n = std::min<uint32_t>(TQGetHandleSize(hURL), static_cast<uint32_t>(size));
    TQHandleToPtr(hURL, buffer, &n);
    return static_cast<int32_t>(n);
}

// Returns the length on success and -1 on bad arguments or a failed allocation or copy. The handle
// is created once and reused by later calls.
int32_t URLButton::SetURL(const char* text, int32_t length) {
    if (length < 0 || (length > 0 && text == nullptr)) return -1;
    if (hURL == 0) hURL = TQNewHandle(0);
    if (hURL == 0) return -1;
    if (TQPtrToXHandle(text, hURL, static_cast<uint32_t>(length)) != 0) return -1;
    return length;
}

int32_t URLButton::GetHelpText(char* buffer, int32_t size) { return GetURL(buffer, size); }

int32_t URLButton::GetToolTip(char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return 0;
    // The URL, so that the user sees where a press would go before pressing.
    const int32_t n = GetURL(buffer, size - 1);
    // A button with no URL shows the ordinary tooltip or caption. A size of 1 also comes here,
    // because it leaves no room for URL bytes, and gives an empty string.
    if (n <= 0) return CButton::GetToolTip(buffer, size);
    buffer[n] = 0;
    return n;
}

// Replaces the command action altogether, so fCommand plays no part in an ordinary press. A URL
// over 255 bytes is refused, not cut, since a shortened one could lead somewhere else.
void URLButton::DoButton() {
    if (hURL == 0) return;
    const uint32_t length = TQGetHandleSize(hURL);
    if (length < 1 || length > 255) return;
    // The zero fill supplies the terminator that GetURL does not write: 255 bytes fill indexes 0
    // to 254, and index 255 stays 0.
    char url[256] = {};
    GetURL(url, 255);
    TQOpenURL(url);
}

// ---------------------------------------------------------------------------
// OpenFormButton, CDuplicationButton, CDynamicTBButton
// ---------------------------------------------------------------------------
OpenFormButton::OpenFormButton() { fCommand = kCmdOpenNewForm; }

const tPropListItem* OpenFormButton::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"OpenFormButton", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(OpenFormButton)
        QV_BUTTON_ROWS(OpenFormButton)
        {"FormID", kPropInt32, QV_PROPERTY_OFFSET(OpenFormButton, FormID), 0, kOpenFormButtonPropFormID},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool OpenFormButton::IsA(int32_t classId) const { return classId == kClassID || CButton::IsA(classId); }

// Sends FormID where CButton would send the field id. Going through PostButtonCommand keeps the
// server-template rule in force even if SetExtraData has replaced the default command.
void OpenFormButton::DoButton() { PostButtonCommand(fCommand, FormID); }

const tPropListItem* CDuplicationButton::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CDuplicationButton", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CDuplicationButton)
        QV_BUTTON_ROWS(CDuplicationButton)
        {"DuplicationGroupID", kPropInt32, QV_PROPERTY_OFFSET(CDuplicationButton, DuplicationGroupID), 0,
         kDuplicationButtonPropGroupID},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CDuplicationButton::IsA(int32_t classId) const { return classId == kClassID || CButton::IsA(classId); }

// The class sets no command of its own here, so the one posted is whatever fCommand holds, for
// instance from SetExtraData.
void CDuplicationButton::DoButton() { PostButtonCommand(fCommand, DuplicationGroupID); }

CDynamicTBButton::CDynamicTBButton() { CanDisplayText = 1; }

// Does not delegate to the default constructor, so CanDisplayText has to be set in both for loaded
// and run-time buttons to behave alike.
CDynamicTBButton::CDynamicTBButton(int16_t iconID, long command, int) {
    ResourceID = iconID;
    fCommand = static_cast<int32_t>(command);
    CanDisplayText = 1;
}

const tPropListItem* CDynamicTBButton::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CDynamicTBButton", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CDynamicTBButton)
        QV_BUTTON_ROWS(CDynamicTBButton)
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CDynamicTBButton::IsA(int32_t classId) const { return classId == kClassID || CButton::IsA(classId); }

// ---------------------------------------------------------------------------
// CToolbarSpacer
// ---------------------------------------------------------------------------
const tPropListItem* CToolbarSpacer::GetPropertyTablePtr() const {
    // Leaves out the button rows because a spacer is a plain field with no caption, icon or
    // command; only its style follows the box's properties.
    static const tPropListItem table[] = {
        {"CToolbarSpacer", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CToolbarSpacer)
        {"SpacerStyle", kPropInt16, QV_PROPERTY_OFFSET(CToolbarSpacer, SpacerStyle), 0, kSpacerPropStyle},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

// Continues at CField, so a spacer does not pass a test for CButton even though it sits among
// buttons on a toolbar.
bool CToolbarSpacer::IsA(int32_t classId) const { return classId == kClassID || CField::IsA(classId); }
