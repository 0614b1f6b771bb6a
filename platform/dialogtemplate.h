// Dialog templates the platform builds in memory for dialogs of its own (the
// MDI frame's Select Window list, the message box's frame), in the template
// format the dialog manager reads from resources, and the resource module that
// holds one.
#pragma once

#include <vector>

#include "platform/wintypes.h"

struct QvTemplateControl {
    DWORD style;  // WS_CHILD and WS_VISIBLE are added
    int x, y, cx, cy;
    int id;
    const char* className;
    const char* text;
};

// The bytes of a template: its frame (style, extended style, size in dialog
// units, title, 8-point "MS Sans Serif") and its controls.
std::vector<unsigned char> QvDialogTemplate(DWORD style, DWORD exStyle, int cx, int cy, const char* title,
                                            const std::vector<QvTemplateControl>& controls);
// Registers a resource module holding `bytes` as dialog template `id`, for the
// rest of the program; the bytes must live as long.
HINSTANCE QvRegisterDialogTemplate(unsigned id, const std::vector<unsigned char>& bytes);
