// Icons by resource id (colour icons first, the program's icons as fallback),
// bitmap and picture resources, and transparent bitmaps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/tqtypes.h"
#include "framework/graphics/drawing.h"
#include "platform/winuser.h"

// Icon drawing flags: stretch to the rect; the other bits pick the selected and
// disabled looks of colour icons.
inline constexpr int kIconStretch = 0x100;
// Bitmap drawing modes.
inline constexpr int kDrawSelected = 0x80;
inline constexpr int kDrawTransparent = 0x200;
// The icon drawn when an id has none of its own.
inline constexpr int16_t kFallbackIconID = 12727;
// Rects this small or smaller on either side take the small colour icon first.
inline constexpr int kSmallIconLimit = 24;

// The picture layer's drawing of a colour icon (the icon data of a 'cicn'
// resource) into a rect with flags, and of a 'PICT' resource; each answers 0 when
// it did not draw. Until the picture layer installs them, none are drawn.
using TQDrawColourIconProc = int (*)(TQHandle icon, const RECT* rect, int flags);
extern TQDrawColourIconProc gDrawColourIconProc;
using TQDrawPictureProc = int (*)(TQHandle picture, const RECT* rect, int mode);
extern TQDrawPictureProc gDrawPictureProc;

// Draws icon `id` in the rect (colour icon, else the program's icon).
void TQDrawIcon(const RECT* rect, int16_t id, int flags);
// Draws a colour icon already loaded; 1 when drawn.
int TQDrawIcon(TQHandle colourIcon, const RECT* rect, int flags);
TQHandle TQGetMacIcon(int16_t id);
// Draws the program's icon `id` (or the fallback icon); 1 when there was one.
int TQDrawWindowsIcon(const RECT* rect, int16_t id, int flags);
// The program's icon `id`, else the fallback icon; the caller destroys it.
HICON TQGetWindowsIcon(int16_t id);
// 1 and (0, 0, width, height) of the colour icon of the id (sign ignored);
// else 0 and 32 x 32.
int TQGetResourceIconRect(RECT* out, int16_t id);
// Draws the icon centred on a point, at full size for shift 1 and half size for
// shift 2; 0 when the id has no colour icon.
int TQDrawCenteredIcon(TQPoint where, int16_t id, int flags, int shift);
// A base icon with an overlay on it; 1 when both were drawn.
int TQDrawBlittedIcon(TQPoint where, int16_t baseID, int16_t overlayID, int shift);

void TQDrawResourcePicture(const RECT* rect, int16_t id, int mode);
void TQDrawResourcePictureByName(const RECT* rect, ConstStringPtr name, int mode);
int TQGetResourcePictureRectByName(ConstStringPtr name, RECT* out);
void DrawBitmap(const RECT* rect, HBITMAP bitmap, int mode, int stretch);
// Draws the bitmap with one colour transparent; the bitmap itself is changed.
void DrawTransparentBitmap(HDC dc, HBITMAP bitmap, int x, int y, COLORREF transparent);
// A bitmap of a packed DIB of `length` bytes; null when the header or the sizes
// do not fit the data.
HBITMAP DIBToBmp(HDC dc, const void* dib, size_t length);
HBITMAP LoadDIBitmap(HDC dc, HINSTANCE module, LPCSTR name);
// The program's bitmap resource by id, or by name (cut to 79 characters).
HBITMAP LoadTheBitmap(int16_t id, ConstStringPtr name);
