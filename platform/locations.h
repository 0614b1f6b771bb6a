// Where the program's files live. Every folder is a native (UTF-8) path without
// a trailing slash, created on demand with mode 0700. An empty string means the
// folder could not be made (or, for the temporary folder, not made private).
//
// A folder (and QV_HOME itself) that belongs to another user or that group or
// others may write to is refused: the result is empty and standard error says
// which folder and why, once per folder. Another user could otherwise plant
// files or links there that the program would read or rewrite.
//
// QV_HOME, when set, overrides everything:
//   Windows folder  $QV_HOME              (the INI file "QVIC.INI", the registry file)
//   state folder    $QV_HOME/state        (log, crash reports, volume list)
//   cache folder    $QV_HOME/cache
//   temp folder     $QV_HOME/tmp
// Otherwise the XDG base folders:
//   Windows folder  $XDG_CONFIG_HOME/qvclient   (default ~/.config/qvclient)
//   state folder    $XDG_STATE_HOME/qvclient    (default ~/.local/state/qvclient)
//   cache folder    $XDG_CACHE_HOME/qvclient    (default ~/.cache/qvclient)
//   temp folder     $XDG_RUNTIME_DIR/qvclient when XDG_RUNTIME_DIR is set,
//                   else the cache folder's "tmp" sub-folder; never a shared /tmp path.
//
// The program sees Windows-form paths. The Windows form of any of these folders
// is obtained through the drive map: QvPathFromNative(QvWindowsFolder(), winPath)
// (platform/paths.h); with the default map (C: is /) "/home/ann/.config/qvclient"
// is "C:\home\ann\.config\qvclient". QvWinFolder below does exactly that.
#pragma once

#include <string>
#include <vector>

std::string QvWindowsFolder();
std::string QvStateFolder();
std::string QvCacheFolder();
// The private temporary folder: a directory owned by the user, mode 0700 (a wider
// mode found on an existing folder is narrowed; a folder owned by another user or
// a symbolic link is refused and the result is empty).
std::string QvTempFolder();
// The same folder as a program without QV_HOME has it: the user's own, shared
// by every program of the user whatever their QV_HOME (under XDG_RUNTIME_DIR
// when set, else the cache folder). "" when it cannot be made private.
std::string QvUserTempFolder();
// The folder holding the running executable (from /proc/self/exe).
std::string QvProgramFolder();
// The full native path of the running executable.
std::string QvProgramPath();
// Folders searched for read-only files the program ships (language file, plug-ins,
// lexicons), in order: the program folder, then the install data folder
// (<prefix>/share/qvclient, prefix being the parent of the program folder) when it exists.
std::vector<std::string> QvDataFolders();
// True when the program runs from an installation: its folder is <prefix>/bin and
// the install data folder <prefix>/share/qvclient exists (a build tree has neither).
bool QvProgramIsInstalled();

// The Windows form of a native folder (see above), with no trailing backslash
// except for a drive root ("C:\"). False when the folder has no Windows form
// (a name the system charset cannot spell).
bool QvWinFolder(const std::string& nativeFolder, std::string& winFolder);
