// What the command walks of the editor's windows share: the end of the chain
// that records what falls through the editor, the commands of the real menus,
// and the ways into commands that are not menu items.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/contextmenu.h"
#include "framework/windows/menubarmemory.h"
#include "platform/winuser.h"

namespace edtest {

// The end of the chain above the editor: records what reaches it.
class Recorder : public CCommandHandler {
public:
    long DoCommand(long cmd) override {
        reached.push_back(cmd);
        return 0;
    }
    void DoStyle(int, TQTextStyle*) override { styled = true; }
    std::vector<long> reached;
    bool styled = false;
};

// The control bar's fields turn their values into these commands: alignment
// (field 1012) and the insert box (field 1060: signature, image, page break,
// horizontal line, marker, background image).
inline const std::set<int32_t> kControlBarCommands = {558, 559, 560, 355, 540, 555, 501, 700, 709};
// The find dialog's buttons.
inline const std::set<int32_t> kFindDialogCommands = {146, 527, 522, 524, 525};

inline void MenuCommands(HMENU menu, std::set<int32_t>* out) {
    for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            MenuCommands(sub, out);
            continue;
        }
        if (!(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR))
            out->insert(int32_t(GetMenuItemID(menu, static_cast<UINT>(i))));
    }
}

// A command's menu label, empty when it has none.
inline std::string MenuLabel(int32_t command) {
    Str255 label{};
    if (!TQGetMenuString(label, 255, command, 0, 0, 0)) return {};
    return std::string(reinterpret_cast<const char*>(label + 1), label[0]);
}

// What `focus` and the handlers up to `top` enable, `top`'s boss detached as
// for a context menu: on the real menus, or the right-click menu's items.
// The commands named as the first of a group of peers (a group that exists
// only as a menu of the real bar).
class PeerRecordingBar : public MemoryMenuBar {
public:
    explicit PeerRecordingBar(CMenuBar* real) : MemoryMenuBar(real) {}
    void EnablePeers(int32_t command, int kind) override {
        peers.insert(command);
        MemoryMenuBar::EnablePeers(command, kind);
    }
    std::set<int32_t> peers;
};

inline std::set<int32_t> EnabledBy(CCommandHandler* focus, CCommandHandler* top, CMenuBar* real, int rightButton,
                                   std::set<int32_t>* peers = nullptr) {
    PeerRecordingBar memory(real);
    CMenuBar* saved = gMenuBar;
    gMenuBar = &memory;
    memory.TurnOffAll();
    gEvent.rightButton = rightButton;
    CCommandHandler* boss = top->GetBoss();
    top->ICommandHandler(nullptr);
    focus->UpdateMenus();
    top->ICommandHandler(boss);
    gEvent.rightButton = 0;
    gMenuBar = saved;
    if (peers) *peers = memory.peers;
    std::set<int32_t> on;
    for (int32_t c = 1; c <= MemoryMenuBar::kLastCommand; ++c)
        if (memory.IsEnabled(c)) on.insert(c);
    return on;
}

inline std::set<int32_t> RightClickMenu(CCommandHandler* focus, CCommandHandler* top, CMenuBar* real) {
    CRightMouseMenuBar popup;
    std::set<int32_t> items;
    if (popup.IRightMouseMenuBar(real) != 0) return items;
    CMenuBar* saved = gMenuBar;
    gMenuBar = &popup;
    gEvent.rightButton = 1;
    CCommandHandler* boss = top->GetBoss();
    top->ICommandHandler(nullptr);
    focus->UpdateMenus();
    top->ICommandHandler(boss);
    gEvent.rightButton = 0;
    gMenuBar = saved;
    MenuCommands(popup.GetPopup(), &items);
    return items;
}

}  // namespace edtest
