// The file the user picks for a picture or a background, or names for saving:
// the desktop's dialog where the program has one, else a box asking for the
// file's path.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/cfile.h"
#include "foundation/handles.h"

// String lists of the path boxes (title, prompt, label, buttons).
inline constexpr int16_t kInsertImagePathList = 617;
inline constexpr int16_t kBackgroundPathList = 618;
inline constexpr int16_t kSaveFilePathList = 619;
// The question before a typed path replaces a file (^0 the path).
inline constexpr int16_t kReplaceFileList = 623;

// Whether an open dialog can be shown: a presenter is installed only where
// the desktop offers a file chooser.
bool HaveOpenDialog();
// Binds `file` to the file the user chose: 0, or 4109 when nothing was chosen
// (or the error binding the path gave).
tFileErrors ChooseFileToRead(CFile* file, int16_t pathList);
// Binds `file`, already bound to the suggested file, to the file the user
// names for writing: the save dialog (with the dialog flags), else the path
// box offering the suggested path. 0, or 4109 when nothing was named (or the
// error binding the path gave).
tFileErrors ChooseFileToWrite(CFile* file, unsigned short dialogFlags, int16_t pathList);
// A path typed by the user in the file library's Windows form: Windows paths
// stay as they are, a path of this system ("/home/ann/a.png") is converted;
// empty when it cannot be.
std::string WindowsFormOfTypedPath(const std::string& typed);
// Reads the whole of `given` (or of a file the user chooses when null): its
// data in a new handle, its name and its file type from the name. False when
// nothing was chosen or the file could not be read whole.
bool ReadFileWhole(CFile* given, int16_t pathList, TQHandle* data, std::string* name, TQOSType* fileType);
