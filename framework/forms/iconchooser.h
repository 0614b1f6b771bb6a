// The icon chooser: the pop-up list of the program's colour icons that an
// editable icon field opens, and the rules that pick the icons it lists.
#pragma once

#include <cstdint>
#include <vector>

class CEditor;
class CIconField;

// Whether the chooser lists icon `id`: 12345 never; every other id while
// Control is held; otherwise the program's own icon ranges.
bool IconIDInList(int16_t id, bool control);

// The ids of every 'cicn' resource over the resource chain that the chooser
// lists (Control read from the current event), each once, ascending. Stops
// with what it has when memory runs out.
std::vector<int16_t> CollectChooserIconIDs();

// Opens the chooser under the field; null when it cannot be opened.
CEditor* OpenIconChooser(CIconField* field);
