#include "folders/registerfolders.h"

#include "client/clientobject.h"
#include "client/objectcommandhooks.h"
#include "folders/calendaritem.h"
#include "folders/itemcommands.h"
#include "folders/messagelist.h"
#include "foundation/property.h"

namespace folders {

namespace {

// Get Info on an object itself, as on its own row.
void GetInfoOnObject(CQVObject* object) {
    CGetInfoItem info(object->GetCQVConnObj(), nullptr);
    ForMe(object, &info);
}

}  // namespace

bool RegisterFolders() {
    ClientObjectViews().makeMessageList = MakeFolderWindow;
    ClientObjectViews().openItem = OpenRowOfFolder;
    ObjectCommandHooks().getInfo = GetInfoOnObject;
    // The calendar's event boxes can be made by class id.
    return CPropertyRoot::RegisterClass(CCalendarItem::kClassID, ClassRegCCalendarItem) == 0;
}

}  // namespace folders
