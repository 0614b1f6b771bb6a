// The debug console's font: the stock fixed font, or one the user or the
// program chose, and the window sized to it.
#include "foundation/console_internal.h"

#include <algorithm>
#include <cstring>

#include "foundation/errors.h"

namespace qvcon {

// Keeps the console's font and fits the window to it. A custom font wins over the stock one, and
// lf describes the font in use only while CustomFont is set. Both ways of changing the font create
// the new one before deleting the old, so a failed creation leaves the old font in place.
// ResizeToFit then measures the cells again.
HFONT StdFont = nullptr;
HFONT CustomFont = nullptr;
LOGFONTA lf;

namespace {
TQConFontChooser FontChooser = nullptr;
}  // namespace

HFONT CurrentFont() { return CustomFont ? CustomFont : StdFont; }

void ResizeToFit() {
    if (!CrtWindow) return;
    UpdateSizes(true);
    SetWindowPos(CrtWindow, nullptr, 0, 0, _WindowSize.x, _WindowSize.y, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RepaintAll();
}

void ChooseConsoleFont() {
    if (!FontChooser) return;
    LOGFONTA choice{};
    if (CustomFont) choice = lf;
    choice.lfCharSet = ANSI_CHARSET;
    choice.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    if (!FontChooser(CrtWindow, &choice)) return;
    choice.lfFaceName[LF_FACESIZE - 1] = '\0';
    HFONT made = CreateFontIndirectA(&choice);
    if (!made) return;
    if (CustomFont) DeleteObject(CustomFont);
    CustomFont = made;
    lf = choice;
    size_t len = std::strlen(lf.lfFaceName);
    if (len < 32) {
        unsigned char name[33];
        // The name goes out with a length byte in front and no terminator: Arial becomes 5, then
        // its five letters.
        name[0] = static_cast<unsigned char>(len);
        std::memcpy(name + 1, lf.lfFaceName, len);
        TQCommand(kConCmdFont, static_cast<long>(lf.lfHeight), name);
    }
    ResizeToFit();
    KeyPressed();
}

}  // namespace qvcon

using namespace qvcon;

TQConFontChooser TQConSetFontChooser(TQConFontChooser chooser) {
    TQConFontChooser old = FontChooser;
    FontChooser = chooser;
    return old;
}

void TQConSetFont(ConstStringPtr faceName, int16_t height) {
    // Without a custom font lf may describe a deleted one, so weight and style start from zero;
    // otherwise they carry over.
    if (!CustomFont) std::memset(&lf, 0, sizeof lf);
    LOGFONTA want = lf;
    // The name comes with its length in the first byte; the cut at 31 leaves the last zero of the
    // cleared array as terminator.
    size_t len = faceName ? std::min<size_t>(faceName[0], LF_FACESIZE - 1) : 0;
    std::memset(want.lfFaceName, 0, sizeof want.lfFaceName);
    if (len) std::memcpy(want.lfFaceName, faceName + 1, len);
    want.lfHeight = height;
    want.lfCharSet = ANSI_CHARSET;
    want.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    if (HFONT made = CreateFontIndirectA(&want)) {
        if (CustomFont) DeleteObject(CustomFont);
        CustomFont = made;
        lf = want;
    }
    if (!CrtWindow) return;
    ResizeToFit();
    KeyPressed();
}
