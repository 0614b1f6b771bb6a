// System metrics, system colours and their brushes, the work area and the
// reported Windows version. The metrics are those of the classic 4.x look at
// 96 dots per inch; the screen is 1280 x 1024 unless a test or the display
// backend sets it.
#include <map>

#include "platform/wingdi.h"
#include "platform/window_internal.h"

namespace qvwin {
// Called by ResetMetrics and QvSetScreenSize after the new size is stored, so a size query made
// from inside it already gets the new screen.
void DesktopResized();
}

namespace {

// The pointer's rest on a menu item before its sub-menu opens, as the
// desktop's own menus wait by default.
constexpr DWORD kMenuShowDelayMs = 400;

// The state behind the queries and setters below: one instance for the whole process, reached
// through M().
struct Metrics {
    int screenW = 1280;
    int screenH = 1024;
    bool workAreaSet = false;
    // Meaningful only while workAreaSet is true. Otherwise the work area is worked out from the
    // screen size at each query, so it follows a resize.
    RECT workArea{};
    // Metric index to forced value. An override stands alone: forcing SM_CXSCREEN to 800 leaves
    // screenW, the work area and the metrics derived from screenW as they were.
    std::map<int, int> overrides;
    // Indexed by COLOR_ value, with null entries until a brush is first asked for. The last named
    // colour sets the array size, so an index must be range-checked before use.
    HBRUSH brushes[COLOR_GRADIENTINACTIVECAPTION + 1] = {};
    COLORREF brushColors[COLOR_GRADIENTINACTIVECAPTION + 1] = {};
};

// A function-local static is built on the first call, so the metrics can be used even while other
// files' globals are still being constructed.
Metrics& M() {
    static Metrics m;
    return m;
}

// Packs red into the lowest byte: Rgb(255, 255, 225) is 0x00E1FFFF. Each part must be 0 to 255, or
// it spills into its neighbour.
constexpr COLORREF Rgb(int r, int g, int b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}

// An unknown index gives 0, which is also black, so the result can't tell the two apart.
COLORREF DefaultColor(int index) {
    switch (index) {
        case COLOR_SCROLLBAR: return Rgb(192, 192, 192);
        case COLOR_BACKGROUND: return Rgb(0, 128, 128);
        case COLOR_ACTIVECAPTION: return Rgb(0, 0, 128);
        case COLOR_INACTIVECAPTION: return Rgb(128, 128, 128);
        case COLOR_MENU: return Rgb(192, 192, 192);
        case COLOR_WINDOW: return Rgb(255, 255, 255);
        case COLOR_WINDOWFRAME: return Rgb(0, 0, 0);
        case COLOR_MENUTEXT: return Rgb(0, 0, 0);
        case COLOR_WINDOWTEXT: return Rgb(0, 0, 0);
        case COLOR_CAPTIONTEXT: return Rgb(255, 255, 255);
        case COLOR_ACTIVEBORDER: return Rgb(192, 192, 192);
        case COLOR_INACTIVEBORDER: return Rgb(192, 192, 192);
        case COLOR_APPWORKSPACE: return Rgb(128, 128, 128);
        case COLOR_HIGHLIGHT: return Rgb(0, 0, 128);
        case COLOR_HIGHLIGHTTEXT: return Rgb(255, 255, 255);
        case COLOR_BTNFACE: return Rgb(192, 192, 192);
        case COLOR_BTNSHADOW: return Rgb(128, 128, 128);
        case COLOR_GRAYTEXT: return Rgb(128, 128, 128);
        case COLOR_BTNTEXT: return Rgb(0, 0, 0);
        case COLOR_INACTIVECAPTIONTEXT: return Rgb(192, 192, 192);
        case COLOR_BTNHIGHLIGHT: return Rgb(255, 255, 255);
        case COLOR_3DDKSHADOW: return Rgb(0, 0, 0);
        case COLOR_3DLIGHT: return Rgb(223, 223, 223);
        case COLOR_INFOTEXT: return Rgb(0, 0, 0);
        case COLOR_INFOBK: return Rgb(255, 255, 225);
        case COLOR_HOTLIGHT: return Rgb(0, 0, 255);
        case COLOR_GRADIENTACTIVECAPTION: return Rgb(16, 132, 208);
        case COLOR_GRADIENTINACTIVECAPTION: return Rgb(181, 181, 181);
        // The menu bar (index 30); the classic look gives it the menu colour.
        case 30: return Rgb(192, 192, 192);
        default: return 0;
    }
}

// The built-in value when there is no override. Screen-based metrics are computed at each call, so
// nothing has to be refreshed after a resize.
int DefaultMetric(int index) {
    const Metrics& m = M();
    switch (index) {
        case SM_CXSCREEN: return m.screenW;
        case SM_CYSCREEN: return m.screenH;
        case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: return 16;
        case SM_CYVTHUMB: case SM_CXHTHUMB: return 16;
        case SM_CYCAPTION: return 19;
        case SM_CXBORDER: case SM_CYBORDER: return 1;
        case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
        case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
        case SM_CYMENU: return 19;
        case SM_CXFULLSCREEN: return m.screenW;
        // The screen less one caption height: 1024 - 19 = 1005. The 19 is a literal, so overriding
        // SM_CYCAPTION doesn't change this.
        case SM_CYFULLSCREEN: return m.screenH - 19;
        case SM_MOUSEPRESENT: return 1;
        case SM_CXMIN: case SM_CXMINTRACK: return 112;
        case SM_CYMIN: case SM_CYMINTRACK: return 27;
        case SM_CXSIZE: case SM_CYSIZE: return 18;
        case SM_CXFRAME: case SM_CYFRAME: return 4;
        case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
        case SM_CXICONSPACING: case SM_CYICONSPACING: return 75;
        case SM_CMOUSEBUTTONS: return 3;
        case SM_CXEDGE: case SM_CYEDGE: return 2;
        case SM_CXMINSPACING: return 160;
        case SM_CYMINSPACING: return 24;
        case SM_CXSMICON: case SM_CYSMICON: return 16;
        case SM_CYSMCAPTION: return 15;
        case SM_CXSMSIZE: case SM_CYSMSIZE: return 13;
        case SM_CXMENUSIZE: case SM_CYMENUSIZE: return 18;
        case SM_CXMINIMIZED: return 160;
        case SM_CYMINIMIZED: return 24;
        case SM_CXMAXTRACK: return m.screenW + 12;
        case SM_CYMAXTRACK: return m.screenH + 12;
        // A maximized window hangs its 4-pixel frame off both sides of the screen, hence 1280 + 2
        // * 4 = 1288.
        case SM_CXMAXIMIZED: return m.screenW + 8;
        case SM_CYMAXIMIZED: return m.screenH + 8;
        case SM_NETWORK: return 1;
        case SM_CXDRAG: case SM_CYDRAG: return 4;
        case SM_CXMENUCHECK: case SM_CYMENUCHECK: return 13;
        case SM_MOUSEWHEELPRESENT: return 1;
        default: return 0;
    }
}

}  // namespace

