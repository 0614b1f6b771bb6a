// Making this library the system's mail program: the mail-client entries of
// the registry-shaped store (platform/registry.h) name it, and on a desktop
// (no QV_HOME) the desktop entry of the client becomes the handler of "mailto:"
// and "zov:" links where xdg-mime exists.
#pragma once

#include <string>

// Writes the entries for the library at `libraryPath` (native path). Reports a
// failure only through the message box "Error occurs while making default!".
void MapiMakeDefault(const std::string& libraryPath);
