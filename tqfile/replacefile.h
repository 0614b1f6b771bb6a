// Saving a file as a whole: the new contents go to a temporary file beside the
// chosen one, which is then renamed over it. A write that fails (a full disk,
// a folder that cannot be written) leaves the file that was there untouched.
#pragma once

#include <cstddef>

#include "foundation/cfile.h"
#include "foundation/tqtypes.h"

class CFile;

// Replaces the data fork of the disk file `file` names (it need not exist)
// with `count` bytes at `bytes`, then gives it `info`'s type, creator and
// dates when `info` is not null. The file must not be open.
tFileErrors TQReplaceFileData(CFile* file, const void* bytes, size_t count, const tGenericFileInfo* info);
