/*
 * Shows an extension instance in a pane by forwarding the framework's calls to the engine
 * gpCXEngine, which passes them to the instance. Bounds, drawing, clicks, keys and the save and
 * print commands take this path; without an instance or an engine they fall back to the base pane
 * or do nothing. Copy is handled by the pane itself, from its own picture. The instance's owner
 * points back at the pane, so that link is set on initialisation and cleared on destruction.
 */
#include "objects/extensionpane.h"

#include <algorithm>

#include "foundation/dialogs.h"
#include "foundation/errors.h"
#include "foundation/menubar.h"
#include "framework/windows/commands.h"
#include "objects/extension.h"
#include "platform/winuser.h"


int32_t CXEventModifiers() {
    int32_t modifiers = 0;
    // GetKeyState reports a held key in its high bit, hence the 0x8000 mask; the low bit is the
    // toggle state. Shift and Ctrl together give 0x0A00.
    if (GetKeyState(VK_SHIFT) & 0x8000) modifiers |= 0x0200;
    if (GetKeyState(VK_CONTROL) & 0x8000) modifiers |= 0x0800;
    if (GetKeyState(VK_MENU) & 0x8000) modifiers |= 0x0100;
    return modifiers;
}

CCXPane::~CCXPane() {
    if (fInstance && fInstance->GetOwner()) fInstance->GetOwner()->SetOwningPane(nullptr);
}

int CCXPane::ICCXPane(int id, RECT* bounds, CView* parent, CCommandHandler* boss, CCXInstance* instance) {
    fInstance = instance;
    if (instance) instance->SetOwnersPane(this);
    return IPane(id, bounds, parent, boss);
}

void CCXPane::GetDocBounds(RECT* r) {
    CPane::GetDocBounds(r);
    int16_t width = 0, height = 0;
    // A nonzero result leaves the rectangle CPane gave.
    if (fInstance && gpCXEngine && gpCXEngine->DoGetBounds(fInstance, &width, &height) == 0) *r = RECT{0, 0, width, height};
}

void CCXPane::Draw(RECT* update) {
    if (!fInstance || !gpCXEngine || !update) return;
    RECT dest{};
    GetDocBounds(&dest);
    gpCXEngine->DoDraw(fInstance, update, &dest);
}

void CCXPane::Click(TQPoint where) {
    Prepare();
    // Without an extension the click counts as not taken, so a selection can still start.
    const int32_t taken =
        fInstance && gpCXEngine ? gpCXEngine->DoClick(fInstance, POINT{where.x, where.y}, CXEventModifiers()) : 1;
    // A click the extension does not take, with the button held, selects a
    // part of the picture for Copy.
    if (taken != 0 && TQStillDown()) DoMarchAntClick(where);
    UnPrepare();
}

int CCXPane::CopyPicture() {
    RECT area{};
    GetDocBounds(&area);
    const RECT& marquee = GetMarquee();
    if (marquee.right > marquee.left && marquee.bottom > marquee.top) {
        area.left = std::max(area.left, marquee.left);
        area.top = std::max(area.top, marquee.top);
        area.right = std::min(area.right, marquee.right);
        area.bottom = std::min(area.bottom, marquee.bottom);
    }
    const int e = BitMapToClipboard(&area, area.right, area.bottom);
    if (e) TQReport(kErrCopyMemory, e, 0, "%s", "");
    return e;
}

void CCXPane::DoKeyDown(char character, char key) {
    if (fInstance && gpCXEngine) gpCXEngine->DoKeyDown(fInstance, character, key);
}

long CCXPane::DoCommand(long command) {
    if (command == kCmdCopy) {
        CopyPicture();
        return 1;
    }
    // A zero from the extension lets the command go on to CPane.
    if (fInstance && gpCXEngine && (command == kCmdSaveAs || command == kCmdSave || command == kCmdPrint) &&
        gpCXEngine->DoCommand(fInstance, command))
        return 1;
    return CPane::DoCommand(command);
}

void CCXPane::UpdateMenus() {
    if (fInstance && fInstance->GetExt() && gMenuBar) {
        const uint32_t flags = fInstance->GetExt()->Descriptor().flags;
        if (flags & kCXFlagSaveAs) gMenuBar->EnableCmd(kCmdSaveAs);
        if (flags & kCXFlagSave) gMenuBar->EnableCmd(kCmdSave);
        if (flags & kCXFlagPrint) gMenuBar->EnableCmd(kCmdPrint);
    }
    if (gMenuBar) gMenuBar->EnableCmd(kCmdCopy);
    CPane::UpdateMenus();
}

CCXBlobPane::~CCXBlobPane() {
    if (fOwnsInstance && fInstance) {
        CCXInstance* instance = fInstance;
        // Cleared before the delete because ~CCXPane runs next and would otherwise reach through
        // the deleted instance.
        fInstance = nullptr;
        delete instance;
    }
}

void CCXBlobPane::Draw(RECT* update) {
    if (fInstance) CCXPane::Draw(update);
}
