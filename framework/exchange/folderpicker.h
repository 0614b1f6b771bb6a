// Picking a folder: the user chooses one in the program's folder browser
// (platform/folderbrowser.h), starting at the file object's folder (or where the
// user chose last time), and the file object is pointed at the choice. The
// browser's status line shows the path of the folder selected.
#pragma once

#include <string>

#include "platform/wintypes.h"

class CFile;

// Shows a folder browser over `owner` with the title, the start folder (a program
// path, may be empty) selected; true with the chosen folder's program path when
// the user picked one.
using tFolderBrowser = bool (*)(HWND owner, const char* title, const std::string& start, std::string* chosen);
// Installs a browser in place of the program's (null: the program's); returns
// the one it replaces.
tFolderBrowser SetFolderBrowser(tFolderBrowser browser);

// 1 when the user chose a folder and the file object now names it, else 0.
int TQFolderPicker(CFile* file, const char* title);

// The folder chosen last (empty at start).
const std::string& LastPickedDirectory();
void ResetLastPickedDirectory();
