#include "framework/exchange/folderpicker.h"

#include "foundation/cfile.h"
#include "platform/winuser.h"

namespace {

constexpr size_t kMaxPath = 259;

tFolderBrowser gBrowser = nullptr;
std::string gLastDirectory;

}  // namespace

tFolderBrowser SetFolderBrowser(tFolderBrowser browser) {
    tFolderBrowser old = gBrowser;
    gBrowser = browser;
    return old;
}

const std::string& LastPickedDirectory() { return gLastDirectory; }

void ResetLastPickedDirectory() { gLastDirectory.clear(); }

int TQFolderPicker(CFile* file, const char* title) {
    if (!gBrowser || !file) return 0;
    std::string start;
    char path[kMaxPath + 1] = {};
    if (file->GetPath(path, static_cast<short>(sizeof path)) == 0 && path[0]) start = path;
    if (start.empty()) start = gLastDirectory;
    std::string chosen;
    if (!gBrowser(GetActiveWindow(), title ? title : "", start, &chosen) || chosen.empty()) return 0;
    if (chosen.size() > kMaxPath) return 0;
    if (file->IByPath(chosen.c_str()) != 0) return 0;
    gLastDirectory = chosen;
    return 1;
}