namespace qvwin {
// Returns to the start-up values but keeps the cached brushes, whose handles callers may still
// hold.
void ResetMetrics() {
    Metrics& m = M();
    m.screenW = 1280;
    m.screenH = 1024;
    m.workAreaSet = false;
    m.overrides.clear();
    DesktopResized();
}
}  // namespace qvwin

// The override is looked up by raw index before the defaults, so even an index DefaultMetric
// doesn't know can be given a value.
int GetSystemMetrics(int index) {
    const Metrics& m = M();
    auto it = m.overrides.find(index);
    if (it != m.overrides.end()) return it->second;
    return DefaultMetric(index);
}

// Stores the value unchecked; 0 is a real override, not a removal. DesktopResized is not called,
// even for a screen metric.
void QvSetSystemMetric(int index, int value) { M().overrides[index] = value; }

// Drops only the overrides. The screen size and work area stay, unlike in ResetMetrics.
void QvResetSystemMetrics() { M().overrides.clear(); }

// Each dimension falls back on its own: (800, 0) gives 800 x 1024. A work area set explicitly is
// kept as it is.
void QvSetScreenSize(int width, int height) {
    Metrics& m = M();
    m.screenW = width > 0 ? width : 1280;
    m.screenH = height > 0 ? height : 1024;
    // Display DCs report the same screen.
    QvSetReportedScreenSize(m.screenW, m.screenH);
    qvwin::DesktopResized();
}

DWORD GetSysColor(int index) { return DefaultColor(index); }

// Hands out one shared brush per colour, so callers must not delete it: later calls return the
// same handle.
HBRUSH GetSysColorBrush(int index) {
    Metrics& m = M();
    if (index < 0 || index > COLOR_GRADIENTINACTIVECAPTION) return nullptr;
    COLORREF c = DefaultColor(index);
    // If CreateSolidBrush fails, the null entry makes the next call try again. The colour check
    // would replace a brush made for a different colour.
    if (!m.brushes[index] || m.brushColors[index] != c) {
        // Brushes live as long as the program, like stock objects.
        m.brushes[index] = CreateSolidBrush(c);
        m.brushColors[index] = c;
    }
    return m.brushes[index];
}

// The second and fourth parameters are ignored, and an action not listed here returns FALSE.
BOOL SystemParametersInfoA(UINT action, UINT, void* pvParam, UINT) {
    Metrics& m = M();
    switch (action) {
        case SPI_GETWORKAREA: {
            if (!pvParam) return FALSE;
            auto* r = static_cast<RECT*>(pvParam);
            *r = m.workAreaSet ? m.workArea : RECT{0, 0, m.screenW, m.screenH};
            return TRUE;
        }
        // A null pointer goes back to the whole screen. A given rectangle is stored without being
        // checked against the screen.
        case SPI_SETWORKAREA: {
            if (!pvParam) {
                m.workAreaSet = false;
                return TRUE;
            }
            m.workArea = *static_cast<const RECT*>(pvParam);
            m.workAreaSet = true;
            return TRUE;
        }
        case SPI_GETMENUSHOWDELAY:
            if (!pvParam) return FALSE;
            *static_cast<DWORD*>(pvParam) = kMenuShowDelayMs;
            return TRUE;
        default:
            return FALSE;
    }
}

// The low byte is the major version (4), the next byte the minor (0), and the high word the build:
// 0x0565 = 1381.
DWORD GetVersion() {
    // Version 4.0 of the NT family (high bit clear), build 1381.
    return 0x05650004u;
}
