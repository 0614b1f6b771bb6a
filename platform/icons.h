// Icons: a colour image and an AND mask. Icon resources of a module hold the
// bytes of an icon file (an icon directory, then for each image a device-
// independent bitmap twice the image's height: the colour rows, then the mask).
#pragma once

#include "platform/resources.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};

inline constexpr UINT DI_MASK = 0x0001;
inline constexpr UINT DI_IMAGE = 0x0002;
inline constexpr UINT DI_NORMAL = 0x0003;
inline constexpr UINT DI_DEFAULTSIZE = 0x0008;

// The icon resource `name` of the module, its 32 x 32 image when it has one
// (else its first); null when there is none or its data is not a usable icon.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
// An icon from bitmaps; the caller keeps (and deletes) its own bitmaps.
HICON CreateIconIndirect(const ICONINFO* info);
// Copies of the icon's bitmaps, which the caller deletes.
BOOL GetIconInfo(HICON icon, ICONINFO* info);
BOOL DestroyIcon(HICON icon);
// Draws at (x, y), scaled to cx x cy (0: the icon's own size, or the system icon
// size with DI_DEFAULTSIZE): the mask is and-ed, the colour image exclusive-ored.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flicker, UINT flags);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

// Icons made from icon-file bytes (tests, and what the resource loader uses).
HICON QvCreateIconFromFile(const void* bytes, DWORD size);
// The number of live icons (tests check that icons are destroyed).
int QvLiveIconCount();
