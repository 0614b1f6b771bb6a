// Windows-form path routines of the file library: joining, normalising, splitting
// and checking paths and names. Paths are C strings in the system character set.
// Limits: a joined path at most 254 characters, a folder path 255, a name 63, a
// path with the resource-fork suffix 276.
#pragma once

#include "foundation/pathnames.h"
#include "tqfile/cfile.h"

inline constexpr int kMaxFileName = 63;
inline constexpr int kMaxForkedPath = 276;
inline constexpr char kResForkSuffix[] = ":AFP_Resource";

// Resource fork: appends ":AFP_Resource" (4105 when longer than 276); others: 0.
// The path buffer must hold 277 characters.
tFileErrors TQAdjustPath4Fork(char* path, tForkType fork);
int TQPathExists(const char* path, int async);
int _TQIsDirectory(const char* path, int async);
int TQIsDir(const char* folder, const char* subPath, int async);
int TQIsDirectory(const char* path, int async);
int TQIsDirectory(ConstStringPtr path, int async);
// Removes characters a name (or, with fullPath, a path) may not hold; limits to
// 63 (255) characters read.
void TQConformNative(char* text, int fullPath);
int ValidChar(char c);
const char* MBstrrchr(const char* text, char c);
void TQSplitPathEx(const char* path, char* folderOut, char* nameOut, int ignored);
void TQSplitPath(const char* path, char* folderOut, char* nameOut);
void TQTruncateToPath(char* path);
tFileErrors TQGetComponent(const char* path, int index, char* out);

// A name that comes from outside (a document, a connection file, the server) made
// safe as one component of a folder: conformed, "." and ".." (and names left
// empty) refused. True with the name in `out` (at most 63 characters).
bool TQSafeComponent(const char* name, char* out);
