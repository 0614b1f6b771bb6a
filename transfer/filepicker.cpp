/*
 * Keeps a list of picks and answers the walker's top-level searches from it. DoDialog, AddPath and
 * AddName store the picks in fNames, as names under the root folder or as full paths, and
 * fFullPaths tells which form the whole list has. During the walk FindFirstHook and FindNextHook
 * go through the list with fReadIndex, and FindPick looks each item up on disk through the top
 * level's folder object. Names need a root set by SetRootPath beforehand; searches below the top
 * level go to CFileTreeWalker.
 */
#include "transfer/filepicker.h"

#include <algorithm>
#include <cstring>

#include "foundation/debug_out.h"
#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "tqfile/cdiskfile.h"

namespace {

// Splits a Windows-form path at its last separator.
void SplitLast(const std::string& path, std::string* folder, std::string* leaf) {
    // Trailing separators go first, so "C:\Work\" gives "C:\" and "Work". A path of three
    // characters or fewer is left alone, which keeps "C:\" whole and gives it an empty leaf.
    std::string p = path;
    while (p.size() > 3 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
    size_t cut = p.find_last_of("\\/");
    if (cut == std::string::npos) {
        *folder = "";
        *leaf = p;
        return;
    }
    // A drive root keeps its separator ("C:\").
    *folder = p.substr(0, cut == 2 && p[1] == ':' ? cut + 1 : cut);
    *leaf = p.substr(cut + 1);
}

}  // namespace

CFilePicker::CFilePicker(tFileErrors* error) : CFileTreeWalker(error) {}

CFilePicker::~CFilePicker() = default;

// The names and their form outlast a reset, so a new root or a new walk starts the same list from
// its first entry.
void CFilePicker::Reset() {
    CFileTreeWalker::Reset();
    fReadIndex = 0;
}

tFileErrors CFilePicker::SetRootPath(const char* path) {
    Reset();
    if (!EnsureRootFolder()) return kFileNoMemory;
    tFileErrors e = Level(0).folder->IByPath(path);
    fRooted = e == kFileNoErr;
    if (!e) IdentifyRoot();
    return e;
}

tFileErrors CFilePicker::SetRootPath(CFile* folder) {
    Reset();
    if (!EnsureRootFolder()) return kFileNoMemory;
    tFileErrors e = Level(0).folder->IByFile(folder);
    fRooted = e == kFileNoErr;
    if (!e) IdentifyRoot();
    return e;
}

tFileErrors CFilePicker::AddPath(const char* path) {
    if (!path) return kFileProgramError;
    // The first path, or a path after names, starts a new list, since one list can't mix the two
    // forms. A folder that can't be bound is no error here, because FindPick binds each path's own
    // folder later.
    if (!fFullPaths || !fHaveNames) {
        fFullPaths = true;
        fHaveNames = true;
        fNames.clear();
        // Each picked path binds the top level itself.
        fRooted = EnsureRootFolder();
        if (*path) {
            std::string folder, leaf;
            SplitLast(path, &folder, &leaf);
            if (!EnsureRootFolder()) return kFileNoMemory;
            if (!folder.empty() && Level(0).folder->IByPath(folder.c_str()) == kFileNoErr) IdentifyRoot();
        }
    }
    // The list ends at its first empty name; later ones would never be read.
    if (!fNames.empty() && fNames.back().empty()) return kFileNoErr;
    fNames.emplace_back(path);
    return kFileNoErr;
}

tFileErrors CFilePicker::AddName(const char* name) {
    if (!name) return kFileProgramError;
    if (fFullPaths || !fHaveNames) {
        fFullPaths = false;
        fHaveNames = true;
        fNames.clear();
    }
    if (!fNames.empty() && fNames.back().empty()) return kFileNoErr;
    fNames.emplace_back(name);
    return kFileNoErr;
}

tFileErrors CFilePicker::FindFirstHook(tFindResults* find, unsigned long mask) {
    // `mask` has no effect on picks; it is used only for searches below the top level.
    if (GetDepth() > 0) return CFileTreeWalker::FindFirstHook(find, mask);
    fReadIndex = 0;
    return FindNextHook(find);
}

tFileErrors CFilePicker::FindNextHook(tFindResults* find) {
    if (GetDepth() > 0) return CFileTreeWalker::FindNextHook(find);
    if (!fHaveNames) return kFileNoMemory;
    CFile* root = Level(0).folder;
    if (!root) return kFileProgramError;
    for (;;) {
        if (fReadIndex >= fNames.size() || fNames[fReadIndex].empty()) return kFileEOF;
        tFileErrors e = FindPick(root, fNames[fReadIndex], find);
        // The index moves on before the result is judged, so a pick that fails with another error
        // is not tried again by the next call.
        ++fReadIndex;
        // A picked item that went away since it was picked is left out; the
        // other picks are still walked.
        if (e == kFileNotFound || e == kFileEOF) {
            TQprintf("CFilePicker: %s is gone\n", fNames[fReadIndex - 1].c_str());
            continue;
        }
        return e;
    }
}

tFileErrors CFilePicker::FindPick(CFile* root, const std::string& name, tFindResults* find) {
    tFileErrors e = kFileNoErr;
    if (fFullPaths) {
        // Bound to the item's own folder with the item as the last
        // component, so that the search below finds the item itself.
        std::string folder, leaf;
        SplitLast(name, &folder, &leaf);
        // A drive root such as "C:\" has no leaf to search for, so it is passed over as not found.
        if (folder.empty() || leaf.empty()) {
            e = kFileNotFound;
        } else {
            e = root->IByPath(folder.c_str());
            if (!e) e = root->ILastComponent(leaf.c_str(), 0);
        }
    } else {
        e = root->ILastComponent(name.c_str(), 0);
    }
    // One match is enough, because the object is bound to a single item. The search is closed at
    // once, also after a failure, before the object is bound to the next pick.
    if (!e) e = root->FindFirst(find, 0);
    root->FindClose();
    return e;
}

tFileErrors CFilePicker::DoDialog(CFile* folder, tPickType pick, int, short stringList) {
    auto entry = [stringList](int index) {
        char s[256] = {};
        TQGetIndString(s, stringList, static_cast<int16_t>(index));
        return std::string(s);
    };
    QvFileDialogRequest request{};
    request.pick = pick;
    std::string filter = entry(1);
    // The filter entry holds label!pattern!label!pattern!...
    for (size_t at = 0; at < filter.size();) {
        // With "Text!*.txt!All!*.*!" the first turn takes "Text" and "*.txt" and moves `at` to 11,
        // and the second takes "All" and "*.*". An empty label ends the list; the last pattern may
        // lack its closing "!".
        size_t bang = filter.find('!', at);
        if (bang == std::string::npos) break;
        size_t end = filter.find('!', bang + 1);
        if (end == std::string::npos) end = filter.size();
        std::string label = filter.substr(at, bang - at);
        if (label.empty()) break;
        request.filters.emplace_back(label, filter.substr(bang + 1, end - bang - 1));
        at = end + 1;
    }
    char name[300] = {};
    if (folder) folder->GetFileName(name);
    request.initialName = name[0] ? name : entry(3);
    char path[600] = {};
    if (folder && folder->GetPath(path, static_cast<short>(sizeof path)) == kFileNoErr) {
        std::string f, leaf;
        SplitLast(path, &f, &leaf);
        request.initialFolder = name[0] ? f : std::string(path);
    }
    request.title = entry(4);
    request.defaultExtension = entry(5);
    request.flags = pick == pickSave ? 0x800804u : 0x801A14u;
    std::string chosen;
    // The picker has not been changed yet, so cancelling keeps its earlier root and picks.
    if (!CallOpenSaveModally(request, chosen) || chosen.empty()) return kFileCanceled;

    // Each chosen item is picked in its folder; "*.*" picks the folder
    // itself. Items of one folder are picked by name in it (the folder the
    // dialog ended in); items of several folders by their full paths.
    std::vector<std::pair<std::string, std::string>> picks;  // (folder, leaf)
    for (size_t at = 0; at <= chosen.size();) {
        size_t end = chosen.find(kPickedItemsSeparator, at);
        if (end == std::string::npos) end = chosen.size();
        const std::string item = chosen.substr(at, end - at);
        at = end + 1;
        if (item.empty()) continue;
        std::string chosenFolder, leaf;
        SplitLast(item, &chosenFolder, &leaf);
        // "C:\Work\Photos\*.*" becomes the folder "C:\Work" with the leaf "Photos". For "C:\*.*"
        // the leaf comes out empty and the item is dropped below.
        if (leaf == "*.*") {
            std::string parent, self;
            SplitLast(chosenFolder, &parent, &self);
            chosenFolder = parent;
            leaf = self;
        }
        if (chosenFolder.empty() || leaf.empty()) continue;
        picks.emplace_back(chosenFolder, leaf);
    }
    if (picks.empty()) return kFileCanceled;
    const std::string& first = picks.front().first;
    // The comparison is exact, so two spellings of one folder count as two folders and the picks
    // are kept as full paths.
    const bool oneFolder =
        std::all_of(picks.begin(), picks.end(), [&](const auto& p) { return p.first == first; });
    tFileErrors e = SetRootPath(first.c_str());
    if (e) return e;
    if (folder) folder->IByPath(first.c_str());
    fHaveNames = true;
    fRooted = true;
    fNames.clear();
    fFullPaths = !oneFolder;
    for (const auto& [itemFolder, leaf] : picks) {
        std::string full = itemFolder;
        // A drive root already ends in its separator, so "C:\" and "a.txt" join without a second
        // one.
        if (!full.empty() && full.back() != '\\') full += '\\';
        fNames.push_back(oneFolder ? leaf : full + leaf);
    }
    // The empty name closes the list: a later AddPath or AddName of the same form adds nothing to
    // it.
    fNames.emplace_back();
    return kFileNoErr;
}
