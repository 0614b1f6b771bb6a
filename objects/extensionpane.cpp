#include "objects/extensionpane.h"

#include "foundation/dialogs.h"
#include "foundation/menubar.h"
#include "framework/windows/commands.h"
#include "objects/extension.h"
#include "platform/winuser.h"

namespace {


}  // namespace

int32_t CXEventModifiers() {
    int32_t modifiers = 0;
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
    if (fInstance && gpCXEngine) gpCXEngine->DoClick(fInstance, POINT{where.x, where.y}, CXEventModifiers());
    UnPrepare();
}

void CCXPane::DoKeyDown(char character, char key) {
    if (fInstance && gpCXEngine) gpCXEngine->DoKeyDown(fInstance, character, key);
}

long CCXPane::DoCommand(long command) {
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
    CPane::UpdateMenus();
}

CCXBlobPane::~CCXBlobPane() {
    if (fOwnsInstance && fInstance) {
        CCXInstance* instance = fInstance;
        fInstance = nullptr;
        delete instance;
    }
}

void CCXBlobPane::Draw(RECT* update) {
    if (fInstance) CCXPane::Draw(update);
}
