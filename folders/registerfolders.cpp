#include "folders/registerfolders.h"

#include "client/clientobject.h"
#include "client/objectcommandhooks.h"
#include "folders/calendaritem.h"
#include "folders/itemcommands.h"
#include "folders/diradmin.h"
#include "folders/history.h"
#include "folders/messagelist.h"
#include "folders/sysmonitor.h"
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
    bool ok = RegisterSysMonitor();
    ok = RegisterHistoryView() && ok;
    ok = RegisterDirectoryAdmin() && ok;
    // The calendar's event boxes can be made by class id.
    return CPropertyRoot::RegisterClass(CCalendarItem::kClassID, ClassRegCCalendarItem) == 0 && ok;
}

}  // namespace folders
