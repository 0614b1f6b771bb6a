// Joining and normalising Windows-form paths: the string routines the
// foundation's own files (the log, the special folders) and the file library
// share. Paths are C strings in the system character set.
#pragma once

inline constexpr int kMaxJoinedPath = 254;
inline constexpr int kMaxFolderPath = 255;

// Appends a component (a backslash between); null (path keeps the separator) when
// the result would exceed the limit. Null arguments return the path unchanged.
char* TQPathCat(char* path, const char* component);
// "C:" -> "C:\".
void TQCorrectRoot(char* path);
// Drops a trailing backslash from a path longer than 4 characters, then TQCorrectRoot.
void TQCorrectPath(char* path);
// "C:\folder\name" -> "C:\"; a path without a drive letter is left alone.
void TQTruncateToRoot(char* path);
