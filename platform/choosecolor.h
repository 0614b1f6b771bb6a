// The colour dialog shown when nobody set an answer in advance: a small dialog
// (resource 1600) with the red, green and blue parts of the colour in three
// edit boxes, OK and Cancel. It runs through the dialog manager, so a display
// driver shows it to the user, the tests' scripted driver answers it from a
// script, and with nobody to answer it is cancelled.
#pragma once

#include "platform/colordialog.h"

// The dialog's template and controls.
inline constexpr int kQvColourDialogID = 1600;
enum : int { kQvColourRedID = 1601, kQvColourGreenID = 1602, kQvColourBlueID = 1603 };

// TRUE with rgbResult set when the user pressed OK with three parts from 0 to
// 255; FALSE when cancelled. A part out of range beeps and keeps the dialog up.
BOOL QvRunColourDialog(CHOOSECOLORA* choose);
