// The file the user picks for a picture or a background, or names for saving,
// in the program's open and save dialogs.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/cfile.h"
#include "foundation/handles.h"

// String lists whose first item is a dialog's title.
inline constexpr int16_t kInsertImagePathList = 617;
inline constexpr int16_t kBackgroundPathList = 618;
inline constexpr int16_t kSaveFilePathList = 619;

// The dialogs are titled with item 1 of the string list `titleList`.
// Binds `file` to the file the user chose: 0, or 4109 when nothing was chosen
// (or the error binding the path gave).
tFileErrors ChooseFileToRead(CFile* file, int16_t titleList);
// The native path of a file the user chose in the open dialog; false when
// nothing was chosen.
bool ChooseFileToReadPath(int16_t titleList, std::string* nativePath);
// Binds `file`, already bound to the suggested file, to the file the user
// names for writing in the save dialog (with the dialog flags). 0, or 4109 when
// nothing was named (or the error binding the path gave).
tFileErrors ChooseFileToWrite(CFile* file, unsigned short dialogFlags, int16_t titleList);
// Reads the whole of `given` (or of a file the user chooses when null): its
// data in a new handle, its name and its file type from the name. False when
// nothing was chosen or the file could not be read whole.
bool ReadFileWhole(CFile* given, int16_t titleList, TQHandle* data, std::string* name, TQOSType* fileType);
