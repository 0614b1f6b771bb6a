#include "folders/registerfolders.h"

#include "client/clientobject.h"
#include "client/objectcommandhooks.h"
#include "folders/calendaritem.h"
#include "folders/itemcommands.h"
#include "folders/diradmin.h"
#include "folders/explorer.h"
#include "folders/history.h"
#include "folders/messagelist.h"
#include "folders/replyquote.h"
#include "folders/sysmonitor.h"
#include "foundation/property.h"

namespace folders {

namespace {

// Get Info on an object itself, as on its own row.
void GetInfoOnObject(CQVObject* object) {
    CGetInfoItem info(object->GetCQVConnObj(), nullptr);
    ForMe(object, &info);
}

// A message window's reply opens in a window of its own.
int16_t ReplyIntoNewWindow(CQVConnObject* conn, int16_t objectID, int16_t subID, int16_t mode, CDocParcel** quotation,
                           ConstStringPtr author) {
    return ReplyToMessageWithQuote(nullptr, conn, objectID, subID, mode, quotation, author);
}

}  // namespace

bool RegisterFolders() {
    ClientObjectViews().makeMessageList = MakeFolderWindow;
    ClientObjectViews().openItem = OpenRowOfFolder;
    ObjectCommandHooks().getInfo = GetInfoOnObject;
    ObjectCommandHooks().replyToMessage = ReplyIntoNewWindow;
    bool ok = RegisterSysMonitor();
    ok = RegisterHistoryView() && ok;
    ok = RegisterDirectoryAdmin() && ok;
    ok = RegisterExplorer() && ok;
    // The calendar's event boxes can be made by class id.
    return CPropertyRoot::RegisterClass(CCalendarItem::kClassID, ClassRegCCalendarItem) == 0 && ok;
}

}  // namespace folders
