// Internal helpers shared by the disk-file modules.
#pragma once

#include <string>

#include "tqfile/cfile.h"

// True when a fork of the native file is open through a disk file of this process.
bool QvNativeFileOpenHere(const std::string& nativePath);
// The native path of a Windows-form path (false when the path edge refuses it).
bool QvNative(const char* winPath, std::string& native);
