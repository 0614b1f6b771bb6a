// The colour common dialog, answered by an answer set in advance or else by the
// dialog of platform/choosecolor.h.
#include "platform/colordialog.h"

#include "platform/choosecolor.h"

namespace {
bool gHasAnswer = false;
bool gAccept = false;
COLORREF gAnswer = 0;
int gShown = 0;
COLORREF gLastStart = 0;
}  // namespace

BOOL ChooseColorA(CHOOSECOLORA* choose) {
    if (!choose || choose->lStructSize < sizeof(CHOOSECOLORA)) return FALSE;
    ++gShown;
    gLastStart = (choose->Flags & CC_RGBINIT) ? choose->rgbResult : 0;
    // Without an answer set in advance the user (or a script) answers the dialog.
    if (!gHasAnswer) return QvRunColourDialog(choose);
    if (!gAccept) return FALSE;
    choose->rgbResult = gAnswer & 0x00FFFFFFu;
    return TRUE;
}

void QvSetColorDialogAnswer(bool accept, COLORREF colour) {
    gHasAnswer = true;
    gAccept = accept;
    gAnswer = colour;
}

void QvClearColorDialogAnswer() {
    gHasAnswer = false;
    gShown = 0;
    gLastStart = 0;
}

int QvColorDialogCount() { return gShown; }
COLORREF QvLastColorDialogStart() { return gLastStart; }
