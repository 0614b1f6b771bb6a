// A tree walk whose top level is a list of picked items (files and folders
// together) instead of one folder's contents: the items the user picked in
// the open dialog (names inside the folder the dialog ended in) or full paths
// a program gives (dropped files, a file to attach). Below the top level the
// picked folders are walked like any folder.
#pragma once

#include <string>
#include <vector>

#include "tqfile/cdiskfile.h"
#include "transfer/filetreewalker.h"

// Between the full paths of a dialog that picked several items.
inline constexpr char kPickedItemsSeparator = kQvChosenItemsSeparator;

class CFilePicker : public CFileTreeWalker {
public:
    explicit CFilePicker(tFileErrors* error);
    ~CFilePicker() override;

    void Reset() override;

    // Picks in the folder the path (or file) names; 4108 without a folder
    // object.
    tFileErrors SetRootPath(const char* path);
    tFileErrors SetRootPath(CFile* folder);
    // Adds one full path (the picker then takes full paths); an empty path
    // ends the list.
    tFileErrors AddPath(const char* path);
    // Adds a name inside the root folder.
    tFileErrors AddName(const char* name);

    // The open dialog over `folder` with the entries of string list
    // `stringList` (1 filter, 2 custom filter, 3 file name, 4 title, 5 default
    // suffix): files and folders can be picked together, several at once (the
    // dialog answers their full paths, separated by kPickedItemsSeparator). The picker's root
    // becomes the folder the dialog ended in, and `folder` is bound to it.
    // 4109 when nothing was picked.
    tFileErrors DoDialog(CFile* folder, tPickType pick, int ignored, short stringList);

protected:
    tFileErrors FindFirstHook(tFindResults* find, unsigned long mask) override;
    tFileErrors FindNextHook(tFindResults* find) override;

private:
    // Binds the top level to one picked item and finds it.
    tFileErrors FindPick(CFile* root, const std::string& name, tFindResults* find);

    std::vector<std::string> fNames;  // ended by an empty name
    bool fHaveNames = false;
    size_t fReadIndex = 0;
    bool fFullPaths = false;
};
