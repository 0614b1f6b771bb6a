// Internal state of the window layer shared by its source files (windows, painting,
// the queue, input and menus). Not for use outside platform/.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/window_display.h"
#include "platform/winuser.h"

namespace qvwin {

struct WndClass {
    std::string name;  // as registered
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int clsExtra = 0;
    int wndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSm = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    LPCSTR menuName = nullptr;  // integer id or a copy in menuNameText
    std::string menuNameText;
    std::vector<unsigned char> extra;
    int windows = 0;  // live windows of the class
    bool system = false;
};

struct Window {
    Window() = default;
    // A window still there when the window layer's state goes (at the program's
    // end, with windows that nothing closed) takes its pixels with it.
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND handle = nullptr;
    WndClass* cls = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string text;
    Window* parent = nullptr;  // the desktop for top-level windows
    Window* owner = nullptr;
    std::vector<Window*> children;  // z-order, topmost first
    RECT rect{};                    // window rectangle in the parent's client coordinates
    RECT normalRect{};              // restored rectangle (same coordinates)
    POINT minPos{-1, -1};
    POINT maxPos{-1, -1};
    bool restoreToMaximized = false;
    LONG_PTR id = 0;  // child id (GWL_ID)
    HMENU menu = nullptr;
    HMENU sysMenu = nullptr;
    LONG_PTR userData = 0;
    HINSTANCE instance = nullptr;
    std::vector<unsigned char> extra;
    HICON icons[2] = {nullptr, nullptr};
    // Painting: the invalid part of the client area.
    bool hasUpdate = false;
    RECT update{};                  // bounding box of the update region
    std::vector<RECT> updateParts;  // the update region: disjoint rectangles
    bool eraseNeeded = false;
    bool ncPaintNeeded = false;
    bool internalPaint = false;
    bool captionActive = false;
    bool redrawOff = false;
    QvSurface* surface = nullptr;  // top-level windows
    bool destroying = false;
    RECT lastClient{};  // client rectangle (parent coordinates) last reported
};

Window* Get(HWND hwnd);          // null for stale or null handles
Window* Desktop();
bool IsTopLevel(const Window* w);  // parent is the desktop
Window* TopLevelOf(Window* w);
LRESULT Send(Window* w, UINT msg, WPARAM wParam, LPARAM lParam);

// Geometry
POINT ClientOriginScreen(const Window* w);  // client (0,0) in screen coordinates
RECT WindowRectScreen(const Window* w);
RECT ClientRectLocal(const Window* w);     // client area in window coordinates (left/top = frame)
bool ReallyVisible(const Window* w);       // it and every ancestor visible
int FrameWidth(DWORD style, DWORD exStyle);
int FrameHeight(DWORD style, DWORD exStyle);

// Painting (window_paint.cpp)
void InvalidateClient(Window* w, const RECT* clientRect, bool erase, bool children);
void ValidateClient(Window* w, const RECT* clientRect);
Window* FindPaintWindow(HWND filter);  // next window needing WM_PAINT, front to back
void SurfaceFollowsWindow(Window* top);  // create/resize the top-level surface
void DropSurface(Window* top);
void Notify(Window* top, QvWindowChange change, const RECT* area);
void ForgetPaintState(Window* w);
// Sets the update region of w (client coordinates); its bounding box and
// whether any is left follow.
void SetUpdateParts(Window* w, std::vector<RECT> parts);
// Rectangle arithmetic of the painting code: emptiness, the intersection
// (all zero when empty), the union's bounding box and a moved copy.
bool Empty(const RECT& r);
RECT Intersect(const RECT& a, const RECT& b);
RECT Union(const RECT& a, const RECT& b);
RECT Offset(RECT r, int dx, int dy);
// Removes `cut` from every rectangle of the list.
void Subtract(std::vector<RECT>& list, const RECT& cut);
// The window's rectangle and its client area in the pixels of its top-level surface.
RECT SurfaceRect(Window* w);
RECT ClientSurfaceRect(Window* w);

// Queue (queue.cpp)
void RemoveWindowMessages(HWND hwnd);  // posted messages and timers of a dying window
void ResetQueue();
void QueueNoteWindowDestroyed(HWND hwnd);

// Input (input.cpp)
void InputWindowDestroyed(Window* w);
void ResetInputState();
void NoteMessageInput(UINT msg);

// Focus (window.cpp)
void FocusWindowDestroyed(Window* w);

// Menus (menu.cpp)
void ResetMenus();
int MenuBarHeight(Window* w);  // 0 when the window has no menu bar
void DestroyWindowMenus(Window* w);
HMENU MakeSystemMenu();

// Metrics (sysmetrics.cpp)
void ResetMetrics();

// Cursor objects (input.cpp)
void ResetCursors();

}  // namespace qvwin
