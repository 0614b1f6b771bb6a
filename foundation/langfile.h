// The language file "LANG700.REZ": a resource-fork file shipped beside the
// program whose resources (strings above all) override the module's own, through
// the language slot of the resource chain (gpLangFile).
#pragma once

#include <string>
#include <vector>

class CResFile;

inline constexpr char kLanguageFileName[] = "LANG700.REZ";

// Opens "LANG700.REZ" read-only from the first of the program's data folders
// (platform/locations.h QvDataFolders) that holds it, sets gpLangFile to it and
// the file's source charset from its 'TQcs' resource. Quietly answers null (and
// leaves gpLangFile alone) when no folder holds a readable language file.
CResFile* TQOpenLanguageFile();
// The same over the given native folders (in order).
CResFile* TQOpenLanguageFileIn(const std::vector<std::string>& nativeFolders);
// Takes the language file out of the chain and disposes it (when it was opened
// by TQOpenLanguageFile).
void TQCloseLanguageFile();
