#include "folders/registerfolders.h"

#include "client/clientobject.h"
#include "folders/messagelist.h"

namespace folders {

bool RegisterFolders() {
    ClientObjectViews().makeMessageList = MakeFolderWindow;
    ClientObjectViews().openItem = OpenRowOfFolder;
    return true;
}

}  // namespace folders
