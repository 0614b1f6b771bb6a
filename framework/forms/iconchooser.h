// The icon chooser: the pop-up list of the program's colour icons that an
// editable icon field opens, and the rules that pick the icons it lists.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/forms/popup.h"

class CEditor;
class CIconField;

// Whether the chooser lists icon `id`: 12345 never; every other id while
// Control is held; otherwise the program's own icon ranges.
bool IconIDInList(int16_t id, bool control);

// The ids of every 'cicn' resource over the resource chain that the chooser
// lists (Control read from the current event), each once, ascending. Stops
// with what it has when memory runs out.
std::vector<int16_t> CollectChooserIconIDs();

// The chooser: a pop-up list of icon ids, one 40 x 40 cell each.
class CIconList : public CListEditor {
public:
    explicit CIconList(CCommandHandler* notify) : CListEditor(notify) {}

    // A 16-bit (2 bytes) or 32-bit (4 bytes) icon id, negative ids by their
    // absolute value, any other length 0: the row of that icon is selected.
    long SetData(unsigned char* data, long length) override;
    // The icon from (left + 4, top + 4), in the selected look with a double
    // frame when selected; an empty cell stays empty.
    void DrawItem(int selected, RECT* cell, TQPoint rowCol, void* data, short length) override;
    // Draws the cell again rather than inverting it.
    void InvertItem(int selected, RECT* cell, TQPoint rowCol, void* data, short length) override;
    // The listed icons of the resource chain, in order.
    void Populate() override;
};

// Opens the chooser under the field; null when it cannot be opened.
CEditor* OpenIconChooser(CIconField* field);
