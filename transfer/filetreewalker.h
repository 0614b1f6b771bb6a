// A depth-first walk of a local folder tree, one entry per call: files,
// folders or both, in the order of the directory search or in two passes per
// folder (all files first, or all folders first). Folders come before their
// contents. The walk goes at most 39 levels below its root, and never enters a
// folder that is already open on the walk's path (a symbolic link back to an
// ancestor), so a tree with link loops ends.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "foundation/cfile.h"

// Walker options.
inline constexpr int32_t kWalkFiles = 0x1;
inline constexpr int32_t kWalkFolders = 0x2;
inline constexpr int32_t kWalkFilesFirst = 0x4;    // two passes: files, then folders
inline constexpr int32_t kWalkFoldersFirst = 0x8;  // two passes: folders, then files
inline constexpr int32_t kWalkMacInfo = 0x10;      // read each entry's type and creator
inline constexpr int32_t kWalkDefaultOptions = kWalkFiles | kWalkFolders;
inline constexpr int32_t kWalkMaxDepth = 40;

// One level of the walk.
struct tWalkStackElement {
    tFindResults find;      // the entry last returned at this level
    CFile* folder;          // the folder searched at this level (owned)
    int32_t descended;      // the entry was entered (or is not to be)
    int32_t pass;           // 0 or 1 in a two-pass walk
    // The folder's identity on disk, to refuse entering it a second time.
    int32_t identified;
    dev_t device;
    ino_t inode;
};

class CFileTreeWalker {
public:
    // `error` receives 4108 when the stack cannot be had, else 0.
    explicit CFileTreeWalker(tFileErrors* error);
    virtual ~CFileTreeWalker();

    // The next entry: 0, 4107 at the end of the walk, or an error.
    virtual tFileErrors FindNext(tFindResults* out);
    // Starts again at the root.
    virtual void Reset();

    // 0 (refused, nothing changed) when both two-pass orders are asked for.
    int SetWalkerOptions(int32_t options);
    int32_t GetWalkerOptions() const { return fOptions; }
    // 0 (refused) above 40.
    int SetMaxDepth(int32_t depth);
    // Walks the folder `root` is bound to: 1, or 0 when it cannot be bound.
    int SetWalkerRoot(CFile* root);
    int32_t GetDepth() const { return fDepth; }

    // Binds `file` to the entry last returned (into it when it is a folder).
    tFileErrors SetFilePtr(CFile* file);
    // A new disk file bound to the entry last returned; none on failure.
    CFile* GetFilePtr();

protected:
    // Search the current level's folder.
    virtual tFileErrors FindFirstHook(tFindResults* find, unsigned long mask);
    virtual tFileErrors FindNextHook(tFindResults* find);

    tWalkStackElement& Level(int32_t depth) { return fStack[depth]; }
    // Makes level 0's folder object when there is none; false without memory.
    bool EnsureRootFolder();
    // Records the identity of level 0's folder (the directory it names).
    void IdentifyRoot();

    int32_t fOptions = kWalkDefaultOptions;
    int32_t fMaxDepth = kWalkMaxDepth;
    int32_t fDepth = 0;
    tWalkStackElement* fStack = nullptr;
    int32_t fWalkState = 0;  // 0 start the level's search, 1 continue it, 2 finished or failed
    // A root was given: a walk without one searches nothing (not the
    // process's current folder).
    bool fRooted = false;

private:
    // Enters the folder last returned at the current level.
    tFileErrors Descend();
    // True when the folder `file` names is already a level of the walk.
    bool IsOnWalkPath(CFile* file, dev_t* device, ino_t* inode);
    void WantedInPass(bool* files, bool* folders) const;
};
