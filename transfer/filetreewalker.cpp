/*
 * Walks a folder tree with an explicit stack of levels instead of recursion, so that a call can
 * stop after one entry and the next can carry on from there. FindNext drives it: fWalkState says
 * whether to start or continue the search of the folder at fDepth, Descend pushes a level, and the
 * end of a level's search pops it. SetWalkerRoot has to bind a root before the first FindNext.
 * SetFilePtr and GetFilePtr read the same stack, so they must be called before the next FindNext
 * moves it on.
 */
#include "transfer/filetreewalker.h"

#include <sys/stat.h>

#include <cstring>
#include <new>
#include <string>

#include "foundation/debug_out.h"
#include "foundation/tqstrings.h"
#include "platform/paths.h"

namespace {

// Names are Pascal strings with the length in name[0], so checking the length as well lets names
// such as ".x" or "..." through.
bool IsDotName(const tFindResults& f) {
    return (f.name[0] == 1 && f.name[1] == '.') || (f.name[0] == 2 && f.name[1] == '.' && f.name[2] == '.');
}

// The device and inode of the directory `file` is bound to (following links).
bool DirectoryIdentity(CFile* file, dev_t* device, ino_t* inode) {
    char path[600] = {};
    if (!file || file->GetPath(path, static_cast<short>(sizeof path)) != kFileNoErr) return false;
    std::string native;
    if (!QvPathToNative(path, native)) return false;
    struct stat st {};
    // stat gives a link the identity of its target. With lstat a link would fail the S_ISDIR test,
    // and a link back to an ancestor would go unnoticed.
    if (::stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    *device = st.st_dev;
    *inode = st.st_ino;
    return true;
}

}  // namespace

CFileTreeWalker::CFileTreeWalker(tFileErrors* error) {
    fStack = new (std::nothrow) tWalkStackElement[kWalkMaxDepth];
    // Zeroed folder pointers are what let Reset tell levels in use from levels never reached.
    if (fStack) std::memset(static_cast<void*>(fStack), 0, sizeof(tWalkStackElement) * kWalkMaxDepth);
    if (error) *error = fStack ? kFileNoErr : kFileNoMemory;
}

CFileTreeWalker::~CFileTreeWalker() {
    if (!fStack) return;
    CFileTreeWalker::Reset();
    // Reset keeps level 0's folder, and even makes one when there is none, so it is released
    // separately here.
    if (fStack[0].folder) fStack[0].folder->Dispose();
    delete[] fStack;
}

int CFileTreeWalker::SetWalkerOptions(int32_t options) {
    if ((options & kWalkFilesFirst) && (options & kWalkFoldersFirst)) return 0;
    fOptions = options;
    return 1;
}

int CFileTreeWalker::SetMaxDepth(int32_t depth) {
    if (depth > kWalkMaxDepth) return 0;
    fMaxDepth = depth;
    return 1;
}

bool CFileTreeWalker::EnsureRootFolder() {
    if (!fStack) return false;
    if (!fStack[0].folder) fStack[0].folder = CFile::NewDiskFile();
    return fStack[0].folder != nullptr;
}

void CFileTreeWalker::Reset() {
    if (!fStack) return;
    // Starts at 1 because level 0 keeps its binding: a walk can begin again without another
    // SetWalkerRoot.
    for (int32_t i = 1; i < kWalkMaxDepth; ++i) {
        if (fStack[i].folder) fStack[i].folder->Dispose();
        fStack[i].folder = nullptr;
        fStack[i].identified = 0;
    }
    fDepth = 0;
    fWalkState = 0;
    EnsureRootFolder();
    fStack[0].pass = 0;
    fStack[0].descended = 0;
}

void CFileTreeWalker::IdentifyRoot() {
    tWalkStackElement& root = fStack[0];
    root.identified = DirectoryIdentity(root.folder, &root.device, &root.inode) ? 1 : 0;
}

int CFileTreeWalker::SetWalkerRoot(CFile* root) {
    Reset();
    if (!fStack || !fStack[0].folder) return 0;
    fRooted = false;
    if (!root || fStack[0].folder->IByFile(root) != kFileNoErr) {
        fStack[0].folder->Dispose();
        // With fRooted false, FindNext answers kFileProgramError until a root is bound
        // successfully.
        fStack[0].folder = nullptr;
        return 0;
    }
    fRooted = true;
    IdentifyRoot();
    return 1;
}

tFileErrors CFileTreeWalker::FindFirstHook(tFindResults* find, unsigned long mask) {
    CFile* folder = fStack[fDepth].folder;
    tFileErrors e = folder->FindFirst(find, mask);
    // The directory search also reports the folder itself and its parent.
    while (e == kFileNoErr && IsDotName(*find)) e = folder->FindNext(find);
    return e;
}

tFileErrors CFileTreeWalker::FindNextHook(tFindResults* find) {
    CFile* folder = fStack[fDepth].folder;
    tFileErrors e = folder->FindNext(find);
    while (e == kFileNoErr && IsDotName(*find)) e = folder->FindNext(find);
    return e;
}

// Narrows the option flags to what the current pass of this level may return. With files, folders
// and kWalkFilesFirst set, pass 0 wants files only and pass 1 folders only; without a two-pass
// flag both stay as the options say.
void CFileTreeWalker::WantedInPass(bool* files, bool* folders) const {
    *files = (fOptions & kWalkFiles) != 0;
    *folders = (fOptions & kWalkFolders) != 0;
    int32_t pass = fStack[fDepth].pass;
    if (fOptions & kWalkFilesFirst) {
        if (pass == 0) *folders = false;
        else *files = false;
    } else if (fOptions & kWalkFoldersFirst) {
        if (pass == 0) *files = false;
        else *folders = false;
    }
}

// On false the identity is left in `device` and `inode` for Descend to store, or untouched when it
// could not be read.
bool CFileTreeWalker::IsOnWalkPath(CFile* file, dev_t* device, ino_t* inode) {
    if (!DirectoryIdentity(file, device, inode)) return false;
    for (int32_t i = 0; i <= fDepth; ++i) {
        const tWalkStackElement& l = fStack[i];
        // Both parts must match, since inode numbers are unique only within one device.
        if (l.identified && l.device == *device && l.inode == *inode) return true;
    }
    return false;
}

tFileErrors CFileTreeWalker::Descend() {
    tWalkStackElement& here = fStack[fDepth];
    // Set before anything can fail or return, so that FindNext moves past this entry instead of
    // trying to enter it again.
    here.descended = 1;
    CFile* sub = CFile::NewDiskFile();
    if (!sub) return kFileNoMemory;
    tFileErrors e = sub->IByFile(here.folder);
    if (!e) e = sub->IRelative(here.find.name);
    if (e) {
        sub->Dispose();
        return e;
    }
    dev_t device = 0;
    ino_t inode = 0;
    if (IsOnWalkPath(sub, &device, &inode)) {
        TQprintf("CFileTreeWalker skips a folder already on the walk: %s\n", PtoCString(here.find.name).c_str());
        sub->Dispose();
        // Success without a push: fWalkState is still 1 and the entry is marked descended, so
        // FindNext goes on to its next sibling.
        return kFileNoErr;
    }
    // The folder search of this level stays open for when the walk comes back.
    ++fDepth;
    tWalkStackElement& next = fStack[fDepth];
    if (next.folder) next.folder->Dispose();
    next.folder = sub;
    next.pass = 0;
    next.descended = 0;
    // Descend started both values at 0, so two zeros mean that the identity could not be read;
    // such a level is passed over by the loop check.
    next.identified = device != 0 || inode != 0;
    next.device = device;
    next.inode = inode;
    fWalkState = 0;
    return kFileNoErr;
}

tFileErrors CFileTreeWalker::FindNext(tFindResults* out) {
    if (!fStack) return kFileNoMemory;
    for (;;) {
        tWalkStackElement& level = fStack[fDepth];
        if (!level.folder || !fRooted) return kFileProgramError;
        bool wantFiles = false, wantFolders = false;
        WantedInPass(&wantFiles, &wantFolders);
        tFileErrors e = kFileNoErr;
        if (fWalkState == 0) {
            // Files are left out of the search itself when this pass does not want them.
            unsigned long mask = wantFiles ? 0 : kFindDirsOnly;
            if (fOptions & kWalkMacInfo) mask |= kFindWithAFPInfo | kFindWithAFPInfo2;
            e = FindFirstHook(&level.find, mask);
            fWalkState = 1;
        } else if (fWalkState == 1) {
            // Entering is put off until the call after the folder was returned, which is why
            // folders precede their contents. With the limit at 40, a folder found at depth 38 is
            // entered as level 39, the last stack slot; one found at depth 39 is not entered.
            if ((level.find.flags & kFindDirectory) && !level.descended && fDepth < fMaxDepth - 1) {
                e = Descend();
                if (e) {
                    fWalkState = 2;
                    return e;
                }
                continue;
            }
            e = FindNextHook(&level.find);
        } else {
            TQprintf("CFileTreeWalker WalkState:%d invalid\n", fWalkState);
            return kFileProgramError;
        }
        // The search has moved on, so the mark of the previous entry must not stick to the new
        // one.
        level.descended = 0;
        if (e == kFileEOF) {
            level.folder->FindClose();
            // The first pass of a two-pass walk is over: the same folder is searched again from
            // the start before the level is popped.
            if ((fOptions & (kWalkFilesFirst | kWalkFoldersFirst)) && level.pass == 0) {
                level.pass = 1;
                fWalkState = 0;
                continue;
            }
            if (fDepth > 0) {
                level.folder->Dispose();
                level.folder = nullptr;
                level.identified = 0;
                --fDepth;
                // The parent's search is continued, not restarted. Its entry is still marked
                // descended, so the folder just finished is not entered again.
                fWalkState = 1;
                continue;
            }
            fWalkState = 2;
            return kFileEOF;
        }
        if (e) {
            // State 2 is final: later calls fail with kFileProgramError until Reset or
            // SetWalkerRoot.
            fWalkState = 2;
            return e;
        }
        if (level.find.flags & kFindDirectory) {
            if (wantFolders) break;
            // A single-pass walk enters it at once; a two-pass walk that
            // wants no folders in this pass leaves it for the other pass.
            if (fOptions & (kWalkFilesFirst | kWalkFoldersFirst)) level.descended = 1;
            continue;
        }
        if (wantFiles) break;
    }
    if (out) *out = fStack[fDepth].find;
    return kFileNoErr;
}

tFileErrors CFileTreeWalker::SetFilePtr(CFile* file) {
    if (!file || !fStack || !fStack[fDepth].folder) return kFileProgramError;
    tWalkStackElement& level = fStack[fDepth];
    tFileErrors e = file->IByFile(level.folder);
    // Before the first search there is no entry yet, so the file stays bound to the level's folder
    // itself.
    if (e || fWalkState == 0) return e;
    if (level.find.flags & kFindDirectory) return file->IRelative(level.find.name);
    return file->ILastComponent(level.find.name, 0);
}

// The caller owns the result and must Dispose it.
CFile* CFileTreeWalker::GetFilePtr() {
    CFile* file = CFile::NewDiskFile();
    if (!file) return nullptr;
    if (SetFilePtr(file) != kFileNoErr) {
        file->Dispose();
        return nullptr;
    }
    return file;
}
