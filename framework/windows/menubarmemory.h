// The memory menu bar: a menu bar that records what the command handlers enable
// and mark in a bit array instead of in real menus. The toolbar application
// swaps it in for gMenuBar while the focused chain updates its menus, and the
// toolbar buttons then read their states from it.
#pragma once

#include <cstdint>

#include "foundation/menubar.h"

// The positions of the items of a submenu that EnablePeers (command at `pos`,
// `kind`) takes: kind 0 from the command's item to the last, 1 from the first
// to the command's item, any other kind all.
void PeerItemRange(HMENU submenu, int pos, int kind, int* from, int* to);

class MemoryMenuBar : public CMenuBar {
public:
    // Commands 0 .. kLastCommand have two bits each, four to a byte.
    static constexpr int32_t kLastCommand = 11999;
    static constexpr int kStateBytes = 3001;
    // Marked font commands: 3999 several fonts, 4000 + local id one font.
    static constexpr int32_t kSeveralFonts = 3999;
    static constexpr int32_t kLastFontCommand = 4998;

    explicit MemoryMenuBar(CMenuBar* real);
    ~MemoryMenuBar() override;

    bool EnableCmd(int32_t command) override;
    bool DisableCmd(int32_t command) override;
    bool IsEnabled(int32_t command) override;
    void EnablePeers(int32_t command, int kind) override;
    bool CheckCmd(int32_t command) override;
    bool UnCheckCmd(int32_t command) override;
    void GetMenuLabel(int32_t command, StringPtr label, int16_t max) override;
    void TurnOffAll() override;
    bool IsChecked(int32_t command);

    int32_t GetMarkedFontCmd() const { return mMarkedFont; }
    CMenuBar* GetRealBar() const { return mReal; }
    void SetRealBar(CMenuBar* real) { mReal = real; }

private:
    bool SetBit(int32_t command, int bit, bool on);
    bool GetBit(int32_t command, int bit) const;

    CMenuBar* mReal;
    uint8_t* mState;
    int32_t mMarkedFont = 0;
};
