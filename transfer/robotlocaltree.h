// The local side of a tree copied from the server: the folder the user chose
// and the folders made below it as the walk goes down, one per server folder.
//
// Every name comes from the server, so none picks a path: each is cleaned to
// one harmless component (no separators, no "." or "..", no leading dot or
// dash, no control characters), every folder is created or entered relative
// to an open descriptor of its parent and never through a symbolic link, and
// files are created exclusively, never through a link and never over a file
// that is not a partial download of ours (a free numbered name is taken
// instead). Nothing is written outside the chosen folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/cfile.h"

class CRobotLocalTree {
public:
    CRobotLocalTree() = default;
    ~CRobotLocalTree();
    CRobotLocalTree(const CRobotLocalTree&) = delete;
    CRobotLocalTree& operator=(const CRobotLocalTree&) = delete;

    // The chosen folder (native path): a real folder, not a link. 0 or an
    // error (4120 when it is not a folder).
    tFileErrors OpenRoot(const std::string& nativeRoot);

    // Makes and enters the folder for a server folder. An existing folder of
    // that name is entered only with `merge` (else 4106); a link or a file of
    // that name is never entered (4117). `*leaf` gets the local name.
    tFileErrors EnterFolder(const std::string& serverName, bool merge, std::string* leaf);
    // Back to the parent folder (never above the chosen one).
    void LeaveFolder();
    int Depth() const { return static_cast<int>(fFolders.size()); }


    // The current folder's native path.
    std::string CurrentPath() const;
    const std::string& RootPath() const { return fRoot; }
    // The native leaf of the first free name for the item (the cleaned server
    // name, numbered when taken) in the current folder; nothing is created.
    tFileErrors FreeItemLeaf(const std::string& serverName, std::string* leaf) const;
    // An open descriptor of the current folder, checked to be the folder the
    // walk entered (its device and inode); -1 when it is gone or replaced.
    int OpenCurrent() const;

private:

    struct Level {
        std::string leaf;
        uint64_t device = 0;
        uint64_t inode = 0;
    };
    std::string fRoot;
    Level fRootId;
    std::vector<Level> fFolders;
};
