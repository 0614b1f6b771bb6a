// The state of the window layer shared by the files that implement its calls
// (window*.cpp): the windows and classes by handle and name, the desktop, focus,
// activation and capture, and the helpers those files have in common. Not for
// use outside platform/.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/window_internal.h"

namespace qvwin {

// Internal SWP flags reported in WM_WINDOWPOSCHANGED when the client area did not
// move or change size.
constexpr UINT kSwpNoClientSize = 0x0800;
constexpr UINT kSwpNoClientMove = 0x1000;

constexpr DWORD kErrorTopLevelChild = 1406;
constexpr DWORD kErrorClassHasWindows = 1412;
constexpr DWORD kErrorInvalidIndex = 1413;

struct State {
    std::unordered_map<uintptr_t, std::unique_ptr<Window>> windows;
    std::vector<std::unique_ptr<Window>> graveyard;  // destroyed, freed when no procedure runs
    std::map<std::string, std::unique_ptr<WndClass>> classes;  // upper-case name
    ATOM nextAtom = 0xC000;
    uintptr_t nextHandle = 0x10000;
    Window* desktop = nullptr;
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    int sendDepth = 0;
    // Window procedures handed out as 32-bit values by GetWindowLongA(GWL_WNDPROC).
    std::vector<WNDPROC> procTokens;
};

State& S();

bool EqualNoCase(const std::string& a, const char* b);
WndClass* FindClass(LPCSTR name);
// Frees destroyed windows once no window procedure runs any more.
void CollectGarbage();
int Width(const RECT& r);
int Height(const RECT& r);
RECT ClientRectParentCoords(const Window* w);
// Takes w out of its parent's children / puts it back after `after`.
void Unlink(Window* w);
void LinkAfter(Window* w, HWND after);
bool InSubtree(const Window* root, const Window* w);
WPARAM SizeKind(const Window* w);
void SendSizeMove(Window* w);
void GetMinMax(Window* w, MINMAXINFO* mmi);
HWND NextActivationCandidate(Window* leaving);

// The extra bytes of a class or window hold values of any size at any offset:
// the value of type T at index, false when it does not fit there.
template <class T>
bool ReadExtra(const std::vector<unsigned char>& extra, int index, T* value) {
    if (index < 0 || static_cast<size_t>(index) + sizeof(T) > extra.size()) return false;
    std::memcpy(value, extra.data() + index, sizeof(T));
    return true;
}

// Replaces the value of type T at index, handing back the one it held.
template <class T>
bool SwapExtra(std::vector<unsigned char>& extra, int index, T value, T* old) {
    if (!ReadExtra(extra, index, old)) return false;
    std::memcpy(extra.data() + index, &value, sizeof(T));
    return true;
}

// Positions (window_position.cpp).
BOOL DoSetWindowPos(Window* w, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
Window* ParentForPoints(HWND hwnd);
int Clamp16(int v);

// Focus and activation (window_focus.cpp).
void ApplyActivation(HWND newActive, WORD how);
void SetFocusTo(HWND hwnd);

// Destruction (window_create.cpp).
void DestroyTree(Window* w);

}  // namespace qvwin
