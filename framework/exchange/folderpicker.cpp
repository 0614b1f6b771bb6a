/*
 * Runs a folder choice from start to finish for a CFile. TQFolderPicker takes the start folder
 * from the file's own path or else from the last choice, then calls the installed browser, or
 * ShellBrowse when none is installed. ShellBrowse hands the address of the start string to
 * BrowseCallback, which reads it while the dialog runs. The choice is remembered only after the
 * file object has accepted it, so a cancelled or refused choice leaves the last directory as it
 * was.
 */
#include "framework/exchange/folderpicker.h"

#include "foundation/cfile.h"
#include "platform/folderbrowser.h"
#include "platform/winuser.h"

namespace {

constexpr size_t kMaxPath = 259;

tFolderBrowser gBrowser = nullptr;
std::string gLastDirectory;

// Selects the start folder when the browser opens, and shows the path of each
// newly selected folder as the browser's status text.
int BrowseCallback(HWND browser, UINT message, LPARAM lParam, LPARAM data) {
    // This is the address ShellBrowse put in info.lParam; the string outlives the dialog because
    // SHBrowseForFolderA returns only once the dialog has closed.
    const auto* start = reinterpret_cast<const std::string*>(data);
    if (message == BFFM_INITIALIZED && start && !start->empty())
        SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(start->c_str()));
    if (message == BFFM_SELCHANGED) {
        char path[MAX_PATH] = {};
        if (SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(lParam), path))
            SendMessageA(browser, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(path));
    }
    return 0;
}

// The program's folder browser.
bool ShellBrowse(HWND owner, const char* title, const std::string& start, std::string* chosen) {
    BROWSEINFOA info{};
    info.hwndOwner = owner;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_RETURNFSANCESTORS;
    info.lpfn = BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(&start);
    LPITEMIDLIST item = SHBrowseForFolderA(&info);
    if (!item) return false;
    char path[MAX_PATH] = {};
    const bool ok = SHGetPathFromIDListA(item, path) != 0;
    // The item list belongs to the caller, so it is freed before the result is looked at, on
    // success and failure alike.
    CoTaskMemFree(item);
    if (ok) *chosen = path;
    return ok;
}

}  // namespace

tFolderBrowser SetFolderBrowser(tFolderBrowser browser) {
    tFolderBrowser old = gBrowser;
    gBrowser = browser;
    return old;
}

const std::string& LastPickedDirectory() { return gLastDirectory; }

void ResetLastPickedDirectory() { gLastDirectory.clear(); }

int TQFolderPicker(CFile* file, const char* title) {
    if (!file) return 0;
    std::string start;
    char path[kMaxPath + 1] = {};
    if (file->GetPath(path, static_cast<short>(sizeof path)) == 0 && path[0]) start = path;
    if (start.empty()) start = gLastDirectory;
    std::string chosen;
    const tFolderBrowser browser = gBrowser ? gBrowser : ShellBrowse;
    if (!browser(GetActiveWindow(), title ? title : "", start, &chosen) || chosen.empty()) return 0;
    // A path of 259 characters plus its terminator just fills the 260-byte buffer used above; a
    // longer one is refused before the file object sees it.
    if (chosen.size() > kMaxPath) return 0;
    if (file->IByPath(chosen.c_str()) != 0) return 0;
    gLastDirectory = chosen;
    return 1;
}
