/*
 * Records enabled and checked commands as bits in an array, so that menu updating code can run
 * without touching a real menu. The command methods go through SetBit and GetBit, which refuse ids
 * out of range and a failed allocation. The real bar is consulted only for labels and for finding
 * a command's neighbours.
 */
#include "framework/windows/menubarmemory.h"

#include <cstring>
#include <new>

void PeerItemRange(HMENU submenu, int pos, int kind, int* from, int* to) {
    *from = 0;
    *to = GetMenuItemCount(submenu) - 1;
    if (kind == 0)
        *from = pos;
    else if (kind == 1)
        *to = pos;
}

MemoryMenuBar::MemoryMenuBar(CMenuBar* real) : mReal(real), mState(new (std::nothrow) uint8_t[kStateBytes]) {
    if (mState) std::memset(mState, 0, kStateBytes);
}

MemoryMenuBar::~MemoryMenuBar() { delete[] mState; }

bool MemoryMenuBar::SetBit(int32_t command, int bit, bool on) {
    if (!mState || command < 0 || command > kLastCommand) return false;
    // Each command has an enabled bit and, above it, a checked bit. Checking 4001 uses byte 1000
    // and bit 2 * 1 + 1 = 3, so the mask is 8.
    const uint8_t mask = static_cast<uint8_t>(1u << (2 * (command % 4) + bit));
    if (on)
        mState[command / 4] |= mask;
    else
        mState[command / 4] &= static_cast<uint8_t>(~mask);
    return true;
}

bool MemoryMenuBar::GetBit(int32_t command, int bit) const {
    if (!mState || command < 0 || command > kLastCommand) return false;
    return (mState[command / 4] >> (2 * (command % 4) + bit)) & 1;
}

bool MemoryMenuBar::EnableCmd(int32_t command) { return SetBit(command, 0, true); }
bool MemoryMenuBar::DisableCmd(int32_t command) { return SetBit(command, 0, false); }
bool MemoryMenuBar::IsEnabled(int32_t command) { return GetBit(command, 0); }
bool MemoryMenuBar::IsChecked(int32_t command) { return GetBit(command, 1); }
bool MemoryMenuBar::UnCheckCmd(int32_t command) { return SetBit(command, 1, false); }

bool MemoryMenuBar::CheckCmd(int32_t command) {
    if (!SetBit(command, 1, true)) return false;
    // The last font command checked is the one remembered.
    if (command >= kSeveralFonts && command <= kLastFontCommand) mMarkedFont = command;
    return true;
}

void MemoryMenuBar::TurnOffAll() {
    if (mState) std::memset(mState, 0, kStateBytes);
}

void MemoryMenuBar::EnablePeers(int32_t command, int kind) {
    if (!mReal) return;
    HMENU sub = nullptr;
    int pos = LocateCommand(mReal->GetMenuHandle(), command, &sub);
    if (pos < 0 || !sub) return;
    int from, to;
    PeerItemRange(sub, pos, kind, &from, &to);
    for (int i = from; i <= to; ++i) {
        UINT id = GetMenuItemID(sub, i);
        // GetMenuItemID gives -1 for an item that opens a submenu and 0 for a separator; neither
        // is a command.
        if (id != static_cast<UINT>(-1) && id != 0) EnableCmd(static_cast<int32_t>(id));
    }
}

void MemoryMenuBar::GetMenuLabel(int32_t command, StringPtr label, int16_t max) {
    if (mReal) {
        mReal->GetMenuLabel(command, label, max);
    } else if (label) {
        label[0] = 0;
    }
}
