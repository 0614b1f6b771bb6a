// Helpers shared by the drawing-layer tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wingdi.h"

namespace gditest {

// A memory DC with a 32-bit bitmap of w x h pixels filled with `fill`.
struct MemDC {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    MemDC(int w, int h, COLORREF fill = RGB(255, 255, 255), int bpp = 32);
    ~MemDC();
    MemDC(const MemDC&) = delete;
    MemDC& operator=(const MemDC&) = delete;
    COLORREF Px(int x, int y) const { return GetPixel(dc, x, y); }
};

// Selects the pinned fonts before any font is used (idempotent).
void PinFonts();

// Reads an RGBA PNG; false when unreadable.
bool ReadPng(const std::string& path, int& w, int& h, std::vector<uint32_t>& rgba);

}  // namespace gditest
