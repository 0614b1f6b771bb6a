// Reading a small text file found by name, for parsing (the whole-file readers
// it uses are the foundation's, foundation/keywords.h).
#pragma once

#include "foundation/tqtypes.h"

class CFile;

// Reads the file `fileName` in the folder `relFolder` (a relative path, may be
// empty) under `baseFolder` (or the program's folder when null) into a new heap
// block (TQNewPtr) of at most 9,999 bytes, terminated with a zero when
// `terminate` is set. The name comes from outside (connection text): it is
// conformed to one component ("." and ".." refused) and the relative folder may
// not climb out of the base folder or be absolute; both answer 4103. Answers a
// file-library code (4108 when memory runs out); *out is null after a failure.
int LoadFileIntoString(char** out, ConstStringPtr fileName, ConstStringPtr relFolder, CFile* baseFolder,
                       bool terminate);
