// Shared fixture of the drawing-layer tests: the layer started from a test INI
// file, and a white 32-bit memory surface made the current drawing target with
// the settings a window's Prepare gives it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "foundation/sysservices.h"
#include "framework/graphics/fontmapper.h"
#include "platform/resources.h"
#include "framework/graphics/drawing.h"
#include "platform/profile.h"
#include "platform/winuser.h"
#include "platform/wingdi.h"

namespace drawtest {

inline constexpr char kIni[] = "DRAWTEST.INI";

class DrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedIni_ = gpInifile;
        gpInifile = ini_;
        // Every key the layer reads starts absent.
        WritePrivateProfileStringA("QVSetup", nullptr, nullptr, ini_);
        // The program's own strings (the default font faces among them), and a
        // font table built from them.
        savedRes_ = gpAppResFile;
        appRes_ = new CWinResFile;
        ASSERT_EQ(appRes_->IByInstance(QvProgramInstance()), 0);
        gpAppResFile = appRes_;
        if (gpSystemFontMap) gpSystemFontMap->Dispose();
        gpSystemFontMap = nullptr;
        TQInitGfx();
        MakeTarget(200, 120);
    }

    void TearDown() override {
        DropTarget();
        TQUnInitGfx();
        QvSetReportedColorDepth(32);
        gSaveAsText = 0;
        gSaveAsTextProc = nullptr;
        gpInifile = savedIni_;
        gpAppResFile = savedRes_;
        if (appRes_) appRes_->Dispose();
        appRes_ = nullptr;
    }

    static void SetIni(const char* key, const char* value) { WritePrivateProfileStringA("QVSetup", key, value, kIni); }

    void MakeTarget(int w, int h) {
        DropTarget();
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateBitmap(w, h, 1, 32, nullptr);
        old_ = SelectObject(dc_, bitmap_);
        width_ = w;
        height_ = h;
        savedDC_ = gDC;
        gDC = dc_;
        Clear(RGB(255, 255, 255));
        TQBeginOffscreenDrawing(dc_);
    }

    void DropTarget() {
        if (!dc_) return;
        if (gPen) {
            SelectObject(dc_, GetStockObject(BLACK_PEN));
            DeleteObject(gPen);
            gPen = nullptr;
        }
        HGDIOBJ font = SelectObject(dc_, GetStockObject(SYSTEM_FONT));
        if (font && font != GetStockObject(SYSTEM_FONT)) DeleteObject(font);
        gLogFontChanged = 1;
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
        gDC = savedDC_;
        dc_ = nullptr;
    }

    void Clear(COLORREF c) {
        HBRUSH b = CreateSolidBrush(c);
        RECT r{0, 0, width_, height_};
        FillRect(dc_, &r, b);
        DeleteObject(b);
    }

    COLORREF Px(int x, int y) const { return GetPixel(dc_, x, y) & 0x00FFFFFF; }
    static COLORREF Sys(int index) { return GetSysColor(index) & 0x00FFFFFF; }

    // Number of pixels that are not white in the rect.
    int Ink(RECT r) const { return r.right - r.left > 0 ? (r.right - r.left) * (r.bottom - r.top) - Count(RGB(255, 255, 255), r) : 0; }

    // Number of pixels of colour c in the rect (all of the surface by default).
    int Count(COLORREF c, RECT r = {0, 0, 0, 0}) const {
        if (r.right == 0 && r.bottom == 0) r = RECT{0, 0, width_, height_};
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += Px(x, y) == c;
        return n;
    }

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    HDC savedDC_ = nullptr;
    int width_ = 0, height_ = 0;

private:
    char ini_[sizeof kIni] = "DRAWTEST.INI";
    char* savedIni_ = nullptr;
    CResFile* savedRes_ = nullptr;
    CWinResFile* appRes_ = nullptr;
};

}  // namespace drawtest
