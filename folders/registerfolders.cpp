#include "folders/registerfolders.h"

#include "client/clientobject.h"
#include "folders/calendaritem.h"
#include "folders/messagelist.h"
#include "foundation/property.h"

namespace folders {

bool RegisterFolders() {
    ClientObjectViews().makeMessageList = MakeFolderWindow;
    ClientObjectViews().openItem = OpenRowOfFolder;
    // The calendar's event boxes can be made by class id.
    return CPropertyRoot::RegisterClass(CCalendarItem::kClassID, ClassRegCCalendarItem) == 0;
}

}  // namespace folders
