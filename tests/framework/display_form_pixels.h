// Pixels of a form on the screen and in its window's surface, for display
// tests that check a form is shown as it was drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/forms/form.h"
#include "platform/surface.h"
#include "platform/winuser.h"
#include "tests/support/display_session.h"

namespace fwtest {

class FormPixels {
public:
    FormPixels(CForm* form, HWND top) : fForm(form), fTop(top) {}

    // The colour the window drew at a point of the form (0xRRGGBB).
    uint32_t Drawn(int x, int y) const {
        POINT p{x, y};
        ClientToScreen(fForm->GetWindHnd(), &p);
        RECT tr;
        GetWindowRect(fTop, &tr);
        QvSurface* s = QvWindowSurface(fTop);
        return QvSurfacePixels(s)[static_cast<size_t>(p.y - tr.top) * (QvSurfaceStride(s) / 4) + (p.x - tr.left)] &
               0xFFFFFFu;
    }

    // The colour the last grab saw at a point of the form; 0xFFFFFFFF off screen.
    uint32_t Shown(int x, int y) const {
        POINT p{x, y};
        ClientToScreen(fForm->GetWindHnd(), &p);
        return p.x >= 0 && p.y >= 0 && p.x < fWidth && p.y < fHeight
                   ? fScreen[static_cast<size_t>(p.y) * fWidth + p.x] & 0xFFFFFFu
                   : 0xFFFFFFFFu;
    }

    // The box's rectangle holds ink of its own: more than one colour.
    bool Inked(int16_t id) const {
        const RECT& b = fForm->GetBoxPtr(id)->GetFullBounds();
        const uint32_t first = Drawn(b.left, b.top);
        for (int y = b.top; y < b.bottom; ++y)
            for (int x = b.left; x < b.right; ++x)
                if (Drawn(x, y) != first) return true;
        return false;
    }

    // Grabs the screen, up to ten times while the display catches up, until
    // every third pixel of the boxes shows what the window drew: true then.
    bool ScreenMatches(const std::vector<int16_t>& ids) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            qvtest::RunMessages(200);
            if (!qvtest::GrabScreen(fScreen, fWidth, fHeight)) return false;
            bool same = true;
            for (int16_t id : ids) {
                const RECT& b = fForm->GetBoxPtr(id)->GetFullBounds();
                for (int y = b.top; y < b.bottom && same; y += 3)
                    for (int x = b.left; x < b.right && same; x += 3)
                        if (Shown(x, y) != Drawn(x, y)) same = false;
            }
            if (same) return true;
        }
        return false;
    }

private:
    CForm* fForm;
    HWND fTop;
    std::vector<uint32_t> fScreen;
    int fWidth = 0, fHeight = 0;
};

}  // namespace fwtest
