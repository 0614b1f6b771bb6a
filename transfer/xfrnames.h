// Names and places of transferred files: suffix tests, names shortened to the
// 31 characters the server allows with their suffix kept, free names in a
// folder, and the folders downloads go to.
//
// A name that comes from the server never picks a path: it is cleaned to one
// harmless component (CleanServerName) before it is used, downloads land in a
// folder private to the user (mode 0700, never a shared temporary folder), and
// files there are created relative to the folder's open descriptor, never
// through a symbolic link and never over a file that is not ours to replace.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/cfile.h"
#include "foundation/tqtypes.h"

class CQVConnObject;

inline constexpr int kServerNameMax = 31;

// 1 when the name holds a '.' anywhere (the first character included).
int HasExtension(ConstStringPtr name);
// 1 when the name is longer than the suffix and ends with it, compared
// without regard to case.
int HasSuffix(ConstStringPtr name, const char* suffix);
// 1 for names ending in ".html", ".htm", ".shtml" or ".shm".
int IsHtmlFile(ConstStringPtr name);
int IsHtmlFile(const tGenericFileInfo& info);
// 1 for the server's two kinds of file object (types 6 and 35).
int IsObjTypeAFile(int objType);

// The name shortened to `limit` characters with its suffix (from the last
// '.') kept, the whole at most 31 characters.
void TruncateFileNameWithSuffixPreserve(StringPtr out, ConstStringPtr name, int limit);

// A name from the server made into one harmless file name of at most 31
// characters: separators, NUL, control characters and the characters the
// file system refuses become '_', a leading '-' or '.' becomes '_' (so "."
// and ".." cannot name a folder, and nothing reads as an option or a hidden
// file), and an empty name becomes "download".
void CleanServerName(StringPtr out, ConstStringPtr name);
std::string CleanServerName(const std::string& name);

// Sets (flag non-zero) or clears the file's read-only state: the write bits
// of its mode. Execute bits are never given. 0 or the file library's error.
int MakeFileReadOnly(CFile* file, int flag);

// The native path of the folder downloads go to: "qvctemp" in the user's
// private temporary folder, made with mode 0700 when missing. Empty when it
// cannot be had safely (it is a symbolic link, not a folder, or another
// user's).
std::string PrivateDownloadFolder();

// Binds the disk file `file` (bound to a folder) to a name in that folder
// that no file holds, from the name shortened to 31 characters and then its
// numbered variants "stem 2.sfx" .. "stem 100.sfx"; with `create`, the file
// is made there at once (exclusively, never through a link). With
// `reusePartial`, a candidate that is a regular file carrying the
// partial-download marker is taken as it is, so that its download can resume
// (a robot mirroring one server folder). 4106 when every candidate is taken.
tFileErrors CreateFileWithRename(CFile* file, ConstStringPtr name, int create, bool reusePartial = false);
// Candidate `n` of the free names for `name` (1 the name itself shortened to
// 31 characters with its suffix kept, 2..100 "stem n.sfx"); a cut never
// splits a UTF-8 character.
std::string FreeNameCandidate(const std::string& name, int n);

// A new disk file for the name (cleaned; the type's suffix added when it has
// none) in the private download folder, bound to a free name there (not
// created: a download writes to a partial name beside it).
// 1002 when no file object can be made.
tFileErrors CreateRefToTempFolder(ConstStringPtr name, TQOSType creator, TQOSType type, CFile** out);

// The same in the application's download folder (the private download folder
// when it has none); with `ask`, the user confirms or changes the place in the
// save dialog, which shows the cleaned name (4109 when cancelled); with
// `block`, the connection's link is not polled meanwhile.
tFileErrors CreateNewDownloadFileRef(CQVConnObject* conn, ConstStringPtr name, TQOSType creator, TQOSType type,
                                     int ask, int block, CFile** out);
