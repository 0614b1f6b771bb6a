// The file layer of the spelling checker. The checker reaches its lexicon files
// only through these functions; every name they take is a bare file name in
// the "tools" folders:
//   - the user's tools folder, where "user.qvt" is created and written:
//     $QV_HOME/tools when QV_HOME is set, else $XDG_DATA_HOME/qvclient/tools
//     (default ~/.local/share/qvclient/tools);
//   - the program's tools folders, holding the main lexicons it ships: "tools"
//     in the program folder, then in the install data folder.
// Reading looks in the user's folder first, then in the program's folders;
// writing, renaming and deleting touch the user's folder only. A name that is
// not a single component ("a/b", "..", ".", empty, longer than 63 bytes) is
// refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFile;

// Opening modes.
enum : int {
    kPortReadBinary = 0,
    kPortWriteBinary = 1,
    kPortReadWriteBinary = 2,
    kPortReadText = 3,
    kPortWriteText = 4,
};
// Answers of the layer taken from the checker's codes.
inline constexpr int32_t kPortNoFile = -23;
inline constexpr int32_t kPortNoModTime = -22;

// The user's tools folder (native, created with mode 0700 on demand when
// `create`); empty when it cannot be had.
std::string LexiconUserFolder(bool create);
// Every tools folder searched, the user's first; only folders that exist.
std::vector<std::string> LexiconFolders();
// True for a name the layer accepts.
bool LexiconNameValid(const char* name);
// The native path of an existing file of that name (the first folder holding
// it), or empty.
std::string LexiconFindFile(const char* name);

CFile* Port_FileOpen(const char* name, int mode);
int32_t Port_FileClose(CFile* file);
int32_t Port_FileRead(CFile* file, void* buffer, int32_t count);
// Reads a line of a text file into `buffer`: at most *capacity - 1 bytes and a
// terminating zero; *capacity receives the line's length. -1 at the end of the
// file or on error.
int32_t Port_FileReadLine(CFile* file, char* buffer, int32_t* capacity);
int32_t Port_FileWrite(CFile* file, const void* data, int32_t count);
int32_t Port_FileWriteLine(CFile* file, const char* text);
int32_t Port_FileSeek(CFile* file, int32_t offset, int origin);
int32_t Port_FilePos(CFile* file);
// Seconds since 1904 (local time, as the file information gives them, so
// 0 to 0xFFFFFFFF and never negative), or kPortNoModTime. Wider than the other
// answers so that dates after 1972 are not read as negative numbers and stamps
// keep comparing in date order.
int64_t Port_FileModTime(const char* name);
int32_t Port_FileRename(const char* name, const char* newName);
int32_t Port_FileDelete(const char* name);
int32_t Port_LockFile(const char* name);
int32_t Port_UnlockFile(const char* name);
