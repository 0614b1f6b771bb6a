// A message box as a dialog window of the window layer: a title bar with the
// caption, the text, and the buttons of its type along the bottom, in the face,
// font and colours of the program's other dialogs. It runs modal through the
// display driver's dialog slot: Return presses the button with the focus (the
// default one when the box opens), Tab moves between the buttons, Escape
// presses Cancel (OK on a box with only OK) and does nothing on a box without
// either; closing the window answers as backing out does
// (QvMessageBoxCancelAnswer).
#pragma once

#include "platform/wintypes.h"

// The id of a message box's modal run (QvModalRun::id): a driver runs it so
// that nothing else of the program runs until it is answered.
inline constexpr int kQvMessageBoxRunId = 32002;

// Shows the box over `owner` (centred on its top-level window, else on the
// screen) and returns the answer; 0 for a type that names no known buttons.
int QvRunMessageBoxWindow(HWND owner, const char* text, const char* caption, UINT type);
