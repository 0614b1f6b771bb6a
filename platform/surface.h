// The seam between windows and drawing: every top-level window owns a surface of
// 32-bit ARGB pixels (premultiplied, cairo's CAIRO_FORMAT_ARGB32 layout); a window
// device context draws into its top-level window's surface at the window's origin,
// clipped to the rectangles the window layer computes (its own area minus children
// and siblings, as the window styles ask).
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

QV_DECLARE_HANDLE(HDC);

struct QvSurface;

// A surface of width x height pixels, cleared to opaque white. Null when out of memory.
QvSurface* QvSurfaceCreate(int width, int height);
void QvSurfaceDestroy(QvSurface* surface);
// Resizes keeping the overlapping pixels; new pixels are opaque white.
bool QvSurfaceResize(QvSurface* surface, int width, int height);
int QvSurfaceWidth(const QvSurface* surface);
int QvSurfaceHeight(const QvSurface* surface);
// Row-major pixels, stride in bytes from QvSurfaceStride.
uint32_t* QvSurfacePixels(QvSurface* surface);
int QvSurfaceStride(const QvSurface* surface);
// Writes the surface (or a sub-rectangle; null for all) to a PNG file. True on success.
bool QvSurfaceWritePng(QvSurface* surface, const RECT* area, const char* utf8Path);

// A device context drawing into the surface. Device coordinates (0,0) are at
// `origin` in surface pixels; drawing is clipped to the union of the clip
// rectangles (in surface pixels). A null list with count 0 means the whole surface.
HDC QvCreateSurfaceDC(QvSurface* surface, POINT origin, const RECT* clipRects, int clipCount);
// Frees a DC made by QvCreateSurfaceDC (its selected objects stay with their owners).
void QvDeleteSurfaceDC(HDC dc);
