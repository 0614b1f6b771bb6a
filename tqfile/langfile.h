// Resource files opened by name from disk: the language file "LANG700.REZ" (a
// resource-fork file shipped beside the program whose resources, strings above
// all, override the module's own through the language slot of the resource
// chain, gpLangFile) and OpenRezFile.
#pragma once

#include <string>
#include <vector>

class CResFile;

inline constexpr char kLanguageFileName[] = "LANG700.REZ";

// Opens the language file (by default "LANG700.REZ"; the start-up passes the name
// its string resources give) read-only from the first of the program's data
// folders (platform/locations.h QvDataFolders) that holds it, sets gpLangFile to
// it and the file's source charset from its 'TQcs' resource. Quietly answers null
// (and leaves gpLangFile alone) when no folder holds a readable language file, or
// when the name is not a plain file name.
CResFile* TQOpenLanguageFile(const char* name = kLanguageFileName);
// The same over the given native folders (in order).
CResFile* TQOpenLanguageFileIn(const std::vector<std::string>& nativeFolders, const char* name = kLanguageFileName);
// Takes the language file out of the chain and disposes it (when it was opened
// by TQOpenLanguageFile).
void TQCloseLanguageFile();

// Opens the resource-fork file of that name in the program's folder with the
// installed resource-file maker (foundation/reslookup.h); null (no message) when
// it cannot be opened.
CResFile* OpenRezFile(const char* name);
